/*
 * Runs the functions of the expression language against one record and compares the results as
 * text. Most are rows of a table that Evaluate parses, verifies and evaluates; results that depend
 * on the clock, errors and word searches have tests of their own. The last part registers
 * functions with the shared engine: OfferFunctions declares them, Compute carries them out and
 * notes in last_call what it was given. The engine must have the callbacks before it is
 * initialized, and is reset before they are taken away.
 */
#include "engine/sql/expression_functions.h"

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_values.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "expression_test_record.h"

namespace nuxtor {
namespace {

using testing_support::EvaluateText;
using testing_support::TTestRecordSource;

constexpr int32_t kFunctionsBirth = 738020;  // 2021-08-18, a Wednesday

class FunctionsTest : public ::testing::Test {
 protected:
  // NullText, NullInt and NoBool get no value below and so stay null.
  FunctionsTest()
      : source_({{"Name", dtString, 0, 21},
                 {"NullText", dtString, 0, 21},
                 {"Qty", dtInteger},
                 {"Neg", dtInteger},
                 {"NullInt", dtInteger},
                 {"W", dtWord},
                 {"Amount", dtBCD, 0, 34, 2},
                 {"Fine", dtBCD, 0, 34, 4},
                 {"Active", dtBoolean},
                 {"NoBool", dtBoolean},
                 {"Birth", dtDate},
                 {"Sunday", dtDate},
                 {"At", dtTime},
                 {"Stamp", dtTimestamp}}) {
    record_ = source_.NewRecord();
    source_.SetText(record_, "Name", "Ana");
    source_.SetInteger(record_, "Qty", 7);
    source_.SetInteger(record_, "Neg", -7);
    source_.SetInteger(record_, "W", 65535);
    source_.SetMoney(record_, "Amount", 100000);
    // Money is given in ten-thousandths, so this is 1.005: exactly half way between two amounts
    // when rounded to two decimals.
    source_.SetMoney(record_, "Fine", 10050);
    source_.SetBoolean(record_, "Active", true);
    source_.SetInteger(record_, "Birth", kFunctionsBirth);
    source_.SetInteger(record_, "Sunday", kFunctionsBirth + 4);
    source_.SetInteger(record_, "At", 86399999);
    // One o'clock in the morning of the Birth day, in milliseconds.
    source_.SetFloat(record_, "Stamp", kFunctionsBirth * 86400000.0 + 3600000.0);
  }

  // An engine error does not leave this call as an exception; it comes back as text of the form
  // "error 11949: ...", which the tests on failures compare.
  std::string Evaluate(const std::string& text) { return EvaluateText(text, source_, record_); }

