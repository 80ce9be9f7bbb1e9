/*
 * Converts between texts and dates, times, booleans, floats and currency, in fixed ANSI forms and
 * in forms given by a format or decimal character. The private readers return an empty optional
 * for a text they refuse, and the public functions turn that into a conversion error quoting the
 * text. Number texts first become digits and a power of ten, from which float and currency are
 * derived separately. Currency is an integer counting ten-thousandths, so 12.05 is 120500. Reading
 * numbers involves the process's decimal separator; writing them does not.
 */
#include "engine/storage/text_forms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/storage/convert_error.h"
#include "engine/storage/locale_settings.h"

namespace nuxtor {
namespace {

constexpr std::string_view kInvalidDate = "'%s' is not a valid date";
constexpr std::string_view kInvalidTime = "'%s' is not a valid time";
constexpr std::string_view kInvalidDateTime = "'%s' is not a valid date and time";
constexpr std::string_view kInvalidBoolean = "'%s' is not a valid boolean";
constexpr std::string_view kInvalidFloat = "'%s' is not a valid floating point value";

// Changes ASCII letters alone, so matching markers and format letters does not depend on the C
// locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Strips spaces but not tabs or line ends, and gives an empty view for a text of blanks. Otherwise
// the result points into the caller's text, which must outlive it.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Position of `word` in `text` ignoring case, npos when absent.
size_t FindIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return std::string_view::npos;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t j = 0; j < word.size() && same; ++j) same = Upper(text[i + j]) == Upper(word[j]);
    if (same) return i;
  }
  return std::string_view::npos;
}

