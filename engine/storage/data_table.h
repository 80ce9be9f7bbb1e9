// TDataTable: the one shared open table per physical table and database,
// through which every cursor of that database reaches the table. It owns
// the table's data, index and BLOB files, opens, creates, renames and
// deletes them together, detects changes made by other processes (and
// other sessions) through the data header's update stamp, writes or drops
// buffered changes, carries the password of an encrypted table, and holds
// the record, table and semaphore locks that this database took on it.
//
// States:
//   closed (files closed, FIsOpen clear)
//     -> open: OpenTable / CreateTable (FIsOpen set; use count >= 1, or 0
//        for a system open)
//     -> kept open with use count 0: the database keeps tables open, or a
//        transaction holds the table (files stay open)
//     -> closed: the last CloseTable outside a transaction; every lock and
//        semaphore is released on the way.
//
// Invariants:
//  1. A record's bit is never set in both FRecordLocks and
//     FTransactionRecordLocks.
//  2. FDataTableLocks is present exactly while the table is open, local,
//     not exclusive and not marked read-only; every physical lock of this
//     object is taken only then (cursors of other tables skip locking).
//  3. Only the data header's stamp is compared for change detection: a
//     flush that writes the index or BLOB header without the data header
//     rewrites the data header too, so a change to any file shows there.
//  4. An existing index file is never replaced by an empty one: it is
//     recreated only when no other user holds the table, the database is
//     not read-only, and when it is missing, or unreadable and moved to
//     its backup name first.
//  5. A failed open closes what it opened; a failed create deletes what it
//     created.
//  6. A flush of a table on disk (not temporary) writes its three files
//     under the table's journal (table_journal.h), all or nothing: a
//     failure puts the files back as they were and leaves the changes in
//     the caches, queued for the next flush. Only when putting them back
//     fails too is FJournalPending set: then the journal on disk is
//     complete, and the next change detection, header read or flush undoes
//     it before anything else (raising while it cannot). A table's part in
//     a commit of several tables that could not finish in place sets it
//     too: then its commit journal is finished first.
//  7. The open of a table and every change detection that finds a new
//     stamp undo a flush that a killed writer left half done, before
//     anything else of the files is read.
//  8. Changed blocks of a table with a journal, or of one in a transaction,
//     reach the disk only through FlushBuffers: a full cache grows rather
//     than write them alone, so a killed writer or a rollback never leaves
//     some of an operation's blocks written and the rest not. An unseen
//     table (a work table put in place only once complete) may write them
//     alone: what a killed run leaves is never put in place.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_bitmap.h"
#include "engine/storage/data_directory_locks.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_password.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/index_file.h"
#include "engine/storage/table_file_owner.h"
#include "engine/storage/table_journal.h"

namespace nuxtor {

class TDataDirectory;
class TDataSession;
class TReplyReader;
class TSyncSet;
struct TCommitTablePart;

// Everything a new table is made of.
struct TTableCreateParams {
  int32_t NewLocaleID = 0;
  uint16_t NewUserMajorVersion = 0;
  uint16_t NewUserMinorVersion = 0;
  bool NewEncrypted = false;
  std::string NewPassword;
  std::string NewDescription;
  int32_t NewIndexPageSize = 4096;
  int32_t NewBlobBlockSize = 512;
  int32_t NewLastAutoIncID = 0;  // -1 is taken as 0
  std::vector<TFieldDefinition> FieldDefinitions;
  // Slot 0 the primary index, 1 .. NumberOfIndexes the secondary ones,
  // slot 31 the full-text index.
  int32_t NumberOfIndexes = 0;
  std::array<TIndexDefinition, kIndexSlotCount> IndexDefinitions{};
};

// Record bitmaps start with this many bits and grow to the record locked.
inline constexpr int32_t kInitialRecordLockBits = 8192;

class TDataTable : public TTableFileOwner {
 public:
  // Closed; the password is bound to the database's session.
  TDataTable(TDataDirectory* owner, std::string_view table_name);
  // Closes the table (dropping a temporary one's buffers). A final write
  // that fails here is lost; close the table first to see the error.
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // Does nothing: the table outlives the cursors that reset.
  void Reset() {}

