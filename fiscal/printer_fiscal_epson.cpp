// The new Epson protocol (model 13): STX, sequence byte (0x81..0xFF), the
// command and extension, FS-led parameters, ETX and a hexadecimal byte sum.
// Every 0x02, 0x03 and 0x1B inside the frame is sent after an ESC, so that
// no parameter or flag byte can look like the start or end of a frame.
//
// The printer accepts a frame with ACK (NAK refuses it), may send any number
// of intermediate replies (STX 0x80 ETX and four checksum characters) while
// busy, and then the reply frame. A try fails when nothing arrives within
// 182 ticks, when the printer answers NAK, or when the reply stops for 182
// ticks before it is complete; the frame is tried at most three times.
#include <cstdio>

#include "core/prompt_service.h"
#include "fiscal/printer_fiscal.h"

using namespace fiscal_bytes;

namespace {

constexpr int kTicksEspera = 182;
constexpr int kIntentos = 3;
constexpr char kIntermedia = static_cast<char>(0x80);
const char* const kFueraDeLinea = "Impresora Fiscal fuera de linea.";

bool EsEspecial(char c) { return c == STX || c == ETX || c == ESC; }

// Command bytes may come already escaped; reduce them to plain bytes first
// so that they are escaped exactly once.
std::string SinEscapes(const std::string& bytes) {
  std::string plano;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == ESC && i + 1 < bytes.size() && EsEspecial(bytes[i + 1])) ++i;
    plano += bytes[i];
  }
  return plano;
}

std::string ConEscapes(const std::string& bytes) {
  std::string escapado;
  for (char c : bytes) {
    if (EsEspecial(c)) escapado += ESC;
    escapado += c;
  }
  return escapado;
}

struct TMensajeFiscal {
  const char* Codigo;
  const char* Mensaje;
};

const TMensajeFiscal MessageFiscal[] = {
    {"1501", "Modo Manufactura"},
    {"1510", "Modo Entrenamiento"},
    {"1511", "Modo Fiscal"},
    {"1100", "Memoria Fiscal en Perfecto Estado"},
    {"1101", "Memoria Fiscal cerca de su llenado"},
    {"1110", "Memoria Fiscal llena"},
    {"1111", "Memoria Fiscal defectuosa"},
    {"0900", "Memoria Fiscal en Perfecto Estado"},
    {"0901", "Memoria Fiscal cerca de su llenado"},
    {"0910", "Memoria Fiscal llena"},
    {"0911", "Memoria Fiscal defectuosa"},
    {"070", "Período de Ventas Cerrado"},
    {"071", "Período de Ventas Abierto"},
    {"030000", "Sin Documento en progreso"},
    {"030001", "Factura Abierta"},
    {"030011", "Nota de Crédito abierta"},
    {"030100", "Nota de débito abierta"},
    {"030110", "Documento de Auditoria"},
    {"031000", "Documento no fiscal en rollo"},
};

std::string BuscarMensaje(const std::string& codigo) {
  for (const TMensajeFiscal& m : MessageFiscal)
    if (codigo == m.Codigo) return m.Mensaje;
  return "";
}

}  // namespace

bool TPrinter_Fiscal::EnviarComando(bool aceptar, bool mostrar, bool limpiar, const std::string& comando) {
  struct TLimpieza {
    std::vector<std::string>& lista;
    bool activa;
    ~TLimpieza() {
      if (activa) lista.clear();
    }
  } limpieza{ListaCamposEntrada, limpiar};

  RespuestaBMC.clear();
  OkConnected = false;
  MensajeError = kFueraDeLinea;
  ++Secuencia;
  if (Secuencia < 129 || Secuencia > 255) Secuencia = 129;

  Puerto->FlushOutBuffer();
  Puerto->FlushInBuffer();

  std::string trama;
  trama += STX;
  trama += static_cast<char>(Secuencia);
  trama += ConEscapes(SinEscapes(comando));
  for (const std::string& parametro : ListaCamposEntrada) {
    trama += FS;
    trama += ConEscapes(parametro);
  }
  trama += ETX;
  unsigned long suma = 0;
  for (char c : trama) suma += static_cast<unsigned char>(c);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%04lX", suma);
  trama += hex;

  for (int intento = 0; intento < kIntentos && RespuestaBMC.empty(); ++intento)
    IntentoEpson(trama, aceptar, mostrar);
  return OkConnected;
}

