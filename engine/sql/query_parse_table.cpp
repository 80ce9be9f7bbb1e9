// Parsing of the table, index and transaction statements: the target
// table, the column and index plan objects, the table attributes with
// their "given" marks, the file options of EXPORT and IMPORT and the table
// list of START TRANSACTION. Tokens, errors and the statement end are those
// of the data statements (query_parse_select.cpp).
#include <cstdint>
#include <string>

#include "engine/sql/data_query.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/query_statement.h"

namespace nuxtor {

namespace {

// Words that end the column list of CREATE TABLE.
constexpr const char* kCreateColumnListEnds[] = {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE", "TEXT", "DESCRIPTION",
                                                 "BLOB",       "LOCALE",  "ENCRYPTED", "USER"};

// Words after a REDEFINE column that are no second column name.
constexpr const char* kRedefineEnds[] = {"AT",        "DESCRIPTION", "NOT",     "NULLABLE", "DEFAULT", "MIN",
                                         "MINIMUM",   "MAX",         "MAXIMUM", "CHARCASE", "COMPRESS", "TEXT",
                                         "STOP",      "SPACE",       "INCLUDE", "INDEX",    "BLOB",    "LOCALE",
                                         "ENCRYPTED", "USER",        "LAST",    "NOBACKUP"};

// N is deduced from the array, so a word can be added to a list without changing a count. The test
// only peeks: the parser is const and the current token stays in place for the caller.
template <size_t N>
bool AtAnyOf(const TExpressionParser& parser, const char* const (&words)[N]) {
  for (const char* word : words)
    if (parser.CheckTokenSymbol(word)) return true;
  return false;
}

// These are the four words ParsePrimaryKey can start with. CREATE TABLE tests them after the
// column list and ALTER TABLE after ADD or REDEFINE; the set must stay in step with what
// ParsePrimaryKey accepts.
bool AtIndexClause(const TExpressionParser& parser) {
  return parser.CheckTokenSymbol("CONSTRAINT") || parser.CheckTokenSymbol("PRIMARY") ||
         parser.CheckTokenSymbol("UNIQUE") || parser.CheckTokenSymbol("NOCASE");
}

// A column token naming `name`, at the position of `model`.
TExpToken* NewFieldToken(const std::string& name, const TExpToken* model) {
  // The caller owns the returned token and must hand it to a smart pointer at once.
  auto* token = new TExpToken;
  token->TokenType = etFIELD;
  token->FieldName = name;
  token->TokenLiteral = name;
  token->SourceObject = model->SourceObject;
  token->Line = model->Line;
  token->Column = model->Column;
  return token;
}

}  // namespace

// ---- Common clauses ------------------------------------------------------------------

bool TDataQuery::ParseIfExists() {
  // Without IF nothing is consumed and the result is false, so callers may try this clause freely.
  // Once IF has been taken, EXISTS is mandatory.
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("IF")) return false;
  parser.NextToken();
  if (!parser.CheckTokenSymbol("EXISTS")) parser.ExpectedExpressionError("EXISTS");
  parser.NextToken();
  return true;
}

// Works like ParseIfExists, with the longer word sequence: only the first word is optional, and
// NOT and EXISTS must follow it.
bool TDataQuery::ParseIfNotExists() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("IF")) return false;
  parser.NextToken();
  if (!parser.CheckTokenSymbol("NOT")) parser.ExpectedExpressionError("NOT");
  parser.NextToken();
  if (!parser.CheckTokenSymbol("EXISTS")) parser.ExpectedExpressionError("EXISTS");
  parser.NextToken();
  return true;
}

// The mark is only ever raised here, never cleared. The table name is parsed in both cases, so
// callers continue at the first token after the name.
void TDataQuery::ParseExistingTable() {
  if (ParseIfExists()) FOnlyIfExists = true;
  FResultTableName = ParseTableName();
}

void TDataQuery::ParseIndexFields(TCreateIndex* index) {
  TExpressionParser& parser = Parser();
  parser.ErrorIfNotSkipToken('(');
  // The body runs before the comma test, so at least one column expression is needed; empty
  // parentheses are not a valid key list here, unlike in ParseTextIndex.
  do {
    ParseCreateIndexFieldExpression(index);
  } while (parser.SkipToken(','));
  parser.ErrorIfNotSkipToken(')');
}

