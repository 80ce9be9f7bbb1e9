/*
 * Walks the warehouse table once in description order and collects the code and name of each one
 * the active user may see. Both tables belong to the shared data modules, so guards are set up
 * before their index or position changes.
 */
#include "documents/worksheets/worksheet_warehouses.h"

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

std::vector<TWorksheetWarehouse> WorksheetWarehouses(TKelvoDataModules& modules) {
  nuxtor::TNUXTORTable& warehouses = modules.InventarioFiles.FDP_DEPOSITO;
  nuxtor::TNUXTORTable& flags = modules.SistemaFiles.FUsersFlag;
  std::vector<TWorksheetWarehouse> list;
  TTableStateGuard guard(warehouses);
  warehouses.Refresh();
  warehouses.SetIndexName("FDP_KEYDESCRIPCION");
  for (warehouses.First(); !warehouses.Eof(); warehouses.Next()) {
    const std::string code = warehouses.FieldByName("FDP_CODIGO")->AsString();
    // With the flag table closed no restriction is looked up and every warehouse is listed.
    if (flags.Active()) {
      TTableStateGuard flag_guard(flags);
      flags.SetIndexName("");
      if (flags.FindKey({nuxtor::Variant(Settings().ActiveUser), nuxtor::Variant("2"), nuxtor::Variant(code)})) continue;
    }
    list.push_back({warehouses.FieldByName("FDP_CODIGO")->AsInteger(),
                    warehouses.FieldByName("FDP_DESCRIPCION")->AsString()});
  }
  return list;
}
