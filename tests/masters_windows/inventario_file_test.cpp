// The product screen on a copied demo company, offscreen: a product saved
// with its sub-editors' rows and running totals in one transaction (fake
// editors write real rows), the initial-stock figures, the totals changed
// by another station meanwhile (message 69), a failure at every write
// leaving every table as it was, the composite costs rebuilt when a part's
// cost changes, and the screen opened from the program's menu.
#include "masters/inventario_file.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/schema/company_installer.h"
#include "core/shell/app_exception.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/statistics_record.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/storage/data_engine.h"
#include "masters/master_services.h"
#include "masters/shipped_screens.h"
#include "tests/core/core_fixture.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace {

// Fakes of the editors still to come: each writes real rows, and none of
// its own state changes while writing.
class TFakeStock : public TStockEditor {
 public:
  bool Show(QWidget*, const TEditorContext&) override {
    shown = true;
    Figures->Existencia = Curr("15");
    Figures->TotalCostoInv = Curr("150");
    return true;
  }
  bool Shown() const override { return shown; }
  void CleanForm() override { shown = false; }
  bool ListEnabled() const override { return true; }
  void SaveData(nuxtor::TNUXTORTable& stock, const std::string& code, bool, int) override {
    if (!shown) return;  // it lists nothing
    for (int warehouse : {1, 2}) {
      stock.Append();
      stock.FieldByName("FT_TIPO")->SetAsInteger(4);
      stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
      stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
      stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
      stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(warehouse == 1 ? Curr("10") : Curr("5"));
      stock.Post();
    }
  }
  void CleanLote() override {}
  bool shown = false;
};

class TFakeSerials : public TSerialEditor {
 public:
  bool Show(QWidget*, const TEditorContext&) override { return shown = true; }
  bool Shown() const override { return shown; }
  void CleanForm() override { shown = false; }
  int Count() const override { return 3; }
  void SaveData(nuxtor::TNUXTORTable& serials, const std::string& code) override {
    for (int i = 1; i <= 3; ++i) {
      serials.Append();
      serials.FieldByName("FS_TIPO")->SetAsInteger(2);
      serials.FieldByName("FS_CODIGOP")->SetAsString(code);
      serials.FieldByName("FS_SERIAL")->SetAsString("SN-" + std::to_string(i));
      serials.FieldByName("FS_DEPOSITO")->SetAsInteger(1);
      serials.Post();
    }
  }
  void RebuildData(nuxtor::TNUXTORTable&, const std::string&) override {}
  bool shown = false;
};

class TFakeLinks : public TLinksEditor {
 public:
  bool Show(QWidget*, const TEditorContext&) override { return true; }
  bool Shown() const override { return false; }
  void CleanForm() override {}
  void SaveData(nuxtor::TNUXTORTable& links, const std::string& code, int currency) override {
    for (const char* supplier : {"PR001", "PR002"}) {
      links.Append();
      links.FieldByName("FTP_TIPO")->SetAsInteger(1);
      links.FieldByName("FTP_CODEPRODUCTO")->SetAsString(code);
      links.FieldByName("FTP_CODPROVEEDOR")->SetAsString(supplier);
      links.FieldByName("FTP_MONEDAOP")->SetAsInteger(currency);
      links.Post();
    }
  }
};

// A calculator holding a given record (the real window is modal).
class TFakeCost : public TCostEditor {
 public:
  bool Show(QWidget*, const TEditorContext&) override { return shown = true; }
  bool Shown() const override { return shown; }
  void CleanForm() override { record = RegCostos(); }
  void LoadData(const RegCostos& loaded) override { record = loaded; }
  void SaveData(RegCostos& out, double& adjusted) const override {
    out = record;
    adjusted = 0;
  }
  bool HasPage(int) const override { return false; }
  void SetMargin(int, Currency, bool) override {}
  Currency CostoPromedio() const override { return record.CostoPromedioBs; }
  Currency SinImpuesto(int) const override { return {}; }
  Currency TaxAmount(int) const override { return {}; }
  bool Exempt(int) const override { return false; }
  std::string TaxText(int) const override { return {}; }
  bool CanRecalc() const override { return true; }
  RegCostos record;
  bool shown = false;
};

