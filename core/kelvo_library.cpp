/*
 * Does the shared arithmetic on amounts and the shaping of texts for display and input. Ordinary
 * cuts go through TruncDecimalAllow, which picks the configured decimals and hands over to
 * CutToDecimals. The central bank routines instead bring their value to an integer scaled by 10^5
 * and let CentralBankRound finish, so binary fractions do not decide a rounding. Settings are read
 * again at each call, so a changed setting acts at once. Text lengths and cuts count characters
 * through Utf8Length and Utf8Left, while ProcessMascara and CriptClave index single bytes.
 */
#include "core/kelvo_library.h"
#include "core/tax_of_base.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "core/environment.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

// Indexed by the number of decimals to drop from a value scaled by 10^5: keeping 2 uses entry 3, a
// unit of 1000.
constexpr int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000};

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Strips blanks only; unlike IsBlank it does not treat tabs and line breaks as empty space.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Rounds X (a value scaled by 10^5) to `decimals` by the digit that follows
// them, halves away from zero, and returns it as a Currency; false when the
// result does not fit.
bool CentralBankRound(__int128 x, int decimals, Currency& out) {
  if (decimals < 0) decimals = 0;
  __int128 kept = x;
  if (decimals < 5) {
    const int64_t unit = kPowersOfTen[5 - decimals];
    const __int128 magnitude = x < 0 ? -x : x;
    // Only this one digit decides; the digits after it are ignored. For x = 1234567 (12.34567) and
    // 2 decimals the unit is 1000 and the digit is 12345 % 10 = 5, so 1234000 becomes 1235000,
    // which is 12.35.
    const int next_digit = static_cast<int>((magnitude / (unit / 10)) % 10);
    // Integer division cuts toward zero for both signs, so the step up must carry the sign of x to
    // move away from zero.
    kept = x / unit * unit;
    if (next_digit >= 5) kept += x < 0 ? -unit : unit;
  }
  // With 5 or more decimals nothing was cut above, and this step to the four decimals of Currency
  // is the only rounding.
  const __int128 scaled = money_detail::DivideRounded(kept, 10);  // 10^5 → 10^4
  if (scaled > INT64_MAX || scaled < INT64_MIN) return false;
  out = Currency::FromScaled(static_cast<int64_t>(scaled));
  return true;
}

// The double rounded half away from zero to five decimals, scaled by 10^5.
bool FiveDecimals(double amount, __int128& out) {
  bool negative;
  std::string digits;
  int exponent;
  if (!money_detail::DoubleToDecimal(amount, negative, digits, exponent)) return false;
  // The value is 0.digits × 10^exponent, so this many leading digits reach the fifth decimal.
  // 12.345678 has exponent 2 and keeps 7 digits, 1234567; the next digit, 8, makes it 1234568.
  const int keep = exponent + 5;
  __int128 x = 0;
  for (int i = 0; i < keep; ++i) {
    x = x * 10 + (i < static_cast<int>(digits.size()) ? digits[i] - '0' : 0);
    // Stops long before __int128 could overflow, and keeps the whole part small enough for the
    // uint64_t conversion in DelimitarBCV.
    if (x > static_cast<__int128>(INT64_MAX) * 1000) return false;
  }
  // With keep at 0 the first digit alone decides between 0 and 0.00001; below 0 the value is too
  // small to round up and stays 0.
  if (keep >= 0 && keep < static_cast<int>(digits.size()) && digits[keep] >= '5') ++x;
  out = negative ? -x : x;
  return true;
}

int64_t MillisecondsOfDay(TDateTime value) {
  int hour, minute, second, millisecond;
  DecodeTime(value, hour, minute, second, millisecond);
  return ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
}

// Works in whole milliseconds so that EvaluarHora compares integers. 12:30 with status 0 becomes
// 0:30 and 2:15 with status 1 becomes 14:15; hours from 13 on and other status values pass
// unchanged.
int64_t ConvertBound(TDateTime value, uint8_t status) {
  int64_t ms = MillisecondsOfDay(value);
  const int64_t hour = ms / 3600000;
  if (status == 0 && hour == 12) ms -= 12 * 3600000LL;
  if (status == 1 && hour >= 1 && hour <= 11) ms += 12 * 3600000LL;
  return ms;
}

}  // namespace

