/*
 * Tells packages from detailed units in a line's cost and in the quantities already listed.
 * Completing a line records its unit mode and factor, and the counting functions read both back,
 * so the two modes are never added into one figure. The counts go over LinesOfCode, so they walk
 * the lines of one product and not the whole document.
 */
#include "documents/framework/detailed_units.h"

#include "core/even_rounding.h"
#include "documents/framework/document_lines.h"

Currency CostoDetallado(Currency cost, Currency capacity) {
  if (capacity <= Currency()) return Currency();
  // Formed as the other quotients of amounts: four decimals, ties to even.
  return MulDivEven(cost, Currency::FromInteger(1), capacity);
}

void CompletarLineaDetallada(RegItemsProducto& line, bool detailed, Currency capacity) {
  line.VentaDetallada = detailed;
  line.CantDescarga = Currency::FromInteger(1);
  line.Capacity = capacity;
}

void CompletarLineaDetallada(RegItemsProducto& line, bool detailed, Currency capacity, Currency& cost) {
  CompletarLineaDetallada(line, detailed, capacity);
  // A package line keeps `cost` as it came. A detailed one with cost 12 and capacity 8 puts 1.5 in
  // `cost` and in both cost fields of the line.
  if (!detailed) return;
  cost = CostoDetallado(cost, capacity);
  line.CostoPrecio = cost;
  line.CostoReal = cost;
}

Currency ConvertCantidad(const RegItemsProducto& line, bool detailed) {
  return line.VentaDetallada == detailed ? line.CantDescarga : Currency();
}

Currency InsideTheListDetallado(const TDocumentLines& lines, const std::string& code, int32_t detail,
                                int32_t warehouse, bool detailed) {
  Currency sum;
  for (const RegItemsProducto* line : lines.LinesOfCode(code)) {
    if (line->SameNodo || line->DepositoUpdateS != warehouse) continue;
    // A negative `detail` switches this test off.
    if (detail >= 0 && line->DetalleItem != detail) continue;
    sum += ConvertCantidad(*line, detailed) * line->Cantidad;
  }
  return sum;
}

TEnLista InsideTheListAmbas(const TDocumentLines& lines, const std::string& code, int32_t detail, int32_t warehouse) {
  TEnLista sum;
  for (const RegItemsProducto* line : lines.LinesOfCode(code)) {
    if (line->SameNodo || line->DepositoUpdateS != warehouse) continue;
    if (detail >= 0 && line->DetalleItem != detail) continue;
    (line->VentaDetallada ? sum.Unidades : sum.Paquetes) += line->CantDescarga * line->Cantidad;
  }
  return sum;
}
