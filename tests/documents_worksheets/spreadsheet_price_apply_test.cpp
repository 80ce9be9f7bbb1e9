// The spreadsheet price application on the demo company: the base given is
// taxed, rounded and split back; only the levels read are written; tax 2
// follows MODO_IVA; the foreign mode touches only the factor currency's
// products; a lot with price 0 is left; a failure or a kill at any step
// leaves all or nothing.
#include "documents/worksheets/spreadsheet_price_apply.h"

#include <gtest/gtest.h>

#include "core/cost_record.h"
#include "tests/documents_worksheets/worksheet_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/write_faults.h"

namespace {

// Feeds hand-built import rows to TSpreadsheetPriceApply and compares what the cost records and
// lot rows hold before and after. SetUp shapes two products and the tax settings, Apply runs the
// rows, and Stored and Lot re-read the tables so that the tests compare stored values. The kill
// test sends the same Rows() through a second process that opens the company by itself.
Currency C(const char* text) { return Currency::Parse(text); }

// Level indexes count from 0. Each listed level is also marked in PrecioLeido, so a price of "0"
// still counts as read, while a level left out of the list does not.
TImportExcel Row(const char* code, std::vector<std::pair<int, const char*>> prices, const char* lot = "") {
  TImportExcel row;
  row.CodeProd = code;
  row.LoteCode = lot;
  for (const auto& [level, price] : prices) {
    row.Precio[level] = C(price);
    row.PrecioLeido[level] = true;
  }
  return row;
}

// P0001: tax 1 at 16 %, tax 2 at 8 %, rounding kind 3 on price 1, price 2
// at 50; the lot B200 of P0006 rounds by kind 0.
void ShapeCompany(TKelvoDataModules& modules) {
  nuxtor::TNUXTORTable& t = modules.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(t);
  t.SetIndexName("");
  for (const char* code : {"P0001", "P0006"}) {
    ASSERT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
    // The cost record lives as a byte image in one field. It is decoded here with the same two
    // calls that Stored uses, so the setup and the checks see the record alike.
    RegCostos r = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(r);
    r.VImpuesto1 = true;
    r.PorcentImp1 = true;
    r.Excento1 = false;
    r.MImpuesto1 = C("16");
    r.VImpuesto2 = true;
    r.Excento2 = false;
    r.MImpuesto2 = C("8");
    r.Precios[0].TipoRound = 3;
    // Level 2 gets known amounts, 50 + 16 % = 58 and 5 in foreign currency, so a write to a level
    // that was not read shows up as a difference.
    r.Precios[1].SinImpuesto = C("50");
    r.Precios[1].TotalPrecio = C("58");
    r.Precios[1].TotalPrecioEx = C("5");
    t.Edit();
    const auto image = FixedCostosImage(r);
    t.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    t.Post();
  }
}

// Tax 1 is switched on in every call, so the callers vary only the tax 2 switch and the mode. The
// mode is passed as text and must be numeric, because std::stoi throws otherwise.
void SetConfig(TKelvoDataModules& modules, bool iva2, const char* modo) {
  nuxtor::TNUXTORTable& c = modules.SistemaFiles.F_CONFIGINIT;
  c.Refresh();
  c.First();
  c.Edit();
  c.FieldByName("ACTIVAR_IMPUESTO1")->SetAsBoolean(true);
  c.FieldByName("ACTIVAR_IMPUESTO2")->SetAsBoolean(iva2);
  c.FieldByName("MODO_IVA")->SetAsInteger(std::stoi(modo));
  c.Post();
}

// Of these four rows only two should write: the cost record of P0001 and the lot B200. The zero
// price and the unknown code must pass through without a write and without stopping the run.
std::vector<TImportExcel> Rows() {
  return {Row("P0001", {{0, "100.10"}}), Row("P0006", {{0, "0"}}, "A100"), Row("P0006", {{0, "20"}}, "B200"),
          Row("NOEXISTE", {{0, "1"}})};
}

class SpreadsheetPriceApplyTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    ShapeCompany(*modules);
    // Tax 2 is switched on but the mode is 0, so the default expectation has 0 as its tax 2 amount
    // even though the products carry an 8 % rate.
    SetConfig(*modules, true, "0");
  }

  RegCostos Stored(const std::string& code) {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    t.Refresh();
    // A missing product is reported without stopping, since the ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
    RegCostos r = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(r);
    return r;
  }
  // Looks only among the lots of P0006 and gives "-" when the lot is missing, which no expected
  // amount string can match.
  std::string Lot(const char* lot) {
    nuxtor::TNUXTORTable& t = inv().FL_INVLOTES;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    t.Refresh();
    if (!t.FindKey({nuxtor::Variant("P0006"), nuxtor::Variant(lot)})) return "-";
    auto a = [&](const char* f) { return t.FieldByName(f)->AsCurrency().ToPlainString(); };
    return a("FL_PRECIOSINIMPUESTO") + "|" + a("FL_MONTOIMPUESTO1") + "|" + a("FL_MONTOIMPUESTO2") + "|" +
           a("FL_PRECIO");
  }
  // Keeps the order used by Lot: price without tax, tax 1, tax 2, total. Expected strings for
  // levels and lots therefore read the same way.
  static std::string Level(const RegUnPrecio& p) {
    return p.SinImpuesto.ToPlainString() + "|" + p.MtoImpuesto1.ToPlainString() + "|" +
           p.MtoImpuesto2.ToPlainString() + "|" + p.TotalPrecio.ToPlainString();
  }
  void Apply(const std::vector<TImportExcel>& rows, bool dolares = false) {
    TSpreadsheetPriceApply apply(*modules);
    apply.UpdateDolares = dolares;
    apply.Run(rows);
  }
};