// A part of a date or time: blanks around allowed, then decimal digits only.
std::optional<int32_t> ReadNumber(std::string_view part) {
  part = TrimBlanks(part);
  if (part.empty()) return std::nullopt;
  // Checking the characters first keeps signs out, so a number read here is never negative;
  // from_chars alone would accept "-5".
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // A number too large for 32 bits, such as 2147483648, is refused here instead of wrapping.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// The width is a minimum: 7 at width 2 gives "07", while 123 at width 2 stays "123".
std::string Padded(int32_t number, size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// -------------------------------------------------------------------------
// ANSI dates and times

std::optional<TDateTime> ReadAnsiDate(std::string_view text) {
  // The text is split at its first two hyphens. A third one stays in the day part, so
  // "2024-01-05-1" fails when ReadNumber meets "05-1". The year is taken as written, without the
  // century expansion that ReadFormattedDate does.
  const size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(first + 1);
  const size_t second = rest.find('-');
  if (second == std::string_view::npos) return std::nullopt;
  const auto year = ReadNumber(text.substr(0, first));
  const auto month = ReadNumber(rest.substr(0, second));
  const auto day = ReadNumber(rest.substr(second + 1));
  TDateTime value = 0;
  if (!year || !month || !day || !TryEncodeDate(*year, *month, *day, value)) return std::nullopt;
  return value;
}

std::optional<TDateTime> ReadAnsiTime(std::string_view text) {
  std::string rest(text);
  bool twelve_hour = false;
  bool afternoon = false;
  // The marker is cut out wherever it stands, so "10:20 PM" and "10:20PM" both leave a plain clock
  // text. PM is looked for only when there is no AM; a marker left over makes ReadNumber refuse
  // its part.
  if (const size_t at = FindIgnoringCase(rest, "AM"); at != std::string::npos) {
    rest.erase(at, 2);
    twelve_hour = true;
  } else if (const size_t pm = FindIgnoringCase(rest, "PM"); pm != std::string::npos) {
    rest.erase(pm, 2);
    twelve_hour = true;
    afternoon = true;
  }
  // The views from here on point into `rest`, so it must not be changed any more.
  const std::string_view clock = TrimBlanks(rest);
  const size_t colon = clock.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view after = clock.substr(colon + 1);
  std::string_view minute_part = after;
  std::string_view second_part = "0";
  std::string_view millisecond_part = "0";
  if (const size_t second_colon = after.find(':'); second_colon != std::string_view::npos) {
    minute_part = after.substr(0, second_colon);
    second_part = after.substr(second_colon + 1);
    // The point is looked for after the second colon only, so "10:20.5" leaves "20.5" as the
    // minutes and is refused. The digits behind it are a count of milliseconds, not a fraction:
    // AnsiTimeToStr writes 5 milliseconds as ".005", which reads back as 5.
    if (const size_t point = second_part.find('.'); point != std::string_view::npos) {
      millisecond_part = second_part.substr(point + 1);
      second_part = second_part.substr(0, point);
    }
  }
  auto hour = ReadNumber(clock.substr(0, colon));
  const auto minute = ReadNumber(minute_part);
  const auto second = ReadNumber(second_part);
  const auto millisecond = ReadNumber(millisecond_part);
  if (!hour || !minute || !second || !millisecond) return std::nullopt;
  if (twelve_hour) {
    // 12 AM is hour 0 and 12 PM stays 12, while 1 PM becomes 13. The ranges are left to
    // TryEncodeTime.
    if (!afternoon && *hour == 12) *hour = 0;
    if (afternoon && *hour != 12) *hour += 12;
  }
  TDateTime value = 0;
  if (!TryEncodeTime(*hour, *minute, *second, *millisecond, value)) return std::nullopt;
  return value;
}

// -------------------------------------------------------------------------
// Numbers

// A decimal number as digits (no leading zeros) times a power of ten.
struct TDecimalNumber {
  bool Negative = false;
  // Empty means zero, whatever the exponent.
  std::string Digits;
  // Applies to the last digit: "12.50" is held as 1250 with exponent -2.
  int64_t Exponent = 0;
};

// Blanks around, optional sign, digits with at most one decimal point, an
// optional exponent; at least one digit. No thousands separators.
std::optional<TDecimalNumber> ReadDecimal(std::string_view text, char decimal_point) {
  text = TrimBlanks(text);
  TDecimalNumber number;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.Negative = text[i++] == '-';
  size_t digit_count = 0;
  int64_t fraction_digits = 0;
  bool in_fraction = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digit_count;
      // Leading zeros are not stored but still count as digits and as decimals. So "0" is a valid
      // number, and "0.05" becomes digit 5 with two fraction digits, exponent -2.
      if (!(number.Digits.empty() && c == '0')) number.Digits += c;
      if (in_fraction) ++fraction_digits;
    } else if (c == decimal_point && !in_fraction) {
      in_fraction = true;
    } else {
      break;
    }
  }
  // A lone sign or point is refused, while "5." and ".5" pass.
  if (digit_count == 0) return std::nullopt;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
    const size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // The exponent stops growing once it reaches seven digits, so a long run of digits cannot
      // overflow it. The rest of the run is still consumed, as the end of the text must be
      // reached.
      if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
    }
    // An exponent letter needs a digit after it: "1E" and "1E+" are refused.
    if (i == start) return std::nullopt;
    if (negative_exponent) exponent = -exponent;
  }
  // Whatever stopped the loops above, such as a second decimal point or an inner blank, is refused
  // here.
  if (i != text.size()) return std::nullopt;
  number.Exponent = exponent - fraction_digits;
  return number;
}

