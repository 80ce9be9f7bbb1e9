// TDataQuery: one SQL statement in memory. The root query belongs to the
// statement handle (query_statement.h); sub-selects, the SELECT of
// INSERT ... SELECT and the SELECTs joined by UNION, INTERSECT and EXCEPT
// are child queries owned by the query that parsed them. Per query, small
// plan objects hold what the parser read (select list, update targets and
// values, column and index definitions, ORDER BY and GROUP BY items, JOIN
// clauses) for preparation and execution to read and complete.
//
// Invariants:
//   1. A query owns its child queries, source tables, plan objects and
//      expression trees; a plan object owns the trees it holds.
//   2. FHiddenResultFields names columns that FResultFields owns once the
//      result columns are checked; until then the hidden list owns nothing
//      either: the hidden columns live in FHiddenFieldStore.
//   3. An in-place result is the master source table's own cursor: the
//      query never frees it; any other result cursor is freed before its
//      database is closed.
//   4. Once FIsOpen is set (a SELECT executed) parsing does nothing.
//   5. A query is used by one thread at a time.
//
// The methods are spread by concern: the model, callbacks, plan lines,
// rights and alias sets (data_query.cpp); statement dispatch and the data
// statements (query_parse_select.cpp); table, index and transaction
// statements (query_parse_table.cpp); the result-column services parsing
// calls (query_result_columns.cpp); column callbacks (query_field_data.cpp);
// result columns and names (query_result_names.cpp); preparation
// (query_prepare.cpp); join planning (query_join_planning.cpp) and
// optimisation (query_join_optimizer.cpp); result tables
// (query_result_table.cpp); WHERE placement and reading
// (query_where_placement.cpp).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/exp_token.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/sub_select_values.h"

namespace nuxtor {

class TDataCursor;
class TDataDirectory;
class TDataQuery;
class TDataSession;
class TExpressionParser;
class TExpressionVerifier;
class TQueryStatement;
class TSourceTable;
class TSourceTableFilter;
class TJoin;
struct TFieldDefinition;
struct TIndexDefinition;
enum TDatabaseRight : uint8_t;

// How a query was created under its parent.
enum TSubSelectType : uint8_t { stNone = 0, stInsertSelect = 1, stSubSelect = 2 };

// How a merged SELECT combines with the query it follows.
enum TMergeType : uint8_t {
  mtNone = 0, mtUnion = 1, mtUnionAll = 2, mtIntersect = 3, mtIntersectAll = 4, mtExcept = 5, mtExceptAll = 6,
};

enum TJoinType : uint8_t { jtNone = 0, jtInner = 1, jtLeftOuter = 2, jtRightOuter = 3, jtFullOuter = 4 };

enum TResultCalculation : uint8_t {
  rcNone = 0, rcSum = 1, rcRunSum = 2, rcMin = 3, rcMax = 4, rcAvg = 5, rcStdDev = 6, rcStdDevSum = 7,
  rcCount = 8, rcList = 9,
};

// Statement types; the same numbers name statements on the wire.
inline constexpr uint8_t kStatementSelect = 1;
inline constexpr uint8_t kStatementInsert = 2;
inline constexpr uint8_t kStatementUpdate = 3;
inline constexpr uint8_t kStatementDelete = 4;
inline constexpr uint8_t kStatementCreateTable = 5;
inline constexpr uint8_t kStatementAlterTable = 6;
inline constexpr uint8_t kStatementEmptyTable = 7;
inline constexpr uint8_t kStatementOptimizeTable = 8;
inline constexpr uint8_t kStatementExportTable = 9;
inline constexpr uint8_t kStatementImportTable = 10;
inline constexpr uint8_t kStatementVerifyTable = 11;
inline constexpr uint8_t kStatementRepairTable = 12;
inline constexpr uint8_t kStatementUpgradeTable = 13;
inline constexpr uint8_t kStatementDropTable = 14;
inline constexpr uint8_t kStatementRenameTable = 15;
inline constexpr uint8_t kStatementCreateIndex = 16;
inline constexpr uint8_t kStatementDropIndex = 17;
inline constexpr uint8_t kStatementStartTransaction = 18;
inline constexpr uint8_t kStatementRollback = 19;
inline constexpr uint8_t kStatementCommit = 20;
inline constexpr uint8_t kStatementBackup = 21;
inline constexpr uint8_t kStatementRestore = 22;

// "SELECT", "CREATE TABLE", ...; "UNKNOWN" for any other number.
std::string InternalStatementTypeToString(uint8_t statement_type);

// "UNION", "UNION ALL", "INTERSECT", ...; "" for none.
const char* MergeTypeName(TMergeType type);

// Field and index definition slots of a table statement.
inline constexpr int32_t kMaxQueryFieldDefinitions = 1024;
inline constexpr int32_t kMaxQueryIndexDefinitions = 32;

// One select-list column.
struct TResultField {
  explicit TResultField(TDataQuery* owner) : FDataQuery(owner) {}
  TResultField(const TResultField&) = delete;
  TResultField& operator=(const TResultField&) = delete;

