// The running totals of a supplier document of 1,000 lines, recomputed as
// after every change of its lines, beside a bare loop summing the same six
// totals in Currency over the same lines (counter "ratio" = the totals'
// processor time over the bare loop's, measured in the same run).
#include <benchmark/benchmark.h>

#include "bench/bench_database.h"
#include "core/settings.h"
#include "documents/framework/document_lines.h"
#include "documents/purchases/purchase_running_totals.h"

namespace {

constexpr int kLineas = 1000;

// Lines at 16 % tax 1 and, one in four, a fixed tax 2 per unit.
TDocumentLines& Documento() {
  static TDocumentLines lines = [] {
    TDocumentLines made;
    for (int i = 0; i < kLineas; ++i) {
      auto line = std::make_shared<RegItemsProducto>();
      line->Cantidad = Currency::FromInteger(1 + i % 7);
      line->CostoPrecio = Curr("1.2345") + Currency::FromScaled(i);
      line->IVA1 = Curr("16");
      line->IVA1PORCENT = true;
      if (i % 4 == 0) line->IVA2 = Curr("0.50");
      made.AddLine("P" + std::to_string(i), line);
    }
    return made;
  }();
  return lines;
}

double bare_seconds = 0;  // the bare loop's, per pass

void BM_BareSixTotals(benchmark::State& state) {
  const TDocumentLines& lines = Documento();
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    Currency cost, local, tax1, tax2, base1, base2;
    for (const TDocumentEntry& entry : lines.Entries) {
      const RegItemsProducto* line = entry.Item.get();
      if (line == nullptr) continue;
      const Currency amount = line->CostoPrecio * line->Cantidad;
      cost += amount;
      local += amount;
      tax1 += line->IVA1PORCENT ? amount * line->IVA1 / kCien : line->IVA1 * line->Cantidad;
      tax2 += line->IVA2PORCENT ? amount * line->IVA2 / kCien : line->IVA2 * line->Cantidad;
      if (line->IVA1 > Currency()) base1 += amount;
      if (line->IVA2 > Currency()) base2 += amount;
    }
    benchmark::DoNotOptimize(cost);
    benchmark::DoNotOptimize(local);
    benchmark::DoNotOptimize(tax1);
    benchmark::DoNotOptimize(tax2);
    benchmark::DoNotOptimize(base1);
    benchmark::DoNotOptimize(base2);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_UpdateStatusCosto(benchmark::State& state) {
  Settings().DecimalAllowMto = 2;
  const TDocumentLines& lines = Documento();
  TPurchaseTotalsSwitches switches;
  switches.AfectaFleteCosto = true;
  switches.MontoEnMonedaNacional = [](int, Currency amount) { return amount; };
  TTransaccionData data;
  PurchaseRunningTotals totals;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    totals.UpdateStatusCosto(lines.Entries, switches, data);
    benchmark::DoNotOptimize(data.CostoOperacion);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  if (totals.Items == Currency()) state.SkipWithError("no lines counted");
  const double per_pass = seconds / static_cast<double>(state.iterations());
  if (bare_seconds > 0) state.counters["ratio"] = per_pass / bare_seconds;
}

}  // namespace

BENCHMARK(BM_BareSixTotals);
BENCHMARK(BM_UpdateStatusCosto);
