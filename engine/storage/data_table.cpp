#include "engine/storage/data_table.h"

#include <algorithm>
#include <exception>

#include "engine/storage/byte_order.h"
#include "engine/storage/commit_journal.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file_check.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/number_helpers.h"
#include "engine/storage/path_helpers.h"
#include "engine/storage/sync_together.h"
#include "engine/storage/table_replacement.h"

namespace nuxtor {
namespace {

std::string IndexBackupName(const TDataDirectory& database, const std::string& table_name) {
  return database.GetDirectory() + table_name + DataEngine()->IndexBackupExtension();
}

}  // namespace

TDataTable::TDataTable(TDataDirectory* owner, std::string_view table_name)
    : FDataDirectory(owner),
      FTableName(table_name),
      FDataFile(std::make_unique<TDataFile>(this)),
      FIndexFile(std::make_unique<TIndexFile>(this, FDataFile.get())),
      FBlobFile(std::make_unique<TBlobFile>(this, FDataFile.get())),
      FJournal(std::make_unique<TTableJournal>(
          std::array<TBufferedFile*, 3>{FDataFile.get(), FIndexFile.get(), FBlobFile.get()})),
      FDataPassword(std::make_unique<TDataPassword>(owner->GetDataSession())) {
  FRecordLocks.SetBitCount(kInitialRecordLockBits);
  FTransactionRecordLocks.SetBitCount(kInitialRecordLockBits);
  FSemaphoreLocks.SetBitCount(static_cast<int32_t>(DataEngine()->SemaphoreLockRange()));
}

TDataTable::~TDataTable() {
  // Whatever still counts as a user is gone now; a system close forces the
  // files shut and writes an exclusive table.
  FUseCount = 0;
  FInTransaction = false;
  try {
    CloseTable(true, true);
  } catch (const std::exception&) {
    // A destructor cannot raise; the owner's FreeDataTables reports this.
    CloseFiles();
  }
}

TDataSession* TDataTable::GetDataSession() const { return FDataDirectory->GetDataSession(); }

bool TDataTable::IsRemote() const { return FDataDirectory->GetIsRemote(); }

std::string TDataTable::GetProperTableName() const { return FErrorTableName.empty() ? FTableName : FErrorTableName; }

std::string TDataTable::GetProperDataDirectoryName() const { return FDataDirectory->GetProperDataDirectoryName(); }

void TDataTable::RaiseError(uint16_t code) const { FDataDirectory->RaiseTableError(code, GetProperTableName()); }

bool TDataTable::ForceBufferFlush() const { return GetDataSession()->GetForceBufferFlush(); }

bool TDataTable::StrictChangeDetection() const { return GetDataSession()->GetStrictChangeDetection(); }

bool TDataTable::MaySpillChanges() const { return (!UsesJournal() || FUnseen) && !FInTransaction; }

bool TDataTable::LazyReadLock(TDataCursor* cursor) {
  // The cursor's operation releases this read lock at its end; without a
  // cursor, or under strict change detection, the caller already holds it.
  if (cursor == nullptr || StrictChangeDetection()) return true;
  return !ReadLockTable();
}

int32_t TDataTable::ReadAheadCount(TDataCursor* cursor, TTableFileKind kind, int32_t direction) {
  // The table cannot see the cursor's order, but the cursor's own misses
  // tell whether it travels through the records in sequence: then each miss
  // reads twice as far ahead as the last one did (the data file caps it at
  // its read-ahead buffers), and a cursor that jumps about reads one record
  // a time and leaves the cache alone. BLOB blocks earn theirs the same
  // way: a pass reading each record's value in file order, or one long
  // value, reads many blocks at once where it read, locked and checked the
  // table once per block. Index pages keep their single-page reads (their
  // file reserves one read-ahead buffer).
  switch (kind) {
    case TTableFileKind::Data:
      return std::max(1, FDataFile->SequentialReadAhead(cursor, direction));
    case TTableFileKind::Blob:
      return std::max(1, FBlobFile->SequentialReadAhead(cursor, direction));
    case TTableFileKind::Index:
      break;
  }
  return 1;
}

// ---- Lifetime and files -----------------------------------------------------------

void TDataTable::AssignTableParams(bool use_temporary_flag, bool is_result_set) {
  const TDataEngine& engine = *DataEngine();
  const std::string& directory = FDataDirectory->GetDirectory();
  const bool in_memory = FDataDirectory->GetInMemory();
  const struct {
    TEngineFile* file;
    const std::string& extension;
  } files[] = {{FDataFile.get(), FTemporary ? engine.DataTempExtension() : engine.DataExtension()},
               {FIndexFile.get(), FTemporary ? engine.IndexTempExtension() : engine.IndexExtension()},
               {FBlobFile.get(), FTemporary ? engine.BlobTempExtension() : engine.BlobExtension()}};
  // A temporary result table in memory spills into the session's private
  // folder (the temporary folder) past the result memory budget.
  std::string spill;
  if (is_result_set && in_memory && use_temporary_flag && FTemporary) {
    spill = FDataDirectory->GetDataSession()->GetPrivateDirectory();
    if (!spill.empty() && spill.back() != '/') spill += '/';
  }
  for (const auto& entry : files) {
    entry.file->SetFileName(directory + EnsureFileExt(FTableName, entry.extension, entry.extension));
    entry.file->SetSpillDirectory(spill);
    entry.file->SetExclusive(FExclusive);
    entry.file->SetReadOnly(FReadOnly);
    entry.file->SetInMemory(in_memory);
    entry.file->SetTemporary(use_temporary_flag && FTemporary);
  }
  if (is_result_set && !in_memory) FIndexFile->SetBufferAll(true);
  FJournal->Close();
  FJournal->SetFileName(directory + EnsureFileExt(FTableName, engine.DataExtension(), kJournalExtension), FReadOnly);
}

bool TDataTable::UsesJournal() const { return !FTemporary && !FDataDirectory->GetInMemory(); }

void TDataTable::OpenTable(bool system_open, bool do_header_checks) {
  if (!system_open) IncUseCount();
  if (FIsOpen) return;
  if (IsRemote()) {
    FIsOpen = true;
    return;
  }
  try {
    FMissingIndex = false;
    FIsOpen = true;
    AssignTableParams(true, false);
    // A replacement of the files that a killed process left half done.
    CompleteTableReplacement(
        {FDataDirectory->GetDirectory(), FTableName, FDataDirectory->GetInMemory(), GetProperDataDirectoryName()});
    FDataFile->OpenFile();
    OpenIndexFile();
    // An open for verify or repair (no header checks) takes the BLOB file
    // the field definitions call for, so that a wrong count in the header
    // can be fixed with the values still there.
    if (HasBlobs() || (!do_header_checks && FDataFile->DefinesBlobFields() && FBlobFile->Exists())) {
      FBlobFile->OpenFile();
    }
    const bool any_read_only = FDataFile->ReadOnly() || FIndexFile->ReadOnly() ||
                               (FBlobFile->IsOpen() && FBlobFile->ReadOnly());
    FMarkedReadOnly = FDataFile->MarkedReadOnly() || FIndexFile->MarkedReadOnly() ||
                      (FBlobFile->IsOpen() && FBlobFile->MarkedReadOnly());
    FReadOnly = FReadOnly || any_read_only || FMarkedReadOnly;
    FJournal->SetFileName(FJournal->FileName(), FReadOnly);
    FDataTableLocks = (FExclusive || FMarkedReadOnly) ? nullptr : FDataDirectory->GetLocks()->AddDataTable(FTableName);
    const bool read_locked = FDataTableLocks != nullptr && FDataTableLocks->ReadLock();
    try {
      if (UsesJournal() && !FReadOnly) FDataDirectory->FinishCommitJournals();
      // The definitions were read with the files: again when a killed
      // writer's flush was undone under them.
      if (RecoverJournal()) {
        FDataFile->ReadHeader();
        FDataFile->ReadFields();
        FIndexFile->ReadHeader();
        FIndexFile->ReadIndexes();
      }
      ReadHeaders();
      if (do_header_checks) CheckHeaders();
    } catch (...) {
      if (read_locked) FDataTableLocks->ReadUnlock();
      throw;
    }
    if (read_locked) FDataTableLocks->ReadUnlock();
  } catch (...) {
    if (!system_open) DecUseCount();
    CloseFiles();
    throw;
  }
}

void TDataTable::OpenIndexFile() {
  bool unreadable = false;
  try {
    FIndexFile->OpenFile();
    return;
  } catch (const ENUXTOREngineError& error) {
    // A missing file is replaced; an unreadable one (cut short by a crash
    // during its creation, say) too, but it may still hold every index
    // definition, so it is kept under its backup name.
    if (error.ErrorCode == NUXTOR_READERR) unreadable = true;
    else if (error.ErrorCode != NUXTOR_OSENOENT) throw;
  }
  RecreateIndexFile(unreadable);
}

void TDataTable::RecreateIndexFile(bool keep_old) {
  const uint16_t failure = keep_old ? NUXTOR_READERR : NUXTOR_OSENOENT;
  // A read-only database is never written, not even to replace its index:
  // the error names the index file, since the data file is there.
  if (FReadOnly) {
    const std::string file = EnsureFileExt(FTableName, DataEngine()->IndexExtension(), DataEngine()->IndexExtension());
    const std::string reason = FDataDirectory->GetReadOnly() ? FDataDirectory->GetReadOnlyReason()
                                                             : "a file of the table cannot be written";
    DataEngine()->RaiseError(failure, GetDataSession()->GetRemoteLocation(), "", GetProperDataDirectoryName(), file,
                             "", "", "the index file '" + file + "' is not rebuilt: " + reason, "", "", 0, 0);
  }
  // Another user of the table would go on with an index file of its own;
  // holding the data file alone proves there is none.
  const bool reopen_shared = !FExclusive;
  if (reopen_shared) {
    FDataFile->CloseFile();
    FDataFile->SetExclusive(true);
    try {
      FDataFile->OpenFile();
    } catch (const ENUXTOREngineError& error) {
      FDataFile->SetExclusive(false);
      if (error.ErrorCode != NUXTOR_OSEACCES) throw;
      // Someone else has the table open: report the index file's failure.
      FIndexFile->RaiseFileError(failure);
    }
  }
  FIndexFile->CloseFile();
  if (keep_old) {
    // Moving never replaces: with an earlier backup still there, both are
    // kept and the table stays unopenable until someone looks at them.
    TEngineFile old_file;
    old_file.SetFileName(FIndexFile->FileName());
    old_file.SetInMemory(FIndexFile->InMemory());
    try {
      old_file.RenameFile(IndexBackupName(*FDataDirectory, FTableName));
    } catch (const ENUXTOREngineError&) {
      FIndexFile->RaiseFileError(failure);
    }
  }
  FIndexFile->CreateFile();
  // The two slots every index file carries: without them the next ordinary
  // open refuses the file as damaged.
  FIndexFile->SetIndexDefinition(kPrimaryIndexPos, AutoPrimaryIndexDefinition());
  FIndexFile->SetIndexDefinition(kFullTextIndexPos, FullTextIndexDefinition());
  FIndexFile->WriteHeader(true);
  FIndexFile->WriteIndexes(true);
  FIndexFile->CloseFile();
  if (reopen_shared) {
    FDataFile->CloseFile();
    FDataFile->SetExclusive(false);
    FDataFile->OpenFile();
  }
  FIndexFile->OpenFile();
  FMissingIndex = true;
}

void TDataTable::CloseFiles() {
  if (UsesJournal() && !FReadOnly && !FJournalPending && FDataFile->IsOpen()) {
    RemoveVoidJournal();
  } else {
    FJournal->Close();
  }
  FJournalPending = false;
  FIndexFile->CloseFile();
  FBlobFile->CloseFile();
  FDataFile->CloseFile();
  FDataTableLocks = nullptr;
  FMissingIndex = false;
  FWrittenTo = false;
  FIsOpen = false;
}

void TDataTable::RemoveVoidJournal() {
  FJournal->Close();
  // The removal's locks (table_journal.h), never waited for: whoever holds
  // one of them is still using the table, and its own last close removes
  // the journal.
  const bool shared = FDataTableLocks != nullptr;
  if (shared && !FDataTableLocks->TryWriteLockNow()) return;
  const bool table_locked = shared && FDataFile->LockTable();
  try {
    if (!shared || table_locked) FJournal->RemoveIfVoid(FDataDirectory->GetInMemory());
  } catch (const ENUXTOREngineError&) {
    // A journal that cannot be removed stays, void, for a later close.
  }
  if (table_locked) FDataFile->UnlockTable();
  if (shared) {
    try {
      FDataTableLocks->WriteUnlock(true);
    } catch (const ENUXTOREngineError&) {
      // The lock goes with the lock file's close.
    }
  }
}

void TDataTable::ReleaseLocks() {
  UnlockAll(false);
  UnlockAllSemaphores();
  if (FDataTableLocks != nullptr) {
    FDataTableLocks->ReadUnlock();
    FDataTableLocks->WriteUnlock(!FInTransaction);
  }
}

void TDataTable::CloseTable(bool free_if_temporary, bool system_open) {
  if (!FIsOpen) return;
  if (!system_open) DecUseCount();
  if (FInTransaction || FUseCount > 0) return;
  if (IsRemote()) {
    UnlockAll(false);
    FIsOpen = false;
    return;
  }
  if (FExclusive && !FReadOnly) {
    if (free_if_temporary && FTemporary) {
      FreeBuffers(true, false, false);
    } else {
      FlushBuffers(true, false, false, false, false);
    }
  }
  ReleaseLocks();
  if (FDataDirectory->GetKeepTablesOpen() && !system_open && !FExclusive) return;
  CloseFiles();
}

void TDataTable::CreateTable(const TTableCreateParams& params, bool use_temporary_flag, bool is_result_set) {
  IncUseCount();
  FIsOpen = true;
  if (IsRemote()) return;
  try {
    AssignTableParams(use_temporary_flag, is_result_set);
    FDataFile->CreateFile();
    // A journal left by an earlier table of this name is not this one's.
    TTableJournal::DeleteFile(FJournal->FileName(), FDataDirectory->GetInMemory());
    TMD5Digest digest{};
    if (params.NewEncrypted) {
      GetDataSession()->AddPassword(params.NewPassword);
      digest = GetDigestForPassword(params.NewPassword);
    }
    FDataFile->UpdateHeader(params.NewLocaleID, params.NewUserMajorVersion, params.NewUserMinorVersion,
                            params.NewEncrypted, digest, params.NewDescription, params.NewIndexPageSize,
                            params.NewBlobBlockSize, params.NewLastAutoIncID == -1 ? 0 : params.NewLastAutoIncID);
    FDataFile->AddFields(params.FieldDefinitions);
    // With forced flushes every header reaches the disk as it is written,
    // not only those followed by definitions.
    FDataFile->WriteHeader(true);
    if (ForceBufferFlush()) FDataFile->Flush();
    FDataFile->WriteFields();
    FDataFile->InitializeBuffers();

    FIndexFile->CreateFile();
    FIndexFile->SetIndexDefinition(kPrimaryIndexPos, params.IndexDefinitions[kPrimaryIndexPos]);
    for (int32_t i = 1; i <= params.NumberOfIndexes && i <= kMaxSecondaryIndexes; ++i) {
      FIndexFile->SetIndexDefinition(i, params.IndexDefinitions[static_cast<size_t>(i)]);
    }
    FIndexFile->SetIndexCount(params.NumberOfIndexes);
    FIndexFile->SetIndexDefinition(kFullTextIndexPos, params.IndexDefinitions[kFullTextIndexPos]);
    FIndexFile->WriteHeader(true);
    if (ForceBufferFlush()) FIndexFile->Flush();
    FIndexFile->WriteIndexes(true);
    FIndexFile->InitializeBuffers();

    if (HasBlobs()) {
      FBlobFile->CreateFile();
      FBlobFile->WriteHeader(true);
      if (ForceBufferFlush()) FBlobFile->Flush();
      FBlobFile->InitializeBuffers();
    }
  } catch (...) {
    DecUseCount();
    CloseFiles();
    // The create's own failure is what the caller must see; a file that
    // cannot be removed as well stays behind for the next create to replace.
    for (TEngineFile* file : {static_cast<TEngineFile*>(FIndexFile.get()), static_cast<TEngineFile*>(FBlobFile.get()),
                              static_cast<TEngineFile*>(FDataFile.get())}) {
      try {
        if (file->Exists()) file->DeleteFile();
      } catch (const ENUXTOREngineError&) {
      }
    }
    throw;
  }
}

void TDataTable::DeleteTable() {
  if (IsRemote()) return;
  AssignTableParams(true, false);
  FDataFile->DeleteFile();
  FIndexFile->DeleteFile();
  if (FBlobFile->Exists()) FBlobFile->DeleteFile();
  TTableJournal::DeleteFile(FJournal->FileName(), FDataDirectory->GetInMemory());
}

void TDataTable::RenameTable(TDataDirectory* new_data_directory, std::string_view new_table_name,
                             bool backup_extensions) {
  if (IsRemote()) return;
  AssignTableParams(true, false);
  const TDataEngine& engine = *DataEngine();
  const std::string root = StripFilePathAndExtension(new_table_name, engine.DataExtension());
  const struct {
    TEngineFile* file;
    const std::string& extension;
    const std::string& backup_extension;
  } files[] = {
      {FDataFile.get(), FTemporary ? engine.DataTempExtension() : engine.DataExtension(), engine.DataBackupExtension()},
      {FIndexFile.get(), FTemporary ? engine.IndexTempExtension() : engine.IndexExtension(),
       engine.IndexBackupExtension()},
      {FBlobFile.get(), FTemporary ? engine.BlobTempExtension() : engine.BlobExtension(), engine.BlobBackupExtension()}};
  for (const auto& entry : files) {
    const std::string target =
        new_data_directory->GetDirectory() + root + (backup_extensions ? entry.backup_extension : entry.extension);
    if (backup_extensions) {
      TEngineFile old_backup;
      old_backup.SetFileName(target);
      old_backup.SetInMemory(new_data_directory->GetInMemory());
      if (old_backup.Exists()) old_backup.DeleteFile();
    }
    if (entry.file->Exists()) entry.file->RenameFile(target);
  }
  // A journal still there goes with the files it undoes; kept files need
  // none.
  TEngineFile journal;
  journal.SetFileName(FJournal->FileName());
  journal.SetInMemory(FDataDirectory->GetInMemory());
  if (!journal.Exists()) return;
  if (backup_extensions) {
    journal.DeleteFile();
  } else {
    journal.RenameFile(new_data_directory->GetDirectory() +
                       EnsureFileExt(new_table_name, engine.DataExtension(), kJournalExtension));
  }
}

void TDataTable::EmptyTable() {
  ClearHeaders();
  // Clearing a header frees its file's buffers; a temporary file is not
  // written after that (it keeps its length), so freeing them again would
  // only put the same spares in the same order once more.
  if (!IsTemporary()) return FreeBuffers(true, false, false);
  const std::array<TBufferedFile*, 3> files = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  for (TBufferedFile* file : files) {
    if (file->IsOpen()) file->AdjustBuffers();
  }
}

void TDataTable::EmptyIndex() {
  ClearIndexHeader();
  FIndexFile->FreeBuffers();
}

void TDataTable::InternalBackupIndex(TDataDirectory* temp_data_directory) {
  FlushBuffers(false, false, false, false, false);
  FIndexFile->CopyToFile(IndexBackupName(*temp_data_directory, FTableName), temp_data_directory->GetInMemory(), 0);
}

void TDataTable::InternalRestoreIndex(TDataDirectory* temp_data_directory, bool remove_only, bool remove_backup) {
  TEngineFile backup;
  backup.SetFileName(IndexBackupName(*temp_data_directory, FTableName));
  backup.SetInMemory(temp_data_directory->GetInMemory());
  if (!remove_only) {
    FIndexFile->CopyFromFile(backup.FileName(), backup.InMemory());
    // The file under the cache was replaced: what the cache holds is stale.
    FIndexFile->FreeBuffers();
    FIndexFile->ReadHeader();
    FIndexFile->ReadIndexes();
  }
  if (remove_backup) {
    if (backup.Exists()) backup.DeleteFile();
    return;
  }
  if (temp_data_directory == FDataDirectory) return;
  backup.OpenFile();
  backup.CopyToFile(IndexBackupName(*FDataDirectory, FTableName), FDataDirectory->GetInMemory(), 0);
  backup.CloseFile();
  backup.DeleteFile();
}

// ---- Headers and buffers ----------------------------------------------------------

void TDataTable::ReadHeaders() {
  FDataFile->ReadHeader();
  FIndexFile->ReadHeader();
  if (HasBlobs() && FBlobFile->IsOpen()) FBlobFile->ReadHeader();
}

void TDataTable::CheckHeaders() {
  CheckDataFileHeader(*FDataFile);
  if (!FMissingIndex) FIndexFile->CheckHeader();
  if (HasBlobs() && FBlobFile->IsOpen()) FBlobFile->CheckHeader();
}

void TDataTable::ClearHeaders() {
  if (FDataFile->IsOpen()) FDataFile->ClearHeader();
  if (FIndexFile->IsOpen()) FIndexFile->ClearHeader();
  if (FBlobFile->IsOpen()) FBlobFile->ClearHeader();
}

void TDataTable::ClearIndexHeader() {
  if (FIndexFile->IsOpen()) FIndexFile->ClearHeader();
}

void TDataTable::UpdateDataHeader(int32_t new_locale_id, uint16_t new_user_major_version,
                                  uint16_t new_user_minor_version, bool new_encrypted, std::string_view new_password,
                                  const std::string& new_description, int32_t new_index_page_size,
                                  int32_t new_blob_block_size, int32_t new_last_auto_inc_id) {
  const TMD5Digest digest = new_encrypted ? GetDigestForPassword(new_password) : TMD5Digest{};
  FDataFile->UpdateHeader(new_locale_id, new_user_major_version, new_user_minor_version, new_encrypted, digest,
                          new_description, new_index_page_size, new_blob_block_size, new_last_auto_inc_id);
}

TBlobHeader TDataTable::GetBlobHeader() const { return HasBlobs() ? FBlobFile->GetHeader() : TBlobHeader{}; }

void TDataTable::UpdateHeaderStamps(bool update_data_header, bool update_index_header, bool update_blob_header) {
  if (update_data_header && FDataFile->IsOpen()) FDataFile->UpdateHeaderStamp();
  if (update_index_header && FIndexFile->IsOpen()) FIndexFile->UpdateHeaderStamp();
  if (update_blob_header && HasBlobs() && FBlobFile->IsOpen()) FBlobFile->UpdateHeaderStamp();
}

void TDataTable::CheckWritable() {
  if (IsRemote()) return;  // the server applies these rules itself
  if (FReadOnly) {
    const std::string reason = FDataDirectory->GetReadOnly() ? FDataDirectory->GetReadOnlyReason()
                               : FMarkedReadOnly              ? "a file of the table is marked read-only"
                                                              : "a file of the table cannot be written";
    DataEngine()->RaiseError(NUXTOR_OSEACCES, GetDataSession()->GetRemoteLocation(), "", GetProperDataDirectoryName(),
                             GetProperTableName(), "", "", reason, "", "", 0, 0);
  }
  if (FDataTableLocks != nullptr && !FTableLock && !FDataTableLocks->HasState(lsWriteLocked) &&
      !(FInTransaction && FDataTableLocks->HasState(lsTransLocked))) {
    RaiseError(NUXTOR_WRITELOCK);
  }
  FDataFile->CheckRecordArea();
}

bool TDataTable::HasUnwrittenChanges() const {
  const auto changed = [](const TBufferedFile& file, bool header_dirty, bool definitions_dirty) {
    return file.IsOpen() && (file.WriteBufferCount() > 0 || header_dirty || definitions_dirty);
  };
  return changed(*FDataFile, FDataFile->GetHeader().IsDirty, FDataFile->FieldsAreDirty()) ||
         changed(*FIndexFile, FIndexFile->GetHeader().IsDirty, FIndexFile->IndexesAreDirty()) ||
         (HasBlobs() && changed(*FBlobFile, FBlobFile->GetHeader().IsDirty, false));
}

void TDataTable::FlushBuffers(bool adjust_buffers, bool force_data_header, bool force_index_header,
                              bool force_blob_header, bool force_os_flush) {
  if (FReadOnly) {
    if (!HasUnwrittenChanges()) return;
    // Whatever changed the cache skipped CheckWritable: the change must
    // neither reach the disk nor stay visible as if it had.
    FreeBuffers(false, true, true);
    RaiseError(NUXTOR_OSEACCES);
  }
  if (FInTransaction) {
    UpdateHeaderStamps(force_data_header, force_index_header, force_blob_header);
    return;
  }
  const bool index_open = FIndexFile->IsOpen();
  const bool blob_open = HasBlobs() && FBlobFile->IsOpen();
  if (FDataFile->IsOpen() && (HasUnwrittenChanges() || force_data_header || (force_index_header && index_open) ||
                              (force_blob_header && blob_open))) {
    WriteChanges(force_index_header && index_open, force_blob_header && blob_open,
                 force_os_flush || ForceBufferFlush());
  }
  if (!adjust_buffers) return;
  const std::array<TBufferedFile*, 3> files = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  for (TBufferedFile* file : files) {
    if (file->IsOpen()) file->AdjustBuffers();
  }
}

void TDataTable::WriteChanges(bool force_index_header, bool force_blob_header, bool os_flush) {
  const bool journaled = UsesJournal();
  FFlushFieldsDirty = FDataFile->FieldsAreDirty();
  FFlushIndexesDirty = FIndexFile->IsOpen() && FIndexFile->IndexesAreDirty();
  if (journaled) WriteJournal(force_index_header, force_blob_header, "", os_flush);
  try {
    WriteInPlace(force_index_header, force_blob_header, os_flush);
    if (journaled) {
      ReachFlushStep(TFlushStep::FilesWritten);
      FJournal->Drop(os_flush);
      SetWriteRegions(false);
    }
  } catch (...) {
    if (journaled) UndoFlush(FFlushFieldsDirty, FFlushIndexesDirty, os_flush);
    throw;
  }
}

void TDataTable::WriteJournal(bool force_index_header, bool force_blob_header, const std::string& commit_name,
                              bool os_flush) {
  // A journal still needed is never overwritten by the next one.
  if (FJournalPending) RecoverJournal();
  PlanJournal(force_index_header, force_blob_header);
  FJournal->SetCommitName(commit_name);
  try {
    FJournal->Write(WrapIncInteger(FDataFile->GetHeader().UpdateStamp), os_flush);
  } catch (...) {
    SetWriteRegions(false);
    throw;
  }
  SetWriteRegions(true);
  ReachFlushStep(TFlushStep::JournalWritten);
}

void TDataTable::WriteInPlace(bool force_index_header, bool force_blob_header, bool os_flush, bool capture) {
  const bool index_open = FIndexFile->IsOpen();
  const bool blob_open = HasBlobs() && FBlobFile->IsOpen();
  // A captured write reaches no file: no step of it to tell of.
  const bool journaled = UsesJournal() && !capture;
  // The data header first, with its new stamp: whoever sees that stamp
  // looks for the journal before reading anything else, and other users
  // watch only this header's stamp.
  FDataFile->WriteHeader(true);
  FDataFile->FlushBuffers();
  FDataFile->WriteFields();
  if (os_flush) FDataFile->Flush();
  if (journaled) ReachFlushStep(TFlushStep::DataWritten);
  if (index_open) {
    const bool blocks = FIndexFile->FlushBuffers();
    const bool header = FIndexFile->WriteHeader(force_index_header || blocks);
    const bool definitions = FIndexFile->WriteIndexes(false);
    if ((blocks || header || definitions) && os_flush) FIndexFile->Flush();
  }
  if (journaled) ReachFlushStep(TFlushStep::IndexWritten);
  if (blob_open) {
    const bool blocks = FBlobFile->FlushBuffers();
    const bool header = FBlobFile->WriteHeader(force_blob_header || blocks);
    if ((blocks || header) && os_flush) FBlobFile->Flush();
  }
}

// ---- One table's part in a commit of several tables ----------------------------------

namespace {

// Clears the table's transaction flag for the length of a step, so that
// its files write, and sets it again at the end, also on failure.
class TOutsideTransaction {
 public:
  explicit TOutsideTransaction(TDataTable& table) : FTable(table) { FTable.SetInTransaction(false); }
  ~TOutsideTransaction() { FTable.SetInTransaction(true); }
  TOutsideTransaction(const TOutsideTransaction&) = delete;
  TOutsideTransaction& operator=(const TOutsideTransaction&) = delete;

