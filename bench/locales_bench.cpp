#include <benchmark/benchmark.h>

#include <string>

#include "engine/storage/locale_collation.h"

namespace {

// Two index keys that differ only near their end, as neighbouring keys of a
// B-tree page do.
const std::string kKeyA = "Distribuidora Ferreter\xED" "a La Candelaria C.A. 0001";
const std::string kKeyB = "DISTRIBUIDORA FERRETERIA LA CANDELARIA C.A. 0002";

void BM_CompareLocaleStrings(benchmark::State& state) {
  const uint32_t locale = static_cast<uint32_t>(state.range(0));
  const bool case_insensitive = state.range(1) != 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(nuxtor::CompareLocaleStrings(locale, kKeyA, kKeyB, 0, case_insensitive));
  }
}
// Byte order, Spanish modern, Spanish traditional (with contractions).
BENCHMARK(BM_CompareLocaleStrings)->Args({0, 1})->Args({3082, 1})->Args({3082, 0})->Args({1034, 1});

}  // namespace
