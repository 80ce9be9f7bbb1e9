// The serial and stock adjustment document opened from its menu entry on a
// copied demo company: a serial product counted and posted (stock, serials
// and the numbered header read back, the count sheet's own table kept), the
// refused repeated product, serials asked without a quantity, scanning with
// the quantity locked, and a count above the stock.
#include <gtest/gtest.h>

#include "core/matrix_cells.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QListWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/path_mapper.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/trans_seriales_form.h"
#include "documents/worksheets/kelvo_ajuste_seriales_form.h"
#include "documents/worksheets/kelvo_ajustes_form.h"
#include "documents/worksheets/qz_load_data_form.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/inventory_line_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/report/printer_catalogue.h"
#include "printing/shipped_formats.h"
#include "tests/documents_inventory/inventory_fixture.h"
#include "tests/documents_worksheets/pdf_print_form.h"
#include "tests/printing/print_job_fixture.h"

namespace {

// Drives the adjustment window with simulated keys and clicks, then reads the company's tables
// back to see what posting left there. The tests prepare products, stock or an import file first,
// and then hand OpenAjuste a lambda that works on the shown window. Windows that block their
// caller are answered by timers armed before the action that opens them. Message dialogs go to a
// handler that records their text in `said` and answers at once. In the window `Lines.Count()` is
// one more than the lines taken: 1 when empty, 2 after one product.
class AjusteSerialesFormTest : public InventoryWindowTest {
 protected:
  // The base set-up runs first because the settings and modules used below come from it. The
  // message handler is in place before any window opens, so a question never waits for a person.
  void SetUp() override {
    InventoryWindowTest::SetUp();
    Settings().TMPPATH = "Empre001\\Tmp\\";
    // Questions are answered Yes ("Incluir los productos ..."), the rest OK.
    previous_ = SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
      // Texts are kept in the order shown, which lets a test compare the whole list or just the
      // last one.
      said.push_back(text);
      // The button set decides the answer, not the text: a dialog offering Yes gets Yes even if it
      // offers Cancel too.
      return (buttons & mbYes) != 0 ? mrYes : mrOk;
    });
    RegisterAjusteSerialesForm(*modules);
  }
  // The handler captures this fixture, so it is taken out before the base class dismantles the
  // rest.
  void TearDown() override {
    SetMessageDlgHandler(previous_);
    InventoryWindowTest::TearDown();
  }
  // Passes on whether the menu entry led to the window. Tests check that result, since otherwise a
  // `drive` that did not run would let them pass with nothing verified.
  bool OpenAjuste(const std::function<void(TKelvoAjusteSerialesForm&)>& drive) {
    return OpenFromMenu<TKelvoAjusteSerialesForm>("Menu_AjusteSeriales", drive);
  }

  // P0003 keeps serials: AB0098 ... AB0102 visible in warehouse 1, stock 5.
  void SerialProduct() {
    nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    // A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0003")}));
    products.Edit();
    products.FieldByName("FI_SERIALES")->SetAsBoolean(true);
    products.Post();
    SetStock("P0003", "5");
    nuxtor::TNUXTORTable& serials = modules->InventarioFiles.FS_SERIALES;
    // Five serials are written to agree with the stock of 5, so a count of 4 leaves exactly one
    // unassigned.
    for (int n = 98; n <= 102; ++n) {
      serials.Append();
      posting::TRowWriter w{serials};
      w.I("FS_TIPO", 2);
      w.S("FS_CODIGOP", "P0003");
      // The prefix loses a zero at three digits to keep six characters: 98 gives "AB00" + "98" =
      // "AB0098", 100 gives "AB0" + "100" = "AB0100".
      w.S("FS_SERIAL", (n < 100 ? "AB00" : "AB0") + std::to_string(n));
      w.I("FS_DEPOSITO", 1);
      w.B("FS_VISIBLE", true);
      serials.Post();
    }
  }
  // Sets the stock of a product without lot in warehouse 1, whether or not it has a row yet. An
  // existing row is edited in place, so calling it twice leaves one row holding the latest figure.
  void SetStock(const char* code, const char* stock) {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FT_INVDEPO;
    // The empty index name is set before the search because the five values passed to FindKey must
    // follow the order of the index in use.
    t.SetIndexName("");
    if (!t.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(1), nuxtor::Variant(""),
                    nuxtor::Variant(0)})) {
      // With no row to edit, one is added under the same code, warehouse and zero random number
      // that the search used.
      AddStockRow(code, 1, 0, stock);
      return;
    }
    t.Edit();
    t.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr(stock));
    t.Post();
  }
  // Code, Enter, quantity, Enter: the stock field has the focus.
  static void TypeLine(TKelvoAjusteSerialesForm& w, const char* code, const char* quantity) {
    // Leaves the line typed but not yet taken; the caller sends the last Enter or a double click,
    // which lets a test check how that step is accepted or refused. The focus checks matter
    // because keys go to whichever widget has the focus.
    OpenRow(w);
    Type(code);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    // Selecting the text makes the typed digits replace the quantity already shown instead of
    // being added to it.
    w.EditCantidad->selectAll();
    Type(quantity);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.SelectCostoPrecio);
  }
  // The serial dialog, opened from "Seriales", takes `serials` of those it
  // offers.
  static void AssignSerials(TKelvoAjusteSerialesForm& w, const std::set<std::string>& serials) {
    // The timer is queued before the button's handler is called because the dialog blocks that
    // call; it fires inside the dialog's own event loop. The set is captured by copy, so the
    // lambda does not depend on the caller's argument.
    QTimer::singleShot(0, [serials] {
      auto* dialog = qobject_cast<TKelvoTransSerialesForm*>(QApplication::activeModalWidget());
      // With no serial dialog on top the step is reported as a failure rather than dereferencing
      // null.
      if (dialog == nullptr) return ADD_FAILURE() << "no serial dialog";
      // The selected state is set on each row, true or false, so a selection the dialog made by
      // itself does not slip into the assignment.
      for (int i = 0; i < dialog->ListSeriales->count(); ++i)
        dialog->ListSeriales->item(i)->setSelected(serials.contains(dialog->ListSeriales->item(i)->text().toStdString()));
      // Calls the drop handler directly, which moves the selected serials without simulating a
      // mouse drag. It has to come before accept(), which ends the dialog.
      dialog->ListAsignadosDragDrop();
      dialog->accept();
    });
    w.B_SerialesClick();
  }
  static void Totalizar(TKelvoAjusteSerialesForm& w) {
    // The acceptance is arranged before the click, since the click is what brings up the totals
    // window.
    AcceptTotales();
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  }
  // Maps each P0003 serial to its visibility, operation kind and operation key joined by spaces,
  // for example "hidden 4 12". The table is opened anew here rather than read through the modules'
  // own one, whose cursor stays where it was.
  std::map<std::string, std::string> Serials() {
    nuxtor::TNUXTORTable t;
    Open(t, "Sseriales");
    std::map<std::string, std::string> seen;
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FS_CODIGOP")->AsString() != "P0003") continue;
      seen[t.FieldByName("FS_SERIAL")->AsString()] =
          std::string(t.FieldByName("FS_VISIBLE")->AsBoolean() ? "visible" : "hidden") + " " +
          t.FieldByName("FS_TIPOOPERACION")->AsString() + " " + t.FieldByName("FS_OPERACIONAUTOINCREMENT")->AsString();
    }
    return seen;
  }

  // The rows whose first field is the adjustment's kind.
  static std::vector<std::string> OfKind4(const std::vector<std::string>& rows) {
    // The bar belongs to the prefix: "4" alone would also keep kinds such as 40. It relies on the
    // caller having asked for the kind as the first field.
    std::vector<std::string> kept;
    for (const std::string& row : rows)
      if (row.starts_with("4|")) kept.push_back(row);
    return kept;
  }

  // Import settings 1 (code; quantity; lot; size; serial) and its file.
  static void ImportFile(const std::string& lines) {
    // Leaves both halves an import needs: the settings saved under number 1 and a file at the
    // folder and name they give. It must run before the import window is opened.
    TCollectorSettings s;
    s.Carpeta = "IMPORT\\";
    s.Archivo = "AJUSTE.TXT";
    s.LongSeparador = 1;
    s.Separador = ";";
    s.CampoCodigo = 0;
    s.CampoCantidad = 1;
    s.CampoLote = 1;
    s.CampoTalla = 1;
    s.CampoSerial = 1;
    SaveCollectorSettings(1, s);
    // An output stream does not create missing folders, so the folder has to exist before the file
    // is written.
    std::filesystem::create_directories(ResolvePath("IMPORT"));
    // Binary mode keeps the "\r\n" of the test data unchanged on every platform. The stream is a
    // temporary, so the file is flushed and closed when the statement ends.
    std::ofstream(ResolvePath("IMPORT\\AJUSTE.TXT"), std::ios::binary) << lines;
  }
  // Tests clear this just before the action they examine, so that comparing it with a one-element
  // list also proves that no second message appeared.
  std::vector<std::string> said;

 private:
  TMessageDlgHandler previous_;
};

