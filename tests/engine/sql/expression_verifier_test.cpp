/*
 * Runs expression texts through the parser and then the verifier, and compares a text dump of the
 * typed tree, or the error with its line and column, with an expected string. Field names are
 * resolved by a callback over a fixed in-memory column table, so most tests need no database or
 * cursor. Table-driven tests cover result types and type errors; others look at the rewritten tree
 * itself, at pseudo-random texts and at column definitions, which take their own route through the
 * parser. The custom function test is the exception in its setup: it registers a callback on the
 * engine and has to undo that before it ends.
 */
#include "engine/sql/expression_verifier.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <strings.h>

#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {
namespace {

// What ResolveColumn copies into a field token. The size is the one the verifier calculates with:
// for the character columns it has one byte more than the text, as the literal 'x' dumps as
// String/2, while the dtBytes column has no such byte.
struct VerifierColumn {
  uint8_t type;
  uint8_t sub_type;
  int32_t size;
  // Defaulted because only AMOUNT sets it. A non-zero value shows in the dump after the size, as
  // in BCD/34.2.
  uint8_t decimals = 0;
};

// The columns of a small table, as a cursor's field callback would resolve them.
const std::map<std::string, VerifierColumn>& Columns() {
  // Built on the first call and shared afterwards. Keys must be in upper case, since ResolveColumn
  // upper-cases the name before it searches; a key in mixed case would never be found.
  static const std::map<std::string, VerifierColumn> columns = {
      {"ACTIVE", {dtBoolean, 0, 2}},      {"QTY", {dtInteger, 0, 4}},        {"ID", {dtInteger, stAutoInc, 4}},
      {"SMALL", {dtSmallInt, 0, 2}},      {"W", {dtWord, 0, 2}},             {"BIG", {dtLargeInt, 0, 8}},
      {"PRICE", {dtFloat, stCurrency, 8}}, {"RATE", {dtFloat, 0, 8}},        {"AMOUNT", {dtBCD, 0, 34, 2}},
      {"NAME", {dtString, 0, 21}},        {"CODE", {dtString, stFixedChar, 11}}, {"WIDE", {dtString, stWideChar, 21}},
      {"NOTES", {dtBlob, stMemo, 8}},     {"PIC", {dtBlob, stGraphic, 8}},   {"BIRTH", {dtDate, 0, 4}},
      {"AT", {dtTime, 0, 4}},             {"STAMP", {dtTimestamp, 0, 8}},    {"RAW", {dtBytes, 0, 8}},
  };
  return columns;
}

// Answering false makes the verifier report "Expected column name", as the case "Missing = 1"
// shows. Only a copy of the name is upper-cased, so the token keeps its spelling and dumps show
// Active, not ACTIVE.
bool ResolveColumn(void*, TExpToken* token) {
  std::string name = token->FieldName;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const auto found = Columns().find(name);
  if (found == Columns().end()) return false;
  token->DataType = found->second.type;
  token->SubType = found->second.sub_type;
  token->SetDataSize(found->second.size);
  token->DataDecimals = found->second.decimals;
  // One number serves for every column, so tests here have to tell columns apart by name, type and
  // size and not by field number.
  token->FieldNumber = 1;
  return true;
}

// The default for Verify. Aggregates are needed for SUM and AVG, all-fields for the asterisk in
// COUNT(*); the boolean filter test passes only the extended predicates.
constexpr TParseModifiers kSql = pmAllowAggregates | pmAllowAllFields | pmAllowExtPredicates;

// Parses and verifies as a filter does; answers the typed tree or
// "line:column message".
std::string Verify(const std::string& text, TParseModifiers options = kSql, bool filter = false) {
  // Parser and verifier get the same code and context, so an error from either ends in "in filter
  // expression". The scrambled-text test relies on that ending to tell an error from a typed tree.
  TExpressionParser parser;
  parser.ErrorCode = NUXTOR_INVALIDFILTER;
  parser.ErrorContext = "filter expression";
  TExpressionVerifier verifier;
  verifier.ErrorCode = NUXTOR_INVALIDFILTER;
  verifier.ErrorContext = "filter expression";
  verifier.SetFieldCallback(nullptr, ResolveColumn);
  try {
    parser.SetExpression(text, 1, 1);
    // The parse methods work from the current token, so the first one has to be read before
    // ParseExpression1 is called.
    parser.NextToken();
    // The tree owns the tokens from here on, so they are released even when the verifier throws.
    TExpTokenTree tree(parser.ParseExpression1(options));
    // Filter mode also demands a boolean result: "Qty + 1" is refused there, while the plain mode
    // accepts arithmetic such as "Birth + 1".
    if (filter)
      verifier.VerifyFilterExpression(tree.get());
    else
      verifier.VerifyExpression(tree.get(), true, true);
    return DumpExpressionTokens(tree.get(), true);
  } catch (const ENUXTOREngineError& error) {
    // Errors come back as text too, so one string comparison serves for both outcomes and the
    // position is checked together with the message.
    return std::to_string(error.ErrorLine) + ":" + std::to_string(error.ErrorColumn) + " " + error.ErrorMessage;
  }
}

// One row of a table-driven test. The expected text is either a dump or an error with its
// position, so the same type serves the typed, the failing and the column definition cases.
struct VerifyCase {
  const char* text;
  const char* expected;
};

// A dump reads name:type/size.decimals, with operands in parentheses. Joined texts share one
// closing byte: Name + Code is 21 + 11 - 1 = 31, and REPEAT of 'ab' three times is 3 * 2 + 1 = 7.
// CASE and COALESCE take the widest text, here 21. Literals converted to dates become day numbers
// (2021-08-18 is 738020, with 0001-01-01 as day 1), and times become milliseconds since midnight
// (10:30 is 37800000).
const VerifyCase kTyped[] = {
    // Bare conditions become comparisons with TRUE; operands of comparisons do not.
    {"Active", "EQ:Boolean/2(Active:Boolean/2, TRUE:Boolean/2)"},
    {"NOT Active", "NOT:Boolean/2(EQ:Boolean/2(Active:Boolean/2, TRUE:Boolean/2))"},
    {"Active = FALSE", "EQ:Boolean/2(Active:Boolean/2, FALSE:Boolean/2)"},
    {"Qty", "EQ:Boolean/2(Qty:Integer/4, TRUE:Boolean/2)"},
    {"Active AND Qty > 1",
     "AND:Boolean/2(EQ:Boolean/2(Active:Boolean/2, TRUE:Boolean/2), GT:Boolean/2(Qty:Integer/4, 1:Integer/4))"},
    {"TEXTSEARCH('x' IN Notes)",
     "EQ:Boolean/2(TEXTSEARCH:Boolean/2('x':String/2, Notes:Memo/8), TRUE:Boolean/2)"},
    // Date and time texts met by date and time operands.
    {"Birth = '2021-08-18'", "EQ:Boolean/2(Birth:Date/4, date(738020):Date/4)"},
    {"'10:30' < At", "LT:Boolean/2(time(37800000):Time/4, At:Time/4)"},
    {"Birth IN ('2021-08-18', NULL)", "IN:Boolean/2(Birth:Date/4, date(738020):Date/4, NULL:Unknown/0)"},
    {"EXTRACT(HOUR FROM '10:30:00')", "EXTRACTHOUR:Integer/4(time(37800000):Time/4)"},
    {"EXTRACT(YEAR FROM '2021-08-18')", "EXTRACTYEAR:Integer/4(date(738020):Date/4)"},
    // Arithmetic results.
    {"1 / 2", "DIV:Float/8(1:Integer/4, 2:Integer/4)"},
    {"7 MOD 2", "MOD:Integer/4(7:Integer/4, 2:Integer/4)"},
    {"MOD(7, 2)", "MOD:Integer/4(7:Integer/4, 2:Integer/4)"},
    {"Small + Big", "ADD:LargeInt/8(Small:SmallInt/2, Big:LargeInt/8)"},
    {"W * Small", "MUL:Integer/4(W:Word/2, Small:SmallInt/2)"},
    {"Price * Qty", "MUL:Currency/8(Price:Currency/8, Qty:Integer/4)"},
    {"Amount * 2", "MUL:BCD/34.2(Amount:BCD/34.2, 2:Integer/4)"},
    {"Rate + Amount", "ADD:Float/8(Rate:Float/8, Amount:BCD/34.2)"},
    {"Name + Code", "ADD:String/31(Name:String/21, Code:FixedChar/11)"},
    {"Name + Notes", "ADD:Memo/28(Name:String/21, Notes:Memo/8)"},
    {"Birth - Birth", "SUB:Integer/4(Birth:Date/4, Birth:Date/4)"},
    {"Stamp - Birth", "SUB:Float/8(Stamp:Timestamp/8, Birth:Date/4)"},
    {"Birth + 1", "ADD:Date/4(Birth:Date/4, 1:Integer/4)"},
    {"-Price", "MINUS:Currency/8(Price:Currency/8)"},
    // Functions.
    {"SUM(Qty) + SUM(Small)", "ADD:LargeInt/8(SUM:LargeInt/8(Qty:Integer/4), SUM:Integer/4(Small:SmallInt/2))"},
    {"AVG(Price)", "AVG:Currency/8(Price:Currency/8)"},
    {"MAX(Id)", "MAX:Integer/4(Id:AutoInc/4)"},
    {"COUNT(*)", "COUNT:Integer/4(*:Unknown/0)"},
    {"COALESCE(Code, Name)", "COALESCE:String/21(Code:FixedChar/11, Name:String/21)"},
    {"CASE Qty WHEN 1 THEN 'a' ELSE Name END",
     "CASE:String/21(CASEOPTION:Unknown/0(EQ:Boolean/2(Qty:Integer/4, 1:Integer/4)), "
     "CASERESULT:String/21('a':String/2, Name:String/21))"},
    {"UPPER(Notes)", "UPPER:Memo/8(Notes:Memo/8)"},
    {"REPEAT('ab' FOR 3)", "REPEAT:String/7('ab':String/3, 3:Integer/4)"},
    {"CONCAT(Name WITH Code)", "CONCAT:String/31(Name:String/21, Code:FixedChar/11)"},
    {"SUBSTRING(Name FROM 2 FOR 3)", "SUBSTRING:String/21(Name:String/21, 2:Integer/4, 3:Integer/4)"},
    {"CAST(Qty AS CHAR(10))", "CAST:FixedChar/11(Qty:Integer/4, 10:Integer/4)"},
    {"CAST(Qty AS DECIMAL(10, 2))", "CAST:BCD/34.2(Qty:Integer/4, 10:Integer/4, 2:Integer/4)"},
    {"CAST(NULL AS DATE)", "CAST:Date/4(NULL:Unknown/0)"},
    {"CAST(Name AS BOOLEAN)", "EQ:Boolean/2(CAST:Boolean/2(Name:String/21), TRUE:Boolean/2)"},
    {"NULLIF(Qty, 0)",
     "EQ:Boolean/2(NULLIF:Integer/4(Qty:Integer/4, 0:Integer/4, NOTDEFINED:Boolean/2), TRUE:Boolean/2)"},
    {"NULLIF(Qty, 0) > 1",
     "GT:Boolean/2(NULLIF:Integer/4(Qty:Integer/4, 0:Integer/4, NOTDEFINED:Boolean/2), 1:Integer/4)"},
    {"ROUND(Amount TO 1)", "ROUND:BCD/34.2(Amount:BCD/34.2, 1:Integer/4)"},
    {"CEILING(Rate) + LENGTH(Name)", "ADD:LargeInt/8(CEILING:LargeInt/8(Rate:Float/8), LENGTH:Integer/4(Name:String/21))"},
};

TEST(ExpressionVerifierTest, ResultTypesSizesAndRewrites) {
  for (const VerifyCase& c : kTyped) {
    // The loop has a single check, so the trace is what names the failing expression in the
    // output.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Verify(c.text), c.expected);
  }
}

// The position is that of the offending operand, not of the operator: in "'a' + 1" it is column 7,
// the 1. The list of accepted types depends on the operator and on the operand already seen, so
// "Notes = Pic" and "Pic = Pic" refuse the same column with different lists. Limits are tested
// just outside: length 0 and 513 where 1 to 512 is accepted, and scale 5 where 4 is the highest.
const VerifyCase kErrors[] = {
    {"Birth = 'abc'", "1:9 Expected NULL, Date, Time, or Timestamp expression but instead found 'abc' in filter expression"},
    {"'a' + 1", "1:7 Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found 1 in filter expression"},
    {"Qty LIKE 'x%'", "1:1 Expected NULL, Memo expression but instead found Qty in filter expression"},
    {"Wide = 'x'",
     "1:1 Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, "
     "LargeInt, Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, or BLOB expression but instead found "
     "Wide in filter expression"},
    {"Active > 1",
     "1:1 Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, SmallInt, Word, AutoInc, Integer, LargeInt, "
     "Currency, Float, BCD, Date, Time, Timestamp, Memo, or BLOB expression but instead found Active in filter "
     "expression"},
    {"IF(Active, Qty, Name) = 1",
     "1:17 Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression "
     "but instead found Name in filter expression"},
    {"IF(Name, 1, 2) = 1",
     "1:4 Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found Name "
     "in filter expression"},
    {"NOT Qty = 1 AND NOT Name", "1:21 Expected NULL, Boolean expression but instead found Name in filter expression"},
    {"IF(Active, NULL, NULL) = 1", "1:12 At least one of the IF expression arguments must be a non-NULL value in filter expression"},
    {"COALESCE(NULL, '') = 1",
     "1:10 At least one of the COALESCE expression arguments must be a non-NULL value in filter expression"},
    {"CAST(Qty AS CHAR(513))", "1:18 Length argument must be greater than 0 and less than or equal to 512 in filter expression"},
    {"CAST(Qty AS VARBYTES(0))", "1:22 Length argument must be greater than 0 and less than or equal to 512 in filter expression"},
    // Size arguments are not verified, so a column there has no known type.
    {"CAST(Qty AS CHAR(Qty))",
     "1:18 Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found Qty in filter expression"},
    {"CAST(Qty AS CHAR(Name))",
     "1:18 Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found Name in filter expression"},
    {"CAST(Qty AS WIDECHAR(10))",
     "1:1 Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, "
     "LargeInt, Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, or BLOB expression but instead found "
     "CAST in filter expression"},
    {"CAST(Qty AS DECIMAL(20, 5))",
     "1:25 Scale argument must be an integer less than or equal to 4 but greater than or equal to 0 in filter expression"},
    {"CAST(Birth AS TIME)", "1:6 Expected NULL, FixedChar, String, Bytes, VarBytes, Time, or Timestamp expression but instead found Birth in filter expression"},
    {"EXTRACT(YEAR FROM Name)", "1:19 Expected NULL, Date, Time, or Timestamp expression but instead found Name in filter expression"},
    {"EXTRACT(YEAR FROM Qty)", "1:19 Expected NULL, Date, Time, or Timestamp expression but instead found Qty in filter expression"},
    {"TEXTSEARCH('x' IN 'y')", "1:19 Expected column name but instead found 'y' in filter expression"},
    {"Missing = 1", "1:1 Expected column name but instead found Missing in filter expression"},
    {"Notes = Pic", "1:9 Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found Pic in filter expression"},
    {"Pic = Pic", "1:7 Expected NULL expression but instead found Pic in filter expression"},
    {"Raw + 1", "1:1 Expected NULL, FixedChar, GUID, String, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, "
                "Float, BCD, Date, Time, Timestamp, Memo, or BLOB expression but instead found Raw in filter expression"},
    {"Birth - At", "1:9 Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or Date expression but instead found At in filter expression"},
};

TEST(ExpressionVerifierTest, TypeErrorsWithPositions) {
  for (const VerifyCase& c : kErrors) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Verify(c.text), c.expected);
  }
}

