// TPrinter_Fiscal: the serial driver of every supported fiscal printer. One
// object talks to one printer over one serial port, in the wire protocol of
// the printer model configured in the station record (RegEstacion).
//
// Every operation is synchronous: it writes a frame, waits for the reply
// and leaves the outcome in the object's fields (OkConnected, MensajeError,
// NoError, RespuestaBMC and the per-protocol fields) for the caller to read.
// Failures of the printer are reported through those fields, never thrown;
// failures of the port itself (ESerialPortError) and of the debug log
// (EFiscalFileError) reach the caller as exceptions.
//
// The owner creates the port, creates the driver, stores the port in Puerto,
// calls InitPuerto and runs operations; it frees the driver before the port
// (the driver never owns the port). One owner uses a driver at a time.
//
// State kept between operations:
//  - Secuencia is the sequence byte of the last frame: 0x20..0x7F for the
//    classic protocol, 0x81..0xFF for the new Epson one (31 or 128 before
//    the first frame); a new command advances it, a resend reuses it.
//  - Each classic and new-Epson exchange starts by setting OkConnected
//    false and MensajeError to the protocol's offline text; the Bematech,
//    BMC/Factory and VMax exchanges set OkConnected (and MensajeError where
//    they report one) on every path. A caller never reads an earlier outcome.
//  - Waits are counted in 55 ms ticks of the clock given at creation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "fiscal/fiscal_records.h"
#include "fiscal/serial_port.h"
#include "fiscal/tick_clock.h"

// Protocol family of a printer model.
enum class TFamiliaFiscal { Ninguna, Clasica, Bematech, BMC, Factory, VMax, EpsonNueva };

struct TModeloFiscal {
  int Modelo;
  const char* Impresora;
  TFamiliaFiscal Familia;
  TParity Paridad;
};

// The fourteen printer models (0 = no fiscal printer), indexed by model.
const std::array<TModeloFiscal, 14>& ModelosFiscales();
// Family of a model; models outside the table speak the classic protocol,
// as every operation without a branch of its own does.
TFamiliaFiscal FamiliaDeModelo(int modelo);

// Raised by RealToIF for an amount its field cannot hold (negative, or more
// integer digits than the field has), so that no receipt is printed with a
// wrong amount.
class ECampoFiscalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Control bytes of the wire protocols.
namespace fiscal_bytes {
inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char BEL = 0x07;
inline constexpr char DC2 = 0x12;
inline constexpr char DC4 = 0x14;
inline constexpr char NAK = 0x15;
inline constexpr char ESC = 0x1B;
inline constexpr char FS = 0x1C;
}  // namespace fiscal_bytes

// Kinds of PagCanDesFiscal, in this order: A cancels the receipt, T is a
// payment, D a discount.
enum class PagosIF { A, T, D };

// The column of the payment lines: the classic close, the trailer of the
// laser printer of model 10, the final detail of model 13.
enum class TColumnaPagos { Clasica, Olivetti, EpsonNueva };

class TPrinter_Fiscal {
 public:
  // Create: Secuencia 31 (128 for model 13), NoError 0. Does not touch the
  // port. `reloj` is the time base of every wait (the system clock unless a
  // test gives another); it must outlive the driver.
  explicit TPrinter_Fiscal(TTickClock& reloj = SystemTickClock());
  TPrinter_Fiscal(const TPrinter_Fiscal&) = delete;
  TPrinter_Fiscal& operator=(const TPrinter_Fiscal&) = delete;

  // ---- Port and timing ----------------------------------------------------
  // Sets the line of Puerto for the station: 9600 baud, COM PortFiscal + 1,
  // 8 data bits, 1 stop bit, even parity for models 4, 5, 11 and 12 (none
  // otherwise), buffers of 8192 bytes. REQUIRES: Puerto set.
  void InitPuerto();
  // Waits `ticks` ticks (nothing when ticks <= 0); with `flush` set empties
  // the output and then the input buffer first.
  void BMC_DelayOperacion(bool flush, int ticks);
  // Kept for the set-up window, which calls it before reading the clock.
  void ObtenerSerial() {}

  // ---- Debug log ("VUZAZU\SDebug.CFG" under the working directory) ---------
  // Opens (creating it when missing) or closes the log; sets LogActive.
  void InitFileLog(bool abrir);
  // Appends one line, only when a model is configured and the station's
  // DebugPrinterFiscal is set.
  void WriteFileLogCaja(const std::string& linea);
  // Path of the log file on this system.
  static std::string RutaArchivoLog();

