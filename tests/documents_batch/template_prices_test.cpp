// The template prices worked by hand: the sum of a template's lines (taxes
// summed or on the taxable base), a listed automatic-price template, the
// adjustment to a target price with its residue, the refusal of a zero
// price, the restore, and the prices a presentation or a lot gives.
#include "documents/batch/template_prices.h"

#include <gtest/gtest.h>

#include <map>

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

// Rules with only tax 1 switched on, at 12. The flag picks between the two ways of totalling: the
// sum of the lines' own tax amounts, or one calculation of the rate on the summed taxable base.
TTemplateTaxRules Iva12(bool on_base = false) {
  TTemplateTaxRules r;
  r.Impuesto1 = true;
  r.MtoIva1 = C("12");
  r.SobreBaseImponible = on_base;
  return r;
}

// Gives each price level the same figures, so a test may read whichever index it likes. tax1 is a
// money amount per unit and is not worked out from rate1, which lets a case hand in a pair that
// disagrees, such as 1.21 on a price of 10 at 12 %.
RegCostos Costs(const char* price, const char* tax1, const char* rate1 = "12") {
  RegCostos c;
  c.MImpuesto1 = C(rate1);
  c.PorcentImp1 = true;
  for (RegUnPrecio& p : c.Precios) {
    p.SinImpuesto = C(price);
    p.MtoImpuesto1 = C(tax1);
    p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1;
  }
  return c;
}

// The current costs and the reference costs start equal, so a later adjustment has something to be
// restored from. A tax of "0" also sets the rate to 0, which makes the line exempt and keeps it
// out of the taxable base.
TTemplateLine Line(const char* qty, const char* price, const char* tax1 = "0") {
  TTemplateLine l;
  l.Cantidad = C(qty);
  l.CostoProducto = l.CostoOrigen = Costs(price, tax1, C(tax1) > Currency() ? "12" : "0");
  l.PorcentIVA1 = l.CostoProducto.MImpuesto1;
  return l;
}

