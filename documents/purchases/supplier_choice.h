// The supplier a supplier document is made out to: the four values the
// window keeps of the chosen Sproveedor row, taken the same way whether the
// supplier was picked in the look-up, in the browser, created from the
// window or came with a loaded document.
#pragma once

#include <cstdint>
#include <string>

#include "core/money.h"

namespace nuxtor {
class TDataSet;
}

struct TSupplierChoice {
  std::string KeyProveedor;       // FP_CODIGO
  int32_t NDiasVctoProv = 0;      // FP_DIASCREDITO: credit days
  Currency PorcentRetencionIVA;   // FP_RETENCIONIVA: value-added-tax withholding, percent
  std::string NCodigoPersona;     // FP_TIPORETENCION: withholding type
};

// The values of the current row of `supplier` (a table over Sproveedor).
// REQUIRES: the table is open on a row.
TSupplierChoice SupplierFromRow(nuxtor::TDataSet& supplier);
