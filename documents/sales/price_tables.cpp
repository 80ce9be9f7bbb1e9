/*
 * Reads department discounts and lots from the inventory tables for the price engine and hands
 * cost, stock and imported-price requests to the stock look-up. Each read that moves a table here
 * first takes a TTableStateGuard on it, then clears the index name so that FindKey searches the
 * primary key. FindLote copies the record into a plain row, whose code, lot and random let
 * ReviewPrecioDolares find the same record again.
 */
#include "documents/sales/price_tables.h"

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "documents/framework/stock_lookup.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

void TPriceTables::GetCostosProducto(const std::string& code) { stock_.GetCostosProducto(code); }

Currency TPriceTables::FindExistencia(const std::string& code, int32_t warehouse) {
  Currency detailed;
  return stock_.FindExistencia(detailed, false, true, warehouse, code, "", 0);
}

std::optional<TDepartmentDiscounts> TPriceTables::FindDepartamento(const std::string& category) {
  TNUXTORTable& departments = modules_.InventarioFiles.FD_CATEGORIAS;
  TTableStateGuard guard(departments);
  if (departments.IndexName() != "") departments.SetIndexName("");
  if (!departments.FindKey({Variant(category)})) return std::nullopt;
  TDepartmentDiscounts found;
  found.IndexPorcent = departments.FieldByName("FD_INDEXPORCENT")->AsInteger();
  // Levels count from 1 but the array from 0: level 3 reads FD_PORCENTAJEDESCUENTO3 into
  // PorcentajeDescuento[2].
  for (int level = 1; level <= 6; ++level)
    found.PorcentajeDescuento[level - 1] =
        departments.FieldByName("FD_PORCENTAJEDESCUENTO" + std::to_string(level))->AsCurrency();
  return found;
}

// Moves the table without a guard of its own, so the caller must already hold one, as FindLote and
// ReviewPrecioDolares do.
bool TPriceTables::PositionLote(const std::string& code, const std::string& lot, const int32_t* random) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  if (lots.IndexName() != "") lots.SetIndexName("");
  // Two values match just the leading key fields, so lots that differ only in their random are not
  // told apart; the third value pins one record.
  if (random == nullptr) return lots.FindKey({Variant(code), Variant(lot)});
  return lots.FindKey({Variant(code), Variant(lot), Variant(*random)});
}

std::optional<TLotRow> TPriceTables::FindLote(const std::string& code, const std::string& lot) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TTableStateGuard guard(lots);
  if (!PositionLote(code, lot, nullptr)) return std::nullopt;
  TLotRow row;
  row.Codigo = lots.FieldByName("FL_CODIGO")->AsString();
  row.Lote = lots.FieldByName("FL_LOTE")->AsString();
  row.Random = lots.FieldByName("FL_RANDOM")->AsInteger();
  row.Visible = lots.FieldByName("FL_VISIBLE")->AsBoolean();
  row.Costo = lots.FieldByName("FL_COSTO")->AsCurrency();
  row.CostoImportado = lots.FieldByName("FL_COSTOIMPORTADO")->AsCurrency();
  row.PrecioSinImpuesto = lots.FieldByName("FL_PRECIOSINIMPUESTO")->AsCurrency();
  row.PrecioImportado = lots.FieldByName("FL_PRECIOIMPORTADO")->AsCurrency();
  row.MontoImpuesto1 = lots.FieldByName("FL_MONTOIMPUESTO1")->AsCurrency();
  row.MontoImpuesto2 = lots.FieldByName("FL_MONTOIMPUESTO2")->AsCurrency();
  return row;
}

bool TPriceTables::ReviewPrecioDolares(RegItemCombo& entry, const TLotRow& lot) {
  // The look-up reads the lot's row: put the table on it again, whatever
  // another reader did with it since FindLote.
  TTableStateGuard guard(modules_.InventarioFiles.FL_INVLOTES);
  // The lot may have gone since FindLote; then the entry is left as it was.
  if (!PositionLote(lot.Codigo, lot.Lote, &lot.Random)) return false;
  return stock_.ReviewPrecioDolares(entry);
}
