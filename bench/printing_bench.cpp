// Printing: preparing and painting pages beside a bare QPainter pass drawing
// the same texts at the same places (counter x_painter, the ratio to that
// pass), and taking a cached layout copy beside parsing the layout
// (counter x_parse).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "bench/bench_application.h"
#include "printing/report/layout_cache.h"
#include "printing/report/page_painter.h"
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

}  // namespace
