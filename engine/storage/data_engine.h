// TDataEngine: the one engine object of a process (interim form: only the
// error entry point; settings, hooks and the rest are being added).
#pragma once

#include <cstdint>
#include <string_view>

namespace nuxtor {

class TDataEngine {
 public:
  // Stores the context as the last error and raises ENUXTOREngineError.
  // Texts that do not apply are empty, numbers 0.
  [[noreturn]] void RaiseError(uint16_t code, std::string_view remote_name, std::string_view user_name,
                               std::string_view database_name, std::string_view table_name,
                               std::string_view field_name, std::string_view index_name,
                               std::string_view message, std::string_view procedure_name,
                               std::string_view event_name, int32_t line, int32_t column);
};

// The process-wide engine object.
TDataEngine* DataEngine();

}  // namespace nuxtor