void TDataQuery::ParseCreateIndexFieldExpression(TCreateIndex* index) {
  TExpressionParser& parser = Parser();
  // The entry joins the index before it is parsed, so the index owns it throughout. The reference
  // points to the heap object, not to the vector slot, and stays valid if the list grows.
  index->FFieldsList.push_back(std::make_unique<TCreateIndexField>(this));
  TCreateIndexField& field = *index->FFieldsList.back();
  // The mark has to come before the expression is parsed, and the text is fetched before a
  // direction word is consumed, so ASC or DESC is not parsed as part of the expression.
  parser.MarkExpression();
  field.FExpressionTokens.reset(parser.ParseExpression8(0));
  field.FExpressionLiteral = parser.ExpressionAsString();
  // Ascending is the state of an entry without a direction word, so ASC is consumed without
  // setting anything; only DESC changes the entry.
  if (parser.CheckTokenSymbol("ASC") || parser.CheckTokenSymbol("ASCENDING")) {
    parser.NextToken();
  } else if (parser.CheckTokenSymbol("DESC") || parser.CheckTokenSymbol("DESCENDING")) {
    parser.NextToken();
    field.FDescending = true;
  }
  // The general expression parser accepts more than a column name, so the tree is checked as a
  // column token before its FieldName is used as the name.
  Verifier().CheckFieldTokenType(field.FExpressionTokens.get());
  field.FFieldName = field.FExpressionTokens->FieldName;
}

void TDataQuery::ParseIndexAttributes(TCreateIndex* index) {
  TExpressionParser& parser = Parser();
  // The order is fixed, UNIQUE before NOCASE. Each flag is only raised, never reset, so values
  // that ParseCreateIndexQuery put in beforehand survive a missing word.
  if (parser.CheckTokenSymbol("UNIQUE")) {
    parser.NextToken();
    index->FUnique = true;
  }
  if (parser.CheckTokenSymbol("NOCASE")) {
    parser.NextToken();
    index->FCaseInsensitive = true;
  }
}

void TDataQuery::ParseIndexCompression(TCreateIndex* index) {
  TExpressionParser& parser = Parser();
  // Without COMPRESS the level keeps the value the index was created with. Otherwise the word
  // selects a number: NONE 0, DUPBYTE 1, TRAILBYTE 2, FULL 3.
  if (!parser.CheckTokenSymbol("COMPRESS")) return;
  parser.NextToken();
  if (parser.CheckTokenSymbol("FULL"))
    index->FCompressionLevel = 3;
  else if (parser.CheckTokenSymbol("DUPBYTE"))
    index->FCompressionLevel = 1;
  else if (parser.CheckTokenSymbol("TRAILBYTE"))
    index->FCompressionLevel = 2;
  else if (parser.CheckTokenSymbol("NONE"))
    index->FCompressionLevel = 0;
  else
    parser.ExpectedExpressionError("FULL, DUPBYTE, TRAILBYTE, or NONE");
  // The comparisons above only look at the level word; this single step consumes it for all four
  // branches.
  parser.NextToken();
}

void TDataQuery::ParseIndexStatistics(TCreateIndex* index) {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("NOKEYSTATS")) return;
  parser.NextToken();
  index->FNoKeyStats = true;
}

TCreateIndex* TDataQuery::ParsePrimaryKey() {
  TExpressionParser& parser = Parser();
  // FCreateIndexes owns the index. The returned pointer lets ALTER TABLE mark the index as added
  // or redefined afterwards, and stays valid when the vector grows because the object lives on the
  // heap.
  FCreateIndexes.push_back(std::make_unique<TCreateIndex>(this));
  TCreateIndex* index = FCreateIndexes.back().get();
  // The position is taken before any word is consumed, so it refers to the start of the whole
  // clause, including CONSTRAINT.
  index->FLine = parser.CurLine();
  index->FColumn = parser.CurColumn();
  if (parser.CheckTokenSymbol("CONSTRAINT")) {
    parser.NextToken();
    parser.NextToken();  // the constraint name is not kept
  }
  // Attributes stand before the key words, as in UNIQUE NOCASE PRIMARY KEY (ID). PRIMARY KEY must
  // still follow them, so a table-level UNIQUE alone is rejected; a single column can be UNIQUE
  // through its own attributes.
  ParseIndexAttributes(index);
  if (!parser.CheckTokenSymbol("PRIMARY")) parser.ExpectedExpressionError("PRIMARY");
  parser.NextToken();
  if (!parser.CheckTokenSymbol("KEY")) parser.ExpectedExpressionError("KEY");
  parser.NextToken();
  ParseIndexFields(index);
  ParseIndexCompression(index);
  ParseIndexStatistics(index);
  return index;
}

// ---- Columns ------------------------------------------------------------------------------

