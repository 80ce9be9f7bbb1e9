// TQueryStatement: the one handle through which the dataset components and
// the database server run an SQL statement on an open database. A local
// statement owns the expression parser, the type checker, the root query,
// the list of parameter tokens and the plan lines; it registers with its
// database on creation and unregisters first when freed (the database
// frees statements still registered when it is freed itself).
//
// States: created → prepared (the text parsed into the root query; the
// type known) → executed any number of times → freed. A failed prepare
// leaves the statement unprepared: the partial query is freed with the
// parameter list (the parameter tokens belonged to its trees).
//
// On a remote database the statement owns none of that: the server holds
// the statement (query_statement_remote.cpp); the handle keeps the server's
// handle, what the prepare reply said, and a cursor over the server's
// result set on a database opened for it without a request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expression_parser.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/safe_object.h"

namespace nuxtor {

class TDataCursor;
class TDataQuery;
class TDataSession;
class TExpressionVerifier;

// Why a row was lost while a table was altered, imported or repaired.
enum TDataLossCause : uint8_t {
  dlUnknown = 0, dlKeyViolation = 1, dlValidityCheckFail = 2, dlFieldDeletion = 3, dlFieldConversion = 4,
};

// Statement callbacks; each receives its client object first.
using TStatementAbortProgressCallback = void (*)(void* client_data, uint16_t percent_done, bool& abort);
using TStatementProgressCallback = void (*)(void* client_data, uint16_t percent_done);
using TStatementDataLostCallback = void (*)(void* client_data, TDataLossCause cause, const std::string& context_info,
                                            bool& continue_, bool& stop_asking);

class TQueryStatement : public TSafeObject, public TDataDirectoryMember, public TExpressionParserOwner {
 public:
  // Registers with `owner`; on a remote database first creates the
  // statement on the server.
  explicit TQueryStatement(TDataDirectory* owner);
  // Unregisters from the database, then resets.
  ~TQueryStatement() override;

  // Frees the query object, the parameter list, parser, verifier and plan;
  // remote: frees the server's statement (a failure counts as freed), the
  // result cursor and its database.
  void Reset() override;
  // Gives every set callback the new client object.
  void CheckCallbacks(void* client_data) override;

  // Parses `sql_text` into the root query without opening any table.
  // Errors are engine error 11949 at a line and column of at least 1
  // counted from the two offsets (a starting line and column below 1 count
  // as 1). A text holding a zero byte is refused at that byte. Parsing an
  // open query does nothing.
  void ParseStatement(const std::string& sql_text, int32_t sql_line_offset, int32_t sql_column_offset);
  // Parses, then prepares the query: tables opened, expressions checked,
  // joins planned, the result table created. A failed preparation leaves
  // the statement unprepared, with no table open and no result file left.
  void PrepareStatement(const std::string& sql_text, int32_t sql_line_offset, int32_t sql_column_offset);

  // Runs the prepared statement. `param_definitions` (768-byte field
  // definitions) describe `param_count` values in `param_buffer`: at each
  // definition's offset a has-value byte, then the data; a BLOB holds a
  // 32-bit length and an 8-byte pointer to its bytes. `result_set`
  // receives the result cursor of a SELECT (null for other statements),
  // `plan_text` the plan lines joined by CR LF when `generate_plan`. The
  // three Want flags only matter on the wire. False when stopped through
  // the progress callback.
  bool ExecuteStatement(TDataCursor*& result_set, uint16_t param_count, const uint8_t* const* param_definitions,
                        const uint8_t* param_buffer, bool generate_plan, std::string& plan_text,
                        bool want_progress = false, bool want_data_lost = false, bool want_log = false);
  // The result cursor of the query (remote: of the server's result), or
  // none.
  TDataCursor* GetResultTable() const;
  // The locale of a SELECT's result; 0 for every other statement.
  int32_t GetLocaleID() const;
  // Copies the result (or the single source table of an in-place result)
  // into a new table of the named database, indexes included.
  void SaveResultToTable(const std::string& new_data_directory_name, const std::string& new_table_name,
                         bool send_progress);

  // Stores the row limit, also in the query when there is one.
  void SetMaxNumOfRows(int32_t value);
  int32_t GetMaxNumOfRows() const { return FMaxNumOfRows; }
  void SetWantLiveResult(bool value) { FWantLiveResult = value; }

  uint8_t GetStatementType() const { return FStatementType; }
  bool GetIsLiveResult() const { return FIsLiveResult; }
  bool GetInplaceResult() const { return FInplaceResult; }
  bool GetSelectAllColumns() const { return FSelectAllColumns; }
  double GetExecutionTime() const { return FExecutionTime; }
  int32_t GetRowsAffected() const { return FRowsAffected; }
  int32_t GetParametersCount() const { return FParametersCount; }
  // The parameter tokens in order of appearance (they belong to the trees).
  const std::vector<TExpToken*>& GetConstantParameters() const { return FConstantParameters; }
  const std::string& GetTableName() const { return FTableName; }
  TDataQuery* GetDataQuery() const { return FDataQuery.get(); }
  TDataDirectory* GetDataDirectory() const { return FDataDirectory; }
  // The statement's handle on the server; 0 for a local statement or once
  // freed.
  int32_t GetRemoteID() const { return FRemoteID; }
  TDataSession* GetDataSession() const;
  std::string GetProperDataDirectoryName() const;
  uint16_t GetProgressPercent() const;
  bool GetGeneratePlan() const { return FGeneratePlan; }
  // Whether the next execution (or planning run) writes plan lines.
  void SetGeneratePlan(bool value) { FGeneratePlan = value; }
  const std::vector<std::string>& GetPlan() const { return FPlan; }
  void AddPlanLine(const std::string& entry) { FPlan.push_back(entry); }

