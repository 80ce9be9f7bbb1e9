/*
 * Converts between date-time values, calendar dates, times of day and record time stamps, and
 * formats values by format codes. TimeOfDayMilliseconds does the rounding for both TryTimeStamp
 * and DecodeTime, so a date and a time taken from the same value agree even when the time rounds
 * up to midnight. Calendar arithmetic goes through day counts from 1970-01-01, shifted by
 * kEpochSerial and kDateDelta to the other two day scales. TryFormatDateTime first splits the
 * value into a TParts, then AppendFormatted walks the format and calls itself for codes that stand
 * for a format held in the settings.
 */
#include "engine/storage/date_time_parts.h"

#include <cmath>
#include <ctime>

namespace nuxtor {
namespace {

// Day numbers of 1899-12-30 and 9999-12-31 as days since 1970-01-01.
constexpr int64_t kEpochSerial = 25569;  // 1970-01-01 as a date-time value
constexpr int64_t kLastDayNumber = 3652059;  // 9999-12-31 as a time-stamp day

// The milliseconds of the time of day, rounded; 0 for a value that is not a
// number. Midnight reached by rounding is reported through `carry`.
int64_t TimeOfDayMilliseconds(TDateTime value, bool& carry) {
  carry = false;
  if (!std::isfinite(value)) return 0;
  // The fraction is taken without its sign because time counts away from zero: -1.25 gives 0.25,
  // which is 21600000 ms or 06:00.
  const double fraction = std::fabs(value - std::trunc(value));
  int64_t ms = std::llround(fraction * kMSecsPerDay);
  // A fraction such as 0.999999999 rounds to the full 86400000 ms, which is no valid time of day;
  // it becomes 0 and the caller that tracks the date must add the day.
  if (ms >= kMSecsPerDay) {
    ms -= kMSecsPerDay;
    carry = true;
  }
  return ms;
}

bool TryTimeStamp(TDateTime value, TTimeStamp& stamp) {
  // The limit lies just above the value of 9999-12-31 (2958465) and keeps the cast to an integer
  // below within range; the exact bounds are checked on the day number. On false the stamp is left
  // as it was.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return false;
  bool carry = false;
  const int64_t ms = TimeOfDayMilliseconds(value, carry);
  const int64_t date = static_cast<int64_t>(std::trunc(value)) + kDateDelta + (carry ? 1 : 0);
  if (date < 1 || date > kLastDayNumber) return false;
  stamp.Time = static_cast<int32_t>(ms);
  stamp.Date = static_cast<int32_t>(date);
  return true;
}

std::string Padded(int64_t number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return digits;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool StartsWithIgnoringCase(std::string_view text, size_t at, std::string_view prefix) {
  // REQUIRES: at <= text.size(), as the unsigned subtraction would wrap otherwise.
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(text[at + i]) != Upper(prefix[i])) return false;
  }
  return true;
}

// True when the rest of the format holds an AM/PM marker (outside quotes),
// which puts the hours before it on the 12-hour clock.
bool HasAmPmAfter(std::string_view format, size_t from) {
  // Holds the quote character that opened the current literal, or 0 outside one, so the other kind
  // of quote inside a literal does not end it.
  char quote = 0;
  for (size_t i = from; i < format.size(); ++i) {
    const char c = format[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (StartsWithIgnoringCase(format, i, "am/pm") || StartsWithIgnoringCase(format, i, "a/p") ||
        StartsWithIgnoringCase(format, i, "ampm")) {
      return true;
    }
  }
  return false;
}

struct TParts {
  int32_t Year, Month, Day, Hour, Minute, Second, Millisecond, WeekDay;
  bool HasTime;
};

// Appends the formatted value; `depth` stops formats that name themselves
// (a short date format containing "ddddd") from recursing without end.
void AppendFormatted(std::string& out, std::string_view format, const TParts& parts,
                     const TLocaleSettings& settings, int depth) {
  // The caller's format runs at depth 0 and settings formats at 1 and 2; anything nested deeper
  // adds nothing to the output.
  if (depth > 2) return;
  // The last code letter handled, needed to tell minutes from months. Separators, quoted text,
  // AM/PM markers and plain characters leave it alone, so in "hh:mm" the m still counts as
  // following the hour.
  char last_token = 0;
  size_t i = 0;
  auto run_of = [&](char letter) {
    size_t count = 0;
    while (i + count < format.size() && Upper(format[i + count]) == letter) ++count;
    return count;
  };
  while (i < format.size()) {
    const char c = format[i];
    const char upper = Upper(c);
    if (c == '"' || c == '\'') {
      const size_t close = format.find(c, i + 1);
      // A quote that is never closed takes the rest of the format as literal text.
      const size_t end = close == std::string_view::npos ? format.size() : close;
      out.append(format.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? format.size() : close + 1;
      continue;
    }
    if (upper == 'A') {
      const bool afternoon = parts.Hour >= 12;
      if (StartsWithIgnoringCase(format, i, "am/pm")) {
        // The marker is copied out of the format itself and so keeps its letter case: "AM/PM"
        // gives "PM" at 15:00, "am/pm" gives "pm".
        const std::string_view marker = format.substr(i + (afternoon ? 3 : 0), 2);
        out.append(marker);
        i += 5;
      } else if (StartsWithIgnoringCase(format, i, "a/p")) {
        out += format[i + (afternoon ? 2 : 0)];
        i += 3;
      } else if (StartsWithIgnoringCase(format, i, "ampm")) {
        out += afternoon ? settings.TimePMString : settings.TimeAMString;
        i += 4;
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    switch (upper) {
      case 'Y': {
        const size_t count = run_of('Y');
        // One or two letters give the year within its century, 2026 as "26"; three or more give
        // four digits, year 87 as "0087".
        out += count <= 2 ? Padded(parts.Year % 100, 2) : Padded(parts.Year, 4);
        i += count;
        last_token = 'Y';
        break;
      }
      case 'M': {
        const size_t count = run_of('M');
        if (last_token == 'H') {
          out += Padded(parts.Minute, count >= 2 ? 2 : 1);
          // Recorded as minutes so that a later m means the month again: in "h:mm m" the first run
          // is minutes and the second the month.
          last_token = 'N';
        } else {
          if (count == 1) out += std::to_string(parts.Month);
          else if (count == 2) out += Padded(parts.Month, 2);
          else if (count == 3) out += settings.ShortMonthNames[static_cast<size_t>(parts.Month - 1)];
          else out += settings.LongMonthNames[static_cast<size_t>(parts.Month - 1)];
          last_token = 'M';
        }
        i += count;
        break;
      }
      case 'D': {
        const size_t count = run_of('D');
        if (count == 1) out += std::to_string(parts.Day);
        else if (count == 2) out += Padded(parts.Day, 2);
        else if (count == 3) out += settings.ShortDayNames[static_cast<size_t>(parts.WeekDay - 1)];
        else if (count == 4) out += settings.LongDayNames[static_cast<size_t>(parts.WeekDay - 1)];
        else if (count == 5) AppendFormatted(out, settings.ShortDateFormat, parts, settings, depth + 1);
        else AppendFormatted(out, settings.LongDateFormat, parts, settings, depth + 1);
        i += count;
        last_token = 'D';
        break;
      }
      case 'H': {
        const size_t count = run_of('H');
        int32_t hour = parts.Hour;
        // The marker stands after the hour, so the rest of the format has to be searched before
        // the hour is written. On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
        if (HasAmPmAfter(format, i + count)) {
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        out += Padded(hour, count >= 2 ? 2 : 1);
        i += count;
        last_token = 'H';
        break;
      }
      case 'N': {
        const size_t count = run_of('N');
        out += Padded(parts.Minute, count >= 2 ? 2 : 1);
        i += count;
        last_token = 'N';
        break;
      }
      case 'S': {
        const size_t count = run_of('S');
        out += Padded(parts.Second, count >= 2 ? 2 : 1);
        i += count;
        last_token = 'S';
        break;
      }
      case 'Z': {
        const size_t count = run_of('Z');
        // Two or more letters pad to three digits, so 7 ms is "007" with zzz and "7" with z.
        out += Padded(parts.Millisecond, count >= 2 ? 3 : 1);
        i += count;
        last_token = 'Z';
        break;
      }
      case 'T': {
        const size_t count = run_of('T');
        AppendFormatted(out, count == 1 ? settings.ShortTimeFormat : settings.LongTimeFormat, parts, settings,
                        depth + 1);
        i += count;
        last_token = 'T';
        break;
      }
      case 'C': {
        // Steps over a single letter, not a run, so "cc" writes the whole value twice.
        ++i;
        AppendFormatted(out, settings.ShortDateFormat, parts, settings, depth + 1);
        if (parts.HasTime) {
          out += ' ';
          AppendFormatted(out, settings.LongTimeFormat, parts, settings, depth + 1);
        }
        last_token = 'C';
        break;
      }
      case '/':
        out += settings.DateSeparator;
        ++i;
        break;
      case ':':
        out += settings.TimeSeparator;
        ++i;
        break;
      default:
        out += c;
        ++i;
        break;
    }
  }
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // therefore belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // Rounds the 400-year era down for negative years too, as plain division would round toward zero
  // and make year_of_era negative.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  // Days before the month in a year starting in March: March gives 0, April (153 + 2) / 5 = 31.
  // For 1970-01-01 this is 306, and with era 4 and year_of_era 369 the total is 719468, which the
  // last line brings to 0.
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void CivilFromDays(int64_t days, int32_t& year, int32_t& month, int32_t& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  // Takes out the leap days passed so far before dividing by 365, so the last day of a leap year
  // does not spill into the next year.
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  day = static_cast<int32_t>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  month = static_cast<int32_t>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  // Uses the month computed just above: January and February go back to the following calendar
  // year, undoing the shift in DaysFromCivil.
  year = static_cast<int32_t>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int32_t DaysInMonth(int32_t year, int32_t month) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // REQUIRES: month is 1-12, since it indexes the table unchecked; TryEncodeDate tests the month
  // before it calls this.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  value = static_cast<double>(DaysFromCivil(year, month, day) + kEpochSerial);
  return true;
}

bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond, TDateTime& value) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || millisecond < 0 ||
      millisecond >= 1000) {
    return false;
  }
  const int64_t ms = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
  // Yields a fraction from 0 up to but not including 1: 06:00 is 21600000 / 86400000 = 0.25.
  value = static_cast<double>(ms) / kMSecsPerDay;
  return true;
}

bool TryDecodeDate(TDateTime value, int32_t& year, int32_t& month, int32_t& day) {
  TTimeStamp stamp;
  if (!TryTimeStamp(value, stamp)) return false;
  // Goes through the time stamp so that a time rounding up to midnight has already moved the date
  // on, matching the 00:00 that DecodeTime reports.
  CivilFromDays(int64_t{stamp.Date} - kDateDelta - kEpochSerial, year, month, day);
  return true;
}

void DecodeTime(TDateTime value, int32_t& hour, int32_t& minute, int32_t& second, int32_t& millisecond) {
  bool carry = false;
  const int64_t ms = TimeOfDayMilliseconds(value, carry);
  hour = static_cast<int32_t>(ms / 3600000);
  minute = static_cast<int32_t>(ms / 60000 % 60);
  second = static_cast<int32_t>(ms / 1000 % 60);
  millisecond = static_cast<int32_t>(ms % 1000);
}

// Day 1 is a Monday and gives 1 % 7 + 1 = 2; day 693594 (1899-12-30) gives 6 + 1 = 7, a Saturday.
int32_t DayOfWeek(TDateTime value) { return DateTimeToTimeStamp(value).Date % 7 + 1; }

// For day -1 at 06:00 this gives -1 - 0.25 = -1.25; adding would give -0.75, which decodes as day
// 0 at 18:00.
TDateTime CombineDateTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  TTimeStamp stamp;
  // The result is not looked at: a value out of range leaves the stamp at its zero defaults.
  TryTimeStamp(value, stamp);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  const double days = static_cast<double>(int64_t{stamp.Date} - kDateDelta);
  const double time = static_cast<double>(stamp.Time) / kMSecsPerDay;
  return CombineDateTime(days, time);
}

int32_t ExpandTwoDigitYear(int32_t year, int32_t current_year, int32_t window) {
  const int32_t threshold = current_year - window;
  // Starts in the century of the threshold and moves up one if the year falls before it. With 2026
  // and window 50 the threshold is 1976, so 30 becomes 1930 and then 2030, while 76 stays 1976. A
  // window of 0 keeps the current century.
  year += 100 * (threshold / 100);
  if (window > 0 && year < threshold) year += 100;
  return year;
}

int32_t GetCurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

bool TryFormatDateTime(std::string_view format, TDateTime value, const TLocaleSettings& settings,
                       std::string& text) {
  TParts parts{};
  // Must come first: a value accepted here has a month of 1-12 and a weekday of 1-7, which
  // AppendFormatted uses to index the name tables. On false the text is untouched.
  if (!TryDecodeDate(value, parts.Year, parts.Month, parts.Day)) return false;
  DecodeTime(value, parts.Hour, parts.Minute, parts.Second, parts.Millisecond);
  parts.WeekDay = DayOfWeek(value);
  parts.HasTime = parts.Hour != 0 || parts.Minute != 0 || parts.Second != 0 || parts.Millisecond != 0;
  text.clear();
  AppendFormatted(text, format, parts, settings, 0);
  return true;
}

}  // namespace nuxtor
