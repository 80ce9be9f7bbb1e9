/*
 * Drives TExpressionParser over literal texts and checks the token tree, or the error, that comes
 * back. Tables of golden cases compare readable tree dumps and positioned messages, and further
 * tests look at token details, nesting limits, shuffled input and the calls the parser makes to
 * its owner. A parse follows one order: set the error context, call SetExpression with a starting
 * line and column, load the first token with NextToken, then call ParseExpression1, whose raw
 * result goes straight into a TExpTokenTree. Valid trees also go through PackExpressionTokens and
 * UnpackExpressionTokens to show that the packed form keeps their meaning.
 */
#include "engine/sql/expression_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/sql/expression_tokens.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {
namespace {

// The modifiers decide which syntax is legal, so the same text can be valid under one set and an
// error under another. A filter gets the extended predicates only; without that flag even IS, LIKE
// and NOT LIKE are refused.
constexpr TParseModifiers kFilter = pmAllowExtPredicates;
// Sub-selects are left out here: the test that needs them adds pmAllowSubSelects itself, because
// they rely on an owner to parse them.
constexpr TParseModifiers kSqlSelect = pmAllowAggregates | pmAllowAllFields | pmAllowExtPredicates |
                                       pmAllowParameters | pmAllowTableQualifier;

// ErrorContext becomes the tail of each message ("... in filter expression"), so the expected
// texts in kInvalid depend on this exact wording.
void SetFilterContext(TExpressionParser& parser) {
  parser.ErrorCode = NUXTOR_INVALIDFILTER;
  parser.ErrorContext = "filter expression";
}

// Parses `text` as the cursor does; answers the tree dump (with " ..." and
// the current token when text is left over) or "line:column message".
std::string ParseText(const std::string& text, TParseModifiers options = kFilter) {
  TExpressionParser parser;
  SetFilterContext(parser);
  parser.SetExpression(text, 1, 1);
  try {
    // ParseExpression1 starts from the current token, so the first one has to be loaded
    // beforehand. This call sits inside the try because reading a token can already fail, as with
    // an unclosed comment at the very start.
    parser.NextToken();
    TExpTokenTree tree(parser.ParseExpression1(options));
    std::string result = DumpExpressionTokens(tree.get());
    // The parser stops at the first token it cannot use and leaves it current instead of raising
    // an error. For "a = b = c" it returns EQ(a, b) with the second "=" waiting, which gives
    // "EQ(a, b) ...=". Checking for the end of the text is therefore the caller's job.
    if (parser.Token() != tkEnd) result += " ..." + parser.TokenLiteralString();
    return result;
  } catch (const ENUXTOREngineError& error) {
    return std::to_string(error.ErrorLine) + ":" + std::to_string(error.ErrorColumn) + " " + error.ErrorMessage;
  }
}

// Unlike ParseText, this lets a parse error escape to the test and ignores left-over text, so a
// tree may cover only the start of the input.
TExpTokenTree ParseTree(const std::string& text, TParseModifiers options = kFilter) {
  TExpressionParser parser;
  SetFilterContext(parser);
  parser.SetExpression(text, 1, 1);
  parser.NextToken();
  return TExpTokenTree(parser.ParseExpression1(options));
}

// Walks both operands and the argument list, since a qualified field can sit under either kind of
// link: SUM(t.Qty) holds it as an argument, t.a = 1 as an operand. The null check ends the
// recursion at leaves.
void ClearSourceAliases(TExpToken* token) {
  if (!token) return;
  token->SourceAlias.clear();
  ClearSourceAliases(token->LeftExpToken);
  ClearSourceAliases(token->RightExpToken);
  for (TExpToken* argument : token->ArgumentExpTokens) ClearSourceAliases(argument);
}

struct GoldenCase {
  const char* text;
  const char* expected;
  // The default lets a row leave out its options; a row that gives 0 switches every optional
  // feature off.
  TParseModifiers options = kFilter;
};

// Nesting in the dump shows precedence: in "a <= 1 OR a >= 2 AND a < 3" the AND sits inside the
// OR. Number rows sit on type limits: 2147483647 stays a plain integer, 2147483648 becomes large,
// and 9223372036854775808, one past the 64-bit maximum, becomes a float. Brackets or double quotes
// turn a function name such as Left into a field and trim blanks around the name, while '' reads
// as NULL. A file path used as a qualifier shrinks to its base name, so c:\data\ventas.DAT gives
// ventas.
const GoldenCase kValid[] = {
    {"a=1", "EQ(a, 1)"},
    {"a = 1", "EQ(a, 1)"},
    {"a<>1", "NE(a, 1)"},
    {"a < > 1", "NE(a, 1)"},
    {"a >< 1", "NE(a, 1)"},
    {"a <= 1 OR a >= 2 AND a < 3", "OR(LE(a, 1), AND(GE(a, 2), LT(a, 3)))"},
    {"a = b = c", "EQ(a, b) ...="},
    {"x -- note\r\n+ 1", "ADD(x, 1)"},
    {"/* lead\ncomment */ a = 1", "EQ(a, 1)"},
    {"a = 2147483647", "EQ(a, 2147483647)"},
    {"a = 2147483648", "EQ(a, large(2147483648))"},
    {"a = 9223372036854775808", "EQ(a, float(9.2233720368547758e+18))"},
    {"a = 1.5 + .25 + 2e3 + 3E-2", "EQ(a, ADD(ADD(ADD(float(1.5), float(0.25)), float(2000)), float(0.029999999999999999)))"},
    {"a = 'it''s'", "EQ(a, 'it''s')"},
    {"a = ''", "EQ(a, NULL)"},
    {"a = #65", "EQ(a, 'A')"},
    {"a = #0065", "EQ(a, 'A')"},
    {"[ Name ] = 1", "EQ(Name, 1)"},
    {"[\tName\t] = 1", "EQ(Name, 1)"},
    {"\" Last Name \" = 1", "EQ(Last Name, 1)"},
    {"[Left] = 1", "EQ(Left, 1)"},
    {"NOT a = 1", "NOT(EQ(a, 1))"},
    {"NOT NOT = 1", "NOT(EQ(NOT, 1))"},
    {"a = NOT b", "EQ(a, NOT) ...b"},
    {"a = 1 b", "EQ(a, 1) ...b"},
    {"-a * +2", "MUL(MINUS(a), PLUS(2))"},
    {"a + b * c - d / e MOD 2", "SUB(ADD(a, MUL(b, c)), MOD(DIV(d, e), 2))"},
    {"a || b | | c", "ADD(ADD(a, b), c)"},
    {"(a + b) * c", "MUL(ADD(a, b), c)"},
    {"a IS NULL", "EQ(a, NULL)"},
    {"a IS NOT NULL", "NE(a, NULL)"},
    {"a BETWEEN 1 AND 2", "BETWEEN(a, 1, 2)"},
    {"a NOT BETWEEN 1 AND 2", "NOTBETWEEN(a, 1, 2)"},
    {"a LIKE 'x%' ESCAPE '!'", "LIKE(a, 'x%', '!')"},
    {"a NOT LIKE 'x%'", "NOTLIKE(a, 'x%')"},
    {"a IN (1, 2, 3)", "IN(a, 1, 2, 3)"},
    {"a NOT IN ('x')", "NOTIN(a, 'x')"},
    {"SUBSTRING(s FROM 2)", "SUBSTRING(s, 2)"},
    {"SUBSTRING(s, 2, 3)", "SUBSTRING(s, 2, 3)"},
    {"substring(s from 2 for 3)", "SUBSTRING(s, 2, 3)"},
    {"CASE x WHEN 1 THEN 'a' END", "CASE(CASEOPTION(EQ(x, 1)), CASERESULT('a', NULL))"},
    {"CASE WHEN a > 1 THEN 'x' WHEN a < 0 THEN 'y' ELSE 'z' END",
     "CASE(CASEOPTION(GT(a, 1), LT(a, 0)), CASERESULT('x', 'y', 'z'))"},
    {"RAND", "RAND"},
    {"RAND()", "RAND"},
    {"RAND(10)", "RAND(10)"},
    {"RAND(RANGE 10)", "RAND(10)"},
    {"PI", "PI"},
    {"PI()", "PI"},
    {"CURRENT_DATE = d", "EQ(CURDATE, d)"},
    {"UPPER(s) = LCASE('X')", "EQ(UPPER(s), LOWER('X'))"},
    {"LEFT(s FOR 2) + RIGHT(s, 3)", "ADD(LEFT(s, 2), RIGHT(s, 3))"},
    {"REPLACE('a' WITH 'b' IN s)", "REPLACE('a', 'b', s)"},
    {"POSITION('a', s) + OCCURS('a' IN s) + LENGTH(s)", "ADD(ADD(POS('a', s), OCCURS('a', s)), LENGTH(s))"},
    {"TRIM(LEADING 'x' FROM s)", "TRIMLEADING('x', s)"},
    {"TRIM(BOTH ' ', s)", "TRIMBOTH(' ', s)"},
    {"LTRIM(s) + RTRIM(s) + ALLTRIM(s)", "ADD(ADD(TRIMLEADING(' ', s), TRIMTRAILING(' ', s)), TRIMBOTH(' ', s))"},
    {"EXTRACT(DAYOFWEEK FROM d)", "EXTRACTDAYOFWEEK(d)"},
    {"ROUND(x TO 2) + TRUNC(x, 1) + ROUND(x)", "ADD(ADD(ROUND(x, 2), TRUNCATE(x, 1)), ROUND(x))"},
    {"MOD(7, 2) + ABS(x) + CEIL(x) + POWER(x TO 2) + ATAN2(y, x)",
     "ADD(ADD(ADD(ADD(MOD(7, 2), ABS(x)), CEILING(x)), POWER(x, 2)), ATAN2(y, x))"},
    {"IF(a IS NULL THEN 1 ELSE 2)", "IF(EQ(a, NULL), 1, 2)"},
    {"IFNULL(a, 1, 2) + NULLIF(a, 0) + COALESCE(a, b, 0)",
     "ADD(ADD(IFNULL(a, 1, 2), NULLIF(a, 0)), COALESCE(a, b, 0))"},
    {"CAST(a AS VARCHAR(10))", "CAST AS String(a, 10)"},
    {"CAST(a AS DECIMAL(10, 2))", "CAST AS BCD(a, 10, 2)"},
    {"CAST(a, INT IDENTITY)", "CAST AS AutoInc(a)"},
    {"CAST(a AS MEMO)", "CAST AS Memo(a)"},
    {"TEXTSEARCH('x' IN memo)", "TEXTSEARCH('x', memo)"},
    {"LASTAUTOINC('t') + IDENT_CURRENT('t')", "ADD(LASTAUTOINC('t'), IDENTCURRENT('t'))"},
    {"TRUE AND NOT FALSE", "AND(TRUE, NOT(FALSE))"},
    {"NULL", "NULL"},
    // SQL options: aggregates, "*", qualifiers, parameters.
    {"COUNT(*)", "COUNT(*)", kSqlSelect},
    {"*", "*", kSqlSelect},
    {"t.*", "t.*", kSqlSelect},
    {"SUM(t.Qty) + MAX(\"c\".[x y])", "ADD(SUM(t.Qty), MAX(c.x y))", kSqlSelect},
    {"[c:\\data\\ventas.DAT].Total = ?", "EQ(ventas.Total, NULL)", kSqlSelect},
    {"LIST(name, ';')", "LIST(name, ';')", kSqlSelect},
};

TEST(ExpressionParserTest, GoldenTreesAndPackedRoundTrip) {
  for (const GoldenCase& c : kValid) {
    SCOPED_TRACE(c.text);
    // This comparison needs the aliases still in place, because the dump prints them, as in
    // "SUM(t.Qty)".
    EXPECT_EQ(ParseText(c.text, c.options), c.expected);
    // ParseText frees its tree and returns only text, so the case is parsed a second time to get a
    // tree to pack.
    TExpTokenTree tree = ParseTree(c.text, c.options);
    std::vector<uint8_t> block;
    const int32_t size = PackExpressionTokens(tree.get(), block);
    ASSERT_EQ(size, static_cast<int32_t>(block.size()));
    TExpToken* raw = nullptr;
    EXPECT_EQ(UnpackExpressionTokens(block.data(), block.size(), raw), size);
    // UnpackExpressionTokens hands back a raw pointer; wrapping it at once gives the tree an owner
    // before any later check.
    TExpTokenTree unpacked(raw);
    // Table qualifiers do not travel: the receiver resolves columns itself.
    ClearSourceAliases(tree.get());
    EXPECT_TRUE(CompareExpressionTokens(tree.get(), unpacked.get()));
    // CompareExpressionTokens answers only yes or no; comparing the dumps as well shows in the
    // failure output where the trees differ.
    EXPECT_EQ(DumpExpressionTokens(unpacked.get()), DumpExpressionTokens(tree.get()));
  }
}

// Messages are matched in full, including the double blank in "found  in", so a change of wording
// in the parser must be made here too. Columns count from 1 and point at the offending token; when
// the text just ends, they point one past its last character. "(a = 1" has six characters and
// reports column 7, and "  b = " on a second line reports 2:7.
const GoldenCase kInvalid[] = {
    {"Left = 1", "1:6 Expected ( but instead found = in filter expression"},
    {"t.Name = 1", "1:2 Invalid expression . found  in filter expression"},
    {"SUM(x) > 1", "1:1 Invalid expression SUM found  in filter expression"},
    {"* + 1", "1:1 Invalid expression * + found  in filter expression", kSqlSelect},
    {"a = *", "1:5 Invalid expression * found  in filter expression"},
    {"a = #256", "1:5 Expected character constant but instead found #256 in filter expression"},
    {"a = #", "1:5 Expected character constant but instead found # in filter expression"},
    {"CAST(d AS CHAR)", "1:15 Expected ( but instead found ) in filter expression"},
    {"CAST(n AS DECIMAL(10))", "1:21 Expected , but instead found ) in filter expression"},
    {"CAST(n AS TEXT)", "1:11 Expected SQL data type but instead found TEXT in filter expression"},
    {"CAST(n TO INT)", "1:8 Expected AS or , but instead found TO in filter expression"},
    {"a = 'abc", "1:5 Expected ' but instead found 'ab in filter expression"},
    {"a = [abc", "1:5 Expected ] but instead found [ab in filter expression"},
    {"a = \"x\ny\"", "1:5 Expected \" but instead found \" in filter expression"},
    {"a = ", "1:5 Missing expression in filter expression"},
    {"a = 1.2.3", "1:5 Expected numeric expression but instead found 1.2.3 in filter expression"},
    {"a = 1e", "1:5 Expected numeric expression but instead found 1e in filter expression"},
    {"(a = 1", "1:7 Missing ) in filter expression"},
    {"a IN (1, 2", "1:11 Missing ) in filter expression"},
    {"a IN 1", "1:6 Expected ( but instead found 1 in filter expression"},
    {"a IS 5", "1:6 Expected NULL or NOT but instead found 5 in filter expression"},
    {"a IS NOT 5", "1:10 Expected NULL but instead found 5 in filter expression"},
    {"a NOT 5", "1:7 Expected expression but instead found 5 in filter expression"},
    {"a BETWEEN 1 OR 2", "1:13 Expected AND but instead found OR in filter expression"},
    {"a IS NULL", "1:3 Invalid expression IS found  in filter expression", 0},
    {"a NOT LIKE 'x'", "1:3 Invalid expression NOT found  in filter expression", 0},
    {"a LIKE 'x'", "1:3 Invalid expression LIKE found  in filter expression", 0},
    {"a IN (SELECT b FROM t)", "1:7 Invalid expression SELECT found  in filter expression"},
    {"a = ?", "1:5 Invalid expression ? found  in filter expression"},
    {"CASE a THEN 1 END", "1:8 Expected WHEN but instead found THEN in filter expression"},
    {"CASE WHEN a THEN 1", "1:19 Missing END in filter expression"},
    {"CASE WHEN a 1", "1:13 Expected THEN but instead found 1 in filter expression"},
    {"TRIM(x FROM s)", "1:6 Expected LEADING, TRAILING, or BOTH but instead found x in filter expression"},
    {"EXTRACT(CENTURY FROM d)",
     "1:9 Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND but instead "
     "found CENTURY in filter expression"},
    {"SUBSTRING(s 2)", "1:13 Expected FROM or , but instead found 2 in filter expression"},
    {"NULLIF(a; b)", "1:9 Expected , but instead found ; in filter expression"},
    {"MOD(a; b)", "1:6 Expected , but instead found ; in filter expression"},
    {"a | b", "1:5 Expected | but instead found b in filter expression"},
    {"COUNT(*) > 1", "1:1 Invalid expression COUNT found  in filter expression"},
    {"t.a = 1", "1:2 Invalid expression . found  in filter expression", pmAllowExtPredicates},
    {"t.* = 1", "1:3 Invalid expression * found  in filter expression", pmAllowTableQualifier},
    {"t.'x' = 1", "1:3 Expected identifier but instead found 'x' in filter expression", pmAllowTableQualifier},
    {"a = 1 AND\n  b = ", "2:7 Missing expression in filter expression"},
    {"/* open", "1:1 Expected / but instead found /* open in filter expression"},
    {"a = 1 /* open", "1:7 Expected / but instead found 1 /* open in filter expression"},
};

TEST(ExpressionParserTest, GoldenErrorsWithLineAndColumn) {
  for (const GoldenCase& c : kInvalid) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseText(c.text, c.options), c.expected);
  }
}

