// The totals of a sale without a window: discounts, freight, bases, taxes,
// the rounding discount, the VAT scale and the dates, worked out by hand
// with two amount decimals and tax 1 at 16 %.
#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/sales/total_ventas_calculator.h"

namespace {

class TotalVentasCalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = false;
    s.FleteSVentas1 = true;
    s.FleteSVentas2 = false;
    s.ManageCentimos = true;
    s.ModoAjusteIVAVTA = 0;
    s.FechaSistema = "15/03/2026";
  }
  void TearDown() override { ResetSettings(); }

  // Gross, base and tax of the lines; tax 2 and the rounding discount hidden.
  void Open(const char* gross, const char* base, const char* tax) {
    c.Reg.T_Neto = Curr(gross);
    c.Reg.T_BaseImponible = Curr(base);
    c.Reg.T_Impuesto1 = Curr(tax);
    c.Edit_Impuesto2.Visible = false;
    c.Edit_DescuentoCuadre.Visible = !Settings().ManageCentimos;
    c.MonedasReg._AllowCredito = true;
    c.InitFields();
  }
  // Types into an edit as a clerk does and leaves it.
  void Enter(TAmountEdit& edit, const std::string& text) {
    c.EditEnter(edit);
    TTotalVentasCalculator::Type(edit, text);
    c.EditExit(edit);
  }

  TTotalVentasCalculator c;
};

TEST_F(TotalVentasCalculatorTest, DiscountsAsPercentageAndAmountOnASingleRate) {
  Open("1000", "1000", "160");
  EXPECT_EQ(c.Reg.PorcentImpuesto1, Curr("16"));
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("1160"));
  Enter(c.Edit_Descuento1, "10%");
  Enter(c.Edit_Descuento2, "50.00");
  EXPECT_EQ(c.GetMonto(c.Edit_Descuento1), Curr("100"));
  EXPECT_EQ(c.Edit_Descuento1.Label, "100.00");
  EXPECT_EQ(c.Edit_Descuento2.Label, "5.56%");
  EXPECT_EQ(c.Edit_BaseImponible.Value, Curr("850"));
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("136"));
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("986"));
  EXPECT_EQ(c.Edit_Impuesto1.Label, "16.00%");
  EXPECT_EQ(c.GetBaseRetencion(), Curr("850"));
}

// Lines at 16 % (100.00), 8 % (25.00) and exempt (30.00): the discount falls
// on the base in proportion, the freight is taxed at the full rate.
TEST_F(TotalVentasCalculatorTest, MixedRatesShareDiscountsAndTaxTheFreight) {
  struct Case {
    const char* field;
    const char* text;
    const char* amount;
    const char* base;
    const char* tax;
    const char* net;
  } cases[] = {
      {"Edit_Descuento1", "10%", "15.50", "112.50", "16.20", "155.70"},
      // 20 / 155 = 12.9032 %; 125 × 12.9032 % = 16.13.
      {"Edit_Descuento1", "20.00", "20.00", "108.87", "15.68", "150.68"},
      // 18.00 on the lines' base plus 7.75 × 16 % = 1.24 on the freight.
      {"Edit_Flete", "5%", "7.75", "132.75", "19.24", "181.99"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.field) + " " + k.text);
    c = TTotalVentasCalculator();
    Open("155", "125", "18");
    EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("18"));
    TAmountEdit& edit = *c.EditNamed(k.field);
    Enter(edit, k.text);
    EXPECT_EQ(c.GetMonto(edit), Curr(k.amount));
    EXPECT_EQ(c.Edit_BaseImponible.Value, Curr(k.base));
    EXPECT_EQ(c.Edit_Impuesto1.Value, Curr(k.tax));
    EXPECT_EQ(c.Edit_TotalNeto.Value, Curr(k.net));
  }
}

