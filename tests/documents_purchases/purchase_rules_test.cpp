// The supplier documents' rules without their window, worked by hand at
// two amount decimals: look-up filters, running totals, the document's
// currency, the cost test, the freight split and the partial discounts.
#include <gtest/gtest.h>

#include <map>

#include "core/even_rounding.h"
#include "core/settings.h"
#include "documents/framework/cost_entry_rules.h"
#include "documents/purchases/freight_split.h"
#include "documents/purchases/purchase_cost_rules.h"
#include "documents/purchases/purchase_currency.h"
#include "documents/purchases/purchase_filters.h"
#include "documents/purchases/purchase_partial_discount.h"
#include "documents/purchases/purchase_running_totals.h"
#include "tests/core/core_fixture.h"

namespace {

// Tests put lines in `entries`, set `switches`, call Update() and read the results from `data` and
// `totals`. Nothing recomputes by itself, so each change to a line, a switch or a setting needs
// another Update() before its expectation.
class PurchaseRulesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The base SetUp runs first, so these values are the ones the tests see. Expected texts such
    // as "27.00" rest on the two decimals, and the zero factor keeps the reference box hidden
    // until a test sets one.
    Settings().DecimalAllowMto = 2;
    Settings().SimboloMonedaLocal = "Bs";
    Settings().FactorAplicar = 0;
  }
  // The entry and the caller share the same line object, so taxes, origins or freight set through
  // the returned pointer after the call still reach the totals.
  std::shared_ptr<RegItemsProducto> Add(const char* q, const char* cost) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Cantidad = Curr(q);
    line->CostoPrecio = Curr(cost);
    entries.push_back({"", line});
    return line;
  }
  void Update() { totals.UpdateStatusCosto(entries, switches, data); }

  TDocumentEntries entries;
  TPurchaseTotalsSwitches switches;
  TTransaccionData data;
  PurchaseRunningTotals totals;
};

TEST_F(PurchaseRulesTest, FiltersAreExact) {
  // The text is compared whole, double spaces and the missing space in "AND((" included, so
  // tidying a filter string breaks this test.
  EXPECT_EQ(FiltroProductosCompras(false) + SubFiltroDepositos(true, false),
            "((FI_STATUS = False) OR (FI_STATUS = True)) AND((FI_CLASIFICACION = 0) OR  (FI_CLASIFICACION = 3) OR  "
            "(FI_CLASIFICACION = 1))  AND FI_DEPOSITOS = True");
  EXPECT_EQ(SubFiltroDepositos(false, false), " AND FI_DEPOSITOS = False");
  // The second argument counts only when the first is true: here it changes nothing, while in the
  // next check it removes the condition altogether.
  EXPECT_EQ(SubFiltroDepositos(false, true), " AND FI_DEPOSITOS = False");
  EXPECT_EQ(SubFiltroDepositos(true, true), "");
  EXPECT_EQ(FiltroDepositosCompras(true), "((FDP_STATUS = True) OR (FDP_STATUS = True))");
}

TEST_F(PurchaseRulesTest, TaxesCutPerLineAndFixedAmountsPerUnit) {
  auto percent = Add("3", "10.005");  // 30.015 × 16 % = 4.8024
  percent->IVA1 = Curr("16");
  percent->IVA1PORCENT = true;
  auto fixed = Add("3", "2");
  // IVA2PORCENT is left unset, so 1.50 is an amount per unit: 3 × 1.50 = 4.50.
  fixed->IVA2 = Curr("1.50");
  // The placeholder carries no line object, so the totals have to pass over a null item.
  entries.push_back({});  // the entry row's placeholder
  Update();
  EXPECT_EQ(data.Impuesto1Operacion, Curr("4.80"));
  EXPECT_EQ(data.Impuesto2Operacion, Curr("4.50"));
  // Only the taxes are cut to two decimals. The cost stays at 30.015 + 6 = 36.015, and each line's
  // net goes to the base of the tax it carries.
  EXPECT_EQ(data.CostoOperacion, Curr("36.015"));
  EXPECT_EQ(data.BaseImponibleOperacion, Curr("30.015"));
  EXPECT_EQ(data.BaseImponibleOperacion2, Curr("6"));
}

