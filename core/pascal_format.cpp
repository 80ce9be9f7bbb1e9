/*
 * Numbers, money and dates become text, and text becomes numbers and dates, under a set of format
 * settings. Numeric output mostly goes through a digit string and an exponent, read as 0.digits ×
 * 10^exponent; it is rounded as text, so no binary arithmetic disturbs the decimals, and then
 * given its sign, separators and symbol. Format walks its pattern once, moving a cursor over the
 * arguments, and pads each result to its width. The settings are one process-wide object, used by
 * the short overloads and the plain conversions, while the longer overloads of Format and
 * FormatDateTime take their own.
 */
#include "core/pascal_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/text_codec.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/locale_settings.h"

namespace {

TFormatSettings& GlobalSettings() {
  // Built on first use and handed out by reference, so a change made through it affects later
  // conversions.
  static TFormatSettings settings;
  return settings;
}

// Being noreturn, it lets callers leave a branch without a value, as the numeric directives of
// Format do for an argument of the wrong kind.
[[noreturn]] void FormatError(std::string_view format) {
  throw std::invalid_argument("Formato '" + std::string(format) + "' inválido o incompatible con el argumento");
}

// A decimal number split for printing: sign, whole digits and exactly the
// wanted number of decimal digits, already rounded.
struct DecimalText {
  bool negative = false;
  std::string whole = "0";
  std::string fraction;
};

bool AllZero(const DecimalText& d) {
  return d.whole.find_first_not_of('0') == std::string::npos &&
         d.fraction.find_first_not_of('0') == std::string::npos;
}

// Rounds the digit string sign × 0.digits × 10^exponent half away from zero
// to `decimals` places (decimals >= 0).
DecimalText RoundDigits(bool negative, std::string digits, int exponent, int decimals) {
  // Example: 12.345 to 2 places is "12345" with exponent 2, so keep is 4. The fifth digit, 5, sets
  // the carry, "1234" becomes "1235", and the split gives "12" and "35".
  const int keep = exponent + decimals;  // digits of value × 10^decimals
  // With keep at 0 the first digit still decides: 0.005 to 2 places becomes 0.01. A negative keep
  // means the value is below a tenth of the last place, so nothing is carried.
  bool carry = keep >= 0 && keep < static_cast<int>(digits.size()) && digits[keep] >= '5';
  if (keep <= 0) {
    digits.clear();
  } else if (keep < static_cast<int>(digits.size())) {
    digits.resize(keep);
  } else {
    digits.append(keep - digits.size(), '0');
  }
  for (int i = static_cast<int>(digits.size()) - 1; carry && i >= 0; --i) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      carry = false;
    }
  }
  // The carry survives when no digit was kept or all of them were nines: 9.995 to 2 places goes
  // from "999" through "000" to "1000", which is 10.00.
  if (carry) digits.insert(digits.begin(), '1');
  // Guarantees at least one whole digit before the split, so that whole_digits cannot go below 1:
  // "1" with 2 decimals becomes "001".
  if (static_cast<int>(digits.size()) < decimals + 1) digits.insert(0, decimals + 1 - digits.size(), '0');
  DecimalText out;
  out.negative = negative;
  const std::size_t whole_digits = digits.size() - decimals;
  // The whole part without its leading zeros ("0" when all are), taken in
  // place: a cell of a browsed column formats one of these per row.
  std::size_t first = 0;
  while (first < whole_digits && digits[first] == '0') ++first;
  if (first < whole_digits) out.whole.assign(digits, first, whole_digits - first);
  out.fraction.assign(digits, whole_digits, std::string::npos);
  // The sign is dropped after rounding, not before: -0.004 to 2 places prints as 0.00 without a
  // minus.
  if (AllZero(out)) out.negative = false;
  return out;
}

// Rounds 0.digits × 10^exponent to `precision` significant digits, half away
// from zero, and drops nothing else.
void RoundSignificant(std::string& digits, int& exponent, int precision) {
  // Shorter strings are left unpadded. Callers pass a precision from 1 to 15, which keeps the
  // index below within the string.
  if (static_cast<int>(digits.size()) <= precision) return;
  bool carry = digits[precision] >= '5';
  digits.resize(precision);
  for (int i = precision - 1; carry && i >= 0; --i) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      carry = false;
    }
  }
  // All kept digits were nines. The new leading 1 pushes out the last zero and raises the
  // exponent: "9996" with exponent 1 at 3 digits becomes "100" with exponent 2, so 9.996 turns
  // into 10.0.
  if (carry) {
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    ++exponent;
  }
}

