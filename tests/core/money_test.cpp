/*
 * Checks a fixed-point amount kept as a 64-bit count of ten-thousandths, so 2.345 is stored as
 * 23450. Amounts enter from doubles, text, whole numbers or raw counts, and many checks compare
 * that stored count, which shows the rounding to the last digit. Ties round away from zero, and a
 * result outside the 64-bit range raises std::overflow_error instead of wrapping. The cases use no
 * fixture and share no state.
 */
#include "core/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

// A tie is decided on the decimal digits, not on the binary value just above or below them:
// -2.34565 is -23456.5 ten-thousandths and must give -23457 whichever side the double falls on,
// while 0.000049 is 0.49 and gives 0.
TEST(Money, ReadsDoublesAsTheDecimalsTheyShow) {
  struct Case {
    double value;
    int64_t scaled;
  };
  const Case cases[] = {
      {2.345, 23450},     {1.005, 10050},   {0.1 + 0.2, 3000},  {-2.34565, -23457},
      {2.34564999, 23456}, {0.00005, 1},     {0.000049, 0},      {123456789.12345, 1234567891235},
  };
  for (const Case& c : cases) EXPECT_EQ(Currency::FromDouble(c.value).Scaled(), c.scaled) << c.value;
}

// An amount's own double reads back as the amount without being printed;
// its neighbouring doubles still go through the decimal reading: both ways
// must agree.
TEST(Money, ReadsAnAmountsDoubleAndItsNeighboursAlike) {
  // None of these counts has more than 15 significant digits, which is what a double carries
  // through a decimal reading unchanged. A longer one may be rounded, as the check after the loop
  // shows.
  const int64_t amounts[] = {0,         1,           -1,          5,           12345,           -23457,
                             1000000,   999999999,   10050,       -30000000001, 999999999999999, -999999999999999,
                             123456789, 98765432101, 4503599627370, 777777777777777};
  for (const int64_t scaled : amounts) {
    const double value = Currency::FromScaled(scaled).ToDouble();
    EXPECT_EQ(Currency::FromDouble(value).Scaled(), scaled) << scaled;
    EXPECT_EQ(Currency::FromDouble(std::nextafter(value, 1e300)).Scaled(), scaled) << scaled;
    EXPECT_EQ(Currency::FromDouble(std::nextafter(value, -1e300)).Scaled(), scaled) << scaled;
  }
  // Past 15 significant digits the double is read to 15 digits.
  EXPECT_EQ(Currency::FromDouble(123456789012.3456).Scaled(), 1234567890123460);
  EXPECT_EQ(Currency::FromDouble(-0.0).Scaled(), 0);
}

TEST(Money, ParsesAndPrintsPlainText) {
  EXPECT_EQ(Curr("12.5").Scaled(), 125000);
  // Text is rounded like doubles: half a ten-thousandth goes away from zero, to -1.
  EXPECT_EQ(Curr("-0.00005").Scaled(), -1);
  EXPECT_EQ(Curr(" 7 ").Scaled(), 70000);
  Currency c;
  EXPECT_TRUE(Currency::TryParse("1,25", c, ','));
  EXPECT_EQ(c.Scaled(), 12500);
  // The last entry is well formed but too large for the range, so TryParse has to report overflow
  // by returning false too, not by throwing.
  for (const char* bad : {"", "-", "1.2.3", "1e5", "abc", "99999999999999999999"}) {
    EXPECT_FALSE(Currency::TryParse(bad, c)) << bad;
  }
  EXPECT_EQ(Curr("12.50").ToPlainString(), "12.5");
  EXPECT_EQ(Curr("-3").ToPlainString(), "-3");
  EXPECT_EQ(Curr("0.0001").ToPlainString(','), "0,0001");
  EXPECT_EQ(Curr("-1.005").ToFixedString(2), "-1.01");
  // The lowest count has no positive counterpart in int64_t, so printing cannot simply negate it
  // and put a minus in front.
  EXPECT_EQ(Currency::FromScaled(std::numeric_limits<int64_t>::min()).ToPlainString(), "-922337203685477.5808");
}

TEST(Money, ArithmeticRoundsHalfAwayAndRefusesOverflow) {
  EXPECT_EQ(Curr("1.0001") * Curr("0.5"), Curr("0.5001"));  // 0.50005 → 0.5001
  EXPECT_EQ(Curr("-1.0001") * Curr("0.5"), Curr("-0.5001"));
  EXPECT_EQ(Curr("10") / Curr("3"), Curr("3.3333"));
  EXPECT_EQ(Curr("2") / Curr("3"), Curr("0.6667"));
  // In stored counts this is 1000000 * 1000000 / 1090000 = 917431.19, kept as 917431.
  EXPECT_EQ(Currency::MulDiv(Curr("100"), Curr("100"), Curr("109")), Curr("91.7431"));
  EXPECT_EQ(Curr("2.345").RoundTo(2), Curr("2.35"));
  EXPECT_EQ(Curr("-2.345").RoundTo(2), Curr("-2.35"));
  EXPECT_EQ(Curr("-2.349").TruncTo(2), Curr("-2.34"));
  EXPECT_THROW(Curr("1") / Currency(), std::domain_error);
  EXPECT_THROW(Currency::FromScaled(std::numeric_limits<int64_t>::max()) + Curr("0.0001"), std::overflow_error);
  EXPECT_THROW(Curr("900000000000000") * Curr("100"), std::overflow_error);
  EXPECT_THROW(Currency::FromDouble(1e300), std::overflow_error);
}

// Every operation past the range raises and leaves the amount it works on as
// it was; the ends of the range themselves are reached.
TEST(Money, OperationsPastTheRangeRaiseAndLeaveTheAmount) {
  const Currency top = Currency::FromScaled(std::numeric_limits<int64_t>::max());
  const Currency bottom = Currency::FromScaled(std::numeric_limits<int64_t>::min());
  const Currency tick = Currency::FromScaled(1);
  Currency sum = top;
  EXPECT_THROW(sum += tick, std::overflow_error);
  EXPECT_EQ(sum, top);
  Currency difference = bottom;
  EXPECT_THROW(difference -= tick, std::overflow_error);
  EXPECT_EQ(difference, bottom);
  EXPECT_THROW(bottom - tick, std::overflow_error);
  // The range holds one more negative count than positive ones, so the lowest amount cannot be
  // negated, while the highest can.
  EXPECT_THROW(-bottom, std::overflow_error);
  EXPECT_EQ(-top, bottom + tick);
  EXPECT_EQ(bottom + top, -tick);
  EXPECT_EQ((top - tick) + tick, top);
  // 922,337,203,685,477 whole units are the most there are.
  EXPECT_EQ(Currency::FromInteger(922337203685477).Scaled(), 9223372036854770000);
  // One more whole unit would need the count 9,223,372,036,854,780,000, above the limit of
  // 9,223,372,036,854,775,807.
  EXPECT_THROW(Currency::FromInteger(922337203685478), std::overflow_error);
  EXPECT_THROW(Currency::FromInteger(-922337203685478), std::overflow_error);
  EXPECT_EQ(Curr("-2.5") * int64_t{3}, Curr("-7.5"));
  EXPECT_EQ(int64_t{-2} * Curr("1.25"), Curr("-2.5"));
  EXPECT_THROW(top * int64_t{2}, std::overflow_error);
  EXPECT_THROW(bottom * int64_t{-1}, std::overflow_error);
}
