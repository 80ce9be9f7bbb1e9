// Cached updates: a private copy of the records a cursor shows, edited in
// place of the table and applied to it later in one pass.
//
// The copy is a temporary table of the in-memory database "Memory", opened
// in a session of its own so that nothing of the source's session (its
// transaction, its locks) touches it. The copy's records remember which
// source record they came from and the hash it had then; applying sends
// the changed ones through a mode-2 stream to the destination, which
// writes each through its ordinary append, modify and delete.
//
// States of a source cursor: no copy -> copy (GetCachedUpdatesCursor
// creates it once and refills it on every call) -> no copy
// (FreeCachedUpdates, also when the source closes).
//
// Invariants:
//  1. FCacheDataSession, FCacheDataDirectory and FCacheDataCursor are set
//     together; a creation that fails frees whatever it made.
//  2. The copy's cursor is exclusive, temporary, suppresses triggers and
//     keeps FCachedUpdates set except while it is refilled.
//  3. The destination changes only through its ordinary writes, so each
//     applied change is whole or absent; a source record that someone else
//     changed or deleted since it was copied is refused with 8708.
//  4. A destination walked in physical order for an apply gets its index,
//     range, filters and position back on every path.
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_tree.h"
#include "engine/cursor/table_rebuild.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/path_helpers.h"

