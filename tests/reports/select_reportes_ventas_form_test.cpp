// The sales report launcher offscreen on the demo company: caption and
// dates per mode, the run buttons by rights, the code each mode passes to a
// recording library, the caller's presets, the station search and the
// hidden tax-return run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QProcess>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/document_kinds.h"
#include "core/system_messages.h"
#include "printing/shipped_formats.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/vat_book_variables.h"
#include "reports/filtro_ventas_form.h"
#include "reports/select_reportes_ventas_form.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using ::testing::ElementsAre;
using O = TSalesOption;

// Drives the sales launcher as a user or a calling screen would, on a private copy of the demo
// company. Documents go in through AddDocument, Create and Show open a mode, and the outcome is
// read from the widgets, from the recording library's log and block, or from the messages and
// previews the fixture collects.
class SalesLauncherTest : public ReportFixture {
 protected:
  SalesLauncherTest() {
    const std::filesystem::path company = kelvo_test::SharedCompany("demo", [](const std::string& to) {
      InstallCompany(to, true);
    });
    // Each test works on its own copy, so posted documents do not reach the shared company. An
    // existing file would make the copy fail without overwrite_existing.
    std::filesystem::copy(company, dir_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    UseCompany(dir_.path());
    Settings().EXECPATH = dir_.path() + "/";
    // The launcher takes its opening dates from this period, and the tests compare the settings
    // with it again after a run to see that they were put back.
    Settings().FechaInitPeriodo = "01/03/2024";
    Settings().FechaFinPeriodo = "31/03/2024";
    modules = std::make_unique<TKelvoDataModules>(terminator);
    QDir().mkpath(QString::fromStdString(dir_.File("lib")));
    SetModuleSearchFolders({QString::fromStdString(dir_.File("lib"))});
    // The recording library takes the name qzdll03.so in the one folder given to the module
    // search. The folder is made first because QFile::copy does not create it.
    QFile::copy(KELVO_TEST_REPORT_LIBRARY, QString::fromStdString(dir_.File("lib/qzdll03.so")));
    log_ = dir_.File("report.log");
    setenv("KELVO_TEST_REPORT_LOG", log_.c_str(), 1);
  }
  ~SalesLauncherTest() override {
    // The launcher holds on to the modules it was built with, so it is released before them, and
    // the default components follow.
    launcher.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    unsetenv("KELVO_TEST_REPORT_LOG");
  }

  // Sales headers of the history folder, written through a cursor of the
  // test's own.
  void AddDocument(int kind, const std::string& number, TDateTime when, const std::string& station,
                   const char* base = "0", const char* tax = "0") {
    // Posts one header and closes the cursor. Base and tax default to zero, which is enough for
    // tests that only need a document to exist. The net total is their sum: 22.60 + 3.62 gives
    // 26.22.
    const TKelvoSettings& s = Settings();
    nuxtor::TNUXTORTable headers;
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.Openfiles(headers, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH,
                                    &modules->SistemaFiles.qzDataBaseIII, true);
    headers.Insert();
    headers.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    headers.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    headers.FieldByName("FTI_STATUS")->SetAsInteger(1);
    headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    // The date keeps its time of day here, so 4 March + 9.0 / 24 is stored as 09:00. Code that
    // selects by day has to allow for that fraction.
    headers.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(when);
    headers.FieldByName("FTI_MACHINENAME")->SetAsString(station);
    headers.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
    headers.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Currency::Parse("1"));
    headers.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(Currency::Parse(base));
    headers.FieldByName("FTI_IMPUESTO1PORCENT")->SetAsCurrency(Currency::Parse("16"));
    headers.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(Currency::Parse(tax));
    headers.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Currency::Parse(base) + Currency::Parse(tax));
    headers.Post();
    headers.Close();
  }
  // Only builds the launcher, so that presets can be set or a hidden run made before anything is
  // shown.
  void Create(int mode) {
    launcher = std::make_unique<TKelvoSelectReportesVentasForm>(*modules, mode);
  }
  void Show(int mode) {
    // The mode counts only when there is no launcher yet. Tests that go through several modes
    // reset it in between.
    if (!launcher) Create(mode);
    launcher->show();
    launcher->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.get()));
  }
  // Returns the lines of all runs so far in this test, oldest first, or an empty list if the
  // library has not written the file.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream file(log_);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  // The option's enum value is its index in Opcion, so the two orders have to stay in step.
  QCheckBox* Box(O option) const { return launcher->Opcion[static_cast<std::size_t>(option)]; }
  static std::string NoData() { return KelvoMessageString()[9].substr(1); }

  // The terminator is declared first so that it outlives the modules, which were given it on
  // construction.
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TKelvoSelectReportesVentasForm> launcher;
  std::string log_;
};

