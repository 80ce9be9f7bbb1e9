// The product screen's stock editor and deletion check on an installed demo
// company, each beside the bare table work it is made of:
//  - the stock lines of a size/colour product with 20 × 20 cells in 20
//    warehouses (8,000 lines, every one with its stock row) built by
//    ActiveBodegas, beside finding the same 8,000 SinvDep keys (counter
//    "ratio"; goal at most 2);
//  - OkAllowDelete of a product nothing uses, with 12 closed periods (39
//    document-item tables: 3 current, 36 closed), beside opening and
//    ranging the same 39 tables (counter "ratio"; goal at most 1.5).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/path_mapper.h"
#include "inventory/editors/stock_lines.h"
#include "masters/product_delete.h"

namespace {

constexpr int kWarehouses = 20;
constexpr int kAxis = 20;
constexpr const char* kMatrixCode = "TALLAS8000";
constexpr int kPeriods = 12;
// These three tables, in the current data and in each of the 12 periods, make the 3 * 13 = 39
// tables of the deletion benchmarks.
constexpr const char* kItemTables[] = {"SDetalleInv", "SDetalleVenta", "SDetalleCompra"};

// Y runs fastest, so cell (x, y) is at index (x - 1) * 20 + (y - 1): X2-Y3 is at 22. MatrixStock
// writes these titles as lots and MatrixSource hands out the same list, so both must come from
// here for the keys to match.
std::vector<std::string> CellTitles() {
  std::vector<std::string> titles;
  for (int x = 1; x <= kAxis; ++x)
    for (int y = 1; y <= kAxis; ++y) titles.push_back("X" + std::to_string(x) + "-Y" + std::to_string(y));
  return titles;
}

// The product's 8,000 stock rows, written once.
nuxtor::TNUXTORTable& MatrixStock() {
  // The library may call a benchmark function several times, and two benchmarks use these rows.
  // Without the flag the 8,000 rows would be appended again on each call.
  static bool filled = false;
  nuxtor::TNUXTORTable& stock = kelvo_bench::Company().modules->InventarioFiles.FT_INVDEPO;
  if (!filled) {
    filled = true;
    const std::vector<std::string> titles = CellTitles();
    for (int w = 1; w <= kWarehouses; ++w) {
      for (const std::string& cell : titles) {
        stock.Append();
        stock.FieldByName("FT_TIPO")->SetAsInteger(kStockRowType);
        stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(kMatrixCode);
        stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(w);
        stock.FieldByName("FT_LOTE")->SetAsString(cell);
        stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
        stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
        // Two units in each of the 20 * 400 rows give the total of 16,000 that BM_ActiveBodegas
        // checks; change both together.
        stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr("2"));
        stock.FieldByName("FT_PUESTO")->SetAsString("A-" + std::to_string(w));
        stock.Post();
      }
    }
  }
  return stock;
}

// Describes the same product, warehouses and cells that MatrixStock wrote, so every combination of
// warehouse and cell has a row to be found.
TStockSource MatrixSource() {
  TStockSource source;
  source.IncludeLote = 2;
  source.OkDepositos = true;
  source.Operation = 2;
  source.KeyProducto = kMatrixCode;
  source.NameProduct = "CAMISA";
  for (int w = 1; w <= kWarehouses; ++w) source.Warehouses.push_back({w, "Deposito " + std::to_string(w), true});
  source.EjeX = source.EjeY = kAxis;
  source.TallasX = CellTitles();
  source.CostoPromedio = Curr("3.5");
  return source;
}

// Set by BM_FindStockKeys and read by BM_ActiveBodegas, which leaves out the ratio while it is 0.
// If the library repeats the bare benchmark, the last run's figure stands.
double bare_keys_seconds = 0;

void BM_FindStockKeys(benchmark::State& state) {
  nuxtor::TNUXTORTable& stock = MatrixStock();
  const TStockSource source = MatrixSource();
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // Refresh and the choice of index are inside the timed part, so every iteration pays for them
    // along with the searches.
    stock.Refresh();
    stock.SetIndexName("");
    int found = 0;
    // The five key values follow the fields MatrixStock fills: type, product, warehouse, lot and a
    // lot number of 0. Each hit adds 1, and anything but 8,000 hits makes the comparison void.
    for (const TWarehouse& warehouse : source.Warehouses)
      for (const std::string& cell : source.TallasX)
        found += stock.FindKey({nuxtor::Variant(kStockRowType), nuxtor::Variant(source.KeyProducto),
                                nuxtor::Variant(warehouse.Codigo), nuxtor::Variant(cell), nuxtor::Variant(0)});
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (found != kWarehouses * kAxis * kAxis) state.SkipWithError("stock rows missing");
  }
  bare_keys_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_ActiveBodegas(benchmark::State& state) {
  nuxtor::TNUXTORTable& stock = MatrixStock();
  const TStockSource source = MatrixSource();
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // The object is built anew in each iteration, so its construction is timed. Its destruction is
    // not, because it lives until the end of the loop body, after the clock has been read.
    StockLines lines;
    lines.ActiveBodegas(false, source, &stock);
    seconds += kelvo_bench::ProcessSeconds() - start;
    // Checked after the clock stops. The line count alone would not show lines built without their
    // stock row; the total of 8,000 * 2 units does.
    if (lines.Lines().size() != static_cast<size_t>(kWarehouses * kAxis * kAxis) ||
        lines.TotExistencia() != Curr("16000"))
      state.SkipWithError("lines missing");
  }
  const double per_build = seconds / static_cast<double>(state.iterations());
  if (bare_keys_seconds > 0) state.counters["ratio"] = per_build / bare_keys_seconds;
}

