// The product browser offscreen on a copy of the demo company: its detail
// menu from the product layout, a choice by class and from the product
// screen's search and the document windows' look-up, the actions on the
// row chosen, and the shared tables and areas left as they were.
#include "inquiry/leaves/info_inventario_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QListView>
#include <QMenu>
#include <QTest>

#include "core/data/module_support.h"
#include "core/shell/leaf_chooser.h"
#include "documents/framework/product_info.h"
#include "core/browser/detalle_info_form.h"
#include "inventory/editors/existencias_form.h"
#include "masters/inventario_file.h"
#include "masters/supplier_links_window.h"
#include "tests/inquiry_leaves/leaves_fixture.h"

namespace {

// Drives the product browser through the ways into it: ShowModule or an action on a leaf built
// here, ChooseFromLeaf by class name, and the search of a product screen or document window. Where
// a window opens, a callback armed beforehand picks a row or rejects it, and the blocked call then
// returns. Windows the leaf asks for through the factory are noted in requests. Much of the
// checking is on shared state, the data module's tables and the global ActiveIndex, which are put
// in a known position first and compared afterwards.
class InfoInventarioTest : public LeafTest {
 protected:
  void SetUp() override {
    LeafTest::SetUp();
    SetWindowFactorySpy([this](const TWindowRequest& request) { requests.push_back(request); });
  }
  void TearDown() override {
    SetProductInfoWindowFactory(nullptr);
    LeafTest::TearDown();
  }
  // The tags of the detail menu, in order.
  static std::vector<int> Tags(TKelvoInfoForm& leaf) {
    std::vector<int> tags;
    for (QAction* item : leaf.ToolMenu->actions()) tags.push_back(ComponentTag(item));
    return tags;
  }
  // Selects the row of `code` and presses Enter (the choice).
  static void ChooseRow(TKelvoInfoForm& browser, const std::string& code) {
    // The key's position in RecordArray[1] is also its row in the list model, which is what lets a
    // match in one select the row in the other.
    const auto& keys = browser.Rows().RecordArray[1];
    for (size_t row = 0; row < keys.size(); ++row) {
      if (keys[row][0] != code) continue;
      browser.ListItems->setFocus();
      browser.ListItems->setCurrentIndex(browser.ListItems->model()->index(static_cast<int>(row), 0));
      QTest::keyClick(browser.ListItems, Qt::Key_Return);
      return;
    }
    // An absent code must still reject the browser, or the modal call that opened it would never
    // return.
    ADD_FAILURE() << code << " is not listed";
    browser.reject();
  }
  bool Prompted(const std::string& text) const {
    return std::find(prompts.begin(), prompts.end(), text) != prompts.end();
  }
  // A browser over the products, positioned on `code`, for the actions.
  std::unique_ptr<TKelvoInfoInventarioForm> LeafOn(const std::string& code) {
    // The tables are opened in the data module, while the cursor is moved on a second component,
    // kept in products. The actions thus start from a row the shared table need not be on.
    modules->InventarioFiles.InventarioOpenFiles();
    auto leaf = std::make_unique<TKelvoInfoInventarioForm>(*modules);
    products = &Open("Sinventario" + Settings().PREFIJOINV);
    EXPECT_TRUE(products->FindKey({nuxtor::Variant(code)})) << code;
    leaf->TableSource = products;
    return leaf;
  }

  std::vector<TWindowRequest> requests;
  nuxtor::TNUXTORTable* products = nullptr;
};

TEST_F(InfoInventarioTest, TheDetailMenuFollowsTheLayoutAndTheDocumentWindowsRules) {
  // The user's layout disables the first palette button (costs).
  UserLayout("   9=1,1Costos y Precios", "   9=0,1Costos y Precios");
  {
    TKelvoInfoInventarioForm leaf(*modules);
    leaf.ShowModule(nullptr, false, "", "");
    // Tag 9, the costs button, is gone because the user's layout carries a 0 in its entry; the
    // other buttons keep their order.
    EXPECT_EQ(Tags(leaf), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 18, 19, 1500}));
    EXPECT_EQ(leaf.ToolMenu->actions()[0]->text(), "Existencia");
    EXPECT_FALSE(leaf.HideCostosInfo);
    ASSERT_NE(leaf.AllowField, nullptr);
    EXPECT_FALSE(leaf.AllowField->empty());
  }
  for (bool codigo_unico : {false, true}) {
    Settings().ActiveCodigoUnico = codigo_unico;
    TKelvoInfoInventarioForm leaf(*modules);
    // Must be set before ShowModule, which builds the menu. With it tag 9 comes back although the
    // user's layout still disables it.
    leaf.ActiveSpecialB = true;
    leaf.ShowModule(nullptr, false, "", "");
    // The first action is offered all the same, its editors hiding costs;
    // the tenth button only with associated codes on.
    const std::vector<int> expected = codigo_unico ? std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 1500}
                                                   : std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16, 19, 1500};
    EXPECT_EQ(Tags(leaf), expected) << codigo_unico;
    EXPECT_TRUE(leaf.HideCostosInfo);
  }
  EXPECT_TRUE(prompts.empty()) << prompts[0];
}