TEST_F(SalesLauncherTest, GeneralSalesOpensOnThePeriodAndRunsCodeZero) {
  Show(0);
  EXPECT_EQ(launcher->windowTitle(), "General de Ventas ");
  EXPECT_EQ(launcher->EditName->text(), "GeneraldeVentas");
  EXPECT_EQ(launcher->EditName->maxLength(), 25);
  EXPECT_EQ(launcher->property("HelpContext").toInt(), 34250);
  EXPECT_EQ(launcher->EditDesde->text(), "01/03/2024");
  EXPECT_EQ(launcher->EditHasta->text(), "31/03/2024");
  EXPECT_TRUE(launcher->B_Filtrar->isVisible());
  EXPECT_TRUE(launcher->GroupHoras->isVisible());
  EXPECT_FALSE(launcher->PanelEstacion->isVisible());

  // No documents yet: message 9 and no run.
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_THAT(messages, ElementsAre(NoData()));
  EXPECT_TRUE(Log().empty());

  AddDocument(_Ventas, "00000001", EncodeDate(2024, 3, 4), "CAJA1");
  // Message 9 from the first click is dropped, so the empty list checked below speaks for the
  // second click alone.
  messages.clear();
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_THAT(Log(), ElementsAre("run 0 0 1"));
  EXPECT_TRUE(messages.empty());
  // The block the library got: the common part and the launcher's fields.
  const QByteArray received = ReadFile(log_ + ".block");
  // The size is asserted before the bytes are read as a block, since a short or absent file would
  // make the field checks meaningless.
  ASSERT_EQ(static_cast<std::size_t>(received.size()), dll_block::kSize);
  std::vector<uint8_t> bytes(received.begin(), received.end());
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(dll_block::Dll_TitleReport), "General de Ventas ");
  EXPECT_EQ(block.Text(dll_block::Dll_FiltroDesde), "01/03/2024");
  EXPECT_EQ(block.Text(dll_block::Dll_FiltroHasta), "31/03/2024");
  EXPECT_EQ(block.Text(dll_block::Dll_Operaciones), "1100000");
  // The trailing spaces are part of the field's text, and the comparison counts them.
  EXPECT_EQ(block.Text(dll_block::Dll_NameOferta), "Facturas Devoluciones     ");
  EXPECT_EQ(block.Text(dll_block::Dll_FiltroClasifica), "1");
  EXPECT_EQ(block.Text(dll_block::Dll_TitleClasifica), "Detallar cada transacción");
  // With the time boxes untouched, their range travels in Dll_FechaVencimiento, whatever that name
  // suggests.
  EXPECT_EQ(block.Text(dll_block::Dll_FechaVencimiento), "@00:00A.M.-00:00A.M.");
}

TEST_F(SalesLauncherTest, TheRunButtonsFollowThePrintingRights) {
  // Forced preview leaves the printer button visible but disabled and does not touch the export
  // button. Withdrawing AllowPrinter, further down, hides both.
  Settings().ForcePreview = true;
  Show(0);
  EXPECT_TRUE(launcher->B_Impresora004->isVisible());
  EXPECT_FALSE(launcher->B_Impresora004->isEnabled());
  EXPECT_TRUE(launcher->B_Exportar019->isEnabled());
  launcher.reset();

  // ForcePreview is switched off again so that the second half shows the effect of AllowPrinter
  // alone. The launcher is rebuilt to pick up the changed rights.
  Settings().ForcePreview = false;
  Settings().AllowPrinter = false;
  Show(0);
  EXPECT_TRUE(launcher->B_Pantalla003->isVisible());
  EXPECT_TRUE(launcher->B_Salida005->isVisible());
  EXPECT_FALSE(launcher->B_Impresora004->isVisible());
  EXPECT_FALSE(launcher->B_Exportar019->isVisible());

  // No printer at all: message 93 comes before anything else.
  TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(std::make_unique<TFakePrinters>(QStringList{})));
  // There are no documents either, so getting message 93 instead of message 9 shows that the
  // printer is checked before the data.
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_THAT(messages, ElementsAre(KelvoMessageString()[93].substr(1)));
  EXPECT_TRUE(Log().empty());
}

