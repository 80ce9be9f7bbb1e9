/*
 * Runs whole print jobs in a temporary company folder and checks what leaves them: marks, copies,
 * PDF files, saved pages, mails and error texts. The usual path is to write formats to disk, load
 * them with LoadTransaccionesForPrint, build a job over one entry with Job() and call Run();
 * results gather in the fixture's `printed`, `previews` and `mailer`. The condition tests register
 * their own variable routine in the shared registry and have to take it out again. The tests at
 * the end read JSON documents and start the layouttool program as a separate process.
 */
#include "printing/print_job.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <map>

#include "core/company_folder.h"
#include "core/date_time.h"
#include "printing/document_fixture.h"
#include "printing/format_json.h"
#include "printing/stored_formats.h"
#include "printing/variable_registry.h"
#include "tests/printing/print_job_fixture.h"

namespace {

using print_job_test::PrintJobFixture;

// Lists the title texts in the order the jobs reached the printer.
QStringList Marks(const std::vector<print_job_test::PrintedJob>& jobs) {
  QStringList marks;
  for (const auto& job : jobs) marks << job.mark;
  return marks;
}

// GoogleTest builds a new object for each test, so the constructor and destructor of
// PrintJobFixture reset settings, printers, binder and mailer around every one of them.
class PrintJobTest : public ::testing::Test, public PrintJobFixture {};

TEST_F(PrintJobTest, FormatsPrintInOrderWithTheMarkOfEachPass) {
  const LayoutDocument layout = print_job_test::MarkLayout();
  RegConfigPrint b = Config(1, "B");
  // A sets no order and is loaded with 1, so it comes before B with its 5.
  b.OrdenImpresion = 5;
  b.ActivarPreliminar = true;
  WriteFormat("A", Config(3, "A"), &layout);
  WriteFormat("B", b, &layout);
  TListaFormatos list;
  LoadTransaccionesForPrint(false, 11, 0, list, false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->FileName, "FACTURAS\\A.SPR");
  EXPECT_EQ(list[0]->DataFile.OrdenImpresion, 1);
  EXPECT_EQ(list[1]->FileName, "FACTURAS\\B.SPR");
  // A reference into the list: changes to `a` below reach the jobs built after them.
  RegLoadFormatos& a = *list[0];

  auto job = Job(a);
  job->Run();
  EXPECT_TRUE(job->OkImpresion) << job->ErrorPrintMsg.toStdString();
  // Three copies are three passes sent one by one, since the mark differs between the first and
  // the rest.
  EXPECT_EQ(Marks(printed), (QStringList{"Original", "Copia", "Copia"}));
  for (const auto& sent : printed) {
    EXPECT_EQ(sent.copies, 1);
    EXPECT_EQ(sent.printer, "Epson FX-890");
    EXPECT_EQ(sent.document, "FACTURAS00000041");
  }
  // Counts the pages of one pass, not the sum of the three.
  EXPECT_EQ(job->TotalPaginas, 1);

  // The recorder gathers over several jobs and must be emptied between them; `before_prints` is
  // left running for the sum at the end.
  printed.clear();
  job = Job(a);
  job->FromReimpresion = true;
  job->Run();
  EXPECT_EQ(Marks(printed), (QStringList{"Reimpresión", "Reimpresión", "Reimpresión"}));

  printed.clear();
  // Now the printer makes the copies: one pass is sent with a count of 3, so there is a single
  // mark, "Original".
  a.DataFile.SupportMultiplesCopias = true;
  job = Job(a);
  job->Run();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].mark, "Original");
  EXPECT_EQ(printed[0].copies, 3);
  a.DataFile.SupportMultiplesCopias = false;

  printed.clear();
  job = Job(a);
  // The preview runs one pass and sends nothing, because `print_from_preview` is false and the
  // seam does not ask to print.
  job->BeforePreview = true;
  job->Run();
  EXPECT_TRUE(printed.empty());
  EXPECT_EQ(previews, QStringList{"Original"});
  // Passes so far: 3 for the copies, 3 for the reprint, 1 with the printer's own copies and 1 for
  // the preview, 8 in all.
  EXPECT_EQ(before_prints, 3 + 3 + 1 + 1);
}

