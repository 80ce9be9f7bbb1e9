// The record, table and semaphore locks of TDataTable, and its read and
// write locks in the database's lock file.
//
// Physical locks are exclusive byte ranges in the data file, which also
// exclude the other sessions of this process. The bitmaps keep what this
// database holds, so a second cursor of the same database is refused
// without trying the byte. Inside a transaction an unlock only moves the
// record (or the table) to the transaction's bookkeeping: the byte stays
// locked until commit or rollback, so other processes cannot touch what
// the transaction touched.
#include <chrono>
#include <thread>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

template <typename TryLock>
bool TDataTable::RetryLock(TryLock try_lock, bool read_locked, bool& changed) {
  const TDataSession& session = *GetDataSession();
  int32_t tries = 0;
  while (!try_lock()) {
    // The read lock is not held while waiting, so that the holder of the
    // lock we want can write and finish.
    if (read_locked) ReadUnlockTable();
    if (++tries > session.GetLockRetries()) return false;
    if (session.GetLockWait() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(session.GetLockWait()));
    if (read_locked && ReadLockTable()) changed = true;
  }
  return true;
}

void TDataTable::GrowRecordBitmaps(int32_t record_num) {
  if (record_num > FRecordLocks.BitCount()) FRecordLocks.SetBitCount(record_num);
  if (record_num > FTransactionRecordLocks.BitCount()) FTransactionRecordLocks.SetBitCount(record_num);
}

bool TDataTable::ReadLockTable() {
  if (FDataTableLocks == nullptr || FTableLock) return false;
  if (!FDataTableLocks->ReadLock()) return false;
  return PerformChangeDetection();
}

bool TDataTable::WriteLockTable() {
  if (FDataTableLocks == nullptr || FTableLock) return false;
  if (!FDataTableLocks->WriteLock(!FInTransaction)) return false;
  return PerformChangeDetection();
}

void TDataTable::ReadUnlockTable() {
  if (FDataTableLocks == nullptr || FTableLock || FReadLockHolds > 0) return;
  FDataTableLocks->ReadUnlock();
}

void TDataTable::WriteUnlockTable() {
  if (FDataTableLocks == nullptr || FTableLock) return;
  FDataTableLocks->WriteUnlock(!FInTransaction);
}

bool TDataTable::LockRecord(int32_t record_to_lock) {
  if (FTableLock || FTransactionTableLock) return false;
  if (record_to_lock <= 0 || CheckForRecordLock(record_to_lock)) RaiseError(NUXTOR_RECLOCKFAILED);
  bool changed = false;
  if (!CheckForTransactionRecordLock(record_to_lock) && !IsRemote()) {
    // A read lock the cursor already holds (strict change detection keeps
    // one for the whole operation) is given up while waiting too: the
    // holder of the record may be waiting for the write lock, which no
    // reader may hold, and both would wait for each other.
    const bool held = FDataTableLocks != nullptr && FDataTableLocks->HasState(lsReadLocked);
    const bool read_locked = !StrictChangeDetection() || held;
    if (read_locked && ReadLockTable()) changed = true;
    if (!RetryLock([&] { return FDataFile->LockRecord(record_to_lock); }, read_locked, changed)) {
      RaiseError(NUXTOR_RECLOCKFAILED);
    }
  }
  GrowRecordBitmaps(record_to_lock);
  FRecordLocks.SetBit(record_to_lock);
  FTransactionRecordLocks.ClearBit(record_to_lock);
  return changed;
}

void TDataTable::UnlockRecord(int32_t record_to_unlock) {
  if (FTableLock || FTransactionTableLock) return;
  if (record_to_unlock <= 0 ||
      (!CheckForRecordLock(record_to_unlock) && !CheckForTransactionRecordLock(record_to_unlock))) {
    RaiseError(NUXTOR_UNLOCKFAILED);
  }
  if (FInTransaction) {
    GrowRecordBitmaps(record_to_unlock);
    FTransactionRecordLocks.SetBit(record_to_unlock);
  } else {
    if (!IsRemote() && !FDataFile->UnlockRecord(record_to_unlock)) RaiseError(NUXTOR_UNLOCKFAILED);
    FTransactionRecordLocks.ClearBit(record_to_unlock);
  }
  FRecordLocks.ClearBit(record_to_unlock);
}