TEST(ExpressionVerifierTest, FilterMustBeBoolean) {
  EXPECT_EQ(Verify("Qty", pmAllowExtPredicates, true), "EQ:Boolean/2(Qty:Integer/4, TRUE:Boolean/2)");
  // Column 5 is the plus sign, the top token of the tree. A bare Qty passes because it is compared
  // with TRUE first; a text column gets no such comparison and fails at its own position.
  EXPECT_EQ(Verify("Qty + 1", pmAllowExtPredicates, true), "1:5 filter expression must be a boolean expression");
  EXPECT_EQ(Verify("Name", pmAllowExtPredicates, true), "1:1 filter expression must be a boolean expression");
}

// Looks at the tree directly, because the dump shows neither parent links nor source lines.
// Replacing Active by a comparison changes the links above and below it, and code that walks
// upwards through UpperExpToken needs both to be right.
TEST(ExpressionVerifierTest, RewriteKeepsParentLinksAndCopiesSurvive) {
  TExpressionParser parser;
  parser.SetExpression("Active OR UPPER(Name) = 'X'", 1, 1);
  parser.NextToken();
  TExpTokenTree tree(parser.ParseExpression1(pmAllowExtPredicates));
  TExpressionVerifier verifier;
  verifier.SetFieldCallback(nullptr, ResolveColumn);
  verifier.VerifyExpression(tree.get(), true, true);
  // Read after VerifyExpression on purpose: the left operand of OR is now the comparison with
  // TRUE, and the Active column is one level further down.
  const TExpToken* rewritten = tree->LeftExpToken;
  EXPECT_EQ(rewritten->UpperExpToken, tree.get());
  EXPECT_EQ(rewritten->LeftExpToken->UpperExpToken, rewritten);
  EXPECT_EQ(rewritten->LeftExpToken->Line, 0);
  EXPECT_EQ(rewritten->Line, 1);
  // The right side of OR is the comparison with 'X', and its left operand is UPPER. Function
  // arguments are kept apart from the left and right operands, so their parent link is checked
  // separately.
  const TExpToken* upper = tree->RightExpToken->LeftExpToken;
  EXPECT_EQ(upper->GetArgumentExpToken(0)->UpperExpToken, upper);
  EXPECT_TRUE(IsCaseInsensitiveField(upper));
  EXPECT_FALSE(IsTextSearchFunc(upper));
  // A verified tree still copies, packs and unpacks to an equal tree.
  TExpTokenTree copy(CopyExpressionTokens(tree.get()));
  EXPECT_TRUE(CompareExpressionTokens(tree.get(), copy.get()));
  std::vector<uint8_t> block;
  PackExpressionTokens(tree.get(), block);
  // UnpackExpressionTokens hands back the root through this pointer; the owner declared after the
  // call takes it over, so the tokens are released when the test ends.
  TExpToken* unpacked = nullptr;
  UnpackExpressionTokens(block.data(), block.size(), unpacked);
  TExpTokenTree owner(unpacked);
  EXPECT_TRUE(CompareExpressionTokens(tree.get(), unpacked));
}

