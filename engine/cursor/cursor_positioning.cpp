// TDataCursor: positioning at the ends and on record numbers, and the
// re-verification that follows every positioning and every change made
// through or beside the cursor.
//
// Under an index the position is the selected index's tree (TIndexTree),
// which keeps the key entry, its sequence number and the crack flags. In
// physical order (index position 255) the position is the physical number
// of a live record (FCurRecordNumber) with the cursor's own crack flags,
// and the logical number of a record is its physical number.
//
// As in the tree, a crack flag never leaves the position empty: with BOF
// set the position still names the first record, with EOF the last, so
// that stepping from a crack works; both flags set means the set is empty.
//
// The public operations begin with the change check (which repositions the
// cursor when others changed the table) and release the read lock on every
// path; the primitives below them (Goto..., SkipIndexKeys, Verify...,
// Refresh...) run inside such an operation and take no lock of their own.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestSetToBegin = 190;
constexpr uint16_t kRequestSetToEnd = 200;
constexpr uint16_t kRequestSetToRecordNumber = 210;

}  // namespace

// ---- Crack flags and counts -------------------------------------------------------

bool TDataCursor::GetBOF() const { return FIndexTree != nullptr ? FIndexTree->IsBOF() : FBOF; }

bool TDataCursor::GetEOF() const { return FIndexTree != nullptr ? FIndexTree->IsEOF() : FEOF; }

int32_t TDataCursor::GetRecordCount() {
  if (GetIsRemote()) return FRemoteRecordCount;
  if (FIndexTree != nullptr) {
    SyncRecordCount();
    return FIndexTree->GetRecordCount();
  }
  return FFiltersInEffect ? FFilterRecordCount : FDataTable->GetRecordCount();
}

int32_t TDataCursor::GetRecordNumber() const {
  if (GetIsRemote()) return FSequenceNumber;
  if (FIndexTree != nullptr) return FIndexTree->GetRecordNumber();
  return FCurRecordNumber;
}

int32_t TDataCursor::GetPhysicalRecordNumber() const {
  if (FIndexTree != nullptr) return FIndexTree->GetPhysicalRecordNumber();
  return FCurRecordNumber;
}

bool TDataCursor::GetInTransaction() const { return FDataTable->GetInTransaction(); }

void TDataCursor::CheckError(uint16_t Code, std::string_view Message) {
  if (Code == 0) return;
  DataEngine()->RaiseError(Code, GetDataSession()->GetRemoteLocation(), "", GetProperDataDirectoryName(),
                           GetProperTableName(), "", "", Message, "", "", 0, 0);
}

// ---- Search primitives ------------------------------------------------------------

int32_t TDataCursor::NextLiveRecord(int32_t from, bool forward, uint8_t* Destination) {
  const int32_t used = FDataTable->GetPhysicalRecordsUsed();
  if (from < 1) {
    if (!forward) return 0;
    from = 1;
  }
  if (from > used) {
    if (forward) return 0;
    from = used;
  }
  for (int32_t number = from; forward ? number <= used : number >= 1; number += forward ? 1 : -1) {
    // Records the active filters exclude are not even read.
    if (FFiltersInEffect && !FilterAdmits(number)) continue;
    TRecord* record = nullptr;
    // A read that found the table changed took the read lock; the second
    // read is served under it.
    if (!GetRecord(number, true, false, record, forward ? 1 : 2) &&
        !GetRecord(number, true, false, record, forward ? 1 : 2)) {
      RaiseError(NUXTOR_HEADERCORRUPT);
    }
    const bool live = record->GetStatus() != kRecordDeleted;
    if (live && Destination != nullptr) {
      if (!FCacheCopy) record->SetOriginalNumber(number);
      const size_t stored = static_cast<size_t>(std::min(record->Size(), FRecordSize));
      std::memcpy(Destination, record->Data(), stored);
      std::memset(Destination + stored, 0, static_cast<size_t>(FRecordSize) - stored);
    }
    PutRecord(record);
    if (live) return number;
  }
  return 0;
}

bool TDataCursor::StepPhysicalAndRead(bool forward) {
  if (FIndexTree != nullptr || FCurRecordNumber <= 0 || FBOF || FEOF) return false;
  const int32_t next = NextLiveRecord(FCurRecordNumber + (forward ? 1 : -1), forward, FCurrentRecord->Data());
  if (next == 0) return false;
  FCurRecordNumber = next;
  if (FHasExpressionFields) CalculateExpressionFields(FCurrentRecord->Data());
  return true;
}

