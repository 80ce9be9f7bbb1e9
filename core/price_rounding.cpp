#include "core/price_rounding.h"

#include <cstdint>
#include <stdexcept>

namespace {

constexpr int64_t kScale = Currency::kScale;

Currency Checked(__int128 scaled) {
  if (scaled > INT64_MAX || scaled < INT64_MIN) throw std::overflow_error("Monto fuera de rango");
  return Currency::FromScaled(static_cast<int64_t>(scaled));
}

// Kinds 4 to 8: the value brought to `kPrecision` (raw units per step),
// then read in blocks of `kBlock` whole units; `half` allows a stop half way
// (kind 4's five). Every grid has an even number of steps per block, so the
// even neighbour of a half step at either end of a block is that end, and
// where the value falls is decided on the raw remainder of its block: one
// division by a block fixed when compiling, a multiplication.
template <int64_t kPrecision, int64_t kBlock>
Currency NextOnGrid(int64_t raw, bool half) {
  constexpr int64_t kBlockRaw = kBlock * kScale;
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
  return Checked(units * kScale);
}

}  // namespace

namespace price_rounding_detail {

__int128 DivideRoundedEvenWide(__int128 numerator, __int128 denominator) {
  __int128 quotient = numerator / denominator;
  __int128 remainder = numerator % denominator;
  const bool negative = remainder < 0;
  if (negative) remainder = -remainder;
  const __int128 twice = remainder * 2;
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) quotient += negative ? -1 : 1;
  return quotient;
}

}  // namespace price_rounding_detail

Currency Redondear(int kind, Currency value) {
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
