/*
 * Checks two routines that answer text: the formula evaluator and the writing of amounts in
 * Spanish and English words. Each test walks a table of inputs with their exact answers and prints
 * the input when one differs. The evaluator runs with a decimal comma set by its fixture, which
 * restores the shared format settings afterwards so that later tests are not affected.
 */
#include "printing/formula_evaluator.h"

#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "printing/amount_words.h"

namespace {

class DecimalComma : public ::testing::Test {
 protected:
  // The separators apply to the answer, not to the formula: "0.1+0.2" is read with points and
  // answers "0,3", while "1,5+1" is an error and answers empty text.
  void SetUp() override {
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
  }
  void TearDown() override { ResetFormatSettings(); }
};

TEST_F(DecimalComma, EvaluatorAnswersExactlyOrEmpty) {
  // Quotients are rounded to ten decimals and trailing zeros are dropped, so 2/3 ends in 7 and
  // 10/4 is "2,5". Errors, division by zero and results too large answer empty text. After "@", a
  // date plus or minus whole days gives a date and a date minus a date gives days: 5 March plus 30
  // uses the 26 days left in March and lands on 4 April. Part days, products and sums of two dates
  // are errors.
  const std::pair<const char*, const char*> cases[] = {
      {"1+2*3", "7"},
      {"(1+2)*3", "9"},
      {"-2*-3", "6"},
      {"10/4", "2,5"},
      {"1/3", "0,3333333333"},
      {"2/3", "0,6666666667"},
      {"-2/3", "-0,6666666667"},
      {"0.1+0.2", "0,3"},
      {" 1234.56 * 2 ", "2469,12"},
      {"1/0", ""},
      {"2*", ""},
      {"2 3", ""},
      {"", ""},
      {"(1+2", ""},
      {"1,5+1", ""},
      {"99999999999999999999999999999999999999999*99999999999", ""},
      {"@05/03/2021 + 30", "04/04/2021"},
      {"@05/03/2021 - 01/03/2021", "4"},
      {"@01/03/2021 - 05/03/2021", "-4"},
      {"@28/02/2024 + 1", "29/02/2024"},
      {"@31/12/2021 - 365", "31/12/2020"},
      {"@30/02/2021 + 1", ""},
      {"@05/03/2021 + 1.5", ""},
      {"@05/03/2021 * 2", ""},
      {"@05/03/2021 + 01/03/2021", ""},
      {"@10/2", "5"},
      {"05/03/2021", "0,0008246743"},  // no "@": divisions
  };
  for (const auto& [text, answer] : cases) EXPECT_EQ(FormulaEvaluator::Evaluate(text), answer) << text;
  // The limit is 255 characters and leading spaces count: 255 spaces and a digit make 256 and
  // fail, while 254 and a digit still evaluate.
  EXPECT_EQ(FormulaEvaluator::Evaluate(std::string(255, ' ') + "1"), "");
  EXPECT_EQ(FormulaEvaluator::Evaluate(std::string(254, ' ') + "1"), "1");
}

TEST(AmountWords, SpanishAndEnglishAsWritten) {
  struct Case {
    const char* amount;
    // When true, the cents are written as NN/100 even if zero; when false, they appear as a bare
    // number and only if there are any.
    bool moneda;
    const char* words;
  };
  // UNO shortens before MIL and MILLONES (21000 is VEINTIUN MIL), yet 21000000000 is expected with
  // VEINTIUNO. CIEN stands for an exact hundred and CIENTO for 101 to 199. An amount beyond the
  // words is written in digits.
  const Case spanish[] = {
      {"0", true, "CERO CON 00/100"},
      {"1500.50", true, "UN MIL QUINIENTOS CON 50/100"},
      {"100", true, "CIEN CON 00/100"},
      {"101", true, "CIENTO UNO CON 00/100"},
      {"16", false, "DIECISEIS"},
      {"21", false, "VEINTIUNO"},
      {"21000", false, "VEINTIUN MIL"},
      {"1000", false, "UN MIL"},
      {"100000", false, "CIEN MIL"},
      {"1001000", false, "UN MILLON UN MIL"},
      {"1000000", false, "UN MILLON"},
      {"2000000", false, "DOS MILLONES"},
      {"21000000", false, "VEINTIUN MILLONES"},
      {"123456789.25", false,
       "CIENTO VEINTITRES MILLONES CUATROCIENTOS CINCUENTA Y SEIS MIL SETECIENTOS OCHENTA Y NUEVE CON 25"},
      {"5000000000", false, "CINCO MIL MILLONES"},
      {"1000000000", false, "UN MIL MILLONES"},
      {"21000000000", false, "VEINTIUNO MIL MILLONES"},
      {"999999999999", false,
       "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL "
       "NOVECIENTOS NOVENTA Y NUEVE"},
      // Words and cents from one rounding.
      {"1.999", false, "DOS"},
      {"1.999", true, "DOS CON 00/100"},
      {"1500.995", true, "UN MIL QUINIENTOS UNO CON 00/100"},
      {"0.004", false, "CERO"},
      {"-150", true, "MENOS CIENTO CINCUENTA CON 00/100"},
      {"1000000000000", false, "1,000,000,000,000.00"},
  };
  for (const Case& c : spanish) EXPECT_EQ(Letters(c.moneda, Curr(c.amount)), c.words) << c.amount;
  // English reaches less far than Spanish: 1000000000 is already written in digits, where Spanish
  // still has UN MIL MILLONES.
  const Case english[] = {
      {"1234567.89", true, "ONE MILLION TWO HUNDRED THIRTY-FOUR THOUSAND FIVE HUNDRED SIXTY-SEVEN AND 89/100"},
      {"100", true, "ONE HUNDRED AND 00/100"},
      {"0", true, "ZERO AND 00/100"},
      {"16", false, "SIXTEEN"},
      {"115", false, "ONE HUNDRED FIFTEEN"},
      {"20.5", false, "TWENTY AND 50"},
      {"-3", false, "MINUS THREE"},
      {"1000000000", false, "1,000,000,000.00"},
  };
  for (const Case& c : english) EXPECT_EQ(LettersDollar(c.moneda, Curr(c.amount)), c.words) << c.amount;
}

// The words and cents of the decimal amount itself: half cents away from
// zero where a double holds a value just below them (1.005, 2.675, 0.145),
// no second rounding of a fourth decimal (10.0049), and four decimals past
// what a double carries near the words' limits (read through 15 digits,
// 999999999998.9949 would become ...999 CON 00/100).
TEST(AmountWords, CentsOfTheDecimalAmountAtAnySize) {
  struct Case {
    bool english;
    bool moneda;
    const char* amount;
    const char* words;
  };
  // 1.005 rounds to 1.01, while 10.0049 stays at 10.00; rounding it first to 10.005 would give
  // 10.01. A negative amount keeps its sign even when the whole part is zero, so -0.005 reads
  // MENOS CERO CON 01.
  const Case cases[] = {
      {false, true, "0.01", "CERO CON 01/100"},
      {false, true, "1.005", "UNO CON 01/100"},
      {false, true, "2.675", "DOS CON 68/100"},
      {false, true, "0.145", "CERO CON 15/100"},
      {false, true, "10.0049", "DIEZ CON 00/100"},
      {false, false, "-0.005", "MENOS CERO CON 01"},
      {false, true, "1234567.89",
       "UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL QUINIENTOS SESENTA Y SIETE CON 89/100"},
      {false, false, "123456789012.3449",
       "CIENTO VEINTITRES MIL CUATROCIENTOS CINCUENTA Y SEIS MILLONES SETECIENTOS OCHENTA Y NUEVE MIL DOCE CON 34"},
      {false, true, "999999999998.9949",
       "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL "
       "NOVECIENTOS NOVENTA Y OCHO CON 99/100"},
      // Above the limit before rounding: a number.
      {false, true, "999999999999.9949", "999,999,999,999.99"},
      {false, true, "999999999999.995", "1,000,000,000,000.00"},
      {true, true, "0.01", "ZERO AND 01/100"},
      {true, true, "2.675", "TWO AND 68/100"},
      {true, true, "999999998.9949",
       "NINE HUNDRED NINETY-NINE MILLION NINE HUNDRED NINETY-NINE THOUSAND NINE HUNDRED NINETY-EIGHT AND 99/100"},
      {true, true, "999999999.9949", "999,999,999.99"},
      {true, true, "999999999.995", "1,000,000,000.00"},
  };
  for (const Case& c : cases) {
    // The amounts are written as text in the table, so a value such as 999999999998.9949 never
    // passes through a double literal.
    const Currency amount = Curr(c.amount);
    EXPECT_EQ(c.english ? LettersDollar(c.moneda, amount) : Letters(c.moneda, amount), c.words) << c.amount;
  }
}

}  // namespace
