// TNUXTORDataSet: cached updates. The dataset's inserts, edits and deletes
// go to the engine's private copy of its records (TDataCursor's cached
// updates) until they are applied to the table in one pass or dropped.
//
// States: not caching (FHandle the source cursor, FCachedHandle null) ->
// caching (BeginCachedUpdates: FHandle the copy's cursor, FCachedHandle the
// source, range and filters put aside) -> not caching (ApplyCachedUpdates,
// CancelCachedUpdates, or closing, which drops the changes).
//
// Invariants:
//  1. FCachingUpdates is set exactly while FCachedHandle is.
//  2. The source cursor stays owned by FCursor throughout; the copy's
//     cursor belongs to it and goes when it closes.
#include <cstring>
#include <vector>

#include "engine/dataset/nuxtor_cursor.h"
#include "engine/dataset/nuxtor_dataset.h"
#include "engine/dataset/nuxtor_record_dataset.h"
#include "engine/storage/engine_error.h"

namespace nuxtor {

namespace {

constexpr std::string_view kCachingNotSupportedText = "Cached updates are not supported for this dataset";

}  // namespace

void TNUXTORDataSet::BeginCachedUpdates() {
  CheckActive();
  if (FCachingUpdates) return;
  CheckBrowseMode();
  TDataCursor* source = FHandle;
  TDataCursor* cache = source->GetCachedUpdatesCursor();
  // The fields are bound by position: a copy without the source's hidden
  // fields would put values into the wrong ones.
  if (cache->GetFieldCount() != source->GetFieldCount()) {
    source->FreeCachedUpdates();
    DatabaseErrorFmt(kCachingNotSupportedText, {}, this);
  }
  FCachedHandle = source;
  FCachingUpdates = true;
  try {
    SwitchHandle(cache);
    SaveRangeAndFilterData();
    ClearRangeAndFilterData();
    Resync({});
  } catch (...) {
    try {
      RestoreRangeAndFilterData();
      EndCaching();
      Resync({});
    } catch (...) {
      // The start's own error is the one to report.
    }
    throw;
  }
}

void TNUXTORDataSet::ApplyCachedUpdates() {
  if (!FCachingUpdates) return;
  CheckBrowseMode();
  TDataCursor* cache = FHandle;
  TDataCursor* source = FCachedHandle;
  // The dataset is pointed at the table while the changes reach it, so
  // the error handler's dataset shows the table.
  FHandle = source;
  try {
    if (FOnCachedUpdateError) source->SetCacheErrorCallback(this, CacheErrorCallback);
    cache->ApplyCachedUpdatesToCursor(*source);
  } catch (...) {
    source->SetCacheErrorCallback(nullptr, nullptr);
    FHandle = cache;
    try {
      CancelCachedUpdates();
    } catch (...) {
      // The apply's own error is the one to report.
    }
    throw;
  }
  source->SetCacheErrorCallback(nullptr, nullptr);
  FHandle = cache;
  CancelCachedUpdates();
}

void TNUXTORDataSet::CancelCachedUpdates() {
  if (!FCachingUpdates) return;
  if (State() == dsEdit || State() == dsInsert) Cancel();
  ClearRangeAndFilterData();
  EndCaching();
  RestoreRangeAndFilterData();
  FHandle->Refresh();
  Resync({});
}

void TNUXTORDataSet::DoBeforeClose() {
  TNUXTORBaseDataSet::DoBeforeClose();
  // The range and filters come back before the dataset closes.
  CancelCachedUpdates();
}

void TNUXTORDataSet::EndCaching() {
  TDataCursor* source = FCachedHandle;
  FCachedHandle = nullptr;
  FCachingUpdates = false;
  SwitchHandle(source);
}

void TNUXTORDataSet::SwitchHandle(TDataCursor* cursor) {
  // The record shown, found again on the other cursor by its key.
  std::vector<uint8_t> shown;
  if (Active() && !IsEmpty()) shown.assign(ActiveBuffer(), ActiveBuffer() + FRecordSize);
  DetachBlobStreams();
  ClearBuffers();
  FHandle = cursor;
  NoteBlobFields();
  InitBufferPointers(true);
  ReallocateBuffers();
  const bool found = !shown.empty() && FHandle->GetIndexPos() != kPhysicalOrderPos &&
                     FHandle->GetRecordSize() == static_cast<int32_t>(shown.size()) &&
                     FHandle->ExactFind(shown.data(), nullptr);
  if (!found) FHandle->SetToBegin();
}

void TNUXTORDataSet::CacheErrorCallback(void* client_data, int32_t record_number, int32_t /*record_size*/,
                                        uint8_t* record_buffer, uint8_t* old_record_buffer,
                                        const std::exception& error, uint8_t operation, bool /*retrying*/,
                                        uint8_t& response) {
  auto& self = *static_cast<TNUXTORDataSet*>(client_data);
  if (!self.FOnCachedUpdateError) return;
  if (self.FCacheErrorRecord == nullptr) self.FCacheErrorRecord = std::make_unique<TNUXTORRecord>();
  TNUXTORRecord& record = *self.FCacheErrorRecord;
  record.Initialize(self.FHandle, record_number, record_buffer, old_record_buffer, false);
  const TUpdateKind kind = operation == TDataCursor::kCacheInsert   ? ukInsert
                           : operation == TDataCursor::kCacheDelete ? ukDelete
                                                                    : ukModify;
  TUpdateAction action = uaFail;
  // Values the handler writes go into the record the engine applies.
  record.StartUpdateableTrigger();
  try {
    self.FOnCachedUpdateError(self, record, error, kind, action);
  } catch (...) {
    try {
      record.EndUpdateableTrigger();
    } catch (...) {
      // The handler's own error is the one to report.
    }
    throw;
  }
  record.EndUpdateableTrigger();
  switch (action) {
    case uaAbort:
      response = TDataCursor::kCacheAbort;
      break;
    case uaRetry:
      response = TDataCursor::kCacheRetry;
      break;
    case uaSkip:
    case uaApplied:
      response = TDataCursor::kCacheSkip;
      break;
    default:
      response = TDataCursor::kCacheFail;
      break;
  }
}

}  // namespace nuxtor
