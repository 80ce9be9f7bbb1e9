// Closed periods as period closing leaves them: folders whose names contain
// "PERIODO" under the company's history folder (DATABASEPATH +
// HISTORICOPATH), each with a summary file "SResumen" + EXTDATOS of
// 3,280-byte records whose first record gives the period's dates (8-byte
// dates at offsets 0 and 8) and name (short string at 17), and the period's
// tables prefixed "HIST_".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"

inline constexpr std::size_t kRegMasterOperacionesSize = 3280;
inline constexpr std::string_view kPrefixHistorico = "HIST_";

// One listed period.
struct TNodoHistorico {
  std::string Name;       // NamePeriodos
  TDateTime FechaI = 0;   // Fecha_Inicio
  TDateTime FechaF = 0;   // Fecha_Final
  std::string DataPathL;  // the period's folder, stored form, relative to DATABASEPATH
};

// Reads the summary of the period folder `folder` (relative to DATABASEPATH,
// with its trailing "\") into `node`. False when the folder has no summary;
// a summary shorter than one record, unreadable, or with dates that are not
// numbers raises std::runtime_error naming the file.
bool CantLoadFileConfig(const std::string& folder, TNodoHistorico& node);
// The sort key of a period folder: the text after "PERIODO" and its
// separator in the folder's last component, zero-padded to 15 characters.
std::string ExtractPeriodo(std::string_view folder);
// The digits after "PERIODO_" in the path followed by "/", or empty.
std::string ProcesarDirectorio(std::string_view folder);
// The one summary record a period closing writes: the period's first and
// last day, its name (whole, up to 255 bytes), everything else zero.
std::vector<uint8_t> SummaryRecord(TDateTime inicio, TDateTime final, const std::string& name);
// Writes SummaryRecord as the file at the file-system path `path`
// (replacing it) and flushes it. Raises std::runtime_error on failure.
void WriteSummaryFile(const std::string& path, TDateTime inicio, TDateTime final, const std::string& name);
// Every period with a summary, sorted by ExtractPeriodo.
std::vector<TNodoHistorico> ListPeriodos();
