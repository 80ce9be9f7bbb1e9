// The cash count's consolidation (Z) of 500 cuts of 50 payment forms each,
// beside the bare reads of the same records (counter x_bare: reading,
// listing and consolidating over reading alone).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/record_bytes.h"
#include "engine/storage/byte_order.h"
#include "reports/cash_count.h"
#include "reports/shift_file.h"

namespace {

constexpr int kCuts = 500;
constexpr int kForms = 50;

// One flat image of the file, record n starting at n * kRecordSize; bytes not written below stay
// zero.
std::vector<uint8_t> ShiftFileBytes() {
  std::vector<uint8_t> bytes(TShiftFile::kRecordSize * kCuts, 0);
  for (int n = 0; n < kCuts; ++n) {
    auto r = std::span<uint8_t>(bytes).subspan(n * TShiftFile::kRecordSize, TShiftFile::kRecordSize);
    WriteShortText(r, 12, 255, "Turno " + std::to_string(n));
    WriteDoubleAmount(r, 1072, Currency::FromInteger(100));
    WriteDoubleAmount(r, 1272, Currency::FromInteger(500 + n));
    // Entries lie 72 bytes apart from offset 4336 and rotate with the cut: in cut 1, F0 lands on
    // entry 1 (offset 4408) and F49 wraps round to entry 0.
    for (int f = 0; f < kForms; ++f) {
      // The same codes in every cut, each at another entry.
      const std::size_t at = 4336 + static_cast<std::size_t>((f + n) % kForms) * 72;
      WriteShortText(r, at + 1, 5, "F" + std::to_string(f));
      WriteDoubleAmount(r, at + 8, Currency::FromInteger(f + 1));
      WriteDoubleAmount(r, at + 16, Currency::FromInteger(36 * (f + 1)));
    }
  }
  return bytes;
}

void BM_ConsolidationBesideBareReads(benchmark::State& state) {
  // Built once before the loop, so neither timing includes it.
  const std::vector<uint8_t> bytes = ShiftFileBytes();
  double bare = 0, whole = 0;
  Currency total;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    TShiftContents read = TShiftFile::Read(bytes, "BENCH.CFG");
    bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(read.Records.size());

    start = std::chrono::steady_clock::now();
    TCashCount count(TCashCountContext{});
    // Reads the same bytes again inside this timing, so the ratio includes one full read: 1.5
    // would mean that listing and consolidating add half a read's time.
    count.Load(TShiftFile::Read(bytes, "BENCH.CFG"));
    count.Consolidate();
    whole += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Taken after the clock has stopped; summing keeps the consolidated result in use.
    total += count.Total(0);
  }
  benchmark::DoNotOptimize(total);
  state.counters["x_bare"] = whole / bare;
}
// The time the library itself reports covers both sides together, so x_bare is the figure that
// compares them.
BENCHMARK(BM_ConsolidationBesideBareReads)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
