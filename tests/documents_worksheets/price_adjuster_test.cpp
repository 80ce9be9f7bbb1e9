// The price worksheet's computation on one cost record, two amount
// decimals, margins on the price: expected amounts worked out by hand.
#include "documents/worksheets/price_adjuster.h"

#include <gtest/gtest.h>

#include "core/settings.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

class PriceAdjusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    Settings().DecimalAllowMto = 2;
    // With 0 a percentage margin is a share of the price, not a markup on the cost: 20 % on a cost
    // of 80 gives 80 / 0.8 = 100, where a markup would give 96.
    Settings().TipoCalculoUtilidad = 0;
    in.ActivePrices = 3;
    // Only level 1 takes part by default; a test that needs level 2 checks it itself.
    in.Checked[0] = true;
  }
  void TearDown() override { ResetSettings(); }

  // A product with price 1 at `price` without tax and an average cost of 50.
  RegCostos Product(const char* price, bool tax16 = false) {
    RegCostos r;
    r.CostoPromedioBs = C("50");
    r.Precios[0].SinImpuesto = C(price);
    r.Precios[0].TotalPrecio = C(price);
    // This sets the tax rate only. MtoImpuesto1 stays unset and the total still equals the price
    // without tax, so a test with tax16 depends on the adjuster to work out both.
    if (tax16) {
      r.VImpuesto1 = true;
      r.PorcentImp1 = true;
      r.MImpuesto1 = C("16");
    }
    return r;
  }

  // The adjuster takes its inputs from here. Each test gets a new fixture, but inside one test a
  // changed input stays in force for the following cases.
  TPriceAdjustInputs in;
};

TEST_F(PriceAdjusterTest, IncreaseAndDecrease) {
  // Kind 0 raises and kind 1 lowers. The text of the amount chooses the method: "10%" is a share
  // of the price, a bare "5" is an amount of money, and an empty text leaves the price as it is.
  const struct {
    int kind;
    const char* amount;
    const char* before;
    const char* after;
  } cases[] = {
      {0, "10%", "100.00", "110.00"}, {1, "5", "100.00", "95.00"},
      {0, "10%", "0.35", "0.39"},     // 0.385 rounds half up to the cent
      {1, "10%", "100.00", "90.00"},  {0, "", "100.00", "100.00"},
  };
  for (const auto& c : cases) {
    in.TipoAjuste = c.kind;
    in.Amounts[0] = c.amount;
    RegCostos r = Product(c.before);
    // The result is true even for the empty amount that changes nothing; compare RemovingCents,
    // where an unchanged price gives false.
    EXPECT_TRUE(TPriceAdjuster(r, in).PerformIncremento(0));
    EXPECT_EQ(r.Precios[0].SinImpuesto, C(c.after)) << c.amount << " on " << c.before;
    EXPECT_EQ(r.Precios[0].TotalPrecio, C(c.after));
    // The margin is recomputed after each adjustment and may be negative: 0.39 − 50 = −49.61.
    EXPECT_EQ(r.Precios[0].Utilidad, C(c.after) - C("50"));  // an amount margin
  }
}

TEST_F(PriceAdjusterTest, AnIncreaseStartsFromItsBaseLevel) {
  in.Checked[1] = true;
  // Base levels count from 0, so level 2 is computed from level 1: 100 + 10 % = 110. From its own
  // 80.00 it would have been 88.00.
  in.BaseLevel[1] = 0;
  in.Amounts[0] = "0";
  in.Amounts[1] = "10%";
  RegCostos r = Product("100.00");
  r.Precios[1].SinImpuesto = C("80.00");
  TPriceAdjuster(r, in).PerformIncremento(0);
  EXPECT_EQ(r.Precios[1].SinImpuesto, C("110.00"));
  EXPECT_EQ(r.Precios[2], RegUnPrecio());  // unchecked: untouched
}