TEST_F(SpreadsheetPriceApplyTest, TheBaseIsTaxedRoundedAndSplitBackOnTheLevelsRead) {
  const RegCostos before = Stored("P0001");
  const std::string a100 = Lot("A100");
  Apply(Rows());
  // The stored total is the sum after the split, 100.8621 + 16.14 = 117.0021. The base keeps four
  // decimals and the tax two, so the total does not land exactly on 117.
  const RegCostos after = Stored("P0001");
  // 100.10 + 16.02 = 116.12, up to 117; 117 / 1.16 = 100.8621, its tax 16.14.
  EXPECT_EQ(Level(after.Precios[0]), "100.8621|16.14|0|117.0021");
  EXPECT_EQ(after.Precios[0].TipoRound, 3);
  for (int level = 1; level < kPriceLevels; ++level) {
    EXPECT_EQ(Level(after.Precios[level]), Level(before.Precios[level])) << "level " << level + 1;
    EXPECT_EQ(after.Precios[level].Utilidad, before.Precios[level].Utilidad) << "level " << level + 1;
  }
  EXPECT_EQ(Lot("A100"), a100) << "a lot price of 0 leaves the lot";
  // 20 at 16 % gives 3.2 and a total of 23.2, left unrounded; rounding up to the unit, as on
  // P0001, would have given 24.
  EXPECT_EQ(Lot("B200"), "20|3.2|0|23.2");
}

TEST_F(SpreadsheetPriceApplyTest, TaxTwoAppliesOnlyUnderModoIvaOne) {
  struct Case {
    const char* modo;
    bool iva2;
    const char* level1;
  } cases[] = {
      {"0", true, "100.8621|16.14|0|117.0021"},
      {"2", true, "100.8621|16.14|0|117.0021"},
      {"1", false, "100.8621|16.14|0|117.0021"},
      // 100.10 + 16.02 + 8.01 = 124.13, up to 125; 125 / 1.24 = 100.8065.
      {"1", true, "100.8065|16.13|8.06|124.9965"},
  };
  // The cases run one after another on the same company. Each gives the base 100.10 again, so the
  // result must come from that base and not from the price the previous case stored.
  for (const Case& c : cases) {
    SetConfig(*modules, c.iva2, c.modo);
    Apply({Row("P0001", {{0, "100.10"}})});
    EXPECT_EQ(Level(Stored("P0001").Precios[0]), c.level1) << "MODO_IVA " << c.modo << " iva2 " << c.iva2;
  }
}

