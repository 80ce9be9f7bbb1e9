// Typing products and quantities into the transfer window: the line built
// without a window (BuildLine, by table), then the window opened from
// "&Transferencias" of the main window on a copied demo company, driven
// with the keys a clerk uses (every key goes to the focused control).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/kelvo_library.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/memo_kelvo.h"
#include "core/widgets/password_form.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/line_builder.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/framework/trans_seriales_form.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

// ---- The line without a window.

TEST(LineBuilderTest, FieldsOfTheLine) {
  TProductoLinea product{.Codigo = "P0001", .Depositos = true, .Moneda = 1, .Peso = Curr("1")};
  TEntradaLinea entry;
  entry.Code = "P0001";
  entry.Descripcion = "Harina de maíz 1 kg";
  entry.Cantidad = Curr("3");
  // The average and current costs differ on purpose: the checks below find 1.2 in CostoPrecio and
  // CostoReal and 1.25 in CostoActualMonedaBs, so swapping the two would show.
  entry.CostoPromedio = Curr("1.2");
  entry.CostoActualNacional = Curr("1.25");
  entry.MtoImpuesto1Prd = Curr("16");  // the demo record: 16 % as a percentage
  entry.MtoImpuesto1Porcent = true;
  entry.Impuesto1Activo = true;
  entry.AmountDecimals = 2;
  entry.DepOrigen = 1;
  entry.DepDestino = 2;
  // Stands for the cost conversion BuildLine is handed; returning the cost unchanged keeps the tax
  // sums below free of any rate.
  auto same = [](Currency cost) { return cost; };
  struct Case {
    const char* name;
    std::function<void(TEntradaLinea&)> change;
    const char *iva1, *monto1;
  };
  // With cost 1.2 and 16 as a percentage the tax is 1.2 x 16 / 100 = 0.192, kept as 0.19 at two
  // decimals. A fixed 0.5 goes through as it is, and an exempt document or a switched-off tax
  // zeroes both the rate and the amount.
  const Case cases[] = {
      {"percentage", [](TEntradaLinea&) {}, "16", "0.19"},
      {"exempt document", [](TEntradaLinea& e) { e.ExcentoImpuestos = true; }, "0", "0"},
      {"fixed amount", [](TEntradaLinea& e) { e.MtoImpuesto1Porcent = false, e.MtoImpuesto1Prd = Curr("0.5"); },
       "0.5", "0.5"},
      {"tax switched off", [](TEntradaLinea& e) { e.Impuesto1Activo = false; }, "0", "0"},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy, so one case cannot leak into the next and the untouched
    // entry still serves the checks after the loop.
    TEntradaLinea e = entry;
    c.change(e);
    const RegItemsProducto line = BuildLine(product, e, nullptr, same, 77);
    EXPECT_EQ(line.CostoPrecio, Curr("1.2")) << c.name;
    EXPECT_EQ(line.IVA1, Curr(c.iva1)) << c.name;
    EXPECT_EQ(line.MontoImpuesto1, Curr(c.monto1)) << c.name;
  }
  RegItemsProducto line = BuildLine(product, entry, nullptr, same, 77);
  EXPECT_EQ(line.Code.str(), "P0001");
  EXPECT_EQ(line.RealCode.str(), "P0001");
  EXPECT_EQ(line.DetalleDescr.str(), "Harina de maíz 1 kg");
  // With no lot passed and no list position set on the entry, the line carries -1; 0 could be
  // taken for a position in the lot list.
  EXPECT_EQ(line.DetalleItem, -1);
  EXPECT_EQ(line.CostoReal, Curr("1.2"));
  EXPECT_EQ(line.CostoActualMonedaBs, Curr("1.25"));
  EXPECT_EQ(line.NloteMatriz.str(), "");
  EXPECT_EQ(line.RandomLote, 0);
  EXPECT_FALSE(line.NewLoteCompras);
  // The last number given to BuildLine becomes the line's key, by which serials are later tied to
  // it.
  EXPECT_EQ(line.RandomPosTran, 77);
  EXPECT_EQ(line.DepositoUpdateS, 1);
  EXPECT_EQ(line.DepositoUpdateD, 2);
  // This 1 is the value for a line built without a base; the last part of the test shows a base's
  // own value winning over it.
  EXPECT_EQ(line.CantDescarga, Curr("1"));
  EXPECT_TRUE(line.UsaDepositos);
  // A lot entry gives its cost and lot.
  RegItemCombo lot;
  lot._Source = 1;
  lot.Costo = Curr("1.35");
  lot.NLote = "L-7";
  lot.NRandomLote = 4411;
  lot.NewLote = true;
  entry.DetalleItem = 2;
  // The doubling conversion separates the two costs: CostoReal keeps the lot's 1.35 while
  // CostoPrecio gets 1.35 x 2 = 2.7, and the tax is worked out on the converted figure.
  line = BuildLine(product, entry, &lot, [](Currency cost) { return cost * 2; }, 78);
  EXPECT_EQ(line.CostoReal, Curr("1.35"));
  EXPECT_EQ(line.CostoPrecio, Curr("2.7"));
  EXPECT_EQ(line.MontoImpuesto1, Curr("0.43"));  // 2.70 x 16 % = 0.432
  EXPECT_EQ(line.NloteMatriz.str(), "L-7");
  EXPECT_EQ(line.RandomLote, 4411);
  EXPECT_TRUE(line.NewLoteCompras);
  EXPECT_EQ(line._SourceItem, 1);
  EXPECT_EQ(line.DetalleItem, 2);
  // A line being modified keeps what acceptance does not write.
  RegItemsProducto base;
  base.CantDescarga = Curr("4");
  base.UltimaFechaCorte = 0;
  base.Comision_Fija = Curr("9");
  // The optional last argument is the line being modified. BuildLine starts from it, so fields the
  // entry has no value for, such as the commission, survive the rebuild.
  line = BuildLine(product, entry, nullptr, same, 79, base);
  EXPECT_EQ(line.CantDescarga, Curr("4"));
  EXPECT_EQ(line.Comision_Fija, Curr("9"));
}

