/*
 * Moves the bytes of one BLOB field between a caller and the dataset's cursor, at a position the
 * stream keeps for itself. The constructor opens the value, or joins one already written in this
 * edit, and registers the stream with the dataset. Reads, writes and size changes go straight to
 * the cursor with the field number and record buffer noted at construction. Changes set only the
 * stream's own modified flag. Finish, reached from the destructor or from Detach, passes that flag
 * on to the dataset and decides whether the value is freed.
 */
#include "engine/dataset/nuxtor_blob_stream.h"

#include <algorithm>
#include <limits>

#include "engine/dataset/nuxtor_cursor.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_dataset.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

// The cursor addresses BLOB values with 32-bit offsets.
constexpr int64_t kLargestOffset = std::numeric_limits<int32_t>::max();

}  // namespace

TNUXTORBlobStream::TNUXTORBlobStream(TField* field, TBlobStreamMode mode) : FField(field) {
  auto* dataset = dynamic_cast<TNUXTORBaseDataSet*>(field->DataSet());
  if (dataset == nullptr) throw EDatabaseError("Invalid class typecast");
  FFieldNo = field->FieldNo();
  FBuffer = dataset->GetActiveRecBuf();
  if (FBuffer == nullptr || dataset->FHandle == nullptr) return;
  TDataCursor& cursor = *dataset->FHandle;
  const TDataSetState state = dataset->State();
  FTransient = state == dsFilter || state == dsOldValue;
  const bool editing = state == dsEdit || state == dsInsert || state == dsSetKey;
  // A filter or old-value buffer is opened afresh whatever the modified mark says, and Finish
  // frees it again without setting that mark.
  if (FTransient || !dataset->BlobModified(FBuffer, FFieldNo)) {
    uint8_t open_mode = TDataCursor::kBlobRead;
    if (mode != bmRead) {
      if (field->ReadOnly()) DatabaseErrorFmt(kFieldReadOnlyText, {field->DisplayName()}, dataset);
      if (!editing && dataset->RefusesWriteOutsideEditing())
        DatabaseErrorFmt(kNotEditingTableText, {}, dataset);
      // Where the dataset tolerates a write mode outside editing, the value is opened for reading
      // only, so Write returns 0 instead of raising.
      if (editing) open_mode = TDataCursor::kBlobWrite;
    }
    int32_t size = 0;
    cursor.OpenBlob(FFieldNo, FBuffer, open_mode, false, false, size);
    FOwnsUse = true;
    FWritable = open_mode == TDataCursor::kBlobWrite;
  } else {
    // Written earlier in this edit: the value is open for writing already.
    FWritable = mode != bmRead;
  }
  // Set only once OpenBlob has succeeded: if it raises, the dataset has no pointer to the
  // half-made stream.
  FDataSet = dataset;
  FOpened = true;
  dataset->FBlobStreams.push_back(this);
  if (mode == bmWrite && FWritable) {
    try {
      Truncate();
    } catch (...) {
      // No destructor runs for a stream that failed to be made.
      FModified = false;
      // With FModified cleared, Finish does not mark the field modified on behalf of this failed
      // stream.
      Detach();
      throw;
    }
  }
}

TNUXTORBlobStream::~TNUXTORBlobStream() {
  TNUXTORBaseDataSet* dataset = FDataSet;
  if (dataset == nullptr) return;
  std::erase(dataset->FBlobStreams, this);
  try {
    // The stream has left the dataset's list by now, so handlers run by the event cannot reach it
    // through that list.
    if (Finish()) dataset->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(FField));
  } catch (...) {
    dataset->HandleException();
  }
}

