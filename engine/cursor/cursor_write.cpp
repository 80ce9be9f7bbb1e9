// TDataCursor: appending, modifying and deleting records, and cancelling an
// edit: the write path of the engine.
//
// Every write runs the same steps in a fixed order, which other processes
// and the engine's own callers rely on:
//   before trigger -> write section (table write lock, or the transaction)
//   -> record lock -> checks (8708, 8709, 9730-9732, 9729) -> the slot:
//   record, counters, every index, BLOB chains -> flush -> reposition ->
//   record unlock -> leave the write section -> after trigger.
// The error callback sees every failure and may raise it, abort silently
// or run the whole write again from its before trigger.
//
// Invariants:
//  1. Nothing is written without the table's write lock (or table lock,
//     or transaction), and never to a table the engine treats as read-only
//     or whose data file is shorter than its counters say (CheckWritable).
//  2. All or nothing: the checks that can fail run before the slot is
//     touched, and they change nothing. A failure after that (a page split
//     past the file limit, a BLOB chain error, a failed flush) drops every
//     change in the table's caches and re-reads the headers before the
//     write lock is released, so nothing of it reaches the files later
//     (inside a transaction the transaction's rollback does this).
//     Each write therefore leaves the caches clean: it flushes its own
//     changes even on an exclusive cursor.
//  3. Counters (record count, last record ID, auto-increment, the free
//     chain) change only inside the slot step, so a refused write leaves
//     them as they were.
//  4. A free-chain head is taken only when its status says deleted, and its
//     link only when it names a slot; otherwise the chain is damaged (8962)
//     and no live record is overwritten.
//  5. Every lock taken by a write is released on every path; the after
//     trigger fires only once all of them are.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestAppendRecord = 270;
constexpr uint16_t kRequestModifyRecord = 280;
constexpr uint16_t kRequestDeleteRecord = 290;
constexpr uint16_t kRequestCancelRecord = 300;

// A record of the cache held for the length of a scope.
class THeldRecord {
 public:
  explicit THeldRecord(TDataCursor& cursor) : FCursor(cursor) {}
  ~THeldRecord() { Release(); }
  THeldRecord(const THeldRecord&) = delete;
  THeldRecord& operator=(const THeldRecord&) = delete;
  TRecord*& Slot() { return FRecord; }
  TRecord* operator->() const { return FRecord; }
  void Release() {
    if (FRecord != nullptr) FCursor.PutRecord(FRecord);
    FRecord = nullptr;
  }

 private:
  TDataCursor& FCursor;
  TRecord* FRecord = nullptr;
};

// Runs `step` and swallows what it raises: clean-up on a path that is
// already passing an error on must not replace that error.
template <typename Step>
void Quietly(Step step) {
  try {
    step();
  } catch (...) {
    // The first error is the one the caller must see.
  }
}

// An index's bit in a set of index positions; past the first 64 none (the
// set then never holds it, and the caller takes the general path).
constexpr uint64_t IndexBit(int32_t position) { return position < 64 ? uint64_t{1} << position : 0; }

}  // namespace

// ---- Indexes ----------------------------------------------------------------------

int32_t TDataCursor::WriteIndexCount() const { return FDataTable->GetIndexCount() + 1; }

TDataCursor::TWriteIndex& TDataCursor::WriteIndex(int32_t IndexPos) {
  TWriteIndex& index = WriteIndexKeys(IndexPos);
  index.Tree->SetTotalRecordCount(FDataTable->GetRecordCount());
  return index;
}

TDataCursor::TWriteIndex& TDataCursor::WriteIndexKeys(int32_t IndexPos) {
  if (FWriteIndexes.size() != static_cast<size_t>(WriteIndexCount())) {
    FWriteIndexes.clear();
    FWriteIndexes.resize(static_cast<size_t>(WriteIndexCount()));
  }
  std::unique_ptr<TWriteIndex>& slot = FWriteIndexes[static_cast<size_t>(IndexPos)];
  if (slot == nullptr) {
    auto index = std::make_unique<TWriteIndex>();
    index->Keys.Assign(IndexPos, GetIndexDefinition(IndexPos), FDataTable->DataFile());
    index->Tree = std::make_unique<TIndexTree>(&FDataTable->IndexFile(), IndexPos, &index->Keys, this);
    index->OldKey.resize(static_cast<size_t>(index->Keys.KeySize()));
    index->NewKey.resize(static_cast<size_t>(index->Keys.KeySize()));
    slot = std::move(index);
  }
  return *slot;
}