TEST_F(PurchaseRulesTest, ProductsKeepFourDecimalsTiesToEven) {
  Add("0.5", "1.0005");  // 0.50025 → 0.5002
  Add("0.5", "1.0007");  // 0.50035 → 0.5004
  Update();
  // The sum tells the rounding apart: ties to even give 0.5002 + 0.5004, ties rounded up would
  // give 1.0007 and plain truncation 1.0005.
  EXPECT_EQ(data.CostoOperacion, Curr("1.0006"));
  // Past 64 bits the product is exact all the same.
  const Currency half = Curr("0.5");
  // Half of an odd scaled value is a tie: ...0001 halves to ...000.5 and goes down to the even 0,
  // ...0003 halves to ...001.5 and goes up to the even 2. The negative value mirrors the positive
  // one.
  EXPECT_EQ(MulEven(Currency::FromScaled(1000000000000001), half), Currency::FromScaled(500000000000000));
  EXPECT_EQ(MulEven(Currency::FromScaled(1000000000000003), half), Currency::FromScaled(500000000000002));
  EXPECT_EQ(MulEven(Currency::FromScaled(-1000000000000003), half), Currency::FromScaled(-500000000000002));
  // A zero third argument gives zero instead of a failure.
  EXPECT_EQ(MulDivEven(Curr("3"), Curr("10.005"), Currency()), Currency());
}

TEST_F(PurchaseRulesTest, SourceChainLabelsAndLocalAmounts) {
  // Two lines from the same order: its number must appear once in the chain, though both lines
  // count in the amounts.
  for (const char* number : {"00000012", "00000012"}) {
    auto order = Add("10", "1.20");
    order->OrigenStatus = 4, order->OrigenTrans = 5, order->DocumentoOrigen = number;
  }
  auto note = Add("5", "3.00");
  note->OrigenStatus = 4, note->OrigenTrans = 8, note->DocumentoOrigen = "00000003";
  auto closed = Add("1", "1");
  // With origin status 1 instead of 4 the line stays out of the chain text, but its cost and
  // quantity are still added.
  closed->OrigenStatus = 1, closed->OrigenTrans = 5, closed->DocumentoOrigen = "00000099";
  // The multiplier depends on the position, so the sum proves that every line is converted under
  // its own zero-based index: 12 × 1, 12 × 2, 15 × 3 and 1 × 4.
  switches.MontoEnMonedaNacional = [](int index, Currency amount) { return amount * Currency::FromInteger(index + 1); };
  Update();
  EXPECT_EQ(data.ChainOrdenCompra, "OC:00000012/NE:00000003/");
  EXPECT_EQ(data.CostoOperacionMonedaLocal, Curr("12") + Curr("24") + Curr("45") + Curr("4"));
  EXPECT_EQ(totals.LabelItemsText(), "Items: 26");

  // The same totals object is used again: the count starts afresh at each update, and a fractional
  // sum is shown with two decimals where a whole one has none.
  entries.clear();
  Add("1", "1");
  Add("1.5", "1");
  Update();
  EXPECT_EQ(totals.LabelItemsText(), "Items: 2.50");
}

