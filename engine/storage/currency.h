// Currency: the one amount type of the engine and the application, a 64-bit
// integer holding the value times 10,000 (four decimals), the same
// representation the tables store. Business arithmetic stays in this type;
// doubles enter only through FromDouble, which reads the double as the
// decimal a person typed.
//
// Guarantees:
//  - +, -, * and / never wrap: a result outside the 64-bit range raises
//    std::overflow_error; division by zero raises std::domain_error.
//  - Every rounding done here is half away from zero on the decimal value.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuxtor {

class Currency {
 public:
  static constexpr int64_t kScale = 10000;
  static constexpr int kDecimals = 4;

  constexpr Currency() = default;

  // The value whose scaled (times 10,000) integer is `scaled`.
  static constexpr Currency FromScaled(int64_t scaled) {
    Currency c;
    c.scaled_ = scaled;
    return c;
  }
  // A whole number of units. Raises std::overflow_error when out of range.
  static Currency FromInteger(int64_t units);
  // The double read to 15 significant digits, then rounded half away from
  // zero to four decimals. Raises std::overflow_error when out of range or
  // not finite.
  static Currency FromDouble(double value);
  // Plain decimal text: optional sign, digits, optional `decimal_separator`
  // and digits (more than four decimals are rounded half away from zero);
  // surrounding blanks are ignored. Returns false on anything else.
  static bool TryParse(std::string_view text, Currency& out, char decimal_separator = '.');
  // As TryParse with '.', raising std::invalid_argument on bad text.
  static Currency Parse(std::string_view text);

  constexpr int64_t Scaled() const { return scaled_; }
  double ToDouble() const { return static_cast<double>(scaled_) / kScale; }
  // Plain digits with at most four decimals and no trailing zeros ("12.5",
  // "-3", "0.0001"); the decimal separator is `decimal_separator`.
  std::string ToPlainString(char decimal_separator = '.') const;
  // Exactly `decimals` decimals (0..4), rounded half away from zero.
  std::string ToFixedString(int decimals, char decimal_separator = '.') const;

  // Rounded half away from zero / truncated towards zero to `decimals`
  // (values of 4 and above leave the amount unchanged; below 0 count as 0).
  Currency RoundTo(int decimals) const;
  Currency TruncTo(int decimals) const;

  // a × b ÷ c computed exactly and rounded half away from zero to four
  // decimals. Raises std::domain_error when c is zero.
  static Currency MulDiv(Currency a, Currency b, Currency c);

  constexpr auto operator<=>(const Currency&) const = default;

  // Sums, differences and products by a whole number are a few instructions
  // and run in every price line's loop: defined inline below.
  Currency operator-() const;
  Currency& operator+=(Currency other);
  Currency& operator-=(Currency other);
  friend Currency operator+(Currency a, Currency b) { return a += b; }
  friend Currency operator-(Currency a, Currency b) { return a -= b; }
  // Products and quotients rounded half away from zero to four decimals.
  friend Currency operator*(Currency a, Currency b);
  friend Currency operator/(Currency a, Currency b);
  friend Currency operator*(Currency a, int64_t factor);
  friend Currency operator*(int64_t factor, Currency a) { return a * factor; }

 private:
  int64_t scaled_ = 0;
};

// A literal-like shorthand for code and tests: Curr("12.34").
inline Currency Curr(std::string_view text) { return Currency::Parse(text); }

namespace money_detail {
// Raises std::overflow_error for a result past the Currency range; out of
// line, so the inline operations keep only their overflow test.
[[noreturn]] void ThrowOutOfRange();
// Rounds the exact quotient numerator ÷ denominator half away from zero.
// REQUIRES: denominator != 0.
__int128 DivideRounded(__int128 numerator, __int128 denominator);
// Writes a double as decimal digits with 15 significant digits: `digits`
// holds the significant digits without sign or point, and the value is
// sign × 0.digits × 10^exponent. Returns false for NaN or infinity.
bool DoubleToDecimal(double value, bool& negative, std::string& digits, int& exponent);
}  // namespace money_detail

// The operations themselves: on overflow the amount is left as it was.
inline Currency Currency::FromInteger(int64_t units) {
  int64_t scaled;
  if (__builtin_mul_overflow(units, kScale, &scaled)) money_detail::ThrowOutOfRange();
  return FromScaled(scaled);
}

inline Currency Currency::operator-() const {
  int64_t negated;
  if (__builtin_sub_overflow(int64_t{0}, scaled_, &negated)) money_detail::ThrowOutOfRange();
  return FromScaled(negated);
}

inline Currency& Currency::operator+=(Currency other) {
  int64_t sum;
  if (__builtin_add_overflow(scaled_, other.scaled_, &sum)) money_detail::ThrowOutOfRange();
  scaled_ = sum;
  return *this;
}

inline Currency& Currency::operator-=(Currency other) {
  int64_t difference;
  if (__builtin_sub_overflow(scaled_, other.scaled_, &difference)) money_detail::ThrowOutOfRange();
  scaled_ = difference;
  return *this;
}

inline Currency operator*(Currency a, int64_t factor) {
  int64_t product;
  if (__builtin_mul_overflow(a.scaled_, factor, &product)) money_detail::ThrowOutOfRange();
  return Currency::FromScaled(product);
}

}  // namespace nuxtor
