// The export and branch-reception pages by keys: the head office sends a
// transfer to branch 7 from "E&nvio de Transacciones", the branch posts it
// from "Re&cibir Transacciones", its stock in warehouse 1 up by 5; an empty
// register keeps the price page closed with the menu's message.
#include "exchange/sucursal_unit_form.h"

#include <filesystem>

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "core/data/table_state_guard.h"
#include "core/pascal_format.h"
#include "documents/posting/posting_support.h"
#include "exchange/branch_document_posting.h"
#include "exchange/exchange_text.h"
#include "core/shell/window_factory.h"
#include "tests/exchange/received_fixture.h"
#include "tests/support/fake_leaf.h"
#include "tests/exchange/two_companies.h"

namespace fs = std::filesystem;

namespace {

// Adds to the two companies what a full trip needs: a document to send at the head office and, at
// the branch, the record that ties it to that head office.
class EnvioPagesTest : public TwoCompaniesTest {
 protected:
  void SetUp() override {
    TwoCompaniesTest::SetUp();
    // The base fixture answers mrOk; the confirmation before posting is a yes or no question and
    // needs mrYes to go on.
    answer = mrYes;
    // The base SetUp has already opened the head office with the old date. The new one reaches the
    // settings at the next UseHead or UseBranch, which is why the tests call one of them first.
    fecha = FormatDateTime("dd/mm/yyyy", Date());
    // The head office's transfer of 5 × P0001 from warehouse 1 to 7.
    HeadDocument(1, 1, "00000099", {{1, 7, "P0001"}}, Date());
    // Branch 7 registered with this head office.
    TRegCasaMatriz record;
    record.DepositoSucursal = "7";
    record.IdentidadMatriz = matriz;
    // The same key the base fixture stored for branch 7 in the head office's register; both ends
    // must hold the same one for the package to be accepted.
    record.ClaveSucursal = kelvo_test::BranchKeyHex();
    fs::create_directories(Data(branch) + "Sucursales/REGISTRO");
    // The result is an error text, so empty means the record was written.
    ASSERT_EQ(GrabarRegCasaMatriz(Data(branch) + "Sucursales/REGISTRO/qzMatConfig.CFG", record), "");
  }
  // Where the clerk's key goes: the focused control of the window.
  static QWidget* Focus(TqzSucursalUnitForm& form) {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus : &form;
  }
  // A button of the page shown, pressed as a clerk does: focused, then the
  // space bar.
  static void Press(TqzSucursalUnitForm& form, int tag) {
    for (QPushButton* button : form.MainPage->currentWidget()->findChildren<QPushButton*>()) {
      if (button->property("Tag").toInt() != tag) continue;
      button->setFocus();
      QTest::keyClick(button, Qt::Key_Space);
      return;
    }
    ADD_FAILURE() << "no button " << tag;
  }
  // Key presses depend on focus, and focus needs an active window, so this waits until the window
  // is active.
  static void Show(TqzSucursalUnitForm& form) {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  // Reads from the company in use, so the same call gives the head office's or the branch's stock
  // depending on the last UseHead or UseBranch.
  Currency Stock(const std::string& product, int warehouse) {
    posting::TTableOpen open(modules->SistemaFiles, modules->InventarioFiles.FT_INVDEPO, "SinvDep");
    return StockDeposito(*modules, product, warehouse);
  }

};

TEST_F(EnvioPagesTest, ATransferTravelsFromTheMenuPagesAndPostsAtTheBranch) {
  // Declared outside the block because the branch half needs the name too. The block ends the head
  // office's form before UseBranch replaces the modules it points to.
  std::string package;
  {
    UseHead();
    package = "FILEENV110" + FormateaFechaProceso() + "0007.ZIP";
    TqzSucursalUnitForm form;
    form.Modules = modules.get();
    ASSERT_EQ(form.OkLoadPagina(8), 8);
    Show(form);
    ASSERT_EQ(form.Envio.CheckSucursales->count(), 1);
    form.Envio.CheckSucursales->setFocus();
    form.Envio.CheckSucursales->setCurrentRow(0);
    // Space ticks the current row, which chooses branch 7 as the destination before the send
    // button is pressed.
    QTest::keyClick(form.Envio.CheckSucursales, Qt::Key_Space);
    Press(form, 17);
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts.back(), "Proceso concluído con éxito.");
  }
  const std::string sent = Data(head) + "Sucursales/OFICINA7/ENVIOS/" + package;
  ASSERT_TRUE(fs::exists(sent));
  Deliver(sent);