// The screen with the fake editors (the calculator's in `cost`), shown.
std::unique_ptr<TInventarioFile> ScreenWithFakes(TKelvoDataModules& modules, TFakeCost** cost_editor) {
  auto window = std::make_unique<TInventarioFile>(modules);
  window->Editors.Existencias = std::make_unique<TFakeStock>();
  window->Editors.Seriales = std::make_unique<TFakeSerials>();
  window->Editors.Proveedores = std::make_unique<TFakeLinks>();
  auto cost = std::make_unique<TFakeCost>();
  cost->record.CostoPromedioBs = Curr("10");
  *cost_editor = cost.get();
  window->Editors.Costos = std::move(cost);
  window->AfterCreate();
  if (!window->NoShowForm) window->show();
  return window;
}

void ClickTool(TInventarioFile& window, int tag) {
  QToolButton* button = window.ToolButton(tag);
  ASSERT_NE(button, nullptr) << tag;
  ASSERT_TRUE(button->isEnabled()) << tag;
  QTest::mouseClick(button, Qt::LeftButton);
}

// A new product typed with Enter, its stock editor shown (15 units in two
// warehouses); "Grabar" is the caller's.
void TypeProduct(TInventarioFile& window, const std::string& code) {
  auto edit = [&](const char* name) { return window.findChild<QLineEdit*>(name); };
  ClickTool(window, 5);
  ASSERT_EQ(window.Operacion, 1);
  edit("EditCodigo")->setFocus();
  QTest::keyClicks(edit("EditCodigo"), QString::fromStdString(code));
  QTest::keyClick(edit("EditCodigo"), Qt::Key_Return);
  QTest::keyClicks(edit("EditDescripcion"), "Aceite de soya 1 L");
  QTest::keyClick(edit("EditDescripcion"), Qt::Key_Return);
  // The department chosen from its list.
  auto* department = qobject_cast<TKelvoLookupCombo*>(window.findChild<QWidget*>("EditCategoria"));
  ASSERT_NE(department, nullptr);
  ASSERT_TRUE(department->SetValue("GEN"));
  department->CloseUp(true);
  ClickTool(window, 10);
}

// A child that types a new product and saves it, killed at the step given
// in args[1] (commit_kill.h); its exit code 1 when the save failed.
KELVO_SCENARIO(save_product_killed_at) {
  ChildCompany company(args.at(0));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "masters_windows_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  Settings()._MASTERTIMEACTIVE = false;
  bool failed = false;
  SetApplicationExceptionHandler([&failed](std::exception_ptr) { failed = true; });
  TFakeCost* cost = nullptr;
  std::unique_ptr<TInventarioFile> window = ScreenWithFakes(*company.modules, &cost);
  if (window->NoShowForm) return 2;
  TypeProduct(*window, "N0001");
  SameRunEveryTime();
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)), true);
  ClickTool(*window, 8);
  window.reset();
  SetApplicationExceptionHandler(nullptr);
  return failed ? 1 : 0;
}

