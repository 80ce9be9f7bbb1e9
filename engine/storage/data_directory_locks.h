// TDataDirectoryLocks: the lock file of one database directory and the
// byte-range locks taken in it; TDataTableLocks: one table's entry there.
//
// Lock file format (little-endian): a signed 32-bit update counter (raised
// at every rewrite, 2,147,483,647 wraps to 1), a signed 32-bit length L =
// 4 + the bytes of the name list, then the table names in ID order, each a
// length byte and its characters. A table's ID is its 1-based position;
// names are only appended, so IDs never change while the file exists. At
// most 4,096 names.
//
// Invariants:
//  1. FDataTableLocksList[i] has ID i + 1; its names mirror the file's
//     first entries as last read or written.
//  2. While FReadOnly is set (the lock file could not be created, opened
//     or written), every lock and unlock succeeds without touching the file
//     and the name list is never read or written: the database is read-only.
//  3. A table entry's FLockStates records which of its three locks this
//     process holds; a held state makes the lock call do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine_file.h"
#include "engine/storage/lock_layout.h"

namespace nuxtor {

class TDataDirectoryLocks;

enum TLockState : uint8_t { lsReadLocked = 1, lsWriteLocked = 2, lsTransLocked = 4 };

class TDataTableLocks {
 public:
  TDataTableLocks(TDataDirectoryLocks* owner, int32_t table_id, std::string table_name);

  // Read lock of the table (one random byte of its region). Nothing when
  // any of its locks is held. True when it took the lock; raises 10225.
  bool ReadLock();
  // Raises 10226 when the unlock is refused.
  void ReadUnlock();
  // Write lock of the table's region, first taking its transaction byte
  // when `take_trans_byte` and not yet held. True only when this call took
  // the transaction byte. Raises 10227 and gives back a transaction byte it
  // took when the region is refused.
  bool WriteLock(bool take_trans_byte);
  // Releases the region, and the transaction byte when asked. Raises 10228.
  void WriteUnlock(bool release_trans_byte);
  // The transaction byte and the write region together, each tried once,
  // never waiting: true when both are taken (give them back with
  // WriteUnlock(true)); false, holding nothing, when another user holds
  // either or this entry already holds a lock.
  bool TryWriteLockNow();
  // The table's transaction byte. True when it took it; raises 10229.
  bool TransLock();
  // Raises 10230.
  void TransUnlock();

  // Parses one name entry at `area` within `available` bytes; returns the
  // bytes used, 0 when the entry does not fit.
  static int32_t Read(const uint8_t* area, int32_t available, std::string& name);
  // Appends this entry to `area`.
  void Write(std::vector<uint8_t>& area) const;

  int32_t TableID() const { return FTableID; }
  const std::string& TableName() const { return FTableName; }
  uint8_t LockStates() const { return FLockStates; }
  bool HasState(TLockState state) const { return (FLockStates & state) != 0; }
  void SetState(TLockState state) { FLockStates = static_cast<uint8_t>(FLockStates | state); }
  void ClearState(TLockState state) { FLockStates = static_cast<uint8_t>(FLockStates & ~state); }
  uint16_t ReadLockSlot() const { return FReadLockSlot; }

 private:
  [[noreturn]] void RaiseTableError(uint16_t code) const;

  TDataDirectoryLocks* FDataDirectoryLocks;  // owner
  int32_t FTableID;                          // 1-based
  std::string FTableName;
  uint8_t FLockStates = 0;                   // TLockState bits held now
  uint16_t FReadLockSlot = 0;                // byte of the read lock held now
};

// The names of the tables of a database directory, in its listing order.
using TTableListing = std::function<std::vector<std::string>()>;

class TDataDirectoryLocks {
 public:
  // `directory` ends with a separator; `proper_name` names the database in
  // messages; `listing` gives the tables present when the lock file is
  // first created.
  TDataDirectoryLocks(std::string directory, bool in_memory, std::string proper_name, TTableListing listing);
  ~TDataDirectoryLocks();
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  // Creates the lock file when missing (never replacing one another process
  // created meanwhile), then opens it shared and reads the name list. A lock
  // file that cannot be created, opened or written switches locking off.
  // Raises 9480 when a new lock file would list more than 4,096 tables.
  void Open();

