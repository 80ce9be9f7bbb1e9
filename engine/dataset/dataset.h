// TDataSet: the dataset base. It keeps a window of record buffers over a
// record source, the dataset state, the fields, and the data sources and
// links that show the records; a descendant supplies the record source
// through the virtual operations of its protected section (a cursor, or
// rows in memory in tests).
//
// Buffers. FBuffers holds FBufferCount record buffers plus one work buffer
// at index FBufferCount. FBufferCount is the largest BufferCount asked by a
// link, at least 1. Of the FBufferCount buffers, the first FRecordCount hold
// consecutive records of the source in order; FActiveRecord is the one the
// fields show; FCurrentRecord is the one the source is positioned on, or -1
// when unknown (the source is moved back there before it is used).
//
// Invariants:
//  1. Inactive: no buffers, FRecordCount 0. Active: FBuffers.size() ==
//     FBufferCount + 1 and 0 <= FRecordCount <= FBufferCount.
//  2. FRecordCount > 0 implies 0 <= FActiveRecord < FRecordCount;
//     FRecordCount == 0 exactly when there is no record to show (IsEmpty),
//     and then no buffer is handed to the fields in browse.
//  3. In dsEdit and dsInsert the active buffer holds the record being
//     changed; it is written to the source only by Post, dropped by Cancel.
//  4. Temporary states (dsCalcFields, dsFilter, dsOldValue, dsNewValue,
//     dsCurValue, dsInternalCalc) are entered only through
//     TDataSetStateGuard, are restored on every exit, and send no state
//     event.
//  5. While controls are disabled (DisableControls without its
//     EnableControls) no data source or link hears an event; the outermost
//     EnableControls sends the state change if the state changed, then one
//     data-set change.
//  6. Each record fetched computes its calculated fields (OnCalcFields in
//     dsCalcFields) when the dataset has calculated fields.
//
// States and the operations that change them (each sends one state event):
//   inactive --Open--> browse                    (dsOpening meanwhile, silent)
//   browse --Edit--> edit --Post/Cancel--> browse
//   browse --Insert/Append--> insert --Post/Cancel--> browse
//   browse/edit/insert --Close--> inactive       (a pending change cancelled)
//   edit --Delete--> browse; insert --Delete--> Cancel
//   browse --SetBlockReadSize(n > 0)--> block-read --SetBlockReadSize(0)--> browse
//   a descendant may enter dsSetKey from browse and leave it by Post/Cancel.
//
// Order of events:
//   Open:    BeforeOpen, source opened with fields and buffers, browse,
//            AfterOpen, AfterScroll (not when empty).
//   Close:   pending change cancelled, BeforeClose, inactive, AfterClose.
//   First, Last, Next, Prior, MoveBy, SetRecNo: CheckBrowseMode,
//            BeforeScroll, move, AfterScroll. Next at Eof: BeforeScroll
//            only; SetRecNo to its own value: nothing.
//   Edit:    (empty: Insert) BeforeEdit, record re-read with its lock
//            (refused: OnEditError, browse kept), edit, AfterEdit.
//   Insert/Append: CheckBrowseMode, BeforeInsert, BeforeScroll, defaults,
//            insert, master values, OnNewRecord, AfterInsert, AfterScroll.
//   Post:    links hand in pending values, BeforePost, required check and
//            write (failure: OnPostError, state kept), browse, AfterPost.
//   Cancel:  BeforeCancel, record and BLOBs cancelled, browse, AfterCancel.
//   Delete:  (insert, set-key: Cancel) old image kept, BeforeDelete,
//            BeforeScroll, delete (failure: OnDeleteError), browse,
//            AfterDelete, AfterScroll.
//   Refresh: CheckBrowseMode, BeforeRefresh, refresh and resync,
//            AfterRefresh.
//   A field write: OnValidate, stored, calculated fields again while
//            editing, field change to the links (not in dsCalcFields,
//            dsFilter, dsNewValue).
//   Error events answer daFail (the error is raised), daAbort (EAbort) or
//   daRetry (the operation runs again).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/component.h"
#include "engine/dataset/dataset_errors.h"
#include "engine/dataset/dataset_states.h"
#include "engine/dataset/db_defs.h"
#include "engine/dataset/fields.h"

namespace nuxtor {

class TDataSource;
class TDataLink;
class TStream;

class TDataSet : public TComponent, public TDefsDataSet {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet& dataset)>;
  using TDataSetErrorEvent = std::function<void(TDataSet& dataset, const EDatabaseError& error, TDataAction& action)>;