TEST_F(SpreadsheetPriceApplyTest, TheForeignModeTouchesOnlyTheFactorCurrency) {
  nuxtor::TNUXTORTable& c = modules->SistemaFiles.F_CONFIGINIT;
  c.First();
  const std::string factor = c.FieldByName("UTILIZA_FACTOR")->AsString();
  // Adding a letter to the factor currency gives a code sure to differ from it, whatever the
  // company has configured.
  EditProduct("P0001", [&](posting::TRowWriter& w) { w.S("FI_MONEDA", factor + "X"); });
  EditProduct("P0006", [&](posting::TRowWriter& w) { w.S("FI_MONEDA", factor); });
  // Both records are taken after the currency edits, so a later difference can come only from the
  // apply.
  const RegCostos p1 = Stored("P0001");
  const RegCostos p6 = Stored("P0006");
  Apply({Row("P0001", {{0, "12.5"}}), Row("P0006", {{1, "7.25"}})}, true);
  const RegCostos a1 = Stored("P0001");
  EXPECT_EQ(a1.Precios[0].TotalPrecioEx, p1.Precios[0].TotalPrecioEx);
  EXPECT_EQ(a1.Precios[1].TotalPrecioEx, p1.Precios[1].TotalPrecioEx);
  const RegCostos a6 = Stored("P0006");
  // The foreign price is stored as given, 7.25, with no tax or rounding worked into it.
  EXPECT_EQ(a6.Precios[1].TotalPrecioEx, C("7.25"));
  EXPECT_EQ(a6.Precios[0].TotalPrecioEx, p6.Precios[0].TotalPrecioEx) << "level 1 was not read";
  EXPECT_EQ(Level(a6.Precios[1]), Level(p6.Precios[1])) << "local prices stay";
}

TEST_F(SpreadsheetPriceApplyTest, AFailureAtAnyWriteChangesNothing) {
  kelvo_test::TWriteFaults faults({&modules->SistemaFiles.FX_FIXED, &inv().FL_INVLOTES});
  // Rows of both tables go into one list, so a cost record written without its lot, or the
  // reverse, is seen as a change.
  auto snapshot = [&] {
    std::vector<std::string> all;
    for (const char* name : {"SFixed", "Sinvlote"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(row);
    return all;
  };
  faults.EachWriteFails(
      2, [] {}, [&] { EXPECT_THROW(Apply(Rows()), std::exception); }, snapshot, [] {});
  // A run without faults must make exactly two writes, which confirms that the 2 given above
  // covers them all. It also shows that the failed attempts do not stop a later run.
  EXPECT_EQ(faults.Count([&] { Apply(Rows()); }), 2);
  EXPECT_EQ(Lot("B200"), "20|3.2|0|23.2");
}

}  // namespace

// The import's rows applied by a second process, killed at commit step n
// (args: the company's folder, n).
KELVO_SCENARIO(apply_spreadsheet_prices_killed_at) {
  ChildCompany company(args.at(0));
  TKelvoDataModules& modules = *company.modules;
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  TSpreadsheetPriceApply apply(modules);
  SameRunEveryTime();
  // Armed after the files are open, just before Run, so the kill is aimed at the apply and not at
  // the opening.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  apply.Run(Rows());
  return 0;
}

namespace {

TEST_F(SpreadsheetPriceApplyTest, AKillAtEveryCommitStepLeavesAllOrNothing) {
  // This process closes its files while the child processes work. Inventory closes first and opens
  // last, the opening order the child also follows.
  inv().InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  // The minimum of 2 keeps the test from passing when hardly any commit step was reached.
  EXPECT_GE(KillAtEveryCommitStep("apply_spreadsheet_prices_killed_at", {}, {"SFixed", "Sinvlote"}), 2);
  modules->SistemaFiles.SistemaOpenFiles();
  inv().InventarioOpenFiles();
}

}  // namespace
