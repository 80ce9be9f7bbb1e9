// The product screen on a copied demo company, offscreen: a product saved
// with its sub-editors' rows and running totals in one transaction (fake
// editors write real rows), the initial-stock figures, the totals changed
// by another station meanwhile (message 69), a failure at every write
// leaving every table as it was, the composite costs rebuilt when a part's
// cost changes, and the screen opened from the program's menu.
#include "masters/inventario_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "core/path_mapper.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/statistics_record.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "printing/windows/estad_form.h"
#include "printing/windows/graphics_form.h"
#include "printing/windows/select_grafico_form.h"
#include "inventory/editors/ofertas_form.h"
#include "inventory/pricing/windows/sustitutos_form.h"
#include "engine/dataset/fields.h"
#include "masters/master_services.h"
#include "masters/supplier_links_editor.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/masters_windows/product_editor_fakes.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"

namespace {

using product_fakes::TFakeCost;

// The fake editors given to the screen before it is created: 15 units in
// two warehouses at 10.00, 3 serials, 2 supplier links (the calculator's
// in `cost`).
void GiveFakes(TInventarioFile& window, TFakeCost** cost) {
  // The two amounts are the units of the two warehouses, 10 + 5 = 15, so at a cost of 10.00 a
  // saved product is expected to carry an initial cost of 15 × 10.00 = 150.
  product_fakes::GiveFakes(window, {Curr("10"), Curr("5")}, Curr("10"), 3, 2, cost);
}

// Clicks a tool button as a user would, by its tag. A failed ASSERT leaves only this helper, so
// the calling test goes on and must check the outcome itself.
void ClickTool(TInventarioFile& window, int tag) {
  QToolButton* button = window.ToolButton(tag);
  ASSERT_NE(button, nullptr) << tag;
  ASSERT_TRUE(button->isEnabled()) << tag;
  QTest::mouseClick(button, Qt::LeftButton);
}

// A new product typed with Enter, its stock editor shown (15 units in two
// warehouses); "Grabar" is the caller's.
void TypeProduct(TInventarioFile& window, const std::string& code) {
  // Looks an edit up by its object name. The result is used without a null check, so renaming an
  // edit of the screen breaks the tests here first.
  auto edit = [&](const char* name) { return window.findChild<QLineEdit*>(name); };
  ClickTool(window, 5);
  // Operacion is 1 while a new product is being typed; further down, 2 stands for a loaded product
  // being modified and 0 for browsing.
  ASSERT_EQ(window.Operacion, 1);
  edit("EditCodigo")->setFocus();
  QTest::keyClicks(edit("EditCodigo"), QString::fromStdString(code));
  // Return moves the focus on, and leaving the code is what runs its check: a code already taken
  // gives its message here, before the rest is typed.
  QTest::keyClick(edit("EditCodigo"), Qt::Key_Return);
  QTest::keyClicks(edit("EditDescripcion"), "Aceite de soya 1 L");
  QTest::keyClick(edit("EditDescripcion"), Qt::Key_Return);
  // The department chosen from its list.
  auto* department = qobject_cast<TKelvoLookupCombo*>(window.findChild<QWidget*>("EditCategoria"));
  ASSERT_NE(department, nullptr);
  ASSERT_TRUE(department->SetValue("GEN"));
  // Setting the value alone is not the whole choice. Closing the list as accepted completes it, as
  // when a user picks a row, and the screen then judges the new department.
  department->CloseUp(true);
  ClickTool(window, 10);
}

// A child that types a new product and saves it, killed at the step given
// in args[1] (commit_kill.h); its exit code 1 when the save failed.
KELVO_SCENARIO(save_product_killed_at) {
  // The two arguments come from the parent test: first the company folder, then the commit step as
  // a decimal number. A missing one makes at() throw.
  ChildCompany company(args.at(0));
  // The platform has to be chosen before the QApplication exists, because Qt reads the variable
  // while it is constructed. One already set from outside is respected.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to argc and the argv pointer, so all three must be locals that
  // outlive it, and the list must end in a null pointer.
  int argc = 1;
  char name[] = "masters_windows_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  Settings()._MASTERTIMEACTIVE = false;
  bool failed = false;
  // The handler writes into a local by reference, so it is removed again before the function
  // returns.
  SetApplicationExceptionHandler([&failed](std::exception_ptr) { failed = true; });
  TFakeCost* cost = nullptr;
  auto window = std::make_unique<TInventarioFile>(*company.modules);
  GiveFakes(*window, &cost);
  window->AfterCreate();
  // A screen that refuses to open ends with 2, so the parent can tell it from a failed save (1)
  // and a completed one (0).
  if (window->NoShowForm) return 2;
  window->show();
  TypeProduct(*window, "N0001");
  SameRunEveryTime();
  // Set only after the product is typed and right before the save is clicked, so nothing done
  // while opening or typing the product comes after the kill is armed.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)), true);
  ClickTool(*window, 8);
  window.reset();
  SetApplicationExceptionHandler(nullptr);
  // Reached only when the process outlived the save, for example because the step asked for lies
  // beyond the last one of the commit.
  return failed ? 1 : 0;
}

// The shared master company, its department handling serials.
class InventarioFileTest : public MasterCompanyTest {
 protected:
  // Turns on serials for department GEN before any screen is created. The new products typed here
  // belong to GEN, so their serials box is checked and the three serials given by the fakes are
  // written.
  void SetUp() override {
    MasterCompanyTest::SetUp();
    nuxtor::TNUXTORTable& departments = Open("Scategoria");
    ASSERT_TRUE(departments.FindKey({nuxtor::Variant("GEN")}));
    departments.Edit();
    departments.FieldByName("FD_SERIALES")->SetAsBoolean(true);
    departments.Post();
  }
  // The pointer is only borrowed from the screen, so it is dropped before the base class takes the
  // screen and the company down.
  void TearDown() override {
    window = nullptr;
    MasterCompanyTest::TearDown();
  }

  // The screen with the fake editors (`made`, or a plain one), shown.
  void Create(std::unique_ptr<TInventarioFile> made = nullptr) {
    // The fakes are put in between construction and the base class taking the screen over, so the
    // editors are already there when it finishes creating it. The made window is moved out, so the
    // callback can serve it only once.
    MasterCompanyTest::Create([&](TKelvoDataModules& m) -> std::unique_ptr<TKelvoMainFormFiles> {
      auto created = made ? std::move(made) : std::make_unique<TInventarioFile>(m);
      GiveFakes(*created, &cost_);
      return created;
    });
    // A typed view of the screen the base class owns. It is good until CloseScreen or TearDown.
    window = &As<TInventarioFile>();
  }
  // Lets a test destroy the screen and call Create again. The borrowed pointer goes first so that
  // it never points to a destroyed window.
  void CloseScreen() {
    window = nullptr;
    screen.reset();
  }
  // The product's running totals as stored.
  nuxtor::TNUXTORTable& Fixed(const std::string& code) {
    // The running totals are keyed by type and code, with "B" as the type of products. A missing
    // row is recorded as a failure without stopping the test, and the table is returned so that
    // callers still have a valid reference.
    if (nuxtor::TNUXTORTable* fixed = MasterCompanyTest::Fixed("B", code)) return *fixed;
    ADD_FAILURE() << code;
    return Open("SFixed");
  }
  // Reads one stored field of a product as text, so flags compare as "True" and amounts as plain
  // digits such as "240". A code not in the table gives "<ninguno>", which the deletion tests use
  // as proof that the row is gone.
  std::string Product(const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& products = Open("Sinventario");
    if (!products.FindKey({nuxtor::Variant(code)})) return "<ninguno>";
    return products.FieldByName(field)->AsString();
  }
  // Rows of `name` whose field `key` is `code`.
  int Rows(const std::string& name, const char* key, const std::string& code) {
    int count = 0;
    // The code is searched between bars, so it has to fill a whole field: P0001 does not match
    // P00010. The match may be in any field, and a row counts once.
    for (const std::string& row : TableRows(*modules, name)) count += row.find("|" + code + "|") != std::string::npos;
    (void)key;
    return count;
  }
  // Edits the totals row directly in the table, without the screen. Tests use it to prepare
  // figures before loading and to play another station while the product is being edited.
  void SetFixed(const std::string& code, const std::function<void(nuxtor::TNUXTORTable&)>& change) {
    nuxtor::TNUXTORTable& fixed = Fixed(code);
    fixed.Edit();
    change(fixed);
    fixed.Post();
  }
  // Gives the byte image that FX_COSTOS stores, so a test can seed a product's costs without going
  // through the cost editor.
  static std::vector<uint8_t> CostBytes(const RegCostos& record) {
    const auto image = FixedCostosImage(record);
    return {image.begin(), image.end()};
  }
  // Appends a row to a data table.
  void Add(const std::string& name, const std::function<void(nuxtor::TNUXTORTable&)>& fill) {
    nuxtor::TNUXTORTable& table = Open(name);
    table.Append();
    fill(table);
    table.Post();
  }
  // A document item of `code` in the table `file` (a stored name) of `folder`.
  void AddItem(const std::string& folder, const std::string& file, const std::string& code, bool visible) {
    // Opens its own table object on the folder it is given, so the same helper can reach the
    // current data and the folders of closed periods. It closes the table once the row is posted.
    nuxtor::TNUXTORTable items;
    modules->SistemaFiles.Openfiles(items, file, folder, &modules->SistemaFiles.qzDataBaseI, true);
    ASSERT_TRUE(items.Active()) << folder << file;
    items.Append();
    items.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
    items.FieldByName("FDI_CODIGO")->SetAsString(code);
    items.FieldByName("FDI_LINEA")->SetAsInteger(1);
    items.FieldByName("FDI_DOCUMENTO")->SetAsString("00000099");
    items.FieldByName("FDI_VISIBLE")->SetAsBoolean(visible);
    items.Post();
    items.Close();
  }
  // Every stock row of the product holding `stock` and `reserved`.
  void SetStock(const std::string& code, const char* stock, const char* reserved) {
    // Every warehouse row of the product gets the full figure, not a share of it. Both "0" leaves
    // nothing in stock and nothing reserved, which is where the deletion tests start.
    nuxtor::TNUXTORTable& rows = Open("SinvDep" + Settings().PREFIJOINV);
    for (rows.First(); !rows.Eof(); rows.Next()) {
      if (rows.FieldByName("FT_CODIGOPRODUCTO")->AsString() != code) continue;
      rows.Edit();
      rows.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr(stock));
      rows.FieldByName("FT_EXISTENCIAAPARTADA")->SetAsCurrency(Curr(reserved));
      rows.Post();
    }
  }
  // A new product typed with Enter and saved from the tool bar.
  void TypeNewProduct(const std::string& code) { TypeProduct(*window, code); }
  // Dumps the tables a save or a delete may touch into one list. Each row carries its table's
  // name, so equal rows of two tables cannot be confused. Two snapshots are compared whole, so an
  // added, lost, changed or moved row shows up. Document items are not included.
  std::vector<std::string> Snapshot() {
    std::vector<std::string> all;
    const std::string inv = Settings().PREFIJOINV;
    for (const std::string& name :
         {"Sinventario" + inv, std::string("SFixed"), "SinvDep" + inv, "Sseriales" + inv, std::string("Sprovinvent"),
          "Sinvlote" + inv, std::string("SInvOferta"), std::string("Scompuesto"), std::string("Sconvenios"),
          std::string("Scargosfijos"), std::string("SCodeBar")})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(name + ":" + row);
    return all;
  }

