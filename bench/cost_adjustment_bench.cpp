// Loading the costs of a 1,000-line sale into the price adjustment
// (CostAdjustment::Load over the company's tables), beside a bare walk that
// finds each line's cost record and reads its cost blob on the same table
// ("BareCostReads"). The counter "ratio" of the loading is its processor
// time over the bare walk's, measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "core/cost_record.h"
#include "documents/sales/cost_adjustment.h"

namespace {

constexpr int kLines = 1000;

// The sale's lines, cycling over the company's products, made once.
std::vector<std::unique_ptr<RegItemsProducto>>& Lines() {
  static std::vector<std::unique_ptr<RegItemsProducto>> lines;
  if (lines.empty()) {
    TKelvoDataModules& m = *kelvo_bench::Company().modules;
    nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
    std::vector<std::string> codes;
    for (products.First(); !products.Eof(); products.Next()) codes.push_back(products.FieldByName("FI_CODIGO")->AsString());
    for (int i = 0; i < kLines && !codes.empty(); ++i) {
      auto line = std::make_unique<RegItemsProducto>();
      line->Code = line->RealCode = codes[static_cast<std::size_t>(i) % codes.size()];
      line->Cantidad = line->CantDescarga = Curr("1");
      line->MonedaOriginalProd = 1;
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

double bare_seconds = 0;  // the comparison, per iteration

void BM_BareCostReads(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  const auto& lines = Lines();
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    Currency sum;
    fixed.SetIndexName("");
    for (const auto& line : lines) {
      if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(line->RealCode.str())})) continue;
      RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
      ReadFixedCostos(record);
      sum += record.CostoPromedioBs;
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(sum);
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_LoadAdjustmentCosts(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  std::vector<RegItemsProducto*> raw;
  for (const auto& line : Lines()) raw.push_back(line.get());
  TCostAdjustmentTables tables(m);
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    CostAdjustment adjustment;
    adjustment.Load(raw, tables, "1");
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (adjustment.Count() != kLines) state.SkipWithError("lines missing");
  }
  const double per_load = seconds / static_cast<double>(state.iterations());
  if (bare_seconds > 0) state.counters["ratio"] = per_load / bare_seconds;
}

BENCHMARK(BM_BareCostReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAdjustmentCosts)->Unit(benchmark::kMillisecond);

}  // namespace
