// The serial inquiry on a copied demo company: a serial bought and sold, one
// in stock, an annulled supplier delivery note, history folders of closed
// periods, the counterpart looked up whatever index a browser left, the
// window driven with a clerk's keys, and its report printed to "PDF".
#include "documents/framework/consulta_seriales_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/company_folder.h"
#include "core/path_mapper.h"
#include "core/shell/window_factory.h"
#include "documents/framework/reporte_seriales_form.h"
#include "printing/windows/select_printer.h"
#include "printing/report/printer_catalogue.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

namespace fs = std::filesystem;

// One row of the serial table in plain values. A date of 0 means that the field is left unset, and
// the amounts are texts that go through Curr.
struct SerialRow {
  const char* serial;
  int tipo;
  int operacion;
  const char* documento;
  const char* producto;
  TDateTime compra;
  TDateTime venta;
  const char* proveedor;
  const char* cliente;
  const char* costo;
  const char* precio;
  bool visible = true;
};

void AddSerial(nuxtor::TNUXTORTable& t, const SerialRow& r) {
  t.Append();
  t.FieldByName("FS_SERIAL")->SetAsString(r.serial);
  t.FieldByName("FS_TIPO")->SetAsInteger(r.tipo);
  t.FieldByName("FS_TIPOOPERACION")->SetAsInteger(r.operacion);
  t.FieldByName("FS_DOCUMENTO")->SetAsString(r.documento);
  t.FieldByName("FS_CODIGOP")->SetAsString(r.producto);
  t.FieldByName("FS_VISIBLE")->SetAsBoolean(r.visible);
  if (r.compra > 0) t.FieldByName("FS_FECHACOMPRA")->SetAsDateTime(r.compra);
  if (r.venta > 0) t.FieldByName("FS_FECHAVENTA")->SetAsDateTime(r.venta);
  t.FieldByName("FS_PROVEEDOR")->SetAsString(r.proveedor);
  t.FieldByName("FS_CLIENTE")->SetAsString(r.cliente);
  // Cost and price are written only where the table has those fields; the other fields are taken
  // as present.
  if (nuxtor::TField* f = t.FindField("FS_COSTOCOMPRA")) f->SetAsCurrency(Curr(r.costo));
  if (nuxtor::TField* f = t.FindField("FS_PRECIOVENTA")) f->SetAsCurrency(Curr(r.precio));
  t.Post();
}

// The two dates differ so that the expected lines show which one was used: 10/01/2026 for a
// purchase, 20/02/2026 for a sale.
const TDateTime kCompra = EncodeDate(2026, 1, 10);
const TDateTime kVenta = EncodeDate(2026, 2, 20);

class ConsultaSerialesTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    // The areas are opened only to add the rows and closed again before any test starts, so the
    // window has to open them itself and the tests can check that it closes them.
    modules->InventarioFiles.InventarioOpenFiles();
    modules->ClientesFiles.ClientesOpenFiles(false);
    nuxtor::TNUXTORTable& c = modules->ClientesFiles.FC_CLIENTE;
    c.Append();
    c.FieldByName("FC_CODIGO")->SetAsString("C001");
    c.FieldByName("FC_DESCRIPCION")->SetAsString("Ana Pérez");
    c.Post();
    modules->ClientesFiles.ClientesCloseFiles();
    nuxtor::TNUXTORTable& s = modules->InventarioFiles.FS_SERIALES;
    AddSerial(s, {"SN-100", 9, 6, "C-0007", "P0001", kCompra, 0, "PR001", "", "120", "0"});
    // The sale row carries the purchase date, supplier and cost as well, so a test can tell
    // whether its line picks the sale's own values.
    AddSerial(s, {"SN-100", 9, 11, "00000126", "P0001", kCompra, kVenta, "PR001", "C001", "120", "199.99"});
    // A row with neither dates nor counterpart, which the inquiry is expected to show as
    // "DISPONIBLE".
    AddSerial(s, {"SN-200", 2, 3, "AJ-1", "P0002", 0, 0, "", "", "0", "0"});
    AddSerial(s, {"SN-300", 15, 8, "NE-4", "P0003", kCompra, 0, "PR002", "", "50", "0", false});
    AddSerial(s, {"SN-300", 15, 13, "NE-9", "P0003", kCompra, 0, "", "C001", "0", "0", false});  // hidden, not a supplier note
    modules->InventarioFiles.InventarioCloseFiles();
  }
  void TearDown() override {
    // The catalogue is shared by the whole process, so the one the report test installs would
    // otherwise still be there for the next test.
    TPrinterCatalogue::SetShared(nullptr);
    ResetWindowFactory();
    PostingTest::TearDown();
  }

  // A history folder SERIALES\<name>; with `table`, a copy of the serial
  // table (its file names upper-cased) holding only `rows`.
  void HistoryFolder(const std::string& name, bool table, const std::vector<SerialRow>& rows = {}) {
    const TKelvoSettings& s = Settings();
    const fs::path folder = fs::path(ResolvePath(s.DATABASEPATH + s.HISTORICOPATH)) / "SERIALES" / name;
    fs::create_directories(folder);
    // A folder without the table is wanted too: it has a name the history search accepts but
    // nothing in it to open.
    if (!table) return;
    const fs::path data = fs::path(ResolvePath(s.DATABASEPATH + s.DATAPATH));
    // The copies are named SSERIALES while the table is opened as "Sseriales" below, so opening
    // them depends on file names being matched without regard to case. An extension the demo table
    // lacks is skipped.
    for (const char* ext : {".dat", ".idx", ".blb"}) {
      if (fs::exists(data / (std::string("Sseriales") + ext)))
        fs::copy_file(data / (std::string("Sseriales") + ext), folder / (std::string("SSERIALES") + ext));
    }
    nuxtor::TNUXTORTable copy;
    const std::string stored = s.DATABASEPATH + s.HISTORICOPATH + "SERIALES\\" + name + "\\";
    // Passes no database handle, unlike the areas of the current company, because this copy lies
    // in a folder of its own.
    modules->SistemaFiles.Openfiles(copy, "Sseriales" + s.EXTDATOS, stored, nullptr, true);
    ASSERT_TRUE(copy.Active());
    // Only the rows of this period.
    while (!copy.IsEmpty()) {
      // Going back to the first row before each delete makes the loop independent of where a
      // delete leaves the cursor.
      copy.First();
      copy.Delete();
    }
    for (const SerialRow& r : rows) AddSerial(copy, r);
    copy.Close();
  }

  // Opens the window as the menu does; `drive` runs on it once shown.
  void OpenWindow(const std::function<void(TKelvoConsultaSerialesForm&)>& drive) {
    RegisterConsultaSerialesForm(*modules);
    bool shown = false;
    // Queued before the window is requested, because ShowRegisteredWindow returns only after the
    // window closes. The lambda runs in the window's own event loop, while the locals it refers to
    // are still alive.
    QTimer::singleShot(0, [&] {
      auto* window = qobject_cast<TKelvoConsultaSerialesForm*>(QApplication::activeModalWidget());
      ASSERT_NE(window, nullptr);
      shown = true;
      window->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window));
      drive(*window);
      // Ends the modal loop; without it ShowRegisteredWindow would not return.
      window->CloseWindow();
    });
    TWindowRequest request;
    request.ClassName = "TKelvoConsultaSerialesForm";
    request.Subsystem = 5;
    EXPECT_TRUE(ShowRegisteredWindow(request));
    // Fails the test when the queued step never met the window, in which case none of the checks
    // in `drive` would have run.
    EXPECT_TRUE(shown);
  }

  static void Search(TKelvoConsultaSerialesForm& form, const char* serial) {
    form.EditSerial->setFocus();
    form.EditSerial->clear();
    QTest::keyClicks(form.EditSerial, serial);
    QTest::mouseClick(form.B_Buscar, Qt::LeftButton);
  }

  // Turns each row into one text of seven parts: operation, state, number, date, counterpart,
  // amount and product. Empty parts keep their bar, so a serial in stock reads
  // "DISPONIBLE||||||P0002, ...". The amount is trimmed because its padding is of no interest
  // here.
  static std::vector<std::string> Lines(const TKelvoConsultaSerialesForm& form) {
    std::vector<std::string> lines;
    for (const TRegConsulta& r : form.Rows) {
      const TTextosSerial t = TextosSerial(r, 2);
      lines.push_back(t.Operacion + "|" + t.Estado + "|" + t.Numero + "|" + t.Fecha + "|" + t.Tercero + "|" +
                      QString::fromStdString(t.Monto).trimmed().toStdString() + "|" + t.Producto);
    }
    return lines;
  }
};