// The lines' rate 1,600 / 10,030 = 15.95 % (rounded) would give 1,599.79 and
// 1,439.81; the exact ratio gives back the lines' tax.
TEST_F(TotalVentasCalculatorTest, TaxFollowsTheLinesExactRatioNotTheRoundedRate) {
  Open("10030", "10030", "1600");
  EXPECT_EQ(c.Reg.PorcentImpuesto1, Curr("15.95"));
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("1600"));
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("11630"));
  Enter(c.Edit_Descuento1, "10%");
  EXPECT_EQ(c.Edit_BaseImponible.Value, Curr("9027"));
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("1440"));
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("10467"));
}

// Lines that share one rate: the register, the label and the header's
// percentage hold that rate, not 3.62 / 22.60 = 16.02 %, and the tax of a
// discounted base is that base times the rate, rounded once.
TEST_F(TotalVentasCalculatorTest, TheLinesOneRateIsTheRateShownAndApplied) {
  c.Reg.T_TasaImpuesto1 = Curr("16");
  Open("22.60", "22.60", "3.62");
  EXPECT_EQ(c.Reg.PorcentImpuesto1, Curr("16"));
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("3.62"));
  EXPECT_EQ(c.Edit_Impuesto1.Label, "16.00%");
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("26.22"));
  Enter(c.Edit_Descuento1, "10%");
  // 22.60 - 2.26 = 20.34; 20.34 × 16 % = 3.2544.
  EXPECT_EQ(c.Edit_BaseImponible.Value, Curr("20.34"));
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("3.25"));
  EXPECT_EQ(c.Edit_Impuesto1.Label, "16.00%");
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("23.59"));
  // A tax typed by hand shows what it is of the base.
  Enter(c.Edit_Impuesto1, "3.00");
  EXPECT_EQ(c.Edit_Impuesto1.Label, "14.75%");  // 3.00 / 20.34
}

TEST_F(TotalVentasCalculatorTest, PercentageAbove100IsResetBeforeAnyBaseIsTakenFromIt) {
  Open("1000", "1000", "160");
  Enter(c.Edit_Descuento1, "150%");
  EXPECT_EQ(c.Edit_Descuento1.Value, Currency());
  EXPECT_FALSE(c.Edit_Descuento1.IsPercent());
  EXPECT_EQ(c.Edit_BaseImponible.Value, Curr("1000")) << "no base is taken from 150 %";
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("160"));
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("1160"));
}

// A minus typed by mistake must not turn a discount into a surcharge (nor a
// freight into a discount): the amount is reset as a wrong percentage is.
TEST_F(TotalVentasCalculatorTest, NegativeDiscountOrFreightAmountIsResetToZero) {
  for (const char* field : {"Edit_Descuento1", "Edit_Descuento2", "Edit_Flete"}) {
    SCOPED_TRACE(field);
    c = TTotalVentasCalculator();
    Open("3", "3", "0.48");
    TAmountEdit& edit = *c.EditNamed(field);
    Enter(edit, "-5");
    EXPECT_EQ(edit.Value, Currency());
    EXPECT_EQ(c.GetMonto(edit), Currency());
    EXPECT_EQ(c.Edit_BaseImponible.Value, Curr("3"));
    EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("0.48"));
    EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("3.48"));
  }
}

TEST_F(TotalVentasCalculatorTest, LoweredGrossBecomesDiscountAndZeroRestoresIt) {
  Open("500", "500", "80");
  Enter(c.Edit_Bruto, "450");
  EXPECT_EQ(c.Edit_Bruto.Value, Curr("500"));
  EXPECT_EQ(c.Edit_Descuento1.Value, Curr("50"));
  // The share of the base is taken from the lines' gross 500.00, not from
  // the typed 450.00 (which would give 50 / 450 of 500 = 55.56 and 444.44).
  EXPECT_EQ(c.Edit_BaseImponible.Value, Curr("450"));
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("522"));
  // With discount 1 hidden, the difference goes to discount 2.
  c = TTotalVentasCalculator();
  c.Edit_Descuento1.Visible = false;
  Open("500", "500", "80");
  Enter(c.Edit_Bruto, "480");
  EXPECT_EQ(c.Edit_Descuento2.Value, Curr("20"));
  Enter(c.Edit_Bruto, "0");
  EXPECT_EQ(c.Edit_Bruto.Value, Curr("500"));
}

