// Amounts in words: Letters over 10^6 amounts beside formatting the same
// amounts with the amount mask (counter x_mask, the ratio to that pass).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/pascal_format.h"
#include "core/money.h"
#include "printing/amount_words.h"

namespace {

constexpr int kAmounts = 1000000;

// Amounts spread over every group of digits, with cents.
Currency AmountAt(int i) {
  return Currency::FromScaled(((static_cast<long long>(i) * 7919LL) % 999999999LL) * Currency::kScale + (i % 100) * 100);
}

void BM_LettersBesideMask(benchmark::State& state) {
  double words = 0;
  double mask = 0;
  std::size_t total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kAmounts; ++i) total += Letters(true, AmountAt(i)).size();
    words += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kAmounts; ++i) total += Format("%16.2N", {AmountAt(i)}).size();
    mask += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(total);
  state.counters["x_mask"] = words / mask;
}
BENCHMARK(BM_LettersBesideMask)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
