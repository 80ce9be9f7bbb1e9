#include "documents/sales/price_tables.h"

#include "core/data/data_modules.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

std::optional<TDepartmentDiscounts> TPriceTables::FindDepartamento(const std::string& category) {
  TNUXTORTable& departments = modules_.InventarioFiles.FD_CATEGORIAS;
  posting::TIndexRestore restore(departments);
  departments.SetIndexName("");
  if (!departments.FindKey({Variant(category)})) return std::nullopt;
  TDepartmentDiscounts found;
  found.IndexPorcent = departments.FieldByName("FD_INDEXPORCENT")->AsInteger();
  for (int level = 1; level <= 6; ++level)
    found.PorcentajeDescuento[level - 1] =
        departments.FieldByName("FD_PORCENTAJEDESCUENTO" + std::to_string(level))->AsCurrency();
  return found;
}

std::optional<TLotRow> TPriceTables::FindLote(const std::string& code, const std::string& lot) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  posting::TIndexRestore restore(lots);
  lots.SetIndexName("");
  if (!lots.FindKey({Variant(code), Variant(lot)})) return std::nullopt;
  TLotRow row;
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
