/*
 * Evaluates a short arithmetic or date expression and returns the answer as text, or empty text on
 * any error. Evaluate strips the "@" marker and runs Parser, a recursive descent over the text
 * that computes while it reads: Sum calls Product, Product calls Unary, Unary calls Primary, which
 * returns to Sum for parentheses. Intermediate results are Value objects, exact 128-bit fractions
 * or day numbers, and rounding happens only in WriteNumber. Failures at any depth throw EvalError,
 * which Evaluate catches.
 */
#include "printing/formula_evaluator.h"

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <numeric>
#include <optional>

#include "core/pascal_format.h"
#include "engine/storage/date_time_parts.h"

namespace formula_evaluator_internal {

using Int = __int128;

struct EvalError {};

Int Abs(Int v) { return v < 0 ? -v : v; }

// Gcd(0, d) is d, so Value::Of turns any zero into 0/1. For 12 and 8 the remainders are 4 and then
// 0, giving 4.
Int Gcd(Int a, Int b) {
  a = Abs(a);
  b = Abs(b);
  while (b != 0) {
    const Int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Throws on overflow instead of wrapping. The products are checked before Value::Of reduces them,
// so the limit applies to the unreduced numbers.
Int Mul(Int a, Int b) {
  Int r;
  if (__builtin_mul_overflow(a, b, &r)) throw EvalError{};
  return r;
}

Int Add(Int a, Int b) {
  Int r;
  if (__builtin_add_overflow(a, b, &r)) throw EvalError{};
  return r;
}

// An exact fraction, kept reduced with a positive denominator; or a date,
// as a day number.
struct Value {
  Int num = 0;
  Int den = 1;
  bool date = false;

  // The sign moves to the numerator before reducing: 6/-4 becomes -6/4 and then -3/2. Whole and
  // WriteNumber depend on this form.
  static Value Of(Int n, Int d) {
    if (d == 0) throw EvalError{};
    if (d < 0) {
      n = -n;
      d = -d;
    }
    const Int g = Gcd(n, d);
    if (g > 1) {
      n /= g;
      d /= g;
    }
    return {n, d, false};
  }
  bool Whole() const { return den == 1; }
};

Value Plus(const Value& a, const Value& b) {
  return Value::Of(Add(Mul(a.num, b.den), Mul(b.num, a.den)), Mul(a.den, b.den));
}
Value Negate(const Value& a) { return {-a.num, a.den, a.date}; }

// The month is checked before DaysInMonth is called with it.
bool ValidDate(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= nuxtor::DaysInMonth(y, m);
}

class Parser {
 public:
  Parser(std::string_view text, bool dates) : text_(text), dates_(dates) {}

  // Text left after a complete sum is an error, so "2 3" is not read as 2.
  Value Parse() {
    Value v = Sum();
    Skip();
    if (pos_ != text_.size()) throw EvalError{};
    return v;
  }

 private:
  void Skip() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  // Skips blanks even when the character does not match, so the next attempt starts at the item
  // itself.
  bool Eat(char c) {
    Skip();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Folds from left to right: 10-3-2 is 7-2 = 5.
  Value Sum() {
    Value v = Product();
    for (;;) {
      if (Eat('+')) {
        const Value r = Product();
        if (v.date && r.date) throw EvalError{};
        if (v.date || r.date) v = ShiftDate(v.date ? v : r, v.date ? r : v, 1);
        else v = Plus(v, r);
      } else if (Eat('-')) {
        const Value r = Product();
        // Day numbers have denominator 1, so the numerators subtract directly: 01/03/2024 minus
        // 28/02/2024 is 2.
        if (v.date && r.date) v = Value::Of(v.num - r.num, 1);
        else if (v.date) v = ShiftDate(v, r, -1);
        else if (r.date) throw EvalError{};
        else v = Plus(v, Negate(r));
      } else {
        return v;
      }
    }
  }

  static Value ShiftDate(const Value& date, const Value& days, int sign) {
    if (!days.Whole()) throw EvalError{};
    const Int day = date.num + sign * days.num;
    int32_t y, m, d;
    // Bounds the day before it is narrowed for the calendar call; ValidDate then refuses years
    // outside 1 to 9999, such as 31/12/9999 plus 1.
    if (Abs(day) > 4000000) throw EvalError{};
    nuxtor::CivilFromDays(static_cast<int64_t>(day), y, m, d);
    if (!ValidDate(y, m, d)) throw EvalError{};
    return {day, 1, true};
  }

  Value Product() {
    Value v = Unary();
    for (;;) {
      if (Eat('*')) {
        const Value r = Unary();
        if (v.date || r.date) throw EvalError{};
        v = Value::Of(Mul(v.num, r.num), Mul(v.den, r.den));
      } else if (Eat('/')) {
        // Division multiplies by the reciprocal. A negative divisor gives a negative denominator,
        // which Value::Of corrects.
        const Value r = Unary();
        if (v.date || r.date || r.num == 0) throw EvalError{};
        v = Value::Of(Mul(v.num, r.den), Mul(v.den, r.num));
      } else {
        return v;
      }
    }
  }

  // Recurses, so signs can repeat: "--3" is 3.
  Value Unary() {
    if (Eat('-')) {
      const Value v = Unary();
      if (v.date) throw EvalError{};
      return Negate(v);
    }
    if (Eat('+')) {
      const Value v = Unary();
      if (v.date) throw EvalError{};
      return v;
    }
    return Primary();
  }

  Value Primary() {
    Skip();
    if (Eat('(')) {
      const Value v = Sum();
      if (!Eat(')')) throw EvalError{};
      return v;
    }
    if (pos_ >= text_.size()) throw EvalError{};
    // Date leaves pos_ alone when the text does not have the shape of a date, so Number can read
    // the same digits: in "@01/01/2024+30" the 30 is a number.
    if (dates_) {
      if (const auto date = Date()) return *date;
    }
    return Number();
  }

  std::optional<Value> Date() {
    // dd/mm/yyyy, one or two digits for the day and the month.
    std::size_t p = pos_;
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      const std::size_t start = p;
      while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p])) && p - start < 4) {
        parts[i] = parts[i] * 10 + (text_[p] - '0');
        ++p;
      }
      const std::size_t length = p - start;
      // "@10/2" has no third part, so it falls back to the division 10/2 = 5.
      if (length == 0 || (i < 2 && length > 2) || (i == 2 && length != 4)) return std::nullopt;
      if (i < 2) {
        if (p >= text_.size() || text_[p] != '/') return std::nullopt;
        ++p;
      }
    }
    if (p < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[p])) || text_[p] == '.'))
      return std::nullopt;
    // Text shaped like a date but naming no real day, such as 31/02/2024, is an error and not two
    // divisions.
    if (!ValidDate(parts[2], parts[1], parts[0])) throw EvalError{};
    pos_ = p;
    return Value{nuxtor::DaysFromCivil(parts[2], parts[1], parts[0]), 1, true};
  }

  // 12.50 is read as 1250/100 and reduced to 25/2. ".5" and "5." are accepted, a lone "." is not.
  Value Number() {
    Int num = 0, den = 1;
    bool digits = false, point = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        num = Add(Mul(num, 10), c - '0');
        if (point) den = Mul(den, 10);
        digits = true;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
      ++pos_;
    }
    if (!digits) throw EvalError{};
    return Value::Of(num, den);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool dates_;
};