bool TPrinter_Fiscal::IntentoEpson(const std::string& trama, bool aceptar, bool mostrar) {
  RespuestaBMC.clear();
  Puerto->PutString(trama);

  TTickTimer timer;
  timer.Begin(reloj_, kTicksEspera);
  while (!Puerto->CharReady() && !timer.Expired(reloj_)) reloj_.WaitForInput(*Puerto);

  // Reading: bytes before a frame (the ACK), then frames. Intermediate
  // frames are dropped whole; the reply frame ends four bytes after its
  // unescaped ETX.
  enum class TEstado { FueraDeTrama, EnTrama, EnChecksum } estado = TEstado::FueraDeTrama;
  std::string recibido;
  bool nak = false, completa = false, intermedia = false, escapado = false;
  std::size_t inicio_trama = 0;
  int checksum = 0;
  if (Puerto->CharReady()) {
    timer.Begin(reloj_, kTicksEspera);
    for (;;) {
      if (!Puerto->CharReady()) {
        if (timer.Expired(reloj_)) break;
        reloj_.WaitForInput(*Puerto);
        continue;
      }
      char c = Puerto->GetChar();
      timer.Begin(reloj_, kTicksEspera);
      if (estado == TEstado::FueraDeTrama && c == NAK) {
        nak = true;
        MensajeError = "Comando no Procesado.";
        BMC_DelayOperacion(false, 10);
        break;
      }
      switch (estado) {
        case TEstado::FueraDeTrama:
          if (c == STX) {
            estado = TEstado::EnTrama;
            inicio_trama = recibido.size();
            intermedia = false;
            escapado = false;
          }
          recibido += c;
          break;
        case TEstado::EnTrama:
          if (recibido.size() == inicio_trama + 1 && c == kIntermedia) intermedia = true;
          recibido += c;
          if (escapado) {
            escapado = false;
          } else if (c == ESC) {
            escapado = true;
          } else if (c == ETX) {
            estado = TEstado::EnChecksum;
            checksum = 0;
          }
          break;
        case TEstado::EnChecksum:
          recibido += c;
          if (++checksum == 4) {
            if (intermedia) {
              recibido.erase(inicio_trama);
              estado = TEstado::FueraDeTrama;
            } else {
              completa = true;
            }
          }
          break;
      }
      if (completa) break;
    }
  }

  if (completa) {
    RespuestaBMC = recibido;
    OkConnected = true;
    StatusPrinter = GetStatusPrint(RespuestaBMC);
    if (mostrar) DisplayStatusPrinter(true, true, StatusPrinter);
    if (!RespuestaBMC.empty() && aceptar) Puerto->PutString(std::string(1, ACK));
    BMC_DelayOperacion(false, 2);
  } else if (!recibido.empty() && !nak) {
    // The reply stopped half-way: that try failed.
    OkConnected = false;
    BMC_DelayOperacion(false, 10);
  } else if (recibido.empty()) {
    BMC_DelayOperacion(false, 10);
  }
  return OkConnected;
}

std::string TPrinter_Fiscal::GetStatusPrint(std::string& respuesta) {
  auto Byte = [&](std::size_t posicion) -> std::uint8_t {
    return posicion <= respuesta.size() ? static_cast<std::uint8_t>(respuesta[posicion - 1]) : 0;
  };
  bool bueno = Byte(1) == static_cast<std::uint8_t>(ACK);
  std::string status = ConvertToBit(false, Byte(7)) + ConvertToBit(false, Byte(8)) + ConvertToBit(false, Byte(5)) +
                       std::string(8, '0');
  OkConnected = bueno;
  if (!bueno) respuesta.clear();
  return status;
}

std::string TPrinter_Fiscal::DisplayStatusPrinter(bool, bool todo, const std::string& status) {
  StatusPrinterEpson.clear();
  if (status.size() != 32) return StatusPrinterEpson;
  const std::string codigos[] = {
      "15" + status.substr(0, 2), "11" + status.substr(4, 2), "09" + status.substr(6, 2),
      "07" + status.substr(8, 1), "03" + status.substr(12, 4),
  };
  for (std::size_t i = 0; i < 5; ++i) {
    if (i > 0) StatusPrinterEpson += '\r';
    StatusPrinterEpson += BuscarMensaje(codigos[i]);
  }
  if (todo && !StatusPrinterEpson.empty())
    MessageDlg("Status Impresora y Fiscal :\r" + StatusPrinterEpson, mtInformation, mbOK);
  return StatusPrinterEpson;
}

std::string TPrinter_Fiscal::GetRespuestaComando(int n) {
  ListaCamposSalida.clear();
  std::size_t etx = RespuestaBMC.rfind(ETX);
  if (etx != std::string::npos) {
    std::string campo;
    int tomados = 0;
    for (std::size_t i = etx; i-- > 0 && tomados < n;) {
      char c = RespuestaBMC[i];
      if (c == FS) {
        ListaCamposSalida.insert(ListaCamposSalida.begin(), campo);
        campo.clear();
        ++tomados;
      } else {
        campo.insert(campo.begin(), c);
      }
    }
  }
  std::string texto;
  for (const std::string& campo : ListaCamposSalida) texto += campo + '\r';
  return texto;
}

bool TPrinter_Fiscal::ProcesarResumen(const std::string& abrir, const std::string& siguiente,
                                      const std::string& cerrar, char detalle) {
  std::string sin_detalle = std::string(1, FS) + std::string(2, '\0');
  if (!EnviarComando(true, false, true, abrir + FS + '\0' + detalle)) return false;
  for (;;) {
    EnviarComando(true, false, true, siguiente + sin_detalle);
    // The printer marks with 'S' the last field of a reply that has more
    // report parts to print.
    std::size_t etx = RespuestaBMC.rfind(ETX);
    if (etx == std::string::npos) break;
    std::size_t fs = RespuestaBMC.rfind(FS, etx);
    std::string ultimo = fs == std::string::npos ? "" : RespuestaBMC.substr(fs + 1, etx - fs - 1);
    if (ultimo.empty() || ultimo.back() != 'S') break;
  }
  return EnviarComando(true, false, true, cerrar + sin_detalle);
}
