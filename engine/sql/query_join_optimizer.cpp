// The join optimiser: at each execution of a joined statement it may make
// the inner-join target with the fewest filtered records the driver, unless
// that would lower how far indexes serve the join conditions. It costs
// nothing but record counts and index-level checks, and writes the join
// lines of the plan.
#include <algorithm>
#include <memory>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/source_table.h"
#include "engine/sql/source_table_filter.h"

namespace nuxtor {

namespace {

// Full needs both levels full and none needs both none; each mix gives olPartial, so full with
// none is partial and one poorly served join still shows in the total.
TOptimizeLevel AndLevels(TOptimizeLevel a, TOptimizeLevel b) {
  if (a == olFull && b == olFull) return olFull;
  if (a == olNone && b == olNone) return olNone;
  return olPartial;
}

const char* JoinTypeText(TJoinType type) {
  switch (type) {
    case jtNone: return "CARTESIAN JOIN";
    case jtInner: return "INNER JOIN";
    case jtLeftOuter: return "LEFT OUTER JOIN";
    default: return "";
  }
}

}  // namespace

// Builds a filter on each join's target from the join tokens, stores its level in the join and
// folds the levels into one. Joins without tokens are left out, so a purely cartesian statement
// answers olFull. ProcessJoins calls it before and after a flip, because the levels depend on
// which end of a join is the target.
TOptimizeLevel TDataQuery::CalculateJoinOptimizeLevels() {
  TOptimizeLevel level = olFull;
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->FJoins) {
      if (!join->GetJoinTokens()) continue;
      const TSourceTableFilter filter(join->FTargetTable, join->BuildNextJoinFilter(join->GetJoinTokens()));
      join->FJoinOptimizeLevel = filter.Level();
      level = AndLevels(level, filter.Level());
    }
  }
  return level;
}

namespace {

// The eligible table with the fewest filtered records, or none.
TSourceTable* FindCandidate(TDataQuery& query, int32_t& candidate_count) {
  const bool changes = query.FQueryType == kStatementUpdate || query.FQueryType == kStatementDelete;
  TSourceTable* master = query.GetMasterSourceTable();
  TSourceTable* candidate = nullptr;
  for (const auto& entry : query.FSourceTables) {
    TSourceTable* table = entry.get();
    // Join scan tokens on a single table rule out reordering for the whole statement, not just for
    // that table.
    if (table->FJoinScanTokens) return nullptr;
    if (changes && table == master) continue;
    TSourceTable* parent = query.GetParentTable(jtInner, table);
    if (parent == nullptr) continue;
    // IsTargetOfOuterJoin climbs inner parents as well, so tables further down below a left outer
    // target are passed over too; driving from one of them would lose the unmatched rows the outer
    // join has to keep.
    if (query.IsTargetOfOuterJoin(jtLeftOuter, parent)) continue;
    // In UPDATE and DELETE a flip inside the master's own tree would push the changed table below
    // the candidate.
    if (changes && query.GetDriverTable(table) == master) continue;
    if (std::find(query.FLastSmallestTable.begin(), query.FLastSmallestTable.end(), table) !=
        query.FLastSmallestTable.end())
      continue;
    const int32_t count = table->GetFilteredRecordCount();
    // The strict test keeps the earlier table on a tie: counts of 50, 20 and 20 pick the second.
    // candidate_count is set here alone, so it has a meaning just when a table is returned.
    if (candidate == nullptr || count < candidate_count) {
      candidate = table;
      candidate_count = count;
    }
  }
  return candidate;
}

}  // namespace

bool TDataQuery::CanOptimizeJoins() {
  // A chain is read in the order planned; turning part of it round would
  // test a condition before all the tables it reads are read.
  if (FNoJoinOptimizations || FJoinChainPlanned) return false;
  int32_t count = 0;
  TSourceTable* candidate = FindCandidate(*this, count);
  TSourceTable* master = GetMasterSourceTable();
  return candidate != nullptr && candidate != master && count < master->GetFilteredRecordCount();
}