TEST_F(PrintJobTest, DiskOutputIsExportedAndMailedOncePerJob) {
  const LayoutDocument layout = print_job_test::MarkLayout();
  // Two copies are asked for, yet the job must give one PDF and one mail.
  RegConfigPrint config = Config(2);
  config.SalidaADisco = true;
  WriteFormat("A", config, &layout);
  TListaFormatos list;
  LoadTransaccionesForPrint(false, 11, 0, list, false);
  ASSERT_EQ(list.size(), 1u);
  auto job = Job(*list[0]);
  job->EMailListEdit = "cliente@example.com";
  job->Run();
  EXPECT_TRUE(job->OkImpresion) << job->ErrorPrintMsg.toStdString();
  EXPECT_TRUE(printed.empty());
  // The file is named after the format's folder and the document's number: FACTURAS followed by
  // 00000041.
  const QString pdf = QString::fromStdString(Native(CompanyFolder(Settings().REPORTPATH) + "FACTURAS00000041.Pdf"));
  ASSERT_TRUE(QFileInfo::exists(pdf));
  ASSERT_EQ(mailer.calls.size(), 1u);
  EXPECT_TRUE(mailer.calls[0].endsWith("|FACTURAS00000041|" + pdf + "|cliente@example.com"));
  EXPECT_TRUE(job->OkSendingEmail);
  QProcess text;
  // The "-" sends the extracted text to standard output. The program pdftotext has to be
  // installed, or the wait below fails.
  text.start("pdftotext", {pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains("Original"));

  // Without a mailer nothing is sent and the job says so.
  TDocumentMailer::Install(nullptr);
  job = Job(*list[0]);
  job->Run();
  // Printing and mailing are reported apart: the PDF is made even though no mail went out.
  EXPECT_TRUE(job->OkImpresion);
  EXPECT_FALSE(job->OkSendingEmail);
}

TEST_F(PrintJobTest, SavedPagesForcedPdfAndNames) {
  const LayoutDocument layout = print_job_test::MarkLayout();
  RegConfigPrint config = Config(1);
  config.SalidaADisco = true;
  WriteFormat("A", config, &layout);
  TListaFormatos list;
  LoadTransaccionesForPrint(false, 11, 0, list, false);
  RegLoadFormatos& entry = *list[0];

  auto saved = Job(entry);
  // With code 7 the prepared pages are saved as a .MTF file in the temporary folder instead of a
  // PDF.
  saved->NSalidaDisco = 7;
  // The slash cannot stand in a file name and becomes "_", hence FACTURAS00_41 below.
  saved->FormatEnc.NumeroDocumento = "00/41";
  saved->Run();
  EXPECT_TRUE(saved->OkImpresion);
  QFile pages(QString::fromStdString(Native(CompanyFolder(Settings().TMPPATH) + "FACTURAS00_41.MTF")));
  ASSERT_TRUE(pages.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pages.readAll().contains("\"Original\""));

  auto nothing = Job(entry);
  // Code 9 produces no output and still counts as a success.
  nothing->NSalidaDisco = 9;
  nothing->Run();
  EXPECT_TRUE(nothing->OkImpresion);
  EXPECT_TRUE(printed.empty());

  // A forced PDF ignores the code.
  auto forced = Job(entry);
  forced->NSalidaDisco = 2;
  forced->ForzarADisco = true;
  forced->Run();
  EXPECT_TRUE(forced->OkImpresion) << forced->ErrorPrintMsg.toStdString();
  // Mailed: the saved pages and the forced PDF; code 9 wrote nothing to mail.
  ASSERT_EQ(mailer.calls.size(), 2u);
  EXPECT_TRUE(mailer.calls[1].contains("FACTURAS00000041.Pdf"));

  auto point_of_sale = Job(entry);
  point_of_sale->SourceOpePrint = 24;
  // The name is worked out without running the job; kind 24 puts "FR" before the number in place
  // of the folder's name.
  EXPECT_EQ(point_of_sale->GetDocumentoName(), "FR00000041");
}

TEST_F(PrintJobTest, AMissingOrBrokenLayoutFailsTheJobWithItsName) {
  // Format A has settings but no layout file, B has one that cannot be parsed. Both must end in
  // the same message.
  const QByteArray broken = "no es JSON";
  WriteFormat("A", Config(1), nullptr);
  WriteFormat("B", Config(1), nullptr, nullptr, &broken);
  TListaFormatos list;
  LoadTransaccionesForPrint(false, 11, 0, list, false);
  ASSERT_EQ(list.size(), 2u);
  for (const auto& entry : list) {
    // Declared before the job, so it outlives it, and the callback below can use the reference
    // until the job is gone.
    int disposed = 0;
    auto job = Job(*entry);
    job->OnDispose = [&disposed] { ++disposed; };
    job->Run();
    EXPECT_FALSE(job->OkImpresion);
    EXPECT_EQ(job->ErrorPrintMsg.toStdString(), "No se puede cargar el formato " + entry->FileName);
    // The dispose callback has to come once even when the job fails before printing anything.
    EXPECT_EQ(disposed, 1);
  }
  EXPECT_TRUE(printed.empty());
}

// Evaluates conditions against amounts the test puts in `values`, served by a routine registered
// for kind 11.
class ConditionsTest : public PrintJobTest {
 protected:
  void SetUp() override {
    TVariableRegistry::Shared().Register(
        11, {[this](TPrintJob&, const TVariableCall& call, LayoutComponent& label) {
               EXPECT_EQ(call.Group, 2);
               // The variable V135 arrives as index 35 and V142 as index 42. An index missing from
               // the map reads as an empty text.
               label.Caption = values[call.Index];
             },
             {},
             {}});
  }
  // The registry outlives the test and the routine holds `this`, so leaving it registered would
  // let a later job call into a destroyed object.
  void TearDown() override { TVariableRegistry::Shared().Unregister(11); }
  bool Holds(std::vector<std::string> lines, int kind = 11) {
    RegLoadFormatos entry;
    entry.DataFile = Config(1);
    entry.Condicionales = std::move(lines);
    auto job = Job(entry);
    job->SourceOpePrint = kind;
    return job->OkCondicionales();
  }
  std::map<int, QString> values;
};

TEST_F(ConditionsTest, ComparisonsOfHeaderVariables) {
  // Operator "0" is greater than: 500,00 against 500,00 is false, and against 0,00 it is true
  // further down.
  const std::vector<std::string> greater = {"V135", "0", "V142", "", "", "", ""};
  const std::vector<std::string> short_file = {"V135", "0", "V142"};
  values = {{35, "500,00"}, {42, "500,00"}};
  EXPECT_FALSE(Holds(greater));
  // A file cut off after the first comparison gives the same answer as one padded with empty
  // lines.
  EXPECT_FALSE(Holds(short_file));
  EXPECT_TRUE(Holds({"V135", "9", "V142", "", "", "", ""}));
  EXPECT_TRUE(Holds({"V135", "4", "V142"}));
  EXPECT_TRUE(Holds({"V135", "1", "V142"}));
  // Kinds without a header routine read 0 on both sides.
  EXPECT_FALSE(Holds(greater, 27));
  // Changes the right side alone, so the same lines now compare 500 with 0.
  values[42] = "0,00";
  EXPECT_TRUE(Holds(greater));
  EXPECT_TRUE(Holds(short_file));
  EXPECT_FALSE(Holds({"V135", "3", "V142"}));
  EXPECT_TRUE(Holds({"V135", "5", "V142"}));

  // Line 0 empty: only the second comparison, joined to true by line 3.
  values = {{35, "500,00"}, {42, "500,00"}};
  // Joiner "0" works as "and", "1" as "or": the second comparison, 500 > 500, is false, so true
  // and false gives false, and true or false gives true.
  EXPECT_FALSE(Holds({"", "", "", "0", "V135", "0", "V142"}));
  EXPECT_TRUE(Holds({"", "", "", "1", "V135", "0", "V142"}));
  EXPECT_TRUE(Holds({"", "", "", "x", "V135", "0", "V142"}));
  // Both comparisons.
  EXPECT_TRUE(Holds({"V135", "4", "V142", "0", "V135", "1", "V142"}));
  EXPECT_FALSE(Holds({"V135", "4", "V142", "0", "V135", "0", "V142"}));
  // An expression without a variable number ends the evaluation: true.
  EXPECT_TRUE(Holds({"ab", "0", "V142", "", "", "", ""}));
  EXPECT_TRUE(Holds({"V135", "0", "V1x2"}));
  EXPECT_TRUE(Holds({}));
}

TEST_F(ConditionsTest, TheConditionFileOfAFormat) {
  values = {{35, "500,00"}, {42, "500,00"}};
  const LayoutDocument layout = print_job_test::MarkLayout();
  // Goes to the .CON file next to format C. D gets none, and a format without conditions holds.
  const std::vector<std::string> lines = {"V135", "0", "V142", "", "", "", ""};
  WriteFormat("C", Config(1), &layout, &lines);
  WriteFormat("D", Config(1), &layout);
  TListaFormatos list;
  LoadTransaccionesForPrint(false, 11, 0, list, false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(Job(*list[0])->OkCondicionales());
  EXPECT_TRUE(Job(*list[1])->OkCondicionales());
  // The lines were loaded with the list, but the amounts are read when the condition is evaluated,
  // so the same entry now gives another answer.
  values[42] = "0";
  EXPECT_TRUE(Job(*list[0])->OkCondicionales());
}

TEST_F(PrintJobTest, PrintFromThePreviewRestoresTheQuantitiesFirst) {
  const LayoutDocument layout = print_job_test::MarkLayout();
  WriteFormat("A", Config(3), &layout);
  TListaFormatos list;
  LoadTransaccionesForPrint(false, 11, 0, list, false);
  auto job = Job(*list[0]);
  // A reference to the job's own lines, which must be filled before Run() for the job to keep
  // their quantities.
  TDocumentEntries& items = job->PrivateItems();
  // Shared with the job, so the test sees what happens to the quantity while it prints.
  auto line = std::make_shared<RegItemsProducto>();
  line->Cantidad = Curr("2");
  items.push_back({"Producto", line});
  // A line without a product; saving and restoring the quantities has to cope with the null item.
  items.push_back({"A", nullptr});
  std::vector<Currency> seen;
  // Runs once per pass: notes the quantity found, then spoils it as a real band would.
  OnTitle = [&seen, line](TPrintJob&) {
    seen.push_back(line->Cantidad);
    line->Cantidad = Curr("7");  // the size band consumes quantities
  };
  // Makes the fake preview call back for printing, which gives a second pass within the same
  // Run().
  print_from_preview = true;
  job->BeforePreview = true;
  job->Run();
  EXPECT_TRUE(job->OkImpresion) << job->ErrorPrintMsg.toStdString();
  EXPECT_EQ(before_prints, 2);
  // The preview pass sees 2 and leaves 7; the printed pass sees 2 again. Without the restoring,
  // the second value would be 7.
  EXPECT_EQ(seen, (std::vector<Currency>{Curr("2"), Curr("2")}));
  // The quantity is also put back after the last pass, although the handler set it to 7 once more.
  EXPECT_EQ(line->Cantidad, Curr("2"));
  ASSERT_EQ(previews.size(), 1u);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].printer, "Epson FX-890");
}

