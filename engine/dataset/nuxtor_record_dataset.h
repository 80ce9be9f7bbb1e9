// TNUXTORRecordDataSet and TNUXTORRecord: one record of an engine cursor
// shown as ordinary fields, without copying it and without moving the
// cursor. The engine hands a trigger or a failed write its two record
// buffers (current and previous values); a handler reads them, and in a
// before-trigger writes the current one, through the fields.
//
// Invariants:
//  1. The record buffers and the cursor are the engine's: the dataset never
//     allocates, frees or owns them, and they must outlive the event in
//     which the record is used. Every record buffer of the dataset is the
//     engine's current-values buffer; the old-value state reads the other.
//  2. The dataset shows exactly one record: RecordCount is 1, and the fetch
//     sequence has one position on it (FPosition 1) between its ends.
//  3. Field values are read and written through the cursor on the buffer,
//     so a value written in a before-trigger is already in the record the
//     engine goes on to store; Post only leaves the edit state and Cancel
//     undoes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/nuxtor_dataset.h"
#include "engine/dataset/streams.h"
#include "engine/dataset/variant.h"

namespace nuxtor {

class TNUXTORRecordDataSet : public TNUXTORBaseDataSet {
 public:
  explicit TNUXTORRecordDataSet(TComponent* owner = nullptr) : TNUXTORBaseDataSet(owner) {}
  ~TNUXTORRecordDataSet() override;

  // Set-up: each only stores its values.
  void SetHandle(TDataCursor* cursor, bool physical_fields) {
    FHandle = cursor;
    FPhysicalFields = physical_fields;
  }
  void SetRecordNumber(int32_t value) { FRecordNumber = value; }
  void SetRecordBuffer(uint8_t* buffer) { FRecordBuffer = buffer; }
  void SetOldRecordBuffer(uint8_t* buffer) { FOldRecordBuffer = buffer; }
  bool PhysicalFields() const { return FPhysicalFields; }
  uint8_t* RecordBuffer() const { return FRecordBuffer; }
  // After new buffers were set on an open dataset: shows them.
  void ShowRecord();

  int32_t RecordCount() const override { return 1; }
  int32_t RecNo() const override { return FRecordNumber; }
  int32_t RecordSize() const override;
  // The cursor's record ID of the record; its MD5 digest as 32 upper-case
  // hexadecimal digits.
  int32_t RecordID() const;
  std::string RecordHash() const;

  // The BLOB of stored field `field_no` in the active buffer into `bytes`
  // (enlarged when shorter); returns its size.
  int64_t GetBlobFieldData(int32_t field_no, std::vector<uint8_t>& bytes);
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  void CloseBlob(TField* field);
  // Old values cannot be changed: ignored in the old-value state.
  void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) override;
  bool IsIndexField(const TField& field) const;

 protected:
  virtual void InternalClearFieldDefs();
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FHandle != nullptr; }
  void InternalInitFieldDefs() override;
  std::unique_ptr<uint8_t[]> AllocRecordBuffer() override;
  void FreeRecordBuffer(std::unique_ptr<uint8_t[]>& buffer) override;
  void InternalInitRecord(uint8_t*) override {}
  void InitRecord(uint8_t*) override {}
  void ClearCalcFields(uint8_t*) override {}
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) override;
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalSetToRecord(uint8_t*) override {}
  void InternalGotoBookmark(const TBookmark&) override {}
  TBookmarkFlag GetBookmarkFlag(const uint8_t*) const override { return bfCurrent; }
  void SetBookmarkFlag(uint8_t*, TBookmarkFlag) override {}
  TBookmark GetBookmarkData(const uint8_t*) const override { return {}; }
  void SetBookmarkData(uint8_t*, const TBookmark&) override {}
  void InternalPost() override {}
  void InternalDelete() override {}
  void InternalRefresh() override { FPosition = 1; }
  bool GetCanModify() const override { return true; }
  uint8_t* CalcFieldArea(uint8_t* buffer) const override;
  bool GetStoredFieldData(const uint8_t* buffer, const TField& field, void* destination) override;
  void PutStoredFieldData(uint8_t* buffer, const TField& field, const void* value) override;
  uint8_t* GetActiveRecBuf() const override;

 private:
  void ReadIndexInformation();

  bool FPhysicalFields = false;
  int32_t FPosition = 0;  // invariant 2: 0 before, 1 on, 2 after the record
  std::array<uint16_t, 128> FIndexFieldMap{};
  bool FCaseInsIndex = false;
  uint16_t FKeySize = 0;
  int32_t FRecordNumber = 0;
  uint8_t* FRecordBuffer = nullptr;     // invariant 1
  uint8_t* FOldRecordBuffer = nullptr;  // invariant 1
  int32_t FIndexFieldCount = 0;
};

class TNUXTORRecord {
 public:
  TNUXTORRecord();
  ~TNUXTORRecord();
  TNUXTORRecord(const TNUXTORRecord&) = delete;
  TNUXTORRecord& operator=(const TNUXTORRecord&) = delete;

  // Shows the record: the dataset re-opened on the new buffers the first
  // time, refreshed afterwards.
  void Initialize(TDataCursor* cursor, int32_t record_number, uint8_t* record_buffer, uint8_t* old_record_buffer,
                  bool physical_fields);
  void StartUpdateableTrigger();
  // Only in the edit state: Post when modified, else Cancel.
  void EndUpdateableTrigger();
  bool Updating() const;

  TField* FieldByName(std::string_view name) const { return FRecordDataSet->FieldByName(name); }
  TField* FindField(std::string_view name) const { return FRecordDataSet->FindField(name); }
  void GetFieldNames(std::vector<std::string>& list) const;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) {
    return FRecordDataSet->CreateBlobStream(field, mode);
  }
  int64_t GetBlobFieldData(int32_t field_no, std::vector<uint8_t>& bytes) {
    return FRecordDataSet->GetBlobFieldData(field_no, bytes);
  }
  int32_t FieldCount() const { return FRecordDataSet->FieldCount(); }
  TFields& Fields() { return FRecordDataSet->Fields(); }
  Variant FieldValues(std::string_view name) const { return FieldByName(name)->AsVariant(); }
  void SetFieldValues(std::string_view name, const Variant& value) { FieldByName(name)->SetAsVariant(value); }
  bool Modified() const { return FRecordDataSet->Modified(); }
  int32_t RecNo() const { return FRecordDataSet->RecNo(); }
  int32_t RecordID() const { return FRecordDataSet->RecordID(); }
  std::string RecordHash() const { return FRecordDataSet->RecordHash(); }
  int32_t RecordSize() const { return FRecordDataSet->RecordSize(); }
  TNUXTORRecordDataSet& DataSet() { return *FRecordDataSet; }

 private:
  std::unique_ptr<TNUXTORRecordDataSet> FRecordDataSet;
};

}  // namespace nuxtor
