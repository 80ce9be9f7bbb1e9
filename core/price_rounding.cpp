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
// (kind 4's five). Steps fixed when compiling keep every division a
// multiplication.
template <int64_t kPrecision, int64_t kBlock>
Currency NextOnGrid(int64_t raw, bool half) {
  constexpr int64_t kSteps = kBlock * kScale / kPrecision;  // t per block
  // |raw| ÷ precision, rounded, fits in 64 bits.
  const auto t = static_cast<int64_t>(DivideRoundedEvenBy<kPrecision>(raw));  // v at the grid's precision
  const int64_t whole = t / kSteps;
  const int64_t rest = t % kSteps;
  if (rest <= 0) return Currency::FromScaled(raw);
  __int128 units = static_cast<__int128>(whole) * kBlock + kBlock;
  if (half && rest * 2 <= kSteps) units = static_cast<__int128>(whole) * kBlock + kBlock / 2;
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
