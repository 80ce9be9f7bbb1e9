// The template store on the demo company: a new template and a taken code,
// a modification that touches only what changed, the delete, the
// recalculation, a failure at every write of a save and a kill at every
// commit step.
#include "documents/batch/template_store.h"

#include <gtest/gtest.h>

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/write_faults.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

// The saved template "T1": P0001 × 2, P0002 × 1, P0003 × 3, manual prices.
struct TemplateWork {
  TKelvoDataModules& modules;
  TTemplateTables source{modules};
  // The tax rules are read from the settings when the struct is built, so the settings must be in
  // place before then.
  TTemplatePrices prices{TTemplateTaxRules::FromSettings(false)};

  // The line starts with the product's current prices from the tables.
  TTemplateLine Line(const char* code, const char* qty) {
    const auto product = source.Product(code);
    EXPECT_TRUE(product) << code;
    return prices.NewLine(*product, C(qty));
  }
  // The header's prices are the sum of the lines handed in, so the lines must have their final
  // prices first. A header built before an adjustment would store the old total.
  TTemplateHeader Header(const std::vector<TTemplateLine>& lines) {
    TTemplateHeader h;
    h.Codigo = "T1";
    h.Descripcion = "Cesta básica";
    h.TipoUpdate = 1;
    h.Comision = C("5");
    h.ComisionPorcent = true;
    h.Costos = prices.UpgradePrecioPlantilla(lines);
    return h;
  }
  std::vector<TTemplateLine> First() { return {Line("P0001", "2"), Line("P0002", "1"), Line("P0003", "3")}; }
  // The stored lines as the window loads them for a modification.
  std::vector<TTemplateLine> Loaded(TTemplateStore& store) {
    std::vector<TTemplateLine> lines;
    for (const TStoredTemplateLine& row : store.Lines("T1")) {
      // The quantity of 1 is a placeholder, replaced at once by the stored one. What this call
      // supplies is the product's data, on which the stored values are then laid.
      TTemplateLine line = Line(row.Producto.c_str(), "1");
      line.Cantidad = row.Cantidad;
      // Ties the line to its stored row. A line that carries the row's number is treated by the
      // save as kept; one without it is written as a new row.
      line.OldNodo = row.Auto;
      // The stored prices take the place of the current ones, so a manual adjustment survives
      // loading.
      line.CostoProducto.Precios = row.Costos;
      lines.push_back(line);
    }
    return lines;
  }
  // P0001 to 5, P0002 removed, P0004 × 1 added.
  std::vector<TTemplateLine> Modified(TTemplateStore& store) {
    std::vector<TTemplateLine> lines = Loaded(store);
    lines[0].Cantidad = C("5");
    // Index 1 is P0002, since the rows come back in the order they were saved.
    lines.erase(lines.begin() + 1);
    // This line has no OldNodo from a stored row, which is what makes it an addition.
    lines.push_back(Line("P0004", "1"));
    return lines;
  }
};

// Splits a row dump at '|'. Empty fields are kept, so "a||b" gives three entries and the same
// index means the same column in two rows. The text after the last bar is added once the loop
// ends.
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = row.find('|', from)) != std::string::npos; from = at + 1) out.push_back(row.substr(from, at - from));
  out.push_back(row.substr(from));
  return out;
}