void TDataCursor::ResetIndexPosition() {
  if (FIndexTree != nullptr) {
    FIndexTree->ResetIndexPosition();
    return;
  }
  FCurRecordNumber = 0;
  FBOF = true;
  FEOF = true;
}

void TDataCursor::GotoFirstIndexPosition() {
  if (FIndexTree != nullptr) {
    SyncRecordCount();
    FIndexTree->GotoFirstIndexPosition();
    return;
  }
  const int32_t first = NextLiveRecord(1, true);
  if (first == 0) return ResetIndexPosition();
  FCurRecordNumber = first;
  FBOF = FEOF = false;
}

void TDataCursor::GotoLastIndexPosition() {
  if (FIndexTree != nullptr) {
    SyncRecordCount();
    FIndexTree->GotoLastIndexPosition();
    return;
  }
  const int32_t last = NextLiveRecord(FDataTable->GetPhysicalRecordsUsed(), false);
  if (last == 0) return ResetIndexPosition();
  FCurRecordNumber = last;
  FBOF = FEOF = false;
}

void TDataCursor::SkipIndexKeys(int32_t Count) {
  if (FIndexTree != nullptr) {
    // The tree takes its bounds from the table's count at every skip that
    // moves; a sync would add only the clamp of a count below zero (damage).
    if (Count == 0 || FDataTable->GetRecordCount() < 0) SyncRecordCount();
    FIndexTree->SkipIndexKeys(Count);
    return;
  }
  if (Count == 0) return;
  if (FCurRecordNumber <= 0) return ResetIndexPosition();
  const bool forward = Count > 0;
  for (int64_t step = 0, steps = forward ? int64_t{Count} : -int64_t{Count}; step < steps; ++step) {
    const int32_t next = NextLiveRecord(FCurRecordNumber + (forward ? 1 : -1), forward);
    if (next == 0) {
      // Past the end the position stays on the last (first) record.
      if (NextLiveRecord(FCurRecordNumber, forward) != FCurRecordNumber) {
        // The record itself is gone: the nearest live one in the other
        // direction is the new end.
        const int32_t end = NextLiveRecord(FCurRecordNumber, !forward);
        if (end == 0) return ResetIndexPosition();
        FCurRecordNumber = end;
      }
      (forward ? FEOF : FBOF) = true;
      (forward ? FBOF : FEOF) = false;
      return;
    }
    FCurRecordNumber = next;
    FBOF = FEOF = false;
  }
}

void TDataCursor::GotoRecordNumber(int32_t RecordNumber) {
  if (FIndexTree != nullptr) {
    SyncRecordCount();
    FIndexTree->GotoRecordNumber(RecordNumber);
    return;
  }
  GotoPhysicalRecordNumber(RecordNumber);
}

void TDataCursor::GotoPhysicalRecordNumber(int32_t RecordNumber) {
  if (FIndexTree != nullptr) {
    // Under an index a physical number is reached through its record's key.
    if (RecordNumber < 1 || RecordNumber > FDataTable->GetPhysicalRecordsUsed()) return ResetIndexPosition();
    std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
    ReadRecordInto(RecordNumber, record.data(), 0);
    std::vector<uint8_t> key(static_cast<size_t>(GetKeySize()));
    GetKeyValues(record.data(), key.data());
    FindIndexKey(key.data(), true, false);
    return;
  }
  // A live record is its own answer: no walk from the first record.
  if (RecordNumber >= 1 && NextLiveRecord(RecordNumber, true) == RecordNumber) {
    FCurRecordNumber = RecordNumber;
    FBOF = FEOF = false;
    return;
  }
  const int32_t first = NextLiveRecord(1, true);
  if (first == 0) return ResetIndexPosition();
  if (RecordNumber < first) {
    FCurRecordNumber = first;
    FBOF = true;
    FEOF = false;
    return;
  }
  const int32_t found = NextLiveRecord(RecordNumber, true);
  if (found == 0) {
    FCurRecordNumber = NextLiveRecord(FDataTable->GetPhysicalRecordsUsed(), false);
    FBOF = false;
    FEOF = true;
    return;
  }
  FCurRecordNumber = found;
  FBOF = FEOF = false;
}

bool TDataCursor::FindIndexKey(const uint8_t* Key, bool SoftSeek, bool RestoreCrack) {
  if (FIndexTree != nullptr) {
    SyncRecordCount();
    return FIndexTree->FindIndexKey(Key, SoftSeek, RestoreCrack);
  }
  // A physical-order key is the record number (the bookmark).
  int32_t number = 0;
  std::memcpy(&number, Key, sizeof number);
  const bool was_bof = FBOF;
  const bool was_eof = FEOF;
  const bool live = number >= 1 && NextLiveRecord(number, true) == number;
  if (!live && !SoftSeek) return false;
  GotoPhysicalRecordNumber(number);
  if (RestoreCrack && FCurRecordNumber != 0 && (was_bof || was_eof)) {
    FBOF = was_bof;
    FEOF = was_eof;
  }
  return live;
}

