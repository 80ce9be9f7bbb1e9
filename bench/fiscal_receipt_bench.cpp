// A 50-line fiscal receipt per printer family, printed through the facade
// against a simulated printer that answers at once, on a clock whose ticks
// really pass. The drivers' waits and the formatters' pauses sleep, so the
// CPU time stays near zero while the wall time carries the mandated pauses
// (BMC/Factory 10 ticks per line and 50 per closing step, VMax 2 ticks per
// item, new Epson 50 ticks after the final detail).
//
// The family formatters are not built yet; each family prints a stand-in
// receipt with the same shape: open, one command per line with the pause its
// formatter takes, payment and close, in that family's protocol.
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

const RegUnicoFiscal& Entrada(TqzPrinterFiscal& facade, std::size_t i) {
  return facade.DataFiscal[i].Objeto->RegistroFiscal;
}

// Runs `paso` for every item line while the driver holds.
template <class Paso>
void Items(TqzPrinterFiscal& facade, Paso paso) {
  for (std::size_t i = 1; i + 1 < facade.DataFiscal.size() && facade.LocalPrinter_Fiscal->OkConnected; ++i)
    paso(Entrada(facade, i));
}

void Clasico(TqzPrinterFiscal& facade, TProgresoFiscal*, bool) {
  TPrinter_Fiscal& d = *facade.LocalPrinter_Fiscal;
  d.AbrirComprobanteFiscal('F', Entrada(facade, 0).PersonaContacto, "V-1", "", "", 0, 0);
  Items(facade, [&](const RegUnicoFiscal& r) {
    d.ItemFiscal('A', "", r.DetalleProducto, r.Cantidad, r.PrecioConDcto, r.Iva1Producto, 0);
  });
  const RegUnicoFiscal& t = Entrada(facade, facade.DataFiscal.size() - 1);
  if (d.OkConnected) d.PagCanDesFiscal(PagosIF::T, t.MontoCancelado);
  if (d.OkConnected) d.CerrarComprobanteFiscal(t.DetalleDePago, Currency());
}

void EpsonNueva(TqzPrinterFiscal& facade, TProgresoFiscal*, bool) {
  TPrinter_Fiscal& d = *facade.LocalPrinter_Fiscal;
  auto Comando = [](char c2) { return std::string("\x0A") + c2 + '\x1C' + std::string(2, '\0'); };
  d.ListaCamposEntrada = {Entrada(facade, 0).PersonaContacto};
  d.EnviarComando(true, false, true, Comando('\x01'));
  Items(facade, [&](const RegUnicoFiscal& r) {
    d.ListaCamposEntrada = {r.DetalleProducto, "1000", "250", "1600"};
    d.EnviarComando(true, false, true, Comando('\x02'));
  });
  const RegUnicoFiscal& t = Entrada(facade, facade.DataFiscal.size() - 1);
  if (d.OkConnected) d.EnviarPago(0, t.MontoCancelado, "Efectivo");
  if (d.OkConnected) d.ImprimirDetalleFinal("", t.DetalleDePago, Currency());
  if (d.OkConnected) d.CerrarComprobanteFiscalEpsonNew();
}

void Bematech(TqzPrinterFiscal& facade, TProgresoFiscal*, bool) {
  TPrinter_Fiscal& d = *facade.LocalPrinter_Fiscal;
  d.Bematech_EjecutarComando(0, 0, Entrada(facade, 0).PersonaContacto, 3);
  Items(facade, [&](const RegUnicoFiscal& r) { d.Bematech_EjecutarComando(62, 0, r.DetalleProducto, 3); });
  if (d.OkConnected) d.Bematech_EjecutarComando(32, 0, "D0000", 3);
  if (d.OkConnected) d.Bematech_EjecutarComando(72, 0, "01000000000012500", 3);
  if (d.OkConnected) d.Bematech_EjecutarComando(34, 0, "Gracias\n\r", 3);
}

void BMC(TqzPrinterFiscal& facade, TProgresoFiscal*, bool) {
  TPrinter_Fiscal& d = *facade.LocalPrinter_Fiscal;
  d.BMC_EnviarComando(false, false, false, "i01" + std::string(Entrada(facade, 0).PersonaContacto), 182);
  d.BMC_DelayOperacion(true, 10);
  Items(facade, [&](const RegUnicoFiscal& r) {
    d.BMC_EnviarComando(false, false, false, "!" + r.DetalleProducto.str(), 182);
    d.BMC_DelayOperacion(true, 10);
  });
  if (!d.OkConnected) return;
  d.BMC_EnviarComando(false, false, false, "3", 182);
  d.BMC_DelayOperacion(true, 50);
  d.BMC_EnviarComando(true, false, false, "201000000012500", 182);
  d.BMC_DelayOperacion(true, 10);
}

void VMax(TqzPrinterFiscal& facade, TProgresoFiscal*, bool) {
  TPrinter_Fiscal& d = *facade.LocalPrinter_Fiscal;
  d.VMAX_EnviarComando("S", 364);
  Items(facade, [&](const RegUnicoFiscal& r) {
    d.VMAX_EnviarComando("V" + r.DetalleProducto.str(), 364);
    facade.DelayImpresion(0.1);
  });
  if (d.OkConnected) d.VMAX_EnviarComando("T", 364);
}

template <class Simulador>
void BM_Recibo50Lineas(benchmark::State& state, int modelo, TFamiliaFiscal familia, TFormateadorFiscal formato) {
  TStation estacion(modelo);
  Simulador printer;
  SetComDevicePath(1, printer.SlavePath());
  std::unique_ptr<TRealTimeClock> reloj;
  TqzPrinterFiscal facade([&](TSerialPort& puerto) -> TTickClock& {
    reloj = std::make_unique<TRealTimeClock>(printer, puerto);
    return *reloj;
  });
  facade.Formateadores[familia] = formato;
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
  BM_Recibo50Lineas<TClassicPrinterSimulator>(s, 7, TFamiliaFiscal::Clasica, Clasico);
}
void BM_ReciboEpsonNueva(benchmark::State& s) {
  BM_Recibo50Lineas<TEpsonPrinterSimulator>(s, 13, TFamiliaFiscal::EpsonNueva, EpsonNueva);
}
void BM_ReciboBematech(benchmark::State& s) {
  BM_Recibo50Lineas<TBematechPrinterSimulator>(s, 3, TFamiliaFiscal::Bematech, Bematech);
}
void BM_ReciboBMC(benchmark::State& s) { BM_Recibo50Lineas<TBMCPrinterSimulator>(s, 4, TFamiliaFiscal::BMC, BMC); }
void BM_ReciboFactory(benchmark::State& s) {
  BM_Recibo50Lineas<TBMCPrinterSimulator>(s, 12, TFamiliaFiscal::Factory, BMC);
}
void BM_ReciboVMax(benchmark::State& s) { BM_Recibo50Lineas<TVMaxPrinterSimulator>(s, 9, TFamiliaFiscal::VMax, VMax); }

BENCHMARK(BM_ReciboClasica)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReciboEpsonNueva)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReciboBematech)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReciboBMC)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReciboFactory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReciboVMax)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
