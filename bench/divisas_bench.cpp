// Sales by payment form (code 17 of "QZDLL25.DLL", option 6) over the
// shared sales year (bench/sales_year.h: the 9,500 invoices of 2023 with
// their payment lines and balances), the forms "Efectivo", "T.Crédito",
// the dollar form and "Saldo" ticked, from the dialog's block to the report
// table, beside SQLite summing the same payment rows by form (counter
// x_sqlite, the ratio of the times; the goal is 3 at most). Counters rows
// and sqlite_rows: our payment rows and SQLite's forms; same_sums: 1 when
// both give the same local total.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/report_bench.h"
#include "bench/sales_year.h"
#include "core/path_mapper.h"
#include "reports/comparativo_block.h"
#include "reports/divisas_reports.h"
#include "reports/payment_form_list.h"

namespace {

using kelvo_bench::TSalesYear;

std::vector<uint8_t> Block() {
  // The forms file lives in the company's metrics folder.
  TKelvoSettings& s = Settings();
  if (s.EXECPATH.empty()) s.EXECPATH = s.DATABASEPATH;
  std::filesystem::create_directories(ResolvePath(s.EXECPATH + s.METRICSPATH));
  TPaymentFormList forms;
  forms.Load(6, Settings().ActiveUser, {{"2", "Dólares USD"}}, "Apartados");
  for (TPaymentForm& f : forms.Entries())
    f.Ticked = f.Name == "Efectivo" || f.Name == "T.Crédito" || f.Name == "Dólares USD" || f.Name == "Saldo";
  forms.Save();  // a file not written leaves the report without forms: same_sums shows it
  std::vector<uint8_t> bytes(dll_block::kSize, 0);
  TReportBlock b(bytes);
  TCommonFields fields;
  fields.Title = "Ventas x Divisas";
  FillCommonPart(b, Settings(), fields);
  b.SetText(dll_block::Dll_MonedaLocal, "1");
  TComparativoChoices c;
  c.Option = 6;
  c.EditDesde = "01/01/2023";
  c.EditHasta = "31/12/2023";
  c.Descripcion = false;
  FillComparativoBlock(b, Settings(), c, {}, {});
  return bytes;
}

void BM_SalesByPaymentForm(benchmark::State& state) {
  RegisterDivisasReports();
  sqlite3* sqlite = TSalesYear::Get().sqlite;
  static const std::vector<uint8_t> block = Block();
  static const char* query =
      "SELECT p.FP_ORIGEN, p.FP_TIPO, COUNT(*), SUM(p.FP_LOCAL)"
      " FROM SPagos p JOIN SOperacionInv d ON d.FTI_AUTOINCREMENT = p.FP_OPERACION"
      " WHERE d.FTI_TIPO = 11 AND d.FTI_STATUS = 1 AND d.FTI_FECHAEMISION >= ?1 AND d.FTI_FECHAEMISION < ?2"
      " AND p.FP_LOCAL <> 0 GROUP BY p.FP_ORIGEN, p.FP_TIPO";
  kelvo_bench::CompareReportWithSqlite(state, "QZDLL25.DLL", 17, block, false, "Monto local", [&](int64_t& rows) {
    return kelvo_bench::SqliteSum(sqlite, query, TSalesYear::From(), TSalesYear::To(), 3, rows);
  });
}
BENCHMARK(BM_SalesByPaymentForm)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