void TDataCursor::GetKeyValues(const uint8_t* RecordBuffer, uint8_t* Key) const {
  FKeyInformation.GetKeyValues({RecordBuffer, static_cast<size_t>(FRecordSize)},
                               {Key, static_cast<size_t>(GetKeySize())});
}

bool TDataCursor::CompareCurrentRecordToKey(const uint8_t* Key) const {
  if (FIndexTree == nullptr) {
    int32_t number = 0;
    std::memcpy(&number, Key, sizeof number);
    return number == FCurRecordNumber;
  }
  std::vector<uint8_t> current(static_cast<size_t>(GetKeySize()));
  GetKeyValues(FCurrentRecord->Data(), current.data());
  return FKeyInformation.CompareKeys(current.data(), Key, GetKeySize()) == 0;
}

// ---- Reading the record of the position ----------------------------------------

void TDataCursor::ReadRecordInto(int32_t number, uint8_t* destination, int32_t direction) {
  if (FReadsPassCache && direction == 1 && ReadPassingCache(number, destination)) return;
  TRecord* record = nullptr;
  if (!GetRecord(number, direction != 0, true, record, direction) &&
      !GetRecord(number, direction != 0, true, record, direction)) {
    RaiseError(NUXTOR_HEADERCORRUPT);
  }
  const size_t stored = static_cast<size_t>(std::min(record->Size(), FRecordSize));
  std::memcpy(destination, record->Data(), stored);
  if (stored < static_cast<size_t>(FRecordSize))
    std::memset(destination + stored, 0, static_cast<size_t>(FRecordSize) - stored);
  PutRecord(record);
}

void TDataCursor::SetReadsPassCache(bool Value) {
  FReadsPassCache = Value;
  FPassCount = 0;
  FPassDeclined = 0;
  if (!Value) std::vector<uint8_t>().swap(FPassWindow);
}

bool TDataCursor::ReadPassingCache(int32_t number, uint8_t* destination) {
  TDataFile& file = FDataTable->DataFile();
  const int32_t size = file.GetIOBlockSize();
  // The record as stored is the whole of what the cursor reads: nothing
  // calculated behind it, nothing to decipher.
  if (FIndexTree == nullptr || FHasExpressionFields || size != FRecordSize || file.GetEncrypted()) return false;
  if (number < 1 || number > file.GetIOBlocksUsed()) return false;
  // A cached record may be newer than the file's (or only in the cache).
  if (file.HasBuffer(number)) return false;
  const bool inside = FPassCount > 0 && number >= FPassFirst && number - FPassFirst < FPassCount;
  if (!inside || FPassGeneration != file.ContentGeneration()) {
    FPassCount = 0;
    // A window pays only when the records ahead lie in it: most of the
    // next entries' records just past this one, in the file's order. An
    // index that did not follow it is weighed again only after the entries
    // looked at went through the cache, not on every read.
    constexpr int64_t kWindowBytes = 64 * 1024;
    constexpr int32_t kLookAhead = 16;
    if (FPassDeclined > 0) {
      --FPassDeclined;
      return false;
    }
    const int32_t blocks =
        static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(1, kWindowBytes / size),
                                               int64_t{file.GetIOBlocksUsed()} - number + 1));
    FIndexTree->FollowingRecordNumbers(1, kLookAhead, FReadAheadNumbers, true);
    int32_t ahead = 0;
    for (const int32_t next : FReadAheadNumbers)
      if (next > number && next - number < blocks) ++ahead;
    const size_t following = FReadAheadNumbers.size();
    FReadAheadNumbers.clear();
    if (following == 0 || static_cast<size_t>(ahead) * 2 < following) {
      FPassDeclined = kLookAhead;
      return false;
    }
    if (!file.ReadBlocksUncached(this, number, blocks, FPassWindow)) return false;
    FPassFirst = number;
    FPassCount = blocks;
    FPassGeneration = file.ContentGeneration();
  }
  // As a read through the cache leaves it: the stored bytes, a live
  // record marked with its number.
  std::memcpy(destination, FPassWindow.data() + static_cast<size_t>(number - FPassFirst) * static_cast<size_t>(size),
              static_cast<size_t>(size));
  if (GetRecordStatus(destination) != kRecordDeleted && !FCacheCopy) PutRecordNo(destination, number);
  return true;
}

