// Statement dispatch and the data statements: a recursive-descent parser
// over the expression parser's tokens. Each routine starts at the current
// token and leaves the parser on the first token it did not consume; every
// error is the parser's engine error (11949 for statements) at a line and
// column, with the statement's leading keywords as its context.
#include <charconv>
#include <cstring>
#include <utility>

#include "engine/sql/data_query.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_locale.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/path_helpers.h"

namespace nuxtor {

namespace {

// Takes the text by value and folds only the ASCII letters a to z, so the result does not depend
// on the process locale and bytes outside that range pass through unchanged.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Identifiers after a FROM table that are never taken as its alias.
constexpr const char* kSelectAliasStops[] = {
    "EXCLUSIVE", "LEFT",   "RIGHT", "INNER",      "JOIN",           "WHERE",     "ORDER",  "GROUP",  "HAVING",
    "TOP",       "RANGE",  "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION",     "INTERSECT", "EXCEPT", nullptr};
// Adds COMMIT to the list above, because the COMMIT clause of an INSERT may directly follow the
// table of its SELECT. In "INSERT INTO a SELECT * FROM b COMMIT FLUSH" the word must stay unread
// for ParseInsertExtensions and not become the alias of b.
constexpr const char* kInsertSelectAliasStops[] = {
    "EXCLUSIVE", "LEFT",   "RIGHT", "INNER",      "JOIN",           "WHERE",     "ORDER",  "GROUP",  "HAVING",
    "TOP",       "RANGE",  "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION",     "INTERSECT", "EXCEPT", "COMMIT",
    nullptr};
// Used for the table lists of UPDATE and DELETE. A word that may legally follow such a table has
// to be listed here, or ParseTableAlias takes it as a correlation name.
constexpr const char* kChangeAliasStops[] = {"EXCLUSIVE", "LEFT",   "RIGHT",          "INNER", "JOIN",
                                             "WHERE",     "COMMIT", "NOJOINOPTIMIZE", nullptr};
// ON is mandatory after a joined table, so besides EXCLUSIVE it is the one word that has to be
// kept from becoming an alias.
constexpr const char* kJoinAliasStops[] = {"EXCLUSIVE", "ON", nullptr};
// The target of an INSERT is followed by a column list, VALUES or SELECT. The parenthesis of a
// column list is no symbol and needs no entry.
constexpr const char* kInsertAliasStops[] = {"EXCLUSIVE", "VALUES", "SELECT", nullptr};
constexpr const char* kUpdateAliasStops[] = {"EXCLUSIVE", "SET", nullptr};

// Sub-selects are not among the options of a join condition, while a WHERE condition allows them.
constexpr TParseModifiers kJoinOptions = pmAllowExtPredicates | pmAllowParameters | pmAllowTableQualifier;
constexpr TParseModifiers kWhereOptions =
    pmAllowExtPredicates | pmAllowParameters | pmAllowSubSelects | pmAllowTableQualifier;
// Aggregates are allowed here and in select columns, but not in WHERE or join conditions.
// Parameters and sub-selects are left out.
constexpr TParseModifiers kHavingOptions = pmAllowAggregates | pmAllowExtPredicates | pmAllowTableQualifier;
// pmAllowAllFields, which no other option set here carries, is what lets a column list hold "*".
constexpr TParseModifiers kSelectColumnOptions =
    pmAllowAggregates | pmAllowAllFields | pmAllowExtPredicates | pmAllowTableQualifier;

// One row maps the leading words of a statement to its type. CREATE and DROP have no row, because
// their second word selects between several types and ParseQuery handles them itself.
struct StatementKeyword {
  const char* first;
  const char* second;  // nullptr: one word
  uint8_t type;
  const char* expected;  // expected text when the second word is wrong
};

// The first words must stay distinct: the search in ParseQuery runs through the whole table
// without stopping, so of two rows with the same first word the later would win.
constexpr StatementKeyword kStatementKeywords[] = {
    {"SELECT", nullptr, kStatementSelect, nullptr},
    {"INSERT", nullptr, kStatementInsert, nullptr},
    {"UPDATE", nullptr, kStatementUpdate, nullptr},
    {"DELETE", nullptr, kStatementDelete, nullptr},
    {"ALTER", "TABLE", kStatementAlterTable, "TABLE"},
    {"EMPTY", "TABLE", kStatementEmptyTable, "TABLE"},
    {"OPTIMIZE", "TABLE", kStatementOptimizeTable, "TABLE"},
    {"EXPORT", "TABLE", kStatementExportTable, "TABLE"},
    {"IMPORT", "TABLE", kStatementImportTable, "TABLE"},
    {"VERIFY", "TABLE", kStatementVerifyTable, "TABLE"},
    {"REPAIR", "TABLE", kStatementRepairTable, "TABLE"},
    {"UPGRADE", "TABLE", kStatementUpgradeTable, "TABLE"},
    {"RENAME", "TABLE", kStatementRenameTable, "TABLE"},
    {"START", "TRANSACTION", kStatementStartTransaction, "TRANSACTION"},
    {"ROLLBACK", nullptr, kStatementRollback, nullptr},
    {"COMMIT", nullptr, kStatementCommit, nullptr},
};

}  // namespace

// ---- Shared pieces --------------------------------------------------------------

TExpressionParser& TDataQuery::Parser() const { return FQueryStatement->ExpressionParser(); }

TExpressionVerifier& TDataQuery::Verifier() const { return FQueryStatement->ExpressionVerifier(); }

// A merge partner carries a merge type instead of stInsertSelect, so it asks its parent, and so on
// up the chain. In "INSERT INTO t SELECT ... UNION SELECT ..." the second SELECT thus also answers
// true and gets the alias stops that include COMMIT.
bool TDataQuery::InInsertSelect() const {
  if (FSubSelectType == stInsertSelect) return true;
  return FMergeType != mtNone && FParentQuery != nullptr && FParentQuery->InInsertSelect();
}

// Reads one integer token within minimum to maximum, both inclusive, and moves past it. The error
// is raised before the token is consumed, so it is reported at the number itself.
int64_t TDataQuery::ParseIntegerValue(const char* expected, int64_t minimum, int64_t maximum) {
  TExpressionParser& parser = Parser();
  if (!parser.CheckToken(tkInteger)) parser.ExpectedExpressionError(expected);
  const std::string text = parser.TokenLiteralString();
  int64_t value = 0;
  // from_chars reports a number beyond int64_t through ec. One that fits there but not the
  // caller's field is caught by the range test: with a maximum of INT32_MAX, 2147483648 is refused
  // and 2147483647 passes.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number the field cannot hold is refused, never wrapped.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < minimum || value > maximum)
    parser.ExpectedExpressionError(expected);
  parser.NextToken();
  return value;
}

// Appends a table to FSourceTables, which owns it. The returned pointer stays good when the list
// grows, because the list holds unique_ptrs and the table object itself does not move.
TSourceTable* TDataQuery::AddSourceTable(int32_t line, int32_t column, const std::string& name) {
  auto table = std::make_unique<TSourceTable>(this);
  // Counted before the push, so output orders start at 1: the first table gets 0 + 1.
  table->FOutputOrder = static_cast<uint16_t>(FSourceTables.size() + 1);
  table->FLine = line;
  table->FColumn = column;
  TSourceTable* added = table.get();
  FSourceTables.push_back(std::move(table));
  added->SetTableName(name);
  return added;
}

// Returns true with the alias set and consumed, or false with the alias untouched and the parser
// still on the same token, so the caller can test for its next clause.
bool TDataQuery::ParseTableAlias(const char* const* stop_words, std::string& alias) {
  TExpressionParser& parser = Parser();
  // After AS the stop words are not consulted, so "FROM t AS order" gives the alias "order", while
  // "FROM t ORDER" leaves ORDER for the ORDER BY clause.
  if (parser.CheckTokenSymbol("AS")) {
    parser.NextToken();
    if (!parser.TokenIsSymbol()) parser.ExpectedExpressionError("table correlation name");
    alias = parser.TokenAsString();
    parser.NextToken();
    return true;
  }
  if (!parser.TokenIsSymbol()) return false;
  for (const char* const* word = stop_words; *word != nullptr; ++word)
    if (parser.CheckTokenSymbol(*word)) return false;
  alias = parser.TokenAsString();
  parser.NextToken();
  return true;
}

// Accepts a single symbol, or a folder symbol, a backslash and a table symbol, and returns the
// text with the folder still in front. For Memory\orders the three tokens are joined to
// "Memory\orders". Callers that need the bare table name strip folder and extension themselves.
std::string TDataQuery::ParseTableName() {
  TExpressionParser& parser = Parser();
  // A name that leaves no table once its folder and extension are taken
  // off ("", "Memory\") would be taken for no name at all: a statement's
  // work table in the private folder.
  const std::string& extension = DataEngine()->DataExtension();
  const auto names_no_table = [&](const std::string& name) {
    return StripFilePathAndExtension(name, extension).empty();
  };
  if (!parser.TokenIsSymbol()) parser.ExpectedExpressionError("table name");
  std::string name = parser.TokenAsString();
  // A symbol that is only a folder passes this first test, since a backslash and a table may still
  // follow. If they do not, the last branch below refuses it.
  if (names_no_table(name) && !ContainsDirectory(name)) parser.ExpectedExpressionError("table name");
  parser.NextToken();
  if (parser.CheckToken('\\')) {
    parser.NextToken();
    // The part after the backslash gets no such allowance: it has to name a table by itself.
    if (!parser.TokenIsSymbol() || names_no_table(parser.TokenAsString()))
      parser.ExpectedExpressionError("table name");
    name += "\\" + parser.TokenAsString();
    parser.NextToken();
  } else if (names_no_table(name)) {
    parser.ExpectedExpressionError("table name");  // a folder whose table should follow
  }
  return name;
}

// ---- Dispatch and statement end -----------------------------------------------------

void TDataQuery::ParseQuery(TDataQuery* calling_query) {
  // An open query keeps what it was parsed into; nothing below may replace its fields while it is
  // in use.
  if (FIsOpen) return;
  FParentQuery = calling_query;
  TExpressionParser& parser = Parser();
  // Only a SELECT may stand in parentheses. The flag makes ParseSelectQuery demand the closing one
  // after the clauses of this SELECT.
  if (parser.CheckToken('(')) {
    parser.NextToken();
    if (!parser.CheckTokenSymbol("SELECT")) parser.ExpectedExpressionError("SELECT");
    FUsingParentheses = true;
  }
  // Both marks are set after an opening parenthesis has been skipped, so the texts taken from them
  // begin with the statement's keyword.
  parser.MarkStatement();
  parser.MarkExpression();
  // Each branch leaves the parser on the last keyword it recognised, and the common NextToken
  // after the branches moves past it. UNIQUE and NOCASE are therefore noted here as the first
  // modifier, and whatever follows them is left to ParseCreateIndexQuery.
  if (parser.CheckTokenSymbol("CREATE")) {
    parser.NextToken();
    if (parser.CheckTokenSymbol("TABLE")) {
      FQueryType = kStatementCreateTable;
    } else if (parser.CheckTokenSymbol("INDEX")) {
      FQueryType = kStatementCreateIndex;
    } else if (parser.CheckTokenSymbol("UNIQUE")) {
      FQueryType = kStatementCreateIndex;
      FUniqueIndex = true;
    } else if (parser.CheckTokenSymbol("NOCASE")) {
      FQueryType = kStatementCreateIndex;
      FNoCaseIndex = true;
    } else {
      parser.ExpectedExpressionError("TABLE, INDEX, UNIQUE, or NOCASE");
    }
  } else if (parser.CheckTokenSymbol("DROP")) {
    parser.NextToken();
    if (parser.CheckTokenSymbol("TABLE"))
      FQueryType = kStatementDropTable;
    else if (parser.CheckTokenSymbol("INDEX"))
      FQueryType = kStatementDropIndex;
    else
      parser.ExpectedExpressionError("TABLE or INDEX");
  } else {
    const StatementKeyword* found = nullptr;
    for (const StatementKeyword& keyword : kStatementKeywords)
      if (parser.CheckTokenSymbol(keyword.first)) found = &keyword;
    if (found == nullptr)
      parser.ExpectedExpressionError(
          "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY, "
          "REPAIR, UPGRADE, START, ROLLBACK, or COMMIT");
    // For a two-word statement such as OPTIMIZE TABLE, the parser moves from the first word to the
    // second, which must match exactly the one in the row. One-word statements are already on
    // their last keyword.
    if (found->second != nullptr) {
      parser.NextToken();
      if (!parser.CheckTokenSymbol(found->second)) parser.ExpectedExpressionError(found->expected);
    }
    FQueryType = found->type;
  }
  parser.NextToken();
  // Built after the keywords are consumed and before any clause is read, so it holds just those
  // keywords: "rename table" becomes "RENAME TABLE SQL statement". Parser and verifier get the
  // same text, because either may raise the error.
  const std::string context = Upper(parser.ExpressionAsString()) + " SQL statement";
  parser.ErrorContext = context;
  Verifier().ErrorContext = context;

  switch (FQueryType) {
    case kStatementSelect: ParseSelectQuery(); break;
    case kStatementInsert: ParseInsertQuery(); break;
    case kStatementUpdate: ParseUpdateQuery(); break;
    case kStatementDelete: ParseDeleteQuery(); break;
    case kStatementCreateTable: ParseCreateTableQuery(); break;
    case kStatementAlterTable: ParseAlterTableQuery(); break;
    case kStatementEmptyTable: ParseEmptyTableQuery(); break;
    case kStatementOptimizeTable: ParseOptimizeTableQuery(); break;
    case kStatementExportTable: ParseExportTableQuery(); break;
    case kStatementImportTable: ParseImportTableQuery(); break;
    case kStatementVerifyTable: ParseVerifyTableQuery(); break;
    case kStatementRepairTable: ParseRepairTableQuery(); break;
    case kStatementUpgradeTable: ParseUpgradeTableQuery(); break;
    case kStatementDropTable: ParseDropTableQuery(); break;
    case kStatementRenameTable: ParseRenameTableQuery(); break;
    case kStatementCreateIndex: ParseCreateIndexQuery(); break;
    case kStatementDropIndex: ParseDropIndexQuery(); break;
    case kStatementStartTransaction: ParseStartTransaction(); break;
    case kStatementRollback: ParseRollbackTransaction(); break;
    case kStatementCommit: ParseCommitTransaction(); break;
    default: break;
  }
  // Taken last, when the statement's routine has advanced the parser to the end of what belongs to
  // it.
  FStatementText = parser.StatementAsString();
}

// Called by the outermost statement only. A nested SELECT must not call it, since the text of the
// enclosing statement still follows.
void TDataQuery::ParseTerm() {
  TExpressionParser& parser = Parser();
  if (parser.CheckToken(';')) {
    // The statement ends here; whatever follows is not read.
    parser.EndAfterToken();
    return;
  }
  if (!parser.CheckToken(tkEnd)) parser.ExpectedExpressionError("end of statement");
}

// ---- SELECT ------------------------------------------------------------------------

void TDataQuery::ParseSelectQuery() {
  TExpressionParser& parser = Parser();
  // SELECT @@IDENTITY stands alone: it has no column list and no FROM, so the routine sets its
  // flag, checks for the end and skips all the rest. The two signs arrive as separate tokens.
  if (parser.CheckToken('@')) {
    parser.NextToken();
    parser.ErrorIfNotSkipToken('@');
    if (!parser.CheckTokenSymbol("IDENTITY")) parser.ExpectedExpressionError("IDENTITY");
    parser.NextToken();
    FIdentityOnly = true;
    ParseTerm();
    return;
  }
  // ALL is the default behaviour, so the word is consumed and sets nothing.
  if (parser.CheckTokenSymbol("ALL")) parser.NextToken();
  if (parser.CheckTokenSymbol("DISTINCT")) {
    parser.NextToken();
    FDistinctResult = true;
  }
  // The field is stored before it is parsed, so the list owns it even if an error leaves the
  // routine halfway. The same pattern is used for the other item lists below.
  do {
    FResultFields.push_back(std::make_unique<TResultField>(this));
    ParseSelectColumnExpression(FResultFields.back().get());
  } while (parser.SkipToken(','));
  // True only when the star is the sole column. "SELECT *, a" has two fields and leaves it false.
  FSelectAllColumns = FResultFields.size() == 1 && FResultFields.front()->FFieldName == "*";
  ParseInto();
  if (!parser.CheckTokenSymbol("FROM")) parser.ExpectedExpressionError("FROM");
  parser.NextToken();
  ParseTableEntries(TableListKind::Select);
  ParseWhere();
  ParseGroupBy();
  ParseHaving();
  // A merge partner stops short of ORDER BY, of further set operators and of the end of the
  // statement. The query that started the merge reads all of these, so "a UNION b UNION c" makes b
  // and c both partners of a, not c a partner of b.
  const bool merged = FMergeType != mtNone;
  if (!merged) ParseOrderBy();
  ParseSelectExtensions();
  // The closing parenthesis comes before any set operator, which allows "(SELECT ...) UNION
  // (SELECT ...)".
  if (FUsingParentheses) parser.ErrorIfNotSkipToken(')');
  if (merged) return;
  // A written ORDER BY closes the query to set operators: a UNION after it is not read here, and
  // in an outermost statement ParseTerm then refuses it. The order ParseOrderBy supplies by itself
  // for an IN sub-select does not count as written, so such a sub-select may still be merged.
  const bool explicit_order = FOrderedResult && !FAutoOrderedResult;
  if (!explicit_order) ParseMerge();
  // Sub-selects and the SELECT of an INSERT leave the parser on the token that belongs to the
  // enclosing statement.
  if (FSubSelectType == stNone) ParseTerm();
}

void TDataQuery::ParseInto() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("INTO")) return;
  // Only the outermost SELECT can name a result table; sub-selects, merge partners and the SELECT
  // of an INSERT all have a parent.
  if (FParentQuery != nullptr) parser.InvalidExpressionError();
  parser.NextToken();
  FResultTableName = ParseTableName();
  // The rows go to a table of their own, which rules out a live result over the source tables.
  FWantLiveResult = false;
}