TEST(LineBuilderTest, LineKeysAreDrawnAgainWhileTaken) {
  // 5 and 9 count as taken, and 5 comes up twice: the draws run 5, 9, 5, 12 and the first free
  // one, 12, is returned.
  std::vector<int32_t> draws = {5, 9, 5, 12};
  std::size_t next = 0;
  auto draw = [&] { return draws[next++]; };
  EXPECT_EQ(NuevaClaveLinea(draw, [](int32_t k) { return k == 5 || k == 9; }), 12);
  // Four draws were used, so the search stopped at the first free key.
  EXPECT_EQ(next, 4u);
  // A source that yields nothing but taken keys must end in an exception; without a bound on the
  // attempts this call would never return.
  EXPECT_THROW(NuevaClaveLinea([] { return 3; }, [](int32_t) { return true; }), std::runtime_error);
}

// ---- The window, from the menu.

class ItemEntryTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    // The base set-up runs first so that the options below are laid over whatever it prepares.
    // Tests that need other options overwrite them before opening the window.
    TrasladosWindowTest::SetUp();
    // The demo user's transfer options, as a new user has them.
    UserOptions().TrasladosItem = FlagsAt({4, 5, 26, 27, 28});
    UserOptions().TrasladosItemSpecial = FlagsAt({4});  // accelerated entry
    // The quantity proposed for a new row; it is the 1 in the "P0001 x 1" results where no
    // quantity is typed.
    UserOptions().SpecialTrasladoItem.T_CantidadPorDefecto = 1;
  }

  // Sums up the document as "code x quantity" in line order. Entries without an Item, such as the
  // row open for the next product, are skipped, so an empty result means no product has been
  // accepted.
  static std::vector<std::string> Codes(TKelvoTrasladosForm& w) {
    std::vector<std::string> codes;
    for (const TDocumentEntry& e : w.Lines.Entries)
      if (e.Item) codes.push_back(e.Item->Code.str() + " x " + e.Item->Cantidad.ToPlainString());
    return codes;
  }
};

TEST_F(ItemEntryTest, CodeEnterQuantityEnter) {
  // Without accelerated entry, Enter in the code stops at the quantity instead of taking the line
  // at once.
  UserOptions().TrasladosItemSpecial = FlagsAt({});  // no accelerated entry
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    OpenRow(w);
    EXPECT_EQ(QApplication::focusWidget(), w.EditCode);
    Type("P0001");
    Key(Qt::Key_Return);
    EXPECT_EQ(w.EditDescripcion->Text(), "Harina de maíz 1 kg");
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    EXPECT_TRUE(w.EditCantidad->isEnabled());
    // Selecting the proposed quantity makes the typed digit replace it; otherwise the 3 would be
    // added to the text already there.
    w.EditCantidad->selectAll();
    Type("3");
    Key(Qt::Key_Return);
    EXPECT_EQ(Codes(w), std::vector<std::string>{"P0001 x 3"});
    // The label adds up quantities, not lines: one line of 3 gives 3.
    EXPECT_EQ(w.LabelItems->text(), "Items: 3");
    // 3 units at the average cost of 1.20 make 3.60; the tax is not in this figure.
    EXPECT_EQ(w.Label_Costo->text(), "3.60");
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_EQ(line.DepositoUpdateS, 1);
    EXPECT_EQ(line.DepositoUpdateD, 2);
    EXPECT_EQ(line.IVA1, Curr("16"));
    EXPECT_EQ(line.MontoImpuesto1, Curr("0.19"));
    EXPECT_EQ(line.RandomPosTran, 1000);
    // The row opens again for the next product.
    EXPECT_TRUE(w.ItemsPanel->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.EditCode);
    // The code just accepted is remembered here, which is what lets a later empty row repeat it.
    EXPECT_EQ(w.AntCode, "P0001");
  }));
}

