// TFixedRow: the running-totals row (SFixed) of a master record whose row
// holds its statistics and, for some masters, balances: warehouses ("3"),
// zones ("2"), bank accounts ("6") and the money masters that follow them.
// It loads the row with a byte snapshot, opens it for the save (include or
// modify), writes the 8,568-byte statistics record, posts it and deletes it.
//
// Invariants:
//  1. Nothing here starts a transaction or shows anything: the screen's save
//     runs these inside its own, and shows message 69 after the commit when
//     Begin answered false.
//  2. Include: a leftover (type, code) row, from a record deleted without
//     its totals, is taken over instead of colliding with the new one.
//  3. Modify: the row is written only when it is byte for byte the row that
//     was loaded; a row that was absent at load and still is gets inserted
//     (never message 69 on every save of that record).
//  4. A failure while posting cancels the pending row and is raised again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "masters/product_store.h"

namespace nuxtor {
class TNUXTORTable;
}

class TFixedRow {
 public:
  // `fixed` must be open (SFixed) and outlive the object; `type` the row
  // kind letter ("2", "3", "6", …).
  TFixedRow(nuxtor::TNUXTORTable& fixed, std::string type);

  // Refreshes the table and looks up (type, code). When found, the row's
  // bytes become the snapshot and `statistics` (when given) receives its
  // 8,568-byte statistics record; when not, the snapshot says "absent" and
  // `statistics` is left as it was. The row stays current in the table.
  bool Load(const std::string& code, std::vector<uint8_t>* statistics = nullptr);
  // Forgets the snapshot (the screen was cleared); the changed mark stays
  // for the message after the commit.
  void Forget();
  const TFixedSnapshot& Snapshot() const { return snapshot_; }

  // Puts the row of `code` into edit or insert state for the save, with
  // FX_VISIBLE, FX_TIPO and FX_CODIGO set on a new row. A pending row of
  // the table is cancelled first. Answers false, leaving nothing pending
  // and the changed mark set, when modifying and the row changed since the
  // snapshot was taken (or vanished).
  bool Begin(bool including, const std::string& code);
  // Whether a save found the row changed (message 69 is due); clears it.
  bool TakeChanged();
  // Writes the statistics record (padded or cut to 8,568 bytes) into the
  // pending row. REQUIRES: Begin answered true.
  void WriteStatistics(const std::vector<uint8_t>& statistics);
  // Posts the pending row. REQUIRES: Begin answered true.
  void Post();
  // Cancels a pending row, if any.
  void Cancel();

  // Begin, WriteStatistics and Post; false as Begin.
  bool SaveStatistics(bool including, const std::string& code, const std::vector<uint8_t>& statistics);

  // Deletes the row of `code` when it exists.
  void Delete(const std::string& code);

  nuxtor::TNUXTORTable& Table() { return fixed_; }

 private:
  bool Find(const std::string& code);

  nuxtor::TNUXTORTable& fixed_;
  std::string type_;
  TFixedSnapshot snapshot_;  // the row as loaded (Found false: absent)
  bool changed_ = false;     // a save found the row changed
};
