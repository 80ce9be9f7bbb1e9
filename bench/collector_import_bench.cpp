// Reading a data collector's file: 100,000 lines of 32,000 distinct codes
// ("C123;4") read into import entries (lines checked, fields cut by the
// layout, quantities converted, entries merged by key without regard to
// case), beside the bare split of the same lines into a hash map of code
// to summed quantity (counter "ratio"; goal at most 3).
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bench/bench_database.h"
#include "documents/worksheets/collector_import.h"

namespace {

constexpr int kLines = 100000;
constexpr int kDistinct = 32000;

const std::string& File() {
  static const std::string file = [] {
    std::string text;
    for (int n = 0; n < kLines; ++n) text += "C" + std::to_string(n % kDistinct) + ";" + std::to_string(n % 7 + 1) + "\r\n";
    return text;
  }();
  return file;
}

double bare_seconds = 0;

void BM_BareSplit(benchmark::State& state) {
  const std::string& file = File();
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    std::unordered_map<std::string, long> entries;
    std::string_view rest(file);
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const size_t separator = line.find(';');
      long quantity = 0;
      std::from_chars(line.data() + separator + 1, line.data() + line.size(), quantity);
      entries[std::string(line.substr(0, separator))] += quantity;
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(entries.size());
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_CollectorRead(benchmark::State& state) {
  const std::string& file = File();
  TCollectorSettings settings;
  settings.LongSeparador = 1;
  settings.Separador = ";";
  settings.CampoCodigo = 0;
  settings.CampoCantidad = 1;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    TCollectorImport import(settings, nullptr);
    const int entries = import.ReadBytes(file, "CONTEO.TXT");
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (entries != kDistinct) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(entries);
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  if (bare_seconds > 0) state.counters["ratio"] = per_run / bare_seconds;
}

}  // namespace

BENCHMARK(BM_BareSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectorRead)->Unit(benchmark::kMillisecond);
