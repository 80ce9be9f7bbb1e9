// Serial ranges: 10,000 serials included by range into the serial editor's
// list (expansion, upper case, the duplicate look-up) beside formatting the
// same texts (counter x_format, the ratio of processor times to that pass;
// goal at most 3).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_database.h"
#include "inventory/editors/serial_list.h"

namespace {

constexpr int kSerials = 10000;

void BM_RangeBesideFormatting(benchmark::State& state) {
  double range = 0;
  double format = 0;
  std::size_t total = 0;
  for (auto _ : state) {
    double start = kelvo_bench::ProcessSeconds();
    SerialList list;
    TIncludeHooks hooks;  // as the editor's: room made when the range begins
    hooks.Begin = [&](int64_t maximum) { list.Reserve(maximum + 1); };
    SerialList::IncluirSeriales("SN00000", "SN" + std::to_string(kSerials - 1), "", "", false, -1, 0, hooks,
                                [&](const std::string& serial) {
                                  TSerialNode node;
                                  node.Code = serial;
                                  list.Add(std::move(node));
                                });
    total += static_cast<std::size_t>(list.Count());
    range += kelvo_bench::ProcessSeconds() - start;
    start = kelvo_bench::ProcessSeconds();
    std::vector<std::string> texts;
    for (int n = 0; n < kSerials; ++n) {
      std::string number = std::to_string(n);
      number.insert(0, 5 - std::min<std::size_t>(5, number.size()), '0');
      texts.push_back("SN" + number);
    }
    total += texts.size();
    format += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(total);
  state.counters["x_format"] = range / format;
}
BENCHMARK(BM_RangeBesideFormatting)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