  // Stores a new name; it also becomes the result name while none is set,
  // unless it is "*".
  void SetFieldName(const std::string& value);

  TDataQuery* FDataQuery;
  TSourceTable* FSourceTable = nullptr;  // source table of a plain column
  std::string FFieldName;
  uint16_t FFieldNum = 0;
  std::string FAliasName;  // table qualifier
  uint8_t FDataType = 0;
  uint8_t FSubType = 0;
  uint16_t FDataSize = 0;
  uint8_t FDataDecimals = 0;
  std::string FResultName;
  bool FAutoResultName = true;  // the name was chosen automatically
  uint16_t FResultNum = 0;
  uint8_t FResultDataType = 0;
  uint8_t FResultSubType = 0;
  uint16_t FResultDataSize = 0;
  uint8_t FResultDataDecimals = 0;
  bool FIsExpression = false;
  TResultCalculation FCalculationType = rcNone;
  uint16_t FCountNum = 0;  // result column holding the count of an AVG or STDDEV
  uint16_t FSumNum = 0;    // result column holding the sum of an AVG or STDDEV
  bool FCountAll = false;  // COUNT(*)
  std::string FListSeparator;
  bool FIsHidden = false;
  bool FIsAggregateExpression = false;
  std::string FExpressionLiteral;
  TExpTokenTree FExpressionTokens;
  std::string FResultExpressionLiteral;  // the AS name as written
  TExpTokenTree FResultExpressionTokens;
};

// Target column of INSERT or UPDATE; the name "*" means every column.
struct TUpdateField {
  explicit TUpdateField(TDataQuery* owner) : FDataQuery(owner) {}
  TDataQuery* FDataQuery;
  TSourceTable* FSourceTable = nullptr;
  std::string FFieldName;
  uint16_t FFieldNum = 0;
  std::string FAliasName;
  uint8_t FDataType = 0;
  uint8_t FSubType = 0;
  uint16_t FDataSize = 0;
  uint8_t FDataDecimals = 0;
  std::string FExpressionLiteral;
  TExpTokenTree FExpressionTokens;
};

// One value expression of INSERT or UPDATE.
struct TUpdateValue {
  explicit TUpdateValue(TDataQuery* owner) : FDataQuery(owner) {}
  TDataQuery* FDataQuery;
  std::string FExpressionLiteral;
  TExpTokenTree FExpressionTokens;
};

// Column of CREATE TABLE or ALTER TABLE. The trees are the column name
// (with its type) and the new name of a REDEFINE.
struct TCreateField {
  explicit TCreateField(TDataQuery* owner) : FDataQuery(owner) {}
  TDataQuery* FDataQuery;
  std::string FFieldName;
  std::string FNewFieldName;
  uint16_t FFieldNum = 0;
  uint8_t FDataType = 0;
  uint8_t FSubType = 0;
  uint16_t FLength = 0;
  uint8_t FDecimals = 0;
  std::string FDescription;
  bool FDescriptionSet = false;
  bool FRequired = false;
  bool FRequiredSet = false;
  uint8_t FCharCase = 0;  // 0 no change, 1 lower, 2 upper
  bool FCharCaseSet = false;
  uint8_t FCompression = 0;
  bool FCompressionSet = false;
  std::string FMinimumValue;
  bool FMinimumValueSet = false;
  std::string FMaximumValue;
  bool FMaximumValueSet = false;
  std::string FDefaultValue;
  bool FDefaultValueSet = false;
  bool FAddField = false;
  bool FRedefineField = false;
  bool FDropField = false;
  uint16_t FAtPos = 0;
  std::string FExpressionLiteral;
  TExpTokenTree FExpressionTokens;
  std::string FNewExpressionLiteral;
  TExpTokenTree FNewExpressionTokens;
  bool FOnlyIfExists = false;
  bool FOnlyIfNotExists = false;
};

// One index column.
struct TCreateIndexField {
  explicit TCreateIndexField(TDataQuery* owner) : FDataQuery(owner) {}
  TDataQuery* FDataQuery;
  std::string FFieldName;
  bool FDescending = false;
  std::string FExpressionLiteral;
  TExpTokenTree FExpressionTokens;
};

// An index of CREATE/ALTER TABLE or CREATE INDEX, or the text index.
struct TCreateIndex {
  explicit TCreateIndex(TDataQuery* owner) : FDataQuery(owner) {}
  // Frees the index columns, last first.
  void FreeIndexFields();