// ---- Write section ------------------------------------------------------------------

void TDataCursor::EnterWriteSection() {
  // Writes after lost ones would build a table that only looks whole.
  if (FLostUnflushedWrites) RaiseError(NUXTOR_WRITEERR);
  if (GetInTransaction()) {
    CheckForCursorChanges();
  } else {
    WriteLockTable();
    FWriteLocked = true;
  }
  try {
    FDataTable->CheckWritable();
  } catch (...) {
    Quietly([&] { LeaveWriteSection(); });
    throw;
  }
}

void TDataCursor::LeaveWriteSection() {
  if (!FWriteLocked) return;
  FWriteLocked = false;
  WriteUnlockTable();
}

void TDataCursor::DiscardFailedWrite() {
  // Inside a transaction the caches also hold the transaction's earlier
  // writes: its rollback discards the failed one with them.
  if (GetInTransaction()) return;
  // Unflushed earlier writes go with the failed one.
  if (!FlushEveryWrite()) FLostUnflushedWrites = true;
  // Dropping comes first and cannot fail; re-reading the headers from the
  // files then undoes the counters this write changed in memory.
  FDataTable->FreeBuffers(false, false, false);
  Quietly([&] { FDataTable->FreeBuffers(false, true, true); });
  FWriteIndexes.clear();
  DropDeferredKeys();
  SynchLastUpdateStamps();
  SyncRecordCount();
}

void TDataCursor::UndoFailedWrite(const std::vector<uint8_t>& previous_current) {
  Quietly([&] { DiscardFailedWrite(); });
  RestoreBlobs();
  std::memcpy(FCurrentRecord->Data(), previous_current.data(), previous_current.size());
  Quietly([&] {
    RefreshRangeAndFilters();
    RepositionCurrentRecord();
  });
}

// ---- Free record slots ------------------------------------------------------------

TRecord* TDataCursor::GetNextFreeRecord(int32_t& RecordNumber) {
  TDataFile& file = FDataTable->DataFile();
  RecordNumber = file.GetNextFreeRecordNumber();
  const int32_t used = FDataTable->GetPhysicalRecordsUsed();
  TRecord* record = nullptr;
  // Rows deleted in order leave a chain that runs from the top down: its
  // slots are read ahead backwards as a scan's records are, once the
  // misses show such a run (a chain in any other order reads one slot a
  // time, as before).
  if (!GetRecord(RecordNumber, true, false, record, 2)) RaiseError(NUXTOR_HEADERCORRUPT);
  if (RecordNumber <= used) {
    // The head of the free chain: only a deleted slot with a link to
    // another slot (or 0) can be taken.
    const int32_t next = record->GetNextFreeNumber();
    if (record->GetStatus() != kRecordDeleted || next < 0 || next > used || next == RecordNumber) {
      PutRecord(record);
      RaiseError(NUXTOR_FILECORRUPT);
    }
    file.SetNextFreeRecordNumber(next);
  }
  record->SetOriginalNumber(RecordNumber);
  return record;
}

void TDataCursor::SetNextFreeRecord(TRecord* Record, int32_t RecordNumber) {
  TDataFile& file = FDataTable->DataFile();
  Record->SetStatus(kRecordDeleted);
  if (FCachedUpdates) return;
  const int32_t head = file.GetNextFreeRecordNumber();
  Record->SetNextFreeNumber(head > FDataTable->GetPhysicalRecordsUsed() ? 0 : head);
  file.SetNextFreeRecordNumber(RecordNumber);
}

// ---- Append -------------------------------------------------------------------------

