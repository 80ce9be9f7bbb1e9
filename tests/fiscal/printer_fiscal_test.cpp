// The driver object: creation, port set-up, pauses and the debug log.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/fiscal/fiscal_fixture.h"
#include "tests/support/temp_dir.h"

namespace fiscal_test {
namespace {

// Time that moves one tick per wait, for code that only pauses.
class TCountingClock : public TTickClock {
 public:
  std::int64_t ticks = 0;
  std::int64_t Ticks() override { return ticks; }
  void WaitForInput(TSerialPort&) override { ++ticks; }
  void Pause() override { ++ticks; }
};

using PrinterFiscalTest = FiscalTest;

TEST_F(PrinterFiscalTest, InitPuertoSetsTheLineOfEachModel) {
  for (const TModeloFiscal& model : ModelosFiscales()) {
    RegEstacion.ModeloImpresoraFiscal = static_cast<std::uint8_t>(model.Modelo);
    RegEstacion.PortFiscal = 3;
    // Declared before the driver that holds its address, so the port outlives it.
    TSerialPort port;
    TPrinter_Fiscal driver;
    driver.Puerto = &port;
    driver.InitPuerto();
    // Spelled out here instead of taken from the table, so a wrong table entry fails the parity
    // check even when driver and table agree.
    bool even = model.Modelo == 4 || model.Modelo == 5 || model.Modelo == 11 || model.Modelo == 12;
    EXPECT_EQ(port.Parity(), even ? TParity::pEven : TParity::pNone) << model.Modelo;
    EXPECT_EQ(model.Paridad, port.Parity());
    // The setting counts ports from zero: 3 selects COM 4, and 0 further down selects COM 1.
    EXPECT_EQ(port.ComNumber(), 4);
    EXPECT_EQ(port.Baud(), 9600);
    EXPECT_EQ(port.DataBits(), 8);
    EXPECT_EQ(port.StopBits(), 1);
    EXPECT_EQ(port.InSize(), 8192);
    EXPECT_EQ(port.OutSize(), 8192);
    EXPECT_FALSE(port.IsOpen());  // opened on first use
    EXPECT_EQ(driver.Secuencia, model.Modelo == 13 ? 128 : 31);
    EXPECT_EQ(driver.NoError, 0);
  }
  RegEstacion.PortFiscal = 0;
  TSerialPort port;
  TPrinter_Fiscal driver;
  driver.Puerto = &port;
  driver.InitPuerto();
  EXPECT_EQ(port.ComNumber(), 1);
}

TEST_F(PrinterFiscalTest, ModelsDispatchToTheirFamilies) {
  EXPECT_EQ(FamiliaDeModelo(0), TFamiliaFiscal::Clasica);  // no branch of its own
  for (int model : {1, 2, 7, 8, 10}) EXPECT_EQ(FamiliaDeModelo(model), TFamiliaFiscal::Clasica);
  EXPECT_EQ(FamiliaDeModelo(3), TFamiliaFiscal::Bematech);
  EXPECT_EQ(FamiliaDeModelo(6), TFamiliaFiscal::Bematech);
  EXPECT_EQ(FamiliaDeModelo(4), TFamiliaFiscal::BMC);
  for (int model : {5, 11, 12}) EXPECT_EQ(FamiliaDeModelo(model), TFamiliaFiscal::Factory);
  EXPECT_EQ(FamiliaDeModelo(9), TFamiliaFiscal::VMax);
  EXPECT_EQ(FamiliaDeModelo(13), TFamiliaFiscal::EpsonNueva);
  // A number outside the known models falls back to the classic family, like 0.
  EXPECT_EQ(FamiliaDeModelo(40), TFamiliaFiscal::Clasica);
}

TEST_F(PrinterFiscalTest, ADelayWaitsItsTicksAndFlushesOnlyWhenItWaits) {
  PtyPeer peer;
  SetComDevicePath(1, peer.SlavePath());
  TSerialPort port;
  TCountingClock clock;
  TPrinter_Fiscal driver(clock);
  driver.Puerto = &port;
  driver.InitPuerto();
  // The bytes must already be waiting, or the checks that they are kept would say nothing about
  // the flush.
  peer.Write("xyz");
  while (port.InBuffUsed() < 3) ASSERT_TRUE(port.WaitForInput(5000));

  clock.ticks = 0;
  // Zero and a negative time return at once, without waiting and without the flush that the first
  // argument asks for.
  driver.BMC_DelayOperacion(true, 0);
  driver.BMC_DelayOperacion(true, -1);
  EXPECT_EQ(clock.ticks, 0);
  EXPECT_EQ(port.InBuffUsed(), 3);
  driver.BMC_DelayOperacion(false, 5);
  EXPECT_EQ(clock.ticks, 5);
  EXPECT_EQ(port.InBuffUsed(), 3);
  // The 5 ticks of the call before plus 2 make 7, and this time the waiting bytes are discarded.
  driver.BMC_DelayOperacion(true, 2);
  EXPECT_EQ(clock.ticks, 7);
  EXPECT_EQ(port.InBuffUsed(), 0);
}

TEST_F(PrinterFiscalTest, TheDebugLogIsWrittenOnlyForAConfiguredModelInDebug) {
  kelvo_test::TempDir dir;
  PathMapper().SetBaseDirectory(dir.path());
  ASSERT_EQ(::mkdir(dir.File("VUZAZU").c_str(), 0755), 0);
  std::string log = dir.File("VUZAZU/SDebug.CFG");
  TPrinter_Fiscal driver;

  RegEstacion.ModeloImpresoraFiscal = 0;
  RegEstacion.DebugPrinterFiscal = true;
  // Two calls that must leave no file: debug on with model 0, then model 1 with debug off.
  driver.WriteFileLogCaja("a");
  RegEstacion.ModeloImpresoraFiscal = 1;
  RegEstacion.DebugPrinterFiscal = false;
  driver.WriteFileLogCaja("b");
  EXPECT_NE(::access(log.c_str(), F_OK), 0);

  // Creates the file even though debug is off at this point, so its existence alone does not show
  // that a line was logged.
  driver.InitFileLog(true);
  EXPECT_TRUE(driver.LogActive);
  EXPECT_EQ(::access(log.c_str(), F_OK), 0);
  RegEstacion.DebugPrinterFiscal = true;
  driver.WriteFileLogCaja("uno");
  driver.WriteFileLogCaja("dos");
  driver.InitFileLog(false);
  EXPECT_FALSE(driver.LogActive);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "uno\ndos\n");

  // The driver still tries to write after InitFileLog(false), so LogActive does not gate this
  // call; with the directory missing, the failure surfaces as an exception.
  PathMapper().SetBaseDirectory(dir.File("missing"));
  EXPECT_THROW(driver.WriteFileLogCaja("tres"), EFiscalFileError);
}

}  // namespace
}  // namespace fiscal_test
