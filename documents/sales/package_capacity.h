// The rows of the package pick list: 1 to 250 packages and the quantity
// each number of packages holds, with the texts the list shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/money.h"

struct TNodoCapacity {
  int32_t Cantidad = 0;  // packages
  Currency Capacidad;    // Cantidad × the package's capacity
};

inline constexpr int kCapacityRows = 250;

std::vector<TNodoCapacity> LoadCapacidad(Currency capacidad);
std::string CantidadText(const TNodoCapacity& row);   // "%3.3d"
std::string CapacidadText(const TNodoCapacity& row);  // "%14.3f"

// What the sales line takes from the closed list: the number of packages
// (origin 0) or the quantity they hold (origin 1); 0 with no row selected.
Currency ChosenQuantity(const std::vector<TNodoCapacity>& rows, int selected, uint8_t origin);