// Uses a context other than the filter one to show that code, database, table and message tail all
// come from the parser's own fields.
TEST(ExpressionParserTest, ErrorCarriesOwnerCodeNamesAndSqlOffsets) {
  TExpressionParser parser;
  parser.ErrorCode = NUXTOR_SQLPARSE;
  parser.ErrorContext = "SQL statement";
  parser.ErrorDBName = "Ventas";
  parser.ErrorTableName = "Clientes";
  // The statement starts at line 3, column 10 of a larger text: only its first line is shifted.
  parser.SetExpression("a +\n  )", 3, 10);
  parser.NextToken();
  try {
    TExpTokenTree tree(parser.ParseExpression1(kSqlSelect));
    // Reached only when nothing was thrown; without it, a parser that accepted the stray ")" would
    // pass the test unnoticed.
    FAIL() << "parsed";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_SQLPARSE);
    EXPECT_EQ(error.ErrorMessage, "Expected expression but instead found ) in SQL statement");
    EXPECT_EQ(error.ErrorDatabaseName, "Ventas");
    EXPECT_EQ(error.ErrorTableName, "Clientes");
    // The ")" is on the second line of the text, so the line is 3 + 1 = 4, while its column is
    // counted from the start of that line: two blanks, then column 3.
    EXPECT_EQ(error.ErrorLine, 4);
    EXPECT_EQ(error.ErrorColumn, 3);
  }
  // The same parser is reused after a failure, so SetExpression has to start afresh. On the first
  // line the offset does apply: b is the third character, giving 10 + 2 = 12.
  parser.SetExpression("  b", 3, 10);
  parser.NextToken();
  EXPECT_EQ(parser.CurColumn(), 12);
}