  TDataQuery* FDataQuery;
  std::string FIndexName;
  std::vector<std::unique_ptr<TCreateIndexField>> FFieldsList;
  bool FUnique = false;
  bool FCaseInsensitive = false;
  uint8_t FCompressionLevel = 0;  // 0 none, 1 duplicate bytes, 2 trailing bytes, 3 full
  bool FNoKeyStats = false;
  bool FAddIndex = false;
  bool FRedefineIndex = false;
  bool FDropIndex = false;
  bool FTextIndex = false;
  int32_t FLine = 0;  // position of the clause, for messages
  int32_t FColumn = 0;
};

// ORDER BY item; a number names a select-list position.
struct TOrderByField {
  explicit TOrderByField(TDataQuery* owner) : FDataQuery(owner) {}
  TDataQuery* FDataQuery;
  std::string FFieldName;
  std::string FAliasName;
  uint16_t FFieldNum = 0;
  bool FDescending = false;
  std::string FExpressionLiteral;
  TExpTokenTree FExpressionTokens;
};

// GROUP BY item.
struct TGroupByField {
  explicit TGroupByField(TDataQuery* owner) : FDataQuery(owner) {}
  TDataQuery* FDataQuery;
  std::string FFieldName;
  std::string FAliasName;
  uint16_t FFieldNum = 0;
  std::string FExpressionLiteral;
  TExpTokenTree FExpressionTokens;
};

// One JOIN ... ON as parsed.
struct TJoinExpression {
  explicit TJoinExpression(TDataQuery* owner) : FDataQuery(owner) {}
  TDataQuery* FDataQuery;
  TJoinType FJoinType = jtNone;
  TSourceTable* FTargetTable = nullptr;
  TExpTokenTree FJoinTokens;
};

// A set of table aliases kept sorted by the file-name comparison (case
// ignored), as alias sets are compared.
class TSourceAliasStringList {
 public:
  void Add(const std::string& alias) { FItems.push_back(alias); }
  void Sort();
  // REQUIRES sorted. True when found; `index` is the first match or the
  // insertion point.
  bool Find(const std::string& alias, int32_t& index) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const std::string& operator[](int32_t index) const { return FItems[static_cast<size_t>(index)]; }

 private:
  std::vector<std::string> FItems;
};

// Merges two alias sets (aliases separated by ";") into `merged`; true when
// they name more than one table (then `merged` may be empty).
bool EvaluateAliases(const std::string& aliases1, const std::string& aliases2, std::string& merged);

// The token of `tree` that stands first in the statement text (errors about
// a whole condition point there).
TExpToken* FirstPositionToken(TExpToken* tree);

// Output and join orders of source tables: negative, zero, positive.
int32_t CompareOutputOrders(const TSourceTable* a, const TSourceTable* b);
int32_t CompareJoinOrders(const TSourceTable* a, const TSourceTable* b);

class TDataQuery {
 public:
  // An empty query of `owner` with every default of a new statement.
  explicit TDataQuery(TQueryStatement* owner);
  // Frees everything the query owns, in the order that keeps invariant 3.
  ~TDataQuery();
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  // ---- Ownership.
  void AddSubQuery(std::unique_ptr<TDataQuery> query);
  void AddMergeQuery(std::unique_ptr<TDataQuery> query);
  void FreeSubQueries();
  void FreeMergeQueries();
  // Closes a result cursor that is not in place, then its database; leaves
  // the result fields alone.
  void FreeResultTable();
  void FreeResultFields();
  void FreeUpdateFields();
  void FreeUpdateValues();
  void FreeCreateFields();
  void FreeCreateIndexes();
  void FreeFieldDefinitions();
  void FreeIndexDefinitions();
  // Every table's joins first, then the tables, last to first.
  void FreeSourceTables();
  void FreeExtraTables();
  void FreeJoinExpressions();
  void FreeOrderByFields();
  void FreeGroupByFields();

  // ---- Read through to the statement.
  TQueryStatement* GetQueryStatement() const { return FQueryStatement; }
  TDataSession* GetDataSession() const;
  TDataDirectory* GetDataDirectory() const;
  uint16_t GetProgressPercent() const;
  bool GetGeneratePlan() const;
  TSourceTable* GetMasterSourceTable() const;

  // ---- Callbacks: each forwards to the statement's Do call.
  [[noreturn]] void ExecuteError(const std::string& message) const;
  void AbortProgress(uint16_t percent_done, bool& abort);
  void Progress(uint16_t percent_done);
  void SteppedProgress(const std::string& step, uint16_t percent_done);
  void DataLost(uint8_t cause, const std::string& context_info, bool& continue_, bool& stop_asking);
  void Log(const std::string& message);

  // Appends one plan entry: the line wrapped at 80 characters with CR LF
  // (breaking after CR, LF, blank, comma or hyphen); "" is a blank line.
  void Plan(const std::string& line);
  // Checks the statement type's right on `database` through the session's
  // check-rights callback; nothing for the transaction statements.
  void CheckResultRights(TDataDirectory* database);
  // The right a statement type needs; false for the transaction statements.
  static bool StatementRight(uint8_t statement_type, TDatabaseRight& right);

