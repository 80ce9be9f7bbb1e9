// The item memo and the serial dialog of a line, offscreen, over the serial
// and product tables of a copied demo company.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/framework/trans_seriales_form.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

// Counts the progress panel's showings.
class TCountingSerialesForm : public TKelvoTransSerialesForm {
 public:
  using TKelvoTransSerialesForm::TKelvoTransSerialesForm;
  int Progress = 0;
  void ActiveProgressBar(int maximum) override {
    ++Progress;
    TKelvoTransSerialesForm::ActiveProgressBar(maximum);
  }
};

class ItemDialogsTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    modules->InventarioFiles.InventarioOpenFiles();
  }
  void TearDown() override {
    modules->InventarioFiles.InventarioCloseFiles();
    PostingTest::TearDown();
  }
  void AddSerial(const std::string& code, const std::string& serial, int kind = 2, int32_t warehouse = 0) {
    nuxtor::TNUXTORTable& s = modules->InventarioFiles.FS_SERIALES;
    s.Append();
    posting::TRowWriter w{s};
    w.I("FS_TIPO", kind);
    w.S("FS_SERIAL", serial);
    w.S("FS_CODIGOP", code);
    w.B("FS_VISIBLE", true);
    w.I("FS_DEPOSITO", warehouse);
    s.Post();
  }
  static std::vector<std::string> Available(const TKelvoTransSerialesForm& form) {
    std::vector<std::string> serials;
    for (int i = 0; i < form.ListSeriales->count(); ++i) serials.push_back(form.ListSeriales->item(i)->text().toStdString());
    return serials;
  }
  std::unique_ptr<TCountingSerialesForm> Dialog(TOpInventario kind, int max) {
    auto form = std::make_unique<TCountingSerialesForm>(modules->InventarioFiles.FS_SERIALES);
    form->MainOperacion = kind;
    form->MaxNewAllow = max;
    form->ActualCode = form->Producto = "P0001";
    return form;
  }
  static std::vector<std::string> Assigned(const TKelvoTransSerialesForm& form) {
    std::vector<std::string> serials;
    for (int i = 0; i < form.ListAsignados->count(); ++i) serials.push_back(form.ListAsignados->item(i)->text().toStdString());
    return serials;
  }
};

TEST_F(ItemDialogsTest, SerialsAreLimitedUniqueWithoutCaseAndNewForGoodsIn) {
  AddSerial("P0001", "EN-STOCK");
  auto invoice = Dialog(_Ventas, 3);
  for (const char* serial : {"AB1", "ab1", "EN-STOCK", "X2", "X3"}) invoice->IncluirOtros(serial);
  EXPECT_EQ(Assigned(*invoice), (std::vector<std::string>{"AB1", "EN-STOCK", "X2"}));  // "ab1" twin, then full
  EXPECT_TRUE(invoice->SerialesAsignados->text().startsWith("Seriales Asignados 3 de 3"));
  EXPECT_TRUE(prompts.empty());

  // A serial the product holds in stock is listed once the dialog shows:
  // goods coming in cannot bring it again.
  auto purchase = Dialog(_Compras, 5);
  purchase->show();
  purchase->IncluirOtros("EN-STOCK");
  purchase->IncluirOtros("NUEVO-1");
  EXPECT_EQ(Assigned(*purchase), (std::vector<std::string>{"NUEVO-1"}));

  // Another line of the product already uses it: message 51.
  std::vector<TNodosSeriales> document(1);
  document[0].ProductoOrigen = "P0001";
  document[0].RandomTrans = 9;
  document[0].Data.Code = "USADO";
  auto line = Dialog(_Ventas, 5);
  line->SourceList = &document;
  line->OnLoadSeriales = 4;
  line->IncluirOtros("usado");
  EXPECT_TRUE(Assigned(*line).empty());
  EXPECT_EQ(prompts, std::vector<std::string>{KelvoMessageString()[51].substr(1)});
  line->OnLoadSeriales = 9;  // its own serials are not used elsewhere
  line->IncluirOtros("usado");
  EXPECT_EQ(Assigned(*line), std::vector<std::string>{"usado"});
}