TEST_F(SalesLauncherTest, EachModeRunsItsCode) {
  AddDocument(_Ventas, "00000001", EncodeDate(2024, 3, 4), "CAJA1");
  // The daily close: the working date, no "Hasta" until the fiscal box.
  Show(2);
  EXPECT_EQ(launcher->windowTitle(), "Ventas diarias ");
  // The date is the working date, not that of the document from March 2024. The run still goes
  // through, so the check for data is not limited to the chosen day.
  EXPECT_EQ(launcher->EditDesde->text(), "15/03/2026");
  EXPECT_FALSE(launcher->EditHasta->isVisible());
  EXPECT_FALSE(launcher->GroupTipos->isVisible());
  EXPECT_FALSE(launcher->B_Filtrar->isVisible());
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // click() acts like the user, ticking the box and firing its handler. The same mode then runs
  // code 92 instead of 2.
  Box(O::Fiscal)->click();
  EXPECT_TRUE(launcher->EditHasta->isVisible());
  EXPECT_FALSE(Box(O::DaySales)->isEnabled());
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  launcher.reset();

  // The VAT book: the three built-in formats and their codes.
  Show(4);
  // No formats are installed in this test, so the list holds just the built-in ones. Index 1 runs
  // code 13 and index 2 runs code 15.
  ASSERT_EQ(launcher->DbFormato->count(), 3);
  EXPECT_EQ(launcher->DbFormato->itemText(0), "<Por Defecto>");
  EXPECT_FALSE(launcher->CheckAmpliar->isEnabled());
  launcher->DbFormato->setCurrentIndex(1);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  launcher->DbFormato->setCurrentIndex(2);
  EXPECT_TRUE(launcher->CheckAmpliar->isEnabled());
  EXPECT_FALSE(launcher->GroupCondiciones->isEnabled());
  // Choosing this format both ticks the third condition and disables the group, so the user cannot
  // move away from it.
  EXPECT_TRUE(launcher->Condicion[2]->isChecked());
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // One launcher ran codes 2 and 92 and the next ran 13 and 15. The exact list also proves that no
  // click ran twice or was skipped.
  EXPECT_THAT(Log(), ElementsAre("run 2 0 1", "run 92 0 1", "run 13 0 1", "run 15 0 1"));
}

TEST_F(SalesLauncherTest, TheTaxReturnRunsWithoutTheDialogAndLeavesNothingOpen) {
  AddDocument(_Ventas, "00000001", EncodeDate(2024, 3, 4), "CAJA1");
  // A copy, not a reference: the settings are compared with it after the run, and a reference
  // would only be compared with itself.
  const TKelvoSettings before = Settings();
  // The table has to be closed beforehand, otherwise the check after the run could not tell what
  // the run left open.
  ASSERT_FALSE(modules->SistemaFiles.F_CONFIGINIT.Active());
  Create(8);
  // The slot is called by name, and the direct connection runs it before invokeMethod returns, so
  // the log can be read at once. If the name were not found, nothing would run and the next check
  // would fail.
  QMetaObject::invokeMethod(launcher.get(), "ActivarPlanillaDeIVA", Qt::DirectConnection);
  EXPECT_THAT(Log(), ElementsAre("run 14 0 1"));
  EXPECT_FALSE(launcher->isVisible());
  EXPECT_FALSE(modules->SistemaFiles.F_CONFIGINIT.Active());
  EXPECT_FALSE(modules->InventarioFiles.FI_INVENTARIOS.Active());
  EXPECT_FALSE(modules->SistemaFiles.LocalQuerySession.Active());
  EXPECT_EQ(Settings().FechaInitPeriodo, before.FechaInitPeriodo);
  EXPECT_EQ(Settings().PREFIXHISTORICO, before.PREFIXHISTORICO);
  EXPECT_EQ(Settings().HISTORIADATAPATH, before.HISTORIADATAPATH);
}

