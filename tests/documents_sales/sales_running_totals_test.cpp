// The running totals of a sale, and the per-line helpers they share with
// the price engine, worked by hand at 2 amount decimals.
#include <gtest/gtest.h>

#include <vector>

#include "core/settings.h"
#include "documents/sales/sales_running_totals.h"
#include "tests/core/core_fixture.h"

namespace {

class SalesRunningTotalsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Settings().Impuesto1 = true;
    Settings().PorcentImpuesto1 = true;
    Settings().MtoIva1 = Curr("16");
    Settings().ModoAjusteIVAVTA = 0;
  }
  // A line of q units at a price less discount, with tax 1 at `rate` %.
  RegItemsProducto& Add(const char* q, const char* price, const char* rate) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Cantidad = Curr(q);
    line->PrecioConDescuento = Curr(price);
    line->IVA1 = Curr(rate);
    line->IVA1PORCENT = true;
    line->MontoImpuesto1 = RoundedTax(line->PrecioConDescuento * line->IVA1 / Curr("100"));
    line->CantDescarga = Curr("1");
    entries.push_back({"", line});
    return *line;
  }
  // The line tax at 2 decimals.
  static Currency RoundedTax(Currency value) { return value.RoundTo(2); }
  void Update() { totals.UpdateStatusCosto(entries, switches, window); }

  TDocumentEntries entries;
  TSalesTotalsSwitches switches;
  TTransaccionData window;
  TSalesRunningTotals totals;
};

TEST_F(SalesRunningTotalsTest, AmountsTaxesBasesAndLabels) {
  Add("2", "50", "16");
  Add("1", "25", "8");
  Add("3", "10", "0");
  entries.push_back({});  // the entry row
  Update();
  EXPECT_EQ(window.CostoOperacion, Curr("155"));
  EXPECT_EQ(window.CostoOperacionMonedaLocal, Curr("155"));
  EXPECT_EQ(window.Impuesto1Operacion, Curr("18"));
  EXPECT_EQ(window.BaseImponibleOperacion, Curr("125"));
  EXPECT_EQ(window.BaseImponibleOperacion2, Currency());
  EXPECT_EQ(totals.LabelTotalOperacion, Curr("173"));
  EXPECT_EQ(totals.LabelItemsText(), "Items: 6");
  EXPECT_EQ(totals.LabelCostoText(), "155.00");
  EXPECT_FALSE(totals.GroupDivisasVisible);

  switches.Moneda.SelectorVisible = true;
  Settings().FactorAplicar = 36.5;
  Settings().NameFactorAplicar = "Dólares";
  Update();
  EXPECT_EQ(totals.LabelCostoText(), "Bs 155.00");
  EXPECT_TRUE(totals.GroupDivisasVisible);
  EXPECT_EQ(totals.LabelDivisasRe, "Dólares");
  EXPECT_EQ(totals.MontoRe, Curr("4.74"));  // 173.00 ÷ 36.5 = 4.7397

  // A transaction-currency document hides the reference amount and counts
  // its local amount at the factor.
  switches.Moneda.SelectorIndex = 1;
  switches.Moneda.FactorCambio = Curr("4");
  switches.SimboloMonedaCurso = "$";
  Update();
  EXPECT_FALSE(totals.GroupDivisasVisible);
  EXPECT_EQ(window.CostoOperacionMonedaLocal, Curr("620"));
  EXPECT_EQ(totals.LabelCostoText(), "$ 155.00");
}

TEST_F(SalesRunningTotalsTest, TaxAdjustmentModes) {
  struct Case {
    int mode;
    bool exempt;
    const char* price;  // one unit at 16 %
    const char* tax;
  };
  // 78.13 × 16 % = 12.50; 78.06 × 16 % = 12.49.
  for (const Case& c : {Case{0, true, "78.13", "0"}, Case{1, true, "78.13", "0"}, Case{1, false, "78.13", "13"},
                        Case{1, false, "78.06", "12"}, Case{2, false, "78.06", "12.49"}}) {
    entries.clear();
    Settings().ModoAjusteIVAVTA = c.mode;
    switches.ExcentoImpuestos = c.exempt;
    Add("1", c.price, "16").MontoImpuesto2 = Curr("1");
    Update();
    EXPECT_EQ(window.Impuesto1Operacion, Curr(c.tax)) << c.mode << " " << c.price;
    EXPECT_EQ(window.Impuesto2Operacion, c.exempt ? Currency() : Curr("1")) << c.mode;
  }
}

