// Accepting one line into a serial and stock adjustment as its window does
// it without the window: the product's own lines looked up for a repeat
// (EsNuevoItem), the stock on record read (ObtenerExistencia), the line's
// key drawn free of the document's lines, the line built and placed before
// the entry row, and the document's cost and item count. Line 2,000
// ("BM_AcceptAdjustmentLine/2000") beside line 50
// ("BM_AcceptAdjustmentLine/50"); the counter "ratio" of the long document
// is its processor time over the short one's, in the same run (goal 1.5).
#include <benchmark/benchmark.h>

#include <random>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "documents/framework/document_lines.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/line_builder.h"
#include "documents/worksheets/ajuste_seriales_rules.h"

namespace {

double short_seconds = 0;

// An adjustment of `count` lines, each of a product of its own.
TDocumentLines Document(int count) {
  TDocumentLines lines;
  for (int i = 0; i < count; ++i) {
    auto line = std::make_shared<RegItemsProducto>();
    std::string code(1, 'B');
    code += std::to_string(100000 + i);
    line->Code = line->RealCode = code;
    line->Cantidad = Currency::FromInteger(1 + i % 7);
    line->CantDescarga = kUno;
    line->CostoPrecio = Currency::FromInteger(5);
    line->DepositoUpdateS = 1;
    line->RandomPosTran = 1000 + i;
    lines.AddLine(line->Code.str(), line);
  }
  return lines;
}

void BM_AcceptAdjustmentLine(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
  TDocumentLines lines = Document(static_cast<int>(state.range(0)) - 1);
  TProductoLinea product;
  product.Codigo = "P0003";
  product.Depositos = true;
  product.Moneda = 1;
  TEntradaLinea entry;
  entry.Code = "P0003";
  entry.Descripcion = "Aceite vegetal 1 l";
  entry.Cantidad = Currency::FromInteger(3);
  entry.DepOrigen = 1;
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> keys(0, 2147483646);
  auto draw = [&] { return keys(random); };
  auto taken = [&lines](int32_t key) { return lines.HoldsKey(key); };
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    if (!EsNuevoItem(lines.LinesOfCode("P0003"), "P0003", "")) {
      state.SkipWithError("a repeat found");
      break;
    }
    const Currency on_record = ObtenerExistencia(stock, 0, "P0003", 1, "");
    const int32_t key = NuevaClaveLinea(draw, taken);
    auto line = std::make_shared<RegItemsProducto>(
        BuildLine(product, entry, nullptr, [](Currency cost) { return cost; }, key));
    line->CostoPrecio = on_record;
    lines.AddLine(line->DetalleDescr.str(), line);
    const TCostoStatus status = CostoStatus(lines.Costo(), lines.Cantidad(), 2);
    benchmark::DoNotOptimize(status.Costo);
    seconds += kelvo_bench::ProcessSeconds() - start;
    lines.RemoveLine(lines.Count() - 2);  // the document as it was, for the next pass
  }
  const double per_pass = seconds / static_cast<double>(state.iterations());
  if (state.range(0) == 50) short_seconds = per_pass;
  if (state.range(0) != 50 && short_seconds > 0) state.counters["ratio"] = per_pass / short_seconds;
}
BENCHMARK(BM_AcceptAdjustmentLine)->Arg(50)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
