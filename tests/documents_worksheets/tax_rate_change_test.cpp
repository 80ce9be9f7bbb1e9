// The tax-rate sheet's arithmetic on one cost record: keeping the prices
// without tax or the totals, a rounded total worked back, the filter.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/worksheets/tax_rate_change.h"

namespace {

// Applies a TTaxRateChange to cost records held in memory, with no tables involved. Record gives
// the starting product and Change the sheet's choices; each test alters a few fields, lets Apply
// edit the record in place and compares amounts worked by hand. The last test needs no fixture, as
// it only asks Listed which records the sheet would show.
Currency C(const char* text) { return Currency::Parse(text); }

class TaxRateChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are shared by the whole process, so they are reset before the decimals are set.
    // Two decimals are what turn 96.5517 into 96.55 in the expected amounts.
    ResetSettings();
    Settings().DecimalAllowMto = 2;
    Settings().UtilidadDecimal = 2;
  }
  // Tax 1 at 12 % on level 1 (price 100.00 + 12.00), average cost 50.
  static RegCostos Record() {
    RegCostos r;
    r.VImpuesto1 = true;
    r.MImpuesto1 = C("12");
    r.PorcentImp1 = true;
    r.CostoPromedioBs = C("50");
    RegUnPrecio& p = r.Precios[0];
    p.PorcUtil = true;
    p.SinImpuesto = C("100");
    p.MtoImpuesto1 = C("12");
    p.TotalPrecio = C("112");
    return r;
  }
  // With mantener false the price without tax stays at 100 and the total moves from 112 to 116;
  // with true the total stays at 112 and the price drops to 96.55. Only the first level is named.
  static TTaxRateChange Change(bool mantener) {
    TTaxRateChange change;
    change.Value = C("16");
    change.Mantener = mantener;
    change.Impuesto1 = true;
    change.Levels = {true, false, false, false, false, false};
    return change;
  }
};

TEST_F(TaxRateChangeTest, AjustarKeepsThePriceWithoutTax) {
  RegCostos r = Record();
  Change(false).Apply(r);
  const RegUnPrecio& p = r.Precios[0];
  EXPECT_EQ(p.SinImpuesto, C("100"));
  EXPECT_EQ(p.MtoImpuesto1, C("16"));
  EXPECT_EQ(p.TotalPrecio, C("116"));
  EXPECT_EQ(p.Utilidad, C("50"));  // 100 - 50/100 x 100
  // The rate on the record changes along with the level's amounts, from 12 to 16, and remains a
  // percentage.
  EXPECT_EQ(r.MImpuesto1, C("16"));
  EXPECT_TRUE(r.PorcentImp1);
}

TEST_F(TaxRateChangeTest, MantenerKeepsTheTotal) {
  RegCostos r = Record();
  Change(true).Apply(r);
  const RegUnPrecio& p = r.Precios[0];
  EXPECT_EQ(p.SinImpuesto, C("96.55"));   // 112 / 1.16 = 96.5517, cut
  EXPECT_EQ(p.MtoImpuesto1, C("15.45"));  // 96.55 x 16 % = 15.448
  EXPECT_EQ(p.TotalPrecio, C("112"));
  EXPECT_EQ(p.Utilidad, C("48.21"));      // 100 - 50/96.55 x 100 = 48.2134
}

TEST_F(TaxRateChangeTest, ARoundedTotalGivesThePriceWithoutTax) {
  RegCostos r = Record();
  // Rounding wins over keeping the price: 100 + 16 = 116 goes up to 1000, and the price without
  // tax is then worked back from it. The parts still add up, 862.07 + 137.93 = 1000.
  r.Precios[0].TipoRound = 7;  // "Unidad de Mil"
  Change(false).Apply(r);
  const RegUnPrecio& p = r.Precios[0];
  EXPECT_EQ(p.TotalPrecio, C("1000"));
  EXPECT_EQ(p.SinImpuesto, C("862.07"));  // 1000 / 1.16 = 862.0690
  EXPECT_EQ(p.MtoImpuesto1, C("137.93"));  // 862.07 x 16 % = 137.9312
  EXPECT_EQ(p.Utilidad, C("94.2"));        // 100 - 50/862.07 x 100 = 94.1999

  // "Unidad Superior" on 100.10 + 16 %: 116.12 up to 117, 117 / 1.16.
  RegCostos up = Record();
  up.Precios[0].SinImpuesto = C("100.10");
  up.Precios[0].TipoRound = 3;
  Change(false).Apply(up);
  EXPECT_EQ(up.Precios[0].SinImpuesto, C("100.86"));
  EXPECT_EQ(up.Precios[0].MtoImpuesto1, C("16.14"));
  EXPECT_EQ(up.Precios[0].TotalPrecio, C("117"));
}

