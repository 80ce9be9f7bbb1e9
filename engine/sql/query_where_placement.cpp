// Placing WHERE conditions at execution: each condition becomes a filter on
// its table, index-served ones before the joins are planned; an unserved
// one stays a filter only while it costs no more than what is placed so
// far, and is otherwise tested row by row; conditions on the target of a
// left outer join are always tested row by row, since filtering the target
// would turn missing partners into missing rows. Also the reading of
// candidate rows through the first source table.
#include <memory>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/filter_description.h"
#include "engine/sql/filter_preparation.h"
#include "engine/sql/source_table.h"
#include "engine/sql/source_table_filter.h"
#include "engine/storage/type_names.h"

namespace nuxtor {

namespace {

// Records a filter covers: its key range when an index serves it, else
// every record of the table. A range set here stays: the filter is placed
// on the table next, and its reading selects the same range.
int32_t EstimateRows(TSourceTable& table, TSourceTableFilter& filter) {
  TDataCursor& cursor = *table.FDataCursor;
  const int32_t pos = filter.RangeIndexPos();
  if (pos < 0) return cursor.GetRecordCount();
  const uint8_t previous = cursor.GetIndexPos();
  if (table.UseFilterRange(filter)) return cursor.GetRecordCount();
  if (cursor.GetRangeInEffect()) cursor.ResetRange();
  const int32_t rows = cursor.GetRecordCount();
  if (cursor.GetIndexPos() != previous) cursor.InternalSetIndexPos(previous);
  return rows;
}

bool EvaluateCondition(TDataQuery& query, TExpToken* condition) {
  if (condition == nullptr) return true;
  EvaluateExpressionToken(condition, nullptr, &query, TDataQuery::EvaluateExpressionFieldData,
                          static_cast<uint32_t>(query.FLocaleID));
  return !condition->IsNull && expression_values::ReadWordValue(*condition) != 0;
}

}  // namespace

void TDataQuery::ResetAllSourceFilters() {
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->FJoins) {
      join->FreeJoinFilterHandle();
      join->FScanTokensGenerated = false;
    }
  }
  for (const auto& table : FSourceTables) {
    table->ClearFilters();
    table->FEndOfTable = false;
  }
  FWhereFilters.clear();
  FSubSelectFilterHandle = nullptr;
}

void TDataQuery::RefreshSourceTables() {
  const bool plan = GetGeneratePlan();
  if (plan) {
    Plan("Tables Involved");
    Plan("---------------");
    Plan("");
  }
  for (const auto& table : FSourceTables) {
    TDataCursor& cursor = *table->FDataCursor;
    cursor.Refresh();
    if (plan)
      Plan(table->FTableName + " (" + table->FAliasName + ") table opened " +
           (cursor.GetExclusive() ? "exclusive" : "shared") + ", has " + std::to_string(cursor.GetRecordCount()) +
           " rows");
  }
  if (plan) Plan("");
  for (const auto& table : FExtraTables) {
    if (table->FDataCursor == nullptr) ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    table->FDataCursor->Refresh();
  }
}

void TDataQuery::GenerateWherePlan() {
  if (!GetGeneratePlan()) return;
  Plan("WHERE Clause Execution");
  Plan("----------------------");
  Plan("");
  if (ContainsTextSearch(FWhereExpressionTokens.get())) {
    Plan("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any I/O costs");
    Plan("");
  }
  if (ContainsNots(FWhereExpressionTokens.get())) {
    Plan("NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to the need "
         "for an additional record scan to remove deleted records");
    Plan("");
  }
}

void TDataQuery::EvaluateWhereExpression(bool before_joins) {
  struct Walk {
    TDataQuery& query;
    bool before;
    void Place(TExpToken* token, const std::string& aliases) {
      TSourceTable* table = query.FindSourceTable(aliases);
      if (table == nullptr)
        query.ExecuteError("Internal error: table correlation name " + aliases +
                           " referenced in WHERE clause is not defined in the FROM clause");
      query.BuildWhereFilter(before, token, table);
    }
    void operator()(TExpToken* token) {
      if (token == nullptr) return;
      std::string aliases;
      switch (token->TokenType) {
        case etUNARY:
        case etBINARY:
        case etCOMPARE:
          if (query.ContainsMultipleDataSources(aliases, token)) {
            (*this)(token->LeftExpToken);
            (*this)(token->RightExpToken);
            return;
          }
          Place(token, aliases);
          return;
        case etEXTBINARY:
          if (query.ContainsMultipleDataSources(aliases, token)) query.ExecuteError("Internal error: table filter error");
          Place(token, aliases);
          return;
        default:
          return;
      }
    }
  };
  Walk{*this, before_joins}(FWhereExpressionTokens.get());
}