TEST_F(PrintJobTest, CancellingARunningPassPrintsNothing) {
  // A row band that starts a new page for each row, so the number of rows controls the number of
  // pages.
  const LayoutDocument layout = print_job_test::MarkLayout(1, true);
  WriteFormat("A", Config(3), &layout);
  TListaFormatos list;
  LoadTransaccionesForPrint(false, 11, 0, list, false);
  rows_wanted = 50;
  // Must be set before the job runs: the fixture's binder hooks the page event if it finds a
  // handler at that moment.
  OnStartPage = [](TPrintJob& job, int page) {
    if (page == 5) job.CancelPrinting();
  };
  auto job = Job(*list[0]);
  job->Run();
  EXPECT_FALSE(job->ContinuarImpresion);
  // A cancelled job is not a failed one; ContinuarImpresion is what tells them apart.
  EXPECT_TRUE(job->OkImpresion);
  EXPECT_GE(job->TotalPaginas, 4);  // the after-print handler ran
  // The page on which the run stops is left open; it has to lie well before the 50th.
  EXPECT_LT(job->TotalPaginas, 50);
  EXPECT_TRUE(printed.empty());
  // The title printed once, so the second and third copies were not begun after the cancel.
  EXPECT_EQ(before_prints, 1);

  // Uncancelled, the same layout gives its 50 pages in every pass.
  OnStartPage = nullptr;
  job = Job(*list[0]);
  job->Run();
  ASSERT_EQ(printed.size(), 3u);
  // The first row shares the title's page, hence 50 pages and not 51. The fixture resets its row
  // counter before each pass, or later passes would come out short.
  EXPECT_EQ(printed[0].pages, 50);
}