std::optional<double> DecimalToFloat(const TDecimalNumber& number) {
  // A zero loses its sign here, so "-0" gives plain 0.0.
  if (number.Digits.empty()) return 0.0;
  // The number of digits before the decimal point, when positive: 1250 with exponent -2 gives 4 -
  // 2 = 2, for 12.50. The limits of 400 lie well outside the range of a double and settle extreme
  // exponents without parsing.
  const int64_t magnitude = number.Exponent + static_cast<int64_t>(number.Digits.size());
  if (magnitude > 400) return std::nullopt;
  if (magnitude < -400) return number.Negative ? -0.0 : 0.0;
  // The text handed to from_chars has no point and no sign, as in "1250e-2", so no locale is
  // involved. The sign is put back at the end.
  const std::string text = number.Digits + "e" + std::to_string(number.Exponent);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports too large and too small with the same error; the magnitude tells them
  // apart.
  if (error == std::errc::result_out_of_range) {
    if (magnitude > 0) return std::nullopt;
    value = 0;  // below the smallest float: zero, as the value nearly is
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return number.Negative ? -value : value;
}

// Exact conversion to scaled currency; digits past the fourth decimal round
// half away from zero. Never passes through a float.
std::optional<int64_t> DecimalToCurrency(const TDecimalNumber& number) {
  if (number.Digits.empty()) return 0;
  // The negative side reaches one further than the positive, as in any signed 64-bit integer: 2^63
  // against 2^63 - 1.
  const unsigned __int128 limit =
      number.Negative ? static_cast<unsigned __int128>(1) << 63 : (static_cast<unsigned __int128>(1) << 63) - 1;
  const int64_t shift = number.Exponent + 4;  // scale of the last digit relative to 1/10,000
  const int64_t length = static_cast<int64_t>(number.Digits.size());
  // 2^63 has 19 digits, so a longer scaled value cannot fit. Leaving here also bounds both loops
  // below and keeps the 128-bit value from overflowing.
  if (length + shift > 19) return std::nullopt;
  // The count of leading digits that survive the scaling. "12.345" has shift 1, so all five digits
  // are kept and multiplied to 123450. "1.23456" has shift -1, so five of six are kept: 12345,
  // then rounded up by the 6 to 12346.
  const int64_t kept = shift >= 0 ? length : length + shift;
  unsigned __int128 value = 0;
  for (int64_t i = 0; i < kept; ++i) value = value * 10 + static_cast<unsigned>(number.Digits[static_cast<size_t>(i)] - '0');
  for (int64_t i = 0; i < shift; ++i) value *= 10;
  // The first dropped digit alone decides the rounding, and working on the magnitude makes it go
  // away from zero for both signs. With `kept` at 0, "0.00005" rounds to 1; below 0, as for
  // "0.000001", the first dropped digit is an unstored zero and the result stays 0.
  if (kept >= 0 && kept < length && number.Digits[static_cast<size_t>(kept)] >= '5') value += 1;
  // Checked after the rounding, which can itself push the value over the limit.
  if (value > limit) return std::nullopt;
  // Negated in 128 bits, because 2^63 has no positive 64-bit form although -2^63 fits.
  if (number.Negative) return static_cast<int64_t>(-static_cast<__int128>(value));
  return static_cast<int64_t>(value);
}

// The general form of a float: up to 15 significant digits, "." as decimal
// point, no thousands separators, the exponent form ("1E20", "1.5E-5") when
// the exponent is below -4 or at least 15. Independent of the C locale.
std::string GeneralFloatText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buffer[64];
  // to_chars writes exponents as "1e+20" or "1.5e-05"; the lines below turn these into "1E20" and
  // "1.5E-5".
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, error == std::errc() ? end : buffer);
  const size_t exponent = text.find('e');
  if (exponent == std::string::npos) return text;
  std::string digits = text.substr(exponent + 1);
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.erase(0, 1);
  // The bound of size - 1 keeps at least one digit even if all of them were zeros.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  return text.substr(0, exponent) + "E" + (negative ? "-" : "") + digits;
}

// The process's decimal separator takes the place of `decimal_char`, and the
// text is then read with it, as every number text has always been read.
std::optional<TDecimalNumber> ReadWithDecimalChar(std::string_view text, char decimal_char) {
  const char separator = FormatSettings()->DecimalSeparator;
  std::string replaced(text);
  // Separators already in the text stay. With a comma as separator and "." as decimal_char,
  // "1,234.5" becomes "1,234,5", and ReadDecimal refuses the second comma.
  for (char& c : replaced) {
    if (c == decimal_char) c = separator;
  }
  return ReadDecimal(replaced, separator);
}

std::string ReplaceChar(std::string text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
  return text;
}

// -------------------------------------------------------------------------
// Format forms

