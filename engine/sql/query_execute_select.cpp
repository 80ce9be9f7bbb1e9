// Executing a prepared statement: sub-queries and merged SELECTs first, the
// statement by type, the execution time and the head and foot of the plan.
// A SELECT places its WHERE conditions, reads the candidate rows through the
// join forest and fills its result: plain, distinct or grouped rows, TOP,
// then the rows of its UNION, INTERSECT and EXCEPT partners. A live SELECT
// only filters its table's own cursor. A SELECT holds the read locks of
// every table it reads, its sub-queries' and partners' included, from its
// first read to its last, so that it sees another process's change (a
// whole statement's commit) all or not at all. Every run starts clean: the filters
// of the previous run are dropped and the canned result emptied, so a
// prepared statement can be executed any number of times.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/cursor_record_source.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/query_execute_support.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/statement_read_locks.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/type_names.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

using namespace expression_values;

namespace {

// The wide rule frames the statement itself in the plan and the dashed one a nested query, so the
// two levels can be told apart in one plan text.
const std::string kStatementRule(80, '=');
const std::string kPartRule(80, '-');

// Cuts blanks, tabs and line ends from the end; a text made up of nothing else comes back empty.
std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

// The %.15g format drops trailing zeros, so 0.250 prints as 0.25 and 2.0 as 2. Fifteen digits with
// sign, point and exponent fit well inside the 64 bytes.
std::string GeneralFloat(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// The live result's WHERE: a callback filter of the master cursor that
// evaluates the conditions on each record the cursor considers.
bool LiveWhereFilter(void* client, int32_t record_size, const uint8_t* record, int32_t) {
  // The evaluator below is handed no record, so the record under test must first be copied into
  // the master's current record buffer. That overwrites whatever the buffer held before.
  auto& query = *static_cast<TDataQuery*>(client);
  TSourceTable& master = *query.GetMasterSourceTable();
  // The buffer is sized to the incoming record before the copy, which would otherwise run past its
  // end when the buffer is still empty or was made for another record size.
  if (master.FCurRecordBuffer.size() != static_cast<size_t>(record_size))
    master.FCurRecordBuffer.assign(static_cast<size_t>(record_size), 0);
  std::memcpy(master.FCurRecordBuffer.data(), record, static_cast<size_t>(record_size));
  TExpToken* condition = query.FWhereExpressionTokens.get();
  if (condition == nullptr) return true;
  EvaluateExpressionToken(condition, nullptr, &query, TDataQuery::EvaluateExpressionFieldData,
                          static_cast<uint32_t>(query.FLocaleID));
  // A condition that comes out null rejects the record, just as false does. The null test stands
  // first so that the value is not read when there is none.
  return !condition->IsNull && ReadWordValue(*condition) != 0;
}

}  // namespace

// ---- Statement dispatch ------------------------------------------------------------------

bool TDataQuery::ExecuteQuery(TDataCursor*& result) {
  const uint32_t start = OSGetTickCount();
  const bool plan = GetGeneratePlan();
  const bool statement_itself = FParentQuery == nullptr;
  // A SELECT inside a SELECT reads under its parent's locks.
  std::optional<TStatementReadLocks> read_locks;
  // The guard lives until this call returns, so it covers the nested queries run below as well as
  // this query's own reads, and it has to be set before the first of them. The SELECT inside an
  // INSERT takes locks of its own here, because its parent is not a SELECT.
  if (FQueryType == kStatementSelect && (statement_itself || FParentQuery->FQueryType != kStatementSelect))
    read_locks.emplace(*this);
  if (plan) {
    const std::string& rule = statement_itself ? kStatementRule : kPartRule;
    Plan(rule);
    if (statement_itself)
      Plan("SQL statement (Executed with 4.32 Build 1)");
    else
      Plan(FMergeType != mtNone ? std::string(MergeTypeName(FMergeType)) + " query" : std::string("Sub-query"));
    Plan(rule);
    Plan("");
    Plan(TrimRight(FStatementText));
    Plan("");
  }
  // Nested queries run first because the statement draws on their finished results: an IN
  // condition asks SubSelectContains for the sub-select's rows. A false return leaves before
  // result is assigned, so the caller's pointer keeps the value it came in with.
  for (auto& query : FSubQueries) {
    TDataCursor* ignored = nullptr;
    if (!query->ExecuteQuery(ignored)) return false;
  }
  // Partners are complete before this query starts, since ExecuteMerge reads straight from their
  // result tables.
  for (auto& query : FMergeQueries) {
    TDataCursor* ignored = nullptr;
    if (!query->ExecuteQuery(ignored)) return false;
  }
  result = nullptr;
  bool completed = true;
  switch (FQueryType) {
    case kStatementSelect:
      // The result table is handed out even when the user stopped the run. It then holds the rows
      // gathered so far, and the false return tells the caller so.
      completed = ExecuteSelect();
      result = FResultTable;
      break;
    case kStatementInsert:
      // An INSERT takes its rows from a SELECT just when its first sub-query is marked
      // stInsertSelect. Any other sub-query, such as one used inside a value, leaves it an
      // ordinary INSERT.
      if (FSubQueries.empty() || FSubQueries.front()->FSubSelectType != stInsertSelect) {
        ExecuteInsertQuery();
      } else {
        ExecuteSubSelectInsertQuery();
      }
      break;
    case kStatementUpdate: ExecuteUpdateQuery(); break;
    case kStatementDelete: ExecuteDeleteQuery(); break;
    case kStatementStartTransaction:
    case kStatementRollback:
    case kStatementCommit: ExecuteTransactionStatement(); break;
    default: ExecuteTableStatement(); break;
  }
  const uint32_t stop = OSGetTickCount();
  // The elapsed ticks are divided into seconds, so 250 becomes 0.25. Equal tick counts, or a
  // counter that wrapped around during the run, give 0.
  FExecutionTime = stop > start ? OSCalcElapsedTime(start, stop) / 1000.0 : 0;
  if (plan) {
    if (statement_itself) {
      Plan(kStatementRule);
      Plan(">>>>> " + std::to_string(FRowsAffected) + " rows affected in " + GeneralFloat(FExecutionTime) +
           " seconds");
      Plan(kStatementRule);
    } else {
      Plan(kPartRule);
      Plan("");
    }
  }
  return FQueryType == kStatementSelect ? completed : true;
}

// ---- SELECT ----------------------------------------------------------------------------------

bool TDataQuery::ExecuteSelect() {
  const bool plan = GetGeneratePlan();
  // The value list that SubSelectContains built from the previous result has to go before the
  // result is refilled; otherwise an IN test would be answered from the last run's rows.
  FSubSelectValuesRead = false;
  FSubSelectValues.Clear();
  const auto plan_canned = [&] {
    Plan("Result Set Generation");
    Plan("---------------------");
    Plan("");
    Plan("Result set will be canned");
    Plan("");
  };
  // This form reads no table at all: its one row comes from the session, so it leaves before
  // filters, joins and conditions are looked at.
  if (FIdentityOnly) {
    if (plan) {
      plan_canned();
      Plan("Result set will consist of one or more rows");
      Plan("");
    }
    FResultTable->DropFilter(nullptr);
    FResultTable->EmptyTable();
    ExecuteIdentityQuery();
    FResultTable->ForceRefresh();
    FResultTable->InternalSetIndexPos(0);
    FResultTable->SetToBegin();
    FRowsAffected = FResultTable->GetRecordCount();
    FIsOpen = true;
    return true;
  }
  FWhereCostSet = false;
  FTotalWhereCost = 0;
  ResetAllSourceFilters();
  // ReadResultRows tests these conditions on each candidate row, so any left over from an earlier
  // run would wrongly reject rows of this one.
  FTempScanExpressionTokens.reset();
  FHasTempScanExpressions = false;
  // Parameters may carry other values than on the last run, so the conditions and joins are
  // verified again before they are used. A statement without parameters keeps its earlier
  // verification.
  if (FQueryStatement->GetParametersCount() > 0) {
    if (FWhereExpressionTokens) VerifyWhereExpression(true);
    if (FScanExpressionTokens) VerifyScanExpression(true);
    for (const auto& table : FSourceTables) table->VerifyJoins(true);
  }
  RefreshSourceTables();

  // A live result copies no rows. The master's own cursor is filtered and positioned, and the
  // branch returns before any of the work for a canned result below.
  if (FInPlaceResult) {
    TSourceTable& master = *GetMasterSourceTable();
    TDataCursor& cursor = *master.FDataCursor;
    if (plan) {
      Plan("Result Set Generation");
      Plan("---------------------");
      Plan("");
      Plan("Result set will be live");
      Plan("");
      Plan("Result set will consist of one or more rows");
      Plan("");
      const uint8_t position = cursor.GetIndexPos();
      if (position == kPhysicalOrderPos)
        Plan("Result set will be in physical record order for the table " + master.FTableName);
      else if (position == 0)
        Plan("Result set will be ordered by the primary index for the table " + master.FTableName);
      else
        Plan("Result set will be ordered by the secondary index " + cursor.GetIndexDefinition(position).IndexName +
             " for the table " + master.FTableName);
      Plan("");
    }
    // The text of the condition with its current constants serves twice: as the filter handed to
    // the cursor, and as the key that tells whether the previous run's filter still fits.
    const std::string literal =
        FWhereExpressionTokens ? BuildExpressionLiteral(FWhereExpressionTokens.get()) : std::string();
    // The filter of the previous execution serves again when the condition
    // reads the same (parameters give other constants, another text) and
    // nobody changed the cursor's filters since.
    auto* kept = static_cast<TDataCursor::TFilter*>(FLiveWhereFilter);
    // The pointer is forgotten before anything can drop the filter behind it and is set again only
    // once a filter is active, so an exception in between leaves no pointer to a filter that is
    // gone.
    FLiveWhereFilter = nullptr;
    if (kept != nullptr &&
        (!FWhereExpressionTokens || cursor.GetIsRemote() || !cursor.HoldsOnlyFilter(kept, literal, false, true)))
      kept = nullptr;
    // A filter that fits is merely switched off, so that the refresh below runs without it, and is
    // switched on again further down. In all other cases, a query without WHERE included, the
    // cursor loses all its filters.
    if (kept != nullptr) {
      cursor.DeactivateFilter(kept);
    } else {
      cursor.DropFilter(nullptr);
    }
    // Refreshed before the WHERE filter is placed: activating the filter
    // builds it on the fresh state, and a refresh after it would build it
    // a second time.
    cursor.ForceRefresh();
    if (FWhereExpressionTokens) {
      GenerateWherePlan();
      // The cursor's own filter, which its indexes serve, when the condition
      // reads in the cursor's filter language over the result's columns;
      // otherwise (qualified, renamed or unselected columns, sub-selects)
      // the condition is tested on each record.
      // Only a cursor marked as a result set reads its records through the
      // result's columns; an IN sub-select's or a set operation partner's
      // cursor reads the table's own, which a filter over the result's
      // names would misread (a column named there is another here).
      TDataCursor::TFilter* filter = kept;
      if (filter == nullptr && cursor.GetResultSet()) {
        try {
          filter = cursor.AddFilter(literal, false, true);
        } catch (const ENUXTOREngineError&) {
          // A text the cursor refuses is no error for the statement. The callback below takes over
          // and tests the same condition record by record.
          filter = nullptr;
        }
      }
      const bool callback = filter == nullptr;
      if (callback) {
        if (master.FCurRecordBuffer.empty()) master.InitializeCurRecordBuffer();
        filter = cursor.AddCallbackFilter(this, LiveWhereFilter);
      }
      if (plan) {
        // The optimiser's estimate comes from a costed twin of the filter;
        // a callback filter reads every record.
        int32_t rows = cursor.GetRecordCount();
        // The product is formed in 64 bits: 3,000,000 rows of 1,000 bytes already make
        // 3,000,000,000, more than a 32-bit integer holds.
        int64_t cost = int64_t{rows} * cursor.GetPhysicalRecordSize();
        if (!callback) {
          // The costed filter is added, asked for its figures and dropped at once. It is never
          // activated and so has no effect on the rows of the result.
          TDataCursor::TFilter* costed = cursor.AddFilter(literal, false, true, true);
          rows = cursor.GetFilterOptimizeCount(costed);
          cost = cursor.GetFilterOptimizeCost(costed);
          cursor.DropFilter(costed);
        }
        Plan("The expression:");
        Plan("");
        Plan(literal);
        Plan("");
        Plan(std::string(cursor.GetFilterRewritten(filter) ? "has been rewritten and is " : "is ") +
             GetOptimizeLevelText(cursor.GetFilterOptimizeLevel(filter)) + ", covers " + std::to_string(rows) +
             " rows or index keys, costs " + std::to_string(cost) + " bytes, and will be applied to the " +
             master.FTableName + " table (" + master.FAliasName + ") before any joins");
        Plan("");
      }
      cursor.ActivateFilter(filter);
      // A callback filter is not remembered, so the next run finds nothing to keep, drops it with
      // the others and places a new one.
      if (!callback) FLiveWhereFilter = filter;
    }
    cursor.SetToBegin();
    // Counted after the filter is active, so the figure is the number of rows that satisfy the
    // condition, not the size of the table.
    FRowsAffected = cursor.GetRecordCount();
    FIsOpen = true;
    return true;
  }

  if (plan) {
    plan_canned();
    if (FSingleRowResult) {
      Plan("Result set will consist of one grouped row");
      Plan("");
    } else if (FGroupedResult) {
      Plan("Result set will consist of one or more grouped rows");
      Plan("");
      Plan("Result set will be grouped by the following column(s) using a temporary index:");
      Plan("");
      // FFieldNum is a column's position in the result counted from 1, hence the range test and
      // the step down by one. A position outside the list is left out of the plan text.
      for (const auto& item : FGroupByFields)
        if (item->FFieldNum >= 1 && item->FFieldNum <= FResultFields.size())
          Plan(FResultFields[item->FFieldNum - 1u]->FResultName);
      Plan("");
      if (FHavingExpressionTokens) {
        Plan("The expression:");
        Plan("");
        Plan(BuildExpressionLiteral(FHavingExpressionTokens.get()));
        Plan("");
        Plan("will be applied to each grouped row in the result set after the result set is generated");
        Plan("");
      }
    } else if (FDistinctResult) {
      Plan("Result set will consist of one or more distinct rows");
      Plan("");
      Plan("Duplicate result set rows will be removed using a temporary index on all of the result set columns");
      Plan("");
    } else {
      Plan("Result set will consist of one or more rows");
      Plan("");
    }
    TSourceTable* master = GetMasterSourceTable();
    if (FOrderByExistingIndex && master != nullptr) {
      if (FOrderByIndexPos == 0)
        Plan("Result set will be ordered by the primary index for the table " + master->FTableName);
      else
        Plan("Result set will be ordered by the secondary index " +
             master->FDataCursor->GetIndexDefinition(FOrderByIndexPos).IndexName + " for the table " +
             master->FTableName);
      Plan("");
    } else if (!FOrderByFields.empty()) {
      Plan(FOrderByCaseInsensitive
               ? "Result set will be ordered by the following column(s) using a case-insensitive temporary index:"
               : "Result set will be ordered by the following column(s) using a case-sensitive temporary index:");
      Plan("");
      for (const auto& item : FOrderByFields)
        if (item->FFieldNum >= 1 && item->FFieldNum <= FResultFields.size())
          Plan(FResultFields[item->FFieldNum - 1u]->FResultName + " " + (item->FDescending ? "DESC" : "ASC"));
      Plan("");
    } else if (FGroupedResult && !FSingleRowResult) {
      Plan("Result set will be ordered by the temporary index created for the grouping");
      Plan("");
    }
    if (!FMergeQueries.empty()) {
      Plan("Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT operations, and "
           "any distinct merging will use a temporary index");
      Plan("");
    }
  }

  FResultTable->DropFilter(nullptr);
  FResultTable->EmptyTable();
  // The index the rows arrive through: 1, on which duplicates or groups are found; physical order
  // for a sub-select or a set operation's partner, whose rows are merely scanned; otherwise 0, the
  // order of the finished result. The tests run from the top, so a distinct sub-select still works
  // through index 1.
  uint8_t working = 0;
  if (FDistinctResult && !FGroupedResult)
    working = 1;
  else if (FGroupedResult && !FSingleRowResult)
    working = 1;
  else if (FSubSelectType == stSubSelect || FMergeType != mtNone)
    working = kPhysicalOrderPos;
  FResultTable->InternalSetIndexPos(working);

  if (FWhereExpressionTokens) {
    GenerateWherePlan();
    // The WHERE conditions are evaluated in two passes, one before the joins are processed and one
    // after. ProcessJoins stands between them and is left out when an existing index already gives
    // the ORDER BY.
    EvaluateWhereExpression(true);
  }
  if (FJoinedResult && !FOrderByExistingIndex) ProcessJoins();
  if (FWhereExpressionTokens) EvaluateWhereExpression(false);

  PlanScanExpression();
  if (plan && FJoinedResult) {
    Plan("Join Execution");
    Plan("--------------");
    Plan("");
    if (FJoinOptimizeCosts) {
      Plan("Costs ARE being taken into account when executing this join");
      Plan("Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to stop "
           "considering costs when optimizing this join");
    } else {
      Plan("Costs ARE NOT being taken into account when executing this join");
      Plan("Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to consider "
           "costs when optimizing this join");
    }
    Plan("");
  }

  bool completed = true;
  // The single-row case is tested first because such a query can carry the grouped flag too, and
  // it must not go the way of a query with GROUP BY columns.
  if (FSingleRowResult)
    completed = ExecuteSingleRowSelectQuery();
  else if (FGroupedResult)
    completed = ExecuteGroupedSelectQuery();
  else if (FDistinctResult)
    completed = ExecuteDistinctSelectQuery();
  else
    completed = ExecuteSelectQuery();
  // A stopped run skips its partners, yet the result is still refreshed, set to its final order
  // and opened, so that the rows read so far can be looked at.
  if (completed) ExecuteMerge();
  FResultTable->ForceRefresh();
  FResultTable->InternalSetIndexPos(0);
  FResultTable->SetToBegin();
  FRowsAffected = FResultTable->GetRecordCount();
  FIsOpen = true;
  return completed;
}

// Progress counts master records, not joined rows. A join may deliver one master record many times
// in succession, and only a change of the physical record number moves the count on.
void TDataQuery::StepRowProgress(TRowProgress& progress, int32_t physical) {
  if (physical == progress.last_physical) return;
  progress.last_physical = physical;
  // An empty or emptied master gives no percentage to compute.
  if (progress.total > 0) {
    const int32_t from = progress.last + std::max<int32_t>(GetProgressPercent(), 1);
    // The row count at which the next report falls due is kept until the total or the target
    // percentage changes, so that most rows cost a comparison instead of a division.
    if (progress.due_total != progress.total || progress.due_from != from) {
      // n * 100 / total >= from exactly when n >= ceil(from * total / 100);
      // the percentage stops at 100.
      progress.due_total = progress.total;
      progress.due_from = from;
      // With 30 records and a step of 5 from 0, (5 * 30 + 99) / 100 gives 2: one record would be 3
      // percent, two are 6. A target beyond 100 never falls due. For any total above zero the
      // result is at least 1, so the very first record reports nothing.
      progress.due_n = from > 100 ? INT64_MAX : (static_cast<int64_t>(from) * progress.total + 99) / 100;
    }
    // Due, the percentage (at most 100) has reached `from`.
    if (progress.n >= progress.due_n) {
      const int64_t percent = std::min<int64_t>(progress.n * 100 / progress.total, 100);
      bool stop = false;
      AbortProgress(static_cast<uint16_t>(percent), stop);
      progress.last = static_cast<uint16_t>(percent);
      // The flag does not cut off the row in hand. ReadResultRows still finishes it and leaves
      // when its loop condition is tested next.
      if (stop) progress.stopped = true;
    }
  }
  // Raised after the test above, so n there counts the master records already left behind and not
  // the one just begun.
  ++progress.n;
}

// Sends the closing 100 percent unless the run was stopped or has reported it already; an empty
// master, which gave no steps, gets it too. A wish to stop is ignored at this point, since all
// rows have been read.
void TDataQuery::FinishRowProgress(TRowProgress& progress) {
  if (progress.stopped || progress.last == 100) return;
  bool ignored = false;
  AbortProgress(100, ignored);
  progress.last = 100;
}

// The one reading loop shared by the plain and the distinct SELECT. It builds each qualifying row
// in the caller's buffer and hands it to take, which must store it or free its BLOBs before
// returning, because the same buffer is filled again for the next row.
void TDataQuery::ReadResultRows(std::vector<uint8_t>& row, TRowProgress& progress,
                                const std::function<void(uint8_t*)>& take) {
  TDataCursor& result = *FResultTable;
  TSourceTable& master = *GetMasterSourceTable();
  progress.total = master.FDataCursor->GetRecordCount();
  // Each column's copy worked out once for all the rows of this run.
  FColumnCopies.clear();
  for (const auto& column : FResultFields)
    if (!column->FIsExpression) FColumnCopies.push_back(PlanColumnCopy(*column, row.size()));
  // The guard switches the prepared copies off however the loop ends, by an exception too. They
  // belong to this run's buffers, and PopulateResultRecord called outside the loop must go column
  // by column.
  struct CopiesSet {
    bool& set;
    ~CopiesSet() { set = false; }
  } copies_set{FColumnCopiesSet};
  FColumnCopiesSet = true;
  int32_t rows = 0;
  for (bool found = FirstRecordRead(); found && !progress.stopped;) {
    // Reported before the conditions are tested, so rejected rows move the progress on as well.
    StepRowProgress(progress, TDataCursor::GetRecordNo(master.FCurRecordBuffer.data()));
    if (EvaluateScanExpression() && EvaluateTempScanExpression()) {
      // The row is reset each time because a null value is simply not written: without this, a
      // column would keep the value of the row before.
      result.InitRecord(row.data());
      PopulateResultRecord(row.data());
      if (FHasExpressions) EvaluateResultFields(row.data());
      // The limit is tested once a further row has qualified, and that row is given up together
      // with its BLOBs. Under TOP 3 the counts 0, 1 and 2 let rows through, and the fourth
      // qualifying row ends the loop.
      if (HitMaxRows(rows)) {
        FreeRowBlobs(result, row.data());
        break;
      }
      take(row.data());
      ++rows;
    }
    // Reached for rejected rows too, since testing a condition may have opened BLOBs. They are
    // released before the next record replaces the one they belong to.
    FreeSourceBlobs();
    found = NextRecordRead();
  }
}

void TDataQuery::PlanScanExpression() {
  // The test for a plan and a scan condition is made here, so the caller may call without asking
  // first.
  if (!GetGeneratePlan() || !FScanExpressionTokens) return;
  Plan("Scan Expression Execution");
  Plan("-------------------------");
  Plan("");
  Plan("The expression:");
  Plan("");
  Plan(BuildExpressionLiteral(FScanExpressionTokens.get()));
  Plan("");
  Plan("is UN-OPTIMIZED and will be applied to each candidate row in the result set as the result set is "
       "generated");
  Plan("");
}

// ExecuteMerge finds rows already in the result by their hash, so a query with partners must store
// it. A nested query without partners can do without: the hash of a row merged from it is worked
// out anew on the converted row.
bool TDataQuery::ResultRowsNeedDigest() const { return FParentQuery == nullptr || !FMergeQueries.empty(); }

bool TDataQuery::HitMaxRows(int32_t rows) const {
  // A negative limit means no limit, here and for TOP below.
  if (FMaxNumOfRows >= 0 && rows >= FMaxNumOfRows) return true;
  // TOP may end the reading only when rows arrive in their final order and each row taken is a row
  // of the result. Sorting, grouping, distinct, HAVING and partners all need further rows to be
  // seen, so they apply TOP elsewhere.
  return FTopRows >= 0 && FMergeQueries.empty() && !FHavingExpressionTokens && !FGroupedResult && !FDistinctResult &&
         (FOrderByFields.empty() || FOrderByExistingIndex) && rows >= FTopRows;
}

// Holds the result at no more than FTopRows rows while reading, so a large table sorted for a
// small TOP never fills the result with rows that would be thrown away.
void TDataQuery::AddTopRow(uint8_t* row) {
  TDataCursor& result = *FResultTable;
  const uint8_t previous = result.GetIndexPos();
  if (previous != 0) result.InternalSetIndexPos(0);
  // The caller's index comes back on all the ways out below. The order that decides about TOP is
  // that of index 0, which may not be the one selected on entry.
  struct Back {
    TDataCursor& cursor;
    uint8_t position;
    ~Back() {
      if (cursor.GetIndexPos() != position) cursor.InternalSetIndexPos(position);
    }
  } back{result, previous};
  if (result.GetRecordCount() < FTopRows) {
    result.AppendRecord(row);
    return;
  }
  // Where the row falls in the order (after the rows of equal keys, which
  // came first): past the last kept row it is dropped; otherwise it goes in
  // and the last row of the order goes out.
  const int32_t keys = static_cast<int32_t>(FOrderByFields.size());
  result.CompareFind(row, keys);
  // With TOP 3 and keys 10, 20, 30, a new 20 lands in front of the 30 at place 3: it goes in and
  // the 30 goes out. A new 30 lands past the end at place 4 and is dropped, so of equal keys the
  // earlier row stays.
  const int32_t place = result.GetEOF() ? result.GetRecordCount() + 1 : result.GetRecordNumber();
  if (place > FTopRows) {
    FreeRowBlobs(result, row);
    return;
  }
  // The row goes in before the last one is removed, so the result briefly holds one row more than
  // TOP allows. Reading backwards from the end then gives the row to delete.
  AppendResultRow(result, row, true);
  std::vector<uint8_t> last(static_cast<size_t>(result.GetRecordSize()));
  result.SetToEnd();
  if (result.GetPriorRecord(last.data()) == 0) result.DeleteRecord(last.data(), true);
}

// Selects index 0 even when there is no TOP, so callers can count on the final order afterwards.
// Surplus rows are taken off the end of that order.
void TDataQuery::TrimToTopRows() {
  TDataCursor& result = *FResultTable;
  result.InternalSetIndexPos(0);
  if (FTopRows < 0) return;
  std::vector<uint8_t> last(static_cast<size_t>(result.GetRecordSize()));
  while (result.GetRecordCount() > FTopRows) {
    result.SetToEnd();
    // A failed read ends the loop; the count would not fall any more and the loop would never
    // finish.
    if (result.GetPriorRecord(last.data()) != 0) break;
    result.DeleteRecord(last.data(), true);
  }
}

bool TDataQuery::ExecuteSelectQuery() {
  TDataCursor& result = *FResultTable;
  TSourceTable& master = *GetMasterSourceTable();
  TDataCursor& driver = *master.FDataCursor;
  std::vector<uint8_t> row(static_cast<size_t>(result.GetRecordSize()));
  TRowProgress progress;
  const TIndexDefinition& primary = result.GetIndexDefinition(0);
  // With one source table and a result keyed by the record ID alone, a result row carries the ID
  // of the record it came from. The result cursor's own numbering is switched off for this, and
  // the guard below restores the previous setting.
  const bool suppress = FSourceTables.size() == 1 && primary.KeyFieldCount == 1 &&
                        primary.KeyFields[0] == static_cast<uint16_t>(kRecordIDFieldNum);
  const bool previous_suppress = result.GetSuppressRecordIDs();
  if (suppress) result.SetSuppressRecordIDs(true);
  struct Back {
    TDataCursor& cursor;
    bool value;
    ~Back() { cursor.SetSuppressRecordIDs(value); }
  } back{result, previous_suppress};
  // An ORDER BY that an index gives reads in that index's order, whatever
  // index a condition's range would choose: TOP stops by that order.
  struct KeepIndex {
    TSourceTable& table;
    int32_t previous;
    ~KeepIndex() { table.FKeepIndexPos = previous; }
  } keep{master, master.FKeepIndexPos};
  // The index is both pinned and selected: pinned so that later choices for the master respect it,
  // selected because the reading begins on it.
  if (FOrderByExistingIndex) {
    master.FKeepIndexPos = FOrderByIndexPos;
    if (driver.GetIndexPos() != FOrderByIndexPos) driver.InternalSetIndexPos(FOrderByIndexPos);
  }
  // Rows go straight in when there is no TOP, when ExecuteMerge will trim the combined rows, or
  // when the index order lets HitMaxRows end the reading. Otherwise AddTopRow picks them; without
  // an ORDER BY it just appends, as the reading stops at the limit.
  const bool append_directly = FTopRows < 0 || !FMergeQueries.empty() || FOrderByExistingIndex;
  // Rows appended straight are not looked at until the result is complete.
  std::optional<TUnpositionedAppends> unpositioned;
  if (append_directly) unpositioned.emplace(result);
  // ... and their keys go into the result's indexes once, at the end.
  std::optional<TDeferredResultKeys> deferred;
  if (append_directly) deferred.emplace(result);
  TResultRowBatch batch(result, ResultRowsNeedDigest());
  try {
    ReadResultRows(row, progress, [&](uint8_t* filled) {
      // The ID must be copied here, row by row, while the master's buffer still holds the record
      // this row was built from.
      if (suppress) TDataCursor::PutRecordID(filled, TDataCursor::GetRecordID(master.FCurRecordBuffer.data()));
      if (append_directly)
        batch.Add(filled);
      else
        AddTopRow(filled);
    });
  } catch (...) {
    // Rows already taken sit in the batch, so they are written out before the exception moves on.
    batch.Flush();
    throw;
  }
  // The batch is emptied before the deferred keys are finished; the other way round, the last rows
  // would not yet be in the result when its keys are entered.
  batch.Flush();
  if (deferred) deferred->Finish();
  FinishRowProgress(progress);
  FLastPercent = progress.last;
  return !progress.stopped;
}

bool TDataQuery::ExecuteDistinctSelectQuery() {
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> row(static_cast<size_t>(result.GetRecordSize()));
  std::vector<uint8_t> found_row(row.size());
  TRowProgress progress;
  // Index 1 carries the row hash. A row is kept if its hash is not found there, so of several
  // equal rows the first one read stays.
  result.InternalSetIndexPos(1);
  ReadResultRows(row, progress, [&](uint8_t* filled) {
    TMD5Digest digest{};
    result.CalcRecordHash(filled, digest);
    TDataCursor::PutRecordHash(filled, digest);
    // The search below works on whichever index is selected, so index 1 is made sure of again for
    // each row.
    if (result.GetIndexPos() != 1) result.InternalSetIndexPos(1);
    if (!result.ExactFind(filled, found_row.data()))
      AppendResultRow(result, filled, false);
    else
      FreeRowBlobs(result, filled);
  });
  FinishRowProgress(progress);
  FLastPercent = progress.last;
  if (!progress.stopped) {
    // With partners TOP has to wait, because their rows may still come before or remove the rows
    // found here; ExecuteMerge trims at its end.
    if (FTopRows >= 0 && FMergeQueries.empty())
      TrimToTopRows();
    else
      result.InternalSetIndexPos(0);
  }
  return !progress.stopped;
}

bool TDataQuery::ExecuteIdentityQuery() {
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> row(static_cast<size_t>(result.GetRecordSize()));
  result.InitRecord(row.data());
  // The value is the session's own last automatic number. It is stored as a four-byte integer in
  // the first and only column filled.
  const int32_t value = GetDataSession()->GetSessionLastAutoInc();
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  result.PutField(1, row.data(), bytes);
  result.AppendRecord(row.data());
  return true;
}

// ---- Filling result rows -------------------------------------------------------------

uint8_t* TDataQuery::ColumnValueScratch(size_t size, size_t used) {
  // The buffer grows but never shrinks. Clearing just the used bytes spares wiping the large
  // string reserve for each value, so bytes beyond them may still hold an earlier one. The pointer
  // is good until the next call.
  if (FColumnValue.size() < size) FColumnValue.assign(size, 0);
  std::memset(FColumnValue.data(), 0, std::min(used, FColumnValue.size()));
  return FColumnValue.data();
}

void TDataQuery::PopulateResultRecord(uint8_t* row) {
  // Outside ReadResultRows no copies are prepared, and the columns are filled through the general
  // way. Expression columns are left for EvaluateResultFields in both cases.
  if (!FColumnCopiesSet) {
    for (const auto& column : FResultFields)
      if (!column->FIsExpression) PopulateResultColumn(*column, row);
    return;
  }
  for (const TColumnCopy& copy : FColumnCopies) {
    if (copy.kind == TColumnCopy::kGeneral) {
      PopulateResultColumn(*copy.field, row);
      continue;
    }
    // What PutStoredValue stores, through the offsets worked out before.
    const std::vector<uint8_t>& buffer = copy.table->FCurRecordBuffer;
    // The byte in front of a field's data is 1 when the field has a value. Anything else, or a
    // table with no record buffer, leaves the column blank as InitRecord made it.
    if (buffer.empty() || buffer[static_cast<size_t>(copy.from)] != 1) continue;
    const uint8_t* value = buffer.data() + copy.from + 1;
    uint8_t* data = row + copy.to + 1;
    const size_t size = static_cast<size_t>(copy.size);
    switch (copy.kind) {
      case TColumnCopy::kBytes:
        std::memcpy(data, value, size);
        row[copy.to] = 1;
        break;
      case TColumnCopy::kBoolean:
        std::memcpy(data, value, size);
        // Any value but 0 and 1 is stored as 1.
        if ((data[0] | data[1] << 8) > 1) {
          data[0] = 1;
          data[1] = 0;
        }
        row[copy.to] = 1;
        break;
      case TColumnCopy::kText:
      case TColumnCopy::kFixedText: {
        std::memset(data, 0, size);
        const char* text = reinterpret_cast<const char*>(value);
        // At most size - 1 characters are taken, so the cleared last byte always ends the text.
        // Plain text loses trailing blanks, "AB  " becoming "AB", while fixed text keeps them. If
        // nothing is left, the column is marked as having no value.
        size_t length = strnlen(text, size - 1);
        if (copy.kind == TColumnCopy::kText)
          while (length > 0 && text[length - 1] == ' ') --length;
        std::memcpy(data, text, length);
        row[copy.to] = length > 0 ? 1 : 0;
        break;
      }
      case TColumnCopy::kGeneral: break;
    }
  }
}

void TDataQuery::PopulateResultColumn(const TResultField& field, uint8_t* row) {
  TDataCursor& result = *FResultTable;
  // COUNT(*) looks at no column, so it is served before the source table is examined and passes no
  // value.
  if (field.FCountAll) {
    PutCalculatedValue(field, row, dtInteger, nullptr);
    return;
  }
  TSourceTable* table = field.FSourceTable;
  if (table == nullptr || table->FDataCursor == nullptr || table->FCurRecordBuffer.empty() || field.FFieldNum == 0)
    return;
  TDataCursor& source = *table->FDataCursor;
  const TFieldDefinition& definition = source.GetPhysicalFieldDefinition(field.FFieldNum);
  const uint8_t* record = table->FCurRecordBuffer.data();
  if (definition.DataType == dtBlob) {
    std::vector<uint8_t> contents;
    // A true return means the BLOB has no value, and the column stays blank.
    if (ReadSourceBlob(source, field.FFieldNum, record, contents)) return;
    if (field.FCalculationType == rcCount)
      // A value that is there counts, whatever its type.
      PutCalculatedValue(field, row, dtInteger, nullptr);
    else if (field.FResultDataType == dtBlob)
      WriteResultBlob(result, field.FResultNum, row, contents.data(), static_cast<int32_t>(contents.size()), false);
    return;
  }
  // Values that can be stored as they are end here; the rest pass through the scratch buffer and
  // the general conversion.
  if (PutStoredValue(field, row, source, definition, record)) return;
  // The field writes at most its own size.
  const size_t width = static_cast<size_t>(std::max<int32_t>(definition.DataSize, 8));
  uint8_t* value = ColumnValueScratch(width + kMaxStringSize, width + 1);
  bool blank = true;
  source.GetPhysicalField(field.FFieldNum, record, blank, value);
  if (blank) return;
  PutCalculatedValue(field, row, definition.DataType, value);
}

void TDataQuery::EvaluateResultFields(uint8_t* row) {
  for (const auto& column : FResultFields) {
    TResultField& field = *column;
    // Aggregate expressions are passed over because they depend on whole groups and cannot be
    // worked out from a single row.
    if (!field.FIsExpression || field.FIsAggregateExpression) continue;
    TExpToken* expression = field.FExpressionTokens.get();
    if (expression == nullptr) continue;
    EvaluateExpressionToken(expression, nullptr, this, EvaluateExpressionFieldData, static_cast<uint32_t>(FLocaleID));
    // A null is not written, which leaves the column blank; for COUNT of an expression it also
    // means the row is not counted.
    if (expression->IsNull) continue;
    if (field.FCalculationType == rcCount) {
      PutCalculatedValue(field, row, dtInteger, nullptr);
      continue;
    }
    if (field.FResultDataType == dtBlob && field.FCalculationType == rcNone) {
      PutResultValue(field.FResultNum, row, *expression);
      continue;
    }
    if (expression->DataType == dtBlob) {
      // A memo argument of LIST and the like: its text.
      PutResultValue(field.FResultNum, row, *expression);
      continue;
    }
    const size_t width = static_cast<size_t>(std::max(expression->ValueBufferSize(), 8));
    uint8_t* value = ColumnValueScratch(width + kMaxStringSize, width + 1);
    std::memcpy(value, expression->Value(), static_cast<size_t>(std::min(expression->ValueBufferSize(), 512)));
    PutCalculatedValue(field, row, expression->DataType, value);
  }
}

void TDataQuery::PutResultValue(uint16_t number, uint8_t* row, const TExpToken& value) {
  // A value the column cannot take leaves it blank.
  PutValue(*FResultTable, number, row, value, false);
}

void TDataQuery::FreeSourceBlobs() {
  // Called once per candidate row, hence the early way out for statements that touch no BLOB.
  if (!FHasBlobFields) return;
  for (const auto& table : FSourceTables)
    if (table->FDataCursor != nullptr && table->FDataCursor->GetIsOpen()) table->FDataCursor->FreeAllBlobs(false);
}

bool TDataQuery::EvaluateResultFieldData(void* client, const uint8_t* record, TExpToken* field) {
  // Has the same form as the callback used for WHERE, but field numbers here mean columns of the
  // result, and the values come from the record passed in.
  auto& query = *static_cast<TDataQuery*>(client);
  TCursorRecordSource source(*query.FResultTable);
  return ReadRecordField(&source, record, field);
}

// ---- Set operations --------------------------------------------------------------------------

void TDataQuery::ExecuteMerge() {
  // Partners are applied from left to right, each one to what the previous ones left in the
  // result. Rows of the partner are converted to the result's column types before they are
  // compared or added.
  if (FMergeQueries.empty()) return;
  TDataCursor& result = *FResultTable;
  result.ForceRefresh();
  const int32_t visible = static_cast<int32_t>(std::count_if(FResultFields.begin(), FResultFields.end(),
                                                             [](const auto& f) { return !f->FIsHidden; }));
  // The result's last field is the mark that INTERSECT sets on matched rows.
  const int32_t mark_field = result.GetFieldCount();
  std::vector<uint8_t> row(static_cast<size_t>(result.GetRecordSize()));
  std::vector<uint8_t> found_row(row.size());
  TMergeType previous = mtNone;
  for (size_t m = 0; m < FMergeQueries.size(); ++m) {
    TDataQuery& merge = *FMergeQueries[m];
    const TMergeType type = merge.FMergeType;
    // A chain of UNION ALL from the start merely appends and needs no lookup. In A UNION ALL B
    // UNION C, only the step for C builds the hash index.
    const bool use_index = !(type == mtUnionAll && (previous == mtUnionAll || previous == mtNone));
    bool index_added = false;
    if (use_index) {
      TIndexDefinition index;
      index.IndexName = "Merge";
      index.KeyFieldCount = 1;
      index.KeyFields[0] = static_cast<uint16_t>(kRecordHashFieldNum);
      // The plain operations work on sets, so a hash may stand once. The ALL forms leave equal
      // rows side by side, because their number matters.
      index.KeyUnique = type == mtUnion || type == mtIntersect || type == mtExcept;
      index.KeyCompressionType = icDuplicateByte;
      index.NoKeyStatistics = true;
      result.AddSecondaryIndex(index, true);
      result.SelectIndex("Merge");
      index_added = true;
    }
    TDataCursor& source = *merge.FResultTable;
    std::vector<uint8_t> source_row(static_cast<size_t>(source.GetRecordSize()));
    source.ForceRefresh();
    source.SetToBegin();
    while (source.GetNextRecord(source_row.data()) == 0) {
      if (TDataCursor::GetRecordStatus(source_row.data()) != 0) continue;
      result.InitRecord(row.data());
      TCursorRecordSource reader(source);
      int32_t column = 0;
      // Columns pair up by position among the visible ones, not by name. If the result has A, a
      // hidden K and B, then B is the second and takes the partner's second visible column.
      for (const auto& field : FResultFields) {
        if (field->FIsHidden) continue;
        ++column;
        if (column > visible) break;
        const TResultField* partner = nullptr;
        int32_t seen = 0;
        for (const auto& other : merge.FResultFields) {
          if (other->FIsHidden) continue;
          if (++seen == column) {
            partner = other.get();
            break;
          }
        }
        if (partner == nullptr) continue;
        TExpToken value;
        value.FieldNumber = partner->FResultNum;
        ReadRecordField(&reader, source_row.data(), &value);
        const TFieldDefinition& from = source.GetFieldDefinition(partner->FResultNum);
        value.DataType = from.DataType;
        value.SubType = from.SubType;
        // A BLOB's size is that of the value read.
        if (from.DataType != dtBlob) value.DataSize = from.DataSize;
        value.DataDecimals = from.DataDecimals;
        if (value.IsNull) continue;
        const TFieldDefinition& to = result.GetFieldDefinition(field->FResultNum);
        // Equal types and BLOB targets are stored directly. Everything else is converted in place,
        // so the buffer below is sized for the larger of the two types with room for a string.
        if (to.DataType == dtBlob || from.DataType == to.DataType) {
          PutResultValue(field->FResultNum, row.data(), value);
          continue;
        }
        std::vector<uint8_t> buffer(static_cast<size_t>(std::max<int32_t>(to.DataSize, from.DataSize) + 8) +
                                        kMaxStringSize,
                                    0);
        std::memcpy(buffer.data(), value.Value(), std::min<size_t>(buffer.size(), value.ValueBufferSize()));
        if (!ConvertExpression(from.DataType, from.DataSize, from.DataDecimals, to.DataType, to.DataSize,
                               to.DataDecimals, buffer))
          ExecuteError("Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT operation");
        result.PutField(field->FResultNum, row.data(), buffer.data());
      }
      TMD5Digest digest{};
      switch (type) {
        case mtUnion:
          // The hash is taken after conversion, in the result's own column types, so a 1 from a
          // small integer column matches a 1 already stored as an integer.
          result.CalcRecordHash(row.data(), digest);
          TDataCursor::PutRecordHash(row.data(), digest);
          if (!result.ExactFind(row.data(), found_row.data()))
            AppendResultRow(result, row.data(), false);
          else
            FreeRowBlobs(result, row.data());
          break;
        case mtUnionAll: AppendResultRow(result, row.data(), true); break;
        case mtIntersect:
        case mtIntersectAll: {
          result.CalcRecordHash(row.data(), digest);
          TDataCursor::PutRecordHash(row.data(), digest);
          // The partner's row is needed only for its hash and is never stored, so its BLOBs can go
          // before the search.
          FreeRowBlobs(result, row.data());
          if (!result.ExactFind(row.data(), found_row.data())) break;
          // The first row of that hash not yet matched takes the mark.
          for (;;) {
            bool blank = true;
            result.GetField(mark_field, found_row.data(), blank);
            if (blank) {
              const uint16_t yes = 1;
              result.GetCurrentRecord(found_row.data(), true);
              result.PutField(mark_field, found_row.data(), reinterpret_cast<const uint8_t*>(&yes));
              result.ModifyRecord(found_row.data());
              break;
            }
            // For INTERSECT one mark per row value is enough. INTERSECT ALL moves on to the next
            // row of the same hash: with A three times in the result and twice in the partner, two
            // are marked and the third is removed later, leaving two.
            if (type == mtIntersect) break;
            if (result.GetNextRecord(found_row.data()) != 0) break;
            if (TDataCursor::GetRecordHash(found_row.data()) != digest) break;
          }
          break;
        }
        case mtExcept:
        case mtExceptAll:
          result.CalcRecordHash(row.data(), digest);
          TDataCursor::PutRecordHash(row.data(), digest);
          FreeRowBlobs(result, row.data());
          // One partner row removes one result row. Under EXCEPT ALL, three rows A against a
          // single A leave two; a partner row that matches nothing changes nothing.
          if (result.ExactFind(row.data(), found_row.data())) result.DeleteRecord(found_row.data(), true);
          break;
        case mtNone: break;
      }
    }
    if (type == mtIntersect || type == mtIntersectAll) {
      const bool next_intersect = m + 1 < FMergeQueries.size() &&
                                  (FMergeQueries[m + 1]->FMergeType == mtIntersect ||
                                   FMergeQueries[m + 1]->FMergeType == mtIntersectAll);
      result.InternalSetIndexPos(kPhysicalOrderPos);
      result.SetToBegin();
      // Rows without a mark are gathered first and deleted after the scan, so that deleting does
      // not disturb the cursor that is walking over them.
      std::vector<int32_t> unmatched;
      while (result.GetNextRecord(found_row.data()) == 0) {
        bool blank = true;
        result.GetField(mark_field, found_row.data(), blank);
        if (blank) {
          unmatched.push_back(TDataCursor::GetRecordNo(found_row.data()));
          continue;
        }
        if (next_intersect) {
          result.GetCurrentRecord(found_row.data(), true);
          // Storing no value blanks the mark again, because the INTERSECT that follows would take
          // a set mark as a match of its own.
          result.PutField(mark_field, found_row.data(), nullptr);
          result.ModifyRecord(found_row.data());
        }
      }
      DeletePhysicalRecords(result, unmatched);
    }
    // Dropped after each partner, since the next one may add an index of the same name with
    // another rule on uniqueness.
    if (index_added && result.IndexExists("Merge")) result.DeleteIndex("Merge");
    result.InternalSetIndexPos(0);
    previous = type;
  }
  // TOP applies to the combined rows, so it is enforced only after the last partner.
  if (FTopRows >= 0) TrimToTopRows();
}

// ---- IN sub-selects ---------------------------------------------------------------------------

bool TDataQuery::SubSelectContains(const TExpToken& value, uint32_t locale_id) {
  // A null on the left is never reported as contained, and the list need not be built for it.
  if (value.IsNull) return false;
  // The sub-select's rows are read into the list at the first test and serve all later ones, until
  // ExecuteSelect clears the flag for a new run.
  if (!FSubSelectValuesRead) {
    FSubSelectValues.Clear();
    const TResultField* column = nullptr;
    // The comparison uses the first visible column; hidden ones in front of it are passed over.
    for (const auto& field : FResultFields)
      if (!field->FIsHidden) {
        column = field.get();
        break;
      }
    TDataCursor* cursor = FResultTable;
    if (column != nullptr && cursor != nullptr && cursor->GetIsOpen()) {
      TCursorRecordSource reader(*cursor);
      std::vector<uint8_t> record(static_cast<size_t>(cursor->GetRecordSize()));
      cursor->SetToBegin();
      const TFieldDefinition& definition = cursor->GetFieldDefinition(column->FResultNum);
      while (cursor->GetNextRecord(record.data()) == 0) {
        // Typed as a column of a statement is: the comparisons go by type.
        TExpToken item;
        item.FieldNumber = static_cast<uint16_t>(column->FResultNum);
        item.DataType = definition.DataType;
        item.SubType = definition.SubType;
        item.SetDataSize(definition.DataSize);
        item.DataDecimals = definition.DataDecimals;
        ReadRecordField(&reader, record.data(), &item);
        FSubSelectValues.Add(item, locale_id);
      }
      cursor->SetToBegin();
    }
    // Finish has to come after the last Add and before the first Contains. The flag is set last,
    // so if reading throws, the next call clears the partial list and starts again.
    FSubSelectValues.Finish(locale_id);
    FSubSelectValuesRead = true;
  }
  return FSubSelectValues.Contains(value, locale_id);
}

// The query travels in the token's SourceObject. Its sub-select has been run before the outer rows
// are read, so a test here costs a lookup and not another execution.
bool EvaluateSubSelectMembership(const TExpToken& select, const TExpToken& value, uint32_t locale_id) {
  auto* query = static_cast<TDataQuery*>(select.SourceObject);
  // A sub-select outside a statement (a filter, a tree from the wire) has
  // no query to run: refused, never guessed.
  if (query == nullptr) DataEngine()->RaiseUnsupported("sub-queries outside an SQL statement");
  return query->SubSelectContains(value, locale_id);
}

}  // namespace nuxtor
