// The stock step of a posting (TStockPoster does the work) and the cost and
// composite steps it calls, which stay unavailable until they land.
#include "core/document_kinds.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/stock_poster.h"

TStockPoster& PostingRun::StockPoster() {
  if (!stock_poster_) stock_poster_ = std::make_unique<TStockPoster>(*this, modules_);
  return *stock_poster_;
}

void PostingRun::GoUpdateInventario(int32_t line) {
  if (UpdateInv || UpdateDepositos) StockPoster().GoUpdateInventario(line);
}

namespace {
const char* PasoCompuesto(int32_t kind) {
  return kind == _Presupuestos || kind == _Pedidos || kind == _Apartados ? "GenerarDescargoPartes" : "GenerarCargo";
}
}  // namespace

void PostingRun::GenerarDocumentosCompuestos(int32_t, Currency) { PasoNoDisponible(PasoCompuesto(TipoOperacion)); }

// A line needs a cost pass or a composite document only through the product
// step (UpdateInv), and only as its kind says.
void PostingRun::CheckPasosDisponibles() {
  if (ActivarPreliminar != 0 || !UpdateInv) return;
  const int32_t kind = TipoOperacion;
  for (const TDocumentEntry& entry : ListUpdate) {
    const RegItemsProducto* line = entry.Item.get();
    if (line == nullptr || line->DetalleDescr.str().starts_with("?")) continue;
    if (line->TipoProducto == 2 && kind >= _Presupuestos && kind <= _Apartados && line->Cantidad != Currency())
      PasoNoDisponible(PasoCompuesto(kind));
  }
}
