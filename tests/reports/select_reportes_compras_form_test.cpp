// The purchase report launcher offscreen on the demo company: caption and
// kinds per mode, the code each mode passes to a recording library with
// its block, the supplier preset, and the stored-format purchase book.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/document_kinds.h"
#include "core/system_messages.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/shipped_formats.h"
#include "printing/vat_book_variables.h"
#include "reports/filtro_ventas_form.h"
#include "reports/select_reportes_compras_form.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using ::testing::ElementsAre;
using K = TPurchaseKind;

// Runs the launcher against a private copy of the demo company and a stand-alone recording
// library. A test adds documents, opens one mode with Show, clicks a run button and then reads
// what came out: the library's lines through Log, its block through Block, or the fixture's
// messages and previews when the library is not used.
class PurchaseLauncherFormTest : public ReportFixture {
 protected:
  PurchaseLauncherFormTest() {
    const std::filesystem::path company = kelvo_test::SharedCompany("demo", [](const std::string& to) {
      InstallCompany(to, true);
    });
    // The shared company is copied, so the rows a test posts land in its own folder. Without
    // overwrite_existing, std::filesystem::copy reports an error for a file that is already there.
    std::filesystem::copy(company, dir_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    UseCompany(dir_.path());
    Settings().EXECPATH = dir_.path() + "/";
    // The period is fixed to March 2024, and the purchases and the voucher added below are dated
    // inside it.
    Settings().FechaInitPeriodo = "01/03/2024";
    Settings().FechaFinPeriodo = "31/03/2024";
    modules = std::make_unique<TKelvoDataModules>(terminator);
    // QFile::copy does not create folders, so lib has to exist before the recording library is
    // copied into it under the name qzdll04.so.
    QDir().mkpath(QString::fromStdString(dir_.File("lib")));
    SetModuleSearchFolders({QString::fromStdString(dir_.File("lib"))});
    QFile::copy(KELVO_TEST_REPORT_LIBRARY, QString::fromStdString(dir_.File("lib/qzdll04.so")));
    log_ = dir_.File("report.log");
    // The library learns the log path from the environment. setenv copies the text, and the final
    // 1 replaces a value that is already set.
    setenv("KELVO_TEST_REPORT_LOG", log_.c_str(), 1);
  }
  ~PurchaseLauncherFormTest() override {
    // The launcher was built on a reference to *modules, so it goes first, then the modules, then
    // the default components. The variable is cleared last so that a later test does not inherit
    // this log path.
    launcher.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    unsetenv("KELVO_TEST_REPORT_LOG");
  }

  // Posts one purchase header through a local cursor that is closed before returning. Nothing is
  // calculated from the rate, so the caller passes a tax that agrees with the fixed 16 percent:
  // 60.00 gives 9.60 and 22.00 gives 3.52.
  void AddPurchase(int kind, const std::string& number, TDateTime when, const char* base, const char* tax) {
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
    // The moment is split into day and time. For 2 March plus 0.5, floor leaves 2 March for the
    // two date fields and the remaining 0.5, noon, goes to FTI_HORA.
    headers.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(std::floor(when));
    headers.FieldByName("FTI_HORA")->SetAsDateTime(when - std::floor(when));
    headers.FieldByName("FTI_FECHALIBRO")->SetAsDateTime(std::floor(when));
    headers.FieldByName("FTI_RESPONSABLE")->SetAsString("PR001");
    headers.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
    headers.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(Curr(base));
    headers.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(Curr(base));
    headers.FieldByName("FTI_IMPUESTO1PORCENT")->SetAsCurrency(Curr("16"));
    headers.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(Curr(tax));
    headers.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr(base) + Curr(tax));
    headers.Post();
    headers.Close();
  }
  // A supplier withholding voucher on a purchase of PR001.
  void AddVoucher(const std::string& number, const char* voucher, const char* amount) {
    // The voucher is tied to its purchase by supplier, type and FCP_NUMERO2, while FCP_NUMERO
    // holds the voucher's own number. The tax is fixed at 9.60, so it fits only a purchase with a
    // base of 60.00 at 16 percent.
    const TKelvoSettings& s = Settings();
    nuxtor::TNUXTORTable vouchers;
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.Openfiles(vouchers, "SRetencionProveedor" + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH,
                                    &modules->SistemaFiles.qzDataBaseIII, true);
    vouchers.Insert();
    vouchers.FieldByName("FCP_CODIGO")->SetAsString("PR001");
    vouchers.FieldByName("FCP_NUMERO2")->SetAsString(number);
    vouchers.FieldByName("FCP_TIPOTRANSACCION")->SetAsInteger(_Compras);
    vouchers.FieldByName("FCP_VIENEDE")->SetAsInteger(3);
    vouchers.FieldByName("FCP_NUMERO")->SetAsString(voucher);
    vouchers.FieldByName("FCP_MONTORETENCION")->SetAsCurrency(Curr(amount));
    vouchers.FieldByName("FCP_MTOIMPUESTO1")->SetAsCurrency(Curr("9.60"));
    vouchers.FieldByName("FCP_FECHAEMISION")->SetAsDateTime(EncodeDate(2024, 3, 5));
    vouchers.Post();
    vouchers.Close();
  }
  // Builds the launcher without showing it, which leaves room to set the caller's properties
  // before Show.
  void Create(int mode) { launcher = std::make_unique<TKelvoSelectReportesComprasForm>(*modules, mode); }
  void Show(int mode) {
    // An existing launcher is kept and mode is then ignored, so a test that changes mode must
    // reset the launcher first. The ASSERT below leaves only this helper, not the calling test.
    if (!launcher) Create(mode);
    launcher->show();
    launcher->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.get()));
  }
  // Reads the whole log afresh on each call. A log that was never written gives an empty list,
  // which is how the tests prove that the library was not run.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream file(log_);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  std::vector<uint8_t> Block() const {
    const QByteArray received = ReadFile(log_ + ".block");
    return {received.begin(), received.end()};
  }

  // Members are destroyed in reverse order, so the terminator handed to the modules has to be
  // declared before them.
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TKelvoSelectReportesComprasForm> launcher;
  std::string log_;
};

