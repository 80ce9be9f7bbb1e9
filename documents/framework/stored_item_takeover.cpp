/*
 * Turns a stored item row, or the composition of a composite, into what a new line needs:
 * quantity, price and cost, parts and the records decoded from its blobs. The small rules work on
 * their arguments alone and need no call order. The two part loaders share one path: they walk a
 * range of part rows, let ParteConocida fill in the product data of a part, set the quantities
 * themselves and append to the caller's list, which they do not clear first.
 */
#include "documents/framework/stored_item_takeover.h"

#include <algorithm>

#include "core/data/table_state_guard.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

Currency AmountOf(TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsCurrency(); }

// The part `part` as a node of a line, when it is in the products and has
// its "B" row; the quantities are the caller's.
bool ParteConocida(TTablasPartes tables, const std::string& part, TNodosCompuestos& node) {
  TTableStateGuard products(tables.Productos);
  tables.Productos.SetIndexName("");
  if (!tables.Productos.FindKey({Variant(part)})) return false;
  TTableStateGuard fixed(tables.Fijos);
  tables.Fijos.SetIndexName("");
  if (!tables.Fijos.FindKey({Variant("B"), Variant(part)})) return false;
  // The node is written only after both rows are found, so a false answer leaves it as the caller
  // made it.
  RegCostos costs = CostosFromImage(tables.Fijos.FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(costs);
  node.SubProducto = part;
  node.PCostoPromedioBs = costs.CostoPromedioBs;
  node.PUsaDecimal = tables.Productos.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  node.PUsaSeriales = tables.Productos.FieldByName("FI_SERIALES")->AsBoolean();
  node.PClasificacion = tables.Productos.FieldByName("FI_CLASIFICACION")->AsInteger();
  node.PDescripcion = tables.Productos.FieldByName("FI_DESCRIPCION")->AsString();
  return true;
}

}  // namespace

Currency RealCantidadOperacion(Currency quantity, bool convert, Currency units, bool detailed, Currency capacity) {
  if (!convert) return quantity;
  Currency result = quantity * units;
  // A detailed row of 3 in units of 12 with a capacity of 24 gives 36 / 24 = 1.5, cut to 1; 1 in
  // units of 6 gives 0.25, cut to 0 and answered as 1. The test keeps a capacity of 0 out of the
  // division, and that case ends as 1 too.
  if (detailed) result = capacity == Currency() ? Currency() : Currency::MulDiv(result, Currency::FromInteger(1), capacity);
  result = result.TruncTo(0);
  return result == Currency() ? Currency::FromInteger(1) : result;
}

bool AllowTransaccionNegativa(bool allow_negative, int32_t status, int32_t source_kind, bool orders_lower,
                              bool layaways_lower) {
  if (status != 4) return allow_negative;
  switch (source_kind) {
    case _Pedidos: return allow_negative || orders_lower;
    case _NEntregaClientes: return true;
    case _Apartados: return allow_negative || layaways_lower;
    default: return allow_negative;
  }
}

bool ReviewOrigen(int32_t source_kind, int32_t source_status, bool reimprimiendo) {
  return source_kind == _Ventas && (reimprimiendo || source_status == 1);
}

void IgualarCostoOperacion(RegItemsProducto& line, TOpInventario kind, bool reimprimiendo) {
  if (!reimprimiendo && (kind == _Traslados || kind == _Descargos)) line.CostoPrecio = line.CostoReal;
}

Currency DividirCortado(Currency amount, Currency factor, int decimals) {
  if (factor == Currency()) return Currency();
  decimals = std::clamp(decimals, 0, Currency::kDecimals);
  __int128 unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  // Both amounts carry the same scale, so it cancels out: 10 / 3 at 2 decimals gives 1000 / 3 =
  // 333, and kScale / unit turns that into 3.33. The product is formed in 128 bits because amount
  // times unit can exceed 64.
  const __int128 quotient = static_cast<__int128>(amount.Scaled()) * unit / factor.Scaled();  // towards zero
  return Currency::FromScaled(static_cast<int64_t>(quotient * (Currency::kScale / unit)));
}

