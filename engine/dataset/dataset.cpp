// TDataSet: lifecycle, fields, buffers and the notification of views.
// Navigation lives in dataset_navigation.cpp, editing and field values in
// dataset_editing.cpp.
#include "engine/dataset/dataset.h"

#include <algorithm>

#include "engine/dataset/data_link.h"
#include "engine/dataset/field_classes.h"
#include "engine/dataset/streams.h"

namespace nuxtor {

namespace {

// Field types that share a native form.
TFieldType NativeFormOf(TFieldType type) {
  // Folds a type to the form it shares with others, so BindFields can accept an ftAutoInc field
  // over an ftInteger definition. A type without a case stands for itself; ftMemo and ftBlob
  // therefore stay distinct.
  switch (type) {
    case ftFixedChar: return ftString;
    case ftAutoInc: return ftInteger;
    case ftFmtMemo: return ftMemo;
    case ftGraphic:
    case ftTypedBinary: return ftBlob;
    default: return type;
  }
}

// Both sides are folded, so the order of arguments does not matter: ftFmtMemo matches ftMemo, but
// ftGraphic folds to ftBlob and does not.
bool SameNativeForm(TFieldType a, TFieldType b) { return NativeFormOf(a) == NativeFormOf(b); }

}  // namespace

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), FFieldDefs(this), FFields(this) {}

TDataSet::~TDataSet() {
  // Closing here cannot reach the descendant's source (its part is gone):
  // a descendant closes in its own destructor. What is left is unhooked.
  FState = dsInactive;
  // RemoveDataSource calls UpdateBufferCount, which would go on to IsCursorOpen, a pure virtual
  // here. The cleared flag makes it return first.
  FInternalOpenComplete = false;
  // FreeRecordBuffer is not called: from a base destructor the call could not reach a descendant's
  // override.
  FBuffers.clear();
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  // The fields are not deleted here. Cutting the back pointer keeps a field that outlives the
  // dataset from pointing at freed memory.
  for (TField* field : FFields.FList) field->FDataSet = nullptr;
  FFields.FList.clear();
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseErrorFmt(kDataSetClosedText, {}, this);
}

// dsOpening does not count as active, so this passes while InternalOpen runs. AddField depends on
// that when default fields are made during the open.
void TDataSet::CheckInactive() const {
  if (Active()) DatabaseErrorFmt(kDataSetOpenText, {}, this);
}

// ------------------------------------------------------------ Open and close

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    // Fired outside the try: a handler that raises stops the open before there is anything to
    // undo.
    Fire(BeforeOpen, *this);
    try {
      OpenCursor(false);
    } catch (...) {
      // Undoes a half-finished open. The state is set directly, since dsOpening was never
      // announced to the links. InternalClose is reached through CloseCursor even if InternalOpen
      // failed midway, so a descendant must be able to close a partly opened source.
      if (FState == dsOpening) {
        FState = dsInactive;
        try {
          CloseCursor();
        } catch (...) {
          // The open's own error is the one that matters.
        }
      }
      throw;
    }
    // Outside the try as well, so an exception from an AfterOpen handler leaves the dataset open.
    OpenCursorComplete();
  } else {
    FBlockReadSize = 0;
    DoBeforeClose();
    // The links hear of the inactive state while the buffers still exist; CloseCursor frees them
    // afterwards.
    SetState(dsInactive);
    CloseCursor();
    Fire(AfterClose, *this);
  }
}

void TDataSet::OpenCursor(bool info_query) {
  // Asked for definitions alone, this leaves state, fields and buffers untouched.
  if (info_query) {
    InternalInitFieldDefs();
    return;
  }
  FState = dsOpening;  // silent: links see the dataset only once it browses
  DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  FInternalOpenComplete = false;
  // Decided before InternalOpen, because that call may create the default fields and the count
  // would no longer be zero. DestroyFields relies on the answer at close.
  FDefaultFields = FFields.Count() == 0;
  InternalOpen();
  // Must precede UpdateBufferCount, which does nothing while the flag is false.
  FInternalOpenComplete = true;
  ClearBuffers();
  // FBufferCount is 0 after a close and the count asked for is at least 1, so this allocates the
  // buffers and, as dsOpening permits fetching, reads the first records.
  UpdateBufferCount();
  // Set again after the fill, since a fresh open stands at the beginning whatever the fetching did
  // to the flag.
  FBOF = true;
}