// A new demo company with its shipped screens, as mkempresa --demo makes it.
class InventarioFileTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    folder = dir.File("Kelvo");
    const TMasterScreens screens = ShippedMasterScreens();
    InstallCompany(folder, true, {}, &screens);
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
    UseCompany(folder);
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    SetApplicationExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const nuxtor::EAbort&) {
      } catch (const std::exception& e) {
        errors.push_back(e.what());
      }
    });
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      if (answers.empty()) return mrOk;
      const TModalResult answer = answers.front();
      answers.pop_front();
      return answer;
    });
    Settings()._MASTERTIMEACTIVE = false;
    // The demo's department handles serials.
    nuxtor::TNUXTORTable& departments = Open("Scategoria");
    ASSERT_TRUE(departments.FindKey({nuxtor::Variant("GEN")}));
    departments.Edit();
    departments.FieldByName("FD_SERIALES")->SetAsBoolean(true);
    departments.Post();
  }
  void TearDown() override {
    window.reset();
    for (auto& table : tables) table->Close();
    tables.clear();
    SetApplicationExceptionHandler(nullptr);
    ResetMasterServices();
    ResetWindowFactory();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    modules.reset();
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }

  // A second table component over a data table (another station's view).
  nuxtor::TNUXTORTable& Open(const std::string& name) {
    tables.push_back(std::make_unique<nuxtor::TNUXTORTable>());
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(*tables.back(), name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    return *tables.back();
  }

  void Create() {
    window = ScreenWithFakes(*modules, &cost_);
    ASSERT_FALSE(window->NoShowForm) << (errors.empty() ? std::string() : errors[0]);
  }
  QLineEdit* Edit(const char* name) { return window->findChild<QLineEdit*>(name); }
  void Click(int tag) { ClickTool(*window, tag); }
  void Choose(const std::string& code) {
    window->Url_Users->clear();
    window->SearchSource.clear();
    window->InsertCombo(code, code);
    window->AllowComboEdit = false;
    window->Url_Users->setCurrentIndex(0);
    window->Url_UsersChange();
  }
  // The product's running totals as stored.
  nuxtor::TNUXTORTable& Fixed(const std::string& code) {
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    EXPECT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
    return fixed;
  }
  std::string Product(const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& products = Open("Sinventario");
    if (!products.FindKey({nuxtor::Variant(code)})) return "<ninguno>";
    return products.FieldByName(field)->AsString();
  }
  // Rows of `name` whose field `key` is `code`.
  int Rows(const std::string& name, const char* key, const std::string& code) {
    int count = 0;
    for (const std::string& row : TableRows(*modules, name)) count += row.find("|" + code + "|") != std::string::npos;
    (void)key;
    return count;
  }
  void SetFixed(const std::string& code, const std::function<void(nuxtor::TNUXTORTable&)>& change) {
    nuxtor::TNUXTORTable& fixed = Fixed(code);
    fixed.Edit();
    change(fixed);
    fixed.Post();
  }
  static std::vector<uint8_t> CostBytes(const RegCostos& record) {
    const auto image = FixedCostosImage(record);
    return {image.begin(), image.end()};
  }
  // A new product typed with Enter and saved from the tool bar.
  void TypeNewProduct(const std::string& code) { TypeProduct(*window, code); }
  std::vector<std::string> Snapshot() {
    std::vector<std::string> all;
    const std::string inv = Settings().PREFIJOINV;
    for (const std::string& name : {"Sinventario" + inv, std::string("SFixed"), "SinvDep" + inv, "Sseriales" + inv,
                                    std::string("Sprovinvent")})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(name + ":" + row);
    return all;
  }

  kelvo_test::TempDir dir;
  std::string folder;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::vector<std::string> prompts;
  std::unique_ptr<TInventarioFile> window;
  TFakeCost* cost_ = nullptr;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> tables;
  std::vector<std::string> errors;
  std::deque<TModalResult> answers;
};

TEST_F(InventarioFileTest, IncludeWritesEveryRowInOneSave) {
  Create();
  // As a document window opens it: the new code comes back.
  window->setProperty("RealCodeCompra", "FI_CODIGO");
  TypeNewProduct("N0001");
  ASSERT_TRUE(window->findChild<QCheckBox*>("EditSeriales")->isChecked());
  // An editor still to come says so and changes nothing.
  Click(11);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("Opción en construcción"), std::string::npos) << prompts[0];
  prompts.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  EXPECT_EQ(Product("N0001", "FI_DESCRIPCION"), "Aceite de soya 1 L");
  EXPECT_EQ(Product("N0001", "FI_SERIALES"), "True");
  EXPECT_EQ(Rows("SinvDep", "FT_CODIGOPRODUCTO", "N0001"), 2);
  EXPECT_EQ(Rows("Sseriales", "FS_CODIGOP", "N0001"), 3);
  EXPECT_EQ(Rows("Sprovinvent", "FTP_CODEPRODUCTO", "N0001"), 2);
  nuxtor::TNUXTORTable& fixed = Fixed("N0001");
  EXPECT_EQ(fixed.FieldByName("FX_COSTOS")->AsBytes().size(), kRegCostosSize);
  EXPECT_EQ(fixed.FieldByName("FX_ESTADISTICA")->AsBytes().size(), TStatisticsRecord::kSize);
  EXPECT_EQ(fixed.FieldByName("FX_EXISTENCIA")->AsCurrency(), Curr("15"));
  EXPECT_EQ(fixed.FieldByName("FX_COSTOINICIALINV")->AsCurrency(), Curr("150"));
  EXPECT_TRUE(fixed.FieldByName("FX_VISIBLE")->AsBoolean());
  RegCostos stored = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(stored);
  EXPECT_EQ(stored.CostoPromedioBs, Curr("10"));
  EXPECT_EQ(Product("N0001", "FI_INVENTARIOINICIALCOSTO"), Curr("150").ToPlainString());
  EXPECT_EQ(window->property("NewCodeCompra").toString(), "N0001");
  // Ready for the next one, the editors emptied.
  EXPECT_EQ(window->Operacion, 1);
  EXPECT_EQ(window->Stock, TStockFigures());
}