constexpr bool IsDateLetter(char upper) { return upper == 'D' || upper == 'M' || upper == 'Y'; }
// M means minutes here but the month in IsDateLetter, so a date format and a time format must be
// read by their own functions. Z is the milliseconds.
constexpr bool IsTimeLetter(char upper) { return upper == 'H' || upper == 'M' || upper == 'S' || upper == 'Z'; }

// Cuts the next part off `rest`: before the first separator; failing that,
// when `point_too`, before the first "."; else the whole rest.
std::string_view CutPart(std::string_view& rest, std::optional<char> separator, bool point_too) {
  size_t at = separator ? rest.find(*separator) : std::string_view::npos;
  if (at == std::string_view::npos && point_too) at = rest.find('.');
  // The last part takes everything and empties `rest`, so further cuts give empty parts.
  // ReadNumber refuses those when the format has a field for them.
  if (at == std::string_view::npos) {
    const std::string_view part = rest;
    rest = {};
    return part;
  }
  const std::string_view part = rest.substr(0, at);
  rest.remove_prefix(at + 1);
  return part;
}

std::optional<TDateTime> ReadFormattedDate(std::string_view text, std::string_view format) {
  char fields[3] = {};
  int field_count = 0;
  std::optional<char> separator;
  for (char c : format) {
    const char upper = Upper(c);
    if (IsDateLetter(upper)) {
      // A run of one letter is a single field: "dd/mm/yyyy" gives D, M, Y. The length of the run
      // is not used.
      if (field_count > 0 && fields[field_count - 1] == upper) continue;
      if (field_count < 3) fields[field_count++] = upper;
      continue;
    }
    if (c == ' ') continue;
    // The first character that is neither a date letter nor a blank separates all the parts; later
    // ones are ignored. With "dd/mm/yyyy" the text "31/12/2024" is cut into 31, 12 and 2024.
    if (!separator) separator = c;
  }
  std::string_view rest = text;
  std::string_view parts[3];
  // Three cuts; what follows them, and parts beyond the format's fields,
  // are not read.
  for (std::string_view& part : parts) part = CutPart(rest, separator, false);
  std::optional<int32_t> year, month, day;
  size_t year_length = 4;
  for (int k = 0; k < field_count; ++k) {
    const auto number = ReadNumber(parts[k]);
    if (!number) return std::nullopt;
    if (fields[k] == 'D') day = number;
    if (fields[k] == 'M') month = number;
    if (fields[k] == 'Y') {
      year = number;
      // Counts the characters as typed, leading zeros included, so "05" is expanded to a full year
      // below while "0005" stays year 5.
      year_length = TrimBlanks(parts[k]).size();
    }
  }
  // A format that lacks one of the three fields therefore refuses every text.
  if (!year || !month || !day) return std::nullopt;
  if (year_length <= 2) year = ExpandTwoDigitYear(*year, GetCurrentYear(), TwoDigitYearCenturyWindow());
  TDateTime value = 0;
  if (!TryEncodeDate(*year, *month, *day, value)) return std::nullopt;
  return value;
}

