// A fiscal printer on a serial line can send anything: a damaged cable,
// another device on the port or a firmware fault. Whatever bytes come back,
// the drivers must report an outcome (OkConnected, MensajeError) and never
// crash, hang or read outside a reply.
// Input: the printer model (byte 0, of the fourteen), the operation (byte
// 1), how many reply bytes reach the line at each wait (byte 2, 0: all at
// once), then what the printer sends. Operation bytes from 0x80 on give the
// bytes straight to the reply parsers instead of going over a
// pseudo-terminal through the driver's real port.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/prompt_service.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/serial_port.h"
#include "fiscal/station_record.h"
#include "fiscal/tick_clock.h"

namespace {

// The printer's side of the line: the master of a pseudo-terminal whose
// slave the driver opens as COM1.
struct TLine {
  int master = -1;
  TLine() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    SetComDevicePath(1, ::ptsname(master));
    SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrOk; });
  }
  // Throws away what the driver wrote.
  void Drain() const {
    char buffer[4096];
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
  }
};

// Time moves only when the printer has nothing more to say at this wait;
// each wait hands the line the next piece of the reply.
class TFuzzClock : public TTickClock {
 public:
  TFuzzClock(const TLine& line, std::string_view reply, std::size_t piece)
      : line_(line), reply_(reply), piece_(piece == 0 ? reply.size() : piece) {}
  std::int64_t Ticks() override { return ticks_; }
  void WaitForInput(TSerialPort& port) override {
    line_.Drain();
    if (reply_.empty()) {
      ticks_ += 20;
      return;
    }
    const std::string_view piece = reply_.substr(0, piece_);
    const ssize_t written = ::write(line_.master, piece.data(), piece.size());
    if (written > 0) reply_.remove_prefix(static_cast<std::size_t>(written));
    // The bytes pass the terminal layer before the slave sees them.
    if (!port.WaitForInput(1000)) ticks_ += 20;
  }
  void Pause() override {
    line_.Drain();
    ticks_ += 1;
  }

 private:
  const TLine& line_;
  std::string_view reply_;
  std::size_t piece_;
  std::int64_t ticks_ = 1000;
};

void Exchange(TPrinter_Fiscal& driver, TFamiliaFiscal family, std::uint8_t operation) {
  switch (family) {
    case TFamiliaFiscal::Bematech:
      if (operation % 4 == 0) {
        std::string mensaje;
        driver.Bematech_Conectada(mensaje);
      } else if (operation % 4 == 1) {
        driver.Bematech_GetSubtotal();
      } else if (operation % 4 == 2) {
        driver.ComprobateFiscalAbierto();
      } else {
        driver.GetNumeroComprobanteFiscal(1);
      }
      break;
    case TFamiliaFiscal::BMC:
    case TFamiliaFiscal::Factory:
      if (operation % 3 == 0) {
        driver.BMC_EnviarComando(false, true, false, "", 182);
      } else if (operation % 3 == 1) {
        driver.FACTORY_CancelarComprobanteAbierto(false);
      } else {
        driver.GetNumeroComprobanteFiscal(1);
      }
      break;
    case TFamiliaFiscal::VMax:
      if (operation % 2 == 0) {
        driver.VMAX_EnviarComando("S1", 364);
        driver.VMAX_GetStatusPrinter(operation / 2 % 8 + 1);
      } else {
        driver.VMAX_CancelarComprobanteAbierto();
      }
      break;
    case TFamiliaFiscal::EpsonNueva:
      if (operation % 3 == 0) {
        driver.EnviarComando(true, false, true, std::string("\x00\x01\x1c\x00\x00", 5));
        driver.GetRespuestaComando(operation / 3 % 4);
      } else if (operation % 3 == 1) {
        driver.ObtenerFechaHora(false);
      } else {
        driver.GetNumeroComprobanteFiscal(1);
      }
      break;
    default:
      if (operation % 3 == 0) {
        driver.Enviar_Com(true, 0x40, "\x1c" "A", true, 0);
      } else if (operation % 3 == 1) {
        driver.ObtenerFechaHora(false);
      } else {
        driver.GetNumeroComprobanteFiscal(1);
      }
      break;
  }
}

void Parse(TPrinter_Fiscal& driver, std::uint8_t operation, const std::string& reply) {
  std::string text = reply;
  std::string mensaje;
  switch (operation % 8) {
    case 0:
      driver.Secuencia = reply.size() > 1 ? static_cast<unsigned char>(reply[1]) : 32;
      driver.Comando_Actual = std::to_string(operation / 8 % 2 == 0 ? 0x59 : 0x45);
      driver.Analizador_Resp(reply);
      break;
    case 1:
      driver.DisplayStatusPrinter(false, true, driver.GetStatusPrint(text));
      break;
    case 2:
      driver.Bematech_AnalizarRespuesta(true, mensaje, 35, reply);
      break;
    case 3:
      TPrinter_Fiscal::Bematech_ProcesaRespuesta(operation / 8 % 2 == 0, reply, operation / 16 % 8, 8);
      TPrinter_Fiscal::Bematech_ProcesarFecha(reply);
      break;
    case 4:
      TPrinter_Fiscal::BMC_DecodificarResp(reply, operation / 8 % 2 == 0);
      break;
    case 5:
      driver.RespuestaBMC = reply;
      driver.GetRespuestaComando(operation / 8 % 8);
      driver.VMAX_GetStatusPrinter(operation / 8 % 8);
      break;
    case 6: {
      bool convertir = false;
      int primera = 0, segundo = 0;
      TPrinter_Fiscal::GetPosiciones(reply, convertir, primera, segundo);
      TPrinter_Fiscal::SelectSubString(operation / 8 % 8, '\x1c', reply);
      break;
    }
    default:
      driver.ProcesaElString(operation / 8 % 16 + 1, "", reply);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const TLine line;
  const TModeloFiscal& model = ModelosFiscales()[data[0] % ModelosFiscales().size()];
  const std::uint8_t operation = data[1];
  const std::string reply(reinterpret_cast<const char*>(data + 3), size - 3);
  RegEstacion = RegNodoEstacion();
  RegEstacion.ModeloImpresoraFiscal = static_cast<std::uint8_t>(model.Modelo);
  TFuzzClock clock(line, reply, data[2]);
  TSerialPort port;
  TPrinter_Fiscal driver(clock);
  if (operation >= 0x80) {
    Parse(driver, operation, reply);
    return 0;
  }
  driver.Puerto = &port;
  try {
    driver.InitPuerto();
    // This pseudo-terminal refuses parity; the bytes are what matters here.
    port.SetParity(TParity::pNone);
    Exchange(driver, model.Familia, operation);
  } catch (const ESerialPortError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::abort();  // the line itself never fails here
  }
  line.Drain();
  return 0;
}