  UseBranch();
  // The demo stock need not be zero, so the result is checked as a rise of 5 over this figure.
  const Currency before = Stock("P0001", 1);
  prompts.clear();
  TqzSucursalUnitForm form;
  form.Modules = modules.get();
  // The option number is not the page index: option 12 opens page 11, from which the documents are
  // page 12 and their lines page 13.
  ASSERT_EQ(form.OkLoadPagina(12), 11);
  Show(form);
  ASSERT_EQ(form.RecepcionSucursal.ListaProcesos->topLevelItemCount(), 1);
  EXPECT_EQ(form.RecepcionSucursal.ListaProcesos->topLevelItem(0)->text(3), "Pendiente");
  Press(form, 29);
  // On failure the last message shown is printed, since it usually tells why the page did not
  // change.
  ASSERT_EQ(form.MainPage->currentIndex(), 12) << (prompts.empty() ? "" : prompts.back());
  ASSERT_EQ(form.RecepcionSucursal.ListaDocumentos->topLevelItemCount(), 1);
  // Its lines for this branch, then back.
  Press(form, 30);
  ASSERT_EQ(form.MainPage->currentIndex(), 13);
  ASSERT_EQ(form.RecepcionSucursal.ListaItems->topLevelItemCount(), 1);
  EXPECT_EQ(form.RecepcionSucursal.ListaItems->topLevelItem(0)->text(1), "5");
  // The window does not close on the received documents.
  QTest::keyClick(Focus(form), Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  Press(form, 33);
  ASSERT_EQ(form.MainPage->currentIndex(), 12);
  Press(form, 31);
  // The confirmation and the result must both be there; with fewer than two prompts the index
  // size() - 2 below would wrap round.
  ASSERT_GE(prompts.size(), 2u);
  EXPECT_EQ(prompts[prompts.size() - 2], "Procesar los documentos selccionados, confirme su selección ?");
  EXPECT_EQ(prompts.back(),
            "Proceso concluido con éxito\nDocumentos procesados: 1\nDocumentos sin líneas para esta sucursal: 0");
  // The line names warehouse 7 as its target at the head office, but the branch receives the goods
  // in its own warehouse 1.
  EXPECT_EQ(Stock("P0001", 1), before + Currency::FromInteger(5));
  EXPECT_TRUE(fs::exists(Data(branch) + "Sucursales/PROCESADOS/" + package));
  EXPECT_FALSE(fs::exists(Data(branch) + "Sucursales/RECIBOS/" + package));
}

TEST_F(EnvioPagesTest, WithoutBranchesThePricePageStaysClosed) {
  UseHead();
  fs::remove(Data(head) + "Sucursales/qzSucursales.dat");
  // Clears the files of the register by name prefix, in either spelling, so that the table can be
  // created anew.
  for (const auto& entry : fs::directory_iterator(Data(head) + "Sucursales")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("qzSucursales", 0) == 0 || name.rfind("qzsucursales", 0) == 0) fs::remove(entry.path());
  }
  nuxtor::TNUXTORTable reg;
  reg.SetSessionName("");
  reg.SetDatabaseName(Data(head) + "Sucursales/");
  reg.SetTableName("qzSucursales");
  reg.NUXTORFieldDefs().Add("FS_CODE", nuxtor::ftString, 10);
  reg.NUXTORFieldDefs().Add("FS_NOMBRE", nuxtor::ftString, 60);
  reg.IndexDefs().Add("", "FS_CODE", {nuxtor::ixPrimary, nuxtor::ixUnique});
  // The table now exists without rows. That differs from a missing register, which the window
  // reports itself.
  reg.CreateTable();
  TqzSucursalUnitForm form;
  form.Modules = modules.get();
  EXPECT_LT(form.OkLoadPagina(5), 0);
  EXPECT_TRUE(form.AvisarPagina);  // the menu says "Archivo sin información."
}

TEST_F(EnvioPagesTest, ThePricePagesPickersAskTheirBrowsers) {
  UseHead();
  TqzSucursalUnitForm form;
  form.Modules = modules.get();
  ASSERT_GE(form.OkLoadPagina(5), 0);
  Show(form);
  RegisterFakeLeaf("TKelvoInfoInventarioForm", [](const QDialog&) { return std::string("P0002"); });
  RegisterFakeLeaf("TKelvoInfoCategoriaForm", [](const QDialog&) { return std::string("GEN"); });
  RegisterFakeLeaf("TKelvoInfoProveedoresForm", [](const QDialog&) { return std::string("PR001"); });
  // The "..." beside a code field, reached as the clerk does.
  const auto pick = [](QLineEdit* edit) {
    for (QPushButton* button : edit->parentWidget()->findChildren<QPushButton*>()) {
      // Takes the first "..." that overlaps the field vertically and does not start left of it.
      // For a field at y 40 with height 20, a button starting at 61 or ending at 39 is passed
      // over.
      if (button->text() != "..." || button->pos().y() > edit->pos().y() + edit->height() ||
          button->pos().y() + button->height() < edit->pos().y() || button->pos().x() < edit->pos().x())
        continue;
      button->setFocus();
      QTest::keyClick(button, Qt::Key_Space);
      return;
    }
    ADD_FAILURE() << "no picker beside " << edit->objectName().toStdString();
  };
  pick(form.Precios.EditDesde);
  EXPECT_EQ(form.Precios.EditDesde->text(), "P0002");
  pick(form.Precios.EditHasta);
  EXPECT_EQ(form.Precios.EditHasta->text(), "P0002");
  Press(form, 13);  // "&Filtros"
  pick(form.Precios.Edit_Categorias);
  EXPECT_EQ(form.Precios.Edit_Categorias->text(), "GEN");
  pick(form.Precios.Edit_Proveedor);
  EXPECT_EQ(form.Precios.Edit_Proveedor->text(), "PR001");
  // The product list: the chosen product is added to it.
  form.Precios.RadioExportar[0]->setChecked(true);
  Press(form, 14);  // "S&elección"
  pick(form.Precios.EditProductos);
  // This picker adds to the list instead of filling a field, and the product code is read from the
  // item's user data, not from its visible text.
  ASSERT_EQ(form.Precios.ListaProductos->count(), 1);
  EXPECT_EQ(form.Precios.ListaProductos->item(0)->data(Qt::UserRole).toString(), "P0002");
  for (const char* leaf : {"TKelvoInfoInventarioForm", "TKelvoInfoCategoriaForm", "TKelvoInfoProveedoresForm"})
    UnregisterWindowClass(leaf);
}

}  // namespace