// A percentage tax is the base of each rate times the rate, rounded once:
// never the sum of each unit's rounded tax, so that the document, its VAT
// book row and the fiscal printer (which taxes the base) agree to the cent.
TEST_F(SalesRunningTotalsTest, TaxIsTheBaseOfEachRateTimesTheRateRoundedOnce) {
  struct Line {
    const char *q, *price, *rate;
  };
  struct Case {
    const char* name;
    std::vector<Line> lines;
    const char *base, *tax, *tasa;
  } cases[] = {
      // 2.80 × 16 % = 0.448; each unit's 0.224 → 0.22 would give 0.44.
      {"a quote of 2 x P0002", {{"2", "1.40", "16"}}, "2.80", "0.45", "16"},
      // 22.60 × 16 % = 3.616.
      {"the clerk's invoice", {{"10", "1.50", "16"}, {"2", "3.80", "16"}}, "22.60", "3.62", "16"},
      // 0.99 × 16 % = 0.1584; three units of 0.05 would give 0.15.
      {"three small units", {{"1", "0.33", "16"}, {"1", "0.33", "16"}, {"1", "0.33", "16"}}, "0.99", "0.16", "16"},
      // 1.40 × 16 % = 0.224 and 1.40 × 8 % = 0.112: no one rate.
      {"two rates", {{"1", "1.40", "16"}, {"1", "1.40", "8"}}, "2.80", "0.33", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entries.clear();
    for (const Line& l : c.lines) Add(l.q, l.price, l.rate);
    Update();
    EXPECT_EQ(window.BaseImponibleOperacion, Curr(c.base));
    EXPECT_EQ(window.Impuesto1Operacion, Curr(c.tax));
    EXPECT_EQ(window.TasaImpuesto1, Curr(c.tasa));
    EXPECT_EQ(totals.LabelTotalOperacion, Curr(c.base) + Curr(c.tax));
  }
  // The company's rate on the taxable base, by the kind's switch.
  entries.clear();
  Add("1", "1.40", "8");
  switches.ImpuestoSBaseImponible = true;
  Update();
  EXPECT_EQ(window.Impuesto1Operacion, Curr("0.22"));  // 1.40 × 16 % = 0.224
  EXPECT_EQ(window.TasaImpuesto1, Curr("16"));
}

TEST_F(SalesRunningTotalsTest, ALineWhoseTaxRoundsToNothingIsInTheBase) {
  RegItemsProducto& line = Add("1", "0.03", "16");
  EXPECT_EQ(line.MontoImpuesto1, Currency());
  Add("1", "7", "0");
  Update();
  EXPECT_EQ(window.BaseImponibleOperacion, Curr("0.03"));
}

TEST_F(SalesRunningTotalsTest, WeightsAndFractionalCounts) {
  RegItemsProducto& box = Add("1", "10", "0");
  box.PesoUnitario = Curr("2");
  RegItemsProducto& loose = Add("5", "1", "0");
  loose.PesoUnitario = Curr("1.20");
  loose.VentaDetallada = true;
  loose.Capacity = Curr("12");
  EXPECT_EQ(GetRealPesoOperacion(loose), Curr("0.5"));
  Add("0.5", "2", "0");
  Update();
  EXPECT_EQ(totals.PesoItem, Currency());
  EXPECT_EQ(totals.PesoTotal, Curr("2.5"));
  EXPECT_EQ(totals.LabelItemsText(), "Items: 6.50");
  loose.Capacity = Currency();
  EXPECT_EQ(GetRealPesoOperacion(loose), Currency());
}

TEST_F(SalesRunningTotalsTest, OriginTagsOfOpenSourceDocuments) {
  auto from = [this](const char* document, int32_t status, int32_t kind) {
    RegItemsProducto& line = Add("1", "1", "0");
    line.DocumentoOrigen = document;
    line.OrigenStatus = status;
    line.OrigenTrans = kind;
  };
  for (int i = 0; i < 3; ++i) from("00000010", 4, 9);
  from("00000003", 4, 10);
  from("00000004", 1, 13);  // posted: not open
  from("00000005", 4, 11);  // an invoice is no source of a tag
  Update();
  EXPECT_EQ(window.ChainOrdenCompra, "PRE:00000010/PED:00000003/");

  EXPECT_EQ(NoRepitDocumento(13, "7", ""), "N/E:7/");
  EXPECT_EQ(NoRepitDocumento(14, "7", "N/E:7/"), "APA:7/");
  EXPECT_EQ(NoRepitDocumento(14, "7", "N/E:7/APA:7/"), "");
}

class SaleCurrencyTest : public CoreTest {};

TEST_F(SaleCurrencyTest, ImportedPrices) {
  Settings().DecimalAllowMto = 2;
  TSaleCurrency currency;
  EXPECT_FALSE(currency.LaVentaEsImportada());
  currency.SelectorIndex = 1;
  EXPECT_FALSE(currency.LaVentaEsImportada()) << "the selector is hidden";
  currency.SelectorVisible = true;
  EXPECT_TRUE(currency.LaVentaEsImportada());
  currency.CodeMonedaCurso = 2;
  currency.FactorCambio = Curr("36.5");
  EXPECT_EQ(currency.ReturnPrecioImportado(2, Curr("50"), Curr("1.40")), Curr("1.40"));
  EXPECT_EQ(currency.ReturnPrecioImportado(0, Curr("50"), Curr("1.40")), Curr("1.37"));
  currency.FactorCambio = Curr("3");
  // 0.0149 ÷ 3 = 0.004966…: 0.0050 at four decimals first, then 0.01.
  EXPECT_EQ(currency.ReturnPrecioImportado(0, Curr("0.0149"), Curr("0")), Curr("0.01"));
  currency.FactorCambio = Currency();
  EXPECT_EQ(currency.ReturnPrecioImportado(0, Curr("50"), Curr("1.40")), Currency());
}

}  // namespace
