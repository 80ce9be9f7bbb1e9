// The statistics report ("Estadisticas de Venta") on 20,000 products in 200
// departments of the demo company, each product with its statistics row:
//  - "Departments": the 200 departments selected, their products' records
//    summed and the report's pages prepared, beside the bare reads of the
//    20,000 statistics BLOBs (each product found in SFixed and its BLOB
//    read). Goal: counter ratio at most 1.5.
//  - "Products": the 20,000 products selected, their records read and the
//    pages prepared, beside the same bare reads. Goal: ratio at most 2.
// Counter pages: the pages prepared; the ratio is the processor time over
// the bare reads', measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "bench/report_bench.h"
#include "bench/bench_database.h"
#include "core/data/data_transaction.h"
#include "core/statistics_record.h"
#include "printing/report/text_measurer.h"
#include "reports/estadistica_data.h"
#include "reports/estadistica_query.h"
#include "reports/reporte_estadistica.h"

namespace {

using kelvo_bench::Code;
using nuxtor::Variant;

constexpr int kProducts = 20000;
constexpr int kDepartments = 200;

TKelvoDataModules& Modules() { return *kelvo_bench::Company().modules; }

void AddProducts() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  TKelvoDataModules& m = Modules();
  nuxtor::TNUXTORTable& departments = m.InventarioFiles.FD_CATEGORIAS;
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  TStatisticsRecord record;
  record.Set(0, 16, 4, 10.5);
  record.Set(2, 3, 12, 2);
  const std::string blob = record.ToBlob();
  const std::vector<uint8_t> bytes(blob.begin(), blob.end());
  TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&departments, &products, &fixed});
  for (int d = 0; d < kDepartments; ++d) {
    departments.Append();
    departments.FieldByName("FD_CODIGO")->SetAsString(Code("SD%03d", d));
    departments.FieldByName("FD_DESCRIPCION")->SetAsString("Departamento " + std::to_string(d));
    departments.Post();
  }
  for (int n = 0; n < kProducts; ++n) {
    const std::string code = Code("SP%06d", n);
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(code);
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto " + code);
    products.FieldByName("FI_CATEGORIA")->SetAsString(Code("SD%03d", n % kDepartments));
    products.Post();
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("B");
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(bytes);
    fixed.Post();
  }
  transaction.Commit();
}

double bare_seconds = 0;

void BM_BareStatisticsReads(benchmark::State& state) {
  AddProducts();
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = Modules().SistemaFiles.FX_FIXED;
  double seconds = 0;
  std::size_t read = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    products.SetIndexName("");
    products.SetRange({Variant(std::string("SP000000"))}, {Variant(std::string("SP999999"))});
    fixed.SetIndexName("");
    read = 0;
    for (products.First(); !products.Eof(); products.Next())
      if (fixed.FindKey({Variant("B"), Variant(products.FieldByName("FI_CODIGO")->AsString())}))
        read += fixed.FieldByName("FX_ESTADISTICA")->AsBytes().size();
    products.CancelRange();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  state.counters["bytes"] = static_cast<double>(read);
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

// The dialog's run: selection, records, pages.
std::size_t Report(int type, const char* desde, const char* hasta) {
  TStatisticsSelection selection;
  selection.Type = type;
  selection.Desde = desde;
  selection.Hasta = hasta;
  TStatisticsData data(Modules());
  const std::vector<TStatisticsMaster> rows = data.Select(TStatisticsQuery(selection));
  std::map<std::string, TStatisticsRecord> records = data.Records(type, rows);
  static const FontTextMeasurer measurer;
  TqzReporteEstadisticaForm report(measurer);
  report.Options.Estadistica = type == kStatisticsProducts ? "Productos" : "Departamentos";
  report.Options.Valor = "Unidades";
  const PreparedPages pages =
      report.Prepare(rows, [&records](const TStatisticsMaster& m) { return records[m.Codigo]; });
  return pages.Pages.size();
}

void Run(benchmark::State& state, int type, const char* desde, const char* hasta) {
  BenchApplication();
  AddProducts();
  double seconds = 0;
  std::size_t pages = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    pages = Report(type, desde, hasta);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  state.counters["pages"] = static_cast<double>(pages);
  if (bare_seconds > 0) state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_seconds;
}

void BM_DepartmentStatisticsReport(benchmark::State& state) { Run(state, 0, "SD000", "SD999"); }
void BM_ProductStatisticsReport(benchmark::State& state) {
  Run(state, kStatisticsProducts, "SP000000", "SP999999");
}

BENCHMARK(BM_BareStatisticsReads)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DepartmentStatisticsReport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProductStatisticsReport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
