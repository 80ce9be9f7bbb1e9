// The lot list's columns and the look-ups' stock columns: the texts by
// rule, then the transfer window's product look-up and entry row driven as
// the clerk does.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>

#include "core/pascal_format.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/lot_list_rules.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

TEST(LotListRules, TheFirstEntrySaysWhetherThereIsAnythingToChoose) {
  EXPECT_EQ(TLotListRules::PrimeraEntrada(1), "**** Opción no disponible.Elabore nueva selección ***");
  EXPECT_EQ(TLotListRules::PrimeraEntrada(3), "**** Elaborar nueva selección ***");
  const std::vector<TLotColumn> only = TLotListRules::Columnas(nullptr, 1, 400, {});
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].Text, "**** Opción no disponible.Elabore nueva selección ***");
}

TEST(LotListRules, ColumnsOfALotAndOfAnotherEntry) {
  RegItemCombo lot;
  lot._Source = 1;
  lot.NLote = "L7";
  lot.Descripcion = "Caja";
  lot.Costo = Curr("2.5");
  lot.Precio = Curr("10");
  lot.Iva1 = Curr("1.6");
  lot.Existencia = Curr("12");
  TLotListContext context;
  context.Kind = _Ventas;
  context.ShowExistencia = true;
  auto texts = [](const std::vector<TLotColumn>& columns) {
    std::vector<std::string> out;
    for (const TLotColumn& c : columns) out.push_back(c.Text);
    return out;
  };
  auto money = [](const char* amount) {
    std::string text = Format("%15.*M", {2, Curr(amount)});
    return text.substr(text.find_first_not_of(' '));
  };
  std::vector<TLotColumn> columns = TLotListRules::Columnas(&lot, 3, 1000, context);
  EXPECT_EQ(texts(columns), (std::vector<std::string>{"Lote : L7", money("10"), "12", "Caja"}));
  // 40 %, 25 %, 20 % and the rest (15 %).
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[0].Width, 400);
  EXPECT_EQ(columns[1].Left, 400);
  EXPECT_EQ(columns[1].Width, 250);
  EXPECT_EQ(columns[2].Width, 200);
  EXPECT_EQ(columns[3].Left, 850);
  EXPECT_EQ(columns[3].Width, 150);
  // Prices with taxes; a purchase shows the cost; no stock column: the rest 35 %.
  context.DisplayIVAGrid = true;
  context.Impuesto1 = true;
  EXPECT_EQ(texts(TLotListRules::Columnas(&lot, 3, 1000, context))[1], money("11.6"));
  context.ExcentoImpuestos = true;
  EXPECT_EQ(texts(TLotListRules::Columnas(&lot, 3, 1000, context))[1], money("10"));
  context.Kind = _Compras;
  context.ShowExistencia = false;
  columns = TLotListRules::Columnas(&lot, 3, 1000, context);
  EXPECT_EQ(texts(columns), (std::vector<std::string>{"Lote : L7", money("2.5"), "Caja"}));
  EXPECT_EQ(columns[2].Width, 350);
  // A size or warehouse entry: 50 %, 20 % and the rest.
  RegItemCombo size;
  size._Source = 2;
  size.NLote = "XL";
  size.Descripcion = "Azul";
  size.Existencia = Curr("1.5");
  size._ShowDecimal = true;
  context.ShowExistencia = true;
  columns = TLotListRules::Columnas(&size, 3, 1000, context);
  EXPECT_EQ(texts(columns), (std::vector<std::string>{"XL", "1.50", "Azul"}));
  EXPECT_EQ(columns[2].Width, 300);
}