TEST_F(TaxRateChangeTest, AFixedAmountAndTheOtherTax) {
  RegCostos r = Record();
  r.VImpuesto2 = true;
  r.MImpuesto2 = C("3");
  r.Precios[0].PorcUtil = false;
  TTaxRateChange change = Change(false);
  // Both taxes count towards the total, while Tax picks the one whose rate is replaced. The total
  // becomes 100 + 12 + 5 = 117.
  change.Impuesto2 = true;
  change.Tax = 2;
  change.Value = C("5");
  change.Percent = false;
  change.Apply(r);
  const RegUnPrecio& p = r.Precios[0];
  EXPECT_EQ(p.MtoImpuesto1, C("12"));  // tax 1 as it was
  EXPECT_EQ(p.MtoImpuesto2, C("5"));
  EXPECT_EQ(p.TotalPrecio, C("117"));
  EXPECT_EQ(p.Utilidad, C("50"));  // an amount margin: 100 - 50
  // Kept totals: 117 - 5 fixed = 112, / 1.12 = 100.
  RegCostos kept = r;
  // The copy starts from the total of 117 just computed. The new fixed amount comes off before the
  // division by 1.12, and 98.21 + 11.79 + 7 gives 117 again.
  change.Mantener = true;
  change.Value = C("7");
  change.Apply(kept);
  EXPECT_EQ(kept.Precios[0].SinImpuesto, C("98.21"));  // (117 - 7) / 1.12 = 98.2143
  EXPECT_EQ(kept.Precios[0].MtoImpuesto1, C("11.79"));
  EXPECT_EQ(kept.Precios[0].MtoImpuesto2, C("7"));
  EXPECT_EQ(kept.Precios[0].TotalPrecio, C("117"));
}

TEST_F(TaxRateChangeTest, AnExemptProductIsNoLongerExempt) {
  RegCostos r = Record();
  r.Excento1 = true;
  // The amounts are made to agree with the exempt flag, no tax and a total of 100, so the 16 in
  // the final total can come only from the change.
  r.Precios[0].MtoImpuesto1 = Currency();
  r.Precios[0].TotalPrecio = C("100");
  Change(false).Apply(r);
  EXPECT_FALSE(r.Excento1);
  EXPECT_EQ(r.Precios[0].TotalPrecio, C("116"));
}

TEST_F(TaxRateChangeTest, UnnamedLevelsAreLeftAlone) {
  RegCostos r = Record();
  // Level 2 starts as a copy of level 1, so it would read 116 if the change reached it.
  r.Precios[1] = r.Precios[0];
  Change(false).Apply(r);
  EXPECT_EQ(r.Precios[1].TotalPrecio, C("112"));
}

TEST(TaxSheetFilterTest, ExemptAndZeroRateProducts) {
  RegCostos exempt;
  exempt.Excento1 = true;
  exempt.MImpuesto1 = C("12");
  RegCostos zero;
  RegCostos taxed;
  taxed.MImpuesto1 = C("12");
  struct Case {
    const RegCostos* record;
    bool exentos, todos, listed;
  };
  for (const Case& c : {Case{&exempt, false, true, false}, Case{&exempt, true, false, true},
                        Case{&zero, false, false, false}, Case{&zero, false, true, true},
                        Case{&taxed, false, false, true}}) {
    EXPECT_EQ(TTaxRateChange::Listed(*c.record, 1, c.exentos, c.todos), c.listed);
  }
  EXPECT_TRUE(TTaxRateChange::Listed(exempt, 2, false, true)) << "tax 2 looks at its own flags";
}

}  // namespace
