// Join planning: the forest of joins hanging from the driver table. Default
// (cartesian) joins follow the FROM list, JOIN ... ON clauses attach their
// conditions, right outer joins are turned round, WHERE comparisons between
// two tables become inner joins where the rules allow, and what no single
// table can test goes to the scan expression. Every climb through join
// parents is bounded by the number of source tables, so a loop in the
// forest is reported, never followed for ever.
#include <algorithm>
#include <set>
#include <string>

#include "engine/sql/data_query.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

const char kJoinOptimizationError[] = "Internal error: join optimization error";

// Answers null when the operand holds no field or its field is not yet bound to a table, so
// callers test the result before using it.
TSourceTable* FieldTable(TExpToken* side) {
  TExpToken* field = GetFieldToken(side);
  return field ? static_cast<TSourceTable*>(field->DataSource) : nullptr;
}

}  // namespace

// Finds where an error in an expression should point. An operand can stand before its operator in
// the text, so the whole tree is searched: for a comparison whose operator is at column 12 and
// whose left field is at column 8 of the same line, the field is returned.
TExpToken* FirstPositionToken(TExpToken* tree) {
  if (tree == nullptr) return nullptr;
  TExpToken* first = tree->Line > 0 ? tree : nullptr;
  const auto consider = [&](TExpToken* child) {
    TExpToken* candidate = FirstPositionToken(child);
    if (candidate == nullptr) return;
    if (first == nullptr || candidate->Line < first->Line ||
        (candidate->Line == first->Line && candidate->Column < first->Column))
      first = candidate;
  };
  consider(tree->LeftExpToken);
  consider(tree->RightExpToken);
  for (TExpToken* argument : tree->ArgumentExpTokens) consider(argument);
  return first != nullptr ? first : tree;
}

// ---- Default joins and JOIN clauses ---------------------------------------------------

void TDataQuery::SetupDefaultJoins() {
  // Tables A, B and C give A to B and B to C. Writing the test as i + 1 < size keeps it right for
  // an empty list, where size - 1 would wrap round.
  for (size_t i = 0; i + 1 < FSourceTables.size(); ++i)
    FSourceTables[i]->AddJoin(jtNone, nullptr, FSourceTables[i + 1].get());
}

// Returns the table the join should hang from, and may turn comparisons in the condition round on
// the way. The order test below reads the source without another null check, so it relies on
// GeneralError not returning.
TSourceTable* TDataQuery::CheckJoinExpression(TExpToken* condition, TSourceTable* target, bool allow_unknown_types) {
  TExpressionVerifier& verifier = Verifier();
  VerifyJoinExpression(condition, allow_unknown_types);
  TSourceTable* source = GetJoinExpressionSourceTable(condition, target);
  if (source == nullptr)
    verifier.GeneralError(FirstPositionToken(condition), "JOIN clause expression for table " + target->FAliasName + " is invalid");
  // The source must come strictly before the target, while the condition's fields may belong to
  // the target itself or to earlier tables. With a target of order 3, a source of order 3 is
  // refused and so is a field of a table of order 4.
  if (source->FJoinOrder >= target->FJoinOrder || !CheckFieldsJoinOrder(condition, target->FJoinOrder))
    verifier.GeneralError(FirstPositionToken(condition),
                          "Table correlation name " + source->FAliasName + " in JOIN clause expression is invalid");
  return source;
}

void TDataQuery::SetupJoinExpressions(bool allow_unknown_types) {
  for (auto& expression : FJoinExpressions) {
    TExpToken* condition = expression->FJoinTokens.get();
    TSourceTable* target = expression->FTargetTable;
    if (condition == nullptr || target == nullptr) continue;
    // The condition is still owned by the expression while it is checked; it is released to the
    // join only afterwards, so an error raised here does not leak it.
    TSourceTable* source = CheckJoinExpression(condition, target, allow_unknown_types);
    source->AddJoin(expression->FJoinType, expression->FJoinTokens.release(), target);
  }
}