TEST_F(PurchaseRulesTest, CostLabelAndReferenceBox) {
  Add("10", "1.20")->IVA1 = Curr("16");
  Add("5", "3.00")->IVA1 = Curr("16");
  // Without this flag the 16 would be taken as an amount per unit. As a percentage it gives 1.92 +
  // 2.40 = 4.32 of tax on the 27.00.
  for (auto& e : entries) e.Item->IVA1PORCENT = true;
  Update();
  EXPECT_EQ(totals.LabelCostoText(data), "27.00");
  EXPECT_EQ(totals.LabelItemsText(), "Items: 15");
  EXPECT_FALSE(totals.GroupDivisasVisible);

  Settings().FactorAplicar = 36.5;
  Settings().NameFactorAplicar = "Referencia";
  // Once the combo is visible the cost label carries a currency symbol, the local one while index
  // 0 is selected.
  switches.ComboVisible = true;
  Update();
  EXPECT_EQ(data.Impuesto1Operacion, Curr("4.32"));
  EXPECT_TRUE(totals.GroupDivisasVisible);
  EXPECT_EQ(totals.MontoReText(), "0.86");  // 31.32 ÷ 36.5
  EXPECT_EQ(totals.LabelDivisasRe, "Referencia");
  EXPECT_EQ(totals.LabelCostoText(data), "Bs 27.00");

  // Index 1 is the document's foreign currency: the label takes its symbol and the reference box
  // goes away, though the factor is still set.
  switches.ComboIndex = 1;
  switches.SimboloMonedaCurso = "US$";
  Update();
  EXPECT_EQ(totals.LabelCostoText(data), "US$ 27.00");
  EXPECT_FALSE(totals.GroupDivisasVisible);
}

TEST_F(PurchaseRulesTest, FreightNotYetAssigned) {
  Add("1", "1")->PorcentFleteItem = Curr("30");
  Add("1", "1")->PorcentFleteItem = Curr("50");
  switches.AfectaFleteCosto = true;
  Update();
  // The second update must not add the shares again: 100 - 30 - 50 leaves 20 both times.
  Update();
  EXPECT_EQ(totals.FleteFree, Curr("20"));
}

// The currency table of the demo company, with currency 2 switchable.
class PurchaseCurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    currency.ManageMonedas = true;
    currency.CodigoMonedaLocal = "1";
    currency.ChangeFactor = true;
    rows["1"] = {1, "Bolívares", "Bs", Curr("1"), true};
    rows["2"] = {2, "Dólares", "US$", Curr("36.5"), true};
    rows["3"] = {3, "Euros", "€", Curr("40"), true};
  }
  // The look-up reads `rows` at the moment of the call, so a test may change a row between two
  // activations. A code without a row yields no currency. It captures the fixture and must not
  // outlive it.
  TBuscarMonedaCompra Find() {
    return [this](const std::string& code) -> std::optional<TMonedaCompra> {
      auto found = rows.find(code);
      if (found == rows.end()) return std::nullopt;
      return found->second;
    };
  }
  std::map<std::string, TMonedaCompra> rows;
  PurchaseCurrency currency;
};

TEST_F(PurchaseCurrencyTest, SupplierCurrencyChosenAndTypedFactorKept) {
  currency.ActiveGroupMonedas("2", Find());
  EXPECT_TRUE(currency.ComboVisible);
  EXPECT_EQ(currency.ItemIndex, 1);
  EXPECT_EQ(currency.Items[0], "Bolívares");
  EXPECT_EQ(currency.Items[1], "Dólares");
  EXPECT_EQ(currency.FactorMonedaCurso, Curr("36.5"));
  EXPECT_EQ(currency.MonedaOperacion, 2);
  EXPECT_TRUE(currency.FactorVisible && currency.FactorEnabled && currency.HeaderGrown);
  EXPECT_EQ(currency.LabelFactordeCambio, "Factor de Cambio Actual : 36.5 US$");

  // A factor typed by hand survives a second activation of the same currency, as for another
  // supplier who uses it.
  currency.FactorCambioExit(Curr("40"));
  currency.ActiveGroupMonedas("2", Find());
  EXPECT_EQ(currency.FactorMonedaCurso, Curr("40"));
  EXPECT_EQ(currency.FactorEdit, Curr("40"));
  // The stored rate of currency 3 is also 40, so this check alone does not show that the typed
  // factor was dropped. Going back to currency 2 does, as it finds the stored 36.5.
  currency.ActiveGroupMonedas("3", Find());
  EXPECT_EQ(currency.FactorMonedaCurso, Curr("40"));
  currency.ActiveGroupMonedas("2", Find());
  EXPECT_EQ(currency.FactorMonedaCurso, Curr("36.5"));

  // Setting the index is not enough: the click handler is what moves the operation to the local
  // currency and hides the factor.
  currency.ItemIndex = 0;
  currency.GroupMonedaClick();
  EXPECT_EQ(currency.MonedaOperacion, 1);
  EXPECT_FALSE(currency.FactorVisible || currency.FactorEnabled);
}

