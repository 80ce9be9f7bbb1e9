/*
 * Builds the engine's exception from an error code and a context, turning the Windows-1252 texts
 * into UTF-8 on the way in and back again for callers that need the code page.
 */
#include "engine/storage/engine_error.h"

#include "engine/storage/ansi_codec.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_messages.h"

namespace nuxtor {

namespace {

// The engine's texts are Windows-1252; an error speaks UTF-8 like everything
// above the engine (the codec loses nothing either way).
std::string EngineErrorText(uint16_t code, const TErrorContext& context) {
  return AnsiToUtf8("NUXTOR Engine Error # " + std::to_string(code) + " " + FormatErrorMessage(code, context));
}

}  // namespace

std::string ErrorTextInCodePage(const std::exception& error) {
  // Tests the dynamic type, since only engine errors are known to carry converted text; converting
  // another exception's text could garble it.
  if (dynamic_cast<const ENUXTOREngineError*>(&error) != nullptr) return Utf8ToAnsi(error.what());
  return error.what();
}

// Reads the engine's last-error context at the moment of construction, so build the exception
// before another error replaces it.
ENUXTOREngineError::ENUXTOREngineError(uint16_t code) : ENUXTOREngineError(code, DataEngine()->LastErrorContext()) {}

// The base class gets the full message, while the fields keep the separate parts for handlers that
// look at them.
ENUXTOREngineError::ENUXTOREngineError(uint16_t code, const TErrorContext& context)
    : EDatabaseError(EngineErrorText(code, context)),
      ErrorCode(code),
      ErrorRemoteName(AnsiToUtf8(context.RemoteName)),
      ErrorUserName(AnsiToUtf8(context.UserName)),
      ErrorDatabaseName(AnsiToUtf8(context.DatabaseName)),
      ErrorTableName(AnsiToUtf8(context.TableName)),
      ErrorFieldName(AnsiToUtf8(context.FieldName)),
      ErrorIndexName(AnsiToUtf8(context.IndexName)),
      ErrorMessage(AnsiToUtf8(context.Message)),
      ErrorProcedureName(AnsiToUtf8(context.ProcedureName)),
      ErrorEventName(AnsiToUtf8(context.EventName)),
      ErrorLine(context.Line),
      ErrorColumn(context.Column),
      OSErrorCode(context.OSErrorNumber),
      SocketErrorCode(context.SocketErrorNumber) {}

void NUXTORError(uint16_t code) { DataEngine()->RaiseError(code, "", "", "", "", "", "", "", "", "", 0, 0); }

}  // namespace nuxtor
