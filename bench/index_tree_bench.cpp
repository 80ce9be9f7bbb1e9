// The B-tree of an INTEGER unique index with 4,096-byte pages: a find of a
// random key (its cost should grow with the tree's depth, log n) and a walk
// of every key in order, over 10^4, 10^5 and 10^6 keys. The tree is built
// once per size with random inserts; the index cache is large enough to
// hold it, so the figures are the tree's own, not the disk's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_table_owner.h"
#include "engine/cursor/field_sizes.h"
#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"

namespace {

using namespace nuxtor;

std::vector<uint8_t> IntegerKey(int32_t value) {
  std::vector<uint8_t> key(5);
  key[0] = 1;
  FlipIntegerBits(value, &key[1]);
  return key;
}

// One table with an index of `count` keys, built once and removed at exit.
class TreeTable {
 public:
  explicit TreeTable(int32_t count) {
    const std::string base = (std::filesystem::temp_directory_path() /
                              ("index_tree_bench_" + std::to_string(getpid()) + "_" + std::to_string(count)))
                                 .string();
    data_path_ = base + ".dat";
    index_path_ = base + ".idx";
    TFieldDefinition field;
    field.FieldNum = 1;
    field.FieldName = "Code";
    field.DataType = kFieldTypeInteger;
    UpdateFieldSize(field);
    field.Offset = 25;
    data_.SetFileName(data_path_);
    data_.CreateFile();
    data_.UpdateHeader(0, 1, 0, false, TMD5Digest{}, "", 4096, 512, 0);
    data_.AddFields({field});
    data_.WriteHeader(true);
    data_.WriteFields();
    data_.InitializeBuffers();
    TIndexDefinition definition;
    definition.IndexName = "ByCode";
    definition.KeyUnique = true;
    definition.KeyFieldCount = 1;
    definition.KeyFields[0] = 1;
    definition.KeySize = static_cast<uint16_t>(GetKeySize(GetKeyFieldSize(1, &field), true));
    index_.SetFileName(index_path_);
    index_.CreateFile();
    index_.SetIndexDefinition(0, AutoPrimaryIndexDefinition());
    index_.SetIndexDefinition(1, definition);
    index_.SetIndexCount(1);
    index_.SetIndexDefinition(31, FullTextIndexDefinition());
    index_.WriteHeader(true);
    index_.WriteIndexes(true);
    index_.InitializeBuffers();
    keys_.Assign(1, index_.GetIndexDefinition(1), data_);
    tree_ = std::make_unique<TIndexTree>(&index_, 1, &keys_);
    // Distinct values in a scattered order.
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) values_.push_back(static_cast<int32_t>(i * 2654435761u));
    for (size_t i = 0; i < values_.size(); ++i) {
      tree_->AddIndexKey(IntegerKey(values_[i]).data(), static_cast<int32_t>(i + 1));
      if (i % 4096 == 4095) index_.FlushBuffers();
    }
    index_.FlushBuffers();
    index_.WriteHeader(true);
    tree_->SetTotalRecordCount(count);
  }
  ~TreeTable() {
    tree_.reset();
    index_.CloseFile();
    data_.CloseFile();
    std::filesystem::remove(data_path_);
    std::filesystem::remove(index_path_);
  }

  TIndexTree& Tree() { return *tree_; }
  const std::vector<int32_t>& Values() const { return values_; }

 private:
  std::string data_path_;
  std::string index_path_;
  kelvo_bench::TBenchTableOwner owner_;
  TDataFile data_{&owner_};
  TIndexFile index_{&owner_, &data_};
  TKeyInformation keys_;
  std::unique_ptr<TIndexTree> tree_;
  std::vector<int32_t> values_;
};

// Room for the largest tree (about 4,000 pages of 4 KB). The limits can
// only change before the engine starts: once an earlier benchmark of the
// same run started it with smaller ones, these figures would be the disk's.
constexpr int32_t kTreeCacheBytes = 64 * 1024 * 1024;
constexpr int32_t kTreeCachePages = 65536;

bool TreeCacheSized() {
  TDataEngine& engine = *DataEngine();
  if (engine.MaxIndexBufferSize() >= kTreeCacheBytes && engine.MaxIndexBufferCount() >= kTreeCachePages) return true;
  if (engine.Initialized()) return false;
  engine.SetMaxIndexBufferSize(kTreeCacheBytes);
  engine.SetMaxIndexBufferCount(kTreeCachePages);
  return true;
}

// False, with the benchmark skipped and told why, when the cache is too small.
bool CheckTreeCache(benchmark::State& state) {
  if (TreeCacheSized()) return true;
  state.SkipWithError("the engine was started by an earlier benchmark with a smaller index cache: run this one alone");
  return false;
}

TreeTable& TableOf(int32_t count) {
  static std::map<int32_t, std::unique_ptr<TreeTable>> tables;
  std::unique_ptr<TreeTable>& table = tables[count];
  if (!table) table = std::make_unique<TreeTable>(count);
  return *table;
}

void BM_RandomFind(benchmark::State& state) {
  if (!CheckTreeCache(state)) return;
  TreeTable& table = TableOf(static_cast<int32_t>(state.range(0)));
  const std::vector<int32_t>& values = table.Values();
  std::mt19937 random(5);
  std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
  std::vector<std::vector<uint8_t>> keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(IntegerKey(values[pick(random)]));
  size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.Tree().FindIndexKey(keys[n++ % keys.size()].data(), false, false));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["depth"] = table.Tree().GetDepth();
}
BENCHMARK(BM_RandomFind)->Arg(10000)->Arg(100000)->Arg(1000000);

void BM_InOrderWalk(benchmark::State& state) {
  if (!CheckTreeCache(state)) return;
  TreeTable& table = TableOf(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    TIndexTree& tree = table.Tree();
    tree.GotoFirstIndexPosition();
    while (!tree.IsEOF()) tree.SkipIndexKeys(1);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InOrderWalk)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