void TDataCursor::AppendRecord(uint8_t* RecordBuffer, bool RefreshFilter, bool SetRecordHash, bool SkipKeyChecks,
                               bool SkipAutoInc, bool CopyRecordNo, bool HashedAhead) {
  CheckNotReadOnly();
  for (;;) {
    try {
      if (GetIsRemote()) {
        RemoteWrite(kRequestAppendRecord, RecordBuffer, [&](TRemoteCodec& codec) {
          codec.PackBool(RefreshFilter);
          PackRemoteBlobBuffers(codec, RecordBuffer);
        });
        // The server's cursor stands on the new record.
        PutRecordNo(RecordBuffer, GetPhysicalRecordNumber());
        return;
      }
      InternalAppendRecord(RecordBuffer, RefreshFilter, SetRecordHash, SkipKeyChecks, SkipAutoInc, CopyRecordNo,
                           HashedAhead);
      return;
    } catch (const EAbort&) {
      throw;  // a cancellation, not a failure of the write
    } catch (const std::exception& error) {
      ClearRecord(FLastRecord->Data());
      uint8_t answer = kErrorAnswerRaise;
      DataEngine()->Error(kErrorTypeAppend, GetDataSession(), FDataDirectory, this, -1, RecordBuffer, error, answer);
      if (answer == kErrorAnswerAbort) throw EAbort();
      if (answer != kErrorAnswerRetry) throw;
      // The failed try's trigger may have changed the record since its
      // hash was put in: the retry computes its own.
      HashedAhead = false;
    }
  }
}

// A result table's key that holds the RecordID cannot repeat on an append:
// the new record's ID is past every stored one. Its search is skipped.
bool TDataCursor::HoldsFreshRecordID(const TKeyInformation& Keys) const {
  if (!FResultSet || FSuppressRecordIDs || FDataTable->DataFile().GetLastRecordID() == INT32_MAX) return false;
  for (int32_t i = 0; i < Keys.KeyFieldCount(); ++i)
    if (Keys.KeyField(i) == kRecordIDKeyField) return true;
  return false;
}

