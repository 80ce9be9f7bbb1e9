// The calculator's model as posting and the window drive it; amounts worked
// out by hand.
#include "inventory/pricing/price_calculator.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

// Drives the price calculator model without a window: each test builds a model, loads a cost
// record, changes fields as a user or a posting run would, and compares the outcome with amounts
// worked out by hand. SetUp fixes the shared settings to a tax 1 of 16 % and two decimals, and the
// expected amounts rest on them. A typed edit goes KeyPress, SetText, FieldLeft, and the
// recalculated prices are read after the last step. Number gives a field's Value with up to four
// decimals and the Text it shows, cut to two.
class PriceCalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resets come before the assignments below, which would otherwise be wiped. Formats are
    // reset too, because tests compare texts such as "2,500.00" and "30.00%".
    ResetSettings();
    ResetFormatSettings();
    ResetEnvironment();
    // A reference to the shared settings, so these values hold for every model built later in the
    // test.
    TKelvoSettings& s = Settings();
    s.Impuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.PorcentImpuesto1 = true;
    // Tax 2 is off but still has a rate of 3, which lets the save test tell the settings' rate
    // from the record's 8.
    s.Impuesto2 = false;
    s.MtoIva2 = Curr("3");
    s.DecimalAllowMto = 2;
    s.UtilidadDecimal = 2;
    s.TipoCalculoUtilidad = 0;
    s.AlwaysPorcUtilidad = false;
  }
  // The settings outlive the fixture; without this reset the next test in the same process would
  // start from these values.
  void TearDown() override { ResetSettings(); }

  // A record with price 1 of margin 30 % over an average cost, tax 1 at
  // 16 %, rounded by `kind`, stored as 100 + 16 = 116.
  static RegCostos Record(const char* average, uint8_t kind) {
    // The stored 100 and 116 do not depend on `average`. They agree with the margin for 70, as 70
    // ÷ 0.7 = 100; with 75, 60 or 24 the record is out of step until something recalculates it.
    RegCostos record;
    record.CostoPromedioBs = Curr(average);
    record.CostoActualBs = Curr(average);
    record.CostoAnteriorBs = Curr(average);
    record.MImpuesto1 = Curr("16");
    record.PorcentImp1 = true;
    record.VImpuesto1 = true;
    // Just the first price is filled. The others keep their defaults, so price 2 has no margin and
    // comes out as cost plus tax.
    RegUnPrecio& price = record.Precios[0];
    price.Utilidad = Curr("30");
    price.PorcUtil = true;
    price.SinImpuesto = Curr("100");
    price.MtoImpuesto1 = Curr("16");
    price.TotalPrecio = Curr("116");
    price.TipoRound = kind;
    return record;
  }

  // Prices count from 0 here, so the comments' price 1 is index 0.
  static TFieldRef Price(TCostField field, int price = 0) { return {field, price}; }
  // For fields that exist once per record, such as costs and tax rates; the price index stays 0.
  static TFieldRef Own(TCostField field) { return {field, 0}; }
};

TEST_F(PriceCalculatorTest, HeadlessSequenceKeepsMarginAndRoundingKind) {
  // One model serves all three records, so a rounded total remembered from one would show up in
  // the next.
  PriceCalculatorModel model;
  RegCostos same = Record("70.00", 3);
  RecalcHeadless(model, same);
  // 70 ÷ 0.7 = 100, 16 % tax, 116 already whole: kind 3 changes nothing.
  EXPECT_EQ(same.Precios[0].SinImpuesto, Curr("100.00"));
  EXPECT_EQ(same.Precios[0].MtoImpuesto1, Curr("16.00"));
  EXPECT_EQ(same.Precios[0].TotalPrecio, Curr("116.00"));
  EXPECT_EQ(same.Precios[0].TipoRound, 3);

  RegCostos dearer = Record("75.00", 3);
  RecalcHeadless(model, dearer);
  // 75 ÷ 0.7 = 107.1429 + 17.14 = 124.2829, up to 125; 125 ÷ 1.16 =
  // 107.7586, margin 100 − 75 ÷ 107.7586 × 100 = 30.40; 17.2414 in tax 1.
  const RegUnPrecio& saved = dearer.Precios[0];
  // Saved amounts are cut to two decimals: 107.7586 becomes 107.76 and 17.2414 becomes 17.24,
  // which still add up to 125.00.
  EXPECT_EQ(saved.SinImpuesto, Curr("107.76"));
  EXPECT_EQ(saved.MtoImpuesto1, Curr("17.24"));
  EXPECT_EQ(saved.TotalPrecio, Curr("125.00"));
  EXPECT_EQ(saved.Utilidad, Curr("30.40"));
  EXPECT_TRUE(saved.PorcUtil);
  EXPECT_EQ(saved.TipoRound, 3);
  EXPECT_EQ(dearer.CostoPromedioBs, Curr("75.00"));
  // Price 2 has an amount margin of 0: 75 + 12.00 = 87.
  EXPECT_EQ(dearer.Precios[1].TotalPrecio, Curr("87.00"));

  // The next record starts clean: its own total, not the 125 remembered.
  RegCostos again = Record("70.00", 3);
  RecalcHeadless(model, again);
  EXPECT_EQ(again.Precios[0].TotalPrecio, Curr("116.00"));
}

