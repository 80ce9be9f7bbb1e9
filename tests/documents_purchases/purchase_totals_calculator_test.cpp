// The supplier documents' totals without their window, every amount worked
// by hand at two amount decimals with tax 1 at 16 %: chained discounts,
// prorated amount discounts, freight and its tax, typed gross, base and
// tax, the VAT reduction, the due dates.
#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/purchases/purchase_header.h"
#include "documents/purchases/purchase_totals_calculator.h"
#include "tests/core/core_fixture.h"

namespace {

class PurchaseTotalsCalculatorTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = true;
    s.PorcentImpuesto2 = true;
    s.MtoIva2 = Curr("5");
    s.FleteScompras1 = false;
    s.FleteSCompras2 = false;
  }
  // The register of lines worth `gross`, base 1 `base` taxed `tax`, base 2
  // `base2` with no tax 2; every edit shown.
  static void Lines(PurchaseTotalsCalculator& c, const char* gross, const char* base, const char* tax,
                    const char* base2 = "0") {
    c.Reg.T_Neto = Curr(gross);
    c.Reg.T_BaseImponible = Curr(base);
    c.Reg.T_Impuesto1 = Curr(tax);
    c.Reg.T_BaseImponible2 = Curr(base2);
    c.InitFields();
  }
};

struct TCase {
  const char* name;
  const char *gross, *base, *tax, *base2;
  const char *d1, *d2, *freight;
  bool freight_tax1;
  const char *base1_out, *tax1_out, *base2_out, *net_out;
};

TEST_F(PurchaseTotalsCalculatorTest, DiscountsFreightBasesAndTaxes) {
  const TCase cases[] = {
      // 10 % of 1,000.00, then 10 % of 900.00; tax 16 % of 810.00.
      {"chained_percentages", "1000", "1000", "160", "0", "10%", "10%", "", false, "810.00", "129.60", "0.00",
       "939.60"},
      // 50 off the gross is 5 %: 30.00 off base 1 of 600.00.
      {"amount_prorated", "1000", "600", "96", "0", "50", "", "", false, "570.00", "91.20", "0.00", "1041.20"},
      // Lines at 8 %: 80.00 on the lines, 16 % of the 50.00 freight.
      {"freight_taxed_at_configured_rate", "1000", "1000", "80", "0", "", "", "5%", true, "1050.00", "88.00",
       "0.00", "1138.00"},
      // Discount 2 of 100.00 is 10 % of the gross: 60.00 off base 1, 100.00 off base 2.
      {"discount2_share_of_base1", "1000", "600", "96", "1000", "", "100", "", false, "540.00", "86.40", "900.00",
       "986.40"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.name);
    PurchaseTotalsCalculator c;
    Settings().FleteScompras1 = k.freight_tax1;
    Lines(c, k.gross, k.base, k.tax, k.base2);
    PurchaseTotalsCalculator::Type(c.Edit_Descuento1, k.d1);
    PurchaseTotalsCalculator::Type(c.Edit_Descuento2, k.d2);
    PurchaseTotalsCalculator::Type(c.Edit_Flete, k.freight);
    c.FirstCompute();
    EXPECT_EQ(c.Edit_BaseImponible.Value, Curr(k.base1_out));
    EXPECT_EQ(c.Edit_Impuesto1.Value, Curr(k.tax1_out));
    EXPECT_EQ(c.BaseImponible2, Curr(k.base2_out));
    EXPECT_EQ(c.Edit_TotalNeto.Value, Curr(k.net_out));
  }
}

TEST_F(PurchaseTotalsCalculatorTest, LabelsShowTheComplementaryValue) {
  PurchaseTotalsCalculator c;
  Lines(c, "1000", "1000", "160");
  PurchaseTotalsCalculator::Type(c.Edit_Descuento1, "10%");
  PurchaseTotalsCalculator::Type(c.Edit_Descuento2, "90");
  c.FirstCompute();
  EXPECT_EQ(c.Edit_Descuento1.Label, "100.00");
  EXPECT_EQ(c.Edit_Descuento2.Label, "10.00%");  // 90 of the 900.00 left
  EXPECT_EQ(c.Edit_Impuesto1.Label, "16.00%");
  EXPECT_TRUE(c.Edit_Descuento1.LabelVisible);
  EXPECT_EQ(c.GetMonto(c.Edit_Descuento1), Curr("100"));
  c.Edit_Descuento1.Visible = false;
  EXPECT_EQ(c.GetMonto(c.Edit_Descuento1), Currency());
}

