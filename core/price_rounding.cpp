/*
 * Holds the out-of-line parts of price rounding: the 128-bit division and the overflow error.
 */
#include "core/price_rounding.h"

#include <cstdint>
#include <stdexcept>

namespace price_rounding_detail {

__int128 DivideRoundedEvenWide(__int128 numerator, __int128 denominator) {
  __int128 quotient = numerator / denominator;
  __int128 remainder = numerator % denominator;
  // The sign comes from the remainder because the quotient may be 0: -7 / 10 gives 0 and -7, then
  // -1.
  const bool negative = remainder < 0;
  if (negative) remainder = -remainder;
  const __int128 twice = remainder * 2;
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) quotient += negative ? -1 : 1;
  return quotient;
}

void ThrowRoundedOutOfRange() { throw std::overflow_error("Monto fuera de rango"); }

}  // namespace price_rounding_detail
