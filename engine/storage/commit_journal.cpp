#include "engine/storage/commit_journal.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include "engine/storage/buffered_file.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/file_section_lock.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/sync_together.h"
#include "engine/storage/table_journal.h"

namespace nuxtor {
namespace {

constexpr size_t kVersionAt = 16;
constexpr size_t kLengthAt = 20;
constexpr size_t kCountAt = 28;
constexpr size_t kNamesAt = 32;
constexpr size_t kCheckSize = 8;
constexpr uint8_t kOldVersion = 1;  // table journals with old contents
constexpr uint8_t kVersion = 2;     // the new contents of every table
// Names of at most 255 characters, at most a few thousand tables.
constexpr int64_t kMaxLength = 1 << 22;
// A commit journal of the new layout holds a commit's new contents.
constexpr int64_t kMaxRedoLength = int64_t{1} << 31;
// The lock byte that serialises the committer and the finishers.
constexpr int64_t kLockAt = 0;

std::atomic<TCommitStepHook> step_hook{nullptr};

// A journal's bytes are built in a buffer the process keeps from one
// commit to the next, up to this size: a commit of fresh pages each time
// spent more on faulting them in and zeroing them than on filling them.
// A commit that finds it in use (another thread's) builds in its own.
constexpr size_t kKeptBufferSize = size_t{16} << 20;
std::mutex kept_buffer_mutex;
// A database keeps its commit journal file between commits up to this
// size.
constexpr size_t kKeptFileSize = kKeptBufferSize;
std::vector<uint8_t, TUnsetAllocator<uint8_t>> kept_buffer;

void Reach(TCommitStep step, int32_t table) {
  if (TCommitStepHook hook = step_hook.load()) hook(step, table);
}

// Waits as for a table's write lock before attempt `attempt` + 1; false
// once the engine's retries are spent.
bool WaitAsForWriteLock(int32_t attempt) {
  const TDataEngine& engine = *DataEngine();
  if (attempt >= std::max<int32_t>(engine.WriteLockRetries(), 1)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int32_t>(engine.WriteLockWaitTime(), 1)));
  return true;
}

// Takes the journal's lock byte, waiting as for a table's write lock;
// raises the engine's write-lock error when it stays taken.
void LockJournal(TEngineFile& file) {
  for (int32_t attempt = 0;; ++attempt) {
    if (file.LockRegion(kLockAt, 1, true)) return;
    if (!WaitAsForWriteLock(attempt)) file.RaiseFileError(NUXTOR_WRITELOCK);
  }
}

// Opens the journal at `path` shared; false when it is not there (or
// goes meanwhile). Another process holds it exclusively only for a moment:
// while it makes the file (empty, deciding nothing) or proves it closed
// everywhere to remove it (void, its commit finished). Such a refusal is
// waited out as a write lock is, and ends when the file is gone or open.
bool OpenJournal(TEngineFile& file, const std::string& path) {
  file.SetFileName(path);
  for (int32_t attempt = 0;; ++attempt) {
    if (!file.Exists()) return false;
    try {
      file.OpenFile();
      return true;
    } catch (const ENUXTOREngineError& error) {
      if (error.ErrorCode == NUXTOR_OSENOENT) return false;
      if (error.ErrorCode != NUXTOR_OSEACCES || !WaitAsForWriteLock(attempt)) throw;
    }
  }
}

// A journal's frame: this engine's signature, the layout's version, a
// length within the bytes and the check value over them. `end` is where
// the check value starts.
bool CheckedFrame(std::span<const uint8_t> bytes, uint8_t version, size_t& end) {
  const TMD5Digest& signature = DataEngine()->SignatureDigest();
  if (bytes.size() < kNamesAt + kCheckSize || std::memcmp(bytes.data(), signature.data(), signature.size()) != 0 ||
      ReadU8(bytes, kVersionAt) != version) {
    return false;
  }
  const int64_t length = ReadI64(bytes, kLengthAt);
  if (length < static_cast<int64_t>(kNamesAt + kCheckSize) || length > static_cast<int64_t>(bytes.size())) {
    return false;
  }
  end = static_cast<size_t>(length) - kCheckSize;
  return ReadU64(bytes, end) == JournalCheck(bytes.first(end));
}

// A journal's bytes, parsed: false when short, damaged, void or of
// another layout.
bool ParseJournal(std::span<const uint8_t> bytes, std::vector<TCommitTablePart>& parts) {
  parts.clear();
  size_t end = 0;
  if (!CheckedFrame(bytes, kVersion, end)) return false;
  // The check held: anything out of bounds from here on was written so.
  const auto damaged = [] { DataEngine()->RaiseError(NUXTOR_HEADERCORRUPT, "", "", "", "", "", "", "", "", "", 0, 0); };
  size_t at = kNamesAt;
  const auto need = [&](size_t count) {
    if (count > end || at > end - count) damaged();
  };
  const uint32_t count = ReadU32(bytes, kCountAt);
  for (uint32_t t = 0; t < count; ++t) {
    TCommitTablePart& part = parts.emplace_back();
    for (std::string& name : part.Files) {
      need(1);
      const size_t size = bytes[at];
      need(1 + size);
      name.assign(reinterpret_cast<const char*>(bytes.data() + at + 1), size);
      at += 1 + size;
    }
    need(12);
    part.OldStamp = ReadI32(bytes, at);
    part.NewStamp = ReadI32(bytes, at + 4);
    const uint32_t writes = ReadU32(bytes, at + 8);
    at += 12;
    for (uint32_t w = 0; w < writes; ++w) {
      need(13);
      TCommitTablePart::TWrite& write = part.Writes.emplace_back();
      write.File = ReadU8(bytes, at);
      write.Position = ReadI64(bytes, at + 1);
      const size_t size = ReadU32(bytes, at + 9);
      at += 13;
      need(size);
      if (write.File > 2 || write.Position < 0 || part.Files[write.File].empty()) damaged();
      write.Bytes.assign(bytes.data() + at, bytes.data() + at + size);
      at += size;
    }
  }
  if (at != end) damaged();
  return true;
}

// Reads the whole journal at `file` (open); empty when too short to be one.
// A void one (kept by its database between commits) reads as empty.
std::vector<uint8_t> ReadAll(TEngineFile& file, int64_t most) {
  const int64_t size = file.GetSize();
  if (size < static_cast<int64_t>(kNamesAt + kCheckSize) || size > most) return {};
  const TMD5Digest& signature = DataEngine()->SignatureDigest();
  TFileSectionLock section(file);
  uint8_t head[16] = {};
  file.Seek(0, SeekFromBeginning);
  file.Read(head, sizeof head);
  if (std::memcmp(head, signature.data(), sizeof head) != 0) return {};
  std::vector<uint8_t> contents(static_cast<size_t>(size));
  file.Seek(0, SeekFromBeginning);
  file.Read(contents.data(), size);
  return contents;
}

// Writes every table's part in place where its data header's stamp is the
// one before or after the commit (else the table was written since, or
// replaced), each file synced.
void ApplyParts(const std::string& directory, const std::vector<TCommitTablePart>& parts) {
  for (const TCommitTablePart& part : parts) {
    std::array<TEngineFile, 3> files;
    for (size_t k = 0; k < files.size(); ++k) {
      if (part.Files[k].empty()) continue;
      files[k].SetFileName(directory + part.Files[k]);
    }
    if (part.Files[0].empty() || !files[0].Exists()) continue;
    files[0].OpenFile();
    uint8_t stamp[4] = {};
    {
      TFileSectionLock section(files[0]);
      files[0].Seek(0, SeekFromBeginning);
      if (files[0].Read(stamp, sizeof stamp, true) != sizeof stamp) continue;
    }
    const int32_t stored = ReadI32(std::span<const uint8_t>(stamp, sizeof stamp), 0);
    if (stored != part.OldStamp && stored != part.NewStamp) continue;
    std::array<bool, 3> written{};
    for (const TCommitTablePart::TWrite& write : part.Writes) {
      TEngineFile& file = files[write.File];
      if (!file.IsOpen()) file.OpenFile();
      TFileSectionLock section(file);
      file.Seek(write.Position, SeekFromBeginning);
      file.Write(write.Bytes.data(), static_cast<int64_t>(write.Bytes.size()));
      written[write.File] = true;
    }
    for (size_t k = 0; k < files.size(); ++k) {
      if (written[k]) files[k].Flush();
    }
  }
}

// Zeroes the journal's signature: from then on it decides nothing.
void VoidJournal(TEngineFile& file, bool sync) {
  const uint8_t zero[16] = {};
  {
    TFileSectionLock section(file);
    file.Seek(0, SeekFromBeginning);
    file.Write(zero, sizeof zero);
  }
  if (sync) file.Flush();
}

// Removes the journal at `path`; a failure leaves it (void or cut short,
// it decides nothing) for a later look. A file still open anywhere (the
// one a database keeps, or one its committer has just made) is refused.
void RemoveQuietly(const std::string& path) {
  try {
    TEngineFile file;
    file.SetFileName(path);
    if (file.Exists()) file.DeleteFile();
  } catch (const ENUXTOREngineError&) {
  }
}

}  // namespace