TEST_F(PriceAdjusterTest, RoundingKindsOnThePriceWithTax) {
  // Kind 4 goes up to the next multiple of 5 and leaves an exact multiple alone. Kind 2 goes to
  // the nearest 0.05, and the midpoint 10.025 goes up.
  const struct {
    int kind;
    const char* price;
    const char* rounded;
  } cases[] = {
      {4, "112.00", "115.00"}, {4, "117.30", "120.00"}, {4, "115.00", "115.00"},
      {2, "10.024", "10.00"},  {2, "10.025", "10.05"},
  };
  in.Redondeo = true;
  // An increase of 0 leaves rounding as the only thing that can move the price.
  in.Amounts[0] = "0";
  for (const auto& c : cases) {
    in.TipoRedondeo = c.kind;
    RegCostos r = Product(c.price);
    TPriceAdjuster(r, in).PerformIncremento(0);
    EXPECT_EQ(r.Precios[0].TotalPrecio, C(c.rounded)) << c.price;
    EXPECT_EQ(r.Precios[0].SinImpuesto, C(c.rounded));
    // The kind is stored with the price because AjustaMargenCostoPromedio reads it later: a price
    // with kind 0 is not corrected.
    EXPECT_EQ(r.Precios[0].TipoRound, c.kind);
  }
}

TEST_F(PriceAdjusterTest, RoundingDerivesThePriceWithoutTax) {
  in.Redondeo = true;
  in.TipoRedondeo = 3;  // "Unidad Superior"
  in.Amounts[0] = "0";
  // 99.57 + 15.93 (99.57 × 16 % = 15.9312) = 115.50, up to 116.00;
  // 116 / 1.16 = 100.00, its tax 16.00.
  RegCostos r = Product("99.57", true);
  TPriceAdjuster(r, in).PerformIncremento(0);
  EXPECT_EQ(r.Precios[0].TotalPrecio, C("116.00"));
  EXPECT_EQ(r.Precios[0].SinImpuesto, C("100.00"));
  EXPECT_EQ(r.Precios[0].MtoImpuesto1, C("16.00"));

  // +10 % of 100.00 = 110.00, tax 17.60, 127.60 up to 128.00; 128 / 1.16 =
  // 110.3448 cut to 110.34, tax 17.6544 to 17.65, total 127.99: the .99
  // gives its cent to the tax, 17.66, and the total is 128.00.
  in.Amounts[0] = "10%";
  // A fresh record is needed because the first run has already changed r; the rounding inputs
  // carry over.
  r = Product("100.00", true);
  TPriceAdjuster(r, in).PerformIncremento(0);
  EXPECT_EQ(r.Precios[0].SinImpuesto, C("110.34"));
  EXPECT_EQ(r.Precios[0].MtoImpuesto1, C("17.66"));
  EXPECT_EQ(r.Precios[0].TotalPrecio, C("128.00"));
  EXPECT_EQ(r.Precios[0].TipoRound, 3);
  EXPECT_EQ(r.Precios[0].Utilidad, C("60.34"));  // 110.34 − 50, the margin before the cent
}

TEST_F(PriceAdjusterTest, OneCentCorrection) {
  // A rounded total one cent away from a whole amount is brought to it. For .01 the cent comes off
  // the price. For .99 it goes to tax 1 if there is one, otherwise to tax 2, and to the price only
  // when both taxes are zero: 10.00 + 0.99 becomes 10.00 + 1.00 = 11.00. Two cents off, as in
  // 10.02, is left alone.
  const struct {
    const char* sin, *tax1, *tax2, *total;
    uint8_t round;
    const char* sin_after, *tax1_after, *tax2_after, *total_after;
  } cases[] = {
      {"10.01", "0", "0", "10.01", 3, "10.00", "0", "0", "10.00"},
      {"10.00", "1.00", "0.99", "11.99", 3, "10.00", "1.01", "0.99", "12.00"},
      {"10.00", "0", "0.99", "10.99", 3, "10.00", "0", "1.00", "11.00"},
      {"10.99", "0", "0", "10.99", 3, "11.00", "0", "0", "11.00"},
      {"10.01", "0", "0", "10.01", 0, "10.01", "0", "0", "10.01"},  // not rounded: left
      {"10.02", "0", "0", "10.02", 3, "10.02", "0", "0", "10.02"},
  };
  for (const auto& c : cases) {
    RegCostos r = Product(c.sin);
    // The adjuster works on the record in place, so this reference shows the corrected values
    // after the call.
    RegUnPrecio& p = r.Precios[0];
    p.MtoImpuesto1 = C(c.tax1);
    p.MtoImpuesto2 = C(c.tax2);
    p.TotalPrecio = C(c.total);
    p.TipoRound = c.round;
    TPriceAdjuster(r, in).AjustaMargenCostoPromedio(false);
    EXPECT_EQ(p.SinImpuesto, C(c.sin_after)) << c.total;
    EXPECT_EQ(p.MtoImpuesto1, C(c.tax1_after)) << c.total;
    EXPECT_EQ(p.MtoImpuesto2, C(c.tax2_after)) << c.total;
    EXPECT_EQ(p.TotalPrecio, C(c.total_after)) << c.total;
  }
}

