/*
 * Converts doubles and text to amounts held as 64-bit counts of ten-thousandths, writes them back
 * as text, and does the products and quotients that need rounding. Those are worked out in 128
 * bits, where the product of two amounts always fits, and Checked then narrows the result or
 * raises the range error. Text output rounds the amount first and only then splits it into digits.
 */
#include "engine/storage/currency.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "engine/storage/rounding.h"

namespace nuxtor {

namespace {

constexpr int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000};
// Scaled values below this have at most 15 significant digits.
constexpr long long kMaxExactScaled = 1'000'000'000'000'000;

int64_t Checked(__int128 value) {
  if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min()) {
    money_detail::ThrowOutOfRange();
  }
  return static_cast<int64_t>(value);
}

int ClampDecimals(int decimals) { return decimals < 0 ? 0 : decimals; }

}  // namespace

namespace money_detail {

void ThrowOutOfRange() { throw std::overflow_error("Currency: valor fuera de rango"); }

__int128 DivideRounded(__int128 numerator, __int128 denominator) {
  __int128 quotient = numerator / denominator;
  __int128 remainder = numerator % denominator;
  if (remainder < 0) remainder = -remainder;
  const __int128 divisor = denominator < 0 ? -denominator : denominator;
  // Division truncated towards zero, so a remainder of half or more moves the quotient one step
  // outwards. The direction comes from the operands because a quotient of 0 has lost its sign: -1
  // ÷ 2 gives 0, then -1.
  if (remainder * 2 >= divisor) quotient += ((numerator < 0) != (denominator < 0)) ? -1 : 1;
  return quotient;
}

bool DoubleToDecimal(double value, bool& negative, std::string& digits, int& exponent) {
  if (!std::isfinite(value)) return false;
  negative = std::signbit(value) && value != 0.0;
  char buffer[40];
  // d.dddddddddddddde±x: 15 significant digits, correctly rounded as printf
  // would (to_chars promises printf's digits, without its locale and cost).
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(value), std::chars_format::scientific, 14);
  if (written.ec != std::errc()) return false;
  *written.ptr = '\0';
  digits.clear();
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  }
  // Scientific form has one digit before the point and 0.digits has none, hence the + 1: 12.5
  // prints with e+01 and gives exponent 2.
  exponent = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;
  return true;
}

}  // namespace money_detail

Currency Currency::FromDouble(double value) {
  // Most doubles read here are amounts written from a Currency: the nearest
  // double to a four-decimal value of at most 15 significant digits. Such a
  // double prints back to 15 digits as that very value, so the decimal
  // reading below would give the same amount; it is taken without printing.
  if (std::fabs(value) < 1e11) {
    // The 1e11 bound keeps the product within llround's range; NaN fails that test and reaches the
    // finite check below. Dividing back must give the very same double, so 1.00005 is left to the
    // decimal reading.
    const long long candidate = std::llround(value * static_cast<double>(kScale));
    if (candidate > -kMaxExactScaled && candidate < kMaxExactScaled &&
        static_cast<double>(candidate) / static_cast<double>(kScale) == value)
      return FromScaled(candidate);
  }
  bool negative;
  std::string digits;
  int exponent;
  if (!money_detail::DoubleToDecimal(value, negative, digits, exponent)) {
    throw std::overflow_error("Currency: valor no finito");
  }
  // value = 0.digits × 10^exponent; the scaled value keeps exponent + 4
  // digits before the point, rounding on the next one.
  const int keep = exponent + kDecimals;
  // For 1.00005 the digits are 100005 and zeros with exponent 1, so keep is 5: 10000 is taken, the
  // next digit 5 rounds it up, and the amount is 1.0001.
  __int128 scaled = 0;
  for (int i = 0; i < keep && i < static_cast<int>(digits.size()); ++i) {
    scaled = scaled * 10 + (digits[i] - '0');
    if (scaled > std::numeric_limits<int64_t>::max()) throw std::overflow_error("Currency: valor fuera de rango");
  }
  for (int i = static_cast<int>(digits.size()); i < keep; ++i) {
    scaled *= 10;
    // Tested at each step, since an exponent near 300 would overflow even 128 bits before a final
    // check.
    if (scaled > std::numeric_limits<int64_t>::max()) throw std::overflow_error("Currency: valor fuera de rango");
  }
  if (keep >= 0 && keep < static_cast<int>(digits.size()) && digits[keep] >= '5') scaled += 1;
  return FromScaled(Checked(negative ? -scaled : scaled));
}

