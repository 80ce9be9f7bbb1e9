// TNUXTORQuery: SQL run through the engine's statement handle
// (TQueryStatement), its last result shown as a dataset. The SQL text may
// be a script of statements separated by ";": each is cut out in turn
// (TNUXTORQueryScript), prepared at its position within the whole text so
// that errors name lines of the script, given its parameters and callbacks,
// and executed; the last statement's result cursor is the dataset's.
//
// Database flags: 0 while open (or while ExecSQL runs), 1 while prepared
// by Prepare. A statement prepared only for opening goes with the last
// flag.
//
// Invariants:
//  1. FStmtHandle is set exactly while FPrepared; the handle belongs to
//     the database, which is held by a flag meanwhile.
//  2. After a script of several statements has run (also after an error)
//     the current statement is the script's first again.
//  3. Every callback handed to the statement is removed after it executed,
//     on every path, and each is handed only while its event is assigned.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/data_link.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/dataset/nuxtor_query_script.h"
#include "engine/dataset/nuxtor_table.h"

namespace nuxtor {

class TQueryStatement;
class TNUXTORQuery;

inline constexpr std::string_view kNoSQLStatementText = "No SQL statement available";

// The kind of the statement prepared last, as the engine's statement type
// maps to it.
enum TSQLStatementType : uint8_t {
  stUnknown = 0, stSelect = 1, stInsert = 2, stUpdate = 3, stDelete = 4, stCreateTable = 5, stCreateIndex = 6,
  stAlterTable = 7, stEmptyTable = 8, stOptimizeTable = 9, stExportTable = 10, stImportTable = 11,
  stVerifyTable = 12, stRepairTable = 13, stUpgradeTable = 14, stDropIndex = 15, stDropTable = 16,
  stRenameTable = 17, stStartTransaction = 18, stRollbackTransaction = 19, stCommitTransaction = 20,
  stBackup = 21, stRestore = 22,
};

// The answer of OnQueryError for a failed statement of a script.
enum TQueryErrorAction : uint8_t { qeaContinue = 0, qeaRetry = 1, qeaAbort = 2 };

// The link of a query's parameters to a master data source: the open query
// is closed and opened again whenever the master opens, closes or moves.
class TNUXTORQueryDataLink : public TDataLink {
 public:
  explicit TNUXTORQueryDataLink(TNUXTORQuery* query) : FQuery(query) {}
  TNUXTORQuery* Query() const { return FQuery; }

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(TField* field) override;

 private:
  void RefreshParams();
  TNUXTORQuery* FQuery;
};

class TNUXTORQuery : public TNUXTORDBDataSet {
 public:
  using TQueryProgressEvent = std::function<void(TDataSet& dataset, int32_t percent_done, bool& abort)>;
  using TProgressEvent = std::function<void(TDataSet& dataset, int32_t percent_done)>;
  using TQueryErrorEvent =
      std::function<void(TDataSet& dataset, const std::exception& error, TQueryErrorAction& action)>;

  explicit TNUXTORQuery(TComponent* owner = nullptr);
  // Disconnects (errors go to the application).
  ~TNUXTORQuery() override;

  // ---- Text and parameters.
  const std::vector<std::string>& SQL() const { return FScript.SQL(); }
  // A different text disconnects, then its first statement is cut out
  // (parameters rebuilt when ParamCheck). A text Windows-1252 cannot hold
  // is refused and the query stays as it was.
  void SetSQL(std::vector<std::string> lines);
  // SetSQL with the lines of `text` (split at "\n", a "\r" before it
  // dropped).
  void SetSQLText(std::string_view text);
  // The current statement with its references replaced by "?".
  const std::string& Text() const { return FScript.Text(); }
  TNUXTORParams& Params() { return FParams; }
  // Values of the parameters of the same names are copied.
  void SetParams(const TNUXTORParams& value) { FParams.AssignValues(value); }
  int32_t ParamCount() const { return FParams.Count(); }
  TNUXTORParam* ParamByName(std::string_view name) const { return FParams.ParamByName(name); }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool value) { FParamCheck = value; }

  // ---- Preparation and execution.
  bool Prepared() const { return FPrepared; }
  void SetPrepared(bool value);
  // Holds flag 1, then prepares the current statement.
  void Prepare();
  // Frees the statement and lets go of flag 1.
  void UnPrepare();
  // Runs the script; a final SELECT opens the query on its result.
  // REQUIRES closed.
  void ExecSQL();
  // Close, then UnPrepare.
  void Disconnect() override;

