// The department, warehouse, department-products and supplier browsers on a
// copy of the demo company (department GEN holds P0001-P0005, all kept per
// warehouse with stock in warehouse 1 only).
#include "inquiry/leaves/info_categoria_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListView>
#include <QTest>

#include "core/data/module_support.h"
#include "core/shell/leaf_chooser.h"
#include "core/statistics_record.h"
#include "masters/supplier_products_window.h"
#include "tests/inquiry_leaves/leaves_fixture.h"

namespace {

// Opens leaf windows on real tables and checks which rows they list, what they sum and which
// prompts they raise. A test that opens a window writes its rows, arms a WhenModal callback and
// only then makes the call that shows the leaf. That call blocks until the callback rejects the
// window, so arming later would hang the test. Callbacks copy what they see into locals for
// checking afterwards. LeafOn goes round the chooser and sets a leaf directly on one row of an
// open table.
class InfoCategoriaTest : public LeafTest {
 protected:
  void SetUp() override {
    LeafTest::SetUp();
    RegisterInfoInventario(*modules);
    RegisterInfoCategorias(*modules);
    modules->InventarioFiles.InventarioOpenFiles();
  }
  // The leaf keeps a plain pointer to the table and acts on the row its cursor is on. A missing
  // code records a failure but still returns the leaf.
  template <class Leaf>
  std::unique_ptr<Leaf> LeafOn(const std::string& table, const std::string& code) {
    auto leaf = std::make_unique<Leaf>(*modules);
    nuxtor::TNUXTORTable& rows = Open(table);
    EXPECT_TRUE(rows.FindKey({nuxtor::Variant(code)})) << code;
    leaf->TableSource = &rows;
    return leaf;
  }
  // A department of `count` products, each with 1.5 in its first statistic.
  void AddDepartment(const std::string& code, int count) {
    AddRow("Scategoria" + Settings().PREFIJOINV, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FD_CODIGO")->SetAsString(code);
      t.FieldByName("FD_DESCRIPCION")->SetAsString("Departamento " + code);
    });
    TStatisticsRecord statistics;
    statistics.Set(0, 0, 0, 1.5);
    const std::string blob = statistics.ToBlob();
    for (int i = 0; i < count; ++i) {
      const std::string product = code + "-" + std::to_string(i);
      // AddProduct files the product under GEN first and runs this function before posting, so the
      // department set here wins. AddDepartment("D10", 10) thus posts D10-0 to D10-9, all in D10.
      AddProduct(product, "Producto " + product, [&](nuxtor::TNUXTORTable& t) { t.FieldByName("FI_CATEGORIA")->SetAsString(code); });
      AddRow("SFixed", [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FX_TIPO")->SetAsString("B");
        t.FieldByName("FX_CODIGO")->SetAsString(product);
        t.FieldByName("FX_ESTADISTICA")->SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
      });
    }
  }
  template <class T>
  void ListNext(std::vector<std::string>& keys, std::vector<std::string>* descriptions = nullptr) {
    WhenModal<T>([&keys, descriptions](T& browser) {
      for (int row = 0; row < browser.ActualRecordCount && row < static_cast<int>(browser.Rows().RecordArray[1].size());
           ++row) {
        keys.push_back(browser.Rows().RecordArray[1][static_cast<size_t>(row)][0]);
      }
      if (descriptions != nullptr) {
        browser.TableSource->First();
        for (; !browser.TableSource->Eof(); browser.TableSource->Next())
          descriptions->push_back(browser.TableSource->FieldByName("FI_DESCRIPCION")->AsString());
      }
      browser.reject();
    });
  }
  bool Prompted(const std::string& text) const {
    return std::find(prompts.begin(), prompts.end(), text) != prompts.end();
  }
};