  // ---- Alias analysis.
  // Whether `token` mixes tables so that no one table's filter can take it;
  // `aliases` receives the alias set it refers to.
  bool ContainsMultipleDataSources(std::string& aliases, TExpToken* token);
  // Whether the AND/OR tree holds a comparison between two tables.
  bool ContainsJoins(TExpToken* token);
  // Adds `token` (owned from now on) to the WHERE conditions with AND.
  void AddWhereExpressionTokens(TExpToken* token);

  // ---- Parsing (query_parse_select.cpp, query_parse_table.cpp).
  // Parses one statement from the parser's current token; `calling_query`
  // is the parent of a sub-query or merged SELECT, none for the root.
  void ParseQuery(TDataQuery* calling_query);

  // ---- Result columns and names used by parsing (query_result_columns.cpp).
  // The table whose alias equals `alias` (case ignored); the first table
  // for an empty alias; none otherwise.
  TSourceTable* FindSourceTable(const std::string& alias) const;
  // Raises the duplicate-alias error when another table has this alias.
  void CheckForDuplicateSourceTable(const std::string& alias, const TSourceTable* table);
  // Sets up `field`, whose expression is one aggregate call.
  void SetupAggregateResultField(TResultField* field, const std::string& literal);
  // Gives every aggregate call of `expression` a hidden column.
  void CreateAggregateResultFields(TExpToken* expression);

  // ---- Column callbacks (query_field_data.cpp); `client` is the query.
  // Loads a column token's value from its source table's current row.
  static bool EvaluateExpressionFieldData(void* client, const uint8_t* record, TExpToken* field);
  // Binds a column of a result column or UPDATE value to its source table.
  static bool VerifyExpressionFieldData(void* client, TExpToken* field);
  // WHERE, scan and join conditions: also columns of IN sub-selects.
  static bool VerifyWhereExpressionFieldData(void* client, TExpToken* field);
  // HAVING against source columns: only columns inside aggregate calls.
  static bool VerifyHavingExpressionFieldData(void* client, TExpToken* field);
  // HAVING against result columns.
  static bool VerifyHavingExpressionResultFieldData(void* client, TExpToken* field);

  // ---- Result columns, names and clause checks (query_result_names.cpp).
  void VerifyResultFields();
  void AddAllResultFields(TSourceTable* table, int32_t& position, TResultField* star);
  // The naming rule; `column` is the column being named (earlier columns
  // count for uniqueness).
  std::string GetUniqueResultName(const std::string* source_name, const std::string& as_name,
                                  const TResultField* column, TResultCalculation calculation) const;
  static std::string AppendUniqueFieldID(const std::string& base, const std::string& number);
  void VerifyAggregateResultFields(TExpToken* expression);
  TResultField* FindResultField(bool aggregates_allowed, const std::string& name, uint16_t& number,
                                const std::string& alias) const;
  TResultField* FindResultAggregateFieldForExpression(const TExpToken* expression) const;
  TSourceTable* FindSourceTableForField(const std::string& alias, const std::string& name, uint16_t& number,
                                        bool star_allowed) const;
  void VerifyOrderByFields();
  void VerifyGroupByFields();
  void VerifyDistinctFields();
  bool CanReturnSingleRowResult() const;
  bool CanReturnSimpleFunctionResult();

  // ---- Preparation (query_prepare.cpp).
  void PrepareQuery();
  void PrepareSelectQuery();
  void PrepareInsertQuery();
  void PrepareUpdateQuery();
  void PrepareDeleteQuery();
  void OpenSourceTables();
  void InitializeSourceRecordBuffers();
  void OpenExtraTables();
  void VerifyWhereExpression(bool allow_unknown_types);
  void VerifyScanExpression(bool allow_unknown_types);
  void VerifyJoinExpression(TExpToken* condition, bool allow_unknown_types);
  void VerifyHavingExpression(bool use_result_columns);
  void AddScanTokens(TExpToken* token);
  void AddTempScanTokens(TExpToken* token);

  // ---- Join planning (query_join_planning.cpp).
  void SetupDefaultJoins();
  void SetupJoinExpressions(bool allow_unknown_types);
  // Type-checks a JOIN ... ON condition and answers the table it joins
  // from; a condition that names no earlier table is refused.
  TSourceTable* CheckJoinExpression(TExpToken* condition, TSourceTable* target, bool allow_unknown_types);
  TSourceTable* GetJoinExpressionSourceTable(TExpToken* condition, TSourceTable* target);
  bool CheckFieldsJoinOrder(TExpToken* condition, uint16_t join_order);
  bool CheckJoinOrders();
  void FlipRightOuterJoins();
  void FlipJoins(TJoinType join_type, TSourceTable* table);
  void FlipJoin(TSourceTable* parent, TSourceTable* child, bool move);
  TSourceTable* GetParentTable(TJoinType join_type, const TSourceTable* table) const;
  bool IsTargetOfInnerJoin(const TSourceTable* table) const;
  bool IsTargetOfOuterJoin(TJoinType join_type, const TSourceTable* table) const;
  bool IsTargetOfJoin(const TJoin* left_out, const TSourceTable* table) const;
  TSourceTable* GetDriverTable(TSourceTable* table) const;
  bool ValidPathExists(const TSourceTable* start, const TSourceTable* end) const;
  void ReduceWhereExpression();
  void ReduceHavingExpression();
  void ReduceDefaultJoins();
  void SortJoinOrders();
  void SetJoinOrders();
  void VerifyJoins(bool allow_unknown_types);
  void ReduceJoins();

