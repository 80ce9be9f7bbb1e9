// The record cache of a data file: hits, and a forward scan that reads
// ahead, over a table of 10,000 records.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/bench_table_owner.h"
#include "engine/storage/data_file.h"

namespace {

using namespace nuxtor;

// A walk asks to read 64 records ahead.
struct BenchOwner : kelvo_bench::TBenchTableOwner {
  BenchOwner() { read_ahead = 64; }
};

constexpr int32_t kRecords = 10000;

// The process id in the path keeps two runs at once apart, but both benchmarks of one process get
// the same path, so each removes the file before the other builds it.
std::string MakeTable(BenchOwner& owner) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("buffer_cache_bench_" + std::to_string(getpid()) + ".dat")).string();
  TDataFile file(&owner);
  file.SetFileName(path);
  file.CreateFile();
  file.UpdateHeader(0, 1, 0, false, TMD5Digest{}, "", 4096, 512, 0);
  TFieldDefinition field;
  field.FieldNum = 1;
  field.FieldName = "Data";
  field.DataType = kFieldTypeBytes;
  field.Length = 100;
  field.DataSize = 100;
  field.Offset = 25;
  file.AddFields({field});
  file.WriteHeader(true);
  file.WriteFields();
  file.InitializeBuffers();
  for (int32_t n = 1; n <= kRecords; ++n) {
    TBuffer* buffer = nullptr;
    file.GetBuffer(nullptr, 0, n, false, 0, buffer);
    buffer->SetDirty();
    file.PutBuffer(buffer);
    // Writes out in batches of 256: 39 batches cover 9,984 records, and the flush after the loop
    // takes the last 16.
    if (n % 256 == 0) file.FlushBuffers();
  }
  file.FlushBuffers();
  // The first header write came before any record existed, so it is repeated once all are in.
  file.WriteHeader(true);
  return path;
}

void BM_RecordCacheHit(benchmark::State& state) {
  BenchOwner owner;
  const std::string path = MakeTable(owner);
  TDataFile file(&owner);
  file.SetFileName(path);
  file.OpenFile();
  int32_t n = 0;
  for (auto _ : state) {
    TBuffer* buffer = nullptr;
    // Numbers cycle through 1 to 8, so from the ninth iteration on every record asked for has been
    // read before.
    file.GetBuffer(nullptr, 0, n % 8 + 1, false, 0, buffer);
    file.PutBuffer(buffer);
    ++n;
  }
  file.CloseFile();
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordCacheHit);

void BM_ForwardScanWithReadAhead(benchmark::State& state) {
  BenchOwner owner;
  const std::string path = MakeTable(owner);
  TDataFile file(&owner);
  file.SetFileName(path);
  file.OpenFile();
  for (auto _ : state) {
    // Drops the buffers left by the previous pass, which would otherwise serve this one; the cost
    // falls inside the timed loop.
    file.FreeBuffers();
    for (int32_t n = 1; n <= kRecords; ++n) {
      TBuffer* buffer = nullptr;
      file.GetBuffer(nullptr, 0, n, true, 1, buffer);
      file.PutBuffer(buffer);
    }
  }
  // One iteration is a whole pass, so the reported rate counts records, not passes.
  state.SetItemsProcessed(state.iterations() * kRecords);
  file.CloseFile();
  std::filesystem::remove(path);
}
BENCHMARK(BM_ForwardScanWithReadAhead);

}  // namespace
