// Accepting one line into a transfer document as the item editor does it
// without its window: the line's key drawn free of the document's lines and
// nodes, the line built (BuildLine), the quantity of the product already in
// the list for the warehouse (the stock check), the line placed before the
// entry row, and the document's cost and item count. Into a 1,000-line
// document ("BM_AcceptLine/1000") beside a 10-line one
// ("BM_AcceptLine/10"); the counter "ratio" of the large one is its
// processor time over the small one's, measured in the same run.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/bench_database.h"
#include "documents/framework/document_lines.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/line_builder.h"

namespace {

double small_seconds = 0;

// A document of `count` lines of the demo products.
TDocumentLines Document(int count) {
  TDocumentLines lines;
  for (int i = 0; i < count; ++i) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = line->RealCode = "P000" + std::to_string(1 + i % 5);
    line->Cantidad = Currency::FromInteger(1 + i % 7);
    line->CostoReal = Currency::Parse("1.2");
    line->DepositoUpdateS = 1;
    line->RandomPosTran = 1000 + i;
    lines.AddLine(line->Code.str(), line);
  }
  return lines;
}

void BM_AcceptLine(benchmark::State& state) {
  TDocumentLines lines = Document(static_cast<int>(state.range(0)));
  TProductoLinea product;
  product.Codigo = "P0001";
  product.Depositos = true;
  product.Moneda = 1;
  TEntradaLinea entry;
  entry.Code = "P0001";
  entry.Descripcion = "Harina de maíz 1 kg";
  entry.Cantidad = Currency::FromInteger(3);
  entry.CostoPromedio = Currency::Parse("1.2");
  entry.MtoImpuesto1Prd = Currency::FromInteger(16);
  entry.MtoImpuesto1Porcent = entry.Impuesto1Activo = true;
  entry.DepOrigen = 1;
  entry.DepDestino = 2;
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> keys(0, 2147483646);
  auto draw = [&] { return keys(random); };
  auto taken = [&lines](int32_t key) {
    for (const TDocumentEntry& e : lines.Entries)
      if (e.Item && e.Item->RandomPosTran == key) return true;
    return false;
  };
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    const int32_t key = NuevaClaveLinea(draw, taken);
    Currency in_list = lines.InsideTheList("P0001", -1, 1, false);
    benchmark::DoNotOptimize(in_list);
    auto line = std::make_shared<RegItemsProducto>(
        BuildLine(product, entry, nullptr, [](Currency cost) { return cost; }, key));
    lines.Entries.insert(lines.Entries.end() - 1, TDocumentEntry{line->DetalleDescr.str(), line});
    const TCostoStatus status = CostoStatus(lines.Entries, 2);
    benchmark::DoNotOptimize(status.Costo);
    seconds += kelvo_bench::ProcessSeconds() - start;
    lines.Entries.erase(lines.Entries.end() - 2);  // the document as it was, for the next pass
  }
  const double per_pass = seconds / static_cast<double>(state.iterations());
  if (state.range(0) == 10) small_seconds = per_pass;
  if (state.range(0) != 10 && small_seconds > 0) state.counters["ratio"] = per_pass / small_seconds;
}
BENCHMARK(BM_AcceptLine)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
