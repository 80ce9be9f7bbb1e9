// Text forms of values.
//
// ANSI forms are fixed texts that do not depend on any locale: dates as
// year-month-day, times on a 24-hour or 12-hour clock, "True"/"False",
// numbers with "." as decimal point. They carry literals of filters and SQL,
// default values and constraints of fields and the texts of old tables.
//
// Format forms follow a date format, a time format and a decimal character
// chosen by the caller (import and export of delimited text). When reading,
// only the letters D M Y (dates) and H M S Z (times) count in a format, and
// the first other character is the one separator.
//
// Every reader raises EConvertError (convert_error.h) with the exact message
// "'<text>' is not a valid date" (time, date and time, boolean, floating
// point value), quoting the whole text it was given. The format readers cut
// the text a fixed number of times (three for a date, four for a time) and
// read only the parts the format names: what lies beyond is not read, as
// delimited text has always been imported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/date_time_parts.h"

namespace nuxtor {

// "yyyy-mm-dd", the year padded to four digits (0021-08-07).
std::string AnsiDateToStr(TDateTime value);
// "hh:mm", then ":ss" when the seconds are not 0 and then ".<ms>" (no
// padding) when the milliseconds are not 0; on the 12-hour clock hours 1-12
// and " AM" or " PM".
std::string AnsiTimeToStr(TDateTime value, bool military_time);
// The date form, a blank, the time form.
std::string AnsiDateTimeToStr(TDateTime value, bool military_time);

// Reads year-month-day; the year is taken as written (21 is the year 21).
TDateTime StrToAnsiDate(std::string_view text);
// Reads hour:minute[:second[.ms]], with "AM"/"PM" (any case) anywhere for the
// 12-hour clock.
TDateTime StrToAnsiTime(std::string_view text);
// Date and time separated by the first blank; without a blank a text with
// ":" is a time alone (on 1899-12-30), any other a date alone.
TDateTime StrToAnsiDateTime(std::string_view text);

// "True" / "False".
std::string AnsiBooleanToStr(bool value);
// "TRUE" or "FALSE" in any case, no blanks around.
bool StrToAnsiBoolean(std::string_view text);

// Up to 15 significant digits, "." as decimal point, exponent form outside
// 1E-5 .. 1E15 ("1E20").
std::string AnsiFloatToStr(double value);
// Reads a number with "." as decimal point (no thousands separators). As the
// "." is read through the process's decimal separator, that separator is
// accepted as well.
double StrToAnsiFloat(std::string_view text);
// Scaled currency as up to four decimals, trailing zeros dropped (12.5).
std::string AnsiCurrToStr(int64_t value);
// Reads a number exactly into scaled currency (four decimals, further
// digits rounded half away from zero); beyond the currency range fails.
int64_t StrToAnsiCurr(std::string_view text);

// Reads a date by `date_format` (see above). Years of at most two characters
// are placed by the two-digit century window around the current year.
TDateTime FormatStrToDate(std::string_view text, std::string_view date_format);
// Reads a time by `time_format`; an "AM"/"PM" (or "A"/"P" followed by "M")
// in the format reads the text on the 12-hour clock.
TDateTime FormatStrToTime(std::string_view text, std::string_view time_format);
// The date before the first blank, the time after it.
TDateTime FormatStrToDateTime(std::string_view text, std::string_view date_format, std::string_view time_format);

// Read a number whose decimal point is `decimal_char` (no thousands
// separators): a float, or exactly into scaled currency as StrToAnsiCurr.
double FormatStrToFloat(std::string_view text, char decimal_char);
int64_t FormatStrToCurr(std::string_view text, char decimal_char);
// The ANSI form with `decimal_char` as decimal point.
std::string FloatToFormatStr(double value, char decimal_char);
std::string CurrToFormatStr(int64_t value, char decimal_char);

}  // namespace nuxtor
