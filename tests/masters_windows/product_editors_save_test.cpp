// The product screen saving a new product through its real sub-editors,
// each opened from its tool button and driven by keys: stock in two
// warehouses, three serials, two supplier links. A failure at any write
// leaves every table as it was (also as another process reads them), and
// saving again writes what a clean save writes; a child killed at every
// step of the commit leaves all or nothing. A product without warehouses
// leaves its audit row with the stock row, or neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/shell/record_chooser.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "inventory/editors/existencias_form.h"
#include "inventory/editors/lot_costs_form.h"
#include "inventory/editors/seriales_form.h"
#include "masters/inventario_file.h"
#include "masters/supplier_links_editor.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace {

// The calculator (another editor's window) holding an average cost, so that
// the save does not open it.
class TPricedCost : public TCostEditor {
 public:
  bool Show(QWidget*, const TEditorContext&) override { return true; }
  bool Shown() const override { return false; }
  void CleanForm() override {}
  void LoadData(const RegCostos&) override {}
  void SaveData(RegCostos& out, double& adjusted) const override {
    out = RegCostos();
    out.CostoPromedioBs = CostoPromedio();
    adjusted = 0;
  }
  bool HasPage(int) const override { return false; }
  void SetMargin(int, Currency, bool) override {}
  Currency CostoPromedio() const override { return Curr("10"); }
  Currency SinImpuesto(int) const override { return {}; }
  Currency TaxAmount(int) const override { return {}; }
  bool Exempt(int) const override { return false; }
  std::string TaxText(int) const override { return {}; }
  bool CanRecalc() const override { return true; }
};

// The product screen with its editors, the calculator's stand-in aside.
std::unique_ptr<TInventarioFile> ProductScreen(TKelvoDataModules& modules) {
  auto screen = std::make_unique<TInventarioFile>(modules);
  screen->Editors.Costos = std::make_unique<TPricedCost>();
  return screen;
}

// Runs `step` on the first modal window of class T to show up (polled: a
// single shot can fire before the window is modal), once it is the active
// window: the platform's activation is queued behind the poll, and before it
// keys reach no focus and leaving a field sends no focus-out.
template <class T>
void WhenModal(QObject* owner, std::function<void(T&)> step) {
  auto* poll = new QTimer(owner);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, step] {
    auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    poll->stop();
    poll->deleteLater();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
      ADD_FAILURE() << window->objectName().toStdString() << " never became the active window";
      window->reject();
      return;
    }
    step(*window);
  });
  poll->start();
}