  // ---- Inner joins as one chain (query_join_chain.cpp).
  // Every join is an inner one and there are tables to join.
  bool CanPlanJoinChain() const;
  // Verifies WHERE and the ON conditions, orders the tables and hangs each
  // condition on the first table by which all it reads is read.
  void PlanJoinChain();

  // ---- Join optimisation (query_join_optimizer.cpp).
  void ProcessJoins();
  bool CanOptimizeJoins();
  TSourceTable* OptimizeJoins();
  void UnOptimizeJoins(TSourceTable* previous);
  TOptimizeLevel CalculateJoinOptimizeLevels();
  std::string GetJoinsPlan() const;

  // ---- Result tables and live results (query_result_table.cpp).
  void AssignResultTableParams();
  void CreateResultTable();
  bool CanReturnLiveResult();
  void CheckForLiveOrderBy();
  void SetupLiveMapping();
  bool SameSourceTable(const TSourceTable* table) const;

  // ---- Placing WHERE conditions and reading candidate rows
  // (query_where_placement.cpp).
  void ResetAllSourceFilters();
  void RefreshSourceTables();
  void GenerateWherePlan();
  void EvaluateWhereExpression(bool before_joins);
  void BuildWhereFilter(bool before_joins, TExpToken* condition, TSourceTable* table);
  // Places the filters of a SELECT, UPDATE or DELETE as an execution does
  // before reading (WHERE before joins, join optimisation, WHERE after).
  void PlaceFilters();
  bool FirstRecordRead();
  bool NextRecordRead();
  bool LastRecordRead();
  bool PriorRecordRead();
  bool EvaluateScanExpression();
  bool EvaluateTempScanExpression();

  // ---- Execution (query_execute_select.cpp). Every run starts clean:
  // the filters of the previous one are dropped and the canned result
  // emptied. False when the progress callback asked to stop.
  bool ExecuteQuery(TDataCursor*& result);
  bool ExecuteSelect();
  bool ExecuteSelectQuery();
  bool ExecuteDistinctSelectQuery();
  bool ExecuteIdentityQuery();
  void ExecuteMerge();
  bool HitMaxRows(int32_t rows) const;
  // Whether the rows of the canned result carry their digest: a sub-select's
  // or a merged partner's rows are read only by the statement, which
  // digests what it keeps itself; the statement's own result, and a query
  // that merges partners into its rows (found by digest), need it.
  bool ResultRowsNeedDigest() const;
  void AddTopRow(uint8_t* row);
  // Deletes rows from the end of the primary order until FTopRows remain.
  void TrimToTopRows();
  void PopulateResultRecord(uint8_t* row);
  // One column of PopulateResultRecord, the general way.
  void PopulateResultColumn(const TResultField& field, uint8_t* row);
  void EvaluateResultFields(uint8_t* row);
  // A zeroed scratch of at least `size` bytes for one column's value, kept
  // across rows: only its first `used` bytes may hold anything, and they are
  // zeroed here, so that the whole scratch reads as freshly zeroed.
  uint8_t* ColumnValueScratch(size_t size, size_t used);
  // Column callback reading a result row of the result table.
  static bool EvaluateResultFieldData(void* client, const uint8_t* record, TExpToken* field);
  void FreeSourceBlobs();
  // Whether this IN sub-query's result holds `value` (a NULL never does).
  bool SubSelectContains(const TExpToken& value, uint32_t locale_id);
  // Progress of a row loop over the master table: reports to the abort
  // callback when the driver reaches another physical record.
  struct TRowProgress {
    int64_t total = 0;
    int64_t n = 1;
    uint16_t last = 0;
    int32_t last_physical = -1;
    bool stopped = false;
    // The first n whose percentage reaches the next report, for the total,
    // last report and step it was worked out from: no divide per row.
    int64_t due_n = 0;
    int64_t due_total = -1;
    int32_t due_from = -1;
  };
  void StepRowProgress(TRowProgress& progress, int32_t physical);
  // The row loop of the SELECT executors: reads the candidate rows, tests
  // them, fills `row` from each and hands it to `take`, up to the row
  // limit. Progress starts over the master's record count.
  void ReadResultRows(std::vector<uint8_t>& row, TRowProgress& progress,
                      const std::function<void(uint8_t*)>& take);
  // The plan lines of a scan expression.
  void PlanScanExpression();
  void FinishRowProgress(TRowProgress& progress);
  // The value of an evaluated token written into a result row's column,
  // converted to the column's type; BLOB columns take the bytes.
  void PutResultValue(uint16_t number, uint8_t* row, const TExpToken& value);