namespace nuxtor {

namespace {

// The copy of a remote cursor is filled through the server's stream save.
constexpr uint16_t kRequestSaveToStream = 590;

}  // namespace

// ---- The copy -----------------------------------------------------------------------

TDataCursor* TDataCursor::GetCachedUpdatesCursor() {
  if (GetIsRemote()) RemoteRequest(kRequestSaveToStream);
  if (!FIsOpen) RaiseError(NUXTOR_HEADERCORRUPT);
  if (FCacheDataCursor == nullptr) CreateCachedUpdates();
  PopulateCachedUpdates();
  return FCacheDataCursor;
}

void TDataCursor::CreateCachedUpdates() {
  try {
    FCacheDataSession = DataEngine()->StartDataSession();
    FCacheDataDirectory = FCacheDataSession->OpenDataDirectory(kMemoryDatabaseName, "Temp", false, true, false);
    // The database owns the cursors registered with it.
    FCacheDataCursor = std::make_unique<TDataCursor>(FCacheDataDirectory, true).release();
    TDataCursor& cache = *FCacheDataCursor;
    cache.SetTableName(
        ExtractFileRoot(FCacheDataDirectory->GetTempDataTableName(), DataEngine()->DataTempExtension()));
    // Messages of the copy name the table the user works on.
    cache.SetErrorTableName(GetProperTableName());
    cache.SetTemporary(true);
    cache.SetExclusive(true);
    cache.SetSuppressTriggers(true);
    std::vector<int32_t> positions;
    TTableCreateParams params = TTableRebuild::CopyParamsOf(*this, true, positions);
    params.NewEncrypted = false;
    params.NewPassword.clear();
    // Left open: a temporary table lives only while a cursor holds it.
    cache.CreateTable(params, true, true);
    cache.FDataTable->SetErrorTableName(GetProperTableName());
    TTableRebuild::CopyTextIndexParams(*this, cache);
    if (FIndexPos == kPhysicalOrderPos) {
      cache.SetIndexPos(kPhysicalOrderPos);
    } else if (FIndexPos != kPrimaryIndexPos && cache.IndexExists(FIndexName)) {
      cache.SetIndexName(FIndexName);
    }
    cache.FCacheCopy = true;
    cache.FCachedUpdates = true;
  } catch (...) {
    try {
      FreeCachedUpdates();
    } catch (...) {
      // The creation's own error is the one to report.
    }
    throw;
  }
}

void TDataCursor::PopulateCachedUpdates() {
  if (FCacheDataCursor == nullptr) return;
  TDataCursor& cache = *FCacheDataCursor;
  // Filled as a plain table: the loaded records are unchanged ones.
  cache.FCachedUpdates = false;
  try {
    std::vector<uint8_t> image;
    SaveToStream(image, 1, false);
    cache.EmptyTable();
    cache.LoadFromStream(image.data(), static_cast<int64_t>(image.size()), 1, false);
    // New records of the copy get the numbers the source would give them.
    cache.SetLastAutoIncID(GetLastAutoIncID());
  } catch (...) {
    cache.FCachedUpdates = true;
    try {
      cache.ForceRefresh();
    } catch (...) {
      // The fill's own error is the one to report.
    }
    throw;
  }
  cache.FCachedUpdates = true;
  cache.ForceRefresh();
}

void TDataCursor::FreeCachedUpdates() {
  TDataCursor* cursor = std::exchange(FCacheDataCursor, nullptr);
  TDataDirectory* database = std::exchange(FCacheDataDirectory, nullptr);
  TDataSession* session = std::exchange(FCacheDataSession, nullptr);
  if (session == nullptr) return;
  // A reset of the engine frees its sessions with their databases and
  // cursors: what is gone already is not touched again.
  std::exception_ptr failure;
  if (database != nullptr && TSafeObject::IsObject(database)) {
    if (cursor != nullptr && TSafeObject::IsObject(static_cast<TSafeObject*>(cursor))) {
      try {
        cursor->CloseCursor();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // The last use of the database frees it and the cursor it owns.
    session->CloseDataDirectory(database, true);
  }
  DataEngine()->CloseDataSession(session);
  if (failure) std::rethrow_exception(failure);
}

// ---- Applying -----------------------------------------------------------------------

void TDataCursor::ApplyCachedUpdatesToCursor(TDataCursor& Destination) {
  if (!FCachedUpdates) return;
  std::vector<uint8_t> image;
  SaveToStream(image, 2, false);
  Destination.LoadFromStream(image.data(), static_cast<int64_t>(image.size()), 2, false);
}

void TDataCursor::SetCacheErrorCallback(void* client_data, TCacheErrorCallback callback) {
  FCacheErrorClientData = client_data;
  FCacheErrorCallback = callback;
}

uint8_t TDataCursor::CacheError(int32_t RecordNumber, uint8_t* RecordBuffer, uint8_t* OldRecordBuffer,
                                const std::exception& Error, uint8_t OperationType, bool Retrying) {
  uint8_t response = kCacheFail;
  if (FCacheErrorCallback == nullptr) return response;
  // Values the callback opened to read the old record are its own.
  const auto release = [&] {
    for (int32_t position = 1; position <= FFieldCount; ++position) {
      if (GetFieldDefinitionByPos(position).DataType != kFieldTypeBlob) continue;
      while (ValidBlobHandle(position, OldRecordBuffer)) FreeBlob(position, OldRecordBuffer);
    }
  };
  try {
    FCacheErrorCallback(FCacheErrorClientData, RecordNumber, FRecordSize, RecordBuffer, OldRecordBuffer, Error,
                        OperationType, Retrying, response);
  } catch (...) {
    try {
      release();
    } catch (...) {
      // The callback's own error is the one to report.
    }
    throw;
  }
  release();
  return response <= kCacheSkip ? response : kCacheFail;
}

void TDataCursor::PositionForChange(int32_t RecordNumber, uint8_t* Stored) {
  ClearRecord(Stored);
  TCursorReadSection section(*this);
  if (RecordNumber < 1 || RecordNumber > FDataTable->GetPhysicalRecordsUsed()) RaiseError(NUXTOR_KEYORRECDELETED);
  ReadRecordInto(RecordNumber, Stored, 0);
  if (GetRecordStatus(Stored) == kRecordDeleted) {
    ClearRecord(Stored);
    RaiseError(NUXTOR_KEYORRECDELETED);
  }
  std::memcpy(FCurrentRecord->Data(), Stored, static_cast<size_t>(FRecordSize));
  FCurRecordNumber = RecordNumber;
  FBOF = FEOF = false;
  if (FHasExpressionFields) CalculateExpressionFields(FCurrentRecord->Data());
}

void TDataCursor::ApplyCachedChange(uint8_t* RecordBuffer, int32_t RecordNumber, uint8_t Status) {
  // Added and deleted again in the copy: nothing to apply.
  if (RecordNumber == 0 && Status == kRecordDeleted) return;
  const uint8_t operation =
      RecordNumber == 0 ? kCacheInsert : (Status == kRecordDeleted ? kCacheDelete : kCacheModify);
  std::vector<uint8_t> old(static_cast<size_t>(FRecordSize));
  // The change must start from the record as it was copied: same slot,
  // same ID, same hash (the callback may have given the buffer a newer one).
  const auto still_copied = [&](const uint8_t* stored) {
    return GetRecordStatus(stored) != kRecordDeleted && GetRecordID(stored) == GetRecordID(RecordBuffer) &&
           GetRecordHash(stored) == GetRecordHash(RecordBuffer);
  };
  for (bool retrying = false;; retrying = true) {
    try {
      ClearRecord(old.data());
      switch (operation) {
        case kCacheInsert:
          AppendRecord(RecordBuffer);
          return;
        case kCacheModify: {
          PositionForChange(RecordNumber, old.data());
          // The edit's snapshot, under the record lock of the pessimistic
          // protocol; the write compares it with the record once more.
          CheckError(GetCurrentRecord(nullptr, true));
          std::memcpy(old.data(), FLastRecord->Data(), old.size());
          if (GetPhysicalRecordNumber() != RecordNumber || !still_copied(old.data())) {
            CancelRecord();
            RaiseError(NUXTOR_KEYORRECDELETED);
          }
          ModifyRecord(RecordBuffer, true);
          return;
        }
        default:
          PositionForChange(RecordNumber, old.data());
          if (!still_copied(old.data())) RaiseError(NUXTOR_KEYORRECDELETED);
          DeleteRecord(old.data());
          return;
      }
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& error) {
      // No edit lock outlives a failed change.
      if (operation == kCacheModify) {
        try {
          CancelRecord();
        } catch (...) {
          // The change's own error is the one offered.
        }
      }
      const uint8_t response = CacheError(RecordNumber, RecordBuffer, old.data(), error, operation, retrying);
      if (response == kCacheSkip) return;
      if (response == kCacheAbort) throw EAbort();
      if (response != kCacheRetry) throw;
    }
  }
}

// ---- Physical order for a walk over every slot -------------------------------------

void TDataCursor::EnterPhysicalOrder(TSavedOrder& Saved) {
  Saved.IndexPos = FIndexPos;
  Saved.RangeInEffect = FIndexTree != nullptr && FRangeInEffect;
  Saved.FiltersInEffect = FFiltersInEffect;
  if (Saved.RangeInEffect) {
    const auto key_size = static_cast<size_t>(GetKeySize());
    Saved.BeginKey.assign(FIndexTree->BeginRangeKey(), FIndexTree->BeginRangeKey() + key_size);
    Saved.EndKey.assign(FIndexTree->EndRangeKey(), FIndexTree->EndRangeKey() + key_size);
  }
  Saved.CurrentRecord.assign(FCurrentRecord->Data(), FCurrentRecord->Data() + FRecordSize);
  Saved.RecordNumber = FCurRecordNumber;
  CancelRange();
  FFiltersInEffect = false;
  if (FIndexPos != kPhysicalOrderPos) InternalSetIndexPos(kPhysicalOrderPos);
  FCurRecordNumber = 0;
  FBOF = true;
  FEOF = false;
}

void TDataCursor::RestoreOrder(const TSavedOrder& Saved) {
  TCursorReadSection section(*this);
  if (Saved.IndexPos != FIndexPos) InternalSetIndexPos(Saved.IndexPos);
  if (Saved.RangeInEffect) {
    SetBeginIndexRange(Saved.BeginKey.data());
    SetEndIndexRange(Saved.EndKey.data());
    ActivateRange();
  }
  // Rebuilt from the active filters, which also sets the flag again.
  FFiltersInEffect = Saved.FiltersInEffect;
  std::memcpy(FCurrentRecord->Data(), Saved.CurrentRecord.data(), Saved.CurrentRecord.size());
  FCurRecordNumber = Saved.RecordNumber;
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

}  // namespace nuxtor