TEST_F(PriceCalculatorTest, HeadlessOverflowRaisesAndLeavesTheRecord) {
  PriceCalculatorModel model;
  RegCostos record = Record("70.00", 0);
  // A quarter of the range fits by itself, but a 90 % margin divides by 0.1. The price would be
  // ten times the cost, 2.5 times the largest value.
  record.CostoPromedioBs = Currency::FromScaled(INT64_MAX / 4);
  record.Precios[0].Utilidad = Curr("90");
  // The whole record is copied before the call, so the comparison after the exception covers every
  // field and not just the price that overflowed.
  const RegCostos before = record;
  EXPECT_THROW(RecalcHeadless(model, record), std::overflow_error);
  EXPECT_EQ(record, before);
  // The window's pass stops instead, the fields as far as computed.
  PriceCalculatorModel window;
  // With this set, the same overflow ends the pass inside RecalcCostos and nothing reaches the
  // caller, as a window event needs.
  window.StopPassOnError = true;
  window.LoadData(record);
  window.LoadFromFile = false;
  // Marks all prices for a rebuild from their margins; price 1 still has its mark after the
  // stopped pass.
  window.ModifyUtilid.fill(true);
  EXPECT_NO_THROW(window.RecalcCostos());
  EXPECT_TRUE(window.ModifyUtilid[0]);
}

TEST_F(PriceCalculatorTest, LoadThenSaveStoresWhatTheFieldsShow) {
  // The names must be set before the model is built, since IndexPage is already filled after
  // construction. Three names give pages 0 to 2, and each empty name gives -1.
  Settings().PreciosInv = {"Detal:", "Mayor:", "Especial:", "", "", ""};
  PriceCalculatorModel model;
  EXPECT_EQ(model.IndexPage, (std::array<int8_t, 6>{0, 1, 2, -1, -1, -1}));
  RegCostos record = Record("70", 0);
  // Four-decimal parts that add up to 100. Cut for display they are 86.21 and 13.79, which still
  // make 100.00, and these shown amounts are what gets saved.
  record.Precios[0].SinImpuesto = Curr("86.2069");
  record.Precios[0].MtoImpuesto1 = Curr("13.7931");
  record.Precios[0].TotalPrecio = Curr("100");
  // Price 5 has an empty name and so no page; its 55 is dropped and a default price is saved in
  // its place.
  record.Precios[4].SinImpuesto = Curr("55");
  record.MImpuesto2 = Curr("8");  // tax 2 is off: the settings' 3 is saved
  record.PorcentImp2 = false;
  // Longer than the field allows: 50 characters go in and 42 are saved.
  record.NumeroDeLote = std::string(50, 'L');
  model.LoadData(record);
  EXPECT_EQ(model.Number(Price(TCostField::SinImpuesto)).Text, "86.21");
  EXPECT_EQ(model.Number(Price(TCostField::Utilidad)).Text, "30.00%");
  RegCostos saved;
  // Starts at -1 so that the 0.0 expected below can come from SaveData alone.
  double adjusted = -1;
  model.SaveData(saved, adjusted);
  EXPECT_EQ(saved.Precios[0].SinImpuesto, Curr("86.21"));
  EXPECT_EQ(saved.Precios[0].MtoImpuesto1, Curr("13.79"));
  EXPECT_EQ(saved.Precios[0].TotalPrecio, Curr("100.00"));
  EXPECT_EQ(saved.MImpuesto2, Curr("3"));
  EXPECT_TRUE(saved.PorcentImp2);
  EXPECT_EQ(saved.Precios[4], RegUnPrecio{});
  EXPECT_EQ(saved.NumeroDeLote.size(), 42u);
  EXPECT_EQ(adjusted, 0.0);
  EXPECT_EQ(saved.FechaVencimiento, 0.0);
}