// --- Numbers ---

Currency TruncDecimalAllow(bool is_amount, Currency value, int decimals, bool round) {
  // A setting that is itself 0 reaches CutToDecimals as 0 and there means no decimals.
  if (decimals == 0) decimals = is_amount ? Settings().DecimalAllowMto : Settings().DecimalAllowCtd;
  return CutToDecimals(value, decimals, round);
}

// The 0 selects DecimalAllowMto. 10.05 at 16 % is 1.608, which becomes 1.61 when that setting is
// 2.
Currency TaxOfBase(Currency base, Currency rate) {
  return TruncDecimalAllow(true, Currency::MulDiv(base, rate, Currency::FromInteger(100)), 0, true);
}

bool CompareNumber(double n1, double n2, uint8_t operation) {
  if (operation == 0) return std::fabs(n1 - n2) <= 0.00001;
  // Written as a negation, not as "> 0.00001", so that a NaN, for which each comparison is false,
  // counts as different.
  if (operation == 1) return !(std::fabs(n1 - n2) <= 0.00001);
  // Must come before the range check, whose default branch would treat an unknown operation as 5.
  if (operation > 5) return true;
  // Values beyond the amount range cannot be amounts; compare them as given.
  if (!std::isfinite(n1) || !std::isfinite(n2) || std::fabs(n1) > 9e14 || std::fabs(n2) > 9e14) {
    switch (operation) {
      case 2: return n1 > n2;
      case 3: return n1 >= n2;
      case 4: return n1 < n2;
      default: return n1 <= n2;
    }
  }
  return CompareNumber(Currency::FromDouble(n1), Currency::FromDouble(n2), operation);
}

// Equality is exact while the order is taken after rounding. With two amount decimals 1.001 and
// 1.004 are not equal under operation 0, yet both >= and <= hold.
bool CompareNumber(Currency n1, Currency n2, uint8_t operation) {
  if (operation == 0) return n1 == n2;
  if (operation == 1) return n1 != n2;
  const Currency a = TruncDecimalAllow(true, n1, 0, true);
  const Currency b = TruncDecimalAllow(true, n2, 0, true);
  switch (operation) {
    case 2: return a > b;
    case 3: return a >= b;
    case 4: return a < b;
    case 5: return a <= b;
    default: return true;
  }
}

