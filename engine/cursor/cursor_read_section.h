// The bracket of every local read operation of a cursor: the change check
// first (which may take the table's read lock and reposition the cursor),
// the read lock released when the operation ends, on every path. Only the
// cursor's own sources include this.
#pragma once

#include "engine/cursor/data_cursor.h"

namespace nuxtor {

// A page read that keeps finding the table changed is given up on after this
// many tries.
inline constexpr int32_t kPageReadTries = 64;

class TCursorReadSection {
 public:
  // Without `check_changes` only the release is bracketed (the operation
  // was told to suppress change detection).
  explicit TCursorReadSection(TDataCursor& cursor, bool check_changes = true) : FCursor(cursor) {
    // A read finds every appended record in the indexes.
    if (FCursor.GetDeferringKeys()) FCursor.EndDeferredKeys();
    if (!check_changes) return;
    try {
      FCursor.CheckForChangeDetection();
    } catch (...) {
      Release();
      throw;
    }
  }
  ~TCursorReadSection() { Release(); }
  TCursorReadSection(const TCursorReadSection&) = delete;
  TCursorReadSection& operator=(const TCursorReadSection&) = delete;

 private:
  void Release() {
    try {
      FCursor.ReadUnlockTable();
    } catch (...) {
      // A refused unlock on the way out never replaces the operation's own
      // result or error; the lock goes with the file at the latest.
    }
  }

  TDataCursor& FCursor;
};

}  // namespace nuxtor
