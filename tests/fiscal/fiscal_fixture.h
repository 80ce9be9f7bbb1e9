// Shared set-up of the fiscal tests: every global the drivers read starts
// from its default, and a printer line joins a simulated printer, the real
// termios port on its pseudo-terminal, the simulated clock and a driver.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/serial_port.h"
#include "fiscal/station_record.h"
#include "tests/fiscal/printer_simulator.h"
#include "tests/support/pty_peer.h"

namespace fiscal_test {

// A command's fields as a simulator recorded them.
using Fields = std::vector<std::string>;

class FiscalTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }

  static void ResetAll() {
    RegEstacion = RegNodoEstacion();
    ResetSettings();
    ResetEnvironment();
    ResetFormatSettings();
    ResetPathMapper();
    SetMessageDlgHandler({});
  }
};

// A driver talking to a simulated printer on COM1 (PortFiscal 0).
// REQUIRES: RegEstacion.ModeloImpresoraFiscal set before construction.
template <class Simulator>
struct TPrinterLine {
  Simulator printer;
  TSerialPort port;
  TSimulatedClock clock{printer, port};
  std::unique_ptr<TPrinter_Fiscal> driver;

  TPrinterLine() {
    SetComDevicePath(RegEstacion.PortFiscal + 1, printer.SlavePath());
    driver = std::make_unique<TPrinter_Fiscal>(clock);
    driver->Puerto = &port;
    driver->InitPuerto();
  }
  ~TPrinterLine() { driver.reset(); }
};

}  // namespace fiscal_test