void TDataQuery::ParseCreateColumnExpression(TCreateField* column, bool type_required) {
  TExpressionParser& parser = Parser();
  TExpressionVerifier& verifier = Verifier();
  // A column that already holds tokens is being parsed for the second time, which happens when
  // REDEFINE gives a new name. The first pass fills the old name and this one the new name, so the
  // two calls must run in that order on the same object.
  const bool second_name = static_cast<bool>(column->FExpressionTokens);
  parser.MarkExpression();
  // The column takes ownership in the next statement; the raw pointer stays usable below because
  // the token lives as long as the column keeps it.
  TExpToken* name = parser.ParseExpression8(0);
  if (second_name)
    column->FNewExpressionTokens.reset(name);
  else
    column->FExpressionTokens.reset(name);
  column->FExpressionLiteral = parser.ExpressionAsString();
  // The first name is checked on both passes, and the new name as well on the second. FFieldName
  // therefore keeps the old column name, while FExpressionLiteral holds the text of the latest
  // pass.
  verifier.CheckFieldTokenType(column->FExpressionTokens.get());
  if (second_name) verifier.CheckFieldTokenType(name);
  column->FFieldName = column->FExpressionTokens->FieldName;
  // The type is written into the name token itself and then copied to the column. With
  // type_required false a missing type is allowed, and the column's type fields are left as they
  // were.
  if (parser.ParseDataTypeExpression(name, 0, !type_required)) {
    verifier.VerifyDataTypeToken(name);
    column->FDataType = name->DataType;
    column->FSubType = name->SubType;
    if (name->DataType == dtString) {
      // The size of a string type counts one byte more than its length: a DataSize of 21 gives
      // FLength 20. Byte types have no such extra byte and take DataSize unchanged, while a BCD
      // type keeps only its decimals.
      column->FLength = static_cast<uint16_t>(name->DataSize - 1);
    } else if (name->DataType == dtBCD) {
      column->FDecimals = name->DataDecimals;
    } else if (name->DataType == dtBytes || name->DataType == dtVarBytes) {
      column->FLength = static_cast<uint16_t>(name->DataSize);
    }
  }
  if (second_name) column->FNewFieldName = name->FieldName;
}

void TDataQuery::ParseCreateColumnAttributes(TCreateField* column) {
  TExpressionParser& parser = Parser();
  // Every attribute is optional, but they are recognized only in the order of these tests. A word
  // out of order is not consumed and is left for the caller to deal with.
  if (parser.CheckTokenSymbol("DESCRIPTION")) {
    parser.NextToken();
    column->FDescription = parser.TokenAsString();
    column->FDescriptionSet = true;
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("NOT")) {
    parser.NextToken();
    if (!parser.CheckTokenSymbol("NULL")) parser.ExpectedExpressionError("NULL");
    parser.NextToken();
    column->FRequired = true;
    column->FRequiredSet = true;
  } else if (parser.CheckTokenSymbol("NULLABLE")) {
    // The Set mark tells an explicit NULLABLE from no clause at all: both leave FRequired false on
    // a new column, but only this one counts as given.
    parser.NextToken();
    column->FRequired = false;
    column->FRequiredSet = true;
  }
  // The answer is saved because the next step moves past the word, and the branches below still
  // need to know which one it was.
  const bool primary = parser.CheckTokenSymbol("PRIMARY");
  if (primary || parser.CheckTokenSymbol("UNIQUE")) {
    auto index = std::make_unique<TCreateIndex>(this);
    index->FLine = parser.CurLine();
    index->FColumn = parser.CurColumn();
    parser.NextToken();
    if (primary) {
      if (!parser.CheckTokenSymbol("KEY")) parser.ExpectedExpressionError("KEY");
      parser.NextToken();
    } else {
      index->FUnique = true;
      // A UNIQUE column names its index after itself: ID INTEGER UNIQUE gives an index called ID.
      // An inline primary key gets no name here.
      index->FIndexName = column->FFieldName;
    }
    // The index needs a column entry like one made by ParseCreateIndexFieldExpression, but no key
    // list was written. A new token is built because the column already owns its own and both
    // owners will delete theirs.
    auto field = std::make_unique<TCreateIndexField>(this);
    field->FFieldName = column->FFieldName;
    field->FExpressionLiteral = column->FFieldName;
    field->FExpressionTokens.reset(NewFieldToken(column->FFieldName, column->FExpressionTokens.get()));
    index->FFieldsList.push_back(std::move(field));
    FCreateIndexes.push_back(std::move(index));
  }
  if (parser.CheckTokenSymbol("DEFAULT")) {
    parser.NextToken();
    // The value is stored as text and not evaluated here. The argument is only the wording used if
    // the token is unsuitable.
    column->FDefaultValue = ParseValidityCheck("default expression");
    column->FDefaultValueSet = true;
  }
  if (parser.CheckTokenSymbol("MIN") || parser.CheckTokenSymbol("MINIMUM")) {
    parser.NextToken();
    column->FMinimumValue = ParseValidityCheck("minimum expression");
    column->FMinimumValueSet = true;
  }
  if (parser.CheckTokenSymbol("MAX") || parser.CheckTokenSymbol("MAXIMUM")) {
    parser.NextToken();
    column->FMaximumValue = ParseValidityCheck("maximum expression");
    column->FMaximumValueSet = true;
  }
  if (parser.CheckTokenSymbol("CHARCASE")) {
    parser.NextToken();
    // The word selects a number: NOCHANGE 0, LOWER 1, UPPER 2. Even NOCHANGE raises the mark, so
    // it differs from leaving the clause out.
    if (parser.CheckTokenSymbol("UPPER"))
      column->FCharCase = 2;
    else if (parser.CheckTokenSymbol("LOWER"))
      column->FCharCase = 1;
    else if (parser.CheckTokenSymbol("NOCHANGE"))
      column->FCharCase = 0;
    else
      parser.ExpectedExpressionError("UPPER, LOWER, or NOCHANGE");
    parser.NextToken();
    column->FCharCaseSet = true;
  }
  if (parser.CheckTokenSymbol("COMPRESS")) {
    parser.NextToken();
    // The range limit is what makes the narrowing to one byte lossless; raising it would need a
    // wider field.
    column->FCompression = static_cast<uint8_t>(ParseIntegerValue("Integer", 0, 255));
    column->FCompressionSet = true;
  }
}

