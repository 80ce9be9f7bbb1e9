// The price calculator's headless sequence over 10,000 cost records, beside
// reading and writing the same records' stored images (its comparison:
// the sequence should stay within 20 times that). Redondear and
// ResultImpuesto over a million amounts, beside Currency::MulDiv on the
// same amounts (within 3 times).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cost_record.h"
#include "core/price_rounding.h"
#include "core/settings.h"
#include "inventory/pricing/price_arithmetic.h"
#include "inventory/pricing/price_calculator.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kAmounts = 1000000;

// Restores the default settings first, so the records and the pricing run do not depend on what
// ran before. The values follow from i and the level alone.
std::vector<RegCostos> Records() {
  ResetSettings();
  std::vector<RegCostos> records(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    RegCostos& record = records[i];
    // Runs from 100000 to 469963 scaled units (9999 × 37 = 369963), so the costs differ from
    // record to record.
    record.CostoPromedioBs = Currency::FromScaled(100000 + i * 37);
    record.MImpuesto1 = Currency::FromInteger(16);
    record.PorcentImp1 = true;
    record.VImpuesto1 = true;
    for (int level = 0; level < kPriceLevels; ++level) {
      RegUnPrecio& price = record.Precios[level];
      // Margins of 10, 15, 20 and so on, read as percentages because of PorcUtil. Each level also
      // gets its own rounding kind, starting at 2.
      price.Utilidad = Currency::FromInteger(10 + level * 5);
      price.PorcUtil = true;
      price.TipoRound = static_cast<uint8_t>(level + 2);
    }
  }
  return records;
}

std::vector<Currency> Amounts() {
  std::vector<Currency> amounts(kAmounts);
  // The cast is needed: 999999 × 7919 is 7,918,992,081, beyond a 32-bit int.
  for (int i = 0; i < kAmounts; ++i) amounts[i] = Currency::FromScaled(123456 + int64_t(i) * 7919);
  return amounts;
}

void BM_PricingHeadless10k(benchmark::State& state) {
  const auto records = Records();
  PriceCalculatorModel model;
  for (auto _ : state) {
    // Taken by value on purpose: RecalcHeadless changes the record, and the copy lets the next
    // iteration start from the same input. The copy is part of the measured time.
    for (RegCostos record : records) {
      RecalcHeadless(model, record);
      benchmark::DoNotOptimize(record.Precios[0].TotalPrecio);
    }
  }
}
BENCHMARK(BM_PricingHeadless10k)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CostosImage10k(benchmark::State& state) {
  const auto records = Records();
  for (auto _ : state) {
    // A full round trip per record, to the stored image and back, with the same by-value copy as
    // in the pricing loop so that both sides pay for it.
    for (RegCostos record : records) {
      const auto image = FixedCostosImage(record);
      RegCostos read = CostosFromImage(image);
      ReadFixedCostos(read);
      benchmark::DoNotOptimize(read.Precios[0].TotalPrecio);
    }
  }
}
BENCHMARK(BM_CostosImage10k)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Redondear1M(benchmark::State& state) {
  const auto amounts = Amounts();
  for (auto _ : state) {
    int kind = 0;
    for (const Currency amount : amounts) {
      benchmark::DoNotOptimize(Redondear(kind, amount));
      // Walks through kinds 0 to 8 and starts again, so nine neighbouring amounts meet nine kinds.
      // It restarts at 0 in each iteration, which keeps the pairs the same.
      kind = kind == 8 ? 0 : kind + 1;
    }
  }
}
BENCHMARK(BM_Redondear1M)->Unit(benchmark::kMillisecond);

void BM_ResultImpuesto1M(benchmark::State& state) {
  ResetSettings();
  const auto amounts = Amounts();
  const TTaxRate tax{Currency::FromInteger(16), true, false, true};
  for (auto _ : state) {
    for (const Currency amount : amounts) benchmark::DoNotOptimize(ResultImpuesto(amount, tax));
  }
}
BENCHMARK(BM_ResultImpuesto1M)->Unit(benchmark::kMillisecond);

void BM_CurrencyMulDiv1M(benchmark::State& state) {
  const auto amounts = Amounts();
  const Currency rate = Currency::FromInteger(16);
  const Currency hundred = Currency::FromInteger(100);
  for (auto _ : state) {
    // The bare tax sum, amount × 16 / 100: an amount of 100 gives 16.
    for (const Currency amount : amounts) benchmark::DoNotOptimize(Currency::MulDiv(amount, rate, hundred));
  }
}
BENCHMARK(BM_CurrencyMulDiv1M)->Unit(benchmark::kMillisecond);

}  // namespace
