// The engine's one exception type, ENUXTOREngineError, and its base
// EDatabaseError, the error of the dataset layer for faults that are not
// engine errors (settings written while the engine is active, ...).
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/storage/error_context.h"

namespace nuxtor {

inline constexpr std::string_view kEngineActiveText = "Cannot perform this operation when the engine is active";
inline constexpr std::string_view kEngineNotActiveText =
    "Cannot perform this operation when the engine is not active";

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

// The silent abort: an operation the user (or an error handler) chose to
// end quietly, e.g. declining to wait for a server or to retry a write.
// Callers treat it as a cancellation and show nothing.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

class ENUXTOREngineError : public EDatabaseError {
 public:
  // The error for `code` with a copy of the engine's last-error context;
  // what() reads "NUXTOR Engine Error # <code> <text of the code>". The
  // message and the context texts are UTF-8 (the engine's last-error context
  // stays Windows-1252): engine code that needs them in Windows-1252 converts
  // back with Utf8ToAnsi.
  explicit ENUXTOREngineError(uint16_t code);
  // The same with an explicit context (its ErrorNumber is ignored).
  ENUXTOREngineError(uint16_t code, const TErrorContext& context);

  uint16_t ErrorCode = 0;
  std::string ErrorRemoteName;
  std::string ErrorUserName;
  std::string ErrorDatabaseName;
  std::string ErrorTableName;
  std::string ErrorFieldName;
  std::string ErrorIndexName;
  std::string ErrorMessage;
  std::string ErrorProcedureName;
  std::string ErrorEventName;
  int32_t ErrorLine = 0;
  int32_t ErrorColumn = 0;
  int32_t OSErrorCode = 0;
  int32_t SocketErrorCode = 0;
};

// The text of `error` in Windows-1252, for the engine's own texts (log
// lines, messages) and for output that converts from the code page: an
// engine error's what() goes back from UTF-8; any other exception's text is
// taken as it stands.
std::string ErrorTextInCodePage(const std::exception& error);

// Raises ENUXTOREngineError for `code` through the engine's RaiseError with
// an empty context (so no earlier error's names leak into it); the pending
// OS and socket numbers are taken along. Never returns.
[[noreturn]] void NUXTORError(uint16_t code);

}  // namespace nuxtor