TEST_F(AjusteSerialesFormTest, ASerialCountPostsInItsOwnTableAndLeavesTheCountSheetAlone) {
  // Stock 5 with serials AB0098 to AB0102. Four are counted below and AB0100 is left out, so it is
  // the one the posting must retire.
  SerialProduct();
  // A count the user kept under letter 'A'.
  {
    // The scope closes this table before the adjustment window opens, so the row is stored and not
    // merely held in an open table.
    TWorksheetTable count(modules->SistemaFiles);
    ASSERT_EQ(count.Open('A'), TWorksheetTable::TOpen::Ok);
    count.Table().Append();
    count.Table().FieldByName("FA_CODIGO")->SetAsString("P0001");
    count.Table().FieldByName("FA_EXISTENCIAFISICA")->SetAsCurrency(Curr("7"));
    count.Table().Post();
    count.Close(true);
  }
  // Read before posting because the document takes the counter's present value and then advances
  // it: at 41 the document is 41 and the counter ends at 42.
  const int32_t counter = Counter("NO_AJUSTESINV");
  EXPECT_TRUE(OpenAjuste([&](TKelvoAjusteSerialesForm& w) {
    OpenRow(w);
    Type("P0003");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    EXPECT_EQ(w.SelectCostoPrecio->currentText(), "5") << "the stock on record";
    EXPECT_TRUE(w.SelectCostoPrecio->lineEdit()->isReadOnly());
    w.EditCantidad->selectAll();
    Type("4");
    // The quantity is typed first, as the serial dialog is refused while it is zero. The number of
    // serials matches the 4 counted.
    AssignSerials(w, {"AB0098", "AB0099", "AB0101", "AB0102"});
    ASSERT_EQ(w.SerialesForm()->Asignados.size(), 4u);
    // The dialog keeps the keyboard offscreen: the line is taken as a
    // double click on the stock field takes it.
    w.SelectCostoPrecioDblClick();
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.ItemsSeriales.size(), 4u);
    Totalizar(w);
    EXPECT_EQ(w.Lines.Count(), 1) << "posted: the window is empty again";
  }));
  EXPECT_EQ(Counter("NO_AJUSTESINV"), counter + 1);
  // Rows come back as fields joined by bars, such as "4|00000041|12". The filter drops other kinds
  // of operation the demo company may hold.
  const auto headers = OfKind4(Rows("SOperacionInv", {"FTI_TIPO", "FTI_DOCUMENTO", "FTI_AUTOINCREMENT"}));
  ASSERT_EQ(headers.size(), 1u);
  const std::string number = std::to_string(counter);
  // The expected number is padded to eight digits: 41 has two, so six zeros go in front.
  EXPECT_TRUE(headers[0].starts_with("4|" + std::string(8 - number.size(), '0') + number + "|")) << headers[0];
  // The text after the last bar is the header's autoincrement, which the retired serial must carry
  // to be traced to this document.
  const std::string key = headers[0].substr(headers[0].rfind('|') + 1);
  EXPECT_EQ(Packages("P0003", 1), "4");
  const auto serials = Serials();
  // The uncounted serial is hidden, not deleted, and is stamped with kind 4 and the header's key.
  EXPECT_EQ(serials.at("AB0100"), "hidden 4 " + key);
  for (const char* kept : {"AB0098", "AB0099", "AB0101", "AB0102"}) EXPECT_TRUE(serials.at(kept).starts_with("visible"));
  // The count sheet's rows are still there; the adjustment's own table is empty.
  TWorksheetTable count(modules->SistemaFiles);
  // The user's count lives under letter 'A' and the adjustment works under 'X'. Reopening both
  // shows that posting emptied its own table and left the other one untouched.
  ASSERT_EQ(count.Open('A'), TWorksheetTable::TOpen::Ok);
  ASSERT_EQ(count.Rows(), 1);
  count.Table().First();
  EXPECT_EQ(count.Table().FieldByName("FA_CODIGO")->AsString(), "P0001");
  count.Close(true);
  TWorksheetTable own(modules->SistemaFiles);
  ASSERT_EQ(own.Open('X'), TWorksheetTable::TOpen::Ok);
  EXPECT_EQ(own.Rows(), 0);
  own.Close(true);
}

