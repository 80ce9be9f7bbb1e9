// The parts of a 1,000-part composite loaded into the related-items list
// (CompositeParts::LoadData: the ranged component rows, each part's product
// and cost row looked up, its cost record decoded, the line built), beside
// the bare cursor work it is made of: walking the same component rows and
// finding the same keys in Sinventario and SFixed with the cost record
// decoded (counter "ratio"; goal at most 2).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_company.h"
#include "core/cost_record.h"
#include "inventory/pricing/composite_parts.h"

namespace {

// Times the same composite load by two roads over one seeded set of tables in the shared benchmark
// company. Fill writes the products, cost rows and component rows on the first call, and both
// benchmarks call it before their timed loops. The bare benchmark walks the component rows with
// plain cursor calls and leaves its mean seconds in bare_seconds; the load benchmark divides its
// own mean by that, so the bare one has to run first. Both compare their sums with a total fixed
// by the seeded costs and quantities.
constexpr int kParts = 1000;
constexpr const char* kComposite = "KBENCH";

// Adding 100000 keeps the numeric part at six digits, from PB100000 to PB100999, so codes sort as
// text in the order of i.
std::string PartCode(int i) { return "PB" + std::to_string(100000 + i); }

// The composite's 1,000 parts, each a product with a cost row; written once.
void Fill() {
  // Both benchmarks use the same company tables, so a second call has to leave them alone:
  // appending again would repeat the same product codes.
  static bool filled = false;
  if (filled) return;
  filled = true;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& parts = m.InventarioFiles.FC_COMPUESTOS;
  RegCostos record{};
  record.CostoPromedioBs = Curr("12.3456");
  // Differs from the average cost on purpose of the check: a total taken from this field would be
  // 1000 * 2 * 13 = 26000, not the expected 24691.2.
  record.CostoActualBs = Curr("13");
  const auto image = FixedCostosImage(record);
  for (int i = 0; i < kParts; ++i) {
    const std::string code = PartCode(i);
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(code);
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Parte " + code);
    products.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
    products.Post();
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("B");
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    fixed.Post();
    parts.Append();
    parts.FieldByName("FC_CODIGOC")->SetAsString(kComposite);
    parts.FieldByName("FC_CODIGOP")->SetAsString(code);
    parts.FieldByName("FC_CANTIDAD")->SetAsCurrency(Curr("2"));
    parts.FieldByName("FC_LASTCOSTO")->SetAsCurrency(Curr("12.3456"));
    parts.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
    parts.FieldByName("FC_NOL")->SetAsInteger(i);
    parts.FieldByName("FC_TIPO")->SetAsInteger(1);
    parts.Post();
  }
}

// Mean seconds of one bare walk; it stays 0 when that benchmark has not run, and then no ratio is
// reported.
double bare_seconds = 0;

void BM_BareCompositeKeys(benchmark::State& state) {
  Fill();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& parts = m.InventarioFiles.FC_COMPUESTOS;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // The range applies to the active index, so the index is chosen first. Equal first and last
    // values keep just this composite's rows.
    parts.SetIndexName("FI_KEYPARTE");
    parts.SetRange({nuxtor::Variant(kComposite)}, {nuxtor::Variant(kComposite)});
    // The empty name selects the primary index, which the FindKey calls below search by code, and
    // by "B" plus code.
    products.SetIndexName("");
    fixed.SetIndexName("");
    int found = 0;
    Currency total;
    for (parts.First(); !parts.Eof(); parts.Next()) {
      const std::string code = parts.FieldByName("FC_CODIGOP")->AsString();
      if (!products.FindKey({nuxtor::Variant(code)})) continue;
      benchmark::DoNotOptimize(products.FieldByName("FI_DESCRIPCION")->AsString());
      if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) continue;
      RegCostos costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
      ReadFixedCostos(costs);
      // Each part adds 12.3456 * 2 = 24.6912, so 1,000 parts give 24691.2.
      total += costs.CostoPromedioBs * parts.FieldByName("FC_CANTIDAD")->AsCurrency();
      ++found;
    }
    parts.CancelRange();
    seconds += kelvo_bench::ProcessSeconds() - start;
    // A part without its product or cost row is skipped above, so it shows here as a short count.
    // The test stands after the clock is read and costs the measurement nothing.
    if (found != kParts || total != Curr("24691.2")) state.SkipWithError("parts missing");
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_CompositeLoadData(benchmark::State& state) {
  Fill();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // The list and the loader are built anew for each load inside the timed span; their
    // destruction falls after the clock has been read.
    RelatedItemsList list;
    list.TipoOperacion = 1;
    CompositeParts parts(list, {&m.InventarioFiles.FI_INVENTARIOS, &m.SistemaFiles.FX_FIXED,
                                &m.InventarioFiles.FD_CATEGORIAS});
    parts.SourceKey = kComposite;
    const CompositeParts::TLoadSums sums = parts.LoadData(m.InventarioFiles.FC_COMPUESTOS, false);
    seconds += kelvo_bench::ProcessSeconds() - start;
    // The seeded FC_LASTCOSTO equals the average cost in the cost record, 12.3456, and the run
    // requires Variaron() to be false for it.
    if (list.Count() != kParts || sums.Actual != Curr("24691.2") || sums.Variaron())
      state.SkipWithError("parts missing");
  }
  const double per_load = seconds / static_cast<double>(state.iterations());
  if (bare_seconds > 0) state.counters["ratio"] = per_load / bare_seconds;
}

BENCHMARK(BM_BareCompositeKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeLoadData)->Unit(benchmark::kMillisecond);

}  // namespace
