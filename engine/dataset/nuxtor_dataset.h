// TNUXTORBaseDataSet and TNUXTORDataSet: the dataset bridge that turns an
// engine cursor (TDataCursor) into a TDataSet. The cursor supplies record
// images, fetching in both directions, field reading and writing, editing
// with record locks, bookmarks and BLOB values; the base TDataSet keeps the
// states, the buffer window and the events.
//
// Record buffer (FRecBufSize bytes, zero-filled when allocated):
//   [0, FRecordSize)              the engine's record image, touched only
//                                 through the cursor
//   [FRecordSize, FRecInfoOfs)    calculated area: per field one not-null
//                                 byte and its data
//   FRecInfoOfs + 0               RecordNumber, int32 little-endian
//   FRecInfoOfs + 4               BookmarkFlag, one byte
//   [FBookmarkOfs, FRecBufSize)   the cursor's bookmark (FBookmarkSize bytes)
//
// Buffer used by field access in each state (GetActiveRecBuf):
//   inactive, browse, block-read  the active buffer, none when empty
//   edit, insert, new-value       the active buffer
//   set-key                       the key buffer (none until key editing exists)
//   calc-fields                   the calculation buffer
//   filter                        FFilterBuffer
//   old-value                     FOldRecordBuffer
//   cur-value, internal-calc,
//   opening                       none
//
// Invariants:
//  1. FHandle is set exactly between OpenCursor and CloseCursor (and
//     briefly for a field-definition query while closed).
//  2. FOldRecordBuffer holds the record as it was before the current edit
//     (as re-read under its lock), delete (the record shown) or insert
//     (all null, or the copied record with CopyOnAppend).
//  3. A BLOB stream never touches a record buffer after the record's edit
//     ended or the buffer was refilled: posting, cancelling, deleting,
//     fetching into any buffer and closing detach every live stream first;
//     a detached stream reads and writes 0 bytes.
//  4. After Post or Cancel no BLOB value stays open on the active buffer.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/dataset.h"

namespace nuxtor {

class TDataCursor;
class TNUXTORBlobStream;
class TNUXTORRecord;
class TNUXTORDataSetUpdateObject;

// The kind of a cached change and what an update handler answers about it.
enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };
enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

inline constexpr std::string_view kNotEditingTableText = "Table is not in edit or insert mode";
inline constexpr std::string_view kCreateHandleText = "Error creating table handle";

// What every dataset over an engine cursor shares: the cursor, and the
// bookkeeping of the BLOB streams opened on its record buffers.
class TNUXTORBaseDataSet : public TDataSet {
 public:
  explicit TNUXTORBaseDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}
  ~TNUXTORBaseDataSet() override;

  // The engine cursor; null while closed.
  TDataCursor* Handle() const { return FHandle; }

 protected:
  friend class TNUXTORBlobStream;

  // Adds one field definition from decoded engine values.
  virtual void AddFieldDefinition(int32_t field_no, const std::string& name, TFieldType data_type, int32_t size,
                                  bool required);
  // Whether a write stream outside edit, insert and set-key raises (true)
  // or quietly becomes a read stream (false).
  virtual bool RefusesWriteOutsideEditing() const { return false; }

  // Detaches the live streams on `buffer` (null: all of them), releasing
  // the BLOB values they hold for reading (invariant 3).
  void DetachBlobStreams(const uint8_t* buffer = nullptr) {
    if (!FBlobStreams.empty()) DetachLiveBlobStreams(buffer);
  }
  // Releases every BLOB value still open on `buffer` and forgets which of
  // its fields were written.
  void ReleaseBlobs(uint8_t* buffer);
  bool BlobModified(const uint8_t* buffer, int32_t field_no) const;
  void SetBlobModified(const uint8_t* buffer, int32_t field_no);
  void ForgetModifiedBlobs() { FModifiedBlobs.clear(); }
  // Hands the exception being handled to the application (for streams,
  // whose destructor must not raise).
  void HandleException() { InternalHandleException(); }

  TDataCursor* FHandle = nullptr;  // invariant 1

 private:
  void DetachLiveBlobStreams(const uint8_t* buffer);

  std::vector<TNUXTORBlobStream*> FBlobStreams;  // live, not owned
  // Fields written through a stream in the current edit, per buffer.
  std::vector<std::pair<const uint8_t*, int32_t>> FModifiedBlobs;
};

class TNUXTORDataSet : public TNUXTORBaseDataSet {
 public:
  explicit TNUXTORDataSet(TComponent* owner = nullptr);
  // Closes (errors go to the application's handler).
  ~TNUXTORDataSet() override;