TEST_F(AjusteSerialesFormTest, ARepeatedProductIsRefusedByEnterAndByDoubleClick) {
  EXPECT_TRUE(OpenAjuste([&](TKelvoAjusteSerialesForm& w) {
    TypeLine(w, "P0001", "3");
    // This Enter, sent from the stock field, is what takes the line; TypeLine stops just before
    // it.
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    // Both ways of taking a line must make the same check, so the second round repeats the first
    // with the other gesture.
    for (const bool double_click : {false, true}) {
      SCOPED_TRACE(double_click ? "double click" : "Enter");
      said.clear();
      TypeLine(w, "P0001", "2");
      if (double_click)
        QTest::mouseDClick(w.SelectCostoPrecio->lineEdit(), Qt::LeftButton);
      else
        Key(Qt::Key_Return);
      EXPECT_EQ(said, std::vector<std::string>{"El producto ya se encuenta incluido en la transacción."});
      EXPECT_EQ(w.Lines.Count(), 2);
      Key(Qt::Key_Escape);
    }
  }));
}

TEST_F(AjusteSerialesFormTest, SerialsWithoutAQuantityAreRefused) {
  SerialProduct();
  EXPECT_TRUE(OpenAjuste([&](TKelvoAjusteSerialesForm& w) {
    OpenRow(w);
    Type("P0003");
    Key(Qt::Key_Return);
    w.EditCantidad->selectAll();
    // P0003 keeps serials, so the zero quantity is the reason for the refusal and not the product.
    Type("0");
    said.clear();
    // No timer is armed to answer a serial dialog, so the refusal has to come before one opens;
    // otherwise the click would not return.
    w.B_Seriales->click();
    EXPECT_EQ(said, std::vector<std::string>{"Indique primero la cantidad de seriales que desea asignar."});
  }));
}

