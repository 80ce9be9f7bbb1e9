// TNUXTORTable: one engine table of a database, read and written by index.
// It names the table, opens a cursor on it, chooses the index that orders
// it, searches by key and limits the records to a key range.
//
// Key buffers. Six record images hold search keys (TKeyIndex): the lookup
// key, the range being edited (start, end), the range applied to the
// cursor (current start, current end) and a save copy for cancelling a key
// edit. A key is written into a buffer as field values of the leading key
// fields of the current index, in the set-key state; the cursor builds the
// index key from the image.
//
// Invariants:
//  1. The key buffers and the index information exist exactly while the
//     cursor is open; the index choice survives closing.
//  2. kiCurRangeStart/kiCurRangeEnd equal, byte for byte, the buffers last
//     handed to the cursor's range; they are all-null while no range is in
//     effect.
//  3. An unknown index name changes nothing: range, position and the
//     stored index choice stay as they were.
//  4. A filter is never silently ignored: until the cursor filters records,
//     switching one on raises the engine's unsupported-request error.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/nuxtor_db_dataset.h"
#include "engine/dataset/nuxtor_defs.h"
#include "engine/dataset/variant.h"

namespace nuxtor {

inline constexpr std::string_view kMissingTableNameText = "Missing table name";
inline constexpr std::string_view kNoIndexFieldsText = "No fields defined for the current index";
inline constexpr std::string_view kFieldIndexRangeText = "Field index out of range";
inline constexpr std::string_view kIndexFieldAccessText = "Cannot access index field '%s'";
inline constexpr std::string_view kEngineVersionText = "4.32 Build 1";
inline constexpr std::string_view kIncompatibleTablesText = "Source and destination tables are incompatible";
inline constexpr std::string_view kCircularDataLinksText = "Circular data links are not allowed";

enum TKeyIndex : uint8_t {
  kiLookup = 0, kiRangeStart = 1, kiRangeEnd = 2, kiCurRangeStart = 3, kiCurRangeEnd = 4, kiSave = 5,
};

struct TKeyBuffer {
  bool Modified = false;    // counts as given; an unmodified range side is open
  int32_t FieldCount = 0;   // leading key fields covered; 0 = all
  std::vector<uint8_t> Data;  // record image of the table's record size

  bool operator==(const TKeyBuffer&) const = default;
};

// Key values: one per leading key field of the current index.
using TKeyValues = std::vector<Variant>;

class TMasterDataLink;
class TDataSource;

class TNUXTORTable : public TNUXTORDBDataSet {
 public:
  explicit TNUXTORTable(TComponent* owner = nullptr);
  ~TNUXTORTable() override;

  // ---- Naming and opening.
  const std::string& TableName() const { return FTableName; }
  // "/" becomes "\"; a different name needs a closed table; a value with a
  // directory moves the directory into DatabaseName.
  void SetTableName(std::string_view value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  std::string EngineVersion() const { return std::string(kEngineVersionText); }

  // ---- Order.
  // Empty when the order was chosen by IndexFieldNames.
  std::string IndexName() const { return FFieldsIndex ? std::string() : FIndexName; }
  void SetIndexName(std::string_view value);
  // Field names separated by ";"; empty when chosen by IndexName.
  std::string IndexFieldNames() const { return FFieldsIndex ? FIndexName : std::string(); }
  void SetIndexFieldNames(std::string_view value);
  TNUXTORIndexDefs& IndexDefs() { return FIndexDefs; }
  // Refreshes IndexDefs from the table and lists the index names.
  std::vector<std::string> GetIndexNames();
  void UpdateIndexDefs() override;
  int32_t IndexFieldCount() const { return FIndexFieldCount; }
  // The field at key position `index`: "Field index out of range" outside
  // the key, "Cannot access index field '%s'" for a key field without a
  // field object (RecordID, RecordHash).
  TField* IndexFields(int32_t index) const;
  void SetIndexFields(int32_t index, TField* value);

  // ---- Key search. REQUIRE open.
  bool FindKey(const TKeyValues& values);
  void FindNearest(const TKeyValues& values);
  bool GotoKey();
  void GotoNearest();
  void SetKey();
  void EditKey();
  // The key buffer being edited; only in the set-key state.
  int32_t KeyFieldCount() const;
  void SetKeyFieldCount(int32_t value);

  // ---- Ranges. REQUIRE open.
  void SetRange(const TKeyValues& start_values, const TKeyValues& end_values);
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  bool Ranged() const;

  // Post and Cancel also end a key edit.
  void Post() override;
  void Cancel() override;

  // ---- Master/detail: the records whose leading key fields equal the
  // master's MasterFields.
  TDataSource* MasterSource() const;
  // "Circular data links are not allowed" when `value` leads back here.
  void SetMasterSource(TDataSource* value);
  const std::string& MasterFields() const;
  void SetMasterFields(std::string_view value);
  TDataSource* GetDataSource() const override { return MasterSource(); }

  // ---- Filters (not built by the cursor yet: switching on raises 11308).
  const std::string& Filter() const { return FFilter; }
  void SetFilter(std::string_view value);
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool value);

