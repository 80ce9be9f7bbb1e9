// TReconversionRun: the reconversion window's work, without a display: the
// options and pages, the currency list and its new factors, the checks and
// confirmations, and the run of the sixteen steps.
//
// A real run takes exclusive access, checks the space, backs up every folder
// it converts (no backup, no run), writes its journal, and then converts
// table by table through units (reconversion_units.h), so that a run
// stopped at any point is finished by "Reanudar" with every amount divided
// exactly once. The company's marker is written only at step 13 and the
// journal removed only after step 16. A simulation takes no backup and
// writes no journal.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "closing/reconversion_journal.h"
#include "closing/reconversion_options.h"
#include "closing/reconversion_steps.h"
#include "closing/reconversion_summary.h"

class TReconversionUnits;

inline constexpr const char* kMarkerName = "qzConversion.Dat";
inline constexpr const char* kBackupPrefix = "RESPALDO_RECONVERSION_";

// The refusals and questions of the run, in the system's words.
inline constexpr const char* kUsuariosActivos =
    "La reconversión no puede ser ejecutada. Existen usuarios activos en el sistema.";
inline constexpr const char* kReconversionPendiente =
    "Existe una reconversión monetaria sin concluir. Consulte al administrador del sistema.";
inline constexpr const char* kEspacioInsuficiente =
    "Espacio insuficiente en disco para el respaldo de la reconversión.";
inline constexpr const char* kDirectorioRMA = "Directorio de RMA no válido.";
inline constexpr const char* kDirectorioImportacion = "Directorio de Importación no válido.";
inline constexpr const char* kConfirmeSeleccion = "Confirme su selección";
inline constexpr const char* kVerResumen = "Proceso concluído con éxito, desea visualizar resumen de la conversión ";
inline constexpr const char* kConcluido = "Proceso concluído con éxito.";

// The items of ComboConversion, index 0 to 5.
const std::vector<std::string>& ZerosItems();

// The marker's record: byte 0 the length n, bytes 1..n the date text, the
// rest zero.
std::string MarkerRecord(const std::string& date);
// The date of a marker record; empty when it is not one.
std::string MarkerDate(const std::string& record);

enum class TReconversionPage { Principal, Puntos, Monedas, Resumen };

class TReconversionRun {
 public:
  // `steps` must outlive the run. The folders come from the settings.
  explicit TReconversionRun(TReconversionSteps& steps);
  ~TReconversionRun();
  TReconversionRun(const TReconversionRun&) = delete;
  TReconversionRun& operator=(const TReconversionRun&) = delete;

  // ---- Options (the window's controls write here before a run).
  TReconversionOptions Options;
  // Options.Conversion toggled: the options enabled only for a conversion
  // are cleared when it goes off.
  void SetConversion(bool conversion);
  double Factor() const { return Options.Factor(); }

  // ---- Currency list (LoadMonedasActivas): the foreign currencies of the
  // data folder's Smoneda, NewFactor = FactorActual at first.
  void LoadMonedasActivas();
  bool MonedasEnabled() const { return !Options.Monedas.empty(); }

  // ---- Pages and buttons.
  TReconversionPage Page() const { return page_; }
  // Incluir, Atrás, Siguiente, Imprimir, Salir: '1' visible.
  std::string Mask() const;
  void Atras();
  // "S&iguiente": moves to the next page, or makes the checks of the
  // currency page and runs. True when a run was started (whatever its end).
  bool Siguiente();
  void ShowSummary() { page_ = TReconversionPage::Resumen; }

  // ---- Checks and confirmations (Part of "Siguiente" and of the run).
  bool ConfirmarDigitos();
  bool VerifyFactores();
  bool OkDirectorioRMA();
  bool ConfirmarReconversion();

  // ---- Marker. Mode 0 checks (warning box with its date when `warning`),
  // mode 1 writes; with `tied` nothing happens while a simulation is chosen.
  bool MarcarConversion(bool tied, bool warning, int mode, const std::string& folder);

  // ---- Runs.
  // The journal of an unfinished real run is in the data folder.
  bool ReanudacionPendiente() const;
  // Reads the journal's options into Options (for the resume page).
  void LoadJournal();
  // ProcesarReconversion: confirmations, marker check, then the steps.
  // True when it ran to its end. Errors are shown (error box) and end it.
  bool ProcesarReconversion();
  // "Reanudar": the journal's run, finished.
  bool Reanudar();
  // Exclusive access, as the period closing takes it (closing/exclusive_access.h):
  // true when taken; a refusal shows its own message. The window sets
  // these; unset, the run refuses with kUsuariosActivos.
  std::function<bool()> TomarAccesoExclusivo;
  std::function<void()> DejarAccesoExclusivo;
  // Called before the first unit and after the last: the window closes and
  // reopens the program's own tables there, so no file is held open while
  // tables are swapped.
  std::function<void()> AntesDeConvertir;
  std::function<void()> DespuesDeConvertir;
  // Progress (the window's panel).
  std::function<void(const std::string&)> LineOne, LineTwo;
  std::function<void(int)> OverallMeter, TableMeter;
  std::function<void()> Yield;

  // ---- After a run.
  bool Completed() const { return completed_; }
  const std::string& BackupFolder() const { return backup_folder_; }
  // The totals of summary row `row` over every unit (the journal's too).
  std::pair<Currency, Currency> Total(int row) const;
  // The summary rows with those totals.
  TReconversionSummary Resumen() const;
  // The folder the run converted (stored).
  const std::string& ConvertedFolder() const { return context_.Folder; }

 private:
  bool Execute(const TJournalContents* resumed);
  void Steps(TReconversionUnits& units, TReconversionJournal* journal);
  std::vector<std::string> BackupFolders() const;
  std::string ChooseBackupFolder() const;
  void Backup(const std::vector<std::string>& folders, const std::string& target);
  // Backups a kill left incomplete (their name says so) are removed.
  void RemoveIncompleteBackups() const;
  // The whole backup `partial` takes its name `target`.
  void CompleteBackup(const std::string& partial, const std::string& target) const;
  std::vector<std::string> PlanUnits() const;
  std::vector<std::string> ArchivedFolders() const;
  void LoadNationalBanks();
  void ModificarMonedas();
  void ActualizarFactorConversion();
  void DeleteArchivosTemporales();
  void PrepareContext();

  TReconversionSteps& steps_;
  TReconversionPage page_ = TReconversionPage::Principal;
  TReconversionContext context_;
  std::unique_ptr<TReconversionUnits> units_;
  std::string backup_folder_;
  bool completed_ = false;
  bool banks_before_ = true;  // the run takes the bank balances before converting
};
