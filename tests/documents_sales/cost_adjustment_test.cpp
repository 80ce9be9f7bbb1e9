// The price adjustment of a sale: loading costs, the views, a price typed
// for one line (amount or margin), a target total and its evening out,
// restore and apply. Amounts worked out by hand at two decimals.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/settings.h"
#include "documents/sales/cost_adjustment.h"
#include "tests/core/core_fixture.h"

namespace {

class FakeCostSource : public TCostAdjustmentSource {
 public:
  std::optional<TLotCost> LotCost(const std::string& code, const std::string& lot, int32_t random) override {
    const auto found = lots.find(code + "/" + lot + "/" + std::to_string(random));
    if (found == lots.end()) return std::nullopt;
    return found->second;
  }
  std::optional<RegCostos> FixedCosts(const std::string& code) override {
    const auto found = fixed.find(code);
    if (found == fixed.end()) return std::nullopt;
    return found->second;
  }
  Currency CurrencyFactor(int32_t currency) override {
    const auto found = factors.find(currency);
    return found == factors.end() ? Currency() : found->second;
  }
  std::map<std::string, TLotCost> lots;
  std::map<std::string, RegCostos> fixed;
  std::map<int32_t, Currency> factors;
};

class CostAdjustmentTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Settings().UtilidadDecimal = 2;
    Settings().TipoCalculoUtilidad = 0;
    Settings().CodigoMonedaLocal = "1";
  }
  // A line of `qty` at `price` without tax; tax 1 a rate (percentage) or,
  // ending in "$", a fixed amount.
  RegItemsProducto& AddLine(const char* code, const char* qty, const char* price, const char* tax1 = "0",
                            const char* tax2 = "0") {
    auto line = std::make_unique<RegItemsProducto>();
    line->Code = code;
    line->RealCode = code;
    line->Cantidad = Curr(qty);
    line->CantDescarga = Curr("1");
    line->MonedaOriginalProd = 1;
    const auto rate = [](const char* text, Currency& value, bool& percent) {
      std::string t = text;
      percent = t.empty() || t.back() != '$';
      if (!percent) t.pop_back();
      value = Curr(t.c_str());
    };
    rate(tax1, line->IVA1, line->IVA1PORCENT);
    rate(tax2, line->IVA2, line->IVA2PORCENT);
    line->PrecioConDescuento = line->PrecioSinDescuento = Curr(price);
    line->DescuentoParcial = Curr("5");
    line->DescuentoParcialMonto = Curr("0.50");
    lines.push_back(std::move(line));
    return *lines.back();
  }
  // Loads the lines; their taxes are those the tax view 0 gives.
  void Load() {
    std::vector<RegItemsProducto*> raw;
    for (auto& line : lines) raw.push_back(line.get());
    adj.Load(raw, source, "1");
    for (int i = 0; i < adj.Count(); ++i) {
      adj.RecalcularIVA(i, adj.Node(i).PrecioIVA, 0);
      lines[i]->MontoImpuesto1 = adj.Node(i).IVA1;
      lines[i]->MontoImpuesto2 = adj.Node(i).IVA2;
      lines[i]->PrecioDeVenta = adj.Node(i).PrecioIVA;
    }
  }
  static RegCostos Costs(const char* average, const char* current, double reference = 0) {
    RegCostos costs{};
    costs.CostoPromedioBs = Curr(average);
    costs.CostoActualBs = Curr(current);
    costs.CostoReferencia = reference;
    return costs;
  }

  std::vector<std::unique_ptr<RegItemsProducto>> lines;
  FakeCostSource source;
  CostAdjustment adj;
};

