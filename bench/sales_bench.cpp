// The running totals of a sale of 1,000 lines (TSalesRunningTotals), beside
// a bare loop adding the same lines' amounts and taxes ("SalesBareSums").
// The counter "ratio" is the totals' processor time over the bare loop's,
// measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_database.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/sales/sales_running_totals.h"

namespace {

constexpr int kLines = 1000;

TDocumentEntries SaleLines() {
  ResetSettings();
  TDocumentEntries entries;
  for (int i = 0; i < kLines; ++i) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Cantidad = Currency::FromInteger(1 + i % 7);
    line->PrecioConDescuento = Currency::FromScaled(125000 + i * 37);
    line->IVA1 = Currency::FromInteger(16);
    line->IVA1PORCENT = true;
    line->MontoImpuesto1 = TruncDecimalAllow(true, line->PrecioConDescuento * Curr("0.16"), 0, true);
    line->CantDescarga = Currency::FromInteger(1);
    line->PesoUnitario = Curr("1.2");
    entries.push_back({"", line});
  }
  entries.push_back({});
  return entries;
}

double bare_seconds = 0;  // the comparison: one pass of the bare loop

void BM_SalesBareSums(benchmark::State& state) {
  const TDocumentEntries entries = SaleLines();
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    Currency amount, tax1, tax2, items;
    for (const TDocumentEntry& entry : entries) {
      const RegItemsProducto* line = entry.Item.get();
      if (line == nullptr) continue;
      items += line->Cantidad;
      amount += TruncDecimalAllow(true, line->PrecioConDescuento * line->Cantidad, 0, true);
      tax1 += line->MontoImpuesto1 * line->Cantidad;
      tax2 += line->MontoImpuesto2 * line->Cantidad;
    }
    benchmark::DoNotOptimize(amount);
    benchmark::DoNotOptimize(tax1);
    benchmark::DoNotOptimize(tax2);
    benchmark::DoNotOptimize(items);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SalesBareSums)->Unit(benchmark::kMicrosecond);

void BM_SalesRunningTotals(benchmark::State& state) {
  const TDocumentEntries entries = SaleLines();
  TSalesTotalsSwitches switches;
  TTransaccionData window;
  TSalesRunningTotals totals;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    totals.UpdateStatusCosto(entries, switches, window);
    benchmark::DoNotOptimize(window.CostoOperacion);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  const double per_pass = seconds / static_cast<double>(state.iterations());
  if (bare_seconds > 0) state.counters["ratio"] = per_pass / bare_seconds;
}
BENCHMARK(BM_SalesRunningTotals)->Unit(benchmark::kMicrosecond);

}  // namespace
