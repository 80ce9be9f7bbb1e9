#include <benchmark/benchmark.h>

#include <cstring>

// Placeholder until the kernel's digests land: measures a plain copy so the
// target links and runs.
static void BM_CopyBlock(benchmark::State& state) {
  char source[4096];
  char target[4096];
  std::memset(source, 7, sizeof source);
  for (auto _ : state) {
    std::memcpy(target, source, sizeof target);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_CopyBlock);
