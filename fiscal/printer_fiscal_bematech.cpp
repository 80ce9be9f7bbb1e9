// The Bematech protocol (models 3 and 6): STX, a 16-bit length (low byte
// first), ESC, the command byte, an optional second command byte, the
// parameter bytes and a 16-bit byte sum (low byte first, modulo 65,536)
// of everything from ESC on.
//
// The printer answers with a fixed number of bytes for each command: ACK,
// the command's data, then the status bytes ST1 and ST2. The driver keeps
// a reply as text, three decimal digits per byte, so byte k is found at
// digit position 3k - 2.
//
// A reply is never read past the count the command expects: a printer that
// sends more bytes than that has answered something else, and the reply is
// refused instead of being taken apart.
#include <cstdio>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "fiscal/printer_fiscal.h"

using namespace fiscal_bytes;

namespace {

constexpr int kTicksEspera = 180;
const char* const kNoEjecutado = "Comando no ejecutado";
const char* const kFueraDeLinea = "Dispositivo fiscal fuera de linea.";

// Error messages of the status bits, bit 0 first; '$' marks a warning.
const char* const BEM_ST1[8] = {
    "Parámetros inválidos", "Ticket fiscal abierto", "Comando no existe", "Comando inválido",
    "Impresora en error",   "Error en el reloj",     "$Poco papel",       "Fin de papel",
};
const char* const BEM_ST2[8] = {
    "Comando no ejecutado",         "RUC/IE del propietario no programados",
    "Cancelación no permitida",     "Capacidad de Alicuotas llenas",
    "Alicuota de impuesto no programada", "Error de memoria RAM",
    "Memoria fiscal llena",         "Parámetros inválidos",
};

// Commands whose parameter is one byte given as its decimal value.
bool ParametroDeUnByte(int comando) { return comando == 22 || comando == 35 || comando == 39; }

bool ParametrosDelComando(int comando, const std::string& texto, std::string& bytes) {
  if (!ParametroDeUnByte(comando)) {
    bytes = texto;
    return true;
  }
  int valor = 0;
  if (texto.empty() || texto.size() > 3) return false;
  for (char c : texto) {
    if (c < '0' || c > '9') return false;
    valor = valor * 10 + (c - '0');
  }
  if (valor > 255) return false;
  bytes.assign(1, static_cast<char>(valor));
  return true;
}

std::string ComoDigitos(const std::string& bytes) {
  std::string texto;
  char digitos[8];
  for (unsigned char c : bytes) {
    std::snprintf(digitos, sizeof digitos, "%3.3d", c);
    texto += digitos;
  }
  return texto;
}

// Byte `n` (from 1) of a reply text; false when missing or not three digits.
bool ByteDeRespuesta(const std::string& respuesta, std::size_t n, int& valor) {
  if (n == 0 || respuesta.size() < 3 * n) return false;
  valor = 0;
  for (std::size_t i = 3 * (n - 1); i < 3 * n; ++i) {
    char c = respuesta[i];
    if (c < '0' || c > '9') return false;
    valor = valor * 10 + (c - '0');
  }
  return valor <= 255;
}

std::array<bool, 8> Bits(int valor) {
  std::array<bool, 8> bits{};
  for (std::size_t k = 0; k < 8; ++k) bits[k] = (valor >> k) & 1;
  return bits;
}

// A BCD text of digits as an integer; false when empty or not digits.
bool Entero(const std::string& digitos, long long& valor) {
  if (digitos.empty() || digitos.size() > 18) return false;
  valor = 0;
  for (char c : digitos) {
    if (c < '0' || c > '9') return false;
    valor = valor * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::string TPrinter_Fiscal::Bematech_Enviar(int comando, int comando2, const std::string& parametros,
                                             int bytes_esperados) {
  OkConnected = true;
  MensajeError.clear();
  RespuestaBMC.clear();
  std::string bytes;
  std::size_t largo = 4 + (comando2 > 0 ? 1 : 0);
  if (!ParametrosDelComando(comando, parametros, bytes) || largo + bytes.size() > 0xFFFF) {
    OkConnected = false;
    MensajeError = "Parámetro inválido para el comando " + std::to_string(comando) + " de la impresora fiscal.";
    return "";
  }
  largo += bytes.size();

  std::string cuerpo;
  cuerpo += ESC;
  cuerpo += static_cast<char>(comando);
  if (comando2 > 0) cuerpo += static_cast<char>(comando2);
  cuerpo += bytes;
  unsigned suma = 0;
  for (unsigned char c : cuerpo) suma += c;
  suma &= 0xFFFF;

  std::string trama;
  trama += STX;
  trama += static_cast<char>(largo & 0xFF);
  trama += static_cast<char>(largo >> 8);
  trama += cuerpo;
  trama += static_cast<char>(suma & 0xFF);
  trama += static_cast<char>(suma >> 8);

  Puerto->FlushOutBuffer();
  Puerto->FlushInBuffer();
  Puerto->PutString(trama);

  std::size_t esperados = bytes_esperados > 0 ? static_cast<std::size_t>(bytes_esperados) : 0;
  TTickTimer timer;
  timer.Begin(reloj_, kTicksEspera);
  while (RespuestaBMC.size() < esperados && !timer.Expired(reloj_)) {
    if (!Puerto->CharReady()) {
      reloj_.WaitForInput(*Puerto);
      continue;
    }
    // One byte past the expected count is enough to refuse the reply.
    while (RespuestaBMC.size() <= esperados && Puerto->CharReady()) RespuestaBMC += Puerto->GetChar();
  }
  Puerto->FlushInBuffer();
  Puerto->FlushOutBuffer();

  if (RespuestaBMC.empty()) {
    OkConnected = false;
    MensajeError = kNoEjecutado;
    return "";
  }
  if (RespuestaBMC.size() > esperados) {
    OkConnected = false;
    MensajeError = "Respuesta de la impresora fiscal más larga de lo esperado (" + std::to_string(esperados) +
                   " bytes).";
    return "";
  }
  return ComoDigitos(RespuestaBMC);
}

bool TPrinter_Fiscal::Bematech_AnalizarRespuesta(bool verificar, std::string& mensaje, int,
                                                 const std::string& respuesta) {
  Bematech_BitsST1 = {};
  Bematech_BitsST2 = {};
  mensaje.clear();
  bool resultado = !respuesta.empty();
  if (!verificar || !resultado) return resultado;

  // A text that is not whole three-digit bytes is no reply of the printer.
  std::size_t n = respuesta.size() / 3;
  int valor = 0;
  for (std::size_t k = 1; k <= n; ++k)
    if (!ByteDeRespuesta(respuesta, k, valor)) return false;
  if (respuesta.size() % 3 != 0) return false;

  ByteDeRespuesta(respuesta, 1, valor);
  resultado = valor == static_cast<unsigned char>(ACK);
  if (n >= 3) {
    ByteDeRespuesta(respuesta, n - 1, valor);
    Bematech_BitsST1 = Bits(valor);
    ByteDeRespuesta(respuesta, n, valor);
    Bematech_BitsST2 = Bits(valor);
  } else if (n == 2) {
    ByteDeRespuesta(respuesta, 2, valor);
    Bematech_BitsST1 = Bits(valor);
  }
  if (!resultado) return false;

  for (std::size_t k = 0; k < 8; ++k) {
    if (Bematech_BitsST2[k] && BEM_ST2[k][0] != '$') mensaje += std::string(BEM_ST2[k]) + '\r';
    if (Bematech_BitsST1[k] && BEM_ST1[k][0] != '$') mensaje += std::string(BEM_ST1[k]) + '\r';
  }
  return mensaje.empty();
}

void TPrinter_Fiscal::Bematech_EjecutarComando(int comando, int comando2, const std::string& parametros,
                                               int bytes_esperados) {
  OkConnected = false;
  std::string respuesta = Bematech_Enviar(comando, comando2, parametros, bytes_esperados);
  if (respuesta.empty()) {
    OkConnected = false;  // MensajeError says why
    return;
  }
  std::string mensaje;
  OkConnected = Bematech_AnalizarRespuesta(true, mensaje, comando, respuesta);
  // A refusal without status bits (no ACK) still needs a message.
  if (!OkConnected && mensaje.empty()) mensaje = kNoEjecutado;
  MensajeError = mensaje;
}

bool TPrinter_Fiscal::Bematech_Conectada(std::string& mensaje) {
  std::string respuesta = Bematech_Enviar(19, 0, "", 3);
  if (respuesta.empty()) {
    mensaje = RespuestaBMC.empty() ? kFueraDeLinea : MensajeError;
    return false;
  }
  if (!Bematech_AnalizarRespuesta(true, mensaje, 19, respuesta) && mensaje.empty()) mensaje = kNoEjecutado;
  return true;
}

bool TPrinter_Fiscal::ComprobateFiscalAbierto() {
  std::string respuesta = Bematech_Enviar(19, 0, "", 3);
  if (respuesta.empty()) return false;
  std::string mensaje;
  return !Bematech_AnalizarRespuesta(true, mensaje, 19, respuesta) && Bematech_BitsST1[1];
}

void TPrinter_Fiscal::Bematech_OkAlicuotas(std::string& mensaje) {
  mensaje = "Alicuotas de impuesto NO configuradas.";
  std::string respuesta = Bematech_Enviar(26, 0, "", 65);
  int ack = 0;
  if (!ByteDeRespuesta(respuesta, 1, ack) || ack != static_cast<unsigned char>(ACK)) return;

  long long cantidad = 0;
  if (!Entero(Bematech_ProcesaRespuesta(true, respuesta, 4, 1), cantidad)) return;
  const TKelvoSettings& s = Settings();
  bool hay_iva1 = false, hay_iva2 = false;
  for (long long i = 0; i < cantidad; ++i) {
    long long centesimas = 0;
    std::string digitos = Bematech_ProcesaRespuesta(true, respuesta, static_cast<int>(4 + 3 * (1 + 2 * i)), 2);
    if (digitos.size() != 4 || !Entero(digitos, centesimas)) return;
    Currency tasa = Currency::FromScaled(centesimas * 100);
    if (CompareNumber(tasa, s.MtoIva1, 0)) hay_iva1 = true;
    if (CompareNumber(tasa, s.MtoIva2, 0)) hay_iva2 = true;
  }
  if ((!s.Impuesto1 || hay_iva1) && (!s.Impuesto2 || hay_iva2)) mensaje = "Alicuotas de impuesto configuradas.";
}

std::string TPrinter_Fiscal::Bematech_GetFormaPago(const std::string& nombre) {
  char campo[32];
  std::snprintf(campo, sizeof campo, "%-16.16s", FilterCaracter(false, nombre).c_str());
  std::string respuesta = Bematech_Enviar(71, 0, campo, 5);
  // A refused command carries no code: the printer's first form stands in.
  std::string mensaje;
  if (respuesta.empty() || !Bematech_AnalizarRespuesta(true, mensaje, 71, respuesta)) return "01";
  std::string codigo = Bematech_ProcesaRespuesta(false, respuesta, 4, 2);
  return codigo.size() == 2 ? codigo : "01";
}

Currency TPrinter_Fiscal::Bematech_GetSubtotal() {
  std::string respuesta = Bematech_Enviar(29, 0, "", 10);
  std::string mensaje;
  if (respuesta.empty() || !Bematech_AnalizarRespuesta(true, mensaje, 29, respuesta)) return Currency();
  long long centimos = 0;
  std::string digitos = Bematech_ProcesaRespuesta(true, respuesta, 4, 7);
  if (digitos.size() != 14 || !Entero(digitos, centimos)) return Currency();
  return Currency::FromScaled(centimos * (Currency::kScale / 100));
}

std::string TPrinter_Fiscal::Bematech_ProcesaRespuesta(bool convertir, const std::string& respuesta, int primera,
                                                       int cantidad) {
  std::string texto;
  if (primera < 1) return texto;
  for (int i = 0; i < cantidad; ++i) {
    std::size_t desde = static_cast<std::size_t>(primera - 1 + 3 * i);
    if (desde + 3 > respuesta.size()) break;
    int valor = 0;
    bool digitos = true;
    for (std::size_t j = desde; j < desde + 3; ++j) {
      char c = respuesta[j];
      if (c < '0' || c > '9') digitos = false;
      valor = valor * 10 + (c - '0');
    }
    if (!digitos || valor > 255) break;
    if (!convertir) {
      texto += static_cast<char>(valor);
      continue;
    }
    int alto = valor >> 4, bajo = valor & 0x0F;
    if (alto > 9 || bajo > 9) break;
    texto += static_cast<char>('0' + alto);
    texto += static_cast<char>('0' + bajo);
  }
  return texto;
}

std::string TPrinter_Fiscal::Bematech_EliminarPuntos(const std::string& numero) {
  char decimal = FormatSettings().DecimalSeparator;
  std::string texto;
  for (char c : numero) {
    if (c == decimal) continue;
    texto += c == ' ' ? '0' : c;
  }
  return texto;
}

std::string TPrinter_Fiscal::Bematech_ProcesarFecha(const std::string& texto) {
  if (texto.size() != 12) return texto;
  for (char c : texto)
    if (c < '0' || c > '9') return texto;
  const TFormatSettings& f = FormatSettings();
  return texto.substr(0, 2) + f.DateSeparator + texto.substr(2, 2) + f.DateSeparator + texto.substr(4, 2) +
         " Hora : " + texto.substr(6, 2) + f.TimeSeparator + texto.substr(8, 2) + f.TimeSeparator +
         texto.substr(10, 2);
}

void TPrinter_Fiscal::GetPosiciones(const std::string& variable, bool& convertir, int& primera, int& segundo) {
  primera = 4;
  segundo = 15;
  convertir = false;
  long long numero = -1;
  if (!Entero(variable, numero)) return;
  if ((numero >= 8 && numero <= 11) || numero == 18 || numero == 19) {
    segundo = 2;
    convertir = true;
  } else if (numero == 23 || numero == 26) {
    segundo = 6;
    convertir = true;
  }
}
