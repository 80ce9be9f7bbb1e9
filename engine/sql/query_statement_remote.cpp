// TQueryStatement on a remote database: every operation is one request to
// the server, which holds the statement. The client keeps the server's
// handle, what the prepare reply said about the statement, and a cursor
// over the server's result set; the server's callbacks reach the
// statement's own while a request waits.
#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/remote_statement.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

// A BLOB's slot on the wire: has-value byte, length, index of its copy.
constexpr int32_t kWireBlobDataSize = 8;
constexpr size_t kWireBlobLengthAt = 1;
constexpr size_t kWireBlobIndexAt = 5;

void WriteInt32(uint8_t* at, int32_t value) { std::memcpy(at, &value, sizeof value); }

// The caller's parameters as the server reads them: the slots laid end to
// end, each BLOB's bytes copied into the block and its slot naming the copy
// by index (the caller's pointer means nothing on the server).
TParameterBlock WireParameters(uint16_t count, const uint8_t* const* definitions, const uint8_t* buffer) {
  TParameterBlock block;
  for (uint16_t i = 0; i < count; ++i) {
    TFieldDefinition definition = UnpackFieldDefinition(definitions[i], TFieldPacking::Complete);
    const uint8_t* slot = buffer + definition.Offset;
    const bool blob = definition.DataType == kFieldTypeBlob;
    const int32_t caller_size = std::max<int32_t>(definition.DataSize, 0);
    definition.DataSize = blob ? kWireBlobDataSize : caller_size;
    definition.Offset = static_cast<int32_t>(block.Record.size());
    block.Record.resize(block.Record.size() + static_cast<size_t>(definition.DataSize) + 1, 0);
    uint8_t* target = block.Record.data() + definition.Offset;
    target[0] = slot[0];
    if (!blob) {
      std::memcpy(target + 1, slot + 1, static_cast<size_t>(caller_size));
    } else if (slot[0] != 0) {
      int32_t length = 0;
      const uint8_t* data = nullptr;
      TQueryStatement::ReadBlobParameter(slot, length, data);
      WriteInt32(target + kWireBlobLengthAt, length);
      WriteInt32(target + kWireBlobIndexAt, static_cast<int32_t>(block.Blobs.size()));
      block.Blobs.emplace_back(data, data + length);
    }
    block.Definitions.push_back(std::move(definition));
  }
  return block;
}

// The statement and whether its abort-progress callback stopped the run,
// as the client object of the server's callbacks.
struct TRemoteRun {
  TQueryStatement& Statement;
  bool Aborted = false;
};

TQueryStatement& StatementOf(void* data) { return static_cast<TRemoteRun*>(data)->Statement; }

TRemoteStatementCallbacks RunCallbacks(TRemoteRun& run, bool want_progress, bool want_data_lost, bool want_log) {
  TRemoteStatementCallbacks callbacks;
  callbacks.WantProgress = want_progress;
  callbacks.WantDataLost = want_data_lost;
  callbacks.WantLog = want_log;
  callbacks.ClientData = &run;
  callbacks.AbortProgress = [](void* data, uint16_t percent, bool& abort) {
    StatementOf(data).DoAbortProgress(percent, abort);
    if (abort) static_cast<TRemoteRun*>(data)->Aborted = true;
  };
  callbacks.Progress = [](void* data, uint16_t percent) { StatementOf(data).DoProgress(percent); };
  callbacks.SteppedProgress = [](void* data, const std::string& text, uint16_t percent) {
    StatementOf(data).DoSteppedProgress(text, percent);
  };
  callbacks.DataLost = [](void* data, TDataLossCause cause, const std::string& context, bool& continue_,
                          bool& stop_asking) { StatementOf(data).DoDataLost(cause, context, continue_, stop_asking); };
  callbacks.Log = [](void* data, const std::string& text) { StatementOf(data).DoLog(text); };
  return callbacks;
}

}  // namespace

