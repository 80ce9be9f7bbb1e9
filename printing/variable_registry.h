// The value routines of the document kinds. Per kind, a header routine and
// a line routine write one variable (group and index of a component's name)
// into a layout component; the layout binder and the format conditions
// reach them only through this registry, so a kind whose routines have not
// been registered reads as empty (its condition values as 0).
#pragma once

#include <functional>
#include <map>

#include "printing/report/layout_document.h"

class TPrintJob;

// Writes variable `index` of group `group` into `component`'s caption (or
// lines). Routines swallow their own errors: a value that cannot be
// computed leaves the component as it was.
using TVariableRoutine = std::function<void(TPrintJob& job, int group, int index, LayoutComponent& component)>;

struct TVariableRoutines {
  TVariableRoutine Header;  // the document's header values
  TVariableRoutine Line;    // the values of the line being printed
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

 private:
  std::map<int, TVariableRoutines> routines_;
};