TEST_F(ItemEntryTest, AcceleratedEntryTakesTheProposedQuantity) {
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    Type("P0002");
    Key(Qt::Key_Return);
    // One Enter per product was enough: each line was accepted with the proposed 1 and the focus
    // was back in the code for the next one.
    EXPECT_EQ(Codes(w), (std::vector<std::string>{"P0001 x 1", "P0002 x 1"}));
    EXPECT_EQ(w.LabelItems->text(), "Items: 2");
    // A space in the empty code repeats the previous product.
    Type(" ");
    // No Enter follows the space: in accelerated entry the repeat alone selects P0002 and takes
    // the line.
    EXPECT_EQ(Codes(w), (std::vector<std::string>{"P0001 x 1", "P0002 x 1", "P0002 x 1"}));
  }));
}

TEST_F(ItemEntryTest, StockShortageAsksTheSupervisor) {
  UserOptions().TrasladosItemSpecial = FlagsAt({});
  UserOptions().TrasladosItem[20] = true;  // AllowPassWord
  GrantAuthorisation();
  std::vector<std::string> supervisor;
  // Queues the supervisor's reply before the key that opens the password window. That window is
  // modal and holds up the test's own code, so the reply has to run from its event loop; call this
  // just before each Enter expected to ask.
  auto answer = [&](bool grant) {
    QTimer::singleShot(0, [&, grant] {
      auto* form = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
      // If no password window came up nothing is recorded, and the count of supervisor windows
      // checked later fails instead of a null pointer being used.
      if (form == nullptr) return;
      supervisor.push_back(form->windowTitle().toStdString());
      // Brings the form's timer down to zero so the test does not sit through its normal interval.
      form->TimerPassword->setInterval(0);
      if (!grant) {
        QTest::keyClick(form, Qt::Key_Escape);
        return;
      }
      form->UserName->setText("ADMIN");
      form->UsersKey->setText("1234");
      QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
    });
  };
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    w.EditCantidad->selectAll();
    // One more than the 120 available in the source warehouse, the smallest whole quantity that
    // runs short.
    Type("121");
    answer(false);
    Key(Qt::Key_Return);
    w.activateWindow();  // back from the supervisor window
    // The application has a focus widget only while one of its windows is active, so the focus
    // check below must wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(QApplication::focusWidget(), w.EditCantidad);
    EXPECT_TRUE(Codes(w).empty());
    EXPECT_EQ(supervisor.size(), 1u);
    EXPECT_TRUE(w.ItemsPanel->isVisible());  // the row stays as it was
    EXPECT_EQ(w.EditCantidad->Value(), Curr("121"));
    // The row still holds 121, so Enter alone tries again. The earlier refusal is not remembered:
    // the supervisor is asked a second time, and this time the line goes in.
    answer(true);
    Key(Qt::Key_Return);
    EXPECT_EQ(supervisor.size(), 2u);
    EXPECT_EQ(Codes(w), std::vector<std::string>{"P0001 x 121"});
  }));
  // Stops the test here if the messages are missing, since the next line indexes the list.
  ASSERT_GE(prompts.size(), 2u);
  EXPECT_EQ(prompts[0], "La cantidad supera la Existencia Disponible.\rDisponible en Almacén principal: 120");
}