// Filters (RefreshFilter) are not built yet: the range is refreshed after
// every write and the position follows the written record.
void TDataCursor::InternalAppendRecord(uint8_t* RecordBuffer, bool /*RefreshFilter*/, bool SetRecordHash,
                                       bool SkipKeyChecks, bool SkipAutoInc, bool CopyRecordNo, bool HashedAhead) {
  // Past their budget the kept keys go into the indexes, before anything
  // of this record is written.
  if (FDeferKeys && (FDeferredKeyBytes >= FDeferLimit || (!FAppendUnpositioned && FIndexPos != kPhysicalOrderPos)))
    EndDeferredKeys();
  ClearRecord(FLastRecord->Data());
  bool hash_holds = SetRecordHash && HashedAhead;
  if (!FSuppressTriggers) {
    if (hash_holds) FHashedRecord.assign(RecordBuffer, RecordBuffer + FRecordSize);
    DataEngine()->Trigger(kTriggerBeforeInsert, GetDataSession(), FDataDirectory, this, -1, RecordBuffer,
                          FLastRecord->Data());
    if (hash_holds && std::memcmp(FHashedRecord.data(), RecordBuffer, FHashedRecord.size()) != 0) hash_holds = false;
  }
  const int32_t physical_size = GetPhysicalRecordSize();
  std::vector<uint8_t>& previous_current = FWritePrevious;
  previous_current.assign(FCurrentRecord->Data(), FCurrentRecord->Data() + FRecordSize);
  int32_t slot = 0;
  bool record_locked = false;
  bool slot_taken = false;
  EnterWriteSection();
  try {
    slot = FDataTable->DataFile().GetNextFreeRecordNumber();
    PutRecordNo(FLastRecord->Data(), slot);
    if (!FExclusive && !FMarkedReadOnly) {
      FDataTable->LockRecord(slot);
      record_locked = true;
    }

    // The copy covers every byte of the record.
    uint8_t* scratch = FScratchRecord->Data();
    std::memcpy(scratch, RecordBuffer, static_cast<size_t>(FRecordSize));
    PutRecordStatus(scratch, kRecordActive);
    if (!CopyRecordNo) PutRecordNo(scratch, 0);
    if (!SkipAutoInc && FHasAutoIncFields) SetAutoIncFields(scratch, false);
    if (FHasValidityChecks) CheckRecordValidity(scratch);
    SetRecordID(scratch, false);
    if (SetRecordHash && !hash_holds) {
      TMD5Digest hash{};
      CalcRecordHash(scratch, hash);
      PutRecordHash(scratch, hash);
    }
    // The indexes (by position, the first 64) whose new key the check below
    // built and whose insertion place its descent kept: nothing changes the
    // record or those indexes before the keys go in.
    uint64_t checked_keys = 0;
    const int32_t index_count = WriteIndexCount();
    if (!SkipKeyChecks) {
      for (int32_t position = 0; position < index_count; ++position) {
        const TKeyInformation& keys = WriteIndexKeys(position).Keys;
        if (!keys.KeyUnique() || HoldsFreshRecordID(keys)) continue;
        // The search needs every key in the tree.
        if (FDeferKeys) EndDeferredKeys();
        TWriteIndex& index = WriteIndex(position);
        index.Keys.GetKeyValues({scratch, static_cast<size_t>(FRecordSize)}, index.NewKey);
        if (index.Tree->CheckForKeyViolationKeepingPath(index.NewKey.data())) index.Tree->RaiseKeyViolationError();
        checked_keys |= IndexBit(position);
      }
    }

    // In a transaction the flush below writes nothing and leaves the cache
    // alone; in physical order, with nothing calculated, the new record
    // then reads back as the bytes just put into its slot with its number
    // (what a read marks in the cached record): the cursor stands on it
    // without a second look-up.
    const bool stands_on_slot = GetInTransaction() && FIndexTree == nullptr && !FHasExpressionFields &&
                                !FCachedUpdates && !FCacheCopy && !FDataTable->HasBlobs() &&
                                FRecordSize <= physical_size;

    // From here on the table changes (invariant 2).
    slot_taken = true;
    bool blob_written = false;
    {
      THeldRecord record(*this);
      int32_t taken = 0;
      record.Slot() = GetNextFreeRecord(taken);
      if (taken != slot) RaiseError(NUXTOR_HEADERCORRUPT);
      FDataTable->DataFile().IncRecordCount();
      if (!SkipAutoInc && FHasAutoIncFields) SetAutoIncFields(scratch, true);
      SetRecordID(scratch, true);
      for (int32_t position = 0; position < index_count; ++position) {
        // Kept keys touch no tree: its count is synced when they go in.
        TWriteIndex& index = FDeferKeys ? WriteIndexKeys(position) : WriteIndex(position);
        const bool checked = (checked_keys & IndexBit(position)) != 0;
        if (FDeferKeys) {
          // The key is built straight into its place among the kept ones,
          // the record number after it.
          TKeptKeys& kept = FDeferredKeys[static_cast<size_t>(position)];
          const size_t key_size = index.NewKey.size();
          uint8_t* at = kept.Extend(key_size + sizeof slot);
          if (checked) {
            std::memcpy(at, index.NewKey.data(), key_size);
          } else {
            try {
              index.Keys.GetKeyValues({scratch, static_cast<size_t>(FRecordSize)}, {at, key_size});
            } catch (...) {
              kept.Used -= key_size + sizeof slot;
              throw;
            }
          }
          std::memcpy(at + key_size, &slot, sizeof slot);
          FDeferredKeyBytes += key_size + sizeof slot;
        } else {
          if (!checked) index.Keys.GetKeyValues({scratch, static_cast<size_t>(FRecordSize)}, index.NewKey);
          index.Tree->AddIndexKey(index.NewKey.data(), slot, checked);
        }
      }
      // Words before the BLOB post: a memo's open value is still its text.
      AddTextIndexes(scratch, slot);
      // The slot's chains carry over to the new record (they stay with the
      // slot), reused by its values before new blocks are taken.
      if (FDataTable->HasBlobs()) blob_written = PostBlobs(scratch, record->Data());
      std::memcpy(record->Data(), scratch, static_cast<size_t>(physical_size));
      if (FCachedUpdates) record->SetStatus(kRecordCachedUpdate);
      // The copy of cached updates keeps the source record's number.
      if (!FCacheCopy) record->SetNextFreeNumber(0);
      record->SetDirty();
      if (stands_on_slot) record->SetOriginalNumber(slot);
    }
    // A private result's kept appends are stamped once, by the flush that
    // puts their keys in: nobody else looks at the table before that.
    if (!FDeferKeys || blob_written || !FDataTable->IsTemporary())
      FlushBuffers(FlushEveryWrite(), false, true, true, blob_written);
    if (FDataTable->HasBlobs()) FreeAllBlobs(false);
    slot_taken = false;

    std::memcpy(FCurrentRecord->Data(), scratch, static_cast<size_t>(FRecordSize));
    PutRecordNo(FCurrentRecord->Data(), slot);
    FCurRecordNumber = slot;
    PutRecordNo(RecordBuffer, slot);
    // The range's bounds follow every change of the index; the filtered
    // set judges the new record. Kept keys change no index until they go
    // in, which refreshes the range then; an unpositioned append drops the
    // bounds just below anyway.
    if (!FDeferKeys || !FAppendUnpositioned || FFiltersInEffect) RefreshAfterWrite(slot, FCurrentRecord->Data());
    if (FAppendUnpositioned && FIndexTree != nullptr) {
      ResetIndexPosition();
    } else if (stands_on_slot) {
      FCurRecordNumber = slot;
      FBOF = FEOF = false;
      FIndexReadAheadDirection = 0;
      VerifyCurrentRecord(0);
    } else {
      PositionOnRecord(slot);
    }
  } catch (...) {
    // Pages a key check kept for an insertion that did not come.
    for (const auto& index : FWriteIndexes)
      if (index != nullptr) Quietly([&] { index->Tree->DropKeptPath(); });
    if (slot_taken) UndoFailedWrite(previous_current);
    if (record_locked) Quietly([&] { FDataTable->UnlockRecord(slot); });
    Quietly([&] { LeaveWriteSection(); });
    throw;
  }
  if (record_locked) FDataTable->UnlockRecord(slot);
  LeaveWriteSection();
  if (!FSuppressTriggers) {
    DataEngine()->Trigger(kTriggerAfterInsert, GetDataSession(), FDataDirectory, this, slot, FCurrentRecord->Data(),
                          FLastRecord->Data());
  }
  ClearRecord(FLastRecord->Data());
}