TEST_F(PurchaseCurrencyTest, LocalSupplierOrInactiveCurrencyHidesTheCombo) {
  rows["2"].Status = false;
  for (const char* supplier : {"1", "", "2"}) {
    // Activating a foreign currency first leaves a combo, a factor and a code behind, so the
    // checks below prove that the next call clears them and not just that they start empty.
    currency.ActiveGroupMonedas("3", Find());  // first a foreign one
    currency.ActiveGroupMonedas(supplier, Find());
    EXPECT_FALSE(currency.ComboVisible) << supplier;
    EXPECT_FALSE(currency.FactorVisible || currency.HeaderGrown) << supplier;
    EXPECT_EQ(currency.FactorMonedaCurso, Curr("1")) << supplier;
    EXPECT_EQ(currency.MonedaOperacion, 1) << supplier;
    EXPECT_EQ(currency.CodeMonedaCurso, 0) << supplier;
  }
  // ChangeFactor governs editing only: the factor is still shown, but locked.
  currency.ChangeFactor = false;
  currency.ManageMonedas = true;
  currency.ActiveGroupMonedas("3", Find());
  EXPECT_TRUE(currency.FactorVisible);
  EXPECT_FALSE(currency.FactorEnabled);
  currency.ManageMonedas = false;
  currency.ActiveGroupMonedas("3", Find());
  EXPECT_FALSE(currency.ComboVisible);
}

// The purchase return: a factor typed for an earlier supplier of the same
// currency is not kept, and an inactive currency hides only the combo,
// "Moneda :" stays.
TEST_F(PurchaseCurrencyTest, TheReturnTakesTheStoredFactorAndKeepsItsLabel) {
  currency.Devolucion = true;
  currency.ActiveGroupMonedas("2", Find());
  EXPECT_TRUE(currency.ComboVisible && currency.LabelVisible);
  currency.FactorCambioExit(Curr("40"));
  EXPECT_EQ(currency.FactorMonedaCurso, Curr("40"));
  // The same second activation keeps the typed 40 in a purchase.
  currency.ActiveGroupMonedas("2", Find());
  EXPECT_EQ(currency.FactorMonedaCurso, Curr("36.5"));
  EXPECT_EQ(currency.FactorEdit, Curr("36.5"));
  EXPECT_EQ(currency.LabelFactordeCambio, "Factor de Cambio Actual : 36.5 US$");

  // With its currency inactive the return falls back to local currency at factor 1.
  rows["2"].Status = false;
  currency.ActiveGroupMonedas("2", Find());
  EXPECT_FALSE(currency.ComboVisible || currency.FactorVisible);
  EXPECT_TRUE(currency.LabelVisible);
  EXPECT_EQ(currency.FactorMonedaCurso, Curr("1"));
  EXPECT_EQ(currency.MonedaOperacion, 1);
  currency.ActiveGroupMonedas("1", Find());
  EXPECT_FALSE(currency.LabelVisible) << "a supplier in local currency has no choice to name";

  currency.Devolucion = false;  // the purchase hides both
  currency.ActiveGroupMonedas("2", Find());
  EXPECT_FALSE(currency.ComboVisible || currency.LabelVisible);
}

