/*
 * Forwards each cheque step to the fiscal driver and reads the outcome straight from the driver's
 * OkConnected, keeping no copy. Without a driver the steps do nothing, the flag reads false and
 * setting it has no effect.
 */
#include "documents/payments/cheque_slip_printer.h"

#include "fiscal/printer_fiscal.h"
#include "fiscal/qz_printer_fiscal.h"

namespace {

class TFiscalChequePrinter : public TChequeSlipPrinter {
 public:
  explicit TFiscalChequePrinter(TPrinter_Fiscal* driver) : driver_(driver) {}
  void InicializarSlip() override {
    if (driver_ != nullptr) driver_->InicializarSlip();
  }
  void ImprimirCheque(Currency monto) override {
    if (driver_ != nullptr) driver_->ImprimirCheque(monto);
  }
  void CancelarSlip() override {
    if (driver_ != nullptr) driver_->CancelarSlip();
  }
  bool OkConnected() const override { return driver_ != nullptr && driver_->OkConnected; }
  void SetOkConnected(bool ok) override {
    if (driver_ != nullptr) driver_->OkConnected = ok;
  }

 private:
  TPrinter_Fiscal* driver_;
};

}  // namespace

std::unique_ptr<TChequeSlipPrinter> FiscalChequePrinter(TPrinter_Fiscal* driver) {
  return std::make_unique<TFiscalChequePrinter>(driver);
}

// The pointer is borrowed from the facade, which keeps ownership, so it must not be deleted.
TPrinter_Fiscal* StationFiscalDriver() {
  return qzPrinterFiscal != nullptr ? qzPrinterFiscal->LocalPrinter_Fiscal.get() : nullptr;
}