// Consumes the parentheses in front of a table and returns how many there were. The depth tested
// is the number already open plus the new ones: with 2 open, the first one here is checked as
// level 3, before it is consumed.
int32_t TDataQuery::ParseJoinLeftParens(int32_t open_parentheses) {
  TExpressionParser& parser = Parser();
  int32_t count = 0;
  while (parser.CheckToken('(')) {
    parser.CheckNestingDepth(open_parentheses + count + 1);
    parser.NextToken();
    ++count;
  }
  return count;
}

// Reads a comma-separated table list with its joins. For an UPDATE the first entry only repeats
// the target that ParseUpdateQuery has already added as the front of FSourceTables, so that table
// must exist before the call. For a DELETE the list itself supplies the first table.
void TDataQuery::ParseTableEntries(TableListKind kind) {
  TExpressionParser& parser = Parser();
  const char* const* stops = kind != TableListKind::Select ? kChangeAliasStops
                             : InInsertSelect()            ? kInsertSelectAliasStops
                                                           : kSelectAliasStops;
  // The count lives across entries, so a parenthesis may close after a later table: in "FROM (a,
  // b)" it is 1 after a, stays 1 over the comma and returns to 0 after b.
  int32_t open_parentheses = 0;
  bool first = true;
  for (;;) {
    open_parentheses += ParseJoinLeftParens(open_parentheses);
    // Tables of a DELETE carry position 0, 0; the others remember where their name stands.
    const int32_t line = kind == TableListKind::Delete ? 0 : parser.CurLine();
    const int32_t column = kind == TableListKind::Delete ? 0 : parser.CurColumn();
    if (kind == TableListKind::Update && first) {
      // The first entry names the table being updated; it makes no new table.
      TSourceTable& target = *FSourceTables.front();
      // Kept from before the name is read, because ParseTableName has moved on by the time the
      // mismatch is found, and the error should point at the name.
      const int32_t name_line = parser.CurLine();
      const int32_t name_column = parser.CurColumn();
      const std::string name = ParseTableName();
      // Only the bare table name is compared, under the platform's file name rules, so a folder or
      // extension written on the repeated name makes no difference.
      if (OSCompareFileNames(StripFilePathAndExtension(name, DataEngine()->DataExtension()), target.FTableName) != 0)
        DataEngine()->RaiseError(parser.ErrorCode, "", "", parser.ErrorDBName, parser.ErrorTableName, "", "",
                                 "Expected UPDATE table name but instead found " + name + " in " + parser.ErrorContext,
                                 "", "", name_line, name_column);
      if (parser.CheckTokenSymbol("AS") || parser.TokenIsSymbol()) {
        // AS forces a correlation name; without it a stop word means that there is none. This is
        // the rule of ParseTableAlias, applied here to compare a name and not to store one.
        const bool stop = !parser.CheckTokenSymbol("AS") && [&] {
          for (const char* const* word = stops; *word != nullptr; ++word)
            if (parser.CheckTokenSymbol(*word)) return true;
          return false;
        }();
        if (!stop) {
          if (parser.CheckTokenSymbol("AS")) {
            parser.NextToken();
            if (!parser.TokenIsSymbol()) parser.ExpectedExpressionError("table correlation name");
          }
          // The repeated table may carry a correlation name only if it equals the target's own; it
          // cannot give the target a new one.
          if (OSCompareFileNames(parser.TokenAsString(), target.FAliasName) != 0)
            parser.ExpectedExpressionError("UPDATE table correlation name");
          parser.NextToken();
        }
      }
      if (parser.CheckTokenSymbol("EXCLUSIVE")) {
        parser.NextToken();
        target.FExclusive = true;
      }
    } else {
      TSourceTable* table = AddSourceTable(line, column, ParseTableName());
      std::string alias;
      if (ParseTableAlias(stops, alias)) table->SetAliasName(alias);
      if (parser.CheckTokenSymbol("EXCLUSIVE")) {
        parser.NextToken();
        table->FExclusive = true;
      }
      // Done after the alias is settled, because that is the name under which the table must be
      // unique in the list.
      CheckForDuplicateSourceTable(table->FAliasName, table);
    }
    first = false;
    ParseJoins(open_parentheses);
    // A table in parentheses without joins: "FROM (t)".
    while (open_parentheses > 0 && parser.CheckToken(')')) {
      parser.NextToken();
      --open_parentheses;
    }
    if (!parser.SkipToken(',')) break;
    // A comma joins just as the JOIN keyword does, so both set the flag.
    FJoinedResult = true;
  }
  // Every parenthesis opened before a table is closed within the list.
  if (open_parentheses > 0) parser.ExpectedTokenError(')');
}