TEST_F(InfoCategoriaTest, DepartmentStatisticsSumItsProductsWithProgressAboveTen) {
  AddDepartment("D10", 10);
  AddDepartment("D11", 11);
  // Ten and eleven products stand on either side of the progress limit. At 1.5 each the sums are
  // 15 and 16.5, so a single skipped product would show.
  for (auto [code, count, progress] : {std::tuple{"D10", 10, false}, std::tuple{"D11", 11, true}}) {
    auto leaf = LeafOn<TKelvoInfoCategoriaForm>("Scategoria" + Settings().PREFIJOINV, code);
    leaf->LoadDataEstadistica();
    EXPECT_EQ(leaf->ProgressShown, progress) << code;
    EXPECT_DOUBLE_EQ(leaf->ViewEstadistic.Get(0, 0, 0), 1.5 * count) << code;
  }
  // A sum the user stops opens no window.
  auto leaf = LeafOn<TKelvoInfoCategoriaForm>("Scategoria" + Settings().PREFIJOINV, "D11");
  // StopSum answers true as soon as it is asked, which cuts the sum of the eleven products short.
  // The action must then return by itself, as nothing is armed to close a window.
  leaf->StopSum = [] { return true; };
  leaf->ActiveSubMenu(14);
  EXPECT_TRUE(leaf->SumStopped);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(InfoCategoriaTest, DepartmentActions) {
  AddDepartment("VAC", 0);
  {
    auto leaf = LeafOn<TKelvoInfoCategoriaForm>("Scategoria" + Settings().PREFIJOINV, "VAC");
    // VAC exists but has no products, so the action ends in a prompt instead of a window.
    leaf->ActiveSubMenu(9);
    EXPECT_EQ(prompts, (std::vector<std::string>{"Archivo sin información."}));
  }
  prompts.clear();
  auto leaf = LeafOn<TKelvoInfoCategoriaForm>("Scategoria" + Settings().PREFIJOINV, "GEN");
  leaf->ActiveSubMenu(12);
  EXPECT_EQ(prompts, (std::vector<std::string>{"Esta configuración no permite manejar Matrices"}));
  EXPECT_EQ(leaf->TitModule(12), "Descargos $");
  EXPECT_EQ(leaf->TitModule(13), "Estadistica");
}

TEST_F(InfoCategoriaTest, ASearchInTheDepartmentsProductsRunsFromItsLetterToTheNext) {
  for (auto [code, name] : {std::pair{"P0021", "Cacao en polvo"}, std::pair{"P0022", "Dulce de leche"},
                            std::pair{"P0023", "Caramelos"}}) {
    // AddProduct puts these in GEN, the department browsed. A search for "c" runs up to "d":
    // Cacao, the demo company's Café and Caramelos fall inside, in that order, and Dulce just
    // outside.
    AddProduct(code, name);
  }
  std::vector<std::string> descriptions;
  WhenModal<TKelvoInfoInventarioCategoriasForm>([&descriptions](TKelvoInfoInventarioCategoriasForm& browser) {
    browser.SearchText("c");
    // The walk goes through the table and not the drawn rows, so it ends where the search's range
    // ends. It must run before reject closes the leaf.
    for (browser.TableSource->First(); !browser.TableSource->Eof(); browser.TableSource->Next())
      descriptions.push_back(browser.TableSource->FieldByName("FI_DESCRIPCION")->AsString());
    browser.reject();
  });
  ChooseFromLeaf(nullptr, "TKelvoInfoInventarioCategoriasForm", {{"CodeCategoria", "GEN"}, {"Title", "Víveres"}});
  EXPECT_EQ(descriptions, (std::vector<std::string>{"Cacao en polvo", "Café molido 500 g", "Caramelos"}));
  // The data module's products are back as they were.
  EXPECT_FALSE(modules->InventarioFiles.FI_INVENTARIOS.Ranged());
}

TEST_F(InfoCategoriaTest, AWarehousesProductsAreThoseWithAStockRowThere) {
  const TKelvoSettings& s = Settings();
  // P0002 also in warehouse 2, with 7 units.
  AddRow(s.PREFIXHISTORICO + "SinvDep" + s.PREFIJOINV, [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FT_TIPO")->SetAsInteger(4);
    t.FieldByName("FT_CODIGOPRODUCTO")->SetAsString("P0002");
    t.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(2);
    t.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
    t.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr("7"));
  }, HistoryFolder());
  // The stock row went in through another table component, so the data module's table is refreshed
  // to see it before the leaf looks for stock.
  modules->InventarioFiles.FT_INVDEPO.Refresh();
  Settings().ActiveInfoString = "000000000000010000000";
  std::vector<std::string> listed, stock;
  WhenModal<TKelvoInfoInventarioForm>([&](TKelvoInfoInventarioForm& browser) {
    const auto& rows = browser.Rows();
    for (int row = 0; row < browser.ActualRecordCount; ++row) {
      // RecordArray[1] holds the row's key and RecordArray[0] its displayed cells. Cell 2 is the
      // one configured column turned on above, after the leaf's first two; it is trimmed to drop
      // padding.
      listed.push_back(rows.RecordArray[1][static_cast<size_t>(row)][0]);
      stock.push_back(QString::fromStdString(rows.RecordArray[0][static_cast<size_t>(row)][2]).trimmed().toStdString());
    }
    browser.reject();
  });
  auto leaf = LeafOn<TKelvoInfoDepositosForm>("Sdepositos", "2");
  leaf->ActiveSubMenu(9);
  EXPECT_EQ(listed, (std::vector<std::string>{"P0002"}));
  EXPECT_EQ(stock, (std::vector<std::string>{"7"}));
  EXPECT_EQ(leaf->LastProductCount, modules->InventarioFiles.FI_INVENTARIOS.RecordCount());
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  // The data module's table is shared, so both the filter switch and its handler must be gone, or
  // later readers would miss products.
  EXPECT_FALSE(products.Filtered());
  EXPECT_FALSE(static_cast<bool>(products.OnFilterRecord()));
  // A warehouse holding none of them: message 9.
  AddRow("Sdepositos", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FDP_DESCRIPCION")->SetAsString("Depósito vacío");
    t.FieldByName("FDP_STATUS")->SetAsBoolean(true);
  });
  nuxtor::TNUXTORTable& warehouses = Open("Sdepositos");
  // The new warehouse was posted without setting a code, so it is reached as the last row and not
  // by key. The same leaf is then pointed at it.
  warehouses.Last();
  leaf->TableSource = &warehouses;
  prompts.clear();
  leaf->ActiveSubMenu(9);
  EXPECT_EQ(prompts, (std::vector<std::string>{"Archivo sin información."}));
}