std::string WriteNumber(const Value& v) {
  constexpr int kDecimals = 10;
  Int scale = 1;
  for (int i = 0; i < kDecimals; ++i) scale *= 10;
  const bool negative = v.num < 0;
  // |num| / den × 10^10, rounded half away from zero.
  const Int scaled_num = Mul(Abs(v.num), scale);
  // For 2/3 the quotient is 6666666666 with remainder 2; twice 2 reaches 3, so it rounds up to
  // 6666666667.
  Int q = scaled_num / v.den;
  if ((scaled_num % v.den) * 2 >= v.den) ++q;
  std::string digits;
  for (Int t = q; t > 0; t /= 10) digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(t % 10)));
  // Pads to at least 11 digits so one remains before the separator: 5 becomes 00000000005, that is
  // 0 and 0000000005.
  if (digits.size() <= kDecimals) digits.insert(0, kDecimals + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - kDecimals);
  std::string fraction = digits.substr(digits.size() - kDecimals);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // A negative value that rounds to zero is written "0", without a sign.
  std::string out = (negative && q != 0 ? "-" : "") + whole;
  if (!fraction.empty()) out += FormatSettings().DecimalSeparator + fraction;
  return out;
}

std::string WriteDate(const Value& v) {
  int32_t y, m, d;
  nuxtor::CivilFromDays(static_cast<int64_t>(v.num), y, m, d);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", static_cast<int>(d), static_cast<int>(m), static_cast<int>(y));
  return buffer;
}

}  // namespace formula_evaluator_internal

std::string FormulaEvaluator::Evaluate(std::string_view expression) {
  using namespace formula_evaluator_internal;
  // The limit counts the "@" as well. The marker must be the very first character; after a blank
  // it is a syntax error.
  if (expression.size() > kMaxLength) return {};
  const bool dates = !expression.empty() && expression.front() == '@';
  if (dates) expression.remove_prefix(1);
  try {
    const Value v = Parser(expression, dates).Parse();
    return v.date ? WriteDate(v) : WriteNumber(v);
  } catch (const EvalError&) {
    return {};
  }
}