// Joins random pieces, most of which make no valid expression, to check that Verify ends in a
// typed tree or an engine error. Verify catches only ENUXTOREngineError, so any other exception
// fails the test.
TEST(ExpressionVerifierTest, ScrambledExpressionsVerifyOrFailCleanly) {
  const char* pieces[] = {"Active", "Qty", "Name", "Notes", "Birth", "At", "Stamp", "Amount", "Price", "Raw",
                          "Wide", "'2021-08-18'", "'10:30'", "'x'", "1", "2.5", "NULL", "TRUE", "(", ")", ",",
                          "=", "<", "+", "-", "*", "/", "MOD", "NOT", "AND", "OR", "IS NULL", "IN (", "LIKE",
                          "BETWEEN 1 AND", "CASE", "WHEN", "THEN", "ELSE", "END", "IF(", "COALESCE(", "NULLIF(",
                          "CAST(", "AS", "CHAR(3)", "DATE", "EXTRACT(DAY FROM", "SUM(", "UPPER(", "REPEAT(",
                          "SUBSTRING(", "FOR", "TRIM(BOTH", "FROM", "TEXTSEARCH(", "ROUND("};
  // A fixed seed gives the same 4000 texts on each run, so a failure can be repeated. Adding,
  // removing or reordering pieces changes the texts.
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Only the upper 16 bits are used, since the low bits of such a generator repeat after short
    // periods. The multiplication wraps, which is well defined for unsigned values.
    return seed >> 16;
  };
  int verified = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    // One to ten pieces, so the text is never empty.
    const uint32_t count = 1 + next() % 10;
    for (uint32_t j = 0; j < count; ++j) {
      text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
      // The space keeps neighbouring pieces apart; without it 1 and 2.5 would run together into
      // 12.5.
      text += ' ';
    }
    const std::string result = Verify(text);
    // Either a typed tree or an error with a position inside the text.
    if (result.find(" in filter expression") == std::string::npos) {
      ASSERT_FALSE(result.empty()) << text;
      ++verified;
      continue;
    }
    int line = 0, column = 0;
    // Stops the test when no position can be read, because the checks below would then only
    // compare the initial zeros.
    ASSERT_EQ(std::sscanf(result.c_str(), "%d:%d", &line, &column), 2) << text << " -> " << result;
    EXPECT_EQ(line, 1) << text << " -> " << result;
    EXPECT_GE(column, 1) << text << " -> " << result;
    // One past the end is allowed, for errors raised when the text stops too early.
    EXPECT_LE(column, static_cast<int>(text.size()) + 1) << text << " -> " << result;
  }
  // Guards against an empty success: if nearly all texts were refused, the loop would still pass
  // while testing only the error path.
  EXPECT_GT(verified, 50);
}