bool ClickTool(TInventarioFile& screen, int tag) {
  QToolButton* button = screen.ToolButton(tag);
  if (button == nullptr || !button->isEnabled()) return false;
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

// Enter on line `row` of the stock list, the stock, Enter, the location,
// Enter.
void TypeStockLine(TKelvoExistenciasForm& form, int row, const char* stock, const char* location) {
  form.ListProductos->setFocus();
  form.ListProductos->setCurrentCell(row, 0);
  QTest::keyClick(form.ListProductos, Qt::Key_Return);
  form.EditNumber->selectAll();
  QTest::keyClicks(form.EditNumber, stock);
  QTest::keyClick(form.EditNumber, Qt::Key_Return);
  QTest::keyClicks(form.EditPuesto, location);
  QTest::keyClick(form.EditPuesto, Qt::Key_Return);
}

// A new product typed on the screen and its editors filled by keys: stock
// 10 and 5 in the first two listed warehouses (or 7 on the one line of a
// department without warehouses), serials sn-1..sn-3 and the suppliers
// PR001 and PR002. False when a step could not be taken.
bool EnterProduct(TInventarioFile& screen, const std::string& code, bool warehouses) {
  if (!ClickTool(screen, 5) || screen.Operacion != 1) return false;
  auto* edit_code = screen.findChild<QLineEdit*>("EditCodigo");
  auto* edit_name = screen.findChild<QLineEdit*>("EditDescripcion");
  auto* department = qobject_cast<TKelvoLookupCombo*>(screen.findChild<QWidget*>("EditCategoria"));
  if (edit_code == nullptr || edit_name == nullptr || department == nullptr) return false;
  edit_code->setFocus();
  QTest::keyClicks(edit_code, QString::fromStdString(code));
  QTest::keyClick(edit_code, Qt::Key_Return);
  QTest::keyClicks(edit_name, "Aceite de soya 1 L");
  QTest::keyClick(edit_name, Qt::Key_Return);
  if (!department->SetValue("GEN")) return false;
  department->CloseUp(true);
  bool stocked = false;
  WhenModal<TKelvoExistenciasForm>(&screen, [&](TKelvoExistenciasForm& form) {
    if (warehouses && form.ListProductos->rowCount() >= 2) {
      TypeStockLine(form, 0, "10", "A-1");
      TypeStockLine(form, 1, "5", "B-2");
      stocked = true;
    } else if (!warehouses && form.ListProductos->rowCount() == 1) {
      TypeStockLine(form, 0, "7", "C-3");
      stocked = true;
    }
    QTest::keyClick(form.ListProductos, Qt::Key_Escape);
    if (form.isVisible()) form.done(mrOk);
  });
  if (!ClickTool(screen, 10) || !stocked) return false;
  if (!warehouses) return true;
  bool listed = false;
  WhenModal<TKelvoSerialesForm>(&screen, [&](TKelvoSerialesForm& form) {
    for (const char* serial : {"sn-1", "sn-2", "sn-3"}) {
      form.EditBuscar->setFocus();
      QTest::keyClicks(form.EditBuscar, serial);
      QTest::keyClick(form.EditBuscar, Qt::Key_Return);
    }
    listed = form.List.Count() == 3;
    QTest::keyClick(form.EditBuscar, Qt::Key_Escape);
    if (form.isVisible()) form.done(mrOk);
  });
  if (!ClickTool(screen, 13) || !listed) return false;
  auto chosen = std::make_shared<std::deque<std::string>>(std::deque<std::string>{"PR001", "PR002"});
  SetRecordChooser([chosen](QWidget*, const TRecordChoice& choice) {
    if (chosen->empty() || choice.KeyField != "FP_CODIGO") return std::string();
    const std::string code = chosen->front();
    chosen->pop_front();
    return code;
  });
  size_t links = 0;
  WhenModal<TKelvoProveedoresProductosForm>(&screen, [&](TKelvoProveedoresProductosForm& form) {
    for (int i = 0; i < 2; ++i) {
      QTest::mouseClick(form.DetallarInventario006, Qt::LeftButton);
      QTest::mouseClick(form.B_Grabar012, Qt::LeftButton);
    }
    links = form.List.Nodes.size();
    QTest::mouseClick(form.B_Salir016, Qt::LeftButton);
  });
  const bool clicked = ClickTool(screen, 14);
  SetRecordChooser(nullptr);
  return clicked && links == 2;
}

// Every table the product's save writes, row by row.
std::vector<std::string> ProductTables(TKelvoDataModules& modules) {
  std::vector<std::string> all;
  const std::string inv = Settings().PREFIJOINV;
  for (const std::string& name :
       {"Sinventario" + inv, std::string("SFixed"), "SinvDep" + inv, "Sseriales" + inv, std::string("Sprovinvent"),
        "Sinvlote" + inv, std::string("SInvOferta"), std::string("Scompuesto"), std::string("SCodeBar"),
        std::string("qzAuditDepositos")})
    for (const std::string& row : TableRows(modules, name)) all.push_back(name + ":" + row);
  return all;
}

// Rows as a line each (a statistics blob holds any byte).
std::vector<std::string> Digests(const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  for (const std::string& row : rows) out.push_back(std::to_string(std::hash<std::string>{}(row)));
  return out;
}

// Another process reads every table the save writes.
KELVO_SCENARIO(product_tables_seen) {
  ChildCompany company(args.at(0));
  for (const std::string& line : Digests(ProductTables(*company.modules))) kelvo_test::ScenarioSay(line);
  kelvo_test::ScenarioSay("<fin>");
  return 0;
}

std::vector<std::string> SeenByAnotherProcess(const std::string& folder) {
  kelvo_test::ScenarioProcess child("product_tables_seen", {folder});
  std::vector<std::string> lines;
  for (std::string line = child.ReadLine(); !line.empty() && line != "<fin>"; line = child.ReadLine())
    lines.push_back(line);
  EXPECT_EQ(child.Wait(), 0);
  return lines;
}

// The department of the demo handles serials, with or without warehouses.
void SetDepartment(TKelvoDataModules& modules, bool warehouses) {
  nuxtor::TNUXTORTable departments;
  const TKelvoSettings& s = Settings();
  modules.SistemaFiles.Openfiles(departments, "Scategoria" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  if (!departments.FindKey({nuxtor::Variant("GEN")})) return;
  departments.Edit();
  departments.FieldByName("FD_SERIALES")->SetAsBoolean(warehouses);
  departments.FieldByName("FD_DEPOSITOS")->SetAsBoolean(warehouses);
  departments.Post();
  departments.Close();
}

// A child that enters the product with its editors and saves it, killed
// at commit step args[1] (0: never); exit 1 when the save failed, 2 when
// the editors could not be filled.
KELVO_SCENARIO(save_with_editors_killed_at) {
  ChildCompany company(args.at(0));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "masters_windows_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  Settings()._MASTERTIMEACTIVE = false;
  bool failed = false;
  SetApplicationExceptionHandler([&failed](std::exception_ptr) { failed = true; });
  std::unique_ptr<TInventarioFile> screen = ProductScreen(*company.modules);
  screen->AfterCreate();
  if (screen->NoShowForm) return 2;
  screen->show();
  if (!EnterProduct(*screen, "N0001", args.at(2) == "1")) return 2;
  SameRunEveryTime();
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)), true);
  ClickTool(*screen, 8);
  screen.reset();
  SetApplicationExceptionHandler(nullptr);
  return failed ? 1 : 0;
}

