// TTableStateGuard: puts a shared table back as a routine found it. Look-ups
// and removals switch the index of a table that windows and data modules
// share, set ranges and filters on it; the guard restores the index, the
// range, the filter text, the filter switch and the filter event on every
// path out of the scope, an exception included.
//
// A range the table had when the guard was made is kept aside through the
// table's own save of range and filter (one level deep), and applied again
// on the way out; the routine starts on the whole table then.
#pragma once

#include <string>

#include "engine/dataset/nuxtor_table.h"

class TTableStateGuard {
 public:
  // REQUIRES: `table` outlives the guard.
  explicit TTableStateGuard(nuxtor::TNUXTORTable& table);
  // Restores; a failure there is dropped (nothing can be reported from a
  // destructor, and the table is left as close to its state as it got).
  ~TTableStateGuard();
  TTableStateGuard(const TTableStateGuard&) = delete;
  TTableStateGuard& operator=(const TTableStateGuard&) = delete;

 private:
  nuxtor::TNUXTORTable& table_;
  std::string index_;                                // index name on entry
  std::string filter_;                               // filter text on entry
  bool filtered_ = false;                            // filter switch on entry
  nuxtor::TNUXTORTable::TFilterRecordEvent event_;  // filter event on entry
  bool saved_ = false;  // a range was kept aside through the table's save
};

// The table holds a row being edited or inserted (a post or cancel is due).
inline bool Editing(const nuxtor::TNUXTORTable& table) {
  return table.State() == nuxtor::dsEdit || table.State() == nuxtor::dsInsert;
}