bool IsZeroDigits(const std::string& digits) { return digits.find_first_not_of('0') == std::string::npos; }

DecimalText FromDouble(double value, int decimals, std::string_view format) {
  bool negative;
  std::string digits;
  int exponent;
  // A value that has no decimal form for the engine ends as a format error; the pattern is passed
  // in just for that message.
  if (!money_detail::DoubleToDecimal(value, negative, digits, exponent)) FormatError(format);
  return RoundDigits(negative, digits, exponent, decimals);
}

DecimalText FromCurrency(Currency value, int decimals) {
  const int64_t scaled = value.Scaled();
  // Negating in unsigned arithmetic also covers the lowest int64_t, whose positive value does not
  // fit the signed type.
  const uint64_t magnitude = scaled < 0 ? ~static_cast<uint64_t>(scaled) + 1 : static_cast<uint64_t>(scaled);
  // The scaled integer is used directly, so no double is involved. With four decimals, 12.5 is
  // 125000: six digits, exponent 2, hence 0.125 × 10^2.
  const std::string digits = std::to_string(magnitude);
  // value = 0.digits × 10^(length − 4)
  return RoundDigits(scaled < 0, digits, static_cast<int>(digits.size()) - Currency::kDecimals, decimals);
}

std::string GroupThousands(const std::string& whole, char separator) {
  std::string out;
  const int n = static_cast<int>(whole.size());
  for (int i = 0; i < n; ++i) {
    // A separator goes in when the digits left, this one included, are a multiple of three:
    // "1234567" gets them before 2 and 5. The test on i keeps "123" from starting with one.
    if (i > 0 && (n - i) % 3 == 0) out.push_back(separator);
    out.push_back(whole[i]);
  }
  return out;
}

// Leaves the sign to the caller, since money layouts may put it in other places. With no decimals
// the decimal separator is omitted too.
std::string Unsigned(const DecimalText& d, bool thousands, const TFormatSettings& s) {
  std::string text = thousands ? GroupThousands(d.whole, s.ThousandSeparator) : d.whole;
  if (!d.fraction.empty()) {
    text.push_back(s.DecimalSeparator);
    text += d.fraction;
  }
  return text;
}

std::string MoneyText(const DecimalText& d, const TFormatSettings& s) {
  const std::string n = Unsigned(d, true, s);
  const std::string& c = s.CurrencyString;
  // The sign is the one left after rounding, so a negative amount that rounds to zero takes the
  // positive layout.
  if (!d.negative) {
    switch (s.CurrencyFormat) {
      case 0: return c + n;
      case 1: return n + c;
      case 3: return n + " " + c;
      // Serves layout 2 and also values outside the table; the negative switch treats 12 in the
      // same way.
      default: return c + " " + n;
    }
  }
  switch (s.NegCurrFormat) {
    case 0: return "(" + c + n + ")";
    case 1: return "-" + c + n;
    case 2: return c + "-" + n;
    case 3: return c + n + "-";
    case 4: return "(" + n + c + ")";
    case 5: return "-" + n + c;
    case 6: return n + "-" + c;
    case 7: return n + c + "-";
    case 8: return "-" + n + " " + c;
    case 9: return "-" + c + " " + n;
    case 10: return n + " " + c + "-";
    case 11: return c + " " + n + "-";
    case 13: return n + "- " + c;
    case 14: return "(" + c + " " + n + ")";
    case 15: return "(" + n + " " + c + ")";
    default: return c + " -" + n;
  }
}