TEST(ExpressionParserTest, TokenPositionsLiteralsAndValues) {
  TExpTokenTree tree = ParseTree("x -- note\r\n+ 1");
  // The comment and the CR LF pair together advance the position by one line, not two.
  EXPECT_EQ(tree->Line, 2);
  EXPECT_EQ(tree->Column, 1);

  tree = ParseTree("a IS  NOT NULL");
  // An operator made of several words keeps its source text, inner blanks included. The NULL
  // operand has been absorbed into that literal, so its own token is left with an empty one.
  EXPECT_EQ(tree->TokenLiteral, "IS  NOT NULL");
  EXPECT_EQ(tree->RightExpToken->TokenLiteral, "");
  EXPECT_TRUE(tree->RightExpToken->IsNull);

  tree = ParseTree("a < > 1");
  EXPECT_EQ(tree->TokenLiteral, "< >");

  tree = ParseTree("- 5");
  // A sign and its number are joined without the blank between them.
  EXPECT_EQ(tree->TokenLiteral, "-5");
  EXPECT_EQ(tree->DataType, dtInteger);

  tree = ParseTree("'it''s'");
  EXPECT_EQ(tree->TokenLiteral, "'it''s'");
  // The literal keeps the quotes and the doubled apostrophe, while the value is unescaped: four
  // characters of it's plus the terminating zero make 5.
  EXPECT_EQ(tree->DataSize, 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(tree->Value()), "it's");

  tree = ParseTree("#65");
  EXPECT_EQ(tree->DataType, dtString);
  EXPECT_EQ(tree->DataSize, 3);
  EXPECT_EQ(tree->Value()[0], 'A');

  tree = ParseTree("''");
  EXPECT_TRUE(tree->IsNull);

  tree = ParseTree("LENGTH(s)");
  EXPECT_EQ(tree->DataType, dtInteger);
  EXPECT_EQ(tree->DataSize, 4);

  tree = ParseTree("CURRENT_GUID");
  EXPECT_EQ(tree->DataType, dtString);
  EXPECT_EQ(tree->DataSize, 39);
}

