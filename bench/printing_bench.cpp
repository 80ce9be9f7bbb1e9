// Printing: preparing and painting pages beside a bare QPainter pass drawing
// the same texts at the same places (counter x_painter, the ratio to that
// pass), and taking a cached layout copy beside parsing the layout
// (counter x_parse), and whole print jobs of a one-page document beside
// bare runner passes over the same layout (counter x_runner).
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
#include "core/path_mapper.h"
#include "core/settings.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/report/page_painter.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"

namespace {

void EnsureApplication() { BenchApplication(); }

// 1,000 rows of 6 labels.
LayoutDocument RowsLayout() {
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
  ReportRunner runner(RowsLayout(), measurer);
  int row = 0;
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
    writer->setResolution(1200);
    pdf_painter.begin(writer.get());
  }
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pdf ? 167 : 13);
  const double scale = pdf ? 12.5 : 1.0;
  for (std::size_t p = 0; p < pages.Pages.size(); ++p) {
    QImage image;
    QPainter image_painter;
    if (!pdf) {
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
    if (pdf && p + 1 < pages.Pages.size()) writer->newPage();
  }
  if (pdf) pdf_painter.end();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PrepareAndPaintImages(benchmark::State& state) {
  EnsureApplication();
  const FontTextMeasurer measurer;
  double bare = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const PreparedPages pages = Prepare(measurer);
    for (const PreparedPage& page : pages.Pages) benchmark::DoNotOptimize(PagePainter::RenderImage(page, 96));
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bare += BarePass(pages, false, {});
  }
  state.counters["x_painter"] = ours / bare;
}
BENCHMARK(BM_PrepareAndPaintImages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrepareAndPaintPdf(benchmark::State& state) {
  EnsureApplication();
  const FontTextMeasurer measurer;
  QTemporaryDir dir;
  double bare = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const PreparedPages pages = Prepare(measurer);
    PagePainter::WritePdf(pages, dir.filePath(QStringLiteral("ours.pdf")));
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  cache.Get(path, QStringLiteral("Filas.SPR"));
  double copy = 0;
  double parse = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(cache.Get(path, QStringLiteral("Filas.SPR")));
    copy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(LayoutDocument::LoadFromFile(path, QStringLiteral("Filas.SPR")));
    parse += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["x_parse"] = copy / parse;
}
BENCHMARK(BM_CachedLayoutCopy)->Unit(benchmark::kMillisecond);

// A station with two printers, so the system's printer service stays out
// of the measure.
class BenchPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {QStringLiteral("Epson FX-890"), QStringLiteral("HP LaserJet")}; }
  QString DefaultPrinter() const override { return QStringLiteral("HP LaserJet"); }
};

// 1,000 jobs of a one-page invoice (layout taken from the cache, the pages
// handed to a sink that keeps nothing) beside 1,000 bare passes of a runner
// over a copy of the same layout.
void BM_PrintJobs(benchmark::State& state) {
  EnsureApplication();
  QTemporaryDir dir;
  ResetPathMapper();
  PathMapper().SetBaseDirectory(dir.path().toStdString());
  Settings().DATABASEPATH.clear();
  const std::string stored = Settings().REPORTCONFIGPATH + "FACTURAS\\Factura.SPR";
  const QString path = QString::fromStdString(PathMapper().ToNative(stored));
  QDir().mkpath(QFileInfo(path).path());
  LayoutDocument layout;
  const int band = layout.AddBand(LayoutBand{"Titulo", BandType::Title, 0, 200, false, {}, {}});
  for (int i = 0; i < 10; ++i) {
    LayoutComponent label;
    label.Name = QStringLiteral("Label_2_%1").arg(i);
    label.Caption = QStringLiteral("Factura 0001 linea %1").arg(i);
    label.Top = i * 18;
    label.Width = 300;
    label.Height = 16;
    layout.AddComponent(band, label);
  }
  layout.SaveToFile(path);
  RegLoadFormatos entry;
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
        TPrintJob job(PrintJobOptions{&entry, true, 0}, nullptr);
        job.SourceOpePrint = 11;
        job.Measurer = &measurer;
        job.Catalogue = &printers;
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
  ResetPathMapper();
  ResetSettings();
}
BENCHMARK(BM_PrintJobs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