// Reads the joins that follow one table. The count of open parentheses is shared by reference with
// ParseTableEntries: each one closed here is taken off there too. In "((a JOIN b ON x) JOIN c ON
// y)" it goes from 2 to 1 after x and to 0 after y.
void TDataQuery::ParseJoins(int32_t& open_parentheses) {
  TExpressionParser& parser = Parser();
  const auto at_join = [&] {
    return parser.CheckTokenSymbol("JOIN") || parser.CheckTokenSymbol("INNER") || parser.CheckTokenSymbol("LEFT") ||
           parser.CheckTokenSymbol("RIGHT");
  };
  // Without a join the count is left alone, because ParseTableEntries itself closes "(t)" or goes
  // on to the next table after a comma. The check for leftovers at the end applies only after a
  // join has been read.
  if (!at_join()) return;
  while (at_join()) {
    TJoinType join_type = jtInner;
    if (parser.CheckTokenSymbol("JOIN")) {
      parser.NextToken();
    } else {
      if (parser.CheckTokenSymbol("LEFT"))
        join_type = jtLeftOuter;
      else if (parser.CheckTokenSymbol("RIGHT"))
        join_type = jtRightOuter;
      parser.NextToken();
      // OUTER is an optional word after LEFT or RIGHT. After INNER it is not accepted, and the
      // test for JOIN then reports it.
      if (join_type != jtInner && parser.CheckTokenSymbol("OUTER")) parser.NextToken();
      if (!parser.CheckTokenSymbol("JOIN")) parser.ExpectedExpressionError("JOIN");
      parser.NextToken();
    }
    FJoinedResult = true;
    const int32_t line = parser.CurLine();
    const int32_t column = parser.CurColumn();
    TSourceTable* table = AddSourceTable(line, column, ParseTableName());
    std::string alias;
    if (ParseTableAlias(kJoinAliasStops, alias)) table->SetAliasName(alias);
    if (parser.CheckTokenSymbol("EXCLUSIVE")) {
      parser.NextToken();
      table->FExclusive = true;
    }
    CheckForDuplicateSourceTable(table->FAliasName, table);
    if (!parser.CheckTokenSymbol("ON")) parser.ExpectedExpressionError("ON");
    parser.NextToken();
    auto join = std::make_unique<TJoinExpression>(this);
    join->FJoinType = join_type;
    // The join refers to the table it brings in, which stays owned by FSourceTables.
    join->FTargetTable = table;
    join->FJoinTokens.reset(ParseJoinExpression());
    FJoinExpressions.push_back(std::move(join));
    // Parentheses may close after every condition, which is how a group of joins becomes the left
    // side of the next one.
    while (open_parentheses > 0 && parser.CheckToken(')')) {
      parser.NextToken();
      --open_parentheses;
    }
  }
  // Full outer joins are not accepted.
  if (parser.CheckTokenSymbol("FULL")) parser.InvalidExpressionError();
  if (open_parentheses > 0) parser.ExpectedTokenError(')');
}