// ---- Modify -------------------------------------------------------------------------

void TDataCursor::ModifyRecord(uint8_t* RecordBuffer, bool UnlockIt, bool RefreshFilter, bool SkipKeyChecks) {
  CheckNotReadOnly();
  for (;;) {
    try {
      if (GetIsRemote()) {
        return RemoteWrite(kRequestModifyRecord, RecordBuffer, [&](TRemoteCodec& codec) {
          codec.PackBool(UnlockIt);
          codec.PackBool(RefreshFilter);
          PackRemoteBlobBuffers(codec, RecordBuffer);
        });
      }
      InternalModifyRecord(RecordBuffer, UnlockIt, RefreshFilter, SkipKeyChecks);
      return;
    } catch (const EAbort&) {
      throw;  // a cancellation, not a failure of the write
    } catch (const std::exception& error) {
      uint8_t answer = kErrorAnswerRaise;
      DataEngine()->Error(kErrorTypeModify, GetDataSession(), FDataDirectory, this, GetRecordNo(FLastRecord->Data()),
                          RecordBuffer, error, answer);
      if (answer == kErrorAnswerAbort) throw EAbort();
      if (answer != kErrorAnswerRetry) throw;
    }
  }
}

void TDataCursor::InternalModifyRecord(uint8_t* RecordBuffer, bool UnlockIt, bool /*RefreshFilter*/,
                                       bool SkipKeyChecks) {
  EndDeferredKeys();
  const int32_t number = GetPhysicalRecordNumber();
  if (!FSuppressTriggers) {
    DataEngine()->Trigger(kTriggerBeforeUpdate, GetDataSession(), FDataDirectory, this, number, RecordBuffer,
                          FLastRecord->Data());
  }
  const bool pessimistic = GetDataSession()->GetLockProtocol() == lpPessimistic;
  const bool shared = !FExclusive && !FMarkedReadOnly;
  const int32_t physical_size = GetPhysicalRecordSize();
  std::vector<uint8_t>& previous_current = FWritePrevious;
  // Sized once: every row of a statement copies into the same bytes.
  if (previous_current.size() != static_cast<size_t>(FRecordSize))
    previous_current.resize(static_cast<size_t>(FRecordSize));
  std::memcpy(previous_current.data(), FCurrentRecord->Data(), previous_current.size());
  // A lock this write takes itself: always under the optimistic protocol,
  // and under the pessimistic one when the edit was not started with a
  // locking read.
  bool brief_lock = false;
  bool slot_taken = false;
  EnterWriteSection();
  try {
    if (number == 0 || (GetBOF() && GetEOF())) RaiseError(NUXTOR_NOCURRREC);
    // The stored record is read once: the cache record it comes from is
    // held on and written below, unless a lock taken in between (whose
    // change detection may drop the cache) asks for it to be got again.
    THeldRecord record(*this);
    if (!GetRecord(number, false, true, record.Slot(), 0) && !GetRecord(number, false, true, record.Slot(), 0)) {
      RaiseError(NUXTOR_HEADERCORRUPT);
    }
    // Held until it is written, without BLOB chains to post, the cache
    // record's own bytes are the stored record (nothing changes them
    // before); one let go for a brief lock, or shorter, is copied.
    std::span<const uint8_t> stored;
    const bool held_through = !(shared && !FDataTable->RecordIsLocked(number) && !FDataTable->TableIsLocked()) &&
                              !FDataTable->HasBlobs() && record->Size() >= FRecordSize;
    if (held_through) {
      stored = {record->Data(), static_cast<size_t>(FRecordSize)};
    } else {
      std::vector<uint8_t>& copy = FWriteStored;
      if (copy.size() != static_cast<size_t>(FRecordSize)) copy.resize(static_cast<size_t>(FRecordSize));
      const size_t size = static_cast<size_t>(std::min(record->Size(), FRecordSize));
      std::memcpy(copy.data(), record->Data(), size);
      if (size < copy.size()) std::memset(copy.data() + size, 0, copy.size() - size);
      stored = copy;
    }
    if (shared) {
      if (!FDataTable->RecordIsLocked(number)) {
        // The edit's snapshot must still be the stored record: another
        // user's change in between would be overwritten unseen.
        if (GetRecordStatus(stored.data()) == kRecordDeleted || HashesDiffer(FLastRecord->Data(), stored.data())) {
          RaiseError(NUXTOR_KEYORRECDELETED);
        }
        // Under the table lock a record lock is no lock at all: no call.
        if (!FDataTable->TableIsLocked()) {
          record.Release();
          FDataTable->LockRecord(number);
        }
        brief_lock = true;
      }
    }
    if (GetRecordStatus(stored.data()) == kRecordDeleted) RaiseError(NUXTOR_KEYORRECDELETED);

    // Every byte of the scratch record is the edited one's, then the header's.
    uint8_t* scratch = FScratchRecord->Data();
    std::memcpy(scratch, RecordBuffer, static_cast<size_t>(FRecordSize));
    PutRecordStatus(scratch, kRecordActive);
    // The copy of cached updates keeps the source record's number.
    PutRecordNo(scratch, FCacheCopy ? GetRecordNo(stored.data()) : 0);
    if (FHasValidityChecks) CheckRecordValidity(scratch);
    if (!FSuppressRecordIDs) PutRecordID(scratch, GetRecordID(stored.data()));
    if (!FCachedUpdates) {
      TMD5Digest hash{};
      CalcRecordHash(scratch, hash);
      PutRecordHash(scratch, hash);
    }
    // The unique indexes whose key the change leaves as it was, by position
    // (the first 64): found from the key fields' bytes, neither key built.
    const int32_t index_count = WriteIndexCount();
    uint64_t unique_keys_kept = 0;
    const std::span<const uint8_t> new_record(scratch, static_cast<size_t>(FRecordSize));
    if (!SkipKeyChecks) {
      for (int32_t position = 0; position < index_count; ++position) {
        TWriteIndex& index = WriteIndexKeys(position);
        if (!index.Keys.KeyUnique()) continue;
        if (IndexBit(position) != 0 && index.Keys.SameKeySource(stored, new_record)) {
          unique_keys_kept |= IndexBit(position);
          continue;
        }
        WriteIndex(position);
        index.Keys.GetKeyValues({stored.data(), stored.size()}, index.OldKey);
        index.Keys.GetKeyValues({scratch, static_cast<size_t>(FRecordSize)}, index.NewKey);
        if (index.Keys.CompareKeys(index.OldKey.data(), index.NewKey.data(), index.Keys.KeySize()) != 0 &&
            index.Tree->CheckForKeyViolation(index.NewKey.data())) {
          index.Tree->RaiseKeyViolationError();
        }
      }
    }

    slot_taken = true;
    bool index_changed = false;
    bool blob_written = false;
    {
      if (record.Slot() == nullptr && !GetRecord(number, false, true, record.Slot(), 0) &&
          !GetRecord(number, false, true, record.Slot(), 0)) {
        RaiseError(NUXTOR_HEADERCORRUPT);
      }
      SetRecordID(scratch, true);
      for (int32_t position = 0; position < index_count; ++position) {
        // A unique index the key check found unchanged is done with.
        if ((unique_keys_kept & IndexBit(position)) != 0) continue;
        TWriteIndex& index = WriteIndex(position);
        // The key check above built both keys of a unique index already,
        // from the same two records.
        if (SkipKeyChecks || !index.Keys.KeyUnique()) {
          if (IndexBit(position) != 0 && index.Keys.SameKeySource(stored, new_record)) continue;
          index.Keys.GetKeyValues({stored.data(), stored.size()}, index.OldKey);
          index.Keys.GetKeyValues({scratch, static_cast<size_t>(FRecordSize)}, index.NewKey);
        }
        if (index.Keys.CompareKeys(index.OldKey.data(), index.NewKey.data(), index.Keys.KeySize()) == 0) continue;
        index.Tree->UpdateIndexKey(index.OldKey.data(), index.NewKey.data(), number);
        index_changed = true;
      }
      if (ModifyTextIndexes(scratch, stored.data(), number)) index_changed = true;
      if (FDataTable->HasBlobs()) blob_written = PostBlobs(scratch, stored.data());
      std::memcpy(record->Data(), scratch, static_cast<size_t>(physical_size));
      if (FCachedUpdates) record->SetStatus(kRecordCachedUpdate);
      if (!FCacheCopy) record->SetNextFreeNumber(0);
      record->SetDirty();
      record.Release();
    }
    FlushBuffers(FlushEveryWrite(), false, true, index_changed, blob_written);
    if (FDataTable->HasBlobs()) FreeAllBlobs(false);
    slot_taken = false;

    std::memcpy(FCurrentRecord->Data(), scratch, static_cast<size_t>(FRecordSize));
    PutRecordNo(FCurrentRecord->Data(), number);
    if (shared && ((UnlockIt && pessimistic) || brief_lock) && FDataTable->RecordIsLocked(number)) {
      FDataTable->UnlockRecord(number);
    }
    brief_lock = false;
    // Without a range or filters there is nothing to bring up to date.
    if (FIndexTree != nullptr || FFiltersInEffect) RefreshAfterWrite(number, FCurrentRecord->Data());
    if (FIndexTree == nullptr && !FHasExpressionFields && !FCachedUpdates && !FCacheCopy &&
        !FDataTable->HasBlobs() && FRecordSize <= physical_size) {
      // In physical order the current record already reads as the stored
      // one would read back (its bytes, its number, nothing calculated):
      // the cursor stays on it without reading it again.
      FCurRecordNumber = number;
      FBOF = FEOF = false;
      FIndexReadAheadDirection = 0;
      VerifyCurrentRecord(0);
    } else {
      PositionOnRecord(number);
    }
  } catch (...) {
    if (slot_taken) UndoFailedWrite(previous_current);
    if (brief_lock) Quietly([&] { FDataTable->UnlockRecord(number); });
    Quietly([&] { LeaveWriteSection(); });
    throw;
  }
  LeaveWriteSection();
  if (!FSuppressTriggers) {
    DataEngine()->Trigger(kTriggerAfterUpdate, GetDataSession(), FDataDirectory, this, number, FScratchRecord->Data(),
                          FLastRecord->Data());
  }
  ClearRecord(FLastRecord->Data());
}

