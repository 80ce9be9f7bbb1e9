// A join of eight tables of 100 rows each beside SQLite, in the same
// binary over the same rows: j1 .. j8 (k, n), where the n of a row of one
// table is the k of one row of the next, so that the chain of equalities
// j1.n = j2.k ... j7.n = j8.k yields one row per row of j1. The tables are
// listed in FROM backwards, as a join whose declared order helps nothing.
// BM_Join8: no index on either side (SQLite builds its automatic indexes);
// BM_Join8Indexed: k indexed in every table. Each iteration executes the
// prepared statement and reads its 100 rows; the goal is under 50 ms.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/sqlite_caches.h"
#include "engine/cursor/data_cursor.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"

namespace {

using namespace nuxtor;

constexpr int kTables = 8;
constexpr int kRows = 100;

// The n of row k of table t: a different shuffle of 0 .. 99 per table.
int NextKey(int t, int k) { return (k * 37 + t * 11) % kRows; }

std::string JoinText() {
  std::string from;
  std::string where;
  for (int t = kTables; t >= 1; --t) from += (t == kTables ? "" : ", ") + std::string("j") + std::to_string(t);
  for (int t = 1; t < kTables; ++t)
    where += (t == 1 ? "" : " AND ") + std::string("j") + std::to_string(t) + ".n = j" + std::to_string(t + 1) + ".k";
  return "SELECT j1.k, j8.n FROM " + from + " WHERE " + where;
}

class JoinDatabases {
 public:
  explicit JoinDatabases(bool indexed) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("join_bench_" + std::to_string(getpid()) + (indexed ? "_indexed" : ""));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    directory_ = path.string();
    if (!DataEngine()->Initialized()) {
      InstallExpressionServices(*DataEngine());
      kelvo_bench::UseSqliteSizedCaches();
      DataEngine()->Initialize("");
    }
    session_ = std::make_unique<TDataSession>(DataEngine());
    session_->SetPrivateDirectory(directory_);
    db_ = session_->OpenDataDirectory("Bench", directory_, false, false, false);
    sqlite3_open((directory_ + "/sqlite.db").c_str(), &sqlite_);
    sqlite3_exec(sqlite_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN", nullptr, nullptr, nullptr);
    for (int t = 1; t <= kTables; ++t) {
      const std::string name = "j" + std::to_string(t);
      std::vector<std::string> statements{"CREATE TABLE " + name + " (k INTEGER, n INTEGER)"};
      if (indexed) statements.push_back("CREATE INDEX By" + name + " ON " + name + " (k)");
      for (int k = 0; k < kRows; ++k)
        statements.push_back("INSERT INTO " + name + " VALUES (" + std::to_string(k) + ", " +
                             std::to_string(NextKey(t, k)) + ")");
      for (const std::string& text : statements) {
        Ours(text);
        sqlite3_exec(sqlite_, text.c_str(), nullptr, nullptr, nullptr);
      }
    }
    sqlite3_exec(sqlite_, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
  }
  ~JoinDatabases() {
    sqlite3_close(sqlite_);
    session_.reset();
    std::filesystem::remove_all(directory_);
  }
  TDataDirectory* Database() const { return db_; }
  sqlite3* Sqlite() const { return sqlite_; }

 private:
  void Ours(const std::string& text) {
    TQueryStatement statement(db_);
    statement.PrepareStatement(text, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  }

  std::string directory_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* db_ = nullptr;
  sqlite3* sqlite_ = nullptr;
};

JoinDatabases& Databases(bool indexed) {
  static std::unique_ptr<JoinDatabases> built[2];
  auto& entry = built[indexed ? 1 : 0];
  if (!entry) entry = std::make_unique<JoinDatabases>(indexed);
  return *entry;
}

void RunOurs(benchmark::State& state, bool indexed) {
  TQueryStatement statement(Databases(indexed).Database());
  statement.PrepareStatement(JoinText(), 1, 1);
  int64_t rows = 0;
  std::string plan;
  for (auto _ : state) {
    TDataCursor* result = nullptr;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
    rows = 0;
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void RunSqlite(benchmark::State& state, bool indexed) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(Databases(indexed).Sqlite(), JoinText().c_str(), -1, &statement, nullptr);
  int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    sqlite3_reset(statement);
  }
  state.counters["rows"] = static_cast<double>(rows);
  sqlite3_finalize(statement);
}

void BM_Join8_Ours(benchmark::State& state) { RunOurs(state, false); }
void BM_Join8_Sqlite(benchmark::State& state) { RunSqlite(state, false); }
void BM_Join8Indexed_Ours(benchmark::State& state) { RunOurs(state, true); }
void BM_Join8Indexed_Sqlite(benchmark::State& state) { RunSqlite(state, true); }

}  // namespace

BENCHMARK(BM_Join8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Join8_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Join8Indexed_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Join8Indexed_Sqlite)->Unit(benchmark::kMillisecond);
