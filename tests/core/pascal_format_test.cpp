/*
 * Exercises Delphi-style formatting: Format with its percent directives, the currency and date
 * conversions, and the calendar functions beneath them. Directives take arguments from a braced
 * list of mixed types, and separators, currency text and layouts come from the settings object
 * that FormatSettings() returns by reference. A change made through that reference affects the
 * calls after it, so the order of assignments and checks within a test matters. Mistaken
 * directives raise std::invalid_argument.
 */
#include "core/pascal_format.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/core/core_fixture.h"

class PascalFormatTest : public CoreTest {};

TEST_F(PascalFormatTest, DirectivesWithDefaultSettings) {
  struct Case {
    const char* format;
    TVarRec arg;
    const char* expected;
  };
  // For integers the precision is a minimum digit count filled with zeros, but 17 and 100 are
  // ignored where 16 still applies, so "%20.17u" pads with spaces. For "%e" it counts all digits,
  // the first included: 3 gives 1.23. For strings it cuts, and width counts characters, so the
  // two-byte "ñ" takes one place. The largest 64-bit integer must keep its 19 digits, which a
  // detour through a double would lose.
  const Case cases[] = {
      {"%8.8d", 42, "00000042"},
      {"%16.16d", 7, "0000000000000007"},
      {"%100.100D", 125, "                                                                                                 125"},
      {"%20.17u", 9, "                   9"},
      {"%4.4d", -5, "-0005"},
      {"%5d", 42, "   42"},
      {"%-5d|", 42, "42   |"},
      {"%u", -1, "4294967295"},
      {"%x", 255, "FF"},
      {"%4.4x", 255, "00FF"},
      {"%4.2f", 3.14159, "3.14"},
      {"%f", 2.5, "2.50"},
      {"%.2f", 1.005, "1.01"},
      {"%.2f", 2.345, "2.35"},
      {"%.2f", -2.345, "-2.35"},
      {"%.2f", -0.001, "0.00"},
      {"%10.0f", 99.5, "       100"},
      {"%18.5F", 2.3449999, "           2.34500"},
      {"%20.2N", 1234567.891, "        1,234,567.89"},
      {"%.0n", -1234567.5, "-1,234,568"},
      {"%n", Curr("999.995"), "1,000.00"},
      {"%15.2M", Curr("1234.5"), "    Bs 1,234.50"},
      {"%m", Curr("-1234.5"), "Bs -1,234.50"},
      {"%e", 1234.5, "1.23450000000000E+003"},
      {"%.3e", -0.00012345, "-1.23E-004"},
      {"%g", 0.5, "0.5"},
      {"%g", 1e20, "1E20"},
      {"%-6.6s|", "abcdefgh", "abcdef|"},
      {"%-6.6s|", "ñu", "ñu    |"},
      {"%15s", "x", "              x"},
      {"%9.4f", Curr("-0.00005"), "  -0.0001"},
      {"%.0n", 9223372036854775807LL, "9,223,372,036,854,775,807"},
      {"%.1f", -7, "-7.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, {c.arg}), c.expected) << c.format;
}

TEST_F(PascalFormatTest, IndexesStarsAndPercent) {
  // An index also moves the position for what follows: after "%0:s" the plain "%s" takes argument
  // 1, hence the second "b".
  EXPECT_EQ(Format("%1:s-%0:s-%s", {"a", "b"}), "b-a-b");
  // Each star takes its number from the list ahead of the value: width 8, precision 3, then 1.5.
  EXPECT_EQ(Format("%*.*f", {8, 3, 1.5}), "   1.500");
  EXPECT_EQ(Format("100%% de %s", {"IVA"}), "100% de IVA");
  EXPECT_EQ(Format("%s No puede ser Cargado", {"SInventario"}), "SInventario No puede ser Cargado");
  const std::string table = "SClientes";
  const ShortString<30> number = "00000042";
  EXPECT_EQ(Format("%s/%s/%s", {table, number, 'x'}), "SClientes/00000042/x");
}

TEST_F(PascalFormatTest, MissingOrWrongArgumentsAreErrors) {
  EXPECT_THROW(Format("%d", {}), std::invalid_argument);
  // Types are not converted to suit the directive: a double is refused for "%d" and an integer for
  // "%s", although "%f" accepts integers.
  EXPECT_THROW(Format("%d", {1.5}), std::invalid_argument);
  EXPECT_THROW(Format("%s", {3}), std::invalid_argument);
  EXPECT_THROW(Format("%", {3}), std::invalid_argument);
  EXPECT_THROW(Format("%q", {3}), std::invalid_argument);
}

TEST_F(PascalFormatTest, SeparatorsAndMoneyLayoutComeFromTheSettings) {
  TFormatSettings& s = FormatSettings();
  s.DecimalSeparator = ',';
  s.ThousandSeparator = '.';
  s.CurrencyString = "$";
  EXPECT_EQ(Format("%20.2N", {1234567.891}), "        1.234.567,89");
  EXPECT_EQ(CurrToStr(Curr("12.5")), "12,5");
  EXPECT_EQ(StrToCurr("12,5"), Curr("12.5"));
  // The codes pick where sign, parentheses, symbol and space go around a negative amount; for
  // instance 8 gives "-1.234,50 $".
  const struct {
    uint8_t format;
    const char* expected;
  } negatives[] = {{0, "($1.234,50)"}, {1, "-$1.234,50"},  {3, "$1.234,50-"},  {8, "-1.234,50 $"},
                   {12, "$ -1.234,50"}, {14, "($ 1.234,50)"}, {15, "(1.234,50 $)"}};
  for (const auto& n : negatives) {
    s.NegCurrFormat = n.format;
    EXPECT_EQ(Format("%m", {Curr("-1234.5")}), n.expected) << int(n.format);
  }
  // Positive amounts have a layout setting of their own. The loop leaves NegCurrFormat at 15,
  // which plays no part for 7.
  s.CurrencyFormat = 3;
  EXPECT_EQ(Format("%.0m", {Curr("7")}), "7 $");
}

TEST_F(PascalFormatTest, DatesUseTheSeparatorAndFourDigitYears) {
  // The date supplies whole days and the time a fraction of a day, so adding them gives one
  // moment.
  const TDateTime moment = EncodeDate(2026, 3, 7) + EncodeTime(15, 4, 9, 12);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", moment), "07/03/2026");
  EXPECT_EQ(FormatDateTime("d/m/yy hh:nn:ss.zzz", moment), "7/3/26 15:04:09.012");
  // After an hour, "mm" means minutes: 04 here, where the month would be 03. The AM/PM mark also
  // switches to the 12-hour clock, turning 15 into 03.
  EXPECT_EQ(FormatDateTime("hh:mm AMPM", moment), "03:04 PM");
  EXPECT_EQ(FormatDateTime("h:mm am/pm", EncodeTime(0, 30, 0, 0)), "12:30 am");
  EXPECT_EQ(FormatDateTime("dddd d 'de' mmmm", moment), "sábado 7 de marzo");
  // The "/" in a pattern stands for the configured separator, so the same pattern now prints
  // dashes, and parsing expects dashes and refuses slashes.
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", moment), "07-03-2026");
  EXPECT_EQ(DateToStr(moment), "07-03-2026");
  EXPECT_EQ(StrToDate("07-03-2026"), EncodeDate(2026, 3, 7));
  EXPECT_EQ(StrToDate("7-3-26"), EncodeDate(2026, 3, 7));
  TDateTime out;
  EXPECT_FALSE(TryStrToDate("31-02-2026", out));
  EXPECT_FALSE(TryStrToDate("07/03/2026", out));
}

TEST_F(PascalFormatTest, CalendarArithmetic) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
  int y, m, d;
  // The outer values are 1 January of year 1 and 31 December 9999; days before day 0 are negative
  // and must survive the round trip as well.
  for (const TDateTime day : {-693593.0, 0.0, 36585.0, 46000.0, 2958465.0}) {
    DecodeDate(day, y, m, d);
    EXPECT_EQ(EncodeDate(y, m, d), day);
  }
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 3, 7)), 7);  // a Saturday
  EXPECT_THROW(EncodeDate(2026, 2, 29), std::invalid_argument);
}