TEST_F(CostAdjustmentTest, TargetTotalScalesEveryPriceAndEvensOutTheCents) {
  struct Case {
    std::vector<const char*> prices;
    const char* target;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {{"10", "20", "30"}, "120", {"20", "40", "60"}},
      // 16.666… cut half-up; the sum is 100.00 already: no evening out.
      {{"10", "20", "30"}, "100", {"16.67", "33.33", "50"}},
      // 6.67 each is 20.01: the first line with the highest price gives the cent.
      {{"10", "10", "10"}, "20", {"6.66", "6.67", "6.67"}},
      // A share cut to four decimals first (0.3333) would give 999,900.00.
      {{"1", "1", "1"}, "3000000", {"1000000", "1000000", "1000000"}},
      {{"0", "0"}, "50", {"0", "0"}},  // an old total of 0 divides into nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    lines.clear();
    adj = CostAdjustment();
    for (const char* price : c.prices) AddLine("A", "1", price);
    Load();
    adj.MakeAjusteXTotal(Curr(c.target));
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(adj.Node(i).Precio, Curr(c.expected[i])) << i;
      EXPECT_EQ(adj.Node(i).PrecioIVA, Curr(c.expected[i])) << i;
      EXPECT_TRUE(adj.Node(i).HasChanged);
    }
  }
}

TEST_F(CostAdjustmentTest, TargetTotalCountsQuantities) {
  AddLine("A", "2", "10");
  AddLine("B", "1", "5");
  Load();  // 25.00
  adj.MakeAjusteXTotal(Curr("50"));
  EXPECT_EQ(adj.Node(0).Precio, Curr("20"));
  EXPECT_EQ(adj.Node(1).Precio, Curr("10"));
  EXPECT_EQ(adj.Totales().Monto, Curr("50"));
}

TEST_F(CostAdjustmentTest, TargetTotalWithTaxEvensOutPriceThenTax) {
  adj.Precios = 1;
  for (int i = 0; i < 3; ++i) AddLine("A", "1", "10", "16");
  Load();  // 11.60 each, 34.80 in all
  adj.MakeAjusteXTotal(Curr("20"));
  // 6.67 each: base 5.75 + 0.92; the first becomes 6.66: 5.74 + 0.92.
  EXPECT_EQ(adj.Node(0).PrecioIVA, Curr("6.66"));
  EXPECT_EQ(adj.Node(0).Precio, Curr("5.74"));
  EXPECT_EQ(adj.Node(0).IVA1, Curr("0.92"));
  EXPECT_EQ(adj.Node(1).Precio, Curr("5.75"));
  EXPECT_EQ(adj.Totales().Monto, Curr("20"));
}

TEST_F(CostAdjustmentTest, CentLeftByAPriceOfTwoUnitsGoesToATax) {
  // 2 × and 1 × 11.60 (16 %) to 20.00: 6.67 each is 20.01; the first line
  // (two units) cannot give 0.005, so the line of one unit gives the cent
  // from its tax: 5.75 + 0.91.
  for (int view : {1, 0}) {
    SCOPED_TRACE(view);
    lines.clear();
    adj = CostAdjustment();
    adj.Precios = view;
    AddLine("A", "2", "10", "16");
    AddLine("B", "1", "10", "16");
    Load();
    adj.MakeAjusteXTotal(Curr("20"));
    EXPECT_EQ(adj.Node(0).PrecioIVA, Curr(view == 1 ? "6.67" : "7.74"));
    if (view == 1) {
      EXPECT_EQ(adj.Node(1).IVA1, Curr("0.91"));
      EXPECT_EQ(adj.Node(1).PrecioIVA, Curr("6.66"));
      EXPECT_EQ(adj.Totales().Monto, Curr("20"));
    } else {
      // Without tax a tax amount cannot move the total: the tax keeps its rate.
      EXPECT_EQ(adj.Node(1).IVA1, Curr("1.07"));
      EXPECT_EQ(adj.Totales().Monto, Curr("20.01"));
    }
  }
}