  TExpressionParser& ExpressionParser() { return *FExpressionParser; }
  TExpressionVerifier& ExpressionVerifier() { return *FExpressionVerifier; }

  // ---- Callbacks. A null routine switches the callback off.
  void SetAbortProgressCallback(void* client_data, TStatementAbortProgressCallback callback);
  void SetProgressCallback(void* client_data, TStatementProgressCallback callback);
  void SetSteppedProgressCallback(void* client_data, TSteppedProgressCallback callback);
  void SetDataLostCallback(void* client_data, TStatementDataLostCallback callback);
  void SetLogCallback(void* client_data, TLogCallback callback);
  // Whether a callback of the kind is set: the wishes an execution sends.
  bool HasProgressCallback() const {
    return FAbortProgressCallback != nullptr || FProgressCallback != nullptr || FSteppedProgressCallback != nullptr;
  }
  bool HasDataLostCallback() const { return FDataLostCallback != nullptr; }
  bool HasLogCallback() const { return FLogCallback != nullptr; }
  // Each calls its routine with its client object when one is set.
  void DoAbortProgress(uint16_t percent_done, bool& abort);
  void DoProgress(uint16_t percent_done);
  void DoSteppedProgress(const std::string& step, uint16_t percent_done);
  void DoDataLost(TDataLossCause cause, const std::string& context_info, bool& continue_, bool& stop_asking);
  void DoLog(const std::string& message);

  // The BLOB a parameter slot holds: after the has-value byte a 32-bit
  // length, padding, and at 8 an 8-byte pointer; a negative length, or
  // bytes without an address, count as empty.
  static void ReadBlobParameter(const uint8_t* slot, int32_t& length, const uint8_t*& data);

  // Raises engine error 11950 with `message`, naming the database.
  [[noreturn]] void ExecuteError(const std::string& message) const;

  // Parses `child` with the parser's object context switched to it; the
  // object and error contexts come back afterwards, also on error.
  void ParseChildQuery(TDataQuery* child, TDataQuery* parent);

  // ---- TExpressionParserOwner.
  void AddConstantParameter(TExpToken* token) override;
  void ParseSubSelect(TExpressionParser& parser, TExpToken* token, TParseModifiers options) override;

 private:
  // Binds parameter value i to parameter token i.
  void SetStatementParameters(uint16_t param_count, const uint8_t* const* param_definitions,
                              const uint8_t* param_buffer);
  // Creates the query, parser, verifier and empty lists of a local statement.
  void CreateLocalObjects();
  // Raises 11949 at the first zero byte of `text`, if it holds one.
  void CheckForZeroByte(const std::string& text, int32_t line_offset, int32_t column_offset) const;

  // ---- The remote statement (query_statement_remote.cpp).
  void RemoteReset();
  void RemotePrepareStatement(const std::string& sql_text, int32_t sql_line_offset, int32_t sql_column_offset);
  bool RemoteExecuteStatement(TDataCursor*& result_set, uint16_t param_count, const uint8_t* const* param_definitions,
                              const uint8_t* param_buffer, bool generate_plan, std::string& plan_text,
                              bool want_progress, bool want_data_lost, bool want_log);
  void RemoteSaveResultToTable(const std::string& new_data_directory_name, const std::string& new_table_name,
                               bool send_progress);
  // Frees the result cursor (the server frees its own with the statement)
  // and closes the database opened for it.
  void FreeRemoteResult();

  TDataDirectory* FDataDirectory;  // set at creation, never changed
  int32_t FRemoteID = 0;
  std::unique_ptr<TExpressionParser> FExpressionParser;
  std::unique_ptr<TExpressionVerifier> FExpressionVerifier;
  std::unique_ptr<TDataQuery> FDataQuery;
  int32_t FParametersCount = 0;
  std::vector<TExpToken*> FConstantParameters;  // not owned: the tokens belong to the trees
  void* FAbortProgressClientData = nullptr;
  TStatementAbortProgressCallback FAbortProgressCallback = nullptr;
  void* FProgressClientData = nullptr;
  TStatementProgressCallback FProgressCallback = nullptr;
  void* FSteppedProgressClientData = nullptr;
  TSteppedProgressCallback FSteppedProgressCallback = nullptr;
  TStatementDataLostCallback FDataLostCallback = nullptr;
  void* FDataLostClientData = nullptr;
  void* FLogClientData = nullptr;
  TLogCallback FLogCallback = nullptr;
  uint8_t FStatementType = 0;
  double FExecutionTime = 0;
  bool FWantLiveResult = false;
  int32_t FMaxNumOfRows = -1;
  bool FIsLiveResult = false;
  bool FInplaceResult = false;
  bool FSelectAllColumns = false;
  std::string FTableName;
  int32_t FRowsAffected = 0;
  TDataDirectory* FRemoteResultDataDirectory = nullptr;  // opened for the result
  TDataCursor* FRemoteResultTable = nullptr;             // owned through its database
  bool FGeneratePlan = false;
  std::vector<std::string> FPlan;
};

}  // namespace nuxtor
