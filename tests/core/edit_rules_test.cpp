/*
 * Checks the rules behind number and date edit boxes without any window: ranges that keep minimum,
 * value and maximum in order, and functions that judge a key or rework a text. The key functions
 * take the text, the start of the selection and its length, and answer whether the key is
 * accepted, refused or replaced by a new text. The range objects feed the number functions their
 * limits and decimals, and the format settings supply the separators.
 */
#include "core/edit_rules.h"

#include "core/pascal_format.h"
#include "tests/core/core_fixture.h"

class EditRulesTest : public CoreTest {};

TEST_F(EditRulesTest, NumberRangeKeepsItsBoundsCrossClampedAndRounded) {
  TKelvoNumberObject range;
  EXPECT_EQ(range.MaxValor(), Curr("922337203685477.58"));
  range.SetMaxValor(Curr("100"));
  range.SetMinValor(Curr("150"));  // above the maximum: lowered to it
  EXPECT_EQ(range.MinValor(), Curr("100"));
  EXPECT_EQ(range.ActValor(), Curr("100"));  // raised to the new minimum

  TKelvoNumberObject other;
  // Each setter restores the order of the three amounts. Maximum 20 pulls the value from 50 to 20;
  // maximum 5 would fall below minimum 10, so it becomes 10 and the value follows it down.
  other.SetActValor(Curr("50"));
  other.SetMaxValor(Curr("20"));  // below the value: the value comes down
  EXPECT_EQ(other.ActValor(), Curr("20"));
  other.SetMinValor(Curr("10"));
  other.SetMaxValor(Curr("5"));  // below the minimum: raised to it
  EXPECT_EQ(other.MaxValor(), Curr("10"));
  EXPECT_EQ(other.ActValor(), Curr("10"));
  other.SetActValor(Curr("-3"));
  EXPECT_EQ(other.ActValor(), Curr("10"));

  // A new range keeps two decimals, and the bounds are rounded as the value is: 1.005 becomes 1.01
  // and -2.345 becomes -2.35.
  TKelvoNumberObject rounded;
  rounded.SetActValor(Curr("1.005"));  // half away from zero
  EXPECT_EQ(rounded.ActValor(), Curr("1.01"));
  rounded.SetMinValor(Curr("-2.345"));
  EXPECT_EQ(rounded.MinValor(), Curr("-2.35"));
  TKelvoNumberObject whole;  // the default maximum shown as a whole number
  whole.TipoDato = Entero;
  EXPECT_EQ(NumberDisplayText(whole.MaxValor(), whole, Numero, true, "", FormatSettings()), "922337203685477");
  // Fewer decimals round the amounts already held once more: 1.01 becomes 1 and -2.35 becomes -2.
  rounded.SetDecimales(0);
  EXPECT_EQ(rounded.ActValor(), Curr("1"));
  EXPECT_EQ(rounded.MinValor(), Curr("-2"));
  // Rounding up would leave the range of an amount: the maximum is cut.
  EXPECT_EQ(rounded.MaxValor(), Curr("922337203685477"));

  TKelvoNumberObject copy;
  copy.SetDecimales(3);
  // Assign takes over the bounds but leaves the target's own number of decimals.
  copy.Assign(other);
  EXPECT_EQ(copy.MinValor(), Curr("10"));
  EXPECT_EQ(copy.Decimales(), 3);
}

TEST_F(EditRulesTest, DateRangeKeepsItsBoundsCrossClamped) {
  TKelvoDateObject range;
  range.SetMaxFecha("31/01/2025");
  range.SetMinFecha("15/02/2025");  // after the maximum: brought down to it
  EXPECT_EQ(range.MinFecha(), "31/01/2025");
  EXPECT_EQ(range.ActFecha(), "31/01/2025");

  TKelvoDateObject other;
  other.SetMinFecha("10/01/2025");
  EXPECT_EQ(other.ActFecha(), "10/01/2025");  // an unset date counts as before
  other.SetMaxFecha("05/01/2025");            // before the minimum: raised to it
  EXPECT_EQ(other.MaxFecha(), "10/01/2025");

  TKelvoDateObject bounded;
  // Dates are kept in one form, with day and month padded to two digits, so 1/1/2025 reads back as
  // 01/01/2025.
  bounded.SetMinFecha("1/1/2025");
  bounded.SetMaxFecha("31/12/2025");
  EXPECT_EQ(bounded.MinFecha(), "01/01/2025");
  // A text that is no date leaves the value at the minimum and does not empty it.
  bounded.SetActFecha("no es fecha");
  EXPECT_EQ(bounded.ActFecha(), "01/01/2025");
  bounded.SetActFecha("15/06/2026");
  EXPECT_EQ(bounded.ActFecha(), "31/12/2025");
  bounded.SetActFecha("15/06/2024");
  EXPECT_EQ(bounded.ActFecha(), "01/01/2025");
  bounded.SetActFecha("15/06/25");
  EXPECT_EQ(bounded.ActFecha(), "15/06/2025");
  // For a bound it is different: an impossible date clears the maximum and does not keep the old
  // one.
  bounded.SetMaxFecha("30/02/2025");  // invalid: no bound
  EXPECT_EQ(bounded.MaxFecha(), "");
}