class TemplateStoreTest : public PostingTest {
 protected:
  // The base creates the modules, then the tables are opened, and last come the helpers that hold
  // a reference to the modules. TearDown goes the opposite way, so neither helper outlives the
  // open tables.
  void SetUp() override {
    PostingTest::SetUp();
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    work_ = std::make_unique<TemplateWork>(*modules);
    store_ = std::make_unique<TTemplateStore>(*modules);
  }
  void TearDown() override {
    store_.reset();
    work_.reset();
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    PostingTest::TearDown();
  }
  // Header rows and detail rows in one list, so a single comparison notices a change in either
  // table.
  std::vector<std::string> Rows() {
    std::vector<std::string> all;
    for (const char* name : {"SPlantillaVentas", "SPlantillaVentasDetalle"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(row);
    return all;
  }
  void SaveFirst() {
    const auto lines = work_->First();
    // An empty string means the save went through; otherwise it carries the message for the user.
    ASSERT_EQ(store_->Save(work_->Header(lines), lines, true), "");
  }

  std::unique_ptr<TemplateWork> work_;
  std::unique_ptr<TTemplateStore> store_;
};

TEST_F(TemplateStoreTest, ANewTemplateIsSavedWholeAndATakenCodeRefused) {
  SaveFirst();
  const auto header = store_->Header("T1");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->Descripcion, "Cesta básica");
  EXPECT_EQ(header->Comision, C("5"));
  // 2 × 1.50 + 1.40 + 3 × 3.80 at 16 % on every level.
  EXPECT_EQ(header->Costos[0].SinImpuesto, C("15.80"));
  EXPECT_EQ(header->Costos[0].TotalPrecio, header->Costos[0].SinImpuesto + header->Costos[0].MtoImpuesto1);
  const auto lines = store_->Lines("T1");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].Producto, "P0003");
  EXPECT_EQ(lines[2].Cantidad, C("3"));
  EXPECT_EQ(lines[2].Costos[0].SinImpuesto, C("3.80"));

  // Taken before the second save, so the comparison shows that a refused code wrote to neither
  // table.
  const auto before = Rows();
  const auto again = work_->First();
  EXPECT_EQ(store_->Save(work_->Header(again), again, true), "El código T1 ya existe.");
  EXPECT_EQ(Rows(), before);
}

TEST_F(TemplateStoreTest, AModificationTouchesOnlyWhatChanged) {
  SaveFirst();
  const auto before = TableRows(*modules, "SPlantillaVentasDetalle");
  ASSERT_EQ(before.size(), 3u);
  // A stored price set the save must keep on kept lines.
  std::vector<TTemplateLine> lines = work_->Modified(*store_);
  // Changed in memory only. The line is a kept one, so its stored price must still be 1.50 after
  // the save, even though its quantity is updated.
  lines[0].CostoProducto.Precios[0].SinImpuesto = C("77");
  ASSERT_EQ(store_->Save(work_->Header(lines), lines, false), "");
  const auto after = TableRows(*modules, "SPlantillaVentasDetalle");
  ASSERT_EQ(after.size(), 3u);
  const auto old_first = Fields(before[0]), new_first = Fields(after[0]);
  int differing = 0;
  // Counts the columns that differ between the old and the new row of P0001.
  for (size_t i = 0; i < old_first.size(); ++i) differing += old_first[i] != new_first[i];
  EXPECT_EQ(differing, 1) << "only FDP_CANTIDAD";
  EXPECT_EQ(after[1], before[2]) << "P0003 untouched, P0002 gone";
  const auto stored = store_->Lines("T1");
  EXPECT_EQ(stored[0].Cantidad, C("5"));
  EXPECT_EQ(stored[0].Costos[0].SinImpuesto, C("1.50"));
  EXPECT_EQ(stored[2].Producto, "P0004");
  EXPECT_EQ(stored[2].Costos[0].SinImpuesto, C("5.60")) << "a new line with its own prices";
}