void TDataQuery::BuildWhereFilter(bool before_joins, TExpToken* condition, TSourceTable* table) {
  const bool plan = GetGeneratePlan();
  auto filter = std::make_unique<TSourceTableFilter>(
      table, BuildNextFilterExpression(condition, this, EvaluateExpressionFieldData,
                                       static_cast<uint32_t>(FLocaleID), false, true));
  const TOptimizeLevel level = filter->Level();
  // The texts are for the plan only: a statement run without one spends
  // nothing on them.
  const std::string literal = plan ? BuildExpressionLiteral(condition) : std::string();
  const std::string table_text = plan ? table->FTableName + " table (" + table->FAliasName + ")" : std::string();

  const auto place = [&]() {
    // Placement weighs the records the filter's range holds; the plan
    // reports the cursor optimiser's estimate, as a filter of the table
    // would have it, worked out only when a plan is wanted.
    const int32_t rows = EstimateRows(*table, *filter);
    FTotalWhereCost += static_cast<int64_t>(rows) * table->FDataCursor->GetRecordSize();
    FWhereCostSet = true;
    if (plan) {
      TExpressionServices::TFilterNode description;
      DescribeFilterTree(filter->Tokens(), description);
      const TDataCursor::TFilterEstimate estimate = table->FDataCursor->EstimateFilter(description, true);
      Plan("The expression:");
      Plan("");
      Plan(literal);
      Plan("");
      Plan(std::string(estimate.Rewritten ? "has been rewritten and is " : "is ") + GetOptimizeLevelText(level) +
           ", covers " + std::to_string(estimate.Count) + " rows or index keys, costs " +
           std::to_string(estimate.Cost) + " bytes, and will be applied to the " + table_text +
           " before any joins");
      Plan("");
    }
    table->AddFilter(filter.get());
    FWhereFilters.push_back(std::move(filter));
  };
  const auto to_temp_scan = [&](const auto& why) {
    AddTempScanTokens(CopyExpressionTokens(condition));
    if (plan) {
      Plan("The expression:");
      Plan("");
      Plan(literal);
      Plan("");
      Plan(why());
      Plan("");
    }
  };
  const auto outer_text = [&]() {
    return "will be applied to each candidate row in the result set as the result set is generated due to the " +
           table_text + " being the target of an OUTER join";
  };
  const auto row_text = [&]() {
    return std::string("is ") + GetOptimizeLevelText(level) + " and will be applied to each candidate row in the " +
           table_text + " as the result set is generated";
  };

  if (FLiveResult || FSimpleFunctionResult) {
    place();
    return;
  }
  const bool outer_target = FJoinedResult && IsTargetOfOuterJoin(jtLeftOuter, table);
  if (level != olNone) {
    if (!before_joins) return;
    if (outer_target) {
      to_temp_scan(outer_text);
      return;
    }
    place();
    return;
  }
  if (before_joins) return;
  if (!FJoinedResult) {
    to_temp_scan(row_text);
    return;
  }
  if (outer_target) {
    to_temp_scan(outer_text);
    return;
  }
  const int64_t cost = static_cast<int64_t>(EstimateRows(*table, *filter)) * table->FDataCursor->GetRecordSize();
  if (FWhereCostSet && cost > FTotalWhereCost) {
    to_temp_scan(row_text);
    return;
  }
  place();
}

void TDataQuery::PlaceFilters() {
  FWhereCostSet = false;
  FTotalWhereCost = 0;
  ResetAllSourceFilters();
  FTempScanExpressionTokens.reset();
  FHasTempScanExpressions = false;
  RefreshSourceTables();
  if (FLiveResult) {
    if (FWhereExpressionTokens) {
      GenerateWherePlan();
      EvaluateWhereExpression(false);
    }
    return;
  }
  if (FWhereExpressionTokens) {
    GenerateWherePlan();
    EvaluateWhereExpression(true);
  }
  if (FJoinedResult && !FOrderByExistingIndex) ProcessJoins();
  if (FWhereExpressionTokens) EvaluateWhereExpression(false);
}

bool TDataQuery::EvaluateScanExpression() { return EvaluateCondition(*this, FScanExpressionTokens.get()); }

bool TDataQuery::EvaluateTempScanExpression() { return EvaluateCondition(*this, FTempScanExpressionTokens.get()); }

bool TDataQuery::FirstRecordRead() {
  // A scan condition without columns is the same for every row.
  if (FScanExpressionTokens && !ContainsFields(FScanExpressionTokens.get()) && !EvaluateScanExpression()) return false;
  if (FTempScanExpressionTokens && !ContainsFields(FTempScanExpressionTokens.get()) && !EvaluateTempScanExpression())
    return false;
  TSourceTable* master = GetMasterSourceTable();
  return master != nullptr && master->FirstRecordRead(jtNone);
}

bool TDataQuery::LastRecordRead() {
  TSourceTable* master = GetMasterSourceTable();
  return master != nullptr && master->LastRecordRead(jtNone);
}

bool TDataQuery::NextRecordRead() {
  TSourceTable* master = GetMasterSourceTable();
  return master != nullptr && master->NextRecordRead();
}

bool TDataQuery::PriorRecordRead() {
  TSourceTable* master = GetMasterSourceTable();
  return master != nullptr && master->PriorRecordRead();
}

}  // namespace nuxtor
