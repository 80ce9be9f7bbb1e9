// TSourceTable and TJoin: every table a query reads or changes, and the
// joins that lead from one source table to the tables read inside its
// loop. The parser creates source tables with their names, aliases and
// positions; preparation opens them, orders and reduces their joins;
// execution reads them.
//
// Invariants:
//   1. A source table owns its joins, its scan conditions, its record
//      buffer, its cursor and its use of its database; it frees them in
//      that order (the cursor before its database is closed).
//   2. A join owns its condition and its filter; it only names its tables.
//   3. The name, alias and directory change only while the cursor is not
//      open.
//   4. In a join condition every comparison between two tables has the
//      source side on the left once preparation has oriented it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/exp_token.h"
#include "engine/sql/expression_tokens.h"

namespace nuxtor {

class TJoin;
class TSourceTableFilter;

class TSourceTable {
 public:
  // A table of `owner`, named and opened later.
  explicit TSourceTable(TDataQuery* owner);
  ~TSourceTable();
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;

  // Takes "dir\name.ext", "dir/name" or "name": the table name loses path
  // and data-file extension; the directory comes from the path, else from
  // the statement's database (a server database name on a server
  // session, "Memory" for the in-memory database); the alias defaults to
  // the table name. Ignored while open (invariant 3) or when unchanged.
  void SetTableName(const std::string& value);
  // Ignored while open or when unchanged.
  void SetAliasName(const std::string& value);
  const std::string& GetTableName() const { return FTableName; }
  const std::string& GetAliasName() const { return FAliasName; }
  const std::string& GetDirectoryName() const { return FDirectoryName; }
  bool GetIsOpen() const;

  // Adds `join_tokens` (owned from now on) to the join to `target` of this
  // type or of no type, or appends a new join.
  void AddJoin(TJoinType join_type, TExpToken* join_tokens, TSourceTable* target);
  // The targets of every typed join take this table's join order + 1,
  // recursively.
  void BumpJoinOrders();
  // Splits every join condition (TJoin::ReduceJoinExpression).
  void ReduceJoins();
  // 1 + the index of the last join whose target `existing_join` depends
  // upon; 0 when none.
  int32_t GetJoinPosition(const TJoin* existing_join) const;
  // Adds `token` (owned from now on) to the scan conditions with AND.
  void AddJoinScanTokens(TExpToken* token);
  bool IsJoinedTo(TJoinType join_type, const TSourceTable* target) const;
  TJoin* GetJoin(TJoinType join_type, const TSourceTable* target) const;

  // ---- Opening and reading (source_table_reading.cpp).
  // Opens the database and a cursor on the table: read-only unless
  // `want_live`, exclusive when the table is, marked as an SQL source
  // table. On a server session the database comes from the session's
  // path and rights callbacks and the read right is checked.
  void Open(bool want_live);
  // The table's field of that name (case ignored), 0 when none.
  int32_t FindField(const std::string& name) const;
  // Number and name of the table's first field.
  void FindFirstFieldName(uint16_t& number, std::string& name) const;
  // A zeroed record buffer of the cursor's record size.
  void InitializeCurRecordBuffer();
  // Type-checks every join condition.
  void VerifyJoins(bool allow_unknown_types);
  // The scan conditions evaluated on the current rows.
  bool EvaluateJoinScanExpression();
  // Filters placed on this table (WHERE conditions and join filters);
  // the table does not own them.
  void AddFilter(TSourceTableFilter* filter);
  void RemoveFilter(TSourceTableFilter* filter);
  const std::vector<TSourceTableFilter*>& Filters() const { return FFilters; }
  // Records that pass the filters: through the range of a served filter,
  // counted by reading when some filter needs evaluating.
  int32_t GetFilteredRecordCount();
  // Every filter goes (WHERE filters are freed by their owner).
  void ClearFilters();
  // Selects the index of `filter` (RangeIndexPos() >= 0) and sets its key
  // range, leaving the cursor's position to the caller; false, with the
  // range unchanged, when its constants give no bound. A range already set
  // by the same filter from the same constant values is kept as it is.
  bool UseFilterRange(TSourceTableFilter& filter);
  // The index the table keeps while it is read (a live order); -1 none.
  int32_t FKeepIndexPos = -1;

  // Reading the table alone: a record qualifies when it is live, passes
  // the filters and the scan conditions. False at the end (start).
  bool FirstRecord();
  bool LastRecord();
  bool NextRecord();
  bool PriorRecord();
  bool RefreshRecord();
  // Reading the join tree below this table, nested-loop style.
  bool FirstRecordRead(TJoinType join_type);
  bool LastRecordRead(TJoinType join_type);
  bool NextRecordRead();
  bool PriorRecordRead();
  bool RefreshRecordRead();
  bool PriorJoinReadNext(int32_t join_pos);
  bool PriorJoinReadPrior(int32_t join_pos);
  // Reading forwards fetches records in blocks, which leaves the cursor
  // past the current row; whoever relies on the cursor's position calls
  // this first to put it back on that row.
  void SyncCursorPosition();
  // Reading record by record, the cursor always on the row handed out: for
  // a statement that changes each row as it reads it (a block read ahead
  // would be dropped at every change).
  void SetStepByStep(bool step_by_step) { FStepByStep = step_by_step; }

