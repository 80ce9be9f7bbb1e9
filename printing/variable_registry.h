// The value routines of the document kinds. Per kind, a header routine and
// a line routine write one variable (group and index of a component's name)
// into a layout component; the layout binder and the format conditions
// reach them only through this registry, so a kind whose routines have not
// been registered reads as empty (its condition values as 0). The company
// routine (group 0) and the master-table field routine are registered once
// for every kind.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "printing/report/layout_document.h"

class TPrintJob;

// Raised by a routine whose failure ends the print job (OkImpresion false
// with its text) instead of leaving the component as it was.
class EPrintJobFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a component asks for: the parts of its name and the flags the name
// raises. The line being printed is the job's PosItem.
struct TVariableCall {
  int Group = 0;
  int Index = 0;
  int SubIndex = 0;
  bool EsMemo = false;
  bool EsBarra = false;
};

// Writes variable `call.Index` of group `call.Group` into `component`'s
// caption (or lines). Routines swallow their own errors: a value that cannot
// be computed leaves the component as it was.
using TVariableRoutine = std::function<void(TPrintJob& job, const TVariableCall& call, LayoutComponent& component)>;

// Writes field `field` of the current record of master table `table`
// (a table number of the field components' grammar) into `component`.
using TFieldRoutine =
    std::function<void(TPrintJob& job, int table, const QString& field, bool es_barra, LayoutComponent& component)>;

struct TVariableRoutines {
  TVariableRoutine Header;  // the document's header values
  TVariableRoutine Line;    // the values of the line being printed
  // The line values of a band whose Tag is 7 (the charges matrix of the
  // sales kinds); none: such components keep what they had.
  TVariableRoutine Charges;
};

class TVariableRegistry {
 public:
  // The program's registry.
  static TVariableRegistry& Shared();

  // Registers (or replaces) the routines of a document kind.
  void Register(int kind, TVariableRoutines routines);
  void Unregister(int kind);
  // The routines of `kind`, or nullptr when none are registered.
  const TVariableRoutines* Find(int kind) const;

  // The company, date and user values (group 0); empty to unregister.
  void RegisterGlobals(TVariableRoutine routine) { globals_ = std::move(routine); }
  const TVariableRoutine& Globals() const { return globals_; }
  // Master-table field values; empty to unregister.
  void RegisterFieldValues(TFieldRoutine routine) { fields_ = std::move(routine); }
  const TFieldRoutine& FieldValues() const { return fields_; }

 private:
  std::map<int, TVariableRoutines> routines_;
  TVariableRoutine globals_;
  TFieldRoutine fields_;
};

// The last index of group `group` (0 company values, 1 header, 2 lines)
// that the value routines of document kind `kind` answer; nullopt for a
// kind this table does not know (labels, books) or a group it has no
// routine for (-1 when the kind's lines print nothing). Kind 18 answers
// for its bank documents, the longer of its two tables.
std::optional<int> LastVariableIndex(int kind, int group);