  // Null until Create and again after CloseScreen; the screen itself belongs to the base class.
  TInventarioFile* window = nullptr;
  // Filled by GiveFakes during Create, so a test may change its record only after that call.
  TFakeCost* cost_ = nullptr;
};

// Types a product, adds a substitute through the real window, saves once, and then reads each
// table back. The counts and amounts expected are those the fakes were given: 2 stock rows, 3
// serials, 2 links and 15 units at 10.00.
TEST_F(InventarioFileTest, IncludeWritesEveryRowInOneSave) {
  Create();
  // As a document window opens it: the new code comes back.
  window->setProperty("RealCodeCompra", "FI_CODIGO");
  TypeNewProduct("N0001");
  // Checked because SetUp turned serials on for GEN, the department TypeProduct chooses.
  ASSERT_TRUE(window->findChild<QCheckBox*>("EditSeriales")->isChecked());
  // The substitutes window: one typed and included, then "&Salir".
  bool substitutes = false;
  // The click that opens the substitutes window does not return until that window closes, so the
  // test cannot drive it from the next line. The timer fires inside the window's own event loop
  // and does the typing from there.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Active first: keys that move the focus of a window not yet active
    // end no edit, and what was typed is never read.
    auto* list = qobject_cast<TSustitutosForm*>(QApplication::activeModalWidget());
    if (list == nullptr || !list->isActiveWindow()) return;
    // Stopped before any key is sent, since handling the keys could let the timer fire again and
    // run the same steps twice.
    poll.stop();
    substitutes = true;
    list->EditDesde->setText("P0002");
    // Tab ends the edit, and only then is the typed code taken for the include button.
    QTest::keyClick(list->EditDesde, Qt::Key_Tab);
    QTest::keyClick(list->B_Incluir009, Qt::Key_Space);
    EXPECT_EQ(list->Lista().Count(), 1);
    list->B_Salir016->click();
  });
  poll.start();
  Click(11);
  // Shows that the handler really ran; without it a window that never opened would let its checks
  // pass unnoticed.
  EXPECT_TRUE(substitutes);
  // The message after << is evaluated only when the check fails, so reading element 0 of an empty
  // list does not happen on success.
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  EXPECT_EQ(Product("N0001", "FI_DESCRIPCION"), "Aceite de soya 1 L");
  EXPECT_EQ(Product("N0001", "FI_SERIALES"), "True");
  EXPECT_EQ(Product("N0001", "FI_SUSTITUTO1"), "P0002");
  EXPECT_EQ(Rows("SinvDep", "FT_CODIGOPRODUCTO", "N0001"), 2);
  EXPECT_EQ(Rows("Sseriales", "FS_CODIGOP", "N0001"), 3);
  EXPECT_EQ(Rows("Sprovinvent", "FTP_CODEPRODUCTO", "N0001"), 2);
  nuxtor::TNUXTORTable& fixed = Fixed("N0001");
  // Both blobs are expected at their full fixed size even for a product that has just been
  // created, not empty or cut short.
  EXPECT_EQ(fixed.FieldByName("FX_COSTOS")->AsBytes().size(), kRegCostosSize);
  EXPECT_EQ(fixed.FieldByName("FX_ESTADISTICA")->AsBytes().size(), TStatisticsRecord::kSize);
  EXPECT_EQ(fixed.FieldByName("FX_EXISTENCIA")->AsCurrency(), Curr("15"));
  // 15 units × 10.00 = 150, the same amount the product row must carry in
  // FI_INVENTARIOINICIALCOSTO further down.
  EXPECT_EQ(fixed.FieldByName("FX_COSTOINICIALINV")->AsCurrency(), Curr("150"));
  EXPECT_TRUE(fixed.FieldByName("FX_VISIBLE")->AsBoolean());
  RegCostos stored = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
  // The decoded record passes through ReadFixedCostos before any figure is compared, as the other
  // reader of FX_COSTOS below does too.
  ReadFixedCostos(stored);
  EXPECT_EQ(stored.CostoPromedioBs, Curr("10"));
  EXPECT_EQ(Product("N0001", "FI_INVENTARIOINICIALCOSTO"), Curr("150").ToPlainString());
  // The window that asked for a new product finds the saved code in this property.
  EXPECT_EQ(window->property("NewCodeCompra").toString(), "N0001");
  // Ready for the next one, the editors emptied.
  EXPECT_EQ(window->Operacion, 1);
  EXPECT_EQ(window->Stock, TStockFigures());
}

// A clean save first tells how many writes there are. The save is then repeated with each of those
// writes failing in turn, and the tables are compared with their state before it.
TEST_F(InventarioFileTest, AFailureAtAnyWriteLeavesEveryTableAsItWas) {
  Create();
  kelvo_test::TWriteFaults faults(window->SaveTables(), false);
  // The clean save, counted.
  const int total = faults.Count([&] {
    TypeNewProduct("N0001");
    Click(8);
  });
  ASSERT_TRUE(errors.empty()) << errors[0];
  // 1 product + 1 totals row + 2 stock rows + 3 serials + 2 links = 9. A lower count would mean
  // that some table is not being watched.
  ASSERT_GE(total, 9);  // product, totals, 2 stock, 3 serials, 2 links
  faults.EachWriteFails(
      total,
      [&] {
        // A failed save leaves the product typed, so it is typed only when the screen has lost it.
        // N0001 is already stored by the counting run, hence another code with the same rows.
        if (window->Operacion != 1 || Edit("EditCodigo")->text().isEmpty()) TypeNewProduct("N0002");
        errors.clear();
      },
      [&] { Click(8); }, [&] { return Snapshot(); },
      [&] {
        ASSERT_EQ(errors, std::vector<std::string>{kelvo_test::TWriteFaults::kFailure});
        // The window keeps its mode and what was typed.
        EXPECT_EQ(window->Operacion, 1);
        EXPECT_EQ(Edit("EditCodigo")->text(), "N0002");
        EXPECT_EQ(window->Stock.Existencia, Curr("15"));
      });
  // Saving again writes the product whole, as the clean save did.
  errors.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // The retry makes exactly as many writes as the clean save, so the failures before it left no
  // row half pending and none to be written twice.
  EXPECT_EQ(faults.Writes(), total);
  EXPECT_EQ(Rows("SinvDep", "", "N0002"), 2);
  EXPECT_EQ(Rows("Sseriales", "", "N0002"), 3);
  EXPECT_EQ(Rows("Sprovinvent", "", "N0002"), 2);
}

// A child killed at every step of the save's commit, between the tables
// written in place too, leaves the product with its totals, stock rows,
// serials and links all there or none of them.
TEST_F(InventarioFileTest, AChildKilledAtEveryStepOfTheCommitLeavesAllOrNothing) {
  namespace fs = std::filesystem;
  // The folder is about to be copied, deleted and rebuilt, and a child process works on the same
  // files. The test therefore lets go of its tables first and then of the modules.
  for (auto& table : tables) table->Close();
  tables.clear();
  modules.reset();
  const std::string pristine = dir.File("pristine");
  fs::copy(folder, pristine, fs::copy_options::recursive);
  // The whole folder is removed before copying, so files the killed child added do not survive
  // into the next step.
  const auto restore = [&] {
    fs::remove_all(folder);
    fs::copy(pristine, folder, fs::copy_options::recursive);
  };
  kelvo_test::ScenarioServer children("save_product_killed_at");
  const auto run_child = [&](int32_t at) { return children.Run({folder, std::to_string(at)}); };
  // Opens the company anew after the child has ended, which shows what another process would find
  // on disk, and drops the modules again so that restore can replace the files.
  const auto snapshot = [&] {
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    std::vector<std::string> rows = Snapshot();
    modules.reset();
    return rows;
  };
  // The helper walks the commit step by step. Asking for at least 6 steps keeps the test from
  // passing when the kill points are not reached at all.
  EXPECT_GE(kelvo_test::ExpectAllOrNothingAtEveryCommitStep<std::vector<std::string>>(restore, run_child, snapshot),
            6);
  // The fixture gets connected modules back, since the earlier ones were dropped and the test is
  // still to be torn down.
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
}

