/*
 * Checks the conversions between calendar parts, TDateTime day numbers, TTimeStamp pairs and
 * formatted text. Date and Time build most of the inputs through the encoders, so a fault in
 * encoding also shows up in the timestamp and formatting tests. Day 0 is 1899-12-30, earlier dates
 * are negative, and the whole part counts days while the fraction holds the time.
 */
#include "engine/storage/date_time_parts.h"

#include <gtest/gtest.h>

namespace nuxtor {
namespace {

TDateTime Date(int32_t y, int32_t m, int32_t d) {
  TDateTime value = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, value));
  return value;
}

TDateTime Time(int32_t h, int32_t n, int32_t s, int32_t z) {
  TDateTime value = 0;
  EXPECT_TRUE(TryEncodeTime(h, n, s, z, value));
  return value;
}

TEST(DateTimeParts, EncodesTheCalendar) {
  EXPECT_EQ(Date(1899, 12, 30), 0);
  EXPECT_EQ(Date(2021, 1, 1), 44197);
  EXPECT_EQ(Date(1, 1, 1), 1 - kDateDelta);
  EXPECT_EQ(Date(9999, 12, 31), 2958465);
  EXPECT_EQ(Date(2000, 2, 29), 36585);
  TDateTime value = 0;
  // 2021 is no leap year, and 1900 is none either, being divisible by 100 but not by 400. Years
  // must lie within 1 to 9999.
  for (auto [y, m, d] : {std::tuple{2021, 2, 29}, {1900, 2, 29}, {2021, 4, 31}, {2021, 13, 1}, {2021, 1, 0},
                         {0, 1, 1}, {10000, 1, 1}}) {
    EXPECT_FALSE(TryEncodeDate(y, m, d, value)) << y << "-" << m << "-" << d;
  }
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, value));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, value));
  int32_t y = 0, m = 0, d = 0;
  EXPECT_TRUE(TryDecodeDate(Date(1600, 3, 1), y, m, d));
  EXPECT_EQ(std::tuple(y, m, d), std::tuple(1600, 3, 1));
  EXPECT_FALSE(TryDecodeDate(Date(1, 1, 1) - 1, y, m, d));
  EXPECT_EQ(DayOfWeek(Date(2021, 8, 7)), 7);  // a Saturday
}

TEST(DateTimeParts, TimeStampsKeepNegativeDatesAndRoundToTheMillisecond) {
  const TTimeStamp stamp = DateTimeToTimeStamp(-1.25);  // 1899-12-29 06:00
  EXPECT_EQ(stamp.Date, kDateDelta - 1);
  EXPECT_EQ(stamp.Time, 6 * 3600000);
  EXPECT_EQ(TimeStampToDateTime(stamp), -1.25);
  // For a negative date the time is subtracted: day -1 at 06:00 is -1 - 0.25, not -0.75.
  EXPECT_EQ(CombineDateTime(-1, 0.25), -1.25);
  // A time that rounds up to midnight belongs to the next day.
  const TTimeStamp carried = DateTimeToTimeStamp(Date(2021, 8, 7) + 0.9999999999);
  // The time is about 9 microseconds short of midnight and rounds to 86400000 ms, a full day, so
  // the day goes up by one and the time becomes 0.
  EXPECT_EQ(carried.Date, 44415 + 1 + kDateDelta);
  EXPECT_EQ(carried.Time, 0);
  int32_t h = 0, n = 0, s = 0, z = 0;
  DecodeTime(Time(9, 5, 7, 250), h, n, s, z);
  EXPECT_EQ(std::tuple(h, n, s, z), std::tuple(9, 5, 7, 250));
}

TEST(DateTimeParts, TwoDigitYearWindow) {
  EXPECT_EQ(ExpandTwoDigitYear(30, 2026, 50), 2030);
  EXPECT_EQ(ExpandTwoDigitYear(80, 2026, 50), 1980);
  // With a window of 50 the hundred years start at 2026 - 50 = 1976, so 76 is the first year kept
  // in the 1900s and 75 moves on to 2075.
  EXPECT_EQ(ExpandTwoDigitYear(76, 2026, 50), 1976);
  EXPECT_EQ(ExpandTwoDigitYear(75, 2026, 50), 2075);
  EXPECT_EQ(ExpandTwoDigitYear(80, 2026, 0), 2080);
  EXPECT_GE(GetCurrentYear(), 2024);
}

TEST(DateTimeParts, FormatsWithDateTimeCodes) {
  TLocaleSettings ansi;
  GetDefaultLocaleSettings(0, ansi);
  TLocaleSettings spanish;
  GetDefaultLocaleSettings(8202, spanish);
  const TDateTime value = Date(2021, 8, 7) + Time(13, 5, 9, 45);
  // Minutes and months share the letter m: after an hour code it means minutes. The accented
  // letter is one byte, and its literal is split because the hex escape would otherwise swallow
  // the "bad" that follows.
  struct Case {
    const TLocaleSettings& settings;
    const char* format;
    const char* expected;
  } cases[] = {
      {ansi, "dddd d mmmm yyyy", "Saturday 7 August 2021"},
      {ansi, "ddd dd-mmm-yy", "Sat 07-Aug-21"},
      {ansi, "yyyy/mm/dd", "2021-08-07"},  // "/" prints the date separator
      {ansi, "ddddd", "2021-08-07"},
      {ansi, "h:nn am/pm", "1:05 pm"},
      {ansi, "hh:mm AMPM", "01:05 PM"},
      {ansi, "HH:MM:SS.ZZZ", "13:05:09.045"},
      {ansi, "h:m:s.z", "13:5:9.45"},
      {ansi, "'at' hh\"h\"", "at 13h"},
      {ansi, "c", "2021-08-07 13:05:09"},
      {spanish, "dddd, d' de 'MMMM' de 'yyyy", "s\xE1" "bado, 7 de agosto de 2021"},
      {spanish, "dd/MM/yyyy tt", "07/08/2021 01:05:09 p.m."},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_TRUE(TryFormatDateTime(c.format, value, c.settings, text)) << c.format;
    EXPECT_EQ(text, c.expected) << c.format;
  }
  std::string text;
  // Day -700000 lies before 0001-01-01, the first date that can be decoded.
  EXPECT_FALSE(TryFormatDateTime("yyyy", -700000, ansi, text));
}

}  // namespace
}  // namespace nuxtor
