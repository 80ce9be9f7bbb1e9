// The history period folders a period closing creates, fills and purges
// under the company's history root (DATABASEPATH + HISTORICOPATH), and the
// rotation of the 36 period descriptions.
//
// Numbering: every entry of the root named "PERIODO_" + anything counts
// towards the number of periods; only those whose text after the first "_"
// is an integer take part in the oldest and the newest. The next folder is
// the newest + 1 ("PERIODO_1" on an empty root). The purge steps through
// numbers one by one from the oldest, an absent number counting as one
// removed period, while more periods than the kept number remain.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/date_time.h"

inline constexpr const char* kErrorCopiandoHistoricoText = "Error Copiando archivo de Historico.";

struct TPeriodFolders {
  int32_t PeriodosAcumulado = 1;    // folders found + the one being created
  std::string FirstNameDirectorio;  // number of the oldest ("0" when none)
  std::string NextDirectorio;       // "PERIODO_" + (newest + 1) + "\"
};

// Counts the period folders of the history root `root` (file-system path).
TPeriodFolders ScanPeriodFolders(const std::string& root);

// Creates root + NextDirectorio and its summary file "SResumen" + EXTDATOS
// (Fecha_Inicio `inicio`, Fecha_Final `final`, the closed period's `name`).
// Raises std::runtime_error when either cannot be made.
void CreatePeriodFolder(const std::string& root, const TPeriodFolders& folders, TDateTime inicio, TDateTime final,
                        const std::string& name);

// Copies the table `name` (its ".DAT", ".IDX" and ".BLB" files, those that
// exist, found without regard to case) of the folder `data` into `target`
// as "HIST_" + name + the extension, in 512,000-byte blocks, each copy
// flushed and size-checked; `on_block` after each block. A failed copy
// raises std::runtime_error with kErrorCopiandoHistoricoText.
void CopyToHistory(const std::string& data, const std::string& name, const std::string& target,
                   const std::function<void()>& on_block = {});

// Removes the oldest folders while more than `meses_historico` periods
// remain (nothing when it is 0 or not reached). Removal errors are
// ignored. `folders` is updated as the purge goes.
void PurgePeriodFolders(const std::string& root, int32_t meses_historico, TPeriodFolders& folders);

// Entries 1-35 move to 0-34 and entry 35 becomes `closed_name` cut to 40
// characters.
void RotatePeriodDescriptions(std::array<std::string, 36>& descriptions, const std::string& closed_name);
