// The price report's columns and cells, worked out by hand.
#include "documents/worksheets/price_report_layout.h"

#include <gtest/gtest.h>

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

TEST(PriceReportLayoutTest, UnnamedLevelsShareTheirRoom) {
  // Two unnamed levels free 2 × 103 = 206; the rounds give the description
  // 20 13 9 6 4 3 2 1 1 1 1 (496) and each price 12 8 5 3 2 2 1 1 (134).
  const TPriceReportColumns four = DistribuyeEspacio({true, true, true, true, false, false}, 160);
  EXPECT_EQ(four.DescriptionWidth, 496);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(four.PriceWidth[i], 134) << i;
  EXPECT_EQ(four.PriceLeft[0], 160 + 496 + 3);
  EXPECT_EQ(four.PriceLeft[3], 659 + 3 * 137);
  EXPECT_FALSE(four.Active[4]);

  const TPriceReportColumns six = DistribuyeEspacio({true, true, true, true, true, true}, 0);
  EXPECT_EQ(six.DescriptionWidth, 435);
  EXPECT_EQ(six.PriceWidth[5], 100);
  EXPECT_EQ(six.PriceLeft[5], 438 + 5 * 103);

  // Only level 3 named: 5 × 103 = 515, still 81 left after the 11th round.
  // Description 51 43 36 30 26 21 18 15 13 11 9 (708); price 30 26 21 18 15
  // 13 11 9 7 6 5 (261). A skipped level leaves no gap.
  const TPriceReportColumns one = DistribuyeEspacio({false, false, true, false, false, false}, 0);
  EXPECT_EQ(one.DescriptionWidth, 708);
  EXPECT_EQ(one.PriceWidth[2], 261);
  EXPECT_EQ(one.PriceLeft[2], 711);
}

TEST(PriceReportLayoutTest, PriceCells) {
  RegUnPrecio price;
  price.SinImpuesto = C("100.00");
  price.MtoImpuesto1 = C("16.00");
  EXPECT_EQ(PriceReportAmount(price, true), C("116.00"));
  EXPECT_EQ(PriceReportAmount(price, false), C("100.00"));
  EXPECT_TRUE(PriceReportPrints(0, true));
  EXPECT_FALSE(PriceReportPrints(1, true));
  EXPECT_TRUE(PriceReportPrints(5, false));
}

}  // namespace
