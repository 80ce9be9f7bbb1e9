// The lot costs model without display: the one price line of a lot as the
// clerk builds it, lots loaded from stored rows, included, rewritten and
// retaxed. Tax 1 at 12 %, two amount decimals, margin on the sale price;
// amounts worked out by hand.
#include "inventory/editors/lot_costs.h"

#include <gtest/gtest.h>

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

// Checks the price arithmetic of the lot costs model with no window and no table: stored rows are
// built in memory and amounts compared exactly. A test loads a cost record and rows through
// LoadRows, which supplies the tax rate even when there are no rows, then plays the clerk by
// typing into fields, choosing a rounding or including a lot. Results are read from the edit line
// or from the lots themselves. The calculation also reads the global settings, so these are set
// before each test and reset after it.
class LotCostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings are global to the process, so they are reset before the values below are set;
    // otherwise one left by an earlier test could change the amounts.
    ResetSettings();
    ResetFormatSettings();
    ResetEnvironment();
    TKelvoSettings& s = Settings();
    s.Impuesto1 = true;
    s.MtoIva1 = Curr("12");
    s.PorcentImpuesto1 = true;
    s.Impuesto2 = false;
    s.DecimalAllowMto = 2;
    s.UtilidadDecimal = 2;
    s.TipoCalculoUtilidad = 0;
    s.AlwaysPorcUtilidad = false;
    // With no factor, loaded rows keep their stored local price; the exchange factor case sets its
    // own before loading.
    s.FactorAplicar = 0;
  }
  void TearDown() override { ResetSettings(); }

  // The product's cost record: tax 1 at `rate` %, active when stored.
  static RegCostos Record(const char* rate = "12") {
    RegCostos record;
    record.MImpuesto1 = Curr(rate);
    record.PorcentImp1 = true;
    record.VImpuesto1 = true;
    return record;
  }
  static TStoredLotRow Row(const char* lote, const char* cost, const char* price, const char* tax, const char* total,
                     int kind) {
    TStoredLotRow row;
    row.Lote = lote;
    row.Costo = Curr(cost);
    row.PrecioSinImpuesto = Curr(price);
    row.MontoImpuesto1 = Curr(tax);
    row.Precio = Curr(total);
    row.TipoRound = kind;
    // The margin is 30 % whatever the cost and price, so a row may carry a margin its amounts do
    // not give.
    row.Utilidad = Curr("30");
    row.PorcentUtilidad = true;
    return row;
  }
  // The clerk types `text` into `field` and leaves it.
  static void Type(LotCostsModel& model, TLotField field, const char* text) {
    // The order follows a real edit: key, new text, focus lost. Dependent amounts are read after
    // FieldLeft.
    model.KeyPress(field);
    model.SetText(field, text);
    model.FieldLeft(field);
  }
  // The margin is not compared here; tests that depend on it check Utilidad themselves.
  static void ExpectLine(const LotCostsModel& model, const char* price, const char* tax, const char* total) {
    EXPECT_EQ(model.Number(TLotField::SinImpuesto).Value, Curr(price));
    EXPECT_EQ(model.Number(TLotField::Impuesto1).Value, Curr(tax));
    EXPECT_EQ(model.Number(TLotField::Total).Value, Curr(total));
  }
};

TEST_F(LotCostsTest, TaxKeepsFourDecimalsOnlyWithoutRounding) {
  struct Case {
    const char* base;
    const char* rate;
    bool percent;
    bool exempt;
    int kind;
    const char* tax;
  } cases[] = {
      {"10.0050", "12", true, false, 0, "1.2006"},  // four decimals kept
      {"10.0050", "12", true, false, 3, "1.20"},    // cut to the amount decimals
      {"10.7143", "12", true, false, 3, "1.29"},    // 1.285716: the cut digit 5 rounds up
      {"10.0050", "12", true, true, 0, "0"},        // exempt
      {"10.00", "0.75", false, false, 0, "0.75"},   // a fixed amount is the tax itself
      {"10.00", "0.75", false, true, 3, "0"},
  };
  for (const Case& c : cases) {
    // The function is static and needs no loaded model, but the cut to two decimals comes from
    // DecimalAllowMto in the fixture.
    EXPECT_EQ(LotCostsModel::ResultImpuesto(Curr(c.base), Curr(c.rate), c.percent, c.exempt, c.kind), Curr(c.tax))
        << c.base << " " << c.rate << " kind " << c.kind;
  }
}

