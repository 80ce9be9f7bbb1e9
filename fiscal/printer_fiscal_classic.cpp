// The classic fiscal protocol: STX, sequence byte, command, FS-led fields,
// ETX and a four-digit hexadecimal byte sum. The printer answers with the
// same sequence byte, its status words and the command's fields, and may
// send DC2 or DC4 while it is busy.
//
// Retransmission: a command whose reply never arrived is sent again with the
// same sequence byte, so the printer can tell a repeat from a new command
// and never prints an item, a payment or a close twice.
#include <cstdio>

#include "core/date_time.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/station_record.h"

using namespace fiscal_bytes;

namespace {

constexpr int kTicksEspera = 180;
// Only silent waits count against this limit: with two extensions, a mute printer gets three waits
// of kTicksEspera before the send is given up.
constexpr int kExtensionesSinRespuesta = 2;
const char* const kFueraDeLinea = "Dispositivo fiscal fuera de linea.";

// Where char is signed, the cast keeps bytes from 0x80 up from comparing as negative and being
// trimmed. FS counts as a control byte too, so Trim strips separators at the ends of a reply body.
bool EsBlancoOControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& s) {
  std::size_t first = 0, last = s.size();
  while (first < last && EsBlancoOControl(s[first])) ++first;
  while (last > first && EsBlancoOControl(s[last - 1])) --last;
  return s.substr(first, last - first);
}

