// The partial-discount panel's values: loading an option, a grid line, and
// what the accepted line takes back.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/sales/partial_discount.h"
#include "documents/sales/price_validation.h"
#include "documents/sales/sales_currency.h"
#include "tests/core/core_fixture.h"

namespace {

class PartialDiscountTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Settings().Impuesto1 = true;
    window.MtoImpuesto1Prd = Curr("16");
    window.MtoImpuesto1Porcent = true;
  }
  static TRegDetallePrecios Option(const char* price, const char* discount, bool percent) {
    TRegDetallePrecios option;
    option.Precio = Curr(price);
    option.Descuento = Curr(discount);
    option.PorcentD = percent;
    return option;
  }

  TTransaccionData window;
  TPriceContext context{window};
  TPartialDiscount panel{context};
};

TEST_F(PartialDiscountTest, Computation) {
  struct Case {
    const char* price;
    const char* discount;
    bool percent;
    const char* rate;  // tax 1; ending in "$" a fixed amount
    const char* label;
    const char* less;
    const char* tax;
    const char* final_price;
  };
  const Case cases[] = {
      {"50", "10", true, "16", "5.00", "45", "7.20", "52.20"},
      {"50", "10", false, "16", "20.00 %", "40", "6.40", "46.40"},
      {"50", "60", false, "16", "0.00 %", "50", "8", "58"},   // an amount above the price is dropped
      {"50", "120", true, "16", "0.00 %", "50", "8", "58"},   // so is a percentage worth more than the price
      {"50", "10", true, "3$", "5.00", "45", "3", "48"},      // a fixed tax stays
      {"0", "5", false, "16", "0.00 %", "0", "0", "0"},
      {"12500", "10", true, "16", "1,250.00", "11250", "1800", "13050"},
      {"33.33", "7", true, "16", "2.33", "31", "4.96", "35.96"},  // 2.3331
      // 5 % of 1.50 is 0.075: the amount itself is cut half-up to 0.08, and
      // the price less it is 1.42 exactly (not 1.425 shown rounded down).
      {"1.50", "5", true, "16", "0.08", "1.42", "0.23", "1.65"},
  };
  for (const Case& c : cases) {
    std::string rate = c.rate;
    window.MtoImpuesto1Porcent = rate.back() != '$';
    if (!window.MtoImpuesto1Porcent) rate.pop_back();
    window.MtoImpuesto1Prd = Curr(rate);
    panel.GenDescuentoParcial("P1", Option(c.price, c.discount, c.percent));
    const std::string at = std::string(c.price) + " less " + c.discount;
    EXPECT_EQ(panel.LabelDescuentoText(), c.label) << at;
    EXPECT_EQ(panel.PrecioDescuento, Curr(c.less)) << at;
    EXPECT_EQ(panel.Taxes[0].Amount, Curr(c.tax)) << at;
    EXPECT_EQ(panel.PrecioFinal, Curr(c.final_price)) << at;
    EXPECT_EQ(panel.ActualCodeDescuento, "P1");
    EXPECT_TRUE(panel.NoChangeExist);

    // The line takes the label's number, never its text.
    RegItemsProducto line;
    panel.CopyToLine(line);
    EXPECT_EQ(line.PrecioConDescuento, Curr(c.less)) << at;
    EXPECT_EQ(line.PrecioSinDescuento + Currency() - line.DescuentoParcialMonto, line.PrecioConDescuento) << at;
    EXPECT_EQ(line.PrecioDeVenta, Curr(c.final_price)) << at;
  }
}

// Every field of the panel shows its value to the amount decimals with a
// half rounded up (away from zero), the discount and its label as the prices.
TEST_F(PartialDiscountTest, EveryDisplayRoundsAHalfTheSameWay) {
  EXPECT_EQ(MontoText(Curr("1.425")), "1.43");
  EXPECT_EQ(MontoText(Curr("-1.425")), "-1.43");
  panel.Descuento = Curr("0.075");
  panel.DescuentoPorcent = false;
  EXPECT_EQ(panel.DescuentoText(), "0.08");
  panel.DescuentoPorcent = true;
  EXPECT_EQ(panel.DescuentoText(), "0.08%");
  panel.LabelDescuento = Curr("1.425");
  EXPECT_EQ(panel.LabelDescuentoText(), "1.43");
  panel.Taxes[0].Rate = Curr("12.125");
  panel.Taxes[0].Percent = true;
  EXPECT_EQ(panel.TaxLabelText(1), "12.13 %");
}

