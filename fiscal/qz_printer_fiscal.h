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
#include "fiscal/printer_fiscal.h"
#include "fiscal/serial_port.h"
#include "fiscal/tick_clock.h"

// A progress bar a window may give the facade.
class TProgresoFiscal {
 public:
  virtual ~TProgresoFiscal() = default;
  // Advances the bar by one.
  virtual void StepIt() = 0;
};

// What the facade needs of the company's tables. The application's data
// modules fill it; until they exist, callers and tests give their own.
class TDatosFiscalesEmpresa {
 public:
  virtual ~TDatosFiscalesEmpresa() = default;
  // The description of the company's additional payment form `codigo`;
  // false when there is none.
  virtual bool LeerFormaPago(int codigo, std::string& descripcion) = 0;
};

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

  // Gives the driver the company's payment forms. `datos` must outlive the
  // facade or be replaced; nullptr: none.
  void SetDatosEmpresa(TDatosFiscalesEmpresa* datos);

  // ---- State -------------------------------------------------------------------
  bool OkPrinterFiscal = false;                      // the station names a printer model
  std::unique_ptr<TSerialPort> LocalPort;            // exists only with OkPrinterFiscal
  std::vector<std::string> ListaPagoExtras;          // "code" TAB "description" cache
  std::unique_ptr<TPrinter_Fiscal> LocalPrinter_Fiscal;  // exists only with OkPrinterFiscal
  std::vector<TEntradaFiscal> DataFiscal;            // the queued document
  TqzObjectFiscal* NodoFiscal = nullptr;             // entry being formatted, inside DataFiscal
  bool LocalClienteExento = false;                   // set by the caller before filling
  // Formatter per printer family; a family without one cannot print.
  std::map<TFamiliaFiscal, TFormateadorFiscal> Formateadores;
  // Lets the window process its pending messages during the facade's pauses.
  std::function<void()> ProcesarMensajes;

 private:
  TTickClock* reloj_ = nullptr;            // the driver's time base
  TDatosFiscalesEmpresa* datos_ = nullptr;  // not owned
};

// The one facade of the program; windows create it on demand and free it.
extern std::unique_ptr<TqzPrinterFiscal> qzPrinterFiscal;

// The formatters the program was built with, by family; the facade starts
// from these.
std::map<TFamiliaFiscal, TFormateadorFiscal>& FormateadoresFiscales();

// Spanish name of a printer family, for messages.
std::string NombreFamiliaFiscal(TFamiliaFiscal familia);
