// The two long walks of the warehouse and bank screens, on tables of their
// own in a folder of their own:
//  - "WarehouseProducts": the products of one warehouse among 10,000
//    products and 50,000 stock rows, read through the product table's record
//    filter (TWarehouseProducts: the warehouse flag and a FindKey on
//    FT_KEYLOAD per product), beside "BareWarehouseFindKeys", the same walk
//    with the flag read and the FindKey made by hand. Goal: ratio at most 1.3.
//  - "Recalculate": an account's balances from its 100,000 transactions
//    (TBankBalances, the balances row written), beside "BareTransactionsWalk",
//    the same range walked with the four fields the rule reads. Goal: ratio
//    at most 1.3.
// The counter "ratio" is the processor time over the bare one's, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_database.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/bank_balances.h"
#include "masters/master_in_use.h"

namespace {

constexpr int kProducts = 10000;
// Must stay a multiple of kProducts: the constructor writes kStockRows / kProducts rows for each
// product, here 50,000 / 10,000 = 5.
constexpr int kStockRows = 50000;
constexpr int kTransactions = 100000;
constexpr int kWarehouse = 3;
const std::string kAccount = "0102-0001";

// Only names the table and its place; the definitions, CreateTable and Open must follow in that
// order.
void Prepare(nuxtor::TNUXTORTable& table, const std::string& folder, const char* name) {
  table.SetSessionName("");
  table.SetDatabaseName(folder + "/");
  table.SetTableName(name);
}

// Five tables in one temporary folder, filled by the constructor and removed by the destructor.
// The benchmarks share one instance through Folder(), so each must switch off the ranges and
// filters it sets before the next one runs.
struct TBalancesFolder {
  TBalancesFolder() {
    // mkdtemp writes the unique name over the six X, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kelvo-balances-bench-XXXXXX";
    folder = mkdtemp(pattern);
    Prepare(products, folder, "Sinventario");
    products.NUXTORFieldDefs().Add("FI_CODIGO", nuxtor::ftString, 30, true);
    products.NUXTORFieldDefs().Add("FI_DESCRIPCION", nuxtor::ftString, 60, false);
    products.NUXTORFieldDefs().Add("FI_DEPOSITOS", nuxtor::ftBoolean, 0, false);
    products.IndexDefs().Add("", "FI_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    products.CreateTable();
    products.Open();
    Prepare(stock, folder, "SinvDep");
    stock.NUXTORFieldDefs().Add("FT_CODIGODEPOSITO", nuxtor::ftInteger, 0, true);
    stock.NUXTORFieldDefs().Add("FT_CODIGOPRODUCTO", nuxtor::ftString, 30, true);
    stock.NUXTORFieldDefs().Add("FT_EXISTENCIA", nuxtor::ftCurrency, 0, false);
    // The warehouse comes first in the key, so the values given to FindKey must be in the order
    // warehouse, product code.
    stock.IndexDefs().Add("FT_KEYLOAD", "FT_CODIGODEPOSITO;FT_CODIGOPRODUCTO", {});
    stock.CreateTable();
    stock.Open();
    for (int i = 0; i < kProducts; ++i) {
      // Starting at 100000 keeps each number at six digits (P100000 to P109999), so text order and
      // creation order agree.
      const std::string code = "P" + std::to_string(100000 + i);
      products.Append();
      products.FieldByName("FI_CODIGO")->SetAsString(code);
      products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto " + code);
      products.FieldByName("FI_DEPOSITOS")->SetAsBoolean(i % 10 != 0);
      products.Post();
      // Five warehouses per product, the benchmark's one among them for half.
      for (int w = 0; w < kStockRows / kProducts; ++w) {
        stock.Append();
        // Even products get warehouses 1 to 5, odd ones 4 to 8. Warehouse 3 therefore needs an
        // even number, and the flag above is off for numbers ending in 0, which leaves the endings
        // 2, 4, 6 and 8: 4,000 products to be listed.
        stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(i % 2 == 0 ? w + 1 : w + 4);
        stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
        stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Currency::FromInteger(w));
        stock.Post();
      }
    }
    Prepare(transactions, folder, "Stransbanco");
    auto& t = transactions.NUXTORFieldDefs();
    t.Add("FTB_BANCO", nuxtor::ftString, 40, true);
    t.Add("FTB_TIPO", nuxtor::ftSmallint, 0, true);
    t.Add("FTB_DOCUMENTO", nuxtor::ftString, 30, false);
    t.Add("FTB_STATUS", nuxtor::ftString, 1, false);
    t.Add("FTB_MONTO", nuxtor::ftCurrency, 0, false);
    t.Add("FTB_STATUSLIBERACION", nuxtor::ftBoolean, 0, false);
    t.Add("BASE_AUTOINCREMENT", nuxtor::ftAutoInc, 0, false);
    transactions.IndexDefs().Add("FTB_KEYORDEN", "FTB_BANCO;BASE_AUTOINCREMENT", {});
    transactions.CreateTable();
    transactions.Open();
    for (int i = 0; i < kTransactions; ++i) {
      transactions.Append();
      transactions.FieldByName("FTB_BANCO")->SetAsString(kAccount);
      // The divisors 4, 3 and 7 used in this loop share no factor, so types, statuses and release
      // flags meet in each combination over a cycle of 84 rows.
      transactions.FieldByName("FTB_TIPO")->SetAsInteger(i % 4);
      transactions.FieldByName("FTB_DOCUMENTO")->SetAsString(std::to_string(i));
      transactions.FieldByName("FTB_STATUS")->SetAsString(i % 3 == 0 ? "X" : "");
      // Amounts repeat after 977 rows and run from 0 to 976 × 125 = 122,000 scaled units, built
      // from integers with no rounding.
      transactions.FieldByName("FTB_MONTO")->SetAsCurrency(Currency::FromScaled(int64_t{i % 977} * 125));
      transactions.FieldByName("FTB_STATUSLIBERACION")->SetAsBoolean(i % 7 == 0);
      transactions.Post();
    }
    Prepare(accounts, folder, "STransCuentas");
    accounts.NUXTORFieldDefs().Add("FE_TIPOOPERACION", nuxtor::ftSmallint, 0, false);
    accounts.NUXTORFieldDefs().Add("FE_CODECUENTA", nuxtor::ftString, 30, false);
    accounts.NUXTORFieldDefs().Add("FE_VISIBLE", nuxtor::ftBoolean, 0, false);
    accounts.NUXTORFieldDefs().Add("FE_MONTO", nuxtor::ftCurrency, 0, false);
    accounts.IndexDefs().Add("FE_KEYDIFERIDO", "FE_TIPOOPERACION;FE_CODECUENTA;FE_VISIBLE", {});
    accounts.CreateTable();
    // No rows are added to this table; the model takes it as an argument, but the volume lies in
    // the transactions.
    accounts.Open();
    Prepare(fixed, folder, "SFixed");
    auto& f = fixed.NUXTORFieldDefs();
    f.Add("FX_TIPO", nuxtor::ftString, 1, true);
    f.Add("FX_CODIGO", nuxtor::ftString, 40, true);
    for (const char* name : {"FX_COSTOINICIALINV", "FX_SALDOADELANTOEXT", "FX_SALDOADELANTO", "FX_SALDOMONEDAEXT",
                             "FX_SALDO"})
      f.Add(name, nuxtor::ftCurrency, 0, false);
    fixed.IndexDefs().Add("", "FX_TIPO;FX_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    fixed.CreateTable();
    fixed.Open();
    // The single balances row, for the account the transactions carry. BM_Recalculate reports an
    // error if the model does not store its result.
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("6");
    fixed.FieldByName("FX_CODIGO")->SetAsString(kAccount);
    fixed.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(Currency::FromInteger(1000));
    fixed.Post();
  }
  ~TBalancesFolder() {
    // The members are destroyed only after this body, so the tables are closed by hand before
    // their files go. The error_code form of remove_all reports a file system failure without
    // throwing out of the destructor.
    for (nuxtor::TNUXTORTable* table : {&products, &stock, &transactions, &accounts, &fixed}) table->Close();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  std::string folder;
  nuxtor::TNUXTORTable products, stock, transactions, accounts, fixed;
};

// Built at the first call, which each benchmark makes before its loop, so the filling stays out of
// the measured time.
TBalancesFolder& Folder() {
  static TBalancesFolder folder;
  return folder;
}

// Means of the bare benchmarks, in processor seconds per iteration; while one is zero, its partner
// leaves the ratio out.
double bare_products_seconds = 0;
double bare_transactions_seconds = 0;

void BM_BareWarehouseFindKeys(benchmark::State& state) {
  TBalancesFolder& folder = Folder();
  folder.stock.SetIndexName("FT_KEYLOAD");
  double seconds = 0;
  int listed = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // Set back for each pass, so the counter gives the products of one walk, 4,000, and not their
    // sum over the iterations.
    listed = 0;
    for (folder.products.First(); !folder.products.Eof(); folder.products.Next()) {
      if (!folder.products.FieldByName("FI_DEPOSITOS")->AsBoolean()) continue;
      const std::string code = folder.products.FieldByName("FI_CODIGO")->AsString();
      listed += folder.stock.FindKey({nuxtor::Variant(kWarehouse), nuxtor::Variant(code)});
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  state.counters["listed"] = listed;
  bare_products_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_WarehouseProducts(benchmark::State& state) {
  TBalancesFolder& folder = Folder();
  double seconds = 0;
  int listed = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    TWarehouseProducts predicate(folder.stock, kWarehouse);
    // The lambda holds a reference to predicate, which lives for one iteration. The handler must
    // be taken off before the iteration ends, as is done below, or the table would keep a
    // reference to a dead object.
    folder.products.SetOnFilterRecord(
        [&](nuxtor::TDataSet& product, bool& accept) { accept = predicate.Accept(product); });
    folder.products.SetFiltered(true);
    listed = 0;
    // The filter is applied as First and Next move, so the loop meets accepted products only and
    // just counts them.
    for (folder.products.First(); !folder.products.Eof(); folder.products.Next()) ++listed;
    folder.products.SetFiltered(false);
    folder.products.SetOnFilterRecord(nullptr);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  state.counters["listed"] = listed;
  if (bare_products_seconds > 0)
    state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_products_seconds;
}

void BM_BareTransactionsWalk(benchmark::State& state) {
  nuxtor::TNUXTORTable& table = Folder().transactions;
  double seconds = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    table.SetIndexName("FTB_KEYORDEN");
    // Both ends give the account without the second key field, so the range takes in its 100,000
    // rows.
    table.SetRange({nuxtor::Variant(kAccount)}, {nuxtor::Variant(kAccount)});
    for (table.First(); !table.Eof(); table.Next()) {
      // Folding the fields into one sum, kept by DoNotOptimize after the loop, stops the reads
      // from being dropped as unused.
      sum += table.FieldByName("FTB_STATUS")->AsString().size() + table.FieldByName("FTB_TIPO")->AsInteger() +
             table.FieldByName("FTB_STATUSLIBERACION")->AsBoolean() +
             table.FieldByName("FTB_MONTO")->AsCurrency().Scaled() +
             table.FieldByName("FTB_DOCUMENTO")->AsString().size();
    }
    table.CancelRange();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(sum);
  bare_transactions_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_Recalculate(benchmark::State& state) {
  TBalancesFolder& folder = Folder();
  TBankBalances model(folder.transactions, folder.accounts, folder.fixed);
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    const TBankRecalc result = model.Recalculate(kAccount);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!result.Stored) state.SkipWithError("the balances row was not written");
  }
  if (bare_transactions_seconds > 0)
    state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_transactions_seconds;
}

// Each bare benchmark is registered before its partner, because they run in this order and the
// partner divides by the mean it leaves behind.
BENCHMARK(BM_BareWarehouseFindKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarehouseProducts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTransactionsWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recalculate)->Unit(benchmark::kMillisecond);

}  // namespace