  // ---- Classic protocol (models 1, 2, 7, 8, 10 and every model an
  // operation has no branch for) ---------------------------------------------
  // Sends one command and waits for its reply. `campos` is the field text
  // (each field led by FS), or "False" for none. With `reenviar`, a command
  // whose reply never came is sent once more with the same sequence byte.
  // `largo_esperado` ends the wait at that reply length (0: none).
  void Enviar_Com(bool reenviar, int comando, const std::string& campos, bool analizar, int largo_esperado);
  // Checks and splits a reply into Respuestas; sets and returns OkConnected.
  bool Analizador_Resp(const std::string& respuesta);
  // Decodes the status fields of Respuestas; true when no error bit is set.
  bool DefEstados();
  // Per-command handling of an accepted reply; false when the reply lacks
  // what the command needs.
  bool ResFinal(const std::string& comando);
  // Four upper-case hexadecimal digits of the byte sum of `frame`.
  static std::string Calcula_BCC(const std::string& frame);

  // ---- New Epson protocol (model 13) --------------------------------------
  // Sends one command with the parameters in ListaCamposEntrada, trying up to
  // three times, and returns OkConnected. `comando` is command (2 bytes),
  // FS, extension (2 bytes), given plain or already escaped; the frame
  // escapes every 0x02, 0x03 and 0x1B of command and parameters. `aceptar`
  // acknowledges the reply with ACK; `mostrar` shows the decoded status;
  // `limpiar` empties ListaCamposEntrada afterwards (also on an exception).
  bool EnviarComando(bool aceptar, bool mostrar, bool limpiar, const std::string& comando);
  // The 32-character status bit string of a reply; sets OkConnected, and
  // empties `respuesta` when it does not begin with ACK.
  std::string GetStatusPrint(std::string& respuesta);
  // Fills StatusPrinterEpson from a status bit string and returns it; with
  // `todo` shows it in an information message.
  std::string DisplayStatusPrinter(bool mostrar, bool todo, const std::string& status);
  // The last `n` fields of RespuestaBMC, each followed by CR; also left in
  // ListaCamposSalida.
  std::string GetRespuestaComando(int n);
  // Runs the three-step report sequence (open, next while the printer says
  // 'S', close) and returns the outcome of the close.
  bool ProcesarResumen(const std::string& abrir, const std::string& siguiente, const std::string& cerrar,
                       char detalle);

  // ---- Bematech protocol (models 3 and 6) ----------------------------------
  // Sends one command and returns its reply as three decimal digits per byte
  // ("006064000"). The reply is read until `bytes_esperados` bytes came or
  // 180 ticks passed. Empty, with OkConnected false and MensajeError set,
  // when nothing came, when more bytes than expected came, or when a
  // one-byte parameter (commands 22, 35 and 39) is not a number 0..255.
  // The raw bytes stay in RespuestaBMC.
  std::string Bematech_Enviar(int comando, int comando2, const std::string& parametros, int bytes_esperados);
  // Checks a reply text: with `verificar`, that it begins with ACK and that
  // no error bit of ST1/ST2 (its last two bytes) is set; fills
  // Bematech_BitsST1/ST2 and puts the error messages, each followed by CR,
  // in `mensaje`. Without `verificar`, only whether the reply is not empty.
  bool Bematech_AnalizarRespuesta(bool verificar, std::string& mensaje, int comando, const std::string& respuesta);
  // Sends and verifies; the outcome is in OkConnected and MensajeError.
  void Bematech_EjecutarComando(int comando, int comando2, const std::string& parametros, int bytes_esperados);
  // Status query: false with "Dispositivo fiscal fuera de linea." when the
  // printer is silent; true with the status messages (empty: all well).
  bool Bematech_Conectada(std::string& mensaje);
  // Whether the printer says a fiscal ticket is open.
  bool ComprobateFiscalAbierto();
  // Whether the printer's programmed rates include the active tax rates.
  void Bematech_OkAlicuotas(std::string& mensaje);
  // The printer's two-character code of a payment form; "01" when unknown.
  std::string Bematech_GetFormaPago(const std::string& nombre);
  // The subtotal of the open receipt; 0 when it cannot be read.
  Currency Bematech_GetSubtotal();
  // `cantidad` bytes of a reply text from digit position `primera` (from 1):
  // as characters, or with `convertir` as two BCD digits each. Stops at the
  // first byte that is missing or does not convert.
  static std::string Bematech_ProcesaRespuesta(bool convertir, const std::string& respuesta, int primera,
                                               int cantidad);
  // Without decimal separators, blanks turned into '0'.
  static std::string Bematech_EliminarPuntos(const std::string& numero);
  // "ddmmyyhhnnss" as date, " Hora : " and time with the locale's
  // separators; any other text unchanged.
  static std::string Bematech_ProcesarFecha(const std::string& texto);
  // Reply layout of the variable `variable` (command 35).
  static void GetPosiciones(const std::string& variable, bool& convertir, int& primera, int& segundo);