double DelimitarBCV(double amount, int decimals) {
  __int128 x;
  // An amount that cannot be scaled comes back as given, unlike RedondeoBancoCentraVzla, which
  // gives 0.
  if (!FiveDecimals(amount, x)) return amount;
  if (decimals < 0) decimals = 0;
  // Dividing and multiplying back cuts toward zero: 1.239 with 2 decimals goes from 123900 to
  // 123000, so 1.23.
  if (decimals < 5) x = x / kPowersOfTen[5 - decimals] * kPowersOfTen[5 - decimals];
  // Back through text so the double is the one nearest the decimal value.
  const bool negative = x < 0;
  const auto magnitude = static_cast<unsigned __int128>(negative ? -x : x);
  // Adding 100000 and dropping the first character keeps the leading zeros of the decimals: a
  // remainder of 50 gives "100050" and then "00050".
  const std::string text = (negative ? "-" : "") + std::to_string(static_cast<uint64_t>(magnitude / 100000)) + "." +
                           std::to_string(100000 + static_cast<uint64_t>(magnitude % 100000)).substr(1);
  double result = 0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

Currency RedondeoBancoCentraVzla(double amount, int decimals) {
  __int128 x;
  Currency result;
  if (!FiveDecimals(amount, x) || !CentralBankRound(x, decimals, result)) return Currency();
  return result;
}

Currency RedondeoBancoCentraVzla(Currency amount, int decimals) {
  Currency result;
  // A Currency is scaled by 10^4, so one factor of 10 gives the 10^5 scale and FiveDecimals is not
  // needed.
  if (!CentralBankRound(static_cast<__int128>(amount.Scaled()) * 10, decimals, result)) return Currency();
  return result;
}

// Divides in integers, taking the factor by its decimal digits, so the quotient does not inherit
// the error of a double division.
Currency ConversionBancoCentraVzla(double factor, Currency amount) {
  bool negative;
  std::string digits;
  int exponent;
  if (factor == 0 || !money_detail::DoubleToDecimal(factor, negative, digits, exponent)) return Currency();
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // factor = F × 10^(exponent − length); amount = A / 10^4; the quotient
  // scaled by 10^5 is A × 10^(length − exponent + 1) / F.
  __int128 f = 0;
  for (const char d : digits) f = f * 10 + (d - '0');
  if (negative) f = -f;
  // For a factor of 2.5 the digits are 25 and the exponent 1, so k = 2. An amount of 10 is A =
  // 100000, and 10000000 / 25 = 400000, which is 4.00000. A negative k, as for a factor of 1000,
  // scales the denominator instead.
  const int k = static_cast<int>(digits.size()) - exponent + 1;
  // A numerator too large to scale cannot be held; a denominator too large
  // leaves the quotient far below the last decimal. Both give 0.
  const auto times_ten = [](__int128& value) {
    // Checked before multiplying, since overflow of a signed __int128 is undefined.
    constexpr __int128 kLimit = static_cast<__int128>(INT64_MAX) * 1000000000000000000LL / 10;
    if (value > kLimit || value < -kLimit) return false;
    value *= 10;
    return true;
  };
  __int128 numerator = amount.Scaled();
  __int128 denominator = f;
  for (int i = 0; i < k; ++i)
    if (!times_ten(numerator)) return Currency();
  for (int i = 0; i > k; --i)
    if (!times_ten(denominator)) return Currency();
  Currency result;
  // The quotient is first rounded to five decimals, then to two by its third decimal alone.
  if (!CentralBankRound(money_detail::DivideRounded(numerator, denominator), 2, result)) return Currency();
  return result;
}

double GetFactorReconversion(double value) {
  return Settings().FactorReconversion > 0 ? Settings().FactorReconversion : value;
}

double DivCero(double n1, double n2) { return n2 == 0 ? 0 : n1 / n2; }

Currency DivCero(Currency n1, Currency n2) { return n2 == Currency() ? Currency() : n1 / n2; }

double NoNegative(double value, double minimum) { return value < minimum ? minimum : value; }

double NoZero(double value, double default_value) { return value == 0 ? default_value : value; }

Currency NoZero(Currency value, Currency default_value) { return value == Currency() ? default_value : value; }

// With cost 80 and margin 20, kind 0 gives 100 under calculation 0 (margin on the price) and 96
// under calculation 1 (margin on the cost). Kind 1 for cost 80 and price 100 gives 20 or 25. Kind
// 2 for price 100 and margin 20 gives 80 or 83.3333.
Currency GetEsquemaUtilidad(uint8_t kind, Currency cost, Currency price, Currency margin) {
  const int32_t calculation = Settings().TipoCalculoUtilidad;
  const Currency hundred = Currency::FromInteger(100);
  const Currency zero;
  if (calculation != 0 && calculation != 1) return zero;
  switch (kind) {
    case 0:
      // A margin of 100 % or more of the price has no price (a negative one
      // beyond 100).
      if (calculation == 0) return margin >= hundred ? zero : Currency::MulDiv(cost, hundred, hundred - margin);
      return cost + Currency::MulDiv(cost, margin, hundred);
    case 1: {
      if (price == zero && cost == zero) return zero;
      Currency result;
      if (calculation == 0) {
        result = price == zero ? hundred : Currency::MulDiv(price - cost, hundred, price);
      } else {
        result = cost == zero ? -hundred : Currency::MulDiv(price - cost, hundred, cost);
      }
      // Passing through TruncDecimalAllow means a UtilidadDecimal of 0 selects DecimalAllowMto,
      // not a whole number.
      return TruncDecimalAllow(true, result, Settings().UtilidadDecimal, true);
    }
    case 2:
      if (calculation == 0) return price - Currency::MulDiv(price, margin, hundred);
      // A margin of −100 would make the divisor zero.
      return margin + hundred == zero ? zero : Currency::MulDiv(price, hundred, margin + hundred);
    default:
      return zero;
  }
}

// MtoIva1 is a rate or a fixed amount, depending on PorcentImpuesto1. As a rate of 16 it turns 116
// into 100; as an amount it is simply subtracted. Without Impuesto1 the amount is its own base.
Currency ApplyBaseImponible(Currency amount) {
  const TKelvoSettings& settings = Settings();
  if (!settings.Impuesto1) return amount;
  if (settings.PorcentImpuesto1) {
    const Currency divisor = Currency::FromInteger(100) + settings.MtoIva1;
    if (divisor == Currency()) return amount;
    return Currency::MulDiv(amount, Currency::FromInteger(100), divisor);
  }
  return amount - settings.MtoIva1;
}

int32_t RandomAllow(int32_t base, int32_t maximum) {
  // Widened to 64 bits first, since base + 1, maximum − 1 and the span can each leave the int32_t
  // range.
  const int64_t lowest = static_cast<int64_t>(base) + 1;
  const int64_t highest = static_cast<int64_t>(maximum) - 1;
  if (lowest > highest) {
    throw std::invalid_argument("RandomAllow: no hay un número entero entre " + std::to_string(base) + " y " +
                                std::to_string(maximum));
  }
  const int64_t span = highest - lowest + 1;
  if (span > INT32_MAX) {  // the source draws below 2^31; combine two draws
    const int64_t high = Random(static_cast<int32_t>((span >> 16) + 1));
    // The two draws form a number that can reach past the span, for the upper part is drawn up to
    // and including span >> 16; the remainder brings it back inside.
    const int64_t value = (high << 16 | Random(1 << 16)) % span;
    return static_cast<int32_t>(lowest + value);
  }
  // Relies on Random(n) giving 0 to n − 1: for base 0 and maximum 10 the span is 9 and the results
  // run from 1 to 9.
  return static_cast<int32_t>(lowest + Random(static_cast<int32_t>(span)));
}

// Shows the message itself, so a caller only has to stop when the result is false.
bool VerifySimulacion() {
  if (!Settings().SimulandoBsF) return true;
  MessageDlg("Proceso de simulación activado, operación no disponible.", mtConfirmation, mbOK);
  return false;
}

// --- Texts ---

std::string SinAmpersand(std::string_view text, bool upper, char character) {
  std::string out(text);
  if (const auto at = out.find(character); at != std::string::npos) out.erase(at, 1);
  if (upper) out = AnsiUpperCase(out);
  return out + " ";
}

std::string SinPuntos(std::string_view text) {
  if (!text.empty() && text.back() == ':') text.remove_suffix(1);
  return std::string(text);
}

std::string SinAsterisco(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '*') out.push_back(c);
  }
  return AnsiUpperCase(out);
}

