/*
 * Speaks the client's half of the statement protocol: create yields a handle, prepare and execute
 * name it, and free ends it. Every request goes through the session's Exchange, which takes one
 * lambda packing the request and one unpacking the reply, both on the same codec, so the order of
 * the Pack and Unpack calls is the wire format. The peer's version decides which optional items
 * travel. A prepared SELECT leaves an open cursor that later executions reset, and interim replies
 * of a running statement are passed to the caller's callbacks.
 */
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

// Server versions from which an item travels.
constexpr int64_t kVersionPrepareTableName = 40100;
constexpr int64_t kVersionWithoutParametersCount = 40300;  // sent above it
constexpr int64_t kVersionTransactionTables = 40600;
constexpr int64_t kVersionPrepareOffsets = 40900;
constexpr int64_t kVersionExecuteFlags = 41100;
constexpr int64_t kVersionResultDatabaseHandle = 42400;

// The database a copied result's cursor is opened on.
constexpr std::string_view kRemoteQueryDatabase = "Remote_Query";

// Interim replies of a running statement.
constexpr uint16_t kCallbackProgress = 2;
constexpr uint16_t kCallbackAbortProgress = 3;
constexpr uint16_t kCallbackSteppedProgress = 4;
constexpr uint16_t kCallbackLog = 5;
constexpr uint16_t kCallbackDataLost = 6;

TRemoteSession& RemoteOf(TDataDirectory& database) { return database.GetDataSession()->Remote(); }

int64_t PeerVersion(TDataDirectory& database) { return database.GetDataSession()->GetRemoteEngineVersion(); }

// Builds the handler that Exchange is given for interim replies: true means the type was dealt
// with, false that it is unknown here. It captures both arguments by reference, so they must
// outlive the exchange. Each case unpacks its items before testing for a null callback, so the
// reader moves past them even when nobody listens.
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
        bool abort = codec.UnpackBool();  // in and out: the callback may clear it
        if (callbacks.AbortProgress != nullptr) callbacks.AbortProgress(data, percent, abort);
        // An answer goes out even without a callback; the flag then returns as the server sent it.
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
        // Both flags go back in the order they came, go_on first.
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

// The result set of a prepared SELECT: its database, cursor and position.
void OpenResultSet(TDataDirectory& database, TReplyReader& reader, TRemotePreparedStatement& prepared) {
  TDataSession& session = *database.GetDataSession();
  const int64_t version = session.GetRemoteEngineVersion();
  // The server opened the result's database for the statement: no request
  // of ours opens it here.
  TDataDirectory* result_database = nullptr;
  if (prepared.LiveResult) {
    const std::string name = reader.UnpackText();
    // The name comes first in the reply, then the handle, which a server at 42300, say, does not
    // send; the handle is then 0 and no bytes are read for it.
    const int32_t handle = version >= kVersionResultDatabaseHandle ? reader.UnpackI32() : 0;
    result_database = session.OpenDataDirectory(name, "", false, true, false);
    // A database this session already holds keeps its own handle.
    if (result_database->GetRemoteID() == 0) result_database->SetRemoteState(handle, result_database->GetReadOnly());
  } else {
    result_database = session.OpenDataDirectory(kRemoteQueryDatabase, "", false, true, false);
  }
  TDataCursor* cursor = nullptr;
  try {
    cursor = new TDataCursor(result_database, true);  // the database owns it
    cursor->UnpackResultSetInfo(reader);
    cursor->OpenCursor(true);
    // For a live result the field list follows the result-set info, and UnpackResultSetFields
    // needs the cursor open already, hence the order. With every column selected the default
    // mapping is used and no list is read here; a copied result reads none either.
    if (prepared.LiveResult) {
      if (prepared.SelectAllColumns) {
        cursor->SetDefaultFieldMapping();
      } else {
        UnpackResultSetFields(*cursor, reader, version);
      }
    }
  } catch (...) {
    // The server frees its cursor with the statement.
    if (cursor != nullptr) {
      // Order matters: the cursor lets go of the server's result set, is deleted, and only then is
      // the database it was opened on closed.
      cursor->ReleaseRemoteResultSet();
      delete cursor;
    }
    session.CloseDataDirectory(result_database, true);
    throw;
  }
  // Set only after the last step that can throw, so a failed prepare never hands out a cursor that
  // was deleted above.
  prepared.ResultCursor = cursor;
  prepared.ResultDatabase = result_database;
}

}  // namespace