void TDataSet::OpenCursorComplete() {
  // An open that never completed DoInternalOpen falls back to inactive quietly: no state event and
  // no AfterOpen.
  if (!FInternalOpenComplete) {
    FState = dsInactive;
    CloseCursor();
    return;
  }
  SetState(dsBrowse);
  Fire(AfterOpen, *this);
  if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::CloseCursor() {
  // Buffers go first, while the source is still open, so that FreeRecordBuffer can release what
  // the source holds on them.
  FreeBuffers();
  FInternalOpenComplete = false;
  InternalClose();
}

void TDataSet::DoBeforeClose() {
  // A pending change is cancelled first, so BeforeClose sees browse mode.
  if (FState == dsEdit || FState == dsInsert || FState == dsSetKey) Cancel();
  Fire(BeforeClose, *this);
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
  } else {
    OpenCursor(true);
  }
  // Marked last: if reading the definitions raises, they are not taken for up to date.
  FFieldDefs.SetUpdated(true);
}

// -------------------------------------------------------------------- Fields

void TDataSet::AddField(TField* field) {
  CheckInactive();
  // Unnamed fields skip the duplicate test, so several can be added.
  if (field->FFieldName.empty() == false && FFields.FindField(field->FFieldName) != nullptr)
    DatabaseErrorFmt(kDuplicateFieldText, {field->FFieldName}, this);
  FFields.Add(field);
  field->FDataSet = this;
}

void TDataSet::RemoveField(TField* field) {
  FFields.Remove(field);
  field->FDataSet = nullptr;
}

void TDataSet::CreateFields() {
  for (int32_t i = 0; i < FFieldDefs.Count(); ++i) nuxtor::CreateField(*FFieldDefs.Items(i), *this);
}

void TDataSet::DestroyFields() {
  // Default fields are the dataset's own; persistent ones stay with their
  // owners and keep their place.
  if (!FDefaultFields) return;
  // Iterates over a copy, so a field that takes itself out of FList while being deleted does not
  // disturb the loop.
  const std::vector<TField*> fields = FFields.FList;
  for (TField* field : fields) {
    if (field->Owner() == this) delete field;
  }
}

// Binding restarts the calculated-area layout from zero, so it can be repeated. Unbinding resets
// number and offset; with number 0 GetFieldData no longer treats a field as stored.
void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  FCalcFieldCount = 0;
  for (TField* field : FFields.FList) {
    if (!binding) {
      field->FFieldNo = 0;
      field->FOffset = 0;
      continue;
    }
    if (field->InCalcArea() || field->FFieldKind == fkAggregate) {
      if (field->FFieldKind == fkLookup) field->BindLookup();
      // -1 marks a field that has no stored column. Aggregates get the mark too, but no slot in
      // the calculated area.
      field->FFieldNo = -1;
      if (field->FFieldKind != fkAggregate) {
        // A slot is a null-flag byte followed by the value. Fields with DataSize 4 and 8 get
        // offsets 0 and 5, and the area grows to 5 and then 14 bytes.
        field->FOffset = FCalcFieldsSize;
        FCalcFieldsSize += 1 + field->DataSize();
        ++FCalcFieldCount;
      }
      continue;
    }
    const int32_t index = FFieldDefs.IndexOf(field->FFieldName);
    if (index < 0) DatabaseErrorFmt(kFieldNotFoundText, {field->DisplayName()}, this);
    // The check below ignores a differing Size when the field's DataSize is 0.
    const TFieldDef* definition = FFieldDefs.Items(index);
    // A field of another type or size would read and write the wrong bytes.
    if (!SameNativeForm(field->DataType(), definition->DataType()) ||
        (field->Size() != definition->Size() && field->DataSize() != 0))
      DatabaseErrorFmt("Type mismatch for field '%s'", {field->DisplayName()}, this);
    // A definition without its own number takes its position counted from one: index 2 gives 3.
    // The result must be above zero to mean a stored field.
    field->FFieldNo = definition->FieldNo() > 0 ? definition->FieldNo() : index + 1;
  }
}

