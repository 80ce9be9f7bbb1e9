// TDataSet: moving through the records and keeping the buffer window.
#include <algorithm>

#include "engine/dataset/data_link.h"
#include "engine/dataset/dataset.h"

namespace nuxtor {

// Brings the record source's cursor to the record held in buffer `index`, so that the next fetch
// continues from there. The early return relies on FCurrentRecord matching the source's real
// position, which is why the fetch methods update it after every success.
void TDataSet::SetCurrentRecord(int32_t index) {
  if (FCurrentRecord == index) return;
  uint8_t* buffer = FBuffers[static_cast<size_t>(index)].get();
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Fetches the record that follows the window's last one. The buffer at index FRecordCount is the
// work buffer, so a full window needs one buffer beyond FBufferCount. While the window grows,
// raising the count is enough to take the fetched record in.
bool TDataSet::GetNextRecord() {
  if (FRecordCount > 0) SetCurrentRecord(FRecordCount - 1);
  const bool fetched = GetRecord(FBuffers[static_cast<size_t>(FRecordCount)].get(), gmNext, true) == grOK;
  if (fetched) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else if (FRecordCount < FBufferCount) {
      ++FRecordCount;
    } else {
      // The window is full: the first buffer becomes the work buffer.
      MoveBuffer(0, FRecordCount);
    }
    FCurrentRecord = FRecordCount - 1;
  } else {
    CursorPosChanged();
  }
  return fetched;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  const bool fetched = GetRecord(FBuffers[static_cast<size_t>(FRecordCount)].get(), gmPrior, true) == grOK;
  if (fetched) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else {
      // The fetched record goes to the front and the others shift by one. In a growing window
      // FActiveRecord rises too, so the same record stays active; in a full one the last record
      // drops out and the index stays put.
      MoveBuffer(FRecordCount, 0);
      if (FRecordCount < FBufferCount) {
        ++FRecordCount;
        ++FActiveRecord;
      }
    }
    FCurrentRecord = 0;
  } else {
    CursorPosChanged();
  }
  return fetched;
}

int32_t TDataSet::GetNextRecords() {
  int32_t fetched = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++fetched;
  return fetched;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t fetched = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++fetched;
  return fetched;
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    // The result is not needed: with no records the window just stays empty, and GetNextRecords
    // then makes one more attempt that fails as well.
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    // The views are told even when a fetch throws, because the old window is already gone.
    FBOF = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FBOF = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

// Moves the active record and returns the signed number of steps really made, which is smaller
// than asked when an end is reached. Steps inside the window only change FActiveRecord; a fetch
// happens at its edge. With 5 full buffers and record 3 active, MoveBy(3) steps to 4, fetches
// twice, returns 3 and reports a scroll of -2.
int32_t TDataSet::MoveBy(int32_t distance) {
  CheckBrowseMode();
  int32_t moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    const int32_t old_record_count = FRecordCount;
    int32_t scroll_by = 0;
    // The views hear of the move even when a fetch fails half-way.
    auto tell_views = [&] {
      if (FRecordCount != old_record_count) DataEvent(deDataSetChange, 0);
      else DataEvent(deDataSetScroll, scroll_by);
    };
    try {
      while (distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          // Read before the fetch, which may itself fill the window: with 4 of 5 buffers used, the
          // fetch only appends, yet afterwards the count would look like a rotation.
          const int32_t rotates = FRecordCount < FBufferCount ? 0 : 1;
          if (!GetNextRecord()) {
            FEOF = true;
            break;
          }
          scroll_by -= rotates;
          if (rotates == 0) FActiveRecord = FRecordCount - 1;
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          const int32_t rotates = FRecordCount < FBufferCount ? 0 : 1;
          if (!GetPriorRecord()) {
            FBOF = true;
            break;
          }
          scroll_by += rotates;
          // In a growing window GetPriorRecord has moved the index along with the old record, so
          // it is set back to the new first one.
          FActiveRecord = 0;
        }
        ++distance;
        --moved;
      }
    } catch (...) {
      tell_views();
      throw;
    }
    tell_views();
    DoAfterScroll();
  }
  return moved;
}

void TDataSet::SetRecNo(int32_t value) {
  // Its own record number is no move at all.
  if (FState == dsBrowse && value == RecNo()) return;
  CheckBrowseMode();
  // Compared again because in any state but dsBrowse the first test is skipped, and
  // CheckBrowseMode has to settle that state before the number counts.
  if (value == RecNo()) return;
  DoBeforeScroll();
  InternalSetRecNo(value);
  Resync(rmCenter);
  DoAfterScroll();
}

// Rebuilds the window around the source's current position. With rmExact a missing record raises
// an error; otherwise the next and then the prior record stand in, and if none can be read the
// window is left empty.
void TDataSet::Resync(TResyncMode mode) {
  uint8_t* work = FBuffers[static_cast<size_t>(FRecordCount)].get();
  if (mode & rmExact) {
    CursorPosChanged();
    if (GetRecord(work, gmCurrent, true) != grOK) DatabaseErrorFmt(kRecordNotFoundText, {}, this);
  } else if (GetRecord(work, gmCurrent, false) != grOK && GetRecord(work, gmNext, false) != grOK &&
             GetRecord(work, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // The number of records wanted above the active one: with rmCenter and 10 buffers (10 - 1) / 2 =
  // 4, otherwise as many as now, so that the record keeps its row.
  int32_t before = (mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  try {
    while (before > 0 && GetPriorRecord()) --before;
    GetNextRecords();
    // Near the end of the data the forward fill falls short, and earlier records take the buffers
    // still free.
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}

// ----------------------------------------------------------------- Bookmarks

TBookmark TDataSet::Bookmark() const {
  uint8_t* buffer = ActiveBuffer();
  if (buffer == nullptr || FRecordCount == 0) return {};
  return GetBookmarkData(buffer);
}

void TDataSet::SetBookmark(const TBookmark& bookmark) {
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  // rmExact makes a bookmark whose record cannot be read raise an error instead of settling on a
  // neighbour.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

int32_t TDataSet::CompareBookmarks(const TBookmark& first, const TBookmark& second) const {
  if (first.empty() && second.empty()) return 0;
  // An empty bookmark sorts after a filled one.
  if (first.empty()) return 1;
  if (second.empty()) return -1;
  return 0;
}

}  // namespace nuxtor
