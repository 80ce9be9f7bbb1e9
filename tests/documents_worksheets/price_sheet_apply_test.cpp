// The price sheet's apply on the demo company: a product row writes its
// active levels and keeps its costs, a lot row writes price 1, a failure at
// any write changes nothing (so a second apply does not compound), and
// training mode writes nothing.
#include "documents/worksheets/price_sheet_apply.h"

#include <gtest/gtest.h>

#include "core/cost_record.h"
#include "tests/documents_worksheets/worksheet_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/write_faults.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

class PriceSheetApplyTest : public WorksheetTest {
 protected:
  // The base set-up must run first, since the sheet is opened on its modules. The lot has to exist
  // in the inventory for the sheet's lot row to have a target.
  void SetUp() override {
    WorksheetTest::SetUp();
    sheet_ = std::make_unique<TWorksheetTable>(modules->SistemaFiles);
    ASSERT_EQ(sheet_->Open('C'), TWorksheetTable::TOpen::Ok);
    AddLot("P0006", "L-77", 77, "20");
  }
  void TearDown() override {
    // The sheet is closed and released before the base tears down the modules it was opened on.
    // Closing with false does not keep its rows, unlike the true used for the child process.
    sheet_->Close(false);
    sheet_.reset();
    WorksheetTest::TearDown();
  }

  RegCostos Stored(const std::string& code) {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    t.Refresh();
    // A missing product is reported but does not stop the helper: a fatal assertion cannot be used
    // in a function that returns a value.
    EXPECT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
    RegCostos r = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(r);
    return r;
  }
  void AddRow(const std::string& code, int handling, const std::string& lot, int32_t random, const RegCostos& r) {
    nuxtor::TNUXTORTable& t = sheet_->Table();
    t.Append();
    posting::TRowWriter w{t};
    w.S("FA_CODIGO", code);
    w.I("FA_MANEJOINVENTARIO", handling);
    w.B("FA_HASUPDATE", true);
    w.S("FA_LOTE", lot);
    w.I("FA_LOTERANDOM", random);
    w.B("FA_PRESENTACION", false);
    // The row carries an image of the whole cost record, costs and inactive levels included, so it
    // is up to the apply to pick what may reach the product.
    const auto image = CostosImage(r);
    t.FieldByName("FA_PRECIOS")->SetAsBytes({image.begin(), image.end()});
    t.Post();
  }
  // P0001 at 110.34 + 17.66 = 128.00 (rounding 3) on price 1, a changed
  // price 2 and cost; P0006's lot L-77 at 50 + 8 = 58.
  void FillSheet() {
    RegCostos p = Stored("P0001");
    p.Precios[0].SinImpuesto = C("110.34");
    p.Precios[0].MtoImpuesto1 = C("17.66");
    p.Precios[0].TotalPrecio = C("128");
    p.Precios[0].TipoRound = 3;
    // The 999 here and the cost of 1 below are bait: with one active level neither may reach the
    // stored product.
    p.Precios[1].SinImpuesto = C("999");
    p.CostoPromedioBs = C("1");
    AddRow("P0001", 0, "", 0, p);
    RegCostos lot;
    lot.Precios[0].SinImpuesto = C("50");
    lot.Precios[0].MtoImpuesto1 = C("8");
    lot.Precios[0].TotalPrecio = C("58");
    lot.Precios[0].TipoRound = 2;
    AddRow("P0006", 1, "L-77", 77, lot);
  }
  std::string Lot() {
    nuxtor::TNUXTORTable& t = inv().FL_INVLOTES;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    t.Refresh();
    // A lot is found by product, lot name and random number together. A missing lot gives "-",
    // which cannot be mistaken for a price.
    if (!t.FindKey({nuxtor::Variant("P0006"), nuxtor::Variant("L-77"), nuxtor::Variant(77)})) return "-";
    auto a = [&](const char* f) { return t.FieldByName(f)->AsCurrency().ToPlainString(); };
    return a("FL_PRECIOSINIMPUESTO") + "|" + a("FL_MONTOIMPUESTO1") + "|" + a("FL_PRECIO") + "|" +
           t.FieldByName("FL_TIPOROUND")->AsString();
  }
  void Apply() {
    TPriceSheetApply apply(*modules, sheet_->Table());
    // Must be set before Run; 1 limits product rows to price 1.
    apply.ActivePrices = 1;
    apply.Run();
  }