TEST_F(PurchaseRulesTest, CostTestAndNewLineCost) {
  CostEntryRules rules;
  rules.ModifyCosto = true;
  // The first argument is the typed cost, the second the one it is measured against. Only a lower
  // cost is refused; an equal one passes.
  EXPECT_EQ(rules.OkNewCost(Curr("1.19"), Curr("1.20")), TCostoDecision::Restablecer);
  EXPECT_EQ(rules.OkNewCost(Curr("1.20"), Curr("1.20")), TCostoDecision::Aceptado);
  EXPECT_EQ(rules.OkNewCost(Curr("1.20"), Curr("1.2049")), TCostoDecision::Aceptado);  // both cut to 1.20
  // From here each step changes the same rules object, so order matters. Without the cut, 1.20 is
  // below 1.2049 and is refused.
  rules.CorteDecimales = false;
  EXPECT_EQ(rules.OkNewCost(Curr("1.20"), Curr("1.2049")), TCostoDecision::Restablecer);
  // The password option turns the refusal into a request for the supervisor.
  rules.AllowPassWord = true;
  EXPECT_EQ(rules.OkNewCost(Curr("1.19"), Curr("1.20")), TCostoDecision::Supervisor);
  rules.CostoMenorPromedio = true;
  EXPECT_EQ(rules.OkNewCost(Curr("0.01"), Curr("1.20")), TCostoDecision::Aceptado);
  // With ModifyCosto off even 0.01 against 1.20 passes, although lower costs are not allowed.
  rules.ModifyCosto = rules.CostoMenorPromedio = false;
  EXPECT_EQ(rules.OkNewCost(Curr("0.01"), Curr("1.20")), TCostoDecision::Aceptado);

  RegItemCombo lot;
  lot.Costo = Curr("2.50");
  // The cost of the lot wins when there is one; a null lot falls back to the cost passed beside
  // it.
  EXPECT_EQ(CostEntryRules::InitCostoProducto(&lot, Curr("1.20")), Curr("2.50"));
  EXPECT_EQ(CostEntryRules::InitCostoProducto(nullptr, Curr("1.20")), Curr("1.20"));

  struct Case {
    bool modify, lower;
    const char *real, *typed, *kept;
  };
  // Without permission to modify, the real cost replaces the typed one whether higher or lower.
  // With both permissions the typed cost stays. With ModifyCosto alone the higher of the two is
  // kept, so 1 typed against 2 becomes 2 and 2 against 1 stays.
  for (const Case& c : {Case{false, false, "2", "1", "2"}, Case{false, false, "1", "2", "1"},
                        Case{true, true, "2", "1", "1"}, Case{true, false, "2", "1", "2"},
                        Case{true, false, "1", "2", "2"}}) {
    rules.ModifyCosto = c.modify, rules.CostoMenorPromedio = c.lower;
    Currency real = Curr(c.real), line = Curr(c.typed);
    rules.BuildCostoNodo(real, line);
    EXPECT_EQ(line, Curr(c.kept)) << c.modify << c.lower << c.real << c.typed;
  }
}

TEST_F(PurchaseRulesTest, FreightPanelValues) {
  auto first = Add("1", "1");
  first->PorcentFleteItem = Curr("30");
  first->IsModify = true;
  Add("1", "1")->PorcentFleteItem = Curr("50");
  FreightSplit split;
  split.Abrir(entries, Currency());
  // The line being modified is left out of the accumulated share, so its own 30 does not reduce
  // its bound: 100 - 50 = 50.
  EXPECT_EQ(split.AcumuladoText(), "50%");
  EXPECT_EQ(split.Maximo, Curr("50"));
  EXPECT_EQ(split.Edit, Curr("30"));

  // With no line under modification all shares count, 30 + 50 = 80, and the new line is offered
  // the remaining 20.
  first->IsModify = false;
  Add("1", "1");  // the new line's share is proposed from what is left
  split.Abrir(entries, Currency());
  EXPECT_EQ(split.Edit, Curr("20"));
  // 35 is over the bound of 20, so the edit stays at 20.
  split.SetEdit(Curr("35"));
  EXPECT_EQ(split.Edit, Curr("20"));

  // Loaded lines over 100 % in all leave a bound of 0, not a negative one.
  Add("1", "1")->PorcentFleteItem = Curr("40");
  split.Abrir(entries, Currency());
  EXPECT_EQ(split.AcumuladoText(), "120%");
  EXPECT_EQ(split.Maximo, Currency());
  EXPECT_EQ(split.Edit, Currency());
}