  // ---- Record numbers and counts.
  // The active buffer's record number (the calculation buffer's while
  // calculating); 0 without a record, -1 while closed.
  int32_t RecNo() const override;
  // "Cannot perform this operation on a closed dataset" while closed; the
  // cursor's count of the records in its set.
  int32_t RecordCount() const override;
  int32_t FilterRecordCount() const;
  bool IsSequenced() const;
  int32_t RecordSize() const override { return FRecordSize; }
  // The engine ID of the active record (calculation buffer while
  // calculating); 0 without a record.
  int32_t RecordID() const;
  // The record's MD5 digest as 32 upper-case hexadecimal digits.
  std::string RecordHash() const;

  // ---- Bookmarks.
  int32_t CompareBookmarks(const TBookmark& first, const TBookmark& second) const override;
  // Forgets the cursor position; true when the cursor can stand on it.
  bool BookmarkValid(const TBookmark& bookmark) override;

  // ---- Settings.
  int32_t RemoteReadSize() const { return FRemoteReadSize; }
  // Values below 1 are ignored.
  void SetRemoteReadSize(int32_t value);
  void SetBlockReadSize(int32_t value) override;
  bool AutoDisplayLabels() const { return FAutoDisplayLabels; }
  void SetAutoDisplayLabels(bool value);
  bool CopyOnAppend() const { return FCopyOnAppend; }
  void SetCopyOnAppend(bool value) { FCopyOnAppend = value; }
  // Writes an exclusive cursor's buffers (outside a transaction) and
  // flushes the operating system's. REQUIRES open.
  void FlushBuffers();

  // ---- Fields.
  bool GetFieldData(const TField* field, void* buffer) override;
  // The BLOB of stored field `field_no` in the current state's buffer
  // into `bytes` (enlarged when shorter); returns its size, 0 without a
  // buffer.
  int64_t GetBlobFieldData(int32_t field_no, std::vector<uint8_t>& bytes);
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  // Releases the field's BLOB value on the current state's buffer.
  void CloseBlob(TField* field);

  // ---- Cached updates (nuxtor_cached_updates.cpp). While caching, the
  // dataset works on the engine's private copy of the records it showed
  // when caching began (the source cursor waits in FCachedHandle); the
  // range and filters are put aside meanwhile.
  //
  // Offered each change that fails while applying: the record view shows
  // the values to apply (writable: a retry applies them as left) and, as
  // old values, the record as the table holds it now. `action` starts at
  // uaFail; uaSkip and uaApplied leave the change unapplied and go on.
  using TUpdateErrorEvent = std::function<void(TDataSet& dataset, TNUXTORRecord& record, const std::exception& error,
                                               TUpdateKind kind, TUpdateAction& action)>;
  // A provider's update of one record (PSUpdateRecord): `action` starts at
  // uaFail; uaApplied means the handler applied it.
  using TUpdateRecordEvent = std::function<void(TDataSet& delta, TUpdateKind kind, TUpdateAction& action)>;
  // REQUIRES open; nothing while caching. A pending edit is posted first.
  // A failure leaves the dataset on its own cursor.
  void BeginCachedUpdates();
  // Nothing unless caching. Applies the collected changes to the table and
  // ends caching, also when applying fails (the error is passed on).
  void ApplyCachedUpdates();
  // Nothing unless caching. Ends caching, dropping the collected changes;
  // the dataset shows the table again with its range and filters.
  void CancelCachedUpdates();
  bool CachingUpdates() const { return FCachingUpdates; }
  const TUpdateErrorEvent& OnCachedUpdateError() const { return FOnCachedUpdateError; }
  void SetOnCachedUpdateError(TUpdateErrorEvent value) { FOnCachedUpdateError = std::move(value); }
  const TUpdateRecordEvent& OnUpdateRecord() const { return FOnUpdateRecord; }
  void SetOnUpdateRecord(TUpdateRecordEvent value) { FOnUpdateRecord = std::move(value); }
  TNUXTORDataSetUpdateObject* UpdateObject() const { return FUpdateObject; }
  // Lets go of the previous object (when it served this dataset) and makes
  // `value` serve this dataset alone (taken from any other).
  void SetUpdateObject(TNUXTORDataSetUpdateObject* value);