std::string TDataQuery::ParseValidityCheck(const char* expected) {
  TExpressionParser& parser = Parser();
  static const char* const kNames[] = {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
                                       "CURRENT_GUID", "TRUE",         "FALSE"};
  std::string sign;
  // The sign is a separate token, so it is kept and put in front of the value afterwards: the
  // tokens - and 5 become the text "-5". Without a sign only the named values, a string, an
  // integer or a decimal may start the value.
  if (parser.CheckToken('-') || parser.CheckToken('+')) {
    sign = parser.TokenLiteralString();
    parser.NextToken();
    if (parser.CheckToken(tkEnd)) parser.ExpectedExpressionError(expected);
  } else if (!AtAnyOf(parser, kNames) && !parser.TokenIsString() && !parser.CheckToken(tkInteger) &&
             !parser.CheckToken(tkDecimal)) {
    parser.ExpectedExpressionError(expected);
  }
  // The text has to be read before the parser moves on, since TokenAsString reports the current
  // token.
  std::string text = sign + parser.TokenAsString();
  parser.NextToken();
  return text;
}

// ---- CREATE TABLE and ALTER TABLE ------------------------------------------------------

void TDataQuery::ParseCreateTableQuery() {
  TExpressionParser& parser = Parser();
  if (ParseIfNotExists()) FOnlyIfNotExists = true;
  FResultTableName = ParseTableName();
  parser.ErrorIfNotSkipToken('(');
  for (;;) {
    // Testing at the top of each turn allows a comma before a table clause: in ID INTEGER, PRIMARY
    // KEY (ID) the comma starts another turn, and PRIMARY ends the loop before a column object is
    // created.
    if (parser.CheckToken(')') || AtAnyOf(parser, kCreateColumnListEnds)) break;
    FCreateFields.push_back(std::make_unique<TCreateField>(this));
    TCreateField* column = FCreateFields.back().get();
    ParseCreateColumnExpression(column, true);
    // A comma straight after the type means the column has no attributes.
    if (!parser.CheckToken(',')) ParseCreateColumnAttributes(column);
    // The list also ends without a comma, so the key clause or a table attribute may follow the
    // last column directly.
    if (!parser.SkipToken(',')) break;
  }
  // At most one table-level key clause is read. It and the table attributes stand inside the
  // parentheses, so the closing one is expected only after them.
  if (AtIndexClause(parser)) ParsePrimaryKey();
  ParseCreateTableExtensions();
  parser.ErrorIfNotSkipToken(')');
  ParseTerm();
}