void TDataCursor::ReadAheadAlongIndex(int32_t Direction) {
  // A walk in physical order reads runs of records at once; under an index
  // the records lie anywhere in the file, one read each, and what a read
  // ahead saves is the lock, change check and unlock every miss of a walk
  // would take on its own. The first miss of a walk reads a few records
  // ahead, each following miss twice as many, up to a quarter of the
  // cache: many records at once lie close enough to share reads.
  constexpr int32_t kFirstReadAhead = 4;
  TDataFile& file = FDataTable->DataFile();
  FIndexReadAhead = std::min(file.ReadAheadBuffers(), FIndexReadAheadDirection == Direction
                                                          ? std::max(kFirstReadAhead, 2 * FIndexReadAhead)
                                                          : kFirstReadAhead);
  FIndexReadAheadDirection = Direction;
  FIndexTree->FollowingRecordNumbers(Direction, FIndexReadAhead, FReadAheadNumbers, true);
  file.ReadBlocksAhead(this, 0, Direction, FReadAheadNumbers);
}

void TDataCursor::PrefetchFollowingRecords(int32_t Count) {
  if (Count < 1 || FIndexTree == nullptr) return;
  FIndexTree->FollowingRecordNumbers(1, Count, FReadAheadNumbers);
  FDataTable->DataFile().PrefetchBlocks(FReadAheadNumbers);
  FReadAheadNumbers.clear();
}

void TDataCursor::RefreshCurrentRecord(int32_t Direction, bool AfterJump) {
  const int32_t number = GetPhysicalRecordNumber();
  if (number != 0) {
    // Only a shared cursor under lazy change detection pays a lock and a
    // header read for a miss; strict detection pays them for every read.
    // The read itself tells whether it missed: no second cache look-up.
    // Random finds would otherwise each read ever more records ahead.
    const bool read_ahead = Direction != 0 && !AfterJump && FIndexTree != nullptr && !FExclusive &&
                            !GetDataSession()->GetStrictChangeDetection();
    const uint32_t misses = FDataTable->DataFile().CacheMisses();
    if (Direction == 0 || AfterJump) FIndexReadAheadDirection = 0;
    ReadRecordInto(number, FCurrentRecord->Data(), Direction);
    if (read_ahead && FDataTable->DataFile().CacheMisses() != misses) ReadAheadAlongIndex(Direction);
  } else {
    ClearRecord(FCurrentRecord->Data());
  }
  if (FHasExpressionFields) CalculateExpressionFields(FCurrentRecord->Data());
}

void TDataCursor::SetCurrentRecord(int32_t RecordNumber) {
  if (RecordNumber < 1 || RecordNumber > FDataTable->GetPhysicalRecordsUsed()) {
    ClearRecord(FCurrentRecord->Data());
  } else {
    FCurRecordNumber = RecordNumber;
    ReadRecordInto(RecordNumber, FCurrentRecord->Data(), 0);
    FBOF = FEOF = false;
    ReadUnlockTable();
  }
  if (FHasExpressionFields) CalculateExpressionFields(FCurrentRecord->Data());
}

// ---- Re-verification ------------------------------------------------------------

bool TDataCursor::VerifyRecordInSet() {
  // Ranges and filters are kept by the tree's steps under an index; in
  // physical order the record walk skips what the filters exclude, but a
  // record written or found directly may still be one of those.
  const int32_t number = GetPhysicalRecordNumber();
  return number != 0 && (FIndexTree != nullptr || FilterAdmits(number));
}

