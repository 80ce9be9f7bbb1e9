// The period closing without its window (TKelvoCierreForm is thin over it):
// the current period and the proposal of the new one, the validation, the
// disk-space check, the deferred start, and the run itself — snapshot, new
// period folder, rows 0-17 in order through TCierreSteps, purge of old
// periods, the new period's settings and the completion message.
//
// A closing is whole or undone (cierre_snapshot.h): a failure of any step
// keeps single-user mode while the snapshot is put back, the new period
// folder and the journal are removed, and only then the error goes on to
// the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "closing/cierre_steps.h"
#include "closing/history_folders.h"
#include "core/date_time.h"

class TKelvoDataModules;
class TExclusiveAccess;

inline constexpr const char* kParametrosNoValidosText = "Los parámetros para el nuevo período no son válidos.";
inline constexpr const char* kConfirmarCierreText =
    "El cierre de período será ejecutado. Durante el mismo el acceso al sistema será restringido para el resto de "
    "los usuarios. Por favor, confirme su selección para continuar con el proceso : ";
inline constexpr const char* kEspacioInsuficienteText = "Espacio insuficiente para elaborar el cierre de periodo.";
inline constexpr const char* kCierreConcluidoText = "Cierre de periodo concluido con éxito.";

// One row of the table of files to close (its RegFileToClose; that name is
// file maintenance's catalogue row).
struct TCierreFileToClose {
  std::string NameFile;  // without extension; inventory tables with PREFIJOINV
  uint8_t IndexP = 0;    // its position
  int64_t File_Size = 0;  // the three files in whole 128-byte blocks + 51,200
};

// "Mensual", "Trimestral", "Semestral", "Anual".
inline constexpr int kMesesPeriodo[4] = {0, 2, 5, 11};

class TCierreRun {
 public:
  TCierreRun(TKelvoDataModules& modules, TCierreSteps& steps);
  ~TCierreRun();
  TCierreRun(const TCierreRun&) = delete;
  TCierreRun& operator=(const TCierreRun&) = delete;

  // ---- The window's texts.
  std::string FechaDesde, FechaHasta, EditPeriodo;   // the new period
  std::string LabelDesde, LabelHasta, LabelPeriodo;  // the current one
  int DbPeriodos = 0;  // index into kMesesPeriodo
  TCierreOptions Options;
  bool CierreDone = false;  // CIERRE_DONE as read

  // FormCreate's part: the current period and the proposal, from the
  // settings row (the working date when nothing is stored).
  void Load();
  // DbPeriodosChange: the end and name for length `index`, from FechaDesde.
  void DbPeriodosChange(int index);
  // Month 1-23 ("Enero" .. "Diciembre"; 13-23 taken as 1-11).
  static std::string GetMesesTitulos(int month);
  // The last day of the month of `start` moved forward by `months`.
  static TDateTime FinDeMes(TDateTime start, int months);

  // Validates the new period (the warning when not) and asks for the
  // confirmation; true on Yes.
  bool OkPeriodo();
  // Builds FileToClose and compares what the copies need with the free
  // space (the error message when short).
  bool OkCheckSpace();
  // Bytes of one file in whole blocks of 128; 0 when it does not exist.
  static int64_t GetTheFileSize(const std::string& path);
  // The free bytes of the data folder's file system (tests set it).
  std::function<uint64_t(const std::string& folder)> FreeSpace;
  std::vector<TCierreFileToClose> FileToClose;
  int64_t Needed = 0;

  // B_Iniciar015Click without the deferred start: the checks, exclusive
  // access and the run. True when it ran.
  bool Iniciar();
  // The run; REQUIRES: exclusive access held. Raises the step's error after
  // putting everything back.
  void CerrarPeriodo(TExclusiveAccess& access);

  // ---- Deferred start: one handler for both timers.
  void ActivandoDiferido(int64_t minutes);
  // Tag 0: the start timer fired (true when the run may start); tag 1: a
  // minute passed.
  bool TimerProcessTimer(int tag);
  std::string Restan() const;  // "%3.0f" of the minutes left + " Min."
  bool Diferido() const { return diferido_; }
  void CancelarDiferido() { diferido_ = false; }
  int64_t EditTime = 5;
  int64_t MinutosTr = 0;

  // ---- Progress.
  std::function<void(const std::string& message)> OnMensaje;
  uint8_t FilePending = 0;
  void InitPanel(bool mode, int step);

  // Tests: called after each of the run's events ("snapshot", "carpeta",
  // "fila N", "ultimomov", "purga", "pasos", "ajustes", "fin").
  std::function<void(const std::string& event)> OnEvent;
  // The tables copied into the snapshot.
  std::vector<std::string> SnapshotTables() const;
  // The tables a closing copies into the new period folder.
  static std::vector<std::string> HistoryTables();
  // The history root and the data folder (file-system paths).
  static std::string HistoryRoot();
  static std::string DataFolder();

  TDateTime HoraInicio = 0;

 private:
  void Event(const std::string& event) {
    if (OnEvent) OnEvent(event);
  }
  void Mensaje(const std::string& message) {
    if (OnMensaje) OnMensaje(message);
  }
  void RunRows(TCierreContext& context, const TPeriodFolders& folders);
  void EmptyUltimoMov();
  void UpdatePeriodosName();
  void CloseAreas();

  TKelvoDataModules& modules_;
  TCierreSteps& steps_;
  bool diferido_ = false;
};