TEST(ExpressionParserTest, DeepNestingIsRefusedNotCrashing) {
  const std::string nested = std::string(100000, '(') + "a" + std::string(100000, ')');
  // The limit must stop the recursion before the stack runs out. The first 200 parentheses are
  // accepted and the 201st is refused, which is why the column is 201 whatever the total length.
  EXPECT_EQ(ParseText(nested), "1:201 Expression is nested too deeply in filter expression");
  // A flat chain has no parentheses, yet each OR takes the tree so far as its left operand, so
  // 1200 of them build a tree just as deep. Code that recurses over trees, such as
  // ClearSourceAliases, needs this bounded too.
  std::string chain = "a";
  for (int i = 0; i < 1200; ++i) chain += " OR a";
  EXPECT_NE(ParseText(chain).find("Expression is nested too deeply"), std::string::npos);
  // Function arguments take another route into the recursion. The calls are never closed, so the
  // depth error has to come before the parser reaches the end of the text.
  std::string trims;
  for (int i = 0; i < 1000; ++i) trims += "TRIM(LEADING ";
  EXPECT_NE(ParseText(trims).find("Expression is nested too deeply"), std::string::npos);
  // Moderate depth still parses.
  EXPECT_EQ(ParseText(std::string(100, '(') + "a" + std::string(100, ')')), "a");
}

