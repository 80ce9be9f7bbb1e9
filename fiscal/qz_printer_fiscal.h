// TqzPrinterFiscal: what the application sees of the station's fiscal
// printer. A window fills DataFiscal with one header entry, one entry per
// document line and one totals entry, and calls ElaborarComprobanteFiscal;
// the facade hands the entries to the receipt formatter of the printer's
// family, which drives the receipt operations of TPrinter_Fiscal, and
// advances the station's receipt counter when the receipt was printed.
//
// Invariants:
//  1. The driver and its port exist exactly when OkPrinterFiscal holds: the
//     station file was read and names a printer model.
//  2. DataFiscal holds entries only between the caller's filling and the end
//     of ElaborarComprobanteFiscal, which always empties it, also when an
//     exception passes.
//  3. A counter of the station file advances only after the printer accepted
//     what it counts: ProximoNumeroFiscal after a printed receipt when the
//     caller asks for it (never for a reprint), ProximoReporteZ after a Z
//     close. Each advance re-reads the file, so the point-of-sale program's
//     own writes are kept.
//  4. A receipt is refused before it opens when the document is incomplete,
//     when one of its texts cannot be printed in the printer's code page, or
//     when no formatter exists for the printer's family; the refusal is a
//     false result with a message in DisplayMsgError, never success.
//
// The station record is read once, at creation (RegEstacion); it is re-read
// only by the counter operations. Everything runs in the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/money.h"
#include "fiscal/fiscal_document.h"
#include "fiscal/fiscal_records.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/serial_port.h"
#include "fiscal/tick_clock.h"

// A progress bar a window may give the facade.
class TProgresoFiscal {
 public:
  virtual ~TProgresoFiscal() = default;
  // Advances the bar by one.
  virtual void StepIt() = 0;
  // Sets the bar to its end.
  virtual void AlMaximo() {}
};

// The panel a window shows during a close.
class TPanelFiscal {
 public:
  virtual ~TPanelFiscal() = default;
  virtual void Mostrar() = 0;
};

// What the facade needs of the company's tables. The application's data
// modules fill it; until they exist, callers and tests give their own.
class TDatosFiscalesEmpresa {
 public:
  virtual ~TDatosFiscalesEmpresa() = default;
  // The description of the company's additional payment form `codigo`;
  // false when there is none.
  virtual bool LeerFormaPago(int codigo, std::string& descripcion) = 0;
  // The settings table's MODO_IVA: how tax 2 is programmed in the new Epson
  // printer ("1" or "2"; anything else: not programmed).
  virtual std::string ModoIVA() { return "0"; }
  // The company's scale of tax-rate reductions with their printer codes;
  // nullptr: none configured.
  virtual const std::vector<TNodoReduccionFiscal>* ListaReduccionIVA() { return nullptr; }
};

// One tax rate programmed in a Bematech printer, in the printer's order.
struct TNodoAlicuota {
  Currency MtoAlicuota;  // percent
};

// Where the receipt being printed stands. A formatter moves it forward step
// by step; any refused step or exception leaves it Fallido, and only Cerrado
// means the printer accepted the whole receipt.
enum class TEstadoComprobante { SinAbrir, Abierto, Items, Pagos, Cerrado, Fallido };

class TqzPrinterFiscal;

// The receipt formatter of one printer family: turns DataFiscal into driver
// operations, stopping at the first step that leaves OkConnected false.
using TFormateadorFiscal = std::function<void(TqzPrinterFiscal& facade, TProgresoFiscal* barra, bool gaveta)>;

class TqzPrinterFiscal {
 public:
  // The time base of the driver for the facade's own port; empty: the
  // system clock.
  using TRelojDePuerto = std::function<TTickClock&(TSerialPort& puerto)>;

  // Reads the station record; with a printer model, creates the port and the
  // driver and sets up the line. Throws EFiscalFileError when the station
  // file exists but cannot be read.
  explicit TqzPrinterFiscal(TRelojDePuerto reloj = {});
  ~TqzPrinterFiscal();
  TqzPrinterFiscal(const TqzPrinterFiscal&) = delete;
  TqzPrinterFiscal& operator=(const TqzPrinterFiscal&) = delete;

  // Clears RegEstacion and reads the station file of this computer into it;
  // OkPrinterFiscal := the record names a model. A missing file means no
  // printer. Throws EFiscalFileError.
  void LeerConfiguracionPunto();
  bool OkDataFiscal() const { return OkPrinterFiscal; }
  // The last error text of the driver (or why there is none).
  std::string DisplayMsgError() const;
  // Models 1, 2, 7, 8 and 10.
  static bool EsImpresoraEpson();
  // The computer name that names the station file (at most 15 characters).
  static std::string GetNombreMaquina();