TEST_F(LotCostsTest, PercentMarginBuildsThePriceAndUnidadSuperiorRoundsTheTotal) {
  LotCostsModel model;
  model.LoadRows(Record(), {}, Currency());
  // The cost goes in before the margin, because a percentage margin builds the price from the cost
  // already present.
  Type(model, TLotField::Costo, "7.00");
  Type(model, TLotField::Utilidad, "30%");
  // 7 ÷ (1 − 0.30) = 10.00; 12 % of it 1.20.
  ExpectLine(model, "10.00", "1.20", "11.20");
  // Margin on the sale price as an amount beside the percent: 10 − 7.
  EXPECT_EQ(model.MarginLabel(), "3.00");

  model.RoundingChosen(3);
  // 11.20 up to 12.00; 12 ÷ 1.12 = 10.7143 shown 10.71, re-read on leaving:
  // 10.71 × 12 % = 1.2852, cut 1.29; 10.71 + 1.29 = 12.00; margin
  // 100 − 7 ÷ 10.71 × 100 = 34.6405 → 34.64 %.
  ExpectLine(model, "10.71", "1.29", "12.00");
  // Value holds the bare number and Text adds the percent sign, which tells a percentage from an
  // amount.
  EXPECT_EQ(model.Number(TLotField::Utilidad).Value, Curr("34.64"));
  EXPECT_EQ(model.Number(TLotField::Utilidad).Text, "34.64%");
  EXPECT_EQ(model.TipoRedondeo(), 3);
  EXPECT_EQ(model.RoundFrac, Curr("12.00"));
}

TEST_F(LotCostsTest, PercentMarginOnNoCostGivesNoPrice) {
  LotCostsModel model;
  model.LoadRows(Record(), {}, Currency());
  // A price is put in without a cost, so the zeros below show that the percentage overwrites it: 0
  // ÷ 0.7 = 0, not the 10.00 already there.
  model.SetValue(TLotField::SinImpuesto, Curr("10.00"));
  Type(model, TLotField::Utilidad, "30%");
  ExpectLine(model, "0", "0", "0");
}

TEST_F(LotCostsTest, TypedTotalGivesThePriceWithoutTax) {
  LotCostsModel model;
  model.LoadRows(Record(), {}, Currency());
  Type(model, TLotField::Costo, "7.00");
  Type(model, TLotField::Total, "11.20");
  // 11.20 ÷ 1.12 = 10.00; the amount margin over cost 7 is 3.00, the label
  // shows it on the sale price: 100 − 70 = 30.00 %.
  ExpectLine(model, "10.00", "1.20", "11.20");
  // No percentage was typed, so the margin is held as an amount and the label shows the
  // percentage, the reverse of the percentage case.
  EXPECT_EQ(model.Number(TLotField::Utilidad).Value, Curr("3.00"));
  EXPECT_EQ(model.MarginLabel(), "30.00%");
}

TEST_F(LotCostsTest, LoadedRowsAreMadeToAddUp) {
  struct Case {
    const char* name;
    double factor;
    TStoredLotRow row;
    const char* price;
    const char* tax;
    const char* total;
    int kind;
    const char* margin;
  };
  // The stored amounts already add up (80.00 + 9.60 = 89.60), so the new figures in this case come
  // from the factor and not from the repair of a bad sum.
  TStoredLotRow imported = Row("I", "60.00", "80.00", "9.60", "89.60", 3);
  imported.PrecioImportado = Curr("2.35");
  const Case cases[] = {
      // Consistent: kept as stored, kind too.
      {"consistent", 0, Row("A", "7.00", "10.00", "1.20", "11.20", 3), "10.00", "1.20", "11.20", 3, "30.00%"},
      // 10 + 1.25 ≠ 11.30: the tax recomputed, the total follows it.
      {"inconsistent", 0, Row("B", "7.00", "10.00", "1.25", "11.30", 3), "10.00", "1.20", "11.20", 0, "30.00%"},
      // 36.50 × 2.35 = 85.775 → 85.78; 12 % = 10.2936 cut 10.29 (kind 3);
      // 100 − 60 ÷ 85.78 × 100 = 30.0536 → 30.05 %.
      {"exchange factor", 36.5, imported, "85.78", "10.29", "96.07", 0, "30.05%"},
  };
  for (const Case& c : cases) {
    // Set before LoadRows, because the conversion happens while the rows load.
    Settings().FactorAplicar = c.factor;
    LotCostsModel model;
    model.LoadRows(Record(), {c.row}, Currency());
    ASSERT_EQ(model.Lots().size(), 1u) << c.name;
    const RegUnitCosto& slot = model.Lots()[0].Precios[0];
    EXPECT_EQ(slot.SinImpuesto, Curr(c.price)) << c.name;
    EXPECT_EQ(slot.MImpuesto1, Curr(c.tax)) << c.name;
    EXPECT_EQ(slot.Total, Curr(c.total)) << c.name;
    // Kind 3 survives where the stored amounts are kept; both recomputed rows end at 0, even
    // though the tax of the exchange case was still cut under kind 3.
    EXPECT_EQ(slot.TipoRound, c.kind) << c.name;
    EXPECT_EQ(slot.Utilidad, c.margin) << c.name;
    // AddNodo is false for a lot that came from a stored row and true for one the clerk has just
    // included.
    EXPECT_FALSE(model.Lots()[0].AddNodo) << c.name;
    // The lot holds its margin as text; turned back into a row, it must still be flagged as a
    // percentage.
    EXPECT_TRUE(LotCostsModel::RowOf(model.Lots()[0]).PorcentUtilidad) << c.name;
  }
}

