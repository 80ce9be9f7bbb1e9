/*
 * Tests the conversions between text and dates, times, booleans, floats and currency. The ANSI
 * functions use one fixed form whatever the process formats are, while the Format functions take
 * the date format, time format or decimal character from the caller. Expected values are built
 * with the Date and Time helpers, which go through the encoders and not through the parsers under
 * test. Refusals go through ExpectConvertError, which compares the whole message, so the quoted
 * text and the wording are both part of the contract.
 */
#include "engine/storage/text_forms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "engine/storage/convert_error.h"
#include "engine/storage/locale_settings.h"

namespace nuxtor {
namespace {

TDateTime Date(int32_t y, int32_t m, int32_t d) {
  TDateTime value = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, value));
  return value;
}

// The last argument is whole milliseconds, so Time(9, 5, 7, 5) is 09:05:07.005.
TDateTime Time(int32_t h, int32_t n, int32_t s = 0, int32_t z = 0) {
  TDateTime value = 0;
  EXPECT_TRUE(TryEncodeTime(h, n, s, z, value));
  return value;
}

// The conversion error with exactly this message.
void ExpectConvertError(const std::function<void()>& convert, const std::string& message) {
  try {
    convert();
    // This records a failure without throwing, so the handler below does not see it. An exception
    // of another type is not caught here and fails the test by itself.
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const EConvertError& error) {
    EXPECT_EQ(std::string(error.what()), message);
  }
}

TEST(AnsiForms, WritesDatesAndTimes) {
  EXPECT_EQ(AnsiDateToStr(Date(21, 8, 7)), "0021-08-07");
  struct Case {
    TDateTime time;
    bool military;
    const char* expected;
  } cases[] = {
      {Time(9, 5), true, "09:05"},
      {Time(9, 5, 7), true, "09:05:07"},
      {Time(9, 5, 7, 250), true, "09:05:07.250"},
      {Time(9, 5, 7, 5), true, "09:05:07.005"},
      {Time(10, 20, 0, 500), true, "10:20:00.500"},  // a fraction keeps its seconds
      {Time(10, 20, 30, 45), true, "10:20:30.045"},
      {Time(0, 0, 0, 1), false, "12:00:00.001 AM"},
      {Time(0, 15), false, "12:15 AM"},
      {Time(12, 15), false, "12:15 PM"},
      {Time(23, 0), false, "11:00 PM"},
  };
  // Seconds are left out only when both seconds and milliseconds are zero, and milliseconds are
  // padded to three digits. On the 12-hour clock, hour 0 is written as 12 AM and hour 12 as 12 PM.
  for (const Case& c : cases) EXPECT_EQ(AnsiTimeToStr(c.time, c.military), c.expected);
  EXPECT_EQ(AnsiDateTimeToStr(Date(2021, 8, 7) + Time(10, 30), true), "2021-08-07 10:30");
}

// Every time written reads back to the same hour, minute, second and
// millisecond, on both clocks and alone or after a date.
TEST(AnsiForms, TimesReadBackAsWritten) {
  const TDateTime times[] = {Time(0, 0),          Time(0, 0, 0, 1),   Time(9, 5, 7, 5),    Time(10, 20, 0, 500),
                             Time(10, 20, 30, 45), Time(12, 0, 59, 999), Time(23, 59, 59, 999), Time(13, 7, 0, 10)};
  const auto parts = [](TDateTime t) {
    int32_t h = 0, n = 0, s = 0, z = 0;
    DecodeTime(t, h, n, s, z);
    // Whole milliseconds are compared because adding a date to a time can change the last bits of
    // its fraction. For 09:05:07.005 this gives ((9 * 60 + 5) * 60 + 7) * 1000 + 5 = 32707005.
    return ((h * 60 + n) * 60 + s) * 1000 + z;
  };
  for (const TDateTime t : times) {
    for (const bool military : {true, false}) {
      const std::string text = AnsiTimeToStr(t, military);
      EXPECT_EQ(parts(StrToAnsiTime(text)), parts(t)) << text;
      // Plain addition is right here only because the date lies after 1899.
      const std::string stamp = AnsiDateTimeToStr(Date(2026, 12, 25) + t, military);
      EXPECT_EQ(parts(StrToAnsiDateTime(stamp)), parts(t)) << stamp;
    }
  }
}