TEST_F(PartialDiscountTest, ALineLoadedAndTakenBackIsUnchanged) {
  RegItemsProducto line;
  line.Code = "P1";
  line.DescuentoParcial = Curr("10");
  line.DescuentoParcialMonto = Curr("5");
  line.PrecioSinDescuento = Curr("50");
  line.PrecioConDescuento = Curr("45");
  line.RoundDesctParcial = 4;
  line.PrecioDeVenta = Curr("55");
  line.IVA1 = Curr("16");
  line.IVA1PORCENT = true;
  line.MontoImpuesto1 = Curr("10");
  panel.InitMontoDescuentoParcial(line);
  EXPECT_EQ(panel.ActualCodeDescuento, "P1");
  EXPECT_EQ(panel.LabelDescuentoText(), "10.00 %");
  EXPECT_EQ(panel.TaxLabelText(1), "16.00 %");
  RegItemsProducto back;
  panel.CopyToLine(back);
  EXPECT_EQ(back.DescuentoParcial, line.DescuentoParcial);
  EXPECT_EQ(back.DescuentoParcialMonto, line.DescuentoParcialMonto);
  EXPECT_EQ(back.PrecioSinDescuento, line.PrecioSinDescuento);
  EXPECT_EQ(back.PrecioConDescuento, line.PrecioConDescuento);
  EXPECT_EQ(back.RoundDesctParcial, 4);
  EXPECT_EQ(back.PrecioDeVenta, line.PrecioDeVenta);
  EXPECT_EQ(back.IVA1, line.IVA1);
  EXPECT_TRUE(back.IVA1PORCENT);
  EXPECT_EQ(back.MontoImpuesto1, line.MontoImpuesto1);
}

TEST_F(PartialDiscountTest, AHiddenTaxRowGivesTheLineNoTax) {
  window.ExcentoImpuestos = true;
  TRegDetallePrecios option = Option("50", "0", false);
  option.Tax1 = Curr("8");  // a stale tax of the option
  option.Precio_Taxes = Curr("58");
  panel.GenDescuentoParcial("P1", option);
  EXPECT_FALSE(panel.Taxes[0].Shown);
  RegItemsProducto line;
  line.IVA1 = Curr("16");
  line.IVA1PORCENT = true;
  panel.CopyToLine(line);
  EXPECT_EQ(line.IVA1, Currency());
  EXPECT_FALSE(line.IVA1PORCENT);
  EXPECT_EQ(line.MontoImpuesto1, Currency());
}

}  // namespace

// ---- The panel's events.