TEST_F(AjusteSerialesFormTest, ThreeScansWithTheQuantityLockedBecomeOneLineOfThree) {
  EXPECT_TRUE(OpenAjuste([&](TKelvoAjusteSerialesForm& w) {
    // The click lands near the left edge, on the box itself. A check box ignores clicks outside
    // its box and label, and the centre of a wide one can lie beyond both.
    QTest::mouseClick(w.CheckCantidad, Qt::LeftButton, {}, QPoint(6, w.CheckCantidad->height() / 2));
    ASSERT_TRUE(w.CheckCantidad->isChecked());
    // With the quantity locked, Enter on the code takes the line by itself, so no quantity is
    // typed.
    for (int scan = 0; scan < 3; ++scan) {
      OpenRow(w);
      Type("P0001");
      Key(Qt::Key_Return);
    }
    ASSERT_EQ(w.Lines.Count(), 4) << "one line per scan";
    EXPECT_FALSE(w.CheckCantidad->isEnabled()) << "fixed once a line is in";
    // The button opens a modal window that would hold up the test, so its closing is queued before
    // the click.
    QTimer::singleShot(0, [] {
      if (QWidget* preview = QApplication::activeModalWidget()) preview->close();
    });
    w.B_Diferencias->click();
    // The three scans are merged into one line: 1 + 1 + 1 = 3 units, and the count falls from 4 to
    // 2.
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->Cantidad, Curr("3"));
  }));
}

