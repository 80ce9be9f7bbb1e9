// The conversion error of the engine's text forms: a text that is not a
// valid date, time, boolean or number. Distinct from ENUXTOREngineError so
// that callers which only test a text (the field buffer conversions, the
// "is a ..." checks) can catch it alone.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nuxtor {

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// Raises EConvertError with `format` in which each "%s", left to right,
// takes the next argument ("%%" is a single "%"). Never returns.
[[noreturn]] void ConvertErrorFmt(std::string_view format, std::initializer_list<std::string_view> arguments);

}  // namespace nuxtor