  // ---- Lifetime and files.
  // Names the three files after the table (temporary extensions when
  // temporary) and passes the open flags on.
  void AssignTableParams(bool use_temporary_flag, bool is_result_set);
  // Raises the use count (unless a system open) and opens the files when
  // closed: 11010 when the data file is missing, 11013 when another user
  // holds it exclusively, 10498 without the password of an encrypted table,
  // the header errors of the files. A missing or unreadable (9217) index
  // file is recreated empty (FMissingIndex) when nobody else holds the
  // table, an unreadable one kept under the index backup name (9217 when
  // that name is taken); any other failure of the index file is passed on.
  void OpenTable(bool system_open, bool do_header_checks);
  // Lowers the use count (unless a system close); at the last close outside
  // a transaction writes an exclusive table (drops a temporary one's
  // buffers when free_if_temporary), releases every lock and closes the
  // files unless the database keeps tables open.
  void CloseTable(bool free_if_temporary, bool system_open);
  // Creates the three files, open and exclusive, use count raised. A failed
  // create closes and deletes the files it made.
  void CreateTable(const TTableCreateParams& params, bool use_temporary_flag, bool is_result_set);
  // REQUIRES: closed. Deletes the files (the BLOB file when present).
  void DeleteTable();
  // REQUIRES: closed. Gives each existing file the new name in the new
  // database (backup extensions replacing an existing backup when asked).
  void RenameTable(TDataDirectory* new_data_directory, std::string_view new_table_name, bool backup_extensions);
  // Empties the table: headers cleared, buffers dropped.
  void EmptyTable();
  void EmptyIndex();
  // Copies the index file to the temporary database as a backup before an
  // index rebuild.
  void InternalBackupIndex(TDataDirectory* temp_data_directory);
  // Restores the index file from that backup (unless remove_only) and
  // removes or moves the backup.
  void InternalRestoreIndex(TDataDirectory* temp_data_directory, bool remove_only, bool remove_backup);
  // REQUIRES: closed. The three files renamed in their directory to the
  // backup extensions (an older backup of those names deleted first).
  void InternalBackupTable() { RenameTable(FDataDirectory, FTableName, true); }
  // REQUIRES: closed. The files moved into `actual_data_directory` under
  // `actual_table_name`, with the normal extensions.
  void InternalRestoreTable(TDataDirectory* actual_data_directory, std::string_view actual_table_name) {
    RenameTable(actual_data_directory, actual_table_name, false);
  }

  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
  }
  void IncClientUseCount() { ++FClientUseCount; }
  void DecClientUseCount() {
    if (FClientUseCount > 0) --FClientUseCount;
  }
  uint16_t GetUseCount() const { return FUseCount; }
  uint16_t GetClientUseCount() const { return FClientUseCount; }

  // ---- A remote table holds no file: its structure and counters come in
  // the server's replies (remote_table_info.cpp).
  // The table information of a cursor's first open: read-only and marked
  // read-only flags, data header, password, field definitions, index
  // header, index definitions 0 .. count and 31, BLOB header. Structures
  // no table can have raise 8961; short replies 15002.
  void UnpackStaticTableInfo(TReplyReader& reader);
  // Physical records used, last auto-increment value, last update time and
  // total record count.
  void UnpackVariableTableInfo(TReplyReader& reader);