TEST(ExpressionParserTest, ScrambledTextParsesOrFailsCleanly) {
  // Pieces of the language shuffled together: every text either parses into
  // a tree that survives packing or raises the filter error, nothing else.
  const char* pieces[] = {"a",    "'x'",  "'",    "\"",  "[",   "]",    "(",    ")",    ",",    "=",      "<",
                          ">",    "+",    "-",    "*",    "/",   "|",    "#",    "#9",   "1",    "1.5e",   ".",
                          "NOT",  "AND",  "OR",   "IS",   "NULL", "IN",  "LIKE", "BETWEEN", "CASE", "WHEN", "THEN",
                          "ELSE", "END",  "CAST", "AS",   "CHAR", "TRIM", "FROM", "EXTRACT", "IF", "--",  "/*",
                          "*/",   "\n",  " ",    "?",    "SUBSTRING", "RAND", "COUNT", "t.x"};
  // A fixed seed makes each run produce the same texts, so a failure can be repeated. Unsigned
  // arithmetic wraps by definition, and the upper 16 bits are used because the low bits of such a
  // generator repeat after short cycles.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const uint32_t count = 1 + next() % 12;
    for (uint32_t j = 0; j < count; ++j) {
      text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
      // Leaving out the blank about half the time lets neighbours fuse into new tokens, such as
      // "<" and ">" into "<>" or "1" and "#9" into "1#9".
      if (next() % 2) text += ' ';
    }
    TExpressionParser parser;
    SetFilterContext(parser);
    parser.SetExpression(text, 1, 1);
    try {
      parser.NextToken();
      TExpTokenTree tree(parser.ParseExpression1(kSqlSelect));
      std::vector<uint8_t> block;
      PackExpressionTokens(tree.get(), block);
      TExpToken* unpacked = nullptr;
      UnpackExpressionTokens(block.data(), block.size(), unpacked);
      // Takes ownership before the assertion below, which returns from the test on failure and
      // would otherwise leak the tree.
      TExpTokenTree owner(unpacked);
      ClearSourceAliases(tree.get());
      ASSERT_TRUE(CompareExpressionTokens(tree.get(), unpacked)) << text;
    } catch (const ENUXTOREngineError& error) {
      // Any other exception type passes this handler and fails the test.
      ASSERT_EQ(error.ErrorCode, NUXTOR_INVALIDFILTER) << text;
      ASSERT_NE(error.ErrorMessage.find(" in filter expression"), std::string::npos) << text;
    }
  }
}

