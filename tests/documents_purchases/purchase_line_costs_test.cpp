// The costs and prices a purchase line takes, through the purchase's switch
// of the line costs, over fake tables and the calculator's model: cost by
// weight, margins derived again from the typed cost, the recalculation of
// new prices, the imported purchase, the reference currency, the
// calculator's cancel, and the records an entry line loads. Amounts by hand
// at two amount and two margin decimals.
#include <gtest/gtest.h>

#include <map>

#include "core/settings.h"
#include "documents/purchases/purchase_line_costs.h"
#include "inventory/pricing/price_calculator.h"
#include "tests/core/core_fixture.h"

namespace {

TFieldRef Own(TCostField field) { return {field, 0}; }

class FakeCostTables : public IPurchaseCostTables {
 public:
  std::map<std::string, TProductoCosto> productos;
  std::map<std::string, RegCostos> costos;
  std::map<std::string, TLoteCosto> lotes;  // by code + "/" + lot
  std::map<std::string, std::array<Currency, 6>> departamentos;
  std::map<std::string, TMonedaCompra> monedas;

  std::optional<TProductoCosto> Producto(const std::string& code) override { return Find(productos, code); }
  std::optional<RegCostos> Costos(const std::string& code) override { return Find(costos, code); }
  std::optional<TLoteCosto> Lote(const std::string& code, const std::string& lot, int32_t) override {
    return Find(lotes, code + "/" + lot);
  }
  std::optional<std::array<Currency, 6>> MargenesDepartamento(const std::string& code) override {
    return Find(departamentos, code);
  }
  std::optional<TMonedaCompra> Moneda(const std::string& code) override { return Find(monedas, code); }

 private:
  template <typename Map>
  static std::optional<typename Map::mapped_type> Find(const Map& map, const std::string& key) {
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
};

class PurchaseLineCostsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    TKelvoSettings& s = Settings();
    s.Impuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.PorcentImpuesto1 = true;
    s.Impuesto2 = false;
    s.DecimalAllowMto = 2;
    s.UtilidadDecimal = 2;
    s.TipoCalculoUtilidad = 0;
    s.AlwaysPorcUtilidad = false;
    s.FactorAplicar = 0;
    s.ManageMonedas = true;
    s.CodigoMonedaLocal = "1";
    calculator = std::make_unique<PriceCalculatorModel>();
    costs = std::make_unique<TPurchaseLineCosts>(tables, *calculator);
    // P0001 as the demo company has it: cost 1.20, every price 1.50 with
    // an amount margin of 0.30, tax 1 at 16 %.
    tables.productos["P0001"] = {"P0001", Curr("1"), "1"};
    RegCostos& r = tables.costos["P0001"];
    r.CostoActualBs = r.CostoAnteriorBs = r.CostoPromedioBs = Curr("1.20");
    r.MImpuesto1 = Curr("16");
    r.PorcentImp1 = r.VImpuesto1 = true;
    for (RegUnPrecio& p : r.Precios) {
      p.SinImpuesto = Curr("1.50");
      p.MtoImpuesto1 = Curr("0.24");
      p.TotalPrecio = Curr("1.74");
      p.Utilidad = Curr("0.30");
    }
    tables.monedas["2"] = {2, "Dólares", "US$", Curr("36.5"), true};
    TLineCostSwitches& w = costs->Switches;
    w.CompraMercancia = true;
    w.EditPrecios = true;
    w.ManageMonedas = true;
    w.CodigoMonedaLocal = "1";
    w.Descripcion = "Harina de maíz 1 kg";
  }

  // The entry line of `code` typed at `cost` × `quantity`, accepted as the
  // last entry of the document.
  int Accept(const char* code, const char* cost, const char* quantity = "1") {
    line = std::make_shared<RegItemsProducto>();
    line->RealCode = code;
    line->Cantidad = Curr(quantity);
    line->CostoPrecio = Curr(cost);
    entries.push_back({"", line});
    typed = Curr(cost);
    return costs->AceptarLinea(*line, typed, entries, static_cast<int>(entries.size()) - 1);
  }
  Currency Shown(TCostField field, int price = 0) const { return calculator->Number({field, price}).Value; }

