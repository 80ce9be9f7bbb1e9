// The warehouses a worksheet offers its user: every warehouse in
// description order, less those the user-flag table restricts for the
// active user (kind '2').
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TKelvoDataModules;

struct TWorksheetWarehouse {
  int32_t Codigo = 0;
  std::string Descripcion;
};

// REQUIRES: the inventory and system areas are open.
std::vector<TWorksheetWarehouse> WorksheetWarehouses(TKelvoDataModules& modules);
