// A test-only dataset whose record source is rows in memory: columns given
// before Open, rows kept as record images, a row lock that can be refused
// as if another session held it, and a key violation that can be injected
// on the next posts. Internal steps of the source are reported through
// OnTrace, so event-order tests see where the source works.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/dataset/data_link.h"
#include "engine/dataset/dataset.h"
#include "engine/dataset/field_classes.h"

namespace nuxtor::testing {

class TMemoryDataSet : public TDataSet {
 public:
  explicit TMemoryDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}
  ~TMemoryDataSet() override;

  // REQUIRES closed. Columns are numbered from 1 in the order added.
  void AddColumn(const std::string& name, TFieldType type, int32_t size = 0, bool required = false);
  // Appends a row straight to the source (as another session would);
  // values by column, "" for null, in the fields' text form.
  void AddRow(const std::vector<std::string>& values);
  int32_t RowCount() const { return static_cast<int32_t>(FRows.size()); }
  // The stored text of column `column` (from 1) of row `row` (from 0),
  // read through a field of the column's type; "" for null.
  std::string RowValue(int32_t row, int32_t column) const;
  // Writes a value straight into a stored row, as another process would.
  void WriteRowValue(int32_t row, int32_t column, const std::string& value);

  // Rows (from 0) that another session holds locked: Edit is refused.
  std::set<int32_t> LockedRows;
  // The source refuses every change.
  bool ReadOnly = false;
  // The next `KeyViolations` posts fail with the engine's key violation.
  int32_t KeyViolations = 0;
  // Internal steps of the source ("open", "defaults", "lock", "write",
  // "delete", "refresh").
  std::function<void(const std::string&)> OnTrace;
  // Called for a new record of a detail dataset, to give it master values.
  std::function<void(TMemoryDataSet&)> OnMasterValues;

  int32_t RecNo() const override;
  int32_t RecordCount() const override;
  int32_t RecordSize() const override { return FRecordSize; }
  int32_t CompareBookmarks(const TBookmark& first, const TBookmark& second) const override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FOpen; }
  void InternalInitFieldDefs() override;
  std::unique_ptr<uint8_t[]> AllocRecordBuffer() override;
  void InternalInitRecord(uint8_t* buffer) override;
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) override;
  void InternalFirst() override { FPosition = -1; }
  void InternalLast() override { FPosition = RowCount(); }
  void InternalSetToRecord(uint8_t* buffer) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag value) override;
  TBookmark GetBookmarkData(const uint8_t* buffer) const override;
  void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override { Trace("refresh"); }
  void InternalSetRecNo(int32_t value) override { FPosition = value - 1; }
  uint8_t* CalcFieldArea(uint8_t* buffer) const override { return buffer + FRecordSize; }
  bool GetStoredFieldData(const uint8_t* buffer, const TField& field, void* destination) override;
  void PutStoredFieldData(uint8_t* buffer, const TField& field, const void* value) override;
  uint8_t* GetActiveRecBuf() const override;
  bool GetCanModify() const override { return !ReadOnly; }
  void DoBeforeDelete() override;
  void DoOnNewRecord() override;
  void SetMasterValues() override;

 private:
  struct Column {
    std::string Name;
    TFieldType Type = ftUnknown;
    int32_t Size = 0;
    bool Required = false;
    int32_t Offset = 0;    // of the not-null byte in the record image
    int32_t DataSize = 0;  // native bytes
  };
  struct Row {
    int32_t ID = 0;
    std::vector<uint8_t> Image;
    std::map<int32_t, std::string> Blobs;  // by column number
  };
  // Record info behind the calculated area.
  struct Info {
    int32_t ID;
    int32_t RecordNumber;
    uint8_t Flag;
  };

  void Trace(const std::string& step) { if (OnTrace) OnTrace(step); }
  int32_t BufferSize() const { return FRecordSize + CalcFieldsSize() + static_cast<int32_t>(sizeof(Info)); }
  Info ReadInfo(const uint8_t* buffer) const;
  void WriteInfo(uint8_t* buffer, const Info& info) const;
  int32_t IndexOfID(int32_t id) const;
  void LayOut();
  // A stored value from its text and back (the test's own simple forms:
  // Windows-1252 text, decimal numbers, "1"/"0" for Booleans).
  void EncodeText(Row& row, int32_t column, const std::string& value) const;
  std::string DecodeText(const Row& row, int32_t column) const;

  std::vector<Column> FColumns;
  std::vector<Row> FRows;
  int32_t FRecordSize = 0;
  int32_t FNextID = 1;
  int32_t FNextAutoInc = 1;
  int32_t FPosition = -1;  // -1 before the first row, RowCount() after the last
  bool FOpen = false;
  std::unique_ptr<uint8_t[]> FOldRecordBuffer;
  std::map<int32_t, std::string> FPendingBlobs;  // BLOBs written in this edit
};

}  // namespace nuxtor::testing
