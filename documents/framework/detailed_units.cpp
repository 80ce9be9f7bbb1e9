#include "documents/framework/detailed_units.h"

#include "documents/framework/document_lines.h"

bool DetalladoEstadoDejado(bool mouse_activo, bool down) { return mouse_activo ? !down : down; }

TDetalladoCambio DetalladoCambio(bool leaving_down, Currency capacity) {
  if (leaving_down) return TDetalladoCambio::Apagar;
  return capacity > kUno ? TDetalladoCambio::Encender : TDetalladoCambio::NoManeja;
}

Currency ConvertCantidad(const RegItemsProducto& line, bool detallado) {
  return line.VentaDetallada == detallado ? line.CantDescarga : Currency();
}

Currency InsideTheListDetallado(const TDocumentLines& lines, const std::string& code, int32_t detail,
                                int32_t warehouse, bool detallado) {
  Currency sum;
  // Only the lines of the code are walked: a long document costs no more.
  for (const RegItemsProducto* item : lines.LinesOfCode(code)) {
    if (item->DepositoUpdateS != warehouse) continue;
    if (detail >= 0 && item->DetalleItem != detail) continue;
    if (item->SameNodo) continue;
    sum += ConvertCantidad(*item, detallado) * item->Cantidad;
  }
  return sum;
}

TEnLista InsideTheListAmbas(const TDocumentLines& lines, const std::string& code, int32_t detail, int32_t warehouse) {
  TEnLista sum;
  for (const RegItemsProducto* item : lines.LinesOfCode(code)) {
    if (item->DepositoUpdateS != warehouse || item->SameNodo) continue;
    if (detail >= 0 && item->DetalleItem != detail) continue;
    (item->VentaDetallada ? sum.Unidades : sum.Paquetes) += item->CantDescarga * item->Cantidad;
  }
  return sum;
}

Currency CostoPorUnidad(Currency cost, Currency capacity) {
  return capacity == Currency() ? Currency() : (cost / capacity).RoundTo(4);
}

void CompletarLineaDetallada(RegItemsProducto& line, bool detallado, Currency capacity, bool divide_cost) {
  line.VentaDetallada = detallado;
  line.CantDescarga = kUno;
  line.Capacity = capacity.RoundTo(4);
  if (!detallado || !divide_cost) return;
  line.CostoPrecio = CostoPorUnidad(line.CostoPrecio, line.Capacity);
  line.CostoReal = line.CostoPrecio;
}
