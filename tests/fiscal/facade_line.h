// A printing facade whose printer is a simulator, shared by the facade's
// own tests and the receipt tests; amounts written as text.
#pragma once

#include <memory>

#include "fiscal/qz_printer_fiscal.h"
#include "tests/fiscal/fiscal_fixture.h"

namespace fiscal_test {

inline Currency Amount(const char* text) { return StrToCurr(text); }

// The facade of a station whose printer is a simulator; the facade's own
// port runs on the simulated clock.
template <class Simulator>
struct TFacadeLine {
  Simulator printer;
  std::unique_ptr<TSimulatedClock> clock;
  std::unique_ptr<TqzPrinterFiscal> facade;

  TFacadeLine() {
    SetComDevicePath(1, printer.SlavePath());
    facade = std::make_unique<TqzPrinterFiscal>([this](TSerialPort& port) -> TTickClock& {
      clock = std::make_unique<TSimulatedClock>(printer, port);
      return *clock;
    });
  }
  TPrinter_Fiscal& driver() { return *facade->LocalPrinter_Fiscal; }
  // Lets the printer read what was sent last without a wait after it.
  void Drain() {
    while (printer.Pump(*facade->LocalPort, clock->Ticks())) {
    }
  }
};

}  // namespace fiscal_test