  // ---- Headers and buffers.
  void ReadHeaders();
  // The strict header checks of the data, index (unless missing) and BLOB
  // files.
  void CheckHeaders();
  void ClearHeaders();
  void ClearIndexHeader();
  // Replaces the data header's fields; an encrypted table gets the digest
  // of `new_password` (10498 when the session does not know it).
  void UpdateDataHeader(int32_t new_locale_id, uint16_t new_user_major_version, uint16_t new_user_minor_version,
                        bool new_encrypted, std::string_view new_password, const std::string& new_description,
                        int32_t new_index_page_size, int32_t new_blob_block_size, int32_t new_last_auto_inc_id);
  TDataHeader GetDataHeader() const { return FDataFile->GetHeader(); }
  TIndexHeader GetIndexHeader() const { return FIndexFile->GetHeader(); }
  // An empty header without BLOB fields.
  TBlobHeader GetBlobHeader() const;
  // Advances the asked headers' stamps in memory and marks them dirty.
  void UpdateHeaderStamps(bool update_data_header, bool update_index_header, bool update_blob_header);
  // The rules every write of records, pages or blocks starts with (the
  // cursor's appends, changes and deletes, and every tool that writes):
  //  - 11013 when the table is read-only: a read-only database (its lock
  //    file cannot be written, so no lock would hold; the error's message
  //    says why) or a read-only file;
  //  - 10227 when a shared local table is not held by this database's
  //    write lock, table lock, or (inside a transaction) transaction lock:
  //    nothing is written without its locks;
  //  - 8961 when the data file is shorter than its header's counters say.
  // REQUIRES: open; the write lock (when shared) was taken first, so that
  // its change detection has read the current header.
  void CheckWritable();
  // Writes dirty buffers, headers and definitions of the open files (only
  // the stamps in a transaction). A read-only table has nothing to write:
  // changes found in its cache anyway are dropped (headers re-read) and
  // 11013 is raised, never reported as written.
  void FlushBuffers(bool adjust_buffers, bool force_data_header, bool force_index_header, bool force_blob_header,
                    bool force_os_flush);
  // Drops the buffers of the open files unwritten, optionally re-reading
  // headers and index definitions.
  void FreeBuffers(bool adjust_buffers, bool read_headers, bool read_indexes);
  // Makes the operating system write the open files (unless read-only or
  // the session already flushes after every write).
  void FlushOSBuffers();
  // Re-reads the data header; when its stamp changed, drops every cached
  // buffer of the three files and re-reads their headers. True when changed.
  bool PerformChangeDetection();
  int32_t GetLastDataUpdateStamp() const { return FDataFile->GetLastUpdateStamp(); }
  int32_t GetLastIndexUpdateStamp() const { return FIndexFile->GetLastUpdateStamp(); }
  int32_t GetLastBlobUpdateStamp() const { return HasBlobs() ? FBlobFile->GetLastUpdateStamp() : 0; }

  // ---- Passwords and encryption.
  // The verified password's text; empty when none.
  std::string GetPassword() const { return FDataPassword->GetPassword(); }
  // The session password of that text becomes the table's; the answer is
  // the digest to store in the header. 10498 when the session does not
  // know the text and the password callback gives up.
  TMD5Digest GetDigestForPassword(std::string_view value);

  // ---- Records, pages and blocks (through the files' caches). A get
  // answers false, delivering nothing, when the lazy read lock found the
  // table changed.
  bool GetRecord(TDataCursor* cursor, int32_t record_num, TRecord*& record, bool read_ahead, int32_t direction);
  void PutRecord(TRecord* record) { FDataFile->PutBuffer(record); }
  bool GetPage(TDataCursor* cursor, int32_t definition_pos, TPage*& page, int32_t page_num);
  void PutPage(TPage* page) { FIndexFile->PutBuffer(page); }
  bool GetBlock(TDataCursor* cursor, TBlock*& block, int32_t block_num);
  void PutBlock(TBlock* block) { FBlobFile->PutBuffer(block); }
  // Free-standing buffers outside the caches, sized for this table: a
  // record, and a page initialised for the index at `index_pos`.
  std::unique_ptr<TRecord> CreateRecord() const { return std::make_unique<TRecord>(FDataFile.get()); }
  std::unique_ptr<TPage> CreatePage(int32_t index_pos) const;

  // ---- Pass-through accessors of the files.
  int32_t GetRecordCount() const { return FDataFile->GetRecordCount(); }
  int32_t GetFieldCount() const { return FDataFile->GetFieldCount(); }
  int32_t GetBlobFieldCount() const { return FDataFile->GetBlobFieldCount(); }
  int32_t GetIndexCount() const { return FIndexFile->GetIndexCount(); }
  int32_t GetLocaleID() const { return FDataFile->GetLocaleID(); }
  bool GetEncrypted() const { return FDataFile->GetEncrypted(); }
  const std::string& GetDescription() const { return FDataFile->GetDescription(); }
  int32_t GetPhysicalRecordsUsed() const { return FDataFile->GetIOBlocksUsed(); }
  int64_t GetDataFileSize() const { return FDataFile->GetFileSize(); }
  int64_t GetIndexFileSize() const { return FIndexFile->GetFileSize(); }
  int64_t GetBlobFileSize() const { return HasBlobs() ? FBlobFile->GetFileSize() : 0; }
  TDataFile& DataFile() { return *FDataFile; }
  TIndexFile& IndexFile() { return *FIndexFile; }
  TBlobFile& BlobFile() { return *FBlobFile; }

