/*
 * Checks the date helpers against fixed calendar dates: ISO weekdays and weeks, whole units
 * between two moments, the monthly weekday rule and the splitting of millisecond intervals. Dates
 * are day numbers counted from 1899-12-30, with the time of day as the fraction.
 */
#include "engine/storage/iso_dates.h"

#include <gtest/gtest.h>

#include "engine/storage/date_time_parts.h"

namespace nuxtor {
namespace {

// ASSERT cannot be used in a function that returns a value, so a date that fails to encode is
// recorded as a failure and the test goes on.
double EncodeISODate(int32_t year, int32_t month, int32_t day) {
  TDateTime value = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, value));
  return value;
}

TEST(ISODates, WeekdaysWeeksAndYearStarts) {
  struct Case {
    int32_t year, month, day;
    int32_t day_of_week, day_of_year, week;
  };
  // The day of the year follows the calendar while the week follows the ISO year: 2019-12-30 is
  // day 364 and yet in week 1.
  const Case cases[] = {
      {2021, 1, 3, 7, 3, 53},  // Sunday, still in 2020's last week
      {2021, 1, 4, 1, 4, 1},
      {2020, 12, 31, 4, 366, 53},
      {2019, 12, 30, 1, 364, 1},  // Monday of 2020's first week
      {2024, 12, 30, 1, 365, 1},
      {2026, 12, 12, 6, 346, 50},
      {1899, 12, 30, 6, 364, 52},
  };
  for (const Case& c : cases) {
    const double d = EncodeISODate(c.year, c.month, c.day) + 0.6;  // the time must not matter
    EXPECT_EQ(ISODayOfWeek(d), c.day_of_week) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(ISODayOfYear(d), c.day_of_year) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(ISOWeekNumber(d), c.week) << c.year << "-" << c.month << "-" << c.day;
  }
  // An ISO year begins on the Monday of the week that contains 4 January, which may still be in
  // December.
  EXPECT_EQ(ISOBeginOfYear(2021), EncodeISODate(2021, 1, 4));
  EXPECT_EQ(ISOBeginOfYear(2020), EncodeISODate(2019, 12, 30));
  EXPECT_EQ(ISOBeginOfYear(2026), EncodeISODate(2025, 12, 29));  // 1 January on a Thursday
}

TEST(ISODates, WholeUnitsBetween) {
  const double d = EncodeISODate(2026, 3, 15);
  // Parts of a unit are cut off toward zero, so 1.5 seconds backwards give -1 and not -2.
  EXPECT_EQ(GetSecondsBetween(d, d + 1.5 / 86400), 1);
  EXPECT_EQ(GetSecondsBetween(d + 1.5 / 86400, d), -1);
  EXPECT_EQ(GetMinutesBetween(d, d + 1), 1440);
  EXPECT_EQ(GetDaysBetween(d + 3, d), -3);
  EXPECT_EQ(GetWeeksBetween(d, d + 20), 2);
  // Day and time parts together: 23.5 hours are 23 whole hours, not 24,
  // and 12 hours across midnight are no whole day.
  EXPECT_EQ(GetHoursBetween(d + 10.5 / 24, d + 1 + 10.0 / 24), 23);
  EXPECT_EQ(GetDaysBetween(d + 0.75, d + 1.25), 0);
  EXPECT_EQ(GetDaysBetween(-1.25, 0.0), 0);  // 1899-12-29 06:00 to the 30th
  // Before day 0 the fraction still counts forward from midnight: -1.25 is 06:00 on the 29th, six
  // hours after -1.0. Plain subtraction would give the wrong sign.
  EXPECT_EQ(GetSecondsBetween(-1.25, -1.0), -6 * 3600);  // -1.0 is the 29th, midnight
}

TEST(ISODates, MonthlyWeekdayRule) {
  // December 2026 begins on a Tuesday; Sundays are 6, 13, 20, 27.
  struct Case {
    int32_t day, code, week_day;
    bool expected;
  };
  // Codes 32 to 35 mean the first to fourth such weekday, 36 the last. Weekdays count from Sunday
  // = 1, unlike ISODayOfWeek, where Sunday is 7.
  const Case cases[] = {
      {6, 32, 1, true},   {13, 33, 1, true}, {20, 34, 1, true}, {27, 35, 1, true}, {27, 36, 1, true},
      {20, 36, 1, false}, {1, 32, 3, true},  {31, 36, 5, true}, {24, 36, 5, false}, {24, 35, 5, true},
      {6, 37, 1, false},  {6, 31, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDayofMonth(EncodeISODate(2026, 12, c.day), c.code, c.week_day), c.expected)
        << c.day << " " << c.code << " " << c.week_day;
  }
}

TEST(ISODates, MillisecondIntervalSplit) {
  // A year is 365 days here, and each function returns only what the larger units leave over: 2
  // days, not 367.
  const int64_t ms = 31536000000 + 2 * 86400000 + 3 * 3600000 + 4 * 60000 + 5 * 1000 + 6;
  EXPECT_EQ(GetYearsFromMilliseconds(ms), 1);
  EXPECT_EQ(GetDaysFromMilliseconds(ms), 2);
  EXPECT_EQ(GetHoursFromMilliseconds(ms), 3);
  EXPECT_EQ(GetMinutesFromMilliseconds(ms), 4);
  EXPECT_EQ(GetSecondsFromMilliseconds(ms), 5);
  EXPECT_EQ(GetMilliSecondsFromMilliseconds(ms), 6);
}

}  // namespace
}  // namespace nuxtor