TEST_F(PriceCalculatorTest, ExpiryThatIsNotADateSavesZero) {
  PriceCalculatorModel model;
  model.LoadData(Record("70", 0));
  // Well formed but not a calendar day, so it must be saved as 0 rather than roll over into March.
  model.SetEditVencimiento("31/02/2025");
  RegCostos saved;
  double adjusted = 0;
  model.SaveData(saved, adjusted);
  EXPECT_EQ(saved.FechaVencimiento, 0.0);
  // The same model accepts a real date afterwards; the rejected text leaves nothing behind.
  model.SetEditVencimiento("15/03/2025");
  model.SaveData(saved, adjusted);
  EXPECT_GT(saved.FechaVencimiento, 0.0);
}

TEST_F(PriceCalculatorTest, RecordOfAnInactiveTaxShowsKind0AndItsStoredParts) {
  PriceCalculatorModel model;
  RegCostos record = Record("70", 4);
  // Tax 1 is active in the settings but not in this record. The total shown is the sum of the
  // stored parts, 100 + 5 = 105, not the stored 120, and kind 4 gives way to 0.
  record.VImpuesto1 = false;
  record.Precios[0].MtoImpuesto1 = Curr("5");
  record.Precios[0].TotalPrecio = Curr("120");
  model.LoadData(record);
  EXPECT_EQ(model.TipoRedondeo(0), 0);
  EXPECT_EQ(model.Number(Price(TCostField::Total)).Value, Curr("105"));
  // A consistent record shows its stored kind.
  model.LoadData(Record("70", 4));
  EXPECT_EQ(model.TipoRedondeo(0), 4);
  EXPECT_EQ(model.Number(Price(TCostField::Total)).Value, Curr("116"));
}

TEST_F(PriceCalculatorTest, TypedTotalThenCincoUnidades) {
  PriceCalculatorModel model;
  model.StopPassOnError = true;
  model.LoadData(Record("70", 3));
  const TFieldRef total = Price(TCostField::Total);
  // The key alone releases the rounding, before the text changes: kind 3 is already 0 here.
  // Otherwise a typed total could be rounded again on leaving the field.
  model.KeyPress(total);
  EXPECT_EQ(model.TipoRedondeo(0), 0);
  model.SetText(total, "116");
  model.FieldLeft(total);
  EXPECT_EQ(model.Number(Price(TCostField::SinImpuesto)).Text, "100.00");
  EXPECT_EQ(model.Number(Price(TCostField::Impuesto1)).Text, "16.00");
  EXPECT_EQ(model.Number(total).Text, "116.00");
  // No price is passed: the choice applies to the active page, still price 1. Kind 4 goes up to
  // the next multiple of 5, from 116 to 120.
  model.RoundingChosen(4);
  // 120 ÷ 1.16 = 103.448275…: 103.4483; 16.5517 takes the remainder.
  EXPECT_EQ(model.Number(total).Value, Curr("120"));
  EXPECT_EQ(model.Number(Price(TCostField::SinImpuesto)).Value, Curr("103.4483"));
  EXPECT_EQ(model.Number(Price(TCostField::Impuesto1)).Value, Curr("16.5517"));
  EXPECT_EQ(model.Number(Price(TCostField::SinImpuesto)).Text, "103.45");
  EXPECT_EQ(model.Number(Price(TCostField::Impuesto1)).Text, "16.55");
  // The margin follows: 100 − 70 ÷ 103.4483 × 100 = 32.33 (cut).
  EXPECT_EQ(model.Number(Price(TCostField::Utilidad)).Text, "32.33%");
  // A later recalculation from another tab stays on the rounded total…
  model.SetActivePage(1);
  // Index 1 is tax 2, which is off, so the click changes no amount by itself and merely sets off a
  // recalculation.
  model.ExemptClicked(1, false);
  EXPECT_EQ(model.TipoRedondeo(0), 4);
  EXPECT_EQ(model.Number(total).Value, Curr("120"));
  // …until typing releases it.
  model.SetActivePage(0);
  // Typing in the margin releases the rounding just as typing in the total did; the price is then
  // 70 ÷ 0.7 = 100 and the total 116 again.
  model.KeyPress(Price(TCostField::Utilidad));
  model.SetText(Price(TCostField::Utilidad), "30%");
  model.FieldLeft(Price(TCostField::Utilidad));
  EXPECT_EQ(model.TipoRedondeo(0), 0);
  EXPECT_EQ(model.Number(total).Text, "116.00");
}