bool TDataTable::LockTable() {
  if (FTableLock || FRecordLocks.TotalBitsSet() > 0 || FTransactionRecordLocks.TotalBitsSet() > 0) {
    RaiseError(NUXTOR_LOCKED);
  }
  bool changed = false;
  if (!FTransactionTableLock && !IsRemote()) {
    if (!RetryLock([&] { return FDataFile->LockTable(); }, false, changed)) RaiseError(NUXTOR_LOCKED);
    // A read, write or transaction lock already held ran change detection
    // when it was taken.
    if (FDataTableLocks == nullptr || FDataTableLocks->LockStates() == 0) changed = PerformChangeDetection();
  }
  // A deferred unlock of this transaction becomes the current lock again,
  // as a record's does: the transaction's end must not release it.
  FTransactionTableLock = false;
  FTableLock = true;
  return changed;
}

bool TDataTable::TryLockTableAtOnce(bool& changed) {
  changed = false;
  if (IsRemote() || FDataTableLocks == nullptr || FTableLock || FTransactionTableLock ||
      FRecordLocks.TotalBitsSet() > 0 || FTransactionRecordLocks.TotalBitsSet() > 0) {
    return false;
  }
  if (!FDataFile->LockTable()) return false;
  try {
    if (FDataTableLocks->LockStates() == 0) changed = PerformChangeDetection();
  } catch (...) {
    FDataFile->UnlockTable();
    throw;
  }
  FTableLock = true;
  return true;
}

void TDataTable::UnlockTable() {
  if (!FTableLock && !FTransactionTableLock) RaiseError(NUXTOR_UNLOCKFAILED);
  if (FInTransaction) {
    FTransactionTableLock = true;
  } else {
    if (!IsRemote() && !FDataFile->UnlockTable()) RaiseError(NUXTOR_UNLOCKFAILED);
    FTransactionTableLock = false;
  }
  FTableLock = false;
}

void TDataTable::UnlockAll(bool transaction_locks) {
  const TDataBitmap& records = transaction_locks ? FTransactionRecordLocks : FRecordLocks;
  // Outside a transaction each record's byte goes: a run of consecutive
  // records (a transaction's appends) in one call. Anything the run's
  // call refuses goes record by record, with UnlockRecord's errors.
  const bool at_once = !FInTransaction && !IsRemote() && !FTableLock && !FTransactionTableLock;
  int32_t record = 0;
  bool more = records.NextBitSet(record);
  while (more) {
    const int32_t first = record;
    int32_t count = 1;
    while ((more = records.NextBitSet(record)) && at_once && record == first + count) ++count;
    if (count > 1 && FDataFile->UnlockRecords(first, count)) {
      for (int32_t r = first; r < first + count; ++r) {
        FTransactionRecordLocks.ClearBit(r);
        FRecordLocks.ClearBit(r);
      }
      continue;
    }
    for (int32_t r = first; r < first + count; ++r) UnlockRecord(r);
  }
  if (transaction_locks ? FTransactionTableLock : FTableLock) UnlockTable();
}

bool TDataTable::LockSemaphore(int32_t semaphore_to_lock) {
  if (semaphore_to_lock <= 0 || semaphore_to_lock > FSemaphoreLocks.BitCount()) return false;
  if (!IsRemote()) {
    bool changed = false;
    if (!RetryLock([&] { return FDataFile->LockSemaphore(semaphore_to_lock); }, false, changed)) return false;
  }
  FSemaphoreLocks.SetBit(semaphore_to_lock);
  return true;
}

bool TDataTable::UnlockSemaphore(int32_t semaphore_to_unlock) {
  if (semaphore_to_unlock <= 0 || semaphore_to_unlock > FSemaphoreLocks.BitCount()) return false;
  // The byte may belong to another session of this process, which shares
  // the file's locks: only what this table holds is given back.
  if (!FSemaphoreLocks.BitSet(semaphore_to_unlock)) return false;
  if (!IsRemote() && !FDataFile->UnlockSemaphore(semaphore_to_unlock)) return false;
  FSemaphoreLocks.ClearBit(semaphore_to_unlock);
  return true;
}

void TDataTable::UnlockAllSemaphores() {
  int32_t semaphore = 0;
  while (FSemaphoreLocks.NextBitSet(semaphore)) UnlockSemaphore(semaphore);
}

}  // namespace nuxtor
