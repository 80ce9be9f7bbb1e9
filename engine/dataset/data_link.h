// TDataSource, TDataLink and TMasterDataLink: how views and detail datasets
// follow a dataset.
//
// A data source stands between one dataset and any number of links; a link
// (a grid model, an edit control, a detail dataset's master link) attaches
// to one data source. The dataset tells its data sources of every change
// (TDataSet::DataEvent); each data source passes it to its links and fires
// its own events.
//
// Invariants:
//  1. Datasets, data sources and links clear each other's references when
//     either side is destroyed: no event ever reaches a freed object.
//  2. A link's window of records is [FirstRecord, FirstRecord + BufferCount)
//     of the dataset's buffers and always holds the active record while the
//     link is active: ActiveRecord() is in [0, BufferCount).
//  3. A link is active exactly while its data source is enabled and its
//     dataset's state is not inactive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/dataset/component.h"
#include "engine/dataset/dataset_states.h"

namespace nuxtor {

class TDataLink;
class TDataSet;
class TField;

class TDataSource : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TDataSource& sender)>;
  using TDataChangeEvent = std::function<void(TDataSource& sender, TField* field)>;

  explicit TDataSource(TComponent* owner = nullptr);
  // Detaches its links and leaves the dataset (invariant 1).
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Raises "Circular datalinks are not allowed" when `value` depends on
  // this data source through its master links.
  void SetDataSet(TDataSet* value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // The dataset's state while enabled, else dsInactive.
  TDataSetState State() const { return FState; }
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool value) { FAutoEdit = value; }
  // Puts the dataset into edit mode when AutoEdit allows and it is
  // browsing.
  void Edit();
  int32_t LinkCount() const { return static_cast<int32_t>(FDataLinks.size()); }

  TNotifyEvent OnStateChange;
  // Field change (with the field), record change, data-set change, scroll
  // and layout change (field null).
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void NotifyDataLinks(TDataEvent event, intptr_t info);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  TDataSetState FState = dsInactive;
  bool FEnabled = true;
  bool FAutoEdit = true;
};

class TDataLink {
 public:
  TDataLink() = default;
  // Leaves its data source (invariant 1).
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* value);
  TDataSet* DataSet() const;
  bool Active() const { return FActive; }
  // Active, the dataset in edit or insert and the link not read-only.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // How many records the link shows; the dataset buffers as many as its
  // largest link asks.
  int32_t BufferCount() const { return FBufferCount; }
  void SetBufferCount(int32_t value);
  // The dataset's active record within the link's window (invariant 2).
  int32_t ActiveRecord() const;
  void SetActiveRecord(int32_t value);
  // Records of the window that hold data.
  int32_t RecordCount() const;
  // Puts the dataset into edit mode (through the data source's AutoEdit);
  // true when it is editing afterwards.
  bool Edit();
  // Asks the link to hand in its pending value (UpdateData), guarded so
  // that the data source's update does not come back to it.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int32_t distance) { (void)distance; DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* field) { (void)field; }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) { (void)field; }
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);

  TDataSource* FDataSource = nullptr;
  int32_t FFirstRecord = 0;
  int32_t FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

// The link of a detail dataset to its master: field names of the master
// ("A;B"), resolved while active, and the two events the detail acts on.
class TMasterDataLink : public TDataLink {
 public:
  using TNotify = std::function<void()>;
  explicit TMasterDataLink(TDataSet* detail) : FDetail(detail) {}

  TDataSet* Detail() const { return FDetail; }
  const std::string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(std::string value);
  // The master's fields named by FieldNames while active (empty otherwise).
  const std::vector<TField*>& Fields() const { return FFields; }

  // The master moved or a master field changed.
  TNotify OnMasterChange;
  // The master closed or the link was disabled.
  TNotify OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  void ResolveFields();
  TDataSet* FDetail;
  std::string FFieldNames;
  std::vector<TField*> FFields;
};

}  // namespace nuxtor