TEST(LotListRules, StockColumnsOfTheLookUps) {
  struct TCase {
    int Clasificacion;
    bool Depositos;
    const char* Warehouse;
    const char* Total;
    bool MostrarTodos;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {0, true, "3", "10", true, "3 / 10"}, {0, true, "3", "10", false, "3"}, {3, true, "10", "10", true, "10"},
      {0, false, "3", "10", true, "10"},    {1, true, "3", "10", true, ""},   {2, false, "0", "5", true, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(TLotListRules::ExistenciaProducto(c.Clasificacion, c.Depositos, 0, Curr(c.Warehouse), Curr(c.Total),
                                                c.MostrarTodos),
              c.Expected);
  }
  EXPECT_EQ(TLotListRules::ExistenciaProducto(0, true, 2, Curr("1.5"), Curr("4"), true), "1.50 / 4.00");
  EXPECT_EQ(TLotListRules::ExistenciaDeposito(true, 0, Curr("3"), Curr("10")), "3 Total : 10");
  EXPECT_EQ(TLotListRules::ExistenciaDeposito(false, 0, Curr("3"), Curr("10")), "3");
  EXPECT_EQ(TLotListRules::ExistenciaDeposito(true, 0, Curr("4"), Curr("4")), "4");
}

class LotListWindowTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    UserOptions().TrasladosItem = FlagsAt({4, 5, 26, 27, 28});  // with the stock column
    UserOptions().TrasladosItemSpecial = FlagsAt({});
    UserOptions().SpecialTrasladoItem.T_CantidadPorDefecto = 1;
  }
  // The text of the look-up's FI_EXISTDEP column for `code`.
  static std::string StockColumn(TKelvoLookupCombo* combo, const std::string& code) {
    combo->RefreshLookup();
    int column = -1;
    for (size_t i = 0; i < combo->Columns().size(); ++i)
      if (combo->Columns()[i].Field == "FI_EXISTDEP") column = static_cast<int>(i);
    EXPECT_GE(column, 0);
    for (int row = 0; row < combo->RowCount(); ++row)
      if (combo->CellText(row, 0) == code) return combo->CellText(row, column);
    ADD_FAILURE() << "no row " << code;
    return {};
  }
};

TEST_F(LotListWindowTest, TheProductLookUpShowsTheWarehousesShareOfTheTotal) {
  AddProduct("P0100", "Jabón azul", 0, "3");
  AddStockRow("P0100", 2, 0, "7");
  AddProduct("S0001", "Flete", 0);
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.Locate("FI_CODIGO", nuxtor::Variant("S0001"), {}));
  products.Edit();
  products.FieldByName("FI_CLASIFICACION")->SetAsInteger(1);  // a service
  products.Post();
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    EXPECT_EQ(StockColumn(w.EditCode, "P0100"), "3 / 10");
    EXPECT_EQ(StockColumn(w.EditCode, "S0001"), "");
    w.MostrarAllDepositos = false;
    w.ListaExistencia.reset();
    EXPECT_EQ(StockColumn(w.EditCode, "P0100"), "3");
  }));
}

TEST_F(LotListWindowTest, ADoubleClickInAnEmptyCodeRepeatsTheLastProduct) {
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    ASSERT_EQ(w.AntCode, "P0001");
    ASSERT_TRUE(w.EditCode->text().isEmpty());
    QTest::mouseDClick(w.EditCode, Qt::LeftButton);
    EXPECT_EQ(w.EditCode->text(), "P0001");
    EXPECT_EQ(w.EditDescripcion->Text(), "Harina de maíz 1 kg");
    EXPECT_EQ(QApplication::focusWidget(), w.EditCantidad);
  }));
}

TEST_F(LotListWindowTest, LeavingTheLotListWithoutAChoiceTakesTheFirstRealEntry) {
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    OpenRow(w);
    // A lot list as a lot-managed product leaves it: the new-choice entry and two lots.
    w.SelectItems.Clear();
    w.SelectItems.Add("", std::nullopt);
    for (const char* lot : {"L1", "L2"}) {
      RegItemCombo node;
      node._Source = 1;
      node.NLote = lot;
      w.SelectItems.Add(lot, node);
    }
    w.InsideCombo = true;
    for (const TPickerEntry& entry : w.SelectItems.Entries()) w.SelectDescripcion->addItem(QString::fromStdString(entry.Text));
    w.SelectDescripcion->setCurrentIndex(0);
    w.InsideCombo = false;
    w.EditDescripcion->hide();
    w.SelectDescripcion->show();
    w.SelectDescripcion->setFocus();
    w.EditCode->setFocus();  // the clerk leaves the list
    EXPECT_EQ(w.SelectDescripcion->currentIndex(), 1);
  }));
}