// Looks for a table other than the target that the condition ties to it, and answers null when
// there is none. Comparisons found on the way are put with the source's column on the left.
TSourceTable* TDataQuery::GetJoinExpressionSourceTable(TExpToken* condition, TSourceTable* target) {
  if (condition == nullptr) return nullptr;
  if (condition->TokenOperator == eoAND || condition->TokenOperator == eoOR) {
    TSourceTable* left = GetJoinExpressionSourceTable(condition->LeftExpToken, target);
    TSourceTable* right = GetJoinExpressionSourceTable(condition->RightExpToken, target);
    // The join must hang from the last table it needs, because earlier ones have been read by
    // then. A condition tying the target to tables of orders 1 and 2 hangs from the table of order
    // 2.
    if (left != nullptr && right != nullptr) return left->FJoinOrder > right->FJoinOrder ? left : right;
    return left != nullptr ? left : right;
  }
  if (IsComparison(condition)) {
    const bool left_fields = ContainsFieldTokens(condition->LeftExpToken);
    const bool right_fields = ContainsFieldTokens(condition->RightExpToken);
    if (left_fields && right_fields) {
      TSourceTable* left = FieldTable(condition->LeftExpToken);
      TSourceTable* right = FieldTable(condition->RightExpToken);
      // If neither side is the target's, the left table is still the answer; the order check in
      // CheckJoinExpression then covers the other fields.
      if (left != nullptr && left != target) return left;
      if (right == nullptr || right == target) return nullptr;
      // The target's column goes to the right.
      ReverseBinaryTokenOperator(condition);
      return right;
    }
    // A side without fields cannot name a source, so the search goes into the other one. For T.a =
    // 5 it ends at a plain field and answers null, which an AND above tolerates if its other
    // branch finds a source.
    if (left_fields) return GetJoinExpressionSourceTable(condition->LeftExpToken, target);
    if (right_fields) return GetJoinExpressionSourceTable(condition->RightExpToken, target);
    return nullptr;
  }
  if (condition->TokenType == etUNARY) return GetJoinExpressionSourceTable(condition->LeftExpToken, target);
  // A function or extended operator ties two tables only through two arguments with fields. The
  // first argument must have one, and the next argument that has fields settles the answer; those
  // after it are not looked at.
  if ((condition->TokenType == etEXTBINARY || condition->TokenType == etFUNC) && condition->ArgumentCount() >= 2 &&
      ContainsFieldTokens(condition->GetArgumentExpToken(0))) {
    TSourceTable* first = FieldTable(condition->GetArgumentExpToken(0));
    for (int32_t i = 1; i < condition->ArgumentCount(); ++i) {
      TExpToken* argument = condition->GetArgumentExpToken(i);
      if (!ContainsFieldTokens(argument)) continue;
      if (first != nullptr && first != target) return first;
      TSourceTable* table = FieldTable(argument);
      if (table != target) return table;
      return nullptr;
    }
  }
  return nullptr;
}

// Tests that the fields of a condition can be read once the table of the given order has been
// reached. It also binds each field again by alias and name, so calling it changes the tokens. It
// stops at the first failure, leaving later fields with their earlier binding.
bool TDataQuery::CheckFieldsJoinOrder(TExpToken* condition, uint16_t join_order) {
  if (condition == nullptr) return true;
  switch (condition->TokenType) {
    case etCONST:
      return true;
    case etFIELD: {
      auto* owner = static_cast<TDataQuery*>(condition->SourceObject);
      // Fields of another query that is a sub-select without a live result have no place in this
      // query's join order, so they pass unbound.
      if (owner != nullptr && owner != this && owner->FSubSelectType == stSubSelect && !owner->FLiveResult) return true;
      uint16_t number = 0;
      TSourceTable* table = FindSourceTableForField(condition->SourceAlias, condition->FieldName, number, false);
      if (table == nullptr) return false;
      condition->SourceAlias = table->FAliasName;
      condition->FieldNumber = number;
      condition->DataSource = table;
      // Equality is allowed because the target's own columns are available when its join condition
      // is tested.
      return table->FJoinOrder <= join_order;
    }
    default:
      if (!CheckFieldsJoinOrder(condition->LeftExpToken, join_order)) return false;
      if (!CheckFieldsJoinOrder(condition->RightExpToken, join_order)) return false;
      for (TExpToken* argument : condition->ArgumentExpTokens)
        if (!CheckFieldsJoinOrder(argument, join_order)) return false;
      return true;
  }
}