// Scientific form with `precision` significant digits: "-d.dddE+ddd", or for
// the general format "-d.dddE5" without trailing zeros.
std::string Scientific(bool negative, std::string digits, int exponent, int precision, bool general,
                       const TFormatSettings& s) {
  // Changes nothing when General has already rounded to the same precision.
  RoundSignificant(digits, exponent, precision);
  if (static_cast<int>(digits.size()) < precision) digits.append(precision - digits.size(), '0');
  // The digits are read as 0.ddd but printed as d.dd, which lowers the exponent by one: 1234.5 has
  // exponent 4 and prints with E+003. Zero has no meaningful exponent and is given 0.
  const int e = IsZeroDigits(digits) ? 0 : exponent - 1;
  std::string fraction = digits.substr(1);
  if (general) {
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  }
  std::string text = negative ? "-" : "";
  text += digits[0];
  if (!fraction.empty()) {
    text += s.DecimalSeparator;
    text += fraction;
  }
  text += 'E';
  const std::string exp_digits = std::to_string(std::abs(e));
  if (general) {
    text += (e < 0 ? "-" : "") + exp_digits;
  } else {
    // The exponent has a sign and at least three digits here, while the general form writes a
    // plain "E5" or "E-5".
    text += (e < 0 ? "-" : "+") + std::string(exp_digits.size() < 3 ? 3 - exp_digits.size() : 0, '0') + exp_digits;
  }
  return text;
}

std::string General(double value, int precision, const TFormatSettings& s, std::string_view format) {
  // A missing precision arrives as -1 and, like zero or more than 15, becomes 15, the number of
  // digits a double reliably holds.
  if (precision <= 0 || precision > 15) precision = 15;
  bool negative;
  std::string digits;
  int exponent;
  if (!money_detail::DoubleToDecimal(value, negative, digits, exponent)) FormatError(format);
  RoundSignificant(digits, exponent, precision);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // Zero has lost all its digits by now, and it returns without a sign.
  if (digits.empty()) return "0";
  // Fixed notation covers exponents from -3 up to the precision: 0.00012 has exponent -3 and stays
  // fixed, 0.000012 becomes "1.2E-5", and with 15 digits 1e15 becomes "1E15".
  if (exponent > precision || exponent < -3) return Scientific(negative, digits, exponent, precision, true, s);
  std::string text = negative ? "-" : "";
  // The exponent places the separator: at 0 or below, zeros go between it and the digits; when it
  // reaches past the digits, zeros fill the whole part, so "12" with exponent 4 gives 1200;
  // otherwise it splits them.
  if (exponent <= 0) {
    text += '0';
    text += s.DecimalSeparator;
    text += std::string(-exponent, '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exponent) {
    text += digits + std::string(exponent - digits.size(), '0');
  } else {
    text += digits.substr(0, exponent);
    text += s.DecimalSeparator;
    text += digits.substr(exponent);
  }
  return text;
}

// Appends `text` padded with blanks to `width` characters, without an
// intermediate copy: a column of "%100.2N" cells builds one string each.
void AppendPadded(std::string& out, std::string_view text, int width, bool left_justify) {
  // Characters are counted, not bytes, so "mié" fills three places. A missing width is -1 and adds
  // no blanks.
  const auto length = static_cast<int>(Utf8Length(text));
  const std::size_t blanks = width > length ? static_cast<std::size_t>(width - length) : 0;
  // Reserves just for the first piece; reserving the exact size for each later one could defeat
  // the string's own growth.
  if (out.empty()) out.reserve(text.size() + blanks);
  if (!left_justify) out.append(blanks, ' ');
  out.append(text);
  if (left_justify) out.append(blanks, ' ');
}

// A precision above 16 asks for no zeros: "%100.100d" right-justifies a
// number in 100 characters, "%8.8d" keeps its zeros.
int IntegerPrecision(int precision) { return precision > 16 ? -1 : precision; }

std::string IntegerText(int64_t value, int precision) {
  precision = IntegerPrecision(precision);
  const uint64_t magnitude = value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  // Zeros are added before the sign, so precision counts digits alone: -42 with precision 5 gives
  // "-00042", unlike FormatNumeroDocumento, where the sign uses up a place.
  if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
  return (value < 0 ? "-" : "") + digits;
}

}  // namespace

TFormatSettings& FormatSettings() { return GlobalSettings(); }

// Assigns into the existing object, so references obtained earlier stay valid and see the
// defaults.
void ResetFormatSettings() { GlobalSettings() = TFormatSettings{}; }

