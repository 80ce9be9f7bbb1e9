// The review panel's arithmetic: the seven roundings of the total, the
// price worked back from a rounded total, and the discount as an amount or
// a percentage, never above the price.
#include "documents/batch/preliminary_edit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "documents/batch/batch_preliminary.h"

namespace {

// Parses the decimal text, so that cents are compared exactly.
Currency C(const char* text) { return Currency::Parse(text); }

// Each row gives a kind, a total and its rounded value; the kind and total are printed on failure
// to identify the row. 127 going to 130 shows that kCincoUnidades rounds up and not to the nearest
// five, while 10.02 going to 10 and 10.03 to 10.05 show that kCincoCentimos takes the nearest.
// Exact multiples stay as they are.
TEST(PreliminaryEdit, Roundings) {
  struct Case {
    int kind;
    const char* total;
    const char* rounded;
  } cases[] = {
      {kCincoUnidades, "123", "125"},   {kCincoUnidades, "127", "130"},   {kCincoUnidades, "120", "120"},
      {kCincoCentimos, "10.02", "10"},  {kCincoCentimos, "10.03", "10.05"}, {kSinDecimales, "12.75", "12"},
      {kDecenaSuperior, "101", "110"},  {kDecenaSuperior, "110", "110"},  {kCentenaSuperior, "101", "200"},
      {kUnidadSuperior, "112.30", "113"}, {kUnidadSuperior, "112", "112"}, {kSinRedondeo, "112.30", "112.30"},
  };
  for (const Case& c : cases) EXPECT_EQ(Redondear(C(c.total), c.kind), C(c.rounded)) << c.kind << " " << c.total;
}

TEST(PreliminaryEdit, TheRoundedTotalGivesThePriceBack) {
  // The first flag makes the 16 a percentage; the 2 further down has it false and is a fixed
  // amount.
  TPreliminaryEdit panel({C("16"), true, true}, {Currency(), true, false});
  panel.SetCantidad(C("1"));
  panel.SetPrecio(C("96.81"));  // 96.81 + 15.49 = 112.30
  ASSERT_EQ(panel.Total, C("112.30"));
  panel.SetRedondeo(kUnidadSuperior);
  // 113 / 1.16 = 97.4138, kept as 97.41; the tax is the remaining 15.59, so price and tax add up
  // to exactly 113.
  EXPECT_EQ(panel.PrecioConDescuento, C("97.41"));
  EXPECT_EQ(panel.Impuesto1, C("15.59"));
  EXPECT_EQ(panel.Total, C("113"));
  // Without a discount the list price follows the price worked back.
  EXPECT_EQ(panel.Precio, C("97.41"));
  // "Sin Redondeo" keeps the total and works the price back from it.
  panel.SetRedondeo(kSinRedondeo);
  EXPECT_EQ(panel.Total, C("113"));
  EXPECT_EQ(panel.PrecioConDescuento, C("97.41"));
  // A fixed tax is taken off before the rates; what is left over goes to
  // the first tax shown.
  TPreliminaryEdit fixed({C("16"), true, true}, {C("2"), false, true});
  fixed.SetCantidad(C("2"));
  fixed.SetPrecio(C("10"));
  // 10 + 1.60 + 2 for one unit; the quantity enters just in TotalLinea.
  EXPECT_EQ(fixed.Total, C("13.60"));
  EXPECT_EQ(fixed.TotalLinea, C("27.20"));
  // The unit total 13.60 is rounded to 15, not the line's 27.20. Taking off the fixed 2 leaves 13
  // for price and percentage tax.
  fixed.SetRedondeo(kCincoUnidades);
  EXPECT_EQ(fixed.Total, C("15"));
  EXPECT_EQ(fixed.Impuesto2, C("2"));
  EXPECT_EQ(fixed.PrecioConDescuento + fixed.Impuesto1, C("13"));
}

// SetDescuento returns an empty text when it accepts the entry and a message when it does not.
TEST(PreliminaryEdit, DiscountsAsAmountOrPercentNeverAboveThePrice) {
  TPreliminaryEdit panel({C("16"), true, true}, {Currency(), true, false});
  panel.SetCantidad(C("1"));
  panel.SetPrecio(C("50"));
  // 10 % of 50 is 5, and the tax is then taken on the remaining 45: 7.20.
  ASSERT_EQ(panel.SetDescuento("10%"), "");
  EXPECT_EQ(panel.Descuento, C("5"));
  EXPECT_EQ(panel.PorcentDescuento, C("10"));
  EXPECT_EQ(panel.PrecioConDescuento, C("45"));
  EXPECT_EQ(panel.Impuesto1, C("7.20"));
  // A discount above the price of 50 is accepted without a message but becomes zero; it is not cut
  // down to 50.
  ASSERT_EQ(panel.SetDescuento("60"), "");
  EXPECT_EQ(panel.Descuento, Currency());
  EXPECT_EQ(panel.PorcentDescuento, Currency());
  EXPECT_EQ(panel.PrecioConDescuento, C("50"));
  ASSERT_EQ(panel.SetDescuento("15"), "");
  // 15 of 50 is 30 %.
  EXPECT_EQ(panel.PorcentDescuento, C("30"));
  EXPECT_NE(panel.SetDescuento("diez"), "");
  EXPECT_EQ(panel.Descuento, C("15")) << "a refused text changes nothing";
}

TEST(PreliminaryEdit, ReviewSortKeysAndTotalsAtEachCustomersFactor) {
  TRegFactLote a, b, c;
  a.Codigo = "A";
  a.MontoNeto = C("116");
  a.UltMonto = C("100");
  b.Codigo = "B";
  b.MontoNeto = C("100");
  b.EsExento = true;
  c.Codigo = "C";
  c.MontoNeto = C("20");
  c.FactorCambio = 4.5;
  // b and c have no last amount, so UltMonto is a's 100 by itself.
  const TReviewTotals totals = ReviewTotals({a, b, c});
  EXPECT_EQ(totals.Customers, 3);
  EXPECT_EQ(totals.MontoNeto, C("306")) << "116 + 100 + 20 x 4.5";
  EXPECT_EQ(totals.UltMonto, C("100"));
  c.FactorCambio = 1;
  EXPECT_EQ(ReviewTotals({a, c}).MontoNeto, C("136")) << "one factor: the amounts as they are";

  TRegFactLote small;
  small.MontoNeto = C("9.50");
  // The keys are compared as text, where a plain 9.50 would sort after 100; the zeros on the left
  // make text order follow the amounts.
  EXPECT_LT(SortKey(small, 3), SortKey(b, 3));
  EXPECT_EQ(SortKey(small, 3), "000000000000009.5000");
}

}  // namespace
