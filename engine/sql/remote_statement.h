// The requests of an SQL statement on a database server: create, prepare,
// execute, free and save its result. The server holds the statement; the
// client keeps its handle and opens the result set's cursor from the
// reply. A statement handle (TQueryStatement) builds on these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/query_statement.h"

namespace nuxtor {

class TDataCursor;
class TDataDirectory;
struct TParameterBlock;

// What the server says about a prepared statement.
struct TRemotePreparedStatement {
  uint8_t StatementType = 0;
  bool LiveResult = false;
  bool InplaceResult = false;
  bool SelectAllColumns = false;
  int32_t ParametersCount = 0;
  // A SELECT: the result set's cursor, open on its database, which owns it.
  // A live result's database was opened once more for it (without a
  // request): the caller closes it again with no remote call.
  TDataCursor* ResultCursor = nullptr;
  // Any other statement: the table it works on.
  std::string TableName;
};

// What the server says after running a statement.
struct TRemoteExecution {
  double ExecutionTime = 0;
  int32_t RowsAffected = 0;
  std::string Plan;                              // when asked for
  std::vector<std::string> TransactionTables;    // START TRANSACTION
};

// The statement's callbacks the server may call back while it runs (only
// those set are asked for).
struct TRemoteStatementCallbacks {
  void* ClientData = nullptr;
  TStatementAbortProgressCallback AbortProgress = nullptr;  // SELECT .. DELETE
  TStatementProgressCallback Progress = nullptr;
  TStatementDataLostCallback DataLost = nullptr;
  void (*SteppedProgress)(void* client_data, const std::string& text, uint16_t percent) = nullptr;
  void (*Log)(void* client_data, const std::string& text) = nullptr;
};

// 790: a statement on `database`; its handle.
int32_t CreateRemoteStatement(TDataDirectory& database);
// 800: prepares `sql_text` (line and column offsets for its errors).
TRemotePreparedStatement PrepareRemoteStatement(TDataDirectory& database, int32_t handle, std::string_view sql_text,
                                                bool want_live_result, int32_t max_rows, int32_t line_offset,
                                                int32_t column_offset);
// 810: runs the prepared statement of `statement_type` with `parameters`;
// a SELECT's `result_cursor` takes its position from the reply.
TRemoteExecution ExecuteRemoteStatement(TDataDirectory& database, int32_t handle, uint8_t statement_type,
                                        const TParameterBlock& parameters, bool generate_plan,
                                        const TRemoteStatementCallbacks& callbacks, TDataCursor* result_cursor);
// 820.
void FreeRemoteStatement(TDataDirectory& database, int32_t handle);
// 830: the result into table `new_table_name` of `target_database`.
void SaveRemoteResult(TDataDirectory& database, int32_t handle, std::string_view target_database,
                      std::string_view new_table_name, const TRemoteStatementCallbacks& callbacks);

}  // namespace nuxtor