TEST_F(SalesLauncherTest, CallersPresetsAreShownAndLocked) {
  // Create comes first because the presets must be on the launcher before Show, which then keeps
  // this same launcher.
  Create(3);
  launcher->setProperty("ActivarClientes", QStringLiteral("C0001"));
  launcher->setProperty("InsideModule", true);
  Show(3);
  TKelvoFiltroVentasForm& filtro = launcher->Filtro();
  EXPECT_EQ(filtro.EditCliente->text(), "C0001");
  EXPECT_FALSE(filtro.EditCliente->isEnabled());
  EXPECT_FALSE(filtro.findChild<QPushButton*>(QStringLiteral("Detallar0"))->isEnabled());
  // Only the customer passed by the caller is locked, and the other filters stay open.
  EXPECT_TRUE(filtro.EditVendedor->isEnabled());
  EXPECT_EQ(launcher->windowTitle(), "Transacciones de Ventas ");
  EXPECT_TRUE(launcher->GroupStatus->isVisible());
  launcher.reset();

  Create(0);
  launcher->setProperty("ActivarTarjetas", QStringLiteral("Visa"));
  launcher->setProperty("ActivarCodeTarjeta", QStringLiteral("01"));
  Show(0);
  EXPECT_EQ(launcher->Filtro().EditTarjetas->text(), "Visa");
  // The filter keeps the card's code apart from the name it displays. InsideModule is not set this
  // time, so the lock comes from the preset itself.
  EXPECT_EQ(launcher->Filtro().KeyTarjetas, "01");
  EXPECT_FALSE(launcher->Filtro().EditTarjetas->isEnabled());
  launcher.reset();

  // The currency screen's preset: chosen, ticked and locked.
  Settings().ManageMonedas = true;
  // The local currency is 1 and the preset is 2, so the checks below cannot pass by falling back
  // on the local one.
  Settings().CodigoMonedaLocal = "1";
  Create(0);
  launcher->setProperty("ActivarMonedas", QStringLiteral("2"));
  Show(0);
  ASSERT_TRUE(launcher->GroupMonedas->isVisible());
  EXPECT_EQ(launcher->ComboMonedas->currentText(), "Dólares");
  EXPECT_FALSE(launcher->ComboMonedas->isEnabled());
  EXPECT_TRUE(launcher->CheckMonedas->isChecked());
  EXPECT_FALSE(launcher->CheckMonedas->isEnabled());
  EXPECT_TRUE(launcher->CheckMonedaLocal->isEnabled());
}

TEST_F(SalesLauncherTest, TheFilterDecidesThePerDocumentOptions) {
  Show(0);
  Box(O::PaymentForm)->click();
  EXPECT_FALSE(Box(O::Discounts)->isEnabled());
  // A grouping other than "Detallar cada transacción" takes the
  // per-document boxes away, and the payment form's locks with it.
  QTimer::singleShot(0, [this] {
    // FiltrarClick returns only once the dialog has been answered, so the answer is queued
    // beforehand and delivered by the dialog's own event loop.
    launcher->Filtro().Grupo(6)->setChecked(true);
    launcher->Filtro().B_Aceptar001->click();
  });
  launcher->FiltrarClick();
  for (const O option : {O::ItemDetail, O::CustomerName, O::PaymentForm, O::DueDate}) {
    // The boxes must be unticked as well as disabled, or an option the user can no longer see as
    // available would still be in force.
    EXPECT_FALSE(Box(option)->isEnabled()) << static_cast<int>(option);
    EXPECT_FALSE(Box(option)->isChecked()) << static_cast<int>(option);
  }
  // The payment form was never unticked by hand. The grouping unticked it, and that also has to
  // release the discounts box it had disabled.
  EXPECT_TRUE(Box(O::Discounts)->isEnabled());
  QTimer::singleShot(0, [this] {
    // Group 1 is "Detallar cada transacción", the grouping under which the per-document boxes are
    // available again.
    launcher->Filtro().Grupo(1)->setChecked(true);
    launcher->Filtro().B_Aceptar001->click();
  });
  launcher->FiltrarClick();
  EXPECT_TRUE(Box(O::ItemDetail)->isEnabled());
}