TEST_F(PurchaseLauncherFormTest, EachModeOpensAndRunsItsCode) {
  Show(0);
  EXPECT_EQ(launcher->windowTitle(), "General de Compras ");
  EXPECT_EQ(launcher->EditName->text(), "GeneraldeCompra");
  EXPECT_EQ(launcher->EditName->maxLength(), 15);
  EXPECT_EQ(launcher->property("HelpContext").toInt(), 45250);
  EXPECT_FALSE(launcher->Tipo[static_cast<std::size_t>(K::Orders)]->isVisible());
  // No documents: message 9, no run.
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // Message 9 is compared without its first character, which is in the table's text but not in the
  // message recorded.
  EXPECT_THAT(messages, ElementsAre(KelvoMessageString()[9].substr(1)));
  EXPECT_TRUE(Log().empty());
  messages.clear();

  AddPurchase(_Compras, "00000001", EncodeDate(2024, 3, 2) + 0.5, "60.00", "9.60");
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // The first number of the line is the code of the run. This is an ASSERT because the block read
  // next exists only after a run.
  ASSERT_THAT(Log(), ElementsAre("run 0 0 1"));
  std::vector<uint8_t> bytes = Block();
  ASSERT_EQ(bytes.size(), dll_block::kSize);
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(dll_block::Dll_Operaciones), "01010");
  EXPECT_EQ(block.Text(dll_block::Dll_StatusOperaciones).substr(0, 1), "2");
  EXPECT_EQ(block.Text(dll_block::Dll_TitleReport), "General de Compras ");
  // Without this reset, Show(2) would bring back the mode 0 launcher.
  launcher.reset();

  // The daily report: the working date, one day in the block.
  Show(2);
  EXPECT_EQ(launcher->FechaDesde->text(), QString::fromStdString(Settings().FechaSistema));
  EXPECT_FALSE(launcher->FechaHasta->isVisible());
  EXPECT_FALSE(launcher->GroupTipoTransaccion->isVisible());
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  bytes = Block();
  TReportBlock daily(bytes);
  // The mode shows a single date box, so the block must carry that one date at both ends of the
  // range.
  EXPECT_EQ(daily.Text(dll_block::Dll_FiltroHasta), daily.Text(dll_block::Dll_FiltroDesde));
  launcher.reset();

  // The book with "<Por Defecto>": code 4.
  Show(4);
  EXPECT_EQ(launcher->DbFormato->itemText(0), "<Por Defecto>");
  EXPECT_FALSE(launcher->GroupTipoTransaccion->isVisible());
  EXPECT_TRUE(launcher->GroupOrientacion->isVisible());
  launcher->DbFormato->setCurrentIndex(0);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // The log keeps growing through the test, so only its last line belongs to this run.
  EXPECT_EQ(Log().back(), "run 4 0 1");
}