void TDataQuery::ParseAlterTableQuery() {
  TExpressionParser& parser = Parser();
  ParseExistingTable();
  for (;;) {
    // All three answers are taken before the word is consumed, because the branches below need
    // them after the parser has moved on.
    const bool add = parser.CheckTokenSymbol("ADD");
    const bool redefine = parser.CheckTokenSymbol("REDEFINE");
    const bool drop = parser.CheckTokenSymbol("DROP");
    // Leaving here also covers a statement with no column action at all, and a comma followed by a
    // table attribute instead of another action.
    if (!add && !redefine && !drop) break;
    parser.NextToken();
    if (drop) {
      if (parser.CheckTokenSymbol("CONSTRAINT") || parser.CheckTokenSymbol("PRIMARY")) {
        // Dropping the key needs no column list: the entry carries only the drop mark and the
        // position. A constraint name is skipped, as in ParsePrimaryKey.
        FCreateIndexes.push_back(std::make_unique<TCreateIndex>(this));
        TCreateIndex* index = FCreateIndexes.back().get();
        index->FDropIndex = true;
        index->FLine = parser.CurLine();
        index->FColumn = parser.CurColumn();
        if (parser.CheckTokenSymbol("CONSTRAINT")) {
          parser.NextToken();
          parser.NextToken();
        }
        if (!parser.CheckTokenSymbol("PRIMARY")) parser.ExpectedExpressionError("PRIMARY");
        parser.NextToken();
        if (!parser.CheckTokenSymbol("KEY")) parser.ExpectedExpressionError("KEY");
        parser.NextToken();
      } else {
        // The word COLUMN is optional, so DROP A and DROP COLUMN A give the same plan entry.
        if (parser.CheckTokenSymbol("COLUMN")) parser.NextToken();
        FCreateFields.push_back(std::make_unique<TCreateField>(this));
        TCreateField* column = FCreateFields.back().get();
        column->FDropField = true;
        if (ParseIfExists()) column->FOnlyIfExists = true;
        ParseCreateColumnExpression(column, false);
        // A type after the dropped column is accepted and ignored.
        column->FDataType = 0;
        column->FSubType = 0;
        column->FLength = 0;
        column->FDecimals = 0;
      }
    } else if (AtIndexClause(parser)) {
      TCreateIndex* index = ParsePrimaryKey();
      // Exactly one of the two marks is true here, since DROP was handled above and the loop ends
      // on any other word.
      index->FAddIndex = add;
      index->FRedefineIndex = redefine;
    } else {
      if (parser.CheckTokenSymbol("COLUMN")) parser.NextToken();
      FCreateFields.push_back(std::make_unique<TCreateField>(this));
      TCreateField* column = FCreateFields.back().get();
      column->FAddField = add;
      column->FRedefineField = redefine;
      if (redefine) {
        if (ParseIfExists()) column->FOnlyIfExists = true;
        ParseCreateColumnExpression(column, false);
        // One token of lookahead decides whether a new name follows. REDEFINE A B INTEGER parses
        // A, sees B and makes a second pass, giving FFieldName A and FNewFieldName B. In REDEFINE
        // A INTEGER NOT NULL the first pass takes the type, and NOT is in the end list, so the
        // name stays.
        if (!parser.CheckToken(tkEnd) && !parser.CheckToken(';') && !parser.CheckToken(',') &&
            !AtAnyOf(parser, kRedefineEnds))
          ParseCreateColumnExpression(column, false);
      } else {
        if (ParseIfNotExists()) column->FOnlyIfNotExists = true;
        ParseCreateColumnExpression(column, true);
      }
      if (!parser.CheckToken(',')) {
        // The position must come before all other attributes. The bound of 65535 is the largest
        // value the 16-bit field can hold.
        if (parser.CheckTokenSymbol("AT")) {
          parser.NextToken();
          column->FAtPos = static_cast<uint16_t>(ParseIntegerValue("Integer", 0, 65535));
        }
        ParseCreateColumnAttributes(column);
      }
    }
    // A comma asks for another turn; without one the table attributes may follow the last action
    // directly.
    if (!parser.SkipToken(',')) break;
  }
  ParseAlterTableExtensions();
  ParseTerm();
}

// ---- Table extensions ---------------------------------------------------------------------

void TDataQuery::ParseCreateTableExtensions() {
  // Each call returns at once if its first word is not the current token, so the order of calls is
  // the order the attributes must be written in. TEXT INDEX starts with TEXT and cannot be
  // confused with INDEX PAGE SIZE, whose method tests for INDEX.
  ParseTextIndex();
  ParseDescription();
  ParseIndexPageSize();
  ParseBlobBlockSize();
  ParseLocale();
  ParseEncrypted();
  // Both versions may be given, in either order.
  ParseUserVersion();
  ParseUserVersion();
  ParseLastAutoInc();
}

void TDataQuery::ParseAlterTableExtensions() {
  // ALTER TABLE accepts everything CREATE TABLE does, plus NOBACKUP, which has to be the last
  // attribute.
  ParseCreateTableExtensions();
  ParseNoBackup();
}

void TDataQuery::ParseTextIndex() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("TEXT")) return;
  parser.NextToken();
  if (!parser.CheckTokenSymbol("INDEX")) parser.ExpectedExpressionError("INDEX");
  parser.NextToken();
  // The object is created only after both words were seen, so a filled pointer means the clause
  // was given. The text index is kept apart from FCreateIndexes.
  FCreateTextIndex = std::make_unique<TCreateIndex>(this);
  FCreateTextIndex->FTextIndex = true;
  parser.ErrorIfNotSkipToken('(');
  // Empty parentheses are allowed here and give a text index with no columns, a different result
  // from leaving the clause out.
  if (!parser.SkipToken(')')) {
    do {
      ParseCreateIndexFieldExpression(FCreateTextIndex.get());
    } while (parser.SkipToken(','));
    parser.ErrorIfNotSkipToken(')');
  }
  // The three lists are optional, in this order, and each has its own mark.
  if (parser.CheckTokenSymbol("STOP")) {
    parser.NextToken();
    if (!parser.CheckTokenSymbol("WORDS")) parser.ExpectedExpressionError("WORDS");
    parser.NextToken();
    ParseCreateStopWordsExpression();
  }
  if (parser.CheckTokenSymbol("SPACE")) {
    parser.NextToken();
    if (!parser.CheckTokenSymbol("CHARS")) parser.ExpectedExpressionError("CHARS");
    parser.NextToken();
    ParseCreateCharSetExpression(FSpaceChars);
    FSpaceCharsSet = true;
  }
  if (parser.CheckTokenSymbol("INCLUDE")) {
    parser.NextToken();
    if (!parser.CheckTokenSymbol("CHARS")) parser.ExpectedExpressionError("CHARS");
    parser.NextToken();
    ParseCreateCharSetExpression(FIncludeChars);
    FIncludeCharsSet = true;
  }
}

