// The running totals of a sale of 1,000 lines (TSalesRunningTotals), beside
// a bare loop adding the same lines' amounts and taxes ("SalesBareSums");
// and the price options of a six-level product (GetThePricesNormal on the
// demo company), beside the bare key searches and the cost-record read the
// engine needs ("PriceBareReads"). The counter "ratio" is the processor time
// of each over its comparison's, measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/cost_record.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/framework/stock_lookup.h"
#include "documents/sales/price_engine.h"
#include "documents/sales/price_tables.h"
#include "documents/sales/sales_running_totals.h"

namespace {

// Measures two calculations, each beside a cheaper comparison that runs first. The comparison
// leaves its seconds per pass in a namespace variable, and the later benchmark divides its own by
// it to give the ratio. That makes the registration order matter: when a filter leaves the
// comparison out, the variable stays 0 and no ratio is reported. The totals pair walks the same
// generated sale lines, while the prices pair reads product P0001 of the demo company under the
// same settings.
constexpr int kLines = 1000;

TDocumentEntries SaleLines() {
  // Global settings, put in place before the loop below calls TruncDecimalAllow; both totals
  // benchmarks come through here and so run under the same ones.
  Settings().DecimalAllowMto = 2;
  Settings().FactorAplicar = 0;
  TDocumentEntries entries;
  for (int i = 0; i < kLines; ++i) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Cantidad = Currency::FromInteger(1 + i % 7);
    line->PrecioConDescuento = Currency::FromScaled(125000 + i * 37);
    line->IVA1 = Currency::FromInteger(16);
    line->IVA1PORCENT = true;
    line->MontoImpuesto1 = TruncDecimalAllow(true, line->PrecioConDescuento * Curr("0.16"), 0, true);
    line->CantDescarga = Currency::FromInteger(1);
    line->PesoUnitario = Curr("1.2");
    entries.push_back({"", line});
  }
  // An entry without an item closes the list, making 1,001 entries; code that walks them must test
  // Item for null, as the bare loop does.
  entries.push_back({});
  return entries;
}

double bare_seconds = 0;  // the comparison: one pass of the bare loop

void BM_SalesBareSums(benchmark::State& state) {
  const TDocumentEntries entries = SaleLines();
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    Currency amount, tax1, tax2, items;
    for (const TDocumentEntry& entry : entries) {
      const RegItemsProducto* line = entry.Item.get();
      if (line == nullptr) continue;
      items += line->Cantidad;
      amount += TruncDecimalAllow(true, line->PrecioConDescuento * line->Cantidad, 0, true);
      tax1 += line->MontoImpuesto1 * line->Cantidad;
      tax2 += line->MontoImpuesto2 * line->Cantidad;
    }
    benchmark::DoNotOptimize(amount);
    benchmark::DoNotOptimize(tax1);
    benchmark::DoNotOptimize(tax2);
    benchmark::DoNotOptimize(items);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  // Kept per pass because the library picks the iteration count of each benchmark separately;
  // totals of different counts could not be divided. When the function is called again with more
  // iterations, the last call's value stands.
  bare_seconds = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SalesBareSums)->Unit(benchmark::kMicrosecond);

void BM_SalesRunningTotals(benchmark::State& state) {
  const TDocumentEntries entries = SaleLines();
  TSalesTotalsSwitches switches;
  TTransaccionData window;
  // Both `window` and `totals` live across the iterations, so each pass after the first starts
  // from the state the one before left.
  TSalesRunningTotals totals;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    totals.UpdateStatusCosto(entries, switches, window);
    benchmark::DoNotOptimize(window.CostoOperacion);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  const double per_pass = seconds / static_cast<double>(state.iterations());
  if (bare_seconds > 0) state.counters["ratio"] = per_pass / bare_seconds;
}
BENCHMARK(BM_SalesRunningTotals)->Unit(benchmark::kMicrosecond);

// ---- Prices of one product.

using nuxtor::Variant;

