// The BMC/Factory protocol (models 4, 5, 11 and 12, even parity): STX, the
// command text, ETX and a check byte, the XOR of the text and ETX. A bare
// ENQ asks the printer for its status.
//
// The printer answers ACK for a command it carried out, NAK for a frame it
// could not take, or a frame (STX, text, ETX, check byte): the status frame
// of a refusal (state byte, error byte) or the data of a query. While it
// works it may poll the driver with ENQ, which the driver answers with ACK.
//
// A frame whose check byte is wrong, or that stops before its check byte,
// is refused with a message and not taken apart: a corrupted state byte
// could otherwise cancel a receipt or hide an error.
#include "core/prompt_service.h"
#include "fiscal/printer_fiscal.h"

using namespace fiscal_bytes;

namespace {

constexpr int kEnvios = 6;
constexpr int kPausaSinRespuesta = 50;
constexpr int kTicksEstado = 182;
const char* const kFueraDeLinea = "Impresora fuera de Linea. Verifique el equipo.";
const char* const kNoEjecutado = "Comando no ejecutado.";
const char* const kTramaInvalida = "Respuesta de la impresora fiscal con byte de control inválido.";

struct TMensajeEstado {
  std::uint8_t Mascara;
  const char* Mensaje;
};

const TMensajeEstado kMensajesEstado[] = {
    {0x41, "En Transacción Fiscal."},        {0x42, "En Ninguna Transacción fiscal."},
    {0x44, "Ocupado, buffer lleno."},        {0x48, "Memoria Fiscal Llena."},
    {0x50, "Memoria Fiscal casi llena."},    {0x60, "Modo Fiscal."},
};

const TMensajeEstado kMensajesError[] = {
    {0x70, "La Fecha no ha sido programada todavía."},
    {0x6C, "Memoria fiscal llena."},
    {0x64, "Error en memoria fiscal."},
    {0x60, "Error Fiscal"},
    {0x5C, "Comando Inválido."},
    {0x58, "Cajero no asignado."},
    {0x54, "Impuesto Inválido"},
    {0x50, "Valor Inválido."},
    {0x42, "Impresora/Error de Display"},
    {0x41, "Error de papel."},
};

bool TieneMascara(std::uint8_t valor, std::uint8_t mascara) { return (valor | mascara) == valor; }

std::string TramaBMC(const std::string& texto) {
  std::string trama;
  trama += STX;
  trama += texto;
  trama += ETX;
  trama += TPrinter_Fiscal::BMC_CalcularLRC(texto);
  return trama;
}

enum class TFinBMC { Tiempo, Ack, Nak, Trama, TramaInvalida };

// Reads one reply into `respuesta` until ACK, NAK, a whole frame or the
// timer. An ENQ of the printer outside a frame is answered with ACK and
// drops what came before it. A frame is kept from its STX to its ETX.
TFinBMC LeerRespuesta(TSerialPort& puerto, TTickClock& reloj, const TTickTimer& timer, std::string& respuesta) {
  bool en_trama = false;
  std::size_t inicio = 0;
  for (;;) {
    if (!puerto.CharReady()) {
      if (timer.Expired(reloj)) return en_trama ? TFinBMC::TramaInvalida : TFinBMC::Tiempo;
      reloj.WaitForInput(puerto);
      continue;
    }
    char c = puerto.GetChar();
    if (!en_trama) {
      if (c == ENQ) {
        respuesta.clear();
        puerto.PutString(std::string(1, ACK));
        continue;
      }
      respuesta += c;
      if (c == ACK) return TFinBMC::Ack;
      if (c == NAK) return TFinBMC::Nak;
      if (c == ETX) return TFinBMC::TramaInvalida;  // an end without a start
      if (c == STX) {
        en_trama = true;
        inicio = respuesta.size() - 1;
      }
      continue;
    }
    respuesta += c;
    if (c != ETX) continue;
    while (!puerto.CharReady()) {
      if (timer.Expired(reloj)) return TFinBMC::TramaInvalida;
      reloj.WaitForInput(puerto);
    }
    char lrc = puerto.GetChar();
    respuesta.erase(0, inicio);
    std::string texto = respuesta.substr(1, respuesta.size() - 2);
    return lrc == TPrinter_Fiscal::BMC_CalcularLRC(texto) ? TFinBMC::Trama : TFinBMC::TramaInvalida;
  }
}

}  // namespace

char TPrinter_Fiscal::BMC_CalcularLRC(const std::string& texto) {
  char lrc = 0;
  for (char c : texto) lrc ^= c;
  return static_cast<char>(lrc ^ ETX);
}