TEST_F(PriceAdjusterTest, RemovingCents) {
  // Kind 3 needs no amount. It cuts the cents and does not round: 10.99 becomes 10.00, not 11.00.
  in.TipoAjuste = 3;
  RegCostos r = Product("10.99");
  EXPECT_TRUE(TPriceAdjuster(r, in).PerformIncremento(0));
  EXPECT_EQ(r.Precios[0].SinImpuesto, C("10.00"));
  EXPECT_EQ(r.Precios[0].TotalPrecio, C("10.00"));
  r = Product("10.00");
  EXPECT_FALSE(TPriceAdjuster(r, in).PerformIncremento(0));  // no row for it
}

TEST_F(PriceAdjusterTest, NewMarginsOnTheCurrentCost) {
  in.TipoAjuste = 2;
  // The new price is built on the chosen cost, 80 + 20 = 100, but the stored margin is measured
  // against the average cost, 100 − 50 = 50. The average cost must therefore come out of the run
  // unchanged.
  in.BaseCosto = 1;  // "Costo Actual"
  in.Amounts[0] = "20";
  RegCostos r = Product("70.00");
  r.CostoActualBs = C("80");
  TPriceAdjuster(r, in).PerformIncremento(0);
  EXPECT_EQ(r.Precios[0].SinImpuesto, C("100.00"));
  EXPECT_EQ(r.Precios[0].Utilidad, C("50"));  // against the average cost, restored
  EXPECT_EQ(r.CostoPromedioBs, C("50"));

  // Without a base cost there is nothing to build a price on, yet the margin is still refreshed:
  // 70 − 50 = 20.
  r = Product("70.00");  // current cost 0: the price stays
  TPriceAdjuster(r, in).PerformIncremento(0);
  EXPECT_EQ(r.Precios[0].SinImpuesto, C("70.00"));
  EXPECT_EQ(r.Precios[0].Utilidad, C("20"));

  // A percentage margin on the price: 80 / (1 − 20 %) = 100.
  in.Amounts[0] = "20%";
  r = Product("70.00");
  r.CostoActualBs = C("80");
  TPriceAdjuster(r, in).PerformIncremento(0);
  EXPECT_EQ(r.Precios[0].SinImpuesto, C("100.00"));
  EXPECT_TRUE(r.Precios[0].PorcUtil);
  EXPECT_EQ(r.Precios[0].Utilidad, C("50"));  // (100 − 50) / 100 on the price
}

TEST_F(PriceAdjusterTest, ExchangeFactorAndLotManagedProducts) {
  in.TipoAjuste = 4;
  in.IndexAjusteCambio = 4;
  // The new price is the foreign total times this factor, rounded half up to the cent: 2.00 × 36.5
  // = 73.00.
  in.FactorCambio = C("36.5");
  in.Checked[1] = true;
  RegCostos r = Product("100.00");
  r.Precios[0].TotalPrecioEx = C("3.01");  // 109.865 to 109.87
  r.Precios[1].TotalPrecioEx = C("2.00");
  // Kept in a variable because MaxPrices is asked after the run. The argument 1 caps the levels at
  // one although ActivePrices is 3 and level 2 is checked; the later run with 0 reaches level 2.
  TPriceAdjuster lot(r, in);
  lot.PerformIncremento(1);  // a lot-managed product: level 1 only
  EXPECT_EQ(lot.MaxPrices(), 1);
  EXPECT_EQ(r.Precios[0].SinImpuesto, C("109.87"));
  EXPECT_EQ(r.Precios[1].SinImpuesto, Currency());
  TPriceAdjuster(r, in).PerformIncremento(0);
  EXPECT_EQ(r.Precios[1].SinImpuesto, C("73.00"));
}