// Compares against the current FJoinOrder values, so SetJoinOrders must have run after a change to
// the list. ProcessJoins takes a false answer as a reason to undo its flip.
bool TDataQuery::CheckJoinOrders() {
  for (const auto& table : FSourceTables)
    for (const auto& join : table->FJoins)
      if (join->GetJoinTokens() && !CheckFieldsJoinOrder(join->GetJoinTokens(), join->FTargetTable->FJoinOrder))
        return false;
  return true;
}

// ---- Parents, drivers and paths ------------------------------------------------------------

TSourceTable* TDataQuery::GetParentTable(TJoinType join_type, const TSourceTable* table) const {
  // The join type must match exactly, so a caller that accepts several kinds of parent asks once
  // for each. If more than one source matches, the first in list order is returned.
  for (const auto& source : FSourceTables)
    for (const auto& join : source->FJoins)
      if (join->FJoinType == join_type && join->FTargetTable == table) return source.get();
  return nullptr;
}

bool TDataQuery::IsTargetOfInnerJoin(const TSourceTable* table) const { return GetParentTable(jtInner, table) != nullptr; }

// A table inner-joined below an outer target counts as well: with A left outer joined to B and B
// inner joined to C, asking about C climbs to B and finds the outer join there.
bool TDataQuery::IsTargetOfOuterJoin(TJoinType join_type, const TSourceTable* table) const {
  const TSourceTable* current = table;
  for (size_t steps = 0; current != nullptr; ++steps) {
    // Without a loop the climb cannot take more steps than there are tables.
    if (steps > FSourceTables.size()) ExecuteError(kJoinOptimizationError);
    if (GetParentTable(join_type, current) != nullptr) return true;
    current = GetParentTable(jtInner, current);
  }
  return false;
}

// Passing a join as left_out asks whether some other join reaches the table too. Cartesian joins
// do not count, as they carry no condition.
bool TDataQuery::IsTargetOfJoin(const TJoin* left_out, const TSourceTable* table) const {
  for (const auto& source : FSourceTables)
    for (const auto& join : source->FJoins)
      if (join.get() != left_out && join->FJoinType != jtNone && join->FTargetTable == table) return true;
  return false;
}

// Climbs to the head of the table's tree, trying an inner parent first, then a left outer and then
// a right outer one. Cartesian joins are not followed, so a table reached only through one is its
// own driver.
TSourceTable* TDataQuery::GetDriverTable(TSourceTable* table) const {
  TSourceTable* current = table;
  for (size_t steps = 0;; ++steps) {
    if (steps > FSourceTables.size()) ExecuteError(kJoinOptimizationError);
    TSourceTable* parent = GetParentTable(jtInner, current);
    if (parent == nullptr) parent = GetParentTable(jtLeftOuter, current);
    if (parent == nullptr) parent = GetParentTable(jtRightOuter, current);
    if (parent == nullptr) return current;
    current = parent;
  }
}

// Follows joins from source to target, leaving out cartesian ones. The set of tables seen ends the
// walk even if the joins form a loop. Start equal to end is true only when a join leads back to
// it.
bool TDataQuery::ValidPathExists(const TSourceTable* start, const TSourceTable* end) const {
  std::set<const TSourceTable*> seen;
  std::vector<const TSourceTable*> pending{start};
  while (!pending.empty()) {
    const TSourceTable* table = pending.back();
    pending.pop_back();
    if (!seen.insert(table).second) continue;
    for (const auto& join : table->FJoins) {
      if (join->FJoinType == jtNone) continue;
      if (join->FTargetTable == end) return true;
      pending.push_back(join->FTargetTable);
    }
  }
  return false;
}

// ---- Re-hanging joins -------------------------------------------------------------------------

