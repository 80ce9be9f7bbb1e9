// 10,000 primary-key lookups in one process: through the query component
// (a SELECT prepared once, its parameter set and the query opened, read
// and closed for each key) beside SQLite's prepared statement (bound,
// stepped and reset), over the same 100,000 customers. Each iteration
// times three rounds of each way in turn and reports the ratio of the
// medians ("x_sqlite", goal 3), and the read and write system calls per
// lookup of both ways together (a result in memory makes none of ours).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_database.h"
#include "bench/sqlite_caches.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/dataset/nuxtor_query.h"

namespace {

using namespace nuxtor;
using kelvo_bench::ProcessSeconds;

constexpr int32_t kCustomers = 100000;
constexpr int32_t kLookups = 10000;

// The key of lookup i: spread over the table, never in a row.
int32_t KeyOf(int32_t i) { return static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % kCustomers); }

std::string NameOf(int32_t code) { return "Cliente " + std::to_string(code); }

double Median(std::array<double, 3> values) {
  std::sort(values.begin(), values.end());
  return values[1];
}

void BM_KeyLookups(benchmark::State& state) {
  kelvo_bench::UseSqliteSizedCaches();
  kelvo_bench::BenchDatabaseComponent component("key_lookup_", "ours");
  {
    TNUXTORQuery create;
    create.SetDatabaseName("Bench");
    create.SetSQL({"CREATE TABLE clientes (codigo INTEGER, nombre VARCHAR(40), saldo INTEGER, PRIMARY KEY (codigo))"});
    create.ExecSQL();
    TNUXTORQuery insert;
    insert.SetDatabaseName("Bench");
    insert.SetSQL({"INSERT INTO clientes VALUES (:Codigo, :Nombre, :Saldo)"});
    insert.Prepare();
    for (int32_t code = 0; code < kCustomers; ++code) {
      insert.ParamByName("Codigo")->SetAsInteger(code);
      insert.ParamByName("Nombre")->SetAsString(NameOf(code));
      insert.ParamByName("Saldo")->SetAsInteger(code % 977);
      insert.ExecSQL();
    }
  }
  const std::filesystem::path sqlite_path = component.Directory() / "sqlite.db";
  sqlite3* sqlite = nullptr;
  sqlite3_open(sqlite_path.c_str(), &sqlite);
  sqlite3_exec(sqlite, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_exec(sqlite, "CREATE TABLE clientes (codigo INTEGER PRIMARY KEY, nombre TEXT, saldo INTEGER)", nullptr,
               nullptr, nullptr);
  sqlite3_exec(sqlite, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* fill = nullptr;
  sqlite3_prepare_v2(sqlite, "INSERT INTO clientes VALUES (?, ?, ?)", -1, &fill, nullptr);
  for (int32_t code = 0; code < kCustomers; ++code) {
    const std::string name = NameOf(code);
    sqlite3_bind_int(fill, 1, code);
    sqlite3_bind_text(fill, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(fill, 3, code % 977);
    sqlite3_step(fill);
    sqlite3_reset(fill);
  }
  sqlite3_finalize(fill);
  sqlite3_exec(sqlite, "COMMIT", nullptr, nullptr, nullptr);

  TNUXTORQuery query;
  query.SetDatabaseName("Bench");
  query.SetSQL({"SELECT nombre, saldo FROM clientes WHERE codigo = :Codigo"});
  query.Prepare();
  sqlite3_stmt* lookup = nullptr;
  sqlite3_prepare_v2(sqlite, "SELECT nombre, saldo FROM clientes WHERE codigo = ?", -1, &lookup, nullptr);

  // Read and write system calls of the process so far (/proc/self/io).
  auto io_calls = [] {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0, calls = 0;
    while (io >> key >> value)
      if (key == "syscr:" || key == "syscw:") calls += value;
    return calls;
  };

  int64_t found_ours = 0, found_sqlite = 0;
  auto ours = [&] {
    const double start = ProcessSeconds();
    for (int32_t i = 0; i < kLookups; ++i) {
      query.ParamByName("Codigo")->SetAsInteger(KeyOf(i));
      query.Open();
      if (!query.Eof() && query.FieldByName("nombre")->AsString().size() > 0) ++found_ours;
      benchmark::DoNotOptimize(query.FieldByName("saldo")->AsInteger());
      query.Close();
    }
    return ProcessSeconds() - start;
  };
  auto theirs = [&] {
    const double start = ProcessSeconds();
    for (int32_t i = 0; i < kLookups; ++i) {
      sqlite3_bind_int(lookup, 1, KeyOf(i));
      if (sqlite3_step(lookup) == SQLITE_ROW && sqlite3_column_bytes(lookup, 0) > 0) ++found_sqlite;
      benchmark::DoNotOptimize(sqlite3_column_int(lookup, 1));
      sqlite3_reset(lookup);
    }
    return ProcessSeconds() - start;
  };

  const int64_t calls_before = io_calls();
  for (auto _ : state) {
    found_ours = found_sqlite = 0;
    std::array<double, 3> our_times{}, their_times{};
    for (size_t round = 0; round < 3; ++round) {
      our_times[round] = ours();
      their_times[round] = theirs();
    }
    if (found_ours != 3 * kLookups || found_sqlite != 3 * kLookups) {
      state.SkipWithError("a lookup found no row");
      break;
    }
    state.counters["x_sqlite"] = Median(our_times) / Median(their_times);
    state.counters["ours_us"] = Median(our_times) / kLookups * 1e6;
    state.counters["sqlite_us"] = Median(their_times) / kLookups * 1e6;
  }
  state.counters["io_calls_per_lookup"] =
      static_cast<double>(io_calls() - calls_before) / (6.0 * kLookups);
  state.SetItemsProcessed(state.iterations() * 3 * kLookups);
  query.UnPrepare();
  sqlite3_finalize(lookup);
  sqlite3_close(sqlite);
}
BENCHMARK(BM_KeyLookups)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