namespace {

class PanelEventsTest : public PartialDiscountTest {
 protected:
  // 50.00 with a 10 % discount, as the panel shows it once loaded.
  void LoadTenPercent() { panel.GenDescuentoParcial("P1", Option("50", "10", true)); }
  // The discount typed and left.
  void Type(const char* text) {
    ASSERT_TRUE(panel.SetDescuentoText(text));
    panel.RecalcDescuento(false);
    panel.EditDescuentoExit();
  }
  // The supervisor answers `grant` and every caption is kept.
  void Supervisor(bool grant) {
    panel.Supervisor = [this, grant](const std::string& caption) {
      asked.push_back(caption);
      return grant;
    };
  }
  std::vector<std::string> asked;
};

TEST_F(PanelEventsTest, RoundingFiveUnitsGivesTheRemainderToTheFirstTax) {
  LoadTenPercent();
  ASSERT_EQ(panel.PrecioFinal, Curr("52.20"));
  // Inside the combo the remainder is left alone: the tax as first cut.
  panel.InsideCombo = true;
  panel.TipoRoundChange(4);
  EXPECT_EQ(panel.PrecioDescuento, Curr("47.4138"));
  EXPECT_EQ(panel.Taxes[0].Amount, Curr("7.59"));
  EXPECT_EQ(panel.PrecioFinal, Curr("55.0038"));

  LoadTenPercent();
  panel.InsideCombo = false;
  panel.TipoRoundChange(4);
  EXPECT_EQ(panel.PrecioFinal, Curr("55"));
  EXPECT_EQ(panel.RoundFrac, Curr("55"));
  EXPECT_EQ(panel.PrecioDescuento, Curr("47.4138"));
  EXPECT_EQ(panel.Taxes[0].Amount, Curr("7.5862"));
  EXPECT_EQ(panel.DescuentoText(), "5.17%");
  EXPECT_EQ(panel.LabelDescuentoText(), "2.59");
  EXPECT_TRUE(panel.NoChangeExist);
  // Leaving the discount afterwards keeps the rounding.
  panel.EditDescuentoExit();
  EXPECT_EQ(panel.PrecioFinal, Curr("55"));

  // The line takes exactly what makes up 55.00.
  RegItemsProducto line;
  panel.CopyToLine(line);
  EXPECT_EQ(line.RoundDesctParcial, 4);
  EXPECT_EQ(line.PrecioConDescuento + line.MontoImpuesto1, Curr("55"));
  EXPECT_EQ(line.DescuentoParcial, Curr("5.17"));
}

TEST_F(PanelEventsTest, RoundingKindsInFixedPoint) {
  struct Case {
    int kind;
    const char* value;
    const char* rounded;
  };
  const Case cases[] = {
      {4, "50", "50"},     {4, "45", "45"},    {1, "52.20", "52"},     {3, "52.20", "53"},
      {5, "52.20", "60"},  {6, "52.20", "100"}, {2, "1.025", "1.05"},  {0, "52.20", "52.20"},
      {2, "1.024", "1.00"}, {3, "53", "53"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TPartialDiscount::Redondear(c.kind, Curr(c.value)), Curr(c.rounded)) << c.kind << " " << c.value;
  // The panel lists seven kinds; a kind from data shows none.
  panel.TipoRound = 6;
  EXPECT_EQ(panel.TipoRoundIndex(), 6);
  panel.TipoRound = 7;
  EXPECT_EQ(panel.TipoRoundIndex(), -1);
}

TEST_F(PanelEventsTest, RoundingAZeroPriceShowsNoDiscount) {
  window.MtoImpuesto1Prd = Currency();  // no tax row
  panel.RecalcDescuentoParcial(Currency());
  panel.PrecioFinal = Curr("0.02");
  panel.TipoRoundChange(2);
  EXPECT_EQ(panel.PrecioFinal, Curr("0"));
  EXPECT_EQ(panel.DescuentoText(), "0.00%");
  EXPECT_EQ(panel.LabelDescuentoText(), "0.00");
}

TEST_F(PanelEventsTest, ATypedFinalPriceTakesTheTaxBackOut) {
  LoadTenPercent();
  panel.Edit_PrecioFinalExit(Curr("58"));
  EXPECT_EQ(panel.PrecioDescuento, Curr("50"));
  EXPECT_EQ(panel.Descuento, Currency());
  EXPECT_EQ(panel.LabelDescuentoText(), "0.00 %");
  EXPECT_EQ(panel.PrecioFinal, Curr("58"));

  // 46.40 is 40.00 with its tax: a discount of 10.00, 20 %.
  panel.Edit_PrecioFinalExit(Curr("46.40"));
  EXPECT_EQ(panel.Descuento, Curr("10"));
  EXPECT_EQ(panel.LabelDescuentoText(), "20.00 %");

  // Above the maximum it is dropped, without asking.
  Supervisor(true);
  panel.MaxDescuentoParcial = Curr("5");
  panel.Edit_PrecioFinalExit(Curr("52.20"));
  EXPECT_EQ(panel.Descuento, Currency());
  EXPECT_EQ(panel.PrecioFinal, Curr("58"));
  EXPECT_TRUE(asked.empty());
}

TEST_F(PanelEventsTest, ANegativeDiscountIsResetOnAccept) {
  LoadTenPercent();
  Type("-5");
  EXPECT_EQ(panel.PrecioDescuento, Curr("55"));
  Currency price = Curr("1");
  EXPECT_FALSE(panel.Aceptar("P1", price));
  EXPECT_EQ(price, Curr("1"));
  EXPECT_EQ(panel.Descuento, Currency());
  EXPECT_EQ(panel.PrecioFinal, Curr("58"));
  EXPECT_TRUE(panel.ActualCodeDescuento.empty());
  // Accepted again it stands.
  EXPECT_TRUE(panel.Aceptar("P1", price));
  EXPECT_EQ(price, Curr("50"));
  EXPECT_EQ(panel.ActualCodeDescuento, "P1");
}

TEST_F(PanelEventsTest, TheMaximumDiscount) {
  LoadTenPercent();
  panel.MaxDescuentoParcial = Curr("5");
  Supervisor(false);
  // Leaving the field keeps 6 %.
  Type("6%");
  EXPECT_EQ(panel.PrecioDescuento, Curr("47"));
  EXPECT_TRUE(asked.empty());
  // "&Aceptar" asks; refused, the panel stays open with its values.
  Currency price;
  EXPECT_FALSE(panel.Aceptar("P1", price));
  ASSERT_EQ(asked, std::vector<std::string>{"El descuento excede el máximo permitido"});
  EXPECT_EQ(panel.PrecioDescuento, Curr("47"));
  Supervisor(true);
  EXPECT_TRUE(panel.Aceptar("P1", price));
  EXPECT_EQ(price, Curr("47"));
  // The amount form goes by its percentage: 3.00 of 50.00 is 6 %.
  Supervisor(false);
  Type("3");
  EXPECT_FALSE(panel.Aceptar("P1", price));
  Type("2.50");
  EXPECT_TRUE(panel.Aceptar("P1", price));
  EXPECT_EQ(asked.size(), 3u);

  // The panel's own computation asks when its caller lets it, and a
  // refusal drops the discount.
  Type("6%");
  EXPECT_FALSE(panel.CalcularDescuento(true, false));
  EXPECT_EQ(panel.PrecioDescuento, Curr("50"));
  EXPECT_EQ(asked.size(), 4u);
}

TEST_F(PanelEventsTest, AMaximumOfZero) {
  LoadTenPercent();
  panel.MaxDescuentoParcial = Currency();
  Supervisor(false);
  Type("1%");
  Currency price;
  EXPECT_FALSE(panel.Aceptar("P1", price));
  EXPECT_EQ(asked.size(), 1u);
  Type("0");
  EXPECT_TRUE(panel.Aceptar("P1", price));
  // A stored line's discount has no limit at 0; above 0 it is checked.
  EXPECT_TRUE(panel.OkDescuentoParcial(Curr("10"), true, Curr("50")));
  panel.MaxDescuentoParcial = Curr("15");
  EXPECT_TRUE(panel.OkDescuentoParcial(Curr("10"), true, Curr("50")));
  EXPECT_FALSE(panel.OkDescuentoParcial(Curr("10"), false, Curr("50")));  // 20 %
  EXPECT_TRUE(panel.OkDescuentoParcial(Curr("7.50"), false, Curr("50")));
}

TEST_F(PanelEventsTest, AKindFromDataIsKeptThroughThePanel) {
  RegItemsProducto line;
  line.Code = "P1";
  line.PrecioSinDescuento = line.PrecioConDescuento = Curr("862.0690");
  line.IVA1 = Curr("16");
  line.IVA1PORCENT = true;
  line.MontoImpuesto1 = Curr("137.9310");
  line.PrecioDeVenta = Curr("1000");
  line.RoundDesctParcial = 7;  // "Unidad de Mil" from an offer
  panel.InitMontoDescuentoParcial(line);
  EXPECT_EQ(panel.TipoRoundIndex(), -1);
  Currency price;
  ASSERT_TRUE(panel.Aceptar("P1", price));
  RegItemsProducto back;
  panel.CopyToLine(back);
  EXPECT_EQ(back.RoundDesctParcial, 7);
  EXPECT_EQ(back.PrecioDeVenta, Curr("1000"));
  // Picking a kind replaces it.
  panel.TipoRoundChange(0);
  panel.CopyToLine(back);
  EXPECT_EQ(back.RoundDesctParcial, 0);
}

TEST_F(PanelEventsTest, ATypedPriceRebuildsThePanel) {
  window.DisplayIVAGrid = true;
  panel.RecalcDescuentoParcial(Curr("1.74"));
  EXPECT_EQ(panel.Precio, Curr("1.50"));
  EXPECT_EQ(panel.PrecioFinal, Curr("1.74"));
  EXPECT_TRUE(panel.ActualCodeDescuento.empty());
  EXPECT_TRUE(TPriceValidation::CheckPreciosAManopla(true, Curr("1.80"), panel, true));
  EXPECT_FALSE(TPriceValidation::CheckPreciosAManopla(true, Curr("1.74"), panel, true));
  EXPECT_FALSE(TPriceValidation::CheckPreciosAManopla(false, Curr("1.80"), panel, true));
  EXPECT_FALSE(TPriceValidation::CheckPreciosAManopla(true, Curr("1.50"), panel, false));

  // A fixed tax comes off first, then the percentage rates.
  Settings().Impuesto2 = true;
  window.MtoImpuesto2Prd = Curr("2");
  window.MtoImpuesto2Porcent = false;
  EXPECT_EQ(panel.GetBaseImponible(Curr("60")), Curr("50"));
  EXPECT_EQ(panel.GetBaseImponible(Curr("1")), Curr("0.8621"));  // less than the fixed tax: only the rate
}

TEST_F(PanelEventsTest, TheDiscountAsTyped) {
  EXPECT_TRUE(panel.SetDescuentoText(" 1,250.50 "));
  EXPECT_EQ(panel.Descuento, Curr("1250.50"));
  EXPECT_FALSE(panel.DescuentoPorcent);
  EXPECT_TRUE(panel.SetDescuentoText("10%"));
  EXPECT_TRUE(panel.DescuentoPorcent);
  EXPECT_EQ(panel.DescuentoText(), "10.00%");
  EXPECT_FALSE(panel.SetDescuentoText("1O"));
  EXPECT_EQ(panel.Descuento, Curr("10"));
  EXPECT_TRUE(panel.SetDescuentoText(""));
  EXPECT_EQ(panel.Descuento, Currency());
}

TEST_F(PanelEventsTest, LayoutClosesUpOverHiddenTaxRows) {
  Settings().Impuesto2 = true;
  window.MtoImpuesto2Prd = Curr("3");
  panel.InitPanelDescuentoParcial(true);
  TPanelDescuentoLayout both = panel.Layout();
  EXPECT_EQ(both.Height, 333);
  EXPECT_EQ(both.Tax1Top, 150);
  EXPECT_EQ(both.Tax2Top, 179);
  EXPECT_EQ(both.RoundTop, 208);
  EXPECT_EQ(both.FinalTop, 237);
  EXPECT_EQ(both.ButtonsTop, 277);
  window.MtoImpuesto1Prd = Currency();
  panel.InitPanelDescuentoParcial(false);
  TPanelDescuentoLayout one = panel.Layout();
  EXPECT_EQ(one.Height, 304);
  EXPECT_EQ(one.Frame, 204);
  EXPECT_EQ(one.Tax1Top, -1);
  EXPECT_EQ(one.Tax2Top, 150);
  EXPECT_EQ(one.ButtonsTop, 248);
  window.ExcentoImpuestos = true;
  panel.InitPanelDescuentoParcial(false);
  EXPECT_EQ(panel.Layout().Height, 275);
  EXPECT_EQ(panel.Layout().FinalTop, 179);
}

}  // namespace