TEST_F(ItemDialogsTest, ShowingListsTheStockAndDroppingMoreThanTwentyShowsProgress) {
  for (int i = 0; i < 25; ++i) AddSerial("P0001", "S" + std::to_string(100 + i));
  AddSerial("P0002", "OTRO");
  AddSerial("P0001", "VENDIDO", 9);
  auto form = Dialog(_Ventas, 30);
  form->show();
  EXPECT_EQ(form->ListSeriales->count(), 25);
  EXPECT_EQ(form->ListSeriales->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_FALSE(form->B_Prefijo->isVisible());
  EXPECT_FALSE(form->LoadSeriales);
  for (int i = 0; i < 20; ++i) form->ListSeriales->item(i)->setSelected(true);
  form->ListAsignadosDragDrop();
  EXPECT_EQ(form->Progress, 0);
  EXPECT_EQ(form->ListAsignados->count(), 20);
  EXPECT_TRUE(form->ListSeriales->selectedItems().isEmpty());
  for (int i = 0; i < 25; ++i) form->ListSeriales->item(i)->setSelected(true);
  form->ListAsignadosDragDrop();  // 21 or more: the panel; the 20 already there are refused
  EXPECT_EQ(form->Progress, 1);
  EXPECT_FALSE(form->PanelProgress->isVisible());
  EXPECT_EQ(form->ListAsignados->count(), 25);
  // Enter in the available list takes the selected serial (a sale takes an existing one).
  auto single = Dialog(_Ventas, 2);
  single->show();
  single->ListSeriales->setCurrentRow(3);
  QTest::keyClick(single->ListSeriales, Qt::Key_Return);
  EXPECT_EQ(Assigned(*single), std::vector<std::string>{"S103"});
}

TEST_F(ItemDialogsTest, WarehouseFilterReadOnlyAndLimitOfTheCaller) {
  AddSerial("P0001", "DEP1", 2, 1);
  AddSerial("P0001", "DEP2", 2, 2);
  AddSerial("P0001", "SINDEP", 2, 0);
  AddSerial("P0002", "OTRO", 2, 1);
  // Serials kept per warehouse: those of the line's warehouse and of none.
  auto form = Dialog(_Traslados, 5);
  form->SourceFilterDeposito = "1";
  form->show();
  EXPECT_EQ(Available(*form), (std::vector<std::string>{"DEP1", "SINDEP"}));
  // The one dialog of a window lists anew at every showing.
  form->hide();
  form->SourceFilterDeposito.clear();
  form->Producto = "P0002";
  form->show();
  EXPECT_EQ(Available(*form), std::vector<std::string>{"OTRO"});

  // Read-only: nothing typed, taken or dropped, and no prefix.
  auto look = Dialog(_Compras, 5);
  look->_ReadOnly = true;
  look->show();
  EXPECT_FALSE(look->B_Prefijo->isVisible());
  look->EditBuscar->setFocus();
  look->EditBuscar->setText("NUEVO-9");
  QTest::keyClick(look->EditBuscar, Qt::Key_Return);
  look->ListSeriales->setCurrentRow(0);
  QTest::keyClick(look->ListSeriales, Qt::Key_Return);
  EXPECT_TRUE(Assigned(*look).empty());

  // A limit on the serials listed refuses a typed one with its message.
  Settings().NameExistencia = "Existencia:";
  auto limited = Dialog(_Compras, 5);
  limited->MaxSerialesAllow = 3;  // the three in stock of P0001
  limited->show();
  limited->EditBuscar->setText("NUEVO-9");
  QTest::keyClick(limited->EditBuscar, Qt::Key_Return);
  EXPECT_TRUE(Assigned(*limited).empty());
  EXPECT_EQ(prompts, std::vector<std::string>{"Los seriales existentes superan la Existencia disponible."});
  limited->MaxSerialesAllow = 2147483647;  // what a document passes
  QTest::keyClick(limited->EditBuscar, Qt::Key_Return);
  EXPECT_EQ(Assigned(*limited), std::vector<std::string>{"NUEVO-9"});
}

// Typed in the search edit: a serial the product holds in stock is taken;
// one it does not hold (never bought, or sold already) only when the
// document allows new serials.
TEST_F(ItemDialogsTest, ATypedSerialNotInStockNeedsNewSerialsAllowed) {
  AddSerial("P0001", "EN-STOCK");
  AddSerial("P0001", "VENDIDO", 9);
  auto invoice = Dialog(_Ventas, 3);
  invoice->_NoAllowNewSerial = true;
  invoice->show();
  for (const char* typed : {"FANTASMA", "VENDIDO", "en-stock"}) {
    invoice->EditBuscar->setText(typed);
    QTest::keyClick(invoice->EditBuscar, Qt::Key_Return);
    EXPECT_TRUE(invoice->EditBuscar->text().isEmpty()) << typed;
  }
  ASSERT_EQ(invoice->Asignados.size(), 1u);
  EXPECT_EQ(invoice->Asignados[0].Code, "EN-STOCK");
  // A return brings back a serial that left: new serials allowed.
  auto sales_return = Dialog(_DevVentas, 3);
  sales_return->show();
  sales_return->EditBuscar->setText("VENDIDO");
  QTest::keyClick(sales_return->EditBuscar, Qt::Key_Return);
  EXPECT_EQ(Assigned(*sales_return), std::vector<std::string>{"VENDIDO"});
  EXPECT_TRUE(prompts.empty());
}

TEST_F(ItemDialogsTest, OriginalSerialsStayUnlessAllowed) {
  auto form = Dialog(_Ventas, 5);
  form->show();
  form->IncluirOtros("ORIG");
  form->Asignados[0].NoDelete = true;
  form->IncluirOtros("B");
  form->IncluirOtros("C");
  form->ListAsignados->setCurrentRow(0);
  form->B_BorrarClick();
  EXPECT_EQ(prompts, std::vector<std::string>{"Los seriales originales de la transaccion no pueden ser reemplazados."});
  form->ListAsignados->setCurrentRow(2);
  form->B_BorrarClick();  // the last one: the previous is selected
  EXPECT_EQ(Assigned(*form), (std::vector<std::string>{"ORIG", "B"}));
  EXPECT_EQ(form->ListAsignados->currentRow(), 1);
  form->AllowDeleteSeriales = true;
  form->ListAsignados->setCurrentRow(0);
  form->B_BorrarClick();
  EXPECT_EQ(Assigned(*form), std::vector<std::string>{"B"});
  EXPECT_EQ(form->ListAsignados->currentRow(), 0);
}

TEST_F(ItemDialogsTest, MemoImportsTheStoredDescriptionByLines) {
  EXPECT_EQ(DetalleLines("A\r\n\r\nB"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(DetalleLines(" x \n   \ny"), (std::vector<std::string>{" x ", "y"}));
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0002")}));
  products.Edit();
  products.FieldByName("FI_DESCRIPCIONDETALLADA")->SetAsString("A\r\n\r\nB");
  products.Post();
  ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0003")}));
  products.Edit();
  products.FieldByName("FI_DESCRIPCIONDETALLADA")->SetAsString(std::string(40000, 'z'));
  products.Post();
  products.First();
  TKelvoMemoDetalle memo(products);
  memo.SourceCode = "P0002";
  memo.B_Detalle030->setVisible(true);
  memo.show();
  EXPECT_TRUE(memo.B_Detalle030->isEnabled());  // only while the memo is empty
  EXPECT_EQ(memo.B_Aceptar001->width(), 130);
  QTest::mouseClick(memo.B_Detalle030, Qt::LeftButton);
  EXPECT_EQ(memo.Lineas(), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(memo.B_Detalle030->isEnabled());
  EXPECT_EQ(products.FieldByName("FI_CODIGO")->AsString(), "P0001");  // the table kept its place
  memo.SourceCode = "P0003";
  memo.B_Detalle030Click();
  ASSERT_EQ(memo.Lineas().size(), 1u);
  EXPECT_EQ(memo.Lineas()[0].size(), static_cast<std::size_t>(kMaxDetalleBytes));
  memo.MenuMantener->trigger();
  EXPECT_TRUE(memo.MenuMantener->isChecked());
}

}  // namespace