TExpToken* TDataQuery::ParseJoinExpression() { return Parser().ParseExpression1(kJoinOptions); }

// Collects the partners of UNION, INTERSECT and EXCEPT for the query that comes first. Each
// partner is parsed as a child and returns with the parser on the next set operator or whatever
// follows, so the loop simply tests again.
void TDataQuery::ParseMerge() {
  TExpressionParser& parser = Parser();
  bool merged_any = false;
  for (;;) {
    TMergeType merge_type;
    if (parser.CheckTokenSymbol("UNION"))
      merge_type = mtUnion;
    else if (parser.CheckTokenSymbol("INTERSECT"))
      merge_type = mtIntersect;
    else if (parser.CheckTokenSymbol("EXCEPT"))
      merge_type = mtExcept;
    else
      break;
    parser.NextToken();
    if (parser.CheckTokenSymbol("ALL")) {
      // Relies on the enumeration: the value of each ALL form must directly follow its plain form.
      merge_type = static_cast<TMergeType>(merge_type + 1);
      parser.NextToken();
    } else if (parser.CheckTokenSymbol("DISTINCT")) {
      // DISTINCT names the default form, so the merge type stays as it is.
      parser.NextToken();
    }
    // Only a SELECT (possibly in parentheses) can be combined.
    if (!parser.CheckTokenSymbol("SELECT") && !parser.CheckToken('(')) parser.ExpectedExpressionError("SELECT");
    auto query = std::make_unique<TDataQuery>(FQueryStatement);
    query->FWantLiveResult = true;
    // Set before the child is parsed, because ParseSelectQuery decides by it to leave ORDER BY and
    // the end of the statement to this query, and InInsertSelect needs it to look at the parent.
    query->FMergeType = merge_type;
    // Taken before the move, since AddMergeQuery receives the unique_ptr and the local one is
    // empty afterwards.
    TDataQuery* partner = query.get();
    AddMergeQuery(std::move(query));
    FQueryStatement->ParseChildQuery(partner, this);
    merged_any = true;
  }
  // With no partner, ORDER BY and the extensions have already been read by ParseSelectQuery and
  // must not be looked for twice.
  if (!merged_any) return;
  // ORDER BY and the extensions after the last partner order the whole result.
  ParseOrderBy();
  ParseSelectExtensions();
}