  // Prints DataFiscal as a fiscal receipt and empties it. With `avanzar`
  // (a sale, not a reprint) the receipt counter advances after success.
  // False, with a message, when the station has no printer, the document is
  // incomplete or unprintable, no formatter serves the family, or the
  // printer refused a step. Exceptions of a formatter pass to the caller.
  bool ElaborarComprobanteFiscal(TProgresoFiscal* barra, bool avanzar, const std::string& documento, bool gaveta);
  // Writes "qzDOC#" + the document number into the first empty foot line of
  // the totals entry, unless ActivarNoDctoFiscal is set, the number is empty
  // or all 21 lines are used. Sets NodoFiscal to the totals entry.
  void GrabarNumeroFacturaQZ(const std::string& documento);
  // Re-read the station file and advance its counter by one (nothing when
  // the file does not exist); IncrementaCorrelativoFiscal keeps the
  // in-memory ActualDocumentoFiscal. Throw EFiscalFileError.
  void IncrementaCorrelativoFiscal();
  void IncrementaCorrelativoZ();
  // Bematech: voids a receipt left open and advances the receipt counter.
  void VerificarComprobanteAbierto();
  // Frees every entry and empties DataFiscal.
  void DisposeNodosFiscales();

  // Adds an entry object (owned from now on) or a text line to DataFiscal.
  TqzObjectFiscal& AgregarObjetoFiscal(std::unique_ptr<TqzObjectFiscal> objeto);
  void AgregarTexto(const std::string& linea);

  // ---- Text helpers of the formatters ----------------------------------------
  // "00000000" when empty; a whole number up to 9,999,999,999 unchanged;
  // anything else cut to MaxLenRifFiscal characters.
  static std::string CheckFormatoRIF(const std::string& texto);
  // "000000" when blank; with `solo_digitos` the digits, left-padded with
  // zeros to 6; otherwise the text.
  static std::string NoVacio(bool solo_digitos, const std::string& texto);
  // Only ',', '-', ASCII digits and letters.
  static std::string FiltrarDocumento(const std::string& texto);
  // A leading '?' is dropped, or the whole text with `vacio`.
  static std::string FiltrarDescripcion(bool vacio, const std::string& texto);
  // False only for detail line 1 repeating a '?'-marked description.
  static bool OkLineasDiferentes(int linea, const std::string& descripcion, const std::string& detalle);
  // "1x" for a quantity of exactly 1, except on model 8 and, with
  // EsPrinter80Col, on models 5, 11 and 12.
  static std::string IncludeCantidad(Currency cantidad);
  // AnchoPrinter when above 0, else `defecto`.
  static std::uint8_t GetWidthImpresora(std::uint8_t defecto);
  // Waits Trunc(segundos * 20) ticks, calling ProcesarMensajes meanwhile.
  void DelayImpresion(double segundos);

  // ---- Tax-rate, price and payment-form mapping -------------------------------
  // Line kind 0 is the item at NodoFiscal, 1 the freight of the totals entry
  // at NodoFiscal. REQUIRES: NodoFiscal set.
  // BMC/Factory classic item code: " ", "!", "\"", "#", "$" (or "d0".."d4").
  std::string GetTipoIVA(int tipo_linea, bool devolucion);
  // BMC/Factory general command: "F+" or "C+" followed by "0".."4".
  std::string GetIVAGeneral(int tipo_linea, bool devolucion);
  // Bematech: "PP", "FF", "99" or the 1-based position of the rate among the
  // printer's programmed rates ("01", "02", ...), unless a configured
  // reduction gives its own code. Reads the rates once (InicializalasAlicuotas).
  std::string IndiceFiscal(int tipo_linea);
  // The tax 1 rate a Bematech line is sought at: its own when special, else
  // the company's MtoIva1.
  Currency GetTarifaEspecial(int tipo_linea);
  // New Epson: "0".."3".
  std::string GetIndexAlicuota(int tipo_linea);
  // VMax: "0".."4".
  std::string VMAX_GetTipoIVA(int tipo_linea);
  // Reads the printer's programmed rates (Bematech command 26) into
  // ListaAlicuotas, once per facade; a failed or short reply leaves fewer
  // (or no) rates.
  void InicializalasAlicuotas();
  void DisposeAlicuotasDeIVA();
  // The price (0) or line discount amount (1) the Bematech item carries.
  Currency GetVariablePrecio(int tipo);
  // The name of the company's additional payment form `codigo`, from the
  // cache or the payment-forms table; `anterior` when neither knows it.
  std::string GetPagosExtraName(int codigo, const std::string& anterior);
  // The payment line's name or code in each family's table; an unknown kind
  // takes the previous line's (`anterior`) and is written to the debug log.
  std::string NombrePagoBematech(const RegFormadePago& pago, const std::string& anterior);
  std::string CodigoPagoBMC(const RegFormadePago& pago, const std::string& anterior);
  std::string NombrePagoVMax(const RegFormadePago& pago);