// --- Deletion ---

// 12 closed periods, each with the three document-item tables, made once.
std::string History() {
  static bool made = false;
  const TKelvoSettings& s = Settings();
  const std::string root = s.DATABASEPATH + s.HISTORICOPATH;
  // copy_file throws when the target exists, so a second pass over the same folders would fail;
  // the flag keeps the copying to one per process.
  if (!made) {
    made = true;
    const std::string data = ResolvePath(s.DATABASEPATH + s.DATAPATH);
    for (int p = 0; p < kPeriods; ++p) {
      const std::string folder = ResolvePath(root + "PERIODO_" + std::to_string(2015 + p));
      std::filesystem::create_directories(folder);
      for (const auto& entry : std::filesystem::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        // The dot is part of the comparison, so SDetalleInv matches its own files of any extension
        // but not a table whose longer name starts the same way. The copies keep the extension:
        // SDetalleInv.x becomes HIST_SDetalleInv.x.
        for (const char* table : kItemTables)
          if (name.rfind(std::string(table) + ".", 0) == 0)
            std::filesystem::copy_file(entry.path(), folder + "/HIST_" + name);
      }
    }
  }
  // The root is returned as the settings spell it, not resolved, because ItemFolders builds on it
  // the folder names that Openfiles receives.
  return root;
}

// The item tables' folders and prefixes: the current data first.
std::vector<std::pair<std::string, std::string>> ItemFolders() {
  const TKelvoSettings& s = Settings();
  const std::string root = History();
  std::vector<std::pair<std::string, std::string>> folders{{s.DATABASEPATH + s.DATAPATH, ""}};
  for (int p = 0; p < kPeriods; ++p) folders.push_back({root + "PERIODO_" + std::to_string(2015 + p) + "\\", "HIST_"});
  return folders;
}

double bare_tables_seconds = 0;

void BM_OpenAndRangeItemTables(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const auto folders = ItemFolders();
  const std::string code = "NADIE";
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    int opened = 0;
    for (const auto& [folder, prefix] : folders) {
      for (const char* table : kItemTables) {
        // A fresh table object for each file, destroyed at the end of the inner loop body, so both
        // opening and letting go of the table fall within the timed part.
        nuxtor::TNUXTORTable view;
        m.SistemaFiles.Openfiles(view, prefix + table + Settings().EXTDATOS, folder, &m.SistemaFiles.qzDataBaseI,
                                 true);
        // The index is chosen before the range because the range applies to the active index; the
        // code is compared with that index's first field.
        view.SetIndexName("FDI_KEYREPMOV");
        view.SetRange({nuxtor::Variant(code)}, {nuxtor::Variant(code)});
        view.First();
        // Counts a table when it is open and its range is empty. One that failed to open, or that
        // holds a row for the code, leaves the count below 39 and the run is rejected.
        opened += view.Active() && view.Eof();
      }
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (opened != 3 * (kPeriods + 1)) state.SkipWithError("tables missing");
  }
  bare_tables_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_OkAllowDelete(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  // Called for its effect alone: it creates the closed periods, so this benchmark also works when
  // the bare one is filtered out.
  ItemFolders();
  TInventarioFiles& inv = m.InventarioFiles;
  const TKelvoSettings& s = Settings();
  // Opened before the clock starts, and declared before deletion, which is given their addresses,
  // so that they outlive it.
  nuxtor::TNUXTORTable agreements, charges;
  m.SistemaFiles.Openfiles(agreements, "Sconvenios" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                           &m.SistemaFiles.qzDataBaseI, true);
  m.SistemaFiles.Openfiles(charges, "Scargosfijos" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                           &m.SistemaFiles.qzDataBaseI, true);
  TProductDelete deletion(m.SistemaFiles, {&m.SistemaFiles.FX_FIXED, &inv.FL_INVLOTES, &inv.FII_OFERTAS,
                                           &inv.FS_SERIALES, &inv.FT_INVDEPO, &inv.FC_COMPUESTOS, &inv.FTP_PROVEEDOR,
                                           &agreements, &charges, &inv.FDB_CODEBAR});
  TProductKind product;
  // The same unused code as in the bare pass, so both sides meet empty ranges. A refusal would
  // mean a use was found, and the time would no longer be comparable.
  product.Code = "NADIE";
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    const bool allowed = deletion.OkAllowDelete(product);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!allowed) state.SkipWithError("refused");
  }
  const double per_check = seconds / static_cast<double>(state.iterations());
  if (bare_tables_seconds > 0) state.counters["ratio"] = per_check / bare_tables_seconds;
}

// Each bare benchmark is registered ahead of the one that divides by its time, since they run in
// this order.
BENCHMARK(BM_FindStockKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveBodegas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndRangeItemTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OkAllowDelete)->Unit(benchmark::kMillisecond);

}  // namespace