  FakeCostTables tables;
  std::unique_ptr<PriceCalculatorModel> calculator;
  std::unique_ptr<TPurchaseLineCosts> costs;
  TDocumentEntries entries;
  std::shared_ptr<RegItemsProducto> line;
  Currency typed;
};

TEST_F(PurchaseLineCostsTest, TheRunConditionCountsTheImportButton) {
  TLineCostSwitches& s = costs->Switches;
  s.EditPrecios = false;
  s.ModifyCosto = true;
  EXPECT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_FALSE(line->NewCostos);  // costs may change, but only with the import button
  s.BotonImportacion = true;
  EXPECT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_TRUE(line->NewCostos);
  // Any other line source keeps its cost and loads nothing.
  s.CalcNewPrecios = true;
  line = std::make_shared<RegItemsProducto>();
  line->_SourceItem = 3;
  Currency cost = Curr("9");
  EXPECT_EQ(costs->AceptarLinea(*line, cost, entries, 0), 0);
  EXPECT_FALSE(line->NewCostos);
}

TEST_F(PurchaseLineCostsTest, CostByWeightGoesIntoTheFieldAndTheTotal) {
  TLineCostSwitches& s = costs->Switches;
  s.PesoAfectaCosto = true;
  s.PesoProducto = Curr("0.5");
  std::string text;
  Currency total;
  costs->CostoXPesoAplicado = [&](const std::string& t, Currency v) { text = t, total = v; };
  costs->MostrarCalculadora = [] {};
  EXPECT_EQ(Accept("P0001", "10", "4"), 0);
  EXPECT_EQ(text, "5.00");
  EXPECT_EQ(total, Curr("20"));
  EXPECT_EQ(line->CostoPrecio, Curr("5"));  // also after the calculator
  EXPECT_EQ(calculator->CostoFromCompras, Curr("5"));

  // Not for a line being modified, nor for a product without weight.
  text.clear();
  s.LineaEnModificacion = true;
  EXPECT_EQ(Accept("P0001", "10", "4"), 0);
  s.LineaEnModificacion = false;
  s.PesoProducto = Currency();
  EXPECT_EQ(Accept("P0001", "10", "4"), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(line->CostoPrecio, Curr("10"));
}

TEST_F(PurchaseLineCostsTest, MarginsAreDerivedAgainFromTheTypedCost) {
  costs->Switches.EditPrecios = false;
  costs->Switches.CalcNewPrecios = false;
  costs->Switches.ModifyCosto = true;
  costs->Switches.BotonImportacion = true;
  ASSERT_EQ(Accept("P0001", "1.30"), 0);
  for (const RegUnPrecio& p : line->NewCostos->Precios) EXPECT_EQ(p.Utilidad, Curr("0.20"));
  EXPECT_EQ(line->OriginalPrices[5], Curr("1.50"));
  EXPECT_EQ(line->NewCostos->CodeCompra, "P0001");

  // A percent margin by the company's scheme: on the price, then on the cost.
  for (RegUnPrecio& p : tables.costos["P0001"].Precios) p.PorcUtil = true;
  for (auto [scheme, margin] : {std::pair{0, "13.33"}, {1, "15.38"}}) {
    Settings().TipoCalculoUtilidad = scheme;
    ASSERT_EQ(Accept("P0001", "1.30"), 0);
    EXPECT_EQ(line->NewCostos->Precios[0].Utilidad, Curr(margin)) << scheme;
  }
}

TEST_F(PurchaseLineCostsTest, NewPricesAreRecomputedOnlyWhenTheCostChanged) {
  TLineCostSwitches& s = costs->Switches;
  s.EditPrecios = false;
  s.CalcNewPrecios = true;
  // The stored average: the prices stay as stored.
  ASSERT_EQ(Accept("P0001", "1.20"), 0);
  EXPECT_EQ(Shown(TCostField::SinImpuesto), Curr("1.50"));
  EXPECT_TRUE(calculator->LoadFromFile);
  // A new cost: each price from its stored margin of 0.30.
  ASSERT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_EQ(Shown(TCostField::SinImpuesto), Curr("1.60"));
  EXPECT_EQ(Shown(TCostField::Utilidad), Curr("0.30"));
  EXPECT_EQ(Shown(TCostField::CostoPromedio), Curr("1.30"));
  EXPECT_EQ(calculator->TipoRedondeo(0), 0);
  EXPECT_EQ(calculator->ModifyUtilid, (std::array<bool, 6>{}));

  // With the department's margins instead.
  s.AplicarUtilidadDepartamento = true;
  tables.departamentos["P0001"] = {Curr("10"), Curr("20"), Curr("30"), Curr("40"), Curr("50"), Curr("60")};
  ASSERT_EQ(Accept("P0001", "1.20"), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(line->NewCostos->Precios[i].Utilidad, Currency::FromInteger(10 * (i + 1)));
  EXPECT_EQ(line->OriginalPrices[0], Curr("1.50"));
}

TEST_F(PurchaseLineCostsTest, AnImportedPurchaseWorksInLocalCurrencyAndKeepsTheMargins) {
  TLineCostSwitches& s = costs->Switches;
  s.Importado = true;
  s.FactorMonedaCurso = s.FactorEdit = Curr("36.5");
  costs->MostrarCalculadora = [] {};
  ASSERT_EQ(Accept("P0001", "10.00"), 0);
  EXPECT_EQ(calculator->CostoFromCompras, Curr("365.0000"));
  EXPECT_EQ(Shown(TCostField::CostoPromedio), Curr("1.20"));
  EXPECT_EQ(Shown(TCostField::Utilidad), Curr("0.30"));
  EXPECT_TRUE(calculator->_Importado);
  EXPECT_EQ(costs->SourceFactorCompra, Curr("36.5"));
  EXPECT_EQ(costs->Vista.Caption, "Costos y Precios harina de maíz 1 kg en moneda nacional");
}

TEST_F(PurchaseLineCostsTest, AProductInAForeignCurrencyShowsItsReference) {
  TLineCostSwitches& s = costs->Switches;
  s.ReferenciaMoneda = true;
  tables.productos["P0001"].Moneda = "2";
  ASSERT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_TRUE(costs->Vista.ReferenciaVisible);
  EXPECT_EQ(costs->Vista.LabelCambio, "Dólares");
  EXPECT_EQ(calculator->FactorCambio, Curr("36.5"));
  EXPECT_FALSE(costs->Vista.MonedaNoEncontrada);

  tables.productos["P0001"].Moneda = "9";
  ASSERT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_TRUE(costs->Vista.MonedaNoEncontrada);
  // A product in the local currency has none.
  tables.productos["P0001"].Moneda = "1";
  ASSERT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_FALSE(costs->Vista.ReferenciaVisible);
}

TEST_F(PurchaseLineCostsTest, TheCalculatorDecidesTheLine) {
  // Cancelled: the line is refused.
  costs->MostrarCalculadora = [this] { calculator->Cancel(); };
  EXPECT_EQ(Accept("P0001", "1.30"), -1);
  EXPECT_EQ(line->CostoPrecio, Curr("1.30"));

  // Accepted: the record takes what the calculator holds, the line its cost.
  costs->MostrarCalculadora = [this] {
    calculator->SetText({TCostField::Total, 0}, "2.00");
    calculator->FieldLeft({TCostField::Total, 0});
  };
  ASSERT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_EQ(line->CostoPrecio, Curr("1.30"));
  EXPECT_EQ(line->NewCostos->Precios[0].TotalPrecio, Curr("2.00"));
  EXPECT_EQ(line->NewCostos->CodeCompra, "P0001");
  // A zero cost typed takes the calculator's average.
  costs->MostrarCalculadora = [this] { calculator->SetValue(Own(TCostField::CostoPromedio), Curr("1.25")); };
  ASSERT_EQ(Accept("P0001", "0"), 0);
  EXPECT_EQ(line->CostoPrecio, Curr("1.25"));
  EXPECT_EQ(typed, Curr("1.25"));
  // "Detallado" down loads the record without showing the calculator.
  bool shown = false;
  costs->MostrarCalculadora = [&] { shown = true; };
  costs->Switches.Detallado = true;
  ASSERT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(line->NewCostos);
}

TEST_F(PurchaseLineCostsTest, TheEntryLinesRecordComesFromTheRightPlace) {
  costs->MostrarCalculadora = [] {};
  tables.productos["P0002"] = {"P0002", Curr("1"), "1"};
  RegCostos other = tables.costos["P0001"];
  for (RegUnPrecio& p : other.Precios) p.SinImpuesto = Curr("1.40");
  tables.costos["P0002"] = other;

  // A record left from another product is read again from the tables.
  line = std::make_shared<RegItemsProducto>();
  line->RealCode = "P0002";
  line->CostoPrecio = Curr("1.10");
  line->NewCostos = std::make_shared<RegCostos>(tables.costos["P0001"]);
  line->NewCostos->CodeCompra = "P0001";
  Currency cost = Curr("1.10");
  ASSERT_EQ(costs->AceptarLinea(*line, cost, entries, 0), 0);
  EXPECT_EQ(line->NewCostos->Precios[0].SinImpuesto, Curr("1.40"));
  EXPECT_EQ(line->NewCostos->Precios[0].Utilidad, Curr("0.30"));
  entries.clear();

  // A second line of P0001: Yes takes the first line's prices with margins
  // from the new cost; No the stored record; a lot line is never offered.
  tables.costos["P0001"].Precios[0].SinImpuesto = Curr("1.55");
  auto first = std::make_shared<RegItemsProducto>();
  first->RealCode = "P0001";
  first->NewCostos = std::make_shared<RegCostos>(tables.costos["P0001"]);
  first->NewCostos->Precios[0].SinImpuesto = Curr("1.70");
  entries.push_back({"", first});
  std::vector<std::string> asked;
  bool answer = true;
  costs->Preguntar = [&](const std::string& q) {
    asked.push_back(q);
    return answer;
  };
  ASSERT_EQ(Accept("P0001", "1.40"), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "El item ya se encuentra incluido en la transacción, desea  importar los precios de venta ");
  EXPECT_EQ(line->NewCostos->Precios[0].SinImpuesto, Curr("1.70"));
  EXPECT_EQ(line->NewCostos->Precios[0].Utilidad, Curr("0.30"));
  EXPECT_FALSE(line->NewPlanill);
  entries.pop_back();
  answer = false;
  ASSERT_EQ(Accept("P0001", "1.40"), 0);
  EXPECT_EQ(line->NewCostos->Precios[0].SinImpuesto, Curr("1.55"));
  entries.pop_back();
  first->_SourceItem = 1;
  asked.clear();
  ASSERT_EQ(Accept("P0001", "1.40"), 0);
  EXPECT_TRUE(asked.empty());

  // A product never costed gets an empty record of its own.
  tables.productos["P0009"] = {"P0009", Curr("1"), "1"};
  ASSERT_EQ(Accept("P0009", "2"), 0);
  ASSERT_TRUE(line->NewCostos);
  EXPECT_EQ(line->NewCostos->CodeCompra, "P0009");
}

TEST_F(PurchaseLineCostsTest, ALotLineTakesPriceOneFromItsLot) {
  costs->MostrarCalculadora = [] {};
  TLoteCosto lot;
  lot.Costo = Curr("2");
  lot.PrecioSinImpuesto = Curr("2.60");
  lot.Utilidad = Curr("0.60");
  lot.Lote = "L-01";
  tables.lotes["P0001/L-01"] = lot;
  line = std::make_shared<RegItemsProducto>();
  line->RealCode = "P0001";
  line->_SourceItem = 1;
  line->NloteMatriz = "L-01";
  Currency cost = Curr("2");
  entries.push_back({"", line});
  ASSERT_EQ(costs->AceptarLinea(*line, cost, entries, 0), 0);
  EXPECT_TRUE(costs->CostosXLote);
  EXPECT_TRUE(calculator->IncludeVencimiento);
  EXPECT_EQ(line->NewCostos->CostoPromedioBs, Curr("2"));
  EXPECT_EQ(line->NewCostos->NumeroDeLote, "L-01");
  EXPECT_EQ(line->NewCostos->Precios[0].SinImpuesto, Curr("2.60"));
  EXPECT_EQ(line->NewCostos->Precios[1].SinImpuesto, Curr("1.50"));  // the product's
}

}  // namespace

namespace {

// The delivery note's switch: the calculator only for prices, margins
// again from the line's cost by the margin scheme, the lot's price 1, and
// the department's margins.
class DeliveryNoteCostsTest : public PurchaseLineCostsTest {
 protected:
  void SetUp() override {
    PurchaseLineCostsTest::SetUp();
    TLineCostSwitches& s = costs->Switches;
    s.CompraMercancia = false;
    s.EditPrecios = false;
    costs->MostrarCalculadora = [this] { ++shown; };
  }
  int shown = 0;
};

TEST_F(DeliveryNoteCostsTest, OnlyPricesRunTheCalculator) {
  TLineCostSwitches& s = costs->Switches;
  s.ModifyCosto = true;  // costs alone do not
  ASSERT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_FALSE(line->NewCostos);
  s.CalcNewPrecios = true;  // computed prices load the record, not shown
  ASSERT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_TRUE(line->NewCostos);
  EXPECT_EQ(shown, 0);
  s.CalcNewPrecios = false;
  s.EditPrecios = true;
  ASSERT_EQ(Accept("P0001", "1.30"), 0);
  EXPECT_EQ(shown, 1);
}

TEST_F(DeliveryNoteCostsTest, MarginsFromTheLinesCost) {
  RegCostos& r = tables.costos["P0001"];
  for (RegUnPrecio& p : r.Precios) p.SinImpuesto = Curr("100");
  struct Case {
    bool percent;
    int scheme;
    const char* margin;
  } cases[] = {{true, 0, "20"}, {true, 1, "25"}, {false, 0, "20"}};
  costs->Switches.ModifyCosto = true;
  costs->Switches.EditPrecios = true;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.percent) + " " + std::to_string(k.scheme));
    for (RegUnPrecio& p : r.Precios) p.PorcUtil = k.percent;
    Settings().TipoCalculoUtilidad = k.scheme;
    entries.clear();
    ASSERT_EQ(Accept("P0001", "80"), 0);
    for (const RegUnPrecio& p : line->NewCostos->Precios) EXPECT_EQ(p.Utilidad, Curr(k.margin));
  }
}

