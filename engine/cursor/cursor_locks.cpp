// TDataCursor: the cursor's face of the open table's locks, bookmarks,
// flushing and freeing the table's buffers, and sizes.
//
// A lock that reveals changes made by others re-synchronises the cursor:
// new stamps, and the position re-verified on its current record. Locks do
// nothing for an exclusive or marked-read-only cursor (nobody else can
// change such a table).
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/blob_header.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_page.h"

namespace nuxtor {

namespace {

// Each code tells the server which request follows. Both ends have to agree on the number and on
// the order in which the values are packed and unpacked, so neither can be changed on this side
// alone.
constexpr uint16_t kRequestSetToCursor = 220;
constexpr uint16_t kRequestFlushBuffers = 310;
constexpr uint16_t kRequestFlushOSBuffers = 320;
constexpr uint16_t kRequestSetToBookmark = 340;
constexpr uint16_t kRequestLockTable = 390;
constexpr uint16_t kRequestUnlockTable = 400;
constexpr uint16_t kRequestUnlockRecord = 410;
constexpr uint16_t kRequestLockSemaphore = 420;
constexpr uint16_t kRequestUnlockSemaphore = 430;
constexpr uint16_t kRequestTableSize = 451;

}  // namespace

// ---- Locks ----------------------------------------------------------------------

bool TDataCursor::RecordIsLocked() const {
  // FIsOpen is tested first, so a closed cursor answers false without touching its table. The
  // answer concerns the current record only.
  return FIsOpen && FDataTable->RecordIsLocked(GetPhysicalRecordNumber());
}

bool TDataCursor::TableIsLocked() const { return FIsOpen && FDataTable->TableIsLocked(); }

// Record number 0 stands for the current record. The lock is taken first and the cursor brought up
// to date after it, so the caller goes on to edit the record as it is under the lock.
void TDataCursor::LockRecord(int32_t RecordNumber) {
  if (FExclusive || FMarkedReadOnly) return;
  if (GetIsRemote()) {
    // The server locks the current record while reading it as it is now.
    if (RecordNumber != 0 && RecordNumber != GetPhysicalRecordNumber())
      DataEngine()->RaiseUnsupported("locking a remote record other than the current one");
    RemoteGetCurrentRecord(nullptr, true);
    return;
  }
  const int32_t number = RecordNumber == 0 ? GetPhysicalRecordNumber() : RecordNumber;
  // The record lock takes the table's read lock for its change detection.
  // Called on its own (not inside a read of this cursor), the read lock is
  // given back here: held on, it would keep every writer of the table out.
  const TDataTableLocks* locks = FDataTable->GetDataTableLocks();
  // A table without a lock object counts as not read-locked, so the section below is then set up
  // as well.
  const bool read_locked = locks != nullptr && locks->HasState(lsReadLocked);
  // Stays empty when an outer read already holds the lock, which must then survive this call.
  // Otherwise its destructor runs when the method is left, after the refresh and also after the
  // handler below has dropped the record lock.
  std::optional<TCursorReadSection> release;
  // The section is told to leave change detection out, because it is done further down, once the
  // record lock is held.
  if (!read_locked) release.emplace(*this, false);
  const bool changed = FDataTable->LockRecord(number);
  try {
    // When the lock itself reports a change, the detection call is skipped; either way there is at
    // most one refresh.
    if (changed || PerformChangeDetection()) ForceRefresh();
  } catch (...) {
    // A lock whose caller sees only the error would outlive it.
    FDataTable->UnlockRecord(number);
    throw;
  }
}

// A remote cursor may name any record here, unlike in LockRecord. The number is worked out on this
// side, so the server gets the actual record and not the 0 that stands for the current one.
void TDataCursor::UnlockRecord(int32_t RecordNumber) {
  if (FExclusive || FMarkedReadOnly) return;
  if (GetIsRemote()) {
    const int32_t number = RecordNumber == 0 ? GetPhysicalRecordNumber() : RecordNumber;
    return RemoteExchange(kRequestUnlockRecord, [&](TRemoteCodec& codec) {
      PackPosition(codec);
      codec.PackI32(number);
    }, {});
  }
  FDataTable->UnlockRecord(RecordNumber == 0 ? GetPhysicalRecordNumber() : RecordNumber);
}

void TDataCursor::LockTable() {
  if (FExclusive || FMarkedReadOnly) return;
  if (GetIsRemote()) return RemotePositioning(kRequestLockTable);
  // The lock has to come first: a change found before it could be followed by another one. A true
  // result from LockTable already means a refresh, and detection is then not asked.
  if (FDataTable->LockTable() || PerformChangeDetection()) ForceRefresh();
}

// True means that a lock was taken and has to be given back with UnlockTable. False does not prove
// that someone else holds the table: closed, exclusive, marked-read-only and remote cursors get it
// without an attempt, although LockTable quietly accepts an exclusive one.
bool TDataCursor::TryLockTableAtOnce() {
  if (!FIsOpen || FExclusive || FMarkedReadOnly || GetIsRemote()) return false;
  bool changed = false;
  if (!FDataTable->TryLockTableAtOnce(changed)) return false;
  if (changed || PerformChangeDetection()) ForceRefresh();
  return true;
}

void TDataCursor::UnlockTable() {
  if (FExclusive || FMarkedReadOnly) return;
  if (GetIsRemote()) return RemoteExchange(kRequestUnlockTable, {}, {});
  FDataTable->UnlockTable();
}

// Works on the local table directly and has no remote branch, unlike LockTable.
void TDataCursor::WriteLockTable() {
  if (FExclusive || FMarkedReadOnly) return;
  if (FDataTable->WriteLockTable() || PerformChangeDetection()) ForceRefresh();
}

void TDataCursor::WriteUnlockTable() {
  if (FExclusive || FMarkedReadOnly) return;
  FDataTable->WriteUnlockTable();
}

void TDataCursor::ReadLockTable() {
  // A callback's answers may change while the table does not: its filters
  // are judged again at every lock.
  const bool callbacks = HasCallbackFilters();
  if (FExclusive || FMarkedReadOnly) {
    if (callbacks) ForceRefresh();
    return;
  }
  // The order matters: with callbacks tested first, the short-circuit would skip ReadLockTable and
  // the caller would read without a lock.
  if (FDataTable->ReadLockTable() || PerformChangeDetection() || callbacks) ForceRefresh();
}

// Takes the lock but refreshes nothing. The table's answer goes back to the caller, who has to
// react to true; ReadLockTable is the variant that does this itself.
bool TDataCursor::InternalReadLockTable() {
  if (FExclusive || FMarkedReadOnly) return false;
  return FDataTable->ReadLockTable();
}

// There is no test for an exclusive or marked-read-only cursor here, so semaphores reach the table
// even where the other locks do nothing.
bool TDataCursor::LockSemaphore(int32_t Semaphore) {
  if (GetIsRemote()) return RemoteSemaphore(kRequestLockSemaphore, Semaphore);
  return FDataTable->LockSemaphore(Semaphore);
}

bool TDataCursor::UnlockSemaphore(int32_t Semaphore) {
  if (GetIsRemote()) return RemoteSemaphore(kRequestUnlockSemaphore, Semaphore);
  return FDataTable->UnlockSemaphore(Semaphore);
}

// ---- Bookmarks ------------------------------------------------------------------

void TDataCursor::GetBookmark(uint8_t* Bookmark) const {
  if (GetIsRemote()) {
    // The stored bookmark may be shorter than the caller's buffer; clearing first leaves zeros
    // behind it instead of leftover bytes.
    ClearBookmark(Bookmark);
    std::memcpy(Bookmark, FBookmarkBuffer.data(),
                std::min(FBookmarkBuffer.size(), static_cast<size_t>(GetBookmarkSize())));
    return;
  }
  if (FIndexTree == nullptr) {
    // In physical order the bookmark is the record number itself. Only its own bytes are written,
    // and CompareBookmarks and SetToBookmark read no others in that order.
    std::memcpy(Bookmark, &FCurRecordNumber, sizeof FCurRecordNumber);
    return;
  }
  // Without a position in the index there is no current key to copy, so the bookmark is all zeros.
  if (FIndexTree->SequenceNumber() <= 0) {
    ClearBookmark(Bookmark);
    return;
  }
  std::memcpy(Bookmark, FIndexTree->GetKey(), static_cast<size_t>(GetKeySize()));
}

void TDataCursor::ClearBookmark(uint8_t* Bookmark) const {
  std::memset(Bookmark, 0, static_cast<size_t>(GetBookmarkSize()));
}

// Bookmarks compare only within the order they were taken in: as index keys under an index, as
// record numbers in physical order. A bookmark taken before a change of index must not be mixed
// with later ones.
int32_t TDataCursor::CompareBookmarks(const uint8_t* First, const uint8_t* Second) const {
  if (FIndexTree != nullptr || (GetIsRemote() && !GetIsPhysicalNavigation())) return FKeyInformation.CompareKeys(First, Second, GetKeySize());
  int32_t first = 0;
  int32_t second = 0;
  // Copied out because a byte buffer need not be aligned for an integer. Comparing the raw bytes
  // would not do: on a little-endian machine 256 begins with a zero byte and would sort before 1.
  std::memcpy(&first, First, sizeof first);
  std::memcpy(&second, Second, sizeof second);
  return first < second ? -1 : first > second ? 1 : 0;
}

bool TDataCursor::SetToBookmark(const uint8_t* Bookmark, bool NearSet, bool SuppressChangeDetection) {
  if (GetIsRemote()) {
    bool found = false;
    const std::vector<uint8_t> wanted(Bookmark, Bookmark + GetBookmarkSize());
    RemoteExchange(
        kRequestSetToBookmark,
        [&](TRemoteCodec& codec) {
          codec.Pack(wanted.data(), wanted.size());
          codec.PackBool(NearSet);
          codec.PackBool(SuppressChangeDetection);
        },
        [&](TReplyReader& reader) {
          found = reader.UnpackBool();
          UnpackCursorInfo(reader);
        });
    return found;
  }
  // The caller's bookmark may be this cursor's own buffer.
  const std::vector<uint8_t> wanted(Bookmark, Bookmark + GetBookmarkSize());
  TCursorReadSection section(*this, !SuppressChangeDetection);
  if (FIndexTree == nullptr) {
    int32_t number = 0;
    std::memcpy(&number, wanted.data(), sizeof number);
    GotoPhysicalRecordNumber(number);
  } else {
    // The result of the search is not used, because the refresh and verification below may still
    // move the cursor. The position finally reached decides.
    FindIndexKey(wanted.data(), true, NearSet);
  }
  RefreshCurrentRecord(1);
  VerifyCurrentRecord(1);
  // A near search accepts wherever the cursor ended, including the beginning or end of the set.
  if (NearSet) return true;
  if (GetBOF() || GetEOF()) return false;
  std::vector<uint8_t> reached(wanted.size());
  GetBookmark(reached.data());
  // In physical order, a bookmark for record 12 whose cursor came to rest on 13 compares as 1, so
  // the answer is false, yet the cursor stays on 13.
  return CompareBookmarks(reached.data(), wanted.data()) == 0;
}

void TDataCursor::SetToDataCursor(TDataCursor& Source) {
  if (GetIsRemote()) {
    // Both cursors live on the same server session.
    return RemotePositioning(kRequestSetToCursor, [&](TRemoteCodec& codec) {
      // The server reads these in sequence: this cursor's position, the source's handle, then the
      // source's position.
      PackPosition(codec);
      codec.PackI32(Source.FRemoteID);
      Source.PackPosition(codec);
    });
  }
  TCursorReadSection section(*this);
  if (FIndexTree == nullptr) {
    GotoPhysicalRecordNumber(Source.GetPhysicalRecordNumber());
    RefreshCurrentRecord(0);
    VerifyCurrentRecord(0);
    // Verification may have moved off a record that this cursor does not show, for example one
    // outside its filters. The cursor has already left its old place when the error is raised.
    if (GetPhysicalRecordNumber() != Source.GetPhysicalRecordNumber()) RaiseError(NUXTOR_RECNOTFOUND);
    return;
  }
  std::vector<uint8_t> key(static_cast<size_t>(GetKeySize()));
  // The key is built from the source's record by this cursor's own index, so the two cursors need
  // not be using the same one.
  GetKeyValues(Source.GetCurrentRecordBuffer(), key.data());
  const bool found = FindIndexKey(key.data(), false, false);
  RefreshCurrentRecord(0);
  VerifyCurrentRecord(0);
  // Finding the key is not enough, since the refresh and verification came after the search; the
  // record now current has to match it too.
  if (!found || !CompareCurrentRecordToKey(key.data())) RaiseError(NUXTOR_RECNOTFOUND);
}

// ---- Buffers --------------------------------------------------------------------

void TDataCursor::FlushBuffers(bool ForceFlush, bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                               bool ForceBlobHeader) {
  if (GetIsRemote()) {
    return RemoteExchange(kRequestFlushBuffers, [&](TRemoteCodec& codec) {
      codec.PackBool(ForceFlush);
      codec.PackBool(AdjustBuffers);
      codec.PackBool(ForceDataHeader);
      codec.PackBool(ForceIndexHeader);
      codec.PackBool(ForceBlobHeader);
    }, {});
  }
  // Inside a transaction a flush only raises the header stamps, whichever
  // way it is asked for (nothing to adjust: no buffer is written or freed).
  if (FDataTable->GetInTransaction() && !FDataTable->GetReadOnly()) {
    FDataTable->UpdateHeaderStamps(ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
  } else if (ForceFlush || !FExclusive) {
    FDataTable->FlushBuffers(AdjustBuffers, ForceDataHeader, ForceIndexHeader, ForceBlobHeader, false);
  } else {
    FDataTable->UpdateHeaderStamps(ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
  }
  // The cursor's own write is no change to itself.
  SynchLastUpdateStamps();
}

void TDataCursor::FlushOSBuffers() {
  if (GetIsRemote()) return RemoteExchange(kRequestFlushOSBuffers, {}, {});
  FDataTable->FlushOSBuffers();
}

void TDataCursor::FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes) {
  FDataTable->FreeBuffers(AdjustBuffers, ReadHeaders, ReadIndexes);
}

// ---- Sizes ----------------------------------------------------------------------

int64_t TDataCursor::GetTableSize() const {
  if (!FIsOpen) return 0;
  if (GetIsRemote()) {
    int64_t size = 0;
    // RemoteExchange is not const, hence the cast in this const method.
    const_cast<TDataCursor*>(this)->RemoteExchange(kRequestTableSize, {},
                                                    [&](TReplyReader& reader) { size = reader.UnpackI64(); });
    return size;
  }
  return GetDataFileSize() + GetIndexFileSize() + GetBlobFileSize();
}

int64_t TDataCursor::GetDataFileSize() const { return FIsOpen ? FDataTable->GetDataFileSize() : 0; }
int64_t TDataCursor::GetIndexFileSize() const { return FIsOpen ? FDataTable->GetIndexFileSize() : 0; }
int64_t TDataCursor::GetBlobFileSize() const { return FIsOpen ? FDataTable->GetBlobFileSize() : 0; }
int32_t TDataCursor::GetPhysicalRecordsUsed() const { return FIsOpen ? FDataTable->GetPhysicalRecordsUsed() : 0; }

int32_t TDataCursor::GetPhysicalPagesUsed() const {
  return FIsOpen ? FDataTable->IndexFile().GetIOBlocksUsed() : 0;
}

int32_t TDataCursor::GetPhysicalBlocksUsed() const {
  // HasBlobs is asked before BlobFile is touched; a table without blobs reports 0 blocks.
  return FIsOpen && FDataTable->HasBlobs() ? FDataTable->BlobFile().GetIOBlocksUsed() : 0;
}

int32_t TDataCursor::GetBlobBlockSize() const {
  return FIsOpen ? FDataTable->DataFile().GetBlobBlockSize() : 0;
}

int32_t TDataCursor::GetBlobBlockBufferSize() const {
  // Blocks carry an 18-byte header before their data.
  return FIsOpen ? BlobBlockBufferSize(GetBlobBlockSize()) : 0;
}

int32_t TDataCursor::GetIndexPageSize() const {
  return FIsOpen ? FDataTable->DataFile().GetIndexPageSize() : 0;
}

int32_t TDataCursor::GetIndexPageBufferSize() const {
  // The test for an open table also keeps the result from going negative: a closed cursor has page
  // size 0, and the header would still be subtracted.
  return FIsOpen ? GetIndexPageSize() - kPageHeaderSize : 0;
}

// ---- Properties -----------------------------------------------------------------

template <typename Read>
auto TDataCursor::ReadTableProperty(Read read) {
  // An open cursor reads from its own table. The other two branches let the property getters below
  // work on a closed one, where the size getters above answer 0.
  if (FIsOpen) return read(*FDataTable);
  if (GetIsRemote()) {
    // The header as the server reads it, on a table object of its own.
    TDataHeader header;
    std::string password;
    RemoteGetDataHeader(header, password);
    header.FieldCount = 0;
    TDataTable table(FDataDirectory, FTableName);
    table.DataFile().AssignRemoteHeader(header, {});
    // The table object ends with this branch, so the reader has to return a value of its own and
    // nothing that points into the table.
    return read(table);
  }
  TDataTable* table =
      FDataDirectory->OpenDataTable(FTableName, FErrorTableName, false, FTemporary, false, false, true, true);
  // Closes the table on every way out, also when the reader throws. Its destructor swallows errors
  // because one escaping from it would end the program.
  struct TClose {
    TDataDirectory* database;
    TDataTable* table;
    ~TClose() {
      try {
        database->CloseDataTable(table, false, false, false, true);
      } catch (...) {
        // A read-only look at the table has nothing to write back.
      }
    }
  } close{FDataDirectory, table};
  // The result is complete before the closer runs, so the property is read while the table is
  // still open.
  return read(*table);
}

std::string TDataCursor::GetDescription() {
  return ReadTableProperty([](TDataTable& table) { return table.GetDescription(); });
}

double TDataCursor::GetLastUpdated() {
  return ReadTableProperty([](TDataTable& table) { return table.DataFile().GetLastUpdated(); });
}

bool TDataCursor::GetEncrypted() {
  return ReadTableProperty([](TDataTable& table) { return table.GetEncrypted(); });
}

std::string TDataCursor::GetPassword() {
  return ReadTableProperty([](TDataTable& table) { return table.GetPassword(); });
}

uint16_t TDataCursor::GetUserMajorVersion() {
  return ReadTableProperty([](TDataTable& table) { return table.DataFile().GetUserMajorVersion(); });
}

uint16_t TDataCursor::GetUserMinorVersion() {
  return ReadTableProperty([](TDataTable& table) { return table.DataFile().GetUserMinorVersion(); });
}

std::string TDataCursor::GetVersionNum() {
  return TDataEngine::VersionToStr(
      ReadTableProperty([](TDataTable& table) { return table.DataFile().GetVersionNum(); }));
}

}  // namespace nuxtor
