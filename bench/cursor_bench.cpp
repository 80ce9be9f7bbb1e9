// The cursor's main road beside SQLite doing the same work in the same
// binary: appends per second into a table with 0 and 3 secondary indexes
// (each append committed on its own, as a cursor append is), random finds
// by the primary key, and a walk of every record in primary-key order (the
// engine's also in record blocks of 64, one lock and change check a block).
// SQLite runs in WAL mode with synchronous=NORMAL over the same records and
// indexes, in two layouts: a table WITHOUT ROWID, whose records sit in the
// primary-key tree in key order (its walk reads them in file order), and
// the default layout, a rowid table with an automatic unique index for the
// primary key, which is this engine's own: records in append order and a
// separate primary index. The engine's counterpart of WITHOUT ROWID is a
// table rewritten in primary-key order (OptimizeTable, "nxtool optimize"):
// its walk is measured beside the others. The find and walk tables hold
// 100,000 records, built once. Both engines get 2 MB of cache
// (sqlite_caches.h). Beside them, a
// run of 50,000 appends in one transaction on a table opened exclusively,
// more than its caches hold, committed at its end: its time and how many
// record and index buffers the caches held at the commit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/sqlite_caches.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"

namespace {

using namespace nuxtor;

constexpr int32_t kLookupRecords = 100000;

std::string CodeOf(int64_t i) {
  // Drawn prefix first: keys arrive in random order.
  uint64_t x = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  return std::to_string(x % 1000000) + "-" + std::to_string(i);
}

std::string FreshDirectory(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("cursor_bench_" + std::to_string(getpid()) + "_" + name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

// ---- The engine ----------------------------------------------------------------------

class EngineTable {
 public:
  EngineTable(const std::string& name, int32_t secondary_indexes, bool exclusive = false)
      : directory_(FreshDirectory(name)) {
    if (!DataEngine()->Initialized()) {
      kelvo_bench::UseSqliteSizedCaches();
      DataEngine()->Initialize("");
    }
    session_ = std::make_unique<TDataSession>(DataEngine());
    db_ = session_->OpenDataDirectory("Bench", directory_, false, false, false);
    TTableCreateParams params;
    const auto field = [](uint16_t number, const char* field_name, uint8_t type, uint16_t length) {
      TFieldDefinition f;
      f.FieldNum = number;
      f.FieldName = field_name;
      f.DataType = type;
      f.Length = length;
      return f;
    };
    params.FieldDefinitions = {field(1, "Code", kFieldTypeString, 20), field(2, "Qty", kFieldTypeInteger, 0),
                               field(3, "Zone", kFieldTypeInteger, 0), field(4, "Name", kFieldTypeString, 30)};
    params.IndexDefinitions[0].KeyUnique = true;
    params.IndexDefinitions[0].KeyFieldCount = 1;
    params.IndexDefinitions[0].KeyFields[0] = 1;
    params.NumberOfIndexes = secondary_indexes;
    for (int32_t i = 1; i <= secondary_indexes; ++i) {
      TIndexDefinition& index = params.IndexDefinitions[static_cast<size_t>(i)];
      index.IndexName.assign(1, 'I');
      index.IndexName.push_back(static_cast<char>('0' + i));
      index.KeyFieldCount = 1;
      index.KeyFields[0] = static_cast<uint16_t>(i + 1);
    }
    cursor_ = std::make_unique<TDataCursor>(db_);
    cursor_->SetTableName("items");
    cursor_->SetExclusive(true);
    cursor_->CreateTable(params, true, false);
    cursor_->SetExclusive(exclusive);
    cursor_->OpenCursor();
    record_.resize(static_cast<size_t>(cursor_->GetRecordSize()));
    key_.resize(static_cast<size_t>(cursor_->GetKeySize()));
  }
  ~EngineTable() {
    cursor_.reset();
    session_.reset();
    std::filesystem::remove_all(directory_);
  }

  void Append(int64_t i) {
    cursor_->ClearRecord(record_.data());
    const std::string code = CodeOf(i);
    const std::string name = "Cliente " + std::to_string(i % 977);
    uint8_t value[4];
    cursor_->PutField(1, record_.data(), reinterpret_cast<const uint8_t*>(code.c_str()));
    WriteI32(value, 0, static_cast<int32_t>(i % 1000));
    cursor_->PutField(2, record_.data(), value);
    WriteI32(value, 0, static_cast<int32_t>(i % 37));
    cursor_->PutField(3, record_.data(), value);
    cursor_->PutField(4, record_.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    cursor_->AppendRecord(record_.data());
  }

  bool Find(int64_t i) {
    cursor_->ClearRecord(record_.data());
    const std::string code = CodeOf(i);
    cursor_->PutField(1, record_.data(), reinterpret_cast<const uint8_t*>(code.c_str()));
    // The cursor's find: the search and the record's read in one read
    // section, as nxtool's find and the table component's GotoKey use it.
    return cursor_->Find(false, record_.data(), 1, false, 0, record_.data());
  }

  int64_t Walk() {
    int64_t count = 0;
    cursor_->SetToBegin();
    while (cursor_->GetNextRecord(record_.data()) == 0) ++count;
    return count;
  }

  // Appends `count` records from `first` in one transaction and commits;
  // the caches' buffer counts just before the commit go to `buffers`.
  void AppendRun(int64_t first, int64_t count, std::array<int32_t, 2>& buffers) {
    db_->StartTransaction(false, {});
    for (int64_t i = first; i < first + count; ++i) Append(i);
    TDataTable& table = *cursor_->GetDataTable();
    buffers = {table.DataFile().BufferCount(), table.IndexFile().BufferCount()};
    db_->CommitTransaction(false, true, false);
  }

  // Rewrites the table in primary-key order, as "nxtool optimize" does
  // (closed and held alone meanwhile), and opens it shared again.
  void OptimizeInKeyOrder() {
    cursor_->CloseCursor(false);
    cursor_->SetExclusive(true);
    cursor_->OptimizeTable("", true, false);
    cursor_->SetExclusive(false);
    cursor_->OpenCursor();
  }

  int64_t WalkInBlocks() {
    constexpr int32_t kBlock = 64;
    std::vector<uint8_t> records(static_cast<size_t>(kBlock) * record_.size());
    std::vector<uint8_t> bookmarks(static_cast<size_t>(kBlock) * static_cast<size_t>(cursor_->GetBookmarkSize()));
    int64_t total = 0;
    int32_t count = kBlock;
    cursor_->ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    while (count > 0) {
      total += count;
      count = kBlock;
      cursor_->ReadNextRecordBlock(count, records.data(), bookmarks.data());
    }
    return total;
  }

 private:
  std::string directory_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* db_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
  std::vector<uint8_t> record_;
  std::vector<uint8_t> key_;
};

// ---- SQLite ------------------------------------------------------------------------

template <bool WithoutRowid>
class SqliteTableOf {
 public:
  SqliteTableOf(const std::string& name, int32_t secondary_indexes)
      : directory_(FreshDirectory(name + (WithoutRowid ? "_sqlite" : "_sqlite_plain"))) {
    sqlite3_open((directory_ + "/items.db").c_str(), &db_);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    std::string create = "CREATE TABLE items(Code TEXT PRIMARY KEY, Qty INTEGER, Zone INTEGER, Name TEXT)";
    if (WithoutRowid) create += " WITHOUT ROWID";
    Exec(create);
    const char* columns[] = {"Qty", "Zone", "Name"};
    for (int32_t i = 0; i < secondary_indexes; ++i) {
      Exec("CREATE INDEX I" + std::to_string(i + 1) + " ON items(" + columns[i] + ")");
    }
    sqlite3_prepare_v2(db_, "INSERT INTO items VALUES(?, ?, ?, ?)", -1, &insert_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT Code, Qty, Zone, Name FROM items WHERE Code = ?", -1, &find_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT Code, Qty, Zone, Name FROM items ORDER BY Code", -1, &walk_, nullptr);
  }
  ~SqliteTableOf() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(find_);
    sqlite3_finalize(walk_);
    sqlite3_close(db_);
    std::filesystem::remove_all(directory_);
  }

  void Append(int64_t i) {
    const std::string code = CodeOf(i);
    const std::string name = "Cliente " + std::to_string(i % 977);
    sqlite3_bind_text(insert_, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert_, 2, static_cast<int>(i % 1000));
    sqlite3_bind_int(insert_, 3, static_cast<int>(i % 37));
    sqlite3_bind_text(insert_, 4, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert_);
    sqlite3_reset(insert_);
  }

  bool Find(int64_t i) {
    const std::string code = CodeOf(i);
    sqlite3_bind_text(find_, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(find_) == SQLITE_ROW;
    sqlite3_reset(find_);
    return found;
  }

  int64_t Walk() {
    int64_t count = 0;
    while (sqlite3_step(walk_) == SQLITE_ROW) ++count;
    sqlite3_reset(walk_);
    return count;
  }

  void Exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

 private:
  std::string directory_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* walk_ = nullptr;
};

using SqliteTable = SqliteTableOf<true>;
using SqlitePlainTable = SqliteTableOf<false>;

// ---- Benchmarks --------------------------------------------------------------------

template <typename Table>
void Appends(benchmark::State& state) {
  Table table("append", static_cast<int32_t>(state.range(0)));
  int64_t i = 0;
  for (auto _ : state) table.Append(++i);
  state.SetItemsProcessed(state.iterations());
}

// One table of kLookupRecords per kind, filled once.
template <typename Table>
Table& LookupTable() {
  static Table* table = [] {
    auto* filled = new Table("lookup", 3);
    constexpr bool sqlite = !std::is_same_v<Table, EngineTable>;
    if constexpr (sqlite) filled->Exec("BEGIN");
    for (int64_t i = 1; i <= kLookupRecords; ++i) filled->Append(i);
    if constexpr (sqlite) filled->Exec("COMMIT");
    return filled;
  }();
  return *table;
}

template <typename Table>
void Finds(benchmark::State& state) {
  Table& table = LookupTable<Table>();
  std::mt19937 draw(3);
  for (auto _ : state) benchmark::DoNotOptimize(table.Find(1 + draw() % kLookupRecords));
  state.SetItemsProcessed(state.iterations());
}

template <typename Table>
void Walks(benchmark::State& state) {
  Table& table = LookupTable<Table>();
  int64_t records = 0;
  for (auto _ : state) records += table.Walk();
  state.SetItemsProcessed(records);
}

BENCHMARK_TEMPLATE(Appends, EngineTable)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Appends, SqliteTable)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Appends, SqlitePlainTable)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Finds, EngineTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Finds, SqliteTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Finds, SqlitePlainTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Walks, EngineTable)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Walks, SqliteTable)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Walks, SqlitePlainTable)->Unit(benchmark::kMillisecond);