void TQueryStatement::RemoteReset() {
  const int32_t handle = std::exchange(FRemoteID, 0);
  FStatementType = 0;
  // A session gone from its server has no statement there: the server
  // dropped it with the session.
  if (handle != 0 && FDataDirectory->GetConnected()) {
    try {
      FreeRemoteStatement(*FDataDirectory, handle);
    } catch (const std::exception&) {
      // The statement counts as freed whatever the server answered.
    }
  }
  FreeRemoteResult();
}

void TQueryStatement::FreeRemoteResult() {
  if (FRemoteResultTable != nullptr) {
    FRemoteResultTable->ReleaseRemoteResultSet();
    delete std::exchange(FRemoteResultTable, nullptr);
  }
  if (FRemoteResultDataDirectory != nullptr)
    GetDataSession()->CloseDataDirectory(std::exchange(FRemoteResultDataDirectory, nullptr), true);
}

void TQueryStatement::RemotePrepareStatement(const std::string& sql_text, int32_t sql_line_offset,
                                             int32_t sql_column_offset) {
  // A statement reset (or freed on the server) is created there again.
  if (FRemoteID == 0) FRemoteID = CreateRemoteStatement(*FDataDirectory);
  FreeRemoteResult();
  FStatementType = 0;
  FParametersCount = 0;
  FTableName.clear();
  TRemotePreparedStatement prepared = PrepareRemoteStatement(
      *FDataDirectory, FRemoteID, sql_text, FWantLiveResult, FMaxNumOfRows, sql_line_offset, sql_column_offset);
  FStatementType = prepared.StatementType;
  FIsLiveResult = prepared.LiveResult;
  FInplaceResult = prepared.InplaceResult;
  FSelectAllColumns = prepared.SelectAllColumns;
  FParametersCount = prepared.ParametersCount;
  FTableName = std::move(prepared.TableName);
  FRemoteResultTable = prepared.ResultCursor;
  FRemoteResultDataDirectory = prepared.ResultDatabase;
}

bool TQueryStatement::RemoteExecuteStatement(TDataCursor*& result_set, uint16_t param_count,
                                             const uint8_t* const* param_definitions, const uint8_t* param_buffer,
                                             bool generate_plan, std::string& plan_text, bool want_progress,
                                             bool want_data_lost, bool want_log) {
  result_set = nullptr;
  plan_text.clear();
  if (FRemoteID == 0 || FStatementType == 0) ExecuteError("SQL statement not prepared");
  FGeneratePlan = generate_plan;
  const TParameterBlock parameters = WireParameters(param_count, param_definitions, param_buffer);
  TRemoteRun run{*this};
  TRemoteExecution execution =
      ExecuteRemoteStatement(*FDataDirectory, FRemoteID, FStatementType, parameters, generate_plan,
                             RunCallbacks(run, want_progress, want_data_lost, want_log), FRemoteResultTable);
  FExecutionTime = execution.ExecutionTime;
  FRowsAffected = execution.RowsAffected;
  plan_text = std::move(execution.Plan);
  // The server ran the transaction statement; the database here follows.
  TDataDirectory& database = *FDataDirectory;
  switch (FStatementType) {
    case kStatementSelect:
      result_set = FRemoteResultTable;
      break;
    case kStatementStartTransaction:
      if (!database.GetInTransaction()) database.StartTransaction(true, execution.TransactionTables);
      break;
    case kStatementRollback:
      if (database.GetInTransaction()) database.RollbackTransaction(true);
      break;
    case kStatementCommit:
      if (database.GetInTransaction()) database.CommitTransaction(false, true, true);
      break;
    default:
      break;
  }
  return !run.Aborted;
}

void TQueryStatement::RemoteSaveResultToTable(const std::string& new_data_directory_name,
                                              const std::string& new_table_name, bool send_progress) {
  if (FRemoteID == 0 || FStatementType == 0) ExecuteError("SQL statement not prepared");
  TRemoteRun run{*this};
  SaveRemoteResult(*FDataDirectory, FRemoteID, new_data_directory_name, new_table_name, send_progress,
                   RunCallbacks(run, send_progress, false, false));
}

}  // namespace nuxtor
