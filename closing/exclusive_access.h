// Exclusive access to a company for a run that no other workstation may
// see half-done (the period closing, the reconversion): the system tables
// are closed, single-user mode (_MONOUSUARIOS: every table opened while it
// is set is opened exclusively) is switched on and the system tables are
// reopened; that reopening fails while another workstation holds one of
// them open.
//
// Refused before anything is touched, in this order:
//  - a company on the database server (DB_TIPOSERVIDOR): its files are the
//    server's, and no station can hold them exclusively;
//  - while a closed period is shown (HISTORIADATAPATH is not DATAPATH):
//    the data database then points at the history copies;
//  - while a statistics closing is unfinished (its journal
//    kCierreEstadisticasJournal in the data folder): a closing or a
//    reconversion in between would rotate or convert rows twice.
//
// Invariant: single-user mode is on exactly while Held(); the destructor
// gives the access back (system tables reopened shared).
#pragma once

#include <string>

class TSistemaFiles;

inline constexpr const char* kCierreUsuariosActivosText =
    "El cierre no puede ser ejecutados. Existen usuarios activos en el sistema.";
inline constexpr const char* kProcesoServidorText = "Proceso no disponible para bases de datos en servidor.";
inline constexpr const char* kProcesoPeriodoAnteriorText =
    "Proceso no disponible mientras se consulta un período anterior.";
inline constexpr const char* kCierreEstadisticasPendienteText = "Existe un cierre de estadísticas sin concluir.";
// The statistics closing's journal, in DATABASEPATH + DATAPATH.
inline constexpr const char* kCierreEstadisticasJournal = "qzCierreEstadisticas.jnl";

class TExclusiveAccess {
 public:
  explicit TExclusiveAccess(TSistemaFiles& sistema) : sistema_(sistema) {}
  ~TExclusiveAccess();
  TExclusiveAccess(const TExclusiveAccess&) = delete;
  TExclusiveAccess& operator=(const TExclusiveAccess&) = delete;

  // The refusal that holds before anything is tried (see above), or "".
  static std::string Refusal();
  // Takes the access. On a refusal, or when another workstation holds a
  // system table (then `busy_text` is the message), shows the message
  // (OK button), leaves single-user mode off with the system tables open
  // shared again, and answers false.
  bool Acquire(const std::string& busy_text);
  // Single-user mode off, the system tables reopened shared. Nothing when
  // not held.
  void Release();
  bool Held() const { return held_; }

 private:
  TSistemaFiles& sistema_;
  bool held_ = false;
};
