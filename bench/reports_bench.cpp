// Reports: 10,000 rows through TReportTable to pages (the sheet, the page
// headers, the formatted cells and the summary) beside one bare runner pass
// over the same layout filled from texts prepared beforehand (counter
// x_runner, the ratio to that pass).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_application.h"
#include "core/pascal_format.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"
#include "reports/runner/report_layout.h"

namespace {

// Times two ways of turning one table into pages. Table and Sheet build fixed input, and
// BM_ReportTableToPages formats every cell into strings before any timing. Each iteration then
// runs PrepareReportPages and BarePass in turn on the same table, sheet and measurer. BarePass
// only copies the ready strings into captions, so cell formatting stays out of its time.
constexpr int kRows = 10000;

TReportTable Table() {
  TReportTable table;
  table.Columns = {{"Código", TReportColumnKind::Text, 10},
                   {"Descripción", TReportColumnKind::Text, 30},
                   {"Cantidad", TReportColumnKind::Quantity, 10},
                   {"Monto", TReportColumnKind::Amount, 14}};
  for (int i = 0; i < kRows; ++i) {
    // Text cells fill the first member, number cells the second. Quantities cycle through 1 to 7
    // and amounts through 100 multiples of 1.2345: row 7 gets quantity 1 and amount 8 × 1.2345 =
    // 9.8760.
    table.AddRow({}, {{"P" + std::to_string(i), {}},
                      {"Producto de prueba " + std::to_string(i), {}},
                      {{}, Currency::FromInteger(i % 7 + 1)},
                      {{}, Currency::FromScaled(int64_t{12345} * (i % 100 + 1))}});
  }
  return table;
}

TReportSheet Sheet() {
  TReportSheet sheet;
  sheet.Company = "Comercial Demo, C.A.";
  sheet.Title = "Productos vendidos";
  sheet.Emitido = "Emitido: 15/03/2026 10:30:00";
  sheet.Usuario = "Usuario: ADMIN";
  sheet.Parameters = {"Tipos: Facturas"};
  sheet.Dates = "Desde 01/03/2026 Hasta 15/03/2026";
  return sheet;
}

// The same layout, its line band filled from ready texts, nothing else.
double BarePass(const TReportTable& table, const TReportSheet& sheet, const TextMeasurer& measurer,
                const std::vector<QStringList>& texts) {
  // The clock starts before the layout is built, so that work counts in the bare time too.
  const auto start = std::chrono::steady_clock::now();
  TReportLayout built = BuildReportLayout(table, sheet, TReportPageSetup{}, measurer);
  ReportRunner runner(std::move(built.Document), measurer);
  LayoutDocument& doc = runner.Document();
  std::vector<LayoutComponent*> cells;
  // Looked up once, in column order, so that cells[c] takes row[c] without a search by name per
  // row.
  for (std::size_t c = 0; c < table.Columns.size(); ++c) cells.push_back(doc.FindComponent(QStringLiteral("Celda%1").arg(c)));
  doc.FindComponent(QStringLiteral("Grupo"))->Visible = false;
  doc.FindComponent(QStringLiteral("Total"))->Visible = false;
  std::size_t next = 0;
  // `next` is advanced by the band handler below, not here: after the last text (index 9,999) it
  // is 10,000 and the run gets no more rows.
  runner.SetNeedData(built.LineBand, [&](bool& more) { more = next < texts.size(); });
  runner.SetBandBeforePrint(built.LineBand, [&](LayoutBand&, bool&) {
    if (runner.PageNumber() == 1) runner.NewPage();
    const QStringList& row = texts[next++];
    for (std::size_t c = 0; c < cells.size(); ++c) cells[c]->Caption = row[static_cast<int>(c)];
  });
  benchmark::DoNotOptimize(runner.Run(ReportRunner::Mode::Preview));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReportTableToPages(benchmark::State& state) {
  BenchApplication();
  // Set before the CellText calls below; the settings are global and are not restored afterwards.
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  const FontTextMeasurer measurer;
  const TReportTable table = Table();
  const TReportSheet sheet = Sheet();
  std::vector<QStringList> texts;
  for (const TReportRow& row : table.Rows) {
    QStringList line;
    for (std::size_t c = 0; c < table.Columns.size(); ++c)
      line << QString::fromStdString(CellText(table.Columns[c], row.Cells[c], sheet));
    texts.push_back(line);
  }
  const QDateTime now(QDate(2026, 3, 15), QTime(10, 30));
  // One untimed pass of each first: fonts and caches fill once.
  BarePass(table, sheet, measurer, texts);
  benchmark::DoNotOptimize(PrepareReportPages(table, sheet, TReportPageSetup{}, measurer, now));
  double bare = 0;
  double ours = 0;
  int pages = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const PreparedPages prepared = PrepareReportPages(table, sheet, TReportPageSetup{}, measurer, now);
    // Read while `prepared` is still alive, so freeing the pages is not counted.
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pages = prepared.PageCount();
    bare += BarePass(table, sheet, measurer, texts);
  }
  state.counters["pages"] = pages;
  // A ratio of the two totals, so a long iteration weighs more than it would in a mean of
  // per-iteration ratios.
  state.counters["x_runner"] = ours / bare;
}
BENCHMARK(BM_ReportTableToPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