// Checks how the initial cost is worked out from whole and detail units, and that it freezes once
// the product has moved.
TEST_F(InventarioFileTest, ModifyKeepsDetailUnitsAndWritesTheInitialCost) {
  // P0001: capacity 12, 10 units at average 24.00, 6 detail units.
  {
    nuxtor::TNUXTORTable& products = Open("Sinventario");
    ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0001")}));
    products.Edit();
    // The capacity is how many detail units make one whole unit. It turns the average cost of
    // 24.00 into 24 / 12 = 2.00 for each detail unit.
    products.FieldByName("FI_CAPACIDAD")->SetAsCurrency(Curr("12"));
    products.Post();
  }
  RegCostos record;
  record.CostoPromedioBs = Curr("24");
  SetFixed("P0001", [&](nuxtor::TNUXTORTable& fixed) {
    fixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(Curr("10"));
    fixed.FieldByName("FX_EXISTENCIADETALLADA")->SetAsCurrency(Curr("6"));
    fixed.FieldByName("FX_COSTOS")->SetAsBytes(CostBytes(record));
  });
  Create();
  Choose("P0001");
  ASSERT_EQ(window->Operacion, 2);
  Edit("EditDescripcion")->setText("Harina de maíz precocida 1 kg");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  {
    nuxtor::TNUXTORTable& fixed = Fixed("P0001");
    // 10 whole units × 24.00 = 240, plus 6 detail units × 2.00 = 12, gives 252.
    EXPECT_EQ(fixed.FieldByName("FX_COSTOINICIALINV")->AsCurrency(), Curr("252"));
    EXPECT_EQ(fixed.FieldByName("FX_EXISTENCIADETALLADA")->AsCurrency(), Curr("6"));
    EXPECT_EQ(fixed.FieldByName("FX_EXISTENCIAINICIAL")->AsCurrency(), Curr("10"));
  }
  // The product row keeps the whole units alone, 10 × 24.00 = 240, without the 12 of the detail
  // units.
  EXPECT_EQ(Product("P0001", "FI_INVENTARIOINICIALCOSTO"), "240");
  EXPECT_EQ(Product("P0001", "FI_DESCRIPCION"), "Harina de maíz precocida 1 kg");
  // Once a document moved the product its initial figures stay.
  SetFixed("P0001", [](nuxtor::TNUXTORTable& fixed) {
    // This flag freezes the initial figures. Without it the new stock of 4 would bring the whole
    // units' cost down to 4 × 24.00 = 96 at the next save.
    fixed.FieldByName("FX_HASOPERATION")->SetAsBoolean(true);
    fixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(Curr("4"));
  });
  Choose("P0001");
  Edit("EditDescripcion")->setText("Harina de maíz 1 kg");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  nuxtor::TNUXTORTable& fixed = Fixed("P0001");
  EXPECT_EQ(fixed.FieldByName("FX_COSTOINICIALINV")->AsCurrency(), Curr("252"));
  EXPECT_EQ(fixed.FieldByName("FX_EXISTENCIAINICIAL")->AsCurrency(), Curr("10"));
  EXPECT_EQ(Product("P0001", "FI_INVENTARIOINICIALCOSTO"), "240");
}

// The commission typed as a percentage keeps its "%": the amount and its
// flag are stored, and the next load shows the percentage again.
TEST_F(InventarioFileTest, ACommissionTypedAsAPercentageIsSavedAsOne) {
  Create();
  Choose("P0001");
  ASSERT_EQ(window->Operacion, 2);
  auto* pages = screen->findChild<QTabWidget*>("Paginas");
  auto* commission = window->findChild<TKelvoNumberEdit*>("EditMontocomision");
  ASSERT_NE(pages, nullptr);
  ASSERT_NE(commission, nullptr);
  // The commission lies on another page, and a field that is not shown cannot hold the keyboard
  // focus, so its page is brought forward before typing.
  pages->setCurrentIndex(pages->indexOf(commission->parentWidget()));
  commission->setFocus();
  // Selecting everything makes the typed text replace the loaded amount instead of being added to
  // it.
  commission->selectAll();
  QTest::keyClicks(commission, "5%");
  EXPECT_EQ(commission->text().toStdString(), "5%");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // The number and the percent sign are stored apart: "5" in one field and True in its flag.
  EXPECT_EQ(Product("P0001", "FI_MONTOCOMISION"), "5");
  EXPECT_EQ(Product("P0001", "FI_MONTOCOMISIONP"), "True");
  Choose("P0001");
  pages->setCurrentIndex(pages->indexOf(commission->parentWidget()));
  // The next load rebuilds the text from both fields and formats the amount with two decimals, so
  // "5%" comes back as "5.00%".
  EXPECT_EQ(commission->text().toStdString(), "5.00%");
}

// The menu items show their tool buttons' states when their menu opens:
// after a load and after the cancel that follows.
TEST_F(InventarioFileTest, MenuItemsShowTheirButtonsStatesWhenOpened) {
  Create();
  // Finds the menu item that goes with a tool button by its caption. The & marks are dropped on
  // both sides, because the two may have different shortcut letters. Gives null when no caption
  // matches.
  const auto item_of = [&](int tag) -> QAction* {
    const QString caption = QString(window->ToolButton(tag)->text()).remove('&');
    for (QAction* item : window->MenuArchivos->actions())
      if (QString(item->text()).remove('&') == caption) return item;
    return nullptr;
  };
  // popup() returns at once, unlike exec(), yet still announces that the menu is about to show,
  // which is when the items take over their buttons' states.
  const auto opened = [](QMenu* menu) {
    menu->popup(QPoint(0, 0));
    menu->hide();
  };
  const auto expect_states = [&](bool editing) {
    opened(window->MenuArchivos);
    opened(window->MenuDetalles);
    for (int tag : {3, 8}) {
      QAction* item = item_of(tag);
      ASSERT_NE(item, nullptr) << tag;
      EXPECT_EQ(item->isEnabled(), editing) << tag;
    }
    // An empty menu would make the loop below check nothing and pass.
    ASSERT_FALSE(window->MenuDetalles->actions().isEmpty());
    for (QAction* item : window->MenuDetalles->actions()) {
      // A detail item is named after its button with one character in front, so dropping that
      // character gives the button's object name.
      auto* button = window->findChild<QToolButton*>(item->objectName().mid(1));
      ASSERT_NE(button, nullptr) << item->objectName().toStdString();
      EXPECT_EQ(item->isEnabled(), editing) << item->objectName().toStdString();
      EXPECT_EQ(button->isEnabled(), editing) << item->objectName().toStdString();
    }
  };
  Choose("P0001");
  ASSERT_EQ(window->Operacion, 2);
  expect_states(true);
  // Cancels the edit: the screen goes back to browsing, and the items must follow when their menus
  // are opened again.
  Click(2);
  ASSERT_EQ(window->Operacion, 0);
  expect_states(false);
  Choose("P0002");
  expect_states(true);
}

// Follows a value whose page is hidden while it loads: it must show the last product loaded, must
// not count as a change, and must reach the table unharmed when its page was never opened.
TEST_F(InventarioFileTest, AValueLoadedOnAnotherPageShowsThereAndIsSavedAsLoaded) {
  const auto set_place = [&](const std::string& code, const char* place) {
    nuxtor::TNUXTORTable& products = Open("Sinventario");
    ASSERT_TRUE(products.FindKey({nuxtor::Variant(code)}));
    products.Edit();
    products.FieldByName("FI_PUESTO")->SetAsString(place);
    products.Post();
  };
  set_place("P0001", "Pasillo 3");
  set_place("P0002", "Depósito B");
  Create();
  auto* pages = screen->findChild<QTabWidget*>("Paginas");
  ASSERT_NE(pages, nullptr);
  QLineEdit* place = Edit("EditPuesto");
  ASSERT_NE(place, nullptr);
  // The place field is on another page than this first one, so both loads below happen while it is
  // hidden.
  ASSERT_EQ(pages->currentIndex(), 0);
  // Loaded twice while its page is not shown: the page shows the last one.
  Choose("P0001");
  Choose("P0002");
  ASSERT_EQ(window->Operacion, 2);
  const auto entry = std::find_if(window->ListComponent.begin(), window->ListComponent.end(),
                                  [](const TNewControl& control) { return control.Name == "EditPuesto"; });
  ASSERT_NE(entry, window->ListComponent.end());
  // The entry in the component list already says the field is enabled although its page has not
  // been shown since the load.
  EXPECT_TRUE(entry->Access->Enabled());
  pages->setCurrentIndex(pages->indexOf(place->parentWidget()));
  EXPECT_EQ(place->text().toStdString(), "Depósito B");
  EXPECT_TRUE(place->isEnabled());
  // Bringing the page forward fills in the pending value, and that must not be taken for something
  // the user typed.
  EXPECT_FALSE(window->IsModify());
  // Saved without its page ever shown: the field keeps what was loaded.
  Choose("P0001");
  ASSERT_EQ(pages->currentIndex(), 0);
  Edit("EditDescripcion")->setText("Harina de maíz 1 kg");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Product("P0001", "FI_PUESTO"), "Pasillo 3");
  EXPECT_EQ(Product("P0001", "FI_DESCRIPCION"), "Harina de maíz 1 kg");
  // After the save the screen is empty and read-only on every page.
  pages->setCurrentIndex(pages->indexOf(place->parentWidget()));
  EXPECT_EQ(place->text().toStdString(), "");
  EXPECT_FALSE(place->isEnabled());
}