  // ---- BMC/Factory protocol (models 4, 5, 11 and 12) -----------------------
  // Sends a framed command (or, with `pedir_estado`, a bare ENQ) up to six
  // times until the printer answers; true only when it answered ACK. With
  // `crudo` the reply is left undecoded in MensajeError; with `sin_respuesta`
  // the driver returns after the first poll. "QUIT" sends "101" and returns.
  bool BMC_EnviarComando(bool sin_respuesta, bool pedir_estado, bool crudo, const std::string& comando, int ticks);
  // XOR of the text's bytes and ETX.
  static char BMC_CalcularLRC(const std::string& texto);
  // The messages of a status frame (STX, state, error, ...), each followed
  // by CR; with `simple` a state of 0x40 reads "Impresora Concectada.".
  static std::string BMC_DecodificarResp(const std::string& respuesta, bool simple);
  // Before a receipt: asks the status and cancels a fiscal receipt left
  // open. True when the printer answered; with `mostrar` warns otherwise.
  bool FACTORY_CancelarComprobanteAbierto(bool mostrar);
  // Selector 1..8: bit 8 - selector; otherwise all bits of the selector.
  // False for a zero byte.
  static bool VMAX_VerificaStatus(std::uint8_t valor, int selector);

  // ---- VMax protocol (model 9) ---------------------------------------------
  static constexpr const char* VMAXSEP = "";  // fields follow each other
  // Sends one command and reads until ACK, NAK or the wait expires (each BEL
  // adds 180 ticks). The reply text is in RespuestaBMC (Windows-1252),
  // "Comando Inválido. " after a NAK; OkConnected tells whether ACK came.
  void VMAX_EnviarComando(const std::string& comando, int ticks);
  // Byte `posicion` (from 1) of RespuestaBMC, or the byte 0x00.
  std::string VMAX_GetStatusPrinter(int posicion) const;
  // Cancels a document the status says is open. Always false.
  bool VMAX_CancelarComprobanteAbierto();

  // ---- Receipt, report and device operations ------------------------------
  // Each operation dispatches on the station's printer model and reports
  // through OkConnected and MensajeError like the exchanges it sends; texts
  // are UTF-8 and reach the printer in Windows-1252. An amount or text a
  // command cannot carry fails the operation before anything is sent.

  // Classic fiscal receipt (models 1, 2, 7, 8, 10).
  void AbrirComprobanteFiscal(char tipo, const std::string& cliente, const std::string& rif,
                              const std::string& numero_devolucion, const std::string& serial_devolucion,
                              TDateTime fecha_devolucion, TDateTime hora_devolucion);
  // Kind 'A' sells, 'Q' voids; any other kind sends nothing.
  void ItemFiscal(char tipo, const std::string& codigo, const std::string& descripcion, Currency cantidad,
                  Currency precio, Currency tasa, int factor_ancho);
  void TextoFiscal(const std::string& texto, int formato);
  void PagCanDesFiscal(PagosIF tipo, Currency monto);
  // Payment lines, balance and DetallePieFiscal, then the close. Stops at
  // the first refused command.
  // The close reply's receipt number is left in NumeroCierre.
  void CerrarComprobanteFiscal(const AFormadePago& pagos, Currency saldo);

