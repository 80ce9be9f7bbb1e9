#include "core/even_rounding.h"

Currency EvenQuotient(__int128 numerator, __int128 denominator) {
  if (denominator == 0) return Currency();
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  __int128 quotient = numerator / denominator;
  __int128 rest = numerator % denominator;
  if (rest < 0) {
    --quotient;
    rest += denominator;
  }
  if (2 * rest > denominator || (2 * rest == denominator && (quotient & 1) != 0)) ++quotient;
  return Currency::FromScaled(static_cast<int64_t>(quotient));
}

Currency MulEven(Currency a, Currency b) {
  return EvenQuotient(static_cast<__int128>(a.Scaled()) * b.Scaled(), Currency::kScale);
}

Currency MulDivEven(Currency a, Currency b, Currency c) {
  return EvenQuotient(static_cast<__int128>(a.Scaled()) * b.Scaled(), c.Scaled());
}
