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
//   Currency range. Always inline: every price line rounds its total, and
//   the rounding is a few instructions once its kind is known.
[[gnu::always_inline]] inline Currency Redondear(int kind, Currency value);

namespace price_rounding_detail {
// DivideRoundedEven past 64 bits. REQUIRES: denominator > 0.
__int128 DivideRoundedEvenWide(__int128 numerator, __int128 denominator);
// Raises std::overflow_error for a rounded amount past the Currency range;
// out of line, so the inline rounding keeps only its test.
[[noreturn]] void ThrowRoundedOutOfRange();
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

// --- Inline definitions ---

namespace price_rounding_detail {

inline Currency Checked(__int128 scaled) {
  if (scaled > INT64_MAX || scaled < INT64_MIN) ThrowRoundedOutOfRange();
  return Currency::FromScaled(static_cast<int64_t>(scaled));
}

// Kinds 4 to 8: the value brought to `kPrecision` (raw units per step),
// then read in blocks of `kBlock` whole units; `half` allows a stop half way
// (kind 4's five). Every grid has an even number of steps per block, so the
// even neighbour of a half step at either end of a block is that end, and
// where the value falls is decided on the raw remainder of its block: one
// division by a block fixed when compiling, a multiplication.
template <int64_t kPrecision, int64_t kBlock>
inline Currency NextOnGrid(int64_t raw, bool half) {
  constexpr int64_t kBlockRaw = kBlock * Currency::kScale;
  static_assert(kBlockRaw % kPrecision == 0 && kBlockRaw / kPrecision % 2 == 0);
  // Below zero the value stays; so does 0.
  if (raw <= 0) return Currency::FromScaled(raw);
  const int64_t whole = raw / kBlockRaw;
  const int64_t within = raw - whole * kBlockRaw;  // 0 .. kBlockRaw − 1
  // On the grid at its precision: at most half a step past a block's
  // start, or at least half a step short of the next one.
  if (within * 2 <= kPrecision || within * 2 >= 2 * kBlockRaw - kPrecision) return Currency::FromScaled(raw);
  __int128 units = static_cast<__int128>(whole) * kBlock + kBlock;
  // Up to half the block (a half step past it rounds to the even middle).
  if (half && within * 2 <= kBlockRaw + kPrecision) units = static_cast<__int128>(whole) * kBlock + kBlock / 2;
  return Checked(units * Currency::kScale);
}

}  // namespace price_rounding_detail

inline Currency Redondear(int kind, Currency value) {
  using price_rounding_detail::Checked;
  using price_rounding_detail::NextOnGrid;
  constexpr int64_t kScale = Currency::kScale;
  const int64_t raw = value.Scaled();
  switch (kind) {
    case 1:
      return Currency::FromScaled(raw / kScale * kScale);
    case 2:
      // Int((r + 250) × 20 / 10,000) steps of 0.05.
      if (raw <= INT64_MAX - 250) {
        const int64_t shifted = raw + 250;
        return Checked(static_cast<__int128>(shifted / 500) * 500);
      }
      return Checked((static_cast<__int128>(raw) + 250) / 500 * 500);
    case 3:
      if (raw % kScale <= 0) return value;
      return Checked((static_cast<__int128>(raw / kScale) + 1) * kScale);
    case 4:
      return NextOnGrid<10, 10>(raw, true);
    case 5:
      return NextOnGrid<10, 10>(raw, false);
    case 6:
      return NextOnGrid<100, 100>(raw, false);
    case 7:
      return NextOnGrid<1000, 1000>(raw, false);
    case 8:
      return NextOnGrid<10000, 10000>(raw, false);
    default:
      return value;
  }
}
