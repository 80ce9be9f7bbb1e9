/*
 * Holds the launcher's per-mode rules as plain functions of their arguments, so they can be used
 * without a window. The mode number picks the menu entry, the filter switches and the option
 * boxes, with facts about titles, tools and taxes narrowing the boxes further. The price boxes
 * depend on names, taxes and the working date instead of the mode.
 */
#include "reports/inventory_launcher_model.h"

const TInventoryMode& InventoryMode(int mode) {
  static const TInventoryMode modes[] = {
      {"RepInventario_0", "&Reporte General", 14500},
      {"RepInventario_1", "&Inventario fisico", 15000},
      {"RepInventario_2", "&Lista de Precios", 15750},
      {"RepInventario_3", "&Ofertas y Presentaciones", 16000},
      {"RepInventario_4", "R&eposición de Inventario", 15500},
      {"RepInventario_5", "&Movimiento de Unidades", 14750},
      {"RepInventario_6", "&Rentabilidad de Productos", 16250},
      {"RepInventario_7", "O&peraciones de Inventario", 14280},
      {"RepInventario_8", "Productos sin movimiento", 16500},
      {"RepInventario_9", "Etiquetas de &Inventario", 0},
  };
  // A mode outside 0 to 9 gets the entry of mode 0, so the index stays inside the table.
  return modes[mode >= 0 && mode <= 9 ? mode : 0];
}

std::array<bool, 10> InventoryFilterSwitches(int mode) {
  // All switches start off and the mode turns on those it lists; mode 1, for example, lists
  // everything except entry 8.
  std::array<bool, 10> on{};
  const auto set = [&on](std::initializer_list<int> entries) {
    for (const int e : entries) on[static_cast<std::size_t>(e)] = true;
  };
  switch (mode) {
    case 0: set({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}); break;
    case 1: set({0, 1, 2, 3, 4, 5, 6, 7, 9}); break;
    case 2: set({0, 1, 5, 6, 7, 9}); break;
    case 3: set({0}); break;
    case 4:
    case 5:
    case 8: set({0, 1, 9}); break;
    case 6: set({0}); break;
    case 7: set({0, 1, 2, 4, 9}); break;
    default: set({0}); break;
  }
  return on;
}

bool InventoryOptionShown(int mode, TInvOption option, const TInventoryOptionFacts& f) {
  switch (option) {
    // Mode 5 shows the costs box even without the costs tool; modes 0, 2 and 4 need the tool.
    case TInvOption::Costos: return mode == 5 || ((mode == 0 || mode == 2 || mode == 4) && f.CostTool);
    case TInvOption::Peso: return mode == 4 || mode == 5 || (mode == 0 && f.PesoTitle);
    case TInvOption::Detallada:
      return f.DetalladaTitle && (mode == 0 || mode == 1 || mode == 2 || mode == 4 || mode == 6 || mode == 7 || mode == 8);
    case TInvOption::Referencia: return mode != 3 && mode != 9;
    case TInvOption::ExDetallada: return mode == 0 && f.ManageDetallado;
    case TInvOption::DetalleIva: return mode == 0 && f.TaxActive;
    case TInvOption::CostoActual: return mode == 0 && f.CostTool;
    case TInvOption::Fiscal: return mode == 5;
  }
  return false;
}

std::vector<TPriceBox> InventoryPriceBoxes(const std::array<std::string, 6>& names, const std::string& tax1,
                                           const std::string& tax2, TDateTime working_date, bool simulating,
                                           bool conversion_file) {
  std::vector<TPriceBox> boxes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].find_first_not_of(' ') == std::string::npos) continue;
    // The number follows the price level, not the position on screen: with only levels 1 and 3
    // named, the boxes are 1 and 3. Blank names are skipped.
    boxes.push_back({static_cast<int>(i) + 1, names[i]});
  }
  if (!tax1.empty()) boxes.push_back({7, tax1 + " Incluido"});
  if (!tax2.empty()) boxes.push_back({8, tax2 + " Incluido"});
  // The comparison is strict: 31 December 2007 still gets box 9, 1 January 2008 does not.
  if (working_date < EncodeDate(2008, 1, 1) && !simulating && !conversion_file) boxes.push_back({9, "Incluir Bs.F."});
  return boxes;
}
