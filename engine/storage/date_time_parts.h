// Dates and times of the engine: the date-time value (days since 1899-12-30,
// the fraction the time of day), its parts, the time stamp of record
// buffers, and formatting with date-time format codes.
//
// A negative date-time counts its time of day away from zero: -1.25 is
// 1899-12-29 at 06:00, as values of that kind have always been stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/locale_settings.h"

namespace nuxtor {

using TDateTime = double;

inline constexpr int32_t kMSecsPerDay = 86400000;
// The time-stamp day number of 1899-12-30 (1 January of year 1 is day 1).
inline constexpr int32_t kDateDelta = 693594;

// A date-time as record buffers hold it.
struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // day number, 1 January of year 1 = 1
};

// Days since 1970-01-01 of a proleptic Gregorian date, any year.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
// The proleptic Gregorian date of `days` since 1970-01-01.
void CivilFromDays(int64_t days, int32_t& year, int32_t& month, int32_t& day);
bool IsLeapYear(int32_t year);
// Days of `month` (1-12) in `year`.
int32_t DaysInMonth(int32_t year, int32_t month);

// The date y-m-d (year 1-9999); false for an impossible date.
bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& value);
// The time of day; false unless hour < 24, minute and second < 60 and
// millisecond < 1000 (none negative).
bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond, TDateTime& value);
// The date part of a value; false when it lies outside years 1-9999 or is
// not a number.
bool TryDecodeDate(TDateTime value, int32_t& year, int32_t& month, int32_t& day);
// The time of day, rounded to the millisecond (a value that rounds up to
// midnight is midnight).
void DecodeTime(TDateTime value, int32_t& hour, int32_t& minute, int32_t& second, int32_t& millisecond);
// 1 = Sunday .. 7 = Saturday. REQUIRES: TryDecodeDate accepts the value.
int32_t DayOfWeek(TDateTime value);

// A date plus a time of day, keeping the time's direction for negative dates.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

// Conversions to and from the record form. The time is rounded to the
// millisecond; a time that rounds up to midnight moves to the next day.
// REQUIRES for DateTimeToTimeStamp: TryDecodeDate accepts the value.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);

// A year written with at most two digits, placed by the century window: in
// current_year 2026 with window 50, 30 gives 2030 and 80 gives 1980.
int32_t ExpandTwoDigitYear(int32_t year, int32_t current_year, int32_t window);
// The year of today's local date.
int32_t GetCurrentYear();

// Formats `value` with date-time format codes (d dd ddd dddd ddddd dddddd, m
// mm mmm mmmm, yy yyyy, h hh, n nn (m mm right after an hour), s ss, z zzz,
// t tt, c, am/pm a/p ampm, "/" and ":" as the settings' separators, quoted
// text copied; letters in either case). False when the value's date lies
// outside years 1-9999.
bool TryFormatDateTime(std::string_view format, TDateTime value, const TLocaleSettings& settings,
                       std::string& text);

}  // namespace nuxtor
