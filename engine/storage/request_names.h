// Names of the numbered requests of remote sessions, for traces and the
// server log.
#pragma once

#include <cstdint>
#include <string_view>

namespace nuxtor {

// "REQUEST_LOGIN" for 20; empty for a code that is not a request.
std::string_view RequestConstantName(uint16_t code);

}  // namespace nuxtor
