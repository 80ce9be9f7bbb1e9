// Receipt operations: the classic fiscal receipt (open, items, text,
// payments, close with its payment lines and footer), the pieces of the new
// Epson receipt its formatter does not build itself, and the query of the
// last receipt number for every family.
//
// A receipt lives in the printer between its open and its close; the driver
// keeps only DetallePieFiscal and ListaDetalleComentario for it. Every
// operation leaves its outcome in OkConnected; a command that cannot be
// built (an amount its field cannot hold, a text the printer's code page
// lacks) fails the operation before a byte is sent, so the printer never
// receives half a command.
#include <algorithm>
#include <cstdio>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "fiscal/fiscal_command_text.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/station_record.h"

using namespace fiscal_bytes;
using namespace fiscal_texto;

namespace {

constexpr int kTicksBMC = 182;
constexpr int kTicksVMax = 364;
constexpr int kIntentosNumero = 3;
// ImprimirDetalleFinal sends exactly this number of parameters, filling with empty ones or leaving
// out the lines beyond it.
constexpr std::size_t kLineasDetalleFinal = 31;
constexpr std::size_t kAnchoTrailerLaser = 120;
constexpr int kLineasTrailerLaser = 4;
const char* const kSinNumero = "La impresora fiscal no devolvió el número del último comprobante.";

bool EsBlanco(const std::string& s) { return Recortar(s).empty(); }

// Padded with blanks and cut to `ancho` bytes.
std::string Ajustar(std::string texto, std::size_t ancho) {
  texto.resize(ancho, ' ');
  return texto;
}

// "%9.2f" of the absolute amount without its separator and blanks.
std::string DigitosMonto(Currency monto) {
  // The sign is dropped, so a caller must express the direction of the amount in another way. 12.5
  // is formatted as "12.50" and sent as "1250", the last two digits being the decimals.
  if (monto < Currency()) monto = Currency() - monto;
  return TPrinter_Fiscal::EliminandoSeparadores(Format("%9.2f", {monto}));
}

// Accepts digits alone, once Recortar has trimmed the text. The limit of 18 digits keeps the
// multiplication inside a long long, which holds every 18-digit number. After a false result valor
// may be untouched or half built, so it must not be used.
bool EsNumeroEntero(const std::string& texto, long long& valor) {
  std::string t = Recortar(texto);
  if (t.empty() || t.size() > 18) return false;
  valor = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    valor = valor * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool TPrinter_Fiscal::TextoWin1252(const std::string& texto, std::string& bytes) {
  // A character without a byte becomes the replacement byte; two different
  // replacements differ exactly where that happened.
  bytes = Utf8ToWin1252(texto, '\x01');
  // On false, bytes still holds the text with replacement bytes in it, so the caller must drop it
  // rather than send it.
  return bytes == Utf8ToWin1252(texto, '\x02');
}

// ---- Classic fiscal receipt -------------------------------------------------

void TPrinter_Fiscal::AbrirComprobanteFiscal(char tipo, const std::string& cliente, const std::string& rif,
                                             const std::string& numero_devolucion,
                                             const std::string& serial_devolucion, TDateTime fecha_devolucion,
                                             TDateTime hora_devolucion) {
  std::string nombre, rif_bytes, numero, serial;
  // Customer and return data are refused when a character has no byte, whereas item and free texts
  // go through FilterCaracter, which drops such characters. All four are converted before anything
  // is sent.
  if (!TextoWin1252(cliente, nombre) || !TextoWin1252(rif, rif_bytes) ||
      !TextoWin1252(numero_devolucion, numero) || !TextoWin1252(serial_devolucion, serial)) {
    OkConnected = false;
    MensajeError = "Los datos del cliente tienen caracteres que la impresora fiscal no puede imprimir.";
    return;
  }
  // The cut comes after the conversion, so it counts single-byte characters and cannot split a
  // UTF-8 sequence. Models 7 and 8 take 38, model 10 takes the whole name and the others take 20.
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  if (modelo == 7 || modelo == 8)
    nombre = nombre.substr(0, 38);
  else if (modelo != 10)
    nombre = nombre.substr(0, 20);
  int anio, mes, dia, hora, minuto, segundo, ms;
  DecodeDate(fecha_devolucion, anio, mes, dia);
  DecodeTime(hora_devolucion, hora, minuto, segundo, ms);
  std::string fecha = DosDigitos(dia) + "/" + DosDigitos(mes) + "/" + DosDigitos(anio % 100);
  std::string tiempo = DosDigitos(hora) + ":" + DosDigitos(minuto) + ":" + DosDigitos(segundo);
  Enviar_Com(true, 0x40,
             Campos({nombre, rif_bytes.substr(0, 20), numero, serial, fecha, tiempo, std::string(1, tipo), "", ""}),
             true, 0);
}

void TPrinter_Fiscal::ItemFiscal(char tipo, const std::string& codigo, const std::string& descripcion,
                                 Currency cantidad, Currency precio, Currency tasa, int factor_ancho) {
  if (tipo != 'A' && tipo != 'Q') return;
  bool con_codigo = (RegEstacion.IncludeCodeProducto || RegEstacion.IncludeCode) && !codigo.empty();
  std::string texto = FilterCaracter(false, con_codigo ? codigo + "-" + descripcion : descripcion);
  // The description may take 20 characters for each line: a factor of 1 gives 40, and a negative
  // factor counts as 0 and gives 20.
  texto = texto.substr(0, static_cast<std::size_t>(20 * (std::max(factor_ancho, 0) + 1)));
  // RealToIF throws on an amount that does not fit, so the three are checked first and the failure
  // is reported through OkConnected. The field letters here must match those used in the command
  // below, or the check would test another width.
  if (!CabeEnCampo('C', cantidad) || !CabeEnCampo('P', precio) || !CabeEnCampo('I', tasa)) {
    OkConnected = false;
    MensajeError = "La cantidad, el precio o la tasa del artículo " + descripcion +
                   " no caben en los campos de la impresora fiscal.";
    return;
  }
  Enviar_Com(true, 0x42,
             Campos({texto, RealToIF('C', cantidad), RealToIF('P', precio), RealToIF('I', tasa),
                     tipo == 'A' ? "M" : "m", "", "", ""}),
             true, 0);
}

// The text is always sent as 40 bytes, filled with blanks or cut, so a longer text loses its end
// instead of continuing on another line.
void TPrinter_Fiscal::TextoFiscal(const std::string& texto, int) {
  Enviar_Com(true, 0x41, Campos({Ajustar(FilterCaracter(false, texto), 40)}), true, 0);
}

// Form A sends a fixed "0" and ignores monto. T and D send the amount, after checking that it fits
// so that RealToIF does not throw.
void TPrinter_Fiscal::PagCanDesFiscal(PagosIF tipo, Currency monto) {
  switch (tipo) {
    case PagosIF::A:
      Enviar_Com(true, 0x44, Campos({"", "0", "C"}), true, 0);
      return;
    case PagosIF::T:
    case PagosIF::D: {
      // The two fields differ in shape: 'P' has 8 or 10 integer digits and 2 decimals, 'X' has 2
      // and 6. For D, 12.5 is sent as "12500000" and 100 is refused.
      char campo = tipo == PagosIF::T ? 'P' : 'X';
      if (!CabeEnCampo(campo, monto)) {
        OkConnected = false;
        MensajeError = "El monto " + monto.ToPlainString() + " no cabe en el campo de la impresora fiscal.";
        return;
      }
      Enviar_Com(true, 0x44, Campos({"", RealToIF(campo, monto), tipo == PagosIF::T ? "T" : "D"}), true, 0);
      return;
    }
  }
}

namespace {

// The receipt number of a classic close reply: its third field, digits only.
std::string NumeroDeCierre(const std::array<std::string, 16>& respuestas) {
  // Once the blanks at both ends are gone, a single character that is not a digit makes the result
  // empty, so a doubtful reply gives no number instead of part of one.
  std::string numero = respuestas[3];
  while (!numero.empty() && numero.back() == ' ') numero.pop_back();
  while (!numero.empty() && numero.front() == ' ') numero.erase(numero.begin());
  if (numero.empty() || numero.find_first_not_of("0123456789") != std::string::npos) return {};
  return numero;
}

}  // namespace

void TPrinter_Fiscal::CerrarComprobanteFiscal(const AFormadePago& pagos, Currency saldo) {
  // Both results are emptied before the close, so a close that fails or stops early cannot leave
  // the number of the previous receipt behind.
  NumeroCierre.clear();
  RespuestasCierre = {};
  CerrarComprobanteClasico(pagos, saldo);
  if (OkConnected) NumeroCierre = NumeroDeCierre(RespuestasCierre);
}

void TPrinter_Fiscal::CerrarComprobanteClasico(const AFormadePago& pagos, Currency saldo) {
  // Three ways to close: models 0 and 1 send the bare close command; the laser printer puts the
  // texts in its trailer lines first; the rest send 0x45 with "A", then the texts line by line,
  // then the close. In each of them RespuestasCierre is copied right after the close command, for
  // CerrarComprobanteFiscal to read the number.
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  const std::string cierre(1, FS);
  if (modelo == 0 || modelo == 1) {
    Enviar_Com(true, 0x45, cierre, true, 0);
    RespuestasCierre = Respuestas;
    return;
  }

  std::vector<std::string> pie;
  for (const std::string& linea : DetallePieFiscal)
    if (!EsBlanco(linea)) pie.push_back(linea);

  bool laser = modelo == 10 && RegEstacion.HasarLaser;
  if (!laser) {
    Enviar_Com(true, 0x45, Campos({"A"}), true, 0);
    if (!OkConnected) return;
    std::vector<std::string> textos = {"Formas de Pago"};
    for (const std::string& linea : LineasFormasDePago(TColumnaPagos::Clasica, pagos, saldo)) textos.push_back(linea);
    textos.insert(textos.end(), pie.begin(), pie.end());
    for (const std::string& texto : textos) {
      // The first line that fails ends the operation before the close command, and
      // RespuestasCierre stays empty.
      TextoFiscal(texto, 0);
      if (!OkConnected) return;
    }
    Enviar_Com(true, 0x45, cierre, true, 0);
    RespuestasCierre = Respuestas;
    return;
  }

  // The laser printer has no roll to print lines on: the same texts go into
  // the four trailer lines, which are erased again after the close.
  std::array<std::string, kLineasTrailerLaser> trailer;
  // The heading shares the first line with the texts that follow, so they have the rest of its 120
  // bytes.
  trailer[0] = "Formas de Pago :";
  std::size_t actual = 0;
  std::vector<std::string> textos = LineasFormasDePago(TColumnaPagos::Olivetti, pagos, saldo);
  textos.insert(textos.end(), pie.begin(), pie.end());
  for (const std::string& texto : textos) {
    std::string plano = FilterCaracter(false, texto);
    // The 1 is the blank that joins two texts. With 100 bytes in the line, a text of 19 makes 120
    // and still fits; one of 20 makes 121 and starts the next line.
    if (!trailer[actual].empty() && trailer[actual].size() + 1 + plano.size() > kAnchoTrailerLaser) {
      // The index is tested as it advances, so it cannot pass the fourth line; the texts that
      // remain are left out.
      if (++actual == trailer.size()) break;
    }
    std::string& linea = trailer[actual];
    // A text that opens a line may be longer than the line and is cut; one that is joined has
    // already passed the length test.
    linea = linea.empty() ? plano.substr(0, kAnchoTrailerLaser) : linea + " " + plano;
  }
  for (std::size_t n = 0; n < trailer.size(); ++n) {
    std::string linea = Recortar(trailer[n]);
    if (linea.empty()) continue;
    // The printer's trailer lines count from 1, hence n + 1. A failure here returns before the
    // close is sent.
    Enviar_Com(true, 0x5E, Campos({std::to_string(n + 1), linea}), true, 0);
    if (!OkConnected) return;
  }
  Enviar_Com(true, 0x45, cierre, true, 0);
  // The reply is copied before the erasing commands run, because the receipt number is read from
  // the reply to the close.
  RespuestasCierre = Respuestas;
  bool cerrado = OkConnected;
  std::string mensaje = MensajeError;
  int error = NoError;
  // All four lines are erased, including those skipped above as empty, and this also happens after
  // a close that failed.
  for (int n = 1; n <= kLineasTrailerLaser; ++n) Enviar_Com(true, 0x5E, Campos({std::to_string(n), "\x7F"}), true, 0);
  // Erasing the trailer does not change whether the receipt was closed.
  if (!cerrado) {
    OkConnected = false;
    MensajeError = mensaje;
    NoError = error;
  }
}

// ---- New Epson receipt pieces -------------------------------------------------

bool TPrinter_Fiscal::DescuentosFleteEpsonNew(const std::string& prefijo, char tipo, const std::string& tasa,
                                              Currency monto, const std::string& detalle) {
  // Nothing to discount or charge counts as success: no command is sent and OkConnected keeps its
  // earlier value.
  if (monto <= Currency()) return true;
  // The detail is split into lines of 42 bytes and the first three are sent; a shorter detail
  // gives empty fields, which keeps the later parameters in their positions. FiltrarString then
  // drops the DEL bytes that stand for characters without a code.
  ProcesaElString(42, "", Utf8ToWin1252(detalle, '\x7F'));
  // EnviarComando sends whatever the list holds, in order, so fields left from other work would
  // come before these. Its third argument makes it empty the list again on the way out.
  ListaCamposEntrada.clear();
  for (int i = 0; i < 3; ++i) ListaCamposEntrada.push_back(FiltrarString(false, GetTextoLista(i)));
  ListaCamposEntrada.push_back(Utf8ToWin1252(prefijo));
  ListaCamposEntrada.push_back(DigitosMonto(monto));
  ListaCamposEntrada.push_back(Utf8ToWin1252(tasa));
  char extension = static_cast<char>(tipo == '1' ? 0x09 : 0x08);
  return EnviarComando(true, false, true, ComandoEpson(0x0A, 0x04, 0x00, extension));
}

// Same three text fields as DescuentosFleteEpsonNew, followed by a fixed label and the amount
// without its sign; there is no rate. The first argument has no effect.
bool TPrinter_Fiscal::EnviarPago(int, Currency monto, const std::string& detalle) {
  ProcesaElString(42, "", Utf8ToWin1252(detalle, '\x7F'));
  ListaCamposEntrada.clear();
  for (int i = 0; i < 3; ++i) ListaCamposEntrada.push_back(FiltrarString(false, GetTextoLista(i)));
  ListaCamposEntrada.push_back("Monto:");
  ListaCamposEntrada.push_back(DigitosMonto(monto));
  return EnviarComando(true, false, true, ComandoEpson(0x0A, 0x05, 0x00, 0x00));
}

bool TPrinter_Fiscal::ImprimirDetalleFinal(const std::string& vendedor, const AFormadePago& pagos, Currency saldo) {
  // The order of this list is the order on paper: heading, payments, rule, blank line, seller and
  // footer. If the lines exceed the fixed count, the footer is the first to lose some.
  ListaDetalleComentario = {"Formas de Pago"};
  for (const std::string& linea : LineasFormasDePago(TColumnaPagos::EpsonNueva, pagos, saldo))
    ListaDetalleComentario.push_back(linea);
  ListaDetalleComentario.push_back(std::string(55, '-'));
  ListaDetalleComentario.push_back(" ");
  if (!vendedor.empty()) ListaDetalleComentario.push_back(vendedor);
  for (const std::string& linea : DetallePieFiscal)
    if (!EsBlanco(linea)) ListaDetalleComentario.push_back(linea);

  ListaCamposEntrada.clear();
  for (std::size_t i = 0; i < kLineasDetalleFinal; ++i) {
    ListaCamposEntrada.push_back(
        i < ListaDetalleComentario.size() ? FiltrarString(false, Utf8ToWin1252(ListaDetalleComentario[i], '\x7F'))
                                          : "");
  }
  bool resultado = EnviarComando(true, false, true, ComandoEpson(0x0A, 0x50, 0x00, 0x00));
  BMC_DelayOperacion(false, 50);
  return resultado;
}

std::string TPrinter_Fiscal::CerrarComprobanteFiscalEpsonNew() {
  ListaCamposEntrada = {"1", " ", "2", " ", "3", " "};
  if (!EnviarComando(true, false, true, ComandoEpson(0x0A, 0x06, 0x00, 0x01))) return "";
  // GetRespuestaComando walks back from the last ETX and keeps up to four fields in their original
  // order, so front() is the fourth from the end. A reply ending in the fields a, b, c, d gives a.
  GetRespuestaComando(4);
  return ListaCamposSalida.empty() ? "" : ListaCamposSalida.front();
}

bool TPrinter_Fiscal::CancelarTicketFiscalEpson() {
  // The command takes no parameters, so fields left in the list must go before it is sent.
  ListaCamposEntrada.clear();
  return EnviarComando(true, false, true, ComandoEpson(0x0A, 0x07, 0x00, 0x01));
}

// ---- Receipt number -------------------------------------------------------------

std::string TPrinter_Fiscal::GetNumeroComprobanteFiscal(std::uint8_t incremento) {
  // Makes up to three tries, each asking with the command of the printer's family and cutting the
  // number out of the reply. Models 0 and 1 and the new Epson family return an empty string before
  // anything is sent, without setting an error.
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  TFamiliaFiscal familia = FamiliaDeModelo(modelo);
  if (modelo == 0 || modelo == 1 || familia == TFamiliaFiscal::EpsonNueva) return "";

  std::string leido;
  long long numero = 0;
  bool aceptado = false;
  for (int intento = 0; intento < kIntentosNumero && !aceptado; ++intento) {
    if (intento > 0) BMC_DelayOperacion(true, 50);
    // Both are emptied on each try, so an unanswered query cannot be accepted on the strength of
    // an older reply.
    leido.clear();
    RespuestaBMC.clear();
    switch (familia) {
      case TFamiliaFiscal::Bematech: {
        std::string respuesta = Bematech_Enviar(35, 0, "55", 6);
        leido = Bematech_ProcesaRespuesta(true, respuesta, 4, 3);
        break;
      }
      case TFamiliaFiscal::BMC:
      case TFamiliaFiscal::Factory:
        BMC_EnviarComando(false, false, false, "S1", kTicksBMC);
        if (familia == TFamiliaFiscal::BMC) Puerto->PutString(std::string(1, ACK));
        if (RespuestaBMC.size() > 24) leido = RespuestaBMC.substr(24, 8);  // characters 25 to 32
        // For these two families the digit test after the switch decides whether the try counts;
        // if none passes, OkConnected is set to false after the loop.
        OkConnected = true;
        break;
      case TFamiliaFiscal::VMax: {
        VMAX_EnviarComando("Y3", kTicksVMax);
        std::size_t asterisco = RespuestaBMC.find('*');
        // The number is everything before the asterisk. Without one, leido stays empty and the try
        // is repeated.
        if (asterisco != std::string::npos) leido = RespuestaBMC.substr(0, asterisco);
        break;
      }
      default:
        Enviar_Com(true, 0x38, Campos({"N"}), false, 74);
        if (RespuestaBMC.size() > 50) leido = RespuestaBMC.substr(47, 8);
        break;
    }
    aceptado = EsNumeroEntero(leido, numero);
  }

  if (!aceptado) {
    // A receipt must never be numbered from what the printer did not say.
    OkConnected = false;
    MensajeError = kSinNumero;
    return "";
  }
  // Without an increment the printer's own digits are returned, leading zeros included. Otherwise
  // the sum is made as a number, which loses those zeros, and Relleno restores them: "00000123"
  // plus 1 with a document length of 8 gives "00000124".
  if (incremento == 0) return Recortar(leido);
  return Relleno(std::to_string(numero + incremento), Settings().LenDocument);
}
