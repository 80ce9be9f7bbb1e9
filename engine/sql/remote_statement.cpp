#include "engine/sql/remote_statement.h"

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/remote_result_fields.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestCreateStatement = 790;
constexpr uint16_t kRequestPrepareStatement = 800;
constexpr uint16_t kRequestExecuteStatement = 810;
constexpr uint16_t kRequestFreeStatement = 820;
constexpr uint16_t kRequestSaveResult = 830;

// Interim replies of a running statement.
constexpr uint16_t kCallbackProgress = 2;
constexpr uint16_t kCallbackAbortProgress = 3;
constexpr uint16_t kCallbackSteppedProgress = 4;
constexpr uint16_t kCallbackLog = 5;
constexpr uint16_t kCallbackDataLost = 6;

TRemoteSession& RemoteOf(TDataDirectory& database) { return database.GetDataSession()->Remote(); }

TRemoteSession::TCallbackServer StatementCallbacks(TRemoteSession& remote, const TRemoteStatementCallbacks& callbacks) {
  return [&remote, &callbacks](uint16_t type, TRemoteCodec& codec) {
    void* const data = callbacks.ClientData;
    switch (type) {
      case kCallbackProgress: {
        const uint16_t percent = codec.UnpackU16();
        if (callbacks.Progress != nullptr) callbacks.Progress(data, percent);
        return true;
      }
      case kCallbackAbortProgress: {
        const uint16_t percent = codec.UnpackU16();
        bool abort = false;
        if (callbacks.AbortProgress != nullptr) callbacks.AbortProgress(data, percent, abort);
        remote.SendCallbackResponse([&] { codec.PackBool(abort); });
        return true;
      }
      case kCallbackSteppedProgress: {
        const std::string text = codec.UnpackText();
        const uint16_t percent = codec.UnpackU16();
        if (callbacks.SteppedProgress != nullptr) callbacks.SteppedProgress(data, text, percent);
        return true;
      }
      case kCallbackLog: {
        const std::string text = codec.UnpackText();
        if (callbacks.Log != nullptr) callbacks.Log(data, text);
        return true;
      }
      case kCallbackDataLost: {
        const auto cause = static_cast<TDataLossCause>(codec.UnpackU8());
        const std::string text = codec.UnpackText();
        bool go_on = codec.UnpackBool();
        bool stop_asking = codec.UnpackBool();
        if (callbacks.DataLost != nullptr) callbacks.DataLost(data, cause, text, go_on, stop_asking);
        remote.SendCallbackResponse([&] {
          codec.PackBool(go_on);
          codec.PackBool(stop_asking);
        });
        return true;
      }
      default:
        return false;
    }
  };
}

// Which progress a statement of `type` reports, as the server installs it.
bool ProgressWanted(uint8_t type, const TRemoteStatementCallbacks& callbacks) {
  if (type >= kStatementSelect && type <= kStatementDelete) return callbacks.AbortProgress != nullptr;
  if (type >= kStatementVerifyTable && type <= kStatementUpgradeTable) return callbacks.SteppedProgress != nullptr;
  return callbacks.Progress != nullptr;
}

// The result set of a prepared SELECT: its database, cursor and position.
TDataCursor* OpenResultSet(TDataDirectory& database, TReplyReader& reader, bool live, bool select_all_columns) {
  TDataDirectory* result_database = &database;
  if (live) {
    const std::string name = reader.UnpackText();
    const int32_t handle = reader.UnpackI32();
    // The server opened it for the statement: no request of ours.
    result_database = database.GetDataSession()->OpenDataDirectory(name, "", false, true, false);
    result_database->SetRemoteState(handle, result_database->GetReadOnly());
  }
  auto* cursor = new TDataCursor(result_database, true);  // the database owns it
  try {
    cursor->UnpackResultSetInfo(reader);
    cursor->OpenCursor(true);
    if (live && !select_all_columns)
      UnpackResultSetFields(*cursor, reader, database.GetDataSession()->GetRemoteEngineVersion());
  } catch (...) {
    delete cursor;
    throw;
  }
  return cursor;
}

}  // namespace