 private:
  TDataTable& FTable;
};

}  // namespace

bool TDataTable::HasJournaledCommitWrite() const {
  return FInTransaction && !FReadOnly && !IsRemote() && UsesJournal() && FDataFile->IsOpen() && HasUnwrittenChanges();
}

void TDataTable::CaptureCommitWrite(const std::string& commit_name, TCommitTablePart& part) {
  TOutsideTransaction outside(*this);
  // A journal still needed is never overwritten by the next one.
  if (FJournalPending) RecoverJournal();
  FFlushFieldsDirty = FDataFile->FieldsAreDirty();
  FFlushIndexesDirty = FIndexFile->IsOpen() && FIndexFile->IndexesAreDirty();
  PlanJournal(false, false);
  FJournal->MergeRegions();
  SetWriteRegions(true);
  const std::array<TBufferedFile*, 3> files = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  for (size_t k = 0; k < files.size(); ++k) {
    const bool used = files[k]->IsOpen() && (k != 2 || HasBlobs());
    const std::string& name = files[k]->FileName();
    part.Files[k] = used ? name.substr(name.find_last_of("\\/") + 1) : "";
  }
  // The stamp on disk, which a transaction's stamps in memory ran ahead
  // of: a power loss may leave the data header with it.
  uint8_t stored[4];
  part.OldStamp = FDataFile->CopyStoredHeader(0, sizeof stored, stored)
                      ? ReadI32(std::span<const uint8_t>(stored, sizeof stored), 0)
                      : FDataFile->ReadStoredUpdateStamp();
  std::array<std::vector<TCapturedWrite>, 3> captured;
  for (size_t k = 0; k < files.size(); ++k) files[k]->SetCapture(&captured[k]);
  try {
    WriteInPlace(false, false, false, true);
  } catch (...) {
    for (TBufferedFile* file : files) file->SetCapture(nullptr);
    throw;
  }
  for (TBufferedFile* file : files) file->SetCapture(nullptr);
  part.NewStamp = FDataFile->GetHeader().UpdateStamp;
  for (size_t k = 0; k < files.size(); ++k) {
    for (TCapturedWrite& write : captured[k]) {
      part.Writes.push_back({static_cast<uint8_t>(k), write.Position, std::move(write.Bytes)});
    }
  }
  FJournal->WriteCommitPart(commit_name, part.OldStamp, part.NewStamp);
  // The new stamp over the old header: whoever has the table open sees a
  // change at its next lock and looks for the journal before reading.
  uint8_t stamp[4];
  WriteI32(std::span<uint8_t>(stamp, sizeof stamp), 0, part.NewStamp);
  FDataFile->WriteCaptured(0, std::vector<uint8_t>(stamp, stamp + sizeof stamp));
  ReachFlushStep(TFlushStep::JournalWritten);
}

void TDataTable::WriteCommitInPlace(const TCommitTablePart& part, bool sync, TSyncSet& syncs) {
  const std::array<TBufferedFile*, 3> files = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  std::array<bool, 3> written{};
  // The writes in the order they were made: the data file's first, its
  // header (the new stamp) at their head.
  for (size_t i = 0; i < part.Writes.size(); ++i) {
    const TCommitTablePart::TWrite& write = part.Writes[i];
    files[write.File]->WriteCaptured(write.Position, write.Bytes);
    written[write.File] = true;
    const bool file_done = i + 1 == part.Writes.size() || part.Writes[i + 1].File != write.File;
    if (file_done && write.File == 0) ReachFlushStep(TFlushStep::DataWritten);
    if (file_done && write.File == 1) ReachFlushStep(TFlushStep::IndexWritten);
  }
  if (!(sync || ForceBufferFlush())) return;
  for (size_t k = 0; k < files.size(); ++k) {
    if (written[k]) syncs.AddFile(files[k]);
  }
}

void TDataTable::EndCommitWrite(bool finished) {
  SetWriteRegions(false);
  if (!finished) {
    FJournalPending = true;
    return;
  }
  try {
    // Its commit journal is void (kept for the next commit) or gone: this
    // journal decides nothing, on disk or not.
    FJournal->Drop(false);
  } catch (const ENUXTOREngineError&) {
  }
}

void TDataTable::CancelCommitWrite(bool sync) {
  // Nothing reached the files but the stamp: the changes are queued again
  // and the headers dirty, as after a failed flush.
  FDataFile->RequeuePlanned();
  FIndexFile->RequeuePlanned();
  FBlobFile->RequeuePlanned();
  SetWriteRegions(false);
  for (TBufferedFile* file : {static_cast<TBufferedFile*>(FDataFile.get()), static_cast<TBufferedFile*>(FIndexFile.get()),
                              static_cast<TBufferedFile*>(FBlobFile.get())}) {
    file->SetCapture(nullptr);
    file->ForgetStoredState();
  }
  UpdateHeaderStamps(true, true, true);
  if (FFlushFieldsDirty) FDataFile->MarkFieldsDirty();
  if (FFlushIndexesDirty) FIndexFile->MarkIndexesDirty();
  try {
    FJournal->Drop(sync || ForceBufferFlush());
  } catch (const ENUXTOREngineError&) {
    // Its commit journal goes: it decides nothing.
  }
}

void TDataTable::PlanJournal(bool force_index_header, bool force_blob_header) {
  FJournal->Clear();
  std::vector<TFileRegion>& regions = FPlanRegions;
  const auto plan = [&](TBufferedFile& file, TTableFileKind kind, bool header) {
    regions.clear();
    file.PlanBlockWrites(regions);
    // A file writes its header with its blocks.
    if (header || !regions.empty()) file.PlanHeaderWrites(regions);
    for (const TFileRegion& region : regions) FJournal->AddRegion(kind, region);
  };
  plan(*FDataFile, TTableFileKind::Data, true);
  if (FIndexFile->IsOpen()) {
    plan(*FIndexFile, TTableFileKind::Index,
         force_index_header || FIndexFile->GetHeader().IsDirty || FIndexFile->IndexesAreDirty());
  }
  if (HasBlobs() && FBlobFile->IsOpen()) {
    plan(*FBlobFile, TTableFileKind::Blob, force_blob_header || FBlobFile->GetHeader().IsDirty);
  }
}

void TDataTable::SetWriteRegions(bool set) {
  FDataFile->SetWriteRegions(set ? &FJournal->Regions(TTableFileKind::Data) : nullptr);
  FIndexFile->SetWriteRegions(set ? &FJournal->Regions(TTableFileKind::Index) : nullptr);
  FBlobFile->SetWriteRegions(set ? &FJournal->Regions(TTableFileKind::Blob) : nullptr);
}

bool TDataTable::UndoFlush(bool fields_dirty, bool indexes_dirty, bool os_flush) {
  // The changes stay in the caches for the next flush, as when a flush
  // fails before writing anything.
  FDataFile->RequeuePlanned();
  FIndexFile->RequeuePlanned();
  FBlobFile->RequeuePlanned();
  SetWriteRegions(false);
  UpdateHeaderStamps(true, true, true);
  if (fields_dirty) FDataFile->MarkFieldsDirty();
  if (indexes_dirty) FIndexFile->MarkIndexesDirty();
  try {
    FJournal->Undo(os_flush);
    FJournal->Drop(os_flush);
  } catch (const ENUXTOREngineError&) {
    // The write's own failure is what the caller sees; the complete
    // journal on disk is undone by the next lock, open or flush.
    FJournalPending = true;
    return false;
  }
  return true;
}

bool TDataTable::RecoverJournal() {
  if (!UsesJournal() || !FDataFile->IsOpen() || !FJournal->Load()) {
    FJournalPending = false;
    return false;
  }
  const std::string& directory = FDataDirectory->GetDirectory();
  const std::string commit = FJournal->CommitName();
  if (FJournal->IsCommitPart()) {
    // A part of a commit of several tables: its commit journal, complete,
    // carries the commit, which is finished for all its tables at once;
    // void, cut short or gone, there is nothing to do.
    if (FReadOnly) {
      if (TCommitJournal::IsComplete(directory, commit)) RaiseError(NUXTOR_OSEACCES);
      return false;
    }
    const bool applied = TCommitJournal::Finish(directory, commit);
    if (applied) {
      // Written through other handles: what the files knew goes.
      FDataFile->ForgetStoredState();
      FIndexFile->ForgetStoredState();
      FBlobFile->ForgetStoredState();
    }
    FJournal->Drop(false);
    FJournalPending = false;
    return applied;
  }
  // Only a flush that wrote the data header (its first write) changed
  // anything; any other journal never reached these files. A table's part
  // of a commit of several tables in the older layout (old contents) is
  // undone only while the commit journal is there and complete
  // (commit_journal.h): gone, the commit finished; incomplete, it never
  // wrote in place.
  std::vector<std::string> commit_tables;
  const bool commit_open = !commit.empty() && TCommitJournal::Read(directory + commit, commit_tables);
  const bool undo =
      (commit.empty() || commit_open) && FDataFile->ReadStoredUpdateStamp() == FJournal->NewDataStamp();
  if (FReadOnly) {
    // Half-written files cannot be mended here, nor read as they are.
    if (undo) RaiseError(NUXTOR_OSEACCES);
    return false;
  }
  if (undo) {
    // An index file made anew at this open holds none of the old pages.
    if (FMissingIndex) FJournal->Forget(TTableFileKind::Index);
    FJournal->Undo(true);
    // Past the stamp the undone flush gave: a copy of this journal put
    // back later never matches the flush that comes next.
    FDataFile->ReadHeader();
    FDataFile->UpdateHeaderStamp();
    FDataFile->WriteHeader(true);
    FDataFile->Flush();
  }
  FJournal->Drop(true);
  FJournalPending = false;
  if (commit_open) {
    TCommitJournal::RemoveWhenRecovered(directory, commit);
  } else if (!commit.empty()) {
    TCommitJournal::RemoveCutShort(directory, commit);
  }
  return undo;
}

void TDataTable::FreeBuffers(bool adjust_buffers, bool read_headers, bool read_indexes) {
  const std::array<TBufferedFile*, 3> files = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  for (TBufferedFile* file : files) {
    if (!file->IsOpen()) continue;
    file->FreeBuffers();
    if (adjust_buffers) file->AdjustBuffers();
  }
  if (read_headers) {
    if (FJournalPending) RecoverJournal();
    for (TBufferedFile* file : files) {
      if (file->IsOpen()) file->ReadHeader();
    }
  }
  if (read_indexes && FIndexFile->IsOpen()) FIndexFile->ReadIndexes();
}

void TDataTable::FlushOSBuffers() {
  if (FReadOnly || ForceBufferFlush()) return;
  if (FDataFile->IsOpen()) FDataFile->Flush();
  if (FIndexFile->IsOpen()) FIndexFile->Flush();
  if (FBlobFile->IsOpen()) FBlobFile->Flush();
}

bool TDataTable::PerformChangeDetection() {
  if (!FDataFile->IsOpen()) return false;
  if (FJournalPending) {
    RecoverJournal();
    FDataFile->ReadHeader();
  } else {
    if (!FDataFile->CheckForChanges()) return false;
    // The new stamp may be that of a flush a killed writer left half done.
    if (RecoverJournal()) FDataFile->ReadHeader();
  }
  FDataFile->FreeBuffers();
  if (FIndexFile->IsOpen()) {
    FIndexFile->ReadHeader();
    FIndexFile->FreeBuffers();
  }
  if (HasBlobs() && FBlobFile->IsOpen()) {
    FBlobFile->ReadHeader();
    FBlobFile->FreeBuffers();
  }
  return true;
}

// ---- Passwords ---------------------------------------------------------------------

TMD5Digest TDataTable::GetDigestForPassword(std::string_view value) {
  TDataSession& session = *GetDataSession();
  while (!session.CheckForPassword(value)) {
    if (!session.AskForPassword()) RaiseError(NUXTOR_NOTSUFFTABLERIGHTS);
  }
  FDataPassword->Copy(*session.GetDataPassword(value));
  return FDataPassword->GetEncryptedDigest();
}

void TDataTable::VerifyDigest(const TMD5Digest& digest) {
  TDataSession& session = *GetDataSession();
  for (;;) {
    if (TDataPassword* password = session.CheckForDigest(digest)) {
      FDataPassword->Copy(*password);
      return;
    }
    if (!session.AskForPassword()) RaiseError(NUXTOR_NOTSUFFTABLERIGHTS);
  }
}

void TDataTable::Encrypt(uint8_t* buffer, int32_t size) {
  if (FDataPassword->GetData() == nullptr) RaiseError(NUXTOR_NOTSUFFTABLERIGHTS);
  DataEngine()->Encrypt(FDataPassword->GetData(), buffer, static_cast<uint32_t>(size));
}

void TDataTable::Decrypt(uint8_t* buffer, int32_t size) {
  if (FDataPassword->GetData() == nullptr) RaiseError(NUXTOR_NOTSUFFTABLERIGHTS);
  DataEngine()->Decrypt(FDataPassword->GetData(), buffer, static_cast<uint32_t>(size));
}

// ---- Records, pages and blocks -------------------------------------------------------

bool TDataTable::GetRecord(TDataCursor* cursor, int32_t record_num, TRecord*& record, bool read_ahead,
                           int32_t direction) {
  TBuffer* buffer = nullptr;
  record = nullptr;
  if (!FDataFile->GetBuffer(cursor, 0, record_num, read_ahead, direction, buffer)) return false;
  record = static_cast<TRecord*>(buffer);
  return true;
}

bool TDataTable::GetPage(TDataCursor* cursor, int32_t definition_pos, TPage*& page, int32_t page_num) {
  TBuffer* buffer = nullptr;
  page = nullptr;
  if (!FIndexFile->GetBuffer(cursor, definition_pos, page_num, false, 0, buffer)) return false;
  page = static_cast<TPage*>(buffer);
  return true;
}

std::unique_ptr<TPage> TDataTable::CreatePage(int32_t index_pos) const {
  auto page = std::make_unique<TPage>(FIndexFile.get());
  page->Initialize(index_pos);
  return page;
}

bool TDataTable::GetBlock(TDataCursor* cursor, TBlock*& block, int32_t block_num) {
  TBuffer* buffer = nullptr;
  block = nullptr;
  if (!FBlobFile->GetBuffer(cursor, 0, block_num, false, 0, buffer)) return false;
  block = static_cast<TBlock*>(buffer);
  return true;
}

}  // namespace nuxtor
