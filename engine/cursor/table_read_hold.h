// TTableReadHold: a cursor's table read lock held from construction to
// destruction, so that no other process writes the table between the reads
// in between (each read otherwise takes and gives back its own). A cursor
// already holding it, or a remote one, is left as it is.
#pragma once

#include "engine/cursor/data_cursor.h"

namespace nuxtor {

class TTableReadHold {
 public:
  explicit TTableReadHold(TDataCursor* cursor)
      : FCursor(cursor != nullptr && !cursor->GetIsRemote() && cursor->GetReadLockHold() == 0 ? cursor : nullptr) {
    if (FCursor != nullptr) FCursor->SetReadLockHeld(true);
  }
  ~TTableReadHold() {
    try {
      if (FCursor != nullptr) FCursor->SetReadLockHeld(false);
    } catch (...) {
      // A refused unlock never replaces the holder's own result or error;
      // the lock goes with the file at the latest.
    }
  }
  TTableReadHold(const TTableReadHold&) = delete;
  TTableReadHold& operator=(const TTableReadHold&) = delete;

 private:
  TDataCursor* FCursor;
};

}  // namespace nuxtor