// Saves a composite after one of its parts was removed. Removing hides the part's row and the
// remaining part is written as well, so each save posts two rows to fail on.
TEST_F(InventarioFileTest, AFailedPartRowRollsTheCompositesSaveBack) {
  // K1, a composite of P0001 × 2 and P0002 × 1.
  Add("Scategoria", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FD_CODIGO")->SetAsString("CMP");
    t.FieldByName("FD_DESCRIPCION")->SetAsString("Combos");
    t.FieldByName("FD_STATUS")->SetAsBoolean(true);
    t.FieldByName("FD_CLASIFICACION")->SetAsInteger(2);
  });
  Add("Sinventario", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FI_CODIGO")->SetAsString("K1");
    t.FieldByName("FI_DESCRIPCION")->SetAsString("Combo");
    t.FieldByName("FI_CATEGORIA")->SetAsString("CMP");
    t.FieldByName("FI_STATUS")->SetAsBoolean(true);
    t.FieldByName("FI_MONEDA")->SetAsString("1");
    t.FieldByName("FI_CLASIFICACION")->SetAsInteger(2);
  });
  Add("SFixed", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FX_TIPO")->SetAsString("B");
    t.FieldByName("FX_CODIGO")->SetAsString("K1");
    t.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
  });
  int line = 0;
  for (const auto& [part, quantity] : {std::pair{"P0001", "2"}, std::pair{"P0002", "1"}}) {
    Add("Scompuesto", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FC_CODIGOC")->SetAsString("K1");
      t.FieldByName("FC_CODIGOP")->SetAsString(part);
      t.FieldByName("FC_CANTIDAD")->SetAsCurrency(Curr(quantity));
      // Comparing with a std::string compares the text; two char pointers would only compare
      // addresses.
      t.FieldByName("FC_LASTCOSTO")->SetAsCurrency(Curr(part == std::string("P0001") ? "1.2" : "1.1"));
      t.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
      // Numbers the parts 0 and 1 in the order added, so P0002 is the second line of the parts
      // window.
      t.FieldByName("FC_NOL")->SetAsInteger(line++);
      t.FieldByName("FC_TIPO")->SetAsInteger(1);
    });
  }
  Create();
  // K1 shown (its parts loaded), P0002 removed in the parts window.
  auto remove_p0002 = [&] {
    // Choosing K1 again reloads both parts from the table, so every attempt starts from the same
    // two lines whatever the last one did.
    Choose("K1");
    ASSERT_EQ(window->Operacion, 2);
    TSustitutosForm* parts = window->Editors.Partes->Window();
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->Lista().Count(), 2);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (QApplication::activeModalWidget() != parts || !parts->isActiveWindow()) return;
      poll.stop();
      // Row 1 of the list is P0002. It has to be selected first, as the delete button acts on the
      // current line.
      QTest::mouseClick(parts->ListSustitutos->viewport(), Qt::LeftButton, {},
                        parts->ListSustitutos->visualItemRect(parts->ListSustitutos->item(1)).center());
      parts->B_Borrar010->setFocus();
      QTest::keyClick(parts->B_Borrar010, Qt::Key_Space);
      parts->B_Salir016->click();
    });
    poll.start();
    // Returns only after the handler above has closed the window. The timer and the handler's
    // captured locals are alive for all of that time.
    window->Editors.Partes->Show(window, TEditorContext{});
    ASSERT_EQ(parts->Lista().Count(), 1);
  };
  const std::vector<std::string> before = TableRows(*modules, "Scompuesto");
  // Either part row failing rolls the save back: the rows stay as they were.
  kelvo_test::TWriteFaults faults({&modules->InventarioFiles.FC_COMPUESTOS}, false);
  for (int k = 1; k <= 2; ++k) {
    remove_p0002();
    errors.clear();
    faults.FailAt(k);
    Click(8);
    ASSERT_EQ(errors, std::vector<std::string>{kelvo_test::TWriteFaults::kFailure}) << k;
    EXPECT_EQ(TableRows(*modules, "Scompuesto"), before) << k;
  }
  // The clean save hides P0002's row.
  remove_p0002();
  errors.clear();
  // Writes are numbered from 1, so 0 lets all of them through.
  faults.FailAt(0);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(faults.Writes(), 2);
  nuxtor::TNUXTORTable& rows = Open("Scompuesto");
  int visible = 0, hidden = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if (rows.FieldByName("FC_CODIGOC")->AsString() != "K1") continue;
    (rows.FieldByName("FC_VISIBLE")->AsBoolean() ? visible : hidden) += 1;
    if (rows.FieldByName("FC_CODIGOP")->AsString() == "P0002") {
      EXPECT_FALSE(rows.FieldByName("FC_VISIBLE")->AsBoolean());
    }
  }
  // The removed part is still in the table, only marked not visible, so K1 has two rows before and
  // after the save.
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(hidden, 1);
}

// A modify whose save fails at any write keeps what was typed, and saving
// again writes it.
TEST_F(InventarioFileTest, AFailedModifyIsSavedByTheNextSave) {
  Create();
  kelvo_test::TWriteFaults faults(window->SaveTables());
  Choose("P0001");
  ASSERT_EQ(window->Operacion, 2);
  window->findChild<QLineEdit*>("EditDescripcion")->setText("Harina 1");
  // A clean modify gives the number of writes to fail. It saves "Harina 1", so the loop below
  // starts from "Harina 2" and each round types a real change.
  const int writes = faults.Count([&] { Click(8); });
  ASSERT_TRUE(errors.empty()) << errors[0];
  ASSERT_GE(writes, 2);
  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    const std::string typed = "Harina " + std::to_string(k + 1);
    Choose("P0001");
    window->findChild<QLineEdit*>("EditDescripcion")->setText(QString::fromStdString(typed));
    errors.clear();
    faults.FailAt(k);
    Click(8);
    ASSERT_EQ(errors, std::vector<std::string>{kelvo_test::TWriteFaults::kFailure});
    errors.clear();
    faults.FailAt(0);
    // Nothing is typed again before this second save. The description can only reach the table if
    // the failed save kept both the text and the knowledge that it had changed.
    Click(8);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(Product("P0001", "FI_DESCRIPCION"), typed);
  }
}

// Covers the offers, whose window keeps its lines in memory until the product is saved. A failing
// offer row must also undo the product row of the same save.
TEST_F(InventarioFileTest, AFailedOfferRowRollsTheProductSaveBack) {
  nuxtor::TNUXTORTable& departments = Open("Scategoria");
  ASSERT_TRUE(departments.FindKey({nuxtor::Variant("GEN")}));
  departments.Edit();
  // The department must allow offers before the screen is created and P0003 is chosen.
  departments.FieldByName("FD_OFERTAS")->SetAsBoolean(true);
  departments.Post();
  Create();
  // P0003 shown, an offer "Promo" at 3.50 recorded in the offers window.
  auto add_offer = [&] {
    Choose("P0003");
    ASSERT_EQ(window->Operacion, 2);
    TKelvoOfertasPromocionesForm* offers = KelvoOfertasPromocionesForm;
    ASSERT_NE(offers, nullptr);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Active first: the price is read when its edit loses the focus.
      if (QApplication::activeModalWidget() != offers || !offers->isActiveWindow()) return;
      poll.stop();
      offers->DescripOferta->setFocus();
      QTest::keyClicks(offers->DescripOferta, "Promo");
      offers->SinImpuestoPrecio1->setFocus();
      offers->SinImpuestoPrecio1->selectAll();
      QTest::keyClicks(offers->SinImpuestoPrecio1, "3.50");
      QTest::keyClick(offers->SinImpuestoPrecio1, Qt::Key_Tab);
      offers->Bo_Incluir009->click();
      offers->Bo_Salir016->click();
    });
    poll.start();
    // The context tells the offers window what it is working on: operation 2, a modify, and the
    // product's code.
    TEditorContext context;
    context.Operation = 2;
    context.Code = "P0003";
    window->Editors.Ofertas->Show(window, context);
    ASSERT_EQ(offers->Store().Lines.size(), 1u) << ::testing::PrintToString(prompts);
  };
  const std::vector<std::string> offers_before = TableRows(*modules, "SInvOferta");
  const std::vector<std::string> products_before = TableRows(*modules, "Sinventario");
  // The write of the offer's row (one post: the table draws its code)
  // rolls the save back.
  kelvo_test::TWriteFaults faults({&modules->InventarioFiles.FII_OFERTAS}, false);
  add_offer();
  errors.clear();
  faults.FailAt(1);
  Click(8);
  ASSERT_EQ(errors, std::vector<std::string>{kelvo_test::TWriteFaults::kFailure});
  EXPECT_EQ(TableRows(*modules, "SInvOferta"), offers_before);
  EXPECT_EQ(TableRows(*modules, "Sinventario"), products_before);
  // The offer is recorded anew because choosing P0003 again reloads its offers from the table,
  // where the failed save left none. The check for exactly one line in add_offer confirms that
  // nothing remained.
  add_offer();
  errors.clear();
  faults.FailAt(0);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  nuxtor::TNUXTORTable& rows = Open("SInvOferta");
  int count = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if (rows.FieldByName("FO_PRODUCTO")->AsString() != "P0003") continue;
    ++count;
    EXPECT_EQ(rows.FieldByName("FO_DESCRIPCION")->AsString(), "Promo");
    EXPECT_EQ(rows.FieldByName("FO_PRECIODESC")->AsCurrency(), Curr("3.5"));
    EXPECT_TRUE(rows.FieldByName("FO_VISIBLE")->AsBoolean());
    // The offer's code is not typed by anybody; the table gives it when the row is posted, so the
    // test asks only that it is positive.
    EXPECT_GT(rows.FieldByName("FO_CODE")->AsInteger(), 0);
  }
  EXPECT_EQ(count, 1);
  // Shown again, the offer is listed once.
  Choose("P0003");
  EXPECT_EQ(KelvoOfertasPromocionesForm->Store().Lines.size(), 1u);
}

