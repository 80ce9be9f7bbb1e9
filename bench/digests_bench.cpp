/*
 * Measures MD5 and Blowfish over a 64 KB buffer, and the Blowfish key setup by itself. The two
 * buffer benchmarks share one generated input and report bytes per second; the key setup reports
 * time only.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/storage/blowfish.h"
#include "engine/storage/md5.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

std::vector<uint8_t> SampleBuffer() {
  std::vector<uint8_t> buffer(kBufferSize);
  // A fixed pattern that wraps at 256, so runs are comparable: i = 9 gives 286, stored as 30.
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 31 + 7);
  return buffer;
}

void BM_MD5Buffer64K(benchmark::State& state) {
  const auto buffer = SampleBuffer();
  for (auto _ : state) benchmark::DoNotOptimize(nuxtor::MD5Buffer(buffer.data(), buffer.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}
BENCHMARK(BM_MD5Buffer64K);

void BM_BlowfishEncrypt64K(benchmark::State& state) {
  auto buffer = SampleBuffer();
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  void* cipher = nullptr;
  uint32_t cipher_size = 0;
  nuxtor::BlowfishCryptoInit(key, sizeof key, cipher, cipher_size);
  for (auto _ : state) {
    // Encryption is in place, so each pass encrypts the output of the previous one; the amount of
    // work stays the same.
    nuxtor::BlowfishEncryptBuffer(cipher, buffer.data(), uint32_t(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
  // The cipher block is released with free, after the last pass that uses it.
  std::free(cipher);
}
BENCHMARK(BM_BlowfishEncrypt64K);

void BM_BlowfishKeySchedule(benchmark::State& state) {
  const uint8_t key[16] = {};
  nuxtor::TBlowfishData cipher;
  for (auto _ : state) {
    nuxtor::BFInit(cipher, key, sizeof key, nullptr);
    benchmark::DoNotOptimize(cipher.PBoxM[0]);
  }
}
BENCHMARK(BM_BlowfishKeySchedule);

}  // namespace