TEST_F(SalesLauncherTest, TheStationSearchFillsTheListOrSaysThereIsNothing) {
  const TDateTime day = EncodeDate(2024, 3, 4);
  // Five documents, two stations expected. CAJA1 has a sale and a return but is listed once, CAJA2
  // counts although its sale is at 16:00, CAJA3 has only a quotation and CAJA4 sold on the next
  // day.
  AddDocument(_Ventas, "00000001", day + 9.0 / 24, "CAJA1");
  AddDocument(_Ventas, "00000002", day + 16.0 / 24, "CAJA2");
  AddDocument(_DevVentas, "00000001", day + 17.0 / 24, "CAJA1");
  AddDocument(_Presupuestos, "00000001", day + 10.0 / 24, "CAJA3");
  AddDocument(_Ventas, "00000003", EncodeDate(2024, 3, 5), "CAJA4");
  Show(2);
  // The box opens on the working date, so the day of the documents has to be typed in.
  launcher->EditDesde->setText("04/03/2024");
  QTest::mouseClick(launcher->B_Estacion, Qt::LeftButton);
  ASSERT_EQ(launcher->ComboEstacion->count(), 2);
  EXPECT_EQ(launcher->ComboEstacion->itemText(0), "CAJA1");
  EXPECT_EQ(launcher->ComboEstacion->itemText(1), "CAJA2");
  EXPECT_TRUE(launcher->ComboEstacion->isEnabled());
  EXPECT_FALSE(launcher->B_Estacion->isVisible());

  launcher->EditDesde->setText("06/03/2024");
  // Called directly because the button was hidden once the list had been filled. With no sales on
  // 6 March the old stations are removed and the button comes back for another try.
  launcher->InicializarEstaciones();
  EXPECT_THAT(messages, ElementsAre("Archivo sin información."));
  EXPECT_EQ(launcher->ComboEstacion->count(), 0);
  EXPECT_TRUE(launcher->B_Estacion->isVisible());
}

TEST_F(SalesLauncherTest, TheTimeBoxesAreNormalisedOnLeaving) {
  Show(0);
  launcher->EditHoraInicio->setFocus();
  // Selecting everything makes the typed text replace the initial time instead of being added to
  // it.
  launcher->EditHoraInicio->selectAll();
  QTest::keyClicks(launcher->EditHoraInicio, "25:70");
  // The text is corrected when the focus leaves, so Tab is needed before the check. In 25:70 the
  // hour is cut to 12 and the minutes to 59.
  QTest::keyClick(launcher->EditHoraInicio, Qt::Key_Tab);
  EXPECT_EQ(launcher->EditHoraInicio->text(), "12:59");
  launcher->EditHoraFinal->setFocus();
  launcher->EditHoraFinal->selectAll();
  QTest::keyClick(launcher->EditHoraFinal, Qt::Key_Backspace);
  QTest::keyClicks(launcher->EditHoraFinal, "ab");  // letters are refused
  EXPECT_EQ(launcher->EditHoraFinal->text(), "");
  // A single minute digit is accepted while typing and padded on leaving, so 05:7 becomes 05:07.
  QTest::keyClicks(launcher->EditHoraFinal, "05:7");
  QTest::keyClick(launcher->EditHoraFinal, Qt::Key_Tab);
  EXPECT_EQ(launcher->EditHoraFinal->text(), "05:07");
}

