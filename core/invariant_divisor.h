// Division of many numbers by one divisor without a divide instruction per
// number: the divisor's reciprocal is worked out once, each quotient is then
// a multiplication and a few shifts (Granlund and Montgomery, "Division by
// invariant integers using multiplication", 1994, figure 4.1: with
// l = ceil(log2 d) and m = floor(2^64 × (2^l − d) ÷ d) + 1, the quotient
// floor(n ÷ d) is (t + ((n − t) >> 1)) >> (l − 1), t the high half of m × n,
// exact for every 64-bit n). A price line divides each price by 100 % plus
// its rates, the same divisor until a rate changes.
#pragma once

#include <cstdint>

class TInvariantDivisor {
 public:
  // The divisor now, 0 before the first Set.
  uint64_t Divisor() const { return divisor_; }
  // REQUIRES: 2 <= divisor <= 2^63.
  void Set(uint64_t divisor) {
    const int bits = 64 - __builtin_clzll(divisor - 1);  // ceil(log2 divisor), 1 .. 63
    const unsigned __int128 excess = (uint64_t{1} << bits) - divisor;
    multiplier_ = static_cast<uint64_t>((excess << 64) / divisor) + 1;
    shift_ = bits - 1;
    divisor_ = divisor;
  }
  // floor(n ÷ divisor).
  uint64_t Quotient(uint64_t n) const {
    const uint64_t high = static_cast<uint64_t>((static_cast<unsigned __int128>(multiplier_) * n) >> 64);
    return (high + ((n - high) >> 1)) >> shift_;
  }
  // n ÷ divisor rounded to the nearest whole number, exact halves to the
  // even neighbour (DivideRoundedEven's rule).
  int64_t RoundedEven(int64_t n) const {
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    uint64_t quotient = Quotient(magnitude);
    const uint64_t rest = magnitude - quotient * divisor_;
    const uint64_t beyond = divisor_ - rest;  // rest × 2 compared without overflow
    if (rest > beyond || (rest == beyond && quotient % 2 != 0)) ++quotient;
    return n < 0 ? static_cast<int64_t>(0 - quotient) : static_cast<int64_t>(quotient);
  }

 private:
  uint64_t divisor_ = 0;
  uint64_t multiplier_ = 0;
  int shift_ = 0;
};
