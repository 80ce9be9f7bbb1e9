/*
 * Evaluates expressions against one record that holds values of many types and some nulls, and
 * compares the results as text. Most cases are rows of a table that go through Evaluate, which
 * parses, verifies and evaluates in one call. The other tests call EvaluateCompare or
 * EvaluateExpressionToken directly, to set what a text cannot express: partial lengths, a counting
 * or absent read callback, and trees with missing operands or values.
 */
#include "engine/sql/expression_evaluator.h"

#include <gtest/gtest.h>

#include "engine/sql/expression_values.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/locale_collation.h"
#include "expression_test_record.h"

namespace nuxtor {
namespace {

using testing_support::EvaluateText;
using testing_support::ParseAndVerify;
using testing_support::TTestRecordSource;

constexpr int32_t kBirth = 738020;  // 2021-08-18, a Wednesday

// One record holding a value of every type, and nulls.
class EvaluatorTest : public ::testing::Test {
 protected:
  // NullText, NullInt and NoBool are declared here but given no value below, which leaves them
  // null. A String size counts the terminating zero, so 21 leaves room for 20 characters. Three
  // and Third hold the same amount and differ in their decimals, 2 and 4, which shows in the
  // results of divisions.
  EvaluatorTest()
      : source_({{"Name", dtString, 0, 21},
                 {"Other", dtString, 0, 21},
                 {"NullText", dtString, 0, 21},
                 {"Qty", dtInteger},
                 {"Neg", dtInteger},
                 {"MaxInt", dtInteger},
                 {"NullInt", dtInteger},
                 {"Big", dtLargeInt},
                 {"Small", dtSmallInt},
                 {"W", dtWord},
                 {"Rate", dtFloat},
                 {"Amount", dtBCD, 0, 34, 2},
                 {"Three", dtBCD, 0, 34, 2},
                 {"Third", dtBCD, 0, 34, 4},
                 {"Active", dtBoolean},
                 {"Off", dtBoolean},
                 {"NoBool", dtBoolean},
                 {"Birth", dtDate},
                 {"Sunday", dtDate},
                 {"At", dtTime},
                 {"Stamp", dtTimestamp},
                 {"Raw", dtBytes, 0, 4},
                 {"Notes", dtBlob, stMemo},
                 {"A\xF1o", dtInteger}}) {
    record_ = source_.NewRecord();
    source_.SetText(record_, "Name", "Ana");
    source_.SetText(record_, "Other", "ana");
    source_.SetInteger(record_, "Qty", 7);
    source_.SetInteger(record_, "Neg", -7);
    source_.SetInteger(record_, "MaxInt", 2147483647);
    source_.SetInteger(record_, "Big", INT64_MAX);
    source_.SetInteger(record_, "Small", 5);
    source_.SetInteger(record_, "W", 65535);
    source_.SetFloat(record_, "Rate", 2.5);
    // Money is given in ten-thousandths: 100000 is 10 and 30000 is 3.
    source_.SetMoney(record_, "Amount", 100000);
    source_.SetMoney(record_, "Three", 30000);
    source_.SetMoney(record_, "Third", 30000);
    source_.SetBoolean(record_, "Active", true);
    source_.SetBoolean(record_, "Off", false);
    source_.SetInteger(record_, "Birth", kBirth);
    // Four days after a Wednesday is a Sunday.
    source_.SetInteger(record_, "Sunday", kBirth + 4);
    // The last millisecond of a day, 23:59:59.999, so that adding 1 goes past midnight.
    source_.SetInteger(record_, "At", 86399999);
    // A timestamp counts milliseconds: the day number times 86400000, plus 3600000 for one o'clock
    // in the morning.
    source_.SetFloat(record_, "Stamp", kBirth * 86400000.0 + 3600000.0);
    source_.SetText(record_, "Raw", "abc");
    source_.SetText(record_, "Notes", "");
    // SetBlob takes no record: the memo's text is held by the source, and the expressions get it
    // from there.
    source_.SetBlob("Notes", "hello memo");
    source_.SetInteger(record_, "A\xF1o", 2026);
  }

  // Gives the result as text, such as "TRUE", "3.5" or "NULL". With the default locale of 0 texts
  // compare by their bytes.
  std::string Evaluate(const std::string& text, uint32_t locale_id = 0) {
    return EvaluateText(text, source_, record_, locale_id);
  }

