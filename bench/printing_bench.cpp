// Printing: preparing and painting pages beside a bare QPainter pass drawing
// the same texts at the same places (counter x_painter, the ratio to that
// pass), and taking a cached layout copy beside parsing the layout
// (counter x_parse), whole print jobs of a one-page document beside
// bare runner passes over the same layout (counter x_runner), and a 500-line
// invoice with sizes, serials and page-footer subtotals through the band
// events beside a bare QPainter pass over its pages (counter x_painter), with
// 2,000 serials beside 1,000 (counter x_serials), and 10,000 product labels
// (1,000 products, 10 copies each) of the shipped three-per-row format with
// an EAN-13 and a QR code on each, beside a bare QPainter pass over their
// pages' texts (counter x_painter; pages_per_s the job's own rate), and the
// export files of codes 2, 5 and 6 beside the bare pass (BM_ExportFiles).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "printing/bar_codes.h"
#include "printing/labels.h"
#include "printing/master_fields.h"
#include "printing/value_binder.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "printing/band_events.h"
#include "printing/document_amounts.h"
#include "printing/export.h"
#include "printing/print_job.h"
#include "printing/variable_registry.h"
#include "printing/report/layout_cache.h"
#include "printing/report/page_painter.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"

namespace {

// Called first in each benchmark here, because Qt's fonts and painters need the application object
// to exist.
void EnsureApplication() { BenchApplication(); }

// 1,000 rows of 6 labels.
LayoutDocument RowsLayout() {
  // One band of six labels, each 100 wide and 110 apart: they start at 0, 110 and so on up to 550,
  // and the last ends at 650. The row count is not in the layout; Prepare supplies it.
  LayoutDocument doc;
  doc.Page.Paper = PaperSize::Letter;
  const int band = doc.AddBand(LayoutBand{"Filas", BandType::SubDetail, 0, 16, false, {}, {}});
  for (int i = 0; i < 6; ++i) {
    LayoutComponent label;
    label.Name = QStringLiteral("L%1").arg(i);
    label.Caption = QStringLiteral("Texto %1 0001").arg(i);
    label.Left = i * 110;
    label.Width = 100;
    label.Height = 16;
    doc.AddComponent(band, label);
  }
  return doc;
}

PreparedPages Prepare(const TextMeasurer& measurer) {
  // The layout is built anew on each call, so the cost of building it belongs to the preparing
  // time.
  ReportRunner runner(RowsLayout(), measurer);
  int row = 0;
  // Answers true for rows 0 to 999 and false at the next call, which ends the band after 1,000
  // rows. The lambda holds row by reference, so row has to live until Run returns.
  runner.SetNeedData(0, [&row](bool& more) { more = row++ < 1000; });
  return runner.Run(ReportRunner::Mode::Print);
}

// The same texts at the same places, drawn straight with QPainter.
double BarePass(const PreparedPages& pages, bool pdf, const QString& path) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<QPdfWriter> writer;
  QPainter pdf_painter;
  if (pdf) {
    writer = std::make_unique<QPdfWriter>(path);
    // Set before the painter begins, because the font size and coordinates below are meant for
    // 1,200 dots per inch.
    writer->setResolution(1200);
    pdf_painter.begin(writer.get());
  }
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pdf ? 167 : 13);
  // Item rectangles are in 96ths of an inch, and 1200 / 96 = 12.5: a label at x = 110 is drawn at
  // 1375 in the PDF.
  const double scale = pdf ? 12.5 : 1.0;
  for (std::size_t p = 0; p < pages.Pages.size(); ++p) {
    QImage image;
    // Declared after the image so that it is destroyed first; a QPainter must be finished before
    // the device it paints on goes away.
    QPainter image_painter;
    if (!pdf) {
      // A Letter page at 96 dots per inch: 8.5 × 96 = 816 and 11 × 96 = 1056.
      image = QImage(816, 1056, QImage::Format_RGB32);
      image.fill(Qt::white);
      image_painter.begin(&image);
    }
    QPainter& painter = pdf ? pdf_painter : image_painter;
    painter.setFont(font);
    for (const PageItem& item : pages.Pages[p].Items)
      painter.drawText(QRectF(item.Rect.x() * scale, item.Rect.y() * scale, item.Rect.width() * scale,
                              item.Rect.height() * scale),
                       Qt::AlignLeft | Qt::AlignTop, item.Text);
    // The writer starts with its first page open, so a new one is needed only between pages; three
    // pages take two calls, and one more would leave a blank page at the end.
    if (pdf && p + 1 < pages.Pages.size()) writer->newPage();
  }
  // Ends the PDF before the clock is read, so finishing the document counts in the bare time.
  if (pdf) pdf_painter.end();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PrepareAndPaintImages(benchmark::State& state) {
  EnsureApplication();
  const FontTextMeasurer measurer;
  // One untimed pass of each first: the fonts and glyph caches both sides
  // fill once are not part of either's cost.
  {
    const PreparedPages pages = Prepare(measurer);
    for (const PreparedPage& page : pages.Pages) benchmark::DoNotOptimize(PagePainter::RenderImage(page, 96));
    BarePass(pages, false, {});
  }
  double bare = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const PreparedPages pages = Prepare(measurer);
    // 96 is the resolution that matches the image size in BarePass, so both sides fill the same
    // number of pixels.
    for (const PreparedPage& page : pages.Pages) benchmark::DoNotOptimize(PagePainter::RenderImage(page, 96));
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bare pass follows in the same iteration and draws the pages just prepared. It pays for
    // painting only, while ours also pays for preparing.
    bare += BarePass(pages, false, {});
  }
  // Both sums cover the same iterations, so their quotient needs no further division.
  state.counters["x_painter"] = ours / bare;
}
BENCHMARK(BM_PrepareAndPaintImages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PrepareAndPaintPdf(benchmark::State& state) {
  EnsureApplication();
  const FontTextMeasurer measurer;
  QTemporaryDir dir;
  {
    // As in the image benchmark, one untimed pass of each warms up the fonts. The timed passes
    // then write over the same two files, and the temporary folder removes them at the end.
    const PreparedPages pages = Prepare(measurer);
    PagePainter::WritePdf(pages, dir.filePath(QStringLiteral("ours.pdf")));
    BarePass(pages, true, dir.filePath(QStringLiteral("bare.pdf")));
  }
  double bare = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const PreparedPages pages = Prepare(measurer);
    PagePainter::WritePdf(pages, dir.filePath(QStringLiteral("ours.pdf")));
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Draws at the 12.5 scale into its own file, so the bare side also bears the cost of writing a
    // PDF.
    bare += BarePass(pages, true, dir.filePath(QStringLiteral("bare.pdf")));
  }
  state.counters["x_painter"] = ours / bare;
}
BENCHMARK(BM_PrepareAndPaintPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CachedLayoutCopy(benchmark::State& state) {
  EnsureApplication();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Filas.SPR"));
  RowsLayout().SaveToFile(path);
  LayoutCache cache;
  // Loads the file into the cache ahead of the loop, so the timed calls measure taking a copy and
  // not the first parse.
  cache.Get(path, QStringLiteral("Filas.SPR"));
  double copy = 0;
  double parse = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // A hundred calls per reading, since a single copy may be too short for the clock; the parse
    // loop below uses the same count.
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(cache.Get(path, QStringLiteral("Filas.SPR")));
    copy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(LayoutDocument::LoadFromFile(path, QStringLiteral("Filas.SPR")));
    parse += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Below 1 means that the copy is cheaper than the parse; 0.1 would be a tenth of its time.
  state.counters["x_parse"] = copy / parse;
}
BENCHMARK(BM_CachedLayoutCopy)->Unit(benchmark::kMillisecond);

// A station with two printers, so the system's printer service stays out
// of the measure.
class BenchPrinters : public TPrinterSource {
 public:
  // Fixed names, so the result does not depend on the printers installed on the machine.
  QStringList Printers() const override { return {QStringLiteral("Epson FX-890"), QStringLiteral("HP LaserJet")}; }
  QString DefaultPrinter() const override { return QStringLiteral("HP LaserJet"); }
};

// The disk path of layout `file` of the invoices' folder, in a layout root
// made in `dir` (the path mapper and settings point there until reset).
QString InvoiceLayoutPath(const QTemporaryDir& dir, const std::string& file) {
  // Starts from a fresh mapper before the base folder is set, so nothing of an earlier mapping
  // remains. The caller must keep the temporary folder alive while it uses the path, and undo the
  // global changes afterwards.
  ResetPathMapper();
  PathMapper().SetBaseDirectory(dir.path().toStdString());
  Settings().DATABASEPATH.clear();
  const QString path = QString::fromStdString(PathMapper().ToNative(Settings().REPORTCONFIGPATH + "FACTURAS\\" + file));
  // Creates the parent folder only; the caller writes the layout file itself.
  QDir().mkpath(QFileInfo(path).path());
  return path;
}

// 1,000 jobs of a one-page invoice (layout taken from the cache, the pages
// handed to a sink that keeps nothing) beside 1,000 bare passes of a runner
// over a copy of the same layout.
void BM_PrintJobs(benchmark::State& state) {
  EnsureApplication();
  QTemporaryDir dir;
  const QString path = InvoiceLayoutPath(dir, "Factura.SPR");
  LayoutDocument layout;
  const int band = layout.AddBand(LayoutBand{"Titulo", BandType::Title, 0, 200, false, {}, {}});
  for (int i = 0; i < 10; ++i) {
    LayoutComponent label;
    label.Name = QStringLiteral("Label_2_%1").arg(i);
    label.Caption = QStringLiteral("Factura 0001 linea %1").arg(i);
    // The last label starts at 9 × 18 = 162 and ends at 178, within the band's height of 200, so
    // the document stays on one page.
    label.Top = i * 18;
    label.Width = 300;
    label.Height = 16;
    layout.AddComponent(band, label);
  }
  layout.SaveToFile(path);
  RegLoadFormatos entry;
  // The stored form, relative and with a backslash, of the same file that InvoiceLayoutPath gives
  // as a disk path.
  entry.FileName = "FACTURAS\\Factura.SPR";
  entry.DataFile.NCopias = 1;
  entry.DataFile.PrinterName = "EPSON";
  TPrinterCatalogue printers(std::make_unique<BenchPrinters>());
  const FontTextMeasurer measurer;
  double jobs = 0;
  double bare = 0;
  // Job and bare pass take turns, so both meet the allocator in the same
  // state.
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      auto start = std::chrono::steady_clock::now();
      {
        // The inner braces end the job's life before the clock is read, so its destructor is timed
        // as well; the bare runner below is treated the same way. The job gets no data modules,
        // since the layout has only fixed captions.
        TPrintJob job(PrintJobOptions{&entry, true, 0}, nullptr);
        job.SourceOpePrint = 11;
        // The job holds only pointers to the measurer and the catalogue, so both are made outside
        // the loop and outlive the jobs.
        job.Measurer = &measurer;
        job.Catalogue = &printers;
        // Takes the place of real output, so no printer or file adds to the time.
        job.PrintSink = [](const PreparedPages& pages, const QString&, const QString&, int) {
          benchmark::DoNotOptimize(pages.PageCount());
        };
        job.Run();
      }
      jobs += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      start = std::chrono::steady_clock::now();
      {
        ReportRunner runner(LayoutCache::Shared().Get(path, QStringLiteral("FACTURAS\\Factura.SPR")), measurer);
        benchmark::DoNotOptimize(runner.Run(ReportRunner::Mode::Print).PageCount());
      }
      bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  state.counters["x_runner"] = jobs / bare;
  // The mapper and the settings are global and still point into the temporary folder, which
  // vanishes on return; later benchmarks must not inherit that.
  ResetPathMapper();
  ResetSettings();
}
BENCHMARK(BM_PrintJobs)->Unit(benchmark::kMillisecond)->Iterations(3);

// The invoice of BM_BandEvents: 500 lines, pairs of sizes of one product,
// `serials` serials spread over the lines, a page footer with the subtotal.
struct BandEventsInvoice {
  TDocumentEntries items;
  std::vector<TNodosSeriales> serials;

  explicit BandEventsInvoice(int serial_count) {
    for (int n = 0; n < 500; ++n) {
      auto line = std::make_shared<RegItemsProducto>();
      // Integer division pairs the lines: 0 and 1 are P0, 2 and 3 are P1, up to P249. The even
      // line of a pair is size S, the odd one M.
      line->RealCode = "P" + std::to_string(n / 2);
      line->NloteMatriz = n % 2 == 0 ? "S" : "M";
      line->Cantidad = Currency::FromInteger(1 + n % 3);
      line->CostoPrecio = Currency::FromInteger(10 + n % 7);
      // Line numbers from 1 to 500; the serials below refer to them.
      line->RandomPosTran = n + 1;
      line->UsaSeriales = true;
      items.push_back({"linea", line});
    }
    // A closing entry without an item, so the list has 501 entries. Code that reads Item must stay
    // within the first 500.
    items.push_back({"A", nullptr});
    for (int n = 0; n < serial_count; ++n)
      serials.push_back({"P", {}, 0, 1 + 2 * (n % 250), false, false, {0, "SN" + std::to_string(100000 + n), false, 0, false}});
  }
};

LayoutDocument BandEventsLayout() {
  LayoutDocument doc;
  doc.Page.Paper = PaperSize::Letter;
  // Adds one band with one label on it. The last part of the label's name is the number that the
  // handler in BM_BandEvents receives as call.Index, so the two must be changed together.
  const auto add = [&doc](const char* name, BandType type, int tag, const char* master, const QString& label,
                          double width) {
    const int band = doc.AddBand(LayoutBand{name, type, tag, 16, false, master, {}});
    LayoutComponent component;
    component.Name = label;
    component.Width = width;
    component.Height = 14;
    doc.AddComponent(band, component);
  };
  add("Pie", BandType::PageFooter, 0, "", "Label_1_2_99", 200);
  add("Lineas", BandType::SubDetail, 4, "", "Label_1_2_0", 300);
  // Tallas and Seriales name Lineas as their master band, which is why Lineas is added before
  // them.
  add("Tallas", BandType::SubDetail, 10, "Lineas", "Label_1_2_30", 300);
  add("Seriales", BandType::SubDetail, 5, "Lineas", "Label_1_2_29", 300);
  return doc;
}

double RunBandEventsJob(RegLoadFormatos& entry, BandEventsInvoice& invoice, const TextMeasurer& measurer,
                        PreparedPages& pages) {
  // The time runs from building the job to painting its last page, so the band events, the layout
  // and the drawing are all in it.
  const auto start = std::chrono::steady_clock::now();
  TPrintJob job(PrintJobOptions{&entry, true, 0}, nullptr);
  job.SourceOpePrint = 11;
  job.Measurer = &measurer;
  // Pointers into the caller's invoice, not copies; the invoice has to outlive the job.
  job.ArrayItems = &invoice.items;
  job.ArraySeriales = &invoice.serials;
  // Copies the pages out, because both the painting below and the caller's bare pass need them
  // after the sink has returned.
  job.PrintSink = [&pages](const PreparedPages& prepared, const QString&, const QString&, int) { pages = prepared; };
  job.Run();
  for (const PreparedPage& page : pages.Pages) benchmark::DoNotOptimize(PagePainter::RenderImage(page, 96));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BandEvents(benchmark::State& state) {
  EnsureApplication();
  QTemporaryDir dir;
  const QString path = InvoiceLayoutPath(dir, "Lineas.SPR");
  BandEventsLayout().SaveToFile(path);
  RegLoadFormatos entry;
  entry.FileName = "FACTURAS\\Lineas.SPR";
  entry.DataFile.NCopias = 1;
  // Must be in place before the jobs run, as must the handler registered next: its number, 11, is
  // the one that RunBandEventsJob gives as SourceOpePrint.
  InstallBandEvents();
  TVariableRegistry::Shared().Register(
      11, {{}, [](TPrintJob& job, const TVariableCall& call, LayoutComponent& c) {
             // The page footer is answered first and returns, because it belongs to the page and
             // not to an item; the code after it reads the current item.
             if (call.Index == 99) {
               c.Caption = QString::fromStdString(
                   TDocumentAmounts(job).GetSubTotal(1, job.Runner()->Document(), c, Currency()).ToFixedString(2));
               return;
             }
             // PosItem counts from 1, hence the - 1. It must point to an entry that has an item,
             // since the pointer is followed unchecked.
             const RegItemsProducto& line = *(*job.ArrayItems)[static_cast<std::size_t>(job.PosItem - 1)].Item;
             if (call.Index == 0) c.Caption = QString::fromStdString(line.RealCode.str());
             if (call.Index == 29) c.Caption = job.StringSeriales;
             if (call.Index == 30) c.Caption = job.ListaDeTallas;
           },
           {}});
  const FontTextMeasurer measurer;
  // Two invoices with the same 500 lines that differ only in the number of serials, so the
  // difference in time comes from the serials.
  BandEventsInvoice thousand(1000), two_thousand(2000);
  double ours = 0, bare = 0, with_1000 = 0, with_2000 = 0;
  for (auto _ : state) {
    PreparedPages pages;
    with_1000 += RunBandEventsJob(entry, thousand, measurer, pages);
    // Runs second and overwrites pages, so the bare pass below draws the invoice with 2,000
    // serials, the same one that is added to ours.
    const double run = RunBandEventsJob(entry, two_thousand, measurer, pages);
    with_2000 += run;
    ours += run;
    bare += BarePass(pages, false, {});
    state.counters["pages"] = pages.PageCount();
  }
  state.counters["x_painter"] = ours / bare;
  // The lines stay the same while the serials double, so a value above 2 would mean that the cost
  // grows faster than the number of serials.
  state.counters["x_serials"] = with_2000 / with_1000;
  // The handler and the band binder are global; they are taken out so that later jobs do not meet
  // them.
  TVariableRegistry::Shared().Unregister(11);
  SetBandBinder(nullptr);
  ResetPathMapper();
  ResetSettings();
}
BENCHMARK(BM_BandEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 products with EAN-13 codes ("779" + nine digits), appended once.
void EnsureLabelProducts(TKelvoDataModules& modules) {
  nuxtor::TNUXTORTable& products = modules.InventarioFiles.FI_INVENTARIOS;
  products.SetIndexName("");
  // Tests only the code of i = 1; when it exists, the whole set is taken as present.
  if (products.FindKey({nuxtor::Variant(std::string("779000000001"))})) return;
  for (int i = 1; i <= 1000; ++i) {
    products.Append();
    // Adding 1000000000 and dropping its first digit pads i with zeros to nine places: i = 1 gives
    // 779000000001, i = 1000 gives 779000001000. These are the twelve digits before an EAN-13
    // check digit.
    products.FieldByName("FI_CODIGO")->SetAsString("779" + std::to_string(1000000000 + i).substr(1));
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto de prueba " + std::to_string(i));
    products.FieldByName("FI_STATUS")->SetAsBoolean(true);
    products.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
    products.FieldByName("FI_UNIDAD")->SetAsString("UND");
    products.FieldByName("FI_MONEDA")->SetAsString("1");
    products.Post();
  }
}

void BM_ProductLabels(benchmark::State& state) {
  EnsureApplication();
  TKelvoDataModules& modules = *kelvo_bench::Company().modules;
  modules.ClientesFiles.ClientesOpenFiles(true);
  EnsureLabelProducts(modules);
  const TKelvoSettings& s = Settings();
  const std::string stored = "ETIQUETASINV\\Etiquetas.SPR";
  const QString target = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + stored));
  QDir().mkpath(QFileInfo(target).path());
  // QFile::copy does not overwrite an existing file, so an older copy is removed first to be sure
  // that the shipped format is the one used.
  QFile::remove(target);
  QFile::copy(QStringLiteral(KELVO_SHIPPED_FORMATS "/ETIQUETASINV/Etiquetas.SPR"), target);
  RegLoadFormatos entry;
  entry.FileName = stored;
  entry.DataFile.NCopias = 1;
  // Has to agree with the shipped format, which is laid out with three labels per row.
  entry.DataFile.NEtiquetasLinea = 3;
  entry.DataFile.TipoCodigoBarra = 1;
  entry.DataFile.AlwaysMonedaNacional = true;
  // These four installations change global state and must come before the first job; the end of
  // the function takes them back.
  InstallBandEvents();
  InstallBarCodes();
  RegisterMasterFields();
  RegisterLabelVariables();
  const FontTextMeasurer measurer;
  double ours = 0, bare = 0;
  int pages_made = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TPrintJob job(PrintJobOptions{&entry, true, 0}, &modules);
    job.SourceOpePrint = 21;
    job.FromFileUpdate = true;
    job.Measurer = &measurer;
    ProductLabelOptions options;
    options.EditDesde = "779";
    options.Cantidad = 10;
    // The options are handed over before ActiveFileOperation, and that comes before Run, so the
    // job knows its selection when its files are opened.
    SetProductLabels(job, options);
    job.ActiveFileOperation();
    PreparedPages pages;
    job.PrintSink = [&pages](const PreparedPages& prepared, const QString&, const QString&, int) { pages = prepared; };
    job.Run();
    for (const PreparedPage& page : pages.Pages) benchmark::DoNotOptimize(PagePainter::RenderImage(page, 96));
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Closes what ActiveFileOperation opened. It comes after the clock is read, so only the
    // opening is part of our time.
    job.DeActiveFileOperation();
    // Draws only the texts of the pages, not the bar codes, so the cost of making those shows up
    // in x_painter.
    bare += BarePass(pages, false, {});
    pages_made = pages.PageCount();
  }
  state.counters["pages"] = pages_made;
  // Each iteration makes the same pages, so pages × iterations over the summed seconds is the
  // rate: 500 pages in one iteration of 2 seconds would give 250.
  state.counters["pages_per_s"] = ours > 0 ? pages_made * static_cast<double>(state.iterations()) / ours : 0;
  state.counters["x_painter"] = bare > 0 ? ours / bare : 0;
  // Takes back the variables, field values, bar code routine and band binder, so that the
  // benchmarks that follow start without them.
  TVariableRegistry::Shared().Unregister(21);
  TVariableRegistry::Shared().Unregister(22);
  TVariableRegistry::Shared().RegisterFieldValues(nullptr);
  SetBarCodeRoutine(nullptr);
  SetBandBinder(nullptr);
}
BENCHMARK(BM_ProductLabels)->Unit(benchmark::kMillisecond)->Iterations(1);