TEST_F(ItemEntryTest, FillCodeInventarioPadsTheTypedCode) {
  Settings().FillCodeInventario = true;
  Settings().AllowAutoDropSel = true;  // no list opens while typing
  AddProduct("0000000123", "Sal marina 1 kg", 0, "5");
  modules->InventarioFiles.InventarioConfigOpenFiles();
  nuxtor::TNUXTORTable& dictionary = modules->InventarioFiles.FI_INVENTCONFIG;
  // The field's dictionary record is edited if it exists and appended otherwise, so the test works
  // with either state of the demo data and does not add a second record for the same field.
  if (dictionary.Locate("FS_CAMPO", nuxtor::Variant("FI_CODIGO"))) {
    dictionary.Edit();
  } else {
    dictionary.Append();
    dictionary.FieldByName("FS_CAMPO")->SetAsString("FI_CODIGO");
    dictionary.FieldByName("FS_TITULO")->SetAsString("Código:");
  }
  // This length sets both the most the code box accepts and the width a short code is filled to:
  // "123" gets seven zeros in front and becomes "0000000123".
  dictionary.FieldByName("FS_LONGITUD")->SetAsInteger(10);
  dictionary.Post();
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    // Checked before a row is opened: the length must already be in the dictionary when the window
    // is created.
    EXPECT_EQ(w.EditCode->maxLength(), 10);
    OpenRow(w);
    Type("123");
    Key(Qt::Key_Return);
    EXPECT_EQ(Codes(w), std::vector<std::string>{"0000000123 x 1"});
  }));
}

TEST_F(ItemEntryTest, DownUpAndEscInTheRow) {
  Settings().AllowAutoDropSel = true;
  UserOptions().TrasladosItemSpecial = FlagsAt({});
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    // Up on a new row of an empty document goes back to the header.
    OpenRow(w);
    // There is no line above to move to, so Up closes the entry row and gives the focus to the
    // last header field.
    Key(Qt::Key_Up);
    EXPECT_FALSE(w.ItemsPanel->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.DepositoTarget);
    // Down with no list open is Enter.
    OpenRow(w);
    Type("P0003");
    Key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), w.EditCantidad);
    EXPECT_EQ(w.EditDescripcion->Text(), "Aceite vegetal 1 l");
    // Down in the quantity acts as Enter too.
    Key(Qt::Key_Down);
    EXPECT_EQ(Codes(w), std::vector<std::string>{"P0003 x 1"});
    // With the list open Down moves in it.
    ASSERT_EQ(QApplication::focusWidget(), w.EditCode);
    Key(Qt::Key_Down, Qt::AltModifier);
    // Opening the list explicitly keeps the steps below independent of whether Alt+Down has
    // already opened it.
    w.EditCode->PopupOpen();
    ASSERT_TRUE(w.EditCode->PopupShown());
    // The move is measured from wherever the list's selection stands, not from a fixed row.
    const int before = w.EditCode->Grid()->currentIndex().row();
    Key(Qt::Key_Down);
    EXPECT_EQ(w.EditCode->Grid()->currentIndex().row(), before + 1);
    // Still one line: Down was used up by the list and did not act as Enter on the row.
    EXPECT_EQ(Codes(w).size(), 1u);
    Key(Qt::Key_Escape);  // closes the list only
    EXPECT_TRUE(w.isVisible());
    // Esc on the new row clears it; the window stays.
    Type("P0004");
    Key(Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.EditCode->Text().empty());
    // With no product in the row there is nothing to count, so the quantity is locked until a
    // product is chosen again.
    EXPECT_FALSE(w.EditCantidad->isEnabled());
    // A code that is not there selects nothing and moves to the description.
    Type("X9");
    Key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.EditDescripcion);
    EXPECT_FALSE(w.EditCantidad->isEnabled());
    EXPECT_EQ(Codes(w).size(), 1u);
  }));
}

TEST_F(ItemEntryTest, DownInTheItemListActsAsEnter) {
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    Type("P0002");
    Key(Qt::Key_Return);
    // A click on the first line closes the row and leaves the list focused.
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {},
                      w.MasterItems->visualItemRect(w.MasterItems->item(0)).center());
    // The row must be closed and the list focused before the next key; otherwise Down would go to
    // the code box and test something else.
    ASSERT_FALSE(w.ItemsPanel->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), w.MasterItems);
    Key(Qt::Key_Down);
    EXPECT_EQ(w.MasterItems->currentRow(), 0);  // the selection stays
    ASSERT_TRUE(w.ItemsPanel->isVisible());     // the line opens, as with Enter
    // The panel's tag holds the index of the line it has open, here the first.
    EXPECT_EQ(ComponentTag(w.ItemsPanel), 0);
    EXPECT_EQ(w.EditCode->Text(), "P0001");
    EXPECT_EQ(QApplication::focusWidget(), w.EditCode);
    // Esc leaves the line as it was; the list has the focus again.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(w.ItemsPanel->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.MasterItems);
    EXPECT_EQ(Codes(w), (std::vector<std::string>{"P0001 x 1", "P0002 x 1"}));
  }));
}