TEST_F(CostAdjustmentTest, PriceWithTaxSplitsIntoBaseAndTaxes) {
  struct Case {
    const char* tax1;
    const char* tax2;
    const char* typed;
    const char* precio;
    const char* iva1;
    const char* iva2;
  };
  const Case cases[] = {
      {"16", "0", "11.60", "10", "1.60", "0"},
      {"16", "0.50$", "11.60", "9.57", "1.53", "0.50"},
      // 0.91 + 0.15 is 1.06: tax 1 takes the cent back.
      {"16", "0", "1.05", "0.91", "0.14", "0"},
      {"0", "0", "7.25", "7.25", "0", "0"},
      {"0", "1$", "1,001.00", "1000", "0", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    lines.clear();
    adj = CostAdjustment();
    adj.Precios = 1;
    AddLine("A", "1", "1", c.tax1, c.tax2);
    Load();
    ASSERT_TRUE(adj.UpdatePrecioItem(c.typed, 0));
    EXPECT_EQ(adj.Node(0).Precio, Curr(c.precio));
    EXPECT_EQ(adj.Node(0).IVA1, Curr(c.iva1));
    EXPECT_EQ(adj.Node(0).IVA2, Curr(c.iva2));
    EXPECT_EQ(adj.Node(0).PrecioIVA, adj.Node(0).Precio + adj.Node(0).IVA1 + adj.Node(0).IVA2);
  }
}

TEST_F(CostAdjustmentTest, MarginOverTheShownCostFollowsTheProfitType) {
  struct Case {
    int calculation;
    int view;
    const char* precio;
    const char* precio_iva;
  };
  const Case cases[] = {
      {0, 0, "100", "116"},       // margin on price: 75 ÷ 0.75
      {1, 0, "93.75", "108.75"},  // markup on cost: 75 × 1.25
      {0, 1, "100", "116"},       // the margin sets the price without tax in any view
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calculation * 10 + c.view);
    Settings().TipoCalculoUtilidad = c.calculation;
    lines.clear();
    adj = CostAdjustment();
    adj.Precios = c.view;
    AddLine("A", "1", "80", "16");
    source.fixed["A"] = Costs("75", "70");
    Load();
    ASSERT_TRUE(adj.UpdatePrecioItem("25%", 0));
    EXPECT_EQ(adj.Node(0).Precio, Curr(c.precio));
    EXPECT_EQ(adj.Node(0).PrecioIVA, Curr(c.precio_iva));
    EXPECT_EQ(adj.Precios, c.view);
  }
}

TEST_F(CostAdjustmentTest, MarginForEveryLineOverTheChosenCost) {
  AddLine("A", "1", "80");
  AddLine("B", "2", "10");
  source.fixed["A"] = Costs("75", "60");
  source.fixed["B"] = Costs("9", "7");
  Load();
  adj.Costos = 1;  // current cost
  adj.UpdatexMargen("20%");
  EXPECT_EQ(adj.Node(0).Precio, Curr("75"));    // 60 ÷ 0.80
  EXPECT_EQ(adj.Node(1).Precio, Curr("8.75"));  // 7 ÷ 0.80
  // A margin that gives a price of more decimals is cut to the amount ones.
  adj.UpdatexMargen("30%");
  EXPECT_EQ(adj.Node(1).Precio, Curr("10"));  // 7 ÷ 0.70
  EXPECT_EQ(adj.Node(0).Precio, Curr("85.71"));  // 85.714…
  // Without "%" every line takes the amount.
  adj.UpdatexMargen("12.5");
  EXPECT_EQ(adj.Node(0).Precio, Curr("12.5"));
  EXPECT_EQ(adj.Node(1).Precio, Curr("12.5"));
}

TEST_F(CostAdjustmentTest, TextThatIsNoNumberLeavesTheNode) {
  AddLine("A", "1", "80");
  Load();
  for (const char* text : {"", "abc", "%", "1.2.3"}) {
    EXPECT_FALSE(adj.UpdatePrecioItem(text, 0)) << text;
    EXPECT_EQ(adj.Node(0).Precio, Curr("80"));
    EXPECT_FALSE(adj.Node(0).HasChanged);
  }
}