TEST_F(PrintJobTest, PrinterChoice) {
  // Letter case and punctuation don't count, and the printer's name must contain the format's, not
  // the other way round: "Epson" does not satisfy "EPSON FX". An empty name fits a printer of
  // whatever name.
  const struct {
    const char* printer;
    const char* name;
    bool matches;
  } cases[] = {{"Epson FX-890", "EPSON", true},   {"EPSON LX-350", "epson lx", true},
               {"EPSON LX-350", "EPSON-LX 35", true}, {"HP LaserJet", "EPSON", false},
               {"Epson", "EPSON FX", false},      {"HP LaserJet", "", true}};
  for (const auto& c : cases) EXPECT_EQ(TPrintJob::PrinterMatches(c.printer, c.name), c.matches) << c.printer;

  RegLoadFormatos entry;
  entry.DataFile = Config(1);
  // Changes the shared entry and builds a new job over it, so settings made on `entry` between
  // calls take effect too.
  const auto chosen = [&](const std::string& name) {
    entry.DataFile.PrinterName = name;
    auto job = Job(entry);
    job->AssignPrinterDefault();
    return job->ReportPrinter();
  };
  // Two printers match "EPSON"; the first in the catalogue's order is taken.
  EXPECT_EQ(chosen("EPSON"), "Epson FX-890");
  EXPECT_EQ(chosen("Epson LX"), "EPSON LX-350");
  EXPECT_EQ(chosen("hp-laser"), "HP LaserJet");
  // The fallback when no installed printer matches the name in the format.
  Catalogue().SetApplicationPrinter("HP LaserJet");
  EXPECT_EQ(chosen("XEROX"), "HP LaserJet");  // unchanged: the application printer
  const std::string station = Native("Impresoras.cfg");
  QFile file(QString::fromStdString(station));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A station line gives a printer to a name that matches none; it then goes before the
  // application printer.
  file.write("XEROX=EPSON LX-350\r\n");
  file.close();
  Catalogue().LoadStationFile(QString::fromStdString(station));
  EXPECT_EQ(chosen("XEROX"), "EPSON LX-350");
  entry.DataFile.UsePredeterminada = true;
  // With UsePredeterminada the name in the format is ignored. The result is the application
  // printer set above, not the Epson FX-890 that the fake source reports as its default.
  EXPECT_EQ(chosen("EPSON"), "HP LaserJet");
}