  // ---- Transactions (data_transaction.cpp); the database runs them.
  // Nothing for a read-only table or one already in the transaction. An
  // exclusive table writes its buffers first; a shared one takes its own
  // transaction lock (restricted) or relies on the database's (then marks
  // its entry), and looks for changes by others.
  void StartTransaction();
  // Writes what the transaction changed, under the table's write lock
  // (restricted) or the database's commit-wide lock the caller holds.
  // With `release_locks` the table leaves the transaction and gives back
  // the deferred record and table locks and its transaction lock. A failed
  // write keeps the table in the transaction with its transaction lock.
  void CommitTransaction(bool force_flush, bool release_locks);
  // Drops every cached change, re-reads the headers from disk and releases
  // the deferred locks and the transaction lock, also when the re-read
  // fails (whose error is passed on).
  void RollbackTransaction();

  // ---- One table's part in a commit of several tables (CommitTables,
  // commit_journal.h). REQUIRES: in the transaction, its write lock held.
  // Each leaves the table in the transaction.
  // Something of the transaction to write, through the table's journal.
  bool HasJournaledCommitWrite() const;
  // Plans the write and makes it into `part` instead of the files (the
  // new contents, see TBufferedFile::SetCapture), writes the table journal
  // naming the commit journal `commit_name`, then the new stamp alone over
  // the data header in place; nothing synced. A failure is undone by
  // CancelCommitWrite.
  void CaptureCommitWrite(const std::string& commit_name, TCommitTablePart& part);
  // Writes `part` in place; the files' syncs, when due, are added to
  // `syncs`.
  void WriteCommitInPlace(const TCommitTablePart& part, bool sync, TSyncSet& syncs);
  // The commit is done: drops the journal, unsynced, when `finished` (a
  // failure is ignored: its commit journal is void or gone); else the
  // commit journal is still to be finished, at the table's next use.
  void EndCommitWrite(bool finished);
  // After a commit failed before its commit point: queues the changes
  // again and drops the journal (flushed when `sync`).
  void CancelCommitWrite(bool sync);
  const std::string& JournalFileName() const { return FJournal->FileName(); }

  // ---- Record, table and semaphore locks (only for shared tables).
  // Locks record n for this database, retrying a refused lock the
  // session's lock retries with its lock wait between tries. Without
  // strict change detection the table read lock is taken first and stays
  // taken (the caller releases it at the end of its operation). Nothing
  // while the table is locked. 10258 for record 0, a record already locked
  // here, or when the retries are used up. True when the table changed.
  bool LockRecord(int32_t record_to_lock);
  // Nothing while the table is locked. In a transaction the physical lock
  // stays until commit or rollback. 10242 for a record not locked here or
  // a refused unlock.
  void UnlockRecord(int32_t record_to_unlock);
  // 10241 when already locked, when records are locked here, or when the
  // retries are used up. True when the table changed.
  bool LockTable();
  // The table lock in one try, no retries: false, taking nothing, when
  // remote or without a lock entry, when this database already holds the
  // table or a record lock on it (current or deferred), or when another
  // holder refuses it. `changed` as LockTable answers.
  bool TryLockTableAtOnce(bool& changed);
  // 10242 when not locked or refused; deferred inside a transaction.
  void UnlockTable();
  // Unlocks every record (ascending) and the table: the transaction's
  // deferred ones with `transaction_locks`, else the current ones.
  void UnlockAll(bool transaction_locks);
  // False for a number outside 1 .. the engine's semaphore range, or when
  // the retries are used up.
  bool LockSemaphore(int32_t semaphore_to_lock);
  bool UnlockSemaphore(int32_t semaphore_to_unlock);
  void UnlockAllSemaphores();
  // The table's read / write lock in the lock file; true when newly taking
  // it found the table changed. Nothing without a lock entry or while the
  // table is locked.
  bool ReadLockTable();
  bool WriteLockTable();
  // Nothing while a hold (HoldReadLock) is on the read lock.
  void ReadUnlockTable();
  void WriteUnlockTable();
  // A statement holding the read lock for its whole run (one hold per
  // cursor of it): the cursors of a table share its lock, so that no
  // other cursor's read, nor a wait for a record, may give it up meanwhile.
  void HoldReadLock(bool hold) { FReadLockHolds = hold ? FReadLockHolds + 1 : std::max(FReadLockHolds - 1, 0); }
  bool CheckForRecordLock(int32_t record_num) const { return FRecordLocks.BitSet(record_num); }
  bool CheckForTransactionRecordLock(int32_t record_num) const { return FTransactionRecordLocks.BitSet(record_num); }
  bool RecordIsLocked(int32_t record_num) const { return record_num != 0 && CheckForRecordLock(record_num); }
  bool TableIsLocked() const { return FTableLock; }
  bool SemaphoreIsLocked(int32_t semaphore) const { return FSemaphoreLocks.BitSet(semaphore); }

