// An index page taken from its 4 KB disk image into a page buffer, as every
// index page miss does, and written back, as every flush of a changed page
// does: a full leaf of 24-byte unique keys, uncompressed and fully
// compressed, and a branch with key statistics.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_table_owner.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"

namespace {

using namespace nuxtor;

constexpr int32_t kPageSize = 4096;
constexpr uint16_t kKeySize = 24;

// A data and an index file whose index 1 has the page's shape.
class PageFiles {
 public:
  explicit PageFiles(uint8_t compression)
      : base_((std::filesystem::temp_directory_path() / ("index_page_bench_" + std::to_string(getpid()))).string()) {
    data_.SetFileName(base_ + ".dat");
    data_.CreateFile();
    data_.UpdateHeader(0, 0, 0, false, TMD5Digest{}, "", kPageSize, 512, 0);
    TFieldDefinition field;
    field.FieldNum = 1;
    field.FieldName = "Code";
    field.DataType = kFieldTypeBytes;
    field.Length = kKeySize;
    field.DataSize = kKeySize;
    field.Offset = 25;
    data_.AddFields({field});
    index_.SetFileName(base_ + ".idx");
    index_.CreateFile();
    index_.SetIndexDefinition(0, AutoPrimaryIndexDefinition());
    TIndexDefinition shape;
    shape.IndexName = "Code";
    shape.KeySize = kKeySize;
    shape.KeyUnique = true;
    shape.KeyCompressionType = compression;
    shape.KeyFieldCount = 1;
    shape.KeyFields[0] = 1;
    index_.SetIndexDefinition(1, shape);
  }
  ~PageFiles() {
    index_.CloseFile();
    data_.CloseFile();
    std::filesystem::remove(base_ + ".dat");
    std::filesystem::remove(base_ + ".idx");
  }

  // A page of `type` filled with ascending keys until one more would not fit.
  std::unique_ptr<TPage> FullPage(uint8_t type) {
    auto page = std::make_unique<TPage>(&index_);
    page->Initialize(1);
    page->SetPageType(type);
    std::vector<uint8_t> key(kKeySize, 'K');
    for (int32_t c = 0;; ++c) {
      key[kKeySize - 3] = static_cast<uint8_t>('A' + c / 676 % 26);
      key[kKeySize - 2] = static_cast<uint8_t>('A' + c / 26 % 26);
      key[kKeySize - 1] = static_cast<uint8_t>('A' + c % 26);
      int32_t at = c;
      page->InsertKey(key.data(), at);
      page->SetRecordNumber(at, c + 1);
      page->SetLowerKeyCount(at, 100);
      page->CalculateCompressedSize(at, true, false);
      if (page->PageDataOverflowed()) {
        page->CalculateCompressedSize(at, false, false);
        page->DeleteKey(at);
        return page;
      }
    }
  }

 private:
  std::string base_;
  kelvo_bench::TBenchTableOwner owner_;
  TDataFile data_{&owner_};
  TIndexFile index_{&owner_, &data_};
};

void PageReads(benchmark::State& state, uint8_t compression, uint8_t type) {
  PageFiles files(compression);
  std::unique_ptr<TPage> page = files.FullPage(type);
  std::vector<uint8_t> raw(kPageSize);
  page->Write(raw.data());
  for (auto _ : state) {
    page->Read(raw.data());
    benchmark::DoNotOptimize(page->GetKey(1));
  }
  state.counters["keys"] = page->GetNumberOfKeys();
}

void PageWrites(benchmark::State& state, uint8_t compression, uint8_t type) {
  PageFiles files(compression);
  std::unique_ptr<TPage> page = files.FullPage(type);
  std::vector<uint8_t> raw(kPageSize);
  for (auto _ : state) {
    page->Write(raw.data());
    benchmark::DoNotOptimize(raw.data());
  }
}

void BM_IndexPageReadLeaf(benchmark::State& state) { PageReads(state, icNone, kLeafPage); }
void BM_IndexPageReadCompressedLeaf(benchmark::State& state) { PageReads(state, icFull, kLeafPage); }
void BM_IndexPageReadBranch(benchmark::State& state) { PageReads(state, icNone, kBranchPage); }
void BM_IndexPageWriteLeaf(benchmark::State& state) { PageWrites(state, icNone, kLeafPage); }
void BM_IndexPageWriteBranch(benchmark::State& state) { PageWrites(state, icNone, kBranchPage); }
BENCHMARK(BM_IndexPageReadLeaf);
BENCHMARK(BM_IndexPageReadCompressedLeaf);
BENCHMARK(BM_IndexPageReadBranch);
BENCHMARK(BM_IndexPageWriteLeaf);
BENCHMARK(BM_IndexPageWriteBranch);

}  // namespace
