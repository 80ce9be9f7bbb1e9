/*
 * Carries a dataset's events to the views and details that follow it. An event enters at
 * TDataSource::DataEvent and goes to the links first, then to the source's own handlers; a link
 * turns it into a call of one of its virtual methods and keeps its window around the dataset's
 * active record. State changes take a separate path: the source stores the new state, then has the
 * links derive their active and editing flags from it. TMasterDataLink reduces all this to two
 * calls for a detail dataset.
 */
#include "engine/dataset/data_link.h"

#include <algorithm>

#include "engine/dataset/dataset.h"

namespace nuxtor {

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// Each SetDataSource(nullptr) removes its link from FDataLinks, which ends the loop. The links
// leave before the dataset does, so RemoveDataLink can still have it update its buffer count.
TDataSource::~TDataSource() {
  // Going away is no state change the owner's handlers should hear of.
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  OnUpdateData = nullptr;
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  // Checked before anything is detached, so a refused dataset leaves the present one in place.
  if (value != nullptr && value->IsLinkedTo(this)) DatabaseErrorFmt(kCircularDataLinkText, {}, this);
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
  if (value != nullptr) value->AddDataSource(this);
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  UpdateState();
}

void TDataSource::Edit() {
  // FState is dsBrowse only after UpdateState found an active dataset, hence no null test.
  if (FAutoEdit && FState == dsBrowse) FDataSet->Edit();
}

void TDataSource::UpdateState() {
  TDataSetState state = dsInactive;
  if (FEnabled && FDataSet != nullptr && FDataSet->Active()) state = FDataSet->State();
  if (state == FState) return;
  // Stored before the links are told, because they read State() to set their own flags.
  FState = state;
  NotifyDataLinks(deUpdateState, 0);
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(*this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
  // A link may leave while it is told (a view closing itself): walk a copy
  // and skip the ones that left.
  const std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links) {
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) link->DataEvent(event, info);
  }
}

// The order matters: the dataset updates its buffer count for the new link before UpdateState
// activates the link and places its window.
void TDataSource::AddDataLink(TDataLink* link) {
  FDataLinks.push_back(link);
  link->FDataSource = this;
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
  link->UpdateState();
}

// The link's own flags stay as they are; SetDataSource refreshes them afterwards, through
// UpdateState or AddDataLink.
void TDataSource::RemoveDataLink(TDataLink* link) {
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), link), FDataLinks.end());
  link->FDataSource = nullptr;
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

// ------------------------------------------------------------------ TDataLink

TDataLink::~TDataLink() {
  if (FDataSource != nullptr) {
    // No ActiveChanged from a destructor: the derived part is gone.
    FActive = false;
    FDataSource->RemoveDataLink(this);
  }
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* value) {
  if (value == FDataSource) return;
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  if (value != nullptr) value->AddDataLink(this); else UpdateState();
}

void TDataLink::SetReadOnly(bool value) {
  FReadOnly = value;
  UpdateState();
}

void TDataLink::SetBufferCount(int32_t value) {
  value = std::max(value, 1);
  if (value == FBufferCount) return;
  FBufferCount = value;
  if (TDataSet* dataset = DataSet()) {
    dataset->UpdateBufferCount();
    if (FActive) {
      // Moves the window by the least that brings the active record back in: shrinking from 10 to
      // 5 with first 0 and active 7 gives first 3, so records 3 to 7.
      const int32_t active = dataset->FActiveRecord;
      if (active < FFirstRecord) FFirstRecord = active;
      if (active >= FFirstRecord + FBufferCount) FFirstRecord = active - FBufferCount + 1;
    }
  }
}

int32_t TDataLink::ActiveRecord() const {
  TDataSet* dataset = DataSet();
  // In dsSetKey the link counts as a single row, row 0, whatever the buffers hold; RecordCount
  // gives 1 to match.
  if (dataset == nullptr || !FActive || FDataSource->State() == dsSetKey) return 0;
  return dataset->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int32_t value) {
  TDataSet* dataset = DataSet();
  if (dataset == nullptr || !FActive || FDataSource->State() == dsSetKey) return;
  const int32_t index = FFirstRecord + value;
  if (index >= 0 && index < dataset->FRecordCount) dataset->FActiveRecord = index;
}