  TTestRecordSource source_;
  std::vector<uint8_t> record_;
};

struct FunctionCase {
  const char* expression;
  const char* expected;
};

// Some rows worked out: REPLACE goes on behind what it put in, so 'banana' becomes b, bb, n, bb,
// n, bb. OCCURS counts matches that do not overlap, two of 'aa' in 'aaaa'. TRIM with Name uses its
// first character, A. A text result with no characters is NULL, as in LEFT('abc', 0). A year of
// milliseconds has 365 days, so 63072000005 is two years and 5 ms. Days of the week run from
// Monday as 1 to Sunday as 7. ROUND takes halves away from zero, so Fine, 1.005, gives 1.01 and
// -2.5 gives -3.
const FunctionCase kFunctionCases[] = {
    // Aggregates hand the row's value to the executor.
    {"SUM(Qty)", "7"},
    {"MAX(Name)", "Ana"},
    {"LIST(Name, ',')", "Ana"},
    // Texts.
    {"UPPER('a\xF1" "b')", "A\xD1" "B"},
    {"LOWER(Name)", "ana"},
    {"UPPER(NullText)", "NULL"},
    {"SUBSTRING('abcdef' FROM 3 FOR 2)", "cd"},
    {"SUBSTRING('abcdef' FROM 0 FOR 2)", "ab"},
    {"SUBSTRING('abcdef' FROM 7)", "NULL"},
    {"SUBSTRING('abcdef' FROM 2 FOR -1)", "NULL"},
    {"SUBSTRING(Name, 2)", "na"},
    {"REPLACE('a' WITH 'bb' IN 'banana')", "bbbnbbnbb"},
    {"REPLACE('a' WITH 'a' IN 'banana')", "banana"},
    {"REPLACE('banana' WITH NULL IN 'banana')", "NULL"},
    {"POS('z' IN 'abc')", "0"},
    {"POS('c' IN 'abc')", "3"},
    {"POSITION('a', NullText)", "0"},
    {"OCCURS('aa' IN 'aaaa')", "2"},
    {"OCCURS('a' IN NullText)", "0"},
    {"TRIM(BOTH 'x' FROM 'xxaxx')", "a"},
    {"TRIM(LEADING ' ' FROM '   ')", "NULL"},
    {"LTRIM('  a ')", "a "},
    {"RTRIM(' a  ')", " a"},
    {"ALLTRIM('  a  ')", "a"},
    // The trimmed character may come from a column.
    {"TRIM(TRAILING Name FROM 'xAA')", "x"},
    {"LENGTH('abc')", "3"},
    {"LENGTH(NULL)", "0"},
    {"LENGTH(NullText)", "0"},
    {"LEFT('abc', 2)", "ab"},
    {"LEFT('abc', 0)", "NULL"},
    {"LEFT('abc' FOR 5)", "abc"},
    {"RIGHT('abc', 2)", "bc"},
    // A count beyond the text takes the whole text.
    {"RIGHT('abc', 5)", "abc"},
    {"RIGHT(Name, 40)", "Ana"},
    {"RIGHT('abc', -1)", "NULL"},
    {"REPEAT('ab', 3)", "ababab"},
    {"REPEAT('ab' FOR 0)", "NULL"},
    {"REPEAT('ab', -2)", "NULL"},
    // An empty text under a huge count is done at once.
    {"REPEAT(NullText, 2000000000)", "NULL"},
    {"CONCAT(Name WITH 'x')", "Anax"},
    {"CONCAT(Name, NullText)", "Ana"},
    {"CAST('12x' AS INTEGER)", "NULL"},
    {"CAST('12' AS INTEGER) + 1", "13"},
    {"CAST(Qty AS VARCHAR(10))", "7"},
    {"CAST(Amount AS FLOAT)", "10"},
    // Dates and times.
    {"EXTRACT(YEAR FROM Birth)", "2021"},
    {"EXTRACT(MONTH FROM Birth)", "8"},
    {"EXTRACT(DAY FROM Birth)", "18"},
    {"EXTRACT(WEEK FROM Birth)", "33"},
    {"EXTRACT(DAYOFWEEK FROM Sunday)", "7"},
    {"EXTRACT(DAYOFWEEK FROM Birth)", "3"},
    {"EXTRACT(DAYOFYEAR FROM Birth)", "230"},
    {"EXTRACT(HOUR FROM Birth)", "0"},
    {"EXTRACT(HOUR FROM Stamp)", "1"},
    {"EXTRACT(DAY FROM Stamp)", "18"},
    {"EXTRACT(MINUTE FROM At)", "59"},
    {"EXTRACT(SECOND FROM At)", "59"},
    {"EXTRACT(MSECOND FROM At)", "999"},
    {"EXTRACT(YEAR FROM At)", "0"},
    {"EXTRACT(WEEK FROM At)", "0"},
    {"YEARSFROMMSECS(63072000005)", "2"},
    {"DAYSFROMMSECS(90000000)", "1"},
    {"HOURSFROMMSECS(90000000)", "1"},
    {"MINSFROMMSECS(61000)", "1"},
    {"SECSFROMMSECS(61000)", "1"},
    {"MSECSFROMMSECS(61005)", "5"},
    {"YEARSFROMMSECS(NullInt)", "NULL"},
    // Choices.
    {"IF(Active THEN 'y' ELSE 'n')", "y"},
    {"IF(NoBool, 1, 2)", "2"},
    {"IF(Qty > 5, 1, 2)", "1"},
    {"COALESCE(NullInt, Qty)", "7"},
    {"COALESCE(NullInt, NullInt)", "NULL"},
    {"IFNULL(NULL THEN 1 ELSE 2)", "1"},
    {"IFNULL(5 THEN 1 ELSE 2)", "2"},
    {"NULLIF(3, 3)", "NULL"},
    {"NULLIF(NULL, 3)", "NULL"},
    {"NULLIF(3, NULL)", "3"},
    {"NULLIF(Qty, 8)", "7"},
    {"CASE WHEN Qty > 10 THEN 'big' WHEN Qty > 5 THEN 'mid' ELSE 'small' END", "mid"},
    {"CASE Qty WHEN 1 THEN 'one' WHEN 7 THEN 'seven' END", "seven"},
    {"CASE Qty WHEN 1 THEN 'one' END", "NULL"},
    // Numbers.
    {"ABS(Neg)", "7"},
    {"ABS(-2.5)", "2.5"},
    {"ABS(-Amount)", "10"},
    {"ABS(NullInt)", "NULL"},
    {"ABS(W)", "65535"},
    {"ROUND(2.5)", "3"},
    {"ROUND(-2.5)", "-3"},
    {"ROUND(Fine TO 2)", "1.01"},
    {"ROUND(Amount / 3, 1)", "3.3"},
    {"ROUND(Qty)", "7"},
    {"TRUNCATE(Fine TO 2)", "1"},
    {"TRUNC(-2.7)", "-2"},
    {"MOD(7, 2)", "1"},
    {"MOD(-7, 2)", "-1"},
    {"MOD(7, 0)", "NULL"},
    {"ACOS(1)", "0"},
    {"ACOS(2)", "NULL"},
    {"ASIN(-2)", "NULL"},
    {"ATAN(0)", "0"},
    {"ATAN2(1, 1)", "0.785398163397448"},
    {"CEILING(2.1)", "3"},
    {"FLOOR(-2.1)", "-3"},
    // Whole numbers beyond 32 bits.
    {"CEILING(5000000000.5)", "5000000001"},
    {"FLOOR(-5000000000.5)", "-5000000001"},
    {"CEIL(Amount / 3)", "4"},
    {"COS(0)", "1"},
    {"COT(0)", "NULL"},
    {"DEGREES(PI())", "180"},
    {"RADIANS(180)", "3.14159265358979"},
    {"EXP(1)", "2.71828182845905"},
    {"EXP(100000)", "NULL"},
    {"LOG(0)", "NULL"},
    {"LOG(-1)", "NULL"},
    {"LOG10(1000)", "3"},
    {"PI", "3.14159265358979"},
    {"POWER(2 TO 10)", "1024"},
    {"POWER(NullInt, 2)", "NULL"},
    {"SIGN(-5)", "-1"},
    {"SIGN(0)", "0"},
    {"SIGN(Amount)", "1"},
    {"SIN(0)", "0"},
    {"SQRT(16)", "4"},
    {"TAN(0)", "0"},
    {"RAND() >= 0 AND RAND() < 1", "TRUE"},
    {"RAND(10) BETWEEN 0 AND 9", "TRUE"},
    {"RAND(1)", "0"},
    {"LASTAUTOINC('Clientes')", "0"},
    {"LENGTH(CURRENT_GUID)", "38"},
    {"CURRENT_DATE = CURRENT_DATE", "TRUE"},
    {"EXTRACT(HOUR FROM CURRENT_TIME) BETWEEN 0 AND 23", "TRUE"},
    {"CURRENT_TIMESTAMP > Stamp", "TRUE"},
};

TEST_F(FunctionsTest, CaseTable) {
  for (const FunctionCase& c : kFunctionCases) EXPECT_EQ(Evaluate(c.expression), c.expected) << c.expression;
}

TEST_F(FunctionsTest, CurrentDateIsTodaysLocalDate) {
  // localtime_r writes into the struct given to it and not into one shared by the process. The
  // expected values come from the local time zone, as CURRENT_DATE is a local date.
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(Evaluate("EXTRACT(YEAR FROM CURRENT_DATE)"), std::to_string(local.tm_year + 1900));
  // tm_yday counts from 0 and DAYOFYEAR from 1, hence the 1 added; tm_year above counts from 1900.
  EXPECT_EQ(Evaluate("EXTRACT(DAYOFYEAR FROM CURRENT_TIMESTAMP)"), std::to_string(local.tm_yday + 1));
}

// The limit applies to the length of the result and not to the count: 'ab' 257 times is 514
// characters and refused, 256 times is 512 and passes. With Qty at 7, Name is repeated 140 times
// and gives 420.
TEST_F(FunctionsTest, FailuresThatTravelAsErrors) {
  const std::string too_long = "error 11949: Length argument must be greater than 0 and less than or equal to 512";
  // A result past the longest text is refused before anything is
  // allocated, for a constant count and for a count from a column.
  EXPECT_EQ(Evaluate("REPEAT('ab', 1000000000)"), too_long);
  EXPECT_EQ(Evaluate("REPEAT(Name, Qty * 100000000)"), too_long);
  EXPECT_EQ(Evaluate("REPEAT('ab', 257)"), too_long);
  EXPECT_EQ(Evaluate("LENGTH(REPEAT('ab', 256))"), "512");
  EXPECT_EQ(Evaluate("LENGTH(REPEAT(Name, Qty * 20))"), "420");
  // The first 12 characters are "error 11950:", so the code is checked and the wording is left
  // open. The root of a negative number raises this error, whereas LOG(-1) and ACOS(2) give NULL.
  EXPECT_EQ(Evaluate("SQRT(-1)").substr(0, 12), "error 11950:");
  // 1e30 lies far beyond a 64-bit whole number.
  EXPECT_EQ(Evaluate("CEILING(1e30)").substr(0, 12), "error 11950:");
}

TEST_F(FunctionsTest, TextSearchUnderTheDefaultWordRules) {
  // A source that is not a cursor splits by the engine's default sets and
  // stop words; words compare without regard to case.
  EXPECT_EQ(Evaluate("TEXTSEARCH('ana' IN Name)"), "TRUE");
  // The star matches the rest of a word. In the next row both words must be found, and "luis" is
  // not there.
  EXPECT_EQ(Evaluate("TEXTSEARCH('an*' IN Name)"), "TRUE");
  EXPECT_EQ(Evaluate("TEXTSEARCH('ana luis' IN Name)"), "FALSE");
  // "the" is a stop word, so the search has no word left that could be missing, and the result is
  // TRUE.
  EXPECT_EQ(Evaluate("TEXTSEARCH('the' IN Name)"), "TRUE");
  EXPECT_EQ(Evaluate("TEXTSEARCH('ana' IN NullText)"), "FALSE");
  EXPECT_EQ(Evaluate("TEXTOCCURS('ana' IN Name)"), "1");
}

// ---- Custom functions through the engine's hook ---------------------------------

struct CustomCall {
  std::string name;
  std::vector<std::string> parameter_names;
  // One byte for each parameter, taken from in front of its value: 1 if it has a value, 0 if it is
  // absent.
  std::vector<uint8_t> indicators;
};
// Compute overwrites this at every call, so a test copies it right after the evaluation it wants
// to examine.
CustomCall last_call;

// push_back stores a copy, so the later definitions can start from the first and change what
// differs. Falla thus keeps the Integer result and the single Integer parameter of Doble. The
// names are offered in mixed case, but Compute receives them in capitals.
void OfferFunctions(void*, uint16_t, std::vector<TFunctionDefinition>& definitions) {
  TFunctionDefinition twice;
  twice.FunctionName = "Doble";
  twice.ResultType = dtInteger;
  twice.ParamCount = 1;
  twice.ParamDefinitions[0] = {dtInteger, 0};
  definitions.push_back(twice);
  TFunctionDefinition join = twice;
  join.FunctionName = "Unir";
  join.ResultType = dtString;
  join.ParamCount = 2;
  join.ParamDefinitions[0] = {dtString, 0};
  join.ParamDefinitions[1] = {dtInteger, 0};
  definitions.push_back(join);
  TFunctionDefinition failing = twice;
  failing.FunctionName = "Falla";
  definitions.push_back(failing);
}

// The parameters arrive as a record: at each field's Offset there is an indicator byte, and the
// value starts one byte later. Leaving result empty means NULL.
void Compute(void*, std::string_view name, uint16_t count, const TFieldDefinition* fields, int32_t,
             const uint8_t* record, uint8_t, uint8_t, std::optional<std::vector<uint8_t>>& result) {
  // Noted before anything else, so that a call that fails or returns early is recorded too.
  last_call = {std::string(name), {}, {}};
  for (uint16_t i = 0; i < count; ++i) {
    last_call.parameter_names.push_back(fields[i].FieldName);
    last_call.indicators.push_back(record[fields[i].Offset]);
  }
  // The exception does not get out of the evaluation; the expression simply becomes NULL.
  if (name == "FALLA") throw std::runtime_error("host failure");
  if (name == "DOBLE") {
    if (record[fields[0].Offset] == 0) return;  // no result: NULL
    const int32_t value = ReadI32(std::span<const uint8_t>(record + fields[0].Offset + 1, 4), 0);
    std::vector<uint8_t> bytes(4);
    WriteI32(bytes, 0, value * 2);
    result = bytes;
  } else {
    // The text ends with a zero inside the record, so no length is needed to read it.
    const char* text = reinterpret_cast<const char*>(record + fields[0].Offset + 1);
    std::string joined = std::string(text) + "#" + std::to_string(ReadI32(
        std::span<const uint8_t>(record + fields[1].Offset + 1, 4), 0));
    result = std::vector<uint8_t>(joined.begin(), joined.end());
    // A text result has to bring its own terminating zero.
    result->push_back(0);
  }
}

// DataEngine() is shared by the whole process, so the results are gathered first and the engine is
// put back before they are checked. last_call is copied in between, because the next evaluation
// replaces it.
TEST_F(FunctionsTest, CustomFunctionsGetTheirParameterRecordFromTheHook) {
  TDataEngine* engine = DataEngine();
  engine->SetGetCustomFunctionsCallback(nullptr, OfferFunctions);
  engine->SetCustomFunctionCallback(nullptr, Compute);
  engine->Initialize("nuxtor.lck");
  // Qty is 7, so the function returns 14 and the sum is 15. The name is found although its case
  // differs from the call below.
  const std::string twice = Evaluate("Doble(Qty) + 1");
  const CustomCall twice_call = last_call;
  const std::string null_argument = Evaluate("DOBLE(NullInt)");
  const std::string joined = Evaluate("Unir('  ', 5)");
  const CustomCall joined_call = last_call;
  const std::string failed = Evaluate("Falla(1)");
  engine->Reset();
  engine->SetCustomFunctionCallback(nullptr, nullptr);
  engine->SetGetCustomFunctionsCallback(nullptr, nullptr);

  EXPECT_EQ(twice, "15");
  EXPECT_EQ(twice_call.name, "DOBLE");
  // An argument that is a column gives the parameter the column's name and its position.
  EXPECT_EQ(twice_call.parameter_names, std::vector<std::string>{"_Qty_1"});
  EXPECT_EQ(twice_call.indicators, std::vector<uint8_t>{1});
  EXPECT_EQ(null_argument, "NULL");
  // Blank text counts as absent; other arguments are named by position.
  EXPECT_EQ(joined, "  #5");
  EXPECT_EQ(joined_call.parameter_names, (std::vector<std::string>{"Param_1", "Param_2"}));
  EXPECT_EQ(joined_call.indicators, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(failed, "NULL");
}

}  // namespace
}  // namespace nuxtor
