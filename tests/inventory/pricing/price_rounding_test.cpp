// Redondear: every kind on the values where its rule turns, worked by hand.
#include "core/price_rounding.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

struct RoundCase {
  int kind;
  const char* value;
  const char* expected;
};

TEST(RedondearTest, KindsTurnWhereTheirRulesSay) {
  const RoundCase cases[] = {
      // Already on the grid: unchanged.
      {1, "12.00", "12"}, {3, "12.00", "12"}, {4, "15.00", "15"}, {5, "20.00", "20"},
      {6, "300.00", "300"}, {7, "2000.00", "2000"}, {8, "10000.00", "10000"},
      // Kind 1 drops the decimals toward zero.
      {1, "-2.7", "-2"}, {1, "12.9999", "12"},
      // Kind 2: the nearest 0.05, halves upward; toward zero below zero.
      {2, "12.324", "12.30"}, {2, "12.325", "12.35"}, {2, "-2.71", "-2.65"},
      // Kind 3: any fraction goes to the next unit.
      {3, "12.0001", "13"},
      // Kind 4: thousandths decide; a half-way stop at 5.
      {4, "12.00", "15"}, {4, "15.50", "20"}, {4, "15.0004", "15"},
      {4, "15.0005", "15"},  // 15000.5 thousandths: the even neighbour 15000
      {4, "15.0015", "20"},  // 15001.5 thousandths: the even neighbour 15002
      {4, "16.0000", "20"}, {4, "10.001", "15"},
      // Kind 5: an excess below a thousandth leaves the value as it is.
      {5, "20.0004", "20.0004"}, {5, "20.001", "30"},
      {6, "100.01", "200"}, {7, "1000.1", "2000"},
      // Kind 8: whole units decide.
      {8, "10000.4", "10000.4"}, {8, "10000.6", "20000"},
      // A half step at a block's start goes down to it (even), near its end
      // up to the next block (even), both on the grid: the value stays.
      {5, "20.0005", "20.0005"}, {5, "20.0015", "30"},
      {5, "19.9995", "19.9995"}, {5, "19.9985", "20"}, {4, "19.9995", "19.9995"},
      {6, "199.995", "199.995"}, {6, "199.9949", "200"},
      {4, "14.9995", "15"},  // 14999.5 thousandths: the even 15000, half way
      {4, "15.0025", "20"},  // 15002.5: the even 15002, past half way
      // Negative totals are left alone above kind 2.
      {3, "-5.5", "-5.5"}, {4, "-5.5", "-5.5"}, {5, "-5.5", "-5.5"}, {6, "-5.5", "-5.5"},
      {7, "-5.5", "-5.5"}, {8, "-5.5", "-5.5"},
      // Kind 0 and unknown kinds do nothing.
      {0, "12.3456", "12.3456"}, {9, "12.3456", "12.3456"}, {-1, "12.3456", "12.3456"},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(Redondear(c.kind, Curr(c.value)), Curr(c.expected)) << "kind " << c.kind << " of " << c.value;
  }
}

TEST(RedondearTest, AResultPastTheRangeRaises) {
  const Currency top = Currency::FromScaled(INT64_MAX);
  EXPECT_THROW(Redondear(8, top), std::overflow_error);
  EXPECT_THROW(Redondear(3, top), std::overflow_error);
  EXPECT_EQ(Redondear(1, top), Currency::FromScaled(INT64_MAX / 10000 * 10000));
}

TEST(DivideRoundedEvenTest, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(DivideRoundedEven(5, 2), 2);
  EXPECT_EQ(DivideRoundedEven(7, 2), 4);
  EXPECT_EQ(DivideRoundedEven(-5, 2), -2);
  EXPECT_EQ(DivideRoundedEven(-7, 2), -4);
  EXPECT_EQ(DivideRoundedEven(7, -2), -4);
  EXPECT_EQ(DivideRoundedEven(10, 3), 3);
  EXPECT_EQ(DivideRoundedEven(-11, 3), -4);
  // At the ends of 64 bits, and past them.
  const __int128 top = INT64_MAX;
  EXPECT_EQ(DivideRoundedEven(INT64_MIN, 2), INT64_MIN / 2);
  EXPECT_EQ(DivideRoundedEven(-top, 2), -(top / 2 + 1));  // …903.5 to the even …904
  EXPECT_EQ(DivideRoundedEven(top - 1, top), 1);
  EXPECT_EQ(DivideRoundedEven(top, -top), -1);
  EXPECT_EQ(DivideRoundedEven(top * 4 + 2, 4), top + 1);  // top is odd: its half goes up
  EXPECT_EQ(DivideRoundedEven(top * 4 + 6, 4), top + 1);  // top + 1 is even: its half goes down
  EXPECT_EQ(DivideRoundedEven(-(top * 4 + 2), 4), -(top + 1));
}

}  // namespace