TEST_F(ConsultaSerialesTest, MovementsOfTheCurrentTable) {
  OpenWindow([this](TKelvoConsultaSerialesForm& form) {
    EXPECT_FALSE(form.B_Imprimir->isEnabled());
    Search(form, "SN-100");
    // The purchase line shows the supplier and the cost, the sale line the customer and the price,
    // although the sale row holds both pairs.
    const std::vector<std::string> bought_and_sold = {
        "Compra de Mercancia ||C-0007|10/01/2026|PR001, Alimentos del Centro, C.A.|120.00|P0001, Harina de maíz 1 kg",
        "Facturas ||00000126|20/02/2026|C001, Ana Pérez|199.99|P0001, Harina de maíz 1 kg"};
    EXPECT_EQ(Lines(form), bought_and_sold);
    EXPECT_TRUE(form.grab().save(QDir(KELVO_SCREENSHOT_DIR).filePath("consulta_seriales.png")));
    EXPECT_EQ(form.ListSeriales->count(), 2);
    EXPECT_EQ(form.ListSeriales->item(1)->text(), "10/01/2026");  // the purchase date comes first
    EXPECT_EQ(QApplication::focusWidget(), form.ListSeriales);
    EXPECT_EQ(form.Label_Producto->text(), "P0001, Harina de maíz 1 kg");
    EXPECT_TRUE(form.B_Imprimir->isEnabled());
    // The list is rebuilt, not extended.
    Search(form, "SN-100");
    EXPECT_EQ(Lines(form), bought_and_sold);

    Search(form, "SN-200");
    EXPECT_EQ(Lines(form), (std::vector<std::string>{"DISPONIBLE||||||P0002, Arroz blanco 1 kg"}));
    Search(form, "SN-300");  // the hidden delivery note is listed, the hidden other row not
    EXPECT_EQ(Lines(form), (std::vector<std::string>{"Notas de entrega Proveedores |***ANULADA***|NE-4|10/01/2026|"
                                                     "PR002, Molinos Nacionales, S.A.|50.00|P0003, Aceite vegetal 1 l"}));
    // Has to come before the unknown serial is searched, since that search adds the one message
    // expected next.
    EXPECT_TRUE(prompts.empty());

    Search(form, "SN-999");
    EXPECT_EQ(prompts, std::vector<std::string>{"Serial no registrado."});
    EXPECT_EQ(QApplication::focusWidget(), form.EditSerial);
    EXPECT_FALSE(form.Label_Producto->isVisible());
    EXPECT_FALSE(form.ListSeriales->isEnabled());
    EXPECT_FALSE(form.B_Imprimir->isEnabled());
  });
  // The areas the window opened are closed again.
  EXPECT_FALSE(modules->InventarioFiles.FS_SERIALES.Active());
  EXPECT_FALSE(modules->ClientesFiles.FC_CLIENTE.Active());
}

TEST_F(ConsultaSerialesTest, TheCounterpartIsFoundWhateverIndexABrowserLeft) {
  modules->ClientesFiles.ClientesOpenFiles(false);
  nuxtor::TNUXTORTable& clientes = modules->ClientesFiles.FC_CLIENTE;
  // Leaves the customer table ordered by description, as a browser might. Looking up "C001" under
  // this index would not find the customer by code.
  clientes.SetIndexName("FC_KEYDESCRIPCION");
  OpenWindow([](TKelvoConsultaSerialesForm& form) {
    Search(form, "SN-100");
    ASSERT_EQ(form.Rows.size(), 2u);
    EXPECT_EQ(form.Rows[1].Cliente, "C001, Ana Pérez");
  });
  // The lookup must give the index back as it was, or the browser that set it would find its order
  // changed.
  EXPECT_EQ(clientes.IndexName(), "FC_KEYDESCRIPCION");
  EXPECT_TRUE(clientes.Active());  // not the window's to close
}