TEST(AnsiForms, ReadsDatesAndTimes) {
  EXPECT_EQ(StrToAnsiDate("21-8-7"), Date(21, 8, 7));  // the year as written
  EXPECT_EQ(StrToAnsiDate("2021-08-07"), Date(2021, 8, 7));
  struct Case {
    const char* text;
    TDateTime expected;
  } times[] = {
      {"12:15 am", Time(0, 15)},  {"12:15 PM", Time(12, 15)},        {"1:15 PM", Time(13, 15)},
      {"9:5", Time(9, 5)},        {"09:05:07.5", Time(9, 5, 7, 5)},  {"09:05:07.25", Time(9, 5, 7, 25)},
      {" 23:59:59 ", Time(23, 59, 59)},
  };
  // The digits after the point are a count of milliseconds, not a decimal fraction: ".5" is 5 ms
  // and ".25" is 25 ms. The writer's padding to three digits keeps the two directions in
  // agreement.
  for (const Case& c : times) EXPECT_EQ(StrToAnsiTime(c.text), c.expected) << c.text;
  EXPECT_EQ(StrToAnsiDateTime("2021-08-07"), Date(2021, 8, 7));
  // A time alone gets no date part, and a date alone, as above, means midnight.
  EXPECT_EQ(StrToAnsiDateTime("10:30"), Time(10, 30));
  EXPECT_EQ(StrToAnsiDateTime("2021-08-07 10:30:15"), Date(2021, 8, 7) + Time(10, 30, 15));
}

TEST(AnsiForms, DateTimesBefore1899KeepTheirTimeOfDay) {
  // Days before 1899-12-30 are negative; adding the time there would move
  // the value back into the previous day.
  const TDateTime value = StrToAnsiDateTime("0021-08-07 10:30");
  EXPECT_EQ(AnsiDateTimeToStr(value, true), "0021-08-07 10:30");
  // 1899-12-29 is day -1 and 18:00 is 0.75 of a day. Plain addition would give -0.25, whose whole
  // part is no longer -1.
  EXPECT_EQ(AnsiDateTimeToStr(StrToAnsiDateTime("1899-12-29 18:00"), false), "1899-12-29 06:00 PM");
}

TEST(AnsiForms, RefusesWithTheExactMessage) {
  for (const char* text : {"2021/08/07", "2021-02-30", "2021-08", "2021-08-07-1", "", "-8-7"}) {
    ExpectConvertError([&] { StrToAnsiDate(text); }, std::string("'") + text + "' is not a valid date");
  }
  for (const char* text : {"9", "25:00", "10:60", "10:30:99", "10:30:15.1000", "13:00 PM", "x:30"}) {
    ExpectConvertError([&] { StrToAnsiTime(text); }, std::string("'") + text + "' is not a valid time");
  }
  // The message names the whole text even when only one half is wrong, unlike FormatStrToDateTime
  // below.
  for (const char* text : {"2021-08-07 25:00", "2021-08-07x", "2021-13-07 10:00", "10:30 AM"}) {
    ExpectConvertError([&] { StrToAnsiDateTime(text); },
                       std::string("'") + text + "' is not a valid date and time");
  }
  // The leading space in " TRUE" is refused, although times and floats accept surrounding spaces.
  for (const char* text : {"yes", " TRUE", "", "1"}) {
    ExpectConvertError([&] { StrToAnsiBoolean(text); }, std::string("'") + text + "' is not a valid boolean");
  }
  // A value too large for a double, such as 1e400, is an error, while 1e-400 further down is read
  // as 0.
  for (const char* text : {"abc", "", "1.2.3", "1,5", "1e", "--1", "1e400", "."}) {
    ExpectConvertError([&] { StrToAnsiFloat(text); },
                       std::string("'") + text + "' is not a valid floating point value");
  }
}

TEST(AnsiForms, Booleans) {
  EXPECT_EQ(AnsiBooleanToStr(true), "True");
  EXPECT_EQ(AnsiBooleanToStr(false), "False");
  // Reading ignores case, but writing gives just the two spellings above.
  EXPECT_TRUE(StrToAnsiBoolean("tRUe"));
  EXPECT_FALSE(StrToAnsiBoolean("FALSE"));
}

TEST(AnsiForms, Floats) {
  EXPECT_EQ(AnsiFloatToStr(1.5), "1.5");
  EXPECT_EQ(AnsiFloatToStr(-0.0001), "-0.0001");
  EXPECT_EQ(AnsiFloatToStr(1e20), "1E20");
  EXPECT_EQ(AnsiFloatToStr(1.5e-5), "1.5E-5");
  EXPECT_EQ(AnsiFloatToStr(0.1 + 0.2), "0.3");  // 15 significant digits
  EXPECT_EQ(StrToAnsiFloat(" -2.5e3 "), -2500);
  EXPECT_EQ(StrToAnsiFloat("+.5"), 0.5);
  EXPECT_EQ(StrToAnsiFloat("1e-400"), 0);
  for (double value : {1.5, -123456.789, 1e-300, 3.14159265358979}) {
    // Compared with the standard parser on the same text, not with `value`, because 15 digits do
    // not identify every double.
    EXPECT_EQ(StrToAnsiFloat(AnsiFloatToStr(value)), std::stod(AnsiFloatToStr(value)));
  }
}