int32_t TDataLink::RecordCount() const {
  TDataSet* dataset = DataSet();
  if (dataset == nullptr || !FActive || FDataSource->State() == dsSetKey) return FActive ? 1 : 0;
  // With first 3 and BufferCount 5, a dataset of 6 buffered records gives 3, one of 10 gives 5.
  return std::clamp(dataset->FRecordCount - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource != nullptr) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    // Reset on an error too, or the link would ignore field and record changes from then on.
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::UpdateState() {
  const bool active = FDataSource != nullptr && FDataSource->State() != dsInactive;
  SetActive(active);
  SetEditing(active && IsEditState(FDataSource->State()) && !FReadOnly);
}

void TDataLink::SetActive(bool value) {
  if (FActive == value) return;
  FActive = value;
  FFirstRecord = 0;
  if (value) {
    // A source that is not inactive has a dataset, so DataSet() is not null. With active 7 and
    // BufferCount 5 the window starts at 3.
    const int32_t active = DataSet()->FActiveRecord;
    if (active >= FBufferCount) FFirstRecord = active - FBufferCount + 1;
  }
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (FEditing == value) return;
  FEditing = value;
  EditingChanged();
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      // Keep the active record inside the window (invariant 2); `info` is
      // how far the dataset's buffers moved under the window.
      int32_t count = 0;
      if (FDataSource->State() != dsSetKey) {
        const int32_t active = DataSet()->FActiveRecord;
        // With first 3, BufferCount 5 and active 7, an `info` of -1 gives first 2 and last 6;
        // count is then 1 and the window is 3 to 7 again.
        const int32_t first = FFirstRecord + static_cast<int32_t>(info);
        const int32_t last = first + FBufferCount - 1;
        if (active > last) count = active - last;
        else if (active < first) count = active - first;
        FFirstRecord = first + count;
      }
      if (event == deDataSetChange) DataSetChanged();
      else if (event == deDataSetScroll) DataSetScrolled(count);
      else LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
    default:
      break;
  }
}

// ------------------------------------------------------------ TMasterDataLink

void TMasterDataLink::SetFieldNames(std::string value) {
  FFieldNames = std::move(value);
  ActiveChanged();
}

void TMasterDataLink::ResolveFields() {
  // Cleared first and filled from a local list: if FieldByName raises, FFields is empty, not half
  // filled. Empty names are skipped, so "A;;B" gives A and B.
  FFields.clear();
  if (!Active() || FFieldNames.empty()) return;
  std::vector<TField*> fields;
  size_t start = 0;
  while (start <= FFieldNames.size()) {
    size_t end = FFieldNames.find(';', start);
    if (end == std::string::npos) end = FFieldNames.size();
    const std::string_view name = std::string_view(FFieldNames).substr(start, end - start);
    if (!name.empty()) fields.push_back(DataSet()->FieldByName(name));
    start = end + 1;
  }
  FFields = std::move(fields);
}

void TMasterDataLink::ActiveChanged() {
  // Resolved even while the detail is closed, so Fields() does not depend on the detail's state.
  ResolveFields();
  if (FDetail == nullptr || !FDetail->Active()) return;
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDetail != nullptr && FDetail->Active()) FDetail->CheckBrowseMode();
}

// A new layout may replace the field objects, so the pointers in FFields are looked up again.
void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() == dsSetKey || FDetail == nullptr || !FDetail->Active() || FFields.empty()) return;
  // A null field stands for the whole record: the base class passes scrolls and data-set changes
  // on that way. A given field matters only if the detail is linked by it.
  if (field == nullptr || std::find(FFields.begin(), FFields.end(), field) != FFields.end()) {
    if (OnMasterChange) OnMasterChange();
  }
}

}  // namespace nuxtor