// The returned handle names the statement in the other four requests; the database it runs on is
// named only here, by its remote ID.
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
  const int64_t version = PeerVersion(database);
  TRemotePreparedStatement prepared;
  remote.Exchange(
      kRequestPrepareStatement,
      [&] {
        codec.PackI32(handle);
        codec.PackI32(static_cast<int32_t>(sql_text.size()));
        codec.PackString(sql_text);
        codec.PackBool(want_live_result);
        codec.PackI32(max_rows);
        // A server below 40900 gets a request that ends with max_rows.
        if (version >= kVersionPrepareOffsets) {
          codec.PackI32(line_offset);
          codec.PackI32(column_offset);
        }
      },
      [&] {
        prepared.StatementType = codec.UnpackU8();
        prepared.LiveResult = codec.UnpackBool();
        prepared.InplaceResult = codec.UnpackBool();
        prepared.SelectAllColumns = codec.UnpackBool();
        // Strictly above, unlike the other version tests: a server at exactly 40300 sends no
        // count, and reading one would take the next item's bytes for it.
        if (version > kVersionWithoutParametersCount) prepared.ParametersCount = codec.UnpackI32();
        if (prepared.StatementType == kStatementSelect) {
          OpenResultSet(database, codec.Reader(), prepared);
        } else if (version >= kVersionPrepareTableName) {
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
  const int64_t version = PeerVersion(database);
  // Decided once for both directions, since request and reply must agree. With a server at 41000
  // and generate_plan true, no flags are packed, so no plan is read back and Plan stays empty.
  const bool with_flags = version >= kVersionExecuteFlags;
  TRemoteExecution execution;
  remote.Exchange(
      kRequestExecuteStatement,
      [&] {
        codec.PackI32(handle);
        remote.PackParameters(parameters);
        if (with_flags) {
          codec.PackBool(generate_plan);
          codec.PackBool(callbacks.WantProgress);
          codec.PackBool(callbacks.WantDataLost);
          codec.PackBool(callbacks.WantLog);
        }
      },
      [&] {
        execution.ExecutionTime = codec.UnpackDouble();
        execution.RowsAffected = codec.UnpackI32();
        if (with_flags && generate_plan) {
          const int32_t length = codec.UnpackI32();
          codec.UnpackString(execution.Plan);
          if (length < 0 || static_cast<size_t>(length) != execution.Plan.size()) NUXTORError(NUXTOR_UNCOMPRESS);
        }
        // A SELECT's reply goes into the cursor opened at prepare, which is reset rather than
        // replaced, so the pointer the caller kept stays good.
        if (statement_type == kStatementSelect && result_cursor != nullptr) {
          result_cursor->ResetRemoteResultSet(codec.Reader());
        } else if (statement_type == kStatementStartTransaction && version >= kVersionTransactionTables) {
          const int32_t count = codec.UnpackI32();
          // Bounds the count before the loop at four bytes a name: with 40 bytes left, 10 names
          // pass and 11 are refused, so a damaged count cannot drive a long run of reads.
          if (count < 0 || count > codec.RemainingReplySize() / 4) NUXTORError(NUXTOR_UNCOMPRESS);
          for (int32_t i = 0; i < count; ++i) execution.TransactionTables.push_back(codec.UnpackText());
        }
      },
      StatementCallbacks(remote, callbacks));
  return execution;
}

// Reads nothing back. Errors go up to the caller; RemoteReset drops them, having already cleared
// its handle.
void FreeRemoteStatement(TDataDirectory& database, int32_t handle) {
  TRemoteSession& remote = RemoteOf(database);
  remote.Exchange(kRequestFreeStatement, [&] { remote.Codec().PackI32(handle); }, [] {});
}

// No item of the final reply is read, so progress reaches the caller only through the callbacks,
// which run while Exchange waits.
void SaveRemoteResult(TDataDirectory& database, int32_t handle, std::string_view target_database,
                      std::string_view new_table_name, bool send_progress, const TRemoteStatementCallbacks& callbacks) {
  TRemoteSession& remote = RemoteOf(database);
  TRemoteCodec& codec = remote.Codec();
  remote.Exchange(
      kRequestSaveResult,
      [&] {
        codec.PackI32(handle);
        codec.PackString(target_database);
        codec.PackString(new_table_name);
        codec.PackBool(send_progress);
      },
      [] {}, StatementCallbacks(remote, callbacks));
}

}  // namespace nuxtor
