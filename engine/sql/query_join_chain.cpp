// Inner joins planned as one chain. When every join of a statement is an
// inner one (tables listed in FROM, JOIN and INNER JOIN), the tables are
// read in one nested-loop order and each condition between tables is
// tested at the first table of that order by which all its tables are
// read. The answer then depends on no declared order: a table joined to
// two earlier ones, or a ring of conditions, is read the same way as a
// plain chain. The order puts first the table with the fewest rows it is
// expected to yield, then always a table tied to those already read by an
// equality (one an index of that table serves first), then by another
// condition, then the rest; of the drivers that yield about the fewest
// rows, the one whose order is expected to test the fewest records is
// taken. NOJOINOPTIMIZE keeps the declared order.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"

namespace nuxtor {

namespace {

// One condition of the WHERE clause (or of an ON) and the tables it reads.
struct TChainCondition {
  TExpToken* token = nullptr;  // owned until placed
  std::set<TSourceTable*> tables;
  bool sub_select = false;  // holds an IN (SELECT ...): tested on whole rows
  // A column of one table compared with a column of another of the same
  // type: a join filter serves it through the later table's indexes.
  bool served = false;
  bool equality = false;
  std::set<TSourceTable*> indexed;  // tables whose side of the equality an index serves
};

void ChainCollectTables(TDataQuery& query, const TExpToken* token, TChainCondition& condition) {
  if (token == nullptr) return;
  if (token->TokenType == etEXTBINARY && (token->TokenOperator == eoSUBIN || token->TokenOperator == eoNOTSUBIN))
    condition.sub_select = true;
  if (token->TokenType == etFIELD) {
    if (token->SourceObject != nullptr && token->SourceObject != &query) {
      condition.sub_select = true;
    } else if (token->DataSource != nullptr) {
      condition.tables.insert(static_cast<TSourceTable*>(token->DataSource));
    }
  }
  ChainCollectTables(query, token->LeftExpToken, condition);
  ChainCollectTables(query, token->RightExpToken, condition);
  for (const TExpToken* argument : token->ArgumentExpTokens) ChainCollectTables(query, argument, condition);
}

bool ChainPlainField(const TExpToken* token) {
  return token != nullptr && token->TokenType == etFIELD && token->DataSource != nullptr && token->FieldName != "*";
}

// Splits an AND tree into its conditions; the AND nodes themselves go.
void ChainSplit(TExpToken* token, std::vector<TExpToken*>& out) {
  if (token == nullptr) return;
  if (token->TokenType == etBINARY && token->TokenOperator == eoAND) {
    TExpToken* left = token->LeftExpToken;
    TExpToken* right = token->RightExpToken;
    token->LeftExpToken = nullptr;
    token->RightExpToken = nullptr;
    delete token;
    ChainSplit(left, out);
    ChainSplit(right, out);
    return;
  }
  token->UpperExpToken = nullptr;
  out.push_back(token);
}

bool ChainIndexServes(TSourceTable& table, uint16_t field_number) {
  if (table.FDataCursor == nullptr) return false;
  uint8_t position = 0;
  return table.FDataCursor->IndexAvailableForFields(1, &field_number, false, false, position);
}

}  // namespace

bool TDataQuery::CanPlanJoinChain() const {
  if (FSourceTables.size() < 2) return false;
  for (const auto& expression : FJoinExpressions)
    if (expression->FJoinType != jtInner) return false;
  return true;
}

void TDataQuery::PlanJoinChain() {
  std::vector<TExpToken*> tokens;
  // ON conditions of inner joins mean what they would in WHERE; they are
  // checked as JOIN clauses all the same.
  for (auto& expression : FJoinExpressions) {
    TExpToken* condition = expression->FJoinTokens.get();
    TSourceTable* target = expression->FTargetTable;
    if (condition == nullptr || target == nullptr) continue;
    CheckJoinExpression(condition, target, true);
    ChainSplit(expression->FJoinTokens.release(), tokens);
  }
  if (FWhereExpressionTokens) {
    VerifyWhereExpression(true);
    ChainSplit(FWhereExpressionTokens.release(), tokens);
    FHasWhereExpression = false;
  }

  std::vector<TChainCondition> conditions;
  for (TExpToken* token : tokens) {
    TChainCondition condition;
    condition.token = token;
    ChainCollectTables(*this, token, condition);
    if (condition.tables.size() == 2 && !condition.sub_select && token->TokenType == etBINARY &&
        IsCompareOperator(token->TokenOperator) && ChainPlainField(token->LeftExpToken) &&
        ChainPlainField(token->RightExpToken) && token->LeftExpToken->DataType == token->RightExpToken->DataType &&
        token->LeftExpToken->DataType != kFieldTypeBlob) {
      condition.served = true;
      condition.equality = token->TokenOperator == eoEQ;
    }
    conditions.push_back(condition);
  }

  // Rows each table is expected to yield: its records, less for each
  // condition on it alone.
  std::vector<TSourceTable*> remaining;
  for (const auto& table : FSourceTables) remaining.push_back(table.get());
  const auto expected_rows = [&](TSourceTable* table) {
    double rows = std::max(1, table->FDataCursor->GetRecordCount());
    for (const TChainCondition& condition : conditions) {
      if (condition.sub_select || condition.tables.size() != 1 || *condition.tables.begin() != table) continue;
      const bool equality = condition.token->TokenOperator == eoEQ;
      rows *= equality ? 0.1 : 0.3;
    }
    return std::max(rows, 1.0);
  };
  std::vector<double> expected;
  for (TSourceTable* table : remaining) expected.push_back(expected_rows(table));

  // Whether an index of its table serves each side of an equality, asked once.
  for (TChainCondition& condition : conditions) {
    if (!condition.served || !condition.equality) continue;
    for (const TExpToken* side : {condition.token->LeftExpToken, condition.token->RightExpToken}) {
      auto* table = static_cast<TSourceTable*>(side->DataSource);
      if (ChainIndexServes(*table, side->FieldNumber)) condition.indexed.insert(table);
    }
  }
  // How a table ties to those read before it: 3 an equality an index of
  // it serves, 2 another equality, 1 any other condition, 0 none.
  const auto rank_of = [&](TSourceTable* table, const std::set<TSourceTable*>& placed) {
    int rank = 0;
    for (const TChainCondition& condition : conditions) {
      if (condition.sub_select || condition.tables.count(table) == 0 || condition.tables.size() < 2) continue;
      const bool ready = std::all_of(condition.tables.begin(), condition.tables.end(),
                                     [&](TSourceTable* t) { return t == table || placed.count(t) != 0; });
      if (!ready) continue;
      rank = std::max(rank, condition.served && condition.equality ? (condition.indexed.count(table) ? 3 : 2) : 1);
    }
    return rank;
  };
  // The order that starts at `first`, and the work it is expected to take:
  // for each table, the rows so far times the records it tests for each.
  const auto order_from = [&](size_t first, double& cost) {
    std::vector<TSourceTable*> order{remaining[first]};
    std::set<TSourceTable*> placed{remaining[first]};
    double rows = expected[first];
    cost = rows;
    while (order.size() < remaining.size()) {
      size_t best = remaining.size();
      int best_rank = -1;
      for (size_t i = 0; i < remaining.size(); ++i) {
        if (placed.count(remaining[i]) != 0) continue;
        const int rank = rank_of(remaining[i], placed);
        if (rank > best_rank || (rank == best_rank && expected[i] < expected[best])) {
          best = i;
          best_rank = rank;
        }
      }
      cost += rows * (best_rank == 3 ? 1.0 : expected[best]);
      if (best_rank < 2) rows = std::max(1.0, rows * expected[best] * (best_rank == 1 ? 0.3 : 1.0));
      order.push_back(remaining[best]);
      placed.insert(remaining[best]);
    }
    return order;
  };
  std::vector<TSourceTable*> order;
  const bool changes = FQueryType == kStatementUpdate || FQueryType == kStatementDelete;
  double cost = 0;
  if (FNoJoinOptimizations) {
    order = remaining;  // read as declared
  } else if (changes) {
    order = order_from(0, cost);  // the table whose rows change drives
  } else {
    // Drivers among the tables expected to yield the fewest rows; the
    // first of the cheapest orders is kept.
    const double fewest = *std::min_element(expected.begin(), expected.end());
    double best_cost = 0;
    int tried = 0;
    for (size_t i = 0; i < remaining.size() && tried < 16; ++i) {
      if (expected[i] > 2 * fewest) continue;
      ++tried;
      std::vector<TSourceTable*> candidate = order_from(i, cost);
      if (order.empty() || cost < best_cost) {
        order = std::move(candidate);
        best_cost = cost;
      }
    }
  }

  // The list takes the reading order; each table's one join leads to the next.
  for (auto& table : FSourceTables) {
    table->FJoins.clear();
    table.release();
  }
  FSourceTables.clear();
  for (TSourceTable* table : order) FSourceTables.emplace_back(table);
  SetJoinOrders();

  std::vector<TExpToken*> join_tokens(order.size(), nullptr);
  for (TChainCondition& condition : conditions) {
    TExpToken* token = condition.token;
    if (condition.sub_select) {
      AddScanTokens(token);
      continue;
    }
    if (condition.tables.size() < 2) {
      AddWhereExpressionTokens(token);
      continue;
    }
    TSourceTable* last = *std::max_element(condition.tables.begin(), condition.tables.end(),
                                           [](TSourceTable* a, TSourceTable* b) { return a->FJoinOrder < b->FJoinOrder; });
    if (!condition.served) {
      last->AddJoinScanTokens(token);
      continue;
    }
    // The later table's column goes to the right, as join filters take it.
    if (static_cast<TSourceTable*>(token->LeftExpToken->DataSource) == last) ReverseBinaryTokenOperator(token);
    AddTokens(join_tokens[last->FJoinOrder - 1u], token);
  }
  for (size_t i = 1; i < order.size(); ++i) {
    TExpToken* token = join_tokens[i];
    if (token != nullptr) token->UpperExpToken = nullptr;
    order[i - 1]->AddJoin(token != nullptr ? jtInner : jtNone, token, order[i]);
  }
  FJoinedResult = true;
  FJoinChainPlanned = true;
}

}  // namespace nuxtor
