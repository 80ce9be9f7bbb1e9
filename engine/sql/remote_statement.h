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
  // A SELECT: the result set's cursor, open on `ResultDatabase`, which owns
  // it. That database was opened once more for it without a request
  // ("Remote_Query" for a copied result, the server's database of a live
  // one): the caller closes it again with no remote call.
  TDataCursor* ResultCursor = nullptr;
  TDataDirectory* ResultDatabase = nullptr;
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

// The statement's callbacks the server may call back while it runs, and
// which kinds the server is asked to send.
struct TRemoteStatementCallbacks {
  bool WantProgress = false;
  bool WantDataLost = false;
  bool WantLog = false;
  void* ClientData = nullptr;
  TStatementAbortProgressCallback AbortProgress = nullptr;  // SELECT .. DELETE
  TStatementProgressCallback Progress = nullptr;
  TStatementDataLostCallback DataLost = nullptr;
  void (*SteppedProgress)(void* client_data, const std::string& text, uint16_t percent) = nullptr;
  void (*Log)(void* client_data, const std::string& text) = nullptr;
};

// 790: a statement on `database`; its handle.
int32_t CreateRemoteStatement(TDataDirectory& database);
// Items a server older than the version the wire tables name for them
// neither sends nor reads are left out, and what they would have said is
// taken as empty. Replies are read through the bounded reader (15002).
//
// 800: prepares `sql_text` (line and column offsets for its errors).
TRemotePreparedStatement PrepareRemoteStatement(TDataDirectory& database, int32_t handle, std::string_view sql_text,
                                                bool want_live_result, int32_t max_rows, int32_t line_offset,
                                                int32_t column_offset);
// 810: runs the prepared statement of `statement_type` with `parameters`;
// a SELECT's `result_cursor` forgets its filters, range and BLOB values and
// takes its position from the reply.
TRemoteExecution ExecuteRemoteStatement(TDataDirectory& database, int32_t handle, uint8_t statement_type,
                                        const TParameterBlock& parameters, bool generate_plan,
                                        const TRemoteStatementCallbacks& callbacks, TDataCursor* result_cursor);
// 820.
void FreeRemoteStatement(TDataDirectory& database, int32_t handle);
// 830: the result into table `new_table_name` of `target_database`.
void SaveRemoteResult(TDataDirectory& database, int32_t handle, std::string_view target_database,
                      std::string_view new_table_name, bool send_progress, const TRemoteStatementCallbacks& callbacks);

}  // namespace nuxtor