// Another station changes either the stock figure or the costs while the product is being edited.
// The edit is still saved and the user gets the message, but the other station's costs must not be
// overwritten by the ones loaded before.
TEST_F(InventarioFileTest, TotalsChangedMeanwhileGiveMessage69AfterTheCommit) {
  const std::string message69 =
      "El registro fue modificado por una transacción durante el proceso de edición. La operación será cancelada.";
  for (bool costs_only : {false, true}) {
    SCOPED_TRACE(costs_only ? "FX_COSTOS" : "FX_EXISTENCIA");
    Create();
    Choose("P0001");
    ASSERT_EQ(window->Operacion, 2);
    const std::vector<uint8_t> costs = Fixed("P0001").FieldByName("FX_COSTOS")->AsBytes();
    // Another station writes the product's totals meanwhile.
    std::vector<uint8_t> other = costs;
    // Flipping a few bits of one byte makes the cost image differ while the stock figure stays as
    // loaded, so this pass shows that the costs alone are enough to give the message.
    if (costs_only) other[100] ^= 0x5a;
    SetFixed("P0001", [&](nuxtor::TNUXTORTable& fixed) {
      if (costs_only) {
        fixed.FieldByName("FX_COSTOS")->SetAsBytes(other);
      } else {
        fixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(Curr("7"));
      }
    });
    prompts.clear();
    // A different name for each pass, so the second one cannot pass on what the first one saved.
    const std::string name = costs_only ? "Harina B" : "Harina A";
    Edit("EditDescripcion")->setText(QString::fromStdString(name));
    Click(8);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(prompts, std::vector<std::string>{message69});
    // The description is in the table in spite of the message: the warning comes after the commit
    // and takes nothing back.
    EXPECT_EQ(Product("P0001", "FI_DESCRIPCION"), name);
    nuxtor::TNUXTORTable& fixed = Fixed("P0001");
    EXPECT_EQ(fixed.FieldByName("FX_COSTOS")->AsBytes(), other);
    // The stock total is the sum of the warehouse rows, not the 7 the other station wrote into the
    // running total.
    EXPECT_EQ(fixed.FieldByName("FX_EXISTENCIA")->AsCurrency(), Curr("120"));  // Σ SinvDep
    CloseScreen();
  }
}

// Drives the product store without a screen. A composite's average moves by the quantity of the
// part times the difference between its new cost and the last cost noted in the part row.
TEST_F(InventarioFileTest, APartsNewCostMovesItsComposites) {
  // C = P0002 (average 69.00, price 1 at a 30% margin rounded by kind 3,
  // tax 16%), its part P = P0001 twice 10.00.
  RegCostos composite;
  composite.CostoPromedioBs = composite.CostoActualBs = Curr("69");
  composite.MImpuesto1 = Curr("16");
  composite.PorcentImp1 = true;
  composite.VImpuesto1 = true;
  composite.Precios[0].Utilidad = Curr("30");
  composite.Precios[0].PorcUtil = true;
  composite.Precios[0].TipoRound = 3;
  SetFixed("P0002", [&](nuxtor::TNUXTORTable& fixed) { fixed.FieldByName("FX_COSTOS")->SetAsBytes(CostBytes(composite)); });
  nuxtor::TNUXTORTable& parts = Open("Scompuesto");
  auto add_part = [&](const char* quantity) {
    parts.Append();
    parts.FieldByName("FC_CODIGOC")->SetAsString("P0002");
    parts.FieldByName("FC_CODIGOP")->SetAsString("P0001");
    parts.FieldByName("FC_CANTIDAD")->SetAsCurrency(Curr(quantity));
    parts.FieldByName("FC_LASTCOSTO")->SetAsCurrency(Curr("10"));
    parts.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
    parts.Post();
  };
  add_part("2");
  Settings().Impuesto1 = true;
  Settings().MtoIva1 = Curr("16");
  TInventarioFiles& inv = modules->InventarioFiles;
  // No screen is created in this test, so the tables the store works on are opened by hand before
  // it is built.
  modules->SistemaFiles.SistemaOpenFiles();
  inv.InventarioOpenFiles();
  TProductStore store({&modules->SistemaFiles.FX_FIXED, &inv.FT_INVDEPO, &inv.FS_SERIALES, &inv.FC_COMPUESTOS});
  // Reads the totals row again at each call, so every check sees what is stored and not a record
  // kept from before.
  auto stored = [&] {
    RegCostos record = CostosFromImage(Fixed("P0002").FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    return record;
  };
  store.UpdateCostosCompuesto("P0001", Curr("13"), RecalcCompositePrices);
  RegCostos c = stored();
  // The part went from 10.00 to 13.00 and the composite holds two of it: 69 + 2 × (13 - 10) = 75.
  // The average from before goes to the previous cost.
  EXPECT_EQ(c.CostoPromedioBs, Curr("75"));
  EXPECT_EQ(c.CostoAnteriorBs, Curr("69"));
  // The margin is taken on the price: 75 / 0.70 = 107.14, with 16% tax 124.29, which is rounded to
  // 125. Taking the tax back out gives 125 / 1.16 = 107.76, and the rest, 17.24, is the tax.
  EXPECT_EQ(c.Precios[0].SinImpuesto, Curr("107.76"));
  EXPECT_EQ(c.Precios[0].MtoImpuesto1, Curr("17.24"));
  EXPECT_EQ(c.Precios[0].TotalPrecio, Curr("125"));
  // The store changed the row through another table object, so this one is refreshed before
  // reading.
  parts.Refresh();
  parts.First();
  // The part row now remembers the new cost. That is why the same call made again finds a
  // difference of 0 and leaves the composite alone.
  EXPECT_EQ(parts.FieldByName("FC_LASTCOSTO")->AsCurrency(), Curr("13"));
  // An equal cost changes nothing.
  const std::vector<uint8_t> before = Fixed("P0002").FieldByName("FX_COSTOS")->AsBytes();
  store.UpdateCostosCompuesto("P0001", Curr("13"), RecalcCompositePrices);
  EXPECT_EQ(Fixed("P0002").FieldByName("FX_COSTOS")->AsBytes(), before);
  // A second row of the part (quantity 1, at 10.00): its own move.
  add_part("1");
  store.UpdateCostosCompuesto("P0001", Curr("13"), RecalcCompositePrices);
  // Only the new row still differs: 75 + 1 × (13 - 10) = 78. The first row already stands at 13.00
  // and adds nothing.
  EXPECT_EQ(stored().CostoPromedioBs, Curr("78"));
  // Without a calculator the rebuild raises and the part rows stay.
  parts.Append();
  parts.FieldByName("FC_CODIGOC")->SetAsString("P0002");
  parts.FieldByName("FC_CODIGOP")->SetAsString("P0001");
  parts.FieldByName("FC_CANTIDAD")->SetAsCurrency(Curr("1"));
  parts.FieldByName("FC_LASTCOSTO")->SetAsCurrency(Curr("1"));
  parts.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
  parts.Post();
  EXPECT_THROW(store.UpdateCostosCompuesto("P0001", Curr("13"), [](RegCostos&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  // The last row would have added 1 × (13 - 1) = 12 and given 90. The calculator threw, so the
  // stored average is still 78.
  EXPECT_EQ(stored().CostoPromedioBs, Curr("78"));
}

TEST_F(InventarioFileTest, OpensFromTheMenu) {
  // The window class has to be registered before the menu is used, or the menu would have nothing
  // to open.
  RegisterInventarioFile(*modules);
  // rfind with position 0 tests for a beginning, so the title may carry more text after "Archivo
  // de Productos".
  EXPECT_EQ(TitleOpenedFromMenu<TInventarioFile>("Menu_Inventario").rfind("Archivo de Productos", 0), 0u);
  EXPECT_TRUE(errors.empty()) << errors[0];
}

// Browsing, the product picked in the search (Enter or a double click on
// its row) shows on the screen, which stays read-only.
TEST_F(InventarioFileTest, TheSearchShowsTheProductPickedByEnterOrDoubleClick) {
  RegisterInventarioFile(*modules);
  for (const bool by_enter : {true, false}) {
    SCOPED_TRACE(by_enter ? "Enter" : "doble clic");
    const auto [shown, expected] =
        PickSecondInSearch("Menu_Inventario", by_enter, "Sinventario", {"FI_CODIGO", "FI_DESCRIPCION"});
    EXPECT_EQ(shown, expected);
  }
  EXPECT_TRUE(errors.empty()) << errors[0];
}

}  // namespace

namespace {

// Two ways for a department not to fit: a different cost kind is turned down in the list itself,
// while a different classification is accepted there and stops the save.
TEST_F(InventarioFileTest, ADepartmentChangeThatDoesNotFitIsRefused) {
  nuxtor::TNUXTORTable& departments = Open("Scategoria");
  auto add = [&](const char* code, const char* name, int cost_kind, int classification) {
    departments.Append();
    departments.FieldByName("FD_CODIGO")->SetAsString(code);
    departments.FieldByName("FD_DESCRIPCION")->SetAsString(name);
    departments.FieldByName("FD_STATUS")->SetAsBoolean(true);
    departments.FieldByName("FD_DEPOSITOS")->SetAsBoolean(true);
    departments.FieldByName("FD_SERIALES")->SetAsBoolean(true);
    departments.FieldByName("FD_MANEJOINVENTARIO")->SetAsInteger(cost_kind);
    departments.FieldByName("FD_CLASIFICACION")->SetAsInteger(classification);
    departments.Post();
  };
  // The two rows differ from GEN in one respect each: LOT in its cost kind, SRV in its
  // classification.
  add("LOT", "Por lotes", 1, 0);
  add("SRV", "Servicios", 0, 1);
  Create();
  Choose("P0001");
  ASSERT_EQ(window->Operacion, 2);
  auto* department = qobject_cast<TKelvoLookupCombo*>(window->findChild<QWidget*>("EditCategoria"));
  ASSERT_NE(department, nullptr);
  // Another cost kind: back to the product's department, message 27.
  prompts.clear();
  ASSERT_TRUE(department->SetValue("LOT"));
  department->CloseUp(true);
  EXPECT_EQ(prompts, std::vector<std::string>{"La nueva selección no es compatible con la actual configuración."});
  EXPECT_EQ(department->Value(), "GEN");
  // A fitting change of another classification: the save is refused.
  prompts.clear();
  ASSERT_TRUE(department->SetValue("SRV"));
  department->CloseUp(true);
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  Click(8);
  EXPECT_EQ(prompts, std::vector<std::string>{"La modificación hecha en Departamentos  no es permitida, revise la "
                                              "configuración de Departamentos ."});
  // The refusal leaves the screen in modify mode with the table untouched, so the user can pick
  // another department.
  EXPECT_EQ(window->Operacion, 2);
  EXPECT_EQ(Product("P0001", "FI_CATEGORIA"), "GEN");
  // The stock of a service: message 14.
  prompts.clear();
  // The stock tool goes by the department now on the screen, SRV, although it was never saved.
  Click(10);
  EXPECT_EQ(prompts, std::vector<std::string>{"Los Productos compuestos y Servicios no manejan existencias."});
}

}  // namespace

namespace {

// The code is no product's own code, only an associated one of P0001, and must still be refused
// for a new product, both on leaving the field and on saving.
TEST_F(InventarioFileTest, ACodeTakenAsAnAssociatedCodeIsRefused) {
  Settings().ActiveCodigoUnico = true;
  nuxtor::TNUXTORTable& codes = Open("SCodeBar");
  codes.Append();
  codes.FieldByName("FBARRA_CODE")->SetAsString("7591234500017");
  codes.FieldByName("FBARRA_PRODUCTO")->SetAsString("P0001");
  codes.Post();
  Create();
  prompts.clear();
  // Refused as the code is left, and again by the save.
  TypeNewProduct("7591234500017");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("7591234500017, ya se encuentra incluido"), std::string::npos) << prompts[0];
  // The refused code is cleared from its field, so the test has to put it in again to reach the
  // check made by the save.
  EXPECT_EQ(Edit("EditCodigo")->text(), "");
  // Set from code instead of typed, so the field is not left with Return and no message comes
  // before the save.
  Edit("EditCodigo")->setText("7591234500017");
  Click(8);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1], prompts[0]);
  EXPECT_EQ(Product("7591234500017", "FI_CODIGO"), "<ninguno>");
  EXPECT_EQ(Rows("SinvDep", "", "7591234500017"), 0);
}

// The cost editor a new product lacks opens only once the save can take
// the row: an empty code or a taken one stops the save with its own
// message and no editor.
TEST_F(InventarioFileTest, ANewProductAsksForItsCostsOnlyWhenTheSaveCanGoOn) {
  Create();
  // Done after Create, because the fake exists only from then on. An empty record makes the
  // product lack its costs, which is what leads the save to ask for them.
  cost_->record = RegCostos();  // no cost given yet
  TypeNewProduct("");
  prompts.clear();
  errors.clear();
  Click(8);
  // An empty code comes out as an error, while a taken one is told through a prompt, hence the two
  // different lists checked here.
  EXPECT_EQ(errors, std::vector<std::string>{"El campo Código : debe contener un dato válido."});
  EXPECT_FALSE(cost_->shown) << "empty code";
  Edit("EditCodigo")->setText("P0001");
  Click(8);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("P0001, ya se encuentra incluido"), std::string::npos) << prompts[0];
  EXPECT_FALSE(cost_->shown) << "taken code";
  // The typed description belongs to the refused product; P0001 must keep its own.
  EXPECT_EQ(Product("P0001", "FI_DESCRIPCION"), "Harina de maíz 1 kg");
  Edit("EditCodigo")->setText("N0009");
  Click(8);
  // With a free code the save gets as far as the costs, opens the editor, and then writes the
  // product.
  EXPECT_TRUE(cost_->shown);
  EXPECT_EQ(Product("N0009", "FI_DESCRIPCION"), "Aceite de soya 1 L");
}

}  // namespace

