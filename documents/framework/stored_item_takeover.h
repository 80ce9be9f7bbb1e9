// Taking over an item row of a stored document into a new line: the rules
// that need no window (quantity in the window's units, whether negative
// stock is allowed, the costs of the line) and the records the line brings
// with it (the parts of a composite, the cost detail, the import sheet).
//
// Invariants:
//  1. Every table these functions move (index, range, filter) is put back
//     as it was, on every path (TTableStateGuard).
//  2. Parts that are not in the products or have no "B" row in the running
//     totals are skipped without a message.
//  3. Amounts are Currency throughout; "cut" means truncated towards zero.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/document_kinds.h"
#include "core/document_records.h"
#include "core/import_sheet_record.h"
#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// The stored quantity in the window's units. Without `convert` as stored;
// with it: quantity x units per sale unit, divided by the capacity for a
// detailed row (0 when the capacity is 0), its integer part, and 0 becomes 1.
Currency RealCantidadOperacion(Currency quantity, bool convert, Currency units, bool detailed, Currency capacity);

// Whether the row may leave the stock below zero: `allow_negative`, except
// for a row of an open document (status 4): from an order (10) also when
// orders lower the available stock, from a delivery note (13) always, from a
// layaway (14) also when layaways lower it.
bool AllowTransaccionNegativa(bool allow_negative, int32_t status, int32_t source_kind, bool orders_lower,
                              bool layaways_lower);

// Whether the row comes from an invoice (11) that is reprinted or posted.
bool ReviewOrigen(int32_t source_kind, int32_t source_status, bool reimprimiendo);

// Transfers and discharges move goods at their cost: the line's price is
// its cost (not while reprinting).
void IgualarCostoOperacion(RegItemsProducto& line, TOpInventario kind, bool reimprimiendo);

// A line loaded from a purchase order: its price and cost from the product's
// cost record (average cost in transfers and discharges, current cost
// otherwise), in the transaction currency when the window loads in it.
struct TMonedaCarga {
  bool LoadingImportado = false;  // the window loads in the transaction currency
  int32_t MonedaOperacion = 0;
  Currency Factor;                // FactorMonedaCurso
  int AmountDecimals = 2;
};
void AjustarCostoOrdenCompra(RegItemsProducto& line, TOpInventario kind, const RegCostos& costs,
                             const TMonedaCarga& currency);

// `amount` ÷ `factor` cut to `decimals` (0 when the factor is 0).
Currency DividirCortado(Currency amount, Currency factor, int decimals);

// ---- Records of the line.

// The tables the part look-ups read; all open, all outliving the call.
struct TTablasPartes {
  nuxtor::TNUXTORTable& Composicion;  // Scompuesto
  nuxtor::TNUXTORTable& Productos;    // Sinventario
  nuxtor::TNUXTORTable& Fijos;        // SFixed (its "B" rows)
};

// The parts of the composite `code` from its current composition (visible
// rows), each at FC_CANTIDAD per unit of a line of `quantity` units.
void LoadPartesDelcompuesto(TTablasPartes tables, std::vector<TNodosCompuestos>& list, const std::string& code,
                            int32_t serial_key, Currency quantity, int32_t warehouse);
// The parts stored with a row (SDetallePartes on (autoincrement, serial
// key)), with their stored totals.
void LoadPartesDelcompuestoFromFile(TTablasPartes tables, nuxtor::TNUXTORTable& stored_parts,
                                    std::vector<TNodosCompuestos>& list, int32_t autoincrement, int32_t serial_key,
                                    int32_t warehouse);

// The cost record a row's cost-detail blob gives the line: the stored
// record goes to `costos_producto` whole; the new record takes the code and
// the named fields, the rest stays zero.
std::shared_ptr<RegCostos> InsertDetalleDeCostos(std::span<const uint8_t> blob, const std::string& code,
                                                 RegCostos& costos_producto);
// The import-sheet line of a row's blob (its first 544 bytes).
std::shared_ptr<RegPlanillaImportacion> InsertDetallePlanilla(std::span<const uint8_t> blob);