TEST_F(TemplateStoreTest, DeleteAndRecalculate) {
  SaveFirst();
  const auto before = Rows();
  // The result is the number of templates rewritten. Prices that come out equal to the stored ones
  // count as 0 and leave the rows as they were.
  EXPECT_EQ(store_->Recalculate({"T1"}, work_->prices, work_->source), 0) << "unchanged prices";
  EXPECT_EQ(Rows(), before);

  // Level 1 adjusted and saved: the recalculation brings it back.
  std::vector<TTemplateLine> lines = work_->Loaded(*store_);
  ASSERT_EQ(work_->prices.RecalcularPrecioPlantilla(lines, 0, C("20")), TTemplatePrices::TAjuste::Ajustado);
  // Built after the adjustment, so that it stores the total of 20.
  TTemplateHeader header = work_->Header(lines);
  ASSERT_EQ(store_->Save(header, lines, false), "");
  EXPECT_EQ(store_->Header("T1")->Costos[0].SinImpuesto, C("20"));
  // The lines are priced again from the products, so the manual 20 gives way to 2 × 1.50 + 1.40 +
  // 3 × 3.80 = 15.80.
  EXPECT_EQ(store_->Recalculate({"T1"}, work_->prices, work_->source), 1);
  EXPECT_EQ(store_->Header("T1")->Costos[0].SinImpuesto, C("15.80"));

  store_->Delete({"T1"});
  EXPECT_EQ(TableRows(*modules, "SPlantillaVentas").size(), 0u);
  EXPECT_EQ(TableRows(*modules, "SPlantillaVentasDetalle").size(), 0u);
}

TEST_F(TemplateStoreTest, AFailureAtAnyWriteOfASaveChangesNothing) {
  kelvo_test::TWriteFaults faults({&store_->Plantilla(), &store_->Detalle()});
  const auto first = work_->First();
  // A first run without failures tells how many writes there are to fail: the header and three
  // lines.
  const int writes = faults.Count([&] { SaveFirst(); });
  EXPECT_EQ(writes, 4);
  // The code must be free again, or the next saves would be refused as taken before they reached a
  // write.
  store_->Delete({"T1"});
  // Repeats the save with each of the counted writes failing in turn. The save must throw, and the
  // rows of both tables must stay the same.
  faults.EachWriteFails(
      writes, [] {}, [&] { EXPECT_THROW(store_->Save(work_->Header(first), first, true), std::exception); },
      [&] { return Rows(); }, [] {});

  SaveFirst();
  const auto modified = work_->Modified(*store_);
  const int modify_writes = faults.Count([&] {
    ASSERT_EQ(store_->Save(work_->Header(modified), modified, false), "");
  });
  EXPECT_EQ(modify_writes, 4) << "header, removed line, quantity, new line";
  store_->Delete({"T1"});
  SaveFirst();
  // Loaded afresh, because the delete and the new save replaced the rows whose numbers the earlier
  // lines carry in OldNodo.
  const auto again = work_->Modified(*store_);
  faults.EachWriteFails(
      modify_writes, [] {}, [&] { EXPECT_THROW(store_->Save(work_->Header(again), again, false), std::exception); },
      [&] { return Rows(); }, [] {});
}

}  // namespace

// A modification of T1 saved by a second process, killed at commit step n
// (args: the company's folder, n).
KELVO_SCENARIO(save_template_killed_at) {
  ChildCompany company(args.at(0));
  TKelvoDataModules& modules = *company.modules;
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  TemplateWork work{modules};
  TTemplateStore store(modules);
  // The lines are read before the kill is armed, so that the steps counted belong to the save.
  const auto lines = work.Modified(store);
  SameRunEveryTime();
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  // 0 tells the parent that the save finished and 3 that it was refused with a message, which
  // keeps a refusal apart from a success.
  return store.Save(work.Header(lines), lines, false).empty() ? 0 : 3;
}

namespace {

TEST_F(TemplateStoreTest, AKillAtEveryCommitStepLeavesTheTemplateWholeOrAsItWas) {
  SaveFirst();
  // The parent lets go of its helpers and closes its tables before other processes work on the
  // same company.
  store_.reset();
  work_.reset();
  modules->InventarioFiles.InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  // At least two commit steps must have been met; with fewer, the test would have proved little.
  EXPECT_GE(KillAtEveryCommitStep("save_template_killed_at", {}, {"SPlantillaVentas", "SPlantillaVentasDetalle"}), 2);
  // Opened again because TearDown expects open tables and live helpers.
  modules->SistemaFiles.SistemaOpenFiles();
  modules->InventarioFiles.InventarioOpenFiles();
  work_ = std::make_unique<TemplateWork>(*modules);
  store_ = std::make_unique<TTemplateStore>(*modules);
}

}  // namespace
