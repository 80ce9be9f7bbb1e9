#include "core/data/table_state_guard.h"

TTableStateGuard::TTableStateGuard(nuxtor::TNUXTORTable& table)
    : table_(table),
      index_(table.IndexName()),
      filter_(table.Filter()),
      filtered_(table.Filtered()),
      event_(table.OnFilterRecord()) {
  if (table_.Active() && table_.Ranged()) {
    table_.SaveRangeAndFilterData();
    table_.ClearRangeAndFilterData();
    saved_ = true;
  }
}

TTableStateGuard::~TTableStateGuard() {
  try {
    if (!table_.Active()) return;
    if (table_.Filtered()) table_.SetFiltered(false);
    if (table_.Ranged()) table_.CancelRange();
    if (table_.IndexName() != index_) table_.SetIndexName(index_);
    if (saved_) {
      // The range comes back from the table's save; the filters are made
      // afresh below, so that the cursor holds them as they were.
      table_.RestoreRangeAndFilterData();
      if (table_.Filtered()) table_.SetFiltered(false);
    }
    table_.SetOnFilterRecord(event_);
    // Setting a filter or its switch moves the cursor to the first row and
    // reads it; what the routine left as it was is not set again, so a
    // guarded search costs no extra read.
    if (saved_ || table_.Filter() != filter_) table_.SetFilter(filter_);
    if (saved_ || table_.Filtered() != filtered_) table_.SetFiltered(filtered_);
  } catch (...) {
    // See the header: the destructor cannot report.
  }
}