// A column definition: the type read by the parser, its size set by the verifier.
std::string DefineColumn(const std::string& text, bool ignore_missing = false) {
  TExpressionParser parser;
  parser.ErrorCode = NUXTOR_SQLPARSE;
  parser.ErrorContext = "SQL statement";
  TExpressionVerifier verifier;
  verifier.ErrorCode = NUXTOR_SQLPARSE;
  verifier.ErrorContext = "SQL statement";
  // The caller supplies the token and the parser writes the type into it. It never gets a kind of
  // its own, which is why the dumps begin with NOTDEFINED, and length and scale hang below it as
  // arguments.
  TExpTokenTree column(new TExpToken);
  try {
    parser.SetExpression(text, 1, 1);
    parser.NextToken();
    // False means that no type word was found and ignore_missing allowed it. Returning the current
    // token shows that the word is still there for whoever parses the next clause.
    if (!parser.ParseDataTypeExpression(column.get(), 0, ignore_missing))
      return "none, current " + parser.TokenLiteralString();
    verifier.VerifyDataTypeToken(column.get());
    return DumpExpressionTokens(column.get(), true);
  } catch (const ENUXTOREngineError& error) {
    return std::to_string(error.ErrorLine) + ":" + std::to_string(error.ErrorColumn) + " " + error.ErrorMessage;
  }
}

