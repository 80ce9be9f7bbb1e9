// TAnulacionRun: annulling a posted sales invoice, sales return, purchase or
// purchase return, without a display. It locates the document, runs the
// checks that refuse an annulment, keeps a copy of the document as it was
// (TAnulacionCopia) and reverses it: accounts, withholdings, header, lines
// and their statistics.
//
// Invariants:
//  1. The checks run first and write nothing; the first that fails ends
//     the run with its message.
//  2. The reversal runs in one TDataTransaction on the data database; every
//     table it writes is opened through that database before it starts.
//     Inside, the header and its receivable or payable entry are read again
//     under their record locks and the balance checks run again: a change
//     since the checks refuses with "El Documento no puede ser anulado."
//     and rolls back. Nothing modal runs inside; the messages come after.
//  3. The copy is written before the reversal in its own transaction,
//     invisible; it becomes visible once the reversal has committed, and is
//     deleted when the reversal fails. A copy a kill left invisible is
//     settled when the run is created (RegularizarCopias).
//
// No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "closing/anulacion_comprobantes.h"
#include "closing/anulacion_estadisticas.h"
#include "core/date_time.h"
#include "core/document_kinds.h"
#include "core/money.h"
#include "engine/dataset/nuxtor_table.h"

class TKelvoDataModules;
class TAnulacionCopia;
class TAnulacionCuentas;
struct TAnulacionTablas;

inline constexpr const char* kSerieNinguna = "<Ninguna>";
inline constexpr const char* kNoAnulable = "El Documento no puede ser anulado.";

// How a run ended.
enum class TAnulacionFin {
  Anulado,        // "Proceso concluido con éxito."
  Contabilizado,  // posted to accounting (warning)
  Rechazado,      // a check refused (warning): kNoAnulable + the reason
};

struct TAnulacionResultado {
  TAnulacionFin Fin = TAnulacionFin::Rechazado;
  std::string Mensaje;  // the text to show
};

// The document CheckDocumento located.
struct TDocumentoUbicado {
  int32_t Key = 0;        // FTI_AUTOINCREMENT (MasterAutoIncremento)
  int32_t Deposito = 0;   // FTI_DEPOSITOSOURCE (MasterDeposito)
  std::string Numero;     // FTI_DOCUMENTO
  std::string Serie;      // FTI_SERIE
  TDateTime Fecha = 0;    // FTI_FECHAEMISION
  std::string Cliente;    // FTI_RESPONSABLE + "-" + FTI_PERSONACONTACTO
  Currency Monto;         // FTI_TOTALNETO × FTI_FACTORCAMBIO, 4 places
};

class TAnulacionRun {
 public:
  // Opens the run's tables through the data database (the window's
  // FormShow) and settles copies left invisible. `modules` must outlive it.
  explicit TAnulacionRun(TKelvoDataModules& modules);
  virtual ~TAnulacionRun();
  TAnulacionRun(const TAnulacionRun&) = delete;
  TAnulacionRun& operator=(const TAnulacionRun&) = delete;

  // ---- The side (RadioTipo).
  int Lado() const { return lado_; }
  // RadioTipoClick: forgets the located document.
  void SetLado(int lado);
  static TOpInventario GetTipo(int lado);
  static std::string PrefixFile(int lado);
  bool LadoVentas() const { return lado_ == 0 || lado_ == 1; }

  // ---- Series (EditSerie): "<Ninguna>" and the names of the settings rows
  // after the first; in use when there is more than one row.
  const std::vector<std::string>& Series() const { return series_; }
  bool UsaSeries() const { return series_.size() > 1; }
  // The combo is visible and enabled: series in use on a sales side.
  bool SerieActiva() const { return UsaSeries() && LadoVentas(); }
  // The chosen series; "<Ninguna>" (or empty) is none. Forgets the document.
  void SetSerie(const std::string& serie);
  const std::string& Serie() const { return serie_; }