std::string SinAcento(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  static constexpr std::pair<std::string_view, char> kAccents[] = {
      {"á", 'a'}, {"é", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ú", 'u'}};
  while (pos < text.size()) {
    bool replaced = false;
    for (const auto& [accented, plain] : kAccents) {
      if (text.substr(pos, accented.size()) == accented) {
        out.push_back(plain);
        pos += accented.size();
        replaced = true;
        break;
      }
    }
    // Bytes outside the table are copied one at a time in order, so other multi-byte characters
    // such as ñ come through whole.
    if (!replaced) out.push_back(text[pos++]);
  }
  return out;
}

std::string TrimI(std::string_view text, bool inside, char character) {
  std::string out(Trimmed(text));
  if (inside) {
    std::string kept;
    for (const char c : out) {
      // Passing '\0' turns the character filter off; inner blanks are removed either way.
      if (c == ' ' || (character != '\0' && c == character)) continue;
      kept.push_back(c);
    }
    out = kept;
  }
  return out;
}

std::string Right(std::string_view text, int n) {
  const auto length = static_cast<int>(Utf8Length(text));
  if (n >= length) return std::string(text);
  if (n <= 0) return "";
  // Counts in characters but cuts in bytes: the size of the left part is where the result starts.
  // "año" with n = 2 has the left part "a", so the result starts at byte 1 and is "ño".
  const std::string left = Utf8Left(text, static_cast<std::size_t>(length - n));
  return std::string(text.substr(left.size()));
}

std::string Fill(char character, int n) {
  if (n <= 0) return "";
  return std::string(static_cast<std::size_t>(n > 255 ? 255 : n), character);
}

std::string FormSt(std::string_view text, int n) {
  if (n >= 256 || n < 1) return "";
  std::string out = Utf8Left(text, static_cast<std::size_t>(n));
  const auto length = static_cast<int>(Utf8Length(out));
  // Padding is counted in characters, so with accented letters the result has more than n bytes.
  out.append(static_cast<std::size_t>(n - length), ' ');
  return out;
}

std::string ControlCaption(std::string_view text, int length) {
  if (static_cast<int>(Utf8Length(text)) <= length) return std::string(text);
  // "Inventario" with length 8 keeps 5 characters and becomes "Inven...". With a length of 3 or
  // less only the dots remain.
  const int keep = length - 3;
  return Utf8Left(text, static_cast<std::size_t>(keep > 0 ? keep : 0)) + "...";
}

std::string DefaultNombre(std::string_view default_text, std::string_view text) {
  // Blank includes tabs and line breaks; a text that is not blank is returned untrimmed.
  return IsBlank(text) ? std::string(default_text) : std::string(text);
}

std::string PrimeroNoEmpty(std::string_view first, std::string_view second) {
  return IsBlank(first) ? std::string(second) : std::string(first);
}

std::string AgregarSufijo(std::string_view suffix, bool add) { return add ? std::string(suffix) : std::string(); }

std::string BooleanString(bool flag) { return flag ? "True" : "False"; }

// In "a;b;c" position 2 starts after the first separator and gives "b"; position 5 runs out of
// separators and stays on "c". A position below 1 gives the first field, and two separators in a
// row enclose an empty field.
std::string GetStringSeparador(int position, std::string_view text, char separator) {
  std::size_t start = 0;
  for (int field = 1; field < position; ++field) {
    const std::size_t next = text.find(separator, start);
    if (next == std::string_view::npos) break;
    start = next + 1;
  }
  const std::size_t end = text.find(separator, start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string EliminarCeros(bool, int, std::string_view number) { return std::string(number); }

bool RUC_Valido(int, std::string_view, std::string_view) { return true; }

std::string PictureMaskCombo() { return ""; }

int32_t GetPallete(int32_t colour) { return colour; }

// The order of the steps matters: symbol and percent sign go first, then outer blanks, then
// separators, and the negative sign is settled last on what remains.
std::string Convert_Mask(std::string_view text, uint8_t init) {
  const TFormatSettings& format = FormatSettings();
  std::string out(text);
  // Other values of init leave an empty input empty.
  if (IsBlank(out) && (init == 1 || init == 2)) out = "0";
  if (!format.CurrencyString.empty()) {
    if (const auto at = out.find(format.CurrencyString); at != std::string::npos) {
      out.erase(at, format.CurrencyString.size());
    }
  }
  if (const auto at = out.find('%'); at != std::string::npos) out.erase(at, 1);
  // Removing a currency symbol can leave a blank at the edge. It must go before the next loop,
  // which would turn it into a digit: "$ 25" would end as "025".
  out = std::string(Trimmed(out));
  for (char& c : out) {
    // Blanks still here lie between other characters and count as zeros, so "1 5" reads 105.
    if (c == ' ') c = '0';
  }
  std::string plain;
  for (const char c : out) {
    if (c != format.ThousandSeparator) plain.push_back(c);
  }
  out = plain;
  switch (format.NegCurrFormat) {
    case 0:
    case 4:
    case 14:
    case 15:
      // These formats show a negative in parentheses: "(25.00)" becomes "-25.00".
      if (out.find('(') != std::string::npos) {
        std::string digits;
        for (const char c : out) {
          if (c != '(' && c != ')') digits.push_back(c);
        }
        out = "-" + digits;
      }
      break;
    case 12:
      if (out.find('-', 1) != std::string::npos) out = std::string(Trimmed(std::string_view(out).substr(1)));
      break;
    case 5:
    case 8:
    case 9:
      break;
    default:
      if (format.NegCurrFormat >= 16) break;
      // Moves the first minus sign to the front: "25-" becomes "-25".
      if (const auto at = out.find('-'); at != std::string::npos) {
        out.erase(at, 1);
        out.insert(out.begin(), '-');
      }
      break;
  }
  return out;
}

std::string ProcessMascara(std::string_view account, bool consolidating) {
  const std::string& mask = Settings().CONTABFORMATO;
  std::string out(account);
  if (!consolidating || mask.empty()) return out;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    // Each insertion shifts the rest right, so i stays aligned with both mask and output: "12345"
    // under "9.99.99" becomes "1.2345" and then "1.23.45". The size check keeps a short account
    // from getting a separator at its end.
    if (mask[i] != '9' && i < out.size()) out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), mask[i]);
  }
  return out;
}

std::string CriptClave(int sign, std::string_view bytes, double key) {
  if (bytes.size() > 255) bytes = bytes.substr(0, 255);
  const double whole = std::trunc(std::fabs(key));
  // The key's sign and fraction are dropped. The range check protects the cast, which is undefined
  // for values uint64_t cannot hold. The text has at least one digit, so the doubling below ends.
  std::string digits = std::isfinite(whole) && whole < 1e18 ? std::to_string(static_cast<uint64_t>(whole)) : "0";
  while (digits.size() < bytes.size()) digits += digits;
  std::string out(bytes);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The key's digits repeat along the text: key 123 turns "ABCDE" into "BDFEG". In C++ the
    // remainder keeps the sign of the dividend, so a byte 0 shifted by −3 gives −3, and adding 256
    // makes it 253.
    const int shifted = (static_cast<unsigned char>(out[i]) + sign * (digits[i] - '0')) % 256;
    out[i] = static_cast<char>(shifted < 0 ? shifted + 256 : shifted);
  }
  return out;
}

