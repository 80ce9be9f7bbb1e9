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

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/serial_port.h"
#include "fiscal/station_record.h"
#include "tests/fiscal/printer_simulator.h"

namespace fiscal_test {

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

// A bare pseudo-terminal: the far end of a port's line.
class PtyPeer {
 public:
  PtyPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master_);
    ::unlockpt(master_);
    char name[256];
    ::ptsname_r(master_, name, sizeof name);
    slave_ = name;
  }
  ~PtyPeer() { ::close(master_); }
  const std::string& SlavePath() const { return slave_; }
  void Write(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  std::string Read(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      char buffer[512];
      ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  std::string slave_;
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
