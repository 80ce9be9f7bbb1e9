// The program's one rounding of price totals: the nine rounding kinds a
// price level, an offer or a sales panel may name, worked on the scaled
// integer of the amount so no binary fraction ever decides a cent. Every
// place that rounds a price by its kind calls Redondear; a kind that comes
// from stored data is applied as it is.
#pragma once

#include <cstdint>

#include "core/money.h"

// Kinds by their index in every rounding list, captions in this order.
inline constexpr int kRoundingKinds = 9;
inline constexpr const char* kRoundingCaptions[kRoundingKinds] = {
    "Sin Redondeo",   "Sin Decimales",  "Cinco céntimos",   "Unidad Superior",   "Cinco unidades",
    "Decena superior", "Centena superior", "Unidad de Mil", "Unidad de Diez Mil"};

// `value` rounded by `kind`:
//   0 unchanged; 1 the decimals dropped toward zero; 2 the nearest 0.05,
//   halves upward; 3 the next whole unit above when there is a fraction;
//   4 the next multiple of 5 above; 5, 6, 7, 8 the next multiple of 10, 100,
//   1,000, 10,000 above. Kinds 4 to 8 first bring the value to the grid's
//   precision (thousandths, thousandths, hundredths, tenths, units), halves
//   to the even neighbour, so an excess below it does not move the value.
//   Any other kind, and a negative value under kinds 3 to 8, leaves it
//   unchanged. Raises std::overflow_error when the result is past the
//   Currency range.
Currency Redondear(int kind, Currency value);

namespace price_rounding_detail {
// DivideRoundedEven past 64 bits. REQUIRES: denominator > 0.
__int128 DivideRoundedEvenWide(__int128 numerator, __int128 denominator);
}  // namespace price_rounding_detail

// numerator ÷ denominator rounded to the nearest whole number, exact halves
// to the even neighbour. REQUIRES: denominator != 0. Inline: a price line
// divides once per price, and most amounts fit in 64 bits, where dividing is
// one instruction, not the wide division's library call nor a call at all.
inline __int128 DivideRoundedEven(__int128 numerator, __int128 denominator) {
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  if (numerator < INT64_MIN || numerator > INT64_MAX || denominator > INT64_MAX) {
    return price_rounding_detail::DivideRoundedEvenWide(numerator, denominator);
  }
  const int64_t n = static_cast<int64_t>(numerator), d = static_cast<int64_t>(denominator);
  int64_t quotient = n / d;
  const int64_t remainder = n % d;
  const uint64_t rest = remainder < 0 ? 0 - static_cast<uint64_t>(remainder) : static_cast<uint64_t>(remainder);
  const uint64_t beyond = static_cast<uint64_t>(d) - rest;  // rest × 2 compared without overflow
  if (rest > beyond || (rest == beyond && quotient % 2 != 0)) quotient += remainder < 0 ? -1 : 1;
  return quotient;
}

// The same by a divisor fixed when compiling: within 64 bits the division is
// a multiplication, not a divide instruction.
template <int64_t kDenominator>
inline __int128 DivideRoundedEvenBy(__int128 numerator) {
  static_assert(kDenominator > 0 && kDenominator <= INT64_MAX / 2);
  if (numerator < INT64_MIN || numerator > INT64_MAX) return DivideRoundedEven(numerator, kDenominator);
  const int64_t n = static_cast<int64_t>(numerator);
  int64_t quotient = n / kDenominator;
  const int64_t remainder = n % kDenominator;
  const int64_t twice = (remainder < 0 ? -remainder : remainder) * 2;
  if (twice > kDenominator || (twice == kDenominator && quotient % 2 != 0)) quotient += remainder < 0 ? -1 : 1;
  return quotient;
}