TEST_F(InventarioFileTest, AFailureAtAnyWriteLeavesEveryTableAsItWas) {
  Create();
  const std::vector<nuxtor::TNUXTORTable*> written = window->SaveTables();
  int writes = 0, fail_at = 0;
  for (nuxtor::TNUXTORTable* table : written) {
    table->BeforePost = [&](nuxtor::TDataSet&) {
      if (++writes == fail_at) throw std::runtime_error("fallo simulado");
    };
  }
  // The clean save, counted.
  TypeNewProduct("N0001");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  const int total = writes;
  ASSERT_GE(total, 9);  // product, totals, 2 stock, 3 serials, 2 links
  for (fail_at = 1; fail_at <= total; ++fail_at) {
    SCOPED_TRACE("write " + std::to_string(fail_at));
    if (window->Operacion != 1 || Edit("EditCodigo")->text().isEmpty()) TypeNewProduct("N0002");
    const std::vector<std::string> start = Snapshot();
    writes = 0;
    errors.clear();
    Click(8);
    ASSERT_EQ(errors, std::vector<std::string>{"fallo simulado"});
    EXPECT_EQ(Snapshot(), start);
    // The window keeps its mode and what was typed.
    EXPECT_EQ(window->Operacion, 1);
    EXPECT_EQ(Edit("EditCodigo")->text(), "N0002");
    EXPECT_EQ(window->Stock.Existencia, Curr("15"));
  }
  // Saving again writes the product whole, as the clean save did.
  fail_at = 0;
  writes = 0;
  errors.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(writes, total);
  EXPECT_EQ(Rows("SinvDep", "", "N0002"), 2);
  EXPECT_EQ(Rows("Sseriales", "", "N0002"), 3);
  EXPECT_EQ(Rows("Sprovinvent", "", "N0002"), 2);
  for (nuxtor::TNUXTORTable* table : written) table->BeforePost = nullptr;
}

// A child killed at every step of the save's commit, between the tables
// written in place too, leaves the product with its totals, stock rows,
// serials and links all there or none of them.
TEST_F(InventarioFileTest, AChildKilledAtEveryStepOfTheCommitLeavesAllOrNothing) {
  namespace fs = std::filesystem;
  for (auto& table : tables) table->Close();
  tables.clear();
  modules.reset();
  const std::string pristine = dir.File("pristine");
  fs::copy(folder, pristine, fs::copy_options::recursive);
  const auto restore = [&] {
    fs::remove_all(folder);
    fs::copy(pristine, folder, fs::copy_options::recursive);
  };
  const auto run_child = [&](int32_t at) {
    kelvo_test::ScenarioProcess child("save_product_killed_at", {folder, std::to_string(at)});
    return child.Wait();
  };
  const auto snapshot = [&] {
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    std::vector<std::string> rows = Snapshot();
    modules.reset();
    return rows;
  };
  EXPECT_GE(kelvo_test::ExpectAllOrNothingAtEveryCommitStep<std::vector<std::string>>(restore, run_child, snapshot),
            6);
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
}