class ProductEditorsSaveTest : public MasterCompanyTest {
 protected:
  TInventarioFile& Screen() { return As<TInventarioFile>(); }
  void CreateScreen() {
    Create([](TKelvoDataModules& m) { return ProductScreen(m); });
  }
  // The company as a clean save by a child leaves it (the child run on a
  // copy of the company as it is now).
  std::vector<std::string> CleanSave(bool warehouses) {
    namespace fs = std::filesystem;
    const std::string copy = dir.File("clean-" + std::to_string(warehouses));
    for (auto& table : tables) table->Close();
    tables.clear();
    modules.reset();
    fs::copy(folder, copy, fs::copy_options::recursive);
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    kelvo_test::ScenarioProcess child("save_with_editors_killed_at", {copy, "0", warehouses ? "1" : "0"});
    EXPECT_EQ(child.Wait(), 0);
    std::vector<std::string> rows;
    for (const std::string& line : SeenByAnotherProcess(copy)) rows.push_back(line);
    fs::remove_all(copy);
    return rows;
  }
  // Every write of the save fails in turn at its k-th post: the tables stay
  // as they were (here and in another process) and the window keeps its
  // mode and lists; then the save goes through as the clean one did.
  void FailEveryWrite(bool warehouses, const std::vector<nuxtor::TNUXTORTable*>& written) {
    int writes = 0, fail_at = 0;
    for (nuxtor::TNUXTORTable* table : written)
      table->BeforePost = [&](nuxtor::TDataSet&) {
        if (++writes == fail_at) throw std::runtime_error("fallo simulado");
      };
    const std::vector<std::string> start = ProductTables(*modules);
    const std::vector<std::string> start_seen = Digests(start);
    // Until there is no k-th write: then the save goes through.
    for (fail_at = 1;; ++fail_at) {
      SCOPED_TRACE("write " + std::to_string(fail_at));
      SameRunEveryTime();
      writes = 0;
      errors.clear();
      Click(8);
      if (errors.empty()) break;
      ASSERT_EQ(errors, std::vector<std::string>{"fallo simulado"});
      ASSERT_EQ(ProductTables(*modules), start) << kelvo_test::DescribeDifference(ProductTables(*modules), start);
      EXPECT_EQ(SeenByAnotherProcess(folder), start_seen);
      EXPECT_EQ(Screen().Operacion, 1);
      EXPECT_EQ(Edit("EditCodigo")->text(), "N0001");
      EXPECT_EQ(Screen().Stock.Existencia, warehouses ? Curr("15") : Curr("7"));
      ASSERT_LT(fail_at, 60);
    }
    for (nuxtor::TNUXTORTable* table : written) table->BeforePost = nullptr;
    // Product, totals, the stock rows, and serials and links or the audit row.
    EXPECT_GE(fail_at - 1, warehouses ? 9 : 4);
  }
};