bool TNUXTORBlobStream::Finish() {
  TNUXTORBaseDataSet* dataset = FDataSet;
  FDataSet = nullptr;
  const bool opened = FOpened;
  FOpened = false;
  if (!opened || dataset == nullptr) return false;
  // Must come before the release test below, which would otherwise free the value just written.
  if (FModified && !FTransient) dataset->SetBlobModified(FBuffer, FFieldNo);
  // A written value stays open on the record until it is posted or
  // cancelled; anything else is released now.
  if (FOwnsUse && (FTransient || !dataset->BlobModified(FBuffer, FFieldNo)) && dataset->FHandle != nullptr)
    dataset->FHandle->FreeBlob(FFieldNo, FBuffer);
  return FModified;
}

void TNUXTORBlobStream::Detach() {
  TNUXTORBaseDataSet* dataset = FDataSet;
  if (dataset == nullptr) return;
  std::erase(dataset->FBlobStreams, this);
  Finish();
  FBuffer = nullptr;
}

int64_t TNUXTORBlobStream::Read(void* buffer, int64_t count) {
  if (!FOpened || count <= 0 || FPosition >= kLargestOffset) return 0;
  TDataCursor& cursor = *FDataSet->FHandle;
  auto* destination = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && FPosition < kLargestOffset) {
    // Near the limit the request is cut: at position 2147483640 a read of 100 bytes asks for 7.
    const auto chunk = static_cast<int32_t>(std::min(count - done, kLargestOffset - FPosition));
    int32_t got = 0;
    cursor.GetBlob(FFieldNo, FBuffer, static_cast<int32_t>(FPosition), destination + done, chunk, got);
    if (got <= 0) break;
    done += got;
    FPosition += got;
    if (got < chunk) break;
  }
  return done;
}

int64_t TNUXTORBlobStream::Write(const void* buffer, int64_t count) {
  if (!FOpened || !FWritable || count <= 0) return 0;
  TDataCursor& cursor = *FDataSet->FHandle;
  // Subtracting keeps the test from overflowing. At position 2147483640 a count of 7 passes and 8
  // raises; a count above the limit makes the right side negative, which any position exceeds.
  if (FPosition > kLargestOffset - count) cursor.CheckError(NUXTOR_INVALIDBLOBLEN);
  cursor.PutBlob(FFieldNo, FBuffer, static_cast<int32_t>(FPosition), static_cast<const uint8_t*>(buffer),
                 static_cast<int32_t>(count));
  FPosition += count;
  FModified = true;
  return count;
}

int64_t TNUXTORBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  // The size is fetched only for soEnd, the one origin that needs it. If ResolveSeek raises,
  // FPosition is not assigned.
  FPosition = ResolveSeek(offset, origin, FPosition, origin == soEnd ? Size() : 0);
  return FPosition;
}

int64_t TNUXTORBlobStream::Size() {
  if (!FOpened) return 0;
  int32_t size = 0;
  FDataSet->FHandle->GetBlobSize(FFieldNo, FBuffer, size);
  return size;
}

void TNUXTORBlobStream::SetSize(int64_t new_size) {
  if (new_size < 0) throw EDatabaseError("Invalid stream size");
  if (!FOpened || !FWritable) return;
  TDataCursor& cursor = *FDataSet->FHandle;
  if (new_size > kLargestOffset) cursor.CheckError(NUXTOR_INVALIDBLOBLEN);
  const int64_t size = Size();
  if (new_size == size) return;
  if (new_size > size) {
    // Putting no bytes at the new end is what extends the value. FPosition stays where it was in
    // either direction.
    cursor.PutBlob(FFieldNo, FBuffer, static_cast<int32_t>(new_size), nullptr, 0);
  } else {
    cursor.TruncateBlob(FFieldNo, FBuffer, static_cast<int32_t>(new_size));
  }
  FModified = true;
}

void TNUXTORBlobStream::Truncate() {
  if (!FOpened || !FWritable) return;
  const int64_t at = std::min(FPosition, kLargestOffset);
  if (at < Size()) FDataSet->FHandle->TruncateBlob(FFieldNo, FBuffer, static_cast<int32_t>(at));
  // Set even when nothing was cut, so opening an already empty value with bmWrite still counts as
  // a change.
  FModified = true;
}

}  // namespace nuxtor
