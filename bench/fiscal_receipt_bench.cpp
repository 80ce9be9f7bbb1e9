// A 50-line fiscal receipt per printer family, printed through the facade
// against a simulated printer that answers at once, on a clock whose ticks
// really pass. The drivers' waits and the formatters' pauses sleep, so the
// CPU time stays near zero while the wall time carries the mandated pauses
// (BMC/Factory 10 ticks per header, detail and payment line and 50 per
// discount and close step, VMax 2 ticks per item, new Epson 50 ticks after
// the final detail).
//
// Each family prints with the facade's own receipt formatter.
//
// Ticks last kTickMicroseconds instead of 55 ms so that a run stays short;
// the CPU time does not depend on the tick length, the wall time scales with
// it.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"
#include "tests/fiscal/printer_simulator.h"
#include "tests/fiscal/printer_simulator_bematech.h"
#include "tests/fiscal/printer_simulator_bmc.h"
#include "tests/fiscal/printer_simulator_vmax.h"

namespace {

using namespace fiscal_test;

constexpr int kLineas = 50;
constexpr std::int64_t kTickMicroseconds = 2000;

// Real time in short ticks; the simulated printer is pumped whenever the
// driver waits, and every wait sleeps.
class TRealTimeClock final : public TTickClock {
 public:
  explicit TRealTimeClock(TSimulatedPrinter& printer, TSerialPort& port)
      : printer_(printer), port_(port), start_(std::chrono::steady_clock::now()) {}

  std::int64_t Ticks() override {
    auto elapsed = std::chrono::steady_clock::now() - start_;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / kTickMicroseconds;
  }
  void WaitForInput(TSerialPort& port) override {
    printer_.Pump(port, Ticks());
    if (printer_.BytesSent() > port.BytesReceived()) {
      port.WaitForInput(1000);
      return;
    }
    SleepToNextTick();
  }
  void Pause() override {
    printer_.Pump(port_, Ticks());
    SleepToNextTick();
  }

 private:
  void SleepToNextTick() {
    auto next = start_ + std::chrono::microseconds((Ticks() + 1) * kTickMicroseconds);
    std::this_thread::sleep_until(next);
  }

  TSimulatedPrinter& printer_;
  TSerialPort& port_;
  std::chrono::steady_clock::time_point start_;
};

// A company folder with this station's file, removed at the end.
class TStation {
 public:
  explicit TStation(int modelo) {
    char plantilla[] = "/tmp/kelvo_fiscal_bench_XXXXXX";
    if (!::mkdtemp(plantilla)) throw std::runtime_error("mkdtemp");
    dir_ = plantilla;
    ResetSettings();
    ResetPathMapper();
    PathMapper().SetBaseDirectory(dir_);
    std::filesystem::create_directories(dir_ + "/Empre001/Data/FISCAL");
    SetNombreEstacion("BANCO");
    RegNodoEstacion r;
    r.ModeloImpresoraFiscal = static_cast<std::uint8_t>(modelo);
    r.AnchoPrinter = 40;
    // The Bematech simulator holds the rates 16 and 8.
    Settings().MtoIva1 = StrToCurr("16");
    Settings().FechaSistema = "14/03/2025";  // the working date login sets
    GrabarRegistroEstacion(ArchivoEstacion(), r);
  }
  ~TStation() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::string dir_;
};

void LlenarDocumento(TqzPrinterFiscal& facade) {
  auto encabezado = std::make_unique<TqzObjectFiscal>();
  encabezado->RegistroFiscal.CharOperacion = 'F';
  encabezado->RegistroFiscal.PersonaContacto = "Cliente de prueba";
  facade.AgregarObjetoFiscal(std::move(encabezado));
  for (int i = 0; i < kLineas; ++i) {
    auto item = std::make_unique<TqzObjectFiscal>();
    item->RegistroFiscal.TipoRecord = 1;
    item->RegistroFiscal.DetalleProducto = "Producto " + std::to_string(i);
    item->RegistroFiscal.Cantidad = StrToCurr("1");
    item->RegistroFiscal.PrecioConDcto = StrToCurr("2.5");
    item->RegistroFiscal.Iva1Producto = StrToCurr("16");
    facade.AgregarObjetoFiscal(std::move(item));
  }
  auto totales = std::make_unique<TqzObjectFiscal>();
  totales->RegistroFiscal.CharOperacion = 'F';
  totales->RegistroFiscal.TotalOperacion = StrToCurr("125");
  totales->RegistroFiscal.MontoCancelado = StrToCurr("125");
  totales->RegistroFiscal.DetalleDePago[0].MontoPago = StrToCurr("125");
  facade.AgregarObjetoFiscal(std::move(totales));
}

template <class Simulador>
void BM_Recibo50Lineas(benchmark::State& state, int modelo) {
  TStation estacion(modelo);
  Simulador printer;
  SetComDevicePath(1, printer.SlavePath());
  std::unique_ptr<TRealTimeClock> reloj;
  TqzPrinterFiscal facade([&](TSerialPort& puerto) -> TTickClock& {
    reloj = std::make_unique<TRealTimeClock>(printer, puerto);
    return *reloj;
  });
  for (auto _ : state) {
    LlenarDocumento(facade);
    if (!facade.ElaborarComprobanteFiscal(nullptr, true, "", false)) {
      state.SkipWithError(("el recibo no se imprimió: " + facade.DisplayMsgError()).c_str());
      break;
    }
  }
  state.counters["lineas"] = kLineas;
}

void BM_ReciboClasica(benchmark::State& s) {
  BM_Recibo50Lineas<TClassicPrinterSimulator>(s, 7);
}
void BM_ReciboEpsonNueva(benchmark::State& s) {
  BM_Recibo50Lineas<TEpsonPrinterSimulator>(s, 13);
}
void BM_ReciboBematech(benchmark::State& s) {
  BM_Recibo50Lineas<TBematechPrinterSimulator>(s, 3);
}
void BM_ReciboBMC(benchmark::State& s) { BM_Recibo50Lineas<TBMCPrinterSimulator>(s, 4); }
void BM_ReciboFactory(benchmark::State& s) {
  BM_Recibo50Lineas<TBMCPrinterSimulator>(s, 12);
}
void BM_ReciboVMax(benchmark::State& s) { BM_Recibo50Lineas<TVMaxPrinterSimulator>(s, 9); }

BENCHMARK(BM_ReciboClasica)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReciboEpsonNueva)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReciboBematech)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReciboBMC)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReciboFactory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReciboVMax)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