TEST_F(ItemEntryTest, SerialDialogTakesTheRowsSettings) {
  UserOptions().TrasladosItemSpecial = FlagsAt({});
  Settings().AllowSerialesXDeposito = true;
  AddProduct("S0001", "Taladro percutor", 0, "10");
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.FindKey({nuxtor::Variant("S0001")}));
  products.Edit();
  // Lets the product take fractional quantities, which the 2.6 typed below needs.
  products.FieldByName("FI_EXISTDECIMAL")->SetAsBoolean(true);
  products.Post();
  // One serial in no particular warehouse (0), one in the source (1) and one in the destination
  // (2), to see which of them the dialog offers.
  for (auto [serial, warehouse] : {std::pair{"T-0", 0}, {"T-1", 1}, {"T-2", 2}})
    AddSerialRow(2, "S0001", serial, [warehouse = warehouse](posting::TRowWriter& r) { r.I("FS_DEPOSITO", warehouse); });
  // The flags start at the opposite of what is expected, so a dialog that never opened cannot pass
  // the checks by its defaults.
  struct TSeen {
    bool shown = false, read_only = true, no_new = false;
    int operation = 0, max_new = 0, max_listed = 0;
    std::string filter, title;
    std::vector<std::string> available;
  } seen;
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    OpenRow(w);
    Type("S0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    w.EditCantidad->selectAll();
    Type("2.6");
    ASSERT_EQ(w.EditCantidad->Value(), Curr("2.6"));
    // The click below does not return while the modal dialog is up, so the look at it is queued
    // first and runs inside the dialog's event loop.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TKelvoTransSerialesForm*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      // Everything is copied out while the dialog is alive, and checked only after the window has
      // closed.
      seen = {true, dialog->_ReadOnly, dialog->_NoAllowNewSerial, dialog->_Operation, dialog->MaxNewAllow,
              dialog->MaxSerialesAllow, dialog->SourceFilterDeposito, dialog->windowTitle().toStdString(), {}};
      for (int i = 0; i < dialog->ListSeriales->count(); ++i)
        seen.available.push_back(dialog->ListSeriales->item(i)->text().toStdString());
      dialog->reject();
    });
    w.B_SerialesClick();
  }));
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.operation, 1);
  EXPECT_FALSE(seen.read_only);  // a transfer chooses among the serials in stock
  EXPECT_TRUE(seen.no_new);
  EXPECT_EQ(seen.max_new, 3);    // 2.6 rounded
  // The largest 32-bit integer, meaning the list of serials is in effect not cut short.
  EXPECT_EQ(seen.max_listed, 2147483647);
  EXPECT_EQ(seen.filter, "1");   // the row's source warehouse
  EXPECT_EQ(seen.title, "Taladro percutor");
  // The filter is warehouse 1, yet T-0 is offered too: a serial with warehouse 0 counts as
  // available everywhere, and only T-2 is left out.
  EXPECT_EQ(seen.available, (std::vector<std::string>{"T-0", "T-1"}));
}

