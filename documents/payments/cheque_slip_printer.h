// TChequeSlipPrinter: the document station of the fiscal printer as the
// cheque printing window uses it: three steps whose outcome is left in
// OkConnected. FiscalChequePrinter adapts the station's fiscal driver; with
// no driver every step fails, so the user is told the cheque cannot print.
#pragma once

#include <memory>

#include "core/money.h"

class TPrinter_Fiscal;

class TChequeSlipPrinter {
 public:
  virtual ~TChequeSlipPrinter() = default;
  virtual void InicializarSlip() = 0;
  virtual void ImprimirCheque(Currency monto) = 0;
  virtual void CancelarSlip() = 0;
  virtual bool OkConnected() const = 0;
  virtual void SetOkConnected(bool ok) = 0;
};

// Over `driver` (which must outlive the adapter), or over nothing when null.
std::unique_ptr<TChequeSlipPrinter> FiscalChequePrinter(TPrinter_Fiscal* driver);
// The driver the station's fiscal printer facade holds, or null.
TPrinter_Fiscal* StationFiscalDriver();
