// Test hooks beside OSFailNext (os_layer.h): two more kinds of call that a
// test can make fail, the syncs of files and directories (OSFileFlush,
// OSFlushDirectory) and the deletes of files (OSFileDelete); and any kind
// failing only after letting a number of its calls through, so that a test
// can fail each call of an operation in turn.
#pragma once

#include <cstdint>

#include "engine/storage/os_layer.h"

namespace nuxtor {

inline constexpr TOSFault kOSFaultFlush = static_cast<TOSFault>(5);
inline constexpr TOSFault kOSFaultDelete = static_cast<TOSFault>(6);

// The call of that kind after the next `skip` ones fails as OSFailNext's.
void OSFailAfter(TOSFault fault, int32_t skip, int32_t error_number = 0);
// True while a fault of that kind is armed and not yet met.
bool OSFaultArmed(TOSFault fault);

}  // namespace nuxtor
