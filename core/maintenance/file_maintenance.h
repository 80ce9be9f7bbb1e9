// File maintenance: brings a company older than the program up to its
// tables (core/maintenance/structure_upgrade.h), repairs the company's data
// tables in place, one at a time and exclusively, upgrades the index sets of SOperacionInv and
// Sseriales that changed between versions, optionally optimizes each table,
// then runs the running-totals check and the unique-code rebuild
// (running_totals.h) when asked.
//
// Invariants of a run (Iniciar):
//  1. Settings()._MONOUSUARIOS is true only while one table is prepared,
//     upgraded, repaired and optimized; DbTemp's progress event is attached
//     only then. Both are undone on every path, errors included.
//  2. The system data module's OmitirHalt is set for the whole run and put
//     back afterwards: a catalogue table whose file is missing is skipped,
//     never a program halt.
//  3. On every path the panel is hidden again and the system tables are
//     reopened (SistemaOpenFiles).
//  4. The first engine error ends the run and is passed on: later tables
//     are not touched and the caller shows no success.
//  5. An index upgrade deletes only indexes that exist and adds only those
//     missing or defined otherwise, so a half-done upgrade completes on the
//     next run and a finished one is left alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/maintenance/maintenance_view.h"
#include "engine/dataset/nuxtor_table.h"

class TSistemaFiles;
class TInventarioFiles;

// One table maintenance knows.
struct RegFileToClose {
  std::string NameFile;   // base name; a leading "*" stands for every table beginning with the rest
  uint8_t IndexP = 0;     // position in the catalogue
  std::string TitleFile;  // shown while the table is processed
  bool NeadNewFile = false;
  uint8_t GroupAllow = 0;  // 0 to 6
};

inline constexpr int kMaintenanceGroups = 7;
// The list item that runs the running-totals check instead of a group.
inline constexpr int kChequeoDeSistema = 6;

// The catalogue, 73 entries in their fixed order (suffixed names carry the
// current PREFIJOINV).
std::vector<RegFileToClose> LoadFile();
// The seven list items' captions.
std::vector<std::string> LoadGroups();
// A menu caption as a title: without its first "&", one blank appended.
std::string MenuCaptionTitle(std::string_view caption);

struct TMaintenanceSelection {
  std::array<bool, kMaintenanceGroups> Groups{};  // the list's checked items
  bool Optimizar = false;    // CheckOptimizar
  bool CodigoUnico = false;  // Check_Asociado
  bool Any() const;
};

class TFileMaintenance {
 public:
  // All three must outlive the object.
  TFileMaintenance(TSistemaFiles& sistema, TInventarioFiles& inventario, TMaintenanceView& view);
  TFileMaintenance(const TFileMaintenance&) = delete;
  TFileMaintenance& operator=(const TFileMaintenance&) = delete;

  // The run of "&Iniciar": reconnects the data database, then, when any
  // item is checked, group 6, the checked groups in list order (item 6 the
  // running-totals check) and the unique-code rebuild. False when nothing
  // was checked (only the reconnect happened). Engine errors are passed on
  // after the cleanups (invariants 1 to 4).
  bool Iniciar(const TMaintenanceSelection& selection);

  // Every catalogue table of `group` whose file exists.
  void RebuildFiles(int group);
  // One table: `file` is its name with extension in the data folder.
  void ReindexFiles(const std::string& file, const std::string& title);

  int TotalFiles = 0;  // tables processed in the current run
  std::vector<RegFileToClose> FileToClose;
  nuxtor::TNUXTORTable DbTemp;

 private:
  void UpgradeSeriales();
  void UpgradeOperacionInv();
  // The ledger indexes the annulment needs, added when missing.
  void UpgradeLedger(bool receivables);
  void OptimizarArchivo(const std::string& title);

  TSistemaFiles& sistema_;
  TInventarioFiles& inventario_;
  TMaintenanceView& view_;
  bool optimizar_ = false;
};