void TDataQuery::ParseWhere() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("WHERE")) return;
  parser.NextToken();
  FWhereExpressionTokens.reset(ParseWhereExpression());
  FHasWhereExpression = true;
}

TExpToken* TDataQuery::ParseWhereExpression() { return Parser().ParseExpression1(kWhereOptions); }

void TDataQuery::ParseGroupBy() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("GROUP")) return;
  parser.NextToken();
  if (!parser.CheckTokenSymbol("BY")) parser.ExpectedExpressionError("BY");
  parser.NextToken();
  FGroupedResult = true;
  do {
    FGroupByFields.push_back(std::make_unique<TGroupByField>(this));
    ParseGroupByFieldExpression(FGroupByFields.back().get());
  } while (parser.SkipToken(','));
}

// Turns one GROUP BY or ORDER BY item into either a column name with its alias or a column number.
// Just one of the two is filled in: for "t.name" the position is not written, for "2" the alias
// and name are not.
void TDataQuery::ParseItemPosition(TExpToken* item, std::string& alias, std::string& field_name, uint16_t& position) {
  TExpressionVerifier& verifier = Verifier();
  verifier.CheckFieldConstantTokenType(item);
  if (item->TokenType == etFIELD) {
    alias = item->SourceAlias;
    field_name = item->FieldName;
    return;
  }
  verifier.CheckIntegerTypes(item, false);
  // Stays 0 unless the item is one of the two integer types read below, and 0 is below the first
  // column number, so such an item ends in the same error.
  int64_t value = 0;
  if (item->DataType == dtInteger) {
    int32_t small = 0;
    // The value is held as raw bytes whose width follows the data type, 4 for dtInteger and 8 for
    // dtLargeInt. The smaller one is copied into its own variable and then widened, which keeps
    // the sign.
    std::memcpy(&small, item->Value(), 4);
    value = small;
  } else if (item->DataType == dtLargeInt) {
    std::memcpy(&value, item->Value(), 8);
  }
  // A position the item cannot hold is refused, never wrapped.
  if (value < 1 || value > 65535) verifier.ExpectedExpressionError(item, "column number");
  position = static_cast<uint16_t>(value);
}