std::string Format(std::string_view format, std::initializer_list<TVarRec> args) {
  return Format(format, args, GlobalSettings());
}

std::string Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& s) {
  std::string out;
  const TVarRec* const first = args.begin();
  const int count = static_cast<int>(args.size());
  int next = 0;
  std::size_t i = 0;
  // Widths and precisions given as "*" come from the same cursor as the values, so the arguments
  // must follow the order width, precision, value. Text, double or Currency in such a place raises
  // the error.
  auto take_int = [&]() -> int {
    if (next >= count) FormatError(format);
    const auto* v = std::get_if<int64_t>(&first[next++].Value());
    if (!v) FormatError(format);
    return static_cast<int>(*v);
  };
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    ++i;
    if (i < format.size() && format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    // Gives -1 when no digits are present, which tells "not given" from an explicit 0. The limit
    // stops the number long before an int could overflow.
    auto read_number = [&](std::size_t& k) -> int {
      if (k < format.size() && format[k] == '*') {
        ++k;
        return take_int();
      }
      int n = -1;
      while (k < format.size() && format[k] >= '0' && format[k] <= '9') {
        n = (n < 0 ? 0 : n * 10) + (format[k] - '0');
        if (n > 100000) FormatError(format);
        ++k;
      }
      return n;
    };
    // An argument index "n:" (digits only, so "*" widths are not taken).
    std::size_t j = i;
    // Leading digits may be an index or a width, and the colon after them decides. They are
    // scanned with a separate position, so in "%20s" the main one stays put and the digits are
    // read again as the width.
    int index = -1;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
      index = (index < 0 ? 0 : index * 10) + (format[j] - '0');
      if (index > 100000) FormatError(format);
      ++j;
    }
    if (index >= 0 && j < format.size() && format[j] == ':') {
      // Indexes start at 0 and move the cursor for good: "%1:s %s" prints the second argument and
      // then the third, and "%0:s %0:s" repeats the first.
      next = index;
      i = j + 1;
    }
    bool left = false;
    if (i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    const int width = read_number(i);
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      precision = read_number(i);
      // A dot without digits means precision 0, and so does a negative value taken from "*".
      if (precision < 0) precision = 0;
    }
    if (i >= format.size()) FormatError(format);
    // Setting this bit turns an ASCII capital into its small letter, so "%D" and "%d" take the
    // same case.
    const char type = static_cast<char>(format[i] | 0x20);
    ++i;
    if (next >= count) FormatError(format);
    const auto& value = first[next++].Value();
    std::string text;
    const int64_t* as_int = std::get_if<int64_t>(&value);
    const double* as_double = std::get_if<double>(&value);
    const Currency* as_currency = std::get_if<Currency>(&value);
    const std::string* as_text = std::get_if<std::string>(&value);
    // Gives the f, n and m directives one rounding path for three argument kinds. Currency and
    // integers enter it exactly, doubles through their decimal digits, and text raises the error.
    auto decimal = [&](int decimals) -> DecimalText {
      if (as_currency) return FromCurrency(*as_currency, decimals);
      if (as_double) return FromDouble(*as_double, decimals, format);
      if (as_int) {
        const uint64_t magnitude = *as_int < 0 ? ~static_cast<uint64_t>(*as_int) + 1 : static_cast<uint64_t>(*as_int);
        const std::string digits = std::to_string(magnitude);
        return RoundDigits(*as_int < 0, digits, static_cast<int>(digits.size()), decimals);
      }
      FormatError(format);
    };
    switch (type) {
      case 'd':
        if (!as_int) FormatError(format);
        text = IntegerText(*as_int, precision);
        break;
      case 'u': {
        if (!as_int) FormatError(format);
        // A negative value within the 32-bit range prints as a 32-bit unsigned number, so -1 gives
        // 4294967295; lower values wrap at 64 bits.
        uint64_t u = *as_int >= 0 ? static_cast<uint64_t>(*as_int)
                     : *as_int >= INT32_MIN ? static_cast<uint32_t>(*as_int)
                                            : static_cast<uint64_t>(*as_int);
        text = std::to_string(u);
        if (IntegerPrecision(precision) > static_cast<int>(text.size()))
          text.insert(0, precision - text.size(), '0');
        break;
      }
      case 'x': {
        if (!as_int) FormatError(format);
        // Follows the 32-bit rule of the unsigned directive: -1 gives FFFFFFFF, not sixteen F's.
        // Its precision has no upper cut-off, so zeros are added for values above 16 too.
        uint64_t u = *as_int >= INT32_MIN && *as_int < 0 ? static_cast<uint32_t>(*as_int)
                                                          : static_cast<uint64_t>(*as_int);
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(u));
        text = buffer;
        if (precision > static_cast<int>(text.size())) text.insert(0, precision - text.size(), '0');
        break;
      }
      case 'f':
      case 'n': {
        // Two decimals unless the pattern gives a precision, and at most 18 even when it asks for
        // more.
        const DecimalText d = decimal(precision < 0 ? 2 : std::min(precision, 18));
        text = (d.negative ? "-" : "") + Unsigned(d, type == 'n', s);
        break;
      }
      case 'm': {
        const DecimalText d = decimal(precision < 0 ? s.CurrencyDecimals : std::min(precision, 18));
        text = MoneyText(d, s);
        break;
      }
      case 'e': {
        double v;
        if (as_double) {
          v = *as_double;
        } else if (as_currency) {
          // The scientific and general forms work on a double, so a Currency is converted first
          // and prints no more than 15 significant digits.
          v = as_currency->ToDouble();
        } else if (as_int) {
          v = static_cast<double>(*as_int);
        } else {
          FormatError(format);
        }
        bool negative;
        std::string digits;
        int exponent;
        if (!money_detail::DoubleToDecimal(v, negative, digits, exponent)) FormatError(format);
        // With precision 3, 1234.5 keeps the digits "123" and prints as 1.23E+003.
        const int p = precision <= 0 || precision > 15 ? 15 : precision;
        text = Scientific(negative, digits, exponent, p, false, s);
        break;
      }
      case 'g': {
        if (as_currency) {
          text = General(as_currency->ToDouble(), precision, s, format);
        } else if (as_double) {
          text = General(*as_double, precision, s, format);
        } else if (as_int) {
          text = General(static_cast<double>(*as_int), precision, s, format);
        } else {
          FormatError(format);
        }
        break;
      }
      case 's':
        if (!as_text) FormatError(format);
        // Precision is an upper limit in characters here, so a multi-byte letter counts as one;
        // without it the whole text is used.
        text = precision >= 0 ? Utf8Left(*as_text, static_cast<std::size_t>(precision)) : *as_text;
        break;
      default:
        FormatError(format);
    }
    // Width is a minimum: longer text goes in whole. For strings, a width with an equal precision,
    // as in "%-41.41s", gives a column of fixed size.
    AppendPadded(out, text, width, left);
  }
  return out;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  return FormatDateTime(pattern, value, GlobalSettings());
}

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& s) {
  // The engine formats dates for its own text forms; the program's settings
  // are handed to it so both write dates alike.
  nuxtor::TLocaleSettings locale;
  // The two settings types are separate, so each field is copied by name; a field added to
  // TFormatSettings reaches the date formatter only if it is copied here too.
  locale.CurrencyString = s.CurrencyString;
  locale.CurrencyFormat = s.CurrencyFormat;
  locale.NegCurrFormat = s.NegCurrFormat;
  locale.ThousandSeparator = s.ThousandSeparator;
  locale.DecimalSeparator = s.DecimalSeparator;
  locale.CurrencyDecimals = s.CurrencyDecimals;
  locale.DateSeparator = s.DateSeparator;
  locale.ShortDateFormat = s.ShortDateFormat;
  locale.LongDateFormat = s.LongDateFormat;
  locale.TimeSeparator = s.TimeSeparator;
  locale.TimeAMString = s.TimeAMString;
  locale.TimePMString = s.TimePMString;
  locale.ShortTimeFormat = s.ShortTimeFormat;
  locale.LongTimeFormat = s.LongTimeFormat;
  locale.ShortMonthNames = s.ShortMonthNames;
  locale.LongMonthNames = s.LongMonthNames;
  locale.ShortDayNames = s.ShortDayNames;
  locale.LongDayNames = s.LongDayNames;
  std::string text;
  if (!nuxtor::TryFormatDateTime(pattern, value, locale, text)) {
    throw std::invalid_argument("Fecha fuera de rango");
  }
  return text;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string CurrToStr(Currency value) { return value.ToPlainString(GlobalSettings().DecimalSeparator); }

// Reads the global decimal separator, as CurrToStr does when writing, so text written under one
// setting has to be read back under the same one.
bool TryStrToCurr(std::string_view text, Currency& out) {
  return Currency::TryParse(text, out, GlobalSettings().DecimalSeparator);
}

Currency StrToCurr(std::string_view text) {
  Currency value;
  if (!TryStrToCurr(text, value)) throw std::invalid_argument("'" + std::string(text) + "' no es un monto válido");
  return value;
}

std::string FloatToStr(double value) { return General(value, 15, GlobalSettings(), "FloatToStr"); }

bool TryStrToFloat(std::string_view text, double& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars expects a point and takes no leading plus, whatever the locale, so the text is
  // rewritten first. With a comma as DecimalSeparator, "1,5" becomes "1.5", while a typed point is
  // refused.
  std::string plain;
  for (const char c : text) {
    if (c == GlobalSettings().DecimalSeparator) {
      plain.push_back('.');
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E') {
      plain.push_back(c);
    } else {
      return false;
    }
  }
  if (!plain.empty() && plain.front() == '+') plain.erase(0, 1);
  if (plain.empty()) return false;
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), out);
  // The whole text must be consumed, so "12-3" fails. In that case `out` has already received 12;
  // use it only when the answer is true.
  return result.ec == std::errc() && result.ptr == plain.data() + plain.size();
}