TEST_F(ConsultaSerialesTest, HistorySearchesOnlyTheSerialFoldersHoldingTheTable) {
  HistoryFolder("SERIALES_2024", true, {{"SN-100", 9, 6, "H-1", "P0004", kCompra, 0, "PR003", "", "80", "0"}});
  HistoryFolder("SERIALES_2025", true, {{"SN-100", 9, 12, "H-2", "P0004", 0, kVenta, "", "C001", "0", "90"}});
  HistoryFolder("SERIALES_2023", false);
  // This table does hold the serial, so nothing but the folder's name can keep X-1 out of the
  // result.
  HistoryFolder("OTROS", true, {{"SN-100", 9, 6, "X-1", "P0005", kCompra, 0, "PR001", "", "1", "0"}});
  std::vector<int> meter;
  TSerialTrace trace(*modules);
  std::vector<TRegConsulta> rows;
  trace.FindHistorico("SN-100", rows, [&](int position) { meter.push_back(position); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Numero, "H-1");
  EXPECT_EQ(rows[1].Numero, "H-2");
  // The meter begins at 0 and moves on in tens; its four steps match the four folders made above,
  // including the two that give no rows.
  EXPECT_EQ(meter, (std::vector<int>{0, 10, 20, 30, 40}));
  EXPECT_FALSE(trace.FHist.Active());
  OpenWindow([](TKelvoConsultaSerialesForm& form) {
    // The same search once more through the window, where the names of the counterparts are filled
    // in as well.
    QTest::mouseClick(form.CheckHistorico, Qt::LeftButton);
    ASSERT_TRUE(form.CheckHistorico->isChecked());
    Search(form, "SN-100");
    ASSERT_EQ(form.Rows.size(), 2u);  // not the current table's rows
    EXPECT_EQ(form.Rows[0].Proveedor, "PR003, Importadora Caribe, C.A.");
    EXPECT_EQ(form.Rows[1].Cliente, "C001, Ana Pérez");
    EXPECT_FALSE(form.qzMeter->isVisible());
  });
}

TEST_F(ConsultaSerialesTest, TheReportPrintsToThePdfPrinter) {
  class NoPrinters : public TPrinterSource {
   public:
    // With no installed printers and the PDF printer switched on, the outcome does not depend on
    // the machine that runs the test.
    QStringList Printers() const override { return {}; }
    QString DefaultPrinter() const override { return {}; }
  };
  auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>());
  catalogue->SetPdfPrinter(true);
  TPrinterCatalogue::SetShared(std::move(catalogue));
  Settings().Nombre_Empresa = "Comercial Kelvo de Prueba, C.A.";
  Settings().Direccion01 = "Av. Principal 1";
  const fs::path reports = ResolvePath(CompanyFolder(Settings().REPORTPATH));
  fs::create_directories(reports);
  auto answer_printer = [](bool accept) {
    // Queued before the print button is clicked, because the click stays inside the modal printer
    // window until that is answered. `accept` is captured by value, as the lambda runs after
    // answer_printer has returned.
    QTimer::singleShot(0, [accept] {
      auto* chooser = qobject_cast<TSelectPrinter*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      QTest::mouseClick(accept ? chooser->B_Aceptar : chooser->B_Cancelar, Qt::LeftButton);
    });
  };
  OpenWindow([&](TKelvoConsultaSerialesForm& form) {
    Search(form, "SN-100");
    answer_printer(false);
    QTest::mouseClick(form.B_Imprimir, Qt::LeftButton);
    // Checked before the second attempt, which does create the file: cancelling the printer choice
    // must print nothing.
    EXPECT_FALSE(fs::exists(reports / "Consulta de Seriales.Pdf"));
    answer_printer(true);
    QTest::mouseClick(form.B_Imprimir, Qt::LeftButton);
  });
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  const fs::path pdf = reports / "Consulta de Seriales.Pdf";
  ASSERT_TRUE(fs::exists(pdf));
  QProcess text;
  text.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
  // Needs the pdftotext program; when it cannot be started the wait returns false and the test
  // stops here.
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  // Each text is looked for by itself, so the column spacing of the extracted page does not
  // matter.
  for (const char* expected : {"Comercial Kelvo de Prueba, C.A.", "Av. Principal 1", "Serial : SN-100",
                               "Compra de Mercancia", "C-0007", "PR001, Alimentos del Centro, C.A.", "Facturas",
                               "00000126", "C001, Ana Pérez", "199.99", "P0001, Harina de maíz 1 kg"}) {
    EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected << "\n" << out.toStdString();
  }
}

}  // namespace