TEST_F(PurchaseRulesTest, ChainedPartialDiscounts) {
  struct Case {
    const char *first, *second;
    const char *amount1, *amount2, *price;
    bool accepted;
  };
  // A text with % is a percentage of what the previous discount left, one without is an amount: 10
  // % of 100 and then of 90 leaves 81, and 5 followed by 50 % of 95 leaves 47.50. A price below
  // zero is computed but not accepted.
  for (const Case& c : {Case{"10%", "10%", "10", "9", "81", true}, Case{"5", "50%", "5", "47.50", "47.50", true},
                        Case{"60", "50", "60", "50", "-10", false}}) {
    PurchasePartialDiscount panel;
    panel.FillDescuentosParciales(Curr("100"));
    ASSERT_TRUE(panel.SetDescuentoText(0, c.first));
    ASSERT_TRUE(panel.SetDescuentoText(1, c.second));
    panel.CalcularDescuentoParcial();
    EXPECT_EQ(panel.Descuentos[0].Monto, Curr(c.amount1)) << c.first << " " << c.second;
    EXPECT_EQ(panel.Descuentos[1].Monto, Curr(c.amount2)) << c.first << " " << c.second;
    EXPECT_EQ(panel.PrecioDescuento, Curr(c.price)) << c.first << " " << c.second;
    std::string cost;
    EXPECT_EQ(panel.Aceptar(cost), c.accepted) << c.first << " " << c.second;
  }

  PurchasePartialDiscount panel;
  panel.FillDescuentosParciales(Curr("100"));
  panel.SetDescuentoText(0, "10%");
  panel.SetDescuentoText(1, "10%");
  // Text that is no number is refused and the earlier 10 % stays in force, as the amounts below
  // show.
  EXPECT_FALSE(panel.SetDescuentoText(1, "abc"));
  panel.CalcularDescuentoParcial();
  // The total is measured on the starting price, 19 of 100, and is not the sum of the two
  // percentages.
  EXPECT_EQ(panel.LabelDescuentoText(), "19.00 %");
  EXPECT_EQ(panel.MontoText(1), "9.00");
  EXPECT_TRUE(panel.Descuentos[0].LabelVisible);
  std::string cost;
  ASSERT_TRUE(panel.Aceptar(cost));
  EXPECT_EQ(cost, "81.00");

  // The line accepted at the panel's price takes its discounts; another
  // cost takes none.
  RegItemsProducto line;
  // The first value is the accepted cost. It has to equal the panel's price of 81 for the
  // discounts to be stored on the line, each as a percentage and as an amount.
  TLineaAceptada accepted{Curr("81"), true, false, Curr("12")};
  PurchaseCostRules::OkEditandoPrecios(line, accepted, panel);
  EXPECT_EQ(line.PrecioSinDescuento, Curr("100"));
  EXPECT_EQ(line.PrecioConDescuento, Curr("81"));
  EXPECT_EQ(line.DescuentoParcial, Curr("10"));
  EXPECT_EQ(line.DescuentoParcialMonto, Curr("10"));
  EXPECT_EQ(line.DescuentoParcial2, Curr("10"));
  EXPECT_EQ(line.DescuentoParcialMonto2, Curr("9"));
  EXPECT_EQ(line.Capacity, Curr("12"));
  EXPECT_EQ(line.CantDescarga, Curr("1"));
  RegItemsProducto other;
  // 80 is not the panel's price, so that cost becomes the price without discount.
  accepted.Costo = Curr("80");
  PurchaseCostRules::OkEditandoPrecios(other, accepted, panel);
  EXPECT_EQ(other.PrecioSinDescuento, Curr("80"));
  EXPECT_EQ(other.DescuentoParcialMonto, Currency());

  // A modified line comes back as amounts on the price they were taken from.
  PurchasePartialDiscount again;
  // The panel starts from the 100 stored in the line and not from the 81 passed in; otherwise the
  // 10 and the 9 would be taken off a second time. Being amounts now, the discounts show no label
  // beside them.
  again.InitMontoDescuentoParcial(line, Curr("81"));
  EXPECT_EQ(again.Precio, Curr("100"));
  EXPECT_EQ(again.DescuentoText(0), "10.00");
  EXPECT_FALSE(again.Descuentos[1].LabelVisible);
  EXPECT_EQ(again.LabelDescuentoText(), "19.00 %");
}

}  // namespace