 protected:
  // The cursor to open, open; null means "Error creating table handle".
  virtual std::unique_ptr<TDataCursor> CreateHandle();
  // Closes and frees the cursor (a query's result set belongs to its
  // statement and is left alone).
  virtual void DestroyHandle();
  // Called once the cursor and fields are set up, before the first fetch.
  virtual void PrepareCursor() {}
  virtual void SetFieldDisplayLabels();
  virtual void SetFieldOrigins();
  virtual int32_t GetFilterRecordCount() const;
  // The record image of the key buffer being edited (set-key state).
  virtual uint8_t* KeyRecordBuffer() const { return nullptr; }

  // ---- TDataSet record source.
  void OpenCursor(bool info_query) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FHandle != nullptr; }
  void InternalInitFieldDefs() override;
  std::unique_ptr<uint8_t[]> AllocRecordBuffer() override;
  void FreeRecordBuffer(std::unique_ptr<uint8_t[]>& buffer) override;
  void InternalInitRecord(uint8_t* buffer) override;
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(uint8_t* buffer) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag value) override;
  TBookmark GetBookmarkData(const uint8_t* buffer) const override;
  void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  bool RestoreCancelledRecord(uint8_t* buffer) override;
  void InternalDelete() override;
  void InternalRefresh() override;
  bool GetCanModify() const override { return FCanModify; }
  void InternalSetRecNo(int32_t value) override;
  uint8_t* CalcFieldArea(uint8_t* buffer) const override { return buffer + FRecordSize; }
  bool GetStoredFieldData(const uint8_t* buffer, const TField& field, void* destination) final;
  void PutStoredFieldData(uint8_t* buffer, const TField& field, const void* value) override;
  uint8_t* GetActiveRecBuf() const final;
  std::string_view NotEditingText() const override { return kNotEditingTableText; }
  void NotifyFieldChange(TField* field) override;
  void DoBeforeDelete() override;
  void DoOnNewRecord() override;
  bool RefusesWriteOutsideEditing() const override { return true; }

  // Recomputes the buffer offsets; with `read_sizes` the record and
  // bookmark sizes are read from the cursor again.
  void InitBufferPointers(bool read_sizes);
  // The range and filters a descendant keeps, put aside while caching.
  virtual void SaveRangeAndFilterData() {}
  virtual void ClearRangeAndFilterData() {}
  virtual void RestoreRangeAndFilterData() {}
  void DoBeforeClose() override;
  void Notification(TComponent* component, TOperation operation) override;

  uint8_t* FFilterBuffer = nullptr;  // the record being filtered

 private:
  int32_t ReadRecordNumber(const uint8_t* buffer) const;
  void WriteRecordNumber(uint8_t* buffer, int32_t value) const;
  // The buffer RecNo, RecordID and RecordHash look at.
  const uint8_t* InfoBuffer() const;

  // Shows `cursor`'s records in place of FHandle's, on the record shown
  // when both hold it.
  void SwitchHandle(TDataCursor* cursor);
  // Back to the source cursor; the range and filters stay as they are.
  void EndCaching();
  static void CacheErrorCallback(void* client_data, int32_t record_number, int32_t record_size,
                                 uint8_t* record_buffer, uint8_t* old_record_buffer, const std::exception& error,
                                 uint8_t operation, bool retrying, uint8_t& response);

  // Notes whether FHandle's records can hold BLOB values (a remote cursor
  // or BLOB fields); called whenever FHandle becomes a cursor to fetch from.
  void NoteBlobFields();

  std::unique_ptr<TDataCursor> FCursor;  // what FHandle points to while owned
  // The cursor, when FHandle is it, whose records hold no BLOB values:
  // fetching into a buffer then has none to release.
  const TDataCursor* FBloblessHandle = nullptr;
  bool FCachingUpdates = false;
  TDataCursor* FCachedHandle = nullptr;  // the source cursor while caching
  TUpdateErrorEvent FOnCachedUpdateError;
  TUpdateRecordEvent FOnUpdateRecord;
  std::unique_ptr<TNUXTORRecord> FCacheErrorRecord;  // made on first use
  TNUXTORDataSetUpdateObject* FUpdateObject = nullptr;  // not owned
  int32_t FRecordSize = 0;
  int32_t FBookmarkSize = 0;
  int32_t FRecInfoOfs = 0;
  int32_t FBookmarkOfs = 0;
  int32_t FRecBufSize = 0;
  std::unique_ptr<uint8_t[]> FOldRecordBuffer;  // invariant 2
  bool FEditInTransaction = false;               // the current edit began in a transaction
  bool FCanModify = false;
  bool FAutoDisplayLabels = false;
  bool FCopyOnAppend = false;
  int32_t FRemoteReadSize = 1;
};

}  // namespace nuxtor