bool TPrinter_Fiscal::BMC_EnviarComando(bool sin_respuesta, bool pedir_estado, bool crudo,
                                        const std::string& comando, int ticks) {
  if (!pedir_estado && comando == "QUIT") {
    Puerto->FlushOutBuffer();
    Puerto->FlushInBuffer();
    Puerto->PutString(TramaBMC("101"));
    return false;
  }

  const std::string trama = pedir_estado ? std::string(1, ENQ) : TramaBMC(comando);
  bool resultado = false;
  TFinBMC fin = TFinBMC::Tiempo;
  for (int envio = 0; envio < kEnvios; ++envio) {
    Puerto->FlushOutBuffer();
    Puerto->FlushInBuffer();
    Puerto->PutString(trama);
    BMC_DelayOperacion(false, 4);
    RespuestaBMC.clear();
    MensajeError.clear();
    resultado = false;

    if (sin_respuesta) {
      bool ack = Puerto->CharReady() && Puerto->GetChar() == ACK;
      Puerto->FlushOutBuffer();
      Puerto->FlushInBuffer();
      OkConnected = true;
      return ack;
    }

    TTickTimer timer;
    timer.Begin(reloj_, ticks);
    fin = LeerRespuesta(*Puerto, reloj_, timer, RespuestaBMC);
    if (fin == TFinBMC::TramaInvalida) break;
    if (fin == TFinBMC::Nak) RespuestaBMC.clear();
    if (RespuestaBMC.empty()) BMC_DelayOperacion(true, kPausaSinRespuesta);
    if (!RespuestaBMC.empty()) break;
  }

  OkConnected = !RespuestaBMC.empty();
  if (fin == TFinBMC::TramaInvalida) {
    OkConnected = false;
    MensajeError = kTramaInvalida;
    RespuestaBMC.clear();
  } else if (crudo) {
    MensajeError = RespuestaBMC;
  } else if (RespuestaBMC.empty()) {
    // What the printer says about itself tells the user why it stays mute.
    Puerto->FlushOutBuffer();
    Puerto->FlushInBuffer();
    Puerto->PutString(std::string(1, ENQ));
    TTickTimer timer;
    timer.Begin(reloj_, ticks);
    if (LeerRespuesta(*Puerto, reloj_, timer, RespuestaBMC) == TFinBMC::Trama)
      MensajeError = BMC_DecodificarResp(RespuestaBMC, false);
    if (MensajeError.empty()) MensajeError = kFueraDeLinea;
  } else if (RespuestaBMC[0] == ACK) {
    resultado = true;
  } else {
    MensajeError = BMC_DecodificarResp(RespuestaBMC, false);
    if (MensajeError.empty()) MensajeError = kNoEjecutado;
    OkConnected = false;
  }
  Puerto->FlushOutBuffer();
  Puerto->FlushInBuffer();
  return resultado;
}

std::string TPrinter_Fiscal::BMC_DecodificarResp(const std::string& respuesta, bool simple) {
  if (respuesta.size() <= 3) return "";
  std::size_t desde = respuesta[0] == STX ? 1 : 0;
  auto estado = static_cast<std::uint8_t>(respuesta[desde]);
  auto error = static_cast<std::uint8_t>(respuesta[desde + 1]);
  if (simple && estado == 0x40) return "Impresora Concectada.";
  std::string texto;
  for (const TMensajeEstado& m : kMensajesEstado)
    if (TieneMascara(estado, m.Mascara)) texto += std::string(m.Mensaje) + '\r';
  for (const TMensajeEstado& m : kMensajesError)
    if (TieneMascara(error, m.Mascara)) texto += std::string(m.Mensaje) + '\r';
  return texto;
}

bool TPrinter_Fiscal::FACTORY_CancelarComprobanteAbierto(bool mostrar) {
  std::string mensaje = kFueraDeLinea;
  BMC_EnviarComando(false, true, true, "", kTicksEstado);
  if (RespuestaBMC.size() > 3) {
    mensaje.clear();
    std::size_t desde = RespuestaBMC.find_first_not_of(STX);
    auto estado = desde == std::string::npos ? std::uint8_t{0} : static_cast<std::uint8_t>(RespuestaBMC[desde]);
    if (VMAX_VerificaStatus(estado, 0x41)) BMC_EnviarComando(false, false, true, "7", kTicksEstado);
  }
  if (mostrar && !mensaje.empty()) MessageDlg(mensaje, mtWarning, mbOK);
  return mensaje.empty();
}

bool TPrinter_Fiscal::VMAX_VerificaStatus(std::uint8_t valor, int selector) {
  if (valor == 0) return false;
  if (selector >= 1 && selector <= 8) return (valor >> (8 - selector)) & 1;
  return TieneMascara(valor, static_cast<std::uint8_t>(selector));
}