// The lot list's drop-down sets the mark while it shows; choosing its first
// entry drops the description look-up down (the mark set), and a text typed
// while a list is down leaves the quantity alone; typed with none down, the
// quantity follows the texts.
TEST_F(LotListWindowTest, TheDropDownMarkHoldsTheQuantityWhileAListIsDown) {
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    ASSERT_TRUE(w.EditCantidad->isEnabled());
    w.EditDescripcion->AutoDropDown = false;
    // Typed into the description with no list down: the typing searches
    // anew (the code goes) and the quantity follows the texts.
    w.EditDescripcion->setFocus();
    QTest::keyClick(w.EditDescripcion, Qt::Key_End);
    Type("x");
    EXPECT_TRUE(w.EditCode->text().isEmpty());
    EXPECT_FALSE(w.EditCantidad->isEnabled());
    w.EditCode->setText("P0001");
    w.EditDescripcion->setText("Harina");
    w.EditDescripcionChange();
    EXPECT_TRUE(w.EditCantidad->isEnabled());
    // The lot list: its popup sets the mark and closing it clears it.
    w.SelectItems.Clear();
    w.SelectItems.Add("", std::nullopt);
    RegItemCombo node;
    node._Source = 1;
    node.NLote = "L1";
    w.SelectItems.Add("L1", node);
    w.InsideCombo = true;
    for (const TPickerEntry& entry : w.SelectItems.Entries())
      w.SelectDescripcion->addItem(QString::fromStdString(entry.Text));
    w.SelectDescripcion->setCurrentIndex(1);
    w.InsideCombo = false;
    w.EditDescripcion->hide();
    w.SelectDescripcion->show();
    w.SelectDescripcion->showPopup();
    EXPECT_TRUE(w._DropDown);
    w.SelectDescripcion->hidePopup();
    EXPECT_FALSE(w._DropDown);
    // The first entry: back to the product choice with the look-up down.
    w.SelectDescripcion->setCurrentIndex(0);
    w.SelectDescripcionCloseUp(true);
    EXPECT_TRUE(w.SelectDescripcion->isHidden());
    EXPECT_TRUE(w.EditDescripcion->PopupShown());
    EXPECT_TRUE(w._DropDown);
    EXPECT_FALSE(w.EditCantidad->isEnabled());
    w.EditCode->setText("P0001");
    w.EditDescripcion->setText("Harina");
    w.EditDescripcionChange();  // typing while down: no change
    EXPECT_FALSE(w.EditCantidad->isEnabled());
    w.EditDescripcion->PopupClose(false);
    EXPECT_FALSE(w._DropDown);
    w.EditDescripcionChange();
    EXPECT_TRUE(w.EditCantidad->isEnabled());
  }));
}

// A resize lays the list's columns out again, and an open entry row with
// them where it stands, keeping what the clerk typed; a closed row stays
// closed with the chosen line.
TEST_F(LotListWindowTest, AResizeLaysTheOpenEntryRowOutAgainKeepingItsText) {
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    OpenRow(w);
    w.EditCode->AutoDropDown = false;
    Type("P0002");
    ASSERT_EQ(w.EditCode->text(), "P0002");
    const int before = w.ItemsPanel->width();
    const int code_before = w.EditCode->width();
    const int header_before = w.TitulosHeader->sectionSize(1);
    w.resize(w.width() + 200, w.height());
    QApplication::processEvents();
    EXPECT_TRUE(w.ItemsPanel->isVisible());
    EXPECT_EQ(w.MasterItems->currentRow(), 1);  // the entry line
    EXPECT_EQ(w.EditCode->text(), "P0002");
    EXPECT_GT(w.ItemsPanel->width(), before);
    EXPECT_GT(w.TitulosHeader->sectionSize(1), header_before);
    EXPECT_EQ(w.EditCode->width(), w.TitulosHeader->sectionSize(0) - 2);
    EXPECT_GE(w.EditCode->width(), code_before);
    EXPECT_EQ(w.EditDescripcion->width(), w.TitulosHeader->sectionSize(1) - 2);
    // A closed row: the line chosen stays chosen, the row closed.
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {},
                      w.MasterItems->visualItemRect(w.MasterItems->item(0)).center());
    ASSERT_FALSE(w.ItemsPanel->isVisible());
    w.resize(w.width() - 120, w.height());
    QApplication::processEvents();
    EXPECT_FALSE(w.ItemsPanel->isVisible());
    EXPECT_EQ(w.MasterItems->currentRow(), 0);
  }));
}

}  // namespace