TEST_F(PriceAdjusterTest, TheForeignViewWritesOnlyItsFields) {
  in.Amounts[0] = "10%";
  in.ApplyImportada = true;
  RegCostos original = Product("100.00", true);
  original.CostoPromedioEx = C("2");
  original.Precios[0].TotalPrecioEx = C("4.00");
  original.Precios[0].UtilidadEx = C("2");
  RegCostos view = original;
  // The foreign cost and price are worked on in the view's ordinary fields: 4.00 + 10 % = 4.40,
  // less the cost of 2 gives 2.40. The record carries a 16 % tax, which would have made 5.10 had
  // it been applied.
  TPriceAdjuster(view, in).PerformIncrementoEnOtraMoneda(0);
  EXPECT_EQ(view.Precios[0].TotalPrecio, C("4.40"));  // no tax in the foreign view
  EXPECT_EQ(view.Precios[0].Utilidad, C("2.40"));

  RegCostos target = original;
  // Only the view's results go back, into the Ex fields. Comparing whole records also proves that
  // the local prices, costs and taxes of the target were not touched.
  WriteBackForeign(view, target);
  RegCostos expected = original;
  expected.Precios[0].TotalPrecioEx = C("4.40");
  expected.Precios[0].UtilidadEx = C("2.40");
  // The other levels' foreign totals are overwritten from the view too, whereas their foreign
  // margins are expected to stay as they were.
  for (int i = 1; i < kPriceLevels; ++i) expected.Precios[i].TotalPrecioEx = view.Precios[i].TotalPrecio;
  EXPECT_EQ(target, expected);
}

TEST_F(PriceAdjusterTest, LotAndPresentationRows) {
  RegCostos r = Product("100.00", true);
  // Level 2 gets a price so that the test can show it being cleared: a lot has one price, and the
  // product's other levels must not remain beside it.
  r.Precios[1].SinImpuesto = C("90.00");
  TLotPrices lot;
  lot.Costo = C("40");
  lot.PrecioSinImpuesto = C("60.00");
  lot.MontoImpuesto1 = C("9.60");
  lot.Precio = C("69.60");
  lot.TipoRound = 2;
  FillLotePrecios(r, lot);
  EXPECT_EQ(r.CostoPromedioBs, C("40"));
  EXPECT_EQ(r.CostoReferencia, 40.0);
  EXPECT_EQ(r.Precios[0].TotalPrecio, C("69.60"));
  EXPECT_EQ(r.Precios[1], RegUnPrecio());
  EXPECT_TRUE(r.VImpuesto1);  // the product's taxes stay

  // A detailed presentation of 3 of a box of 12: 3/12 of each cost; price
  // 30.00 on a cost of 12.50 (50 × 3/12) is a 58.3333 % margin on the price
  // (margins keep four decimals).
  TPresentationPrice box{C("3"), 1, C("12"), C("30.00"), C("4.80"), C("1.00"), true, false, 3};
  r = Product("100.00", true);
  r.CostoActualBs = C("60.01");  // 15.0025 to 15.00
  // The total adds only the taxes that apply: 30.00 + 4.80 = 34.80, without the 1.00 of tax 2.
  FillPresentacion(r, box, false, Currency());
  EXPECT_EQ(r.CostoPromedioBs, C("12.50"));
  EXPECT_EQ(r.CostoActualBs, C("15.00"));
  EXPECT_EQ(r.Precios[0].Utilidad, C("58.3333"));
  EXPECT_EQ(r.Precios[0].MtoImpuesto2, Currency());  // tax 2 not shown on it
  EXPECT_EQ(r.Precios[0].TotalPrecio, C("34.80"));
  box.Capacidad = Currency();
  // A box with a capacity of zero yields a cost of zero instead of a division by zero.
  FillPresentacion(r, box, false, Currency());
  EXPECT_EQ(r.CostoPromedioBs, Currency());
  // A plain presentation of 2 units of a lot-managed product: twice the highest lot cost.
  box.TipoOferta = 0;
  box.UndDescarga = C("2");
  // The capacity is still zero and the record's costs were just cleared, but neither matters here:
  // the cost is 2 × 45.50 = 91.00, and it replaces the previous cost as well as the average one.
  FillPresentacion(r, box, true, C("45.50"));
  EXPECT_EQ(r.CostoPromedioBs, C("91.00"));
  EXPECT_EQ(r.CostoAnteriorBs, C("91.00"));
}

}  // namespace