TEST_F(LotCostsTest, ImportedCostSetsTheCostByTheExchangeFactor) {
  LotCostsModel model;
  model.LoadRows(Record(), {}, Currency());
  model.FactorCambio = Curr("36.50");
  Type(model, TLotField::Costo, "50.00");
  Type(model, TLotField::Utilidad, "30%");
  model.ImportadoAbrir();
  // Here the margin precedes the cost, so the price abroad is worked out when the cost is left.
  model.SetText(TLotField::UtilidadImp, "20%");
  model.FieldLeft(TLotField::UtilidadImp);
  model.SetText(TLotField::CostoImp, "2.00");
  model.FieldLeft(TLotField::CostoImp);
  // 2 ÷ (1 − 0.20) = 2.50 abroad.
  EXPECT_EQ(model.Number(TLotField::PrecioImp).Value, Curr("2.50"));
  // Accepting replaces the typed cost of 50.00 and rebuilds the price with the local 30 % margin,
  // not the 20 % used abroad.
  model.ImportadoAceptar();
  // 2 × 36.50 = 73.00; 73 ÷ 0.7 = 104.2857, 12 % 12.5143 (kind 0).
  EXPECT_EQ(model.Number(TLotField::Costo).Value, Curr("73.00"));
  ExpectLine(model, "104.2857", "12.5143", "116.80");
}

TEST_F(LotCostsTest, HiddenRowsAreNotListed) {
  TStoredLotRow hidden = Row("H", "5.00", "1.00", "0.12", "1.12", 0);
  hidden.Visible = false;
  LotCostsModel model;
  model.LoadRows(Record(), {hidden}, Currency());
  EXPECT_FALSE(model.ListEnabled());
}

TEST_F(LotCostsTest, ExemptOrANewRateRetaxesEveryLot) {
  // Both rows add up (8.93 + 1.07 = 10.00), so loading leaves them alone and the differences below
  // come from the retaxing.
  const std::vector<TStoredLotRow> rows = {Row("A", "7.00", "10.00", "1.20", "11.20", 3),
                                     Row("B", "6.00", "8.93", "1.07", "10.00", 3)};
  {
    LotCostsModel model;
    model.LoadRows(Record(), rows, Currency());
    model.ExemptClicked(0, true);
    const char* const totals[] = {"10.00", "8.93"};
    for (int lot = 0; lot < 2; ++lot) {
      const RegUnitCosto& slot = model.Lots()[lot].Precios[0];
      EXPECT_EQ(slot.MImpuesto1, Curr("0")) << lot;
      // The price without tax stays and the total drops to it.
      EXPECT_EQ(slot.Total, Curr(totals[lot])) << lot;
      EXPECT_EQ(slot.TipoRound, 0) << lot;
      EXPECT_EQ(model.Lots()[lot].HasChange, 1) << lot;
    }
    EXPECT_TRUE(model.HaCambiado);
  }
  {
    LotCostsModel model;
    int offers_told = 0;
    // Hooked up before loading, so the final count of 1 also shows that loading does not call it
    // and that two retaxed lots give one call.
    model.ChangeExento = [&] { ++offers_told; };
    model.LoadRows(Record(), rows, Currency());
    // Setting the text is not enough; RateChanged applies the new rate to the lots. Kind 3 cuts
    // the tax but does not round the total up again: 11.60 stays, not 12.00.
    model.SetText(TLotField::Tasa1, "16%");
    model.RateChanged(0);
    // 16 % of 10.00 = 1.60; of 8.93 = 1.4288, cut 1.43 under the lot's kind 3.
    EXPECT_EQ(model.Lots()[0].Precios[0].Total, Curr("11.60"));
    EXPECT_EQ(model.Lots()[1].Precios[0].Total, Curr("10.36"));
    EXPECT_EQ(model.Lots()[1].Precios[0].MImpuesto1, Curr("1.43"));
    EXPECT_EQ(offers_told, 1);
  }
}

