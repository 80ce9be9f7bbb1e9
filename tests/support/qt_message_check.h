// A connection Qt refuses is a wiring fault that Qt only reports as a
// warning ("QObject::connect: No such signal ...", "QObject::connect(A, B):
// unique connections require ..."): the control then silently does nothing.
// The tests' mains install this check, which fails the running test on any
// such warning and passes every message on as before.
#pragma once

namespace kelvo_test {

void InstallRefusedConnectionCheck();
// Whether a refused connection was reported (also outside any test); the
// mains then end with a failure.
bool RefusedConnectionSeen();

}  // namespace kelvo_test
