// The head office's stock consultation on the demo company: its warehouses
// beside the stock its branches reported, the totals, a branch known only
// by its report, a service, and the page by keys.
#include "exchange/stock_consultation.h"

#include <filesystem>
#include <functional>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_folders.h"
#include "exchange/sucursal_unit_form.h"
#include "tests/core/installed_company.h"
#include "tests/support/fake_leaf.h"

namespace {

using Setter = std::function<void(nuxtor::TNUXTORTable&)>;

// Each test works on its own copy of the demo company, so edits to stock, kinds or table files
// stay out of the other tests. SetUp fixes the figures the tests rely on: 4 units of P0001 in
// warehouse 1 and 10 in warehouse 7.
class StockConsultationTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    folder = dir.File("Kelvo");
    kelvo_test::CopyInstalledCompany(true, folder);
    UseCompany(folder);
    Settings().FechaSistema = "15/03/2026";
    // Message dialogs are recorded and answered at once, so no test waits for a clerk and the
    // exact texts can be compared.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      messages.push_back(text);
      return mrOk;
    });
    // Branch 7 has its warehouse here; branch 8 is registered only.
    Append(Data(), "Sdepositos.DAT", [](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FDP_CODIGO")->SetAsInteger(7);
      t.FieldByName("FDP_DESCRIPCION")->SetAsString("Sucursal Centro");
    });
    // Both codes enter the branch register, but only 7 was given a row in Sdepositos.DAT above, so
    // 8 can reach the consultation only through a report.
    for (auto [code, name] : {std::pair{"7", "Sucursal Centro"}, std::pair{"8", "Sucursal Este"}}) {
      Append(SucursalesFolder(), "qzSucursales.DAT", [code, name](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FS_CODE")->SetAsString(code);
        t.FieldByName("FS_NOMBRE")->SetAsString(name);
      });
    }
    // P0001: 4 in the main warehouse (demo: 120), 10 in branch 7's, and a
    // hidden row that counts for nothing.
    nuxtor::TNUXTORTable stock;
    Open(stock, History(), "SinvDep.DAT");
    // The empty name selects the primary index, and the values given to FindKey must follow the
    // order of its fields.
    stock.SetIndexName("");
    // The row must be found before Edit, which changes the current row. A fatal failure in SetUp
    // also keeps the test body from running.
    ASSERT_TRUE(stock.FindKey({nuxtor::Variant(int32_t{4}), nuxtor::Variant(std::string("P0001")),
                               nuxtor::Variant(int32_t{1})}));
    stock.Edit();
    stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Currency::FromInteger(4));
    stock.Post();
    stock.Close();
    AddStock("P0001", 7, 10, true);
    // Were these 50 units counted, the local total of P0001 would be 64 instead of 14.
    AddStock("P0001", 2, 50, false);
  }
  void TearDown() override {
    // The temporary folder is a member and outlives TearDown, so the company's files still exist
    // while the engine components are released.
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }

  std::string Data() const { return ResolvePath(Settings().DATABASEPATH + Settings().DATAPATH); }
  std::string History() const { return ResolvePath(Settings().DATABASEPATH + Settings().HISTORIADATAPATH); }
  // Leaves the table open on the default session; the caller closes it. The folder may come with
  // or without its final slash, since one is added when absent.
  static void Open(nuxtor::TNUXTORTable& t, const std::string& where, const std::string& name) {
    t.SetSessionName("");
    t.SetDatabaseName(where.ends_with('/') ? where : where + "/");
    t.SetTableName(name);
    t.Open();
  }
  // Adds one row through a table of its own. The setter runs between Append and Post, so it should
  // only fill fields and leave posting and closing to this method.
  static void Append(const std::string& where, const std::string& name, const Setter& set) {
    nuxtor::TNUXTORTable t;
    Open(t, where, name);
    t.Append();
    set(t);
    t.Post();
    t.Close();
  }
  void AddStock(const std::string& product, int warehouse, int units, bool visible) {
    // Capturing by reference works because Append runs the setter before it returns.
    Append(History(), "SinvDep.DAT", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FT_TIPO")->SetAsInteger(4);
      t.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(product);
      t.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
      // The warehouse number doubles as the lot number, which gives the rows added for 7 and 2
      // different values here as well.
      t.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(warehouse);
      t.FieldByName("FT_VISIBLE")->SetAsBoolean(visible);
      t.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Currency::FromInteger(units));
    });
  }
  // Plays the part of a branch's report: one row per call, with the date the consultation later
  // shows as the last update. Units are a double so that fractions such as 5.5 can be reported.
  static void Report(const std::string& product, const std::string& branch, double units, TDateTime date) {
    Append(SucursalesFolder(), "qzExistencias.DAT", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FSUC_CODIGO")->SetAsString(product);
      t.FieldByName("FSUC_SUCURSAL")->SetAsString(branch);
      t.FieldByName("FSUC_EXISTENCIA")->SetAsFloat(units);
      t.FieldByName("FSUC_EXISTENCIADETALLADA")->SetAsFloat(0);
      t.FieldByName("FSUC_ULTIMAACTUALIZACION")->SetAsDateTime(date);
    });
  }
  // Reclassifies an existing product. The assertion returns from this method only, so after a
  // missing product the calling test would still go on.
  static void SetKind(const std::string& product, int kind) {
    nuxtor::TNUXTORTable t;
    Open(t, ResolvePath(Settings().DATABASEPATH + Settings().DATAPATH), "Sinventario.DAT");
    t.SetIndexName("");
    ASSERT_TRUE(t.FindKey({nuxtor::Variant(product)}));
    t.Edit();
    t.FieldByName("FI_CLASIFICACION")->SetAsInteger(kind);
    t.Post();
    t.Close();
  }

  kelvo_test::TempDir dir;
  std::string folder;
  std::vector<std::string> messages;
};