void WalksInBlocks(benchmark::State& state) {
  EngineTable& table = LookupTable<EngineTable>();
  int64_t records = 0;
  for (auto _ : state) records += table.WalkInBlocks();
  state.SetItemsProcessed(records);
}
BENCHMARK(WalksInBlocks)->Unit(benchmark::kMillisecond);

// The same records in a table rewritten in primary-key order, built once.
void WalksOfOptimizedTable(benchmark::State& state) {
  static EngineTable* table = [] {
    auto* filled = new EngineTable("lookup_optimized", 3);
    for (int64_t i = 1; i <= kLookupRecords; ++i) filled->Append(i);
    filled->OptimizeInKeyOrder();
    return filled;
  }();
  int64_t records = 0;
  for (auto _ : state) records += table->Walk();
  state.SetItemsProcessed(records);
}
BENCHMARK(WalksOfOptimizedTable)->Unit(benchmark::kMillisecond);

void ExclusiveAppendRuns(benchmark::State& state) {
  constexpr int64_t kRun = 50000;
  EngineTable table("append_run", 3, true);
  int64_t first = 1;
  std::array<int32_t, 2> buffers{};
  for (auto _ : state) {
    table.AppendRun(first, kRun, buffers);
    first += kRun;
  }
  state.SetItemsProcessed(state.iterations() * kRun);
  state.counters["data_buffers"] = buffers[0];
  state.counters["index_buffers"] = buffers[1];
}
BENCHMARK(ExclusiveAppendRuns)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