int DigitoHex(char c) {
  // Only digits and capital A to F have a value; any other character reads as 0 and so sets no
  // status bit.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Bits of a four-digit status word, bit 0 the lowest bit of the last digit.
std::array<bool, 16> BitsDeEstado(const std::string& campo, std::array<bool, 4>& work) {
  std::array<bool, 16> bits{};
  for (int digito = 0; digito < 4; ++digito) {
    // Digits are taken from the left and missing ones read as '0'. In "0020" the third digit is 2,
    // so its bit 1 lands at (3 - 2) * 4 + 1 = 5.
    char c = digito < static_cast<int>(campo.size()) ? campo[static_cast<std::size_t>(digito)] : '0';
    int valor = DigitoHex(c);
    for (int b = 0; b < 4; ++b) work[static_cast<std::size_t>(b)] = (valor >> b) & 1;
    for (int b = 0; b < 4; ++b) bits[static_cast<std::size_t>((3 - digito) * 4 + b)] = work[static_cast<std::size_t>(b)];
  }
  return bits;
}

bool EsEntero(const std::string& texto) {
  std::string t = Trim(texto);
  // An optional sign and then one to ten digits pass; a sign alone or an empty text does not.
  std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  if (i >= t.size() || t.size() - i > 10) return false;
  for (; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

// Splits "240315" into 24, 3 and 15. Ranges are not checked here; ResFinal leaves that to
// TryEncodeDate and TryEncodeTime.
bool SeisDigitos(const std::string& texto, int& a, int& b, int& c) {
  if (texto.size() != 6) return false;
  for (char ch : texto)
    if (ch < '0' || ch > '9') return false;
  a = (texto[0] - '0') * 10 + (texto[1] - '0');
  b = (texto[2] - '0') * 10 + (texto[3] - '0');
  c = (texto[4] - '0') * 10 + (texto[5] - '0');
  return true;
}

// Links a status bit to the code left in NoError and the text left in MensajeError. Table order
// matters, because DefEstados reports the first entry that applies.
struct TFiscalBitError {
  int bit;
  int numero;
  const char* mensaje;
};

const TFiscalBitError kErroresFiscales[] = {
    {1, 2, "Error #MIF002: En Comprobación de memoria de Trabajo"},
    {3, 3, "Error #MIF003: Comando no Reconocido"},
    {4, 4, "Error #MIF004: Campos de datos invalidos"},
    {5, 5, "Error #MIF005: Comando no valido para estado Fiscal"},
    {6, 6, "Error #MIF006: Desbordamiento de totales"},
    {7, 7, "Error #MIF007: Memoria Fiscal Llena"},
    {8, 8, "Error #MIF008: Memoria fiscal casi llena"},
    {11, 9, "Error #MIF009: Han pasado mas de 24 horas desde el último Cierre de Caja"},
};

const TFiscalBitError kErroresImpresora[] = {
    {2, -1, "Error #MI001: Falla de Impresora, revise conexión."},
    {3, -2, "Error #MI002: Impresora Fuera de Línea."},
    {14, -3, "Error #MI003: Impresora sin papel."},
};

constexpr int kComandoAbrirComprobante = 0x40;

}  // namespace

// The caller passes the frame from STX through ETX. STX, sequence 0x20, command 0x59 and ETX add
// up to 0x7E, which goes out as "007E".
std::string TPrinter_Fiscal::Calcula_BCC(const std::string& frame) {
  unsigned long suma = 0;
  for (char c : frame) suma += static_cast<unsigned char>(c);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%02lX", suma);
  std::string texto = hex;
  if (texto.size() < 4) texto.insert(0, 4 - texto.size(), '0');
  return texto.substr(0, 4);
}

void TPrinter_Fiscal::Enviar_Com(bool reenviar, int comando, const std::string& campos, bool analizar,
                                 int largo_esperado) {
  bool recibido = false;
  EnviarComUnaVez(false, comando, campos, analizar, largo_esperado, recibido);
  // The repeat passes no expected length, so it ends at the checksum or the timeout. A reply that
  // arrived but was rejected is not sent again, since `recibido` is already true.
  if (!recibido && reenviar) EnviarComUnaVez(true, comando, campos, analizar, 0, recibido);
  Puerto->FlushInBuffer();
}

void TPrinter_Fiscal::EnviarComUnaVez(bool reenvio, int comando, const std::string& campos, bool analizar,
                                      int largo_esperado, bool& recibido) {
  NoError = 0;
  OkConnected = false;
  // This text stays unless a later check replaces it, even after a good reply, so MensajeError
  // means something only while OkConnected is false.
  MensajeError = kFueraDeLinea;
  if (!reenvio) {
    ++Secuencia;
    // The sequence byte cycles from 32 to 127, which keeps it clear of STX, ETX, FS and the busy
    // bytes. After 127 comes 32 again.
    if (Secuencia < 32 || Secuencia > 127) Secuencia = 32;
  }
  Comando_Actual = std::to_string(comando);

  std::string frame;
  frame += STX;
  frame += static_cast<char>(Secuencia);
  frame += static_cast<char>(comando);
  // The text "False" stands for a command without fields and is not sent.
  if (campos != "False") frame += campos;
  frame += ETX;
  frame += Calcula_BCC(frame);

  // Late bytes of an earlier exchange must go before the send, or they would be read as the start
  // of this reply.
  Puerto->FlushOutBuffer();
  Puerto->FlushInBuffer();
  Puerto->PutString(frame);

  std::string respuesta;
  TTickTimer timer;
  timer.Begin(reloj_, kTicksEspera);
  int extensiones = 0;
  bool en_checksum = false;
  int tras_etx = 0;
  for (;;) {
    if (Puerto->CharReady()) {
      char c = Puerto->GetChar();
      if (c == DC2 || c == DC4) {
        // The printer is still working: give it another wait.
        timer.Extend(kTicksEspera);
        if (en_checksum) ++tras_etx;
      } else {
        respuesta += c;
        if (c == ETX)
          en_checksum = true;
        else if (en_checksum)
          ++tras_etx;
      }
      // A byte that arrives just as the wait runs out renews it without using up one of the silent
      // extensions.
      if (timer.Expired(reloj_)) timer.Extend(kTicksEspera);
    } else if (timer.Expired(reloj_)) {
      if (extensiones >= kExtensionesSinRespuesta) break;
      timer.Extend(kTicksEspera);
      ++extensiones;
    } else {
      reloj_.WaitForInput(*Puerto);
    }
    if (largo_esperado > 0 && static_cast<int>(respuesta.size()) >= largo_esperado) break;
    if (tras_etx >= 4) break;
  }

  // Fewer than four bytes count as no reply, which leaves the offline message in place and lets
  // Enviar_Com repeat the command.
  recibido = respuesta.size() >= 4;
  if (!recibido) return;
  RespuestaBMC = respuesta;
  if (analizar)
    Analizador_Resp(respuesta);
  else
    OkConnected = true;
}

bool TPrinter_Fiscal::Analizador_Resp(const std::string& respuesta) {
  std::string limpia;
  for (char c : respuesta) {
    // Runs of STX or FS shrink to one, so an empty field in the reply takes no slot in Respuestas.
    if ((c == STX || c == FS) && !limpia.empty() && limpia.back() == c) continue;
    limpia += c;
  }
  Entrada2 = limpia;
  StringError.clear();

  // ETX must stand right before the last four characters, and the sequence byte must be the one
  // just sent, so an answer to an earlier command is refused.
  bool aceptada = limpia.size() >= 5 && limpia[0] == STX && limpia[limpia.size() - 5] == ETX &&
                  static_cast<unsigned char>(limpia[1]) == Secuencia;
  if (!aceptada) {
    OkConnected = false;
    return false;
  }

  for (auto& r : Respuestas) r.clear();
  // Skips STX, sequence and command. Field 1 is then the printer status, field 2 the fiscal
  // status, and the command's own data starts at field 3.
  std::string cuerpo = Trim(limpia.substr(3));
  std::size_t campo = 1;
  for (char c : cuerpo) {
    if (c == ETX) break;
    if (c == FS) {
      // Slot 15 is the last one: further fields are appended to it rather than written past the
      // array.
      if (!Respuestas[campo].empty() && campo != 15) ++campo;
    } else {
      Respuestas[campo] += c;
    }
  }

  bool resultado = true;
  // The status words are decoded only when the reply carries one of these two spellings; otherwise
  // EstadoFiscal and EstadoImpresora keep their earlier values.
  std::size_t pos = limpia.find("ERROR");
  if (pos == std::string::npos) pos = limpia.find("ERRROR");
  if (pos != std::string::npos) {
    // The eight characters that follow go into the user's message. The end
    // of the frame (ETX and its checksum) is not the printer's text; a field
    // separator inside the text reads as a blank, so a code after it stays.
    std::string texto = limpia.substr(pos, 8);
    std::size_t fin = texto.find(ETX);
    if (fin != std::string::npos) texto.erase(fin);
    for (char& c : texto)
      if (static_cast<unsigned char>(c) < ' ') c = ' ';
    StringError = " " + texto;
    resultado = DefEstados();
  }
  if (resultado) resultado = ResFinal(Comando_Actual);
  OkConnected = resultado;
  return resultado;
}

bool TPrinter_Fiscal::DefEstados() {
  std::array<bool, 16> fiscal = BitsDeEstado(Respuestas[2], Bit);
  EstadoFiscal = fiscal;
  EstadoImpresora = {};

  auto Falla = [&](const TFiscalBitError& e) {
    NoError = e.numero;
    MensajeError = std::string(e.mensaje) + StringError;
    return false;
  };

  for (const TFiscalBitError& e : kErroresFiscales) {
    if (!fiscal[static_cast<std::size_t>(e.bit)]) continue;
    // "0081" sets bits 7 and 0 and reports the full memory, while "0080" passes this entry.
    if (e.bit == 7 && !fiscal[0]) continue;  // full only together with bit 0
    if (e.bit == 5 && Comando_Actual == std::to_string(kComandoAbrirComprobante)) {
      AnularComprobanteAbierto();
      // The exchanges that void the receipt run through this same method and may replace
      // EstadoFiscal, so it is set again from the local copy before the remaining bits are
      // checked.
      EstadoFiscal = fiscal;
      continue;
    }
    return Falla(e);
  }

  std::array<bool, 16> impresora = BitsDeEstado(Respuestas[1], Bit);
  EstadoImpresora = impresora;
  for (const TFiscalBitError& e : kErroresImpresora)
    if (impresora[static_cast<std::size_t>(e.bit)]) return Falla(e);
  return true;
}

void TPrinter_Fiscal::AnularComprobanteAbierto() {
  // A receipt left open blocks the new one: close it as void with a zero
  // item and the cancel payment. The reply being analysed keeps its own
  // state, so the exchanges below must not overwrite it.
  std::string comando = Comando_Actual;
  // The nested replies pass through Analizador_Resp, which rewrites all of these members.
  // Secuencia is left out on purpose of the protocol: it must keep advancing so the next command
  // is not taken for a repeat.
  std::string entrada = Entrada2;
  std::array<std::string, 16> respuestas = Respuestas;
  std::string string_error = StringError;
  std::string respuesta_bmc = RespuestaBMC;
  std::string mensaje = MensajeError;
  int no_error = NoError;

  std::string descripcion = FilterCaracter(false, "***Comprobante Nulo***").substr(0, 20);
  std::string item;
  item += FS + descripcion;
  item += FS + RealToIF('C', Currency());
  item += FS + RealToIF('P', Currency());
  item += FS + RealToIF('I', Currency());
  // The std::string is needed: FS plus a bare literal would be pointer arithmetic, not joined
  // text.
  item += FS + std::string("M");
  item += std::string(3, FS);
  // This cannot recurse without end, because DefEstados voids a receipt only for command 0x40, and
  // the two commands sent here are 0x42 and 0x44.
  Enviar_Com(true, 0x42, item, true, 0);

  std::string cancelar;
  cancelar += FS;
  cancelar += FS + std::string("0");
  cancelar += FS + std::string("C");
  Enviar_Com(true, 0x44, cancelar, true, 0);

  Comando_Actual = comando;
  Entrada2 = entrada;
  Respuestas = respuestas;
  StringError = string_error;
  RespuestaBMC = respuesta_bmc;
  MensajeError = mensaje;
  NoError = no_error;
}

bool TPrinter_Fiscal::ResFinal(const std::string& comando) {
  int codigo = 0;
  for (char c : comando) {
    // Comando_Actual holds the code in decimal, so 0x59 arrives as "89". The limit on `codigo`
    // stops a long digit string from overflowing the int.
    if (c < '0' || c > '9' || codigo > 100000) return true;  // not a command code: nothing to check
    codigo = codigo * 10 + (c - '0');
  }
  switch (codigo) {
    case 0x39: {
      int modelo = RegEstacion.ModeloImpresoraFiscal;
      if (modelo == 1) WriteFileLogCaja("Corte X - Registro de Impresora 1 Impuesto");
      if (modelo == 2) WriteFileLogCaja("Corte X - Registro de Impresora 2 Impuesto");
      return true;
    }
    case 0x45:
      // Command 0x45 succeeds only if its first data field is a whole number; otherwise the reply
      // is turned into a failure with its own message.
      if (!EsEntero(Respuestas[3])) {
        MensajeError = "El comprobante fiscal no puede ser elaborado.";
        return false;
      }
      return true;
    case 0x59: {
      int a, b, c;
      TDateTime valor;
      // "240315" becomes 15 March 2024. An unreadable date or time leaves its part of FechaHora
      // unchanged, yet the command still counts as carried out.
      if (!SeisDigitos(Respuestas[3], a, b, c) || !TryEncodeDate(2000 + a, b, c, valor)) return true;
      FechaHora.Fecha = valor;
      if (!SeisDigitos(Respuestas[4], a, b, c) || !TryEncodeTime(a, b, c, 0, valor)) return true;
      FechaHora.Hora = valor;
      return true;
    }
    case 0x80:
      SerialImpresora = Trim(Respuestas[3]);
      return true;
    default:
      return true;
  }
}