TEST_F(ItemEntryTest, TheRowsSerialsMustMatchItsQuantity) {
  UserOptions().TrasladosItem = FlagsAt({4, 5, 8, 9, 26, 27, 28});  // serials managed and forced
  UserOptions().TrasladosItemSpecial = FlagsAt({});
  Settings().AllowSerialesXDeposito = true;
  AddProduct("S0001", "Taladro percutor", 0, "10");
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.FindKey({nuxtor::Variant("S0001")}));
  products.Edit();
  products.FieldByName("FI_SERIALES")->SetAsBoolean(true);
  products.Post();
  for (const char* serial : {"T-1", "T-2", "T-3", "T-4", "T-5"})
    AddSerialRow(2, "S0001", serial, [](posting::TRowWriter& r) { r.I("FS_DEPOSITO", 1); });
  // What the clerk does in the serial dialog each time it opens.
  std::vector<std::function<void(TKelvoTransSerialesForm&)>> stages;
  std::size_t stage = 0;
  // A repeating timer is used because ActiveItems may open the dialog by itself, at a moment the
  // test cannot queue for. At interval 0 it fires whenever an event loop is idle, the dialog's own
  // included.
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TKelvoTransSerialesForm*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    if (stage < stages.size()) stages[stage](*dialog);
    // Counts every opening, even past the end of the stages, so the final check on 3 also catches
    // a dialog that opened once too often.
    ++stage;
    dialog->accept();
  });
  watcher.start();
  // Selects the first `count` serials on offer, deselects the rest and runs the drop handler that
  // assigns them.
  auto take = [](int count) {
    return [count](TKelvoTransSerialesForm& d) {
      for (int i = 0; i < d.ListSeriales->count(); ++i) d.ListSeriales->item(i)->setSelected(i < count);
      d.ListAsignadosDragDrop();
    };
  };
  // Removes from the top each time: once row 0 is gone the next serial becomes row 0.
  auto drop = [](int count) {
    return [count](TKelvoTransSerialesForm& d) {
      for (int i = 0; i < count; ++i) {
        d.ListAsignados->setCurrentRow(0);
        d.B_BorrarClick();
      }
    };
  };
  // The first stage assigns T-1 to T-4. The second drops T-1 and T-2, leaving T-3 and T-4. The
  // third offers three more, but the row's quantity is 3, so just one fits and T-1 joins at the
  // end.
  stages = {take(4), drop(2), take(3)};
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    ASSERT_TRUE(ToolButtonShown(w.B_Seriales));
    OpenRow(w);
    Type("S0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    w.EditCantidad->selectAll();
    Type("4");
    w.B_SerialesClick();
    ASSERT_EQ(w.SerialesForm()->Asignados.size(), 4u);
    // 3 with 4 serials: message 49 and the dialog; left with 2, message 50.
    // (The quantity's Enter, as the row's key handling runs it.)
    w.EditCantidad->SetInitText(Curr("3"));
    w.ActiveItems(w.EditCantidad);
    // Correcting the serials in the dialog is not enough by itself: they are counted again
    // afterwards, and 2 for a quantity of 3 still keeps the line out.
    EXPECT_TRUE(Codes(w).empty());
    // Again: the dialog opens, and with 3 the line is taken with its serials.
    w.ActiveItems(w.EditCantidad);
    ASSERT_EQ(Codes(w), std::vector<std::string>{"S0001 x 3"});
    const int32_t key = w.Lines.Entries[0].Item->RandomPosTran;
    std::vector<std::string> taken;
    // The serials live in one list for the whole document; what ties them to a line is RandomTrans
    // being equal to that line's RandomPosTran.
    for (const TNodosSeriales& n : w.ItemsSeriales) {
      EXPECT_EQ(n.RandomTrans, key);
      EXPECT_EQ(n.ProductoOrigen, "S0001");
      taken.push_back(n.Data.Code);
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"T-3", "T-4", "T-1"}));
  }));
  EXPECT_EQ(stage, 3u);
  // There are two messages for three openings: the first came from the button, and the last
  // attempt opened the dialog straight away with no message before it.
  EXPECT_EQ(prompts, (std::vector<std::string>{"La cantidad de seriales es superior a la cantidad de la transacción.",
                                               "Los seriales de la transacción no estan completos."}));
}

// A line reopened after the dialog served another product keeps its
// serials: they were dropped as "another product's" and the line went on
// without them (or, with serials forced, was refused).
TEST_F(ItemEntryTest, AReopenedLineKeepsItsSerialsAfterAnotherProductsDialog) {
  UserOptions().TrasladosItem = FlagsAt({4, 5, 8, 26, 27, 28});  // serials managed
  UserOptions().TrasladosItemSpecial = FlagsAt({});
  Settings().AllowSerialesXDeposito = true;
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  for (const char* code : {"S0001", "S0002"}) {
    AddProduct(code, code, 0, "10");
    ASSERT_TRUE(products.FindKey({nuxtor::Variant(code)}));
    products.Edit();
    products.FieldByName("FI_SERIALES")->SetAsBoolean(true);
    products.Post();
  }
  AddSerialRow(2, "S0001", "T-1", [](posting::TRowWriter& r) { r.I("FS_DEPOSITO", 1); });
  AddSerialRow(2, "S0002", "U-1", [](posting::TRowWriter& r) { r.I("FS_DEPOSITO", 1); });
  QTimer watcher;
  watcher.setInterval(0);
  // The same action for each opening: assign the one serial on offer and accept. It relies on each
  // product's dialog opening once, while its single serial is still unassigned.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TKelvoTransSerialesForm*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    dialog->ListSeriales->item(0)->setSelected(true);
    dialog->ListAsignadosDragDrop();
    dialog->accept();
  });
  watcher.start();
  // Finds a line's serials by the key the line has at the moment of the call, so the result holds
  // even if accepting the line again gives it a new key.
  auto serials = [](TKelvoTrasladosForm& w, int line) {
    std::vector<std::string> codes;
    for (const TNodosSeriales& n : w.ItemsSeriales)
      if (n.RandomTrans == w.Lines.Entries[static_cast<std::size_t>(line)].Item->RandomPosTran)
        codes.push_back(n.ProductoOrigen + " " + n.Data.Code);
    return codes;
  };
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    OpenRow(w);
    for (const char* code : {"S0001", "S0002"}) {
      Type(code);
      Key(Qt::Key_Return);
      ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
      w.B_SerialesClick();
      QApplication::setActiveWindow(w.window());  // the keys go back to the window
      w.ActiveItems(w.EditCantidad);
    }
    ASSERT_EQ(Codes(w), (std::vector<std::string>{"S0001 x 1", "S0002 x 1"}));
    EXPECT_EQ(serials(w, 0), std::vector<std::string>{"S0001 T-1"});
    Key(Qt::Key_Escape);
    // At this point the dialog last served S0002, while the line being opened is S0001's; this
    // mismatch is what the test is about.
    DoubleClickRow(w, 0);
    ASSERT_TRUE(w.ItemsPanel->isVisible());
    w.ActiveItems(w.EditCantidad);
    ASSERT_EQ(Codes(w), (std::vector<std::string>{"S0001 x 1", "S0002 x 1"}));
    EXPECT_EQ(serials(w, 0), std::vector<std::string>{"S0001 T-1"});
    // The other line is checked as well: bringing back the first line's serials must not take away
    // the second's.
    EXPECT_EQ(serials(w, 1), std::vector<std::string>{"S0002 U-1"});
  }));
  // The message is streamed only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(prompts.empty()) << prompts.front();
}

