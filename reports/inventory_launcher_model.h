// The inventory launcher without its window: per mode its menu entry, help
// context and the switches of its report filter; which option boxes and
// price boxes show; the interlocks between order, grouping, reference and
// the fiscal format.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/date_time.h"

struct TInventoryMode {
  const char* MenuItem;  // the entry of Informes → Inventario
  const char* Design;    // its design caption
  int HelpContext;
};
// Modes 0-9.
const TInventoryMode& InventoryMode(int mode);

// The report filter's ten switches for `mode` (entry 8 off first, then the
// mode's table).
std::array<bool, 10> InventoryFilterSwitches(int mode);

enum class TInvOption { Costos, Peso, Detallada, Referencia, ExDetallada, DetalleIva, CostoActual, Fiscal };

// What the option boxes depend on.
struct TInventoryOptionFacts {
  bool CostTool = true;  // the product browser's costs tool (Tag 9)
  bool PesoTitle = true, DetalladaTitle = true;  // FI_PESOPRODUCTO, FI_DESCRIPCIONDETALLADA titled
  bool ManageDetallado = false;
  bool TaxActive = false;
};
bool InventoryOptionShown(int mode, TInvOption option, const TInventoryOptionFacts& facts);

// The price boxes of mode 2: names of the six levels, the taxes' titles
// (empty: inactive), the working date, simulating the new currency, and
// whether the conversion file exists.
struct TPriceBox {
  int Number;  // CheckPrecio1..9
  std::string Caption;
};
std::vector<TPriceBox> InventoryPriceBoxes(const std::array<std::string, 6>& names, const std::string& tax1,
                                           const std::string& tax2, TDateTime working_date, bool simulating,
                                           bool conversion_file);
// Each box 95 % of the group's width with five boxes or fewer.
inline bool PriceBoxesWide(std::size_t shown) { return shown <= 5; }