void SetCommitStepHook(TCommitStepHook hook) { step_hook.store(hook); }

TCommitJournal::TCommitJournal(std::string directory) : FDirectory(std::move(directory)) {}

TCommitJournal::~TCommitJournal() {
  if (!FFile) return;
  // Void between commits. No sync: left behind by a power loss (or by a
  // finisher that had it open), it decides nothing and the next open
  // removes it.
  Forget();
  RemoveQuietly(Path());
}

bool TCommitJournal::TryAcquire() {
  bool expected = false;
  return FInUse.compare_exchange_strong(expected, true);
}

void TCommitJournal::Release() { FInUse.store(false); }

void TCommitJournal::Forget() {
  if (FFile) FFile->CloseFile();
  FFile.reset();
}

void TCommitJournal::Create() {
  // No finisher removes a file its committer has open (the OS layer
  // refuses); one removed between its making and its open is made again
  // under a new name.
  for (int32_t attempt = 0;; ++attempt) {
    FName.clear();
    // A GUID's hexadecimal digits: never the name of an earlier commit.
    for (char c : OSCreateGUIDString()) {
      if (std::isxdigit(static_cast<unsigned char>(c))) FName += c;
    }
    FName += kCommitJournalExtension;
    FFile = std::make_unique<TEngineFile>();
    FFile->SetFileName(Path());
    bool made = false;
    try {
      // Made, then open shared: kept from one commit to the next, it must
      // not keep finishers (of this process too) from opening it.
      FFile->CreateFile();
      FFile->CloseFile();
      try {
        FFile->OpenFile();
        made = true;
      } catch (const ENUXTOREngineError& error) {
        if (error.ErrorCode != NUXTOR_OSENOENT) throw;
      }
      if (made) {
        LockJournal(*FFile);
        // Asked of the disk, not of this process's open files.
        made = OSFileExists(Path());
      }
    } catch (...) {
      // Empty: whoever finds it removes it.
      Forget();
      throw;
    }
    if (made) {
      FNew = true;
      return;
    }
    Forget();
    if (attempt >= 3) DataEngine()->RaiseError(NUXTOR_WRITELOCK, "", "", "", Path(), "", "", "", "", "", 0, 0);
  }
}

