// Accepting one line into a transfer in detailed units as the transfer
// window does it without its window: the line's key drawn free of the
// document's lines, the line built and completed in detailed units, the
// packages and units of the product already in the document for the
// warehouse, the stock check in units, the line placed before the entry
// row and the document's cost and item count. Line 2,000
// ("BM_AcceptDetailedLine/2000") beside line 50 ("BM_AcceptDetailedLine/50");
// the counter "ratio" of the long document is its processor time over the
// short one's, measured in the same run.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/bench_database.h"
#include "documents/framework/detailed_units.h"
#include "documents/framework/document_lines.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/line_builder.h"
#include "documents/inventory/detailed_stock.h"

namespace {

double short_seconds = 0;

// A transfer of `count` lines of five products, every other line in units.
TDocumentLines Document(int count) {
  TDocumentLines lines;
  for (int i = 0; i < count; ++i) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = line->RealCode = "P000" + std::to_string(1 + i % 5);
    line->Cantidad = Currency::FromInteger(1 + i % 7);
    line->CantDescarga = kUno;
    line->VentaDetallada = i % 2 == 0;
    line->CostoReal = Currency::Parse("0.25");
    line->DepositoUpdateS = 1;
    line->RandomPosTran = 1000 + i;
    lines.AddLine(line->Code.str(), line);
  }
  return lines;
}

void BM_AcceptDetailedLine(benchmark::State& state) {
  TDocumentLines lines = Document(static_cast<int>(state.range(0)) - 1);
  TProductoLinea product;
  product.Codigo = "P0003";
  product.Depositos = true;
  product.Moneda = 1;
  TEntradaLinea entry;
  entry.Code = "P0003";
  entry.Descripcion = "Aceite vegetal caja de 12";
  entry.Cantidad = Currency::FromInteger(3);
  entry.CostoPromedio = Currency::Parse("3");
  entry.DepOrigen = 1;
  entry.DepDestino = 2;
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> keys(0, 2147483646);
  auto draw = [&] { return keys(random); };
  auto taken = [&lines](int32_t key) { return lines.HoldsKey(key); };
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    TDetalladoStockInput in;
    in.Capacity = Currency::FromInteger(12);
    in.Existencia = Currency::FromInteger(100000);
    in.ExistenciaDetallada = Currency::FromInteger(5);
    const TEnLista en_lista = InsideTheListAmbas(lines, "P0003", -1, 1);
    in.Paquetes = en_lista.Paquetes;
    in.Unidades = en_lista.Unidades;
    in.Detallado = true;
    in.Cantidad = entry.Cantidad;
    benchmark::DoNotOptimize(CheckDetallado(in).Pasa);
    const int32_t key = NuevaClaveLinea(draw, taken);
    auto line = std::make_shared<RegItemsProducto>(
        BuildLine(product, entry, nullptr, [](Currency cost) { return cost; }, key));
    Currency cost = line->CostoPrecio;
    CompletarLineaDetallada(*line, true, in.Capacity, cost);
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
BENCHMARK(BM_AcceptDetailedLine)->Arg(50)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
