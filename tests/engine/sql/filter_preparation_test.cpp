/*
 * Checks how a parsed SQL condition is turned into a filter tree, by comparing a one-line text
 * form of the tree and by evaluating the result on one record. A condition is parsed against a
 * test record source, handed to BuildNextFilterExpression, and the new tree is then either printed
 * by Describe or run by Matches. The fixture's source and record are shared within a test, so
 * values set part way through apply to the checks that follow. The last tests cover the tree
 * helpers, the wildcard check and the text form used for plans.
 */
#include "engine/sql/filter_preparation.h"

#include <gtest/gtest.h>

#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_tree_utilities.h"
#include "expression_test_record.h"

namespace nuxtor {
namespace {

using testing_support::ParseAndVerify;
using testing_support::TTestRecordSource;
using testing_support::ValueText;

// The filter tree with what preparation sets: [partial length, ci] on
// filter comparisons, "ci" on marked nodes, "!" on constants marked invalid.
std::string Describe(const TExpToken* token) {
  // A missing left or right operand is skipped further down, so "-" appears for a null root or a
  // null entry among the arguments.
  if (token == nullptr) return "-";
  std::string text;
  switch (token->TokenType) {
    case etFIELD: return token->FieldName;
    case etCONST:
      // A null string is printed without quotes, which keeps it distinct from a string constant
      // with the same text.
      text = token->DataType == dtString && !token->IsNull ? "'" + ValueText(*token) + "'" : ValueText(*token);
      text += ":" + std::string(DataTypeName(token->DataType, token->SubType));
      return token->InvalidValue ? text + "!" : text;
    case etCOMPARE:
      // In the expected strings the number is the length of the prefix to compare: 'AB*' gives [2]
      // with the constant cut to 'AB'. [0] stands for a comparison of the whole value.
      text = "CMP_" + std::string(ExpOperatorName(token->TokenOperator)) + "[" +
             std::to_string(token->PartialLength) + (token->CaseInsensitive ? " ci" : "") + "]";
      break;
    default:
      text = ExpOperatorName(token->TokenOperator);
      if (token->CaseInsensitive) text += " ci";
      break;
  }
  // Operands print in the order left, right, arguments. IN and LIKE keep their operands in
  // different links from one another or not, and the text reads the same either way.
  std::vector<const TExpToken*> children;
  if (token->LeftExpToken) children.push_back(token->LeftExpToken);
  if (token->RightExpToken) children.push_back(token->RightExpToken);
  for (const TExpToken* argument : token->ArgumentExpTokens) children.push_back(argument);
  text += "(";
  for (size_t i = 0; i < children.size(); ++i) text += (i ? ", " : "") + Describe(children[i]);
  return text + ")";
}

class FilterPreparationTest : public ::testing::Test {
 protected:
  FilterPreparationTest()
      : source_({{"Name", dtString, 0, 21},
                 {"Qty", dtInteger},
                 {"Small", dtSmallInt},
                 {"Rate", dtFloat},
                 {"Amount", dtBCD, 0, 34, 2},
                 {"Birth", dtDate}}) {
    // The record is laid out by source_, so the source must be built first. Name and Qty get known
    // values here; a test that depends on a particular value in another field sets it itself.
    record_ = source_.NewRecord();
    source_.SetText(record_, "Name", "Ana");
    source_.SetInteger(record_, "Qty", 7);
  }

  // The parsed tree is destroyed on return while the filter lives on, so the filter must own its
  // tokens and may not point into its input.
  TExpTokenTree Prepare(const std::string& text, bool case_insensitive = false, bool no_partial_match = false) {
    TExpTokenTree tree = ParseAndVerify(text, source_, true);
    return TExpTokenTree(BuildNextFilterExpression(tree.get(), &source_, ReadRecordField, 0, case_insensitive,
                                                   no_partial_match));
  }

  // Evaluation leaves its result in the root token, which is read afterwards. A null result counts
  // as no match, as in a WHERE clause, and must be tested before the value byte.
  bool Matches(const TExpToken* filter) {
    // The evaluator writes into the token, so a filter passed here is changed even though the
    // parameter is const.
    TExpToken* root = const_cast<TExpToken*>(filter);
    EvaluateExpressionToken(root, record_.data(), &source_, ReadRecordField, 0);
    return !root->IsNull && root->Value()[0] != 0;
  }

