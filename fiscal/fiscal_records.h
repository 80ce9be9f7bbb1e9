// The entry of the value-added-tax reduction scale that the fiscal drivers
// read to pick a printer's tax index.
#pragma once

#include <string>

#include "core/money.h"

struct TNodoReduccionIVA {
  Currency MontoDcto;  // reduction in percentage points
  // Printer tax indexes per family: sale index and return index joined by '/'.
  std::string IndexFactory;
  std::string IndexBematech;
  std::string IndexVMax;
  std::string IndexEpsonNew;
};