// Stands in for the component that embeds the parser and records what it is handed.
class RecordingOwner : public TExpressionParserOwner {
 public:
  void AddConstantParameter(TExpToken* token) override { parameters.push_back(token); }
  // Entered with the parser on the sub-select's first token. It leaves the closing parenthesis as
  // the current token for the IN list to consume, and the tkEnd check ends the loop when none
  // follows. The first ")" ends the scan, so the sub-select must contain no parentheses of its
  // own.
  void ParseSubSelect(TExpressionParser& parser, TExpToken* token, TParseModifiers) override {
    parser.MarkStatement();
    while (!parser.CheckToken(')') && !parser.CheckToken(tkEnd)) parser.NextToken();
    token->TokenLiteral = parser.StatementAsString();
  }
  // Borrowed pointers into the parsed tree, valid only while that tree is alive.
  std::vector<TExpToken*> parameters;
};

TEST(ExpressionParserTest, ParametersAndSubSelectsGoToTheOwner) {
  RecordingOwner owner;
  TExpressionParser parser(&owner);
  SetFilterContext(parser);
  parser.SetExpression("a = ? AND b IN (SELECT x FROM t) AND c = ?", 1, 1);
  parser.NextToken();
  TExpTokenTree tree(parser.ParseExpression1(kSqlSelect | pmAllowSubSelects));
  ASSERT_EQ(owner.parameters.size(), 2u);
  // AND groups to the left, giving AND(AND(a = ?, b IN ...), c = ?). Left, left, right is thus the
  // first parameter, and the owner must have received that very node, not a copy.
  EXPECT_EQ(owner.parameters[0], tree->LeftExpToken->LeftExpToken->RightExpToken);
  const TExpToken* in = tree->LeftExpToken->RightExpToken;
  EXPECT_EQ(in->TokenOperator, eoSUBIN);
  // The owner sets only the literal, so the etFIELD type comes from the parser.
  EXPECT_EQ(in->GetArgumentExpToken(1)->TokenType, etFIELD);
  EXPECT_EQ(in->GetArgumentExpToken(1)->TokenLiteral, "SELECT x FROM t");
}

}  // namespace
}  // namespace nuxtor