TEST(ExpressionVerifierTest, ColumnDefinitionsGetTheirSizes) {
  // Character types add one byte to the length, so VARCHAR(512) has size 513, while BINARY(512)
  // stays at 512. WIDECHAR stops at 256 characters. Precision and scale do not change the size:
  // NUMERIC(20, 4) and a bare DECIMAL both take 34 bytes. A memo has size 0 here, since its
  // definition gives no length.
  const VerifyCase cases[] = {
      {"WIDECHAR(256)", "NOTDEFINED:WideChar/257(-, 256:Integer/4)"},
      {"WIDECHAR(257)", "1:10 Length argument must be greater than 0 and less than or equal to 512 in SQL statement"},
      {"VARCHAR(512)", "NOTDEFINED:String/513(-, 512:Integer/4)"},
      {"CHAR(0)", "1:6 Length argument must be greater than 0 and less than or equal to 512 in SQL statement"},
      {"BINARY(512)", "NOTDEFINED:Bytes/512(-, 512:Integer/4)"},
      {"VARBYTES(513)", "1:10 Length argument must be greater than 0 and less than or equal to 512 in SQL statement"},
      {"NUMERIC(20, 4)", "NOTDEFINED:BCD/34.4(-, 20:Integer/4, 4:Integer/4)"},
      {"DECIMAL", "NOTDEFINED:BCD/34"},
      {"FLOAT(10, 2)", "NOTDEFINED:Float/8(-, 10:Integer/4, 2:Integer/4)"},
      {"GUID", "NOTDEFINED:GUID/39"},
      {"int identity", "NOTDEFINED:AutoInc/4"},
      {"LongVarChar", "NOTDEFINED:Memo/0"},
      {"BIT", "NOTDEFINED:Boolean/2"},
      {"TIMESTAMP", "NOTDEFINED:Timestamp/8"},
      {"TEXT(10)", "1:1 Expected SQL data type but instead found TEXT in SQL statement"},
  };
  for (const VerifyCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DefineColumn(c.text), c.expected);
  }
  // Without a type word, and told to ignore that, nothing is consumed.
  EXPECT_EQ(DefineColumn("DEFAULT 1", true), "none, current DEFAULT");
}