TSourceTable* TDataQuery::OptimizeJoins() {
  TSourceTable* master = GetMasterSourceTable();
  int32_t count = 0;
  TSourceTable* candidate = FindCandidate(*this, count);
  if (candidate != nullptr && candidate != master && count < master->GetFilteredRecordCount()) {
    // FlipJoins moves joins and list entries but leaves FJoinOrder as it was, so the orders must
    // be renumbered before CheckJoinOrders compares them.
    FlipJoins(jtInner, candidate);
    SetJoinOrders();
  }
  // The old driver is returned even when nothing was flipped; UnOptimizeJoins needs it to turn the
  // joins back.
  return master;
}

void TDataQuery::UnOptimizeJoins(TSourceTable* previous) {
  FlipJoins(jtInner, previous);
  SetJoinOrders();
}

void TDataQuery::ProcessJoins() {
  const bool plan = GetGeneratePlan();
  const TOptimizeLevel before = CalculateJoinOptimizeLevels();
  if (plan) {
    Plan("Join Ordering");
    Plan("-------------");
    Plan("");
    Plan(GetJoinsPlan());
    Plan("");
    if (!FNoJoinOptimizations) {
      Plan("Optimizer will attempt to re-order the joins to a more optimal order");
      Plan("Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to leave the joins "
           "in their declared order");
      Plan("");
    }
  }
  FLastSmallestTable.clear();
  bool tried = false;
  bool kept = false;
  // FindCandidate skips tables already tried, so after a rejection the next attempt gets the next
  // smallest one, and one attempt for each table is enough.
  for (size_t attempt = 0; attempt < FSourceTables.size(); ++attempt) {
    if (!CanOptimizeJoins()) continue;
    tried = true;
    TSourceTable* previous = OptimizeJoins();
    // Must follow the flip: it is the new driver that later attempts have to skip.
    FLastSmallestTable.push_back(GetMasterSourceTable());
    const TOptimizeLevel after = CalculateJoinOptimizeLevels();
    // A flip that costs full index service, or makes a condition read a table not yet reached, is
    // undone however few records the new driver has.
    const bool rejected = (before == olFull && after != olFull) || (before == olPartial && after == olNone) ||
                          !CheckJoinOrders();
    if (rejected) {
      UnOptimizeJoins(previous);
      continue;
    }
    kept = true;
    break;
  }
  if (!plan) return;
  if (kept) {
    Plan("Optimized Join Ordering");
    Plan("-----------------------");
    Plan("");
    Plan(GetJoinsPlan());
  } else if (!tried && FNoJoinOptimizations) {
    Plan("The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE clause");
  } else {
    // Also reached when flips were tried and each was rejected.
    Plan("The joins are already in optimal order and cannot be optimized any further");
  }
  Plan("");
}

std::string TDataQuery::GetJoinsPlan() const {
  const TSourceTable* master = GetMasterSourceTable();
  if (master == nullptr) return std::string();
  std::string text = "The driver table is the " + master->FTableName + " table (" + master->FAliasName + ")";
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->FJoins) {
      text += "\r\n\r\n";
      const TSourceTable& target = *join->FTargetTable;
      const std::string head = "The " + table->FTableName + " table (" + table->FAliasName + ") is joined to the " +
                               target.FTableName + " table (" + target.FAliasName + ") with ";
      const std::string scan = BuildExpressionLiteral(target.FJoinScanTokens.get());
      if (join->FJoinType == jtNone && !join->GetJoinTokens()) {
        text += head + "a CARTESIAN JOIN";
      } else if (join->GetJoinTokens()) {
        text += head + "the " + JoinTypeText(join->FJoinType) + " expression:\r\n\r\n" +
                BuildExpressionLiteral(join->GetJoinTokens());
        if (target.FJoinScanTokens) text += " AND " + scan;
      } else if (target.FJoinScanTokens) {
        text += head + "the " + JoinTypeText(join->FJoinType) + " expression:\r\n\r\n" + scan;
      }
    }
  }
  return text;
}

}  // namespace nuxtor
