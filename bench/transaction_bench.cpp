// Transactions beside SQLite in the same binary: one transaction of 1 and
// of 100 appends into a table with a unique primary index and one
// secondary index, committed each time (the engine writes its cache out at
// commit; SQLite runs in WAL mode with synchronous=NORMAL, BEGIN ... COMMIT
// around the same inserts). Items per second count appended records.
//
// The commit of several tables: a one-table commit through the database
// (which first looks for a commit of several tables) beside the same
// commit through the table's own commit alone, the path every commit took
// before; and a three-table commit of 100 appends each with ForceFlush
// (the commit journal with every table's new contents synced, then the
// tables in place synced side by side) beside SQLite
// committing the same rows to three tables in one WAL transaction with
// synchronous=FULL.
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
  explicit EngineLedger(const std::string& name, std::vector<std::string> tables = {"ledger"}, bool force = false)
      : directory_(FreshDirectory(name)), tables_(std::move(tables)), force_(force) {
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
    for (const std::string& table : tables_) {
      auto cursor = std::make_unique<TDataCursor>(db_);
      cursor->SetTableName(table);
      cursor->SetExclusive(true);
      cursor->CreateTable(params, true, false);
      cursor->SetExclusive(false);
      cursor->OpenCursor();
      cursors_.push_back(std::move(cursor));
    }
    record_.resize(static_cast<size_t>(cursors_.front()->GetRecordSize()));
  }
  ~EngineLedger() {
    cursors_.clear();
    session_.reset();
    std::filesystem::remove_all(directory_);
  }

  void Transaction(int64_t first, int64_t count) {
    Append(first, count);
    db_->CommitTransaction(force_, true, false);
  }
  // The same, committed through each table's own commit, as every commit
  // was before commits of several tables went through a commit journal.
  void TableCommitTransaction(int64_t first, int64_t count) {
    Append(first, count);
    for (auto& cursor : cursors_) cursor->GetDataTable()->CommitTransaction(force_, true);
    // The tables are out of the transaction: this only ends the database's.
    db_->RollbackTransaction(false);
  }

 private:
  void Append(int64_t first, int64_t count) {
    db_->StartTransaction(false, tables_);
    for (auto& cursor : cursors_) {
      for (int64_t i = first; i < first + count; ++i) {
        cursor->ClearRecord(record_.data());
        uint8_t value[4];
        WriteI32(value, 0, static_cast<int32_t>(i));
        cursor->PutField(1, record_.data(), value);
        const std::string name = NameOf(i);
        cursor->PutField(2, record_.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
        cursor->AppendRecord(record_.data());
      }
    }
  }

  std::string directory_;
  std::vector<std::string> tables_;
  bool force_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* db_ = nullptr;
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
  std::vector<uint8_t> record_;
};

class SqliteLedger {
 public:
  explicit SqliteLedger(const std::string& name, std::vector<std::string> tables = {"ledger"}, bool full = false)
      : directory_(FreshDirectory(name)) {
    sqlite3_open((directory_ + "/ledger.db").c_str(), &db_);
    Exec("PRAGMA journal_mode=WAL");
    Exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    for (const std::string& table : tables) {
      Exec(("CREATE TABLE " + table + "(Code INTEGER PRIMARY KEY, Name TEXT)").c_str());
      Exec(("CREATE INDEX ByName" + table + " ON " + table + "(Name)").c_str());
      inserts_.emplace_back();
      sqlite3_prepare_v2(db_, ("INSERT INTO " + table + " VALUES(?, ?)").c_str(), -1, &inserts_.back(), nullptr);
    }
  }
  ~SqliteLedger() {
    for (sqlite3_stmt* insert : inserts_) sqlite3_finalize(insert);
    sqlite3_close(db_);
    std::filesystem::remove_all(directory_);
  }

  void Transaction(int64_t first, int64_t count) {
    Exec("BEGIN");
    for (sqlite3_stmt* insert : inserts_) {
      for (int64_t i = first; i < first + count; ++i) {
        const std::string name = NameOf(i);
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
    }
    Exec("COMMIT");
  }

 private:
  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  std::string directory_;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> inserts_;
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

const std::vector<std::string> kThreeTables = {"ventas", "lineas", "stock"};

// A one-table commit through the database, and through the table's own
// commit (the comparison: the ratio of the two should stay near 1).
template <void (EngineLedger::*Commit)(int64_t, int64_t)>
void BM_OneTableCommit(benchmark::State& state, const char* name) {
  EngineLedger ledger(name);
  int64_t next = 1;
  for (auto _ : state) {
    (ledger.*Commit)(next, state.range(0));
    next += state.range(0);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_OneTableCommitThroughDatabase(benchmark::State& state) {
  BM_OneTableCommit<&EngineLedger::Transaction>(state, "one_database");
}
void BM_OneTableCommitThroughTable(benchmark::State& state) {
  BM_OneTableCommit<&EngineLedger::TableCommitTransaction>(state, "one_table");
}
BENCHMARK(BM_OneTableCommitThroughTable)->Arg(1)->Arg(100);
BENCHMARK(BM_OneTableCommitThroughDatabase)->Arg(1)->Arg(100);

// Three tables, 100 appends each, every step synced (the comparison:
// SQLite's WAL with synchronous=FULL).
void BM_ThreeTableCommitForced(benchmark::State& state) {
  EngineLedger ledger("three_engine", kThreeTables, true);
  int64_t next = 1;
  for (auto _ : state) {
    ledger.Transaction(next, 100);
    next += 100;
  }
  state.SetItemsProcessed(state.iterations() * 300);
}
void BM_ThreeTableCommitSqliteFull(benchmark::State& state) {
  SqliteLedger ledger("three_sqlite", kThreeTables, true);
  int64_t next = 1;
  for (auto _ : state) {
    ledger.Transaction(next, 100);
    next += 100;
  }
  state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_ThreeTableCommitSqliteFull);
BENCHMARK(BM_ThreeTableCommitForced);

}  // namespace
