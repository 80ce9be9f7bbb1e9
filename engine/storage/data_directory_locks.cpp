/*
 * Coordinates the processes that share a database directory through one lock file, which stores a
 * change counter and a list of table names. A table's place in that list is its ID, and the ID
 * selects the byte ranges that stand for its read, write and transaction locks. Open creates or
 * opens the file and loads the list; AddDataTable appends to it while holding the file's write
 * lock. The table objects remember which locks they hold and go through their owner for the actual
 * byte-range calls. When the database is read-only, the lock calls succeed without touching the
 * file and the name list is neither read nor written.
 */
#include "engine/storage/data_directory_locks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <span>
#include <thread>

#include "engine/storage/ansi_codec.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/file_section_lock.h"
#include "engine/storage/number_helpers.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {
namespace {

constexpr int32_t kLockFilePrefixSize = 8;  // counter and length
constexpr int32_t kLockSlots = 65535;       // slots drawn from 0 .. 65,534
// With the 100 ms wait after each failed attempt, opening sleeps at most 1.1 seconds in total, not
// counting time spent waiting for locks inside an attempt.
constexpr int32_t kOpenAttempts = 11;
constexpr auto kOpenRetryWait = std::chrono::milliseconds(100);
// The lock file's own locks are held only for a moment by whoever holds
// them, so they wait the same everywhere, whatever the table settings say.
constexpr uint16_t kLockFileLockRetries = 32768;
// Together with the retries this allows 32,768 waits of 3 ms, about 98 seconds, before a lock on
// the file is given up.
constexpr uint16_t kLockFileLockWait = 3;  // ms
// The largest name list a valid file can hold: 4,096 entries of 256 bytes.
constexpr int64_t kMaxNameListSize = int64_t{kMaxLockFileTables} * 256;

// Yields 1 to 65,534: a draw of 0 is raised to 1, because the lock calls subtract 1 and slot 0
// would fall on the byte before the region.
uint16_t DrawSlot() {
  // The engine seeds the generator once when it starts.
  return static_cast<uint16_t>(std::max(1, std::rand() % kLockSlots));
}

// Rethrows the stored exception just to learn its type and code; whatever is not an engine error
// counts as "not full".
bool IsDatabaseFull(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ENUXTOREngineError& error) {
    return error.ErrorCode == NUXTOR_DATABASEFULL;
  } catch (...) {
    return false;
  }
}