void TDataQuery::FlipJoins(TJoinType join_type, TSourceTable* table) {
  // Each level climbs one parent; more levels than tables means a loop.
  struct Flip {
    TDataQuery& query;
    // The parent is turned round before the child, so the joins are reversed from the head down.
    // For A to B to C with C asked for, A to B becomes B to A, then B to C becomes C to B, and the
    // list A, B, C goes through B, A, C to C, B, A.
    void operator()(TJoinType type, TSourceTable* child, size_t depth) {
      if (depth > query.FSourceTables.size()) query.ExecuteError(kJoinOptimizationError);
      TSourceTable* parent = query.GetParentTable(type, child);
      // A table can lie below a right outer target through inner joins, the same way
      // IsTargetOfOuterJoin finds it, so the climb has to pass those joins.
      if (parent == nullptr && type == jtRightOuter) parent = query.GetParentTable(jtInner, child);
      // Cartesian joins are turned round too, so that the climb does not stop at the head of the
      // conditioned part.
      if (parent == nullptr) parent = query.GetParentTable(jtNone, child);
      if (parent == nullptr) return;
      (*this)(type, parent, depth + 1);
      auto& joins = parent->FJoins;
      const auto it = std::find_if(joins.begin(), joins.end(),
                                   [&](const std::unique_ptr<TJoin>& join) { return join->FTargetTable == child; });
      if (it == joins.end()) query.ExecuteError(kJoinOptimizationError);
      // Counted before the erase, so it tells whether the parent keeps other joins. In that case
      // the child is moved ahead of the parent instead of swapping places with it.
      const bool parent_had_more = joins.size() > 1;
      // Ownership is taken out first, as erasing the entry would otherwise destroy the join.
      std::unique_ptr<TJoin> join = std::move(*it);
      joins.erase(it);
      join->FSourceTable = child;
      join->FTargetTable = parent;
      join->FlipJoinTokens();
      // With source and target exchanged, the side whose rows are all kept is now on the left.
      if (join->FJoinType == jtRightOuter) join->FJoinType = jtLeftOuter;
      const int32_t position = child->GetJoinPosition(join.get());
      child->FJoins.insert(child->FJoins.begin() + position, std::move(join));
      query.FlipJoin(parent, child, parent_had_more);
      if (parent_had_more) {
        // The child's other targets follow it ahead of the parent. If P joins C and X, and C joins
        // D, the list P, C, D, X becomes C, P, D, X and then C, D, P, X. The targets are gathered
        // first, apart from the join just inserted.
        std::vector<TSourceTable*> others;
        for (const auto& other : child->FJoins)
          if (other->FTargetTable != parent) others.push_back(other->FTargetTable);
        for (TSourceTable* other : others) query.FlipJoin(parent, other, true);
      }
    }
  };
  Flip{*this}(join_type, table, 0);
}

// Changes only positions in the list; the joins and FJoinOrder stay as they are, so SetJoinOrders
// has to follow once all moves are done. Without move the two tables change places, otherwise the
// child is taken out and put in at the parent's position.
void TDataQuery::FlipJoin(TSourceTable* parent, TSourceTable* child, bool move) {
  const auto index_of = [&](const TSourceTable* table) {
    for (size_t i = 0; i < FSourceTables.size(); ++i)
      if (FSourceTables[i].get() == table) return static_cast<int64_t>(i);
    return int64_t{-1};
  };
  const int64_t parent_index = index_of(parent);
  const int64_t child_index = index_of(child);
  if (parent_index < 0 || child_index < 0) ExecuteError(kJoinOptimizationError);
  if (!move) {
    std::swap(FSourceTables[static_cast<size_t>(parent_index)], FSourceTables[static_cast<size_t>(child_index)]);
    return;
  }
  std::unique_ptr<TSourceTable> moving = std::move(FSourceTables[static_cast<size_t>(child_index)]);
  FSourceTables.erase(FSourceTables.begin() + child_index);
  // When the child stood after the parent, the erase leaves the parent's index valid and the child
  // lands right before it: parent at 1 and child at 3 turn A, P, X, C into A, C, P, X.
  const int64_t at = std::min<int64_t>(parent_index, static_cast<int64_t>(FSourceTables.size()));
  FSourceTables.insert(FSourceTables.begin() + at, std::move(moving));
}