TEST_F(PrintJobTest, MasksAndFormulaLists) {
  RegLoadFormatos entry;
  entry.DataFile = Config(1);
  Settings().DecimalAllowMto = 2;
  Settings().DecimalAllowCtd = 3;
  // The masks take their decimals from the settings as they stand when the job is built, so the
  // settings come first.
  auto job = Job(entry);
  EXPECT_EQ(job->FormatNumero, "%16.2N");
  EXPECT_EQ(job->FormatExistencia, "%16.3N");
  EXPECT_EQ(job->FormatEnteros, "%16.0N");
  EXPECT_EQ(job->LocalFileListaName.value(0), "SCATEGORIA.DAT");
  EXPECT_EQ(job->LocalFileListaName.size(), 12);
  // Decimals given by the format override the program's: 4 in place of 2 for amounts, 1 in place
  // of 3 for quantities.
  entry.DataFile.DecimalesMonto = 4;
  entry.DataFile.DecimalesCantidad = 1;
  job = Job(entry);
  EXPECT_EQ(job->FormatNumero, "%16.4N");
  EXPECT_EQ(job->FormatExistencia, "%16.1N");

  // Related kinds share one list of formulas: 35 and 11 both use the sales list with family 11.
  // Kind 0 falls back to that list as well.
  const struct {
    int kind;
    const char* name;
    int family;
  } cases[] = {{35, "VIMP_VENTASF", 11},      {11, "VIMP_VENTASF", 11},   {31, "VIMP_INVENTARIOF", 1},
               {23, "VIMP_COMPRASF", 6},      {34, "VIMP_SERIALIZACIONF", 16}, {27, "VIMP_GUIADESPACHOF", 27},
               {22, "VIMP_ETIQUETASCLIEF", 22}, {0, "VIMP_VENTASF", 11}};
  for (const auto& c : cases) {
    int family = 0;
    EXPECT_EQ(TPrintJob::FormulaListName(c.kind, &family), c.name);
    EXPECT_EQ(family, c.family) << c.kind;
  }

  // Opening a file for writing does not create its folder.
  QDir().mkpath(QString::fromStdString(Native(Settings().REPORTCONFIGPATH)));
  QFile list(QString::fromStdString(Native(Settings().REPORTCONFIGPATH + "VIMP_VENTASF.PFG")));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  // The line ends are CR LF, and the loaded formulas must come without them.
  list.write("TOTAL=A+B\r\nNETO=C\r\n");
  list.close();
  job = Job(entry);
  job->SourceOpePrint = 35;
  job->LoadVariablesFormulas();
  // Holds the family and not the kind: the job is of kind 35, the list of family 11.
  EXPECT_EQ(job->ActualTipoFormula, 11);
  EXPECT_EQ(job->ListaFormulas, (std::vector<std::string>{"TOTAL=A+B", "NETO=C"}));
}

}  // namespace