std::string DateToStr(TDateTime value) { return FormatDateTime(GlobalSettings().ShortDateFormat, value); }

std::string TimeToStr(TDateTime value) { return FormatDateTime(GlobalSettings().LongTimeFormat, value); }

bool TryStrToDate(std::string_view text, TDateTime& out) {
  const TFormatSettings& s = GlobalSettings();
  // Order of day, month and year as the short date format lists them.
  std::string order;
  // Takes each letter at its first appearance, in either case: "dd/MM/yyyy" gives "dmy" and
  // "yyyy-MM-dd" gives "ymd".
  for (const char c : s.ShortDateFormat) {
    const char l = static_cast<char>(c | 0x20);
    if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order.push_back(l);
  }
  // A format that lacks one of the three parts falls back to day, month, year.
  if (order.size() != 3) order = "dmy";
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int index = 0;
  for (const char c : text) {
    // Blanks are skipped before a part's first digit; after a digit they are refused, unless the
    // blank is the separator itself.
    if (c == ' ' && digits[index] == 0) continue;
    if (c == s.DateSeparator) {
      // Rejects an empty part and a third separator; returning at once also keeps index inside the
      // three-element arrays.
      if (digits[index] == 0 || ++index > 2) return false;
      continue;
    }
    if (c < '0' || c > '9' || digits[index] >= 4) return false;
    parts[index] = parts[index] * 10 + (c - '0');
    ++digits[index];
  }
  // Exactly two separators are needed. Earlier parts were checked when their separator was met, so
  // only the last can still be empty.
  if (index != 2 || digits[2] == 0) return false;
  int day = 0, month = 0, year = 0;
  for (int k = 0; k < 3; ++k) {
    if (order[k] == 'd') day = parts[k];
    if (order[k] == 'm') month = parts[k];
    if (order[k] == 'y') {
      year = parts[k];
      // The digits typed decide, not the value: "49" gives 2049, "50" gives 1950 and "5" gives
      // 2005, while "0050" stays year 50.
      if (digits[k] <= 2) year += year < 50 ? 2000 : 1900;
    }
  }
  // Day and month have not been range-checked here; that is left to the encoding, whose answer is
  // passed on.
  return TryEncodeDate(year, month, day, out);
}

TDateTime StrToDate(std::string_view text) {
  TDateTime value;
  if (!TryStrToDate(text, value)) throw std::invalid_argument("'" + std::string(text) + "' is not a valid date");
  return value;
}
