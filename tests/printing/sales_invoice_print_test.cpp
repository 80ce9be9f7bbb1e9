// The stored invoice printed end to end with the shipped invoice formats:
// the formats of the kind listed in their order, the main one through the
// job on the "PDF" printer (one file per copy), the preliminary one in the
// preview, and the same text from `layouttool render`.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/sales_variables.h"
#include "printing/shipped_formats.h"
#include "printing/value_binder.h"
#include "tests/printing/sales_invoice_fixture.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Reports no printer and no default, so the result does not depend on what the test machine has
// installed; the "PDF" printer is switched on separately in the catalogue.
class NoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

// Reads a PDF back as text through the external pdftotext program, which must be on the path; "-"
// sends its output to standard output. The result is empty when the program cannot start or takes
// over 60 seconds, and the text checks of the caller then fail.
QString PdfText(const QString& pdf) {
  QProcess text;
  text.start("pdftotext", {"-layout", pdf, "-"});
  if (!text.waitForFinished(60000)) return {};
  return QString::fromUtf8(text.readAllStandardOutput());
}

// Gives each test a fresh company directory with the shipped formats installed, and fills the
// process-wide settings, path mapper, layout cache, printer catalogue and variable registry. The
// destructor resets the printing globals so that the next test does not inherit them.
class SalesInvoicePrintTest : public ::testing::Test {
 protected:
  SalesInvoicePrintTest() {
    ResetSettings();
    ResetFormatSettings();
    ResetPathMapper();
    // The base directory must be set before the first call of Native below, because stored paths
    // are resolved against it; this is what keeps the files inside the temporary directory.
    PathMapper().SetBaseDirectory(dir_.path());
    // The cache is shared by the whole process, so a layout kept by an earlier test could
    // otherwise be used in place of the one installed here.
    LayoutCache::Shared().Clear();
    auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>());
    catalogue->SetPdfPrinter(true);
    TPrinterCatalogue::SetShared(std::move(catalogue));
    InstallBandEvents();
    RegisterCompanyVariables();
    RegisterSalesVariables();
    // The shipped formats, as a new company receives them.
    for (const TInstallFile& file : PackShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS))) {
      const QString path = Native(Settings().REPORTCONFIGPATH + file.StoredPath);
      // Opening a file for writing does not create its folder, so the folder of each format is
      // made first.
      QDir().mkpath(QFileInfo(path).path());
      QFile out(path);
      // A fatal ASSERT returns from the function and cannot be used in a constructor, so a failed
      // write is only recorded here.
      EXPECT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(file.Bytes.data(), static_cast<qint64>(file.Bytes.size()));
    }
    // The "PDF" printer writes its files to this folder, where the first test looks for them.
    QDir().mkpath(Native(Settings().REPORTPATH));
  }
  ~SalesInvoicePrintTest() override {
    print_job_test::ResetPrintingGlobals({1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 17, 27, 30, 31});
  }

  // Turns a path as the settings store it into a real one under the temporary directory. It
  // depends on the base directory given to the path mapper in the constructor.
  QString Native(const std::string& stored) const { return QString::fromStdString(ResolvePath(stored)); }

  kelvo_test::TempDir dir_;
};