TEST_F(InfoInventarioTest, WithoutALayoutTheBrowserGoesOnWithoutDetail) {
  const TKelvoSettings& s = Settings();
  // No user layout has been written in this test, so removing the general one leaves the leaf
  // nothing to load. The menu must stay empty while the call still returns.
  std::filesystem::remove(ResolvePath(s.DATABASEPATH + s.SYSTEMPATH + "FMASTER" + s.PREFIJOINV + "01.SYS"));
  TKelvoInfoInventarioForm leaf(*modules);
  leaf.ShowModule(nullptr, false, "", "");
  EXPECT_TRUE(Prompted("El módulo de información no puede ser cargado."));
  EXPECT_TRUE(Tags(leaf).empty());
}

TEST_F(InfoInventarioTest, AChooserByClassAnswersTheProductAndLeavesTheDataModuleAsItWas) {
  RegisterInfoInventario(*modules);
  Settings().ActiveInfoString = "120000000000110000000";
  // Case 1: the areas closed before; case 2: open, the products on P0002.
  for (bool open_before : {false, true}) {
    TInventarioFiles& inventory = modules->InventarioFiles;
    if (open_before) {
      inventory.InventarioOpenFiles();
      inventory.InventarioConfigOpenFiles();
      ASSERT_TRUE(inventory.FI_INVENTARIOS.FindKey({nuxtor::Variant("P0002")}));
    }
    // A known value, so the check after the choice shows whether the leaf put the global back.
    ActiveIndex = 0;
    std::vector<std::string> titles, first_row;
    WhenModal<TKelvoInfoInventarioForm>([&](TKelvoInfoInventarioForm& browser) {
      if (!open_before) browser.grab().save(QDir(KELVO_SCREENSHOT_DIR).filePath("product_browser.png"));
      for (const TColumnSection& section : browser.Rows().Sections) titles.push_back(section.Title);
      const auto& keys = browser.Rows().RecordArray[1];
      for (size_t row = 0; row < keys.size(); ++row)
        if (keys[row][0] == "P0001")
          for (const std::string& cell : browser.Rows().RecordArray[0][row])
            first_row.push_back(QString::fromStdString(cell).trimmed().toStdString());
      // P0001 is only read; P0003 is the one chosen. ChooseRow closes the browser, so it comes
      // last, after the titles and cells are copied out.
      ChooseRow(browser, "P0003");
    });
    const TLeafChoice choice = ChooseFromLeaf(nullptr, "TKelvoInfoInventarioForm", {{"Title", "Consulta"}});
    EXPECT_TRUE(choice.Shown);
    EXPECT_EQ(choice.RecFile, "P0003");
    // The configured columns come after the product's second column.
    ASSERT_GE(titles.size(), 5u);
    // Positions 2 to 4 are compared. The size check before this is fatal because a shorter list
    // would put these iterators past its end.
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 2, titles.begin() + 5),
              (std::vector<std::string>{"Precio 1 : con I.V.A.", "%Utilidad", "Existencia"}));
    ASSERT_GE(first_row.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(first_row.begin() + 2, first_row.begin() + 5),
              (std::vector<std::string>{"1.74", "20.00%", "120"}));
    EXPECT_EQ(ActiveIndex, 0);
    // On the first pass the leaf opened the tables and must close them; on the second they were
    // open already and must stay so.
    EXPECT_EQ(inventory.FI_INVENTARIOS.Active(), open_before);
    EXPECT_EQ(inventory.FI_INVENTCONFIG.Active(), open_before);
    EXPECT_EQ(modules->BancosFiles.FM_MONEDAS.Active(), false);
    if (open_before) {
      EXPECT_EQ(inventory.FI_INVENTARIOS.FieldByName("FI_CODIGO")->AsString(), "P0002");
    }
  }
  EXPECT_TRUE(prompts.empty()) << prompts[0];
}