  // New Epson receipt pieces (model 13).
  bool DescuentosFleteEpsonNew(const std::string& prefijo, char tipo, const std::string& tasa, Currency monto,
                               const std::string& detalle);
  bool EnviarPago(int tipo, Currency monto, const std::string& detalle);
  // Sends ListaDetalleComentario, built from the seller, the payment lines,
  // the balance and DetallePieFiscal.
  bool ImprimirDetalleFinal(const std::string& vendedor, const AFormadePago& pagos, Currency saldo);
  // The receipt number the printer gives the closed receipt; "" on failure.
  std::string CerrarComprobanteFiscalEpsonNew();
  bool CancelarTicketFiscalEpson();

  // The last receipt number, plus `incremento` and padded to LenDocument
  // when above 0. Models 0, 1 and 13 have no query and give "". A printer
  // that gives no whole number in three tries fails the step: "" with
  // OkConnected false and a message.
  std::string GetNumeroComprobanteFiscal(std::uint8_t incremento);

  // Non-fiscal documents. The line of TextoNoFiscal is cut to AnchoPrinter
  // (40 at most, 40 when unset).
  void AbrirDocNoFiscal();
  void TextoNoFiscal(int comando, const std::string& texto, int formato);
  void CerrarDocNoFiscal();
  // Classic command of a text line: 0x49 (mode 0), 0x41 (mode 1), else 0.
  static int GetComandoDocumentoNoFiscal(int modo);

  // X or Z daily close. The close fails when any of its commands failed.
  void Cierres(char tipo, bool imprimir, bool pausa);

  // Fiscal memory reports: classic by dates and by Z numbers, new Epson
  // detailed transactions, summary by dates and by Z numbers.
  void ConsultaPorFecha(char tipo, TDateTime desde, TDateTime hasta);
  void ConsultaPorCierre(char tipo, int desde, int hasta);
  bool ElaborarReporteTransaccionesDetallado(TDateTime desde, TDateTime hasta, const std::string& opciones);
  bool ResumenFiscal(int tipo, TDateTime desde, TDateTime hasta);
  bool ResumenxCortesZeta(int tipo, int desde, int hasta);

  // Fixed header and footer lines.
  void DatosFijosEncabezado(int linea, const std::string& texto);
  void DatosFijosPie(int linea, const std::string& texto);
  // New Epson header (tipo 0) or footer (tipo 1) line 1..10; false without
  // sending for any other line number.
  bool EscribirLineaEncabezadoCola(int tipo, int linea, const std::string& texto);

  // Printer clock. ObtenerFechaHora gives model 13's date and time fields
  // (each followed by CR); other models fill FechaHora and give "".
  void EstableceFechaHora(TDateTime fecha, TDateTime hora);
  std::string ObtenerFechaHora(bool mostrar);

  // Cash drawer 1 or 2; nothing at all when `bloqueado`.
  void AbrirCajon(int gaveta, bool bloqueado);

  // Cheque slip station (model 11 has its own commands).
  void InicializarSlip();
  void ImprimirCheque(Currency monto);
  void CancelarSlip();