namespace {

// Deletion. P0001 and P0002 of the demo, their stock set to 0.
class ProductDeleteTest : public InventarioFileTest {
 protected:
  // Takes away what would block a delete from the start: the stock, and the visible charge on
  // P0001. Each test can then add one obstacle and know that it alone decides.
  void SetUp() override {
    InventarioFileTest::SetUp();
    for (const char* code : {"P0001", "P0002"}) SetStock(code, "0", "0");
    // The demo bills C0003 for P0001: a charge in use keeps the product.
    nuxtor::TNUXTORTable& charges = Open("Scargosfijos");
    for (charges.First(); !charges.Eof(); charges.Next()) {
      if (charges.FieldByName("FCF_CODIGOPRODUCTO")->AsString() != "P0001") continue;
      charges.Edit();
      charges.FieldByName("FCF_VISIBLE")->SetAsBoolean(false);
      charges.Post();
    }
    charges.Close();
  }
  // Asks the deletion rules directly, without the confirmation or the delete itself. Only the code
  // is filled in, the rest of the kind stays at its defaults. Needs a created screen.
  bool Allowed(const std::string& code) {
    TProductKind kind;
    kind.Code = code;
    return window->Deletion().OkAllowDelete(kind);
  }
  std::string History() {
    const TKelvoSettings& s = Settings();
    return s.DATABASEPATH + s.HISTORICOPATH;
  }
  // A closed period's copy of the sales items, named in lower case.
  void CopyItems(const std::string& folder) {
    // Copies the files of the sales items table under their history name, keeping each file's
    // extension. The folder comes in stored form with backslashes, so it goes through ResolvePath
    // before the file system sees it.
    const TKelvoSettings& s = Settings();
    std::filesystem::create_directories(ResolvePath(folder));
    for (const auto& entry : std::filesystem::directory_iterator(ResolvePath(s.DATABASEPATH + s.DATAPATH))) {
      const std::string name = entry.path().filename().string();
      // The dot is part of the comparison, so only files of this one table match and not those of
      // a table whose name merely begins the same.
      if (name.rfind("SDetalleVenta.", 0) != 0) continue;
      std::string copy = "hist_sdetalleventa" + entry.path().extension().string();
      // The cast to unsigned char is needed because tolower is undefined for negative values,
      // which a plain char may hold.
      for (char& ch : copy) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      std::filesystem::copy_file(entry.path(), ResolvePath(folder) + "/" + copy);
    }
  }
  std::string Picture(const std::string& code) {
    const TKelvoSettings& s = Settings();
    return s.DATABASEPATH + s.DATAPATH + "IMAGENES\\INVENTARIO\\FI_IMAGEN" + code + ".jpg";
  }
  // P0001 with a row in every dependent table that goes with it, and a
  // picture.
  void Dependents() {
    // The serials, the agreement and the charge are added hidden, as a visible one would refuse
    // the delete. What is left are rows that must disappear together with the product.
    const std::string inv = Settings().PREFIJOINV;
    {
      nuxtor::TNUXTORTable& products = Open("Sinventario" + inv);
      ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0001")}));
      products.Edit();
      products.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(1);
      products.Post();
    }
    for (const char* serial : {"S-1", "S-2"})
      Add("Sseriales" + inv, [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FS_TIPO")->SetAsInteger(2);
        t.FieldByName("FS_CODIGOP")->SetAsString("P0001");
        t.FieldByName("FS_SERIAL")->SetAsString(serial);
        t.FieldByName("FS_VISIBLE")->SetAsBoolean(false);
      });
    Add("Sinvlote" + inv, [](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FL_TIPO")->SetAsInteger(3);
      t.FieldByName("FL_CODIGO")->SetAsString("P0001");
      t.FieldByName("FL_LOTE")->SetAsString("L-1");
    });
    Add("SInvOferta", [](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FO_PRODUCTO")->SetAsString("P0001");
      t.FieldByName("FO_DESCRIPCION")->SetAsString("Caja de 12");
      t.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
    });
    // One link of each type for the same product: the delete takes the link of type 0 and leaves
    // the one of type 1.
    for (int type : {0, 1})
      Add("Sprovinvent", [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FTP_TIPO")->SetAsInteger(type);
        t.FieldByName("FTP_CODEPRODUCTO")->SetAsString("P0001");
        t.FieldByName("FTP_CODPROVEEDOR")->SetAsString("PR00" + std::to_string(type + 1));
      });
    Add("SCodeBar", [](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FBARRA_CODE")->SetAsString("7590000000017");
      t.FieldByName("FBARRA_PRODUCTO")->SetAsString("P0001");
    });
    Add("Sconvenios", [](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FCV_TIPO")->SetAsInteger(1);
      t.FieldByName("FCV_CLIENTE")->SetAsString("C0001");
      t.FieldByName("FCV_DPTOPRODUCTO")->SetAsString("P0001");
      t.FieldByName("FCV_VISIBLE")->SetAsBoolean(false);
    });
    Add("Scargosfijos", [](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FCF_TIPO")->SetAsInteger(0);
      t.FieldByName("FCF_CLIENTE")->SetAsString("C0001");
      t.FieldByName("FCF_CODIGOPRODUCTO")->SetAsString("P0001");
      t.FieldByName("FCF_VISIBLE")->SetAsBoolean(false);
    });
    // A hidden document item, which does not count as use of the product.
    AddItem(Settings().DATABASEPATH + Settings().DATAPATH, "SDetalleVenta" + Settings().EXTDATOS, "P0001", false);
    // The picture's folder may not exist in the copied company, so everything up to the last slash
    // of the resolved path is created first.
    std::filesystem::create_directories(ResolvePath(Picture("P0001")).substr(0, ResolvePath(Picture("P0001")).rfind('/')));
    // The stream is a temporary, so the file is closed and complete at the end of this line.
    std::ofstream(ResolvePath(Picture("P0001"))) << "jpg";
  }
  // The dependent rows of P0001 that a delete leaves.
  int Left(const std::string& name) { return Rows(name, "", "P0001"); }
};

// Runs each obstacle by itself through the deletion rules. Two of the cases must not block: an
// item that is hidden, and an item in a history folder that is not a closed period.
TEST_F(ProductDeleteTest, WhatStillUsesTheProductRefusesIt) {
  Create();
  const std::string inv = Settings().PREFIJOINV;
  // The company's folder: each case gets its own.
  auto data = [] { return Settings().DATABASEPATH + Settings().DATAPATH; };
  // The starting point without any obstacle is allowed, so a refusal below comes from the case's
  // own row.
  ASSERT_TRUE(Allowed("P0001"));
  // One obstacle: its name for the failure trace, what puts it into the company, and the answer
  // expected afterwards.
  struct Case {
    const char* what;
    std::function<void()> make;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"una unidad apartada", [&] { SetStock("P0001", "0", "1"); }, false},
      {"un item oculto", [&] { AddItem(data(), "SDetalleVenta" + Settings().EXTDATOS, "P0001", false); }, true},
      {"un item visible", [&] { AddItem(data(), "SDetalleInv" + Settings().EXTDATOS, "P0001", true); }, false},
      {"parte visible de un compuesto",
       [&] {
         Add("Scompuesto", [](nuxtor::TNUXTORTable& t) {
           t.FieldByName("FC_CODIGOC")->SetAsString("P0002");
           t.FieldByName("FC_CODIGOP")->SetAsString("P0001");
           t.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
         });
       },
       false},
      {"serial visible",
       [&] {
         Add("Sseriales" + inv, [](nuxtor::TNUXTORTable& t) {
           t.FieldByName("FS_TIPO")->SetAsInteger(2);
           t.FieldByName("FS_CODIGOP")->SetAsString("P0001");
           t.FieldByName("FS_SERIAL")->SetAsString("A1");
           t.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
         });
       },
       false},
      {"convenio visible",
       [&] {
         Add("Sconvenios", [](nuxtor::TNUXTORTable& t) {
           t.FieldByName("FCV_TIPO")->SetAsInteger(1);
           t.FieldByName("FCV_CLIENTE")->SetAsString("C0001");
           t.FieldByName("FCV_DPTOPRODUCTO")->SetAsString("P0001");
           t.FieldByName("FCV_VISIBLE")->SetAsBoolean(true);
         });
       },
       false},
      {"cargo visible",
       [&] {
         Add("Scargosfijos", [](nuxtor::TNUXTORTable& t) {
           t.FieldByName("FCF_TIPO")->SetAsInteger(0);
           t.FieldByName("FCF_CLIENTE")->SetAsString("C0001");
           t.FieldByName("FCF_CODIGOPRODUCTO")->SetAsString("P0001");
           t.FieldByName("FCF_VISIBLE")->SetAsBoolean(true);
         });
       },
       false},
      {"periodo cerrado",
       [&] {
         const std::string folder = History() + "PERIODO_2023\\";
         CopyItems(folder);
         // The table is asked for with capitals while CopyItems wrote lower-case files, so opening
         // it has to ignore the case of the names.
         AddItem(folder, "HIST_SDetalleVenta" + Settings().EXTDATOS, "P0001", true);
       },
       false},
      {"carpeta que no es periodo",
       [&] {
         // Holds the same visible item as the case before; only the folder's name differs, and a
         // name not made like PERIODO_2023 is not searched.
         const std::string folder = History() + "RESPALDO\\";
         CopyItems(folder);
         AddItem(folder, "HIST_SDetalleVenta" + Settings().EXTDATOS, "P0001", true);
       },
       true},
  };
  // Each on a fresh copy of the starting files: the case alone decides.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first company was set up by the test framework and the last one is torn down by it, so
    // tearing down first keeps the calls in pairs.
    TearDown();
    SetUp();
    Create();
    c.make();
    EXPECT_EQ(Allowed("P0001"), c.allowed);
  }
}

