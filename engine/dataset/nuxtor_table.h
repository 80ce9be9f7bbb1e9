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
//  4. A filter is never silently ignored: the expression filter and the
//     event filter live on the cursor (FExprFilter, FFuncFilter) and are
//     active there exactly while Filtered or FInternalFiltered is set; a
//     filter the cursor cannot hold raises the engine's unsupported-request
//     error instead.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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
inline constexpr std::string_view kNoLocateFieldsText = "No fields specified for locate";
inline constexpr std::string_view kTooManyLocateFieldsText = "Too many fields for locate";
inline constexpr std::string_view kBlobLocateFieldText = "Blob field '%s' not allowed in locate or lookup";
inline constexpr std::string_view kOnePrimaryIndexText = "Only one primary index allowed per table";
inline constexpr std::string_view kTooManyFieldDefsText = "Too many field definitions";
inline constexpr std::string_view kTooManyIndexDefsText = "Too many index definitions";
inline constexpr std::string_view kTooManyTransferFieldsText = "Too many fields for import or export";
inline constexpr std::string_view kTextIndexName = "Sys Text";
// Most field definitions and secondary indexes a table is created with.
inline constexpr int32_t kMaxTableFieldDefs = 1024;
inline constexpr int32_t kMaxSecondaryIndexDefs = 30;

enum TFilterOption : uint8_t { foCaseInsensitive = 0, foNoPartialCompare = 1 };
using TFilterOptions = TEnumSet<TFilterOption>;
enum TLocateOption : uint8_t { loCaseInsensitive = 0, loPartialKey = 1 };
using TLocateOptions = TEnumSet<TLocateOption>;
enum TFilterOptimizeLevel : uint8_t { foNone = 0, foPartial = 1, foFull = 2 };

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
class TNUXTORParams;
class TStream;
struct TTableCreateParams;
struct TDataHeader;
class TDataSource;

// The settings a table is created or restructured with; the defaults are
// those the system's own callers use. Texts are UTF-8; the character sets
// list their characters.
struct TNUXTORTableSettings {
  int32_t LocaleID = 0;
  uint16_t UserMajorVersion = 1;
  uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password;
  std::string Description;
  int32_t IndexPageSize = 4096;
  int32_t BlobBlockSize = 512;
  int32_t LastAutoIncValue = -1;
  std::string TextIndexFields;  // names separated by ";"
  const std::vector<std::string>* StopWords = nullptr;  // none: the engine's
  std::string SpaceChars;
  std::string IncludeChars;
};

// The engine's field and index definitions of the component's ones: names
// cut to 60 and texts to 100 characters of their Windows-1252 form. Index
// key names are looked up in `fields` ("Field '%s' not found"); "RecordID"
// and "RecordHash" are the pseudo fields.
void EncodeFieldDefinition(const TNUXTORFieldDef& definition, TFieldDefinition& encoded);
void EncodeIndexDefinition(const TNUXTORIndexDef& definition, const TNUXTORFieldDefs& fields,
                           TIndexDefinition& encoded);

