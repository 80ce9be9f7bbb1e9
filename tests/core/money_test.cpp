#include "core/money.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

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

TEST(Money, ParsesAndPrintsPlainText) {
  EXPECT_EQ(Curr("12.5").Scaled(), 125000);
  EXPECT_EQ(Curr("-0.00005").Scaled(), -1);
  EXPECT_EQ(Curr(" 7 ").Scaled(), 70000);
  Currency c;
  EXPECT_TRUE(Currency::TryParse("1,25", c, ','));
  EXPECT_EQ(c.Scaled(), 12500);
  for (const char* bad : {"", "-", "1.2.3", "1e5", "abc", "99999999999999999999"}) {
    EXPECT_FALSE(Currency::TryParse(bad, c)) << bad;
  }
  EXPECT_EQ(Curr("12.50").ToPlainString(), "12.5");
  EXPECT_EQ(Curr("-3").ToPlainString(), "-3");
  EXPECT_EQ(Curr("0.0001").ToPlainString(','), "0,0001");
  EXPECT_EQ(Curr("-1.005").ToFixedString(2), "-1.01");
  EXPECT_EQ(Currency::FromScaled(std::numeric_limits<int64_t>::min()).ToPlainString(), "-922337203685477.5808");
}

TEST(Money, ArithmeticRoundsHalfAwayAndRefusesOverflow) {
  EXPECT_EQ(Curr("1.0001") * Curr("0.5"), Curr("0.5001"));  // 0.50005 → 0.5001
  EXPECT_EQ(Curr("-1.0001") * Curr("0.5"), Curr("-0.5001"));
  EXPECT_EQ(Curr("10") / Curr("3"), Curr("3.3333"));
  EXPECT_EQ(Curr("2") / Curr("3"), Curr("0.6667"));
  EXPECT_EQ(Currency::MulDiv(Curr("100"), Curr("100"), Curr("109")), Curr("91.7431"));
  EXPECT_EQ(Curr("2.345").RoundTo(2), Curr("2.35"));
  EXPECT_EQ(Curr("-2.345").RoundTo(2), Curr("-2.35"));
  EXPECT_EQ(Curr("-2.349").TruncTo(2), Curr("-2.34"));
  EXPECT_THROW(Curr("1") / Currency(), std::domain_error);
  EXPECT_THROW(Currency::FromScaled(std::numeric_limits<int64_t>::max()) + Curr("0.0001"), std::overflow_error);
  EXPECT_THROW(Curr("900000000000000") * Curr("100"), std::overflow_error);
  EXPECT_THROW(Currency::FromDouble(1e300), std::overflow_error);
}
