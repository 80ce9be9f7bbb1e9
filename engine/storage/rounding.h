// Powers, rounding and truncation of floating-point values and of currency
// values (signed 64-bit integers scaled by 10,000) to a number of decimals.
//
// Currency is rounded and truncated on the scaled integer itself, so amounts
// near the 64-bit limit neither overflow nor lose cents. A float whose
// magnitude times 10^decimals reaches 2^53 already has no digits at that
// scale and is returned unchanged.
//
// A currency result beyond the 64-bit range throws std::overflow_error, not
// an engine error: the engine has no error code for arithmetic overflow
// (its range and value codes name a field or a constraint, which a bare
// amount does not have), and the application's money type reports the same
// overflow with the same exception. Engine callers that must not throw use
// TryRoundCurr, or turn the exception into the error their context asks for.
#pragma once

#include <cstdint>

namespace nuxtor {

inline constexpr int64_t kCurrencyScale = 10000;

// x to the power n by repeated multiplication; n = 0 gives 1.
double PowerFloat(double x, uint8_t n);
// x cut (towards zero) to `decimals` places, at most 20.
double TruncateFloat(double x, int32_t decimals);
// x rounded half away from zero to `decimals` places, at most 20.
double RoundFloat(double x, int32_t decimals);
// The integer part of x (towards zero).
double FloorFloat(double x);

// Currency x (scaled) to the power n, each product rounded half away from
// zero to four decimals; n = 0 gives 1. A result beyond the currency range
// throws std::overflow_error.
int64_t PowerCurr(int64_t x, uint8_t n);
// Scaled x cut towards zero to `decimals` places (0 .. 4; more act as 4).
int64_t TruncateCurr(int64_t x, int32_t decimals);
// Scaled x rounded half away from zero to `decimals` places (more than 4 act
// as 4). Throws std::overflow_error only when the rounded amount lies beyond
// the currency range (within half a unit of its ends).
int64_t RoundCurr(int64_t x, int32_t decimals);
// RoundCurr without the exception: false, `result` untouched, when the
// rounded amount lies beyond the currency range.
bool TryRoundCurr(int64_t x, int32_t decimals, int64_t& result);
// Scaled x without its decimals (towards zero).
int64_t FloorCurr(int64_t x);

}  // namespace nuxtor
