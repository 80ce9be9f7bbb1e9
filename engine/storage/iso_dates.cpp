/*
 * Measures differences between date-times and answers calendar questions about weekdays, ISO weeks
 * and monthly rules. Differences go through TimeStamp, so days and milliseconds are combined as
 * integers, while calendar questions drop the time with DayOf and convert through the civil-day
 * functions. Week numbers rest on ISOBeginOfYear, which in turn rests on ISODayOfWeek. No state is
 * kept between calls.
 */
#include "engine/storage/iso_dates.h"

#include <cmath>

#include "engine/storage/date_time_parts.h"

namespace nuxtor {

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr int64_t kMsPerDay = 24 * kMsPerHour;
constexpr int64_t kMsPerYear = 365 * kMsPerDay;

struct TimeStamp {
  int64_t Date;  // days since 0001-01-01, counted from 1
  int64_t Time;  // milliseconds since midnight
};

// For -1.25 the day part is -1 and the absolute fraction gives 21,600,000 ms, or 06:00. Rounding
// can yield a full 86,400,000 ms; UnitsBetween absorbs that by adding days and time in one sum.
TimeStamp ToTimeStamp(double d) {
  const double whole = std::trunc(d);
  return {kDateDelta + int64_t(whole), std::llround(std::fabs(d - whole) * double(kMsPerDay))};
}

// Truncates the whole difference, not the day and time parts one by one:
// 10:30 to 10:00 next day is 23 whole hours, not 24.
int64_t UnitsBetween(double a, double b, int64_t ms_per_unit) {
  const TimeStamp from = ToTimeStamp(a), to = ToTimeStamp(b);
  return ((to.Date - from.Date) * kMsPerDay + (to.Time - from.Time)) / ms_per_unit;
}

// 1899-12-30 is day 25,569 before 1970-01-01.
constexpr int64_t kUnixToEngineDays = 25569;

// The whole day of d as the time-stamp form counts it.
int64_t DayOf(double d) { return int64_t(std::trunc(d)); }

// Any day number, also outside years 1-9999 (proleptic Gregorian).
double EncodeISODate(int32_t year, int32_t month, int32_t day) {
  return double(DaysFromCivil(year, month, day) + kUnixToEngineDays);
}

void DecodeISODate(double d, int32_t& year, int32_t& month, int32_t& day) {
  CivilFromDays(DayOf(d) - kUnixToEngineDays, year, month, day);
}

}  // namespace

int64_t GetSecondsBetween(double a, double b) { return UnitsBetween(a, b, kMsPerSecond); }
int64_t GetMinutesBetween(double a, double b) { return UnitsBetween(a, b, kMsPerMinute); }
int64_t GetHoursBetween(double a, double b) { return UnitsBetween(a, b, kMsPerHour); }
int64_t GetDaysBetween(double a, double b) { return UnitsBetween(a, b, kMsPerDay); }

int64_t GetWeeksBetween(double a, double b) { return UnitsBetween(a, b, 7 * kMsPerDay); }

int32_t ISODayOfWeek(double d) {
  // Time-stamp day 1 (0001-01-01) was a Monday.
  const int64_t date = kDateDelta + DayOf(d);
  // % keeps the sign of its left side, hence the added 7 for dates before day 1: date 0 gives -1,
  // then 6, then 7 (Sunday).
  return int32_t(((date - 1) % 7 + 7) % 7) + 1;
}

int32_t ISODayOfYear(double d) {
  int32_t year, month, day;
  DecodeISODate(d, year, month, day);
  return int32_t(DayOf(d) - DayOf(EncodeISODate(year, 1, 1))) + 1;
}

double ISOBeginOfYear(int32_t year) {
  const double january_first = EncodeISODate(year, 1, 1);
  const int32_t week_day = ISODayOfWeek(january_first);
  // Takes the first Monday on or after 1 January. 2021 starts on a Friday (5), so 3 days on is 4
  // January; 2020 starts on a Wednesday (3), so 6 January steps back to 30 December 2019.
  double monday = january_first + (week_day == 1 ? 0 : 8 - week_day);
  if (monday - january_first > 3) monday -= 7;  // after 4 January
  return monday;
}

int32_t ISOWeekNumber(double d) {
  int32_t year, month, day;
  DecodeISODate(d, year, month, day);
  const double date = double(DayOf(d));
  // The next year is tried first because late December may already be its week 1, as 2019-12-30
  // is. 2021-01-01 falls before the starts of 2022 and 2021, so it counts from 2019-12-30: 368 / 7
  // + 1 = 53.
  double begin = ISOBeginOfYear(year + 1);
  if (date < begin) begin = ISOBeginOfYear(year);
  if (date < begin) begin = ISOBeginOfYear(year - 1);
  return int32_t(int64_t(date - begin) / 7) + 1;
}

bool IsDayofMonth(double d, int32_t code, int32_t week_day) {
  if (code < 32 || code > 36 || week_day < 1 || week_day > 7) return false;
  int32_t year, month, day;
  DecodeISODate(d, year, month, day);
  // ISO weekday of the 1st, turned into 1 Sunday .. 7 Saturday.
  const int32_t first_week_day = ISODayOfWeek(EncodeISODate(year, month, 1)) % 7 + 1;
  // Lies in 1 .. 7: a month starting on Friday (6) has its first Tuesday (3) on 1 + 4 = 5.
  const int32_t first_match = 1 + (week_day - first_week_day + 7) % 7;
  int32_t target;
  if (code == 36) {
    target = first_match;
    while (target + 7 <= DaysInMonth(year, month)) target += 7;
  } else {
    // At most 7 + 21 = 28, a day that every month has.
    target = first_match + 7 * (code - 32);
  }
  return target == day;
}

int64_t GetYearsFromMilliseconds(int64_t ms) { return ms / kMsPerYear; }
int64_t GetDaysFromMilliseconds(int64_t ms) { return ms % kMsPerYear / kMsPerDay; }
// The remainder by a day suffices without removing years first, since a year here is a whole
// number of days.
int64_t GetHoursFromMilliseconds(int64_t ms) { return ms % kMsPerDay / kMsPerHour; }
int64_t GetMinutesFromMilliseconds(int64_t ms) { return ms % kMsPerHour / kMsPerMinute; }
int64_t GetSecondsFromMilliseconds(int64_t ms) { return ms % kMsPerMinute / kMsPerSecond; }
int64_t GetMilliSecondsFromMilliseconds(int64_t ms) { return ms % kMsPerSecond; }

}  // namespace nuxtor