void TCommitJournal::Begin() {
  if (FFile) {
    LockJournal(*FFile);
    // Nobody removes a file open here; one removed by hand is made anew.
    if (OSFileExists(Path())) return;
    Forget();
  }
  Create();
}

void TCommitJournal::Write(const std::vector<const TCommitTablePart*>& parts, bool sync) {
  size_t length = kNamesAt + kCheckSize;
  for (const TCommitTablePart* part : parts) {
    for (const std::string& name : part->Files) length += 1 + std::min<size_t>(name.size(), 255);
    length += 12;
    for (const TCommitTablePart::TWrite& write : part->Writes) length += 13 + write.Bytes.size();
  }
  if (static_cast<int64_t>(length) > kMaxRedoLength) FFile->RaiseFileError(NUXTOR_WRITEERR);
  // Every byte is set below: the kept buffer holds the last commit's bytes.
  std::unique_lock<std::mutex> kept(kept_buffer_mutex, std::try_to_lock);
  std::vector<uint8_t, TUnsetAllocator<uint8_t>> own;
  std::vector<uint8_t, TUnsetAllocator<uint8_t>>& contents = kept.owns_lock() ? kept_buffer : own;
  contents.resize(length);
  const std::span<uint8_t> bytes(contents.data(), length);
  const TMD5Digest& signature = DataEngine()->SignatureDigest();
  WriteBytes(bytes, 0, signature.data(), signature.size());
  WriteU8(bytes, kVersionAt, kVersion);
  for (size_t at = kVersionAt + 1; at < kLengthAt; ++at) WriteU8(bytes, at, 0);
  WriteI64(bytes, kLengthAt, static_cast<int64_t>(length));
  WriteU32(bytes, kCountAt, static_cast<uint32_t>(parts.size()));
  size_t at = kNamesAt;
  for (const TCommitTablePart* part : parts) {
    for (const std::string& name : part->Files) {
      const size_t size = std::min<size_t>(name.size(), 255);
      WriteU8(bytes, at, static_cast<uint8_t>(size));
      WriteBytes(bytes, at + 1, name.data(), size);
      at += 1 + size;
    }
    WriteI32(bytes, at, part->OldStamp);
    WriteI32(bytes, at + 4, part->NewStamp);
    WriteU32(bytes, at + 8, static_cast<uint32_t>(part->Writes.size()));
    at += 12;
    for (const TCommitTablePart::TWrite& write : part->Writes) {
      WriteU8(bytes, at, write.File);
      WriteI64(bytes, at + 1, write.Position);
      WriteU32(bytes, at + 9, static_cast<uint32_t>(write.Bytes.size()));
      if (!write.Bytes.empty()) WriteBytes(bytes, at + 13, write.Bytes.data(), write.Bytes.size());
      at += 13 + write.Bytes.size();
    }
  }
  WriteU64(bytes, length - kCheckSize, JournalCheck(bytes.first(length - kCheckSize)));
  {
    TFileSectionLock section(*FFile);
    FFile->Seek(0, SeekFromBeginning);
    FFile->Write(contents.data(), static_cast<int64_t>(length));
  }
  FWritten = length;
  if (contents.capacity() > kKeptBufferSize) {
    contents.clear();
    contents.shrink_to_fit();
  }
  if (kept.owns_lock()) kept.unlock();
  // Nothing is written in place before the journal is on disk, and a new
  // one's directory entry beside it.
  if (sync) {
    TSyncSet syncs;
    syncs.AddFile(FFile.get());
    if (FNew) syncs.AddDirectory(FDirectory);
    syncs.SyncAll();
    FNew = false;
  }
}

