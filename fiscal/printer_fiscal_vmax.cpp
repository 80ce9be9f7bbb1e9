// The VMax protocol (model 9): STX, the command text, ETX, with no check
// byte. The printer answers ACK when the command is done and NAK when it
// refuses it; a query's text comes before the ACK; BEL says the printer is
// still working and earns it another 180 ticks.
#include "core/text_codec.h"
#include "fiscal/printer_fiscal.h"

using namespace fiscal_bytes;

namespace {

constexpr int kTicksPorBEL = 180;
constexpr int kTicksEstado = 364;

}  // namespace

void TPrinter_Fiscal::VMAX_EnviarComando(const std::string& comando, int ticks) {
  Puerto->FlushOutBuffer();
  Puerto->FlushInBuffer();
  RespuestaBMC.clear();
  OkConnected = false;
  std::string trama;
  trama += STX;
  trama += comando;
  trama += ETX;
  Puerto->PutString(trama);
  BMC_DelayOperacion(false, 4);

  bool ack = false;
  TTickTimer timer;
  timer.Begin(reloj_, ticks);
  for (;;) {
    if (!Puerto->CharReady()) {
      if (timer.Expired(reloj_)) break;
      reloj_.WaitForInput(*Puerto);
      continue;
    }
    char c = Puerto->GetChar();
    if (c == ACK) {
      ack = true;
      break;
    }
    if (c == BEL) {
      timer.Extend(kTicksPorBEL);
      continue;
    }
    if (c == NAK) {
      // RespuestaBMC holds the printer's bytes, so the text goes in the
      // printer's code page too.
      RespuestaBMC = Utf8ToWin1252("Comando Inválido. ");
      break;
    }
    RespuestaBMC += c;
  }

  OkConnected = ack;
  Puerto->FlushOutBuffer();
  Puerto->FlushInBuffer();
}

std::string TPrinter_Fiscal::VMAX_GetStatusPrinter(int posicion) const {
  if (posicion < 1 || static_cast<std::size_t>(posicion) > RespuestaBMC.size()) return std::string(1, '\0');
  return RespuestaBMC.substr(static_cast<std::size_t>(posicion - 1), 1);
}

bool TPrinter_Fiscal::VMAX_CancelarComprobanteAbierto() {
  VMAX_EnviarComando("_", kTicksEstado);
  // Only a status the printer acknowledged is read: after a refusal
  // RespuestaBMC holds the driver's own text, not the printer's status.
  if (OkConnected && !RespuestaBMC.empty() && VMAX_GetStatusPrinter(9) != "0") VMAX_EnviarComando("Q", kTicksEstado);
  return false;
}