  explicit TDataSet(TComponent* owner = nullptr);
  // Detaches fields and data sources. The record source is the
  // descendant's: REQUIRES a descendant to close in its own destructor.
  ~TDataSet() override;

  // ---- Opening and closing.
  bool Active() const { return FState != dsInactive && FState != dsOpening; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }

  // ---- Definitions and fields.
  TFieldDefs& FieldDefs() override { return FFieldDefs; }
  TFields& Fields() { return FFields; }
  const TFields& Fields() const { return FFields; }
  int32_t FieldCount() const { return FFields.Count(); }
  TField* FindField(std::string_view name) const { return FFields.FindField(name); }
  // "Field '%s' not found" when there is none.
  TField* FieldByName(std::string_view name) const { return FFields.FieldByName(name); }
  // The value of `result_fields` (an array for several, names separated by
  // ";") in the record whose `key_fields` equal `key_values`; Null when
  // none matches or the dataset cannot search. Lookup fields read through it.
  virtual Variant Lookup(std::string_view key_fields, const Variant& key_values, std::string_view result_fields) {
    (void)key_fields, (void)key_values, (void)result_fields;
    return Variant::Null();
  }
  // True when the fields were made at Open from the definitions.
  bool DefaultFields() const { return FDefaultFields; }
  // Bytes of the calculated area: 1 + DataSize per field kept there.
  int32_t CalcFieldsSize() const { return FCalcFieldsSize; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }

  // ---- Position.
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const { return FRecordCount == 0; }
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves `distance` records; returns how many it moved.
  int32_t MoveBy(int32_t distance);
  // The source's record number of the active record (-1 where it has
  // none); setting it moves there (nothing when it is the current one).
  virtual int32_t RecNo() const { return -1; }
  void SetRecNo(int32_t value);
  virtual int32_t RecordCount() const { return -1; }

  // ---- Bookmarks.
  // The active record's bookmark; empty when the dataset is empty.
  TBookmark Bookmark() const;
  // Moves to `bookmark` (CheckBrowseMode, BeforeScroll, centred resync,
  // AfterScroll).
  void SetBookmark(const TBookmark& bookmark);
  TBookmark GetBookmark() const { return Bookmark(); }
  void GotoBookmark(const TBookmark& bookmark) { SetBookmark(bookmark); }
  // Both absent 0, first absent 1, second absent -1; else the source's.
  virtual int32_t CompareBookmarks(const TBookmark& first, const TBookmark& second) const;
  virtual bool BookmarkValid(const TBookmark& bookmark) { return !bookmark.empty(); }

  // ---- Editing.
  bool CanModify() const { return GetCanModify(); }
  // True when a field was written since the edit or insert began.
  bool Modified() const { return FModified; }
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void Refresh();
  // Posts a modified edit, cancels an unmodified one, posts a key edit.
  void CheckBrowseMode();
  // Asks the links to hand in pending values (deUpdateRecord).
  // REQUIRES dsEdit, dsInsert or dsSetKey.
  void UpdateRecord();
  // Re-reads the buffers around the active record; rmExact raises "Record
  // not found" when the record is gone, rmCenter centres it.
  void Resync(TResyncMode mode);

  // Reads records without views: a positive size enters dsBlockRead (the
  // dataset must be browsing), 0 returns to dsBrowse.
  virtual void SetBlockReadSize(int32_t value);
  int32_t BlockReadSize() const { return FBlockReadSize; }

