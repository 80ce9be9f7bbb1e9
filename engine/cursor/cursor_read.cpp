// TDataCursor: reading the current, next and prior records and blocks of
// records with their bookmarks.
//
// Every operation starts with the change check and releases the read lock
// on every path. Reads return their result code (0, 8705, 8706, 8709)
// rather than raising it; positioning, lock and corruption errors pass on.
#include <cstring>
#include <exception>
#include <vector>

#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestReadNextRecordBlock = 1270;
constexpr uint16_t kRequestReadPriorRecordBlock = 1280;
constexpr uint16_t kRequestReadFirstRecordBlock = 1290;
constexpr uint16_t kRequestReadLastRecordBlock = 1300;
constexpr uint16_t kRequestReadAbsoluteRecordBlock = 1310;
constexpr uint16_t kRequestReadBookmarkRecordBlock = 1320;

}  // namespace

uint16_t TDataCursor::CopyCurrentRecord(uint8_t* RecordBuffer) const {
  const bool bof = GetBOF();
  const bool eof = GetEOF();
  const uint16_t result = bof && eof ? NUXTOR_NOCURRREC : bof ? NUXTOR_BOF : eof ? NUXTOR_EOF : 0;
  if (RecordBuffer != nullptr) {
    if (result == 0) {
      std::memcpy(RecordBuffer, FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
    } else {
      ClearRecord(RecordBuffer);
    }
  }
  return result;
}

bool TDataCursor::HashesDiffer(const uint8_t* RecordBuffer, const uint8_t* StoredRecord) {
  // The digests cover these bytes only (BLOB and hidden fields blanked in
  // copies of them): equal bytes hash alike, and a write of a record just
  // read, the common case, then costs no digest.
  const size_t hashed = static_cast<size_t>(GetPhysicalRecordSize() - kRecordHeaderSize);
  if (std::memcmp(RecordBuffer + kRecordHeaderSize, StoredRecord + kRecordHeaderSize, hashed) == 0) return false;
  TMD5Digest given{};
  TMD5Digest stored{};
  CalcRecordHash(RecordBuffer, given);
  CalcRecordHash(StoredRecord, stored);
  return given != stored;
}

uint16_t TDataCursor::LockCurrentInSection(const uint8_t* RecordBuffer) {
  const uint16_t position = CopyCurrentRecord(nullptr);
  if (position != 0) return position;
  std::memcpy(FLastRecord->Data(), FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
  const bool pessimistic = GetDataSession()->GetLockProtocol() == lpPessimistic;
  const int32_t number = GetPhysicalRecordNumber();
  bool locked = false;
  if (pessimistic && !RecordIsLocked()) {
    LockRecord(0);
    locked = true;
  }
  if (!FExclusive) {
    // The stored record as it is now, not as this cursor last saw it.
    std::vector<uint8_t>& stored = FWriteStored;
    stored.resize(static_cast<size_t>(FRecordSize));
    try {
      ReadRecordInto(number, stored.data(), 0);
    } catch (...) {
      if (locked) UnlockRecord(number);
      throw;
    }
    const bool gone = GetRecordStatus(stored.data()) == kRecordDeleted;
    if (gone || (RecordBuffer != nullptr && HashesDiffer(RecordBuffer, stored.data()))) {
      if (locked) UnlockRecord(number);
      ClearRecord(FLastRecord->Data());
      RaiseError(NUXTOR_KEYORRECDELETED);
    }
    std::memcpy(FLastRecord->Data(), stored.data(), stored.size());
  }
  return 0;
}

uint16_t TDataCursor::GetCurrentRecord(uint8_t* RecordBuffer, bool LockIt) {
  if (GetIsRemote()) return RemoteGetCurrentRecord(RecordBuffer, LockIt);
  TCursorReadSection section(*this);
  if (LockIt) {
    const uint16_t position = LockCurrentInSection(RecordBuffer);
    if (position != 0) {
      if (RecordBuffer != nullptr) ClearRecord(RecordBuffer);
      return position;
    }
  }
  return CopyCurrentRecord(RecordBuffer);
}

uint16_t TDataCursor::LockCurrentRecord(uint8_t* RecordBuffer) {
  if (GetIsRemote()) {
    CheckError(RemoteGetCurrentRecord(nullptr, true));
    return RemoteGetCurrentRecord(RecordBuffer, false);
  }
  // The lock's own change check already brought the cursor up to date: a
  // second section would only read the headers again.
  TCursorReadSection section(*this);
  CheckError(LockCurrentInSection(nullptr));
  return CopyCurrentRecord(RecordBuffer);
}

uint16_t TDataCursor::GetCurrentRecordUnderTableLock(uint8_t* RecordBuffer) {
  if (GetIsRemote() || FExclusive || !FIsOpen || !FDataTable->TableIsLocked())
    return GetCurrentRecord(RecordBuffer, true);
  const uint16_t position = CopyCurrentRecord(RecordBuffer);
  if (position != 0) return position;
  std::memcpy(FLastRecord->Data(), FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
  return 0;
}

uint16_t TDataCursor::StepAndRead(bool forward) {
  bool read = false;
  if (forward) {
    if (GetBOF()) {
      GotoFirstIndexPosition();
    } else if (!GetEOF()) {
      read = StepPhysicalAndRead(true);
      if (!read) SkipIndexKeys(1);
    }
  } else {
    if (GetEOF()) {
      GotoLastIndexPosition();
    } else if (!GetBOF()) {
      read = StepPhysicalAndRead(false);
      if (!read) SkipIndexKeys(-1);
    }
  }
  if (!read) RefreshCurrentRecord(forward ? 1 : 2);
  VerifyCurrentRecord(forward ? 1 : 2);
  if (GetBOF() && GetEOF()) return NUXTOR_NOCURRREC;
  if (forward && GetEOF()) return NUXTOR_EOF;
  if (!forward && GetBOF()) return NUXTOR_BOF;
  return 0;
}

uint16_t TDataCursor::GetNextRecord(uint8_t* RecordBuffer) {
  if (GetIsRemote()) return RemoteReadRecord(true, RecordBuffer);
  TCursorReadSection section(*this);
  const uint16_t result = StepAndRead(true);
  if (result == NUXTOR_NOCURRREC) {
    if (RecordBuffer != nullptr) ClearRecord(RecordBuffer);
    return NUXTOR_EOF;
  }
  return CopyCurrentRecord(RecordBuffer);
}

uint16_t TDataCursor::GetPriorRecord(uint8_t* RecordBuffer) {
  if (GetIsRemote()) return RemoteReadRecord(false, RecordBuffer);
  TCursorReadSection section(*this);
  const uint16_t result = StepAndRead(false);
  if (result == NUXTOR_NOCURRREC) {
    if (RecordBuffer != nullptr) ClearRecord(RecordBuffer);
    return NUXTOR_BOF;
  }
  return CopyCurrentRecord(RecordBuffer);
}

uint16_t TDataCursor::CloneCurrentRecord(uint8_t* RecordBuffer) {
  if (GetIsRemote()) return RemoteCloneCurrentRecord(RecordBuffer);
  TCursorReadSection section(*this);
  RefreshCurrentRecord(0);
  VerifyCurrentRecord(0);
  if (GetBOF() && GetEOF()) return NUXTOR_NOCURRREC;
  if (RecordBuffer == nullptr) return 0;
  ClearRecord(RecordBuffer);
  std::vector<uint8_t> value(4096);
  for (int32_t position = 1; position <= FFieldCount; ++position) {
    const TFieldDefinition& field = GetFieldDefinitionByPos(position);
    bool blank = true;
    if (field.DataType == kFieldTypeBlob) {
      GetField(position, FCurrentRecord->Data(), blank);
      uint8_t empty[4] = {0, 0, 0, 0};
      PutField(position, RecordBuffer, empty);
      if (blank && ReadI32({FCurrentRecord->Data() + field.Offset + 1, 4}, 0) == 0) continue;
      int32_t size = 0;
      OpenBlob(position, FCurrentRecord->Data(), kBlobRead, false, true, size);
      try {
        int32_t ignored = 0;
        OpenBlob(position, RecordBuffer, kBlobWrite, false, true, ignored);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        int32_t count = 0;
        GetBlob(position, FCurrentRecord->Data(), 0, bytes.data(), size, count);
        PutBlob(position, RecordBuffer, 0, bytes.data(), count);
      } catch (...) {
        FreeBlob(position, FCurrentRecord->Data(), false, true);
        throw;
      }
      FreeBlob(position, FCurrentRecord->Data(), false, true);
      continue;
    }
    if (field.DataType == kFieldTypeInteger && field.SubType == 29) continue;  // auto-increment stays null
    if (value.size() < field.DataSize) value.resize(field.DataSize);
    GetField(position, FCurrentRecord->Data(), blank, value.data());
    PutField(position, RecordBuffer, blank ? nullptr : value.data());
  }
  return 0;
}

// ---- Record blocks ----------------------------------------------------------------

void TDataCursor::ZeroSlot(int32_t slot, uint8_t* Records, uint8_t* Bookmarks) const {
  if (Records != nullptr) {
    std::memset(Records + static_cast<size_t>(slot - 1) * FRecordSize, 0, static_cast<size_t>(FRecordSize));
  }
  if (Bookmarks != nullptr) ClearBookmark(Bookmarks + static_cast<size_t>(slot - 1) * GetBookmarkSize());
}

void TDataCursor::FillSlot(int32_t slot, uint8_t* Records, uint8_t* Bookmarks) {
  if (Records != nullptr) {
    std::memcpy(Records + static_cast<size_t>(slot - 1) * FRecordSize, FCurrentRecord->Data(),
                static_cast<size_t>(FRecordSize));
  }
  if (Bookmarks != nullptr) GetBookmark(Bookmarks + static_cast<size_t>(slot - 1) * GetBookmarkSize());
}

void TDataCursor::StepInFill(int32_t Direction, bool ReadInThisFill) {
  if (StepPhysicalAndRead(Direction == 1)) {
    VerifyCurrentRecord(Direction);
    return;
  }
  const int32_t before = GetPhysicalRecordNumber();
  SkipIndexKeys(Direction == 1 ? 1 : -1);
  // A step off the end of the set leaves the position on the record the
  // fill has just read and verified: reading it again changes nothing.
  if (ReadInThisFill && (Direction == 1 ? GetEOF() : GetBOF()) && GetPhysicalRecordNumber() == before) return;
  RefreshCurrentRecord(Direction);
  VerifyCurrentRecord(Direction);
}

uint16_t TDataCursor::PopulateRecordBlockForward(int32_t FirstSlot, int32_t& Count, uint8_t* Bookmarks,
                                                 uint8_t* Records, bool Positioned) {
  if (Count < FirstSlot) {
    Count = FirstSlot - 1;
    return 0;
  }
  uint16_t result = 0;
  int32_t filled = FirstSlot - 1;
  for (int32_t slot = FirstSlot; slot <= Count; ++slot) {
    if (Positioned && slot == FirstSlot) {
      // Read where the caller positioned.
    } else if (GetBOF()) {
      GotoFirstIndexPosition();
      RefreshCurrentRecord(1);
      VerifyCurrentRecord(1);
    } else if (!GetEOF()) {
      // The keys after the position's on its leaf are read holding the
      // leaf once, not finding it again for each.
      const int32_t run = FillAlongLeaf(slot, Count, Records, Bookmarks);
      if (run > 0) {
        slot += run - 1;
        if (!GetEOF()) {
          filled = slot;
          continue;
        }
      }
      if (!GetEOF()) StepInFill(1, slot > FirstSlot);
    }
    if (GetEOF()) {
      for (int32_t rest = slot; rest <= Count; ++rest) ZeroSlot(rest, Records, Bookmarks);
      result = NUXTOR_EOF;
      break;
    }
    FillSlot(slot, Records, Bookmarks);
    filled = slot;
  }
  Count = filled;
  return result;
}

int32_t TDataCursor::FillAlongLeaf(int32_t slot, int32_t Count, uint8_t* Records, uint8_t* Bookmarks) {
  // As StepInFill's steps under an index: the tree's count taken from the
  // table's first when that is damaged (below zero).
  if (FIndexTree == nullptr || FDataTable->GetRecordCount() < 0) return 0;
  struct TRun {
    TDataCursor* Cursor;
    int32_t Slot;
    uint8_t* Records;
    uint8_t* Bookmarks;
  } run{this, slot, Records, Bookmarks};
  const auto take = [](void* context) {
    TRun& r = *static_cast<TRun*>(context);
    TDataCursor& cursor = *r.Cursor;
    const int32_t number = cursor.GetPhysicalRecordNumber();
    cursor.RefreshCurrentRecord(1);
    cursor.VerifyCurrentRecord(1);
    // Verification may have moved the position: the fill goes on through
    // its ordinary steps, this slot taken as they would have taken it.
    const bool stays = !cursor.GetEOF() && !cursor.GetBOF() && cursor.GetPhysicalRecordNumber() == number;
    if (!cursor.GetEOF()) cursor.FillSlot(r.Slot, r.Records, r.Bookmarks);
    ++r.Slot;
    return stays;
  };
  return FIndexTree->StepAlongLeaf(Count - slot + 1, take, &run);
}

uint16_t TDataCursor::PopulateRecordBlockBackward(int32_t& Count, uint8_t* Records, bool Shift, uint8_t* Bookmarks,
                                                  bool Positioned) {
  uint16_t result = 0;
  int32_t filled = 0;
  int32_t slot = Count;
  for (; slot >= 1; --slot) {
    if (Positioned && slot == Count) {
      // Read where the caller positioned.
    } else if (GetEOF()) {
      GotoLastIndexPosition();
      RefreshCurrentRecord(2);
      VerifyCurrentRecord(2);
    } else if (!GetBOF()) {
      StepInFill(2, slot < Count);
    }
    if (GetBOF()) {
      for (int32_t rest = slot; rest >= 1; --rest) ZeroSlot(rest, Records, Bookmarks);
      result = NUXTOR_BOF;
      break;
    }
    FillSlot(slot, Records, Bookmarks);
    ++filled;
  }
  if (filled < Count && Shift && filled > 0) {
    const int32_t first = Count - filled + 1;
    const size_t bookmark_size = static_cast<size_t>(GetBookmarkSize());
    if (Records != nullptr) {
      std::memmove(Records, Records + static_cast<size_t>(first - 1) * FRecordSize,
                   static_cast<size_t>(filled) * FRecordSize);
    }
    if (Bookmarks != nullptr) {
      std::memmove(Bookmarks, Bookmarks + (first - 1) * bookmark_size, filled * bookmark_size);
    }
    for (int32_t rest = filled + 1; rest <= Count; ++rest) ZeroSlot(rest, Records, Bookmarks);
  }
  Count = filled;
  return result;
}

uint16_t TDataCursor::FillFirstRecordBlock(int32_t& Count, uint8_t* Records, uint8_t* Bookmarks) {
  GotoFirstIndexPosition();
  if (Count < 1) {
    // Nothing read: the cursor waits on the crack before the first record.
    SkipIndexKeys(-1);
    Count = 0;
    return 0;
  }
  // The first slot is the record just reached: stepping back to the crack
  // would only have the fill look for the first record a second time.
  const uint32_t misses = FDataTable->DataFile().CacheMisses();
  RefreshCurrentRecord(1);
  // A first record that missed has read the records that follow it ahead
  // along the index (see RefreshCurrentRecord): when those were at least
  // the block's, or all the rest of the set (a join's few rows under each
  // key), readying their look-ups again would only find them once more.
  const bool read_ahead =
      FIndexTree != nullptr && !FExclusive && !GetDataSession()->GetStrictChangeDetection() &&
      FDataTable->DataFile().CacheMisses() != misses &&
      (FIndexReadAhead >= Count - 1 ||
       (!FFiltersInEffect && GetRecordNumber() > 0 && GetRecordCount() - GetRecordNumber() <= FIndexReadAhead));
  VerifyCurrentRecord(1);
  if (!read_ahead) PrefetchFollowingRecords(Count - 1);
  return PopulateRecordBlockForward(1, Count, Bookmarks, Records, true);
}

uint16_t TDataCursor::ReadFirstRecordBlock(int32_t& Count, uint8_t* Records, uint8_t* Bookmarks) {
  if (GetIsRemote()) return RemoteReadRecordBlock(kRequestReadFirstRecordBlock, {}, Count, Records, Bookmarks);
  TCursorReadSection section(*this);
  return FillFirstRecordBlock(Count, Records, Bookmarks);
}

uint16_t TDataCursor::ReadNextRecordBlock(int32_t& Count, uint8_t* Records, uint8_t* Bookmarks) {
  if (GetIsRemote()) return RemoteReadRecordBlock(kRequestReadNextRecordBlock, {}, Count, Records, Bookmarks);
  TCursorReadSection section(*this);
  return PopulateRecordBlockForward(1, Count, Bookmarks, Records);
}

uint16_t TDataCursor::ReadPriorRecordBlock(int32_t& Count, uint8_t* Records, uint8_t* Bookmarks) {
  if (GetIsRemote()) return RemoteReadRecordBlock(kRequestReadPriorRecordBlock, {}, Count, Records, Bookmarks);
  TCursorReadSection section(*this);
  return PopulateRecordBlockBackward(Count, Records, true, Bookmarks);
}

uint16_t TDataCursor::ReadLastRecordBlock(int32_t& Count, uint8_t* Records, uint8_t* Bookmarks) {
  if (GetIsRemote()) return RemoteReadRecordBlock(kRequestReadLastRecordBlock, {}, Count, Records, Bookmarks);
  TCursorReadSection section(*this);
  GotoLastIndexPosition();
  if (Count < 1) {
    SkipIndexKeys(1);
    Count = 0;
    return 0;
  }
  RefreshCurrentRecord(2);
  VerifyCurrentRecord(2);
  return PopulateRecordBlockBackward(Count, Records, true, Bookmarks, true);
}

uint16_t TDataCursor::ReadAbsoluteRecordBlock(int32_t ReadOffset, int32_t& Count, uint8_t* Bookmarks,
                                              uint8_t* Records) {
  if (GetIsRemote()) {
    return RemoteReadRecordBlock(
        kRequestReadAbsoluteRecordBlock, [&](TRemoteCodec& codec) { codec.PackI32(ReadOffset); }, Count, Records,
        Bookmarks);
  }
  TCursorReadSection section(*this);
  if (ReadOffset - 1 <= 0) return FillFirstRecordBlock(Count, Records, Bookmarks);
  GotoRecordNumber(ReadOffset - 1);
  RefreshCurrentRecord(1);
  VerifyCurrentRecord(1);
  return PopulateRecordBlockForward(1, Count, Bookmarks, Records);
}

uint16_t TDataCursor::ReadBookmarkRecordBlock(int32_t ReadOffset, const uint8_t* Bookmark, uint8_t* Bookmarks,
                                              uint8_t* Records, int32_t& Count, bool ResetPosition) {
  if (GetIsRemote()) {
    return RemoteReadRecordBlock(
        kRequestReadBookmarkRecordBlock,
        [&](TRemoteCodec& codec) {
          codec.PackI32(ReadOffset);
          codec.Pack(Bookmark, static_cast<size_t>(GetBookmarkSize()));
          codec.PackBool(ResetPosition);
        },
        Count, Records, Bookmarks);
  }
  TCursorReadSection section(*this);
  const std::vector<uint8_t> saved(Bookmark, Bookmark + GetBookmarkSize());
  if (!SetToBookmark(saved.data(), false, true)) {
    Count = 0;
    return NUXTOR_EOF;
  }
  uint16_t result = 0;
  try {
    // The fill steps forward before each slot, so it starts one record
    // before the first one wanted (the crack before the first record when
    // that is the bookmarked one).
    SkipIndexKeys(ReadOffset - 1);
    result = PopulateRecordBlockForward(1, Count, Bookmarks, Records);
  } catch (...) {
    if (ResetPosition) SetToBookmark(saved.data(), true, true);
    throw;
  }
  if (ResetPosition) SetToBookmark(saved.data(), true, true);
  return result;
}

void TDataCursor::RefreshRecordBlock(int32_t NumRecords, uint8_t* Records, uint8_t* Bookmarks) {
  if (GetIsRemote()) return RemoteRefreshRecordBlock(NumRecords, Records, Bookmarks);
  if (!GetDataSession()->GetStrictChangeDetection()) Refresh();
  const size_t bookmark_size = static_cast<size_t>(GetBookmarkSize());
  for (int32_t slot = 1; slot <= NumRecords; ++slot) {
    uint8_t* record = Records + static_cast<size_t>(slot - 1) * FRecordSize;
    uint8_t* bookmark = Bookmarks + (slot - 1) * bookmark_size;
    const std::vector<uint8_t> wanted(bookmark, bookmark + bookmark_size);
    uint16_t code = 0;
    uint8_t status = 0;
    try {
      if (SetToBookmark(wanted.data(), false, true)) {
        GetCurrentRecord(record, false);
        GetBookmark(bookmark);
      } else {
        ClearRecord(record);
        status = 1;
        code = NUXTOR_KEYORRECDELETED;
      }
    } catch (const std::exception& error) {
      status = 2;
      code = TDataEngine::ConvertExceptionToCode(error);
    }
    record[0] = status;
    if (status != 0) WriteI32({record, 5}, 1, code);
  }
}

}  // namespace nuxtor