TEST_F(StockConsultationTest, ABranchWarehouseShowsLocalReportedAndDifference) {
  Report("P0001", "7", 7, EncodeDate(2026, 3, 10));
  const TConsultaExistencia c = GetExistenciasSucursales("P0001");
  EXPECT_EQ(c.Descripcion, "Harina de maíz 1 kg");
  // Two rows: warehouses 1 and 7. The hidden row of warehouse 2 adds none, and neither does branch
  // 8, which has reported nothing.
  ASSERT_EQ(c.Filas.size(), 2u);
  const TExistenciaNodo& matriz = c.Filas[0];
  EXPECT_EQ(matriz.Descripcion, "Almacén principal (CASA MATRIZ)");
  EXPECT_TRUE(matriz.IsLocal);
  EXPECT_EQ(matriz.ExistLocal, Currency::FromInteger(4));
  // A local row carries the system date set in SetUp, while a branch row carries the date of its
  // report.
  EXPECT_EQ(matriz.UltActualizacion, EncodeDate(2026, 3, 15));
  const TExistenciaNodo& centro = c.Filas[1];
  EXPECT_EQ(centro.Descripcion, "Sucursal Centro");
  EXPECT_FALSE(centro.IsLocal);
  EXPECT_EQ(centro.ExistLocal, Currency::FromInteger(10));
  EXPECT_EQ(centro.Existencia, Currency::FromInteger(7));
  EXPECT_EQ(centro.UltActualizacion, EncodeDate(2026, 3, 10));
  // The head office's own warehouse stays out of the reported figures.
  EXPECT_EQ(c.Totales.Local, Currency::FromInteger(14));
  EXPECT_EQ(c.Totales.Reportada, Currency::FromInteger(7));
  // 10 in the branch's warehouse less 7 reported gives 3; with the main warehouse's 4 included it
  // would be 7.
  EXPECT_EQ(c.Totales.Diferencia, Currency::FromInteger(3));
  EXPECT_TRUE(messages.empty());
}

TEST_F(StockConsultationTest, ABranchWithoutAWarehouseRowHereGetsItsOwnRow) {
  Report("P0002", "8", 5.5, EncodeDate(2026, 3, 12));
  // Reported after branch 8 yet expected before it, so the rows do not follow the order of the
  // reports. Warehouse 7 exists here, but the fixture gives it no P0002, hence the zero local
  // stock below.
  Report("P0002", "7", 3, EncodeDate(2026, 3, 11));
  const TConsultaExistencia c = GetExistenciasSucursales("P0002");
  ASSERT_EQ(c.Filas.size(), 3u);
  // Reported-only rows sort on "1" alone, ahead of the warehouses' rows.
  EXPECT_EQ(c.Filas[0].Descripcion, "Almacén principal (CASA MATRIZ)");
  EXPECT_EQ(c.Filas[1].Descripcion, "Sucursal Centro");
  EXPECT_EQ(c.Filas[2].Descripcion, "Sucursal Este");
  EXPECT_EQ(c.Filas[1].ExistLocal, Currency());
  EXPECT_EQ(c.Filas[2].ExistLocal, Currency());
  EXPECT_EQ(c.Filas[2].Existencia, Curr("5.5"));
  EXPECT_EQ(c.Totales.Local, Currency::FromInteger(80));
  EXPECT_EQ(c.Totales.Reportada, Curr("8.5"));
  // Reported is 5.5 + 3 = 8.5 and the branches have nothing here, so the difference is 0 - 8.5;
  // the 80 in the main warehouse does not offset it.
  EXPECT_EQ(c.Totales.Diferencia, Curr("-8.5"));
}

