// TDataSet: editing, posting, deleting, and field values by state.
#include <cstring>

#include "engine/dataset/data_link.h"
#include "engine/dataset/dataset.h"

namespace nuxtor {

// Raises for a read-only dataset. Edit and BeginInsertAppend call it after CheckBrowseMode, so a
// pending change is settled first.
void TDataSet::CheckCanModify() const {
  if (!GetCanModify()) DatabaseErrorFmt(kDataSetReadOnlyText, {}, this);
}

// Runs the operation until it succeeds or an exception leaves the loop. Exceptions other than
// EDatabaseError pass straight through without reaching the handler.
void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& error_event) {
  for (;;) {
    try {
      // Inside the loop, so a retry moves the source back to the active record before trying
      // again.
      UpdateCursorPos();
      operation();
      return;
    } catch (const EDatabaseError& error) {
      // Without a handler the answer stays daFail and the original exception is rethrown.
      TDataAction action = daFail;
      if (error_event) error_event(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
      // daRetry: once more.
    }
  }
}

void TDataSet::SetBlockReadSize(int32_t value) {
  if (value > 0) {
    // A pending change is posted or cancelled first, never dropped.
    if (FState != dsBlockRead) CheckBrowseMode();
    FBlockReadSize = value;
    // Changing the size while already block reading sends no event, as SetState ignores an
    // unchanged state.
    SetState(dsBlockRead);
  } else {
    FBlockReadSize = 0;
    if (FState == dsBlockRead) SetState(dsBrowse);
  }
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      // Must come before the test of FModified: a value still held by a link sets the flag when it
      // is handed in, and so decides between Post and Cancel.
      UpdateRecord();
      if (FModified) Post(); else Cancel();
      break;
    case dsSetKey:
      // The base Post merely collects link values in this state; leaving dsSetKey is up to a
      // descendant's override.
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (!IsEditState(FState) && FState != dsSetKey) DatabaseErrorFmt(NotEditingText(), {}, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::Edit() {
  if (IsEditState(FState)) return;
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit, *this);
  // The state changes after this succeeds, so a refused edit leaves the dataset browsing.
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  // InternalEdit may have read newer values into the buffer, so the calculated fields are computed
  // again.
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit, *this);
}

// Everything that can refuse an insert runs here, before a buffer is touched, so a handler that
// raises leaves the window as it was.
void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert, *this);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A failing OnNewRecord leaves no half-made record behind.
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  // Defaults, master values and what OnNewRecord wrote do not count as changes. CheckBrowseMode
  // therefore cancels an untouched new record instead of posting it.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert, *this);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the buffers move, while the active index still names the record that the new one
  // goes in front of.
  const TBookmark old_current = Bookmark();
  // Brings the first unused buffer, or the work buffer when the window is full, to the active
  // place. With A B C, work buffer W and active index 1 the result is A W B C: C drops out of a
  // window of three.
  MoveBuffer(FRecordCount, FActiveRecord);
  uint8_t* buffer = FBuffers[static_cast<size_t>(FActiveRecord)].get();
  InitRecord(buffer);
  // The new record borrows the bookmark of the record it displaces; in an empty dataset there is
  // none, so the flag marks the beginning instead.
  if (FRecordCount == 0) SetBookmarkFlag(buffer, bfBOF); else SetBookmarkData(buffer, old_current);
  if (FRecordCount < FBufferCount) ++FRecordCount;
  // The source's record moved up one place with the others. In a full window of 3, index 2 becomes
  // 3, which is outside, so the position becomes unknown.
  if (FCurrentRecord >= FActiveRecord) ++FCurrentRecord;
  if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  uint8_t* buffer = FBuffers[0].get();
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  // The new record is counted at index 0 first; GetPriorRecords then fills the window with the
  // records in front of it.
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Post() {
  // Also serves dsSetKey, where the rest of this method does nothing.
  UpdateRecord();
  if (FState == dsEdit || FState == dsInsert) {
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforePost, *this);
    CheckOperation([this] { InternalPost(); }, OnPostError);
    // Reached when the write succeeded; a failed one leaves the dataset in edit or insert with the
    // buffer intact.
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterPost, *this);
  }
}

void TDataSet::Cancel() {
  if (FState == dsEdit || FState == dsInsert) {
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeCancel, *this);
    UpdateCursorPos();
    // Remembered now because SetState overwrites it. An insert never takes the shortcut below,
    // since its buffer holds no record to restore.
    const bool edited = FState == dsEdit;
    InternalCancel();
    SetState(dsBrowse);
    // With one buffer the window is the edited record alone: when the
    // record cannot have changed, its image from the edit is what a reread
    // would give (a screen cancels an edit on every move to another record).
    if (edited && FBufferCount == 1 && FRecordCount == 1 && RestoreCancelledRecord(ActiveBuffer())) {
      // Resets the window to this one record and clears both end flags, which Resync would
      // otherwise take care of.
      ActivateBuffers();
      DataEvent(deDataSetChange, 0);
    } else {
      Resync(0);
    }
    Fire(AfterCancel, *this);
  }
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) {
    // Nothing has been stored for a new record or a key entry, so deleting means dropping it;
    // BeforeDelete and AfterDelete do not fire.
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseErrorFmt(kDataSetEmptyText, {}, this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  // Sends an event when an edit was in progress; from browse the state is already right and
  // nothing is sent.
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterDelete, *this);
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh, *this);
  // Puts the source on the active record, so the refresh and the Resync after it start from there.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Fire(AfterRefresh, *this);
}

void TDataSet::DoBeforeDelete() { Fire(BeforeDelete, *this); }