// "Circular data links are not allowed" when the data source `value`
// leads back to `detail` through the masters of its datasets.
void CheckNotCircular(const TDataSource* value, const TDataSet& detail);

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

  // ---- Filters (nuxtor_table_filters.cpp). The setters follow their
  // changes on an open table and then move to the first record.
  using TFilterRecordEvent = std::function<void(TDataSet& dataset, bool& accept)>;
  const std::string& Filter() const { return FFilter; }
  void SetFilter(std::string_view value);
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  void SetFilterOptions(TFilterOptions value);
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool value);
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  void SetOnFilterRecord(TFilterRecordEvent value);
  TFilterOptimizeLevel FilterOptimizeLevel() const;
  // Seconds the cursor spent activating the current filters.
  double FilterExecutionTime() const { return FFilterExecutionTime; }

  // ---- Searching. A search on an unfiltered table with a filter text
  // applies the filter for the search only.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindRecord(bool restart, bool go_forward);
  // `key_fields` separated by ";"; `key_values` one value for the first
  // field, or an array with one per field.
  bool Locate(std::string_view key_fields, const Variant& key_values, TLocateOptions options = {});
  // The value of `result_fields` (an array for several) of the record that
  // matches; Null when none. The record shown stays where it was.
  Variant Lookup(std::string_view key_fields, const Variant& key_values, std::string_view result_fields) override;

  // Cached updates take the range, the filters and the master link away
  // for a while and give them back.
  void SaveRangeAndFilterData() override;
  void ClearRangeAndFilterData() override;
  void RestoreRangeAndFilterData() override;

  // Positions on the record `table` shows; both must name one physical
  // table ("Source and destination tables are incompatible").
  void GotoCurrent(TNUXTORTable& table);

  // ---- Provider support (nuxtor_table_provider.cpp). Only indexes whose
  // fields are all fields of the table component count.
  std::string PSGetTableName() const { return FTableName; }
  // A text that is not empty becomes TableName (REQUIRES closed then).
  void PSSetCommandText(std::string_view text);
  // A copy of the index of IndexName or IndexFieldNames, else of the first
  // primary, else of the first unique index; null when none fits.
  std::unique_ptr<TIndexDef> PSGetDefaultOrder();
  // `defs` gets copies of the refreshed indexes that have one of `types`
  // (every index when `types` is empty).
  void PSGetIndexDefs(TIndexDefs& defs, TIndexOptions types);
  // The fields of the first unique index of an existing table whose
  // fields the component has (none while closed without persistent
  // fields), else empty.
  std::string PSGetKeyFields();
  // With parameters the table is opened and ranged from and to their
  // values (a named one for the index field of its name, an unnamed one
  // for the index field at its position); without, an open table's range
  // goes. Then PSReset.
  void PSSetParams(const TNUXTORParams& params);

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

  // ---- Structure and maintenance (nuxtor_table_structure.cpp). A call on
  // a closed table uses a temporary cursor, freed on every path; calls that
  // need a closed table raise "Cannot perform this operation on an open
  // dataset".
  // The engine's definitions of the table, as CreateTable and AlterTable
  // take them (the platform's FieldDefs hold what the fields are made of).
  TNUXTORFieldDefs& NUXTORFieldDefs() { return FNUXTORFieldDefs; }
  // Set by a change to either collection outside the loaders.
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool value) { FStoreDefs = value; }
  // Loads NUXTORFieldDefs (and the platform's) from the table.
  void InitFieldDefs() override;
  void CreateTable(const TNUXTORTableSettings& settings = {});
  void AlterTable(const TNUXTORTableSettings& settings = {}, bool suppress_backups = false);
  void AddIndex(std::string_view name, std::string_view fields, TIndexOptions options,
                std::string_view desc_fields = {}, TIndexCompression compression = icNone,
                bool no_key_statistics = false);
  void DeleteIndex(std::string_view name);
  void DeleteAllIndexes();
  void EmptyTable();
  void DeleteTable();
  void RenameTable(std::string_view new_table_name);
  void CopyTable(std::string_view new_database_name, std::string_view new_table_name);
  // Puts the closed table `copy` in place of this closed table through the
  // engine's safe replacement: at every moment, a crash included, this table
  // is wholly the old one or wholly the copy. The former files stay under
  // the engine's backup extensions; the copy's names are gone afterwards.
  // Local tables only (the engine's unsupported-request error otherwise).
  void ReplaceWith(TNUXTORTable& copy);
  void OptimizeTable(std::string_view index_name = {}, bool suppress_backups = false);
  bool VerifyTable();
  bool RepairTable(bool force_index_rebuild = false);
  // Table files of an older format become files of the current one, the
  // old ones kept under the upgrade extensions; a table of the current or
  // a newer format stays as it is (the log says so).
  void UpgradeTable();
  // Events of the long operations, asked of the cursor only while
  // assigned. Data lost: the cause, its context, whether to go on and
  // whether to stop asking.
  using TSteppedProgressEvent = std::function<void(TDataSet& dataset, const std::string& step, int32_t percent)>;
  using TLogEvent = std::function<void(TDataSet& dataset, const std::string& message)>;
  using TDataLostEvent = std::function<void(TDataSet& dataset, uint8_t cause, const std::string& context,
                                            bool& go_on, bool& stop_asking)>;
  TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  // Percent done of AddIndex, CopyTable, OptimizeTable, AlterTable,
  // ImportTable, ExportTable, LoadFromStream and SaveToStream.
  using TProgressEvent = std::function<void(TDataSet& dataset, int32_t percent)>;
  TProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress, OnImportProgress,
      OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TDataLostEvent OnDataLost;

  // Delimited text files and the engine's stream image. Field lists hold
  // at most 1,024 names ("Too many fields for import or export"); a list
  // naming a field the table lacks is engine error 9985; no list means
  // every field. Names and formats are UTF-8, the file's text
  // Windows-1252. LoadFromStream reads the whole stream from position 0;
  // SaveToStream replaces the stream's contents once the image exists.
  void ImportTable(std::string_view file_name, char delimiter, bool read_headers,
                   const std::vector<std::string>* field_names, std::string_view date_format,
                   std::string_view time_format, char decimal_separator);
  void ExportTable(std::string_view file_name, char delimiter, bool write_headers,
                   const std::vector<std::string>* field_names, std::string_view date_format,
                   std::string_view time_format, char decimal_separator);
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);

  // Header properties; a closed table's cursor is not opened for them
  // (the full-text ones open a temporary one).
  std::string VersionNum();
  uint16_t UserMajorVersion();
  uint16_t UserMinorVersion();
  int32_t LocaleID();
  bool Encrypted();
  std::string Description();
  double LastUpdated();
  int32_t IndexPageSize();
  int32_t BlobBlockSize();
  int32_t LastAutoIncValue();
  std::string TextIndexFields();
  // The table's own list; the caller must not keep it past the table.
  const std::vector<std::string>& TextIndexStopWords();
  std::string TextIndexSpaceChars();
  std::string TextIndexIncludeChars();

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
  void DoOnCalcFields() override;

 private:
  // The index to select for the current choice: "" is the primary index.
  std::string GetIndexParams(TDataCursor& cursor);
  void FillIndexDefs(TDataCursor& cursor);
  void SetIndex(std::string_view value, bool fields_index);
  void SwitchToIndex(const std::string& index_name);
  // After the current order was deleted: the primary order, resynchronised.
  void ReturnToPrimaryOrder();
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

  // Filters (nuxtor_table_filters.cpp).
  // A filter handle of the cursor (TDataCursor::TFilter, kept opaque so
  // this header stays light).
  using TCursorFilter = void;
  void ActivateFilters();
  void DeactivateFilters();
  void InternalSetFiltered(bool value);
  void SetFilterData(std::string_view text, TFilterOptions options);
  // A new filter of the cursor for the text and options; null for "".
  TCursorFilter* CreateExprFilter(const std::string& text, TFilterOptions options);
  TCursorFilter* CreateFuncFilter();
  // The event filter's test of one record: OnFilterRecord in the filter
  // state; an exception goes to the application's handler.
  bool RecordFilter(const uint8_t* record, int32_t record_size);
  // Drops the slot's old filter and stores `filter`, active while the
  // table filters.
  void SetFilterHandle(TCursorFilter*& slot, TCursorFilter* filter);
  // Activates `filter`, adding the seconds it took to the execution time.
  void TimedActivate(TCursorFilter* filter);
  bool LocateRecord(std::string_view key_fields, const Variant& key_values, TLocateOptions options);

  // Structure (nuxtor_table_structure.cpp).
  void DefChanged(TDefCollection& collection) override;
  // A cursor on this table of the database: not read-only unless the
  // table is, exclusive as asked, opened or not.
  std::unique_ptr<TDataCursor> GetTempCursor(bool exclusive, bool open);
  // Runs `work` with database flag `flag` held, released on every path.
  template <typename Work>
  auto WithDBFlag(int32_t flag, Work&& work);
  // Runs `work` on the own cursor when open, else on a temporary one.
  template <typename Work>
  auto WithCursor(int32_t flag, bool exclusive, bool open, Work&& work);
  // The table's data header, read without opening a closed table.
  TDataHeader ReadDataHeader();
  TTableCreateParams BuildCreateParams(const TNUXTORTableSettings& settings, bool alter);
  void CheckForEmptyFieldDefs();
  void FillNUXTORFieldDefs(TDataCursor& cursor);

  std::string FTableName;
  std::string FIndexName;
  bool FFieldsIndex = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  std::string FFilter;
  TFilterOptions FFilterOptions;
  bool FFiltered = false;
  TFilterRecordEvent FOnFilterRecord;
  TCursorFilter* FExprFilter = nullptr;  // invariant 4; owned by the cursor
  TCursorFilter* FFuncFilter = nullptr;
  bool FInternalFiltered = false;
  double FFilterExecutionTime = 0;
  std::vector<uint8_t> FFilterRecord;  // the record an event filter tests
  // Lookup reads its result while the calculated fields of the found
  // record are computed.
  std::vector<std::string> FLookupResultNames;
  std::vector<Variant> FLookupResults;
  bool FLookupPending = false;
  // Saved by SaveRangeAndFilterData.
  struct TSavedFilterData {
    bool Filtered = false;
    bool InternalFiltered = false;
    std::string FilterText;
    TFilterOptions FilterOptions;
    TCursorFilter* ExprFilter = nullptr;
    TCursorFilter* FuncFilter = nullptr;
    double ExecutionTime = 0;
    std::array<TKeyBuffer, 6> KeyBuffers;
    std::string MasterFields;
    TDataSource* MasterSource = nullptr;
  };
  std::unique_ptr<TSavedFilterData> FSaved;
  TNUXTORIndexDefs FIndexDefs;
  TNUXTORFieldDefs FNUXTORFieldDefs;
  bool FStoreDefs = false;
  bool FLoadingDefs = false;
  std::vector<std::string> FTextIndexStopWords;
  std::unique_ptr<TMasterDataLink> FMasterLink;
  // The range in effect is the master link's: only that one goes when the
  // link is cut or its master closes, never a range the caller set.
  bool FMasterRanged = false;

  std::array<TKeyBuffer, 6> FKeyBuffers;  // invariant 1
  TKeyBuffer* FKeyBuffer = nullptr;
  int32_t FIndexFieldCount = 0;
  std::array<uint16_t, 128> FIndexFieldMap{};
  uint16_t FKeySize = 0;
  bool FCaseInsIndex = false;
};

}  // namespace nuxtor