TEST_F(AjusteSerialesFormTest, AnImportReplacesTheLinesCreatesTheLotAndTakesASerialOnce) {
  SerialProduct();
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0002")}));
  products.Edit();
  products.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(1);  // by lots
  products.Post();
  // Five fields per record, with empty ones kept in place. The two P0003 records name the same
  // serial, the second with a leading space and in small letters, to check that serials are
  // compared trimmed and without regard to case.
  ImportFile("P0002;5;L9;;\r\nP0003;1;;;AB0099\r\nP0003;1;;; ab0099\r\n");
  EXPECT_TRUE(OpenAjuste([&](TKelvoAjusteSerialesForm& w) {
    // A line is typed first so that replacing can be told from adding: adding would give a count
    // of 4, replacing gives 3.
    TypeLine(w, "P0001", "3");
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    // The import window, once it shows: "&Inicio", then "&Procesar".
    QTimer watcher;
    // A zero interval polls on each turn of the event loop, because the import window may not be
    // visible at the first one.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      TqzLoadDataForm* load = w.ImportWindow;
      if (load == nullptr || !load->isVisible()) return;
      // Stopped before the clicks, so that events processed during them cannot run this lambda a
      // second time.
      watcher.stop();
      if (load->Pages->currentIndex() != TqzLoadDataForm::kLoad) {
        ADD_FAILURE() << "settings 1 not read: page " << load->Pages->currentIndex();
        // Rejecting closes the modal window; without it the import click would never return and
        // the test would hang instead of failing.
        return load->reject();
      }
      QTest::mouseClick(load->B_Inicio, Qt::LeftButton);
      // Three records give two items, as the two P0003 ones are joined before they are processed.
      EXPECT_EQ(load->ListaItemsView->rowCount(), 2);
      QTest::mouseClick(load->B_Procesar, Qt::LeftButton);
    });
    watcher.start();
    w.B_ImportarAjuste->click();
    // Needed if the window never appeared: the timer would otherwise go on polling while the later
    // checks run.
    watcher.stop();
    ASSERT_EQ(w.Lines.Count(), 3) << "the imported lines replace the typed one";
    const RegItemsProducto& lot = *w.Lines.Entries[0].Item;
    EXPECT_EQ(lot.RealCode.str(), "P0002");
    EXPECT_EQ(lot.NloteMatriz.str(), "L9");
    EXPECT_EQ(lot.Cantidad, Curr("5"));
    const RegItemsProducto& serial = *w.Lines.Entries[1].Item;
    // The quantities add up to 1 + 1 = 2 even though the repeated serial is assigned once.
    EXPECT_EQ(serial.Cantidad, Curr("2"));
    ASSERT_EQ(w.ItemsSeriales.size(), 1u) << "read twice, assigned once";
    EXPECT_EQ(w.ItemsSeriales[0].Data.Code, "AB0099");
    // A serial is tied to its line by this random number, not by the line's position in the list.
    EXPECT_EQ(w.ItemsSeriales[0].RandomTrans, serial.RandomPosTran);
  }));
  EXPECT_EQ(said.back(), "Proceso concluido con éxito.");
  nuxtor::TNUXTORTable lots;
  Open(lots, "Sinvlote");
  bool found = false;
  for (lots.First(); !lots.Eof(); lots.Next()) {
    if (lots.FieldByName("FL_CODIGO")->AsString() != "P0002" || lots.FieldByName("FL_LOTE")->AsString() != "L9") continue;
    found = true;
    EXPECT_EQ(lots.FieldByName("FL_TIPO")->AsInteger(), 3);
    EXPECT_TRUE(lots.FieldByName("FL_VISIBLE")->AsBoolean());
    EXPECT_TRUE(lots.FieldByName("FL_STATUS")->AsBoolean());
  }
  EXPECT_TRUE(found) << "the unknown lot is created";
}