// The order of the three deletes matters. P0001 is refused while P0002 uses it, and deleting P0002
// removes the part rows, which frees P0001 for the last delete.
TEST_F(ProductDeleteTest, TheProductGoesWithItsDependentRows) {
  // Pictures are kept as files outside the tables, and this setting brings them into the delete.
  Settings().AllowImagenesExternas = true;
  Dependents();
  {
    nuxtor::TNUXTORTable& products = Open("Sinventario" + Settings().PREFIJOINV);
    ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0002")}));
    products.Edit();
    products.FieldByName("FI_CLASIFICACION")->SetAsInteger(2);
    products.Post();
  }
  // P0002 is a composite of P0001 and P0003.
  for (const char* part : {"P0001", "P0003"})
    Add("Scompuesto", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FC_CODIGOC")->SetAsString("P0002");
      t.FieldByName("FC_CODIGOP")->SetAsString(part);
      t.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
    });
  Create();
  // A part of a composite: message 4, nothing goes.
  Choose("P0001");
  // The answer waits in the list for the confirmation that the delete button asks.
  answers = {mrYes};
  prompts.clear();
  Click(7);
  // The confirmation came first, so only the last prompt is compared.
  EXPECT_EQ(prompts.back(), "El registro no puede ser eliminado.");
  EXPECT_EQ(Product("P0001", "FI_CODIGO"), "P0001");
  // The composite goes with its own parts.
  Choose("P0002");
  answers = {mrYes};
  Click(7);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Product("P0002", "FI_CODIGO"), "<ninguno>");
  EXPECT_EQ(Rows("Scompuesto", "", "P0002"), 0);
  // Now the part goes, with everything of its own.
  Choose("P0001");
  answers = {mrYes};
  prompts.clear();
  Click(7);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(prompts, std::vector<std::string>{"Eliminar registro. Confirme su selección ?"});
  EXPECT_EQ(Product("P0001", "FI_CODIGO"), "<ninguno>");
  const std::string inv = Settings().PREFIJOINV;
  for (const std::string& name : {"SinvDep" + inv, "Sseriales" + inv, "Sinvlote" + inv, std::string("SInvOferta"),
                                  std::string("SCodeBar"), std::string("Sconvenios"), std::string("Scargosfijos")})
    EXPECT_EQ(Left(name), 0) << name;
  EXPECT_EQ(Left("Sprovinvent"), 1);  // the link of another type stays
  nuxtor::TNUXTORTable& fixed = Open("SFixed");
  // The totals row is looked up by its full key, type and code, and must be gone as well.
  EXPECT_FALSE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant("P0001")}));
  EXPECT_FALSE(FileExists(Picture("P0001")));
}

TEST_F(ProductDeleteTest, AFailureAtAnyDeleteLeavesTheProductWhole) {
  Settings().AllowImagenesExternas = true;
  Dependents();
  Create();
  int deletes = 0, fail_at = 0;
  // The hook runs before a row is removed and throws on the chosen one. One counter serves all the
  // tables, so fail_at numbers the deletes across the whole operation.
  for (nuxtor::TNUXTORTable* table : window->SaveTables())
    table->BeforeDelete = [&](nuxtor::TDataSet&) {
      if (++deletes == fail_at) throw std::runtime_error("fallo simulado");
    };
  const std::vector<std::string> start = Snapshot();
  // The number of deletes is not known beforehand. The loop moves the failure one delete further
  // each time until it lies beyond the last one and the operation goes through.
  for (fail_at = 1;; ++fail_at) {
    SCOPED_TRACE("delete " + std::to_string(fail_at));
    deletes = 0;
    errors.clear();
    Choose("P0001");
    answers = {mrYes};
    Click(7);
    if (errors.empty()) break;  // every delete done: the clean one
    ASSERT_EQ(errors, std::vector<std::string>{"fallo simulado"});
    EXPECT_EQ(Snapshot(), start);
    // No rollback can bring a file back, so the picture must still be there after any failed row.
    EXPECT_TRUE(FileExists(Picture("P0001")));
    // Keeps the loop from running on forever if every round fails.
    ASSERT_LT(fail_at, 40);
  }
  // Fixed row, 2 serials, a lot, an offer, the stock rows, a link, a code,
  // an agreement, a charge and the product.
  EXPECT_GE(fail_at, 11);
  EXPECT_EQ(Product("P0001", "FI_CODIGO"), "<ninguno>");
  EXPECT_FALSE(FileExists(Picture("P0001")));
  // The hooks refer to counters local to this test, so they are removed from the tables before
  // those go out of scope.
  for (nuxtor::TNUXTORTable* table : window->SaveTables()) table->BeforeDelete = nullptr;
}

// The product is sold between the check and the delete: the check inside
// the transaction refuses it.
class TSoldMeanwhile : public TInventarioFile {
 public:
  using TInventarioFile::TInventarioFile;
  // Lets the normal check decide first and then runs the hook, so the sale is written after the
  // product was found free. The answer given back is still the one from before the sale.
  bool OkAllowDelete(uint8_t flag) override {
    const bool allowed = TInventarioFile::OkAllowDelete(flag);
    if (allowed && Meanwhile) Meanwhile();
    return allowed;
  }
  // Empty unless a test sets it, and then the class behaves like the plain screen.
  std::function<void()> Meanwhile;
};

TEST_F(ProductDeleteTest, ASaleMeanwhileRefusesInsideTheTransaction) {
  Dependents();
  auto made = std::make_unique<TSoldMeanwhile>(*modules);
  // Ownership moves to the fixture in Create, so a plain pointer is taken before that to set the
  // hook.
  TSoldMeanwhile* sold = made.get();
  sold->Meanwhile = [&] {
    AddItem(Settings().DATABASEPATH + Settings().DATAPATH, "SDetalleVenta" + Settings().EXTDATOS, "P0001", true);
  };
  Create(std::move(made));
  Choose("P0001");
  answers = {mrYes};
  prompts.clear();
  // The sale goes to the document items, which Snapshot does not read. The comparison after the
  // click is therefore free to demand that nothing changed at all.
  const std::vector<std::string> start = Snapshot();
  Click(7);
  EXPECT_TRUE(errors.empty()) << errors[0];
  // The first prompt shows that the outer check had let the delete begin; the second is the
  // refusal made inside the transaction, told as a message and not as an error.
  EXPECT_EQ(prompts, (std::vector<std::string>{"Eliminar registro. Confirme su selección ?",
                                               "El registro no puede ser eliminado."}));
  EXPECT_EQ(Snapshot(), start);
  EXPECT_EQ(window->Operacion, 0);
}

}  // namespace