  // ---- Views.
  // Nest; see invariant 5.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  // Number of record buffers in use (the largest link's BufferCount).
  int32_t BufferCount() const { return FBufferCount; }
  // The active buffer index within the window.
  int32_t ActiveRecord() const { return FActiveRecord; }
  // Records currently buffered.
  int32_t BufferedRecordCount() const { return FRecordCount; }
  // The raw active record buffer (RecordSize bytes of the record image
  // first), or null when empty; other pieces copy and compare whole rows.
  uint8_t* ActiveBuffer() const {
    if (FRecordCount == 0 && !IsEditState(FState)) return nullptr;
    return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FActiveRecord)].get();
  }
  // Bytes of the record image in a buffer.
  virtual int32_t RecordSize() const { return 0; }
  // Tells every data source and link (unless controls are disabled).
  void DataEvent(TDataEvent event, intptr_t info = 0) {
    // Each move of a dataset no view shows passes here: kept off a call.
    if (event != deFieldChange && FDisableCount == 0 && FDataSources.empty()) return;
    DispatchDataEvent(event, info);
  }
  // True when `data_source` links, directly or through masters, to this.
  bool IsLinkedTo(const TDataSource* data_source) const;
  // The master data source of a detail dataset, or null.
  virtual TDataSource* GetDataSource() const { return nullptr; }

  // ---- Field values by state (used by TField).
  // The native form of `field` in the buffer of the current state; false
  // when null or no buffer.
  virtual bool GetFieldData(const TField* field, void* buffer);
  // Stores `buffer` (null: null) for `field` in the current state's buffer.
  virtual void SetFieldData(TField* field, const void* buffer);
  // The field's value in the buffer of `state`, entered through a guard.
  Variant GetStateFieldValue(TDataSetState state, const TField* field);
  virtual void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value);
  // A stream over a BLOB field of the current state's buffer.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

  // ---- Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  // ---- TDefsDataSet.
  const TComponent* DataSetComponent() const override { return this; }
  void InitFieldDefs() override;
  void UpdateIndexDefs() override {}

  // Raise "Cannot perform this operation on a closed / an open dataset".
  void CheckActive() const;
  void CheckInactive() const;

 protected:
  // ---- The record source (what a descendant supplies).
  // Open the source, fill FieldDefs when asked; InternalOpen makes the
  // default fields (CreateFields) when there are none and binds them.
  virtual void OpenCursor(bool info_query);
  virtual void CloseCursor();
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  // A zero-filled record buffer of the descendant's layout.
  virtual std::unique_ptr<uint8_t[]> AllocRecordBuffer() = 0;
  // Releases what the source holds on `buffer` before it is freed.
  virtual void FreeRecordBuffer(std::unique_ptr<uint8_t[]>& buffer) { buffer.reset(); }
  // The source's defaults into `buffer`.
  virtual void InternalInitRecord(uint8_t* buffer) = 0;
  // InternalInitRecord, calculated area cleared; bfInserted.
  virtual void InitRecord(uint8_t* buffer);
  virtual void ClearCalcFields(uint8_t* buffer);
  // Reads the current, next or prior record into `buffer`; with
  // `do_check` errors other than Bof and Eof are raised.
  virtual TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(uint8_t* buffer) = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const = 0;
  virtual void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag value) = 0;
  virtual TBookmark GetBookmarkData(const uint8_t* buffer) const = 0;
  virtual void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) = 0;
  // Re-reads the active record with its lock; raises when refused.
  virtual void InternalEdit() {}
  // Writes the active buffer (base: the required-field check only).
  virtual void InternalPost();
  virtual void InternalCancel() {}
  // After a cancelled edit (cursor released, state browse): puts the record
  // as its edit read it back into `buffer` and returns true when no other
  // writer can have changed it since, so that nothing is read again;
  // false leaves the reread to the caller.
  virtual bool RestoreCancelledRecord(uint8_t* buffer) { (void)buffer; return false; }
  virtual void InternalDelete() = 0;
  virtual void InternalInsert() {}
  virtual void InternalRefresh() {}
  // Passes an exception the dataset cannot raise to the application.
  virtual void InternalHandleException() { HandleApplicationException(); }
  virtual bool GetCanModify() const { return true; }
  // Moves the source to record number `value`.
  virtual void InternalSetRecNo(int32_t value) { (void)value; }

  // Record-source access for the generic field reading and writing.
  // The calculated area inside `buffer`.
  virtual uint8_t* CalcFieldArea(uint8_t* buffer) const = 0;
  // Reads stored field `field` of `buffer` into `destination` (may be
  // null); false when null.
  virtual bool GetStoredFieldData(const uint8_t* buffer, const TField& field, void* destination) = 0;
  // Writes stored field `field` into `buffer` (null `value`: null).
  virtual void PutStoredFieldData(uint8_t* buffer, const TField& field, const void* value) = 0;
  // The buffer of the current state (see the descendant's table); base:
  // browse, block read and inactive the active buffer (null when empty),
  // edit, insert and new value the active one, calculate-fields the
  // calculation buffer, every other state none.
  virtual uint8_t* GetActiveRecBuf() const;
  // In dsSetKey: whether `field` may be written (in the current index).
  virtual bool FieldInCurrentIndex(const TField& field) const { (void)field; return true; }
  // Text of the state check of field writes.
  virtual std::string_view NotEditingText() const { return kNotEditingText; }
  // The field-change notification of a write (base: deFieldChange).
  virtual void NotifyFieldChange(TField* field) { DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field)); }

  // ---- Hooks with the events around them.
  virtual void DoBeforeClose();
  virtual void DoBeforeDelete();
  // Master values, then OnNewRecord.
  virtual void DoOnNewRecord();
  // Detail datasets give their master's values to a new record.
  virtual void SetMasterValues() {}
  virtual void DoOnCalcFields() { if (OnCalcFields) OnCalcFields(*this); }
  void DoBeforeScroll() { if (BeforeScroll) BeforeScroll(*this); }
  void DoAfterScroll() { if (AfterScroll) AfterScroll(*this); }

  // ---- For descendants.
  // Makes a field per definition (the dataset owns them).
  void CreateFields();
  // Numbers stored fields from their definitions and places calculated ones
  // in the calculated area; "Field '%s' not found" for a data field
  // without a definition.
  void BindFields(bool binding);
  void DestroyFields();
  // Computes the calculated fields of `buffer` (invariant 6).
  void GetCalcFields(uint8_t* buffer);
  // The calculation buffer (dsCalcFields), or null.
  uint8_t* CalcBuffer() const { return FCalcBuffer; }
  // Forgets where the source stands, so it is moved before next use.
  void CursorPosChanged() { FCurrentRecord = -1; }
  // Moves the source to the active record.
  void UpdateCursorPos();
  // Buffers for a work record, the one at index FBufferCount.
  uint8_t* TempBuffer() const { return FBuffers.empty() ? nullptr : FBuffers.back().get(); }
  void ClearBuffers();
  // Frees the record buffers and allocates as many again in the current
  // layout (a table whose bookmark size changed with its index).
  void ReallocateBuffers();
  void SetState(TDataSetState value);
  // Runs `operation`; an EDatabaseError goes to `error_event`, whose answer
  // raises it, aborts, or runs the operation again.
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& error_event);
  bool HasCalcFields() const { return FCalcFieldCount > 0; }

 private:
  friend class TDataSetStateGuard;
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;
  friend class TFields;

  void DoInternalOpen();
  void OpenCursorComplete();
  void SetBufferCount(int32_t value);
  void UpdateBufferCount();
  void AllocateBuffers(int32_t count);
  void FreeBuffers();
  void MoveBuffer(int32_t from, int32_t to);
  void ActivateBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  int32_t GetNextRecords();
  int32_t GetPriorRecords();
  void SetCurrentRecord(int32_t index);
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckRequiredFields();
  void CheckCanModify() const;
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void AddField(TField* field);
  void RemoveField(TField* field);
  void Notify(TDataEvent event, intptr_t info);
  void DispatchDataEvent(TDataEvent event, intptr_t info);
  void AdjustLinkFirstRecords(int32_t delta);
  static void Fire(const TDataSetNotifyEvent& event, TDataSet& dataset) { if (event) event(dataset); }

  TFieldDefs FFieldDefs;
  TFields FFields;
  std::vector<TDataSource*> FDataSources;  // data sources on this dataset
  std::vector<std::unique_ptr<uint8_t[]>> FBuffers;  // invariant 1
  int32_t FBufferCount = 0;
  int32_t FRecordCount = 0;
  int32_t FActiveRecord = 0;
  int32_t FCurrentRecord = -1;
  uint8_t* FCalcBuffer = nullptr;  // buffer being calculated (dsCalcFields)
  TDataSetState FState = dsInactive;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  bool FInternalOpenComplete = false;
  int32_t FBlockReadSize = 0;
  int32_t FCalcFieldsSize = 0;
  int32_t FCalcFieldCount = 0;
  int32_t FDisableCount = 0;
  TDataSetState FDisableState = dsInactive;  // state when controls were disabled
  TDataEvent FEnableEvent = deDataSetChange;
};

// Enters a temporary state and restores the previous one on every exit,
// without state events (invariant 4).
class TDataSetStateGuard {
 public:
  TDataSetStateGuard(TDataSet& dataset, TDataSetState state);
  ~TDataSetStateGuard();
  TDataSetStateGuard(const TDataSetStateGuard&) = delete;
  TDataSetStateGuard& operator=(const TDataSetStateGuard&) = delete;

 private:
  TDataSet& FDataSet;
  TDataSetState FSavedState;
  bool FSavedModified;
};

}  // namespace nuxtor