std::optional<TDateTime> ReadFormattedTime(std::string_view text, std::string_view format) {
  char fields[4] = {};
  int field_count = 0;
  bool twelve_hour = false;
  std::optional<char> separator;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    const char upper = Upper(c);
    if (upper == 'A' || upper == 'P') {
      // Stepping over the M of the marker keeps it from being taken for a minutes field.
      if (i + 1 < format.size() && Upper(format[i + 1]) == 'M') {
        twelve_hour = true;
        ++i;
      }
      continue;
    }
    if (IsTimeLetter(upper)) {
      if (field_count > 0 && fields[field_count - 1] == upper) continue;
      if (field_count < 4) fields[field_count++] = upper;
      continue;
    }
    if (c == ' ') continue;
    if (!separator) separator = c;
  }
  std::string_view rest = text;
  // Copies rather than views, since the marker is cut out of them below.
  std::string parts[4];
  // Four cuts; what follows them, and parts beyond the format's fields
  // (which read as 0), are not read.
  for (std::string& part : parts) part = std::string(CutPart(rest, separator, true));
  bool afternoon = false;
  if (twelve_hour) {
    // The marker is usually attached to the last part, as in "20 PM", but each part is searched.
    // When the format has no marker, one in the text stays and makes ReadNumber refuse the part.
    for (std::string& part : parts) {
      if (const size_t at = FindIgnoringCase(part, "AM"); at != std::string::npos) {
        part.erase(at, 2);
        part = std::string(TrimBlanks(part));
        afternoon = false;
      } else if (const size_t pm = FindIgnoringCase(part, "PM"); pm != std::string::npos) {
        part.erase(pm, 2);
        part = std::string(TrimBlanks(part));
        afternoon = true;
      }
    }
  }
  int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
  for (int k = 0; k < field_count; ++k) {
    // Each field the format names must be in the text: "10:20" is refused for "hh:mm:ss", because
    // the third part is empty.
    const auto number = ReadNumber(parts[k]);
    if (!number) return std::nullopt;
    switch (fields[k]) {
      case 'H': hour = *number; break;
      case 'M': minute = *number; break;
      case 'S': second = *number; break;
      default: millisecond = *number; break;
    }
  }
  if (twelve_hour) {
    // A text without a marker counts as morning under a twelve-hour format, so "12:30" gives hour
    // 0 and "12:30 PM" gives 12.
    if (!afternoon && hour == 12) hour = 0;
    if (afternoon && hour != 12) hour += 12;
  }
  TDateTime value = 0;
  if (!TryEncodeTime(hour, minute, second, millisecond, value)) return std::nullopt;
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// ANSI forms

std::string AnsiDateToStr(TDateTime value) {
  int32_t year = 0, month = 0, day = 0;
  // There is no source text to quote, so the message shows the raw number.
  if (!TryDecodeDate(value, year, month, day)) ConvertErrorFmt(kInvalidDate, {GeneralFloatText(value)});
  return Padded(year, 4) + "-" + Padded(month, 2) + "-" + Padded(day, 2);
}