TEST(TemplatePricesTest, SumOfTheLinesWithTaxesSummedOrOnTheTaxableBase) {
  struct Case {
    bool on_base;
    const char* tax_per_unit;
    const char *price, *tax1, *total;
  } cases[] = {
      {false, "1.20", "25", "2.4", "27.4"},
      {true, "1.20", "25", "2.4", "27.4"},
      // On the base the tax is worked once: 20.00 × 12 % = 2.40, not 2 × 1.21.
      {true, "1.21", "25", "2.4", "27.4"},
      {false, "1.21", "25", "2.42", "27.42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.on_base ? "on base " : "summed ") + c.tax_per_unit);
    const TTemplatePrices prices(Iva12(c.on_base));
    // The second line is exempt: its 5 goes into the price (2 × 10 + 5 = 25) but adds no tax. With
    // 1.21 a unit the summed way gives 2 × 1.21 = 2.42, so this input tells the two ways apart,
    // while 1.20 gives 2.40 in both.
    const TPriceSet set = prices.UpgradePrecioPlantilla({Line("2", "10", c.tax_per_unit), Line("1", "5")});
    for (const RegUnPrecio& level : set) {
      EXPECT_EQ(level.SinImpuesto, C(c.price));
      EXPECT_EQ(level.MtoImpuesto1, C(c.tax1));
      EXPECT_EQ(level.TotalPrecio, C(c.total));
    }
  }
}

// A price source held in maps that the test fills. An unknown code answers nullopt, which is how a
// deleted product reaches the code under test. Presentations and lots are found by their own code
// alone; the product code and the lot's number are ignored.
class FakeSource final : public ITemplatePriceSource {
 public:
  std::map<std::string, TTemplateProduct> products;
  std::map<std::string, TTemplatePresentation> presentations;
  std::map<std::string, TTemplateLot> lots;
  std::optional<TTemplateProduct> Product(const std::string& code) override {
    auto it = products.find(code);
    return it == products.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<TTemplatePresentation> Presentation(const std::string&, const std::string& code) override {
    auto it = presentations.find(code);
    return it == presentations.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<TTemplateLot> Lot(const std::string&, const std::string& lot, int32_t) override {
    auto it = lots.find(lot);
    return it == lots.end() ? std::nullopt : std::optional(it->second);
  }
};

TEST(TemplatePricesTest, AListedTemplateTakesTheCurrentPricesOfItsLines) {
  FakeSource source;
  source.products["A"] = {.Codigo = "A", .Costos = Costs("10", "1.20")};
  source.products["B"] = {.Codigo = "B", .Costos = Costs("5", "0", "0")};
  source.products["L"] = {.Codigo = "L", .Manejo = 1, .Costos = Costs("1", "0.12")};
  // The lot's 3 differs from the 1 of product L, so the totals show which of the two was taken.
  // The stored line names the lot in CodePresenta.
  source.lots["L-1"] = {.Lote = "L-1", .PrecioSinImpuesto = C("3"), .MtoImpuesto1 = C("0.36")};
  const std::vector<TStoredTemplateLine> lines = {
      {.Producto = "A", .Cantidad = C("2")},
      {.Producto = "B", .Cantidad = C("1")},
      {.Producto = "L", .Cantidad = C("1"), .CodePresenta = "L-1"},
      {.Producto = "gone", .Cantidad = C("9")},
  };
  // 2 × 10 + 5 + 3 = 28, with taxes of 2 × 1.20 + 0.36 = 2.76 found only in the total. The line
  // "gone" has quantity 9 but no product, so it adds nothing and does not stop the load.
  const TPriceSet off = TTemplatePrices(Iva12(false)).LoadPreciosActuales(lines, source);
  EXPECT_EQ(off[0].SinImpuesto, C("28"));
  EXPECT_EQ(off[0].MtoImpuesto1, Currency()) << "without the option the taxes ride in the total";
  EXPECT_EQ(off[0].TotalPrecio, C("30.76"));
  const TPriceSet on = TTemplatePrices(Iva12(true)).LoadPreciosActuales(lines, source);
  EXPECT_EQ(on[5].MtoImpuesto1, C("2.76")) << "23.00 of taxed base × 12 %";
  EXPECT_EQ(on[5].TotalPrecio, C("30.76"));
}

// Prices are scaled by target over current sum. In the first case 3 × 20 + 40 = 100 and 90 / 100 =
// 0.9, so 20 becomes 18 and 40 becomes 36. In the second, 31 / 35 leaves 8.857 and 4.429, which
// round to 8.86 and 4.43 and overshoot the target.
TEST(TemplatePricesTest, AdjustmentToATargetPrice) {
  const TTemplatePrices prices(Iva12());
  struct Case {
    const char *qty_a, *price_a, *qty_b, *price_b, *target;
    const char *new_a, *new_b;
  } cases[] = {
      {"3", "20", "1", "40", "90", "18", "36"},
      // 8.86 × 3 + 4.43 = 31.01: the quantity-1 line takes off the 0.01.
      {"3", "10", "1", "5", "31", "8.86", "4.42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::vector<TTemplateLine> lines = {Line(c.qty_a, c.price_a, "1.20"), Line(c.qty_b, c.price_b)};
    // The lines are changed in place, and just at the level passed in, here index 2.
    ASSERT_EQ(prices.RecalcularPrecioPlantilla(lines, 2, C(c.target)), TTemplatePrices::TAjuste::Ajustado);
    EXPECT_EQ(lines[0].CostoProducto.Precios[2].SinImpuesto, C(c.new_a));
    EXPECT_EQ(lines[1].CostoProducto.Precios[2].SinImpuesto, C(c.new_b));
    // Summing again must give the target to the cent, which holds only if the rounding residue was
    // put on some line: 3 × 8.86 + 4.42 = 31.00.
    EXPECT_EQ(prices.UpgradePrecioPlantilla(lines)[2].SinImpuesto, C(c.target));
    // The tax follows the new price at the line's rate; other levels stay.
    EXPECT_EQ(lines[0].CostoProducto.Precios[2].MtoImpuesto1,
              (C(c.new_a) * C("12") / C("100")).RoundTo(2));
    EXPECT_EQ(lines[0].CostoProducto.Precios[1].SinImpuesto, C(c.price_a));
  }
}

TEST(TemplatePricesTest, AZeroPriceIsRefusedAndTheRestoreGivesBackTheReference) {
  const TTemplatePrices prices(Iva12());
  std::vector<TTemplateLine> zero = {Line("2", "0"), Line("1", "0")};
  // Copied before the call because the adjustment works on the caller's lines. A refusal must
  // leave them equal to this copy.
  const auto before = zero;
  // 2 × 0 + 1 × 0 = 0 gives no proportion by which to spread the 10.
  EXPECT_EQ(prices.RecalcularPrecioPlantilla(zero, 0, C("10")), TTemplatePrices::TAjuste::PrecioEnCero);
  EXPECT_EQ(zero[0].CostoProducto, before[0].CostoProducto);
  EXPECT_EQ(zero[1].CostoProducto, before[1].CostoProducto);

  // A presentation line and a lot line, adjusted then restored.
  TTemplateProduct product{.Codigo = "P", .Costos = Costs("10", "1.20")};
  TTemplateLine presented = prices.NewLine(product, C("1"));
  prices.SetPresentation(presented, {.Code = 7, .Unidades = C("6"), .PrecioDesc = C("55"), .MtoImpuesto1 = C("6.60")},
                         false);
  TTemplateLine lot = prices.NewLine(product, C("2"));
  prices.SetLot(lot, {.Lote = "L", .Random = 9, .Costo = C("4"), .PrecioSinImpuesto = C("8"), .MtoImpuesto1 = C("0.96")},
                false);
  std::vector<TTemplateLine> lines = {presented, lot};
  // The lines add up to 55 + 2 × 8 = 71, so reaching 50 lowers both prices.
  ASSERT_EQ(prices.RecalcularPrecioPlantilla(lines, 0, C("50")), TTemplatePrices::TAjuste::Ajustado);
  EXPECT_NE(lines[0].CostoProducto.Precios[0].SinImpuesto, C("55"));
  // The reference is the price of the presentation or the lot, 55 and 8, and not the 10 of the
  // product both lines began with.
  prices.RestablecerPrecios(lines);
  EXPECT_EQ(lines[0].CostoProducto.Precios[0].SinImpuesto, C("55"));
  EXPECT_EQ(lines[0].CostoProducto.Precios[0].MtoImpuesto1, C("6.60"));
  EXPECT_EQ(lines[1].CostoProducto.Precios[0].SinImpuesto, C("8"));
  EXPECT_EQ(lines[1].CostoProducto.Precios[0].MtoImpuesto1, C("0.96"));
  // The presentation's numeric code is kept on the line as text, and the lot's Random as
  // OrigenAutoInc. Both must outlive the adjustment and the restore.
  EXPECT_EQ(lines[0].CodePresenta, "7");
  EXPECT_EQ(lines[1].OrigenAutoInc, 9);
}

TEST(TemplatePricesTest, PresentationUnitsAndLotPrices) {
  EXPECT_EQ(PresentationUnits(C("12"), 1, Currency()), Currency()) << "capacity 0";
  // With 1 as the second argument the quantity is divided by the capacity, 12 / 4 = 3, and a
  // capacity of 0 gives 0 instead of a division by zero. With 0 as the second argument the
  // capacity is not looked at and 12 comes back.
  EXPECT_EQ(PresentationUnits(C("12"), 1, C("4")), C("3"));
  EXPECT_EQ(PresentationUnits(C("12"), 0, Currency()), C("12"));
  TTemplatePrices prices(Iva12());
  TTemplateProduct product{.Codigo = "P", .Costos = Costs("10", "1.20")};
  product.Costos.CostoPromedioBs = C("2.50");
  TTemplateLine line = prices.NewLine(product, C("1"));
  prices.SetPresentation(line, {.Code = 3, .Unidades = PresentationUnits(C("12"), 1, Currency())}, false);
  // The unit cost of 2.50 is scaled by the presentation's units, and those are 0 here.
  EXPECT_EQ(line.CostoProducto.CostoPromedioBs, Currency());

  const TTemplateLot foreign{.PrecioSinImpuesto = C("40"), .MtoImpuesto1 = C("4.80"), .PrecioImportado = C("10")};
  TTemplateTaxRules rules = Iva12();
  rules.FactorAplicar = C("4.5");
  // With a factor set, the imported price replaces the stored one: 10 × 4.5 = 45, and the tax is
  // worked again on it, 45 × 12 % = 5.40. The stored 40 and 4.80 do not take part.
  const RegUnPrecio converted = TTemplatePrices(rules).LotLevel(product.Costos, foreign);
  EXPECT_EQ(converted.SinImpuesto, C("45"));
  EXPECT_EQ(converted.MtoImpuesto1, C("5.40"));
  EXPECT_EQ(converted.TotalPrecio, C("50.40"));
  // These rules have no factor set, so the same lot keeps its stored price and tax.
  const RegUnPrecio national = prices.LotLevel(product.Costos, foreign);
  EXPECT_EQ(national.SinImpuesto, C("40"));
  EXPECT_EQ(national.MtoImpuesto1, C("4.80"));
}

TEST(TemplatePricesTest, AStoredPriceSetHasItsTotalsRecomputed) {
  TPriceSet set{};
  set[3].SinImpuesto = C("10");
  set[3].MtoImpuesto1 = C("1.20");
  // Deliberately wrong: reading the image back must discard it and add price and tax again, 10 +
  // 1.20 = 11.20.
  set[3].TotalPrecio = C("99");
  const std::vector<uint8_t> image = PriceSetImage(set);
  ASSERT_EQ(image.size(), kPriceSetSize);
  const TPriceSet back = PriceSetFromImage(image);
  EXPECT_EQ(back[3].SinImpuesto, C("10"));
  EXPECT_EQ(back[3].TotalPrecio, C("11.20"));
  EXPECT_EQ(back[0].TotalPrecio, Currency());
}

}  // namespace
