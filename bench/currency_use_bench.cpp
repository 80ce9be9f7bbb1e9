// The currency screen's delete check on tables of its own: an unused
// currency looked for among 100,000 products, 10,000 customers and 10,000
// suppliers ("CurrencyInUse": the range on each table's currency index,
// the index, range and filter put back), beside "BareCurrencyFindKeys",
// three FindKeys on the same indexes. Goal: ratio at most 1.2.
// The counter "ratio" is the processor time over the bare one's, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_database.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/currency_use.h"

namespace {

// Compares the delete check with the bare index lookups on three tables created in a temporary
// folder. kTables describes each table, TCurrencyFolder creates and fills them from it, and Folder
// keeps one instance for both benchmarks. Each looks for currency "9", which no row holds, so a
// search cannot end early at a match. The bare benchmark runs first and leaves its mean seconds
// for the other's ratio.
struct TCurrencyTable {
  const char* Name;
  const char* Code;
  const char* Currency;
  const char* Index;
  int Rows;
};
// The order counts: positions 0, 1 and 2 are handed to CurrencyInUse as products, customers and
// suppliers.
constexpr TCurrencyTable kTables[] = {{"Sinventario", "FI_CODIGO", "FI_MONEDA", "FI_KEYMONEDA", 100000},
                                      {"Sclientes", "FC_CODIGO", "FC_MONEDA", "FC_KEYMONEDA", 10000},
                                      {"Sproveedor", "FP_CODIGO", "FP_MONEDA", "FP_KEYMONEDA", 10000}};

struct TCurrencyFolder {
  TCurrencyFolder() {
    char pattern[] = "/tmp/kelvo-currency-bench-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array.
    folder = mkdtemp(pattern);
    for (int t = 0; t < 3; ++t) {
      const TCurrencyTable& spec = kTables[t];
      nuxtor::TNUXTORTable& table = tables[t];
      table.SetSessionName("");
      table.SetDatabaseName(folder + "/");
      table.SetTableName(spec.Name);
      // Fields and indexes are defined before CreateTable, which builds the table from them.
      table.NUXTORFieldDefs().Add(spec.Code, nuxtor::ftString, 30, true);
      table.NUXTORFieldDefs().Add(spec.Currency, nuxtor::ftString, 30, false);
      table.IndexDefs().Add("", spec.Code, {nuxtor::ixPrimary, nuxtor::ixUnique});
      table.IndexDefs().Add(spec.Index, spec.Currency, {});
      table.CreateTable();
      table.Open();
      for (int i = 0; i < spec.Rows; ++i) {
        table.Append();
        table.FieldByName(spec.Code)->SetAsString("C" + std::to_string(1000000 + i));
        // Currencies alternate between "1" and "2": row 0 gets "1", row 1 gets "2".
        table.FieldByName(spec.Currency)->SetAsString(std::to_string(1 + i % 2));
        table.Post();
      }
    }
  }
  ~TCurrencyFolder() {
    // Tables are closed before their files are deleted. The error code form of remove_all reports
    // a failure without throwing, as a destructor requires.
    for (nuxtor::TNUXTORTable& table : tables) table.Close();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  std::string folder;
  nuxtor::TNUXTORTable tables[3];
};

// Built on first use, which both benchmarks make before their timed loops, so filling 120,000 rows
// is not measured.
TCurrencyFolder& Folder() {
  static TCurrencyFolder folder;
  return folder;
}

double bare_seconds = 0;

void BM_BareCurrencyFindKeys(benchmark::State& state) {
  TCurrencyFolder& folder = Folder();
  double seconds = 0;
  bool found = false;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // found outlives the iteration, so a hit would stop the lookups in all later ones; the absent
    // key keeps it false.
    for (int t = 0; t < 3 && !found; ++t) {
      folder.tables[t].SetIndexName(kTables[t].Index);
      found = folder.tables[t].FindKey({nuxtor::Variant("9")});
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(found);
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_CurrencyInUse(benchmark::State& state) {
  TCurrencyFolder& folder = Folder();
  // The bare benchmark leaves each table on its currency index; going back to the primary one
  // makes the check start from there and include the switch.
  for (nuxtor::TNUXTORTable& table : folder.tables) table.SetIndexName("");
  double seconds = 0;
  bool used = false;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    used = CurrencyInUse("9", "1", folder.tables[0], folder.tables[1], folder.tables[2]);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(used);
  if (bare_seconds > 0) state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_seconds;
}

BENCHMARK(BM_BareCurrencyFindKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurrencyInUse)->Unit(benchmark::kMicrosecond);

}  // namespace
