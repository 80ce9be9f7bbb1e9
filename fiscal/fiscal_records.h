// The entry of the value-added-tax reduction scale that the fiscal drivers
// read to pick a printer's tax index. Named apart from the company tables'
// own entry (core/data/sistema_files.h): two classes of one name in one
// program would share their inline members.
#pragma once

#include <string>

#include "core/money.h"

struct TNodoReduccionFiscal {
  Currency MontoDcto;  // reduction in percentage points
  // Printer tax indexes per family: sale index and return index joined by '/'.
  std::string IndexFactory;
  std::string IndexBematech;
  std::string IndexVMax;
  std::string IndexEpsonNew;
};