  // ---- Grouping and aggregates (query_grouping.cpp).
  bool ExecuteGroupedSelectQuery();
  bool ExecuteSingleRowSelectQuery();
  void GroupRecords(uint8_t* row, uint8_t* group);
  void CalculateGroupRecord(uint8_t* group);
  void RunSumRecords();
  void EvaluateAggregateResultFields(uint8_t* group);
  bool HavingRecord(const uint8_t* group);
  // A source value of `column` prepared for its calculation into the row.
  void PutCalculatedValue(const TResultField& column, uint8_t* row, uint8_t type, const uint8_t* value);
  // A plain column whose result field takes the source field's value as it
  // is, straight from the source record (`from` its field there): what
  // PutCalculatedValue stores, without the copy through a scratch value.
  // False, and nothing stored, for any other column.
  bool PutStoredValue(const TResultField& column, uint8_t* row, TDataCursor& source, const TFieldDefinition& from,
                      const uint8_t* record);
  // How one column of the result rows is filled: a column PutStoredValue
  // takes as it is gets its offsets, size and kind of copy worked out once
  // per execution; any other goes the general way, row by row.
  struct TColumnCopy {
    enum TKind : uint8_t { kGeneral, kBytes, kBoolean, kText, kFixedText };
    const TResultField* field = nullptr;
    const TSourceTable* table = nullptr;
    int32_t from = 0;  // the not-null byte of the value in the source record
    int32_t to = 0;    // that of the column in the result row
    int32_t size = 0;  // bytes of the value
    TKind kind = kGeneral;
  };
  // The copy of `column` into result rows of `row_size` bytes; kGeneral
  // unless it is a plain column PutStoredValue stores and both records
  // hold it whole.
  TColumnCopy PlanColumnCopy(const TResultField& column, size_t row_size);

  // ---- INSERT, UPDATE and DELETE (query_execute_modify.cpp).
  void VerifyUpdateFields(bool star_allowed);
  void VerifyUpdateValues(bool allow_unknown_types);
  bool ExecuteInsertQuery();
  bool ExecuteSubSelectInsertQuery();
  // UPDATE and DELETE: conditions checked again when parameters take part,
  // filters placed (PlaceFilters clears the WHERE costs and the filters
  // of the last run).
  void PrepareChangeRun();
  bool ExecuteUpdateQuery();
  bool ExecuteDeleteQuery();
  void SetCursorChangeDetection(bool off);

  // ---- Table, index and transaction statements (query_execute_ddl.cpp).
  void ExecuteTableStatement();
  void ExecuteTransactionStatement();