bool Currency::TryParse(std::string_view text, Currency& out, char decimal_separator) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  __int128 scaled = 0;
  int decimals = -1;  // -1 while reading the whole part
  bool any_digit = false;
  bool round_up = false;
  for (const char c : text) {
    if (c == decimal_separator && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    any_digit = true;
    if (decimals >= kDecimals) {
      // Only the fifth decimal decides the rounding; later ones are still checked to be digits.
      if (decimals == kDecimals) round_up = c >= '5';
      ++decimals;
      continue;
    }
    scaled = scaled * 10 + (c - '0');
    if (decimals >= 0) ++decimals;
    // A loose limit that keeps long input from overflowing 128 bits. The exact range test waits
    // until padding, rounding and sign are applied, so the lowest negative amount still parses.
    if (scaled > static_cast<__int128>(std::numeric_limits<int64_t>::max()) * 10) return false;
  }
  if (!any_digit) return false;
  for (int d = decimals < 0 ? 0 : decimals; d < kDecimals; ++d) scaled *= 10;
  if (round_up) scaled += 1;
  if (negative) scaled = -scaled;
  if (scaled > std::numeric_limits<int64_t>::max() || scaled < std::numeric_limits<int64_t>::min()) return false;
  out = FromScaled(static_cast<int64_t>(scaled));
  return true;
}

Currency Currency::Parse(std::string_view text) {
  Currency c;
  if (!TryParse(text, c)) throw std::invalid_argument("Currency: '" + std::string(text) + "' no es un monto válido");
  return c;
}

std::string Currency::ToPlainString(char decimal_separator) const {
  // With all four decimals present, zero removal stops at the separator: 100.0000 becomes 100 and
  // keeps its whole zeros.
  std::string text = ToFixedString(kDecimals, decimal_separator);
  while (text.back() == '0') text.pop_back();
  if (text.back() == decimal_separator) text.pop_back();
  return text;
}

std::string Currency::ToFixedString(int decimals, char decimal_separator) const {
  decimals = ClampDecimals(decimals > kDecimals ? kDecimals : decimals);
  const Currency rounded = RoundTo(decimals);
  // The sign comes from the rounded value, so an amount rounded to zero shows no minus. Widening
  // before negating covers the lowest 64-bit value, whose opposite does not fit.
  unsigned __int128 magnitude =
      rounded.scaled_ < 0 ? static_cast<unsigned __int128>(-static_cast<__int128>(rounded.scaled_)) : rounded.scaled_;
  const auto whole = static_cast<uint64_t>(magnitude / kScale);
  const auto fraction = static_cast<uint64_t>(magnitude % kScale) / kPowersOfTen[kDecimals - decimals];
  std::string text = rounded.scaled_ < 0 ? "-" : "";
  text += std::to_string(whole);
  if (decimals > 0) {
    std::string fraction_text = std::to_string(fraction);
    text += decimal_separator;
    // Puts back leading zeros: 12.05 at two decimals has fraction 500 / 100 = 5, padded to 05.
    text.append(static_cast<std::size_t>(decimals) - fraction_text.size(), '0');
    text += fraction_text;
  }
  return text;
}

// Rounding and truncation are the engine's, so amounts round alike in tables
// and in the program.
Currency Currency::RoundTo(int decimals) const { return FromScaled(RoundCurr(scaled_, ClampDecimals(decimals))); }

Currency Currency::TruncTo(int decimals) const {
  return FromScaled(nuxtor::TruncateCurr(scaled_, ClampDecimals(decimals)));
}

// Rounds once, where a * b / c rounds twice: 0.01 × 0.001 ÷ 0.01 is 100 × 10 / 100 = 10, or 0.001,
// while a * b alone already rounds to 0.
Currency Currency::MulDiv(Currency a, Currency b, Currency c) {
  if (c.scaled_ == 0) throw std::domain_error("Currency: división por cero");
  // (a/s)(b/s)/(c/s) = ab/(cs) units, i.e. ab/c scaled.
  return FromScaled(Checked(money_detail::DivideRounded(static_cast<__int128>(a.scaled_) * b.scaled_, c.scaled_)));
}

Currency operator*(Currency a, Currency b) {
  return Currency::FromScaled(
      Checked(money_detail::DivideRounded(static_cast<__int128>(a.scaled_) * b.scaled_, Currency::kScale)));
}

Currency operator/(Currency a, Currency b) {
  if (b.scaled_ == 0) throw std::domain_error("Currency: división por cero");
  // The scales cancel in a plain quotient, so the numerator is scaled first: 2 ÷ 3 is 20000 ×
  // 10000 / 30000, rounded to 6667, or 0.6667.
  return Currency::FromScaled(
      Checked(money_detail::DivideRounded(static_cast<__int128>(a.scaled_) * Currency::kScale, b.scaled_)));
}

}  // namespace nuxtor