void TDataQuery::ParseGroupByFieldExpression(TGroupByField* field) {
  TExpressionParser& parser = Parser();
  parser.MarkExpression();
  field->FExpressionTokens.reset(parser.ParseExpression8(pmAllowTableQualifier));
  // The text is taken right after the expression, while the parser stands on the first token
  // behind it.
  field->FExpressionLiteral = parser.ExpressionAsString();
  ParseItemPosition(field->FExpressionTokens.get(), field->FAliasName, field->FFieldName, field->FFieldNum);
}

void TDataQuery::ParseHaving() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("HAVING")) return;
  parser.NextToken();
  FHavingExpressionTokens.reset(ParseHavingExpression());
  FHasHavingExpression = true;
  FHavingResult = true;
}

TExpToken* TDataQuery::ParseHavingExpression() { return Parser().ParseExpression1(kHavingOptions); }

// Can run twice for one query: once after HAVING, and again from ParseMerge once the partners are
// read. A written ORDER BY replaces whatever order an earlier call set up.
void TDataQuery::ParseOrderBy() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("ORDER")) {
    // Testing FOrderedResult keeps the second call, after a merge, from adding the automatic item
    // again.
    if (FSubSelectType == stSubSelect && !FOrderedResult) {
      // An IN sub-select is read in the order of its first column.
      FOrderedResult = true;
      FAutoOrderedResult = true;
      FOrderByCaseInsensitive = false;
      auto item = std::make_unique<TOrderByField>(this);
      item->FExpressionLiteral = "1";
      // Builds the item that "ORDER BY 1" would have given: a 4-byte integer constant with its
      // literal, handed to the field at once so that it is owned. SetDataSize has to come before
      // Value() is written to.
      auto* one = new TExpToken;
      item->FExpressionTokens.reset(one);
      one->DataType = dtInteger;
      one->SetDataSize(4);
      const int32_t value = 1;
      std::memcpy(one->Value(), &value, 4);
      one->TokenLiteral = "1";
      one->SourceObject = this;
      one->Line = parser.CurLine();
      one->Column = parser.CurColumn();
      item->FFieldNum = 1;
      FOrderByFields.push_back(std::move(item));
    }
    return;
  }
  parser.NextToken();
  if (!parser.CheckTokenSymbol("BY")) parser.ExpectedExpressionError("BY");
  parser.NextToken();
  FOrderedResult = true;
  FAutoOrderedResult = false;
  // Drops the automatic item of an IN sub-select, which would otherwise stay in front of the
  // written columns and decide the order.
  FreeOrderByFields();
  do {
    FOrderByFields.push_back(std::make_unique<TOrderByField>(this));
    ParseOrderByFieldExpression(FOrderByFields.back().get());
  } while (parser.SkipToken(','));
  // NOCASE follows the last item and applies to the whole ORDER BY, not to one column.
  if (parser.CheckTokenSymbol("NOCASE")) {
    parser.NextToken();
    FOrderByCaseInsensitive = true;
  }
}

void TDataQuery::ParseOrderByFieldExpression(TOrderByField* field) {
  TExpressionParser& parser = Parser();
  parser.MarkExpression();
  field->FExpressionTokens.reset(parser.ParseExpression8(pmAllowTableQualifier));
  // Captured before the direction word is consumed, so "name DESC" keeps the literal "name".
  field->FExpressionLiteral = parser.ExpressionAsString();
  if (parser.CheckTokenSymbol("ASC") || parser.CheckTokenSymbol("ASCENDING")) {
    parser.NextToken();
  } else if (parser.CheckTokenSymbol("DESC") || parser.CheckTokenSymbol("DESCENDING")) {
    parser.NextToken();
    field->FDescending = true;
  }
  ParseItemPosition(field->FExpressionTokens.get(), field->FAliasName, field->FFieldName, field->FFieldNum);
}

// ---- Extensions ------------------------------------------------------------------------

void TDataQuery::ParseSelectExtensions() {
  ParseTop();
  ParseLocale();
  ParseEncrypted();
  ParseNoJoinOptimize();
  ParseJoinOptimizeCosts();
}

void TDataQuery::ParseTop() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("TOP")) return;
  parser.NextToken();
  FTopRows = static_cast<int32_t>(ParseIntegerValue("Integer", 0, INT32_MAX));
}

// Accepts either LOCALE CODE with a number or LOCALE with a constant name, and stores a locale ID
// in both cases. Without a locale list neither can be checked, so both are refused.
void TDataQuery::ParseLocale() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("LOCALE")) return;
  parser.NextToken();
  const TLocaleList* locales = EngineLocaleList(*DataEngine());
  if (parser.CheckTokenSymbol("CODE")) {
    parser.NextToken();
    if (!parser.CheckToken(tkInteger)) parser.ExpectedExpressionError("locale code");
    const std::string text = parser.TokenLiteralString();
    int64_t code = -1;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), code);
    if (result.ec != std::errc() || code < 0 || code > INT32_MAX || locales == nullptr ||
        !locales->IsValidLocale(static_cast<int32_t>(code)))
      parser.ExpectedExpressionError("locale code");
    parser.NextToken();
    FLocaleID = static_cast<int32_t>(code);
  } else {
    if (!parser.TokenIsSymbol() || locales == nullptr || !locales->IsValidLocaleConstant(parser.TokenAsString()))
      parser.ExpectedExpressionError("locale constant");
    FLocaleID = locales->ConvertLocaleConstantToID(parser.TokenAsString());
    parser.NextToken();
  }
  // Marks that the statement chose a locale, since the ID alone does not tell a chosen value from
  // a preset one.
  FLocaleIDSet = true;
}