TEST_F(CostAdjustmentTest, CostsTotalsAndRows) {
  AddLine("A", "2", "100", "16");
  RegItemsProducto& lot = AddLine("L", "1", "50");
  lot._SourceItem = 1;
  lot.NloteMatriz = "L1";
  lot.RandomLote = 7;
  AddLine("M", "3", "10");  // no cost record: costs 0
  RegItemsProducto& detailed = AddLine("D", "12", "2");
  detailed.VentaDetallada = true;
  detailed.Capacity = Curr("12");
  detailed.CantDescarga = Curr("1");
  source.fixed["A"] = Costs("60", "70", 80);
  source.lots["L/L1/7"] = {Curr("30"), Curr("3")};
  source.fixed["D"] = Costs("12", "18");
  Load();

  EXPECT_EQ(adj.Node(1).Costo, Curr("30"));
  EXPECT_EQ(adj.Node(1).CostoRefere, Curr("30"));
  EXPECT_EQ(adj.Node(0).CostoRefere, Curr("80"));
  adj.Costos = 2;
  EXPECT_EQ(adj.Fila(0).Costo, Curr("80"));
  adj.Costos = 0;

  // A line without costs: its utility is its price.
  const TAjusteFila m = adj.Fila(2);
  EXPECT_EQ(m.Costo, Curr("0"));
  EXPECT_EQ(m.Utilidad, Curr("10"));
  EXPECT_EQ(m.Margen, Curr("100"));
  // Sold by the unit of a package of 12: the unit cost is 12 ÷ 12.
  EXPECT_EQ(adj.Fila(3).Costo, Curr("1"));
  EXPECT_EQ(adj.Fila(3).Utilidad, Curr("1"));
  EXPECT_EQ(adj.Fila(0).Margen, Curr("40"));  // (100 − 60) ÷ 100

  // Without tax: 200 + 50 + 30 + 24 = 304; average cost 120 + 30 + 0 + 12.
  TAjusteTotales t = adj.Totales();
  EXPECT_EQ(t.Monto, Curr("304"));
  EXPECT_EQ(t.CostoP, Curr("162"));
  EXPECT_EQ(t.UtilidadP, Curr("142"));
  EXPECT_EQ(t.PorcentP, Curr("46.71"));  // 142 ÷ 304 = 46.7105…
  EXPECT_EQ(t.CostoA, Curr("188"));       // 140 + 30 + 0 + 18
  EXPECT_EQ(t.UtilidadA, Curr("116"));
  // With tax the total counts 2 × 116; the utilities stay without tax.
  adj.Precios = 1;
  t = adj.Totales();
  EXPECT_EQ(t.Monto, Curr("336"));
  EXPECT_EQ(t.UtilidadP, Curr("142"));
  EXPECT_EQ(adj.TotalCaption(), "Total con Impuesto :");
  EXPECT_EQ(adj.MargenReporte(0), Curr("40"));
}

TEST_F(CostAdjustmentTest, ReportMarginIsOnPriceUnderMarkup) {
  Settings().TipoCalculoUtilidad = 1;
  AddLine("A", "1", "100");
  source.fixed["A"] = Costs("80", "80");
  Load();
  EXPECT_EQ(adj.Fila(0).Margen, Curr("25"));  // on the cost
  EXPECT_EQ(adj.MargenReporte(0), Curr("20"));
}

TEST_F(CostAdjustmentTest, ReferenceCurrencyView) {
  RegItemsProducto& imported = AddLine("I", "1", "100");
  imported.MonedaOriginalProd = 2;
  AddLine("A", "1", "40");
  RegCostos icosts = Costs("50", "55");
  icosts.CostoActualEx = Curr("5.5");
  source.fixed["I"] = icosts;
  source.fixed["A"] = Costs("33", "35");
  source.factors[2] = Curr("10");
  adj.SourceFactor = Curr("1");
  Load();
  ASSERT_EQ(adj.MonedaReferencia, 2);
  EXPECT_EQ(adj.FactorReferencia, Curr("10"));
  EXPECT_TRUE(adj.MonedasVisible());
  EXPECT_EQ(adj.FactorCaption(), "Factor Cambio : 10.00");
  EXPECT_EQ(adj.Node(0).CostoExt, Curr("5.5"));  // the line's own currency
  EXPECT_EQ(adj.Node(1).CostoExt, Curr("33"));   // local ÷ the sale's factor 1

  adj.Moneda = 1;
  EXPECT_EQ(adj.GetThePrice(0, 0), Curr("10"));
  EXPECT_EQ(adj.Fila(0).Costo, Curr("5.5"));
  EXPECT_EQ(adj.Fila(1).Costo, Curr("3.3"));  // 33 ÷ 10
  EXPECT_EQ(adj.Totales().Monto, Curr("14"));
  // A price typed in the reference currency is kept in local currency.
  ASSERT_TRUE(adj.UpdatePrecioItem("12", 0));
  EXPECT_EQ(adj.Node(0).Precio, Curr("120"));
  // Target 20.00: 12 → 15 (150.00), 4 → 5 (50.00).
  adj.MakeAjusteXTotal(Curr("20"));
  EXPECT_EQ(adj.Node(0).Precio, Curr("150"));
  EXPECT_EQ(adj.Node(1).Precio, Curr("50"));
  // In a foreign sale the choice is not offered.
  adj.EsExtranjera = true;
  EXPECT_FALSE(adj.ForeignView());
}