  // Positions on the record `table` shows; both must name one physical
  // table ("Source and destination tables are incompatible").
  void GotoCurrent(TNUXTORTable& table);

  // ---- Table information and locks. REQUIRE open, except Exists.
  // Open, or the table's files exist in its database.
  bool Exists();
  // The database's directory (server database when remote), a backslash
  // and the table name.
  std::string FullTableName() const;
  int64_t TableSize() const;
  void LockTable();
  void UnlockTable();
  bool RecordIsLocked();
  bool TableIsLocked() const;
  bool LockSemaphore(int32_t semaphore);
  bool UnlockSemaphore(int32_t semaphore);

  // Read-only for tests and the neighbouring components.
  const TKeyBuffer& KeyBuffer(TKeyIndex index) const { return FKeyBuffers[index]; }

 protected:
  std::unique_ptr<TDataCursor> CreateHandle() override;
  void PrepareCursor() override;
  void CloseCursor() override;
  uint8_t* KeyRecordBuffer() const override { return FKeyBuffer != nullptr ? FKeyBuffer->Data.data() : nullptr; }
  bool FieldInCurrentIndex(const TField& field) const override;
  void NotifyFieldChange(TField* field) override;
  void SetMasterValues() override;
  bool GetCanModify() const override { return TNUXTORDBDataSet::GetCanModify() && !FReadOnly; }

 private:
  // The index to select for the current choice: "" is the primary index.
  std::string GetIndexParams(TDataCursor& cursor);
  void FillIndexDefs(TDataCursor& cursor);
  void SetIndex(std::string_view value, bool fields_index);
  void SwitchToIndex(const std::string& index_name);
  void GetIndexInfo();
  void ClearKeyBuffer(TKeyBuffer& buffer) const;
  // Writes `values` into buffer `index` (see the header); with
  // `carry_modified` an empty list still counts as given.
  void SetKeyFields(TKeyIndex index, const TKeyValues& values, bool carry_modified = false);
  void SetKeyBuffer(TKeyIndex index, bool clear);
  std::vector<uint8_t> BuildKey(const TKeyBuffer& buffer) const;
  bool SetCursorRange();
  bool ResetCursorRange();
  void SetLinkRanges(const std::vector<TField*>& master_fields);
  void CheckMasterRange();
  void MasterChanged();
  void MasterDisabled();

  std::string FTableName;
  std::string FIndexName;
  bool FFieldsIndex = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  std::string FFilter;
  bool FFiltered = false;
  TNUXTORIndexDefs FIndexDefs;
  std::unique_ptr<TMasterDataLink> FMasterLink;

  std::array<TKeyBuffer, 6> FKeyBuffers;  // invariant 1
  TKeyBuffer* FKeyBuffer = nullptr;
  int32_t FIndexFieldCount = 0;
  std::array<uint16_t, 128> FIndexFieldMap{};
  uint16_t FKeySize = 0;
  bool FCaseInsIndex = false;
};

}  // namespace nuxtor
