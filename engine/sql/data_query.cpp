/*
 * Gives a SQL statement object its groundwork: it frees the lists and trees a query owns, passes
 * progress, log and plan calls on to the owning statement, picks the database right for a
 * statement type, and works out which tables an expression touches. That last part is layered.
 * ContainsMultipleDataSources collects alias sets from the leaves of a token tree, EvaluateAliases
 * merges two of them, and TSourceAliasStringList supports the comparison with sorted items.
 * ContainsJoins builds on the same calls to find conditions between tables, while
 * AddWhereExpressionTokens hands the query another condition to own.
 */
#include "engine/sql/data_query.h"

#include <algorithm>
#include <utility>

#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/source_table_filter.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/os_layer.h"

#include "engine/cursor/data_cursor.h"

namespace nuxtor {

namespace {

constexpr size_t kPlanWidth = 80;

// Frees the items of an owned list from the last to the first.
template <typename T>
void FreeBackwards(std::vector<std::unique_ptr<T>>& list) {
  while (!list.empty()) list.pop_back();
}

bool IsPlanBreak(char c) { return c == ' ' || c == ',' || c == '-'; }

// The line wrapped so that no part passes kPlanWidth characters where a
// break character allows it; existing line breaks stay.
std::string WrapPlanLine(const std::string& line) {
  // `break_at` remembers the latest place where the current part may be cut, and the cut is made
  // once `column` passes 80. With 78 letters, a blank and a longer word, the blank sets it to 79;
  // the word's second letter is column 81, so CR LF goes in at 79 and `column` restarts at 2, the
  // letters already carried over.
  std::string wrapped;
  size_t column = 0;
  size_t break_at = std::string::npos;  // position in `wrapped` just after a break character
  for (const char c : line) {
    wrapped += c;
    if (c == '\r' || c == '\n') {
      column = 0;
      break_at = std::string::npos;
      continue;
    }
    ++column;
    if (IsPlanBreak(c)) break_at = wrapped.size();
    // A break character that itself lands in column 81 makes `break_at` equal to the size, so the
    // cut waits for a next character and the text never ends in an empty part.
    if (column > kPlanWidth && break_at != std::string::npos && break_at < wrapped.size()) {
      wrapped.insert(break_at, "\r\n");
      column = wrapped.size() - (break_at + 2);
      break_at = std::string::npos;
    }
  }
  return wrapped;
}

std::vector<std::string> SplitAliases(const std::string& aliases) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The last part is added before the loop is left, so text without a semicolon gives one item and
  // empty text gives one empty item. EvaluateAliases deals with empty sets before it comes here.
  for (;;) {
    const size_t end = aliases.find(';', start);
    parts.push_back(aliases.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

TSourceAliasStringList SortedAliases(const std::string& aliases) {
  TSourceAliasStringList list;
  for (const std::string& alias : SplitAliases(aliases)) list.Add(alias);
  // Find does a binary search, so the list has to be sorted after the last Add.
  list.Sort();
  return list;
}

// Every alias of `part` is in `whole`.
bool AllFound(const TSourceAliasStringList& part, const TSourceAliasStringList& whole) {
  int32_t index = 0;
  for (int32_t i = 0; i < part.Count(); ++i)
    if (!whole.Find(part[i], index)) return false;
  return true;
}

}  // namespace

const char* MergeTypeName(TMergeType type) {
  switch (type) {
    case mtUnion: return "UNION";
    case mtUnionAll: return "UNION ALL";
    case mtIntersect: return "INTERSECT";
    case mtIntersectAll: return "INTERSECT ALL";
    case mtExcept: return "EXCEPT";
    case mtExceptAll: return "EXCEPT ALL";
    case mtNone: break;
  }
  return "";
}

std::string InternalStatementTypeToString(uint8_t statement_type) {
  static const char* const kNames[] = {
      "SELECT",        "INSERT",       "UPDATE",       "DELETE",        "CREATE TABLE",   "ALTER TABLE",
      "EMPTY TABLE",   "OPTIMIZE TABLE", "EXPORT TABLE", "IMPORT TABLE", "VERIFY TABLE",   "REPAIR TABLE",
      "UPGRADE TABLE", "DROP TABLE",   "RENAME TABLE", "CREATE INDEX",  "DROP INDEX",     "START TRANSACTION",
      "ROLLBACK",      "COMMIT",       "BACKUP",       "RESTORE",
  };
  // The names stand in the order of the kStatement constants, which start at 1: type 5 reads
  // kNames[4], "CREATE TABLE". Types 0 and 23 fall outside the 22 names. A new statement type
  // needs its name at the matching place.
  if (statement_type < 1 || statement_type > std::size(kNames)) return "UNKNOWN";
  return kNames[statement_type - 1];
}

// ---- Plan objects -----------------------------------------------------------

void TResultField::SetFieldName(const std::string& value) {
  if (value == FFieldName) return;
  FFieldName = value;
  if (FResultName.empty() && value != "*") FResultName = value;
}

void TCreateIndex::FreeIndexFields() { FreeBackwards(FFieldsList); }

void TSourceAliasStringList::Sort() {
  // The comparison must stay the one Find uses, or its binary search would miss items that are
  // there.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const std::string& a, const std::string& b) { return OSCompareFileNames(a, b) < 0; });
}

bool TSourceAliasStringList::Find(const std::string& alias, int32_t& index) const {
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), alias, [](const std::string& item, const std::string& key) {
    return OSCompareFileNames(item, key) < 0;
  });
  index = static_cast<int32_t>(it - FItems.begin());
  return it != FItems.end() && OSCompareFileNames(*it, alias) == 0;
}

bool EvaluateAliases(const std::string& aliases1, const std::string& aliases2, std::string& merged) {
  // False means that one set covers the other, and `merged` is then the covering one: "a;b" with
  // "b" gives "a;b". True means that each side brings a table of its own. For "a;b" with "b;c"
  // that leaves `merged` empty, so a caller must not read it as the union after true.
  merged.clear();
  if (aliases1.empty() && aliases2.empty()) return false;
  if (aliases2.empty()) {
    merged = aliases1;
    return false;
  }
  if (aliases1.empty()) {
    merged = aliases2;
    return false;
  }
  // Two single aliases need no sorted lists. This is also the one path that fills `merged` when
  // the answer is true: "a" with "b" gives "a;b".
  if (aliases1.find(';') == std::string::npos && aliases2.find(';') == std::string::npos) {
    if (OSCompareFileNames(aliases1, aliases2) == 0) {
      merged = aliases1;
      return false;
    }
    merged = aliases1 + ";" + aliases2;
    return true;
  }
  const TSourceAliasStringList list1 = SortedAliases(aliases1);
  const TSourceAliasStringList list2 = SortedAliases(aliases2);
  if (list1.Count() == list2.Count()) {
    // Equal counts do not make one direction enough, because an alias may be repeated: everything
    // in "a;a" is found in "a;b", but b is not found in "a;a".
    if (AllFound(list1, list2) && AllFound(list2, list1)) {
      merged = aliases1;
      return false;
    }
    return true;
  }
  if (list2.Count() < list1.Count()) {
    if (AllFound(list2, list1)) {
      merged = aliases1;
      return false;
    }
    return true;
  }
  if (AllFound(list1, list2)) {
    merged = aliases2;
    return false;
  }
  return true;
}

int32_t CompareOutputOrders(const TSourceTable* a, const TSourceTable* b) {
  // The sign of the difference is the answer: orders 2 and 5 give -3, so `a` comes first.
  return static_cast<int32_t>(a->FOutputOrder) - static_cast<int32_t>(b->FOutputOrder);
}

int32_t CompareJoinOrders(const TSourceTable* a, const TSourceTable* b) {
  return static_cast<int32_t>(a->FJoinOrder) - static_cast<int32_t>(b->FJoinOrder);
}

// ---- TDataQuery: life and ownership ---------------------------------------

TDataQuery::TDataQuery(TQueryStatement* owner) : FQueryStatement(owner) {}

TDataQuery::~TDataQuery() {
  FFields.reset();
  FTransactionTables.reset();
  FStopWords.clear();
  FreeSourceTables();
  FreeExtraTables();
  FLastSmallestTable.clear();
  FreeJoinExpressions();
  // The source tables are already gone here. For an in-place result FreeResultTable therefore
  // looks at the flag and drops the pointer without touching the cursor behind it.
  FreeResultTable();
  FreeResultFields();
  FreeUpdateFields();
  FreeUpdateValues();
  FreeCreateFields();
  FreeCreateIndexes();
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  FreeOrderByFields();
  FreeGroupByFields();
  // The trees go before the child queries, because the SourceObject of a column token may point to
  // a sub-select.
  FWhereExpressionTokens.reset();
  FHavingExpressionTokens.reset();
  FScanExpressionTokens.reset();
  FTempScanExpressionTokens.reset();
  FreeSubQueries();
  FreeMergeQueries();
}

void TDataQuery::AddSubQuery(std::unique_ptr<TDataQuery> query) { FSubQueries.push_back(std::move(query)); }

void TDataQuery::AddMergeQuery(std::unique_ptr<TDataQuery> query) { FMergeQueries.push_back(std::move(query)); }

void TDataQuery::FreeSubQueries() { FreeBackwards(FSubQueries); }

void TDataQuery::FreeMergeQueries() { FreeBackwards(FMergeQueries); }

void TDataQuery::FreeResultTable() {
  // An in-place result is the master table's own cursor (invariant 3).
  if (FResultTable != nullptr && !FInPlaceResult) {
    // The database owns its registered cursors; deleting one unregisters it.
    delete static_cast<TDataDirectoryMember*>(FResultTable);
  }
  // Both pointers are cleared after use, so a second call, such as the destructor's after an
  // earlier one, finds nothing left to free.
  FResultTable = nullptr;
  if (FResultDataDirectory != nullptr) {
    FResultDataDirectory->GetDataSession()->CloseDataDirectory(FResultDataDirectory, false);
    FResultDataDirectory = nullptr;
  }
}

void TDataQuery::FreeResultFields() {
  FreeBackwards(FResultFields);
  // These are plain pointers to columns owned by one of the other two lists, so they are dropped,
  // not deleted, and must not be kept once the owners are freed.
  FHiddenResultFields.clear();
  FreeBackwards(FHiddenFieldStore);
}

void TDataQuery::FreeUpdateFields() { FreeBackwards(FUpdateFields); }

void TDataQuery::FreeUpdateValues() { FreeBackwards(FUpdateValues); }

void TDataQuery::FreeCreateFields() { FreeBackwards(FCreateFields); }

void TDataQuery::FreeCreateIndexes() {
  FreeBackwards(FCreateIndexes);
  FCreateTextIndex.reset();
}

void TDataQuery::FreeFieldDefinitions() {
  // Goes through the whole array and not just up to FFieldCount, so no definition stays behind in
  // a slot that the count does not cover.
  for (auto& slot : FFieldDefinitions) slot.reset();
  FFieldCount = 0;
}

void TDataQuery::FreeIndexDefinitions() {
  for (auto& slot : FIndexDefinitions) slot.reset();
  FIndexCount = 0;
}

void TDataQuery::FreeSourceTables() {
  for (auto& table : FSourceTables) FreeBackwards(table->FJoins);
  FreeBackwards(FSourceTables);
}

void TDataQuery::FreeExtraTables() { FreeBackwards(FExtraTables); }

void TDataQuery::FreeJoinExpressions() { FreeBackwards(FJoinExpressions); }

void TDataQuery::FreeOrderByFields() { FreeBackwards(FOrderByFields); }

void TDataQuery::FreeGroupByFields() { FreeBackwards(FGroupByFields); }

// ---- Read through -----------------------------------------------------------

TDataSession* TDataQuery::GetDataSession() const { return FQueryStatement->GetDataSession(); }

TDataDirectory* TDataQuery::GetDataDirectory() const { return FQueryStatement->GetDataDirectory(); }

uint16_t TDataQuery::GetProgressPercent() const { return FQueryStatement->GetProgressPercent(); }

bool TDataQuery::GetGeneratePlan() const { return FQueryStatement->GetGeneratePlan(); }

TSourceTable* TDataQuery::GetMasterSourceTable() const {
  return FSourceTables.empty() ? nullptr : FSourceTables.front().get();
}

// ---- Callbacks, plan and rights -----------------------------------------------

void TDataQuery::ExecuteError(const std::string& message) const { FQueryStatement->ExecuteError(message); }

void TDataQuery::AbortProgress(uint16_t percent_done, bool& abort) {
  FQueryStatement->DoAbortProgress(percent_done, abort);
}

void TDataQuery::Progress(uint16_t percent_done) { FQueryStatement->DoProgress(percent_done); }

void TDataQuery::SteppedProgress(const std::string& step, uint16_t percent_done) {
  FQueryStatement->DoSteppedProgress(step, percent_done);
}

void TDataQuery::DataLost(uint8_t cause, const std::string& context_info, bool& continue_, bool& stop_asking) {
  FQueryStatement->DoDataLost(static_cast<TDataLossCause>(cause), context_info, continue_, stop_asking);
}

void TDataQuery::Log(const std::string& message) { FQueryStatement->DoLog(message); }

void TDataQuery::Plan(const std::string& line) { FQueryStatement->AddPlanLine(WrapPlanLine(line)); }

bool TDataQuery::StatementRight(uint8_t statement_type, TDatabaseRight& right) {
  switch (statement_type) {
    case kStatementSelect:
    case kStatementExportTable:
      right = drRead;
      return true;
    case kStatementInsert:
    case kStatementImportTable:
      right = drInsert;
      return true;
    case kStatementUpdate:
      right = drUpdate;
      return true;
    case kStatementDelete:
    case kStatementEmptyTable:
      right = drDelete;
      return true;
    case kStatementCreateTable:
    case kStatementCreateIndex:
      right = drCreate;
      return true;
    case kStatementAlterTable:
      right = drAlter;
      return true;
    case kStatementDropTable:
    case kStatementDropIndex:
      right = drDrop;
      return true;
    case kStatementRenameTable:
      right = drRename;
      return true;
    case kStatementOptimizeTable:
    case kStatementVerifyTable:
    case kStatementRepairTable:
    case kStatementUpgradeTable:
      right = drMaintain;
      return true;
    case kStatementBackup:
      right = drBackup;
      return true;
    case kStatementRestore:
      right = drRestore;
      return true;
    // The transaction statements, 18 to 20, and unknown numbers end here with `right` left as it
    // was.
    default:
      return false;
  }
}

void TDataQuery::CheckResultRights(TDataDirectory* database) {
  // Just a starting value: StatementRight replaces it whenever it returns true, and otherwise no
  // right is checked.
  TDatabaseRight right = drRead;
  if (StatementRight(FQueryType, right)) GetDataSession()->DoCheckRights(database, right);
}

// ---- Alias analysis -----------------------------------------------------------

bool TDataQuery::ContainsMultipleDataSources(std::string& aliases, TExpToken* token) {
  // Works from the leaves up: columns and constants report their alias, and the nodes above merge
  // what their children report. A true answer ends the walk at once, so `aliases` may then be
  // incomplete. The walk also changes the tree, since qualified columns are bound to their tables
  // on the way.
  aliases.clear();
  if (token == nullptr) return false;
  switch (token->TokenType) {
    case etUNARY:
      return ContainsMultipleDataSources(aliases, token->LeftExpToken);
    case etBINARY:
    case etCOMPARE: {
      std::string left, right;
      if (ContainsMultipleDataSources(left, token->LeftExpToken)) return true;
      if (ContainsMultipleDataSources(right, token->RightExpToken)) return true;
      // For a.x = b.y the sides report "a" and "b", `aliases` becomes "a;b" and `different` is
      // true, yet the answer is false because both sides hold columns. The caller learns of the
      // two tables from `aliases` alone. For a.x + b.y the answer stays true.
      const bool different = EvaluateAliases(left, right, aliases);
      // A comparison of two tables' columns is a plain join condition.
      if (IsCompareOperator(token->TokenOperator) && ContainsFieldTokens(token->LeftExpToken) &&
          ContainsFieldTokens(token->RightExpToken))
        return false;
      return different;
    }
    case etEXTBINARY:
    case etFUNC: {
      // A test against a sub-query counts as mixed whatever its arguments are, so they are not
      // even looked at.
      if (token->TokenOperator == eoSUBIN || token->TokenOperator == eoNOTSUBIN) return true;
      std::string gathered;
      for (TExpToken* argument : token->ArgumentExpTokens) {
        if (argument == nullptr) continue;
        std::string argument_aliases, merged;
        if (ContainsMultipleDataSources(argument_aliases, argument)) return true;
        // `gathered` holds the first argument set that is not empty, and later arguments are
        // compared with it. A call on a.x and a.y stays with "a", while one on a.x and b.y returns
        // true at its second argument.
        if (EvaluateAliases(gathered, argument_aliases, merged)) return true;
        aliases = merged;
        if (gathered.empty()) gathered = argument_aliases;
      }
      return false;
    }
    case etFIELD: {
      auto* owner = static_cast<TDataQuery*>(token->SourceObject);
      if (owner == nullptr) owner = this;
      // A column of another query that is a sub-select without a live result adds no alias and is
      // not bound, so it does not tie the expression to a table.
      if (owner != this && owner->FSubSelectType == stSubSelect && !owner->FLiveResult) return false;
      // Bound columns keep their table; a qualified one is bound here by its
      // alias. An unqualified column is bound at preparation, once the
      // tables are open and their fields known.
      if (token->DataSource != nullptr) {
        // Takes over the table's own alias, so that later merges compare the same text for each
        // column of that table.
        token->SourceAlias = static_cast<TSourceTable*>(token->DataSource)->FAliasName;
      } else if (!token->SourceAlias.empty()) {
        // The search runs in the query that owns the column, which need not be this one. When no
        // table has the alias, the token stays unbound and keeps the alias as written.
        if (TSourceTable* table = owner->FindSourceTable(token->SourceAlias)) {
          token->DataSource = table;
          token->SourceAlias = table->FAliasName;
        }
      }
      aliases = token->SourceAlias;
      return false;
    }
    case etCONST:
      aliases = token->SourceAlias;
      return false;
    default:
      return false;
  }
}

bool TDataQuery::ContainsJoins(TExpToken* token) {
  if (token == nullptr) return false;
  // NOT does not change which tables a condition compares, so the search goes on beneath it.
  if (token->TokenType == etUNARY && token->TokenOperator == eoNOT) return ContainsJoins(token->LeftExpToken);
  if (token->TokenOperator == eoAND || token->TokenOperator == eoOR)
    return ContainsJoins(token->LeftExpToken) || ContainsJoins(token->RightExpToken);
  if ((token->TokenType == etBINARY || token->TokenType == etCOMPARE) && IsCompareOperator(token->TokenOperator) &&
      ContainsFieldTokens(token->LeftExpToken) && ContainsFieldTokens(token->RightExpToken)) {
    // For a.x = b.y the sets "a" and "b" differ and the answer is true; for a.x = a.y both are "a"
    // and it is false. Calling ContainsMultipleDataSources also binds the columns of both sides,
    // as it does elsewhere.
    std::string left, right, merged;
    ContainsMultipleDataSources(left, token->LeftExpToken);
    ContainsMultipleDataSources(right, token->RightExpToken);
    return EvaluateAliases(left, right, merged);
  }
  return false;
}

void TDataQuery::AddWhereExpressionTokens(TExpToken* token) {
  if (token == nullptr) return;
  // The token becomes a root or gets a new parent below, so a link to its former parent must not
  // remain. The caller must have detached it from that parent, or two trees would own it.
  token->UpperExpToken = nullptr;
  if (!FWhereExpressionTokens) {
    FWhereExpressionTokens.reset(token);
  } else {
    auto* node = new TExpToken;
    node->TokenType = etBINARY;
    node->TokenOperator = eoAND;
    node->TokenLiteral = "AND";
    node->DataType = dtBoolean;
    node->SetDataSize(2);
    node->SourceObject = this;
    // The new node has no text of its own in the statement, so it takes the position of the
    // condition being added.
    node->Line = token->Line;
    node->Column = token->Column;
    // The old tree has to be released before the reset below, which would otherwise delete it
    // while the new node still points to it. Each call puts a new root on top: adding c to (a AND
    // b) gives ((a AND b) AND c).
    node->LeftExpToken = FWhereExpressionTokens.release();
    node->RightExpToken = token;
    node->LeftExpToken->UpperExpToken = node;
    token->UpperExpToken = node;
    FWhereExpressionTokens.reset(node);
  }
  FHasWhereExpression = true;
}

}  // namespace nuxtor