  // The lock-file locks (10221 .. 10224); a refused lock is retried 32,768
  // times, 3 ms apart, whatever the engine's table lock settings.
  void ReadLockFile();
  void ReadUnlockFile();
  void WriteLockFile();
  void WriteUnlockFile();

  // Re-reads the name list when the file's counter changed; entries known
  // stay. Raises 9217 (keeping the known list) for a damaged file.
  void ReadDataTables();
  // Rewrites the whole file with the next counter and flushes it.
  void WriteDataTables();
  // Replaces the list with the directory's tables, IDs 1 upwards; 9480
  // beyond 4,096.
  void PopulateDataTables();
  // Index of the entry named `table_name` (ignoring case), or -1.
  int32_t FindDataTable(const std::string& table_name) const;
  // The entry of `table_name`, appended to the file (under the lock-file
  // write lock) when no process has added it yet.
  TDataTableLocks* AddDataTable(const std::string& table_name);
  // Raises 9480 when 4,096 entries exist.
  void CheckTableLimit() const;

  // Random-byte lock in the region at `offset`: `slot` receives the byte
  // drawn (1 .. 65,534). Retries `retries` times, `wait_time` ms apart.
  bool ReadLock(uint16_t& slot, int64_t offset, uint16_t retries, uint16_t wait_time);
  bool ReadUnlock(uint16_t slot, int64_t offset);
  // Lock of `length` bytes at `offset`, retried as ReadLock.
  bool WriteLock(int64_t offset, int64_t length, uint16_t retries, uint16_t wait_time);
  bool WriteUnlock(int64_t offset, int64_t length);

  // Database transaction region (10229 / 10230); marks every entry
  // transaction-locked / clears it.
  void TransLockDataDirectory();
  void TransUnlockDataDirectory();
  // Commit-wide region (10229 / 10230); marks every entry write-locked /
  // clears it.
  void TransWriteLockDataDirectory();
  void TransWriteUnlockDataDirectory();

  std::string GetProperDataDirectoryName() const { return FProperName; }
  bool ReadOnly() const { return FReadOnly; }
  // Why Open switched locking off (the last failure, after its retries);
  // empty while locking is on.
  const std::string& ReadOnlyReason() const { return FReadOnlyReason; }
  int32_t UpdateCount() const { return FUpdateCount; }
  int32_t DataTableCount() const { return static_cast<int32_t>(FDataTableLocksList.size()); }
  TDataTableLocks* DataTable(int32_t index) const { return FDataTableLocksList[static_cast<size_t>(index)].get(); }
  const TLockLayout& Layout() const { return FLayout; }
  TEngineFile& LockFile() { return FLockFile; }
  std::string LockFileName() const;

 private:
  friend class TDataTableLocks;

  [[noreturn]] void RaiseDatabaseError(uint16_t code) const;
  // Raises `code` naming the lock file (read failures and damage).
  [[noreturn]] void RaiseLockFileError(uint16_t code) const;
  // Writes the counter after FUpdateCount and the whole list to `file`,
  // flushes it, and takes the new counter.
  void WriteNameList(TEngineFile& file);
  // Builds the lock file under a private name and moves it into place
  // without replacing one that appeared meanwhile.
  void CreateLockFile();
  // Deletes build files of the lock file left behind by a creator that
  // died (much older than `own_name`, the one being built now).
  void RemoveStaleBuildFiles(const std::string& own_name);

  std::string FDirectory;
  bool FInMemory;
  std::string FProperName;
  TTableListing FListing;
  TLockLayout FLayout;                // positions fixed at construction
  TEngineFile FLockFile;
  std::vector<uint8_t> FLockFileBuffer;  // work area for the name list
  int32_t FUpdateCount = 0;           // counter last read or written
  uint16_t FLockSlot = 0;             // byte of the lock-file read lock held
  std::vector<std::unique_ptr<TDataTableLocks>> FDataTableLocksList;  // ID order
  bool FReadOnly = false;             // locking switched off
  std::string FReadOnlyReason;        // why, for messages
};

}  // namespace nuxtor
