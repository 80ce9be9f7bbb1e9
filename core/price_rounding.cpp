#include "core/price_rounding.h"

#include <cstdint>
#include <stdexcept>

namespace {

constexpr int64_t kScale = Currency::kScale;

Currency Checked(__int128 scaled) {
  if (scaled > INT64_MAX || scaled < INT64_MIN) throw std::overflow_error("Monto fuera de rango");
  return Currency::FromScaled(static_cast<int64_t>(scaled));
}

// Kinds 4 to 8: the value brought to `precision` (raw units per step), then
// read in blocks of `block` whole units; `half` allows a stop half way
// (kind 4's five).
Currency NextOnGrid(int64_t raw, int64_t precision, int64_t block, bool half) {
  const __int128 t = DivideRoundedEven(raw, precision);  // v at the grid's precision
  const __int128 steps = static_cast<__int128>(block) * kScale / precision;  // t per block
  const __int128 whole = t / steps;
  const __int128 rest = t % steps;
  if (rest <= 0) return Currency::FromScaled(raw);
  __int128 units = whole * block + block;
  if (half && rest * 2 <= steps) units = whole * block + block / 2;
  return Checked(units * kScale);
}

}  // namespace

__int128 DivideRoundedEven(__int128 numerator, __int128 denominator) {
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  if (numerator >= INT64_MIN && numerator <= INT64_MAX && denominator <= INT64_MAX) {
    // Most amounts fit in 64 bits, where dividing is one instruction and
    // not the wide division's library call.
    const int64_t n = static_cast<int64_t>(numerator), d = static_cast<int64_t>(denominator);
    int64_t quotient = n / d;
    const int64_t remainder = n % d;
    const uint64_t rest = remainder < 0 ? 0 - static_cast<uint64_t>(remainder) : static_cast<uint64_t>(remainder);
    const uint64_t beyond = static_cast<uint64_t>(d) - rest;  // rest × 2 compared without overflow
    if (rest > beyond || (rest == beyond && quotient % 2 != 0)) quotient += remainder < 0 ? -1 : 1;
    return quotient;
  }
  __int128 quotient = numerator / denominator;
  __int128 remainder = numerator % denominator;
  const bool negative = remainder < 0;
  if (negative) remainder = -remainder;
  const __int128 twice = remainder * 2;
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) quotient += negative ? -1 : 1;
  return quotient;
}

Currency Redondear(int kind, Currency value) {
  const int64_t raw = value.Scaled();
  switch (kind) {
    case 1:
      return Currency::FromScaled(raw / kScale * kScale);
    case 2:
      // Int((r + 250) × 20 / 10,000) steps of 0.05.
      return Checked((static_cast<__int128>(raw) + 250) / 500 * 500);
    case 3:
      if (raw % kScale <= 0) return value;
      return Checked((static_cast<__int128>(raw / kScale) + 1) * kScale);
    case 4:
      return NextOnGrid(raw, 10, 10, true);
    case 5:
      return NextOnGrid(raw, 10, 10, false);
    case 6:
      return NextOnGrid(raw, 100, 100, false);
    case 7:
      return NextOnGrid(raw, 1000, 1000, false);
    case 8:
      return NextOnGrid(raw, 10000, 10000, false);
    default:
      return value;
  }
}
