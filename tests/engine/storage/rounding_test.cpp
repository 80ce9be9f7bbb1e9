/*
 * Checks rounding, truncation and powers for doubles and for currency held as a 64-bit integer
 * scaled by 10,000. Halves round away from zero and truncation goes towards zero in both forms.
 * They part at the limits: a double too large to scale comes back unchanged, while a currency
 * result that does not fit is refused.
 */
#include "engine/storage/rounding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace nuxtor {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();  // 922,337,203,685,477.5807
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();  // -922,337,203,685,477.5808

TEST(RoundFloat, HalfAwayFromZeroAndLimits) {
  struct Case {
    double x;
    int32_t decimals;
    double expected;
  };
  const Case cases[] = {
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {0.49999999999999994, 0, 0.0},  // x + 0.5 would round up to 1
      {1.25, 1, 1.3},
      {-1.25, 1, -1.3},
      {1.2344, 3, 1.234},
      {1.23456789, 25, 1.23456789},  // 25 decimals act as 20
      {123456789012.34567, 4, 123456789012.3457},
      // 1e17 x 100 is past the 64-bit range: the value has no cents to round
      {1e17, 2, 1e17},
      {-9.5e18, 4, -9.5e18},
      {0.0, 3, 0.0},
  };
  // The comparison is exact, with no tolerance, so a result one bit away from the literal fails.
  for (const Case& c : cases) EXPECT_EQ(RoundFloat(c.x, c.decimals), c.expected) << c.x << " @" << c.decimals;
}

TEST(TruncateFloat, TowardsZeroAndLimits) {
  struct Case {
    double x;
    int32_t decimals;
    double expected;
  };
  const Case cases[] = {
      {-2.7, 0, -2.0},
      {2.7, 0, 2.0},
      {1.999, 2, 1.99},
      {-1.999, 2, -1.99},
      {1e18, 4, 1e18},
      {3e19, 0, 3e19},  // beyond int64, integer part kept
  };
  for (const Case& c : cases) EXPECT_EQ(TruncateFloat(c.x, c.decimals), c.expected) << c.x << " @" << c.decimals;
  // The fraction is dropped towards zero: a mathematical floor of -2.7 would be -3.0.
  EXPECT_EQ(FloorFloat(-2.7), -2.0);
  EXPECT_EQ(PowerFloat(2.0, 10), 1024.0);
  EXPECT_EQ(PowerFloat(7.0, 0), 1.0);
}

TEST(RoundCurr, OnTheScaledIntegerEvenNearTheLimit) {
  struct Case {
    int64_t x;
    int32_t decimals;
    int64_t expected;
  };
  // Near the limit the remainder decides: 9223372036854774999 to 0 decimals leaves 4999, below the
  // half of 5000, so it goes down and still fits.
  const Case cases[] = {
      {25000, 0, 30000},    // 2.5 -> 3
      {-25000, 0, -30000},  // -2.5 -> -3
      {24999, 0, 20000},
      {12500, 1, 13000},    // 1.25 -> 1.3
      {-12500, 1, -13000},
      {12345, 6, 12345},    // 6 decimals act as 4
      {12345, -1, 10000},
      {kMax, 2, 9223372036854775800},
      {kMin, 2, -9223372036854775800},
      {9223372036854774999, 0, 9223372036854770000},
      {-9223372036854774999, 0, -9223372036854770000},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundCurr(c.x, c.decimals), c.expected) << c.x << " @" << c.decimals;

  // 922,337,203,685,477.5807 to whole units is ...478, which no currency holds.
  EXPECT_THROW(RoundCurr(kMax, 0), std::overflow_error);
  // The last digit, 8, would round away from zero to -9223372036854775810, two below the smallest
  // int64_t.
  EXPECT_THROW(RoundCurr(kMin, 3), std::overflow_error);
  // A marker value: a refused rounding must leave the output argument as it was.
  int64_t result = 42;
  EXPECT_FALSE(TryRoundCurr(kMax, 0, result));
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(TryRoundCurr(-25000, 0, result));
  EXPECT_EQ(result, -30000);
}

TEST(TruncateCurr, OnTheScaledIntegerEvenNearTheLimit) {
  EXPECT_EQ(TruncateCurr(12399, 2), 12300);  // 1.2399 -> 1.23
  EXPECT_EQ(TruncateCurr(-12399, 2), -12300);
  EXPECT_EQ(TruncateCurr(kMax, 2), 9223372036854775800);
  EXPECT_EQ(TruncateCurr(kMin, 0), -9223372036854770000);
  // Decimals above 4 act as 4, so nothing is cut.
  EXPECT_EQ(TruncateCurr(kMax, 9), kMax);
  // -2.7 becomes -2, towards zero like FloorFloat.
  EXPECT_EQ(FloorCurr(-27000), -20000);
  EXPECT_EQ(FloorCurr(kMin), -9223372036854770000);
}

TEST(PowerCurr, RoundsEachStepAndRefusesOverflow) {
  EXPECT_EQ(PowerCurr(15000, 2), 22500);  // 1.5^2
  // An exponent of 0 gives 1, which is 10000 in scaled form.
  EXPECT_EQ(PowerCurr(123, 0), 10000);
  EXPECT_EQ(PowerCurr(10001, 3), 10003);  // 1.00020001 -> 1.0002 -> 1.0003
  EXPECT_EQ(PowerCurr(-20000, 3), -80000);
  // The result would be 1e15, beyond the largest currency value of about 9.22e14.
  EXPECT_THROW(PowerCurr(1000000000, 3), std::overflow_error);  // (100,000)^3
}

}  // namespace
}  // namespace nuxtor
