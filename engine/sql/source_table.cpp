/*
 * Builds the tables of a query and the joins between them, and rearranges the join conditions
 * before rows are read. A condition enters through AddJoin, which merges it with AND into a
 * matching join or appends a new one. ReduceJoins then walks the condition trees: a comparison
 * that relates source and target stays in its join, while other parts may go to the query's WHERE
 * expression or to the target's scan conditions. A move hands over ownership of the token, so a
 * true answer from the reduction means that the caller must let go of its pointer.
 */
#include "engine/sql/source_table.h"

#include <algorithm>
#include <utility>

#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table_filter.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/path_helpers.h"

#include "engine/cursor/data_cursor.h"

namespace nuxtor {

namespace {

const char* CompareOperatorText(TExpOperator op) {
  switch (op) {
    case eoEQ: return "=";
    case eoNE: return "<>";
    case eoGT: return ">";
    case eoLT: return "<";
    case eoGE: return ">=";
    case eoLE: return "<=";
    default: return "";
  }
}

// Swaps the two sides of a comparison and mirrors its operator.
void MirrorComparison(TExpToken* token) {
  // The literal is rewritten along with the operator so that the two agree: `5 < t.x` becomes `t.x
  // > 5`, while = and <> keep their operator and only trade sides.
  std::swap(token->LeftExpToken, token->RightExpToken);
  token->TokenOperator = MirroredCompareOperator(token->TokenOperator);
  token->TokenLiteral = CompareOperatorText(token->TokenOperator);
}

// A new AND node over two owned conditions.
TExpToken* AndOf(TExpToken* left, TExpToken* right) {
  auto* node = new TExpToken;
  node->TokenType = etBINARY;
  node->TokenOperator = eoAND;
  node->TokenLiteral = "AND";
  node->DataType = dtBoolean;
  // A filter reads the boolean of its root as a 16-bit word, hence two bytes.
  node->SetDataSize(2);
  // The node has no text of its own in the statement, so it borrows the source object and position
  // of the left condition.
  node->SourceObject = left->SourceObject;
  node->Line = left->Line;
  node->Column = left->Column;
  node->LeftExpToken = left;
  node->RightExpToken = right;
  left->UpperExpToken = node;
  right->UpperExpToken = node;
  return node;
}

// The source table of the first column found in `token`, or none.
const TSourceTable* FirstFieldTable(const TExpToken* token) {
  const TExpToken* field = GetFieldToken(const_cast<TExpToken*>(token));
  return field ? static_cast<const TSourceTable*>(field->DataSource) : nullptr;
}

// Walks through NOT, AND and OR down to the comparisons, where each side counts by the first
// column found in it. Any other token, a BETWEEN for one, answers false.
bool ConditionDependsUpon(const TExpToken* token, const TSourceTable* parent_table) {
  if (token == nullptr) return false;
  if (token->TokenType == etUNARY && token->TokenOperator == eoNOT)
    return ConditionDependsUpon(token->LeftExpToken, parent_table);
  if (token->TokenOperator == eoAND || token->TokenOperator == eoOR)
    return ConditionDependsUpon(token->LeftExpToken, parent_table) ||
           ConditionDependsUpon(token->RightExpToken, parent_table);
  if (IsComparison(token))
    return FirstFieldTable(token->LeftExpToken) == parent_table || FirstFieldTable(token->RightExpToken) == parent_table;
  return false;
}

// Goes no deeper than the comparisons: `a.x = b.x AND a.y < b.y` becomes `b.x = a.x AND b.y >
// a.y`, which has the same truth value for the same rows.
void FlipComparisons(TExpToken* token) {
  if (token == nullptr) return;
  if (token->TokenType == etUNARY && token->TokenOperator == eoNOT) {
    FlipComparisons(token->LeftExpToken);
  } else if (IsComparison(token)) {
    MirrorComparison(token);
  } else if (token->TokenType == etBINARY) {
    FlipComparisons(token->LeftExpToken);
    FlipComparisons(token->RightExpToken);
  }
}

}  // namespace

bool IsCompareOperator(TExpOperator op) {
  return op == eoEQ || op == eoNE || op == eoGT || op == eoLT || op == eoGE || op == eoLE;
}

bool IsComparison(const TExpToken* token) {
  return token != nullptr && (token->TokenType == etBINARY || token->TokenType == etCOMPARE) &&
         IsCompareOperator(token->TokenOperator);
}

TExpOperator MirroredCompareOperator(TExpOperator op) {
  switch (op) {
    case eoGT: return eoLT;
    case eoLT: return eoGT;
    case eoGE: return eoLE;
    case eoLE: return eoGE;
    default: return op;
  }
}

bool ContainsFieldTokens(const TExpToken* token) {
  if (token == nullptr) return false;
  if (token->TokenType == etFIELD) return true;
  if (ContainsFieldTokens(token->LeftExpToken) || ContainsFieldTokens(token->RightExpToken)) return true;
  // BETWEEN keeps its operands among the arguments, not on the left and right, so both places have
  // to be searched.
  return std::any_of(token->ArgumentExpTokens.begin(), token->ArgumentExpTokens.end(), ContainsFieldTokens);
}

// ---- TSourceTable ---------------------------------------------------------------

TSourceTable::TSourceTable(TDataQuery* owner) : FDataQuery(owner) {}

TSourceTable::~TSourceTable() {
  // The joins go while this table's cursor still exists, because a table joined to itself has the
  // join's filter placed on that same table.
  FJoinScanTokens.reset();
  while (!FJoins.empty()) FJoins.pop_back();
  FCurRecordBuffer.clear();
  if (FDataCursor != nullptr) {
    // The database owns its registered cursors; deleting one unregisters it.
    delete static_cast<TDataDirectoryMember*>(FDataCursor);
    FDataCursor = nullptr;
  }
  if (FDataDirectory != nullptr) {
    FDataDirectory->GetDataSession()->CloseDataDirectory(FDataDirectory, false);
    FDataDirectory = nullptr;
  }
}

bool TSourceTable::GetIsOpen() const { return FDataCursor != nullptr && FDataCursor->GetIsOpen(); }

void TSourceTable::SetTableName(const std::string& value) {
  if (GetIsOpen()) return;
  std::string name = value;
  std::replace(name.begin(), name.end(), '/', '\\');
  // A bare name equal to the present one ends here, so a directory taken from an earlier path
  // stays as it was.
  if (name == FTableName) return;
  const std::string& extension = DataEngine()->DataExtension();
  TDataDirectory* database = FDataQuery->GetDataDirectory();
  TDataSession* session = database->GetDataSession();
  // The last backslash or colon splits the name, so "c:orders" also has a directory part, "c:". On
  // a server session "sales/orders" gives the table "orders" and the database "sales", as the
  // backslashes are erased there.
  const size_t separator = name.find_last_of("\\:");
  if (separator != std::string::npos) {
    const std::string directory = name.substr(0, separator + 1);
    FTableName = ExtractFileRoot(name.substr(separator + 1), extension);
    if (session->GetIsServer()) {
      FDirectoryName = directory;
      FDirectoryName.erase(std::remove(FDirectoryName.begin(), FDirectoryName.end(), '\\'), FDirectoryName.end());
    } else if (MemoryDirectory(directory)) {
      FDirectoryName = std::string(kMemoryDatabaseName);
    } else {
      FDirectoryName = RemoveBS(directory);
    }
  } else {
    FTableName = ExtractFileRoot(name, extension);
    if (session->GetIsServer())
      FDirectoryName = database->GetName();
    else if (database->GetInMemory())
      FDirectoryName = std::string(kMemoryDatabaseName);
    else
      FDirectoryName = database->GetDirectory();
  }
  // The alias is filled in only while it is empty; a later change of the table name leaves the
  // first alias in place.
  if (FAliasName.empty()) FAliasName = FTableName;
}

void TSourceTable::SetAliasName(const std::string& value) {
  if (GetIsOpen() || value == FAliasName) return;
  FAliasName = value;
}

void TSourceTable::AddJoin(TJoinType join_type, TExpToken* join_tokens, TSourceTable* target) {
  // The tree owns the tokens from here on, so they are freed should anything throw before a join
  // takes them.
  TExpTokenTree tokens(join_tokens);
  for (const auto& join : FJoins) {
    // A join that has no type yet accepts a condition of any type and takes that type on, so the
    // first typed condition for a target does not create a second join to it.
    if (join->FTargetTable == target && (join->FJoinType == join_type || join->FJoinType == jtNone)) {
      join->AddJoinTokens(join_type, tokens.release());
      return;
    }
  }
  FJoins.push_back(std::make_unique<TJoin>(this, target, tokens.release(), join_type));
}

// With this table at 1, its targets get 2 and their targets 3. A table reached along two paths
// keeps the number of the last visit. Apart from a table joined to itself, typed joins must form
// no ring, since the recursion would not end.
void TSourceTable::BumpJoinOrders() {
  for (const auto& join : FJoins) {
    if (join->FJoinType == jtNone || join->FTargetTable == this) continue;
    join->FTargetTable->FJoinOrder = static_cast<uint16_t>(FJoinOrder + 1);
    join->FTargetTable->BumpJoinOrders();
  }
}

void TSourceTable::ReduceJoins() {
  for (const auto& join : FJoins)
    if (join->GetJoinTokens()) join->ReduceJoinExpression();
}

int32_t TSourceTable::GetJoinPosition(const TJoin* existing_join) const {
  int32_t position = 0;
  // The loop runs on after a hit because the last one counts: with targets A, B and C and a join
  // that depends upon A and C the answer is 3, the place right behind both.
  for (size_t i = 0; i < FJoins.size(); ++i)
    if (existing_join->DependsUpon(FJoins[i]->FTargetTable)) position = static_cast<int32_t>(i) + 1;
  return position;
}

void TSourceTable::AddJoinScanTokens(TExpToken* token) {
  if (token == nullptr) return;
  // The token may come out of a join condition and still name its old parent there. As the first
  // scan condition it becomes a root; otherwise AndOf gives it its new parent.
  token->UpperExpToken = nullptr;
  if (!FJoinScanTokens)
    FJoinScanTokens.reset(token);
  else
    FJoinScanTokens.reset(AndOf(FJoinScanTokens.release(), token));
}

bool TSourceTable::IsJoinedTo(TJoinType join_type, const TSourceTable* target) const {
  return GetJoin(join_type, target) != nullptr;
}

// Unlike AddJoin this matches the type exactly, so a join without a type is found only when jtNone
// is asked for.
TJoin* TSourceTable::GetJoin(TJoinType join_type, const TSourceTable* target) const {
  for (const auto& join : FJoins)
    if (join->FJoinType == join_type && join->FTargetTable == target) return join.get();
  return nullptr;
}

// ---- TJoin ------------------------------------------------------------------------

TJoin::TJoin(TSourceTable* source_table, TSourceTable* target_table, TExpToken* join_tokens, TJoinType join_type)
    : FSourceTable(source_table), FJoinType(join_type), FTargetTable(target_table), FJoinTokens(join_tokens) {}

// The join filter is placed on the target table, which still exists: a
// query frees every join before its tables.
TJoin::~TJoin() { FreeJoinFilterHandle(); }

void TJoin::AddJoinTokens(TJoinType join_type, TExpToken* tokens) {
  // Without tokens the join keeps its type as well as its condition.
  if (tokens == nullptr) return;
  FJoinType = join_type;
  tokens->UpperExpToken = nullptr;
  if (!FJoinTokens)
    FJoinTokens.reset(tokens);
  else
    FJoinTokens.reset(AndOf(FJoinTokens.release(), tokens));
}

void TJoin::FlipJoinTokens() { FlipComparisons(FJoinTokens.get()); }

bool TJoin::DependsUpon(const TSourceTable* parent_table) const {
  if (ConditionDependsUpon(FJoinTokens.get(), parent_table)) return true;
  // The rows below the target are read inside this join's loop, so what their conditions need
  // counts here too: for A to B to C, the join to B also depends upon the tables named in the
  // condition of B to C.
  return std::any_of(FTargetTable->FJoins.begin(), FTargetTable->FJoins.end(),
                     [&](const std::unique_ptr<TJoin>& join) { return join->DependsUpon(parent_table); });
}

TOptimizeLevel TJoin::GetLeftOuterJoinTokenOptimizeLevel(TExpToken* token) {
  // The filter lives only for this question. Its constructor matches the terms against the
  // target's indexes and sets no range on the cursor.
  const TSourceTableFilter filter(FTargetTable, BuildNextJoinFilter(token));
  return filter.Level();
}

void TJoin::ReduceJoinExpression() {
  if (!FJoinTokens) return;
  // A token taken out belongs to WHERE or the scan conditions, or is freed.
  if (ReduceNextJoinToken(FJoinTokens.get(), nullptr, false)) (void)FJoinTokens.release();
}

void TJoin::MoveToWhere(TExpToken* token) { FSourceTable->FDataQuery->AddWhereExpressionTokens(token); }

void TJoin::MoveToScan(TExpToken* token) { FTargetTable->AddJoinScanTokens(token); }

// Returns true when the token was moved and has a new owner. For an inner join a row must meet the
// join condition and WHERE alike, so the move keeps the result. Below an OR it would turn one
// alternative into a demand on every row. A left outer join must not use WHERE, which would drop
// its rows of nulls.
bool TJoin::SingleTableRule(TExpToken* token, bool inside_or) {
  if (FJoinType == jtInner) {
    if (inside_or) return false;
    MoveToWhere(token);
    return true;
  }
  if (FJoinType == jtLeftOuter) {
    // A condition on the target alone that is not below an OR (the root, or
    // a term of the top AND chain) restricts the target's rows only, so a
    // scan can test it where no index serves it.
    if (inside_or || GetLeftOuterJoinTokenOptimizeLevel(token) != olNone) return false;
    MoveToScan(token);
    return true;
  }
  // Under the other join types the condition stays in the join.
  return false;
}

// Works from the top down and returns true once `token` is no longer part of the condition, either
// moved or deleted; the caller then clears its pointer to it. On false the node is still in place
// at the same address, though its sides may have been changed.
bool TJoin::ReduceNextJoinToken(TExpToken* token, TExpToken* upper, bool inside_or) {
  if (token == nullptr) return false;
  token->UpperExpToken = upper;
  TDataQuery& query = *FSourceTable->FDataQuery;
  std::string aliases;
  switch (token->TokenType) {
    case etUNARY: {
      if (token->TokenOperator != eoNOT) return false;
      // A NOT over several tables moves as a whole, for its operand without the NOT would mean the
      // opposite.
      if (query.ContainsMultipleDataSources(aliases, token)) {
        MoveToScan(token);
        return true;
      }
      if (FJoinType == jtInner || FJoinType == jtLeftOuter) return SingleTableRule(token, inside_or);
      // The operand mixes no tables either, so under these join types it
      // stays where it is; the NOT keeps its operand.
      ReduceNextJoinToken(token->LeftExpToken, token, inside_or);
      return false;
    }
    case etBINARY:
    case etCOMPARE: {
      const TExpOperator op = token->TokenOperator;
      if (IsCompareOperator(op)) {
        const bool left_fields = ContainsFieldTokens(token->LeftExpToken);
        const bool right_fields = ContainsFieldTokens(token->RightExpToken);
        if (left_fields && right_fields) {
          if (!query.ContainsMultipleDataSources(aliases, token)) return false;  // the join proper
          MoveToScan(token);
          return true;
        }
        if (!left_fields && !right_fields) return false;
        // Puts the column on the left whatever happens next: `5 < t.x` is turned into `t.x > 5`
        // even if it then stays in the condition.
        if (right_fields) MirrorComparison(token);
        if (query.ContainsMultipleDataSources(aliases, token)) {
          MoveToScan(token);
          return true;
        }
        return SingleTableRule(token, inside_or);
      }
      if (op != eoAND && op != eoOR) return false;
      // An OR cannot be split between two places, because neither half alone has to hold for a
      // row. An AND over several tables is taken apart further down instead.
      if (op == eoOR && query.ContainsMultipleDataSources(aliases, token)) {
        MoveToScan(token);
        return true;
      }
      // With no join on either side the subtree can move in one piece: under an inner join `t.a =
      // 1 OR t.b = 2` goes to WHERE together, although neither half could go alone.
      if (!query.ContainsJoins(token->LeftExpToken) && !query.ContainsJoins(token->RightExpToken)) {
        if (FJoinType == jtInner) {
          if (inside_or) return false;
          MoveToWhere(token);
          return true;
        }
        if (FJoinType == jtLeftOuter) {
          if (inside_or || GetLeftOuterJoinTokenOptimizeLevel(token) != olNone) return false;
          MoveToScan(token);
          return true;
        }
      }
      // Once below an OR, always below it: in `(p AND q) OR r` neither p nor q may leave, though
      // their direct parent is an AND.
      const bool below_or = op == eoOR ? true : inside_or;
      TExpToken* const left = token->LeftExpToken;
      TExpToken* const right = token->RightExpToken;
      const bool left_out = ReduceNextJoinToken(left, token, below_or);
      // Cleared at once, since the token now has another owner or is gone, and this node must not
      // reach it again.
      if (left_out) token->LeftExpToken = nullptr;
      const bool right_out = ReduceNextJoinToken(right, token, below_or);
      if (right_out) token->RightExpToken = nullptr;
      if (left_out && right_out) {
        delete token;
        return true;
      }
      // One side remains, so the node is given that side's place in the condition: `a.x = b.x AND
      // b.y > 5` comes down to `a.x = b.x` when the second term leaves. The node itself must
      // survive, because the parent or FJoinTokens still points to it.
      if (left_out) TakeOver(token, right);
      if (right_out) TakeOver(token, left);
      return false;
    }
    case etEXTBINARY:
    case etFUNC:
      // BETWEEN and functions are not taken apart; they move or stay whole.
      if (query.ContainsMultipleDataSources(aliases, token)) {
        MoveToScan(token);
        return true;
      }
      return SingleTableRule(token, inside_or);
    default:
      return false;
  }
}

}  // namespace nuxtor