TEST_F(ItemEntryTest, LotsEnableTheQuantityOnceALotIsChosen) {
  UserOptions().TrasladosItemSpecial = FlagsAt({});
  Settings().AllowAutoDropSel = true;
  // Both products pass 1 where the plain ones pass 0, which makes them lot-managed; only L0001 is
  // given lots below.
  AddProduct("L0001", "Leche en polvo 400 g", 1);
  AddProduct("L0002", "Queso blanco 1 kg", 1);
  nuxtor::TNUXTORTable& stock = modules->InventarioFiles.FT_INVDEPO;
  // Each lot needs two records, the lot itself with its cost and its stock of 10 in the source
  // warehouse, joined by product code, lot name and number.
  for (auto [lot, id] : {std::pair{"A-1", 11}, {"A-2", 12}}) {
    AddLotRow("L0001", lot, id, "2.5");
    stock.Append();
    posting::TRowWriter s{stock};
    s.I("FT_TIPO", 4);
    s.S("FT_CODIGOPRODUCTO", "L0001");
    s.I("FT_CODIGODEPOSITO", 1);
    s.S("FT_LOTE", lot);
    s.I("FT_LOTEAUTOINCREMENT", id);
    s.B("FT_VISIBLE", true);
    s.C("FT_EXISTENCIA", Curr("10"));
    stock.Post();
  }
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    OpenRow(w);
    Type("L0002");  // no lot in stock: only the new-choice entry
    Key(Qt::Key_Return);
    EXPECT_TRUE(w.SelectDescripcion->isVisible());
    EXPECT_EQ(w.SelectDescripcion->count(), 1);
    EXPECT_FALSE(w.EditCantidad->isEnabled());
    EXPECT_TRUE(Codes(w).empty());
    Key(Qt::Key_Up);  // back to the code
    ASSERT_EQ(QApplication::focusWidget(), w.EditCode);
    w.EditCode->selectAll();
    Type("L0001");
    Key(Qt::Key_Return);
    ASSERT_TRUE(w.SelectDescripcion->isVisible());
    // The new-choice entry at index 0 and then the two lots, so index 2 is A-2, with number 12.
    EXPECT_EQ(w.SelectDescripcion->count(), 3);
    EXPECT_EQ(QApplication::focusWidget(), w.SelectDescripcion);
    w.SelectDescripcion->setCurrentIndex(2);
    Key(Qt::Key_Down);  // on the closed list Down is Enter: the lot stays
    EXPECT_EQ(w.SelectDescripcion->currentIndex(), 2);
    EXPECT_TRUE(w.EditCantidad->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w.EditCantidad);
    Key(Qt::Key_Return);
    ASSERT_EQ(Codes(w), std::vector<std::string>{"L0001 x 1"});
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_EQ(line.NloteMatriz.str(), "A-2");
    EXPECT_EQ(line.RandomLote, 12);
    EXPECT_EQ(line.CostoReal, Curr("2.5"));
    // The line keeps the position chosen in the lot list.
    EXPECT_EQ(line.DetalleItem, 2);
    // Chosen by description, the code follows: going back to the code and
    // pressing Enter keeps the row as it is, with its lot.
    SetFocusTo(w.EditDescripcion);
    Type("Leche en polvo 400 g");
    Key(Qt::Key_Return);
    EXPECT_EQ(w.EditCode->Text(), "L0001");
    EXPECT_EQ(w.InternalCode, "L0001");
    ASSERT_EQ(QApplication::focusWidget(), w.SelectDescripcion);
    w.SelectDescripcion->setCurrentIndex(1);
    Key(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    // Up walks back one field at a time: from the quantity to the lot list, then from the list to
    // the code.
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCode);
    Key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.SelectDescripcion);
    // The unchanged code did not reload the lots: a fresh list would have lost the choice of index
    // 1.
    EXPECT_EQ(w.SelectDescripcion->currentIndex(), 1);
    EXPECT_TRUE(w.EditCantidad->isEnabled());
  }));
}

