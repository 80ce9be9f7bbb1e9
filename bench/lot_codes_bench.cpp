// The lot costs and associated codes models on an installed demo company,
// each beside the bare table work it is made of:
//  - Generar on a product of 20 × 20 matrix cells, every candidate looked
//    up on the code table, beside finding the same 400 codes on SCodeBar
//    (counter "ratio"; goal at most 3);
//  - LoadData of a product with 1,000 lots beside the cursor walking the
//    same range reading the same fields (counter "ratio"; goal at most 2).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "core/matrix_cells.h"
#include "inventory/editors/lot_costs.h"
#include "inventory/editors/unique_codes.h"

namespace {

// The matrix has kAxis × kAxis cells, so 20 gives 400 codes. Cell numbers are padded to three
// digits, so the value must stay at 31 or below (31 × 31 = 961), and the literal "400" checked in
// BM_Generar must change with it.
constexpr int kAxis = 20;
constexpr int kLots = 1000;
constexpr const char* kMatrixCode = "CAMISA400";
constexpr const char* kLotCode = "LOTES1000";

std::vector<std::string> Axis(const char* prefix) {
  std::vector<std::string> values;
  for (int n = 1; n <= kAxis; ++n) values.push_back(prefix + std::to_string(n));
  return values;
}

// The codes BM_Generar should arrive at, CAMISA400001 to CAMISA400400, built outside the timing so
// that the bare benchmark pays for the lookups alone.
std::vector<std::string> Candidates() {
  std::vector<std::string> codes;
  for (int n = 1; n <= kAxis * kAxis; ++n) {
    std::string number = std::to_string(n);
    // Cell 7 becomes "007" (3 - 1 = 2 zeros in front) and cell 400 stays as it is. The count is
    // unsigned, so a four-digit number would wrap to a huge count instead of adding nothing.
    number.insert(0, 3 - number.size(), '0');
    codes.push_back(kMatrixCode + number);
  }
  return codes;
}

// Mean processor seconds of one pass of BM_FindCodeKeys, read by BM_Generar. Zero means that the
// bare benchmark has not run, as when a filter leaves it out.
double bare_keys_seconds = 0;

void BM_FindCodeKeys(benchmark::State& state) {
  nuxtor::TNUXTORTable& codes = kelvo_bench::Company().modules->InventarioFiles.FDB_CODEBAR;
  const std::vector<std::string> candidates = Candidates();
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    codes.SetIndexName("");
    int found = 0;
    for (const std::string& code : candidates) found += codes.FindKey({nuxtor::Variant(code)});
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(found);
  }
  // The library picks the iteration count of each benchmark separately, so only means per
  // iteration can be divided by each other.
  bare_keys_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_Generar(benchmark::State& state) {
  nuxtor::TNUXTORTable& codes = kelvo_bench::Company().modules->InventarioFiles.FDB_CODEBAR;
  const std::vector<std::string> cells = MatrixCellTitles(Axis("T"), Axis("C"));
  double seconds = 0;
  for (auto _ : state) {
    UniqueCodesModel model;
    model.SourceCode = kMatrixCode;
    model.TipoInventario = 2;
    model.OwnerOf = [&](const std::string& code) { return UniqueCodesModel::OwnerIn(codes, code); };
    // Loading the 400 cells comes before the clock starts, so the ratio covers Generar alone; the
    // time the library itself reports includes the loading.
    model.Load({}, cells);
    const double start = kelvo_bench::ProcessSeconds();
    model.Generar();
    seconds += kelvo_bench::ProcessSeconds() - start;
    // Cells are numbered from 1, so the last line of a full run carries CAMISA400 followed by 400.
    if (model.Lines().back().CodeNodo != kMatrixCode + std::string("400")) state.SkipWithError("codes missing");
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  if (bare_keys_seconds > 0) state.counters["ratio"] = per_run / bare_keys_seconds;
}

// The product's 1,000 lot rows, written once.
nuxtor::TNUXTORTable& LotRows() {
  // The library may call a benchmark function several times while it settles the iteration count,
  // and two benchmarks share these rows. Without the flag each call would append 1,000 more and
  // the row checks would fail.
  static bool filled = false;
  nuxtor::TNUXTORTable& lots = kelvo_bench::Company().modules->InventarioFiles.FL_INVLOTES;
  if (!filled) {
    filled = true;
    for (int n = 1; n <= kLots; ++n) {
      lots.Append();
      lots.FieldByName("FL_CODIGO")->SetAsString(kLotCode);
      lots.FieldByName("FL_LOTE")->SetAsString("L" + std::to_string(n));
      lots.FieldByName("FL_RANDOM")->SetAsInteger(n);
      lots.FieldByName("FL_TIPO")->SetAsInteger(3);
      lots.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
      lots.FieldByName("FL_STATUS")->SetAsBoolean(true);
      lots.FieldByName("FL_COSTO")->SetAsCurrency(Curr("7"));
      // The prices agree with the 16 percent tax set in BM_LoadLots: 10 × 0.16 = 1.6, and 10 + 1.6
      // = 11.6.
      lots.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(Curr("10"));
      lots.FieldByName("FL_MONTOIMPUESTO1")->SetAsCurrency(Curr("1.6"));
      lots.FieldByName("FL_PRECIO")->SetAsCurrency(Curr("11.6"));
      lots.Post();
    }
  }
  return lots;
}

double bare_walk_seconds = 0;

void BM_WalkLotRows(benchmark::State& state) {
  nuxtor::TNUXTORTable& lots = LotRows();
  static const char* const kFields[] = {
      "FL_LOTE", "FL_RANDOM", "FL_COSTO", "FL_VENCIMIENTO", "FL_COSTOIMPORTADO", "FL_UTILIDADIMPORTADO",
      "FL_PORCENTUTILIDADIMP", "FL_PRECIOIMPORTADO", "FL_UTILIDAD", "FL_PORCENTUTILIDAD", "FL_PRECIOSINIMPUESTO",
      "FL_MONTOIMPUESTO1", "FL_MONTOIMPUESTO2", "FL_PRECIO", "FL_TIPOROUND", "FL_VISIBLE", "FL_STATUS", "FL_TIPO"};
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    lots.SetIndexName("");
    const nuxtor::TKeyValues key{nuxtor::Variant(kLotCode)};
    // The same key at both ends keeps only the rows of this product.
    lots.SetRange(key, key);
    int rows = 0;
    for (lots.First(); !lots.Eof(); lots.Next()) {
      for (const char* name : kFields) benchmark::DoNotOptimize(lots.FieldByName(name)->AsString());
      ++rows;
    }
    lots.CancelRange();
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (rows != kLots) state.SkipWithError("lot rows missing");
  }
  bare_walk_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_LoadLots(benchmark::State& state) {
  nuxtor::TNUXTORTable& lots = LotRows();
  nuxtor::TNUXTORTable& products = kelvo_bench::Company().modules->InventarioFiles.FI_INVENTARIOS;
  RegCostos record;
  record.MImpuesto1 = Curr("16");
  record.PorcentImp1 = true;
  record.VImpuesto1 = true;
  double seconds = 0;
  for (auto _ : state) {
    LotCostsModel model;
    const double start = kelvo_bench::ProcessSeconds();
    model.LoadData(record, products, lots, kLotCode, Currency());
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (model.Lots().size() != static_cast<size_t>(kLots)) state.SkipWithError("lots missing");
  }
  const double per_load = seconds / static_cast<double>(state.iterations());
  if (bare_walk_seconds > 0) state.counters["ratio"] = per_load / bare_walk_seconds;
}

// Registration order is run order: each bare benchmark must come before the one that divides by
// its mean, or the counter is left out.
BENCHMARK(BM_FindCodeKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkLotRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLots)->Unit(benchmark::kMillisecond);

}  // namespace