// The export files of codes 2 (text grid), 5 (HTML) and 6 (PDF) of the
// 1,000-row document, written to disk, beside the bare QPainter pass over
// the same pages (counter x_painter; pages_per_s the export's own rate).
void BM_ExportFiles(benchmark::State& state) {
  EnsureApplication();
  const FontTextMeasurer measurer;
  // Prepared once, outside the timing, so the figures cover the export alone and not the making of
  // the pages.
  const PreparedPages pages = Prepare(measurer);
  QTemporaryDir dir;
  // The value given with Arg at the registration: 2, 5 or 6. It picks both the file extension and
  // the writer.
  const int code = static_cast<int>(state.range(0));
  const QString path = dir.filePath(QStringLiteral("documento") + ExportExtension(code));
  const auto export_once = [&] {
    // Codes 2 and 5 build their content and then write it over the same path; any other value
    // falls through to the PDF.
    if (code == 2) WriteFileReplacing(path, ExportTextGrid(pages));
    else if (code == 5) WriteFileReplacing(path, ExportHtml(pages));
    else PagePainter::WritePdf(pages, path);
  };
  // One untimed export and one bare pass, so that neither side pays for filling the font caches.
  export_once();
  BarePass(pages, false, {});
  double bare = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    export_once();
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The image pass is the yardstick for all three codes, the PDF included, so their x_painter
    // values can be compared with each other.
    bare += BarePass(pages, false, {});
  }
  state.counters["pages_per_s"] = ours > 0 ? pages.PageCount() * static_cast<double>(state.iterations()) / ours : 0;
  state.counters["x_painter"] = bare > 0 ? ours / bare : 0;
}
// Each Arg makes a separate benchmark with its own three iterations and its own counters.
BENCHMARK(BM_ExportFiles)->Arg(2)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