TEST_F(ItemEntryTest, ItemLimitModificationAndMemo) {
  UserOptions().SpecialTrasladoItem.T_MaxNumeroItems = 3;
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    Type("P0002");
    Key(Qt::Key_Return);
    Type("P0003");
    Key(Qt::Key_Return);
    // With a limit of 3, two products go in and the third is refused; the row open for entry is
    // also held in Lines, which has three entries by then.
    EXPECT_EQ(Codes(w), (std::vector<std::string>{"P0001 x 1", "P0002 x 1"}));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "El número máximo de transacciones permitidas ha sido alcanzado.");
    // Emptied so that the count at the end covers just the refused modification.
    prompts.clear();
    // A double click opens the first line; a new quantity keeps one line
    // and gives it a new key.
    Key(Qt::Key_Escape);
    DoubleClickRow(w, 0);
    ASSERT_TRUE(w.ItemsPanel->isVisible());
    EXPECT_EQ(ComponentTag(w.ItemsPanel), 0);
    EXPECT_EQ(w.EditCode->Text(), "P0001");
    const int32_t old_key = w.Lines.Entries[0].Item->RandomPosTran;
    SetFocusTo(w.EditCantidad);
    w.EditCantidad->selectAll();
    Type("5");
    Key(Qt::Key_Return);
    EXPECT_EQ(Codes(w), (std::vector<std::string>{"P0001 x 5", "P0002 x 1"}));
    EXPECT_NE(w.Lines.Entries[0].Item->RandomPosTran, old_key);
    EXPECT_EQ(w.Lines.Entries[0].Item->RealCode.str(), "P0001");
    // The mark of a line under modification must be gone once it is accepted.
    EXPECT_FALSE(w.Lines.Entries[0].Item->IsModify);
    EXPECT_EQ(w.LabelItems->text(), "Items: 6");
    // A refused modification leaves the line exactly as it was.
    const RegItemsProducto before = *w.Lines.Entries[1].Item;
    DoubleClickRow(w, 1);
    ASSERT_TRUE(w.ItemsPanel->isVisible());
    // The warehouses are made equal only after the row is open, so the refusal comes when the new
    // quantity is accepted, with a single message.
    DepTarget = DepSource;  // equal warehouses
    SetFocusTo(w.EditCantidad);
    w.EditCantidad->selectAll();
    Type("7");
    Key(Qt::Key_Return);
    const RegItemsProducto& after = *w.Lines.Entries[1].Item;
    EXPECT_EQ(after.Cantidad, before.Cantidad);
    EXPECT_EQ(after.RandomPosTran, before.RandomPosTran);
    EXPECT_EQ(after.CostoPrecio, before.CostoPrecio);
    EXPECT_EQ(after.DetalleDescr.str(), before.DetalleDescr.str());
    EXPECT_EQ(prompts.size(), 1u);
    // Puts the destination back before the window goes on to close.
    DepTarget = 2;
  }));
}

TEST_F(ItemEntryTest, QuestionMarkDescriptionTakesTheMemoLine) {
  AddProduct("E0001", "?Entregar", 0, "5");
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    ASSERT_NE(w.MemoDetalle, nullptr);
    // The memo is filled before the product is entered, because its text is taken while the line
    // is being accepted.
    w.MemoDetalle->MemoKelvo1->setPlainText("Frágil\nNo apilar");
    OpenRow(w);
    Type("E0001");
    Key(Qt::Key_Return);
    // One product line plus the row open for the next one.
    ASSERT_EQ(w.Lines.Count(), 2);
    // The question mark stays as the marker and the memo's first line replaces the text after it:
    // "?Entregar" becomes "?Frágil". The second memo line goes to DetalleMemo at index 1.
    EXPECT_EQ(w.Lines.Entries[0].Item->DetalleDescr.str(), "?Frágil");
    EXPECT_EQ(w.Lines.Entries[0].Text, "?Frágil");
    EXPECT_EQ(w.Lines.Entries[0].Item->DetalleMemo[1].str(), "No apilar");
  }));
}

}  // namespace