TEST_F(SalesLauncherTest, TheBookOfAStoredFormatPrintsWithoutTheLibrary) {
  // The program's print set-up: the band events and the book's variables.
  InstallBandEvents();
  // The book is printed by the program's own engine here, so its variables must be registered
  // before the first run.
  RegisterCompanyVariables();
  RegisterVatBookVariables();
  for (const TInstallFile& file : PackShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS))) {
    const QString path = QString::fromStdString(ResolvePath(Settings().REPORTCONFIGPATH + file.StoredPath));
    // QFile does not create missing folders. The formats have to be on disk before Show(4), which
    // is when the list is expected to contain them.
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.Bytes.data(), static_cast<qint64>(file.Bytes.size()));
  }
  AddDocument(_Ventas, "00000001", EncodeDate(2024, 3, 4) + 0.4, "CAJA1", "22.60", "3.62");
  // 0.7 of a day is 16:48 on the last day of the period. An upper limit at midnight of 31 March
  // would lose this document, and the total would be 3.62 instead of 3.62 + 0.90 = 4.52.
  AddDocument(_Ventas, "00000002", EncodeDate(2024, 3, 31) + 0.7, "CAJA2", "5.60", "0.90");
  Show(4);
  // The three built-in formats plus one stored format, which is therefore at index 3.
  ASSERT_EQ(launcher->DbFormato->count(), 4);
  EXPECT_TRUE(launcher->DbFormato->isEnabled());
  EXPECT_FALSE(launcher->DbFormato->itemText(3).isEmpty());
  launcher->DbFormato->setCurrentIndex(3);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_TRUE(Log().empty());  // "QZDLL03.DLL" never loaded
  EXPECT_EQ(previews.size(), 1u);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(Settings().FechaInitPeriodo, "01/03/2024");
  EXPECT_EQ(launcher->TotalIVAVentas, Currency::Parse("4.52"));
  // The preview's pages to PDF: both documents (the second stamped in the
  // afternoon of the last day) and the book total.
  ASSERT_EQ(previews.size(), 1u);
  // The PDF printer has to be switched on in the shared catalogue before the pages can be sent to
  // it by name.
  TPrinterCatalogue::Shared().SetPdfPrinter(true);
  const QString pdf = TPrinterCatalogue::Shared().PrintPages(previews[0], QStringLiteral("PDF"), "Libro", 1);
  QProcess text;
  // -layout keeps the columns in place and "-" writes to standard output, where the test reads the
  // text. The pdftotext program must be installed.
  text.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString book = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(book.contains("00000001") && book.contains("00000002")) << book.toStdString();
  EXPECT_TRUE(book.contains("4,52")) << book.toStdString();

  // Exported: the typed name in the chosen format ("Documento"), in the
  // reports' folder, and the message that says where.
  launcher->EditName->setText(QStringLiteral("LibroMarzo"));
  launcher->AsciiSel->setCurrentIndex(1);
  launcher->AceptarExport();
  // (Beside the PDF printed from the preview above.)
  EXPECT_THAT(ReportFiles(), ElementsAre("Libro.Pdf", "LibroMarzo.Doc"));
  const QString exported = QString::fromStdString(Disk(Settings().REPORTPATH, "LibroMarzo.Doc"));
  // The file named .Doc contains RTF, so its first characters are checked and the document number
  // can be searched for as plain text.
  EXPECT_TRUE(ReadFile(exported.toStdString()).startsWith("{\\rtf1"));
  EXPECT_TRUE(ReadFile(exported.toStdString()).contains("00000002"));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "El archivo ha sido creado en el directorio " + exported.toStdString());
  // Exporting writes the file without opening another preview, so the count is still that of the
  // first run.
  EXPECT_EQ(previews.size(), 1u);
  messages.clear();

  // A failing engine: the message with its reason, the period as it was.
  launcher->PrepareBookJob = [](TPrintJob&) { throw std::runtime_error("Motor no disponible"); };
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Se ha presentado un error durante la impresión del documento", 0), 0u) << messages[0];
  // The reason given by the exception must reach the user within the message, not just the fixed
  // opening text.
  EXPECT_NE(messages[0].find("Motor no disponible"), std::string::npos);
  EXPECT_EQ(Settings().FechaInitPeriodo, "01/03/2024");
  EXPECT_EQ(Settings().FechaFinPeriodo, "31/03/2024");
  messages.clear();
  // The hook would make each later book fail, so it is removed before the next case.
  launcher->PrepareBookJob = nullptr;

  // Stopped while selecting: nothing printed, nothing said.
  ui_->StopAfter = 0;
  // The single preview is the one from the first run. A stop requested by the user is not an
  // error, so unlike the failure above it leaves no message.
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_EQ(previews.size(), 1u);
  EXPECT_TRUE(messages.empty());
  ui_->StopAfter = -1;

  // Back to "<Por Defecto>": the library gets the book's total.
  launcher->TotalIVAVentas = Currency::Parse("1234.56");
  // The total was set by hand to a figure no book here produces, so finding it in the block proves
  // that it was taken from TotalIVAVentas and not worked out again.
  launcher->DbFormato->setCurrentIndex(0);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // This is the first line in the log, so the preview, the export, the failure and the stop all
  // went by without the library.
  EXPECT_THAT(Log(), ElementsAre("run 4 0 1"));
  const QByteArray received = ReadFile(log_ + ".block");
  std::vector<uint8_t> bytes(received.begin(), received.end());
  ASSERT_EQ(bytes.size(), dll_block::kSize);
  // The amount is written with a decimal comma and no thousands separator.
  EXPECT_EQ(TReportBlock(bytes).Text(dll_block::Dll_TitleField2), "1234,56");
}

}  // namespace