TEST_F(PriceCalculatorTest, AnExemptBoxClearsItsRateAndRecomputes) {
  PriceCalculatorModel model;
  model.LoadData(Record("70", 0));
  // Index 0 is tax 1. The price before tax stays at 100, so the total falls from 116 to 100.
  model.ExemptClicked(0, true);
  EXPECT_EQ(model.Number(Own(TCostField::MontoImpuesto1)).Text, "0.00%");
  EXPECT_EQ(model.Number(Price(TCostField::Impuesto1)).Value, Currency());
  EXPECT_EQ(model.Number(Price(TCostField::Total)).Text, "100.00");
}

TEST_F(PriceCalculatorTest, AverageCostChangeRebuildsEveryPriceFromItsMargin) {
  PriceCalculatorModel model;
  model.LoadData(Record("70", 0));
  const TFieldRef cost = Own(TCostField::CostoPromedio);
  model.KeyPress(cost);
  model.SetText(cost, "35");
  // Leaving the cost keeps the 30 % margin and moves the price: 35 ÷ 0.7 = 50, plus 8 of tax is
  // 58. The margin label gives the amount, 50 − 35 = 15.
  model.FieldLeft(cost);
  EXPECT_EQ(model.Number(Price(TCostField::SinImpuesto)).Text, "50.00");
  EXPECT_EQ(model.Number(Price(TCostField::Total)).Text, "58.00");
  EXPECT_EQ(model.CostLabel(2), "30.00%");
  EXPECT_EQ(model.MarginLabel(0), "15.00");
  // The Delete key resets all prices; cut in a margin only its own.
  model.DeleteKey(cost);
  // Index 5 is the last of the six prices, so its mark shows that the reset reaches past the pages
  // in view.
  EXPECT_TRUE(model.ModifyUtilid[5]);
}

TEST_F(PriceCalculatorTest, CloseChecks) {
  // Each row sets the permissions and the previous price for one CloseCheck call; a previous price
  // of 0 cannot be above the new one.
  struct Case {
    const char* name;
    bool inside_compras, menor_costo, menor_actual, percibido;
    const char* actual;
    const char* expected;  // nullptr: closes
  };
  const Case cases[] = {
      {"below the cost", true, false, false, false, "0", kMsgPrecioMenorCosto},
      {"below cost, allowed", true, true, false, false, "0", nullptr},
      {"below the previous price", true, true, false, false, "120", kMsgPrecioMenorActual},
      {"both allowed", true, true, true, false, "120", nullptr},
      {"not in a purchase", false, false, false, false, "120", nullptr},
      {"perceived tax with a rate", false, false, false, true, "0", kMsgPercibido},
  };
  for (const Case& c : cases) {
    PriceCalculatorModel model;
    model.LoadData(Record("70", 0));
    // SetValue stores the cost without a recalculation. The price stays at 100 and the total at
    // 116, both below 150; a rebuild from the margin would lift them above it.
    model.SetValue(Own(TCostField::CostoPromedio), Curr("150"));
    model.InsideCompras = c.inside_compras;
    model.PreciosMenorCosto = c.menor_costo;
    model.PreciosMenorActual = c.menor_actual;
    model.ActualPrices[0] = Curr(c.actual);
    model.SetCheckPercibido(c.percibido);
    const auto message = model.CloseCheck();
    if (c.expected == nullptr) {
      EXPECT_FALSE(message) << c.name;
    } else {
      // Stops the test when there is no message, because the next lines dereference it.
      ASSERT_TRUE(message) << c.name;
      EXPECT_EQ(message->Text, c.expected) << c.name;
      EXPECT_EQ(message->Type, c.percibido ? mtError : mtWarning) << c.name;
    }
  }
  // Only visible tabs are checked; Cancel lifts the purchase check.
  PriceCalculatorModel model;
  model.LoadData(Record("70", 0));
  model.SetValue(Own(TCostField::CostoPromedio), Curr("150"));
  model.InsideCompras = true;
  // Called after InsideCompras is set, so that it has a purchase check to lift.
  model.Cancel();
  EXPECT_FALSE(model.CloseCheck());
}

