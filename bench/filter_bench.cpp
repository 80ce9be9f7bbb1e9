// Cursor filters beside SQLite doing the same WHERE in the same binary, over
// 1,000,000 records: an equality and a prefix an index answers (the
// engine's key ranges, SQLite with an index), the same on a field without
// one, and a LIKE no index can answer (the engine evaluates record by
// record, SQLite scans). Each iteration activates a fresh filter and counts its records
// (SELECT COUNT(*) for SQLite); the counts of both must agree. Both tables
// are built once, the engine's through an exclusive cursor, SQLite's
// inside one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"

namespace {

using namespace nuxtor;

// Counts the same filtered rows through an engine cursor and through SQLite. Each side is built on
// first use, holds one million rows whose names come from NameOf, and stores each name in an
// indexed and in an unindexed field. A table of conditions pairs the two dialects, and the
// benchmark argument selects the pair. The engine benchmark asks SQLite for the expected count
// before its timed loop, so running it alone still builds both tables.
constexpr int64_t kRecords = 1000000;
// Given to the data buffers and to the index buffers separately: 2 << 20 is 2,097,152 bytes for
// each.
constexpr int32_t kCacheBytes = 2 << 20;

// 7919 and 20011 share no factor, so any 20,011 consecutive values of i give each number from 0 to
// 20010 once, in scattered order: 1, 2 and 3 give 7919, 15838 and 3746. Over a million rows each
// name therefore occurs 49 or 50 times.
std::string NameOf(int64_t i) { return "Cliente " + std::to_string((i * 7919) % 20011); }

std::string FreshDirectory(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("filter_bench_" + std::to_string(getpid()) + "_" + name);
  // The process id keeps simultaneous runs apart, but ids are reused, so anything left under the
  // same name is removed first.
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

class EngineItems {
 public:
  EngineItems() : directory_(FreshDirectory("engine")) {
    // The engine outlives this object, so an earlier initialization is undone first; buffer sizes
    // and expression services are then put in place before Initialize.
    if (DataEngine()->Initialized()) DataEngine()->Reset();
    DataEngine()->SetMaxDataBufferSize(kCacheBytes);
    DataEngine()->SetMaxIndexBufferSize(kCacheBytes);
    InstallExpressionServices(*DataEngine());
    DataEngine()->Initialize("");
    session_ = std::make_unique<TDataSession>(DataEngine());
    db_ = session_->OpenDataDirectory("Bench", directory_, false, false, false);
    const auto field = [](uint16_t number, const char* name, uint8_t type, uint16_t length) {
      TFieldDefinition f;
      f.FieldNum = number;
      f.FieldName = name;
      f.DataType = type;
      f.Length = length;
      return f;
    };
    TTableCreateParams params;
    params.NewIndexPageSize = 4096;
    params.NewBlobBlockSize = 512;
    params.FieldDefinitions = {field(1, "Id", kFieldTypeInteger, 0), field(2, "Name", kFieldTypeString, 30),
                               field(3, "Alias", kFieldTypeString, 30)};
    // Slot 0 is the unnamed unique key on Id, and NumberOfIndexes counts only the named index in
    // slot 1. KeyFields takes field numbers, so 2 is Name. Alias has no index, which is the one
    // difference between the two text fields.
    params.IndexDefinitions[0].KeyUnique = true;
    params.IndexDefinitions[0].KeyFieldCount = 1;
    params.IndexDefinitions[0].KeyFields[0] = 1;
    params.NumberOfIndexes = 1;
    params.IndexDefinitions[1].IndexName = "ByName";
    params.IndexDefinitions[1].KeyFieldCount = 1;
    params.IndexDefinitions[1].KeyFields[0] = 2;
    cursor_ = std::make_unique<TDataCursor>(db_);
    cursor_->SetTableName("items");
    cursor_->SetExclusive(true);
    cursor_->CreateTable(params, true, false);
    cursor_->OpenCursor();
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    for (int64_t i = 1; i <= kRecords; ++i) {
      // One buffer serves all the rows, so it is cleared before each is filled.
      cursor_->ClearRecord(record.data());
      uint8_t id[4];
      WriteI32(id, 0, static_cast<int32_t>(i));
      const std::string name = NameOf(i);
      cursor_->PutField(1, record.data(), id);
      cursor_->PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
      cursor_->PutField(3, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
      cursor_->AppendRecord(record.data());
    }
  }
  ~EngineItems() {
    // The cursor works on a directory opened by the session, so it goes first, then the session,
    // and the files are deleted only after both. db_ is a plain pointer and is not deleted here.
    cursor_.reset();
    session_.reset();
    std::filesystem::remove_all(directory_);
  }

  // Adds, activates and drops the filter on each call, so no call reuses the work of the one
  // before. The optimize level is read while the filter is still active.
  int32_t Count(const std::string& filter, TOptimizeLevel& level) {
    TDataCursor::TFilter* handle = cursor_->AddFilter(filter);
    cursor_->ActivateFilter(handle);
    const int32_t count = cursor_->GetRecordCount();
    level = cursor_->GetFilterOptimizeLevel();
    cursor_->DropFilter(handle);
    return count;
  }

 private:
  std::string directory_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* db_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
};

class SqliteItems {
 public:
  SqliteItems() : directory_(FreshDirectory("sqlite")) {
    sqlite3_open((directory_ + "/items.db").c_str(), &db_);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("CREATE TABLE items(Id INTEGER PRIMARY KEY, Name TEXT, Alias TEXT)");
    Exec("CREATE INDEX ByName ON items(Name)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO items VALUES(?, ?, ?)", -1, &insert, nullptr);
    // Without an explicit transaction SQLite would commit after each INSERT, and the build would
    // pay for a million commits.
    Exec("BEGIN");
    for (int64_t i = 1; i <= kRecords; ++i) {
      const std::string name = NameOf(i);
      sqlite3_bind_int64(insert, 1, i);
      // SQLITE_TRANSIENT makes SQLite copy the text. A binding survives sqlite3_reset, while
      // `name` is destroyed at the end of each pass.
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    Exec("COMMIT");
    sqlite3_finalize(insert);
  }
  ~SqliteItems() {
    sqlite3_close(db_);
    std::filesystem::remove_all(directory_);
  }

  // Prepares the statement anew on each call, so its compilation is part of the measured time, as
  // adding the filter is on the engine's side. If no row comes back the result is -1, which no
  // real count can equal.
  int64_t Count(const std::string& where) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, ("SELECT COUNT(*) FROM items WHERE " + where).c_str(), -1, &statement, nullptr);
    int64_t count = -1;
    if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
  }
  void Exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

 private:
  std::string directory_;
  sqlite3* db_ = nullptr;
};

EngineItems& Engine() {
  static EngineItems items;
  return items;
}
SqliteItems& Sqlite() {
  static SqliteItems items;
  return items;
}

// The engine's filter and SQLite's WHERE for the same records.
struct Condition {
  const char* engine;
  const char* sqlite;
};
// The prefix 'Cliente 42' covers the numbers 42, 420 to 429 and 4200 to 4299, 111 names in all,
// since numbers stop at 20010. In SQLite it is written as a half-open range, which the index on
// Name can answer; 'Cliente 43' is the first text past the prefix.
const Condition kConditions[] = {
    {"Name = 'Cliente 4242'", "Name = 'Cliente 4242'"},
    {"Alias = 'Cliente 4242'", "Alias = 'Cliente 4242'"},
    {"Name = 'Cliente 42*'", "Name >= 'Cliente 42' AND Name < 'Cliente 43'"},
    {"Alias = 'Cliente 42*'", "Alias >= 'Cliente 42' AND Alias < 'Cliente 43'"},
    {"Name LIKE '%nte 42%'", "Name LIKE '%nte 42%'"},
};
constexpr int64_t kConditionCount = static_cast<int64_t>(std::size(kConditions));

void BM_EngineFilter(benchmark::State& state) {
  const Condition& condition = kConditions[state.range(0)];
  EngineItems& engine = Engine();
  // Counted once, outside the timed loop. This call also builds the SQLite table if nothing has
  // yet.
  const int64_t expected = Sqlite().Count(condition.sqlite);
  TOptimizeLevel level = olNone;
  for (auto _ : state) {
    const int32_t count = engine.Count(condition.engine, level);
    if (count != expected) {
      // SkipWithError only marks the run as failed; the break is what leaves the loop.
      state.SkipWithError("the engine and SQLite count differently");
      break;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetLabel(std::string(condition.engine) +
                 (level == olFull ? " (full)" : level == olPartial ? " (partial)" : " (none)"));
  // The rate is based on all the rows of the table, not on those matched or read, so an index
  // shows up as a higher figure.
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_EngineFilter)->DenseRange(0, kConditionCount - 1)->Unit(benchmark::kMillisecond);

void BM_SqliteWhere(benchmark::State& state) {
  const Condition& condition = kConditions[state.range(0)];
  SqliteItems& sqlite = Sqlite();
  for (auto _ : state) benchmark::DoNotOptimize(sqlite.Count(condition.sqlite));
  state.SetLabel(condition.sqlite);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SqliteWhere)->DenseRange(0, kConditionCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