TEST_F(TotalVentasCalculatorTest, TypedTaxSurvivesUntilADiscountChanges) {
  Open("1000", "1000", "160");
  Enter(c.Edit_Impuesto1, "150");
  EXPECT_TRUE(c.Iva1HasChanged);
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("1150"));
  c.CalcularTotalForma(kNinguno, kNinguno, true);
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("150")) << "kept through a later computation";
  Enter(c.Edit_Descuento1, "100");
  EXPECT_FALSE(c.Iva1HasChanged);
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("144"));
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("1044"));
}

TEST_F(TotalVentasCalculatorTest, WholeUnitTaxModeAndApplyTaxBox) {
  Settings().ModoAjusteIVAVTA = 1;
  for (const auto& [tax, expected] : {std::pair{"12.50", "13"}, {"12.49", "12"}}) {
    c = TTotalVentasCalculator();
    Open("100", "100", tax);
    EXPECT_EQ(c.Edit_Impuesto1.Value, Curr(expected)) << tax;
  }
  c.ActivarImpuesto1 = false;
  c.ActivarImpuestoClick();
  EXPECT_EQ(c.Edit_Impuesto1.Value, Currency());
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("100"));
}

TEST_F(TotalVentasCalculatorTest, RoundingDiscountSplitsOnlyAPositiveFraction) {
  Settings().ManageCentimos = false;
  Open("1234.56", "0", "0");
  EXPECT_EQ(c.Edit_DescuentoCuadre.Value, Curr("0.56"));
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("1234"));
  c.GetOtrosMontos();
  EXPECT_EQ(c._NetoNacional, Curr("-0.56"));
  c = TTotalVentasCalculator();
  Open("-5.40", "0", "0");
  EXPECT_EQ(c.Edit_DescuentoCuadre.Value, Currency());
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("-5.40"));
}

// A scale row for final consumers, bases 0 to 1,000.00, 2 points.
TEST_F(TotalVentasCalculatorTest, VatScaleReducesTheRateWhileTheBoxIsTicked) {
  int asked = 0;
  c.EscalaIVA = [&asked](bool final_consumer, Currency base, TDateTime) {
    ++asked;
    return final_consumer && base >= Currency() && base <= Curr("1000") ? Curr("2") : Currency();
  };
  c.Reg.T_ConsumidorFinal = true;
  Open("500", "500", "80");
  EXPECT_TRUE(c.OkFechaDescuentoIVA());
  c.CalcularTotalForma(kNinguno, kNinguno, true);
  EXPECT_TRUE(c.CheckDescuento);
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("70"));
  EXPECT_EQ(c.Edit_Impuesto1.Label, "14.00%");
  const int before = asked;
  c.CalcularTotalForma(kNinguno, kNinguno, true);
  EXPECT_EQ(asked, before) << "the points are cached";
  // Changing a discount drops the cached points.
  Enter(c.Edit_Descuento1, "10");
  EXPECT_EQ(c.CheckDescuentoHint, "");
  EXPECT_GT(asked, before);
  c.CheckDescuento = false;
  c.CheckDescuentoClick();
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("78.40"));
  Enter(c.Edit_Descuento1, "0");
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("80"));
}

TEST_F(TotalVentasCalculatorTest, DueDateAndDays) {
  c.Reg.T_DiasVencimiento = 10;
  Open("100", "100", "16");
  TDateTime issue = 0;
  ASSERT_TRUE(TryStrToDate("15/03/2026", issue));
  EXPECT_EQ(c.Edit_FEmision, issue);
  EXPECT_EQ(c.Edit_FVencimiento, issue + 10);
  c.DiasVencimientoChange(30);
  EXPECT_EQ(c.Edit_FVencimiento, issue + 30);
  c.Edit_FVencimiento = issue - 5;
  c.FVencimientoExit();
  EXPECT_EQ(c.Edit_FEmision, issue - 5);
  EXPECT_EQ(c.Edit_DiasVencimiento, 0);
  c.Edit_FEmision = issue;
  c.FEmisionExit();
  EXPECT_EQ(c.Edit_FVencimiento, issue);
}

}  // namespace