  TDataQuery* FDataQuery;
  TDataDirectory* FDataDirectory = nullptr;  // opened for this table; closed here
  TDataCursor* FDataCursor = nullptr;        // the table's own cursor; freed here
  uint16_t FJoinOrder = 0;                   // 1 = driving table
  uint16_t FOutputOrder = 0;                 // position in the statement
  std::string FDirectoryName;
  std::string FTableName;
  std::string FAliasName;
  bool FExclusive = false;
  uint16_t FRecordSize = 0;
  std::vector<uint8_t> FCurRecordBuffer;
  std::vector<std::unique_ptr<TJoin>> FJoins;
  bool FBeginOfTable = false;
  bool FEndOfTable = false;
  TExpTokenTree FJoinScanTokens;  // tested record by record while joined
  // Read to its end without a row: whether the joins below hold for its
  // row of nulls (a left outer join then still yields that row).
  bool FNullRowJoinsHold = true;
  int32_t FLine = 0;
  int32_t FColumn = 0;

 private:
  // Selects the index and range of the first served filter, or drops the range.
  void ApplyFilters();
  // Whether the current record buffer passes the filters and the join
  // scan; `through_range`: it was read through the cursor's present range.
  bool RecordQualifies(bool through_range = true);
  const TSourceTableFilter* ExactRangeFilter() const;
  bool ReadNextRecords();
  bool ReadPriorRecords();
  // Initialises every join; reading backwards the targets start at
  // their last row.
  bool InitializeJoins(bool stop_at_failure, bool backward = false);

  // Forward reading of a read-only local cursor goes through blocks: one
  // cursor operation (one read lock and change check) per block instead
  // of one per record. The block holds the records read ahead and their
  // bookmarks; FReadAheadPos is the next one to hand out.
  bool ReadAheadAllowed() const;
  bool FillReadAhead();
  void DropReadAhead();

  std::vector<TSourceTableFilter*> FFilters;
  std::vector<uint8_t> FRecordKeyScratch;
  bool FLive = false;
  bool FStepByStep = false;
  const TSourceTableFilter* FRangeFilter = nullptr;  // whose range the cursor has, at FRangeVersion
  uint64_t FRangeVersion = 0;
  std::vector<uint8_t> FReadAhead;
  std::vector<uint8_t> FReadAheadBookmarks;
  int32_t FReadAheadCount = 0;
  int32_t FReadAheadPos = 0;
  int32_t FReadAheadSlots = 0;     // the size of the next block
  bool FReadAheadAtEnd = false;    // the last block reached the end of the set
  bool FReadAheadInStep = true;    // the cursor stands where single reads would have left it
  bool FReadAheadFromStart = false;  // the next block is the set's first
};

class TJoin {
 public:
  // Takes ownership of `join_tokens`; no filter yet.
  TJoin(TSourceTable* source_table, TSourceTable* target_table, TExpToken* join_tokens, TJoinType join_type);
  virtual ~TJoin();
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  TExpToken* GetJoinTokens() const { return FJoinTokens.get(); }
  // With tokens: the join takes `join_type` and its condition becomes
  // old AND new (new alone when there was none).
  void AddJoinTokens(TJoinType join_type, TExpToken* tokens);
  // Swaps the sides of every comparison and mirrors its operator, through
  // NOT and every binary node.
  void FlipJoinTokens();
  // Moves what an index filter on the target cannot serve out of the
  // condition: to WHERE (inner joins) or to the target's scan conditions.
  void ReduceJoinExpression();
  // Whether the condition, or any join of the target, refers to `parent_table`.
  bool DependsUpon(const TSourceTable* parent_table) const;
  // How far an index of the target serves `token` as a filter. Builds the
  // join filter on the target's cursor; until filters can be built there
  // it raises the unsupported-operation error.
  virtual TOptimizeLevel GetLeftOuterJoinTokenOptimizeLevel(TExpToken* token);

  // ---- Join filters and reading (source_table_reading.cpp).
  // The filter form of `token` for the target table: values of other
  // tables become constants of the current rows, linked to their source.
  TExpToken* BuildNextJoinFilter(TExpToken* token);
  // Builds the filter at the first call (with its plan lines), resets its
  // linked constants at every later one.
  void BuildJoinFilter();
  void FreeJoinFilterHandle();
  // Builds or resets the filter, writes the scan plan once, reads the
  // target's first joined row (its last when reading backward); a left
  // outer join answers true regardless.
  bool InitializeJoin(bool backward = false);
  void GenerateJoinScanTokensPlan();
  // Whether the join yields a row: a partner was `found`, or a left outer
  // join gives its target's row of nulls and the joins below it hold.
  bool Holds(bool found) const;
  TSourceTableFilter* GetJoinFilter() const { return FJoinFilter.get(); }

  TSourceTable* FSourceTable;
  TJoinType FJoinType;
  TSourceTable* FTargetTable;
  TExpTokenTree FJoinTokens;
  void* FJoinFilterHandle = nullptr;
  TOptimizeLevel FJoinOptimizeLevel = olNone;
  bool FScanTokensGenerated = false;

 private:
  std::unique_ptr<TSourceTableFilter> FJoinFilter;  // FJoinFilterHandle names it

  // True when `token` left the condition; `upper` is its parent node.
  bool ReduceNextJoinToken(TExpToken* token, TExpToken* upper, bool inside_or);
  // The single-table rule for a token that mixes no tables.
  bool SingleTableRule(TExpToken* token, bool inside_or);
  // Takes `token` out of its place: to WHERE or to the scan conditions.
  void MoveToWhere(TExpToken* token);
  void MoveToScan(TExpToken* token);
};

// Whether the tree holds a column reference (sub-selects count).
bool ContainsFieldTokens(const TExpToken* token);
// The comparison operator with its sides swapped (= stays, < becomes >).
TExpOperator MirroredCompareOperator(TExpOperator op);
// =, <>, >, <, >=, <=.
bool IsCompareOperator(TExpOperator op);
// A binary or comparison token whose operator is one of those.
bool IsComparison(const TExpToken* token);

}  // namespace nuxtor