  // ---- The model. Field names and defaults are those of every SQL unit.
  TQueryStatement* FQueryStatement;
  TDataQuery* FParentQuery = nullptr;
  std::vector<std::unique_ptr<TDataQuery>> FSubQueries;
  std::vector<std::unique_ptr<TDataQuery>> FMergeQueries;
  bool FIsOpen = false;
  uint8_t FQueryType = 0;
  bool FNoCaseIndex = false;
  bool FUniqueIndex = false;
  bool FUsingParentheses = false;
  double FExecutionTime = 0;
  bool FWantLiveResult = false;
  int32_t FRowsAffected = 0;
  int32_t FMaxNumOfRows = -1;
  bool FDistinctResult = false;
  bool FHasAggregateCalcs = false;
  bool FHasAvgs = false;
  bool FHasStdDevs = false;
  bool FHasRunSums = false;
  bool FHasExpressions = false;
  bool FHasBlobExpressions = false;
  bool FHasScanExpressions = false;
  bool FHasTempScanExpressions = false;
  bool FJoinedResult = false;
  bool FNoJoinOptimizations = false;
  bool FJoinChainPlanned = false;  // PlanJoinChain chose the order: the optimiser leaves it
  bool FJoinOptimizeCosts = false;
  bool FHasWhereExpression = false;
  bool FHasHavingExpression = false;
  bool FOrderedResult = false;
  bool FAutoOrderedResult = false;
  bool FOrderByExistingIndex = false;
  uint8_t FOrderByIndexPos = 0;
  bool FOrderByContainsExpressions = false;
  std::vector<std::unique_ptr<TOrderByField>> FOrderByFields;
  bool FOrderByCaseInsensitive = false;
  bool FGroupedResult = false;
  std::vector<std::unique_ptr<TGroupByField>> FGroupByFields;
  bool FSingleRowResult = false;
  bool FSimpleFunctionResult = false;
  uint8_t FSimpleFunctionIndexPos = 0;
  bool FHavingResult = false;
  bool FLiveResult = false;
  bool FInPlaceResult = false;
  TSubSelectType FSubSelectType = stNone;
  TMergeType FMergeType = mtNone;
  std::string FResultTableName;
  std::string FNewResultTableName;
  bool FResultExclusive = false;
  std::string FResultIndexName;
  std::string FResultFile;
  char FDelimiter = ',';
  bool FHeaders = false;
  std::unique_ptr<std::vector<std::string>> FFields;  // COLUMNS list, made when first needed
  std::string FDateFormat = "yyyy-mm-dd";
  std::string FTimeFormat = "hh:mm:ss.zzz ampm";
  char FDecSeparator = '.';
  bool FForceIndexRebuild = false;
  TDataDirectory* FResultDataDirectory = nullptr;  // opened for the result; closed here
  TDataCursor* FResultTable = nullptr;             // freed here unless in place (invariant 3)
  bool FHasBlobFields = false;
  std::vector<std::unique_ptr<TSourceTable>> FSourceTables;
  std::vector<std::unique_ptr<TSourceTable>> FExtraTables;
  std::vector<TSourceTable*> FLastSmallestTable;  // not owned
  std::vector<std::unique_ptr<TJoinExpression>> FJoinExpressions;
  std::vector<std::unique_ptr<TResultField>> FResultFields;
  std::vector<TResultField*> FHiddenResultFields;  // see invariant 2
  std::vector<std::unique_ptr<TResultField>> FHiddenFieldStore;
  std::vector<std::unique_ptr<TUpdateField>> FUpdateFields;
  std::vector<std::unique_ptr<TUpdateValue>> FUpdateValues;
  std::vector<std::unique_ptr<TCreateField>> FCreateFields;
  std::vector<std::unique_ptr<TCreateIndex>> FCreateIndexes;
  std::unique_ptr<TCreateIndex> FCreateTextIndex;
  bool FWhereCostSet = false;
  int64_t FTotalWhereCost = 0;
  TExpTokenTree FWhereExpressionTokens;
  TExpTokenTree FHavingExpressionTokens;
  TExpTokenTree FScanExpressionTokens;
  TExpTokenTree FTempScanExpressionTokens;
  void* FSubSelectFilterHandle = nullptr;
  bool FEncrypted = false;
  std::string FEncryptionPassword;
  int32_t FLocaleID = 0;
  int32_t FIndexPageSize = 4096;
  int32_t FBlobBlockSize = 512;
  std::string FDescription;
  uint16_t FUserMajorVersion = 1;
  uint16_t FUserMinorVersion = 0;
  int32_t FLastAutoInc = -1;
  bool FNoBackups = false;
  int32_t FCommitInterval = 0;
  bool FCommitFlush = false;
  bool FEncryptedSet = false;
  bool FLocaleIDSet = false;
  bool FIndexPageSizeSet = false;
  bool FBlobBlockSizeSet = false;
  bool FDescriptionSet = false;
  bool FUserMajorVersionSet = false;
  bool FUserMinorVersionSet = false;
  bool FCommitIntervalSet = false;
  int32_t FTopRows = -1;
  int32_t FRangeStart = -1;
  int32_t FRangeEnd = -1;
  bool FOnlyIfExists = false;
  bool FOnlyIfNotExists = false;
  std::vector<std::string> FStopWords;
  bool FStopWordsSet = false;
  std::bitset<256> FSpaceChars;
  bool FSpaceCharsSet = false;
  std::bitset<256> FIncludeChars;
  bool FIncludeCharsSet = false;
  bool FSelectAllColumns = false;
  std::unique_ptr<std::vector<std::string>> FTransactionTables;  // made when first needed
  uint16_t FFieldCount = 0;
  std::array<std::unique_ptr<TFieldDefinition>, kMaxQueryFieldDefinitions + 1> FFieldDefinitions;  // 1-based
  uint8_t FIndexCount = 0;
  std::array<std::unique_ptr<TIndexDefinition>, kMaxQueryIndexDefinitions> FIndexDefinitions;
  std::string FStatementText;
  bool FIdentityOnly = false;
  bool FStructureAltered = false;
  bool FContainsNonCalcFields = false;
  bool FContainsCalcFields = false;
  // Values of an IN sub-query's result, gathered at its first test in a run.
  bool FSubSelectValuesRead = false;
  TSubSelectValues FSubSelectValues;
  // The last percentage reported by a run, for the final 100.
  uint16_t FLastPercent = 0;
  // Filters of WHERE conditions placed on source tables (execution state).
  std::vector<std::unique_ptr<TSourceTableFilter>> FWhereFilters;
  // See ColumnValueScratch.
  std::vector<uint8_t> FColumnValue;
  // The result columns' copies while ReadResultRows runs (see TColumnCopy);
  // PopulateResultRecord works through them while FColumnCopiesSet.
  std::vector<TColumnCopy> FColumnCopies;
  bool FColumnCopiesSet = false;
  // The WHERE filter a live result placed on its table's cursor: the next
  // execution with the same condition text activates it again instead of
  // preparing it anew (only while it is the cursor's one filter). A
  // TDataCursor::TFilter, which this header cannot name.
  void* FLiveWhereFilter = nullptr;