// -------------------------------------------------------------------- States

void TDataSet::SetState(TDataSetState value) {
  // Setting the current state again sends no event and also keeps FModified.
  if (FState == value) return;
  FState = value;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// Writes FState directly so no event goes out. FModified is saved too, because field writes made
// in the temporary state may change it.
TDataSetStateGuard::TDataSetStateGuard(TDataSet& dataset, TDataSetState state)
    : FDataSet(dataset), FSavedState(dataset.FState), FSavedModified(dataset.FModified) {
  dataset.FState = state;
}

TDataSetStateGuard::~TDataSetStateGuard() {
  FDataSet.FState = FSavedState;
  FDataSet.FModified = FSavedModified;
}

// ------------------------------------------------------------------- Buffers

void TDataSet::AllocateBuffers(int32_t count) {
  while (static_cast<int32_t>(FBuffers.size()) < count + 1) FBuffers.push_back(AllocRecordBuffer());
  // Surplus buffers are dropped from the back, so records to be kept must already be at the front.
  // A count of 3 keeps four buffers, with index 3 as the work buffer.
  while (static_cast<int32_t>(FBuffers.size()) > count + 1) {
    FreeRecordBuffer(FBuffers.back());
    FBuffers.pop_back();
  }
  FBufferCount = count;
}

void TDataSet::FreeBuffers() {
  for (auto& buffer : FBuffers) FreeRecordBuffer(buffer);
  FBuffers.clear();
  // Zero makes the next SetBufferCount allocate again even when the same count is asked for.
  FBufferCount = 0;
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

// Moves one buffer and shifts those between by one. On A B C D, (0, 3) gives B C D A and (3, 1)
// gives A D B C. Ownership pointers move, not bytes, so a raw pointer to a record stays valid.
void TDataSet::MoveBuffer(int32_t from, int32_t to) {
  // Every record walked past a full window passes here: rotated in place.
  const auto at = [this](int32_t index) { return FBuffers.begin() + index; };
  if (from < to) std::rotate(at(from), at(from + 1), at(to + 1));
  else if (from > to) std::rotate(at(to), at(from), at(from + 1));
}

void TDataSet::ReallocateBuffers() {
  // Read first, because FreeBuffers sets the count to zero. Afterwards the window is empty and
  // must be filled again.
  const int32_t count = FBufferCount;
  FreeBuffers();
  AllocateBuffers(count);
}

// Forgets the records but keeps the buffers allocated, unlike FreeBuffers.
void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

// Declares buffer 0 the single, active record with the source standing on it. The caller must have
// filled that buffer already.
void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

void TDataSet::UpdateBufferCount() {
  if (!FInternalOpenComplete || !IsCursorOpen()) return;
  // Starts at 1 so that a dataset without links still has a buffer for its active record.
  int32_t count = 1;
  for (TDataSource* source : FDataSources) {
    for (TDataLink* link : source->FDataLinks) count = std::max(count, link->FBufferCount);
  }
  SetBufferCount(count);
}

void TDataSet::AdjustLinkFirstRecords(int32_t delta) {
  if (delta == 0) return;
  for (TDataSource* source : FDataSources) {
    for (TDataLink* link : source->FDataLinks) {
      // FFirstRecord is an index into the window, so it must shift whenever records change index.
      if (link->FActive) link->FFirstRecord += delta;
    }
  }
}

void TDataSet::SetBufferCount(int32_t value) {
  if (value == FBufferCount) return;
  if (value < FBufferCount && FRecordCount > value) {
    // Drop records from the front first, as far as the links' windows
    // allow, keeping the active record inside the smaller window.
    int32_t delta = FActiveRecord;
    for (TDataSource* source : FDataSources) {
      for (TDataLink* link : source->FDataLinks) {
        if (link->FActive) delta = std::min(delta, link->FFirstRecord);
      }
    }
    // Drops at least enough to keep the active record inside. With 5 records, active 4, a link
    // starting at 1 and a new size of 3, delta is 1, raised to 2 here; records 2 to 4 remain and
    // the active index becomes 2.
    delta = std::max({delta, FActiveRecord - value + 1, 0});
    delta = std::min(delta, FRecordCount - 1);
    for (int32_t i = 0; i < delta; ++i) MoveBuffer(0, static_cast<int32_t>(FBuffers.size()) - 1);
    FActiveRecord -= delta;
    if (FCurrentRecord != -1) FCurrentRecord -= delta;
    FRecordCount = std::min(FRecordCount - delta, value);
    // The source stands on a record cut off at the end, so its place is marked unknown.
    if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
    AdjustLinkFirstRecords(-delta);
  }
  AllocateBuffers(value);
  // While a record is being edited or inserted nothing is fetched. Otherwise free buffers are
  // filled forward, then backward; records put in front shift the links' first index.
  if (FState == dsOpening || FState == dsBrowse || FState == dsInactive) {
    GetNextRecords();
    AdjustLinkFirstRecords(GetPriorRecords());
  }
}

// ------------------------------------------------------------ Data sources

void TDataSet::AddDataSource(TDataSource* source) {
  FDataSources.push_back(source);
  source->FDataSet = this;
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source), FDataSources.end());
  source->FDataSet = nullptr;
  // Called after the pointer is cleared, so the source sees itself without a dataset.
  source->UpdateState();
  UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* data_source) const {
  for (const TDataSet* dataset = this; dataset != nullptr;) {
    const TDataSource* source = dataset->GetDataSource();
    if (source == nullptr) return false;
    if (source == data_source) return true;
    dataset = source->DataSet();
    // A master chain that leads back to this dataset counts as linked, which also ends the walk.
    if (dataset == this) return true;
  }
  return false;
}

