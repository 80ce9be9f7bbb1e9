// The department and seller screens' reads on the demo company:
//  - "DepartmentStatistics": the statistics of a department of 10,000
//    products summed (SumDepartmentStatistics), beside
//    "BareDepartmentReads", the same products walked on FI_KEYCAT_CODIGO
//    with a FindKey of each one's SFixed row and its statistics BLOB read.
//    Goal: ratio at most 1.3.
//  - "SellerDeleteCheck": whether any of 100,000 customers names a seller
//    (none does: both filters run to the end), beside "BareSellerFilters",
//    the same two filtered passes made on the table by hand. Goal: ratio at
//    most 1.2.
// The counter "ratio" is the processor time over the bare one's, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_database.h"
#include "bench/bench_company.h"
#include "core/data/data_transaction.h"
#include "core/statistics_record.h"
#include "masters/department_rules.h"
#include "masters/seller_rules.h"

namespace {

using nuxtor::Variant;

constexpr int kProducts = 10000;
constexpr int kCustomers = 100000;
constexpr const char* kDepartment = "BD";
constexpr const char* kSeller = "BV";

TKelvoDataModules& Modules() { return *kelvo_bench::Company().modules; }

// 10,000 products of department "BD", each with its statistics row.
void AddDepartment() {
  // The benchmark library may call a benchmark function several times while it settles the
  // iteration count, and two benchmarks call this one. The flag keeps the products from being
  // appended again under the same codes.
  static bool ready = false;
  if (ready) return;
  ready = true;
  TKelvoDataModules& m = Modules();
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  TStatisticsRecord record;
  // The value the benchmark checks: 10.5 in this cell of 10,000 records must sum to 105,000.
  record.Set(0, 16, 4, 10.5);
  record.Set(2, 3, 12, 2);
  const std::string blob = record.ToBlob();
  // One BLOB serves all the products, so it is converted once before the loop.
  const std::vector<uint8_t> bytes(blob.begin(), blob.end());
  TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&products, &fixed});
  for (int n = 0; n < kProducts; ++n) {
    char code[12];
    // Two letters and six digits give eight characters plus the terminator, within the 12 of the
    // buffer: n = 42 becomes "BD000042".
    std::snprintf(code, sizeof code, "BD%06d", n);
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(code);
    products.FieldByName("FI_DESCRIPCION")->SetAsString(std::string("Producto ") + code);
    products.FieldByName("FI_CATEGORIA")->SetAsString(kDepartment);
    products.Post();
    fixed.Append();
    // The type "B" and the product's code are the two values the bare walk later passes to
    // FindKey. Another type here would leave that walk without statistics to read.
    fixed.FieldByName("FX_TIPO")->SetAsString("B");
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(bytes);
    fixed.Post();
  }
  transaction.Commit();
}

// 100,000 customers, none of them served by seller "BV".
void AddCustomers() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  TKelvoDataModules& m = Modules();
  nuxtor::TNUXTORTable& customers = m.ClientesFiles.FC_CLIENTE;
  TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&customers});
  for (int n = 0; n < kCustomers; ++n) {
    char code[12];
    std::snprintf(code, sizeof code, "BC%06d", n);
    customers.Append();
    customers.FieldByName("FC_CODIGO")->SetAsString(code);
    customers.FieldByName("FC_DESCRIPCION")->SetAsString(std::string("Cliente ") + code);
    // Sellers alternate between "01" and "02" and the collector is "01" throughout, so neither
    // filter finds "BV" and neither can stop early.
    customers.FieldByName("FC_VENDEDOR")->SetAsString(n % 2 == 0 ? "01" : "02");
    customers.FieldByName("FC_COBRADOR")->SetAsString("01");
    customers.Post();
  }
  transaction.Commit();
}

// Mean seconds per pass, written by the bare benchmarks and read by their counterparts. Zero means
// the bare one has not run, and then no ratio is reported.
double bare_department_seconds = 0;
double bare_seller_seconds = 0;

void BM_BareDepartmentReads(benchmark::State& state) {
  AddDepartment();
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = Modules().SistemaFiles.FX_FIXED;
  double seconds = 0;
  size_t read = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    products.SetIndexName("FI_KEYCAT_CODIGO");
    // The range follows the index choice because its single value is matched against the leading
    // column of the active index. Equal bounds keep only the products of the department.
    products.SetRange({Variant(kDepartment)}, {Variant(kDepartment)});
    fixed.SetIndexName("");
    // Reset in each pass, so the "bytes" counter shows the BLOB bytes of one pass and not a sum
    // that grows with the iterations.
    read = 0;
    for (products.First(); !products.Eof(); products.Next())
      if (fixed.FindKey({Variant("B"), Variant(products.FieldByName("FI_CODIGO")->AsString())}))
        read += fixed.FieldByName("FX_ESTADISTICA")->AsBytes().size();
    // Cancelling is part of the timed work, and it leaves the shared table without this range for
    // the next user.
    products.CancelRange();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  state.counters["bytes"] = static_cast<double>(read);
  // The library may call this function again with more iterations; the last call's mean replaces
  // the earlier ones.
  bare_department_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_DepartmentStatistics(benchmark::State& state) {
  AddDepartment();
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = Modules().SistemaFiles.FX_FIXED;
  double seconds = 0;
  double total = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    const TStatisticsRecord sum = SumDepartmentStatistics(products, fixed, kDepartment, {}, {});
    seconds += kelvo_bench::ProcessSeconds() - start;
    total = sum.Get(0, 16, 4);
  }
  // An exact comparison of doubles works here because 10.5 and 105,000 both have exact binary
  // forms. A sum that skipped products would be fast but wrong, so it is reported as an error.
  if (total != 10.5 * kProducts) state.SkipWithError("the sum is not the products' one");
  if (bare_department_seconds > 0)
    state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_department_seconds;
}

void BM_BareSellerFilters(benchmark::State& state) {
  AddCustomers();
  nuxtor::TNUXTORTable& customers = Modules().ClientesFiles.FC_CLIENTE;
  double seconds = 0;
  bool any = false;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    any = false;
    // The comparison option is set before the filters are switched on, so both passes run under
    // the same whole-value matching. It is cleared again after the loop.
    customers.SetFilterOptions({nuxtor::foNoPartialCompare});
    for (const char* field : {"FC_VENDEDOR", "FC_COBRADOR"}) {
      customers.SetFilter(std::string(field) + " = 'BV'");
      customers.SetFiltered(true);
      customers.First();
      // The short circuit skips only the Eof test. First has already run for this field, so both
      // filtered passes are made even if the first one finds a customer.
      any = any || !customers.Eof();
      customers.SetFiltered(false);
      customers.SetFilter("");
    }
    customers.SetFilterOptions({});
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  if (any) state.SkipWithError("a customer names the seller");
  bare_seller_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_SellerDeleteCheck(benchmark::State& state) {
  AddCustomers();
  nuxtor::TNUXTORTable& customers = Modules().ClientesFiles.FC_CLIENTE;
  double seconds = 0;
  bool any = false;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // The timed call covers whatever the rule does to the table around its filters, as the bare
    // side also times setting and clearing them.
    any = SellerHasCustomers(customers, kSeller);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  if (any) state.SkipWithError("a customer names the seller");
  if (bare_seller_seconds > 0)
    state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_seller_seconds;
}

// Benchmarks run in the order of registration by default, so each bare one stands before the one
// that divides by its time. Running a rule's benchmark alone gives its time without a ratio.
BENCHMARK(BM_BareDepartmentReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepartmentStatistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSellerFilters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SellerDeleteCheck)->Unit(benchmark::kMillisecond);

}  // namespace