  TTestRecordSource source_;
  std::vector<uint8_t> record_;
};

struct Case {
  const char* expression;
  const char* expected;
};

// Some rows worked out: Small * W is 5 * 65535 = 327675, so a Word counts as unsigned. Amount / 3
// keeps the two decimals of Amount and gives 3.33, while 1 / Third has four and gives 0.3333.
// Money is a 64-bit count of ten-thousandths, so 10 * 922337203685477 would need about 9.2e19 of
// them, ten times the limit. Adding 1 moves a date by a day, but a time or timestamp by a
// millisecond: At + 1 is 86400000, which is hour 24 and not hour 0.
const Case kCases[] = {
    // The engine's null table.
    {"NULL = NULL", "TRUE"},
    {"NULL <> NULL", "FALSE"},
    {"5 = NULL", "FALSE"},
    {"5 <> NULL", "TRUE"},
    {"5 > NULL", "FALSE"},
    {"5 >= NULL", "FALSE"},
    {"NULL >= NULL", "TRUE"},
    {"NullInt <= NullInt", "TRUE"},
    {"NullInt < 5", "FALSE"},
    {"NullInt IS NULL", "TRUE"},
    {"Qty IS NOT NULL", "TRUE"},
    {"NullText = ''", "TRUE"},
    // Ordering of texts reads the buffers, so a null text is the empty text.
    {"Name > NullText", "TRUE"},
    {"NullText < Name", "TRUE"},
    {"NullText >= NullText", "TRUE"},
    {"Name = NullText", "FALSE"},
    {"Name <> NullText", "TRUE"},
    // AND, OR and NOT read the zero in a null boolean's buffer.
    {"Active AND NoBool", "FALSE"},
    {"Active OR NoBool", "TRUE"},
    {"NOT NoBool", "TRUE"},
    {"Off AND NullInt > 1", "FALSE"},
    // Predicates.
    {"NullInt IN (1, NULL)", "TRUE"},
    {"NullInt NOT IN (1, 2)", "TRUE"},
    {"Qty IN (1, 7)", "TRUE"},
    {"Qty NOT IN (1, 7)", "FALSE"},
    {"Name IN ('x', 'Ana')", "TRUE"},
    {"NullText LIKE 'a%'", "FALSE"},
    {"NullText NOT LIKE 'a%'", "TRUE"},
    {"'abc' LIKE 'a%'", "TRUE"},
    {"'abc' LIKE 'A%'", "FALSE"},
    {"'a%c' LIKE 'a!%c' ESCAPE '!'", "TRUE"},
    {"'abc' LIKE 'a!%c' ESCAPE '!'", "FALSE"},
    {"Name LIKE '_n_'", "TRUE"},
    {"Notes LIKE '%memo'", "TRUE"},
    {"Qty BETWEEN 1 AND 7", "TRUE"},
    {"Qty NOT BETWEEN 1 AND 6", "TRUE"},
    {"NullInt BETWEEN 1 AND 2", "FALSE"},
    {"Name BETWEEN 'A' AND 'B'", "TRUE"},
    // Comparisons by pair of types.
    {"W = 65535", "TRUE"},
    {"Big > Qty", "TRUE"},
    {"Rate > 2", "TRUE"},
    {"Small < Rate", "FALSE"},
    {"Amount = 10", "TRUE"},
    {"Amount > Rate", "TRUE"},
    {"Three < Amount", "TRUE"},
    {"Active = 1", "TRUE"},
    {"Off <> Active", "TRUE"},
    {"Birth = '2021-08-18'", "TRUE"},
    {"Birth < Stamp", "TRUE"},
    {"At > '23:59'", "TRUE"},
    {"Raw = Raw", "TRUE"},
    {"Name = 'Ana'", "TRUE"},
    {"Name = 'Ana '", "FALSE"},
    {"Name = Other", "FALSE"},
    // Integer arithmetic: division gives a Float, zero divisors give NULL, overflow wraps.
    {"7 / 2", "3.5"},
    {"7 MOD 2", "1"},
    {"-7 MOD 2", "-1"},
    {"Neg MOD 2", "-1"},
    {"7 / 0", "NULL"},
    {"7 MOD 0", "NULL"},
    {"Rate / 0", "NULL"},
    {"MaxInt + 1", "-2147483648"},
    {"Big + 1", "-9223372036854775808"},
    {"Small * W", "327675"},
    {"Qty - Big", "-9223372036854775800"},
    {"2 + NULL", "NULL"},
    {"NullInt * 3", "NULL"},
    {"Rate * Qty", "17.5"},
    {"Qty / Rate", "2.8"},
    // Money.
    {"Amount / 3", "3.33"},
    {"1 / Third", "0.3333"},
    {"1 / Three", "0.33"},
    {"Amount + 1", "11"},
    {"1 - Amount", "-9"},
    {"Amount - Three", "7"},
    {"Amount * Three", "30"},
    {"Amount / Three", "3.33"},
    {"Amount / Third", "3.33"},
    {"Amount * Rate", "25"},
    {"Amount + Rate", "12.5"},
    {"Rate - Amount", "-7.5"},
    {"Rate / Amount", "0.25"},
    {"Amount / 0", "NULL"},
    {"Qty / (Amount - Amount)", "NULL"},
    // A money result beyond the 64-bit range is NULL, not a wrapped amount.
    {"Amount * 922337203685477", "NULL"},
    // Dates and times.
    {"Birth + 1", "2021-08-19"},
    {"1 + Birth", "2021-08-19"},
    {"Birth - 1", "2021-08-17"},
    {"Sunday - Birth", "4"},
    {"Stamp - Stamp", "0"},
    {"(Stamp + 1) - Stamp", "1"},
    {"Stamp - Birth", "3600000"},
    {"EXTRACT(HOUR FROM At + 1)", "24"},
    {"(At - 999) - At", "-999"},
    // Unary operators.
    {"-Qty", "-7"},
    {"-Small", "-5"},
    {"-Amount", "-10"},
    {"+Amount", "10"},
    {"-Rate", "-2.5"},
    {"-NullInt", "NULL"},
    // Texts join with a null side counting as its empty buffer.
    {"Name + 'x'", "Anax"},
    {"Name + NullText", "Ana"},
    {"'ab' + NullText", "ab"},
    {"Name + Notes", "Anahello memo"},
    // Names with Windows-1252 letters are found without regard to case.
    {"A\xD1O + 0", "2026"},
    {"\"a\xF1O\" = 2026", "TRUE"},
};

TEST_F(EvaluatorTest, CaseTable) {
  // The expression is printed with a failure, and the remaining rows still run.
  for (const Case& c : kCases) EXPECT_EQ(Evaluate(c.expression), c.expected) << c.expression;
}

// Under locale 0 'a' (0x61) comes after 'B' (0x42). Under 3082 it comes before it, and an accent
// makes no difference. The change to Other stays within this test, because a new fixture with its
// own record is made for each one.
TEST_F(EvaluatorTest, StringsCompareUnderTheLocaleIgnoringAccents) {
  InstallLocaleServices();
  source_.SetText(record_, "Other", "\xC1na");  // "Ána"
  EXPECT_EQ(Evaluate("Name = Other", 0), "FALSE");
  EXPECT_EQ(Evaluate("Name = Other", 3082), "TRUE");
  EXPECT_EQ(Evaluate("'a' < 'B'", 0), "FALSE");
  EXPECT_EQ(Evaluate("'a' < 'B'", 3082), "TRUE");
}

// Compares "Anabel" with "ANA". A partial length of 3 looks at "Ana" and "ANA", which are equal
// once case is ignored; 0 compares the whole texts, and 4 takes "Anab", which is already longer
// than the other side.
TEST_F(EvaluatorTest, FilterComparisonHonoursPartialLengthAndCase) {
  TExpToken left, right, result;
  left.DataType = right.DataType = dtString;
  left.SetDataSize(21);
  right.SetDataSize(21);
  expression_values::WriteTextValue(left, "Anabel");
  expression_values::WriteTextValue(right, "ANA");
  struct {
    TExpOperator op;
    int32_t partial;
    bool case_insensitive;
    bool expected;
  } const cases[] = {
      {eoEQ, 0, false, false}, {eoEQ, 3, false, false}, {eoEQ, 3, true, true},
      {eoNE, 3, true, false},  {eoEQ, 0, true, false},  {eoEQ, 4, true, false},
  };
  for (const auto& c : cases) {
    EvaluateCompare(c.op, c.partial, c.case_insensitive, &left, &right, &result, 0);
    EXPECT_EQ(expression_values::ReadWordValue(result), c.expected ? 1 : 0) << c.partial << c.case_insensitive;
  }
  // Null sides follow the rules of = and <>.
  right.IsNull = true;
  // With these settings the two buffers would match, so the 0 shows that the null flag decides and
  // not the bytes.
  EvaluateCompare(eoEQ, 3, true, &left, &right, &result, 0);
  EXPECT_EQ(expression_values::ReadWordValue(result), 0);
  left.IsNull = true;
  // Two nulls count as equal, as in NULL = NULL.
  EvaluateCompare(eoEQ, 3, true, &left, &right, &result, 0);
  EXPECT_EQ(expression_values::ReadWordValue(result), 1);
}

TEST_F(EvaluatorTest, AndAndOrSkipTheRightSideWhenTheLeftDecides) {
  int reads = 0;
  // Travels through the callback's untyped client pointer, which otherwise carries the source
  // itself.
  struct Counting {
    TTestRecordSource* source;
    int* reads;
  } counting{&source_, &reads};
  // The lambda captures nothing, so it can be passed as a plain function pointer; what it needs
  // comes in through client. It counts the read and hands the real source on to ReadRecordField.
  auto read = [](void* client, const uint8_t* record, TExpToken* field) {
    auto* c = static_cast<Counting*>(client);
    ++*c->reads;
    return ReadRecordField(c->source, record, field);
  };
  for (const char* text : {"Off AND Qty = 7", "Active OR Qty = 7"}) {
    reads = 0;
    TExpTokenTree tree = ParseAndVerify(text, source_);
    EvaluateExpressionToken(tree.get(), record_.data(), &counting, read, 0);
    // The one read is that of Off or Active. False settles an AND and true an OR, so Qty is not
    // fetched.
    EXPECT_EQ(reads, 1) << text;
  }
}

// Verification against the source succeeds, so the error comes from evaluation, which needs a
// callback to fetch Qty. The message names the column.
TEST_F(EvaluatorTest, FieldWithoutCallbackAndSubQueriesAreErrors) {
  TExpTokenTree tree = ParseAndVerify("Qty = 1", source_);
  try {
    EvaluateExpressionToken(tree.get(), record_.data(), nullptr, nullptr, 0);
    FAIL() << "no error";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_SQLPARSE);
    EXPECT_EQ(error.ErrorMessage, "Internal error: Column \"Qty\" specified illegally");
  }
  // IN (SELECT ...) outside a statement has no query to run: refused, never guessed.
  TExpToken predicate, value, sub_query;
  // The three tokens are stack objects that are merely linked, so they must not be handed to an
  // owner or freed as a tree.
  predicate.TokenType = etEXTBINARY;
  predicate.TokenOperator = eoSUBIN;
  value.TokenType = etCONST;
  sub_query.TokenType = etFIELD;
  predicate.SetArgumentExpToken(0, &value);
  predicate.SetArgumentExpToken(1, &sub_query);
  try {
    EvaluateExpressionToken(&predicate, record_.data(), &source_, ReadRecordField, 0);
    FAIL() << "no error";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_UNSUPPORTED);
  }
}

