// Detailed units: a line whose quantity counts the units inside a package
// (VentaDetallada) rather than whole packages. What the windows with the
// "Detallado" switch share without a display: the switch's decision, the
// line's completion when it is accepted and the quantity of a product the
// document already holds, counted in packages or in units.
#pragma once

#include <cstdint>
#include <string>

#include "core/document_records.h"
#include "core/money.h"

class TDocumentLines;

// The state the switch leaves: with a mouse click the button has already
// toggled itself, so the state left is the opposite of the current one.
bool DetalladoEstadoDejado(bool mouse_activo, bool down);

// Switching on needs a product whose capacity is above 1.
enum class TDetalladoCambio { Encender, Apagar, NoManeja };
TDetalladoCambio DetalladoCambio(bool leaving_down, Currency capacity);
inline constexpr const char* kNoManejaDetallados = "El producto no maneja unidades detalladas.";

// ConvertCantidad: the line's CantDescarga when its VentaDetallada equals
// `detallado`, else 0.
Currency ConvertCantidad(const RegItemsProducto& line, bool detallado);

// InsideTheListDetallado: the quantity of `code` the document already holds
// for `warehouse` (and lot entry `detail` when it is 0 or more), counting
// only the lines entered in detailed units (`detallado`) or only those in
// packages; the line being edited (SameNodo) counts 0.
Currency InsideTheListDetallado(const TDocumentLines& lines, const std::string& code, int32_t detail,
                                int32_t warehouse, bool detallado);

// Both counts in one walk of the product's lines: packages and units.
struct TEnLista {
  Currency Paquetes, Unidades;
};
TEnLista InsideTheListAmbas(const TDocumentLines& lines, const std::string& code, int32_t detail, int32_t warehouse);

// Line completion when the entry row is accepted: VentaDetallada from the
// switch, CantDescarga 1, Capacity the product's (four decimals). With
// `divide_cost` a detailed line's cost is per unit: CostoPrecio / Capacity
// (0 for a capacity of 0), and CostoReal takes it.
void CompletarLineaDetallada(RegItemsProducto& line, bool detallado, Currency capacity, bool divide_cost);

// The cost of one unit of a package of `capacity` (0 for a capacity of 0).
Currency CostoPorUnidad(Currency cost, Currency capacity);
