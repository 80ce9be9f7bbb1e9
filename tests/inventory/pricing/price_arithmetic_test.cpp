// The price arithmetic, amounts worked out by hand.
#include "inventory/pricing/price_arithmetic.h"

#include <gtest/gtest.h>

#include "core/settings.h"

namespace {

// Checks the functions that turn cost, margin and taxes into a price and back. They take amounts
// as arguments but read their decimals and margin scheme from the global settings, so SetUp fixes
// these for every test and a test changes them midway to switch the rule. Most run on plain
// values; CheckRound also alters the price parts it is given. The chain to follow is RecalcMontos
// from a total to a price, PriceLine from the price to its parts, then CheckRound to place what
// rounding left over.
class PriceArithmeticTest : public ::testing::Test {
 protected:
  // The settings are shared by the whole process, so they are reset before the values the tests
  // rely on are set. Amounts get two decimals and margins four.
  void SetUp() override {
    ResetSettings();
    Settings().DecimalAllowMto = 2;
    Settings().UtilidadDecimal = 4;
    Settings().Impuesto1 = true;
    Settings().Impuesto2 = false;
  }
  // Keeps the decimals and scheme a test changed from reaching whatever runs next.
  void TearDown() override { ResetSettings(); }

  // The fields are the rate, whether it is a percentage, whether the product is exempt, and
  // whether the tax is active.
  static TTaxRate Iva16() { return {Curr("16"), true, false, true}; }
  // The zero rate matters as well as the inactive flag, because RecalcMontos counts inactive taxes
  // too.
  static TTaxRate None() { return {Currency(), true, false, false}; }
};

TEST_F(PriceArithmeticTest, PercentTaxRoundsThenCutsToTheAmountDecimals) {
  EXPECT_EQ(ResultImpuesto(Curr("100.00"), Iva16()), Curr("16.00"));
  // 86.2069 × 16 % = 13.793104: 13.7931, cut at the 3: 13.79.
  EXPECT_EQ(ResultImpuesto(Curr("86.2069"), Iva16()), Curr("13.79"));
  // 7.71875 × 16 % = 1.235: the cut digit 5 rounds up.
  EXPECT_EQ(ResultImpuesto(Curr("7.71875"), Iva16()), Curr("1.24"));
  // 0.0003125 raw: 3.125 × 16 / 100 = 0.5 of a ten-thousandth, to even: 0.
  EXPECT_EQ(ResultImpuesto(Curr("0.0003"), Iva16()), Curr("0"));
  // Exemption gives no tax, for a percentage as for a fixed amount. A fixed tax is the same 5.00
  // on a price of 1 or 1000.
  TTaxRate exempt = Iva16();
  exempt.Exempt = true;
  EXPECT_EQ(ResultImpuesto(Curr("100"), exempt), Currency());
  const TTaxRate fixed{Curr("5.00"), false, false, true};
  EXPECT_EQ(ResultImpuesto(Curr("1"), fixed), Curr("5.00"));
  EXPECT_EQ(ResultImpuesto(Curr("1000"), fixed), Curr("5.00"));
  TTaxRate fixed_exempt = fixed;
  fixed_exempt.Exempt = true;
  EXPECT_EQ(ResultImpuesto(Curr("1000"), fixed_exempt), Currency());
}

TEST_F(PriceArithmeticTest, AmountCutFollowsTheDecimals) {
  EXPECT_EQ(CutAmount(Curr("1.235")), Curr("1.24"));
  EXPECT_EQ(CutAmount(Curr("1.2349")), Curr("1.23"));
  // Halves go away from zero, so a negative amount mirrors the positive one.
  EXPECT_EQ(CutAmount(Curr("-1.235")), Curr("-1.24"));
  // With one decimal the rest is dropped, not rounded: 1.29 gives 1.2.
  Settings().DecimalAllowMto = 1;
  EXPECT_EQ(CutAmount(Curr("1.29")), Curr("1.2"));
  Settings().DecimalAllowMto = 4;
  EXPECT_EQ(CutAmount(Curr("1.2349")), Curr("1.2349"));
  // Zero margin decimals do not cut the margin to a whole number: 42.8571 comes out as 42.86, not
  // 43.
  Settings().UtilidadDecimal = 0;
  Settings().DecimalAllowMto = 2;
  EXPECT_EQ(CutMargin(Curr("42.8571")), Curr("42.86"));
}

// The arguments are the margin, whether it is a percentage, the present price and the cost.
TEST_F(PriceArithmeticTest, PriceFromMarginUnderBothSchemes) {
  // Scheme 0: 70 ÷ 0.70 = 100; scheme 1: 70 + 21 = 91.
  EXPECT_EQ(ResultPrecioNacional(Curr("30"), true, Currency(), Curr("70")), Curr("100.00"));
  Settings().TipoCalculoUtilidad = 1;
  EXPECT_EQ(ResultPrecioNacional(Curr("30"), true, Currency(), Curr("70")), Curr("91.00"));
  Settings().TipoCalculoUtilidad = 0;
  // A margin of 100 % on the price has no price: 0; nor has one above it
  // (10 ÷ (1 − 1.5) would be −20). A negative margin sells under the cost.
  EXPECT_EQ(ResultPrecioNacional(Curr("100"), true, Curr("5"), Curr("70")), Currency());
  EXPECT_EQ(ResultPrecioNacional(Curr("150"), true, Curr("5"), Curr("10")), Currency());
  EXPECT_EQ(ResultPrecioNacional(Curr("-25"), true, Curr("5"), Curr("10")), Curr("8"));
  // No cost: a percent margin leaves the price; an amount margin adds.
  EXPECT_EQ(ResultPrecioNacional(Curr("30"), true, Curr("12.34"), Currency()), Curr("12.34"));
  // An amount margin is simply added to the cost, 70 + 30, and the present price of 12.34 is
  // replaced.
  EXPECT_EQ(ResultPrecioNacional(Curr("30"), false, Curr("12.34"), Curr("70")), Curr("100"));
  // 75 ÷ 0.7 = 107.142857…: 107.1429.
  EXPECT_EQ(ResultPrecioNacional(Curr("30"), true, Currency(), Curr("75")), Curr("107.1429"));
  // 1 ÷ 0.3 … 3.333333: scheme 0 with 70 %.
  EXPECT_EQ(ResultPrecioNacional(Curr("70"), true, Currency(), Curr("1")), Curr("3.3333"));
  // Other schemes give 0.
  Settings().TipoCalculoUtilidad = 2;
  EXPECT_EQ(ResultPrecioNacional(Curr("30"), true, Currency(), Curr("70")), Currency());
}

TEST_F(PriceArithmeticTest, MarginFromPrice) {
  // The percentage is 100 − 100 × 70 ÷ 100 = 30, and the amount is 100 − 70 = 30; the flag chooses
  // between them.
  EXPECT_EQ(ResultUtilidad(true, Curr("100"), Curr("70")), Curr("30"));
  EXPECT_EQ(ResultUtilidad(false, Curr("100"), Curr("70")), Curr("30"));
  EXPECT_EQ(ResultUtilidad(true, Currency(), Currency()), Currency());
  // A price of 0 cannot divide, so the ratio counts as 0 and the margin is 100. With the cost also
  // 0, as above, the margin is 0.
  EXPECT_EQ(ResultUtilidad(true, Currency(), Curr("70")), Curr("100"));
  Settings().TipoCalculoUtilidad = 1;
  // (100 ÷ 70 − 1) × 100 = 42.857142…
  EXPECT_EQ(ResultUtilidad(true, Curr("100"), Curr("70")), Curr("42.8571"));
  // Under scheme 1 the cost is the divisor. Without one the ratio counts as 0, and (0 − 1) × 100 =
  // −100.
  EXPECT_EQ(ResultUtilidad(true, Curr("100"), Currency()), Curr("-100"));
  Settings().UtilidadDecimal = 2;
  EXPECT_EQ(ResultUtilidad(true, Curr("100"), Curr("70")), Curr("42.86"));
}

TEST_F(PriceArithmeticTest, CostFromPriceAndMargin) {
  // Here the call solves for the cost: scheme 0 gives 100 × (1 − 0.30) = 70.
  EXPECT_EQ(EsquemaUtilidad(2, Currency(), Curr("100"), Curr("30")), Curr("70"));
  Settings().TipoCalculoUtilidad = 1;
  // Scheme 1 undoes a margin on the cost: 91 ÷ 1.30 = 70. A margin of −100 would make the divisor
  // 0, so the cost comes back as 0.
  EXPECT_EQ(EsquemaUtilidad(2, Currency(), Curr("91"), Curr("30")), Curr("70"));
  EXPECT_EQ(EsquemaUtilidad(2, Currency(), Curr("91"), Curr("-100")), Currency());
}

TEST_F(PriceArithmeticTest, RoundedTotalSplitsBackAndTheRemainderLandsInTax1) {
  // 100 ÷ 1.16 = 86.206896…: 86.2069; tax 13.79; 0.0031 left for tax 1.
  const Currency price = RecalcMontos(Curr("100.00"), Iva16(), None());
  EXPECT_EQ(price, Curr("86.2069"));
  TPriceParts parts = PriceLine(price, Iva16(), None());
  EXPECT_EQ(parts.Impuesto1, Curr("13.79"));
  EXPECT_EQ(parts.Total, Curr("99.9969"));
  // Changes `parts` as well as returning the total: the missing 0.0031 goes into tax 1, 13.79 +
  // 0.0031 = 13.7931, and the price stays as it was.
  EXPECT_EQ(CheckRound(parts, Iva16(), None(), Curr("100.00"), false), Curr("100.0000"));
  EXPECT_EQ(parts.SinImpuesto, Curr("86.2069"));
  EXPECT_EQ(parts.Impuesto1, Curr("13.7931"));
  // While a rounding is being applied nothing moves.
  TPriceParts held = PriceLine(price, Iva16(), None());
  EXPECT_EQ(CheckRound(held, Iva16(), None(), Curr("100.00"), true), Curr("99.9969"));
}

TEST_F(PriceArithmeticTest, RemainderGoesToTax2OrThePriceWhenTax1CannotTakeIt) {
  TTaxRate exempt1 = Iva16();
  exempt1.Exempt = true;
  const TTaxRate tax2{Curr("2"), false, false, true};
  // The parts are price, tax 1, tax 2 and total: 10 + 0 + 2 = 12. Tax 1 is exempt, so the 0.50
  // still missing goes to tax 2.
  TPriceParts parts{Curr("10"), Currency(), Curr("2"), Curr("12")};
  EXPECT_EQ(CheckRound(parts, exempt1, tax2, Curr("12.50"), false), Curr("12.50"));
  EXPECT_EQ(parts.Impuesto2, Curr("2.50"));
  TPriceParts bare{Curr("10"), Currency(), Currency(), Curr("10")};
  // With neither tax able to take it, the 0.25 goes onto the price itself.
  EXPECT_EQ(CheckRound(bare, exempt1, None(), Curr("10.25"), false), Curr("10.25"));
  EXPECT_EQ(bare.SinImpuesto, Curr("10.25"));
}

TEST_F(PriceArithmeticTest, TypedTotalSplitsOverActiveTaxes) {
  EXPECT_EQ(ReversePrices(Curr("116"), Iva16(), None()), Curr("100.00"));
  // 100 ÷ 1.16 cut to two decimals: 86.21 (the third is 6).
  EXPECT_EQ(ReversePrices(Curr("100"), Iva16(), None()), Curr("86.21"));
  const TTaxRate fixed{Curr("5"), false, false, true};
  // The fixed tax comes off first, 121 − 5 = 116, and only then is the percentage divided out: 116
  // ÷ 1.16 = 100.
  EXPECT_EQ(ReversePrices(Curr("121"), Iva16(), fixed), Curr("100.00"));
  // An inactive tax counts for a rounded total but not for a typed one.
  TTaxRate inactive = Iva16();
  inactive.Active = false;
  EXPECT_EQ(ReversePrices(Curr("116"), inactive, None()), Curr("116"));
  EXPECT_EQ(RecalcMontos(Curr("116"), inactive, None()), Curr("100"));
  // Fixed taxes only: no cut.
  EXPECT_EQ(RecalcMontos(Curr("10.12345"), fixed, None()), Curr("5.1235"));
}

TEST_F(PriceArithmeticTest, AmountsPastTheRangeRaise) {
  // Nine tenths of the largest amount, in ten-thousandths. Dividing before multiplying keeps the
  // constant itself within the range.
  const Currency huge = Currency::FromScaled(INT64_MAX / 10 * 9);
  // A margin of 90 % divides the cost by 0.10, giving about nine times the range. It must raise,
  // not wrap to a wrong price.
  EXPECT_THROW(ResultPrecioNacional(Curr("90"), true, Currency(), huge), std::overflow_error);
  // Each tax fits on its own, but the total does not: 0.9 × 1.32 is about 1.19 times the range.
  EXPECT_THROW(PriceLine(huge, Iva16(), Iva16()), std::overflow_error);
}

}  // namespace