// Offers one function that takes a currency amount and a text and returns currency. Definitions
// are appended to the list it is given, which is left otherwise untouched.
void OfferFunctions(void*, uint16_t, std::vector<TFunctionDefinition>& definitions) {
  TFunctionDefinition tax;
  tax.FunctionName = "Impuesto";
  tax.ResultType = dtFloat;
  tax.ResultSubType = stCurrency;
  // Tells how many entries of ParamDefinitions count. The parser goes by it as well: with one
  // argument given it expects a comma where the closing parenthesis stands.
  tax.ParamCount = 2;
  tax.ParamDefinitions[0] = {dtFloat, stCurrency};
  tax.ParamDefinitions[1] = {dtString, 0};
  definitions.push_back(tax);
}

TEST(ExpressionVerifierTest, CustomFunctionsAreParsedAndCheckedByTheirDefinition) {
  TDataEngine* engine = DataEngine();
  // The callback is registered before Initialize and taken away after Reset. The expressions have
  // to be verified between those calls, while the engine knows the function.
  engine->SetGetCustomFunctionsCallback(nullptr, OfferFunctions);
  engine->Initialize("nuxtor.lck");
  const std::string good = Verify("IMPUESTO(Price, 'IVA') > 1");
  const std::string bad_type = Verify("Impuesto(Price, 5) > 1");
  const std::string too_few = Verify("Impuesto(Price) > 1");
  const std::string column = Verify("[Impuesto] = 1");
  // Results are already held as strings, so the engine can be reset and the callback removed
  // before anything is checked. Left in place, the callback would still offer Impuesto to later
  // users of the same engine.
  engine->Reset();
  engine->SetGetCustomFunctionsCallback(nullptr, nullptr);
  // The name matches whatever its case, and the dump keeps the spelling of the expression, not
  // that of the definition.
  EXPECT_EQ(good,
            "GT:Boolean/2(IMPUESTO:Currency/8(Price:Currency/8, 'IVA':String/4), 1:Integer/4)");
  EXPECT_EQ(bad_type,
            "1:17 Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found 5 in filter expression");
  EXPECT_EQ(too_few, "1:15 Expected , but instead found ) in filter expression");
  // Brackets make the name a column name, so the function is not considered and ResolveColumn,
  // which has no such column, refuses it.
  EXPECT_EQ(column, "1:1 Expected column name but instead found [Impuesto] in filter expression");
}

}  // namespace
}  // namespace nuxtor