TEST(AnsiForms, CurrencyIsExact) {
  // Currency is an int64 counting ten-thousandths, so these limits are the largest and smallest
  // amounts.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* text;
    int64_t scaled;
  } cases[] = {
      {"12.5", 125000},
      {"-0.0005", -5},
      {"0.29", 2900},  // 0.29 * 10000 in binary floating point is 2899.99...
      {"12345678901234.5678", 123456789012345678},
      {"922337203685477.5807", kMax},
      {"-922337203685477.5808", kMin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToAnsiCurr(c.text), c.scaled) << c.text;
    EXPECT_EQ(AnsiCurrToStr(c.scaled), c.text);
  }
  EXPECT_EQ(AnsiCurrToStr(120000), "12");
  // Scaled, this is 123456.5, which rounds to 123457. The negative amount below mirrors it.
  EXPECT_EQ(StrToAnsiCurr("12.34565"), 123457);  // half away from zero
  EXPECT_EQ(StrToAnsiCurr("-12.34565"), -123457);
  EXPECT_EQ(StrToAnsiCurr("1.5e3"), 15000000);
  EXPECT_EQ(StrToAnsiCurr("0.00004"), 0);
  // The first is one ten-thousandth beyond kMax. 1e15 scales to 10^19, also beyond an int64, whose
  // limit is about 9.22 * 10^18.
  for (const char* text : {"922337203685477.5808", "1e15", "12,5", "x"}) {
    ExpectConvertError([&] { StrToAnsiCurr(text); },
                       std::string("'") + text + "' is not a valid floating point value");
  }
}

TEST(AnsiForms, DoNotFollowTheProcessFormats) {
  TLocaleFormatScope venezuela(8202);  // decimal separator ","
  EXPECT_EQ(AnsiFloatToStr(1.5), "1.5");
  EXPECT_EQ(StrToAnsiFloat("1.5"), 1.5);
  EXPECT_EQ(StrToAnsiCurr("1.5"), 15000);
  EXPECT_EQ(AnsiDateToStr(Date(2021, 8, 7)), "2021-08-07");
}

TEST(FormatForms, ReadDatesByTheirFormat) {
  // Two-digit years land within the century window around the current year
  // (these hold from 2021 to 2030).
  EXPECT_EQ(FormatStrToDate("07/08/21", "dd/mm/yy"), Date(2021, 8, 7));
  // The window puts 80 in the last century and 21 in this one.
  EXPECT_EQ(FormatStrToDate("07/08/80", "dd/mm/yy"), Date(1980, 8, 7));
  EXPECT_EQ(FormatStrToDate("2021-08-07", "yyyy-mm-dd"), Date(2021, 8, 7));
  EXPECT_EQ(FormatStrToDate("8/7/2021", "M/d/yyyy"), Date(2021, 8, 7));
  EXPECT_EQ(FormatStrToDate("07.08.0021", "dd.MM.yyyy"), Date(21, 8, 7));  // four characters: as written
  // The text is cut three times; what follows the third cut is not read.
  EXPECT_EQ(FormatStrToDate("07/08/2021/5", "dd/mm/yyyy"), Date(2021, 8, 7));
  // Refused in turn: no day field, a day April lacks, a separator other than the format's, an
  // empty year, and a format without separators.
  for (auto [text, format] : {std::pair{"08/2021", "mm/yyyy"},
                              {"31/04/2021", "dd/mm/yyyy"}, {"07-08-2021", "dd/mm/yyyy"}, {"07/08/", "dd/mm/yyyy"},
                              {"07082021", "ddmmyyyy"}}) {
    // The init-captures are needed because C++17 does not let a lambda capture structured bindings
    // directly.
    ExpectConvertError([text = text, format = format] { FormatStrToDate(text, format); }, std::string("'") + text + "' is not a valid date");
  }
}