void TDataQuery::ParseCreateStopWordsExpression() {
  // The holder frees the expression tree on return; only the text computed from it is kept.
  TExpTokenTree expression(Parser().ParseExpression5(0));
  const std::string text = EvaluateConstantText(expression.get());
  FStopWords.clear();
  size_t start = 0;
  // Splits at single spaces and drops empty pieces. For "a  of" with two spaces, the pieces are
  // "a" from 0, nothing from 2 and "of" from 3. After a trailing space start equals the size,
  // which substr still accepts, so the loop ends normally.
  while (start <= text.size()) {
    const size_t end = text.find(' ', start);
    const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!word.empty()) FStopWords.push_back(word);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The mark is raised even if no word was found, so a text of spaces only gives an empty list
  // that still counts as given.
  FStopWordsSet = true;
}

void TDataQuery::ParseCreateCharSetExpression(std::bitset<256>& characters) {
  TExpTokenTree expression(Parser().ParseExpression5(0));
  // The cast matters where char is signed: a byte of 233 would be -23 and turn into a huge index,
  // for which set throws. Bits are only added, never cleared, so characters already in the set
  // remain.
  for (const char c : EvaluateConstantText(expression.get())) characters.set(static_cast<unsigned char>(c));
}

void TDataQuery::ParseDescription() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("DESCRIPTION")) return;
  parser.NextToken();
  FDescription = parser.TokenAsString();
  parser.NextToken();
  FDescriptionSet = true;
}

void TDataQuery::ParseIndexPageSize() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("INDEX")) return;
  parser.NextToken();
  if (!parser.CheckTokenSymbol("PAGE")) parser.ExpectedExpressionError("PAGE");
  parser.NextToken();
  if (!parser.CheckTokenSymbol("SIZE")) parser.ExpectedExpressionError("SIZE");
  parser.NextToken();
  // The upper bound keeps the value within the 32-bit field, so the cast cannot change it. Zero is
  // accepted by the parser.
  FIndexPageSize = static_cast<int32_t>(ParseIntegerValue("Integer", 0, INT32_MAX));
  FIndexPageSizeSet = true;
}

void TDataQuery::ParseBlobBlockSize() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("BLOB")) return;
  parser.NextToken();
  if (!parser.CheckTokenSymbol("BLOCK")) parser.ExpectedExpressionError("BLOCK");
  parser.NextToken();
  if (!parser.CheckTokenSymbol("SIZE")) parser.ExpectedExpressionError("SIZE");
  parser.NextToken();
  FBlobBlockSize = static_cast<int32_t>(ParseIntegerValue("Integer", 0, INT32_MAX));
  FBlobBlockSizeSet = true;
}

void TDataQuery::ParseUserVersion() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("USER")) return;
  parser.NextToken();
  // The kind is saved before moving on, because VERSION and the number still have to be read
  // before the right field is known to be filled.
  const bool major = parser.CheckTokenSymbol("MAJOR");
  if (!major && !parser.CheckTokenSymbol("MINOR")) parser.ExpectedExpressionError("MAJOR or MINOR");
  parser.NextToken();
  if (!parser.CheckTokenSymbol("VERSION")) parser.ExpectedExpressionError("VERSION");
  parser.NextToken();
  const auto version = static_cast<uint16_t>(ParseIntegerValue("Integer", 0, 65535));
  if (major) {
    // Major and minor have separate marks, so either can be given alone. Giving the same kind
    // twice is accepted, and the second number replaces the first.
    FUserMajorVersion = version;
    FUserMajorVersionSet = true;
  } else {
    FUserMinorVersion = version;
    FUserMinorVersionSet = true;
  }
}

void TDataQuery::ParseLastAutoInc() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("LAST")) return;
  parser.NextToken();
  if (!parser.CheckTokenSymbol("AUTOINC")) parser.ExpectedExpressionError("AUTOINC");
  parser.NextToken();
  FLastAutoInc = static_cast<int32_t>(ParseIntegerValue("Integer", 0, INT32_MAX));
  // Unlike the other attributes, this one has no mark of its own; it reports itself through
  // FStructureAltered.
  FStructureAltered = true;
}

void TDataQuery::ParseNoBackup() {
  TExpressionParser& parser = Parser();
  // Used by both ALTER TABLE and OPTIMIZE TABLE, in each case as the last word before the
  // statement end.
  if (!parser.CheckTokenSymbol("NOBACKUP")) return;
  parser.NextToken();
  FNoBackups = true;
}