TEST_F(DeliveryNoteCostsTest, LotsAndDepartments) {
  // "Detallado" down: the record as loaded, the calculator not shown.
  costs->Switches.EditPrecios = costs->Switches.Detallado = true;
  TLoteCosto lot;
  lot.Costo = Curr("2");
  lot.PrecioSinImpuesto = Curr("2.60");
  tables.lotes["P0001/L-01"] = lot;
  struct Case {
    int detalle;  // 1: "Nuevo Lote " typed in the entry row
    const char *average, *price1;
  } cases[] = {{0, "2.00", "2.60"}, {1, "1.20", "1.50"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.detalle);
    line = std::make_shared<RegItemsProducto>();
    line->RealCode = "P0001";
    line->_SourceItem = 1;
    line->DetalleItem = k.detalle;
    line->NloteMatriz = "L-01";
    entries = {{"", line}};
    Currency cost = Curr("2");
    ASSERT_EQ(costs->AceptarLinea(*line, cost, entries, 0), 0);
    EXPECT_EQ(line->NewCostos->CostoPromedioBs, Curr(k.average));
    EXPECT_EQ(line->NewCostos->Precios[0].SinImpuesto, Curr(k.price1));
  }
  EXPECT_EQ(shown, 0);
  // Computed prices with the department's margins: 10 to 60.
  costs->Switches.CalcNewPrecios = costs->Switches.AplicarUtilidadDepartamento = true;
  tables.departamentos["P0001"] = {Curr("10"), Curr("20"), Curr("30"), Curr("40"), Curr("50"), Curr("60")};
  entries.clear();
  ASSERT_EQ(Accept("P0001", "1.20"), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(line->NewCostos->Precios[i].Utilidad, Curr(std::to_string(10 * (i + 1)).c_str())) << i;
    EXPECT_EQ(line->OriginalPrices[i], Curr("1.50"));
  }
}

}  // namespace