// --- Other ---

int32_t MathUsersTransaccion(TOpInventario kind) {
  // The indexes skip 3, so they cannot be derived by counting the cases.
  switch (kind) {
    case _Cargos: return 1;
    case _Descargos: return 2;
    case _Presupuestos: return 4;
    case _Ventas: return 5;
    case _DevVentas: return 6;
    case _NEntregaClientes: return 7;
    case _Pedidos: return 8;
    case _Apartados: return 9;
    case _OrdenCompra: return 10;
    case _Compras: return 11;
    case _DevCompras: return 12;
    case _NEntregaCompras: return 13;
    case _OrdenServicio: return 14;
    default: return 0;
  }
}

std::string GetFieldBancos(uint8_t index) {
  // The position in this table is the index callers pass, so reordering it changes which field
  // they get: index 4 is FX_SALDO.
  static constexpr const char* kFields[] = {"FX_COSTOINICIALINV", "FX_SALDOADELANTOEXT", "FX_SALDOADELANTO",
                                            "FX_SALDOMONEDAEXT",  "FX_SALDO",            "FX_EXISTENCIA",
                                            "FX_ULTIMOCORTE"};
  return index < std::size(kFields) ? kFields[index] : "";
}

bool ImagenesExternas() {
  const TKelvoSettings& settings = Settings();
  // The parts are joined as they stand, so the settings must bring their own path separators.
  return DirectoryExists(settings.DATABASEPATH + settings.DATAPATH + settings.FOTOSPATH);
}

// A start of 8:00 with status 0 and an end of 5:00 with status 1 cover 8:00 to 17:00. Both bounds
// belong to the same day, so a start later than the end after conversion matches no time.
bool EvaluarHora(TDateTime start, TDateTime end, uint8_t start_status, uint8_t end_status) {
  const int64_t now = MillisecondsOfDay(Time());
  return ConvertBound(start, start_status) <= now && now <= ConvertBound(end, end_status);
}