void Pause(uint16_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// A lock file is built and renamed within moments; a build file this much
// older than a new one was left by a process that died meanwhile.
constexpr int64_t kStaleBuildSeconds = 3600;

// Seconds of a DOS date-time (local time), comparable with each other.
int64_t DosSeconds(int32_t dos_time) {
  // The packed fields are, from the top, 7 bits of years since 1980, 4 of month, 5 of day, 5 of
  // hour, 6 of minute and 5 of seconds halved. A year field of 45 becomes tm_year 125, as tm
  // counts from 1900, and a seconds field of 29 becomes 58.
  const uint32_t value = static_cast<uint32_t>(dos_time);
  tm local{};
  local.tm_year = static_cast<int>((value >> 25) & 0x7F) + 80;
  local.tm_mon = static_cast<int>((value >> 21) & 0x0F) - 1;
  local.tm_mday = static_cast<int>((value >> 16) & 0x1F);
  local.tm_hour = static_cast<int>((value >> 11) & 0x1F);
  local.tm_min = static_cast<int>((value >> 5) & 0x3F);
  local.tm_sec = static_cast<int>(value & 0x1F) * 2;
  // Lets mktime work out whether daylight saving time applied at that moment, which the packed
  // value does not record.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

}  // namespace

// ---------------------------------------------------------------------------
// TDataTableLocks

TDataTableLocks::TDataTableLocks(TDataDirectoryLocks* owner, int32_t table_id, std::string table_name)
    : FDataDirectoryLocks(owner), FTableID(table_id), FTableName(std::move(table_name)) {}

void TDataTableLocks::RaiseTableError(uint16_t code) const {
  DataEngine()->RaiseError(code, "", "", FDataDirectoryLocks->GetProperDataDirectoryName(), FTableName, "", "", "",
                           "", "", 0, 0);
}

// True means this call took the lock, so the caller has one to give back. False means a read,
// write or transaction lock was already held and nothing was taken; a lock that cannot be had
// raises instead.
bool TDataTableLocks::ReadLock() {
  if ((FLockStates & (lsReadLocked | lsWriteLocked | lsTransLocked)) != 0) return false;
  const TDataEngine& engine = *DataEngine();
  const TLockLayout& layout = FDataDirectoryLocks->FLayout;
  // The owner stores the slot it finally got in FReadLockSlot; ReadUnlock needs that same slot to
  // release the right byte.
  if (!FDataDirectoryLocks->ReadLock(FReadLockSlot, TableReadRegionStart(layout, FTableID),
                                     engine.ReadLockRetries(), engine.ReadLockWaitTime())) {
    RaiseTableError(NUXTOR_READLOCK);
  }
  SetState(lsReadLocked);
  return true;
}

// Does nothing when no read lock is held. The state is cleared only after the file lock is really
// gone, so a failed unlock still counts as held.
void TDataTableLocks::ReadUnlock() {
  if (!HasState(lsReadLocked)) return;
  if (!FDataDirectoryLocks->ReadUnlock(FReadLockSlot, TableReadRegionStart(FDataDirectoryLocks->FLayout, FTableID))) {
    RaiseTableError(NUXTOR_READUNLOCK);
  }
  ClearState(lsReadLocked);
}

// The result tells whether this call took the transaction byte, not whether it took the write
// lock: it is also false when the write lock was newly taken but the byte was already held or not
// asked for. The byte comes first and the write region second, the same order as in
// TryWriteLockNow.
bool TDataTableLocks::WriteLock(bool take_trans_byte) {
  if (HasState(lsWriteLocked)) return false;
  const TDataEngine& engine = *DataEngine();
  const TLockLayout& layout = FDataDirectoryLocks->FLayout;
  bool took_trans_byte = false;
  if (take_trans_byte && !HasState(lsTransLocked)) {
    if (!FDataDirectoryLocks->WriteLock(TableTransLockByte(layout, FTableID), 1, engine.WriteLockRetries(),
                                        engine.WriteLockWaitTime())) {
      RaiseTableError(NUXTOR_WRITELOCK);
    }
    SetState(lsTransLocked);
    took_trans_byte = true;
  }
  if (!FDataDirectoryLocks->WriteLock(TableWriteRegionStart(layout, FTableID), TableWriteRegionLength(layout),
                                      engine.WriteLockRetries(), engine.WriteLockWaitTime())) {
    // Gives back only the byte taken in this call; one held before belongs to a running
    // transaction and must survive the failure.
    if (took_trans_byte) {
      FDataDirectoryLocks->WriteUnlock(TableTransLockByte(layout, FTableID), 1);
      ClearState(lsTransLocked);
    }
    RaiseTableError(NUXTOR_WRITELOCK);
  }
  SetState(lsWriteLocked);
  return took_trans_byte;
}

// Releases in the reverse order of WriteLock. Each part is skipped when not held, so the call can
// also be used to drop the transaction byte alone.
void TDataTableLocks::WriteUnlock(bool release_trans_byte) {
  const TLockLayout& layout = FDataDirectoryLocks->FLayout;
  if (HasState(lsWriteLocked)) {
    if (!FDataDirectoryLocks->WriteUnlock(TableWriteRegionStart(layout, FTableID), TableWriteRegionLength(layout))) {
      RaiseTableError(NUXTOR_WRITEUNLOCK);
    }
    ClearState(lsWriteLocked);
  }
  if (release_trans_byte && HasState(lsTransLocked)) {
    if (!FDataDirectoryLocks->WriteUnlock(TableTransLockByte(layout, FTableID), 1)) {
      RaiseTableError(NUXTOR_WRITEUNLOCK);
    }
    ClearState(lsTransLocked);
  }
}

// Tries each of the two locks exactly once, without waiting, and answers false instead of raising.
// Any lock already held on the table also gives false. Both states are set only when both locks
// are in hand, so a half success leaves no trace.
bool TDataTableLocks::TryWriteLockNow() {
  if (FLockStates != 0) return false;
  const TLockLayout& layout = FDataDirectoryLocks->FLayout;
  if (!FDataDirectoryLocks->WriteLock(TableTransLockByte(layout, FTableID), 1, 0, 0)) return false;
  if (!FDataDirectoryLocks->WriteLock(TableWriteRegionStart(layout, FTableID), TableWriteRegionLength(layout), 0, 0)) {
    FDataDirectoryLocks->WriteUnlock(TableTransLockByte(layout, FTableID), 1);
    return false;
  }
  SetState(lsTransLocked);
  SetState(lsWriteLocked);
  return true;
}

// True when the byte was newly taken, false when it was already held, for example through
// TransLockDataDirectory, which marks every table.
bool TDataTableLocks::TransLock() {
  if (HasState(lsTransLocked)) return false;
  const TDataEngine& engine = *DataEngine();
  if (!FDataDirectoryLocks->WriteLock(TableTransLockByte(FDataDirectoryLocks->FLayout, FTableID), 1,
                                      engine.TransLockRetries(), engine.TransLockWaitTime())) {
    RaiseTableError(NUXTOR_TRANSLOCK);
  }
  SetState(lsTransLocked);
  return true;
}

void TDataTableLocks::TransUnlock() {
  if (!HasState(lsTransLocked)) return;
  if (!FDataDirectoryLocks->WriteUnlock(TableTransLockByte(FDataDirectoryLocks->FLayout, FTableID), 1)) {
    RaiseTableError(NUXTOR_TRANSUNLOCK);
  }
  ClearState(lsTransLocked);
}

// Decodes one entry, a length byte followed by that many characters, and returns the bytes
// consumed: 9 for "customer". An empty name consumes 1, so 0 is left to mean an entry that runs
// past the available bytes.
int32_t TDataTableLocks::Read(const uint8_t* area, int32_t available, std::string& name) {
  if (available < 1) return 0;
  const int32_t length = area[0];
  if (1 + length > available) return 0;
  name.assign(reinterpret_cast<const char*>(area + 1), static_cast<size_t>(length));
  return 1 + length;
}

void TDataTableLocks::Write(std::vector<uint8_t>& area) const {
  // The length must fit its single byte; with the cut at 255 an entry takes at most 256 bytes, the
  // figure the largest valid list is computed from.
  const size_t length = std::min<size_t>(FTableName.size(), 255);
  area.push_back(static_cast<uint8_t>(length));
  area.insert(area.end(), FTableName.begin(), FTableName.begin() + static_cast<std::ptrdiff_t>(length));
}

// ---------------------------------------------------------------------------
// TDataDirectoryLocks

TDataDirectoryLocks::TDataDirectoryLocks(std::string directory, bool in_memory, std::string proper_name,
                                         TTableListing listing)
    : FDirectory(std::move(directory)),
      FInMemory(in_memory),
      FProperName(std::move(proper_name)),
      FListing(std::move(listing)),
      FLayout(EngineLockLayout()) {}

// The table objects point back to this one, so they go before the file is closed.
TDataDirectoryLocks::~TDataDirectoryLocks() {
  FDataTableLocksList.clear();
  FLockFile.CloseFile();
}

std::string TDataDirectoryLocks::LockFileName() const { return FDirectory + DataEngine()->LockFileName(); }

void TDataDirectoryLocks::RaiseDatabaseError(uint16_t code) const {
  DataEngine()->RaiseError(code, "", "", FProperName, "", "", "", "", "", "", 0, 0);
}

void TDataDirectoryLocks::RaiseLockFileError(uint16_t code) const {
  DataEngine()->RaiseError(code, "", "", FProperName, LockFileName(), "", "", "", "", "", 0, 0);
}

// Ends either with the file open or with the database read-only and a reason recorded. Engine
// errors are absorbed along the way, except a full database found while creating the file.
void TDataDirectoryLocks::Open() {
  FLockFile.SetFileName(LockFileName());
  FLockFile.SetInMemory(FInMemory);
  FLockFile.SetHidden(true);
  std::string failure;
  if (!FLockFile.Exists()) {
    try {
      CreateLockFile();
    } catch (const ENUXTOREngineError& error) {
      // Too many tables for the available IDs is not a matter of write access, so it is passed on
      // instead of falling back to read-only use.
      if (error.ErrorCode == NUXTOR_DATABASEFULL) throw;
      FReadOnly = true;
      failure = "the lock file '" + LockFileName() + "' cannot be created: " + Utf8ToAnsi(error.what());
    }
  }
  int32_t attempts = 0;
  // The loop does not run at all when the file could not be created and still does not exist. If
  // another process has made it meanwhile, opening it sets the read-only flag anew.
  for (; attempts < kOpenAttempts && FLockFile.Exists(); ++attempts) {
    try {
      FLockFile.OpenFile();
      // A lock file this process may not write cannot carry its locks or
      // new table names: the database is then used read-only.
      FReadOnly = FLockFile.ReadOnly() || FLockFile.MarkedReadOnly();
      if (FReadOnly) failure = "the lock file '" + LockFileName() + "' cannot be written";
      // A list filled by CreateLockFile is already what the file holds. It is empty after a lost
      // race or when the file existed before, and is then loaded under the read lock so that no
      // writer can change it halfway.
      if (FDataTableLocksList.empty()) {
        ReadLockFile();
        try {
          ReadDataTables();
        } catch (...) {
          ReadUnlockFile();
          throw;
        }
        ReadUnlockFile();
      }
      break;
    } catch (const ENUXTOREngineError& error) {
      // Closing makes the next attempt start afresh, and after the last one it is how the check
      // below the loop recognises that the file never became usable.
      FLockFile.CloseFile();
      failure = "the lock file '" + LockFileName() + "' cannot be used after " + std::to_string(attempts + 1) +
                " attempts: " + Utf8ToAnsi(error.what());
      std::this_thread::sleep_for(kOpenRetryWait);
    }
  }
  if (!FLockFile.IsOpen()) FReadOnly = true;
  if (FReadOnly) FReadOnlyReason = failure.empty() ? "the lock file '" + LockFileName() + "' cannot be opened" : failure;
}

void TDataDirectoryLocks::CreateLockFile() {
  // Build the whole file under a name of this thread's own, then move it
  // into place: a process that loses the race to create it opens the
  // winner's file instead of truncating it.
  TEngineFile building;
  building.SetFileName(LockFileName() + "." + std::to_string(OSGetProcessID()) + "." +
                       std::to_string(OSGetThreadID()) + ".new");
  building.SetInMemory(FInMemory);
  building.SetHidden(true);
  building.CreateFile();
  // The new file must already exist here, since its time is the reference for the age of the
  // others. In memory there are no files on disk to clear.
  if (!FInMemory) RemoveStaleBuildFiles(building.FileName());
  try {
    // Counting starts over for a new file; WriteNameList stores the value that follows 0.
    FUpdateCount = 0;
    PopulateDataTables();
    WriteNameList(building);
    building.CloseFile();
    building.RenameFile(LockFileName());
  } catch (...) {
    building.CloseFile();
    // A failure to delete the build file is swallowed so that the original error still decides
    // what happens next.
    try {
      building.DeleteFile();
    } catch (const ENUXTOREngineError&) {
    }
    // The list was numbered from this process's own listing and may differ from the winner's
    // order. Emptying it and resetting the counter makes Open load the winner's IDs.
    FDataTableLocksList.clear();
    FUpdateCount = 0;
    if (!IsDatabaseFull(std::current_exception()) && FLockFile.Exists()) return;  // lost the race: use theirs
    throw;
  }
}

void TDataDirectoryLocks::RemoveStaleBuildFiles(const std::string& own_name) {
  // Ages are compared with the new file's, so that both come from the
  // clock of the machine holding the directory.
  const int32_t own_age = OSFileAge(own_name);
  // Without a time of its own there is nothing to compare with, so nothing is deleted.
  if (own_age < 0) return;
  std::vector<std::string> names;
  OSListFiles(names, LockFileName() + ".*.new", true);
  for (const std::string& name : names) {
    const std::string path = FDirectory + name;
    if (OSCompareFileNames(path, own_name) == 0) continue;
    const int32_t age = OSFileAge(path);
    // Strictly more than an hour: with an own time of 14:00:00, a file from 12:59:58 is 3,602
    // seconds older and goes, while one from 13:00:00 stays. Files whose age cannot be read are
    // left alone.
    if (age >= 0 && DosSeconds(own_age) - DosSeconds(age) > kStaleBuildSeconds) OSFileDelete(path);
  }
}

void TDataDirectoryLocks::ReadLockFile() {
  if (!ReadLock(FLockSlot, LockFileRegionStart(FLayout), kLockFileLockRetries, kLockFileLockWait)) {
    RaiseDatabaseError(NUXTOR_LOCKREADLOCK);
  }
}

void TDataDirectoryLocks::ReadUnlockFile() {
  if (!ReadUnlock(FLockSlot, LockFileRegionStart(FLayout))) RaiseDatabaseError(NUXTOR_LOCKREADUNLOCK);
}

// Excludes readers and other writers of the name list at once, because it covers the whole region
// in which each reader locks a single byte.
void TDataDirectoryLocks::WriteLockFile() {
  if (!WriteLock(LockFileRegionStart(FLayout), LockFileRegionLength(FLayout), kLockFileLockRetries,
                 kLockFileLockWait)) {
    RaiseDatabaseError(NUXTOR_LOCKWRITELOCK);
  }
}

void TDataDirectoryLocks::WriteUnlockFile() {
  if (!WriteUnlock(LockFileRegionStart(FLayout), LockFileRegionLength(FLayout))) {
    RaiseDatabaseError(NUXTOR_LOCKWRITEUNLOCK);
  }
}

// Brings the known list up to date; the callers hold the lock file's read or write lock meanwhile.
// The counter is read first, so an unchanged file costs only four bytes.
void TDataDirectoryLocks::ReadDataTables() {
  if (FReadOnly) return;
  TFileSectionLock section(FLockFile);
  uint8_t prefix[kLockFilePrefixSize];
  FLockFile.Seek(0, SeekFromBeginning);
  FLockFile.Read(prefix, 4);
  const int32_t counter = ReadI32(std::span<const uint8_t>(prefix, 4), 0);
  if (counter == FUpdateCount) return;
  FLockFile.Read(prefix + 4, 4);
  const int32_t length = ReadI32(std::span<const uint8_t>(prefix, kLockFilePrefixSize), 4);
  // Lengths come from disk: a list that cannot be a valid one, or that does
  // not lie wholly inside the file, is damage, and the known list stays.
  const int64_t list_size = int64_t{length} - 4;
  if (list_size < 0 || list_size > kMaxNameListSize || kLockFilePrefixSize + list_size > FLockFile.GetSize()) {
    RaiseLockFileError(NUXTOR_READERR);
  }
  FLockFileBuffer.assign(static_cast<size_t>(list_size), 0);
  FLockFile.Read(FLockFileBuffer.data(), list_size);
  std::vector<std::string> names;
  for (int64_t at = 0; at < list_size;) {
    std::string name;
    const int32_t used = TDataTableLocks::Read(FLockFileBuffer.data() + at, static_cast<int32_t>(list_size - at), name);
    // A zero here would also keep the loop from ever advancing.
    if (used == 0 || static_cast<int32_t>(names.size()) == kMaxLockFileTables) RaiseLockFileError(NUXTOR_READERR);
    names.push_back(std::move(name));
    at += used;
  }
  // Only names beyond the known ones are added. Existing objects keep their IDs, held locks and
  // addresses, which relies on the file's list growing only at its end.
  for (size_t i = FDataTableLocksList.size(); i < names.size(); ++i) {
    FDataTableLocksList.push_back(std::make_unique<TDataTableLocks>(this, static_cast<int32_t>(i + 1), names[i]));
  }
  // Set last, so that after a failed read the counter still differs and the next call reads again.
  FUpdateCount = counter;
}

void TDataDirectoryLocks::WriteDataTables() {
  if (!FReadOnly) WriteNameList(FLockFile);
}

// Writes prefix and names in one piece. The caller must keep others out: AddDataTable holds the
// write lock, and CreateLockFile writes a file under a name of its own.
void TDataDirectoryLocks::WriteNameList(TEngineFile& file) {
  TFileSectionLock section(file);
  const int32_t counter = WrapIncInteger(FUpdateCount);
  FLockFileBuffer.assign(kLockFilePrefixSize, 0);
  for (const auto& entry : FDataTableLocksList) entry->Write(FLockFileBuffer);
  // Taken only after all entries are appended, since growing the vector may move its bytes; the
  // total size for the length field is also known only now.
  std::span<uint8_t> area(FLockFileBuffer);
  WriteI32(area, 0, counter);
  WriteI32(area, 4, static_cast<int32_t>(FLockFileBuffer.size()) - 4);
  file.Seek(0, SeekFromBeginning);
  file.Write(FLockFileBuffer.data(), static_cast<int64_t>(FLockFileBuffer.size()));
  file.Flush();
  // Adopted only once the data is flushed, so a failed write leaves the counter matching the last
  // known file.
  FUpdateCount = counter;
}

// Numbers the listed tables from 1 in the order received. The limit is checked before the old list
// is dropped.
void TDataDirectoryLocks::PopulateDataTables() {
  std::vector<std::string> names = FListing ? FListing() : std::vector<std::string>{};
  // IDs beyond the limit would fall outside the lock regions.
  if (names.size() > static_cast<size_t>(kMaxLockFileTables)) RaiseDatabaseError(NUXTOR_DATABASEFULL);
  FDataTableLocksList.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    FDataTableLocksList.push_back(std::make_unique<TDataTableLocks>(this, static_cast<int32_t>(i + 1), names[i]));
  }
}