// The prepared pages are checked first, then the PDF written from those same pages, and last the
// PDF that layouttool makes by itself. A failure therefore shows whether the layout, the PDF
// output or the tool went astray.
TEST_F(SalesInvoicePrintTest, TheInvoicePrintsOnePdfPerCopyAndThePreliminaryPreviews) {
  TListaFormatos formats;
  LoadTransaccionesForPrint(false, 11, 0, formats, false);
  // The size check is fatal because both entries are dereferenced next. The order matters too: the
  // main format comes first and the preliminary one second.
  ASSERT_EQ(formats.size(), 2u);
  RegLoadFormatos& main = *formats[0];
  RegLoadFormatos& preliminary = *formats[1];
  EXPECT_EQ(main.DataFile.NameReport.str(), "Factura");
  // Two copies make two passes, which is why two sets of pages and two files are expected below.
  EXPECT_EQ(main.DataFile.NCopias, 2);
  EXPECT_TRUE(preliminary.DataFile.ActivarPreliminar);

  // The main format: the printer jobs' pages are the oracle, then they go to
  // the "PDF" printer as the job would send them.
  TPrintJob job(PrintJobOptions{&main, true, 0}, nullptr);
  sales_test::LoadInvoice(job);
  // The stored number 00000041 is replaced here, and it ends up in both the title and the file
  // name. The document written for layouttool further down gets the same replacement, or the two
  // texts would differ.
  job.FormatEnc.NumeroDocumento = std::string("00000001");
  std::vector<PreparedPages> passes;
  std::vector<QString> files;
  // The sink takes the place of direct printing: it keeps the pages and then passes them on to the
  // catalogue, which answers the path of the written file. One entry goes into each vector per
  // pass, so passes[i] and files[i] belong together.
  job.PrintSink = [&](const PreparedPages& pages, const QString& printer, const QString& name, int copies) {
    passes.push_back(pages);
    files.push_back(TPrinterCatalogue::Shared().PrintPages(pages, printer, name, copies));
  };
  job.Run();
  ASSERT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
  ASSERT_EQ(passes.size(), 2u);
  const QString reports = Native(Settings().REPORTPATH);
  // Both passes print the same document number, so the second file is told apart by " (2)" before
  // the extension.
  EXPECT_EQ(files, (std::vector<QString>{QDir(reports).filePath("FACTURAS00000001.Pdf"),
                                         QDir(reports).filePath("FACTURAS00000001 (2).Pdf")}));

  const PreparedPages& original = passes[0];
  // Fatal, because the checks that follow read page 0.
  ASSERT_EQ(original.PageCount(), 1);
  const QStringList title = original.TextsOf(0, "Titulo");
  EXPECT_TRUE(title.contains("Original"));
  EXPECT_TRUE(title.contains("00000001"));
  EXPECT_TRUE(title.contains("05/03/2024"));
  EXPECT_TRUE(title.contains("MARIA PEREZ"));
  EXPECT_TRUE(title.contains("Página 1 de 1")) << title.join('|').toStdString();
  // Amounts carry their blank suffix.
  QStringList lines = original.TextsOf(0, "Lineas");
  for (QString& line : lines) line = line.trimmed();
  // Each line gives six texts: code, description, quantity, unit price, tax rate and amount. The
  // amount is quantity × price before discount and tax, such as 3 × 50.00 = 150.00, and the exempt
  // line shows 0.00% although its JSON has no rate.
  EXPECT_EQ(lines,
            (QStringList{"P1", "Producto uno", "2", "100.00", "16.00%", "200.00", "P2", "Producto dos", "3", "50.00",
                         "8.00%", "150.00", "P3", "Servicio exento", "1", "30.00", "0.00%", "30.00"}));
  const QStringList summary = original.TextsOf(0, "Resumen");
  // The 27.00 is the exempt amount after the 10 % discount, 30.00 - 3.00. The last text is the
  // withholding line: its percentage, amount and document number, with no classification name
  // because this job is given no company modules.
  for (const char* expected : {"380.00", "38.00", "20.00", "335.00", "27.00", "42.80", "404.80", "200.00", "172.70",
                               "CUATROCIENTOS CUATRO CON 80/100", "75.00%           32.10  RET-0001"})
    EXPECT_TRUE(summary.join('|').contains(QString::fromUtf8(expected))) << expected;
  EXPECT_TRUE(passes[1].TextsOf(0, "Titulo").contains("Copia"));

  // Reading the file back shows that the accents and amounts survive the step from prepared pages
  // to PDF, which the checks on the pages cannot tell.
  const QString text = PdfText(files[0]);
  for (const char* expected : {"Original", "00000001", "05/03/2024", "200.00", "150.00", "335.00", "42.80", "404.80",
                               "CUATROCIENTOS CUATRO CON 80/100", "Página 1 de 1"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
  EXPECT_TRUE(PdfText(files[1]).contains("Copia"));

  // The preliminary format previews, marked as such.
  QStringList previewed;
  // The seam receives the pages that would go to the preview window, so the test runs without one.
  // It writes to a local of this test and must not be called after the test ends.
  SetPreviewSeam([&](const PreparedPages& pages, const QString&, bool, std::function<void()>) {
    previewed = pages.TextsOf(0, "Titulo");
  });
  TPrintJob preview(PrintJobOptions{&preliminary, true, 0}, nullptr);
  sales_test::LoadInvoice(preview);
  // This sends the run to the preview. No PrintSink is set on this job, so the seam is where its
  // pages are picked up.
  preview.BeforePreview = true;
  preview.Run();
  ASSERT_TRUE(preview.OkImpresion) << preview.ErrorPrintMsg.toStdString();
  EXPECT_TRUE(previewed.contains("PRELIMINAR")) << previewed.join('|').toStdString();

  // layouttool renders the same invoice to the same text.
  const QString doc = QString::fromStdString(dir_.File("factura.json"));
  QFile json(doc);
  ASSERT_TRUE(json.open(QIODevice::WriteOnly));
  // The literal is copied first because replace changes the array it is called on. The quotes are
  // part of the search text, so only the whole value "00000041" matches and the control number is
  // left alone.
  json.write(QByteArray(sales_test::kInvoiceJson).replace("\"00000041\"", "\"00000001\""));
  // Closing flushes the buffered JSON to disk before the other process reads it.
  json.close();
  const QString pdf = QString::fromStdString(dir_.File("layouttool.pdf"));
  QProcess tool;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With leak detection on, a sanitizer build of the tool could exit with an error code merely for
  // memory still held at exit, and the exit code is checked below. The rest of the environment is
  // inherited.
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  tool.setProcessEnvironment(environment);
  tool.start(KELVO_LAYOUTTOOL, {"render", "--kind", "11", "--doc", doc, "--format",
                                QStringLiteral(KELVO_SHIPPED_FORMATS) + "/FACTURAS/Factura.format.json", "--pdf", pdf});
  ASSERT_TRUE(tool.waitForFinished(120000));
  ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  const QString rendered = PdfText(pdf);
  // pdftotext ends each page with a form feed, so cutting both texts at the first one compares the
  // first page alone. Without a form feed indexOf gives -1, and left(-1) keeps the whole text.
  const qsizetype second_pass = rendered.indexOf(u'\f');
  EXPECT_EQ(rendered.left(second_pass), text.left(text.indexOf(u'\f')));
}

// A payment of one of the company's own kinds (dollars, a mobile payment),
// an advance and a layaway deposit each have a row of their own, so the
// printed payments add up to what was paid.
TEST_F(SalesInvoicePrintTest, EveryKindOfPaymentPrintsOnItsRow) {
  TListaFormatos formats;
  LoadTransaccionesForPrint(false, 11, 0, formats, false);
  ASSERT_FALSE(formats.empty());
  TPrintJob job(PrintJobOptions{formats[0].get(), true, 0}, nullptr);
  sales_test::LoadInvoice(job);
  // The cash of the invoice paid instead as 5 dollars at 36.50 (kind 2).
  RegFormadePago& dollars = job.FormatEnc.Total_RegistroCancelado[0];
  // With OrigenPago 1 the number in TipoPago is read as one of the company's own kinds, so the
  // amount is expected under "Otras formas de pago".
  dollars.OrigenPago = 1;
  dollars.TipoPago = 2;
  dollars.MontoPago = Currency::Parse("182.50");
  RegFormadePago& advance = job.FormatEnc.Total_RegistroCancelado[3];
  advance.TipoPago = 6;
  advance.MontoPago = Currency::Parse("12.25");
  RegFormadePago& deposit = job.FormatEnc.Total_RegistroCancelado[4];
  deposit.TipoPago = 7;
  deposit.MontoPago = Currency::Parse("5.25");
  std::vector<PreparedPages> passes;
  job.PrintSink = [&](const PreparedPages& pages, const QString&, const QString&, int) { passes.push_back(pages); };
  job.Run();
  ASSERT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
  ASSERT_FALSE(passes.empty());
  QStringList summary = passes[0].TextsOf(0, "Resumen");
  // Trimming comes before the search because indexOf on a string list matches whole entries, and
  // padding around a caption would hide it.
  for (QString& text : summary) text = text.trimmed();
  // Finds the amount as the text printed right after its caption. A missing caption, or one with
  // nothing after it, gives "<ninguno>", so the test fails with a readable value instead of
  // reading past the list.
  const auto amount_of = [&](const QString& caption) {
    const qsizetype at = summary.indexOf(caption);
    return at < 0 || at + 1 >= summary.size() ? QStringLiteral("<ninguno>") : summary[at + 1];
  };
  EXPECT_EQ(amount_of("Otras formas de pago"), "182.50") << summary.join('|').toStdString();
  EXPECT_EQ(amount_of("Adelantos"), "12.25");
  EXPECT_EQ(amount_of("Apartados"), "5.25");
  // The row of a kind that was not used still prints, with zero: the cash slot was turned into
  // dollars above.
  EXPECT_EQ(amount_of("Efectivo"), "0.00");
  EXPECT_EQ(amount_of(QString::fromUtf8("Tarjeta de crédito")), "172.70");
}

// Every sales kind ships one main format on the station's default printer,
// and layouttool finds nothing to say against any of them.
TEST_F(SalesInvoicePrintTest, EverySalesKindShipsACleanMainFormat) {
  for (const int kind : {9, 10, 11, 12, 13, 14, 15}) {
    // Names the kind in a failure message, since the same checks run for seven kinds.
    SCOPED_TRACE(kind);
    TListaFormatos formats;
    LoadTransaccionesForPrint(false, kind, 0, formats, false);
    int main_formats = 0;
    for (const auto& format : formats) {
      // A shipped format cannot know the printers of a station, so it must ask for the default one
      // and leave the name empty.
      EXPECT_TRUE(format->DataFile.UsePredeterminada);
      EXPECT_TRUE(format->DataFile.PrinterName.str().empty());
      main_formats += format->DataFile.EsUnFormatoPrincipal ? 1 : 0;
      // Builds the path of the shipped file from the stored one. The backslashes are turned round
      // before QFileInfo sees them, because off Windows it does not treat them as separators and
      // would return the whole path as the file name.
      const QString layout = QStringLiteral(KELVO_SHIPPED_FORMATS) + "/" +
                             QString::fromStdString(PrintFormatFolder(kind, 0)).replace(u'\\', u'/') +
                             QFileInfo(QString::fromStdString(format->FileName).replace(u'\\', u'/')).fileName();
      QProcess tool;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("ASAN_OPTIONS", "detect_leaks=0");
      tool.setProcessEnvironment(environment);
      tool.start(KELVO_LAYOUTTOOL, {"check", "--kind", QString::number(kind), "--formulas",
                                    QStringLiteral(KELVO_SHIPPED_FORMATS) + "/VIMP_VENTASF.PFG", layout});
      ASSERT_TRUE(tool.waitForFinished(120000));
      EXPECT_EQ(tool.exitCode(), 0) << layout.toStdString();
      const QString report = QString::fromUtf8(tool.readAllStandardOutput());
      // A line that must be there shows that the tool really listed the values of the layout;
      // without it, an empty report would pass the check for warnings below.
      EXPECT_TRUE(report.contains("valor: grupo 1, indice 35")) << layout.toStdString();
      EXPECT_FALSE(report.contains("aviso") || report.contains("repetido")) << report.toStdString();
    }
    // Counted over all formats of the kind: extra formats are allowed, but a second main one, or
    // none, fails.
    EXPECT_EQ(main_formats, 1);
  }
}

// No layout is loaded here. The job reads the formulas installed by the fixture, and a label
// addressed to a formula is bound directly to get its result.
TEST_F(SalesInvoicePrintTest, TheShippedSalesFormulasEvaluateOverTheInvoice) {
  RegLoadFormatos entry;
  entry.DataFile.NCopias = 1;
  TPrintJob job(PrintJobOptions{&entry, true, 0}, nullptr);
  sales_test::LoadInvoice(job);
  job.LoadVariablesFormulas();
  // Fatal, because formulas 0 and 1 are asked for by position below.
  ASSERT_EQ(job.ListaFormulas.size(), 2u);
  const auto formula = [&job](int index) {
    LayoutComponent label;
    label.Class = ComponentClass::Label;
    // The "f" in the name addresses a formula instead of a plain value, so the first one is
    // "Label_f_10_0".
    label.Name = QStringLiteral("Label_f_10_%1").arg(index);
    TValueBinder(job).Bind(label);
    return label.Caption.trimmed();
  };
  EXPECT_EQ(formula(0), "362.00");  // net less both taxes
  EXPECT_EQ(formula(1), "6.00");    // the quantities of every line
}

// Checks that the serials of one line are joined into a single text and that their band prints
// once, not once per serial or per invoice line.
TEST_F(SalesInvoicePrintTest, SerialsPrintUnderTheirLine) {
  TListaFormatos formats;
  LoadTransaccionesForPrint(false, 11, 0, formats, false);
  ASSERT_FALSE(formats.empty());
  TPrintJob job(PrintJobOptions{formats[0].get(), true, 1}, nullptr);
  sales_test::LoadInvoice(job);
  // Position 1 is the second line, product P2. The number 77 ties it to its serials: both entries
  // below carry the same product code and the same 77.
  RegItemsProducto& line = *(*job.ArrayItems)[1].Item;
  line.UsaSeriales = true;
  line.RandomPosTran = 77;
  std::vector<TNodosSeriales> serials = {{"P2", {}, 0, 77, false, false, {0, "SN-1", false, 0, false}},
                                         {"P2", {}, 0, 77, false, false, {0, "SN-2", false, 0, false}}};
  // The job keeps only a pointer to the list, so `serials` has to live until Run has finished.
  job.ArraySeriales = &serials;
  PreparedPages pages;
  // Each pass overwrites the pages, so the checks below look at the last copy.
  job.PrintSink = [&pages](const PreparedPages& prepared, const QString&, const QString&, int) { pages = prepared; };
  job.Run();
  ASSERT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
  EXPECT_EQ(pages.TextsOf(0, "Seriales"), (QStringList{"Seriales:", "SN-1-SN-2"}));
  EXPECT_EQ(pages.CountOf(0, "Seriales"), 1);
}

}  // namespace