// A size/colour read in another letter case takes the category's spelling
// and its cell's position; a cell the category does not have stays as read.
TEST_F(AjusteSerialesFormTest, AnImportedSizeAndColourTakeTheCategorysSpelling) {
  {
    nuxtor::TNUXTORTable& categories = modules->InventarioFiles.FD_CATEGORIAS;
    categories.SetIndexName("");
    // The demo company must not have this category already, or the rows added below would clash
    // with it.
    ASSERT_FALSE(categories.FindKey({nuxtor::Variant("TALLAS")}));
    categories.Append();
    categories.FieldByName("FD_CODIGO")->SetAsString("TALLAS");
    categories.FieldByName("FD_DESCRIPCION")->SetAsString("Tallas");
    categories.FieldByName("FD_MANEJOINVENTARIO")->SetAsInteger(2);
    // The axis sizes must agree with the two names encoded for each axis below; together they give
    // 2 x 2 = 4 cells.
    categories.FieldByName("FD_TALLAS_EJEX")->SetAsInteger(2);
    categories.FieldByName("FD_TALLAS_EJEY")->SetAsInteger(2);
    categories.FieldByName("FD_DETALLE_EJEX")->SetAsString(EncodeAxis({"L", "M"}));
    categories.FieldByName("FD_DETALLE_EJEY")->SetAsString(EncodeAxis({"Azul", "Rojo"}));
    categories.Post();
    nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString("T0001");
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Camisa");
    products.FieldByName("FI_CATEGORIA")->SetAsString("TALLAS");
    products.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(2);
    products.FieldByName("FI_STATUS")->SetAsBoolean(true);
    products.Post();
  }
  ImportFile("T0001;2;m;AZUL;\r\n");
  // A line left out is not listed again: the test fails on its own below.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
    said.push_back(text);
    return (buttons & mbCancel) != 0 ? mrCancel : (buttons & mbYes) != 0 ? mrYes : mrOk;
  });
  EXPECT_TRUE(OpenAjuste([&](TKelvoAjusteSerialesForm& w) {
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      TqzLoadDataForm* load = w.ImportWindow;
      if (load == nullptr || !load->isVisible()) return;
      watcher.stop();
      if (load->Pages->currentIndex() != TqzLoadDataForm::kLoad) {
        ADD_FAILURE() << "settings 1 not read: page " << load->Pages->currentIndex();
        return load->reject();
      }
      QTest::mouseClick(load->B_Inicio, Qt::LeftButton);
      EXPECT_EQ(load->ListaItemsView->rowCount(), 1);
      QTest::mouseClick(load->B_Procesar, Qt::LeftButton);
      // Processing is expected to close the window. If it stays open, the last message is reported
      // and the window is rejected so that the import click can return.
      if (load->isVisible()) {
        ADD_FAILURE() << "still open: " << (said.empty() ? "" : said.back());
        load->reject();
      }
    });
    watcher.start();
    w.B_ImportarAjuste->click();
    watcher.stop();
    ASSERT_EQ(w.Lines.Count(), 2) << (said.empty() ? "" : said.back());
    const RegItemsProducto& cell = *w.Lines.Entries[0].Item;
    EXPECT_EQ(cell.RealCode.str(), "T0001");
    EXPECT_EQ(cell.NloteMatriz.str(), "M/Azul");
    // The second axis runs fastest, so M, the second size, starts after the two colours of L: 1 x
    // 2 + 1 = 3.
    EXPECT_EQ(cell.DetalleItem, 3);  // L/Azul, L/Rojo, M/Azul, M/Rojo
    EXPECT_EQ(cell.Cantidad, Curr("2"));
  }));
}

TEST_F(AjusteSerialesFormTest, APostedAdjustmentPrintsOnThePdfPrinter) {
  // Declared outside the window's lambda because the paths are read after the window has closed.
  std::vector<QString> files;
  worksheet_pdf::InstallPdfPrinting(*modules, files);
  // The document number is printed at this width, which the padded text expected below relies on.
  Settings().LenDocument = 8;
  const int32_t counter = Counter("NO_AJUSTESINV");
  EXPECT_TRUE(OpenAjuste([&](TKelvoAjusteSerialesForm& w) {
    ASSERT_FALSE(w.ListaImpresion.empty()) << "the adjustment's layouts";
    TypeLine(w, "P0001", "5");
    Key(Qt::Key_Return);
    Totalizar(w);
  }));
  // Undone before the checks, as a failing ASSERT would leave the test at once and the next one
  // would inherit this print factory.
  SetPrintFormFactory(nullptr);
  print_job_test::ResetPrintingSeams({4, 17});
  // Checked before files[0] is read, which would be out of range if nothing had been printed.
  ASSERT_FALSE(files.empty());
  ASSERT_FALSE(files[0].isEmpty());
  const QString text = worksheet_pdf::PdfText(files[0]);
  const std::string number = std::to_string(counter);
  EXPECT_TRUE(text.contains(QString::fromStdString(std::string(8 - number.size(), '0') + number))) << text.toStdString();
  EXPECT_TRUE(text.contains("P0001")) << text.toStdString();
}

TEST_F(AjusteSerialesFormTest, StockTwoCountedFivePostsPlusThree) {
  SetStock("P0001", "2");
  EXPECT_TRUE(OpenAjuste([&](TKelvoAjusteSerialesForm& w) {
    TypeLine(w, "P0001", "5");
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    // CostoPrecio holds the stock on record in this document, not money, while Cantidad holds the
    // count.
    EXPECT_EQ(w.Lines.Entries[0].Item->CostoPrecio, Curr("2"));
    EXPECT_EQ(w.Lines.Entries[0].Item->Cantidad, Curr("5"));
    Totalizar(w);
  }));
  EXPECT_EQ(Packages("P0001", 1), "5");
  const auto lines = OfKind4(Rows("SDetalleInv", {"FDI_TIPOOPERACION", "FDI_CODIGO", "FDI_CANTIDAD"}));
  ASSERT_EQ(lines.size(), 1u);
  // The detail row carries the difference, 5 counted - 2 on record = 3, whereas the stock itself
  // ends at the counted 5.
  EXPECT_EQ(lines[0], "4|P0001|3");
}

}  // namespace