// The two empty results are told apart by their texts: a service has a message, an unknown code
// has neither message nor description.
TEST_F(StockConsultationTest, AServiceKeepsNoStockAndAnUnknownCodeShowsNothing) {
  SetKind("P0003", 1);
  const TConsultaExistencia service = GetExistenciasSucursales("P0003");
  EXPECT_EQ(service.Mensaje, "Este item no maneja existencia.");
  EXPECT_TRUE(service.Filas.empty());
  // By keys: Enter, then leaving the field, tell it once.
  {
    TqzSucursalUnitForm form;
    ASSERT_EQ(form.OkLoadPagina(7), 7);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.EditProductos->setFocus();
    QTest::keyClicks(form.EditProductos, "P0003");
    QTest::keyClick(form.EditProductos, Qt::Key_Return);
    form.EditProductos->clearFocus();
    // Return and the loss of focus could each start a consultation, so comparing the whole list
    // proves that the message came once and alone.
    EXPECT_EQ(messages, std::vector<std::string>{"Este item no maneja existencia."});
    EXPECT_EQ(form.ListaProductos->topLevelItemCount(), 0);
    // The form itself is on screen, so false means the label is hidden and not merely that its
    // window was never shown.
    EXPECT_FALSE(form.Label5->isVisible());
  }
  const TConsultaExistencia unknown = GetExistenciasSucursales("NOEXISTE");
  EXPECT_TRUE(unknown.Mensaje.empty());
  EXPECT_TRUE(unknown.Filas.empty());
  EXPECT_TRUE(unknown.Descripcion.empty());
}

TEST_F(StockConsultationTest, ThePageByKeys) {
  Report("P0001", "7", 7, EncodeDate(2026, 3, 10));
  TqzSucursalUnitForm form;
  ASSERT_EQ(form.OkLoadPagina(7), 7);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.MainPage->currentWidget()->objectName(), "TabProductos");
  EXPECT_FALSE(form.ListaProductos->isEnabled());
  form.EditProductos->setFocus();
  QTest::keyClicks(form.EditProductos, "P0001");
  // Here leaving the field with Tab starts the consultation, without Return.
  QTest::keyClick(form.EditProductos, Qt::Key_Tab);
  EXPECT_EQ(form.Label9->text(), QString::fromUtf8("Harina de maíz 1 kg"));
  ASSERT_EQ(form.ListaProductos->topLevelItemCount(), 2);
  QTreeWidgetItem* matriz = form.ListaProductos->topLevelItem(0);
  QTreeWidgetItem* centro = form.ListaProductos->topLevelItem(1);
  EXPECT_TRUE(matriz->font(0).bold());
  EXPECT_FALSE(centro->font(0).bold());
  EXPECT_EQ(matriz->text(1), "4");
  // The head office's own row leaves the reported and difference columns blank instead of showing
  // 0, in line with its exclusion from those totals.
  EXPECT_EQ(matriz->text(2), "");
  EXPECT_EQ(matriz->text(3), "");
  EXPECT_EQ(centro->text(1), "10");
  EXPECT_EQ(centro->text(2), "7");
  EXPECT_EQ(centro->text(3), "3");
  EXPECT_EQ(centro->text(4), "10/03/2026");
  EXPECT_EQ(form.Label5->text(), "14");
  EXPECT_EQ(form.Label10->text(), "7");
  EXPECT_EQ(form.Label11->text(), "3");
  // The picker (Tag 2) asks the product browser; its choice is consulted.
  EXPECT_EQ(form.B_Productos->property("Tag").toInt(), 2);
  // The fake stands in for the product browser under its class name and answers with a code, so it
  // must be registered before the click that opens it.
  RegisterFakeLeaf("TKelvoInfoInventarioForm", [](const QDialog&) { return std::string("P0002"); });
  QTest::mouseClick(form.B_Productos, Qt::LeftButton);
  // Removed at once so that later tests do not find the fake under this name.
  UnregisterWindowClass("TKelvoInfoInventarioForm");
  EXPECT_EQ(form.EditProductos->text(), "P0002");
  EXPECT_EQ(form.Label9->text(), "Arroz blanco 1 kg");
  // Nothing was reported for P0002 in this test, so only the main warehouse's row is left, with
  // the demo's 80 units.
  ASSERT_EQ(form.ListaProductos->topLevelItemCount(), 1);
  EXPECT_EQ(form.ListaProductos->topLevelItem(0)->text(1), "80");
  // "&Salir" closes the window in the consultation.
  QTest::mouseClick(form.B_SalirProductos, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

}  // namespace

namespace {

TEST_F(StockConsultationTest, WithoutTheStockTableTheWindowStaysClosed) {
  // The table is spread over several files. Removing one that does not exist is no error, so the
  // list may name an extension this table lacks.
  for (const char* extension : {".dat", ".idx", ".blb"}) std::filesystem::remove(SucursalesFolder() + "qzExistencias" + extension);
  TqzSucursalUnitForm form;
  EXPECT_EQ(form.OkLoadPagina(7), -1);
  // False here goes with a message the window has already shown itself, so the caller has nothing
  // to add.
  EXPECT_FALSE(form.AvisarPagina);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "No existe el archivo " + SucursalesFolder() + "qzExistencias.DAT.");
}

}  // namespace