// ---- Delete -------------------------------------------------------------------------

void TDataCursor::DeleteRecord(uint8_t* RecordBuffer, bool RefreshFilter) {
  CheckNotReadOnly();
  for (;;) {
    try {
      if (GetIsRemote()) {
        return RemoteWrite(kRequestDeleteRecord, RecordBuffer,
                           [&](TRemoteCodec& codec) { codec.PackBool(RefreshFilter); });
      }
      InternalDeleteRecord(RecordBuffer, RefreshFilter);
      return;
    } catch (const EAbort&) {
      throw;  // a cancellation, not a failure of the write
    } catch (const std::exception& error) {
      const int32_t number = GetRecordNo(FLastRecord->Data());
      ClearRecord(FLastRecord->Data());
      uint8_t answer = kErrorAnswerRaise;
      DataEngine()->Error(kErrorTypeDelete, GetDataSession(), FDataDirectory, this, number, RecordBuffer, error,
                          answer);
      if (answer == kErrorAnswerAbort) throw EAbort();
      if (answer != kErrorAnswerRetry) throw;
    }
  }
}

void TDataCursor::InternalDeleteRecord(uint8_t* RecordBuffer, bool /*RefreshFilter*/) {
  EndDeferredKeys();
  const int32_t number = GetPhysicalRecordNumber();
  std::memcpy(FLastRecord->Data(), FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
  PutRecordNo(FLastRecord->Data(), number);
  if (!FSuppressTriggers) {
    DataEngine()->Trigger(kTriggerBeforeDelete, GetDataSession(), FDataDirectory, this, number,
                          FCurrentRecord->Data(), FLastRecord->Data());
  }
  const bool shared = !FExclusive && !FMarkedReadOnly;
  const std::vector<uint8_t> previous_current(FCurrentRecord->Data(), FCurrentRecord->Data() + FRecordSize);
  bool locked_here = false;
  bool slot_taken = false;
  EnterWriteSection();
  try {
    if (number == 0 || (GetBOF() && GetEOF())) {
      ClearRecord(RecordBuffer);
      RaiseError(NUXTOR_NOCURRREC);
    }
    if (shared && !FDataTable->RecordIsLocked(number)) {
      FDataTable->LockRecord(number);
      locked_here = true;
    }
    std::vector<uint8_t> stored(static_cast<size_t>(FRecordSize));
    ReadRecordInto(number, stored.data(), 0);
    if (GetRecordStatus(stored.data()) == kRecordDeleted ||
        (!FExclusive && HashesDiffer(RecordBuffer, stored.data()))) {
      RaiseError(NUXTOR_KEYORRECDELETED);
    }

    slot_taken = true;
    bool blob_written = false;
    {
      THeldRecord record(*this);
      if (!GetRecord(number, false, true, record.Slot(), 0) && !GetRecord(number, false, true, record.Slot(), 0)) {
        RaiseError(NUXTOR_HEADERCORRUPT);
      }
      for (int32_t position = 0; position < WriteIndexCount(); ++position) {
        TWriteIndex& index = WriteIndex(position);
        index.Keys.GetKeyValues({stored.data(), stored.size()}, index.OldKey);
        index.Tree->RemoveIndexKey(index.OldKey.data());
      }
      // The words go while the memo chains still hold their text.
      RemoveTextIndexes(stored.data());
      FDataTable->DataFile().DecRecordCount();
      if (FDataTable->HasBlobs()) {
        blob_written = EmptyBlobs(stored.data());
        std::memcpy(record->Data(), stored.data(), static_cast<size_t>(GetPhysicalRecordSize()));
        record->SetDirty();
      }
      SetNextFreeRecord(record.Slot(), number);
      std::memcpy(FCurrentRecord->Data(), record->Data(), static_cast<size_t>(GetPhysicalRecordSize()));
    }
    FlushBuffers(FlushEveryWrite(), false, true, true, blob_written);
    if (FDataTable->HasBlobs()) FreeAllBlobs(false);
    slot_taken = false;

    // The deleted record keeps its key fields: re-finding it lands on the
    // record that followed it.
    RefreshAfterWrite(number, nullptr);
    RepositionCurrentRecord();
    if (locked_here) FDataTable->UnlockRecord(number);
    locked_here = false;
  } catch (...) {
    if (slot_taken) UndoFailedWrite(previous_current);
    if (locked_here) Quietly([&] { FDataTable->UnlockRecord(number); });
    Quietly([&] { LeaveWriteSection(); });
    throw;
  }
  // An edit lock of the pessimistic protocol ends with the record.
  if (shared && FDataTable->RecordIsLocked(number)) FDataTable->UnlockRecord(number);
  LeaveWriteSection();
  ClearRecord(FScratchRecord->Data());
  PutRecordNo(FScratchRecord->Data(), number);
  if (!FSuppressTriggers) {
    DataEngine()->Trigger(kTriggerAfterDelete, GetDataSession(), FDataDirectory, this, number, FScratchRecord->Data(),
                          FLastRecord->Data());
  }
  ClearRecord(FLastRecord->Data());
}

// ---- Cancel -------------------------------------------------------------------------

void TDataCursor::CancelRecord() {
  if (GetIsRemote()) return RemoteExchange(kRequestCancelRecord, {}, {});
  const int32_t number = GetRecordNo(FLastRecord->Data());
  if (GetDataSession()->GetLockProtocol() == lpPessimistic && !FExclusive && !FMarkedReadOnly) {
    const int32_t locked = number != 0 ? number : GetPhysicalRecordNumber();
    if (locked != 0 && FDataTable->RecordIsLocked(locked)) FDataTable->UnlockRecord(locked);
  }
  ClearRecord(FLastRecord->Data());
}

}  // namespace nuxtor