TEST_F(InfoInventarioTest, AnActionAfterAnIndexChangeActsOnTheSameRow) {
  RegisterInfoInventario(*modules);
  std::string index_after;
  // Neither of the two values the callback can store, so a callback that never runs fails the last
  // check.
  uint8_t active_after = 255;
  WhenModal<TKelvoInfoInventarioForm>([&](TKelvoInfoInventarioForm& browser) {
    int entry = -1;
    // rfind with position 0 matches only at the start of the caption, so the entry is found
    // wherever it stands in the menu; if several match, the last is taken.
    for (size_t i = 0; i < browser.Search().Menu.size(); ++i)
      if (browser.Search().Menu[i].Caption.rfind("Descrip", 0) == 0) entry = static_cast<int>(i);
    if (entry < 0) {
      browser.reject();
      return ADD_FAILURE() << "no description index";
    }
    browser.SelectIndexClick(entry);
    browser.SearchText("");
    const std::string index = browser.TableSource->IndexName();
    const uint8_t active = ActiveIndex;
    // "Aceite vegetal 1 l" sorts first by description.
    browser.ListItems->setCurrentIndex(browser.ListItems->model()->index(0, 0));
    QAction launcher;
    SetComponentTag(&launcher, 15);
    browser.ItemsButtonClick(&launcher);
    index_after = browser.TableSource->IndexName() == index ? "kept" : browser.TableSource->IndexName();
    active_after = ActiveIndex == active ? 1 : 0;
    browser.reject();
  });
  ChooseFromLeaf(nullptr, "TKelvoInfoInventarioForm", {});
  const auto launch = std::find_if(requests.begin(), requests.end(), [](const TWindowRequest& r) {
    return r.ClassName == "TKelvoSelectReportesInvForm";
  });
  ASSERT_NE(launch, requests.end());
  // Row 0 by description is P0003. An action that took row 0 in code order would send another
  // product, since P0001 comes before it.
  EXPECT_EQ(launch->Properties.value("ActivarProducto").toString(), "P0003");
  EXPECT_EQ(launch->Properties.value("SourceReporte").toInt(), 7);
  EXPECT_TRUE(launch->Properties.value("InsideModule").toBool());
  EXPECT_EQ(index_after, "kept");
  EXPECT_EQ(active_after, 1);
}

TEST_F(InfoInventarioTest, StockActionRules) {
  AddProduct("P0011", "Servicio de flete", [](nuxtor::TNUXTORTable& t) { t.FieldByName("FI_CLASIFICACION")->SetAsInteger(1); });
  {
    auto leaf = LeafOn("P0011");
    // Classification 1 makes P0011 a service, so the stock action must stop at the prompt; no
    // callback is armed for a window.
    leaf->ActiveSubMenu(10);
    EXPECT_TRUE(Prompted("Los Productos compuestos y Servicios no manejan existencias."));
  }
  {
    // A lot product: the lot editor is prepared for the stock window and
    // freed once it closes.
    auto leaf = LeafOn("P0006");
    std::string title;
    // Armed before the action because the stock window is modal. By the time ActiveSubMenu returns
    // that window has closed, so the lot editor must already be freed.
    CloseNextModal<TKelvoExistenciasForm>(&title);
    leaf->ActiveSubMenu(10);
    EXPECT_EQ(leaf->LastPrepared, (std::vector<std::string>{"Lotes"}));
    EXPECT_FALSE(leaf->PreparedAlive());
    EXPECT_EQ(title, "EXISTENCIAEXISTENCIAS JARABE PARA LA TOS 120 ML");
  }
  {
    // A product kept per warehouse, and no warehouse.
    nuxtor::TNUXTORTable& warehouses = Open("Sdepositos");
    while (!warehouses.IsEmpty()) {
      warehouses.First();
      warehouses.Delete();
    }
    prompts.clear();
    auto leaf = LeafOn("P0001");
    leaf->ActiveSubMenu(10);
    EXPECT_EQ(prompts, (std::vector<std::string>{"No existen Depositos  creados."}));
  }
}