  // ---- Field formatting ------------------------------------------------------
  // A fixed-width digit field of `monto` by the kind letter (see the source
  // for the widths); decimals are truncated. Throws ECampoFiscalError when
  // the amount is negative or has more integer digits than the field.
  std::string RealToIF(char tipo, Currency monto) const;
  // Whether RealToIF can write `monto` in the field of `tipo`.
  bool CabeEnCampo(char tipo, Currency monto) const;
  // Integer and decimal digits of the field of `tipo` for this station.
  void AnchoCampo(char tipo, int& enteros, int& decimales, char& marca) const;
  // Plain printable text: accented vowels and ñ/Ñ lose their accent; with
  // `especial` only blanks, digits and letters stay, else codes 0x20..0x7E.
  // FilterCaracter works on UTF-8 text, FiltrarString on Windows-1252 bytes
  // and also keeps TAB.
  std::string FilterCaracter(bool especial, const std::string& texto) const;
  std::string FiltrarString(bool especial, const std::string& bytes) const;
  // The UTF-8 text as Windows-1252 bytes; false when a character has no
  // byte in that code page (`bytes` is then unspecified).
  static bool TextoWin1252(const std::string& texto, std::string& bytes);
  // Left-pads with '0' up to `ancho`; a longer text stays whole.
  static std::string Relleno(const std::string& digitos, int ancho);
  // Only the digits '0'..'9' of the text.
  static std::string EliminandoSeparadores(const std::string& texto);
  // Splits a Windows-1252 text into printer lines in ListaProcesoString.
  void ProcesaElString(int largo_maximo, const std::string& prefijo, const std::string& texto);
  // Line `indice` (from 0) of ListaProcesoString, or "".
  std::string GetTextoLista(int indice) const;
  static char CharNuevaLinea() { return '\t'; }
  // '1'/'0' bit strings of a byte, most significant bit first.
  static std::uint8_t STB(const std::string& bits);
  static std::string ConvertToBit(bool bandera, std::uint8_t valor);
  static std::string AlReves(const std::string& texto);
  // The n-th piece (from 1) between separators; the last piece when fewer.
  static std::string SelectSubString(int n, char separador, const std::string& texto);
  // The printer's tax index for a line with the given reduction.
  std::string GetCharImpresionFiscal(bool devolucion, const std::vector<TNodoReduccionFiscal>* lista, int modelo,
                                     Currency reduccion, const std::string& defecto) const;
  // Name of a payment form of the company's list (cached in ListaOtrosPago).
  std::string GetOtrosPagoName(int codigo);
  // The payment lines of a document for one of the three columns, followed
  // by the balance line when `saldo` is above zero.
  std::vector<std::string> LineasFormasDePago(TColumnaPagos columna, const AFormadePago& pagos, Currency saldo);
  // Prepares DetallePieFiscal from the due text, the memo lines and the
  // document number.
  void FillLineasPiePagina(const std::vector<std::string>& memo, std::int64_t numero_documento,
                           const std::string& vencimiento);

  // ---- State ----------------------------------------------------------------
  std::array<std::string, 16> Respuestas;        // fields 1..15 of the last classic reply
  // The receipt number the classic close reply gave ("" none or not closed).
  std::string NumeroCierre;
  std::array<std::string, 16> RespuestasCierre;  // the reply to the final close
  std::string StringError;                       // " " + 8 characters from "ERROR", else ""
  int Secuencia = 31;                            // sequence of the last frame sent
  std::string Comando_Actual;                    // decimal text of the last classic command
  std::string Entrada2;                          // last classic reply after cleaning
  std::array<bool, 16> EstadoFiscal{};           // fiscal status bits of the last decoded reply
  std::array<bool, 16> EstadoImpresora{};        // printer status bits of that reply
  std::array<bool, 4> Bit{};                     // bits of one hexadecimal digit
  std::array<bool, 8> Bematech_BitsST1{};
  std::array<bool, 8> Bematech_BitsST2{};
  std::array<std::string, 21> DetallePieFiscal;  // footer lines of the receipt being printed
  std::vector<std::string> ListaOtrosPago;       // "code" TAB "description" of payment forms
  std::string StatusPrinter;                     // status bit string of the last new-Epson reply
  std::string StatusPrinterEpson;                // its messages, joined by CR
  std::vector<std::string> ListaProcesoString;   // lines of the text splitter
  std::vector<std::string> ListaCamposSalida;    // fields taken from the last new-Epson reply
  std::vector<std::string> ListaCamposEntrada;   // parameters of the next new-Epson command
  std::vector<std::string> ListaDetalleComentario;
  std::string RespuestaBMC;                      // raw bytes of the last reply
  bool LogActive = false;
  std::string MensajeError;                      // last failure or decoded status
  bool OkConnected = false;                      // outcome of the last exchange
  TDateTime SourceDate = 0;
  TDateTime SourceTime = 0;
  TSerialPort* Puerto = nullptr;                 // not owned
  int NoError = 0;                               // 0, 2..9 fiscal, -1..-3 printer
  std::string SerialImpresora;
  struct {
    TDateTime Fecha = 0;
    TDateTime Hora = 0;
  } FechaHora;

  // Looks up a payment form of the company's list by code; unset: none found.
  std::function<bool(int codigo, std::string& descripcion)> LeerFormaPago;

 private:
  // The classic close itself (payment lines, foot, close), without its number.
  void CerrarComprobanteClasico(const AFormadePago& pagos, Currency saldo);
  void EnviarComUnaVez(bool reenvio, int comando, const std::string& campos, bool analizar, int largo_esperado,
                       bool& recibido);
  void AnularComprobanteAbierto();
  bool IntentoEpson(const std::string& trama, bool aceptar, bool mostrar);

  TTickClock& reloj_;
};