  // FillCeros: on the sales sides the number left-padded with zeros to
  // `len` characters, keeping the last `len`; purchases as typed.
  static std::string FillCeros(int lado, const std::string& number, int len);

  // CheckDocumento: key below 1 looks the typed number up (kind, status 1,
  // number; through the series when the combo is active); else the header
  // whose FTI_AUTOINCREMENT is `key`. False when not found.
  bool CheckDocumento(const std::string& number, int32_t key);
  const std::optional<TDocumentoUbicado>& Ubicado() const { return ubicado_; }
  void Limpiar() { ubicado_.reset(); }

  // AnularTransaccion: the checks, the copy and the reversal of the located
  // document with the reason `motivo` (the memo's lines).
  TAnulacionResultado AnularTransaccion(const std::string& motivo);

  // ---- The checks (on the located header; each reads only).
  bool VerifyConsolidacion();  // may raise EComprobanteIlegible
  bool NoEstaAnulado();
  bool PuedeAnularOperacion();
  bool VerificarFinanciamiento();
  bool OkDevolucionVenta(std::string& reason);
  bool RevisarStatusCompuesto();

  // The vouchers read by the first VerifyConsolidacion (ListaContabilizado).
  const std::optional<std::vector<TNodoContabilizado>>& ListaContabilizado() const { return vouchers_; }

  // The copy store (the tests read it).
  TAnulacionCopia& Copia();

  // ---- The tables (own cursors through the data database).
  TAnulacionTablas& Tables() { return *tables_; }
  nuxtor::TNUXTORTable& Header();  // SOperacionInv
  nuxtor::TNUXTORTable& Items();   // the side's item table
  nuxtor::TNUXTORTable& Cuentas();  // the side's accounts table
  nuxtor::TNUXTORTable& Retenciones();  // the side's withholding table
  TAnulacionEstadisticas& Estadisticas() { return *estadisticas_; }
  // The header values read by the header step.
  const TAnulacionEncabezado& Encabezado() const { return estadisticas_->Encabezado(); }
  // The reason of the run in progress (the memo's lines).
  const std::string& Motivo() const { return motivo_; }
  TKelvoDataModules& Modules() { return modules_; }

  // The line step's progress, 0 to 100 (the window's meter); nothing
  // modal may run in it.
  std::function<void(int percent)> Progreso;

  // Read by the header step for the line step.
  int32_t AutoOperacion = 0;
  int32_t MasterDeposito = 0;

 protected:
  // The reversal steps, in their order, inside the run's transaction.
  virtual void AnularCuentaXCobrarPagar();
  virtual void AnularRetencionesEmitidas();
  // False when the header is not found (the run then rolls back).
  virtual bool AnularEncabezado();
  virtual void AnularDetalleOperacion();
  // Every table the reversal writes (the transaction checks them).
  virtual std::vector<nuxtor::TNUXTORTable*> WrittenTables();

  // The reason of the run in progress.
  std::string motivo_;
  TKelvoDataModules& modules_;

 private:
  // The located header's own receivable or payable entry is current (on
  // `cuentas`); `lock` edits it (locking it) and cancels again.
  bool BalanceOk(bool lock);
  bool EnPeriodo(TDateTime fecha) const;
  // Positions the header table on the located document.
  bool FindHeader();
  void LoadSeries();
  bool EsAnuladoEnVivo(const nuxtor::TNUXTORTable& copy);

  int lado_ = 0;
  std::string serie_ = kSerieNinguna;
  std::vector<std::string> series_;
  std::optional<TDocumentoUbicado> ubicado_;
  std::optional<std::vector<TNodoContabilizado>> vouchers_;
  std::unique_ptr<TAnulacionTablas> tables_;
  std::unique_ptr<TAnulacionEstadisticas> estadisticas_;
  std::unique_ptr<TAnulacionCopia> copia_;
  std::unique_ptr<TAnulacionCuentas> cuentas_;  // the account and header steps of the run in progress
};
