#include "engine/storage/engine_error.h"

#include "engine/storage/data_engine.h"
#include "engine/storage/error_messages.h"

namespace nuxtor {

namespace {

std::string EngineErrorText(uint16_t code, const TErrorContext& context) {
  return "NUXTOR Engine Error # " + std::to_string(code) + " " + FormatErrorMessage(code, context);
}

}  // namespace

ENUXTOREngineError::ENUXTOREngineError(uint16_t code) : ENUXTOREngineError(code, DataEngine()->LastErrorContext()) {}

ENUXTOREngineError::ENUXTOREngineError(uint16_t code, const TErrorContext& context)
    : EDatabaseError(EngineErrorText(code, context)),
      ErrorCode(code),
      ErrorRemoteName(context.RemoteName),
      ErrorUserName(context.UserName),
      ErrorDatabaseName(context.DatabaseName),
      ErrorTableName(context.TableName),
      ErrorFieldName(context.FieldName),
      ErrorIndexName(context.IndexName),
      ErrorMessage(context.Message),
      ErrorProcedureName(context.ProcedureName),
      ErrorEventName(context.EventName),
      ErrorLine(context.Line),
      ErrorColumn(context.Column),
      OSErrorCode(context.OSErrorNumber),
      SocketErrorCode(context.SocketErrorNumber) {}

void NUXTORError(uint16_t code) { DataEngine()->RaiseError(code, "", "", "", "", "", "", "", "", "", 0, 0); }

}  // namespace nuxtor