void TCommitJournal::End() {
  if (!FFile) return;
  try {
    VoidJournal(*FFile, false);
  } catch (const ENUXTOREngineError&) {
    // Still complete: applied again by whoever looks, over the same
    // contents. Let go of as after a failure past the commit point.
    Abandon();
    return;
  }
  FFile->LockRegion(kLockAt, 1, false);
  // A very large commit's file is not kept: the disk space goes back, and
  // the next commit makes a new one.
  if (FWritten > kKeptFileSize) {
    Forget();
    RemoveQuietly(Path());
  }
}

void TCommitJournal::Abandon() { Forget(); }

void TCommitJournal::Remove(bool sync) {
  if (!FFile) return;
  // Void before letting go, so that a finisher waiting for the lock finds
  // nothing to apply over tables that may be written again at once. A
  // failure there still removes it: gone, it decides nothing either.
  try {
    VoidJournal(*FFile, sync);
  } catch (const ENUXTOREngineError&) {
  }
  Forget();
  TEngineFile file;
  file.SetFileName(Path());
  if (file.Exists()) file.DeleteFile();
  if (sync && !OSFlushDirectory(FDirectory)) {
    DataEngine()->RaiseError(NUXTOR_WRITEERR, "", "", "", FDirectory, "", "", "", "", "", 0, 0);
  }
}