  // ---- State.
  const std::string& GetTableName() const { return FTableName; }
  void SetTableName(std::string_view value) { FTableName = std::string(value); }
  void SetErrorTableName(std::string_view value) { FErrorTableName = std::string(value); }
  TDataDirectory* GetDataDirectory() const { return FDataDirectory; }
  TDataSession* GetDataSession() const;
  bool GetIsOpen() const { return FIsOpen; }
  bool GetExclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool GetMarkedReadOnly() const { return FMarkedReadOnly; }
  bool GetTemporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  // A table no other cursor or process opens (a work table built under a
  // temporary name and put in place only once complete): a full cache may
  // write its changes out, since a failed run never puts the table in place.
  void SetUnseen(bool value) { FUnseen = value; }
  bool GetMissingIndex() const { return FMissingIndex; }
  bool GetInTransaction() const { return FInTransaction; }
  // Set by the database's transaction while the table takes part in it.
  void SetInTransaction(bool value) { FInTransaction = value; }
  TDataTableLocks* GetDataTableLocks() const { return FDataTableLocks; }
  bool HasBlobs() const { return FDataFile->GetBlobFieldCount() > 0; }

  // ---- What the files ask of their table.
  std::string GetProperTableName() const override;
  std::string GetProperDataDirectoryName() const override;
  bool IsEncrypted() const override { return FDataFile->GetEncrypted(); }
  void Encrypt(uint8_t* buffer, int32_t size) override;
  void Decrypt(uint8_t* buffer, int32_t size) override;
  // The first session password matching the stored digest becomes the
  // table's; else the password callback is asked; 10498 when it gives up.
  void VerifyDigest(const TMD5Digest& digest) override;
  bool GetWrittenTo() const override { return FWrittenTo; }
  void SetWrittenTo() override { FWrittenTo = true; }
  bool InTransaction() const override { return FInTransaction; }
  bool IsTemporary() const override { return FTemporary && FExclusive; }
  bool ForceBufferFlush() const override;
  bool StrictChangeDetection() const override;
  // Only a table without journal, or an unseen one, outside a transaction
  // (invariant 8).
  bool MaySpillChanges() const override;
  // Takes the cursor's lazy read lock (false when that found the table
  // changed). REQUIRES without a cursor: the caller already holds the
  // table's read or write lock (or the table lock, or the table alone), as
  // the free-page, free-block and BLOB-chain walks do inside their
  // operations; nothing is taken then and the answer is true.
  bool LazyReadLock(TDataCursor* cursor) override;
  int32_t ReadAheadCount(TDataCursor* cursor, TTableFileKind kind, int32_t direction) override;