TEST_F(PriceCalculatorTest, AddingAProductCopiesThePreviousCost) {
  PriceCalculatorModel model;
  // Operation 1 is adding a product; the copying of the cost below belongs to this state.
  model._Operation = 1;
  model.CleanForm();
  model.LoadFromFile = false;
  const TFieldRef previous = Own(TCostField::CostoAnterior);
  model.SetText(previous, "70");
  // Just the previous cost is typed; leaving it fills the current, average and adjusted costs with
  // the same 70.
  model.FieldLeft(previous);
  EXPECT_EQ(model.Number(Own(TCostField::CostoActual)).Value, Curr("70"));
  EXPECT_EQ(model.Number(Own(TCostField::CostoPromedio)).Value, Curr("70"));
  EXPECT_EQ(model.Number(Own(TCostField::CostoAjustado)).Value, Curr("70"));
}

}  // namespace

// The tools beyond the price tabs: the imported-cost panel, the parts'
// total and the reference cost.
namespace {

// Inherits SetUp and Record, so the same 16 % tax and two decimals apply to the tools.
class CalculatorToolsTest : public PriceCalculatorTest {
 protected:
  // Types `text` into `field` and leaves it, as the panel does.
  static void TypeImportado(PriceCalculatorModel& model, TFieldRef field, const char* text) {
    // The panel has handlers of its own in place of KeyPress and FieldLeft, called in the same
    // order around the text.
    model.ImportadoKeyPress(field);
    model.SetText(field, text);
    model.ImportadoLeft(field);
  }
  static std::string Shown(const PriceCalculatorModel& model, TCostField field, int price = 0) {
    return model.Number({field, price}).Text;
  }
};

TEST_F(CalculatorToolsTest, ImportedPricesFromTheirMarginsOnlyOverACost) {
  PriceCalculatorModel model;
  model.LoadData(Record("60.00", 0));
  model.AbrirImportado();
  EXPECT_TRUE(model.PanelImportado);
  // No imported average cost yet: a margin changes no imported price.
  TypeImportado(model, Price(TCostField::UtilidadEx), "25%");
  EXPECT_EQ(model.Number(Price(TCostField::TotalEx)).Value, Currency());
  // 2.00 ÷ (1 − 0.25) = 2.6667, every price marked by the cost.
  TypeImportado(model, Own(TCostField::CostoPromedioEx), "2.00");
  EXPECT_EQ(model.Number(Price(TCostField::TotalEx)).Value, Curr("2.6667"));
  // The mark is cleared once the price has been rebuilt. The 25 % typed before there was a cost
  // was kept and is what this price uses.
  EXPECT_FALSE(model.ModifyUtilidImp[0]);
  // A typed imported price derives its margin again: (2.5 − 2) ÷ 2.5 = 20 %.
  TypeImportado(model, Price(TCostField::TotalEx), "2.50");
  EXPECT_EQ(Shown(model, TCostField::UtilidadEx), "20.00%");
}

TEST_F(CalculatorToolsTest, RecalcularTurnsImportedPricesIntoNationalOnes) {
  const struct {
    const char* factor;
    uint8_t kind;
    const char* price;
    const char* tax;
    const char* total;
    const char* margin;
  } cases[] = {
      // 2.50 × 36.50 = 91.25 + 14.60 = 105.85, up to 110.00 by kind 4:
      // 110 ÷ 1.16 = 94.83, margin (94.83 − 60) ÷ 94.83 = 36.73 %.
      {"36.50", 4, "94.83", "15.17", "110.00", "36.73%"},
      // 2.50 × 1,000 = 2,500.00 + 400.00, already a multiple of 5.
      {"1000", 4, "2,500.00", "400.00", "2,900.00", "97.60%"},
  };
  for (const auto& c : cases) {
    PriceCalculatorModel model;
    model.LoadData(Record("60.00", c.kind));
    model.FactorCambio = Curr(c.factor);
    // The imported total is set directly, so no imported cost or margin takes part in the
    // conversion.
    model.SetValue(Price(TCostField::TotalEx), Curr("2.50"));
    model.AbrirImportado();
    model.RecalcularImportado();
    EXPECT_FALSE(model.PanelImportado);
    EXPECT_EQ(Shown(model, TCostField::SinImpuesto), c.price) << c.factor;
    EXPECT_EQ(Shown(model, TCostField::Impuesto1), c.tax) << c.factor;
    EXPECT_EQ(Shown(model, TCostField::Total), c.total) << c.factor;
    EXPECT_EQ(Shown(model, TCostField::Utilidad), c.margin) << c.factor;
    // The kind survives, unlike after typing, and has already been applied to the converted total.
    // The average cost stays at 60, so the margin is what gives way.
    EXPECT_EQ(model.TipoRedondeo(0), c.kind);
    EXPECT_EQ(model.Number(Own(TCostField::CostoPromedio)).Value, Curr("60"));
  }
  // Aceptar while adding: the costs become the imported average × factor,
  // and the national prices are to be asked for.
  PriceCalculatorModel adding;
  adding._Operation = 1;
  adding.LoadData(Record("60.00", 0));
  adding.FactorCambio = Curr("36.50");
  adding.SetValue(Own(TCostField::CostoPromedioEx), Curr("2"));
  adding.AbrirImportado();
  // True tells the caller to ask about the national prices. The costs are 2 × 36.50 = 73, while a
  // product being edited keeps its 60 and gets false.
  EXPECT_TRUE(adding.AceptarImportado());
  EXPECT_FALSE(adding.PanelImportado);
  EXPECT_EQ(adding.Number(Own(TCostField::CostoAnterior)).Value, Curr("73"));
  EXPECT_EQ(adding.Number(Own(TCostField::CostoPromedio)).Value, Curr("73"));
  PriceCalculatorModel editing;
  editing.LoadData(Record("60.00", 0));
  EXPECT_FALSE(editing.AceptarImportado());
  EXPECT_EQ(editing.Number(Own(TCostField::CostoPromedio)).Value, Curr("60"));
}

TEST_F(CalculatorToolsTest, PartsTotalAndReferenceCost) {
  // Parts 2 × 10.00 + 1 × 5.00 = 25.00 over an average of 24.00, margin
  // 30 %: 25 ÷ 0.7 = 35.71 + 5.71 = 41.42.
  PriceCalculatorModel parts;
  parts._Compuesto = 2;
  parts.LoadData(Record("24.00", 3));
  parts.OldCosto = Curr("24");
  parts.AplicarCostoPartes(Curr("25.00"));
  RegCostos saved;
  double adjusted = 0;
  parts.SaveData(saved, adjusted);
  EXPECT_EQ(saved.CostoPromedioBs, Curr("25"));
  EXPECT_EQ(saved.Precios[0].SinImpuesto, Curr("35.71"));
  EXPECT_EQ(saved.Precios[0].MtoImpuesto1, Curr("5.71"));
  EXPECT_EQ(saved.Precios[0].TotalPrecio, Curr("41.42"));
  // Kind 3 would have taken 41.42 up to 42; the new total is left unrounded and its kind is saved
  // as 0.
  EXPECT_EQ(saved.Precios[0].TipoRound, 0);
  // A total equal to the average keeps the prices and their kinds.
  PriceCalculatorModel same;
  same._Compuesto = 2;
  same.LoadData(Record("24.00", 3));
  same.OldCosto = Curr("24");
  same.AplicarCostoPartes(Curr("24.00"));
  same.SaveData(saved, adjusted);
  // 24 ÷ 0.7 would give about 34.29 before tax, so a total still at 116 shows that nothing was
  // recalculated.
  EXPECT_EQ(saved.Precios[0].TotalPrecio, Curr("116"));
  EXPECT_EQ(saved.Precios[0].TipoRound, 3);

  // Reference 80.00 over an average of 70.00, margin 30 %: 80 ÷ 0.7 =
  // 114.29 + 18.29 = 132.58; over 70 again the margin is 38.75 %.
  PriceCalculatorModel reference;
  reference.LoadData(Record("70.00", 3));
  reference.AjustarCostoReferencia(Curr("80"));
  EXPECT_EQ(Shown(reference, TCostField::SinImpuesto), "114.29");
  EXPECT_EQ(Shown(reference, TCostField::Impuesto1), "18.29");
  EXPECT_EQ(Shown(reference, TCostField::Total), "132.58");
  EXPECT_EQ(Shown(reference, TCostField::Utilidad), "38.75%");
  // The reference cost serves to build the price and is not stored as the average, hence a margin
  // above the original 30 %.
  EXPECT_EQ(reference.Number(Own(TCostField::CostoPromedio)).Value, Curr("70"));
  EXPECT_EQ(reference.TipoRedondeo(0), 0);
  // A reference of 0 does nothing.
  PriceCalculatorModel none;
  none.LoadData(Record("70.00", 3));
  none.AjustarCostoReferencia(Currency());
  EXPECT_EQ(Shown(none, TCostField::Total), "116.00");
  EXPECT_EQ(none.TipoRedondeo(0), 3);
}

}  // namespace
