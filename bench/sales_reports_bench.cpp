// The general sales reports of "QZDLL03.DLL" over a year of 10,000 invoices
// of 10 lines each (100,000 lines; 2,000 products, 500 customers, one
// document in twenty a return) of the demo company, from the launcher's
// block, beside SQLite on the same rows (counter x_sqlite, the ratio of
// the times; the goal is 3 at most):
//  - SalesProductsToPages: code 1 (one row per product, with costs) to its
//    prepared pages, beside the same GROUP BY product in SQLite;
//  - SalesDocumentsByCustomer: code 0 grouped by customer and ordered by
//    amount, its selection and grouping, beside SQLite selecting the same
//    columns summed per customer in the same order.
// Counters rows and sqlite_rows: the rows of each; same_sums: 1 when both
// give the same amount.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/report_bench.h"
#include "bench/sales_year.h"
#include "reports/runner/sales_reports.h"

namespace {

// The launcher's block for the year: invoices and returns, processed,
// condition "Ambas", costs on, grouping `group` ordered by `order`.
std::vector<uint8_t> Block(const char* group, char order) {
  std::vector<uint8_t> bytes(dll_block::kSize, 0);
  TReportBlock b(bytes);
  TCommonFields fields;
  fields.Title = "General de Ventas";
  FillCommonPart(b, Settings(), fields);
  using namespace dll_block;
  std::string digits(30, '0');
  digits[0] = '2';
  digits[4] = order;
  b.SetText(Dll_MonedaLocal, "1");
  b.SetText(Dll_FiltroDesde, "01/01/2023");
  b.SetText(Dll_FiltroHasta, "31/12/2023");
  b.SetText(Dll_Operaciones, "1100000");
  b.SetText(Dll_FiltroOrden, "0010");
  b.SetText(Dll_StatusOperaciones, digits);
  b.SetText(Dll_FiltroClasifica, group);
  b.SetText(Dll_Field6, "0");
  b.SetFlag(Dll_IncludeCosto, true);
  return bytes;
}

// `block_of` makes the block once the company is there.
void Compare(benchmark::State& state, const std::function<std::vector<uint8_t>()>& block_of, int code, bool pages,
             const char* sql, int summed, const char* column) {
  RegisterSalesReports();
  sqlite3* sqlite = kelvo_bench::TSalesYear::Get().sqlite;
  const std::vector<uint8_t> block = block_of();
  kelvo_bench::CompareReportWithSqlite(state, "QZDLL03.DLL", code, block, pages, column, [&](int64_t& rows) {
    return kelvo_bench::SqliteSum(sqlite, sql, kelvo_bench::TSalesYear::From(), kelvo_bench::TSalesYear::To(), summed,
                                  rows);
  });
}

void BM_SalesProductsToPages(benchmark::State& state) {
  // Signed per line: returns take away.
  static const char* text =
      "SELECT l.FDI_CODIGO, p.FI_DESCRIPCION, p.FI_UNIDAD,"
      " SUM(s.sign * l.FDI_CANTIDAD), SUM(s.sign * l.FDI_CANTIDAD * l.FDI_PRECIOCONDESCUENTO),"
      " SUM(s.sign * l.FDI_CANTIDAD * l.FDI_MONTOIMPUESTO1), SUM(s.sign * l.FDI_CANTIDAD * l.FDI_COSTODEVENTAS)"
      " FROM SDetalleVenta l"
      " JOIN (SELECT FTI_AUTOINCREMENT AS k, CASE WHEN FTI_TIPO = 12 THEN -1 ELSE 1 END AS sign FROM SOperacionInv"
      "   WHERE FTI_TIPO IN (11, 12, 15) AND FTI_STATUS = 1 AND FTI_FECHAEMISION >= ?1 AND FTI_FECHAEMISION < ?2) s"
      "   ON s.k = l.FDI_OPERACION_AUTOINCREMENT"
      " LEFT JOIN Sinventario p ON p.FI_CODIGO = l.FDI_CODIGO"
      " GROUP BY l.FDI_CODIGO ORDER BY l.FDI_CODIGO";
  Compare(state, [] { return Block("1", '0'); }, 1, true, text, 4, "Monto");
}
BENCHMARK(BM_SalesProductsToPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SalesDocumentsByCustomer(benchmark::State& state) {
  static const char* text =
      "SELECT d.FTI_RESPONSABLE, c.FC_DESCRIPCION, COUNT(*), SUM(d.sign * d.FTI_TOTALBRUTO),"
      " SUM(d.sign * d.FTI_BASEIMPONIBLE), SUM(d.sign * d.FTI_IMPUESTO1MONTO), SUM(d.sign * d.FTI_TOTALNETO) AS total,"
      " SUM(d.sign * d.FTI_SALDOOPERACION), SUM(d.sign * d.FTI_TOTALCOSTOREAL),"
      " SUM(d.sign * (d.FTI_BASEIMPONIBLE - d.FTI_TOTALCOSTOREAL))"
      " FROM (SELECT *, CASE WHEN FTI_TIPO = 12 THEN -1 ELSE 1 END AS sign FROM SOperacionInv"
      "   WHERE FTI_TIPO IN (11, 12) AND FTI_STATUS = 1 AND FTI_FECHAEMISION >= ?1 AND FTI_FECHAEMISION < ?2) d"
      " LEFT JOIN Sclientes c ON c.FC_CODIGO = d.FTI_RESPONSABLE"
      " GROUP BY d.FTI_RESPONSABLE ORDER BY total DESC";
  Compare(state, [] { return Block("7", '1'); }, 0, false, text, 6, "Total");
}
BENCHMARK(BM_SalesDocumentsByCustomer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