void TDataQuery::FlipRightOuterJoins() {
  // Each pass turns round one target and starts the search again, because the flip changes the
  // list being walked.
  for (size_t pass = 0;; ++pass) {
    if (pass > FSourceTables.size()) ExecuteError(kJoinOptimizationError);
    TSourceTable* found = nullptr;
    for (const auto& table : FSourceTables) {
      if (IsTargetOfOuterJoin(jtRightOuter, table.get())) {
        found = table.get();
        break;
      }
    }
    if (found == nullptr) return;
    // The flip would make another table the driver, but the table whose rows are changed must stay
    // at the head, so the statement is refused.
    if ((FQueryType == kStatementUpdate || FQueryType == kStatementDelete) &&
        GetDriverTable(found) == GetMasterSourceTable())
      Verifier().GeneralError(found->FLine, found->FColumn,
                              found->FTableName + " table cannot be the target of a RIGHT OUTER JOIN");
    FlipJoins(jtRightOuter, found);
    SetJoinOrders();
  }
}

// ---- Join orders ------------------------------------------------------------------------------

void TDataQuery::SortJoinOrders() {
  // Equal orders keep their declared order.
  std::stable_sort(FSourceTables.begin(), FSourceTables.end(),
                   [](const std::unique_ptr<TSourceTable>& a, const std::unique_ptr<TSourceTable>& b) {
                     // JoinRules can give a table a new order without moving it in the list;
                     // sorting brings the list back in line with the numbers.
                     return a->FJoinOrder < b->FJoinOrder;
                   });
}

void TDataQuery::SetJoinOrders() {
  // Orders start at 1, so the first table of the list, the driver, has order 1, a value tested
  // elsewhere.
  for (size_t i = 0; i < FSourceTables.size(); ++i) FSourceTables[i]->FJoinOrder = static_cast<uint16_t>(i + 1);
}

void TDataQuery::VerifyJoins(bool allow_unknown_types) {
  for (const auto& table : FSourceTables) table->VerifyJoins(allow_unknown_types);
}

void TDataQuery::ReduceJoins() {
  for (const auto& table : FSourceTables) table->ReduceJoins();
}