void TDataQuery::ParseEncrypted() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("ENCRYPTED")) return;
  parser.NextToken();
  if (!parser.CheckTokenSymbol("WITH")) parser.ExpectedExpressionError("WITH");
  parser.NextToken();
  if (!parser.TokenIsString()) parser.ExpectedExpressionError("String");
  FEncryptionPassword = parser.TokenAsString();
  parser.NextToken();
  // An empty password leaves the result unencrypted, while FEncryptedSet still records that the
  // clause was written.
  FEncrypted = !FEncryptionPassword.empty();
  FEncryptedSet = true;
}

void TDataQuery::ParseNoJoinOptimize() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("NOJOINOPTIMIZE")) return;
  parser.NextToken();
  FNoJoinOptimizations = true;
}

void TDataQuery::ParseJoinOptimizeCosts() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("JOINOPTIMIZECOSTS")) return;
  parser.NextToken();
  FJoinOptimizeCosts = true;
}

// Accepts COMMIT INTERVAL n, COMMIT INTERVAL n FLUSH and COMMIT FLUSH. The last sets only the
// flush flag and leaves FCommitIntervalSet as it was; COMMIT with neither word is an error.
void TDataQuery::ParseCommitInterval() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("COMMIT")) return;
  parser.NextToken();
  if (parser.CheckTokenSymbol("INTERVAL")) {
    parser.NextToken();
    FCommitInterval = static_cast<int32_t>(ParseIntegerValue("Integer", 0, INT32_MAX));
    FCommitIntervalSet = true;
    if (parser.CheckTokenSymbol("FLUSH")) {
      parser.NextToken();
      FCommitFlush = true;
    }
  } else if (parser.CheckTokenSymbol("FLUSH")) {
    parser.NextToken();
    FCommitFlush = true;
  } else {
    parser.ExpectedExpressionError("INTERVAL and/or FLUSH");
  }
}

void TDataQuery::ParseInsertExtensions() { ParseCommitInterval(); }

void TDataQuery::ParseUpdateExtensions() {
  ParseCommitInterval();
  ParseNoJoinOptimize();
  ParseJoinOptimizeCosts();
}

void TDataQuery::ParseDeleteExtensions() { ParseUpdateExtensions(); }

// ---- Columns and values ----------------------------------------------------------------

void TDataQuery::ParseSelectColumnExpression(TResultField* field) {
  TExpressionParser& parser = Parser();
  parser.MarkExpression();
  field->FExpressionTokens.reset(parser.ParseExpression1(kSelectColumnOptions));
  // Copied before a result name is read, because MarkExpression below moves the start of the text
  // to that name.
  const std::string literal = parser.ExpressionAsString();
  field->FExpressionLiteral = literal;
  TExpTokenTree name;
  if (parser.CheckTokenSymbol("AS")) {
    parser.NextToken();
    parser.MarkExpression();
    name.reset(parser.ParseExpression8(pmAllowTableQualifier));
  } else if (parser.TokenIsSymbol() && !parser.CheckTokenSymbol("INTO") && !parser.CheckTokenSymbol("FROM")) {
    parser.MarkExpression();
    name.reset(parser.ParseExpression8(pmAllowTableQualifier));
  }
  TExpToken* expression = field->FExpressionTokens.get();
  // Sorts the column into one of four kinds. "a" is a plain field, "SUM(a)" an aggregate of its
  // own, "SUM(a) * 2" a calculation over aggregates, and "a * 2" an ordinary expression. The order
  // of the tests matters: a calculation that contains an aggregate must not fall through to the
  // ordinary case.
  if (expression->TokenType == etFIELD) {
    field->FIsExpression = false;
    field->FAliasName = expression->SourceAlias;
    field->SetFieldName(expression->FieldName);
  } else if (ContainsAggregates(expression)) {
    if (expression->TokenType == etFUNC && IsAggregateOperator(expression->TokenOperator)) {
      SetupAggregateResultField(field, literal);
    } else {
      // The aggregates inside the calculation get result fields of their own, and this column is
      // then computed from them.
      CreateAggregateResultFields(expression);
      field->FIsAggregateExpression = true;
      field->FIsExpression = true;
      FHasExpressions = true;
      FHasAggregateCalcs = true;
    }
  } else {
    field->FIsExpression = true;
    FHasExpressions = true;
  }
  if (name) {
    // The name was read with the expression parser, so it has to be checked to be a field and not,
    // say, a constant.
    Verifier().CheckFieldTokenType(name.get());
    field->FResultExpressionLiteral = parser.ExpressionAsString();
    field->FResultName = name->FieldName;
    field->FAutoResultName = false;
    // Moved last, because the name is read from the tokens just above.
    field->FResultExpressionTokens = std::move(name);
  }
}

void TDataQuery::ParseUpdateColumnExpression(TUpdateField* field) {
  TExpressionParser& parser = Parser();
  parser.MarkExpression();
  // The expression has to end before the "=" of a SET clause, which ParseUpdateQuery skips itself.
  field->FExpressionTokens.reset(parser.ParseExpression8(pmAllowTableQualifier));
  field->FExpressionLiteral = parser.ExpressionAsString();
  Verifier().CheckFieldTokenType(field->FExpressionTokens.get());
  field->FAliasName = field->FExpressionTokens->SourceAlias;
  field->FFieldName = field->FExpressionTokens->FieldName;
}