// Returns the position in the list, one less than the table's ID, or -1 when the name is unknown.
int32_t TDataDirectoryLocks::FindDataTable(const std::string& table_name) const {
  for (size_t i = 0; i < FDataTableLocksList.size(); ++i) {
    if (OSCompareFileNames(FDataTableLocksList[i]->TableName(), table_name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

void TDataDirectoryLocks::CheckTableLimit() const {
  if (FDataTableLocksList.size() >= static_cast<size_t>(kMaxLockFileTables)) RaiseDatabaseError(NUXTOR_DATABASEFULL);
}

// Returns the table's lock object, registering the name if needed; the list keeps ownership. The
// write lock spans reading, searching and writing, so two processes cannot give the same ID to
// different tables. On a read-only database the entry exists in this process only.
TDataTableLocks* TDataDirectoryLocks::AddDataTable(const std::string& table_name) {
  WriteLockFile();
  TDataTableLocks* entry = nullptr;
  try {
    // Another process may have added this very table, or others, since the last read; the new ID
    // must follow theirs.
    ReadDataTables();
    const int32_t found = FindDataTable(table_name);
    if (found >= 0) {
      entry = DataTable(found);
    } else {
      CheckTableLimit();
      FDataTableLocksList.push_back(
          std::make_unique<TDataTableLocks>(this, static_cast<int32_t>(FDataTableLocksList.size() + 1), table_name));
      try {
        WriteDataTables();
      } catch (...) {
        FDataTableLocksList.pop_back();  // the file does not list it
        throw;
      }
      entry = FDataTableLocksList.back().get();
    }
  } catch (...) {
    WriteUnlockFile();
    throw;
  }
  WriteUnlockFile();
  return entry;
}

// Readers share a region by each locking one randomly chosen byte of it. A failed try may mean
// just that another reader has the same byte, so every retry draws a new slot. `slot` receives the
// last one drawn.
bool TDataDirectoryLocks::ReadLock(uint16_t& slot, int64_t offset, uint16_t retries, uint16_t wait_time) {
  slot = DrawSlot();
  if (FReadOnly) return true;
  for (int32_t failures = 0;;) {
    if (FLockFile.LockRegion(offset + slot - 1, 1, true)) return true;
    // `retries` counts the tries after the first: 0 means a single try without a pause, 3 means up
    // to four tries.
    if (++failures > retries) return false;
    slot = DrawSlot();
    Pause(wait_time);
  }
}

bool TDataDirectoryLocks::ReadUnlock(uint16_t slot, int64_t offset) {
  if (FReadOnly) return true;
  return FLockFile.LockRegion(offset + slot - 1, 1, false);
}

// Locks the whole range in one call, so it fails as long as another process holds any byte of it,
// a single reader's included.
bool TDataDirectoryLocks::WriteLock(int64_t offset, int64_t length, uint16_t retries, uint16_t wait_time) {
  if (FReadOnly) return true;
  for (int32_t failures = 0;;) {
    if (FLockFile.LockRegion(offset, length, true)) return true;
    if (++failures > retries) return false;
    Pause(wait_time);
  }
}

bool TDataDirectoryLocks::WriteUnlock(int64_t offset, int64_t length) {
  if (FReadOnly) return true;
  return FLockFile.LockRegion(offset, length, false);
}

void TDataDirectoryLocks::TransLockDataDirectory() {
  const TDataEngine& engine = *DataEngine();
  if (!WriteLock(DatabaseTransRegionStart(FLayout), DatabaseTransRegionLength(FLayout), engine.TransLockRetries(),
                 engine.TransLockWaitTime())) {
    RaiseDatabaseError(NUXTOR_TRANSLOCK);
  }
  // Marks every table as transaction-locked, so that a later TransLock or WriteLock on one does
  // not try to take its byte again.
  for (const auto& entry : FDataTableLocksList) entry->SetState(lsTransLocked);
}

void TDataDirectoryLocks::TransUnlockDataDirectory() {
  if (!WriteUnlock(DatabaseTransRegionStart(FLayout), DatabaseTransRegionLength(FLayout))) {
    RaiseDatabaseError(NUXTOR_TRANSUNLOCK);
  }
  for (const auto& entry : FDataTableLocksList) entry->ClearState(lsTransLocked);
}

// Waits as long as a write lock does but reports failure with the transaction lock's code. With
// all tables marked write-locked, their own ReadLock and WriteLock return false without touching
// the file.
void TDataDirectoryLocks::TransWriteLockDataDirectory() {
  const TDataEngine& engine = *DataEngine();
  if (!WriteLock(CommitRegionStart(FLayout), CommitRegionLength(FLayout), engine.WriteLockRetries(),
                 engine.WriteLockWaitTime())) {
    RaiseDatabaseError(NUXTOR_TRANSLOCK);
  }
  for (const auto& entry : FDataTableLocksList) entry->SetState(lsWriteLocked);
}

void TDataDirectoryLocks::TransWriteUnlockDataDirectory() {
  // The marks are removed only after the region is released; a failure leaves them all set.
  // Transaction marks stay until TransUnlockDataDirectory.
  if (!WriteUnlock(CommitRegionStart(FLayout), CommitRegionLength(FLayout))) RaiseDatabaseError(NUXTOR_TRANSUNLOCK);
  for (const auto& entry : FDataTableLocksList) entry->ClearState(lsWriteLocked);
}

}  // namespace nuxtor
