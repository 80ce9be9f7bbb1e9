// Offering the due periods of a monthly customer with 20 unlimited
// automatic charges (four of each of P0001 to P0005) over the whole offer
// horizon, 720 days past the working date ("DueChargesOffer": about 25
// periods of 20 lines), beside "BareDueChargeReads": the customer's
// running-totals row, its 20 charge rows and its products with their cost
// rows read through the same cursors with no rule between them. The
// counter "ratio" is the offer's processor time over the bare reads' in the
// same run (goal: at most 2).
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "bench/bare_charges.h"
#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/date_time.h"
#include "documents/batch/batch_tables.h"
#include "documents/batch/due_charges.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

const char* const kCustomer = "CARGOS20";
constexpr const char* kProducts[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};
constexpr int kCharges = 20;

TKelvoDataModules& ChargesCompany() {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  static bool seeded = false;
  if (seeded) return m;
  seeded = true;
  TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  TNUXTORTable& charges = m.ClientesFiles.FCF_CARGOSFIJO;
  TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&fixed, &charges});
  posting::WriteRow(fixed, false, [&] {
    posting::TRowWriter w{fixed};
    w.S("FX_TIPO", "9");
    w.S("FX_CODIGO", kCustomer);
    w.D("FX_ULTIMOCORTE", EncodeDate(2026, 3, 1));
  });
  for (int n = 0; n < kCharges; ++n) {
    posting::WriteRow(charges, false, [&] {
      posting::TRowWriter w{charges};
      w.I("FCF_TIPO", 0);
      w.S("FCF_CLIENTE", kCustomer);
      w.S("FCF_CODIGOPRODUCTO", kProducts[n % 5]);
      w.B("FCF_STATUS", true);
      w.B("FCF_VISIBLE", true);
      w.I("FCF_CUOTAS", 0);
      w.C("FCF_CANTIDAD", Currency::FromInteger(1 + n / 5));
      w.I("FCF_PRECIO", n % 3);
    });
  }
  transaction.Commit();
  return m;
}

TBatchTables Tables(TKelvoDataModules& m) {
  TBatchTables::TTables t;
  t.Fixed = &m.SistemaFiles.FX_FIXED;
  t.Charges = &m.ClientesFiles.FCF_CARGOSFIJO;
  t.Products = &m.InventarioFiles.FI_INVENTARIOS;
  return TBatchTables(t);
}

TDateTime WorkingDate() { return EncodeDate(2026, 3, 15); }

double bare_seconds = 0;

void BM_BareDueChargeReads(benchmark::State& state) {
  TKelvoDataModules& m = ChargesCompany();
  TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  TNUXTORTable& charges = m.ClientesFiles.FCF_CARGOSFIJO;
  TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  double seconds = 0;
  Currency sum;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    fixed.SetIndexName("");
    if (fixed.FindKey({Variant(std::string("9")), Variant(std::string(kCustomer))}))
      sum += Currency::FromDouble(fixed.FieldByName("FX_ULTIMOCORTE")->AsDateTime());
    // Each product once, as the offer reads it.
    const std::vector<std::string> charged = kelvo_bench::BareChargeProducts(charges, kCustomer, sum);
    const std::set<std::string> codes(charged.begin(), charged.end());
    kelvo_bench::BareProductReads(products, fixed, {codes.begin(), codes.end()}, sum);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(sum);
  bare_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_seconds;
}

void BM_DueChargesOffer(benchmark::State& state) {
  TKelvoDataModules& m = ChargesCompany();
  TBatchTables tables = Tables(m);
  double seconds = 0;
  size_t periods = 0, lines = 0;
  for (auto _ : state) {
    TDueCharges due(tables, WorkingDate());
    const double start = kelvo_bench::ProcessSeconds();
    const bool offered = due.Build(kCustomer, kMensual);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!offered) {
      state.SkipWithError("nothing offered");
      return;
    }
    periods = due.Periods().size();
    lines = due.Lines().size();
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  state.counters["periods"] = static_cast<double>(periods);
  state.counters["lines"] = static_cast<double>(lines);
  if (bare_seconds > 0) state.counters["ratio"] = per_run / bare_seconds;
}

BENCHMARK(BM_BareDueChargeReads)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_DueChargesOffer)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