TEST_F(ProductEditorsSaveTest, AFailureAtAnyWriteLeavesEveryTableAndSavingAgainEqualsACleanSave) {
  SetDepartment(*modules, true);
  const std::vector<std::string> clean = CleanSave(true);
  CreateScreen();
  ASSERT_TRUE(EnterProduct(Screen(), "N0001", true));
  FailEveryWrite(true, Screen().SaveTables());
  EXPECT_EQ(SeenByAnotherProcess(folder), clean);
  const std::string inv = Settings().PREFIJOINV;
  nuxtor::TNUXTORTable& stock = Open("SinvDep" + inv);
  std::vector<std::string> rows;
  for (stock.First(); !stock.Eof(); stock.Next())
    if (stock.FieldByName("FT_CODIGOPRODUCTO")->AsString() == "N0001")
      rows.push_back(stock.FieldByName("FT_CODIGODEPOSITO")->AsString() + " " +
                     stock.FieldByName("FT_EXISTENCIA")->AsCurrency().ToPlainString() + " " +
                     stock.FieldByName("FT_INVENTARIOINICIALUND")->AsCurrency().ToPlainString() + " " +
                     stock.FieldByName("FT_PUESTO")->AsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"1 10 10 A-1", "2 5 5 B-2"}));
  nuxtor::TNUXTORTable& serials = Open("Sseriales" + inv);
  std::vector<std::string> listed;
  for (serials.First(); !serials.Eof(); serials.Next())
    if (serials.FieldByName("FS_CODIGOP")->AsString() == "N0001") listed.push_back(serials.FieldByName("FS_SERIAL")->AsString());
  EXPECT_EQ(listed, (std::vector<std::string>{"SN-1", "SN-2", "SN-3"}));
  EXPECT_EQ(ProductSuppliers(Open("Sprovinvent"), "N0001"), (std::vector<std::string>{"PR001", "PR002"}));
  nuxtor::TNUXTORTable* fixed = Fixed("B", "N0001");
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->FieldByName("FX_EXISTENCIA")->AsCurrency(), Curr("15"));
}

TEST_F(ProductEditorsSaveTest, WithoutWarehousesTheStockRowAndItsAuditRowGoTogether) {
  SetDepartment(*modules, false);
  const std::vector<std::string> clean = CleanSave(false);
  CreateScreen();
  ASSERT_TRUE(EnterProduct(Screen(), "N0001", false));
  std::vector<nuxtor::TNUXTORTable*> written = Screen().SaveTables();
  written.push_back(&modules->SistemaFiles.FAuditoria);
  FailEveryWrite(false, written);
  EXPECT_EQ(SeenByAnotherProcess(folder), clean);
  nuxtor::TNUXTORTable& stock = Open("SinvDep" + Settings().PREFIJOINV);
  ASSERT_TRUE(stock.FindKey({nuxtor::Variant(4), nuxtor::Variant("N0001"), nuxtor::Variant(-1), nuxtor::Variant(""),
                             nuxtor::Variant(0)}));
  EXPECT_EQ(stock.FieldByName("FT_EXISTENCIA")->AsCurrency(), Curr("7"));
  std::vector<std::string> audit;
  nuxtor::TNUXTORTable& rows = Open("qzAuditDepositos");
  for (rows.First(); !rows.Eof(); rows.Next())
    audit.push_back(rows.FieldByName("FAU_MODULO")->AsString() + " " + rows.FieldByName("FAU_LINEA")->AsString() + " " +
                    rows.FieldByName("FAU_VALORDEPOSITO")->AsString());
  EXPECT_EQ(audit, std::vector<std::string>{"KelvoExistenciasForm.SaveData 853 -1"});
}