// The caller chooses the options: the values of an UPDATE may refer to qualified columns, those of
// an INSERT may not.
void TDataQuery::ParseUpdateValueExpression(TUpdateValue* value, TParseModifiers options) {
  TExpressionParser& parser = Parser();
  parser.MarkExpression();
  value->FExpressionTokens.reset(parser.ParseExpression1(options));
  value->FExpressionLiteral = parser.ExpressionAsString();
}

// ---- INSERT, UPDATE, DELETE ----------------------------------------------------------

void TDataQuery::ParseInsertQuery() {
  TExpressionParser& parser = Parser();
  FWantLiveResult = true;
  if (!parser.CheckTokenSymbol("INTO")) parser.ExpectedExpressionError("INTO");
  parser.NextToken();
  const int32_t line = parser.CurLine();
  const int32_t column = parser.CurColumn();
  TSourceTable* target = AddSourceTable(line, column, ParseTableName());
  std::string alias;
  if (ParseTableAlias(kInsertAliasStops, alias)) target->SetAliasName(alias);
  if (parser.CheckTokenSymbol("EXCLUSIVE")) {
    parser.NextToken();
    target->FExclusive = true;
  }
  bool all_columns = true;
  bool select_in_parentheses = false;
  // The parenthesis after the target opens either a column list or the SELECT itself; the next
  // token decides. With a SELECT no columns have been named, so all_columns stays true.
  if (parser.SkipToken('(')) {
    if (parser.CheckTokenSymbol("SELECT")) {
      select_in_parentheses = true;
    } else {
      all_columns = false;
      do {
        FUpdateFields.push_back(std::make_unique<TUpdateField>(this));
        ParseUpdateColumnExpression(FUpdateFields.back().get());
      } while (parser.SkipToken(','));
      parser.ErrorIfNotSkipToken(')');
    }
  }
  // Stands in for a missing column list: a single "*" field, built by hand as the parser would
  // have left it and placed at the position of the target's name, as there is no text of its own
  // to point at.
  if (all_columns) {
    auto field = std::make_unique<TUpdateField>(this);
    field->FFieldName = "*";
    field->FExpressionLiteral = "*";
    auto* star = new TExpToken;
    field->FExpressionTokens.reset(star);
    star->TokenType = etFIELD;
    star->FieldName = "*";
    star->TokenLiteral = "*";
    star->SourceObject = this;
    star->Line = line;
    star->Column = column;
    FUpdateFields.push_back(std::move(field));
  }
  // After "(" and SELECT the parser already stands on SELECT, so VALUES is tried only when no such
  // parenthesis is open.
  if (!select_in_parentheses && parser.CheckTokenSymbol("VALUES")) {
    parser.NextToken();
    parser.ErrorIfNotSkipToken('(');
    do {
      FUpdateValues.push_back(std::make_unique<TUpdateValue>(this));
      ParseUpdateValueExpression(FUpdateValues.back().get(), pmAllowExtPredicates | pmAllowParameters);
    } while (parser.SkipToken(','));
    parser.ErrorIfNotSkipToken(')');
  } else if (parser.CheckTokenSymbol("SELECT")) {
    auto query = std::make_unique<TDataQuery>(FQueryStatement);
    query->FWantLiveResult = true;
    // Must be set before the child is parsed: it selects the alias stops with COMMIT and keeps the
    // SELECT from demanding the end of the statement, so the COMMIT clause is left for the INSERT.
    query->FSubSelectType = stInsertSelect;
    TDataQuery* select = query.get();
    AddSubQuery(std::move(query));
    FQueryStatement->ParseChildQuery(select, this);
    // INSERT INTO t (SELECT ...): the parenthesis opened before SELECT closes here.
    if (select_in_parentheses) parser.ErrorIfNotSkipToken(')');
  } else {
    parser.ExpectedExpressionError("VALUES or SELECT");
  }
  ParseInsertExtensions();
  ParseTerm();
}

void TDataQuery::ParseUpdateQuery() {
  TExpressionParser& parser = Parser();
  FWantLiveResult = true;
  const int32_t line = parser.CurLine();
  const int32_t column = parser.CurColumn();
  TSourceTable* target = AddSourceTable(line, column, ParseTableName());
  std::string alias;
  if (ParseTableAlias(kUpdateAliasStops, alias)) target->SetAliasName(alias);
  if (parser.CheckTokenSymbol("EXCLUSIVE")) {
    parser.NextToken();
    target->FExclusive = true;
  }
  if (!parser.CheckTokenSymbol("SET")) parser.ExpectedExpressionError("SET");
  parser.NextToken();
  // One field and one value are added per turn, so FUpdateFields and FUpdateValues run in
  // parallel: the value at index i belongs to the column at index i.
  do {
    FUpdateFields.push_back(std::make_unique<TUpdateField>(this));
    ParseUpdateColumnExpression(FUpdateFields.back().get());
    parser.ErrorIfNotSkipToken('=');
    FUpdateValues.push_back(std::make_unique<TUpdateValue>(this));
    ParseUpdateValueExpression(FUpdateValues.back().get(),
                               pmAllowExtPredicates | pmAllowParameters | pmAllowTableQualifier);
  } while (parser.SkipToken(','));
  // The optional FROM comes after SET and brings in further tables; its first entry has to repeat
  // the target.
  if (parser.CheckTokenSymbol("FROM")) {
    parser.NextToken();
    ParseTableEntries(TableListKind::Update);
  }
  ParseWhere();
  ParseUpdateExtensions();
  ParseTerm();
}

void TDataQuery::ParseDeleteQuery() {
  TExpressionParser& parser = Parser();
  FWantLiveResult = true;
  if (!parser.CheckTokenSymbol("FROM")) parser.ExpectedExpressionError("FROM");
  parser.NextToken();
  // No table is added beforehand, unlike in an UPDATE, so the first table of this list is the
  // front of FSourceTables.
  ParseTableEntries(TableListKind::Delete);
  ParseWhere();
  ParseDeleteExtensions();
  ParseTerm();
}

}  // namespace nuxtor