TEST_F(InfoInventarioTest, TheDetailOfAProductNeverMovesTheDataModulesCursor) {
  modules->InventarioFiles.InventarioOpenFiles();
  nuxtor::TNUXTORTable& shared = modules->InventarioFiles.FI_INVENTARIOS;
  // Parks the shared cursor on P0004, so that the detail of P0001 or the look-up of an unknown
  // code would show if either moved this table.
  ASSERT_TRUE(shared.FindKey({nuxtor::Variant("P0004")}));
  TKelvoInfoInventarioForm leaf(*modules);
  leaf.ShowModule(nullptr, false, "", "");
  int shown = 0;
  WhenModal<TKelvoDetalleInfoForm>([&shown](TKelvoDetalleInfoForm& detail) {
    ++shown;
    EXPECT_EQ(detail.windowTitle().toStdString(), "Harina de maíz 1 kg");
    detail.reject();
  });
  leaf.DetalleCode = "P0001";
  leaf.ShowDetalleItem();
  EXPECT_EQ(shown, 1);
  // An unknown code shows nothing.
  leaf.DetalleCode = "NO-EXISTE";
  leaf.ShowDetalleItem();
  QApplication::processEvents();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(shared.FieldByName("FI_CODIGO")->AsString(), "P0004");
}

TEST_F(InfoInventarioTest, SupplierPurchasesListEveryRowAndLeaveTheSharedTableAlone) {
  // The two rows differ in supplier and in FTP_TIPO, so a list limited to one kind would give 1
  // instead of 2.
  for (auto [kind, supplier] : {std::pair{0, "PR001"}, std::pair{1, "PR002"}}) {
    AddRow("Sprovinvent", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FTP_TIPO")->SetAsInteger(kind);
      t.FieldByName("FTP_CODEPRODUCTO")->SetAsString("P0001");
      t.FieldByName("FTP_CODPROVEEDOR")->SetAsString(supplier);
      t.FieldByName("FTP_ULTCOSTO")->SetAsCurrency(Curr("1.10"));
    });
  }
  auto leaf = LeafOn("P0001");
  nuxtor::TNUXTORTable& shared = modules->InventarioFiles.FTP_PROVEEDOR;
  shared.Refresh();
  // Parked on the last row, so a jump to the first would not pass for a restored position. Refresh
  // comes before it to bring in the rows just added.
  shared.Last();
  const std::string index = shared.IndexName();
  const auto position = shared.RecNo();
  for (int time = 0; time < 2; ++time) {
    int rows = -1;
    WhenModal<TKelvoInfoProvInv>([&rows](TKelvoInfoProvInv& window) {
      rows = window.ActualRecordCount;
      window.reject();
    });
    leaf->ActiveSubMenu(14);
    EXPECT_EQ(rows, 2) << time;
    EXPECT_EQ(shared.IndexName(), index);
    EXPECT_FALSE(shared.Filtered());
    EXPECT_FALSE(shared.Ranged());
    EXPECT_EQ(shared.RecNo(), position);
  }
}

TEST_F(InfoInventarioTest, TheProductScreensSearchAndTheDocumentsLookUpChooseInTheLeaf) {
  RegisterInfoInventario(*modules);
  WhenModal<TKelvoInfoInventarioForm>([](TKelvoInfoInventarioForm& browser) { ChooseRow(browser, "P0003"); });
  Create([](TKelvoDataModules& m) { return std::make_unique<TInventarioFile>(m); });
  // The click blocks until the callback armed above has chosen P0003, so the edit box already
  // holds the answer on the next line.
  Click(4);
  EXPECT_EQ(Edit("EditCodigo")->text(), "P0003");
  screen.reset();

  // The document windows' product information window is the leaf's help
  // instance, over the window's private copy.
  std::unique_ptr<IProductInfoWindow> info = CreateProductInfoWindow(*modules);
  modules->InventarioFiles.InventarioOpenFiles();
  nuxtor::TNUXTORTable& copy = Open("Sinventario" + Settings().PREFIJOINV);
  ASSERT_TRUE(info->Prepare(modules->InventarioFiles.FI_INVENTARIOS, copy));
  EXPECT_TRUE(info->SearchInDetalle(10));
  for (const char* code : {"P0003", "P0005"}) {
    // WhenModal serves one window only, so each choice arms its own. The same info object is asked
    // twice, which shows that it can be used again after a choice.
    WhenModal<TKelvoInfoInventarioForm>([code](TKelvoInfoInventarioForm& browser) { ChooseRow(browser, code); });
    EXPECT_EQ(info->Choose(nullptr, "Inventario"), code);
  }
  info->Dispose();
  EXPECT_TRUE(errors.empty()) << errors[0];
}

}  // namespace