  std::unique_ptr<TWorksheetTable> sheet_;
};

TEST_F(PriceSheetApplyTest, ActiveLevelsAndLotPricesAreWrittenAndTheCostsKept) {
  const RegCostos before = Stored("P0001");
  FillSheet();
  Apply();
  const RegCostos after = Stored("P0001");
  EXPECT_EQ(after.Precios[0].SinImpuesto, C("110.34"));
  EXPECT_EQ(after.Precios[0].MtoImpuesto1, C("17.66"));
  EXPECT_EQ(after.Precios[0].TotalPrecio, C("128"));
  EXPECT_EQ(after.Precios[0].TipoRound, 3);
  EXPECT_EQ(after.Precios[1].SinImpuesto, before.Precios[1].SinImpuesto) << "price 2 is not active";
  EXPECT_EQ(after.CostoPromedioBs, before.CostoPromedioBs) << "a plain product keeps its costs";
  EXPECT_EQ(Lot(), "50|8|58|2");
}

TEST_F(PriceSheetApplyTest, AFailureAtAnyWriteChangesNothing) {
  FillSheet();
  // The offers table is watched as well, although this sheet has no offer row: a stray write there
  // would raise the count above the expected two, one for the product and one for the lot.
  kelvo_test::TWriteFaults faults({&modules->SistemaFiles.FX_FIXED, &inv().FL_INVLOTES, &inv().FII_OFERTAS});
  auto snapshot = [&] {
    std::vector<std::string> all;
    for (const char* name : {"SFixed", "Sinvlote", "SInvOferta"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(row);
    return all;
  };
  faults.EachWriteFails(
      2, [] {}, [&] { EXPECT_THROW(Apply(), std::exception); }, snapshot,
      [&] { EXPECT_EQ(sheet_->Rows(), 2) << "the sheet is the caller's to keep"; });
  // The run that succeeds comes last, because it changes the tables the snapshots compare. It also
  // shows that the sheet can still be applied after the failed attempts, with prices that have not
  // compounded.
  EXPECT_EQ(faults.Count([&] { Apply(); }), 2);
  EXPECT_EQ(Lot(), "50|8|58|2");
}

TEST_F(PriceSheetApplyTest, TrainingWritesNothing) {
  FillSheet();
  const std::string lot = Lot();
  const Currency price = Stored("P0001").Precios[0].SinImpuesto;
  Settings().InTraining = true;
  Apply();
  Settings().InTraining = false;
  EXPECT_EQ(Lot(), lot);
  EXPECT_EQ(Stored("P0001").Precios[0].SinImpuesto, price);
}

}  // namespace

// A price sheet kept in 'C' applied by a second process, killed at commit
// step n (args: the company's folder, n).
KELVO_SCENARIO(apply_price_sheet_killed_at) {
  ChildCompany company(args.at(0));
  TKelvoDataModules& modules = *company.modules;
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  TWorksheetTable sheet(modules.SistemaFiles);
  // A sheet that does not open ends the child with its own code, distinct from the 0 of a
  // completed run.
  if (sheet.Open('C') != TWorksheetTable::TOpen::Ok) return 2;
  TPriceSheetApply apply(modules, sheet.Table());
  apply.ActivePrices = 1;
  SameRunEveryTime();
  // Armed only once the files and the sheet are open, right before the run under test.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  apply.Run();
  return 0;
}

namespace {

TEST_F(PriceSheetApplyTest, AKillAtEveryCommitStepLeavesAllOrNothing) {
  FillSheet();
  // The parent lets go of the sheet and its files before the child works on the same company.
  sheet_->Close(true);  // kept for the child
  inv().InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  // At least two commit steps are required, so the test cannot pass with hardly any kill tried.
  EXPECT_GE(KillAtEveryCommitStep("apply_price_sheet_killed_at", {}, {"SFixed", "Sinvlote"}), 2);
  modules->SistemaFiles.SistemaOpenFiles();
  inv().InventarioOpenFiles();
  // Reopened because TearDown closes the sheet through this same object and expects the modules'
  // files to be open.
  ASSERT_EQ(sheet_->Open('C'), TWorksheetTable::TOpen::Ok);
}

}  // namespace
