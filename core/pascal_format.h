// The number and date formatting the program uses: the Pascal-style Format
// ("%8.8d", "%4.2f", "%20.2N", "%15.2M", "%-41.41s", …), FormatDateTime and
// the text ⇄ number and date conversions, all driven by one injectable set of
// format settings (separators, currency symbol and layout, date formats).
//
// Format directives: "%" [index ":"] ["-"] [width] ["." precision] type, with
// "*" for width or precision taken from the arguments and "%%" for "%".
//   d, u  integer; precision = minimum digits (zero-filled after the sign); a
//         precision above 16 is ignored ("%100.100d": no zeros)
//   x     hexadecimal in upper case; precision = minimum digits
//   f     fixed; precision = decimals (default 2)
//   n     as f with thousands separators
//   m     money: currency symbol and negative layout of the settings;
//         precision defaults to CurrencyDecimals
//   e     scientific "-d.ddddE+ddd"; precision = significant digits (15)
//   g     shortest of fixed and scientific; precision = significant digits
//   s     text; precision = maximum characters
// Types are case-insensitive. Doubles are read to 15 significant digits and
// every rounding is half away from zero on those decimal digits; Currency
// arguments are formatted exactly. Width and precision count characters of
// UTF-8 text. A directive whose argument is missing or of a kind it cannot
// print raises std::invalid_argument.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "core/date_time.h"
#include "core/money.h"
#include "core/short_string.h"

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string CurrencyString = "Bs";
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  uint8_t CurrencyFormat = 2;
  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
  // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $",
  // 14 "($ 1)", 15 "(1 $)".
  uint8_t NegCurrFormat = 12;
  uint8_t CurrencyDecimals = 2;
  std::string ShortDateFormat = "dd/MM/yyyy";
  std::string LongDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
  std::string ShortTimeFormat = "hh:mm AMPM";
  std::string LongTimeFormat = "hh:mm:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames = {"ene", "feb", "mar", "abr", "may", "jun",
                                                 "jul", "ago", "sep", "oct", "nov", "dic"};
  std::array<std::string, 12> LongMonthNames = {"enero", "febrero", "marzo",     "abril",   "mayo",      "junio",
                                                "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  std::array<std::string, 7> ShortDayNames = {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
  std::array<std::string, 7> LongDayNames = {"domingo", "lunes",   "martes", "miércoles",
                                             "jueves",  "viernes", "sábado"};
};

// The program's format settings (one per process); tests change them freely.
TFormatSettings& FormatSettings();
// Restores the defaults above.
void ResetFormatSettings();

// One argument of Format.
class TVarRec {
 public:
  TVarRec(int value) : value_(static_cast<int64_t>(value)) {}
  TVarRec(long value) : value_(static_cast<int64_t>(value)) {}
  TVarRec(long long value) : value_(static_cast<int64_t>(value)) {}
  TVarRec(unsigned value) : value_(static_cast<int64_t>(value)) {}
  TVarRec(unsigned long value) : value_(static_cast<int64_t>(value)) {}
  TVarRec(unsigned long long value) : value_(static_cast<int64_t>(value)) {}
  TVarRec(double value) : value_(value) {}
  TVarRec(Currency value) : value_(value) {}
  TVarRec(const char* value) : value_(std::string(value)) {}
  TVarRec(std::string value) : value_(std::move(value)) {}
  TVarRec(std::string_view value) : value_(std::string(value)) {}
  TVarRec(char value) : value_(std::string(1, value)) {}
  template <std::size_t N>
  TVarRec(const ShortString<N>& value) : value_(value.str()) {}
  TVarRec(bool) = delete;

  const std::variant<int64_t, double, Currency, std::string>& Value() const { return value_; }

 private:
  std::variant<int64_t, double, Currency, std::string> value_;
};

std::string Format(std::string_view format, std::initializer_list<TVarRec> args);
std::string Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& settings);

// Date and time by pattern: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss
// z zzz, am/pm a/p ampm (12-hour clock), "/" and ":" for the separators of the
// settings, text in single or double quotes copied as written; "m" right
// after an hour is minutes. Other characters are copied.
std::string FormatDateTime(std::string_view pattern, TDateTime value);
std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& settings);

// The conversions of the platform's run-time library, with its settings.
std::string IntToStr(int64_t value);
std::string CurrToStr(Currency value);                         // "1234.5" with DecimalSeparator
bool TryStrToCurr(std::string_view text, Currency& out);        // plain digits with DecimalSeparator
Currency StrToCurr(std::string_view text);                     // raises std::invalid_argument
std::string FloatToStr(double value);                          // up to 15 significant digits
bool TryStrToFloat(std::string_view text, double& out);        // DecimalSeparator, optional exponent
std::string DateToStr(TDateTime value);                        // ShortDateFormat
std::string TimeToStr(TDateTime value);                        // LongTimeFormat
// Day, month and year in the order of ShortDateFormat, split by
// DateSeparator; a two-digit year counts from 2000 below 50, else 1900.
bool TryStrToDate(std::string_view text, TDateTime& out);
TDateTime StrToDate(std::string_view text);                    // raises std::invalid_argument
