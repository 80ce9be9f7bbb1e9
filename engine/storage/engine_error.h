// The engine's one exception type and the shortcut that raises it.
// (Interim form: the error table, context locking and messages are being
// completed in data_engine.* and errors.*; the signatures below stay.)
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace nuxtor {

class ENUXTOREngineError : public std::runtime_error {
 public:
  // Builds the exception for `code`, copying the engine's last-error context.
  explicit ENUXTOREngineError(uint16_t code);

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

// Raises ENUXTOREngineError for `code` with the current context. Never returns.
[[noreturn]] void NUXTORError(uint16_t code);

}  // namespace nuxtor