void TDataQuery::ReduceDefaultJoins() {
  for (const auto& table : FSourceTables) {
    auto& joins = table->FJoins;
    // Walking from the back lets an entry be erased without shifting those still to be visited.
    for (size_t i = joins.size(); i-- > 0;) {
      TJoin* join = joins[i].get();
      // If another join with a condition reaches the same target, a cartesian join to it is
      // redundant and goes. If this join is itself not cartesian, the table would have two
      // parents, which the nested reading order cannot serve, so it is an error.
      if (IsTargetOfJoin(join, join->FTargetTable)) {
        if (join->FJoinType != jtNone) {
          TExpToken* at = join->GetJoinTokens();
          const std::string message = "Table correlation name " + join->FTargetTable->FAliasName +
                                      " is the target of multiple join conditions in the WHERE or JOIN clause";
          if (at != nullptr) Verifier().GeneralError(FirstPositionToken(at), message);
          Verifier().GeneralError(join->FTargetTable->FLine, join->FTargetTable->FColumn, message);
        }
        joins.erase(joins.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (join->FJoinType == jtNone && join->FTargetTable->FJoinOrder == 1) {
        joins.erase(joins.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

// ---- WHERE reduction --------------------------------------------------------------------------

namespace {

// Walks the WHERE tree; each call answers whether its node left the tree.
class TWhereReducer {
 public:
  explicit TWhereReducer(TDataQuery& query) : FQuery(query) {}

  // True means the token now belongs to the scan expression or a join, or has been deleted. The
  // caller must then drop its link and neither use nor free the token. Upper links are set again
  // on the way down.
  bool Reduce(TExpToken* token, TExpToken* upper) {
    if (token == nullptr) return false;
    token->UpperExpToken = upper;
    std::string aliases;
    switch (token->TokenType) {
      case etUNARY:
        if (token->TokenOperator != eoNOT) return false;
        // With one table below the NOT the condition stays where it is; the walk underneath only
        // puts comparisons in order, such as 5 < T.a into T.a > 5.
        if (!FQuery.ContainsMultipleDataSources(aliases, token) && !FQuery.ContainsJoins(token)) {
          Reduce(token->LeftExpToken, token);
          return false;
        }
        // A NOT over several tables moves as a whole: taking single comparisons out from under it
        // would lose the negation.
        return ToScan(token);
      case etBINARY:
      case etCOMPARE: {
        const TExpOperator op = token->TokenOperator;
        // An OR over several tables cannot be split. For A.x = 1 OR B.y = 2, testing the first
        // half at A would drop rows that the second half accepts.
        if (op == eoOR && (FQuery.ContainsMultipleDataSources(aliases, token) ||
                           FQuery.ContainsJoins(token->LeftExpToken) || FQuery.ContainsJoins(token->RightExpToken)))
          return ToScan(token);
        if (op == eoAND || op == eoOR) {
          TExpToken* const left = token->LeftExpToken;
          TExpToken* const right = token->RightExpToken;
          const bool left_out = Reduce(left, token);
          // The operand has another owner now, so the link is cleared before this node can be
          // deleted or taken over.
          if (left_out) token->LeftExpToken = nullptr;
          const bool right_out = Reduce(right, token);
          if (right_out) token->RightExpToken = nullptr;
          if (left_out && right_out) {
            delete token;
            return true;
          }
          // An AND with one operand left is replaced by that operand in place, so links to the
          // node stay good. For A.x = B.x AND A.y = 5 the first comparison becomes a join and the
          // node turns into A.y = 5.
          if (left_out) TakeOver(token, right);
          if (right_out) TakeOver(token, left);
          return false;
        }
        if (!IsCompareOperator(op)) return false;
        const bool left_fields = ContainsFieldTokens(token->LeftExpToken);
        const bool right_fields = ContainsFieldTokens(token->RightExpToken);
        if (left_fields && right_fields) {
          std::string left_aliases, right_aliases;
          if (FQuery.ContainsMultipleDataSources(left_aliases, token->LeftExpToken) ||
              FQuery.ContainsMultipleDataSources(right_aliases, token->RightExpToken))
            return ToScan(token);
          // Two columns of the same table can be tested on that table alone, so the comparison
          // stays in WHERE.
          if (OSCompareFileNames(left_aliases, right_aliases) == 0) return false;
          return JoinRules(token, left_aliases, right_aliases);
        }
        if (!left_fields && !right_fields) return false;
        // The field is put on the left and the constant on the right, so later steps meet one form
        // only.
        if (right_fields) ReverseBinaryTokenOperator(token);
        if (FQuery.ContainsMultipleDataSources(aliases, token)) return ToScan(token);
        return false;
      }
      case etEXTBINARY:
      case etFUNC:
        if (FQuery.ContainsMultipleDataSources(aliases, token)) return ToScan(token);
        return false;
      default:
        return false;
    }
  }

 private:
  bool ToScan(TExpToken* token) {
    FQuery.AddScanTokens(token);
    return true;
  }

  // The comparison joins `source` to `target`, or goes to scan when its
  // right operand computes with constants.
  bool Join(TExpToken* token, TSourceTable* source, TSourceTable* target) {
    const TExpToken* right = token->RightExpToken;
    if (right != nullptr && right->TokenType != etFIELD && ContainsConstants(right)) return ToScan(token);
    source->AddJoin(jtInner, token, target);
    FQuery.FJoinedResult = true;
    return true;
  }

  // Decides which table becomes the parent, keeping to one inner parent for each table. The token
  // is turned along with the tables, so its left operand belongs to the source and its right one
  // to the target. The cases are tried in order, and later ones rely on the earlier ones having
  // failed.
  bool JoinRules(TExpToken* token, const std::string& left_alias, const std::string& right_alias) {
    TSourceTable* t1 = FQuery.FindSourceTable(left_alias);
    TSourceTable* t2 = FQuery.FindSourceTable(right_alias);
    if (t1 == nullptr || t2 == nullptr || left_alias.empty() || right_alias.empty())
      FQuery.ExecuteError("Internal error: cannot validate table correlation names involved in join");
    if (t2->FJoinOrder < t1->FJoinOrder) {
      ReverseBinaryTokenOperator(token);
      std::swap(t1, t2);
    }
    if (t1->IsJoinedTo(jtInner, t2)) return Join(token, t1, t2);
    // A WHERE comparison must see the rows the outer join has filled with nulls. As part of the
    // join condition it would let through unmatched rows that WHERE has to reject.
    if (t1->IsJoinedTo(jtLeftOuter, t2) || t2->IsJoinedTo(jtLeftOuter, t1)) return ToScan(token);
    if (t2->IsJoinedTo(jtInner, t1)) {
      ReverseBinaryTokenOperator(token);
      return Join(token, t2, t1);
    }
    if (!FQuery.IsTargetOfInnerJoin(t2)) return Join(token, t1, t2);
    // Here t2 already has an inner parent. For A = B, B = C and then A = C, the path from A to C
    // exists, so the third comparison closes a ring and is tested as a scan. If t1 has an inner
    // parent too, neither table can take another.
    if (FQuery.ValidPathExists(t1, t2) || FQuery.IsTargetOfInnerJoin(t1)) return ToScan(token);
    const bool changes = FQuery.FQueryType == kStatementUpdate || FQuery.FQueryType == kStatementDelete;
    // The changed table must remain the driver, so t2's tree is turned round until t2 is its head
    // and can hang below t1.
    if (changes && t1->FJoinOrder == 1) {
      FQuery.FlipJoins(jtInner, t2);
      FQuery.SetJoinOrders();
      return Join(token, t1, t2);
    }
    // Otherwise t1 has no inner parent and can hang below t2. It must then be read later, so its
    // order becomes one more than t2's: with t2 at 3, t1 goes to 4.
    ReverseBinaryTokenOperator(token);
    const bool joined = Join(token, t2, t1);
    t1->FJoinOrder = static_cast<uint16_t>(t2->FJoinOrder + 1);
    t1->BumpJoinOrders();
    return joined;
  }

  TDataQuery& FQuery;
};

}  // namespace

void TDataQuery::ReduceWhereExpression() {
  TExpToken* root = FWhereExpressionTokens.get();
  if (root == nullptr) return;
  TWhereReducer reducer(*this);
  // The root has left the tree, so the pointer must be released and not reset, which would free a
  // token that another owner holds or that is already deleted.
  if (reducer.Reduce(root, nullptr)) {
    (void)FWhereExpressionTokens.release();
    FHasWhereExpression = false;
  }
}

void TDataQuery::ReduceHavingExpression() {
  struct Walk {
    TDataQuery& query;
    void operator()(TExpToken* token) {
      if (token == nullptr) return;
      // HAVING is tested on result rows, where an aggregate is already computed. The node is
      // turned in place into a reference to the result column that holds it, so the link from its
      // parent stays good.
      if (token->TokenType == etFUNC && IsAggregateOperator(token->TokenOperator)) {
        const TResultField* column = query.FindResultAggregateFieldForExpression(token);
        if (column == nullptr)
          query.Verifier().GeneralError(token, "Expression in HAVING clause not found in source columns");
        // The arguments are freed before the list is cleared, since clearing it drops only the
        // pointers.
        for (TExpToken*& argument : token->ArgumentExpTokens) FreeExpressionTokens(argument);
        token->ArgumentExpTokens.clear();
        token->TokenType = etFIELD;
        token->TokenOperator = eoFIELD;
        token->FieldName = column->FResultName;
        token->TokenLiteral = column->FResultName;
        token->FieldNumber = column->FResultNum;
        // An empty alias and no data source mark the field as a column of the result, not of a
        // source table.
        token->SourceAlias.clear();
        token->DataSource = nullptr;
        token->DataType = column->FResultDataType;
        token->SubType = column->FResultSubType;
        token->SetDataSize(column->FResultDataSize);
        token->DataDecimals = column->FResultDataDecimals;
        return;
      }
      (*this)(token->LeftExpToken);
      (*this)(token->RightExpToken);
    }
  };
  Walk{*this}(FHavingExpressionTokens.get());
}

}  // namespace nuxtor