void TDataCursor::VerifyCurrentRecord(int32_t Direction) {
  // On a record in physical order without filters, the usual case after a
  // step or a write: every record of a table that has records is in the
  // set, as the general checks below would find.
  if (FIsOpen && !FOpenedRemote && FIndexTree == nullptr && !FFiltersInEffect && FCurRecordNumber != 0 && !FBOF &&
      !FEOF && FDataTable->GetRecordCount() != 0) {
    return;
  }
  // Under an index every position of the tree is in the set (its steps
  // keep ranges and filters): what is left to check is that there is one.
  if (FIsOpen && !FOpenedRemote && FIndexTree != nullptr) {
    SyncRecordCount();
    if (FIndexTree->GetRecordCount() != 0 && FIndexTree->GetPhysicalRecordNumber() != 0) return;
    ResetIndexPosition();
    ClearRecord(FCurrentRecord->Data());
    return;
  }
  const bool forward_first = Direction != 2;
  // One pass per direction; each stops at the first record in the set.
  const auto search = [&](bool forward) {
    while (!(forward ? GetEOF() : GetBOF())) {
      if (VerifyRecordInSet()) return true;
      SkipIndexKeys(forward ? 1 : -1);
      RefreshCurrentRecord(forward ? 1 : 2);
    }
    return false;
  };
  if (GetRecordCount() == 0 || GetPhysicalRecordNumber() == 0) {
    ResetIndexPosition();
    ClearRecord(FCurrentRecord->Data());
    return;
  }
  // Standing on a record of the set (the usual case after a step or a
  // write, when the first search below would stop on it at once), or on a
  // crack at an end that names such a record: it stays.
  if (VerifyRecordInSet()) return;
  if (search(forward_first)) return;
  if (search(!forward_first)) return;
  ResetIndexPosition();
  ClearRecord(FCurrentRecord->Data());
}

void TDataCursor::VerifyRecordPosition() {
  if (GetRecordCount() == 0) {
    ResetIndexPosition();
    return;
  }
  std::vector<uint8_t> key(static_cast<size_t>(GetKeySize()));
  GetKeyValues(FCurrentRecord->Data(), key.data());
  FindIndexKey(key.data(), true, true);
}

void TDataCursor::VerifyPhysicalRecordPosition() {
  if (FDataTable->GetRecordCount() == 0) return ResetIndexPosition();
  const int32_t number = FCurRecordNumber;
  int32_t found = NextLiveRecord(number > 0 ? number : 1, true);
  const bool after_end = found == 0;
  if (after_end) found = NextLiveRecord(number > 0 ? number : FDataTable->GetPhysicalRecordsUsed(), false);
  if (found == 0) return ResetIndexPosition();
  // A crack the cursor stood on stays; past the last record is a crack too.
  const bool was_bof = FBOF && number != 0;
  const bool was_eof = (FEOF && number != 0) || after_end;
  FCurRecordNumber = found;
  FBOF = was_bof && !was_eof;
  FEOF = was_eof;
}

void TDataCursor::PositionOnRecord(int32_t RecordNumber) {
  if (FIndexTree == nullptr) {
    FCurRecordNumber = RecordNumber;
    FBOF = FEOF = false;
  } else {
    FPositionKey.resize(static_cast<size_t>(GetKeySize()));
    GetKeyValues(FCurrentRecord->Data(), FPositionKey.data());
    SyncRecordCount();
    FIndexTree->FindIndexKey(FPositionKey.data(), true, false);
  }
  RefreshCurrentRecord(0);
  VerifyCurrentRecord(0);
}

void TDataCursor::RepositionCurrentRecord() {
  // The server re-verifies its own cursor after every change.
  if (GetIsRemote()) return;
  if (FIndexTree == nullptr) {
    VerifyPhysicalRecordPosition();
  } else {
    VerifyRecordPosition();
  }
  RefreshCurrentRecord(0);
  VerifyCurrentRecord(0);
}

// ---- Public positioning -------------------------------------------------------

void TDataCursor::SetToBegin() {
  if (GetIsRemote()) return RemotePositioning(kRequestSetToBegin);
  TCursorReadSection section(*this);
  GotoFirstIndexPosition();
  RefreshCurrentRecord(1);
  VerifyCurrentRecord(1);
  if (GetPhysicalRecordNumber() == 0) return;
  SkipIndexKeys(-1);
  RefreshCurrentRecord(2);
  VerifyCurrentRecord(2);
}

void TDataCursor::SetToEnd() {
  if (GetIsRemote()) return RemotePositioning(kRequestSetToEnd);
  TCursorReadSection section(*this);
  GotoLastIndexPosition();
  RefreshCurrentRecord(2);
  VerifyCurrentRecord(2);
  if (GetPhysicalRecordNumber() == 0) return;
  SkipIndexKeys(1);
  RefreshCurrentRecord(1);
  VerifyCurrentRecord(1);
}

bool TDataCursor::SetToRecordNumber(int32_t RecordNumber) {
  if (GetIsRemote()) {
    RemotePositioning(kRequestSetToRecordNumber, [&](TRemoteCodec& codec) { codec.PackI32(RecordNumber); });
    return true;
  }
  TCursorReadSection section(*this);
  GotoRecordNumber(RecordNumber);
  RefreshCurrentRecord(1, true);
  VerifyCurrentRecord(1);
  return GetRecordNumber() == RecordNumber && !GetBOF() && !GetEOF();
}

}  // namespace nuxtor
