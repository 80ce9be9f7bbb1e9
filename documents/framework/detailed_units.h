// Detailed units: a product sold or moved by the package (whole units) or
// by its contents (detailed units, FI_CAPACIDAD of them to a package). What
// the item windows decide about them without a display: the cost of a
// detailed line, the unit factor of a line in the unit mode asked for, and
// the quantity of a product already listed in one mode. The "Detallado"
// switch of TKelvoTrasladosForm and its leaves apply these.
#pragma once

#include <cstdint>
#include <string>

#include "core/document_records.h"
#include "core/money.h"

class TDocumentLines;

// "El producto no maneja unidades detalladas."
inline constexpr const char* kNoManejaDetallados = "El producto no maneja unidades detalladas.";

// A package's cost per detailed unit: cost ÷ capacity at four decimals;
// 0 for a capacity not above 0 (nothing to divide by).
Currency CostoDetallado(Currency cost, Currency capacity);

// Completes a line before it is accepted (OkEditandoPrecios of the windows
// without prices): its unit mode, a unit factor of 1, the product's
// capacity, and, for a detailed line, `cost` cut to one detailed unit.
// `cost` becomes the line's CostoPrecio and CostoReal.
void CompletarLineaDetallada(RegItemsProducto& line, bool detailed, Currency capacity, Currency& cost);
// The same without touching the cost: for a window whose cost field already
// shows the detailed unit's cost (the stock charge).
void CompletarLineaDetallada(RegItemsProducto& line, bool detailed, Currency capacity);

// The unit factor of `line` (CantDescarga) when it was entered in the mode
// `detailed`, else 0: a line counts only in its own mode.
Currency ConvertCantidad(const RegItemsProducto& line, bool detailed);

// The quantity of `code` already listed for `warehouse` in the mode
// `detailed`: Σ ConvertCantidad × Cantidad over the product's lines of that
// warehouse (and of lot or cell `detail` when it is 0 or more), the line
// being edited (SameNodo) left out.
Currency InsideTheListDetallado(const TDocumentLines& lines, const std::string& code, int32_t detail,
                                int32_t warehouse, bool detailed);

// Both counts of `code` in one walk (the detailed stock check needs both):
// whole packages and detailed units listed, with InsideTheListDetallado's
// filters.
struct TEnLista {
  Currency Paquetes, Unidades;
};
TEnLista InsideTheListAmbas(const TDocumentLines& lines, const std::string& code, int32_t detail, int32_t warehouse);
