// Filling the lot picker of a product with 1,000 lots (TStockLookup's
// loading form: the filtered range of its lots, the stock of each lot found
// by key, the entry built), beside a bare walk of the same range with one
// FindKey per lot on the same tables ("BareRangeWalk"). The counter "ratio"
// of the filling is its processor time over the bare walk's, measured in
// the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "documents/framework/stock_lookup.h"

namespace {

constexpr int kLotes = 1000;
const char* const kCodigo = "LOTES1000";

struct TBenchHooks : IStockLookupHooks {
  Currency ExistenciaEnOtrasOperaciones() override { return Currency(); }
  bool LaVentaEsImportada() override { return false; }
  Currency ReturnPrecioImportado(int32_t, Currency price, Currency) override { return price; }
  void DisplayCodeForma(int) override {}
  const RegItemsProducto* LineaAnteriorSeleccionada() override { return nullptr; }
};

// The company with the product's lots and their stock rows, made once.
TKelvoDataModules& LotCompany() {
  static bool filled = false;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  if (!filled) {
    filled = true;
    nuxtor::TNUXTORTable& lots = m.InventarioFiles.FL_INVLOTES;
    nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
    for (int i = 1; i <= kLotes; ++i) {
      const std::string lot = "L" + std::to_string(10000 + i);
      lots.Append();
      lots.FieldByName("FL_TIPO")->SetAsInteger(3);
      lots.FieldByName("FL_CODIGO")->SetAsString(kCodigo);
      lots.FieldByName("FL_LOTE")->SetAsString(lot);
      lots.FieldByName("FL_RANDOM")->SetAsInteger(i);
      lots.FieldByName("FL_STATUS")->SetAsBoolean(true);
      lots.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
      lots.FieldByName("FL_COSTO")->SetAsCurrency(Curr("2.5"));
      lots.Post();
      stock.Append();
      stock.FieldByName("FT_TIPO")->SetAsInteger(4);
      stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(kCodigo);
      stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(1);
      stock.FieldByName("FT_LOTE")->SetAsString(lot);
      stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(i);
      stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
      stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr("3"));
      stock.Post();
    }
  }
  return m;
}

double bare_seconds = 0;  // the comparison, per iteration

void BM_BareRangeWalk(benchmark::State& state) {
  TKelvoDataModules& m = LotCompany();
  nuxtor::TNUXTORTable& lots = m.InventarioFiles.FL_INVLOTES;
  nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    std::vector<RegItemCombo> entries;
    lots.SetIndexName("FL_KEYLOAD");
    lots.SetRange({nuxtor::Variant(3), nuxtor::Variant(kCodigo)}, {nuxtor::Variant(3), nuxtor::Variant(kCodigo)});
    stock.SetIndexName("");
    for (lots.First(); !lots.Eof(); lots.Next()) {
      RegItemCombo node;
      node.NLote = lots.FieldByName("FL_LOTE")->AsString();
      node.NRandomLote = lots.FieldByName("FL_RANDOM")->AsInteger();
      if (stock.FindKey({nuxtor::Variant(4), nuxtor::Variant(kCodigo), nuxtor::Variant(1), nuxtor::Variant(node.NLote),
                         nuxtor::Variant(node.NRandomLote)}))
        node.Existencia = stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
      node.Costo = lots.FieldByName("FL_COSTO")->AsCurrency();
      entries.push_back(node);
    }
    lots.CancelRange();
    lots.SetIndexName("");
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (entries.size() != static_cast<std::size_t>(kLotes)) state.SkipWithError("lots missing");
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_FillLotPicker(benchmark::State& state) {
  TKelvoDataModules& m = LotCompany();
  TTransaccionData data;
  data.SourceOperacion = _Ventas;
  TBenchHooks hooks;
  TStockLookup lookup(m, data, hooks);
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    TItemPicker picker;
    lookup.AddLotes(1, picker, "GEN", kCodigo, "Producto por lotes", false, 1);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (picker.Count() != kLotes) state.SkipWithError("lots missing");
  }
  const double per_fill = seconds / static_cast<double>(state.iterations());
  if (bare_seconds > 0) state.counters["ratio"] = per_fill / bare_seconds;
}

BENCHMARK(BM_BareRangeWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLotPicker)->Unit(benchmark::kMillisecond);

}  // namespace
