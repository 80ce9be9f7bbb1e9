// A 2,000-line count worksheet through the shipped adjustment layout: the
// print job walks its working table (count differences, quantities, the
// header's total) and prepares the pages, in pages per second (counter
// pages_per_s) beside a bare QPainter pass drawing the same texts (counter
// x_painter, the ratio of the times).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>

#include "bench/bare_texts.h"
#include "bench/bench_application.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/inventory_line_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/worksheet_variables.h"

namespace {

// Prints the same worksheet once per iteration and compares the job's wall time with a bare
// drawing of the pages it produced. The setup points the path mapper at a temporary directory,
// copies the layout there and fills the sheet, all outside the timed part. In each pass the job
// hands its pages to PrintSink, and BareTexts then draws from that copy. Settings, path mapper,
// layout cache and band binder are process-wide, so they are reset at the end for whatever
// benchmark follows.
void BM_CountWorksheet(benchmark::State& state) {
  BenchApplication();
  ResetSettings();
  ResetPathMapper();
  QTemporaryDir dir;
  PathMapper().SetBaseDirectory(dir.path().toStdString());
  Settings().DATABASEPATH.clear();
  Settings().DecimalAllowMto = 2;
  LayoutCache::Shared().Clear();
  InstallBandEvents();
  RegisterCompanyVariables();
  RegisterInventoryLineVariables();
  // Resolved only after SetBaseDirectory, so the copy lands in the temporary directory. The
  // relative name is repeated in entry.FileName below; change both together.
  const QString path = QString::fromStdString(PathMapper().ToNative(Settings().REPORTCONFIGPATH + "AJUSTESINV\\Ajuste.SPR"));
  QDir().mkpath(QFileInfo(path).path());
  QFile::copy(QStringLiteral(KELVO_SHIPPED_FORMATS "/AJUSTESINV/Ajuste.SPR"), path);
  RegLoadFormatos entry;
  entry.FileName = "AJUSTESINV\\Ajuste.SPR";
  entry.DataFile.NCopias = 1;
  entry.DataFile.EstaActivo = true;

  nuxtor::TNUXTORTable sheet;
  CreateWorksheetTable(sheet, dir.path().toStdString(), "HOJA");
  // The two moduli make most counts differ: n = 10 gives 10 in theory and 70 % 41 = 29 counted,
  // while n = 0 gives 0 for both.
  for (int n = 0; n < 2000; ++n) {
    const QString code = QStringLiteral("P%1").arg(n, 5, 10, QLatin1Char('0'));
    AppendWorksheetRecord(sheet, {{"FA_CODIGO", QJsonValue(code)},
                                  {"FA_DESCRIPCION", QJsonValue(QStringLiteral("Producto de inventario ") + code)},
                                  {"FA_EXISTENCIATEORICA", QJsonValue(QString::number(n % 37))},
                                  {"FA_EXISTENCIAFISICA", QJsonValue(QString::number((n * 7) % 41))}});
  }
  double ours = 0, bare = 0;
  int pages_count = 0;
  for (auto _ : state) {
    sheet.First();
    PreparedPages pages;
    const auto start = std::chrono::steady_clock::now();
    TPrintJob job(PrintJobOptions{&entry, true, 0}, nullptr);
    job.SourceOpePrint = 4;
    job.FromFileUpdate = true;
    job.TableAjuste = &sheet;
    // The sink copies the pages because they are needed after the job is done; that copy falls
    // inside the timed part.
    job.PrintSink = [&pages](const PreparedPages& prepared, const QString&, const QString&, int) { pages = prepared; };
    job.Run();
    if (!job.OkImpresion) state.SkipWithError(job.ErrorPrintMsg.toStdString().c_str());
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bare += BareTexts(pages);
    pages_count += pages.PageCount();
  }
  // Both figures divide sums over all iterations, so they are overall rates and not averages of
  // per-pass ratios.
  state.counters["pages_per_s"] = pages_count / ours;
  state.counters["x_painter"] = ours / bare;
  sheet.Close();
  SetBandBinder(nullptr);
  LayoutCache::Shared().Clear();
  ResetPathMapper();
  ResetSettings();
}
BENCHMARK(BM_CountWorksheet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
