// Two costs of the layout-built panes and the picture options, each beside
// its comparison in the same run (the counter "ratio"):
//  - painting a 1600 x 1200 picture with options, stretched into 800 x 600,
//    as the imager paints it once its drawn picture is made (the cache and
//    the draw style; "ImagerPaint"),
//    beside drawing the same pre-scaled picture with a bare QPainter
//    ("BarePaint"). Goal: at most 1.2.
//  - the pane of the shipped product layout FMASTER01.SYS built by
//    TLoadModule ("LoadModule"), beside the screen profile of the same
//    builder on the same file and dictionary ("ScreenBuilder"). Goal: at
//    most 1.
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <string>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QVBoxLayout>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/widgets/kelvo_imager.h"
#include "masters/layout_document.h"
#include "masters/load_module.h"
#include "masters/shipped_screens.h"

namespace {

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

QImage BigPicture() {
  QImage image(1600, 1200, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  return image;
}

TImagerOptions Options() {
  TImagerOptions options;
  options.Lightness = 20;
  options.GrayScale = true;
  options.HorizontallyFlipped = true;
  options.DrawStyle = TImagerDrawStyle::dsStretch;
  return options;
}

double bare_paint_seconds = 0;

void BM_BarePaint(benchmark::State& state) {
  BenchApplication();
  const QImage scaled = ApplyImagerOptions(BigPicture(), Options())
                            .scaled(800, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
  const double start = CpuSeconds();
  for (auto _ : state) {
    QPainter painter(&target);
    painter.drawImage(QPoint(0, 0), scaled);
  }
  bare_paint_seconds = (CpuSeconds() - start) / static_cast<double>(state.iterations());
}

void BM_ImagerPaint(benchmark::State& state) {
  BenchApplication();
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BigPicture().save(&buffer, "BMP");
  }
  TKelvoImager imager;
  imager.resize(800, 600);
  imager.SetPicture(std::vector<uint8_t>(bytes.begin(), bytes.end()), ".Bmp");
  imager.SetOptions(Options());
  QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
  imager.render(&target);  // makes the drawn picture once
  // What the imager's paint does, without the widget machinery around it.
  const double start = CpuSeconds();
  for (auto _ : state) {
    QPainter painter(&target);
    DrawImagerPicture(painter, imager.Drawn(), imager.rect(), imager.Options().DrawStyle);
  }
  const double seconds = (CpuSeconds() - start) / static_cast<double>(state.iterations());
  if (bare_paint_seconds > 0) state.counters["ratio"] = seconds / bare_paint_seconds;
}

// The shipped product layout in a file of its own, and the product
// dictionary, on the benchmarks' company.
struct TPaneLayout {
  TPaneLayout() : modules(*kelvo_bench::Company().modules) {
    BenchApplication();
    modules.InventarioFiles.InventarioConfigOpenFiles();
    const TKelvoSettings& s = Settings();
    path = ResolvePath(s.DATABASEPATH + s.SYSTEMPATH) + "/PaneBench01.SYS";
    for (const TInstallFile& file : ShippedMasterLayouts())
      if (file.StoredPath.find("FMASTER01.SYS") != std::string::npos) bytes = file.Bytes;
    std::ofstream(path, std::ios::binary) << bytes;
  }
  TKelvoDataModules& modules;
  std::string path;
  std::string bytes;
};

TPaneLayout& Pane() {
  static TPaneLayout pane;
  return pane;
}

double builder_seconds = 0;

void BM_ScreenBuilder(benchmark::State& state) {
  TPaneLayout& pane = Pane();
  const double start = CpuSeconds();
  for (auto _ : state) {
    QWidget window;
    auto* client = new QWidget(&window);
    client->setLayout(new QVBoxLayout);
    TLoadModule host(pane.modules.SistemaFiles);  // the same dictionary and tables
    host.AfterCreate();
    host.F_LoadSource = &pane.modules.InventarioFiles.FI_INVENTCONFIG;
    TScreenBuilder builder(window, *client, host, TBuildProfile::Screen);
    builder.Build(ParseLayout(pane.bytes));
    benchmark::DoNotOptimize(builder.ListComponent.size());
  }
  builder_seconds = (CpuSeconds() - start) / static_cast<double>(state.iterations());
}

void BM_LoadModule(benchmark::State& state) {
  TPaneLayout& pane = Pane();
  const double start = CpuSeconds();
  for (auto _ : state) {
    QWidget window;
    TLoadModule module(pane.modules.SistemaFiles);
    module.AfterCreate();
    module.F_LoadSource = &pane.modules.InventarioFiles.FI_INVENTCONFIG;
    module.SourceComponent = &window;
    module.SourceFileText = pane.path;
    module.LoadComponents();
    if (!module.NoLoad) state.SkipWithError("the layout was not built");
    benchmark::DoNotOptimize(module.SourceListComponent.size());
    module.BeforeDestroy();
  }
  const double seconds = (CpuSeconds() - start) / static_cast<double>(state.iterations());
  if (builder_seconds > 0) state.counters["ratio"] = seconds / builder_seconds;
}

}  // namespace

BENCHMARK(BM_BarePaint)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ImagerPaint)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ScreenBuilder)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_LoadModule)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