TEST_F(InfoCategoriaTest, ASuppliersProductsAreItsOwnReadOnly) {
  for (auto [supplier, product] : {std::pair{"PR001", "P0003"}, std::pair{"PR001", "P0005"}, std::pair{"PR002", "P0001"}}) {
    AddRow("Sprovinvent", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FTP_TIPO")->SetAsInteger(0);
      t.FieldByName("FTP_CODPROVEEDOR")->SetAsString(supplier);
      t.FieldByName("FTP_CODEPRODUCTO")->SetAsString(product);
    });
  }
  std::vector<std::string> listed;
  // Starts true so that the check below fails if the window never opens and the callback never
  // runs.
  bool buttons = true;
  WhenModal<TKelvoInfoProvInvProveedor>([&](TKelvoInfoProvInvProveedor& window) {
    buttons = window.BotonBorrar != nullptr || window.BotonIncluir != nullptr;
    for (int row = 0; row < window.ActualRecordCount; ++row)
      listed.push_back(window.Rows().RecordArray[1][static_cast<size_t>(row)][0]);
    window.reject();
  });
  modules->ProveedoresFiles.ProveedoresOpenFiles(false);
  auto leaf = LeafOn<TKelvoInfoProveedoresForm>("Sproveedor", "PR001");
  EXPECT_TRUE(leaf->ShowProductos());
  // Two of the three rows belong to PR001; P0001 is PR002's and must stay out.
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_FALSE(buttons) << "no \"&Borrar\" nor \"&Incluir\"";
  EXPECT_EQ(leaf->TitModule(16), "Retención Impuesto $");
  EXPECT_EQ(leaf->TitModule(17), "Estadistica");
  EXPECT_EQ(leaf->TitModule(4), "Impuestos $ ");
}

}  // namespace