// Fixed answers for the lookup's questions: nothing held in other operations, no imported sale,
// the price handed back unchanged and no earlier line. The price benchmark thus needs no sale
// window.
class TLocalSaleHooks : public IStockLookupHooks {
 public:
  Currency ExistenciaEnOtrasOperaciones() override { return {}; }
  bool LaVentaEsImportada() override { return false; }
  Currency ReturnPrecioImportado(int32_t, Currency price, Currency) override { return price; }
  void DisplayCodeForma(int) override {}
  const RegItemsProducto* LineaAnteriorSeleccionada() override { return nullptr; }
};

double bare_reads_seconds = 0;  // the comparison: one product's reads

// Called by both price benchmarks, so that the reads and the engine work under the same global
// settings.
void PriceSettings() {
  Settings().DecimalAllowMto = 2;
  Settings().Impuesto1 = true;
  Settings().FactorAplicar = 0;
}

void BM_PriceBareReads(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  PriceSettings();
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& departments = m.InventarioFiles.FD_CATEGORIAS;
  nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // FindKey moves the table to the record that the FieldByName calls after it read, so each
    // search has to come before its own reads.
    if (!fixed.FindKey({Variant("B"), Variant("P0001")})) state.SkipWithError("no cost record");
    // The cost image is decoded anew in every pass, so the comparison includes the decoding as
    // well as the search.
    RegCostos costos = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(costos);
    benchmark::DoNotOptimize(costos.Precios[1].SinImpuesto);
    if (!departments.FindKey({Variant("GEN")})) state.SkipWithError("no department");
    benchmark::DoNotOptimize(departments.FieldByName("FD_INDEXPORCENT")->AsInteger());
    if (!stock.FindKey({Variant(4), Variant("P0001"), Variant(1), Variant(""), Variant(0)}))
      state.SkipWithError("no stock row");
    benchmark::DoNotOptimize(stock.FieldByName("FT_EXISTENCIA")->AsCurrency());
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_reads_seconds = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PriceBareReads)->Unit(benchmark::kMicrosecond);

void BM_GetThePricesNormal(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  PriceSettings();
  TTransaccionData window;
  window.FromCodeSelected = true;
  window.ShowExistencia = true;
  window.DepParticularOrigen = 1;
  TLocalSaleHooks hooks;
  // Each object here is built from the ones above it, so the declaration order also makes the
  // engine go first on destruction.
  TStockLookup stock(m, window, hooks);
  TPriceTables tables(m, stock);
  TPriceContext context(window);
  TNoPriceSources sources;
  TPriceEngine engine(context, tables, sources);
  // Six level names, set before InitPrices runs; the check after the loop expects one option for
  // each.
  context.PreciosInv = {"Detal", "Mayor", "Distribuidor", "Oferta", "Especial", "Gobierno"};
  context.ModifyPrecio = true;
  engine.InitPrices();
  context.MasterPrices.ItemIndex = 1;
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  if (!products.FindKey({Variant("P0001")})) state.SkipWithError("no product");
  // Found and read once outside the timed loop. The row keeps a pointer to this local, which must
  // outlive every call that uses the row.
  const TPriceProduct product = ReadPriceProduct(products, "FI_CODIGO");
  TPriceEntryRow row;
  row.CodeText = product.Codigo;
  row.CodeProduct = &product;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    engine.GetThePricesNormal(row);
    benchmark::DoNotOptimize(engine.EditTotal);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  // Checked after the last pass, so it also catches a list that grows from pass to pass: two
  // passes that only appended would leave 12 options.
  if (engine.DetallePrecios.size() != 6) state.SkipWithError("six options expected");
  const double per_run = seconds / static_cast<double>(state.iterations());
  if (bare_reads_seconds > 0) state.counters["ratio"] = per_run / bare_reads_seconds;
}
BENCHMARK(BM_GetThePricesNormal)->Unit(benchmark::kMicrosecond);

}  // namespace
