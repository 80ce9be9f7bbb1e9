// A join of eight tables of 100 rows each beside SQLite, in the same
// binary over the same rows: j1 .. j8 (k, n), where the n of a row of one
// table is the k of one row of the next, so that the chain of equalities
// j1.n = j2.k ... j7.n = j8.k yields one row per row of j1. The tables are
// listed in FROM backwards, as a join whose declared order helps nothing.
// BM_Join8: no index on either side (SQLite builds its automatic indexes);
// BM_Join8Indexed: k indexed in every table (i1 .. i8). SQLite keeps its
// database in memory; ours is a database component on a temporary folder.
// Each iteration executes the prepared statement and reads its 100 rows;
// the goal is under 50 ms.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/bench_database.h"
#include "engine/cursor/data_cursor.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"

namespace {

using namespace nuxtor;

constexpr int kTables = 8;
constexpr int kRows = 100;

// The n of row k of table t: a different shuffle of 0 .. 99 per table.
int NextKey(int t, int k) { return (k * 37 + t * 11) % kRows; }

// Tables j1 .. j8 without indexes, i1 .. i8 with k indexed.
std::string JoinText(bool indexed) {
  const std::string prefix = indexed ? "i" : "j";
  std::string from;
  std::string where;
  for (int t = kTables; t >= 1; --t) from += (t == kTables ? "" : ", ") + prefix + std::to_string(t);
  for (int t = 1; t < kTables; ++t)
    where += (t == 1 ? "" : " AND ") + prefix + std::to_string(t) + ".n = " + prefix + std::to_string(t + 1) + ".k";
  return "SELECT " + prefix + "1.k, " + prefix + "8.n FROM " + from + " WHERE " + where;
}

class JoinDatabases {
 public:
  JoinDatabases() : ours_("join_bench_", "tables") {
    sqlite3_open(":memory:", &sqlite_);
    sqlite3_exec(sqlite_, "BEGIN", nullptr, nullptr, nullptr);
    for (const bool indexed : {false, true}) {
      for (int t = 1; t <= kTables; ++t) {
        const std::string name = (indexed ? "i" : "j") + std::to_string(t);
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
    }
    sqlite3_exec(sqlite_, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
  }
  ~JoinDatabases() { sqlite3_close(sqlite_); }
  TDataDirectory* Database() const { return ours_.Handle(); }
  sqlite3* Sqlite() const { return sqlite_; }

 private:
  void Ours(const std::string& text) {
    TQueryStatement statement(Database());
    statement.PrepareStatement(text, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  }

  kelvo_bench::BenchDatabaseComponent ours_;
  sqlite3* sqlite_ = nullptr;
};

JoinDatabases& Databases() {
  static JoinDatabases built;
  return built;
}

void RunOurs(benchmark::State& state, bool indexed) {
  TQueryStatement statement(Databases().Database());
  statement.PrepareStatement(JoinText(indexed), 1, 1);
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
  sqlite3_prepare_v2(Databases().Sqlite(), JoinText(indexed).c_str(), -1, &statement, nullptr);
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