// A child killed at every step of the save's commit leaves the product with
// its totals, stock rows, serials and links all there or none of them.
TEST_F(ProductEditorsSaveTest, AChildKilledAtEveryCommitStepLeavesAllOrNothing) {
  namespace fs = std::filesystem;
  SetDepartment(*modules, true);
  for (auto& table : tables) table->Close();
  tables.clear();
  modules.reset();
  const std::string pristine = dir.File("pristine");
  fs::copy(folder, pristine, fs::copy_options::recursive);
  const auto restore = [&] {
    fs::remove_all(folder);
    fs::copy(pristine, folder, fs::copy_options::recursive);
  };
  kelvo_test::ScenarioServer children("save_with_editors_killed_at");
  const auto run_child = [&](int32_t at) { return children.Run({folder, std::to_string(at), "1"}); };
  // Read as InventarioFileTest reads its loop: by this process, which holds
  // nothing open between the children, so each read opens (and recovers)
  // the tables afresh as a second process would, without the start and the
  // end (the leak check) of a process per step.
  const auto snapshot = [&] {
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    std::vector<std::string> rows = ProductTables(*modules);
    modules.reset();
    return rows;
  };
  EXPECT_GE(kelvo_test::ExpectAllOrNothingAtEveryCommitStep<std::vector<std::string>>(restore, run_child, snapshot),
            6);
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
}

// A department kept by lot (MED) as another station created it.
void AddLotDepartment(TKelvoDataModules& modules) {
  nuxtor::TNUXTORTable departments;
  const TKelvoSettings& s = Settings();
  modules.SistemaFiles.Openfiles(departments, "Scategoria" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  departments.Append();
  departments.FieldByName("FD_CODIGO")->SetAsString("MED");
  departments.FieldByName("FD_DESCRIPCION")->SetAsString("Medicinas");
  departments.FieldByName("FD_STATUS")->SetAsBoolean(true);
  departments.FieldByName("FD_MANEJOINVENTARIO")->SetAsInteger(1);
  departments.Post();
  departments.Close();
}

// The lot window (tool 9) with lots typed: each cost, Tab, margin 30 %,
// Tab, the lot's number and Alt+I; Esc closes. False when it did not open.
bool EnterLots(TInventarioFile& screen, const std::vector<std::pair<const char*, const char*>>& lots) {
  bool done = false;
  WhenModal<TKelvoCostosLoteForm>(&screen, [&](TKelvoCostosLoteForm& form) {
    EXPECT_EQ(QApplication::focusWidget(), form.Field(TLotField::Costo)) << "the cost is typed first";
    for (const auto& [lote, cost] : lots) {
      TKelvoNumberEdit* edit = form.Field(TLotField::Costo);
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, cost);
      QTest::keyClick(edit, Qt::Key_Tab);
      if (QApplication::focusWidget() == form.EditVencimiento) QTest::keyClick(form.EditVencimiento, Qt::Key_Tab);
      auto* margin = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      if (margin == nullptr) break;  // Tab did not reach the margin: no lots, the test fails
      margin->selectAll();
      QTest::keyClicks(margin, "30%");
      QTest::keyClick(margin, Qt::Key_Tab);
      form.EditLote->setFocus();
      QTest::keyClicks(form.EditLote, lote);
      form.B_Incluir->click();
    }
    done = form.Model().Lots().size() == lots.size();
    QTest::keyClick(form.EditLote, Qt::Key_Escape);
    if (form.isVisible()) form.done(mrOk);
  });
  return ClickTool(screen, 9) && done;
}

