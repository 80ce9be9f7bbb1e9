// The items sold by seller and product (code 4 of "QZDLL05.DLL") over the
// shared sales year (bench/sales_year.h: 10,000 documents with 100,000
// lines of 2023, 20 sellers, 2,000 products), from the launcher's block to
// the report table, beside SQLite's GROUP BY seller and product on the same
// rows (counter x_sqlite, the ratio of the times; the goal is 3 at most).
// Counter rows: the report's rows; same_units: 1 when both give the same
// units.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/report_bench.h"
#include "bench/sales_year.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_table.h"
#include "reports/runner/seller_reports.h"

namespace {

using kelvo_bench::TNoProgress;
using kelvo_bench::TSalesYear;

std::vector<uint8_t> Block() {
  std::vector<uint8_t> bytes(dll_block::kSize, 0);
  TReportBlock b(bytes);
  TCommonFields fields;
  fields.Title = "Productos por Vendedor";
  FillCommonPart(b, Settings(), fields);
  using namespace dll_block;
  b.SetText(Dll_MonedaLocal, "1");
  b.SetText(Dll_InitPeriodo, "01/01/2023");
  b.SetText(Dll_FinPeriodo, "31/12/2023");
  b.SetText(Dll_FiltroClasifica, "001");
  b.SetText(Dll_Operaciones, "1100010");
  b.SetText(Dll_FechaVencimiento, "0010");
  b.SetText(Dll_StatusOperaciones, "20000");
  b.SetText(Dll_Field6, "0");
  b.SetFlag(Dll_IncludeCosto, true);
  return bytes;
}

TReportTable Ours(std::vector<uint8_t> bytes) {
  TReportBlock block(bytes);
  std::string wrong;
  const auto dates = ReadReportDates(block, dll_block::Dll_InitPeriodo, dll_block::Dll_FinPeriodo, wrong);
  TNoProgress progress;
  return CreateReportContent("QZDLL05.DLL", 4)->Select(TReportRequest{block, 4, true, dates}, progress);
}

// The same sums in SQLite, every column of every group read; the units.
int64_t Theirs(sqlite3* sqlite, int64_t& groups) {
  static const char* text =
      "SELECT d.FTI_VENDEDORASIGNADO, l.FDI_CODIGO,"
      " SUM(CASE WHEN d.FTI_TIPO = 12 THEN -l.FDI_CANTIDAD ELSE l.FDI_CANTIDAD END),"
      " SUM(CASE WHEN d.FTI_TIPO = 12 THEN -1 ELSE 1 END * l.FDI_CANTIDAD * l.FDI_PRECIOCONDESCUENTO)"
      " FROM SDetalleVenta l JOIN SOperacionInv d ON d.FTI_AUTOINCREMENT = l.FDI_OPERACION_AUTOINCREMENT"
      " WHERE d.FTI_TIPO IN (11, 12) AND d.FTI_STATUS = 1 AND d.FTI_FECHAEMISION >= ?1 AND d.FTI_FECHAEMISION < ?2"
      " GROUP BY d.FTI_VENDEDORASIGNADO, l.FDI_CODIGO ORDER BY d.FTI_VENDEDORASIGNADO, l.FDI_CODIGO";
  return kelvo_bench::SqliteSum(sqlite, text, TSalesYear::From(), TSalesYear::To(), 2, groups);
}

void BM_SellerProducts(benchmark::State& state) {
  sqlite3* sqlite = TSalesYear::Get().sqlite;
  RegisterSellerReports();
  static const std::vector<uint8_t> block = Block();
  double ours = 0, theirs = 0;
  std::size_t rows = 0;
  Currency our_units;
  int64_t their_units = 0, groups = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const TReportTable table = Ours(block);
    const auto middle = std::chrono::steady_clock::now();
    their_units = Theirs(sqlite, groups);
    const auto end = std::chrono::steady_clock::now();
    rows = table.Rows.size();
    our_units = Currency();
    for (const auto& row : table.Rows) our_units += row.Cells[2].Value;
    ours += std::chrono::duration<double>(middle - start).count();
    theirs += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["x_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["sqlite_rows"] = static_cast<double>(groups);
  state.counters["same_units"] = our_units == Currency::FromInteger(their_units) ? 1 : 0;
}
BENCHMARK(BM_SellerProducts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