// ---- Other table statements --------------------------------------------------------------

void TDataQuery::ParseEmptyTableQuery() {
  // This statement and the next three share one grammar, an optional IF EXISTS and a table name.
  // They differ only in what is later done with the table, so nothing more is stored.
  ParseExistingTable();
  ParseTerm();
}

void TDataQuery::ParseVerifyTableQuery() {
  ParseExistingTable();
  ParseTerm();
}

void TDataQuery::ParseUpgradeTableQuery() {
  ParseExistingTable();
  ParseTerm();
}

void TDataQuery::ParseDropTableQuery() {
  ParseExistingTable();
  ParseTerm();
}

void TDataQuery::ParseOptimizeTableQuery() {
  TExpressionParser& parser = Parser();
  ParseExistingTable();
  // The index name is optional; without ON, FResultIndexName is left untouched. NOBACKUP can only
  // follow this clause.
  if (parser.CheckTokenSymbol("ON")) {
    parser.NextToken();
    if (!parser.TokenIsSymbol()) parser.ExpectedExpressionError("index name");
    FResultIndexName = parser.TokenAsString();
    parser.NextToken();
  }
  ParseNoBackup();
  ParseTerm();
}

void TDataQuery::ParseRepairTableQuery() {
  TExpressionParser& parser = Parser();
  ParseExistingTable();
  if (parser.CheckTokenSymbol("FORCEINDEXREBUILD")) {
    parser.NextToken();
    FForceIndexRebuild = true;
  }
  ParseTerm();
}

void TDataQuery::ParseRenameTableQuery() {
  TExpressionParser& parser = Parser();
  ParseExistingTable();
  if (!parser.CheckTokenSymbol("TO")) parser.ExpectedExpressionError("TO");
  parser.NextToken();
  // The new name goes into its own field, so both names are available when the statement runs. IF
  // EXISTS applies to the old one only.
  FNewResultTableName = ParseTableName();
  ParseTerm();
}

void TDataQuery::ParseCreateIndexQuery() {
  TExpressionParser& parser = Parser();
  FCreateIndexes.push_back(std::make_unique<TCreateIndex>(this));
  TCreateIndex* index = FCreateIndexes.back().get();
  // UNIQUE and NOCASE may already have been recognized before this method is called; those
  // findings are the starting values, and ParseIndexAttributes can only add to them.
  index->FUnique = FUniqueIndex;
  index->FCaseInsensitive = FNoCaseIndex;
  ParseIndexAttributes(index);
  // If either attribute is set, the word INDEX is still ahead and is required. If neither is, the
  // caller must already have consumed INDEX, and the next token is IF or the index name.
  if (index->FUnique || index->FCaseInsensitive) {
    if (!parser.CheckTokenSymbol("INDEX")) parser.ExpectedExpressionError("INDEX");
    parser.NextToken();
  }
  if (ParseIfNotExists()) FOnlyIfNotExists = true;
  if (!parser.TokenIsSymbol()) parser.ExpectedExpressionError("index name");
  index->FIndexName = parser.TokenAsString();
  parser.NextToken();
  if (!parser.CheckTokenSymbol("ON")) parser.ExpectedExpressionError("ON");
  parser.NextToken();
  FResultTableName = ParseTableName();
  ParseIndexFields(index);
  ParseIndexCompression(index);
  ParseIndexStatistics(index);
  ParseTerm();
}

void TDataQuery::ParseDropIndexQuery() {
  TExpressionParser& parser = Parser();
  ParseExistingTable();
  // The index is written after the table, as in T.I. Without the dot only the table name is set
  // and FResultIndexName is left untouched.
  if (parser.SkipToken('.')) {
    if (!parser.TokenIsSymbol()) parser.ExpectedExpressionError("index name");
    FResultIndexName = parser.TokenAsString();
    parser.NextToken();
  }
  ParseTerm();
}

void TDataQuery::ParseExportTableQuery() {
  TExpressionParser& parser = Parser();
  ParseExistingTable();
  if (parser.CheckTokenSymbol("EXCLUSIVE")) {
    parser.NextToken();
    FResultExclusive = true;
  }
  if (!parser.CheckTokenSymbol("TO")) parser.ExpectedExpressionError("TO");
  parser.NextToken();
  // The file options also consume the statement end, so there is no ParseTerm here; adding one
  // would look for a second end.
  ParseFileOptions();
}

void TDataQuery::ParseImportTableQuery() {
  TExpressionParser& parser = Parser();
  ParseExistingTable();
  if (parser.CheckTokenSymbol("EXCLUSIVE")) {
    parser.NextToken();
    FResultExclusive = true;
  }
  // Mirrors EXPORT with FROM in place of TO; EXCLUSIVE must again stand between the table name and
  // that word.
  if (!parser.CheckTokenSymbol("FROM")) parser.ExpectedExpressionError("FROM");
  parser.NextToken();
  ParseFileOptions();
}