 private:
  // Where a FROM list stands: its alias stop words and its first entry differ.
  enum class TableListKind : uint8_t { Select, Update, Delete };

  TExpressionParser& Parser() const;
  TExpressionVerifier& Verifier() const;
  // The SELECT of an INSERT, or a SELECT merged with it.
  bool InInsertSelect() const;
  // An integer token between `minimum` and `maximum`, consumed; anything
  // else raises the expected-text error `expected` at the current token.
  int64_t ParseIntegerValue(const char* expected, int64_t minimum, int64_t maximum);
  // A select-list position or a field: the GROUP BY and ORDER BY rule.
  void ParseItemPosition(TExpToken* item, std::string& alias, std::string& field_name, uint16_t& position);
  // The value of a constant expression, as text (STOP WORDS, CHARS, LIST).
  std::string EvaluateConstantText(TExpToken* expression);
  TSourceTable* AddSourceTable(int32_t line, int32_t column, const std::string& name);
  // An alias after a table: AS and a name, or a name that is no stop word.
  bool ParseTableAlias(const char* const* stop_words, std::string& alias);

  // Statement dispatch, SELECT, INSERT, UPDATE, DELETE (query_parse_select.cpp).
  void ParseSelectQuery();
  void ParseInsertQuery();
  void ParseUpdateQuery();
  void ParseDeleteQuery();
  void ParseInto();
  void ParseTerm();
  int32_t ParseJoinLeftParens(int32_t open_parentheses);
  void ParseTableEntries(TableListKind kind);
  void ParseJoins(int32_t& open_parentheses);
  void ParseMerge();
  void ParseWhere();
  void ParseGroupBy();
  void ParseHaving();
  void ParseOrderBy();
  void ParseTop();
  void ParseLocale();
  void ParseEncrypted();
  void ParseNoJoinOptimize();
  void ParseJoinOptimizeCosts();
  void ParseSelectExtensions();
  void ParseCommitInterval();
  void ParseInsertExtensions();
  void ParseUpdateExtensions();
  void ParseDeleteExtensions();
  std::string ParseTableName();
  void ParseSelectColumnExpression(TResultField* field);
  void ParseUpdateColumnExpression(TUpdateField* field);
  void ParseUpdateValueExpression(TUpdateValue* value, TParseModifiers options);
  void ParseGroupByFieldExpression(TGroupByField* field);
  void ParseOrderByFieldExpression(TOrderByField* field);
  TExpToken* ParseJoinExpression();
  TExpToken* ParseWhereExpression();
  TExpToken* ParseHavingExpression();

  // Table, index and transaction statements (query_parse_table.cpp).
  void ParseCreateTableQuery();
  void ParseAlterTableQuery();
  void ParseEmptyTableQuery();
  void ParseOptimizeTableQuery();
  void ParseExportTableQuery();
  void ParseImportTableQuery();
  void ParseVerifyTableQuery();
  void ParseRepairTableQuery();
  void ParseUpgradeTableQuery();
  void ParseDropTableQuery();
  void ParseRenameTableQuery();
  void ParseCreateIndexQuery();
  void ParseDropIndexQuery();
  void ParseStartTransaction();
  void ParseRollbackTransaction();
  void ParseCommitTransaction();
  bool ParseIfExists();
  bool ParseIfNotExists();
  void ParseCreateColumnExpression(TCreateField* column, bool type_required);
  void ParseCreateColumnAttributes(TCreateField* column);
  std::string ParseValidityCheck(const char* expected);
  void ParseIndexAttributes(TCreateIndex* index);
  void ParseIndexFields(TCreateIndex* index);
  void ParseCreateIndexFieldExpression(TCreateIndex* index);
  void ParseIndexCompression(TCreateIndex* index);
  void ParseIndexStatistics(TCreateIndex* index);
  // CONSTRAINT name, UNIQUE, NOCASE, PRIMARY KEY (columns), compression,
  // statistics: a new index of the query's list.
  TCreateIndex* ParsePrimaryKey();
  void ParseCreateTableExtensions();
  void ParseAlterTableExtensions();
  void ParseTextIndex();
  void ParseCreateStopWordsExpression();
  void ParseCreateCharSetExpression(std::bitset<256>& characters);
  void ParseDescription();
  void ParseIndexPageSize();
  void ParseBlobBlockSize();
  void ParseUserVersion();
  void ParseLastAutoInc();
  void ParseNoBackup();
  void ParseDelimiter();
  char ParseDelimiterExpression();
  void ParseHeaders();
  void ParseFields();
  void ParseFormats();
  char ParseDecSeparatorExpression();
  void ParseFileOptions();
  // [IF EXISTS] table-name, the result table.
  void ParseExistingTable();
};

}  // namespace nuxtor