// A tree need not come from the parser, so the evaluator cannot count on operands being there. A +
// without operands and a BETWEEN without arguments must both end in an engine error.
TEST_F(EvaluatorTest, TreesFromTheWireWithMissingOperandsRaiseInsteadOfCrashing) {
  TExpToken node;
  node.TokenType = etBINARY;
  node.TokenOperator = eoADD;
  node.TokenLiteral = "+";
  EXPECT_THROW(EvaluateExpressionToken(&node, record_.data(), &source_, ReadRecordField, 0), ENUXTOREngineError);
  node.TokenType = etEXTBINARY;
  node.TokenOperator = eoBETWEEN;
  EXPECT_THROW(EvaluateExpressionToken(&node, record_.data(), &source_, ReadRecordField, 0), ENUXTOREngineError);

  // A constant unpacked with no value bytes (its buffer freed) reads as zero.
  TExpToken operand, negation;
  operand.TokenType = etCONST;
  operand.DataType = dtBoolean;
  // Setting a size and then 0 leaves the token without a buffer; a new token would still have its
  // first 1024 bytes. The checks below mean something only in that state.
  operand.SetDataSize(2);
  operand.SetDataSize(0);
  ASSERT_EQ(operand.ValueBufferSize(), 0);
  negation.TokenType = etUNARY;
  negation.TokenOperator = eoNOT;
  negation.DataType = dtBoolean;
  negation.LeftExpToken = &operand;
  // The missing value reads as zero, that is false, so NOT gives 1.
  EvaluateExpressionToken(&negation, record_.data(), &source_, ReadRecordField, 0);
  EXPECT_EQ(expression_values::ReadWordValue(negation), 1);
  negation.TokenOperator = eoMINUS;
  operand.DataType = dtBCD;
  // The same operand, now typed as money: the minus takes the absent bytes as a zero amount, and
  // the result is a value and not null.
  EvaluateExpressionToken(&negation, record_.data(), &source_, ReadRecordField, 0);
  EXPECT_FALSE(negation.IsNull);
}

}  // namespace
}  // namespace nuxtor