 private:
  bool IsRemote() const;
  // Dirty buffers queued, or a header or definitions changed and not
  // written, in any open file.
  bool HasUnwrittenChanges() const;
  // The table's flushes go through its journal: it lives on disk and
  // outlives this open (not temporary, not in memory).
  bool UsesJournal() const;
  // The write of FlushBuffers (invariant 6). REQUIRES: the data file open.
  void WriteChanges(bool force_index_header, bool force_blob_header, bool os_flush);
  // Its two halves: the journal planned and written (naming a commit
  // journal unless `commit_name` is empty), the files' writes limited to
  // its regions; then the files written in place, the journal kept.
  void WriteJournal(bool force_index_header, bool force_blob_header, const std::string& commit_name, bool os_flush);
  // With `deferred`, the syncs os_flush asks for are added there instead.
  void WriteInPlace(bool force_index_header, bool force_blob_header, bool os_flush, bool capture = false);
  // Names to the journal what the flush will write.
  void PlanJournal(bool force_index_header, bool force_blob_header);
  // Sets (or, with false, clears) the open files' write regions to the
  // journal's.
  void SetWriteRegions(bool set);
  // After a failed journaled flush: the files put back, the changes queued
  // again (their definitions dirty as before when `fields_dirty` /
  // `indexes_dirty`).
  // False when putting the files back failed (FJournalPending set).
  bool UndoFlush(bool fields_dirty, bool indexes_dirty, bool os_flush);
  // Undoes the flush a complete journal belongs to when the data header
  // carries that flush's stamp, and drops the journal (invariants 6, 7).
  // True when it undid one. Raises 11013 when a read-only table would need
  // it.
  bool RecoverJournal();
  // Opens the index file; a missing or unreadable one is recreated empty
  // when nobody else holds the table (invariant 4).
  void OpenIndexFile();
  // Recreates the index file while holding the data file alone, first
  // moving the old one to its backup name when `keep_old`.
  void RecreateIndexFile(bool keep_old);
  // Closes whatever is open, writing nothing (the clean-up of a failed
  // open or create).
  void CloseFiles();
  // At the last close: closes the journal and removes it when void, under
  // the removal's rule (table_journal.h); leaves it when the locks are
  // taken elsewhere or the removal fails.
  void RemoveVoidJournal();
  // Releases every lock and semaphore still held (the last close).
  void ReleaseLocks();
  // Calls `try_lock` until it succeeds, the session's retries passed.
  // `read_locked` re-takes the read lock between tries for change
  // detection, which may set `changed`.
  template <typename TryLock>
  bool RetryLock(TryLock try_lock, bool read_locked, bool& changed);
  [[noreturn]] void RaiseError(uint16_t code) const;
  void GrowRecordBitmaps(int32_t record_num);

  TDataDirectory* FDataDirectory;  // owner
  uint16_t FUseCount = 0;          // non-system opens
  uint16_t FClientUseCount = 0;    // opens counted for clients
  std::string FTableName;          // as registered
  std::string FErrorTableName;     // shown in errors when set
  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  bool FUnseen = false;
  int32_t FReadLockHolds = 0;  // see HoldReadLock
  TDataTableLocks* FDataTableLocks = nullptr;  // entry in the database's lock file; see invariant 2
  TDataBitmap FRecordLocks;             // records locked through this database
  TDataBitmap FTransactionRecordLocks;  // unlocked in the transaction, still held
  bool FTableLock = false;
  bool FTransactionTableLock = false;  // unlocked in the transaction, still held
  TDataBitmap FSemaphoreLocks;
  std::unique_ptr<TDataFile> FDataFile;
  std::unique_ptr<TIndexFile> FIndexFile;
  std::unique_ptr<TBlobFile> FBlobFile;
  std::unique_ptr<TTableJournal> FJournal;  // of the three files above
  std::vector<TFileRegion> FPlanRegions;     // PlanJournal's work list, kept between flushes
  bool FJournalPending = false;             // see invariant 6
  bool FFlushFieldsDirty = false;           // of the flush in progress, for its undo
  bool FFlushIndexesDirty = false;
  bool FMissingIndex = false;  // the index file was recreated empty at open
  bool FInTransaction = false;
  bool FWrittenTo = false;
  std::unique_ptr<TDataPassword> FDataPassword;  // the verified password (cipher state borrowed)
};

}  // namespace nuxtor
