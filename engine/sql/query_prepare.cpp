// Preparation of a parsed query: sub-queries and merge queries first, then
// the statement by type. SELECT opens its tables, checks and names its
// columns, decides between a live and a canned result, plans its joins and
// creates its result table; INSERT, UPDATE and DELETE open and plan their
// tables the same way. The table, index and transaction statements only
// name the table they work on here.
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_session.h"

namespace nuxtor {

namespace {

// ANDs `token` (owned from now on) into `tree`.
void AndInto(TExpTokenTree& tree, TExpToken* token) {
  if (token == nullptr) return;
  // The token may still point at a parent in the tree it came from; that link is cut before it
  // joins this one.
  token->UpperExpToken = nullptr;
  // The tree gives up its root while AddTokens works on it, and takes back whatever root
  // `condition` holds afterwards. An empty tree passes a null root.
  TExpToken* condition = tree.release();
  AddTokens(condition, token);
  tree.reset(condition);
}

}  // namespace

// Conditions accumulate: after adding a and then b, the scan expression demands both. The caller
// gives up the token.
void TDataQuery::AddScanTokens(TExpToken* token) {
  AndInto(FScanExpressionTokens, token);
  FHasScanExpressions = true;
}

void TDataQuery::AddTempScanTokens(TExpToken* token) {
  AndInto(FTempScanExpressionTokens, token);
  FHasTempScanExpressions = true;
}

// ---- Verification ---------------------------------------------------------------------------

namespace {

// Shared by the WHERE, scan, join and HAVING checks. The resolver is set anew on each call because
// HAVING needs other ones than the rest. Columns are bound first, and the check for a boolean
// result follows on the bound tree. A null condition is accepted and does nothing.
void VerifyCondition(TExpressionVerifier& verifier, TDataQuery* query, TExpToken* condition,
                     TExpressionFieldResolver resolver, bool allow_unknown_types) {
  if (condition == nullptr) return;
  verifier.SetFieldCallback(query, resolver);
  verifier.VerifyExpression(condition, true, allow_unknown_types);
  verifier.CheckBooleanTypes(condition, allow_unknown_types);
}

}  // namespace

void TDataQuery::VerifyWhereExpression(bool allow_unknown_types) {
  VerifyCondition(Verifier(), this, FWhereExpressionTokens.get(), VerifyWhereExpressionFieldData, allow_unknown_types);
}

void TDataQuery::VerifyScanExpression(bool allow_unknown_types) {
  VerifyCondition(Verifier(), this, FScanExpressionTokens.get(), VerifyWhereExpressionFieldData, allow_unknown_types);
}

// Takes the condition as a parameter because it belongs to a join, not to the query, and resolves
// its columns the way WHERE does.
void TDataQuery::VerifyJoinExpression(TExpToken* condition, bool allow_unknown_types) {
  VerifyCondition(Verifier(), this, condition, VerifyWhereExpressionFieldData, allow_unknown_types);
}

// Called twice during preparation, first with false to bind against the source tables and, after
// the reduction, with true to bind against the result columns. Unknown types are refused in both
// passes.
void TDataQuery::VerifyHavingExpression(bool use_result_columns) {
  VerifyCondition(Verifier(), this, FHavingExpressionTokens.get(),
                  use_result_columns ? VerifyHavingExpressionResultFieldData : VerifyHavingExpressionFieldData,
                  false);
}

// ---- Opening ----------------------------------------------------------------------------------

void TDataQuery::OpenSourceTables() {
  for (size_t i = 0; i < FSourceTables.size(); ++i) {
    TSourceTable& table = *FSourceTables[i];
    // Numbers start at 1 in the order of the list, so the first table gets 1; planning may reorder
    // them later.
    table.FJoinOrder = static_cast<uint16_t>(i + 1);
    table.Open(FWantLiveResult);
  }
  // A locale set by the statement wins. Otherwise the first table supplies it, which is possible
  // only now that its cursor is open.
  if (!FLocaleIDSet && !FSourceTables.empty()) FLocaleID = FSourceTables.front()->FDataCursor->GetLocaleID();
}

void TDataQuery::InitializeSourceRecordBuffers() {
  for (const auto& table : FSourceTables) table->InitializeCurRecordBuffer();
}

void TDataQuery::OpenExtraTables() {
  for (const auto& table : FExtraTables) {
    // Skipping open tables makes a repeated call harmless: neither the cursor nor the current
    // record buffer is set up twice.
    if (table->GetIsOpen()) continue;
    table->Open(false);
    table->InitializeCurRecordBuffer();
  }
}

// ---- Dispatch ---------------------------------------------------------------------------------

void TDataQuery::PrepareQuery() {
  // The recursion goes depth first, so the sub-queries of a sub-query are ready before the
  // sub-query itself.
  for (auto& query : FSubQueries) query->PrepareQuery();
  for (auto& query : FMergeQueries) query->PrepareQuery();
  switch (FQueryType) {
    case kStatementSelect: PrepareSelectQuery(); break;
    case kStatementInsert: PrepareInsertQuery(); break;
    case kStatementUpdate: PrepareUpdateQuery(); break;
    case kStatementDelete: PrepareDeleteQuery(); break;
    default:
      // The table and index statements work on one named table.
      if (FQueryType >= kStatementCreateTable && FQueryType <= kStatementDropIndex) AssignResultTableParams();
      break;
  }
}

void TDataQuery::PrepareSelectQuery() {
  // This path opens no source table and verifies no columns; it goes straight to the result table.
  if (FIdentityOnly) {
    AssignResultTableParams();
    CreateResultTable();
    return;
  }
  // GROUP BY takes precedence, so the later choice between grouped and distinct verification never
  // sees both.
  if (FDistinctResult && !FGroupByFields.empty()) FDistinctResult = false;
  OpenSourceTables();
  VerifyResultFields();
  if (FGroupByFields.empty()) {
    if (FHavingExpressionTokens)
      Verifier().GeneralError(FirstPositionToken(FHavingExpressionTokens.get()),
                              "A GROUP BY clause must exist in order to use the HAVING clause");
    // Without GROUP BY, a single-row result is still treated as grouped, but it has no grouping
    // columns; that is why VerifyGroupByFields is skipped for it further down.
    if (CanReturnSingleRowResult()) {
      FSingleRowResult = true;
      FGroupedResult = true;
    }
    FSimpleFunctionResult = CanReturnSimpleFunctionResult();
  } else {
    FGroupedResult = true;
  }
  if (!FOrderByFields.empty()) {
    VerifyOrderByFields();
    FOrderedResult = true;
  }
  // Runs before the live branch, which reads FOrderByExistingIndex and FOrderByIndexPos to choose
  // its index.
  CheckForLiveOrderBy();
  if (CanReturnLiveResult()) {
    // A live result is the master table's own cursor, so this branch returns without planning
    // joins or creating a result table.
    FInPlaceResult = true;
    FLiveResult = true;
    if (FWhereExpressionTokens) {
      VerifyWhereExpression(true);
      ReduceWhereExpression();
    }
    TSourceTable& master = *GetMasterSourceTable();
    if (FSubSelectType != stSubSelect && FMergeType == mtNone) master.FDataCursor->SetResultSet(true);
    OpenExtraTables();
    SetupLiveMapping();
    FResultTable = master.FDataCursor;
    const bool physical = FSubSelectType == stSubSelect || FMergeType != mtNone;
    // Sub-selects and merge members read in physical order and keep no index position (-1).
    // Otherwise, an ORDER BY served by index 2 gives position 2 and FKeepIndexPos 2, and a query
    // without such an index gives 0 for both.
    const uint8_t position = physical ? kPhysicalOrderPos : (FOrderByExistingIndex ? FOrderByIndexPos : 0);
    master.FKeepIndexPos = physical ? -1 : position;
    if (FResultTable->GetIndexPos() != position) FResultTable->InternalSetIndexPos(position);
    return;
  }
  FLiveResult = false;
  FInPlaceResult = false;
  InitializeSourceRecordBuffers();
  // Decided once and remembered, because the choice steers two places: a chain skips the default
  // join set-up here, and PlanJoinChain later stands in for the separate WHERE verification and
  // reduction.
  const bool chain = CanPlanJoinChain();
  if (!chain) {
    SetupDefaultJoins();
    SetupJoinExpressions(true);
    FlipRightOuterJoins();
  }
  // A negative FTopRows rules out ordering by an existing index; otherwise the check is repeated
  // for the canned result.
  if (FTopRows < 0)
    FOrderByExistingIndex = false;
  else
    CheckForLiveOrderBy();
  if (chain) {
    PlanJoinChain();
  } else if (FWhereExpressionTokens) {
    VerifyWhereExpression(true);
    ReduceWhereExpression();
  }
  if (FHavingExpressionTokens) {
    VerifyHavingExpression(false);
    ReduceHavingExpression();
    // The second binding must follow the reduction, which still works with the source columns
    // bound by the first.
    VerifyHavingExpression(true);
    FHavingResult = true;
  }
  // Both planning paths meet here, and the steps below are the same for either.
  SortJoinOrders();
  SetJoinOrders();
  ReduceDefaultJoins();
  if (FGroupedResult && !FSingleRowResult)
    VerifyGroupByFields();
  else if (FDistinctResult)
    VerifyDistinctFields();
  // Verified this late so that conditions ANDed in by AddScanTokens up to this point are covered.
  if (FScanExpressionTokens) VerifyScanExpression(true);
  if (FJoinedResult) {
    VerifyJoins(true);
    ReduceJoins();
    // A second pass over WHERE: the first ran before the joins were verified and reduced.
    if (FWhereExpressionTokens) ReduceWhereExpression();
  }
  AssignResultTableParams();
  CreateResultTable();
  OpenExtraTables();
}

void TDataQuery::PrepareInsertQuery() {
  OpenSourceTables();
  InitializeSourceRecordBuffers();
  // Rights are checked on a server session only, and after the opening, since the directory is
  // taken from the master table.
  if (GetDataSession()->GetIsServer()) CheckResultRights(GetMasterSourceTable()->FDataDirectory);
  VerifyUpdateFields(true);
  VerifyUpdateValues(true);
  OpenExtraTables();
}

void TDataQuery::PrepareUpdateQuery() {
  OpenSourceTables();
  InitializeSourceRecordBuffers();
  // The same two planning paths as for SELECT, but there is no live branch: the joins are always
  // planned.
  if (CanPlanJoinChain()) {
    PlanJoinChain();
  } else {
    SetupDefaultJoins();
    SetupJoinExpressions(true);
    FlipRightOuterJoins();
    if (FWhereExpressionTokens) {
      // Columns are bound before the reduction reads their tables.
      VerifyWhereExpression(true);
      ReduceWhereExpression();
    }
  }
  if (FHavingExpressionTokens) {
    VerifyHavingExpression(false);
    ReduceHavingExpression();
    VerifyHavingExpression(true);
  }
  SortJoinOrders();
  SetJoinOrders();
  if (GetDataSession()->GetIsServer()) CheckResultRights(GetMasterSourceTable()->FDataDirectory);
  ReduceDefaultJoins();
  // DELETE runs through this method too and has no columns to assign.
  if (FQueryType == kStatementUpdate) {
    VerifyUpdateFields(false);
    VerifyUpdateValues(true);
  }
  // Binds what remains of WHERE once more after the joins have been ordered, before the final
  // reductions use it.
  if (FWhereExpressionTokens) VerifyWhereExpression(true);
  if (FScanExpressionTokens) VerifyScanExpression(true);
  if (FJoinedResult) {
    VerifyJoins(true);
    ReduceJoins();
    if (FWhereExpressionTokens) ReduceWhereExpression();
  }
  OpenExtraTables();
}

// DELETE needs the same opening, planning and rights check; the query type turns off the part that
// belongs to UPDATE.
void TDataQuery::PrepareDeleteQuery() { PrepareUpdateQuery(); }

}  // namespace nuxtor