bool TCommitJournal::Finish(const std::string& directory, const std::string& name) {
  TEngineFile file;
  // Removed before the open: the commit is over.
  if (!OpenJournal(file, directory + name)) return false;
  bool applied = false;
  try {
    LockJournal(file);
    try {
      // Gone meanwhile: whoever removed it had finished it.
      if (OSFileExists(directory + name)) {
        const std::vector<uint8_t> contents = ReadAll(file, kMaxRedoLength);
        std::vector<TCommitTablePart> parts;
        const std::span<const uint8_t> bytes(contents);
        const bool old_layout = bytes.size() > kVersionAt && ReadU8(bytes, kVersionAt) == kOldVersion &&
                                std::memcmp(bytes.data(), DataEngine()->SignatureDigest().data(), 16) == 0;
        if (old_layout) {
          // Recovered through its table journals.
          file.LockRegion(kLockAt, 1, false);
          file.CloseFile();
          return false;
        }
        if (ParseJournal(bytes, parts)) {
          ApplyParts(directory, parts);
          VoidJournal(file, true);
          applied = true;
        }
      }
    } catch (...) {
      file.LockRegion(kLockAt, 1, false);
      throw;
    }
    file.LockRegion(kLockAt, 1, false);
  } catch (...) {
    file.CloseFile();
    throw;
  }
  file.CloseFile();
  // Void (or cut short by a kill while it was written, which never wrote
  // in place): it decides nothing, and goes, unless its database keeps it
  // open for its next commit.
  RemoveQuietly(directory + name);
  return applied;
}

void TCommitJournal::FinishAll(const std::string& directory) {
  std::vector<std::string> names;
  OSListFiles(names, directory + "*" + kCommitJournalExtension, true);
  for (const std::string& name : names) {
    try {
      Finish(directory, name);
    } catch (const ENUXTOREngineError&) {
      // Left for the look of one of its tables, which reports it.
    }
  }
}

bool TCommitJournal::IsComplete(const std::string& directory, const std::string& name) {
  TEngineFile file;
  file.SetReadOnly(true);
  if (!OpenJournal(file, directory + name)) return false;
  try {
    const std::vector<uint8_t> contents = ReadAll(file, kMaxRedoLength);
    file.CloseFile();
    std::vector<TCommitTablePart> parts;
    return ParseJournal(contents, parts);
  } catch (const ENUXTOREngineError& error) {
    file.CloseFile();
    if (error.ErrorCode == NUXTOR_OSENOENT) return false;
    throw;
  }
}

bool TCommitJournal::Read(const std::string& path, std::vector<std::string>& table_journals) {
  table_journals.clear();
  TEngineFile file;
  file.SetReadOnly(true);
  // Removed before the open: the commit is over.
  if (!OpenJournal(file, path)) return false;
  std::vector<uint8_t> contents;
  try {
    const int64_t size = file.GetSize();
    if (size < static_cast<int64_t>(kNamesAt + kCheckSize) || size > kMaxLength) return false;
    contents.resize(static_cast<size_t>(size));
    TFileSectionLock section(file);
    file.Seek(0, SeekFromBeginning);
    file.Read(contents.data(), size);
  } catch (const ENUXTOREngineError& error) {
    if (error.ErrorCode == NUXTOR_OSENOENT) return false;
    throw;
  }
  const std::span<const uint8_t> bytes(contents);
  size_t end = 0;
  if (!CheckedFrame(bytes, kOldVersion, end)) return false;
  const uint32_t count = ReadU32(bytes, kCountAt);
  size_t at = kNamesAt;
  for (uint32_t i = 0; i < count; ++i) {
    if (at >= end || at + 1 + bytes[at] > end) file.RaiseFileError(NUXTOR_HEADERCORRUPT);
    table_journals.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 1), bytes[at]);
    at += 1 + bytes[at];
  }
  return true;
}

