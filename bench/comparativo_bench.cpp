// The sales comparative (code 8 of "QZDLL25.DLL", option 0) by product in
// net amounts over the shared sales year (bench/sales_year.h: 100,000
// lines of 2023) in six sub-periods of two months, invoices and returns
// (returns take away), from the dialog's block to the report table,
// beside SQLite grouping the same rows into the same six columns and their
// total per product (counter x_sqlite, the ratio of the times; the goal is
// 3 at most). Counters rows and sqlite_rows: the rows of each; same_sums: 1
// when both give the same grand total.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/report_bench.h"
#include "bench/sales_year.h"
#include "reports/comparativo_block.h"
#include "reports/operation_kind_filter_model.h"
#include "reports/runner/comparativo_reports.h"

namespace {

using kelvo_bench::TSalesYear;

std::vector<uint8_t> Block() {
  std::vector<uint8_t> bytes(dll_block::kSize, 0);
  TReportBlock b(bytes);
  TCommonFields fields;
  fields.Title = "Comparativo";
  FillCommonPart(b, Settings(), fields);
  b.SetText(dll_block::Dll_MonedaLocal, "1");
  TOperationKindReadOut ops;
  ops.Operaciones = "000000000011000";  // invoices and returns
  ops.Status = "0010";
  TComparativoChoices c;
  c.Agrupado = 1;  // product
  c.Expresado = 1;  // net amount
  c.Fechas = {"01/01/2023", "01/03/2023", "01/05/2023", "01/07/2023", "01/09/2023", "01/11/2023", "31/12/2023"};
  for (std::size_t i = 0; i < 15; ++i) c.Signos[i] = i != 12;  // returns (box 13) take away
  FillComparativoBlock(b, Settings(), c, {}, ops);
  return bytes;
}

void BM_ComparativoByProduct(benchmark::State& state) {
  RegisterComparativoReports();
  sqlite3* sqlite = TSalesYear::Get().sqlite;
  static const std::vector<uint8_t> block = Block();
  // The sub-periods by their first days (01/03 is day 59 of the year, …).
  static const char* query =
      "SELECT s.code, p.FI_DESCRIPCION,"
      " SUM(CASE WHEN s.day < ?1 + 59 THEN s.v ELSE 0 END),"
      " SUM(CASE WHEN s.day >= ?1 + 59 AND s.day < ?1 + 120 THEN s.v ELSE 0 END),"
      " SUM(CASE WHEN s.day >= ?1 + 120 AND s.day < ?1 + 181 THEN s.v ELSE 0 END),"
      " SUM(CASE WHEN s.day >= ?1 + 181 AND s.day < ?1 + 243 THEN s.v ELSE 0 END),"
      " SUM(CASE WHEN s.day >= ?1 + 243 AND s.day < ?1 + 304 THEN s.v ELSE 0 END),"
      " SUM(CASE WHEN s.day >= ?1 + 304 THEN s.v ELSE 0 END), SUM(s.v)"
      " FROM (SELECT l.FDI_CODIGO AS code, d.FTI_FECHAEMISION AS day,"
      "   CASE WHEN d.FTI_TIPO = 12 THEN -1 ELSE 1 END * l.FDI_CANTIDAD * l.FDI_PRECIOCONDESCUENTO AS v"
      "   FROM SDetalleVenta l JOIN SOperacionInv d ON d.FTI_AUTOINCREMENT = l.FDI_OPERACION_AUTOINCREMENT"
      "   WHERE d.FTI_TIPO IN (11, 12) AND d.FTI_STATUS = 1 AND d.FTI_FECHAEMISION >= ?1"
      "   AND d.FTI_FECHAEMISION < ?2) s"
      " LEFT JOIN Sinventario p ON p.FI_CODIGO = s.code GROUP BY s.code ORDER BY s.code";
  kelvo_bench::CompareReportWithSqlite(state, "QZDLL25.DLL", 8, block, false, "Total", [&](int64_t& rows) {
    return kelvo_bench::SqliteSum(sqlite, query, TSalesYear::From(), TSalesYear::To(), 8, rows);
  });
}
BENCHMARK(BM_ComparativoByProduct)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