void TDataSet::Notify(TDataEvent event, intptr_t info) {
  // Handlers may attach or detach sources during the round. The copy keeps the loop valid, and the
  // search skips a source already removed.
  const std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* source : sources) {
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
      source->DataEvent(event, info);
  }
}

void TDataSet::DispatchDataEvent(TDataEvent event, intptr_t info) {
  // This part runs even with controls disabled, since it is the dataset's own bookkeeping;
  // DataEvent lets deFieldChange through for the same reason.
  if (event == deFieldChange) {
    auto* field = reinterpret_cast<TField*>(info);
    if (field != nullptr && (field->FFieldKind == fkData || field->FFieldKind == fkInternalCalc) &&
        IsEditState(FState)) {
      FModified = true;
    }
    if (FAutoCalcFields && IsEditState(FState) && HasCalcFields() && field != nullptr &&
        (field->FFieldKind == fkData || field->FFieldKind == fkInternalCalc)) {
      // Recomputed before the links are notified, so they read current calculated values.
      GetCalcFields(ActiveBuffer());
    }
    if (field != nullptr) field->Change();
  }
  if (FDisableCount != 0) {
    // Events are dropped while disabled, but a layout change is remembered and replaces the plain
    // data-set change sent at the end.
    if (event == deLayoutChange || event == deFieldListChange) FEnableEvent = deLayoutChange;
    return;
  }
  if (!FDataSources.empty()) Notify(event, info);
}

void TDataSet::DisableControls() {
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  // An unmatched call is ignored, so the count cannot go negative.
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  if (FDisableState != FState) Notify(deUpdateState, 0);
  // If the dataset was opened or closed in between, the state event alone is sent.
  if (FDisableState != dsInactive && FState != dsInactive) Notify(FEnableEvent, 0);
}

// ------------------------------------------------------------ BLOB streams

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode) {
  DatabaseErrorFmt(kFieldAccessText, {field->DisplayName(), "BLOB"}, this);
}

}  // namespace nuxtor
