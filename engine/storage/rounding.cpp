/*
 * Rounds, truncates and raises to powers two kinds of number: doubles, and currency values held as
 * 64-bit integers scaled by kCurrencyScale. Digit counts outside the supported range are clamped,
 * not rejected. Halves round away from zero and truncation goes toward zero. Currency results that
 * do not fit raise std::overflow_error, except in TryRoundCurr, which returns false.
 */
#include "engine/storage/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace nuxtor {

namespace {

constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53
constexpr int32_t kMaxFloatDecimals = 20;

// 10^decimals is exact in long double for every count used here (<= 20).
long double PowerOfTen(int32_t decimals) {
  long double power = 1.0L;
  for (int32_t i = 0; i < decimals; ++i) power *= 10.0L;
  return power;
}

int32_t ClampDecimals(int32_t decimals, int32_t maximum) { return std::clamp(decimals, 0, maximum); }

// Unit of the last kept decimal on the scaled integer: 10^(4 - decimals).
int64_t CurrencyStep(int32_t decimals) {
  static constexpr int64_t kSteps[] = {10000, 1000, 100, 10, 1};
  return kSteps[ClampDecimals(decimals, 4)];
}

[[noreturn]] void CurrencyOverflow() { throw std::overflow_error("Currency overflow"); }

}  // namespace

double PowerFloat(double x, uint8_t n) {
  double result = 1.0;
  for (uint8_t i = 0; i < n; ++i) result *= x;
  return result;
}

double TruncateFloat(double x, int32_t decimals) {
  if (x == 0.0) return 0.0;
  decimals = ClampDecimals(decimals, kMaxFloatDecimals);
  if (decimals == 0) return std::trunc(x);
  const long double scale = PowerOfTen(decimals);
  // From 2^53 on, the scaled value has no fraction a double could hold, so x is returned
  // unchanged; the isfinite test also lets NaN through.
  if (std::fabs(x) * scale >= kExactIntegerLimit || !std::isfinite(x)) return x;
  return double(std::truncl(x * scale) / scale);
}

double RoundFloat(double x, int32_t decimals) {
  if (x == 0.0) return 0.0;
  decimals = ClampDecimals(decimals, kMaxFloatDecimals);
  if (decimals == 0) return std::round(x);
  const long double scale = PowerOfTen(decimals);
  if (std::fabs(x) * scale >= kExactIntegerLimit || !std::isfinite(x)) return x;
  return double(std::roundl(x * scale) / scale);
}

double FloorFloat(double x) { return std::trunc(x); }

int64_t PowerCurr(int64_t x, uint8_t n) {
  int64_t result = kCurrencyScale;
  for (uint8_t i = 0; i < n; ++i) {
    // The product of two scaled values can exceed 64 bits, so it is formed in 128. Each step is
    // rounded and range-checked before narrowing: x = 15000, n = 2 gives 15000, then 22500.
    const __int128 product = __int128(result) * x;
    __int128 quotient = product / kCurrencyScale;
    const __int128 remainder = product % kCurrencyScale;
    if (remainder * 2 >= kCurrencyScale) ++quotient;
    if (remainder * 2 <= -kCurrencyScale) --quotient;
    if (quotient > std::numeric_limits<int64_t>::max() || quotient < std::numeric_limits<int64_t>::min()) {
      CurrencyOverflow();
    }
    result = int64_t(quotient);
  }
  return result;
}

int64_t TruncateCurr(int64_t x, int32_t decimals) {
  const int64_t step = CurrencyStep(decimals);
  return x / step * step;
}

// Leaves result untouched on failure. With x = 12350 and two decimals, step is 100, units 123 and
// remainder 50, so units becomes 124 and result 12400; -12350 gives -12400.
bool TryRoundCurr(int64_t x, int32_t decimals, int64_t& result) {
  const int64_t step = CurrencyStep(decimals);
  int64_t units = x / step;
  const int64_t remainder = x % step;  // same sign as x, |remainder| < step
  if (remainder >= (step + 1) / 2 && step > 1) ++units;
  if (remainder <= -(step + 1) / 2 && step > 1) --units;
  int64_t rounded;
  // Rounding up near the int64_t limits can push the product out of range.
  if (__builtin_mul_overflow(units, step, &rounded)) return false;
  result = rounded;
  return true;
}

int64_t RoundCurr(int64_t x, int32_t decimals) {
  int64_t result = 0;
  if (!TryRoundCurr(x, decimals, result)) CurrencyOverflow();
  return result;
}

int64_t FloorCurr(int64_t x) { return x / kCurrencyScale * kCurrencyScale; }

}  // namespace nuxtor