int32_t CreateRemoteStatement(TDataDirectory& database) {
  TRemoteSession& remote = RemoteOf(database);
  int32_t handle = 0;
  remote.Exchange(
      kRequestCreateStatement, [&] { remote.Codec().PackI32(database.GetRemoteID()); },
      [&] { handle = remote.Codec().UnpackI32(); });
  return handle;
}

TRemotePreparedStatement PrepareRemoteStatement(TDataDirectory& database, int32_t handle, std::string_view sql_text,
                                                bool want_live_result, int32_t max_rows, int32_t line_offset,
                                                int32_t column_offset) {
  TRemoteSession& remote = RemoteOf(database);
  TRemoteCodec& codec = remote.Codec();
  TRemotePreparedStatement prepared;
  remote.Exchange(
      kRequestPrepareStatement,
      [&] {
        codec.PackI32(handle);
        codec.PackI32(static_cast<int32_t>(sql_text.size()));
        codec.PackString(sql_text);
        codec.PackBool(want_live_result);
        codec.PackI32(max_rows);
        codec.PackI32(line_offset);
        codec.PackI32(column_offset);
      },
      [&] {
        prepared.StatementType = codec.UnpackU8();
        prepared.LiveResult = codec.UnpackBool();
        prepared.InplaceResult = codec.UnpackBool();
        prepared.SelectAllColumns = codec.UnpackBool();
        prepared.ParametersCount = codec.UnpackI32();
        if (prepared.StatementType == kStatementSelect) {
          prepared.ResultCursor =
              OpenResultSet(database, codec.Reader(), prepared.LiveResult, prepared.SelectAllColumns);
        } else {
          prepared.TableName = codec.UnpackText();
        }
      });
  return prepared;
}

TRemoteExecution ExecuteRemoteStatement(TDataDirectory& database, int32_t handle, uint8_t statement_type,
                                        const TParameterBlock& parameters, bool generate_plan,
                                        const TRemoteStatementCallbacks& callbacks, TDataCursor* result_cursor) {
  TRemoteSession& remote = RemoteOf(database);
  TRemoteCodec& codec = remote.Codec();
  TRemoteExecution execution;
  remote.Exchange(
      kRequestExecuteStatement,
      [&] {
        codec.PackI32(handle);
        remote.PackParameters(parameters);
        codec.PackBool(generate_plan);
        codec.PackBool(ProgressWanted(statement_type, callbacks));
        codec.PackBool(callbacks.DataLost != nullptr);
        codec.PackBool(callbacks.Log != nullptr);
      },
      [&] {
        execution.ExecutionTime = codec.UnpackDouble();
        execution.RowsAffected = codec.UnpackI32();
        if (generate_plan) {
          const int32_t length = codec.UnpackI32();
          codec.UnpackString(execution.Plan);
          if (length < 0 || static_cast<size_t>(length) != execution.Plan.size()) NUXTORError(NUXTOR_UNCOMPRESS);
        }
        if (statement_type == kStatementSelect && result_cursor != nullptr) {
          result_cursor->UnpackCursorInfo(codec.Reader());
        } else if (statement_type == kStatementStartTransaction) {
          const int32_t count = codec.UnpackI32();
          if (count < 0 || count > codec.RemainingReplySize() / 4) NUXTORError(NUXTOR_UNCOMPRESS);
          for (int32_t i = 0; i < count; ++i) execution.TransactionTables.push_back(codec.UnpackText());
        }
      },
      StatementCallbacks(remote, callbacks));
  return execution;
}

void FreeRemoteStatement(TDataDirectory& database, int32_t handle) {
  TRemoteSession& remote = RemoteOf(database);
  remote.Exchange(kRequestFreeStatement, [&] { remote.Codec().PackI32(handle); }, [] {});
}

void SaveRemoteResult(TDataDirectory& database, int32_t handle, std::string_view target_database,
                      std::string_view new_table_name, const TRemoteStatementCallbacks& callbacks) {
  TRemoteSession& remote = RemoteOf(database);
  TRemoteCodec& codec = remote.Codec();
  remote.Exchange(
      kRequestSaveResult,
      [&] {
        codec.PackI32(handle);
        codec.PackString(target_database);
        codec.PackString(new_table_name);
        codec.PackBool(callbacks.Progress != nullptr);
      },
      [] {}, StatementCallbacks(remote, callbacks));
}

}  // namespace nuxtor
