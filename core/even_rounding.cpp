#include "core/even_rounding.h"

#include <cstdint>

namespace {

// n ÷ d to the nearest, ties to even. REQUIRES: d > 0.
template <typename Int>
inline Int EvenDivide(Int numerator, Int denominator) {
  Int quotient = numerator / denominator;
  Int rest = numerator % denominator;
  if (rest < 0) {
    --quotient;
    rest += denominator;
  }
  if (2 * rest > denominator || (2 * rest == denominator && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

// Most amounts fit in 64 bits: their division is many times cheaper than
// the 128-bit one, and with the scale a constant it becomes a multiplication.
constexpr int64_t kHalfRange = INT64_MAX / 2;

}  // namespace

Currency EvenQuotient(__int128 numerator, __int128 denominator) {
  if (denominator == 0) return Currency();
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  if (numerator > -kHalfRange && numerator < kHalfRange && denominator < kHalfRange)
    return Currency::FromScaled(EvenDivide<int64_t>(static_cast<int64_t>(numerator), static_cast<int64_t>(denominator)));
  return Currency::FromScaled(static_cast<int64_t>(EvenDivide<__int128>(numerator, denominator)));
}

Currency MulEven(Currency a, Currency b) {
  int64_t product = 0;
  if (!__builtin_mul_overflow(a.Scaled(), b.Scaled(), &product) && product > -kHalfRange && product < kHalfRange)
    return Currency::FromScaled(EvenDivide<int64_t>(product, Currency::kScale));
  return EvenQuotient(static_cast<__int128>(a.Scaled()) * b.Scaled(), Currency::kScale);
}

Currency MulDivEven(Currency a, Currency b, Currency c) {
  return EvenQuotient(static_cast<__int128>(a.Scaled()) * b.Scaled(), c.Scaled());
}
