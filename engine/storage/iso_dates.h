// Date arithmetic of the engine: whole units between two date-times, ISO
// 8601 weekdays and weeks, monthly weekday rules and the split of a
// millisecond interval.
//
// A date-time is days since 1899-12-30 with the time of day as the fraction
// (for days before 1899-12-30 the fraction still counts forward from
// midnight: -1.25 is 1899-12-29 06:00). Differences are taken on the
// time-stamp form: day number since 0001-01-01 and milliseconds since
// midnight.
#pragma once

#include <cstdint>

namespace nuxtor {

// b - a in whole units, truncated towards zero, of the whole difference
// (day difference x ms per day + millisecond difference).
int64_t GetSecondsBetween(double a, double b);
int64_t GetMinutesBetween(double a, double b);
int64_t GetHoursBetween(double a, double b);
int64_t GetDaysBetween(double a, double b);
int64_t GetWeeksBetween(double a, double b);

// Monday 1 .. Sunday 7.
int32_t ISODayOfWeek(double d);
// 1 for 1 January.
int32_t ISODayOfYear(double d);
// The date (no time) of the Monday that starts ISO week 1 of `year`.
double ISOBeginOfYear(int32_t year);
// ISO 8601 week number (1..53) of d's date.
int32_t ISOWeekNumber(double d);

// Monthly rule of scheduled events: true when d is the first (code 32),
// second (33), third (34), fourth (35) or last (36) day of its month whose
// weekday is `week_day` (1 Sunday .. 7 Saturday); other codes give false.
bool IsDayofMonth(double d, int32_t code, int32_t week_day);

// A millisecond interval split into 365-day years, days, hours, minutes,
// seconds and milliseconds; each returns its part once the larger parts
// are taken out.
int64_t GetYearsFromMilliseconds(int64_t ms);
int64_t GetDaysFromMilliseconds(int64_t ms);
int64_t GetHoursFromMilliseconds(int64_t ms);
int64_t GetMinutesFromMilliseconds(int64_t ms);
int64_t GetSecondsFromMilliseconds(int64_t ms);
int64_t GetMilliSecondsFromMilliseconds(int64_t ms);

}  // namespace nuxtor
