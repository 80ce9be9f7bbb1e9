// The offer sheet's arithmetic and field rules without a window.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/worksheets/offer_sheet_rules.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

class OfferSheetRulesTest : public ::testing::Test {
 protected:
  // The reset comes first so that each test starts from the same settings, and the two amount
  // decimals are put on top of it.
  void SetUp() override {
    ResetSettings();
    Settings().DecimalAllowMto = 2;
  }
  // Tax 1 at 16 %, average cost 24.
  static RegCostos Record() {
    RegCostos r;
    r.VImpuesto1 = true;
    r.MImpuesto1 = C("16");
    r.PorcentImp1 = true;
    r.CostoPromedioBs = C("24");
    return r;
  }
  static TOfferSheetRules Rules(TOfferSheetKind kind, const char* price, const char* units) {
    TOfferSheetRules rules;
    rules.Kind = kind;
    rules.Monto = C(price);
    rules.Descarga = C(units);
    rules.Impuesto1 = true;
    return rules;
  }
};

TEST_F(OfferSheetRulesTest, TheOffersPriceSetByKind) {
  struct Case {
    const char* name;
    TOfferSheetKind kind;
    int manejo;
    const char* units;
    const char* cost, *margin, *tax, *total;
  };
  const Case cases[] = {
      // 3 units of a package of 12 at 24: 6; 100 - 6/10 x 100.
      {"detailed presentation", TOfferSheetKind::Detallada, 0, "3", "6", "40", "1.6", "11.6"},
      {"presentation of 2", TOfferSheetKind::Presentacion, 2, "2", "48", "-380", "1.6", "11.6"},
      {"price offer by lots", TOfferSheetKind::Precio, 1, "1", "0", "100", "1.6", "11.6"},
  };
  for (const Case& c : cases) {
    RegCostos r = Record();
    // All three rows sell at 10 with 16 % tax, so 1.6 and 11.6 repeat; only the cost basis
    // differs. A presentation of 2 costs 2 × 24 = 48, and (10 − 48) / 10 gives −380 %: a loss is
    // kept as a negative margin. With manejo 1 the average cost is not used, the cost is 0 and the
    // margin 100 %.
    Rules(c.kind, "10", c.units).ApplyOferta(r, c.manejo, C("12"));
    const RegUnPrecio& p = r.Precios[0];
    EXPECT_EQ(r.CostoPromedioBs, C(c.cost)) << c.name;
    EXPECT_EQ(p.Utilidad, C(c.margin)) << c.name;
    EXPECT_TRUE(p.PorcUtil) << c.name;
    EXPECT_EQ(p.MtoImpuesto1, C(c.tax)) << c.name;
    EXPECT_EQ(p.TotalPrecio, C(c.total)) << c.name;
    EXPECT_EQ(p.TipoRound, 0) << c.name;
  }
  RegCostos discount = Record();
  Rules(TOfferSheetKind::Descuento, "5", "1").ApplyOferta(discount, 0, C("12"));
  EXPECT_EQ(discount.Precios[0].MtoImpuesto1, Currency()) << "a discount has no taxes";
  EXPECT_EQ(discount.CostoPromedioBs, C("24"));
  RegCostos exempt = Record();
  // The exemption wins over the product's tax flag and the rule's own Impuesto1, both still true
  // here, so the total stays at the bare 10.
  exempt.Excento1 = true;
  Rules(TOfferSheetKind::Precio, "10", "1").ApplyOferta(exempt, 0, C("12"));
  EXPECT_EQ(exempt.Precios[0].TotalPrecio, C("10"));
}

TEST_F(OfferSheetRulesTest, AdmissionUnitsAndTaxSources) {
  // A detailed offer is refused at 1 and accepted at 12, while a price offer accepts 1. The second
  // argument overrules the amount: with false even 12 is refused.
  EXPECT_FALSE(TOfferSheetRules::Admite(TOfferSheetKind::Detallada, true, C("1")));
  EXPECT_TRUE(TOfferSheetRules::Admite(TOfferSheetKind::Detallada, true, C("12")));
  EXPECT_TRUE(TOfferSheetRules::Admite(TOfferSheetKind::Precio, true, C("1")));
  EXPECT_FALSE(TOfferSheetRules::Admite(TOfferSheetKind::Precio, false, C("12"))) << "the category allows no offers";

  // With false, units are cut to whole ones, not rounded (2.7 gives 2), and never fall below 1, so
  // 0.5 gives 1. With true the fraction is kept.
  EXPECT_EQ(UnidadesDescarga(C("0.5"), false), C("1"));
  EXPECT_EQ(UnidadesDescarga(C("2.7"), false), C("2"));
  EXPECT_EQ(UnidadesDescarga(C("2.7"), true), C("2.7"));

  // The flag decides whether the figure is a percentage and gets its sign; decimals show only when
  // there are some.
  EXPECT_EQ(FuenteImpuesto(C("16"), true), "16%");
  EXPECT_EQ(FuenteImpuesto(C("16.5"), true), "16.5%");
  EXPECT_EQ(FuenteImpuesto(C("5"), false), "5");
}

}  // namespace
