#include "engine/storage/data_engine.h"

#include "engine/storage/engine_error.h"

namespace nuxtor {

ENUXTOREngineError::ENUXTOREngineError(uint16_t code)
    : std::runtime_error("NUXTOR Engine Error # " + std::to_string(code)), ErrorCode(code) {}

void NUXTORError(uint16_t code) { throw ENUXTOREngineError(code); }

void TDataEngine::RaiseError(uint16_t code, std::string_view, std::string_view, std::string_view,
                             std::string_view table_name, std::string_view, std::string_view,
                             std::string_view, std::string_view, std::string_view, int32_t, int32_t) {
  ENUXTOREngineError error(code);
  error.ErrorTableName = std::string(table_name);
  throw error;
}

TDataEngine* DataEngine() {
  static TDataEngine engine;
  return &engine;
}

}  // namespace nuxtor