  // ---- Receipt formatters, one per family -----------------------------------------
  // Each prints DataFiscal on the station's printer and reports through the
  // driver's OkConnected and MensajeError. REQUIRES: a printer, and DataFiscal
  // with a header and a totals entry.
  void ImprimirFormatoFiscalEpson(TProgresoFiscal* barra, bool gaveta);
  void ImprimirFormatoFiscalEpsonNew(TProgresoFiscal* barra, bool gaveta);
  void ImprimirFormatoFiscalBematech(TProgresoFiscal* barra, bool gaveta);
  void ImprimirFormatoFiscalBMC(bool factory, TProgresoFiscal* barra, bool gaveta, int lineas);
  void ImprimirFormatoFiscalVMAX(TProgresoFiscal* barra, bool gaveta, int lineas);

  // ---- Non-fiscal documents, daily closes and fiscal day ----------------------------
  bool AbrirDocumentoNoFiscal();
  // False and nothing sent for an empty line.
  bool ImprimirTextoNoFiscal(int comando, const std::string& linea, int formato);
  bool CerrarDocumentoNoFiscal();
  // Prints the text lines of DataFiscal (or of the file `archivo`, which then
  // replace them) as one non-fiscal document. False when the open, any line
  // or the close was refused; the close is sent whenever the open succeeded.
  bool ElaborarComprobanteNoFiscal(const std::string& archivo);
  // X or Z close; with `preguntar` only after the user confirms. A Z close the
  // printer accepted advances ProximoReporteZ; a refused one shows the
  // printer's message. True when the close ran and succeeded.
  bool ImprimirCorteXZ(char letra, TPanelFiscal* panel, bool preguntar);
  // The fiscal-day command of model 13.
  bool ImprimirJornadaFiscal();
  // Ends a close's progress display and waits 50 ticks with emptied buffers.
  void MakeDelay(TProgresoFiscal* barra);

  // Gives the driver the company's payment forms. `datos` must outlive the
  // facade or be replaced; nullptr: none.
  void SetDatosEmpresa(TDatosFiscalesEmpresa* datos);

  // ---- State -------------------------------------------------------------------
  bool OkPrinterFiscal = false;                      // the station names a printer model
  std::unique_ptr<TSerialPort> LocalPort;            // exists only with OkPrinterFiscal
  std::vector<std::string> ListaPagoExtras;          // "code" TAB "description" cache
  // Rates programmed in the Bematech printer; absent until first needed.
  std::unique_ptr<std::vector<TNodoAlicuota>> ListaAlicuotas;
  bool AlicuotasSinRespuesta = false;  // the printer did not answer when they were read
  TEstadoComprobante EstadoComprobante = TEstadoComprobante::SinAbrir;  // the last receipt's
  // The number of the receipt ElaborarComprobanteFiscal last printed, as a
  // whole number text: the printer's close reply, else the number the
  // printer gave the receipt before opening it, else the station's next
  // number as it was then. "" while none was printed or after a failure.
  std::string NumeroComprobante;
  std::unique_ptr<TPrinter_Fiscal> LocalPrinter_Fiscal;  // exists only with OkPrinterFiscal
  std::vector<TEntradaFiscal> DataFiscal;            // the queued document
  TqzObjectFiscal* NodoFiscal = nullptr;             // entry being formatted, inside DataFiscal
  bool LocalClienteExento = false;                   // set by the caller before filling
  // Formatter per printer family; a family without one cannot print.
  std::map<TFamiliaFiscal, TFormateadorFiscal> Formateadores;
  // Lets the window process its pending messages during the facade's pauses.
  std::function<void()> ProcesarMensajes;

 private:
  // Special-rate code of a reduction via the driver's GetCharImpresionFiscal.
  std::string CodigoReduccion(bool devolucion, Currency reduccion, const std::string& defecto) const;

  TTickClock* reloj_ = nullptr;            // the driver's time base
  TDatosFiscalesEmpresa* datos_ = nullptr;  // not owned
};

// The one facade of the program; windows create it on demand and free it.
extern std::unique_ptr<TqzPrinterFiscal> qzPrinterFiscal;

// The formatters the program was built with, by family; the facade starts
// from these.
std::map<TFamiliaFiscal, TFormateadorFiscal>& FormateadoresFiscales();
// Puts the five family formatters into `formateadores`, keeping any a caller
// installed there before.
void RegistrarFormateadoresFiscales(std::map<TFamiliaFiscal, TFormateadorFiscal>& formateadores);

// Spanish name of a printer family, for messages.
std::string NombreFamiliaFiscal(TFamiliaFiscal familia);