  TTestRecordSource source_;
  std::vector<uint8_t> record_;
};

// Pins the exact shape of the prepared tree. With ESCAPE '!', the pattern 'AB!%%' holds a literal
// % and then a wildcard, so it becomes the three characters 'AB%' and prefix length 3. Amount has
// two decimals, so 2.5 becomes BCD while 2.555 stays Float. Both sides in UPPER set the ci mark;
// UPPER against LOWER does not.
TEST_F(FilterPreparationTest, RebuildsConditionsIntoFilterTrees) {
  struct {
    const char* text;
    bool case_insensitive;
    bool no_partial_match;
    const char* expected;
  } const cases[] = {
      {"Name = 'AB*'", false, false, "CMP_EQ[2](Name, 'AB':String)"},
      {"Name = 'AB*'", false, true, "CMP_EQ[0](Name, 'AB*':String)"},
      {"Name = 'AB**'", false, false, "CMP_EQ[2](Name, 'AB':String)"},
      {"Name = 'AB'", false, false, "EQ(Name, 'AB':String)"},
      {"Name = 'AB'", true, false, "CMP_EQ[0 ci](Name, 'AB':String)"},
      {"Name = '*'", false, false, "EQ(TRUE:Boolean, TRUE:Boolean)"},
      {"Name <> '*'", false, false, "NE(TRUE:Boolean, TRUE:Boolean)"},
      {"Name = '*AB'", false, false, "EQ(Name, '*AB':String)"},
      {"Name = 'A*B'", false, false, "EQ(Name, 'A*B':String)"},
      {"Name > 'AB*'", false, false, "GT(Name, 'AB*':String)"},
      {"Name LIKE 'AB%'", false, false, "CMP_EQ[2](Name, 'AB':String)"},
      {"Name NOT LIKE 'AB%'", false, false, "CMP_NE[2](Name, 'AB':String)"},
      {"Name LIKE 'A_B%'", false, false, "LIKE(Name, 'A_B%':String)"},
      {"Name LIKE '%'", false, false, "EQ(TRUE:Boolean, TRUE:Boolean)"},
      {"Name LIKE 'AB!%%' ESCAPE '!'", false, false, "CMP_EQ[3](Name, 'AB%':String)"},
      {"Name LIKE 'AB!%!%%' ESCAPE '!'", false, false, "CMP_EQ[4](Name, 'AB%%':String)"},
      {"Name LIKE '!%' ESCAPE '!'", false, false, "LIKE(Name, '!%':String, '!':String)"},
      // In SQL "*" is no wildcard, while LIKE 'AB%' still becomes a prefix.
      {"Name LIKE 'AB%'", false, true, "CMP_EQ[2](Name, 'AB':String)"},
      // Constants take the compared field's type where it holds their value;
      // one it cannot hold keeps its own type.
      {"Small = 70000", false, false, "EQ(Small, 70000:Integer)"},
      {"Small > -70000", false, false, "GT(Small, -70000:Integer)"},
      {"Qty > 2.9", false, false, "GT(Qty, 2.9:Float)"},
      {"Qty > 3.0", false, false, "GT(Qty, 3:Integer)"},
      {"Amount < 2.5", false, false, "LT(Amount, 2.5:BCD)"},
      {"Amount < 2.555", false, false, "LT(Amount, 2.555:Float)"},
      {"Rate > 1", false, false, "GT(Rate, 1:Float)"},
      {"Amount = 3", false, false, "EQ(Amount, 3:BCD)"},
      {"-(5) < Qty", false, false, "LT(-5:Integer, Qty)"},
      {"Small > -(5)", false, false, "GT(Small, -5:SmallInt)"},
      {"Qty + 1 * 2 > 3", false, false, "GT(ADD(Qty, 2:Integer), 3:Integer)"},
      {"Qty IN (1 + 1, 3)", false, false, "IN(Qty, 2:Integer, 3:Integer)"},
      {"Small BETWEEN 0 AND 99999", false, false, "BETWEEN(Small, 0:SmallInt, 99999:Integer)"},
      {"UPPER(Name) = UPPER('x')", false, false, "EQ ci(UPPER(Name), 'X':String)"},
      {"UPPER(Name) = LOWER('x')", false, false, "EQ(UPPER(Name), 'x':String)"},
      {"UPPER(Name) IN (UPPER('a'), UPPER('b'))", false, false, "IN ci(UPPER(Name), 'A':String, 'B':String)"},
      {"UPPER(Name) LIKE UPPER('a_')", false, false, "LIKE ci(UPPER(Name), 'A_':String)"},
      {"Qty = 7 AND NOT (Name = 'x')", false, false, "AND(EQ(Qty, 7:Integer), NOT(EQ(Name, 'x':String)))"},
      {"Birth = '2021-08-18'", false, false, "EQ(Birth, 2021-08-18:Date)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TExpTokenTree tree = ParseAndVerify(c.text, source_, true);
    // The copy has to be taken before the filter is built, as it is the reference that shows
    // whether building altered the input.
    TExpTokenTree before(CopyExpressionTokens(tree.get()));
    TExpTokenTree filter(
        BuildNextFilterExpression(tree.get(), &source_, ReadRecordField, 0, c.case_insensitive, c.no_partial_match));
    EXPECT_EQ(Describe(filter.get()), c.expected);
    // The input keeps its shape and constants.
    EXPECT_TRUE(CompareExpressionTokens(before.get(), tree.get()));
  }
}

// The tree's shape alone does not prove its meaning, so these filters are run against the record
// with Name 'Ana' and Qty 7. A constant rounded to the field's type would show up here: 7.5 cut to
// 7 would make Qty = 7.5 true.
TEST_F(FilterPreparationTest, PreparedFiltersSelectTheSameRecords) {
  struct {
    const char* text;
    bool case_insensitive;
    bool matches;
  } const cases[] = {
      {"Name = 'An*'", false, true},
      {"Name = 'AN*'", false, false},
      {"Name = 'AN*'", true, true},
      {"Name = 'ANA'", true, true},
      {"Name LIKE 'An%'", false, true},
      {"Name NOT LIKE 'An%'", false, false},
      {"Name = '*'", false, true},
      {"Qty = 7 AND Name = 'A*'", false, true},
      {"Small = 70000", false, false},
      // Qty is 7: a fraction keeps the comparison's meaning.
      {"Qty = 7.5", false, false},
      {"Qty <> 7.5", false, true},
      {"Qty >= 6.5", false, true},
      {"Qty > 7.5", false, false},
      {"Qty < 7.5", false, true},
      {"Qty <= 6.5", false, false},
      // A CASE whose conditions hold no field keeps its condition list.
      {"CASE WHEN 1 = 0 THEN Name ELSE 'z' END = 'z'", false, true},
      {"CASE WHEN 1 = 1 THEN Name ELSE 'z' END = 'Ana'", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The temporary filter lives until the end of the full statement, long enough for Matches to
    // evaluate it.
    EXPECT_EQ(Matches(Prepare(c.text, c.case_insensitive).get()), c.matches);
  }
  // A value past the field's range is not its largest value.
  source_.SetInteger(record_, "Small", 32767);
  // Small now holds the largest SmallInt. If 70000 were clamped to 32767, the equality and the >=
  // would match and the < would fail, so the three checks together rule that out.
  EXPECT_FALSE(Matches(Prepare("Small = 70000").get()));
  EXPECT_TRUE(Matches(Prepare("Small < 70000").get()));
  EXPECT_FALSE(Matches(Prepare("Small >= 70000").get()));
  // A prepared filter prepared again keeps its filter comparisons.
  TExpTokenTree once = Prepare("Qty = 7 AND Name = 'A*'");
  // The second pass receives a CMP_EQ with prefix length 1 and the constant 'A', the star already
  // gone. Losing that length would compare the whole name 'Ana' with 'A' and match nothing.
  TExpTokenTree twice(BuildNextFilterExpression(once.get(), &source_, ReadRecordField, 0, false, false));
  EXPECT_EQ(Describe(twice.get()), Describe(once.get()));
  EXPECT_TRUE(Matches(twice.get()));
  // Name = '*' matches a record whose Name is null; Name <> '*' matches none.
  source_.SetNull(record_, "Name");
  EXPECT_TRUE(Matches(Prepare("Name = '*'").get()));
  EXPECT_FALSE(Matches(Prepare("Name <> '*'").get()));
  // A prefix comparison still reads the field, so a null Name fails it. The lone '*' differs
  // because its tree no longer contains the field.
  EXPECT_FALSE(Matches(Prepare("Name = 'A*'").get()));
}

// Source and reader are null here, so the answer has to come from the token alone. Callers must
// expect a null result.
TEST_F(FilterPreparationTest, TokensThatAreNotRebuilt) {
  TExpToken null_token;
  EXPECT_EQ(BuildNextFilterExpression(&null_token, nullptr, nullptr, 0, false, false), nullptr);
  // A filter comparison without operands has nothing to rebuild.
  null_token.TokenType = etCOMPARE;
  EXPECT_EQ(BuildNextFilterExpression(&null_token, nullptr, nullptr, 0, false, false), nullptr);
}

// A closing run of stars counts as one wildcard, but an earlier unescaped star spoils the match:
// "A*B*" is false, while "A!*B*" with escape '!' is true. An escape of 0 means there is none.
TEST(EndsWithWildCardTest, Cases) {
  struct {
    const char* text;
    char escape;
    bool expected;
  } const cases[] = {
      {"", 0, false},      {"*", 0, true},       {"**", 0, true},       {"AB*", 0, true},
      {"AB**", 0, true},   {"*AB", 0, false},    {"A*B", 0, false},     {"A*B*", 0, false},
      {"AB!*", '!', false}, {"A!*B*", '!', true}, {"!*", '!', false},   {"AB", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(EndsWithWildCard(c.text, '*', c.escape), c.expected) << c.text;
}

TEST_F(FilterPreparationTest, TreeUtilities) {
  TExpTokenTree tree = ParseAndVerify("Qty < 5", source_);
  // Swapping the operands must also mirror the operator to keep the meaning: Qty < 5 becomes 5 >
  // Qty.
  ReverseBinaryTokenOperator(tree.get());
  EXPECT_EQ(Describe(tree.get()), "GT(5:Integer, Qty)");

  // SwitchTokens exchanges operands of two different parents.
  TExpTokenTree both = ParseAndVerify("Qty = 1 AND Small = 2", source_);
  TExpToken* qty = both->LeftExpToken->LeftExpToken;
  TExpToken* two = both->RightExpToken->RightExpToken;
  SwitchTokens(qty, two);
  EXPECT_EQ(Describe(both.get()), "AND(EQ(2:Integer, 1:Integer), EQ(Small, Qty))");
  // The parent link has to follow the move, or later walks up the tree would reach the old parent.
  EXPECT_EQ(two->UpperExpToken, both->LeftExpToken);

  // AddTokens builds up a condition: with a null start the first token becomes the condition
  // itself, and the next is joined to it under a new AND.
  TExpToken* condition = nullptr;
  // Released from its owner because the condition takes the token over.
  TExpToken* first = ParseAndVerify("Qty = 1", source_).release();
  AddTokens(condition, first);
  EXPECT_EQ(condition, first);
  AddTokens(condition, ParseAndVerify("Small = 2", source_).release());
  EXPECT_EQ(Describe(condition), "AND(EQ(Qty, 1:Integer), EQ(Small, 2:Integer))");
  EXPECT_EQ(condition->DataType, dtBoolean);
  // Frees both comparisons along with the AND, since no owning tree holds them any more.
  FreeExpressionTokens(condition);

  struct {
    const char* text;
    // fields and outside_aggregates differ when a field stands inside an aggregate: SUM(Qty) > 1
    // contains a field but none outside SUM.
    bool nots, fields, outside_aggregates, constants, aggregates;
  } const cases[] = {
      {"Qty = 1", false, true, true, true, false},
      {"NOT (Qty = 1)", true, true, true, true, false},
      {"-Qty > 1 AND NOT Qty = 2", true, true, true, true, false},
      {"SUM(Qty) > 1", false, true, false, true, true},
      {"1 + 2", false, false, false, true, false},
      {"UPPER(Name) = Name", false, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TExpTokenTree t = ParseAndVerify(c.text, source_);
    EXPECT_EQ(ContainsNots(t.get()), c.nots);
    EXPECT_EQ(ContainsFields(t.get()), c.fields);
    EXPECT_EQ(ContainsFieldsOutsideAggregates(t.get()), c.outside_aggregates);
    EXPECT_EQ(ContainsConstants(t.get()), c.constants);
    EXPECT_EQ(ContainsAggregates(t.get()), c.aggregates);
  }
  // A unary minus is also an operator with one operand, and must not be taken for NOT.
  EXPECT_FALSE(ContainsNots(ParseAndVerify("-(Qty) = 1", source_).get()));
}

// The literal is for reading and is not the source text: parentheses around NOT's operand and the
// word ESCAPE disappear, and keywords inside functions such as FROM and FOR turn into commas.
TEST_F(FilterPreparationTest, ExpressionLiteralsForPlans) {
  struct {
    const char* text;
    const char* expected;
  } const cases[] = {
      {"Qty + 1 > 2", "Qty + 1 > 2"},
      {"Qty IN (1, 2)", "Qty IN (1 , 2)"},
      {"Qty NOT BETWEEN 1 AND 2", "Qty NOT BETWEEN 1 AND 2"},
      {"Name LIKE 'a%' ESCAPE '!'", "Name LIKE 'a%' '!'"},
      {"NOT (Qty = 1)", "NOT Qty = 1"},
      {"-Qty < 1", "-Qty < 1"},
      {"TRIM(BOTH 'x' FROM Name) = 'a'", "TRIM(BOTH 'x',Name) = 'a'"},
      {"CAST(Qty AS VARCHAR(10)) = '1'", "CAST(Qty,VARCHAR(10)) = '1'"},
      {"EXTRACT(YEAR FROM Birth) = 2021", "EXTRACT(YEAR,Birth) = 2021"},
      {"SUBSTRING(Name FROM 1 FOR 2) = 'An'", "SUBSTRING(Name,1,2) = 'An'"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildExpressionLiteral(ParseAndVerify(c.text, source_).get()), c.expected);
  // No expression gives an empty text, so a caller need not test for null first.
  EXPECT_EQ(BuildExpressionLiteral(nullptr), "");
}

}  // namespace
}  // namespace nuxtor