namespace {

TEST(DocumentFixtureTest, FieldsByNameAmountsAsDecimalText) {
  // Amounts are written as text so that they reach Currency as exact decimals; a JSON number in
  // such a field is refused further down.
  const TDocumentFixture fixture = ReadDocumentFixture(R"({
    "Encabezado": {"NumeroDocumento": "00000041", "Total_Neto": "1234.56", "StatusOp": 1,
                   "TotalF_Emision": "05/03/2021", "Total_Excento": true},
    "Lineas": [{"Code": "P1", "Cantidad": "2.5", "PrecioDeVenta": "10.10"}]})");
  EXPECT_EQ(fixture.Header.NumeroDocumento.str(), "00000041");
  EXPECT_EQ(fixture.Header.Total_Neto, Curr("1234.56"));
  EXPECT_EQ(fixture.Header.StatusOp, 1);
  // The date is read day first: 05/03/2021 is 5 March.
  EXPECT_EQ(fixture.Header.TotalF_Emision, EncodeDate(2021, 3, 5));
  EXPECT_TRUE(fixture.Header.Total_Excento);
  // One line in the document gives two here: the product and a closing text line "A" without an
  // item.
  ASSERT_EQ(fixture.Lines.size(), 2u);
  EXPECT_EQ(fixture.Lines[0].Item->RealCode.str(), "P1");
  EXPECT_EQ(fixture.Lines[0].Item->Cantidad, Curr("2.5"));
  EXPECT_EQ(fixture.Lines[1].Text, "A");
  EXPECT_EQ(fixture.Lines[1].Item, nullptr);

