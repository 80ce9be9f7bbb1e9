// The units of a reconversion run and their journal.
//
// A table unit converts a copy and swaps it in, so the live table is at
// every moment wholly unconverted or wholly converted:
//   journal "inicio"; the table's old engine backup files removed;
//   CopyTable to "<table>TMP" (fields, BLOBs, auto-increment kept); the
//   copy converted and closed; journal "copia"; the copy put in place by
//   the engine's safe replacement (ReplaceWith), the former files kept
//   under the engine's backup names; journal "fin"; those files removed.
// Resuming: "fin" is skipped, its former files removed (a kill may have
// come right after the line). "copia" without "fin": the live table's
// interrupted replacement is finished (or undone) first; a former data file
// beside it means it was swapped ("fin" is written), else the copy is
// swapped again when it still exists, else the unit is redone. Any other
// state is redone from the unconverted live table.
//
// A step unit does its work in place and is idempotent: unfinished, it is
// redone. Without a journal (a simulation) units run without events.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "closing/reconversion_journal.h"

namespace nuxtor {
class TNUXTORTable;
}
struct TReconversionContext;
class TReconversionSteps;

// Unit names as the journal lists them.
std::string TableUnitName(const std::string& folder, const std::string& table, int kind);
std::string StepUnitName(int step);

class TReconversionUnits {
 public:
  // `journal` null: no events (a simulation). `resumed`: the journal read
  // back on a resume, or null for a new run.
  TReconversionUnits(TReconversionContext& context, TReconversionSteps& steps, TReconversionJournal* journal,
                     const TJournalContents* resumed);

  // One table of the folder by its kind (the name without PREFIJOINV is
  // given; inventory kinds add it). A missing table is skipped.
  void Table(const std::string& folder, const std::string& table, int kind, bool summary);
  // A table unit named `unit` whose copy (open, in primary order) is
  // converted by `convert` rather than by a kind's walk; its figures are
  // the unit's. `table` is the name on disk.
  void TableWith(const std::string& folder, const std::string& table, const std::string& unit,
                 const std::function<TUnitFigures(nuxtor::TNUXTORTable& copy)>& convert);
  // A unit whose work runs in place and may be redone.
  void Step(const std::string& unit, const std::function<TUnitFigures()>& work);
  // Whether the unit ended in this run or before the stop.
  bool Done(const std::string& unit) const;
  // The figures of every finished unit, this run's and the journal's.
  const std::map<std::string, TUnitFigures>& Figures() const { return figures_; }
  // The whole of one summary row over every unit.
  std::pair<Currency, Currency> Total(int row) const;

 private:
  TUnitState StateOf(const std::string& unit) const;
  void Event(const std::string& unit, TUnitState state, const TUnitFigures& figures = {});
  void Finish(const std::string& unit, const TUnitFigures& figures, const std::string& folder,
              const std::string& table);

  TReconversionContext& context_;
  TReconversionSteps& steps_;
  TReconversionJournal* journal_;
  std::map<std::string, TUnitState> states_;
  std::map<std::string, TUnitFigures> figures_;
  std::map<std::string, TUnitFigures> copied_;  // figures of "copia" lines
};