TEST_F(EditRulesTest, NumberKeysReplaceTheSelection) {
  TKelvoNumberObject range;
  range.SetMaxValor(Curr("100"));
  const TFormatSettings& settings = FormatSettings();
  // Over a selected 100.00 a digit starts again instead of being refused.
  EXPECT_EQ(NumberKeyPress(range, Numero, {"100.00", 0, 6}, '5', settings).verdict, TKeyVerdict::Accept);
  // With nothing selected the same digit would make 100.005, which the range does not allow.
  EXPECT_EQ(NumberKeyPress(range, Numero, {"100.00", 6, 0}, '5', settings).verdict, TKeyVerdict::Refuse);
  // The old separator lies within the selection and goes with it, so the new one is not a second
  // one.
  EXPECT_EQ(NumberKeyPress(range, Numero, {"1.5", 0, 3}, '.', settings).verdict, TKeyVerdict::Accept);
  range.SetMinValor(Curr("-5"));
  EXPECT_EQ(NumberKeyPress(range, Numero, {"12", 0, 2}, '-', settings).verdict, TKeyVerdict::Accept);
  EXPECT_EQ(NumberKeyPress(range, Ambos, {"12%", 3, 0}, '%', settings).verdict, TKeyVerdict::Refuse);
  // A space stands for three zeros, so the answer carries a whole new text. A fresh range is used
  // here because 5000 is above the maximum of 100 set earlier.
  const TKeyOutcome space = NumberKeyPress(TKelvoNumberObject(), Numero, {"5", 1, 0}, ' ', settings);
  EXPECT_EQ(space.verdict, TKeyVerdict::Replace);
  EXPECT_EQ(space.text, "5000");
}

TEST_F(EditRulesTest, NumberTextsOnChangeDisplayAndPercent) {
  TKelvoNumberObject range;
  range.SetMaxValor(Curr("50"));
  const TFormatSettings& settings = FormatSettings();
  // The percent sign is taken out of the middle and put at the end, and the surplus decimal is
  // cut, not rounded: 12.345 becomes 12.34.
  EXPECT_EQ(NumberTextChange("1%2.345", range, settings), "12.34%");
  EXPECT_EQ(NumberTextChange("75", range, settings), "50");
  // A lone minus is left alone while typing, as it may be the start of a number.
  EXPECT_EQ(NumberTextChange("-", range, settings), "-");
  // The amount comes from the first argument; the text "7%" only decides that a percent sign
  // follows. Display does not apply the maximum of 50.
  EXPECT_EQ(NumberDisplayText(Curr("1234.5"), range, Numero, false, "7%", settings), "1,234.50%");
  range.TipoDato = Entero;
  EXPECT_EQ(NumberDisplayText(Curr("1234.5"), range, Numero, true, "", settings), "1235");
  // Porcentaje adds a missing sign, Numero takes it away and Ambos leaves the text as typed.
  EXPECT_EQ(ApplyPorcent("12", Porcentaje), "12%");
  EXPECT_EQ(ApplyPorcent("12%", Numero), "12");
  EXPECT_EQ(ApplyPorcent("12%", Ambos), "12%");
  const TNumberExit bad = NumberExitText("1-2", range, Numero, false, settings);
  EXPECT_FALSE(bad.ok);
  // A sign without digits counts as zero on leaving the box and stays a percentage, unlike "1-2",
  // which is reported as not valid.
  const TNumberExit percent = NumberExitText("%", range, Numero, false, settings);
  EXPECT_EQ(percent.text, "0.00%");
}

TEST_F(EditRulesTest, DateKeysWriteTheSeparators) {
  const TFormatSettings& settings = FormatSettings();
  // A digit after a complete day or month gets the separator put before it, so the answer is a new
  // text. After "1/" the separator is already there and the digit is simply accepted.
  EXPECT_EQ(DateKeyPress({"10", 2, 0}, '1', settings).text, "10/1");
  EXPECT_EQ(DateKeyPress({"10/12", 5, 0}, '2', settings).text, "10/12/2");
  EXPECT_EQ(DateKeyPress({"1/", 2, 0}, '5', settings).verdict, TKeyVerdict::Accept);
  EXPECT_EQ(DateKeyPress({"10/12/2024", 10, 0}, '/', settings).verdict, TKeyVerdict::Refuse);
  // Backspace must pass even when the date is full, or the text could no longer be corrected.
  EXPECT_EQ(DateKeyPress({"10/12/2024", 10, 0}, '\b', settings).verdict, TKeyVerdict::Accept);
  EXPECT_EQ(DateKeyPress({"1", 1, 0}, '-', settings).verdict, TKeyVerdict::Refuse);
  TKelvoDateObject range;
  EXPECT_EQ(DateExitText("", range), "");
  EXPECT_EQ(DateExitText("1/2/2025", range), "01/02/2025");
}
