#include "engine/storage/commit_journal.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>
#include <span>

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
constexpr uint8_t kVersion = 1;
// Names of at most 255 characters, at most a few thousand tables.
constexpr int64_t kMaxLength = 1 << 22;

std::atomic<TCommitStepHook> step_hook{nullptr};

void Reach(TCommitStep step, int32_t table) {
  if (TCommitStepHook hook = step_hook.load()) hook(step, table);
}

std::string FileNameOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

void SetCommitStepHook(TCommitStepHook hook) { step_hook.store(hook); }

TCommitJournal::TCommitJournal(std::string directory) : FDirectory(std::move(directory)) {
  // A GUID's hexadecimal digits: never the name of an earlier commit.
  for (char c : OSCreateGUIDString()) {
    if (std::isxdigit(static_cast<unsigned char>(c))) FName += c;
  }
  FName += kCommitJournalExtension;
}

void TCommitJournal::Write(const std::vector<std::string>& table_journals, bool sync, TSyncSet& syncs) {
  size_t length = kNamesAt + kCheckSize;
  for (const std::string& name : table_journals) length += 1 + std::min<size_t>(name.size(), 255);
  std::vector<uint8_t> contents(length, 0);
  const std::span<uint8_t> bytes(contents);
  const TMD5Digest& signature = DataEngine()->SignatureDigest();
  WriteBytes(bytes, 0, signature.data(), signature.size());
  WriteU8(bytes, kVersionAt, kVersion);
  WriteI64(bytes, kLengthAt, static_cast<int64_t>(length));
  WriteU32(bytes, kCountAt, static_cast<uint32_t>(table_journals.size()));
  size_t at = kNamesAt;
  for (const std::string& name : table_journals) {
    const size_t size = std::min<size_t>(name.size(), 255);
    WriteU8(bytes, at, static_cast<uint8_t>(size));
    WriteBytes(bytes, at + 1, name.data(), size);
    at += 1 + size;
  }
  WriteU64(bytes, length - kCheckSize, JournalCheck(bytes.first(length - kCheckSize)));

  TEngineFile file;
  file.SetFileName(Path());
  FWritten = true;  // from here on, whatever was made goes at Remove
  file.CreateFile();
  {
    TFileSectionLock section(file);
    file.Seek(0, SeekFromBeginning);
    file.Write(contents.data(), static_cast<int64_t>(length));
  }
  // The table journals, this journal and the directory that names them
  // all reach the disk before anything is written in place; among
  // themselves their order does not matter, so they sync together.
  if (sync) {
    syncs.AddFile(&file);
    syncs.AddDirectory(FDirectory);
  }
  syncs.SyncAll();
  file.CloseFile();
}

bool TCommitJournal::Remove(bool sync) {
  if (!FWritten) return true;
  TEngineFile file;
  file.SetFileName(Path());
  if (file.Exists()) file.DeleteFile();
  FWritten = false;
  // Once the name is gone the commit point is passed, for every process:
  // a failed directory sync cannot undo it, and must not make a commit
  // that others already see look failed.
  return !sync || OSFlushDirectory(FDirectory);
}

bool TCommitJournal::Read(const std::string& path, std::vector<std::string>& table_journals) {
  table_journals.clear();
  TEngineFile file;
  file.SetFileName(path);
  file.SetReadOnly(true);
  if (!file.Exists()) return false;
  std::vector<uint8_t> contents;
  try {
    file.OpenFile();
    const int64_t size = file.GetSize();
    if (size < static_cast<int64_t>(kNamesAt + kCheckSize) || size > kMaxLength) return false;
    contents.resize(static_cast<size_t>(size));
    TFileSectionLock section(file);
    file.Seek(0, SeekFromBeginning);
    file.Read(contents.data(), size);
  } catch (const ENUXTOREngineError& error) {
    // Removed between the look and the open: the commit is over.
    if (error.ErrorCode == NUXTOR_OSENOENT) return false;
    throw;
  }
  const std::span<const uint8_t> bytes(contents);
  const TMD5Digest& signature = DataEngine()->SignatureDigest();
  if (std::memcmp(bytes.data(), signature.data(), signature.size()) != 0 || ReadU8(bytes, kVersionAt) != kVersion) {
    return false;
  }
  const int64_t length = ReadI64(bytes, kLengthAt);
  if (length < static_cast<int64_t>(kNamesAt + kCheckSize) || length > static_cast<int64_t>(bytes.size())) {
    return false;
  }
  const size_t end = static_cast<size_t>(length) - kCheckSize;
  if (ReadU64(bytes, end) != JournalCheck(bytes.first(end))) return false;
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

void CommitTables(const std::vector<TDataTable*>& tables, const std::string& directory, bool sync) {
  TCommitJournal commit(directory);
  size_t journaled = 0;  // tables whose journal is written (step 1)
  size_t begun = 0;      // tables whose write in place began (step 3)
  bool removal_synced = true;
  try {
    std::vector<std::string> names;
    TSyncSet syncs;
    for (TDataTable* table : tables) {
      table->JournalCommitWrite(commit.Name(), sync, syncs);
      ++journaled;
      names.push_back(FileNameOf(table->JournalFileName()));
    }
    Reach(TCommitStep::TableJournalsWritten, 0);
    commit.Write(names, sync, syncs);
    Reach(TCommitStep::CommitJournalWritten, 0);
    // Every table in place, then all their files synced together: the
    // journals already on disk undo any of them until the commit point.
    for (TDataTable* table : tables) {
      ++begun;
      table->WriteCommitInPlace(sync, syncs);
      Reach(TCommitStep::TableWritten, static_cast<int32_t>(begun));
    }
    syncs.SyncAll();
    removal_synced = commit.Remove(sync);
  } catch (...) {
    // Every table back as it was, its changes queued again; the commit
    // journal goes only when no table journal still needs it.
    bool undone = true;
    for (size_t i = 0; i < journaled; ++i) {
      if (!tables[i]->CancelCommitWrite(i < begun, sync)) undone = false;
    }
    if (undone) {
      try {
        commit.Remove(sync);
      } catch (const ENUXTOREngineError&) {
        // Its table journals are void: it undoes nothing.
      }
    }
    throw;
  }
  Reach(TCommitStep::CommitJournalRemoved, static_cast<int32_t>(begun));
  // Committed: a journal left complete names a commit journal that is
  // gone, and is dropped unapplied by whoever finds it. Only when the
  // removal's directory sync failed could the commit journal come back
  // after a power loss: then the drops must reach the disk themselves.
  for (TDataTable* table : tables) table->EndCommitWrite(sync, removal_synced);
}

}  // namespace nuxtor