std::string AnsiTimeToStr(TDateTime value, bool military_time) {
  int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
  DecodeTime(value, hour, minute, second, millisecond);
  std::string suffix;
  if (!military_time) {
    // The suffix must be chosen before the hour is reduced. Hour 0 then shows as 12 AM and hour 13
    // as 01 PM.
    suffix = hour < 12 ? " AM" : " PM";
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::string text = Padded(hour, 2) + ":" + Padded(minute, 2);
  // Seconds appear whenever the time has any fraction of a minute, and the
  // milliseconds three digits wide, so that the text reads back to the very
  // time stored.
  if (second != 0 || millisecond != 0) {
    text += ":" + Padded(second, 2);
    if (millisecond != 0) text += "." + Padded(millisecond, 3);
  }
  return text + suffix;
}

std::string AnsiDateTimeToStr(TDateTime value, bool military_time) {
  return AnsiDateToStr(value) + " " + AnsiTimeToStr(value, military_time);
}

TDateTime StrToAnsiDate(std::string_view text) {
  const auto value = ReadAnsiDate(text);
  // ConvertErrorFmt must not return: this function and its siblings dereference the value right
  // after it.
  if (!value) ConvertErrorFmt(kInvalidDate, {text});
  return *value;
}

TDateTime StrToAnsiTime(std::string_view text) {
  const auto value = ReadAnsiTime(text);
  if (!value) ConvertErrorFmt(kInvalidTime, {text});
  return *value;
}

TDateTime StrToAnsiDateTime(std::string_view text) {
  std::optional<TDateTime> value;
  // Only the first blank splits, so "2024-01-05 10:20 PM" leaves "10:20 PM" as the time. Once
  // there is a blank both halves must read; a date or time alone is recognised only in a text
  // without one.
  if (const size_t blank = text.find(' '); blank != std::string_view::npos) {
    const auto date = ReadAnsiDate(text.substr(0, blank));
    const auto time = ReadAnsiTime(text.substr(blank + 1));
    if (date && time) value = CombineDateTime(*date, *time);
  } else if (text.find(':') != std::string_view::npos) {
    value = ReadAnsiTime(text);
  } else {
    value = ReadAnsiDate(text);
  }
  if (!value) ConvertErrorFmt(kInvalidDateTime, {text});
  return *value;
}

std::string AnsiBooleanToStr(bool value) { return value ? "True" : "False"; }

bool StrToAnsiBoolean(std::string_view text) {
  std::string upper(text);
  // Case is ignored but blanks are not trimmed, so " True" is refused.
  for (char& c : upper) c = Upper(c);
  if (upper == "TRUE") return true;
  if (upper == "FALSE") return false;
  ConvertErrorFmt(kInvalidBoolean, {text});
}

std::string AnsiFloatToStr(double value) { return GeneralFloatText(value); }

double StrToAnsiFloat(std::string_view text) { return FormatStrToFloat(text, '.'); }

std::string AnsiCurrToStr(int64_t value) {
  // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
  // counterpart does not fit a signed one.
  const uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The sign is written separately because the whole part may be 0: -5000 must give "-0.5".
  std::string text = (value < 0 ? "-" : "") + std::to_string(magnitude / 10000);
  std::string decimals = std::to_string(magnitude % 10000);
  // The remainder needs its leading zeros before the trailing ones go: 120500 leaves 500, padded
  // to "0500" and cut to "05", for "12.05". A whole amount loses all four digits and gets no
  // point.
  decimals.insert(0, 4 - decimals.size(), '0');
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  if (!decimals.empty()) text += "." + decimals;
  return text;
}

int64_t StrToAnsiCurr(std::string_view text) { return FormatStrToCurr(text, '.'); }

// ---------------------------------------------------------------------------
// Format forms

TDateTime FormatStrToDate(std::string_view text, std::string_view date_format) {
  const auto value = ReadFormattedDate(text, date_format);
  if (!value) ConvertErrorFmt(kInvalidDate, {text});
  return *value;
}

TDateTime FormatStrToTime(std::string_view text, std::string_view time_format) {
  const auto value = ReadFormattedTime(text, time_format);
  if (!value) ConvertErrorFmt(kInvalidTime, {text});
  return *value;
}

TDateTime FormatStrToDateTime(std::string_view text, std::string_view date_format,
                              std::string_view time_format) {
  const size_t blank = text.find(' ');
  // The date ends at the first blank, so a date format with blanks between its fields cannot be
  // used here. Both halves and both formats must be non-empty.
  if (blank == std::string_view::npos || blank == 0 || blank + 1 == text.size() || date_format.empty() ||
      time_format.empty()) {
    ConvertErrorFmt(kInvalidDateTime, {text});
  }
  // A half that fails raises its own date or time error, quoting that half and not the whole text.
  const TDateTime date = FormatStrToDate(text.substr(0, blank), date_format);
  const TDateTime time = FormatStrToTime(text.substr(blank + 1), time_format);
  return CombineDateTime(date, time);
}

double FormatStrToFloat(std::string_view text, char decimal_char) {
  const auto number = ReadWithDecimalChar(text, decimal_char);
  // A malformed text and a number too large for a float end in the same error.
  const auto value = number ? DecimalToFloat(*number) : std::nullopt;
  if (!value) ConvertErrorFmt(kInvalidFloat, {text});
  return *value;
}

int64_t FormatStrToCurr(std::string_view text, char decimal_char) {
  const auto number = ReadWithDecimalChar(text, decimal_char);
  // Goes straight from digits to the scaled integer; amounts out of range raise the floating point
  // message too.
  const auto value = number ? DecimalToCurrency(*number) : std::nullopt;
  if (!value) ConvertErrorFmt(kInvalidFloat, {text});
  return *value;
}

std::string FloatToFormatStr(double value, char decimal_char) {
  // The general form has at most one ".", its decimal point, so replacing the character cannot
  // touch anything else.
  return ReplaceChar(GeneralFloatText(value), '.', decimal_char);
}

std::string CurrToFormatStr(int64_t value, char decimal_char) {
  return ReplaceChar(AnsiCurrToStr(value), '.', decimal_char);
}

}  // namespace nuxtor