void TDataSet::DoOnNewRecord() {
  SetMasterValues();
  // Cleared after the master values, so OnNewRecord starts with an unmodified record.
  FModified = false;
  Fire(OnNewRecord, *this);
}

// Runs inside CheckOperation when called from Post, so a missing required value goes through
// OnPostError like a failed write.
void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
  for (TField* field : FFields) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull()) {
      // Focus moves before the error is raised, as nothing after the raise would run.
      field->FocusControl();
      DatabaseErrorFmt(kFieldRequiredText, {field->DisplayName()}, this);
    }
  }
}

// ------------------------------------------------------- Calculated fields

void TDataSet::InitRecord(uint8_t* buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  // Insert into an empty dataset and Append replace this flag afterwards, so InitRecord must run
  // before they set theirs.
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::ClearCalcFields(uint8_t* buffer) {
  // A zeroed slot has flag byte 0, which GetFieldData reads as null.
  if (FCalcFieldsSize > 0) std::memset(CalcFieldArea(buffer), 0, static_cast<size_t>(FCalcFieldsSize));
}

void TDataSet::GetCalcFields(uint8_t* buffer) {
  if (!HasCalcFields() || buffer == nullptr) return;
  TDataSetStateGuard guard(*this, dsCalcFields);
  // Kept because a calculation may start another one on a different buffer; the outer one must get
  // its buffer back. The guard restores the state but not this pointer.
  uint8_t* const saved = FCalcBuffer;
  FCalcBuffer = buffer;
  try {
    ClearCalcFields(buffer);
    // Lookups are filled before OnCalcFields runs, so its handler can use their values.
    for (TField* field : FFields.FList)
      if (field->FFieldKind == fkLookup) field->CalcLookupValue();
    DoOnCalcFields();
  } catch (...) {
    FCalcBuffer = saved;
    throw;
  }
  FCalcBuffer = saved;
}

// ------------------------------------------------------ Field values by state

uint8_t* TDataSet::GetActiveRecBuf() const {
  switch (FState) {
    case dsInactive:
    case dsBrowse:
    case dsBlockRead:
      return FRecordCount == 0 ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      return ActiveBuffer();
    case dsCalcFields:
      return FCalcBuffer;
    default:
      // States without a buffer here, such as dsFilter or dsOldValue, make reads return null and
      // writes raise unless a descendant overrides this.
      return nullptr;
  }
}

bool TDataSet::GetFieldData(const TField* field, void* buffer) {
  uint8_t* record = GetActiveRecBuf();
  if (record == nullptr) return false;
  if (field->FieldNo() > 0) return GetStoredFieldData(record, *field, buffer);
  // Number 0 or below outside the calculated area means there is no value to read, as for an
  // unbound field or an aggregate.
  if (!field->InCalcArea()) return false;
  switch (FState) {
    case dsBrowse:
    case dsEdit:
    case dsInsert:
    case dsCalcFields:
    case dsBlockRead:
      break;
    default:
      return false;
  }
  const uint8_t* slot = CalcFieldArea(record) + field->Offset();
  if (slot[0] == 0) return false;
  // A null buffer asks just whether the field has a value.
  if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<size_t>(field->DataSize()));
  return true;
}

void TDataSet::SetFieldData(TField* field, const void* buffer) {
  if (!IsWriteState(FState)) DatabaseErrorFmt(NotEditingText(), {}, this);
  if (FState == dsSetKey && (field->FieldNo() < 0 || !FieldInCurrentIndex(*field)))
    DatabaseErrorFmt(kNotIndexFieldText, {field->DisplayName()}, this);
  uint8_t* record = GetActiveRecBuf();
  if (record == nullptr) DatabaseErrorFmt(NotEditingText(), {}, this);
  if (field->FieldNo() > 0) {
    // A calculation may read stored fields but not change them.
    if (FState == dsCalcFields) DatabaseErrorFmt(NotEditingText(), {}, this);
    if (field->ReadOnly() && FState != dsSetKey && FState != dsFilter)
      DatabaseErrorFmt(kFieldReadOnlyText, {field->DisplayName()}, this);
    // Validation comes before the store, so a rejected value leaves the record unchanged.
    field->Validate(buffer);
    PutStoredFieldData(record, *field, buffer);
  } else if (field->InCalcArea()) {
    if (field->ReadOnly() && FState != dsCalcFields && FState != dsSetKey && FState != dsFilter)
      DatabaseErrorFmt(kFieldReadOnlyText, {field->DisplayName()}, this);
    if (FState != dsCalcFields) field->Validate(buffer);
    uint8_t* slot = CalcFieldArea(record) + field->Offset();
    // The flag byte leads the value: with offset 5 and DataSize 4 the flag is at byte 5 and the
    // value at 6 to 9. A null also zeroes the value bytes.
    slot[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) std::memcpy(slot + 1, buffer, static_cast<size_t>(field->DataSize()));
    else std::memset(slot + 1, 0, static_cast<size_t>(field->DataSize()));
  } else {
    DatabaseErrorFmt(kFieldReadOnlyText, {field->DisplayName()}, this);
  }
  if (FState != dsCalcFields && FState != dsFilter && FState != dsNewValue) NotifyFieldChange(field);
}

Variant TDataSet::GetStateFieldValue(TDataSetState state, const TField* field) {
  TDataSetStateGuard guard(*this, state);
  // The value is built before the guard's destructor runs, so it is read in the requested state.
  return field->AsVariant();
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
  // Refused before the guard is entered: old and current values can be read but not written.
  if (state == dsOldValue || state == dsCurValue) DatabaseErrorFmt(kFieldReadOnlyText, {field->DisplayName()}, this);
  TDataSetStateGuard guard(*this, state);
  field->SetAsVariant(value);
}

}  // namespace nuxtor