TEST_F(InventarioFileTest, ModifyKeepsDetailUnitsAndWritesTheInitialCost) {
  // P0001: capacity 12, 10 units at average 24.00, 6 detail units.
  {
    nuxtor::TNUXTORTable& products = Open("Sinventario");
    ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0001")}));
    products.Edit();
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
    EXPECT_EQ(fixed.FieldByName("FX_COSTOINICIALINV")->AsCurrency(), Curr("252"));
    EXPECT_EQ(fixed.FieldByName("FX_EXISTENCIADETALLADA")->AsCurrency(), Curr("6"));
    EXPECT_EQ(fixed.FieldByName("FX_EXISTENCIAINICIAL")->AsCurrency(), Curr("10"));
  }
  EXPECT_EQ(Product("P0001", "FI_INVENTARIOINICIALCOSTO"), "240");
  EXPECT_EQ(Product("P0001", "FI_DESCRIPCION"), "Harina de maíz precocida 1 kg");
  // Once a document moved the product its initial figures stay.
  SetFixed("P0001", [](nuxtor::TNUXTORTable& fixed) {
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
    if (costs_only) other[100] ^= 0x5a;
    SetFixed("P0001", [&](nuxtor::TNUXTORTable& fixed) {
      if (costs_only) {
        fixed.FieldByName("FX_COSTOS")->SetAsBytes(other);
      } else {
        fixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(Curr("7"));
      }
    });
    prompts.clear();
    const std::string name = costs_only ? "Harina B" : "Harina A";
    Edit("EditDescripcion")->setText(QString::fromStdString(name));
    Click(8);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(prompts, std::vector<std::string>{message69});
    EXPECT_EQ(Product("P0001", "FI_DESCRIPCION"), name);
    nuxtor::TNUXTORTable& fixed = Fixed("P0001");
    EXPECT_EQ(fixed.FieldByName("FX_COSTOS")->AsBytes(), other);
    EXPECT_EQ(fixed.FieldByName("FX_EXISTENCIA")->AsCurrency(), Curr("120"));  // Σ SinvDep
    window.reset();
  }
}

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
  modules->SistemaFiles.SistemaOpenFiles();
  inv.InventarioOpenFiles();
  TProductStore store({&modules->SistemaFiles.FX_FIXED, &inv.FT_INVDEPO, &inv.FS_SERIALES, &inv.FC_COMPUESTOS});
  auto stored = [&] {
    RegCostos record = CostosFromImage(Fixed("P0002").FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    return record;
  };
  store.UpdateCostosCompuesto("P0001", Curr("13"), RecalcCompositePrices);
  RegCostos c = stored();
  EXPECT_EQ(c.CostoPromedioBs, Curr("75"));
  EXPECT_EQ(c.CostoAnteriorBs, Curr("69"));
  EXPECT_EQ(c.Precios[0].SinImpuesto, Curr("107.76"));
  EXPECT_EQ(c.Precios[0].MtoImpuesto1, Curr("17.24"));
  EXPECT_EQ(c.Precios[0].TotalPrecio, Curr("125"));
  parts.Refresh();
  parts.First();
  EXPECT_EQ(parts.FieldByName("FC_LASTCOSTO")->AsCurrency(), Curr("13"));
  // An equal cost changes nothing.
  const std::vector<uint8_t> before = Fixed("P0002").FieldByName("FX_COSTOS")->AsBytes();
  store.UpdateCostosCompuesto("P0001", Curr("13"), RecalcCompositePrices);
  EXPECT_EQ(Fixed("P0002").FieldByName("FX_COSTOS")->AsBytes(), before);
  // A second row of the part (quantity 1, at 10.00): its own move.
  add_part("1");
  store.UpdateCostosCompuesto("P0001", Curr("13"), RecalcCompositePrices);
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
  EXPECT_EQ(stored().CostoPromedioBs, Curr("78"));
}

TEST_F(InventarioFileTest, OpensFromTheMenu) {
  RegisterInventarioFile(*modules);
  TMenuDataModule menus;
  TMenuPrincipal main_window(menus);
  main_window.InitMenu();
  main_window.ShowMenusWithoutUsers(Settings().TipoSucursal);
  bool shown = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* screen = qobject_cast<TInventarioFile*>(QApplication::activeModalWidget());
    if (screen == nullptr) return;
    poll.stop();
    shown = true;
    EXPECT_EQ(screen->windowTitle().toStdString().rfind("Archivo de Productos", 0), 0u);
    if (const char* path = std::getenv("KELVO_SCREENSHOT")) screen->grab().save(path);
    screen->close();
  });
  poll.start();
  main_window.Item("Menu_Inventario")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(errors.empty()) << errors[0];
}

}  // namespace

namespace {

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
  EXPECT_EQ(window->Operacion, 2);
  EXPECT_EQ(Product("P0001", "FI_CATEGORIA"), "GEN");
  // The stock of a service: message 14.
  prompts.clear();
  Click(10);
  EXPECT_EQ(prompts, std::vector<std::string>{"Los Productos compuestos y Servicios no manejan existencias."});
}

}  // namespace

namespace {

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
  EXPECT_EQ(Edit("EditCodigo")->text(), "");
  Edit("EditCodigo")->setText("7591234500017");
  Click(8);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1], prompts[0]);
  EXPECT_EQ(Product("7591234500017", "FI_CODIGO"), "<ninguno>");
  EXPECT_EQ(Rows("SinvDep", "", "7591234500017"), 0);
}

}  // namespace