TEST_F(CostAdjustmentTest, CentEvenedOutInTheReferenceCurrency) {
  for (int i = 0; i < 3; ++i) AddLine("I", "1", "100").MonedaOriginalProd = 2;
  source.factors[2] = Curr("10");
  Load();
  adj.Moneda = 1;  // 10.00 each shown
  adj.MakeAjusteXTotal(Curr("20"));
  // 6.67 shown each (66.67 kept); the cent taken off the first is 0.10 kept.
  EXPECT_EQ(adj.Node(0).Precio, Curr("66.57"));
  EXPECT_EQ(adj.GetThePrice(0, 0), Curr("6.66"));
  EXPECT_EQ(adj.Node(1).Precio, Curr("66.67"));
  EXPECT_EQ(adj.Totales().Monto, Curr("20"));
}

TEST_F(CostAdjustmentTest, RestoreAndApply) {
  AddLine("A", "1", "10", "16");
  AddLine("B", "1", "20", "16");
  Load();
  adj.MakeAjusteXTotal(Curr("60"));
  adj.Restablecer();
  EXPECT_FALSE(adj.AnyChanged());
  EXPECT_EQ(adj.Node(0).Precio, Curr("10"));
  EXPECT_EQ(adj.Node(0).IVA1, Curr("1.60"));
  EXPECT_EQ(adj.Node(1).PrecioIVA, Curr("23.20"));

  for (bool with_tax : {false, true}) {
    SCOPED_TRACE(with_tax);
    lines[1]->DescuentoParcial = Curr("5");
    adj.UpdateCIVA = with_tax;
    ASSERT_TRUE(adj.UpdatePrecioItem("15", 0));
    adj.Aplicar();
    EXPECT_TRUE(adj.UpdateDone);
    const RegItemsProducto& changed = *lines[0];
    EXPECT_EQ(changed.DescuentoParcial, Curr("0"));
    EXPECT_EQ(changed.DescuentoParcialMonto, Curr("0"));
    EXPECT_EQ(changed.PrecioSinDescuento, Curr("15"));
    EXPECT_EQ(changed.PrecioConDescuento, Curr("15"));
    EXPECT_EQ(changed.MontoImpuesto1, Curr("2.40"));
    EXPECT_EQ(changed.PrecioDeVenta, Curr("17.40"));
    EXPECT_EQ(changed.CostoPrecio, Curr(with_tax ? "17.40" : "15"));
    // The unchanged line keeps its discount and prices.
    EXPECT_EQ(lines[1]->DescuentoParcial, Curr("5"));
    EXPECT_EQ(lines[1]->PrecioConDescuento, Curr("20"));
  }
}

TEST_F(CostAdjustmentTest, SectionWidths) {
  struct Case {
    int width;
    std::array<int, 6> expected;
  };
  const Case cases[] = {
      {870, {161, 349, 90, 90, 90, 65}},  // a 1024-pixel screen
      {400, {59, 62, 77, 77, 77, 44}},    // nothing capped
      {600, {100, 142, 90, 90, 90, 65}},  // 3 × 25 + 1 cut, less 14: 62
  };
  for (const Case& c : cases) EXPECT_EQ(AlignTitulosWidths(c.width), c.expected) << c.width;
}

}  // namespace