  // ---- Settings.
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool value);
  int32_t MaxRowCount() const { return FMaxRowCount; }
  // Reaches a prepared statement at once.
  void SetMaxRowCount(int32_t value);
  bool ReadOnly() const { return FReadOnly; }
  // REQUIRES closed.
  void SetReadOnly(bool value);
  bool GeneratePlan() const { return FGeneratePlan; }
  void SetGeneratePlan(bool value) { FGeneratePlan = value; }
  // The plan lines of the statement executed last (with GeneratePlan).
  const std::vector<std::string>& Plan() const { return FPlan; }
  // The current statement must be closed and unprepared for these.
  void SetDatabaseName(std::string_view value);
  void SetSessionName(std::string_view value);

  // ---- Results.
  bool ResultIsLive() const;
  TSQLStatementType SQLStatementType() const;
  // The statement's table (UTF-8).
  std::string TableName() const;
  int32_t LocaleID() const;
  int32_t RowsAffected() const { return FRowsAffected; }
  double ExecutionTime() const { return FExecutionTime; }
  TQueryStatement* StmtHandle() const { return FStmtHandle; }
  std::string EngineVersion() const { return std::string(kEngineVersionText); }
  // Copies the open result into a new table of the named database.
  void SaveToTable(std::string_view new_database_name, std::string_view new_table_name);

  // ---- Master data source of the parameters.
  TDataSource* DataSource() const { return FDataLink->DataSource(); }
  // "Circular data links are not allowed" when `value` leads back here.
  void SetDataSource(TDataSource* value);
  TDataSource* GetDataSource() const override { return DataSource(); }
  // Every unbound parameter takes value and type of the master's field of
  // its name ("Field '<name>' not found") and stays unbound.
  void SetParamsFromCursor();
  // Master and detail fields of the parameters named as master fields.
  void GetDetailLinkFields(std::vector<TField*>& master_fields, std::vector<TField*>& detail_fields);

  // ---- Provider support.
  // A copy of the parameters.
  std::unique_ptr<TNUXTORParams> PSGetParams() const;
  // Copies `params` in by name, then closes.
  void PSSetParams(const TNUXTORParams& params);
  // The table named after FROM, INTO or UPDATE in the current statement.
  std::string PSGetTableName() const;
  // The order the current statement's ORDER BY names (its columns, the
  // descending ones as DescFields); null without one.
  std::unique_ptr<TIndexDef> PSGetDefaultOrder() const;
  int32_t PSExecute();
  // A text that is not empty becomes the SQL.
  void PSSetCommandText(std::string_view text);

  // ---- Events. Maintenance statements report through the table
  // component's kinds of events.
  TQueryProgressEvent OnQueryProgress;
  TProgressEvent OnSaveProgress, OnAlterProgress, OnOptimizeProgress, OnIndexProgress, OnExportProgress,
      OnImportProgress;
  TNUXTORTable::TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TNUXTORTable::TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TNUXTORTable::TDataLostEvent OnDataLost;
  TDataSetNotifyEvent OnGetParams, BeforeExecute, AfterExecute;
  // Asked for each failed statement; the action starts at qeaContinue.
  // Without a handler the first error ends the script.
  TQueryErrorEvent OnQueryError;

  void SetDBFlag(int32_t flag, bool value) override;

 protected:
  std::unique_ptr<TDataCursor> CreateHandle() override;
  bool GetCanModify() const override { return TNUXTORDBDataSet::GetCanModify() && !FReadOnly; }

 private:
  friend class TNUXTORQueryDataLink;
  // Runs the script from the current statement (see the source); the
  // last statement's result cursor, or null.
  TDataCursor* GetQueryCursor();
  // Hands the statement the callbacks its type wants (invariant 3).
  void SetCallbacks(bool& script_transaction);
  void ClearCallbacks();
  // Executes the prepared statement with the parameters.
  TDataCursor* ExecuteCurrent();
  // The engine's packed form of the parameter definitions, kept while
  // they stay the same.
  void PackDefinitions(const std::vector<TFieldDefinition>& definitions);
  // Rolls back when the database is in a transaction the script started.
  void RollbackScriptTransaction(bool script_transaction);
  bool Rebuilding() const { return FParamCheck; }

  TNUXTORParams FParams;
  TNUXTORQueryScript FScript;
  std::unique_ptr<TNUXTORQueryDataLink> FDataLink;
  TQueryStatement* FStmtHandle = nullptr;  // invariant 1; the database frees it too
  bool FPrepared = false;
  std::vector<std::string> FPlan;
  bool FGeneratePlan = false;
  bool FRequestLive = false;
  int32_t FMaxRowCount = -1;
  bool FParamCheck = true;
  bool FReadOnly = false;
  int32_t FRowsAffected = 0;
  double FExecutionTime = 0;
  std::vector<TFieldDefinition> FPackedDefinitions;
  std::vector<uint8_t> FPackedBytes;
  std::vector<const uint8_t*> FDefinitionPointers;
  // A SELECT's result that ExecSQL hands to the opening.
  TDataCursor* FExecResult = nullptr;
};

}  // namespace nuxtor
