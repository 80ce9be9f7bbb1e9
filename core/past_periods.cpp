/*
 * Reads and writes the summary record of closed periods and lists the periods found on disk.
 * ListPeriodos finds the folders, has CantLoadFileConfig read each summary, and orders the results
 * by the key from ExtractPeriodo. SummaryRecord and WriteSummaryFile go the other way, using the
 * same offsets.
 */
#include "core/past_periods.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/path_mapper.h"
#include "core/record_bytes.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

constexpr std::size_t kFechaInicioOffset = 0;
constexpr std::size_t kFechaFinalOffset = 8;
constexpr std::size_t kNamePeriodosOffset = 17;
// The name's length byte is all that bounds it; the record bounds the byte.
constexpr std::size_t kNamePeriodosCapacity = 255;
constexpr std::size_t kKeyLength = 15;

std::string DamagedSummary(const std::string& file) {
  return "El archivo de resumen del período " + file + " está dañado o no se puede leer.";
}

// Trailing separators go first, since "Hist\PERIODO_12\" would otherwise have an empty last
// component.
std::string LastComponent(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  const std::size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// Returns true on success, despite the name. Only the first record is read, so day records after
// it play no part here.
bool CantLoadFileConfig(const std::string& folder, TNodoHistorico& node) {
  const TKelvoSettings& s = Settings();
  const std::string file = s.DATABASEPATH + folder + "SResumen" + s.EXTDATOS;
  if (!FileExists(file)) return false;
  std::vector<uint8_t> record(kRegMasterOperacionesSize);
  std::ifstream input(ResolvePath(file), std::ios::binary);
  input.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
  if (!input || input.gcount() != static_cast<std::streamsize>(record.size()))
    throw std::runtime_error(DamagedSummary(file));
  const double inicio = nuxtor::ReadDouble(record, kFechaInicioOffset);
  const double final = nuxtor::ReadDouble(record, kFechaFinalOffset);
  if (!std::isfinite(inicio) || !std::isfinite(final)) throw std::runtime_error(DamagedSummary(file));
  // The node is touched only after the read and both dates have passed, so a missing summary or
  // bad dates leave it as it was.
  node.FechaI = inicio;
  node.FechaF = final;
  node.Name = ReadShortText(record, kNamePeriodosOffset, kNamePeriodosCapacity);
  node.DataPathL = folder;
  return true;
}

std::vector<uint8_t> SummaryRecord(TDateTime inicio, TDateTime final, const std::string& name) {
  // The zero fill also clears bytes 273 and 274, which TPeriodDayRecords reads as no sales or
  // purchase days stored yet.
  std::vector<uint8_t> record(kRegMasterOperacionesSize, 0);
  nuxtor::WriteDouble(record, kFechaInicioOffset, inicio);
  nuxtor::WriteDouble(record, kFechaFinalOffset, final);
  WriteShortText(record, kNamePeriodosOffset, kNamePeriodosCapacity, name);
  return record;
}

void WriteSummaryFile(const std::string& path, TDateTime inicio, TDateTime final, const std::string& name) {
  const std::string error = WriteFileReplacing(path, SummaryRecord(inicio, final, name));
  if (!error.empty()) throw std::runtime_error(path + ": " + error);
}

std::string ExtractPeriodo(std::string_view folder) {
  const std::string last = LastComponent(folder);
  const std::size_t at = AnsiUpperCase(last).find("PERIODO");
  std::string rest;
  // Skips the seven letters and one separator. A name ending in "PERIODO" fails the size test and
  // gets an all-zero key, where substr would throw.
  if (at != std::string::npos && at + 8 <= last.size()) rest = last.substr(at + 8);
  const std::string padded = std::string(kKeyLength, '0') + rest;
  // Keeps the last 15 characters: "PERIODO_12" gives thirteen zeros and "12". With equal lengths,
  // text order follows number order, so 9 sorts before 10.
  return padded.substr(padded.size() - kKeyLength);
}

std::string ProcesarDirectorio(std::string_view folder) {
  // Takes the first match anywhere in the path, not just in the last component: "Hist\PERIODO_12\"
  // gives "12/".
  const std::size_t at = AnsiUpperCase(folder).find("PERIODO_");
  if (at == std::string::npos) return {};
  std::string digits;
  for (std::size_t i = at + 8; i < folder.size() && std::isdigit(static_cast<unsigned char>(folder[i])); ++i)
    digits += folder[i];
  return digits.empty() ? digits : digits + "/";
}

std::vector<TNodoHistorico> ListPeriodos() {
  const TKelvoSettings& s = Settings();
  std::vector<std::pair<std::string, TNodoHistorico>> found;
  for (const std::string& name : FindFiles(s.DATABASEPATH + s.HISTORICOPATH, "*PERIODO*", true)) {
    TNodoHistorico node;
    // HISTORICOPATH must end in a separator, as the name is appended directly. A folder without a
    // summary is skipped; a damaged summary raises and ends the whole listing.
    if (CantLoadFileConfig(s.HISTORICOPATH + name + "\\", node)) found.emplace_back(ExtractPeriodo(name), node);
  }
  // Stable, so folders with equal keys keep the name order FindFiles gave them.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TNodoHistorico> periods;
  for (auto& [key, node] : found) periods.push_back(std::move(node));
  return periods;
}