void AjustarCostoOrdenCompra(RegItemsProducto& line, TOpInventario kind, const RegCostos& costs,
                             const TMonedaCarga& currency) {
  const Currency cost = kind == _Traslados || kind == _Descargos ? costs.CostoPromedioBs : costs.CostoActualBs;
  // A product cost already in the operation's currency is used as it is, whatever the kind.
  // Otherwise the local cost is converted: 100 at a factor of 36.5 with 2 decimals is 2.7397, cut
  // to 2.73.
  if (!currency.LoadingImportado)
    line.CostoPrecio = cost;
  else if (currency.MonedaOperacion == line.MonedaOriginalProd)
    line.CostoPrecio = costs.CostoActualEx;
  else
    line.CostoPrecio = DividirCortado(cost, currency.Factor, currency.AmountDecimals);
  line.CostoReal = line.CostoPrecio;
}

void LoadPartesDelcompuesto(TTablasPartes tables, std::vector<TNodosCompuestos>& list, const std::string& code,
                            int32_t serial_key, Currency quantity, int32_t warehouse) {
  TNUXTORTable& parts = tables.Composicion;
  parts.Refresh();
  TTableStateGuard guard(parts);
  parts.SetIndexName("FI_KEYPARTE");
  parts.SetRange({Variant(code)}, {Variant(code)});
  for (parts.First(); !parts.Eof(); parts.Next()) {
    if (!parts.FieldByName("FC_VISIBLE")->AsBoolean()) continue;
    TNodosCompuestos node;
    if (!ParteConocida(tables, parts.FieldByName("FC_CODIGOP")->AsString(), node)) continue;
    node.ProductoOrigen = code;
    node.RandomTrans = serial_key;
    node.PCantidad = AmountOf(parts, "FC_CANTIDAD");
    // A part used 2 times per unit gives 10 for a line of 5; PCantidad keeps the 2.
    node.ParteXcantidad = node.PCantidad * quantity;
    node.DepOrigenComp = warehouse;
    list.push_back(std::move(node));
  }
}

void LoadPartesDelcompuestoFromFile(TTablasPartes tables, TNUXTORTable& stored_parts,
                                    std::vector<TNodosCompuestos>& list, int32_t autoincrement, int32_t serial_key,
                                    int32_t warehouse) {
  stored_parts.Refresh();
  TTableStateGuard guard(stored_parts);
  stored_parts.SetIndexName("");
  stored_parts.SetRange({Variant(autoincrement), Variant(serial_key)}, {Variant(autoincrement), Variant(serial_key)});
  for (stored_parts.First(); !stored_parts.Eof(); stored_parts.Next()) {
    TNodosCompuestos node;
    if (!ParteConocida(tables, stored_parts.FieldByName("FDC_CODEPARTE")->AsString(), node)) continue;
    node.ProductoOrigen = stored_parts.FieldByName("FDC_CODEPRODUCTO")->AsString();
    node.RandomTrans = serial_key;
    // The total is read as stored and not worked out from the quantity per unit, so a later change
    // of the composition does not alter an old line.
    node.ParteXcantidad = AmountOf(stored_parts, "FDC_CANTIDAD");
    node.PCantidad = AmountOf(stored_parts, "FDC_CANTIDADPRODUCTO");
    node.DepOrigenComp = warehouse;
    list.push_back(std::move(node));
  }
}

std::shared_ptr<RegCostos> InsertDetalleDeCostos(std::span<const uint8_t> blob, const std::string& code,
                                                 RegCostos& costos_producto) {
  costos_producto = CostosFromImage(blob);
  auto record = std::make_shared<RegCostos>(CamposDeLinea(costos_producto));
  record->CodeCompra = code.substr(0, 50);
  return record;
}

std::shared_ptr<RegPlanillaImportacion> InsertDetallePlanilla(std::span<const uint8_t> blob) {
  // The count is capped at the blob's size because subspan past the end is undefined; a shorter
  // blob is passed on at its own length.
  return std::make_shared<RegPlanillaImportacion>(
      PlanillaFromImage(blob.subspan(0, std::min(blob.size(), kRegPlanillaImportacionSize))));
}