// The file name (an identifier token, never a single-quoted string), the
// options in their order, and the statement end.
void TDataQuery::ParseFileOptions() {
  TExpressionParser& parser = Parser();
  if (!parser.TokenIsSymbol()) parser.ExpectedExpressionError("file name");
  FResultFile = parser.TokenAsString();
  parser.NextToken();
  ParseDelimiter();
  ParseHeaders();
  ParseFields();
  ParseFormats();
  ParseTerm();
}

void TDataQuery::ParseDelimiter() {
  TExpressionParser& parser = Parser();
  // The comma is set before the clause is looked for, so a statement without DELIMITER does not
  // inherit one from an earlier parse with the same object.
  FDelimiter = ',';
  if (!parser.CheckTokenSymbol("DELIMITER")) return;
  parser.NextToken();
  FDelimiter = ParseDelimiterExpression();
}

char TDataQuery::ParseDelimiterExpression() {
  TExpTokenTree constant(Parser().ParseExpression8(0));
  TExpressionVerifier& verifier = Verifier();
  // The checks go from general to specific: the tree must be a constant, then a string, and only
  // then is its value buffer read.
  verifier.CheckConstantTokenType(constant.get());
  verifier.CheckStringTypes(constant.get(), false);
  // An empty text has no first character to take.
  if (constant->IsNull || constant->ValueBufferSize() == 0 || constant->Value()[0] == 0)
    verifier.ExpectedExpressionError(constant.get(), "non-empty String");
  // Only the first byte counts: a text such as ";x" gives a semicolon, and the rest is ignored
  // without an error.
  return static_cast<char>(constant->Value()[0]);
}

void TDataQuery::ParseHeaders() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("WITH")) return;
  parser.NextToken();
  if (!parser.CheckTokenSymbol("HEADERS")) parser.ExpectedExpressionError("HEADERS");
  parser.NextToken();
  FHeaders = true;
}

void TDataQuery::ParseFields() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("COLUMNS")) return;
  parser.NextToken();
  parser.ErrorIfNotSkipToken('(');
  // The list is created on demand, so an unset pointer means that no COLUMNS clause was given. The
  // names are kept in the order written.
  if (!FFields) FFields = std::make_unique<std::vector<std::string>>();
  do {
    if (!parser.TokenIsSymbol()) parser.ExpectedExpressionError("column name");
    FFields->push_back(parser.TokenAsString());
    parser.NextToken();
  } while (parser.SkipToken(','));
  parser.ErrorIfNotSkipToken(')');
}

void TDataQuery::ParseFormats() {
  TExpressionParser& parser = Parser();
  // The three settings are independent, but must be written in the order DATE, TIME, DECIMAL. The
  // date and time formats must be string tokens, while the decimal separator is a constant
  // expression.
  if (parser.CheckTokenSymbol("DATE")) {
    parser.NextToken();
    if (!parser.TokenIsString()) parser.ExpectedExpressionError("date format string");
    FDateFormat = parser.TokenAsString();
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("TIME")) {
    parser.NextToken();
    if (!parser.TokenIsString()) parser.ExpectedExpressionError("time format string");
    FTimeFormat = parser.TokenAsString();
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("DECIMAL")) {
    parser.NextToken();
    FDecSeparator = ParseDecSeparatorExpression();
  }
}

// The separator obeys the same rules as the delimiter, a constant non-empty string of which the
// first byte is used. The two are not compared here.
char TDataQuery::ParseDecSeparatorExpression() { return ParseDelimiterExpression(); }

// ---- Transactions ------------------------------------------------------------------------

void TDataQuery::ParseStartTransaction() {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("WITH")) {
    parser.NextToken();
    if (!FTransactionTables) FTransactionTables = std::make_unique<std::vector<std::string>>();
    // Clearing first keeps table names from an earlier parse out of this transaction when the list
    // already exists.
    FTransactionTables->clear();
    do {
      FTransactionTables->push_back(ParseTableName());
    } while (parser.SkipToken(','));
  }
  ParseTerm();
}

void TDataQuery::ParseRollbackTransaction() {
  TExpressionParser& parser = Parser();
  // WORK has no effect and is accepted as an optional word.
  if (parser.CheckTokenSymbol("WORK")) parser.NextToken();
  ParseTerm();
}

void TDataQuery::ParseCommitTransaction() {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("WORK")) parser.NextToken();
  // FLUSH is recognized with or without WORK before it, but not the other way round: COMMIT FLUSH
  // and COMMIT WORK FLUSH both set the mark.
  if (parser.CheckTokenSymbol("FLUSH")) {
    parser.NextToken();
    FCommitFlush = true;
  }
  ParseTerm();
}

}  // namespace nuxtor
