/*
 * Runs each piece of a reconversion as a named unit whose progress is written to a journal, so
 * that a stopped run can go on without converting anything twice. Table builds the conversion for
 * a kind and passes it to TableWith, which works on a copy, swaps it in and records each stage
 * through Event. The states, the finished figures and the figures of copies not yet swapped are
 * kept in three maps keyed by unit name, which the constructor fills from an earlier journal.
 */
#include "closing/reconversion_units.h"

#include <cstdio>

#include "closing/reconversion_catalogue.h"
#include "closing/reconversion_steps.h"
#include "closing/reconversion_walk.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/table_replacement.h"

namespace {

// Resuming finds the converted copy by this suffix, so a run stopped under one suffix cannot be
// resumed under another.
constexpr const char* kCopySuffix = "TMP";

// The engine's file of `table` in the native `directory` with `extension`,
// found without regard to case.
std::string EngineFile(const std::string& folder, const std::string& table, const std::string& extension) {
  return ResolvePath(WithPathDelimiter(folder) + table + extension);
}

bool NativeExists(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// The results of remove are ignored, so absent files are no error and the call can be repeated.
void RemoveBackups(const std::string& folder, const std::string& table) {
  const nuxtor::TDataEngine& engine = *nuxtor::DataEngine();
  for (const std::string* extension :
       {&engine.DataBackupExtension(), &engine.IndexBackupExtension(), &engine.BlobBackupExtension()}) {
    std::remove(EngineFile(folder, table, *extension).c_str());
  }
}

// A former data file proves that the swap took place only because TableWith clears old backups
// before it makes the copy.
bool FormerDataBeside(const std::string& folder, const std::string& table) {
  return NativeExists(EngineFile(folder, table, nuxtor::DataEngine()->DataBackupExtension()));
}

void CompleteReplacement(const std::string& folder, const std::string& table) {
  const std::string directory = NativeDirectory(folder);
  nuxtor::CompleteTableReplacement({directory + "/", table, false, directory});
}

// Both tables are only located, not opened, before the replacement.
void Swap(const std::string& folder, const std::string& table) {
  nuxtor::TNUXTORTable live;
  nuxtor::TNUXTORTable copy;
  OpenFolderTable(live, folder, table, false);
  OpenFolderTable(copy, folder, table + kCopySuffix, false);
  live.ReplaceWith(copy);
}

}  // namespace

// The folder is escaped because "|" separates the parts. The kind belongs to the name, so one
// table converted under two kinds makes two units. A resumed run looks units up by this text, so
// its form must stay the same.
std::string TableUnitName(const std::string& folder, const std::string& table, int kind) {
  return "tabla|" + EscapeJournalText(folder) + "|" + table + "|" + std::to_string(kind);
}

std::string StepUnitName(int step) { return "paso|" + std::to_string(step); }

TReconversionUnits::TReconversionUnits(TReconversionContext& context, TReconversionSteps& steps,
                                       TReconversionJournal* journal, const TJournalContents* resumed)
    : context_(context), steps_(steps), journal_(journal) {
  if (resumed == nullptr) return;
  states_ = resumed->States;
  for (const auto& [unit, state] : resumed->States) {
    const auto figures = resumed->Figures.find(unit);
    if (figures == resumed->Figures.end()) continue;
    // Only finished units count in the totals. Figures of a copy wait in copied_ until the swap is
    // confirmed; if the unit is redone, they are worked out afresh.
    if (state == TUnitState::Fin) figures_[unit] = figures->second;
    if (state == TUnitState::Copia) copied_[unit] = figures->second;
  }
}

TUnitState TReconversionUnits::StateOf(const std::string& unit) const {
  const auto found = states_.find(unit);
  return found == states_.end() ? TUnitState::Pendiente : found->second;
}

bool TReconversionUnits::Done(const std::string& unit) const { return StateOf(unit) == TUnitState::Fin; }

std::pair<Currency, Currency> TReconversionUnits::Total(int row) const {
  std::pair<Currency, Currency> total;
  for (const auto& [unit, figures] : figures_) {
    const auto found = figures.find(row);
    if (found == figures.end()) continue;
    total.first += found->second.first;
    total.second += found->second.second;
  }
  return total;
}

void TReconversionUnits::Event(const std::string& unit, TUnitState state, const TUnitFigures& figures) {
  // The journal line goes first: if writing it throws, the state in memory does not run ahead of
  // the file.
  if (journal_ != nullptr) journal_->Event(unit, state, figures);
  states_[unit] = state;
  if (state == TUnitState::Fin) figures_[unit] = figures;
  if (state == TUnitState::Copia) copied_[unit] = figures;
}

void TReconversionUnits::Finish(const std::string& unit, const TUnitFigures& figures, const std::string& folder,
                                const std::string& table) {
  // The end line must precede the removal. In the other order, a stop between the two would leave
  // "copia" with neither former file nor copy, and the unit would be redone on amounts already
  // divided.
  Event(unit, TUnitState::Fin, figures);
  RemoveBackups(folder, table);
}

void TReconversionUnits::Table(const std::string& folder, const std::string& base, int kind_number, bool summary) {
  const TReconversionKind& kind = ReconversionKind(kind_number);
  const std::string table = base + (kind.Inventory ? context_.PrefijoInv : std::string());
  // The lambda runs only when the unit has to be converted, so a finished unit does not open its
  // lookup table. A lookup table that is missing is passed on as null.
  TableWith(folder, table, TableUnitName(folder, table, kind_number), [&](nuxtor::TNUXTORTable& copy) {
    nuxtor::TNUXTORTable lookup;
    nuxtor::TNUXTORTable* lookup_table = nullptr;
    if (!kind.Lookup.empty()) {
      const std::string lookup_name = kind.Lookup + (kind.Lookup == "SFixed" ? context_.PrefijoInv : std::string());
      if (OpenFolderTable(lookup, folder, lookup_name, true)) {
        lookup.SetIndexName("");
        lookup_table = &lookup;
      }
    }
    return ConversionMonetaria(context_, steps_, kind, copy, lookup_table, table, summary);
  });
}

void TReconversionUnits::TableWith(const std::string& folder, const std::string& table, const std::string& unit,
                                   const std::function<TUnitFigures(nuxtor::TNUXTORTable& copy)>& convert) {
  const TUnitState state = StateOf(unit);
  if (state == TUnitState::Fin) {
    // A kill right after the end line left the former files beside it.
    RemoveBackups(folder, table);
    return;
  }
  if (state == TUnitState::Copia) {
    // Opening the table finishes (or undoes) a replacement a kill stopped.
    CompleteReplacement(folder, table);
    // The figures come from the journal line, since the before amounts can no longer be read from
    // a converted copy.
    const TUnitFigures figures = copied_[unit];
    if (FormerDataBeside(folder, table)) {
      Finish(unit, figures, folder, table);
      return;
    }
    nuxtor::TNUXTORTable copy;
    if (OpenFolderTable(copy, folder, table + kCopySuffix, false)) {
      Swap(folder, table);
      Finish(unit, figures, folder, table);
      return;
    }
  }
  nuxtor::TNUXTORTable live;
  // No event is written for a missing table, so its unit stays pending and adds no figures.
  if (!OpenFolderTable(live, folder, table, false)) return;  // not installed: skipped
  Event(unit, TUnitState::Inicio);
  // A backup left by an earlier replacement would make a resume take this unit for swapped, so it
  // has to go before "copia" can be written.
  RemoveBackups(folder, table);
  live.Open();
  live.CopyTable("", table + kCopySuffix);
  live.Close();

  TUnitFigures figures;
  {
    nuxtor::TNUXTORTable copy;
    OpenFolderTable(copy, folder, table + kCopySuffix, true);
    // The primary order keeps the walk steady: under a secondary index, converting an indexed
    // amount could move the record to another place in the walk.
    copy.SetIndexName("");
    figures = convert(copy);
    copy.Close();
  }
  // Written only once the copy is closed, so this line vouches for a complete copy. If convert
  // throws, the state stays at "inicio" and a resume starts again from the live table.
  Event(unit, TUnitState::Copia, figures);
  Swap(folder, table);
  Finish(unit, figures, folder, table);
}

void TReconversionUnits::Step(const std::string& unit, const std::function<TUnitFigures()>& work) {
  if (StateOf(unit) == TUnitState::Fin) return;
  Event(unit, TUnitState::Inicio);
  // An exception here leaves the unit at "inicio", so a resume runs the whole work again.
  const TUnitFigures figures = work();
  Event(unit, TUnitState::Fin, figures);
}