TEST(FormatForms, ReadTimesByTheirFormat) {
  EXPECT_EQ(FormatStrToTime("12:30 PM", "hh:mm AMPM"), Time(12, 30));
  // With no marker in the text, 12 counts as the AM hour, so 12:30 becomes half past midnight.
  EXPECT_EQ(FormatStrToTime("12:30", "hh:mm AMPM"), Time(0, 30));
  EXPECT_EQ(FormatStrToTime("01:30 pm", "hh:mm am/pm"), Time(13, 30));
  EXPECT_EQ(FormatStrToTime("10:30:15.250", "hh:mm:ss.zzz"), Time(10, 30, 15, 250));
  EXPECT_EQ(FormatStrToTime("10.30", "hh.mm"), Time(10, 30));
  // Parts beyond the format's fields are cut off and not read.
  EXPECT_EQ(FormatStrToTime("10:30:15", "hh:mm"), Time(10, 30));
  EXPECT_EQ(FormatStrToTime("10:30:15.250", "hh:mm"), Time(10, 30));
  // Text with fewer parts than the format is refused, though extra parts are not. An AM/PM marker
  // is refused when the format has none.
  for (auto [text, format] : {std::pair{"10:30", "hh:mm:ss"}, {"24:00", "hh:mm"}, {"10:30 PM", "hh:mm"}}) {
    ExpectConvertError([text = text, format = format] { FormatStrToTime(text, format); }, std::string("'") + text + "' is not a valid time");
  }
}

TEST(FormatForms, ReadDateTimes) {
  EXPECT_EQ(FormatStrToDateTime("07/08/2021 10:30 PM", "dd/mm/yyyy", "hh:mm AMPM"),
            Date(2021, 8, 7) + Time(22, 30));
  // Each case lacks one of the four things needed: the time text, the date format, the time format
  // and the date text. The error then names the whole text.
  for (auto [text, date_format, time_format] :
       {std::tuple{"07/08/2021", "dd/mm/yyyy", "hh:mm"}, {"07/08/2021 10:30", "", "hh:mm"},
        {"07/08/2021 10:30", "dd/mm/yyyy", ""}, {" 10:30", "dd/mm/yyyy", "hh:mm"}}) {
    ExpectConvertError(
        [text = text, date_format = date_format, time_format = time_format] {
          FormatStrToDateTime(text, date_format, time_format);
        },
        std::string("'") + text + "' is not a valid date and time");
  }
  // A failing part keeps its own message about its own text.
  ExpectConvertError([] { FormatStrToDateTime("32/08/2021 10:30", "dd/mm/yyyy", "hh:mm"); },
                     "'32/08/2021' is not a valid date");
  ExpectConvertError([] { FormatStrToDateTime("07/08/2021 10:61", "dd/mm/yyyy", "hh:mm"); },
                     "'10:61' is not a valid time");
}

TEST(FormatForms, NumbersWithTheirDecimalCharacter) {
  EXPECT_EQ(FormatStrToFloat("1234,5", ','), 1234.5);
  EXPECT_EQ(FormatStrToCurr("-1234,5678", ','), -12345678);
  // Grouping characters are not skipped, so "1.234,5" fails even with the right decimal character.
  ExpectConvertError([] { FormatStrToFloat("1.234,5", ','); }, "'1.234,5' is not a valid floating point value");
  ExpectConvertError([] { FormatStrToCurr("1.234,5", ','); }, "'1.234,5' is not a valid floating point value");
  EXPECT_EQ(FloatToFormatStr(1234.5, ','), "1234,5");
  // -12345000 ten-thousandths is -1234.5, and the unused decimal places are not written.
  EXPECT_EQ(CurrToFormatStr(-12345000, ','), "-1234,5");
  {
    // The same results while the process reads "," as its decimal point.
    TLocaleFormatScope venezuela(8202);
    EXPECT_EQ(FormatStrToFloat("1234,5", ','), 1234.5);
    // ";" is neither the process's decimal point nor the usual one, so only the argument can have
    // decided the result.
    EXPECT_EQ(FormatStrToFloat("1234;5", ';'), 1234.5);
    EXPECT_EQ(FloatToFormatStr(1234.5, ';'), "1234;5");
    ExpectConvertError([] { FormatStrToFloat("1.234,5", ','); }, "'1.234,5' is not a valid floating point value");
  }
}

TEST(ConvertErrorFmt, FillsEachPlaceholderInTurn) {
  // Arguments are used in the order given, and "%%" becomes a single percent sign without using
  // one up.
  ExpectConvertError([] { ConvertErrorFmt("'%s' and '%s' at 100%%", {"a", "b"}); }, "'a' and 'b' at 100%");
}

}  // namespace
}  // namespace nuxtor