TEST_F(LotCostsTest, IncludingRefusesEmptyAndRepeatedNumbers) {
  LotCostsModel model;
  model.LoadRows(Record(), {}, Currency());
  Type(model, TLotField::Costo, "7.00");
  Type(model, TLotField::Utilidad, "30%");
  model.EditLote = "a";
  EXPECT_EQ(model.Incluir(), 0);
  ASSERT_EQ(model.Lots().size(), 1u);
  // The number is stored in capitals, which is why "A" counts as repeated below.
  EXPECT_EQ(model.Lots()[0].Lote, "A");
  EXPECT_TRUE(model.Lots()[0].AddNodo);
  EXPECT_EQ(model.Lots()[0].Precios[0].Total, Curr("11.20"));
  EXPECT_EQ(model.Lots()[0].Precios[0].Utilidad, "30.00%");
  EXPECT_EQ(model.EditLote, "");

  model.EditLote = "A";
  EXPECT_EQ(model.Incluir(), kMsgLoteRepetido);
  // The refusal above also emptied the number, so the same call now fails for having none.
  EXPECT_EQ(model.Incluir(), kMsgLoteSinNumero);
  EXPECT_EQ(model.Lots().size(), 1u);

  // Rewriting A under its own number is accepted and marks the change.
  model.SelectLot(0);
  EXPECT_EQ(model.EditLote, "A");
  ExpectLine(model, "10.00", "1.20", "11.20");
  Type(model, TLotField::Costo, "8.00");
  // Passing the index rewrites that lot in place instead of adding one, and its own number does
  // not count as a repeat.
  EXPECT_EQ(model.Incluir(0), 0);
  ASSERT_EQ(model.Lots().size(), 1u);
  EXPECT_EQ(model.Lots()[0].Costo, Curr("8.00"));
  // 8 ÷ 0.7 = 11.4286 at four decimals (kind 0), 12 % 1.3714.
  EXPECT_EQ(model.Lots()[0].Precios[0].SinImpuesto, Curr("11.4286"));
  EXPECT_EQ(model.Lots()[0].HasChange, 1);
}

TEST_F(LotCostsTest, PromedioTakesTheFirstHighestCost) {
  LotCostsModel model;
  // Starting from 1 shows that an empty list writes zeros and does not leave the caller's values
  // untouched.
  Currency cost = Curr("1"), price = Curr("1");
  model.GetPromedio(cost, price);
  EXPECT_EQ(cost, Currency());
  EXPECT_EQ(price, Currency());

  model.LoadRows(Record(), {Row("A", "5.00", "6.00", "0.72", "6.72", 0), Row("B", "7.00", "9.00", "1.08", "10.08", 0),
                            Row("C", "7.00", "9.50", "1.14", "10.64", 0)},
                 Currency());
  model.GetPromedio(cost, price);
  EXPECT_EQ(cost, Curr("7.00"));
  // B and C tie at 7.00 and the first wins, giving 9.00 and not 9.50; the price is the one without
  // tax, not the total of 10.08.
  EXPECT_EQ(price, Curr("9.00"));

  TStoredLotRow twice = Row("C", "9.00", "12.00", "1.44", "13.44", 0);
  twice.Random = 5;
  // Loading again replaces the earlier lots. Stored rows may repeat a number, which Incluir
  // refuses, so Random tells the two apart.
  model.LoadRows(Record(), {Row("C", "7.00", "9.50", "1.14", "10.64", 0), twice}, Currency());
  model.FindLote("C", 5, cost, price);  // the lot and its random key
  EXPECT_EQ(cost, Curr("9.00"));
  EXPECT_EQ(price, Curr("12.00"));
  model.FindLote("c", 5, cost, price);  // the number exactly
  // A lot that is not found sets the cost to zero, so the 9.00 from the previous call does not
  // linger.
  EXPECT_EQ(cost, Currency());

  // A lot without cost is not chosen, so its price of 3.00 is not returned either.
  model.LoadRows(Record(), {Row("Z", "0", "3.00", "0.36", "3.36", 0)}, Currency());
  model.GetPromedio(cost, price);
  EXPECT_EQ(cost, Currency());
  EXPECT_EQ(price, Currency());
}

}  // namespace