TEST_F(PurchaseLauncherFormTest, FromASupplierTheFilterIsLockedToIt) {
  Create(3);
  // The properties go in between Create and Show, as the calling screen would do it. setProperty
  // accepts an unknown name without complaint, so a misspelt one would be noticed only by the
  // checks on the filter.
  launcher->setProperty("ActivarProveedores", QStringLiteral("PR001"));
  launcher->setProperty("InsideModule", true);
  Show(3);
  TKelvoFiltroVentasForm& filtro = launcher->Filtro();
  EXPECT_EQ(filtro.EditProveedor->text(), "PR001");
  EXPECT_FALSE(filtro.EditProveedor->isEnabled());
  // The button is found by its object name. It must be disabled together with the box for the
  // supplier to count as locked.
  EXPECT_FALSE(filtro.findChild<QPushButton*>(QStringLiteral("Detallar8"))->isEnabled());
  EXPECT_TRUE(launcher->GroupStatus->isVisible());
  EXPECT_TRUE(launcher->Tipo[static_cast<std::size_t>(K::DeliveryNotes)]->isVisible());
  EXPECT_TRUE(launcher->Status[0]->isEnabled());
}

TEST_F(PurchaseLauncherFormTest, TheBookOfAStoredFormatPrintsWithoutTheLibrary) {
  // A stored format is printed inside the program, so the band events and the variables it uses
  // are registered before the launcher runs.
  InstallBandEvents();
  RegisterCompanyVariables();
  RegisterVatBookVariables();
  for (const TInstallFile& file : PackShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS))) {
    const QString path = QString::fromStdString(ResolvePath(Settings().REPORTCONFIGPATH + file.StoredPath));
    // The formats are written before Show(4) so that the launcher can list them. Opening a QFile
    // does not create folders, hence mkpath, and each file is closed when its turn of the loop
    // ends.
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.Bytes.data(), static_cast<qint64>(file.Bytes.size()));
  }
  // Two purchases at 10:00 and 11:00 of the same day. Their taxes, 9.60 + 3.52, make the 13,12
  // looked for in the printed book, while the voucher on the first alone makes the 7,20.
  AddPurchase(_Compras, "00000001", EncodeDate(2024, 3, 2) + 10.0 / 24, "60.00", "9.60");
  AddPurchase(_Compras, "00000002", EncodeDate(2024, 3, 2) + 11.0 / 24, "22.00", "3.52");
  AddVoucher("00000001", "00000012", "7.20");
  Show(4);
  ASSERT_GE(launcher->DbFormato->count(), 2);
  launcher->DbFormato->setCurrentIndex(1);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_TRUE(Log().empty());  // "QZDLL04.DLL" never loaded
  ASSERT_EQ(previews.size(), 1u);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(messages.empty()) << messages.front();
  TPrinterCatalogue::Shared().SetPdfPrinter(true);
  const QString pdf = TPrinterCatalogue::Shared().PrintPages(previews[0], QStringLiteral("PDF"), "Libro", 1);
  QProcess text;
  // pdftotext has to be installed. The final "-" sends the text to standard output, and
  // waitForFinished also returns false if the program could not start.
  text.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString book = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(book.contains("00000001") && book.contains("00000002")) << book.toStdString();
  EXPECT_TRUE(book.contains("13,12")) << book.toStdString();
  // The purchase book hands back its total withheld.
  EXPECT_TRUE(book.contains("7,20")) << book.toStdString();
  EXPECT_EQ(launcher->TotalIVACompras, Curr("7.20"));

  // A failing engine: the message, and the period texts are back.
  launcher->PrepareBookJob = [](TPrintJob&) { throw std::runtime_error("Motor no disponible"); };
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the beginning of the message
  // and leaves its ending open.
  EXPECT_EQ(messages[0].rfind("Se ha presentado un error durante la impresión del documento", 0), 0u) << messages[0];
  EXPECT_EQ(Settings().FechaInitPeriodo, "01/03/2024");
  EXPECT_EQ(Settings().FechaFinPeriodo, "31/03/2024");
  // The hook stays set until it is cleared, and the next book would fail as well.
  launcher->PrepareBookJob = nullptr;

  // The next library run carries the last printed book's total.
  launcher->DbFormato->setCurrentIndex(1);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // Two previews, not three: the failed run added none.
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(launcher->TotalIVACompras, Curr("7.20"));
  // To the printer and to a file the book hands back the same total.
  for (const int output : {1, 2}) {
    launcher->ImprimirFormatosIVA(output);
    EXPECT_EQ(launcher->TotalIVACompras, Curr("7.20")) << output;
  }
  launcher->DbFormato->setCurrentIndex(0);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // A single line after all these runs shows that neither the previews nor the outputs 1 and 2
  // went through the library.
  EXPECT_THAT(Log(), ElementsAre("run 4 0 1"));
  std::vector<uint8_t> bytes = Block();
  ASSERT_EQ(bytes.size(), dll_block::kSize);
  // The total of 7.20 reaches the block as text with a decimal comma and without its trailing
  // zero.
  EXPECT_EQ(TReportBlock(bytes).Text(dll_block::Dll_Field1), "7,2");
}

}  // namespace
