/*
 * Builds the pick list and turns the chosen list index into a sales quantity; index i always
 * stands for i + 1 packages.
 */
#include "documents/sales/package_capacity.h"

#include "core/pascal_format.h"

std::vector<TNodoCapacity> LoadCapacidad(Currency capacidad) {
  std::vector<TNodoCapacity> rows;
  rows.reserve(kCapacityRows);
  for (int32_t n = 1; n <= kCapacityRows; ++n) rows.push_back({n, capacidad * n});
  return rows;
}

std::string CantidadText(const TNodoCapacity& row) { return Format("%3.3d", {row.Cantidad}); }

std::string CapacidadText(const TNodoCapacity& row) { return Format("%14.3f", {row.Capacidad}); }

// With a capacity of 12, index 2 is the row of 3 packages: origin 1 gives 36, any other origin 3.
Currency ChosenQuantity(const std::vector<TNodoCapacity>& rows, int selected, uint8_t origin) {
  if (selected < 0 || selected >= static_cast<int>(rows.size())) return Currency();
  const TNodoCapacity& row = rows[static_cast<size_t>(selected)];
  return origin == 1 ? row.Capacidad : Currency::FromInteger(row.Cantidad);
}
