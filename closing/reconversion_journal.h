// The journal of a real reconversion: DATAPATH + "qzReconversion.jnl".
//
// Layout, one line per entry, fields separated by tabs (escaped, see
// EscapeJournalText):
//     KELVO RECONVERSION 1
//     opcion <name> <value>        the options, once each (moneda lines too)
//     respaldo <folder>            the backup folder
//     unidad <unit>                the units of the run, in order
//     cabecera                     the header is complete
//     <unit> inicio | copia <figures> | fin <figures>
// The header is written under a temporary name, flushed and renamed, so a
// journal that exists has its whole header. Each event line is appended
// and flushed before the work it announces goes on (TLineJournal); a last
// line without its line end was never completed and counts as unwritten.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "closing/reconversion_options.h"
#include "core/money.h"

class TLineJournal;

inline constexpr const char* kJournalName = "qzReconversion.jnl";

// The summary figures of a unit: row → (before, after).
using TUnitFigures = std::map<int, std::pair<Currency, Currency>>;
std::string FiguresText(const TUnitFigures& figures);
bool ReadFigures(const std::string& text, TUnitFigures& figures);

enum class TUnitState { Pendiente, Inicio, Copia, Fin };

struct TJournalContents {
  TReconversionOptions Options;
  std::string BackupFolder;
  std::vector<std::string> Units;
  std::map<std::string, TUnitState> States;
  std::map<std::string, TUnitFigures> Figures;  // of "copia" and "fin" lines
};

class TReconversionJournal {
 public:
  // The journal of the data folder `folder` (stored form).
  explicit TReconversionJournal(std::string folder);
  ~TReconversionJournal();
  const std::string& Path() const { return path_; }  // stored form

  bool Exists() const;
  // Writes the header (replacing any journal). Raises EReconversionError.
  void Create(const TReconversionOptions& options, const std::string& backup_folder,
              const std::vector<std::string>& units);
  // Reads the journal. Raises EReconversionError when it is damaged.
  TJournalContents Read() const;
  // Appends one event line and flushes it to the disk.
  void Event(const std::string& unit, TUnitState state, const TUnitFigures& figures = {});
  // Removes the journal (a missing one is fine).
  void Remove();

 private:
  std::string folder_;
  std::string path_;
  std::unique_ptr<TLineJournal> lines_;  // open for the events
};

const char* UnitStateName(TUnitState state);
