/*
 * Records the progress of a reconversion in a text file, so that an interrupted run can be taken
 * up again. Create writes the options, the backup folder and the units in one go, Event then adds
 * a line for a unit's change of state, and Read folds the lines into one TJournalContents in which
 * a unit's latest state wins. Event keeps its writer open in lines_ between calls, so Create and
 * Remove let go of it before they replace or delete the file.
 */
#include "closing/reconversion_journal.h"

#include <cstdio>
#include <cstdlib>

#include "closing/reconversion_amounts.h"
#include "closing/reconversion_files.h"
#include "core/data/table_paths.h"
#include "core/line_journal.h"
#include "core/path_mapper.h"

namespace {

constexpr const char* kFirstLine = "KELVO RECONVERSION 1";

std::string Damaged(const std::string& path) {
  return "El diario de la reconversión " + path + " está dañado.";
}

// Cuts at the tabs and leaves the parts escaped. Even an empty line gives one part, so f[0] exists
// in Read.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

}  // namespace

// Event writes these words and Read compares with the same spellings, so both must change
// together. Read takes no "pendiente": a unit that has not begun is one without an event line.
const char* UnitStateName(TUnitState state) {
  switch (state) {
    case TUnitState::Inicio: return "inicio";
    case TUnitState::Copia: return "copia";
    case TUnitState::Fin: return "fin";
    case TUnitState::Pendiente: break;
  }
  return "pendiente";
}

// Amounts go out as their scaled integers, so nothing is rounded on the way: row 3 with the scaled
// values 15000 and 15 becomes "3:15000:15".
std::string FiguresText(const TUnitFigures& figures) {
  std::string text;
  for (const auto& [row, pair] : figures) {
    if (!text.empty()) text += ';';
    text += std::to_string(row) + ":" + std::to_string(pair.first.Scaled()) + ":" + std::to_string(pair.second.Scaled());
  }
  return text;
}

bool ReadFigures(const std::string& text, TUnitFigures& figures) {
  figures.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    int row = 0;
    long long before = 0, after = 0;
    char tail = 0;
    // The %c catches leftovers: "3:15000:15" gives three conversions, while "3:15000:15x" gives
    // four and is refused.
    if (std::sscanf(text.substr(start, end - start).c_str(), "%d:%lld:%lld%c", &row, &before, &after, &tail) != 3)
      return false;
    figures[row] = {Currency::FromScaled(before), Currency::FromScaled(after)};
    start = end + 1;
  }
  return true;
}

TReconversionJournal::TReconversionJournal(std::string folder)
    : folder_(std::move(folder)), path_(WithPathDelimiter(folder_) + kJournalName) {}

// Defined here because unique_ptr needs the complete TLineJournal to delete it, and the header
// only declares that class.
TReconversionJournal::~TReconversionJournal() = default;

bool TReconversionJournal::Exists() const { return FileExists(path_); }

void TReconversionJournal::Create(const TReconversionOptions& options, const std::string& backup_folder,
                                  const std::vector<std::string>& units) {
  lines_.reset();
  std::string text = std::string(kFirstLine) + "\n";
  for (const std::string& line : OptionLines(options)) text += "opcion\t" + line + "\n";
  text += "respaldo\t" + EscapeJournalText(backup_folder) + "\n";
  for (const std::string& unit : units) text += "unidad\t" + EscapeJournalText(unit) + "\n";
  text += "cabecera\n";
  WriteFileDurably(path_, text);
}

TJournalContents TReconversionJournal::Read() const {
  if (!Exists()) throw EReconversionError("No es posible leer el diario " + path_ + ".");
  TJournalContents contents;
  bool header = true;
  bool first = true;
  for (const std::string& line : ReadJournalLines(ResolvePath(path_))) {
    if (first) {
      if (line != kFirstLine) throw EReconversionError(Damaged(path_));
      first = false;
      continue;
    }
    const std::vector<std::string> f = Fields(line);
    if (header) {
      if (f[0] == "cabecera") {
        header = false;
      } else if (f[0] == "opcion") {
        // Skips "opcion" and its tab, seven characters. The rest is passed on still escaped,
        // because ReadOptionLine does its own splitting and unescaping.
        if (!ReadOptionLine(line.substr(7), contents.Options)) throw EReconversionError(Damaged(path_));
      } else if (f[0] == "respaldo" && f.size() == 2) {
        contents.BackupFolder = UnescapeJournalText(f[1]);
      } else if (f[0] == "unidad" && f.size() == 2) {
        contents.Units.push_back(UnescapeJournalText(f[1]));
      } else {
        throw EReconversionError(Damaged(path_));
      }
      continue;
    }
    if (f.size() < 2) throw EReconversionError(Damaged(path_));
    const std::string unit = UnescapeJournalText(f[0]);
    TUnitState state;
    if (f[1] == "inicio") state = TUnitState::Inicio;
    else if (f[1] == "copia") state = TUnitState::Copia;
    else if (f[1] == "fin") state = TUnitState::Fin;
    else throw EReconversionError(Damaged(path_));
    contents.States[unit] = state;
    // Figures follow the latest attempt: "inicio" drops those of an earlier one, and a "copia" or
    // "fin" line without a figures field leaves the stored ones alone.
    if (state != TUnitState::Inicio && f.size() > 2) {
      TUnitFigures figures;
      if (!ReadFigures(f[2], figures)) throw EReconversionError(Damaged(path_));
      contents.Figures[unit] = figures;
    } else if (state == TUnitState::Inicio) {
      contents.Figures.erase(unit);
    }
  }
  // An empty file leaves first set, and one without "cabecera" leaves header set.
  if (first || header) throw EReconversionError(Damaged(path_));
  return contents;
}

void TReconversionJournal::Event(const std::string& unit, TUnitState state, const TUnitFigures& figures) {
  std::string line = EscapeJournalText(unit) + "\t" + UnitStateName(state);
  if (state != TUnitState::Inicio) line += "\t" + FiguresText(figures);
  NotifyJournalWrite(path_);
  if (!lines_) lines_ = std::make_unique<TLineJournal>(ResolvePath(path_));
  try {
    lines_->Append(line);
  } catch (const std::runtime_error& error) {
    throw EReconversionError(std::string("No es posible escribir el diario de la reconversión: ") + error.what());
  }
}

void TReconversionJournal::Remove() {
  lines_.reset();
  const std::string native = ResolvePath(path_);
  std::remove(native.c_str());
}
