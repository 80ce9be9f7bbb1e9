// Transactions beside SQLite in the same binary: one transaction of 1 and
// of 100 appends into a table with a unique primary index and one
// secondary index, committed each time (the engine writes its cache out at
// commit; SQLite runs in WAL mode with synchronous=NORMAL, BEGIN ... COMMIT
// around the same inserts). Items per second count appended records.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"

namespace {

using namespace nuxtor;

std::string FreshDirectory(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("transaction_bench_" + std::to_string(getpid()) + "_" + name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

std::string NameOf(int64_t i) { return "Cliente " + std::to_string((i * 7919) % 100003); }

class EngineLedger {
 public:
  explicit EngineLedger(const std::string& name) : directory_(FreshDirectory(name)) {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    session_ = std::make_unique<TDataSession>(DataEngine());
    db_ = session_->OpenDataDirectory("Bench", directory_, false, false, false);
    const auto field = [](uint16_t number, const char* field_name, uint8_t type, uint16_t length) {
      TFieldDefinition f;
      f.FieldNum = number;
      f.FieldName = field_name;
      f.DataType = type;
      f.Length = length;
      return f;
    };
    TTableCreateParams params;
    params.FieldDefinitions = {field(1, "Code", kFieldTypeInteger, 0), field(2, "Name", kFieldTypeString, 30)};
    params.IndexDefinitions[0].KeyUnique = true;
    params.IndexDefinitions[0].KeyFieldCount = 1;
    params.IndexDefinitions[0].KeyFields[0] = 1;
    params.NumberOfIndexes = 1;
    params.IndexDefinitions[1].IndexName = "ByName";
    params.IndexDefinitions[1].KeyFieldCount = 1;
    params.IndexDefinitions[1].KeyFields[0] = 2;
    cursor_ = std::make_unique<TDataCursor>(db_);
    cursor_->SetTableName("ledger");
    cursor_->SetExclusive(true);
    cursor_->CreateTable(params, true, false);
    cursor_->SetExclusive(false);
    cursor_->OpenCursor();
    record_.resize(static_cast<size_t>(cursor_->GetRecordSize()));
  }
  ~EngineLedger() {
    cursor_.reset();
    session_.reset();
    std::filesystem::remove_all(directory_);
  }

  void Transaction(int64_t first, int64_t count) {
    db_->StartTransaction(false, {"ledger"});
    for (int64_t i = first; i < first + count; ++i) {
      cursor_->ClearRecord(record_.data());
      uint8_t value[4];
      WriteI32(value, 0, static_cast<int32_t>(i));
      cursor_->PutField(1, record_.data(), value);
      const std::string name = NameOf(i);
      cursor_->PutField(2, record_.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
      cursor_->AppendRecord(record_.data());
    }
    db_->CommitTransaction(false, true, false);
  }

 private:
  std::string directory_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* db_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
  std::vector<uint8_t> record_;
};

class SqliteLedger {
 public:
  explicit SqliteLedger(const std::string& name) : directory_(FreshDirectory(name)) {
    sqlite3_open((directory_ + "/ledger.db").c_str(), &db_);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("CREATE TABLE ledger(Code INTEGER PRIMARY KEY, Name TEXT)");
    Exec("CREATE INDEX ByName ON ledger(Name)");
    sqlite3_prepare_v2(db_, "INSERT INTO ledger VALUES(?, ?)", -1, &insert_, nullptr);
  }
  ~SqliteLedger() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
    std::filesystem::remove_all(directory_);
  }

  void Transaction(int64_t first, int64_t count) {
    Exec("BEGIN");
    for (int64_t i = first; i < first + count; ++i) {
      const std::string name = NameOf(i);
      sqlite3_bind_int64(insert_, 1, i);
      sqlite3_bind_text(insert_, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert_);
      sqlite3_reset(insert_);
    }
    Exec("COMMIT");
  }

 private:
  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  std::string directory_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

template <typename Ledger>
void BM_Transaction(benchmark::State& state, const char* name) {
  Ledger ledger(name);
  const int64_t count = state.range(0);
  int64_t next = 1;
  for (auto _ : state) {
    ledger.Transaction(next, count);
    next += count;
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_EngineTransaction(benchmark::State& state) { BM_Transaction<EngineLedger>(state, "engine"); }
void BM_SqliteTransaction(benchmark::State& state) { BM_Transaction<SqliteLedger>(state, "sqlite"); }

BENCHMARK(BM_EngineTransaction)->Arg(1)->Arg(100);
BENCHMARK(BM_SqliteTransaction)->Arg(1)->Arg(100);

}  // namespace