// The rate beside tax 1 is the one the amount was taxed at: the configured
// rate only when it gave that amount. The header stores what it shows.
TEST_F(PurchaseTotalsCalculatorTest, TheRateBesideTheTaxIsTheRateItWasTaxedAt) {
  struct Case {
    const char *configured, *gross, *base, *tax, *typed_tax, *label;
  } cases[] = {
      {"16", "30", "30", "4.80", "", "16.00%"},      // lines at the configured rate
      {"9", "30", "30", "4.80", "", "16.00%"},       // lines at 16 %, 9 % configured
      {"16", "30", "30", "4.80", "6.00", "20.00%"},  // a tax typed by hand
      {"16", "0", "0", "0", "", "16.00%"},           // nothing taxed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.configured) + " " + k.tax + " " + k.typed_tax);
    Settings().MtoIva1 = Curr(k.configured);
    PurchaseTotalsCalculator c;
    Lines(c, k.gross, k.base, k.tax);
    c.FirstCompute();
    EXPECT_EQ(c.Edit_Impuesto1.Value, Curr(k.tax));
    if (*k.typed_tax) {
      PurchaseTotalsCalculator::Type(c.Edit_Impuesto1, k.typed_tax);
      c.CalcularTotalForma(1, true);
    }
    EXPECT_EQ(c.Edit_Impuesto1.Label, k.label);
    EXPECT_EQ(LocatePorcent(c.Edit_Impuesto1).Porcent, Curr(std::string(k.label, 5).c_str()));
  }
}

TEST_F(PurchaseTotalsCalculatorTest, APercentageAbove100IsResetBeforeAnyBaseIsTakenFromIt) {
  PurchaseTotalsCalculator c;
  Lines(c, "1000", "1000", "160");
  c.FirstCompute();
  PurchaseTotalsCalculator::Type(c.Edit_Descuento1, "120%");
  c.EditExit("Edit_Descuento1");
  EXPECT_EQ(c.Edit_Descuento1.Value, Currency());
  EXPECT_FALSE(c.Edit_Descuento1.IsPercent());
  EXPECT_EQ(c.Edit_BaseImponible.Value, Curr("1000"));
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("160"));
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("1160"));
}

TEST_F(PurchaseTotalsCalculatorTest, ATypedGrossBelowTheLinesBecomesADiscount) {
  for (bool discount1_shown : {true, false}) {
    SCOPED_TRACE(discount1_shown);
    PurchaseTotalsCalculator c;
    c.Edit_Descuento1.Visible = discount1_shown;
    Lines(c, "1000", "1000", "160");
    c.FirstCompute();
    PurchaseTotalsCalculator::Type(c.Edit_Bruto, "950");
    c.EditExit("Edit_Bruto");
    TPurchaseEdit& taken = discount1_shown ? c.Edit_Descuento1 : c.Edit_Descuento2;
    EXPECT_EQ(taken.Value, Curr("50"));
    EXPECT_EQ(c.Edit_Bruto.Value, Curr("1000"));
    EXPECT_EQ(c.Edit_BaseImponible.Value, Curr("950"));
    EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("1102"));  // 950.00 + 152.00
  }
  // A gross of 0 is the lines' again, and nothing is taken off.
  PurchaseTotalsCalculator c;
  Lines(c, "1000", "1000", "160");
  c.FirstCompute();
  PurchaseTotalsCalculator::Type(c.Edit_Bruto, "0");
  c.EditExit("Edit_Bruto");
  EXPECT_EQ(c.Edit_Bruto.Value, Curr("1000"));
}

TEST_F(PurchaseTotalsCalculatorTest, ATypedBaseTaxesItAndStaysUntilADiscountChanges) {
  PurchaseTotalsCalculator c;
  Lines(c, "1000", "1000", "160");
  c.FirstCompute();
  PurchaseTotalsCalculator::Type(c.Edit_BaseImponible, "500");
  c.EditExit("Edit_BaseImponible");
  EXPECT_TRUE(c.BaseHasChanged);
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("80"));
  EXPECT_EQ(c.Edit_TotalNeto.Value, Curr("1080"));
  // A typed tax stays too.
  PurchaseTotalsCalculator::Type(c.Edit_Impuesto1, "75");
  c.EditExit("Edit_Impuesto1");
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("75"));
  EXPECT_EQ(c.Edit_BaseImponible.Value, Curr("500"));
  // A discount computes both again.
  PurchaseTotalsCalculator::Type(c.Edit_Descuento1, "10%");
  c.EditExit("Edit_Descuento1");
  EXPECT_FALSE(c.BaseHasChanged);
  EXPECT_EQ(c.Edit_BaseImponible.Value, Curr("900"));
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("144"));
}