  // Serials and parts follow the line they name.
  const TDocumentFixture composite = ReadDocumentFixture(R"({
    "Lineas": [{"Code": "TV"}, {"Code": "COMBO"}],
    "Seriales": [{"Linea": 1, "Serial": "SN1"}, {"Linea": 1, "Serial": "SN2"}],
    "Partes": [{"Linea": 2, "SubProducto": "PAN", "PCantidad": "2"}]})");
  const RegItemsProducto& tv = *composite.Lines[0].Item;
  // The second product directly follows the first, so the "A" line closes the list and does not
  // follow each product.
  const RegItemsProducto& combo = *composite.Lines[1].Item;
  // The document does not say this; a serial that names the line switches it on, as a part makes
  // its line type 2.
  EXPECT_TRUE(tv.UsaSeriales);
  EXPECT_EQ(combo.TipoProducto, 2);
  // These numbers tie serials and parts to their line, so two lines must not share one.
  EXPECT_NE(tv.RandomPosTran, combo.RandomPosTran);
  ASSERT_EQ(composite.Seriales.size(), 2u);
  EXPECT_EQ(composite.Seriales[1].Data.Code, "SN2");
  // "Linea" counts from 1: the value 1 means Lines[0].
  EXPECT_EQ(composite.Seriales[1].RandomTrans, tv.RandomPosTran);
  ASSERT_EQ(composite.Partes.size(), 1u);
  EXPECT_EQ(composite.Partes[0].ProductoOrigen, "COMBO");
  EXPECT_EQ(composite.Partes[0].RandomTrans, combo.RandomPosTran);
  EXPECT_EQ(composite.Partes[0].PCantidad, Curr("2"));

  const struct {
    const char* json;
    const char* error;
  } refused[] = {
      {R"({"Encabezado": {"Nada": "1"}})", "Campo desconocido en Encabezado: Nada"},
      {R"({"Encabezado": {"Total_Neto": 12.5}})", "El campo Encabezado.Total_Neto debe ser un monto en texto decimal"},
      {R"({"Lineas": [{"Cantidad": "dos"}]})", "El campo Lineas[1].Cantidad debe ser un monto en texto decimal"},
      {R"({"Encabezado": {"StatusOp": 1.5}})", "El campo Encabezado.StatusOp debe ser un número entero"},
      {R"({"Otro": 1})", "Campo desconocido: Otro"},
      {R"({"Lineas": [{"Code": "P"}], "Seriales": [{"Linea": 2, "Serial": "S"}]})",
       "El campo Seriales[1].Linea debe ser el número de una línea"},
      {R"({"Lineas": [{"Code": "P"}], "Partes": [{"Linea": 1, "Parte": "X"}]})", "Campo desconocido en Partes[1]: Parte"},
  };
  for (const auto& c : refused) {
    try {
      ReadDocumentFixture(c.json);
      // Reached when nothing was thrown; an exception of another type is not caught and fails the
      // test as well.
      ADD_FAILURE() << c.json;
    } catch (const EDocumentFixtureError& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
}

TEST(LayouttoolRenderTest, RendersADocumentWithTheJobEveryPassInOnePdf) {
  kelvo_test::TempDir dir;
  const QString base = QString::fromStdString(dir.File("Factura"));
  LayoutDocument layout = print_job_test::MarkLayout();
  // The tool runs in its own process without the fixture's binder, so this design text stays and
  // can be searched for in the PDF.
  layout.Bands[0].Components[0].Caption = "FACTURA DE PRUEBA";
  ASSERT_TRUE(layout.SaveToFile(base + ".SPR"));
  // Two copies, which the tool must put as two passes into one PDF.
  RegConfigPrint config = PrintJobFixture::Config(2);
  QFile settings(base + ".format.json");
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  // Stored beside the layout under the same base name: the first run names this file alone and
  // finds Factura.SPR from it.
  settings.write(ConfigPrintToJson(config));
  settings.close();
  QFile doc(QString::fromStdString(dir.File("doc.json")));
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.write(R"({"Encabezado": {"NumeroDocumento": "00000041", "Total_Neto": "100.00"}})");
  doc.close();
  const QString pdf = QString::fromStdString(dir.File("out.pdf"));

  QProcess tool;
  // Starts from the current environment because setting one replaces the whole of it for the child
  // process.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // In a build with AddressSanitizer, a leak report at exit would change the exit code checked
  // below.
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  tool.setProcessEnvironment(environment);
  tool.start(KELVO_LAYOUTTOOL, {"render", "--kind", "11", "--doc", doc.fileName(), "--format", base + ".format.json",
                                "--pdf", pdf});
  ASSERT_TRUE(tool.waitForFinished(120000));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  // One page per pass, and the pages of both passes are added up.
  EXPECT_EQ(tool.readAllStandardOutput(), "2 pasadas, 2 páginas\n");
  QProcess text;
  text.start("pdftotext", {pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(text.readAllStandardOutput()).count("FACTURA DE PRUEBA"), 2);

  // Opening for writing empties the file, so the second document replaces the first.
  doc.open(QIODevice::WriteOnly);
  // "Numero" is not a header field, the real one being NumeroDocumento, so the tool must stop with
  // exit code 1.
  doc.write(R"({"Encabezado": {"Numero": "1"}})");
  doc.close();
  tool.start(KELVO_LAYOUTTOOL, {"render", "--kind", "11", "--doc", doc.fileName(), "--layout", base + ".SPR", "--pdf", pdf});
  ASSERT_TRUE(tool.waitForFinished(120000));
  EXPECT_EQ(tool.exitCode(), 1);
  const QByteArray error = tool.readAllStandardError();
  EXPECT_TRUE(error.contains("layouttool: Campo desconocido en Encabezado: Numero\n")) << error.toStdString();
}

// A formats folder or a formula list that is not there is refused: the pack
// came out empty and the check flagged every formula, both exiting 0.
TEST(LayouttoolRenderTest, AFolderOrFormulaListThatIsNotThereIsRefused) {
  kelvo_test::TempDir dir;
  const QString base = QString::fromStdString(dir.File("Factura"));
  ASSERT_TRUE(print_job_test::MarkLayout().SaveToFile(base + ".SPR"));
  const QString out = QString::fromStdString(dir.File("formatos.cpp"));
  struct Case {
    // The program's arguments, followed by the start of the expected message; the path after it
    // varies with the temporary folder.
    QStringList arguments;
    const char* message;
  };
  for (const Case& c : {Case{{"pack", QString::fromStdString(dir.File("no-esta")), out},
                             "layouttool: No existe la carpeta de formatos "},
                        Case{{"check", "--formulas", QString::fromStdString(dir.File("VIMP_NOESTAF.PFG")), base + ".SPR"},
                             "layouttool: No se puede leer la lista de formulas "}}) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    tool.setProcessEnvironment(environment);
    tool.start(KELVO_LAYOUTTOOL, c.arguments);
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 1);
    const QByteArray error = tool.readAllStandardError();
    EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
    // A refused "pack" must not leave an empty output file behind; the "check" case does not use
    // this path.
    EXPECT_FALSE(QFileInfo::exists(out));
  }
}

}  // namespace
