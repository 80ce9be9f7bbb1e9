// The partial-discount panel's values: loading an option, a grid line, and
// what the accepted line takes back.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/sales/partial_discount.h"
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