TEST_F(PurchaseTotalsCalculatorTest, TheVatReductionTaxesAtTheConfiguredRateLessThePoints) {
  PurchaseTotalsCalculator c;
  Lines(c, "1000", "1000", "160");
  c.EscalaIVA = [](Currency base, TDateTime) { return base > Currency() ? Curr("4") : Currency(); };
  PurchaseTotalsCalculator::Type(c.Edit_Descuento1, "10%");
  PurchaseTotalsCalculator::Type(c.Edit_Descuento2, "10%");
  c.FirstCompute();
  ASSERT_TRUE(c.OkFechaDescuentoIVA());
  EXPECT_FALSE(c.CheckDescuentoHint.empty());
  c.CheckDescuento = true;
  c.CheckDescuentoClick();
  EXPECT_EQ(c.Edit_Impuesto1.Value, Curr("97.20"));  // 12 % of 810.00
  EXPECT_EQ(c.GetIVASobreBase(1), Curr("12"));
  // Lines of another rate are taxed at the reduced configured rate too.
  PurchaseTotalsCalculator other;
  Lines(other, "1000", "1000", "80");
  other.CheckDescuento = true;
  other.CheckDescuentoHint = "4";
  other.FirstCompute();
  EXPECT_EQ(other.Edit_Impuesto1.Value, Curr("120"));
}

TEST_F(PurchaseTotalsCalculatorTest, RecalcControlsAndMaxima) {
  PurchaseTotalsCalculator c;
  EXPECT_EQ(c.FindRecalcControl("EDIT_BASEIMPONIBLE"), 0);
  EXPECT_EQ(c.FindRecalcControl("edit_impuesto1"), 1);
  EXPECT_EQ(c.FindRecalcControl("Edit_Impuesto2"), 2);
  c.BaseHasChanged = c.Iva1HasChanged = true;
  EXPECT_EQ(c.FindRecalcControl("Edit_Flete"), -1);
  EXPECT_FALSE(c.BaseHasChanged || c.Iva1HasChanged);
  PurchaseTotalsCalculator::CheckValoresMaximos(c.Edit_Descuento1, Curr("40"));
  EXPECT_EQ(c.Edit_Descuento1.MaxValor, Curr("100"));
  PurchaseTotalsCalculator::CheckValoresMaximos(c.Edit_Descuento1, Curr("400"));
  EXPECT_EQ(c.Edit_Descuento1.MaxValor, Curr("400"));
}

TEST_F(PurchaseTotalsCalculatorTest, DueDatesFollowTheEmissionAndTheDays) {
  PurchaseTotalsCalculator c;
  TPurchaseDates& d = c.Fechas;
  d.FEmision = EncodeDate(2026, 3, 15);
  c.DiasVencimientoChange(30);
  EXPECT_EQ(d.FVencimiento, EncodeDate(2026, 4, 14));
  // A due date before the emission moves the emission back to it.
  d.FVencimiento = EncodeDate(2026, 3, 10);
  c.FVencimientoExit(false);
  EXPECT_EQ(d.FEmision, EncodeDate(2026, 3, 10));
  EXPECT_EQ(d.Dias, 0);
  // A later emission pulls the due date along and goes into the book date.
  d.FEmision = EncodeDate(2026, 3, 20);
  c.FEmisionExit();
  EXPECT_EQ(d.FVencimiento, EncodeDate(2026, 3, 20));
  EXPECT_EQ(d.Libro, EncodeDate(2026, 3, 20));
  EXPECT_EQ(d.Dias, 0);
  d.FVencimiento = EncodeDate(2026, 4, 19);
  c.FVencimientoExit(false);
  EXPECT_EQ(d.Dias, 30);
  // While a date is being left the days do not move the due date.
  d.InsideFecha = true;
  c.DiasVencimientoChange(5);
  EXPECT_EQ(d.FVencimiento, EncodeDate(2026, 4, 19));
}

}  // namespace