// FL_LOTE, cost, price and whether the margin is a percentage, per row.
std::vector<std::string> StoredLots(nuxtor::TNUXTORTable& lots, const std::string& code) {
  std::vector<std::string> rows;
  for (lots.First(); !lots.Eof(); lots.Next()) {
    if (lots.FieldByName("FL_CODIGO")->AsString() != code) continue;
    rows.push_back(lots.FieldByName("FL_LOTE")->AsString() + " " + lots.FieldByName("FL_COSTO")->AsCurrency().ToFixedString(2) +
                   " " + lots.FieldByName("FL_PRECIO")->AsCurrency().ToFixedString(2) +
                   (lots.FieldByName("FL_PORCENTUTILIDAD")->AsBoolean() ? " %" : ""));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST_F(ProductEditorsSaveTest, LotsTypedInTheLotWindowAreWrittenOnceWithTheSave) {
  AddLotDepartment(*modules);
  CreateScreen();
  TInventarioFile& screen = Screen();
  ASSERT_TRUE(ClickTool(screen, 5));
  auto* edit_code = screen.findChild<QLineEdit*>("EditCodigo");
  auto* edit_name = screen.findChild<QLineEdit*>("EditDescripcion");
  auto* department = qobject_cast<TKelvoLookupCombo*>(screen.findChild<QWidget*>("EditCategoria"));
  ASSERT_TRUE(edit_code != nullptr && edit_name != nullptr && department != nullptr);
  edit_code->setFocus();
  QTest::keyClicks(edit_code, "L0001");
  QTest::keyClick(edit_code, Qt::Key_Return);
  QTest::keyClicks(edit_name, "Jarabe 120 ml");
  QTest::keyClick(edit_name, Qt::Key_Return);
  ASSERT_TRUE(department->SetValue("MED"));
  department->CloseUp(true);
  // 7.00 and 14.00 at 30 % with the fixture's 9 % VAT: 10.00 + 0.90, 20.00 + 1.80.
  ASSERT_TRUE(EnterLots(screen, {{"A", "7"}, {"B", "14"}}));
  std::vector<nuxtor::TNUXTORTable*> written = screen.SaveTables();
  int writes = 0, fail_at = 0;
  for (nuxtor::TNUXTORTable* table : written)
    table->BeforePost = [&](nuxtor::TDataSet&) {
      if (++writes == fail_at) throw std::runtime_error("fallo simulado");
    };
  nuxtor::TNUXTORTable& lots = Open("Sinvlote" + Settings().PREFIJOINV);
  // A failing write rolls the lots back with the product; saving again
  // writes each lot once.
  for (fail_at = 1;; ++fail_at) {
    SCOPED_TRACE("write " + std::to_string(fail_at));
    writes = 0;
    errors.clear();
    Click(8);
    if (errors.empty()) break;
    ASSERT_EQ(errors, std::vector<std::string>{"fallo simulado"});
    lots.Refresh();
    ASSERT_TRUE(StoredLots(lots, "L0001").empty());
    ASSERT_LT(fail_at, 40);
  }
  for (nuxtor::TNUXTORTable* table : written) table->BeforePost = nullptr;
  lots.Refresh();
  EXPECT_EQ(StoredLots(lots, "L0001"), (std::vector<std::string>{"A 7.00 10.90 %", "B 14.00 21.80 %"}));
  // Shown again and saved again: still one row per lot.
  Choose("L0001");
  ASSERT_EQ(screen.Operacion, 2);
  EXPECT_EQ(screen.Editors.Lotes->Count(), 2);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  lots.Refresh();
  EXPECT_EQ(StoredLots(lots, "L0001"), (std::vector<std::string>{"A 7.00 10.90 %", "B 14.00 21.80 %"}));
}

}  // namespace