namespace {

// The link editor on both sides, its duplicates and the rows it writes.
TEST_F(InventarioFileTest, SupplierLinksRefuseDuplicatesAndWriteBothSides) {
  nuxtor::TNUXTORTable& links = Open("Sprovinvent");
  for (auto [type, supplier] : {std::pair{0, "PR001"}, std::pair{1, "PR003"}})
    Add("Sprovinvent", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FTP_TIPO")->SetAsInteger(type);
      t.FieldByName("FTP_CODEPRODUCTO")->SetAsString("P0001");
      t.FieldByName("FTP_CODPROVEEDOR")->SetAsString(supplier);
    });
  TKelvoProveedoresProductosForm form(links);
  std::deque<std::pair<std::string, std::string>> chosen;
  // Stands in for the search window and hands out the next prepared choice. One must be pushed
  // before each click on the search button, as taking from an empty deque is undefined.
  form.Choose = [&](std::string& code, std::string& text) {
    code = chosen.front().first;
    text = chosen.front().second;
    chosen.pop_front();
    return true;
  };
  form.FromFile = "P0001";
  form.ActiveMoneda = true;
  form.HideCostos = true;
  form.show();
  // Adds one link the way a user does: search, currency, then save. A foreign currency also has
  // its factor emptied, to see what is stored in that case.
  auto enter = [&](const std::string& code, bool foreign) {
    chosen.push_back({code, code + "-Proveedor " + code});
    QTest::mouseClick(form.DetallarInventario006, Qt::LeftButton);
    form.ComboMoneda->setCurrentIndex(foreign ? 1 : 0);
    if (foreign) form.EditFactor->SetInitText(Currency());
    QTest::mouseClick(form.B_Grabar012, Qt::LeftButton);
  };
  prompts.clear();
  enter("PR001", false);  // stored already
  enter("PR002", true);
  enter("PR002", false);  // listed already
  enter("PR003", false);  // stored, but of another type
  EXPECT_EQ(prompts, (std::vector<std::string>{"El item seleccionado ya existe.", "El item seleccionado ya existe."}));
  // Of the four attempts only PR002 and PR003 got into the list: PR001 was already stored, and the
  // second PR002 was already listed.
  ASSERT_EQ(form.List.Nodes.size(), 2u);
  EXPECT_TRUE(form.ListaProductos->isColumnHidden(2));  // costs hidden
  form.SaveData("P0001", "2");
  form.SaveData("P0001", "2");  // unchanged by a save: the same rows again
  EXPECT_EQ(form.List.Nodes.size(), 2u);
  nuxtor::TNUXTORTable& stored = Open("Sprovinvent");
  // This index is keyed by product and then supplier, so the two values of FindKey must come in
  // that order.
  stored.SetIndexName("FTP_KEYPRODUCTO");
  ASSERT_TRUE(stored.FindKey({nuxtor::Variant("P0001"), nuxtor::Variant("PR002")}));
  // The factor was left empty, and it is stored as 1 so that the currency converts one to one.
  EXPECT_EQ(stored.FieldByName("FTP_FACTORCAMBIO")->AsCurrency(), Curr("1"));
  EXPECT_EQ(stored.FieldByName("FTP_MONEDAOP")->AsInteger(), 2);
  EXPECT_EQ(stored.FieldByName("FTP_TIPO")->AsInteger(), 0);
  form.close();
  // The supplier side: the chosen product is the product of the row.
  TKelvoProveedoresProductosForm products(links);
  // The same form seen from the supplier: FromFile now holds the supplier's code and each chosen
  // row supplies the product.
  products.TipoOperacion = 0;
  products.FromFile = "PR009";
  // A copy of the same function, which still takes its choices from the one deque above.
  products.Choose = form.Choose;
  products.show();
  // The apostrophe in the code must get through the save and through the lookup by product
  // unharmed.
  chosen.push_back({"O'RE-1", "O'RE-1-Tuerca"});
  QTest::mouseClick(products.DetallarInventario006, Qt::LeftButton);
  QTest::mouseClick(products.B_Grabar012, Qt::LeftButton);
  products.SaveData("PR009", "0");
  EXPECT_EQ(ProductSuppliers(links, "O'RE-1"), std::vector<std::string>{"PR009"});
  // PR002 and PR003 appear twice because SaveData ran twice for P0001. The PR003 row of type 1,
  // there from the start, does not add a third.
  EXPECT_EQ(ProductSuppliers(links, "P0001"), (std::vector<std::string>{"PR001", "PR002", "PR002", "PR003", "PR003"}));
  // Deleting the only listed link empties the list.
  answers = {mrYes};
  products.SelectLine(0);
  products.ListaProductos->setCurrentItem(products.ListaProductos->topLevelItem(0));
  products.SelectLine(0);
  QTest::mouseClick(products.B_Borrar010, Qt::LeftButton);
  EXPECT_TRUE(products.List.Nodes.empty());
  // With no line left there is nothing to select, so the list itself is turned off.
  EXPECT_FALSE(products.ListaProductos->isEnabled());
}

}  // namespace

// The statistics button on the demo company's P0001: a modify-mode user
// charts the figures, clears them with "I&nicializar" and Yes, and the
// product's save leaves FX_ESTADISTICA all zeros.
TEST_F(InventarioFileTest, StatisticsClearedFromTheWindowAreSavedWithTheProduct) {
  TStatisticsRecord record;
  // Fills five periods with 10, 20, 30, 40 and 50, which add up to the 150.00 expected in the last
  // row of the window.
  for (int period = 0; period < 5; ++period) record.Set(0, period, 0, 10.0 * (period + 1));
  const std::string bytes = record.ToBlob();
  SetFixed("P0001", [&](nuxtor::TNUXTORTable& fixed) {
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  });
  ResetMasterServices();
  Create();
  Choose("P0001");
  std::size_t bars = 0;
  // Each handler is set before the click that opens its window, since that click returns only
  // after the window has closed. They are nested because each window opens from the one before it.
  OnModal<TKelvoEstad>([&](TKelvoEstad& statistics) {
    EXPECT_EQ(statistics.ListItems->item(13, 0)->text(), "150.00");
    OnModal<TSelectGrafico>([&](TSelectGrafico& select) {
      OnModal<TKelvoGraphics>([&](TKelvoGraphics& graphics) {
        if (!graphics.Spec().Series.empty()) bars = graphics.Spec().Series[0].Points.size();
        graphics.close();
      });
      QTest::mouseClick(select.B_Ejecutar001, Qt::LeftButton);
      select.close();
    });
    QTest::mouseClick(statistics.B_Graficos, Qt::LeftButton);
    answers = {mrYes};
    QTest::mouseClick(statistics.ButtonClean, Qt::LeftButton);
    // The window shows zeros at once, while the stored block changes only with the product's save
    // further down.
    EXPECT_EQ(statistics.ListItems->item(13, 0)->text(), "0.00");
    QTest::mouseClick(statistics.B_Salir, Qt::LeftButton);
  });
  Click(16);
  // The series has 13 points though only five carry figures, so empty periods are charted too. A
  // chart that never opened would leave the count at 0.
  EXPECT_EQ(bars, 13u);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  const std::vector<uint8_t> stored = Fixed("P0001").FieldByName("FX_ESTADISTICA")->AsBytes();
  // The whole block is compared, so no byte of the old figures may remain anywhere in it.
  EXPECT_EQ(stored, std::vector<uint8_t>(TStatisticsRecord::kSize, 0));
}

namespace {

// The history button asks for the query dialog of the product shown; none
// while a reconversion is simulated.
TEST_F(InventarioFileTest, TheHistoryButtonRequestsTheQueryDialogForTheProduct) {
  std::vector<TWindowRequest> requests;
  // The spy notes every window request in a local list, so it is taken away at the end of the test
  // before the list goes.
  SetWindowFactorySpy([&](const TWindowRequest& request) { requests.push_back(request); });
  Create();
  Choose("P0001");
  // With the simulation on, the click must produce no request at all; the same click after
  // switching it off must produce exactly one.
  Settings().SimulandoBsF = true;
  Click(19);
  EXPECT_TRUE(requests.empty());
  Settings().SimulandoBsF = false;
  Click(19);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoConsultaHistoricoForm");
  EXPECT_EQ(requests[0].Properties.value("OrigenModulo").toInt(), 0);
  EXPECT_EQ(requests[0].Properties.value("SourceCode").toString(), "P0001");
  // The caption starts with the product's code and a space; what follows is left open.
  EXPECT_TRUE(requests[0].Caption.startsWith("P0001 ")) << requests[0].Caption.toStdString();
  SetWindowFactorySpy({});
}

// The report tool opens the inventory operations report of the product.
TEST_F(InventarioFileTest, TheReportToolRequestsTheOperationsReportOfTheProduct) {
  std::vector<TWindowRequest> requests;
  SetWindowFactorySpy([&](const TWindowRequest& request) { requests.push_back(request); });
  Create();
  Choose("P0001");
  // Goes through ClickTool, so the test also requires that the report button exists and is enabled
  // while a product is loaded.
  ClickTool(*window, 15);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoSelectReportesInvForm");
  EXPECT_EQ(requests[0].Properties.value("SourceReporte").toInt(), 7);
  // The product on the screen is passed on, so the report opens already limited to it.
  EXPECT_EQ(requests[0].Properties.value("ActivarProducto").toString(), "P0001");
  EXPECT_TRUE(requests[0].Properties.value("InsideModule").toBool());
  SetWindowFactorySpy({});
}

}  // namespace