void TCommitJournal::RemoveWhenRecovered(const std::string& directory, const std::string& name) {
  try {
    std::vector<std::string> table_journals;
    if (!Read(directory + name, table_journals)) return;
    for (const std::string& journal : table_journals) {
      if (TTableJournal::MayBelongToCommit(directory + journal, name)) return;
    }
    TEngineFile file;
    file.SetFileName(directory + name);
    if (file.Exists()) file.DeleteFile();
    OSFlushDirectory(directory);
  } catch (const ENUXTOREngineError&) {
    // Left for the next recovery of one of its tables; with every table
    // journal void it undoes nothing.
  }
}

void TCommitJournal::RemoveCutShort(const std::string& directory, const std::string& name) {
  try {
    TEngineFile file;
    file.SetFileName(directory + name);
    if (!file.Exists()) return;
    std::vector<std::string> table_journals;
    if (Read(directory + name, table_journals)) return;
    // No sync: come back after a power loss, it is still cut short and
    // still undoes nothing.
    if (file.Exists()) file.DeleteFile();
  } catch (const ENUXTOREngineError&) {
    // Left for the next recovery that finds it; it undoes nothing.
  }
}

// ---- One commit of several tables ------------------------------------------------------

void CommitTables(const std::vector<TDataTable*>& tables, TCommitJournal& commit, bool sync) {
  std::vector<TCommitTablePart> parts(tables.size());
  size_t captured = 0;  // tables whose change is held in `parts` (step 1)
  bool begun = false;
  try {
    commit.Begin();
    begun = true;
    for (TDataTable* table : tables) {
      ++captured;
      table->CaptureCommitWrite(commit.Name(), parts[captured - 1]);
    }
    Reach(TCommitStep::TableJournalsWritten, 0);
    std::vector<const TCommitTablePart*> written;
    for (const TCommitTablePart& part : parts) written.push_back(&part);
    commit.Write(written, sync);
  } catch (...) {
    // Nothing in place but the stamps: every table keeps its changes for
    // a retry or a rollback, and the journal goes (for good, on disk,
    // before the caller hears of the failure).
    for (size_t i = 0; i < captured; ++i) tables[i]->CancelCommitWrite(sync);
    try {
      // Voided first: a journal that reached the disk whole (its sync
      // failing elsewhere) must never be applied after the caller heard
      // of the failure.
      if (begun) commit.Remove(sync);
    } catch (const ENUXTOREngineError&) {
      // Void, or never complete: it decides nothing.
    }
    throw;
  }
  Reach(TCommitStep::CommitJournalWritten, 0);
  // Committed. The tables in place, then all their files synced together;
  // a failure from here on leaves the journal for the tables' next use.
  bool finished = false;
  try {
    TSyncSet syncs;
    for (size_t i = 0; i < tables.size(); ++i) {
      tables[i]->WriteCommitInPlace(parts[i], sync, syncs);
      Reach(TCommitStep::TableWritten, static_cast<int32_t>(i + 1));
    }
    syncs.SyncAll();
    Reach(TCommitStep::TablesSynced, static_cast<int32_t>(tables.size()));
    commit.End();
    finished = true;
  } catch (...) {
    // The commit stands in its journal: whoever uses one of its tables
    // next (this process too) finishes it first.
    commit.Abandon();
  }
  if (finished) Reach(TCommitStep::CommitJournalRemoved, static_cast<int32_t>(tables.size()));
  for (TDataTable* table : tables) table->EndCommitWrite(finished);
}

}  // namespace nuxtor
