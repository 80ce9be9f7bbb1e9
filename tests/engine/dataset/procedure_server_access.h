// The database server's own classes, reached from the component tests
// through this pair of functions: the server's headers and the component
// layer's both name their schedule types alike and cannot meet in one file.
#pragma once

#include <cstdint>

namespace nuxtor {
class TDataEngine;
}

namespace nuxtor::session_test {

// Makes `engine` start the database server when it starts in server mode.
void InstallTestServer(TDataEngine& engine);
// The port the running server's main listener took; 0 when none runs.
int32_t ServerMainPort(TDataEngine& engine);

}  // namespace nuxtor::session_test
