// A purchase's 1,000 lines accepted with their cost records loaded and the
// new prices recomputed headless (CalcNewPrecios, the calculator not
// shown), over the five demo products, beside what that is made of: the
// bare reads of the same cost records (the SFixed row found, its image
// decoded) and the headless calculator sequence on each.
// Counter "ratio": accepting the lines over the bare reads plus the
// sequence (goal at most 2).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_company.h"
#include "core/cost_record.h"
#include "core/settings.h"
#include "documents/purchases/purchase_line_costs.h"
#include "inventory/pricing/price_calculator.h"

namespace {

constexpr int kLines = 1000;
const char* const kProducts[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

double bare_seconds = 0;

void BM_BareCostReadsAndSequence(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  PriceCalculatorModel model;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    fixed.SetIndexName("");
    for (int n = 0; n < kLines; ++n) {
      if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(kProducts[n % 5])})) continue;
      RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
      ReadFixedCostos(record);
      record.CostoPromedioBs = Currency::FromInteger(2);  // a new cost, as each accepted line types
      RecalcHeadless(model, record);
      benchmark::DoNotOptimize(record);
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_AcceptPurchaseLines(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  TPurchaseCostTables tables(m);
  PriceCalculatorModel model;
  TPurchaseLineCosts costs(tables, model);
  costs.Switches.CompraMercancia = true;
  costs.Switches.CalcNewPrecios = true;
  TDocumentEntries entries;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    for (int n = 0; n < kLines; ++n) {
      RegItemsProducto line;
      line.RealCode = kProducts[n % 5];
      line.Cantidad = Currency::FromInteger(1);
      line.CostoPrecio = Currency::FromInteger(2);
      Currency cost = line.CostoPrecio;
      costs.AceptarLinea(line, cost, entries, 0);
      benchmark::DoNotOptimize(line);
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  const double accept = seconds / static_cast<double>(state.iterations());
  if (bare_seconds > 0) state.counters["ratio"] = accept / bare_seconds;
}

BENCHMARK(BM_BareCostReadsAndSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AcceptPurchaseLines)->Unit(benchmark::kMillisecond);

}  // namespace
