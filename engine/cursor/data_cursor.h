// TDataCursor: the engine's cursor. One stands behind every open dataset
// component, every SQL result and every internal table walk. It keeps what
// is private to one user of a table (current record and index position,
// selected index, record buffers, its own copies of the field definitions,
// callbacks); everything about the table itself lives in the shared open
// table (TDataTable), which all cursors of the database on that table use.
//
// The cursor's operations are spread over several units by concern:
//   data_cursor.cpp          lifecycle, index selection, change detection
//   cursor_table_access.cpp  pages, records and blocks through the table
//   record_buffer.cpp        record buffers, field access, field definitions, hash
//   record_validation.cpp    defaults, constraints, auto-increment, record IDs
//   table_structure.cpp      guards, structure verification, create, delete,
//                            rename, field mapping
//
// States: created (closed) -> open (OpenCursor) -> closed (CloseCursor),
// any number of times -> Reset -> destroyed.
//
// Invariants:
//  1. FDataTable is set exactly while FIsOpen.
//  2. The four record buffers and FCurrentPage exist only while open.
//  3. FFieldDefinitions holds FFieldCount private copies (logical fields,
//     positions 1 .. FFieldCount) while open and none while closed.
//  4. FRecordSize >= the table's record length; calculated fields are
//     stored behind the physical record, each within FRecordSize.
//  5. Every field access checks the field against the record before it
//     touches a byte (8961 naming the table otherwise).
//
// Record buffers handed to the field operations are FRecordSize bytes
// (GetRecordSize()): the 25-byte record header, then for each field one
// null-flag byte (1 = has a value, anything else = null) and DataSize data
// bytes at the field's Offset.
//
// A cursor of a remote session answers every operation with the engine's
// unsupported-request error until the remote client is built in.
//
// Threads: a cursor belongs to one session and is used by one thread at a
// time; it has no lock of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/index_key.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/md5.h"
#include "engine/storage/safe_object.h"

namespace nuxtor {

class TBlock;
class TDataSession;
class TDataTable;
class TPage;
class TRecord;
struct TTableCreateParams;

// Percent progress of a long operation.
using TProgressCallback = void (*)(void* client_data, uint16_t percent);

// Which limit CheckField compares against.
enum TFieldExpressionType : uint8_t { feMinimum = 1, feMaximum = 2 };

// Case conversion of a string field on write.
enum TFieldCharCase : uint8_t { fcNoChange = 0, fcLowerCase = 1, fcUpperCase = 2 };

// Field numbers of the two pseudo fields that live in the record header.
inline constexpr int32_t kRecordIDFieldNum = 65535;
inline constexpr int32_t kRecordHashFieldNum = 65534;
// Index position that marks "no index selected yet" while opening.
inline constexpr uint8_t kIndexPosOpening = kNoIndexPos;
// Depth of the B-tree paths a cursor remembers.
inline constexpr int32_t kMaxIndexLevels = 64;

class TDataCursor : public TSafeObject, public TDataDirectoryMember {
 public:
  // Registers the cursor with `owner`, which then owns it (and frees it
  // when the database is freed). `NoRemoteCall` only matters for remote
  // sessions (a result set whose server cursor comes with the statement).
  explicit TDataCursor(TDataDirectory* owner, bool NoRemoteCall = false);
  // Unregisters from the database, then resets.
  ~TDataCursor() override;
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  // ---- Lifecycle (data_cursor.cpp).
  // Closes the cursor (freeing a temporary table). Safe to repeat.
  void Reset() override;
  // Gives every installed callback the new client data.
  void CheckCallbacks(void* client_data) override;
  // REQUIRES closed (10031 otherwise). Stores the name without directory
  // and data-file extension, cut to 60 characters.
  void SetTableName(std::string_view Value);
  // The same normalisation, allowed while open.
  void SetErrorTableName(std::string_view Value);
  const std::string& GetTableName() const { return FTableName; }
  // The error table name when set, else the table name.
  std::string GetProperTableName() const;
  // Opens the shared table named by the table name. Does nothing when
  // already open. `InitializeOnly`: the shared table is already attached
  // (a table just created and left open). Any failure closes the cursor
  // again and is passed on.
  void OpenCursor(bool NoRemoteCall = false, bool InitializeOnly = false);
  // Hands the shared table back (freeing a temporary one when asked) and
  // frees the cursor's buffers, field copies and callbacks. Does nothing
  // when closed.
  void CloseCursor(bool FreeIfTemporary = true);
  // Replaces the cursor's field copies by those of the table and sets the
  // summary flags. REQUIRES open.
  void GetPhysicalFields();

  // ---- Flags (set before opening).
  bool GetIsOpen() const { return FIsOpen; }
  bool GetExclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool GetMarkedReadOnly() const { return FMarkedReadOnly; }
  bool GetTemporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool GetResultSet() const { return FResultSet; }
  void SetResultSet(bool Value) { FResultSet = Value; }
  bool GetSourceTable() const { return FSourceTable; }
  void SetSourceTable(bool Value) { FSourceTable = Value; }
  bool GetSystemOpen() const { return FSystemOpen; }
  void SetSystemOpen(bool Value) { FSystemOpen = Value; }
  bool GetRepairing() const { return FRepairing; }
  void SetRepairing(bool Value) { FRepairing = Value; }
  bool GetAlteringStructure() const { return FAlteringStructure; }
  void SetAlteringStructure(bool Value) { FAlteringStructure = Value; }
  bool GetSuppressRecordIDs() const { return FSuppressRecordIDs; }
  void SetSuppressRecordIDs(bool Value) { FSuppressRecordIDs = Value; }
  bool GetNoCursorChangeDetection() const { return FNoCursorChangeDetection; }
  void SetNoCursorChangeDetection(bool Value) { FNoCursorChangeDetection = Value; }

  // ---- Properties.
  bool GetIsRemote() const;
  bool GetIsEncrypted() const;
  bool GetConnected() const;
  TDataSession* GetDataSession() const;
  TDataDirectory* GetDataDirectory() const { return FDataDirectory; }
  // The shared open table; null while closed.
  TDataTable* GetDataTable() const { return FDataTable; }
  std::string GetProperDataDirectoryName() const;
  bool GetIsPhysicalNavigation() const { return FIndexPos == kPhysicalOrderPos; }
  int32_t GetLocaleID() const { return FLocaleID; }

  // ---- Callbacks (cleared by every close).
  void SetSteppedProgressCallback(void* client_data, TSteppedProgressCallback callback);
  void SetLogCallback(void* client_data, TLogCallback callback);
  void SetProgressCallback(void* client_data, TProgressCallback callback);

  // ---- Change detection (data_cursor.cpp).
  // Takes the table's three update stamps as the cursor's baseline.
  void SynchLastUpdateStamps();
  // False for an exclusive or marked-read-only cursor; else true when a
  // stamp of the table differs from the cursor's baseline.
  bool PerformChangeDetection() const;
  // Unless change detection is suppressed: when the table changed, takes
  // the new baseline and refreshes the cursor's position.
  void CheckForCursorChanges();
  // The first step of every local read: under strict change detection the
  // table read lock (which re-reads the headers), else the stamp check.
  // Every read ends with ReadUnlockTable, also when nothing was taken.
  void CheckForChangeDetection();
  void ReadUnlockTable();
  // Re-reads the table headers through a read lock and refreshes.
  void Refresh();
  // Takes the new baseline and refreshes without comparing stamps.
  void ForceRefresh();

  // ---- Guards (table_structure.cpp). Each error names the database and
  // the table.
  void CheckExclusive() const;   // 10253 unless set exclusive
  void CheckNotReadOnly() const;  // 11013 when read-only
  void CheckNotOpen() const;      // 10031 when open
  // Commits the database's active transaction first, when one is active
  // and the cursor is not a plain result set.
  void CheckTransaction();

  // ---- Table access (cursor_table_access.cpp). REQUIRES open and local.
  // Gets answer false, delivering nothing, when the read found the table
  // changed by others: the caller re-synchronises and repeats.
  bool GetPage(int32_t PageNum, TPage*& PageToGet);
  bool GetDataPage(int32_t PageNum, TPage*& PageToGet);
  void PutPage(TPage* Page);
  // A free-standing page buffer for the selected index.
  std::unique_ptr<TPage> CreatePage() const;
  int32_t GetRootPageNumber() const;
  void SetRootPageNumber(int32_t Value);
  int32_t GetDataRootPageNumber() const;
  void SetDataRootPageNumber(int32_t Value);
  // False when the index has no root page. Otherwise reads it: with
  // `FoundChanges` set the read found the table changed and no page is
  // given; a root that is not a root page or has no keys raises 8965.
  bool GetRootPage(TPage*& RootPage, bool& FoundChanges);
  // The root of the full-text index, re-reading while the table changes;
  // false when there is none. 8965 for a page of another type.
  bool GetDataRootPage(TPage*& RootPage);
  int32_t GetNextFreePageNumber() const;
  void SetNextFreePageNumber(int32_t Value);
  // Take the head of the free-page chain, initialised for the selected
  // index (or for the full-text index); false as for the gets.
  bool GetNextFreePage(TPage*& Page);
  bool GetNextFreeDataPage(TPage*& Page);
  // Puts a held page at the head of the free-page chain and releases it.
  void SetNextFreePage(TPage* Page);
  int32_t GetIndexKeyCounter() const;
  void SetIndexKeyCounter(int32_t Value);
  void ClearIndexKeyCounters();
  int32_t GetParentNumber() const;
  void SetParentNumber(int32_t Value);
  void ClearParentNumbers();
  void IncCurIndexLevel();
  // Never below 1.
  void DecCurIndexLevel();
  // A free-standing record buffer of FRecordSize bytes.
  std::unique_ptr<TRecord> CreateRecord() const;
  // Reads record `RecordNum` through the cache (direction 0 none, 1
  // forward, 2 backward). With `AssignNumber` a live record's buffer
  // carries its own number in its header.
  bool GetRecord(int32_t RecordNum, bool ReadAhead, bool AssignNumber, TRecord*& Record, int32_t Direction);
  void PutRecord(TRecord* Record);
  int32_t GetNextFreeBlockNumber() const;
  void SetNextFreeBlockNumber(int32_t Value);
  bool GetNextFreeBlock(TBlock*& Block);
  bool GetBlock(int32_t BlockNum, int32_t ReadAheadBlocks, TBlock*& BlockToGet);
  void PutBlock(TBlock* Block);
  int32_t GetReadAheadBlocks() const { return FReadAheadBlocks; }
  // Data-header counters of the table.
  int32_t GetLastRecordID() const;
  void SetLastRecordID(int32_t Value);
  int32_t GetNextRecordID();
  // Open: the table's; closed: read from the table's data file.
  int32_t GetLastAutoIncID();
  void SetLastAutoIncID(int32_t Value);
  int32_t GetLastBlobSignature() const;
  void SetLastBlobSignature(int32_t Value);
  int32_t GetNextBlobSignature();
  int32_t GetNextFreeRecordNumber() const;
  void SetNextFreeRecordNumber(int32_t Value);

  // ---- Record buffers and fields (record_buffer.cpp). REQUIRES open.
  //
  // Field numbers are logical positions 1 .. GetFieldCount() (while a
  // structure is altered: FieldNum), or 65535 (RecordID) and 65534
  // (RecordHash). An unknown number or name raises 9985.
  //
  // Value buffers hold the field's data bytes: DataSize bytes, except 4
  // for a BLOB field (its first block number, or a negated BLOB buffer
  // handle). A string value is zero-terminated text of at most
  // DataSize - 1 bytes (WIDECHAR: UTF-16LE code units up to a zero unit, at
  // most 2 x Length bytes); it is read no further than that.
  //
  // Reads the field; `IsBlank` is true when it is null. With a value
  // buffer the data bytes are copied into it, null or not.
  void GetField(int32_t FieldNum, const uint8_t* RecordBuffer, bool& IsBlank, uint8_t* FieldBuffer = nullptr);
  void GetFieldByName(std::string_view FieldName, const uint8_t* RecordBuffer, bool& IsBlank,
                      uint8_t* FieldBuffer = nullptr);
  // Writes the field: a null `FieldBuffer` makes it null. Strings are cut
  // to their length, lose trailing blanks (except CHAR), take the field's
  // case conversion, and an empty one is stored as null. Calculated fields
  // are written only with `WriteToExpressions`; pseudo fields never. After
  // a stored field, the calculated fields are evaluated again.
  void PutField(int32_t FieldNum, uint8_t* RecordBuffer, const uint8_t* FieldBuffer, bool WriteToExpressions = false,
                bool BlobEmpty = false);
  void PutFieldByName(std::string_view FieldName, uint8_t* RecordBuffer, const uint8_t* FieldBuffer,
                      bool WriteToExpressions = false, bool BlobEmpty = false);
  // The same over the table's physical fields (positions 1 .. physical
  // field count, or the pseudo fields).
  void GetPhysicalField(int32_t FieldNum, const uint8_t* RecordBuffer, bool& IsBlank, uint8_t* FieldBuffer = nullptr);
  void PutPhysicalField(int32_t FieldNum, uint8_t* RecordBuffer, const uint8_t* FieldBuffer, bool BlobEmpty = false);
  // The shared bodies, for a definition the caller already holds.
  void InternalGetField(const TFieldDefinition& Field, const uint8_t* RecordBuffer, bool& IsBlank,
                        uint8_t* FieldBuffer);
  void InternalPutField(const TFieldDefinition& Field, uint8_t* RecordBuffer, const uint8_t* FieldBuffer,
                        bool WriteToExpressions, bool BlobEmpty);

  // Record header accessors.
  static uint8_t GetRecordStatus(const uint8_t* RecordBuffer);
  static void PutRecordStatus(uint8_t* RecordBuffer, uint8_t Value);
  static int32_t GetRecordNo(const uint8_t* RecordBuffer);
  static void PutRecordNo(uint8_t* RecordBuffer, int32_t Value);
  static int32_t GetRecordID(const uint8_t* RecordBuffer);
  static void PutRecordID(uint8_t* RecordBuffer, int32_t Value);
  static TMD5Digest GetRecordHash(const uint8_t* RecordBuffer);
  static void PutRecordHash(uint8_t* RecordBuffer, const TMD5Digest& Value);
  // The 4-byte signature behind a BLOB field's block number.
  int32_t GetBlobSignature(int32_t FieldNum, const uint8_t* RecordBuffer, bool UsePhysicalFields);
  void PutBlobSignature(int32_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields, int32_t BlobSignature);
  // The current record's buffer (FRecordSize bytes).
  uint8_t* GetCurrentRecordBuffer();

  // Zero-fills FRecordSize bytes.
  void ClearRecord(uint8_t* RecordBuffer) const;
  // Zero-fills, then stores the default of every physical field that has
  // one (CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP, CURRENT_GUID among
  // them). A default that does not parse raises the parser's error.
  void InitRecord(uint8_t* RecordBuffer);
  // 9732 for a required field that is null, 9730 / 9731 for a value below
  // its minimum / above its maximum; the first failing field ends it.
  void CheckRecordValidity(uint8_t* RecordBuffer);
  // False when `Value` (a field's data bytes) breaks the limit text.
  bool CheckField(std::string_view ExpressionText, TFieldExpressionType ExpressionType, const TFieldDefinition& Field,
                  const uint8_t* Value);
  // Increment false: null auto-increment fields get the table's last value
  // + 1. Increment true: the table's (and session's) last value rises to
  // the fields' values.
  void SetAutoIncFields(uint8_t* RecordBuffer, bool Increment);
  // Increment false: the buffer's ID becomes the table's last ID + 1
  // (unless record IDs are suppressed). Increment true: the table's last
  // ID rises to the buffer's.
  void SetRecordID(uint8_t* RecordBuffer, bool Increment);
  // The MD5 of the physical field bytes; BLOB and hidden fields do not
  // count when the table has BLOBs or the cursor is a result set.
  void CalcRecordHash(const uint8_t* RecordBuffer, TMD5Digest& Digest);
  // Evaluates every calculated field that carries a compiled calculation
  // into the buffer. The cursor cannot evaluate one yet: such a field
  // raises the engine's unsupported-request error (fields mapped without a
  // calculation are written by their owner with WriteToExpressions).
  void CalculateExpressionFields(uint8_t* RecordBuffer);

  // ---- Field definitions (record_buffer.cpp).
  int32_t GetFieldCount() const { return FFieldCount; }
  int32_t GetRecordSize() const { return FRecordSize; }
  bool GetHasValidityChecks() const { return FHasValidityChecks; }
  bool GetHasDefaultValues() const { return FHasDefaultValues; }
  bool GetHasExpressionFields() const { return FHasExpressionFields; }
  bool GetHasAutoIncFields() const { return FHasAutoIncFields; }
  // Logical field by position (by FieldNum while altering a structure);
  // the pseudo fields for 65535 and 65534; 9985 otherwise.
  TFieldDefinition& GetFieldDefinition(int32_t FieldNum);
  TFieldDefinition& GetPhysicalFieldDefinition(int32_t FieldNum);
  TFieldDefinition& GetFieldDefinitionByPos(int32_t Position);
  TFieldDefinition& GetFieldDefinitionByNumber(int32_t FieldNum);
  // Ignoring case; 9985 with the name when none.
  TFieldDefinition& GetFieldDefinitionByName(std::string_view FieldName);
  bool FieldExists(std::string_view FieldName) const;
  TFieldDefinition& GetPhysicalFieldDefinitionByPos(int32_t Position);
  TFieldDefinition& GetPhysicalFieldDefinitionByNumber(int32_t FieldNum);
  TFieldDefinition& GetPhysicalFieldDefinitionByName(std::string_view FieldName);
  // The position of the physical field of that name, 0 when none.
  int32_t GetPhysicalFieldNumber(std::string_view FieldName);
  // The physical field behind a logical one, or null without an origin.
  TFieldDefinition* GetPhysicalFieldDefinitionForFieldName(std::string_view FieldName);
  void UpdateFieldDefinitionByPos(int32_t Position, const TFieldDefinition& Definition);
  void UpdatePhysicalFieldDefinitionByPos(int32_t Position, const TFieldDefinition& Definition);
  const TIndexDefinition& GetIndexDefinition(int32_t IndexPos) const;
  int32_t GetPhysicalRecordSize() const;
  int32_t GetPhysicalFieldCount() const;
  int32_t GetBlobFieldCount() const;

  // ---- Selected index.
  uint8_t GetIndexPos() const { return FIndexPos; }
  const std::string& GetIndexName() const { return FIndexName; }
  // Key fields, sizes and order of the selected index: every key of the
  // cursor is built and compared through it.
  const TKeyInformation& GetKeyInformation() const { return FKeyInformation; }
  uint16_t GetKeySize() const { return static_cast<uint16_t>(FKeyInformation.KeySize()); }
  bool GetKeyDescending() const { return FKeyDescending; }
  uint8_t GetKeyCompressionType() const { return FKeyCompressionType; }
  bool GetNoKeyStatistics() const { return FNoKeyStatistics; }
  // Selects index position 0..30, 31 (full-text) or 255 (physical order)
  // and takes its key information.
  void InternalSetIndexPos(uint8_t IndexPos);
  bool GetBOF() const { return FBOF; }
  bool GetEOF() const { return FEOF; }

  // ---- Table structure (table_structure.cpp).
  // Verifies and completes `Params` in place (names trimmed, sizes,
  // offsets and key sizes filled in), raising the first broken rule.
  void VerifyStructureInformation(TTableCreateParams& Params, bool AllowExpressionFields);
  void VerifyFieldInformation(bool UpdateOffsets, std::vector<TFieldDefinition>& FieldDefinitions,
                              bool AllowExpressionFields);
  void VerifyIndexInformation(int32_t NewLocaleID, int32_t NewIndexPageSize,
                              const std::vector<TFieldDefinition>& FieldDefinitions, int32_t NumberOfIndexes,
                              std::array<TIndexDefinition, kIndexSlotCount>& IndexDefinitions);
  // The page size for a new structure that fits its largest key: 4096,
  // 8192 or 16384.
  static int32_t GetMaxPageSize(std::vector<TFieldDefinition> FieldDefinitions, int32_t NumberOfIndexes,
                                std::array<TIndexDefinition, kIndexSlotCount> IndexDefinitions);
  // REQUIRES set exclusive, not read-only. Verifies `Params` (completing
  // it), refuses an existing table (13060) unless `OverwriteExisting`, and
  // creates the three files; leaves the cursor open on the new table with
  // `LeaveOpen`, else closed. Calculated fields are refused (10000).
  void CreateTable(TTableCreateParams& Params, bool OverwriteExisting, bool LeaveOpen);
  // REQUIRES closed (10031). 12036 for files that are not a table.
  void DeleteTable();
  void RenameTable(std::string_view NewTableName);
  // Result sets and cached updates: verifies `NewFieldDefinitions` (no
  // offsets assigned, calculated fields allowed) and makes copies of them
  // the cursor's logical fields; each calculated field is placed behind the
  // stored record, growing the record size (9477 past 65,534 bytes).
  // REQUIRES open.
  void SetFieldMapping(std::vector<TFieldDefinition> NewFieldDefinitions);
  // Places the cursor's own calculated fields the same way and fills every
  // field's origin (table.field, field number, database).
  void SetDefaultFieldMapping();
  // Renumbers fields and key fields of the open table by position.
  void ResetFieldNumbers();
  // Turns the key field numbers of `Definition` into field positions.
  void ResetIndexFieldNumbers(TIndexDefinition& Definition);
  bool IndexExists(std::string_view NewName) const;
  // Store an index definition at `CurIndexPos` of the open table (as a new
  // index, or only its name and key fields); the cursor's key information
  // follows when it is the selected index.
  void SetIndexDefinition(int32_t CurIndexPos, const TIndexDefinition& Definition);
  void UpdateIndexDefinition(int32_t CurIndexPos, const TIndexDefinition& Definition);

 private:
  // Raises `code` naming the database and the proper table name.
  [[noreturn]] void RaiseError(uint16_t code, std::string_view field_name = "",
                               std::string_view index_name = "") const;
  // Raises the engine's unsupported-request error for a remote request.
  [[noreturn]] void RemoteRequest(uint16_t request_code) const;
  // The pseudo field of that number, or null.
  TFieldDefinition* PseudoField(int32_t field_num);
  // 8961 unless the field's bytes lie within a buffer of FRecordSize.
  void CheckFieldInBuffer(const TFieldDefinition& field) const;
  void FreeFieldDefinitions();
  void FreeBuffers();
  // Gives calculated fields their place behind the stored record and sizes
  // the record buffers to the grown record.
  void PlaceExpressionFields();
  // The table's data-file header counters, read from the file of a closed
  // cursor (GetLastAutoIncID).
  int32_t ReadClosedLastAutoIncID();

  TDataDirectory* FDataDirectory;      // owner; never changes
  TDataTable* FDataTable = nullptr;    // the shared open table while open
  std::string FTableName;              // no path, no extension, <= 60
  std::string FErrorTableName;         // shown in errors when set
  int32_t FLastDataUpdateStamp = 0;    // change-detection baseline
  int32_t FLastIndexUpdateStamp = 0;
  int32_t FLastBlobUpdateStamp = 0;
  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;  // table files marked read-only
  bool FResultSet = false;
  bool FSourceTable = false;
  bool FTemporary = false;
  bool FSystemOpen = false;       // opened by the engine itself
  bool FCachedUpdates = false;    // the in-memory table of cached updates
  bool FRepairing = false;        // no header checks, no index selected
  bool FAlteringStructure = false;  // fields looked up by FieldNum
  bool FSuppressRecordIDs = false;  // keep caller-supplied record IDs
  bool FNoCursorChangeDetection = false;
  std::unique_ptr<TRecord> FCurrentRecord;  // the current record
  std::unique_ptr<TRecord> FLastRecord;     // saved record of an edit or delete
  std::unique_ptr<TRecord> FScratchRecord;  // record being built by a write
  std::unique_ptr<TRecord> FHashRecord;     // work buffer of the record hash
  TSteppedProgressCallback FSteppedProgressCallback = nullptr;
  void* FSteppedProgressClientData = nullptr;
  TLogCallback FLogCallback = nullptr;
  void* FLogClientData = nullptr;
  TProgressCallback FProgressCallback = nullptr;
  void* FProgressClientData = nullptr;
  // Position in the selected index.
  int32_t FSequenceNumber = 0;   // entry in the index, from 1
  std::unique_ptr<TPage> FCurrentPage;  // page of the current position
  int32_t FCurKeyCounter = 0;    // key slot within FCurrentPage
  uint8_t FCurIndexLevel = 1;    // depth of the position (1 = root)
  std::array<int32_t, kMaxIndexLevels> FParentPages{};       // parent page per level
  std::array<int32_t, kMaxIndexLevels> FIndexKeyCounters{};  // key slot per level
  int32_t FCurRecordNumber = 0;  // physical number of the current record
  // The selected index and its key information.
  std::string FIndexName;
  uint8_t FIndexPos = kIndexPosOpening;
  TKeyInformation FKeyInformation;  // key fields of the selected index
  uint8_t FKeyCompressionType = 0;
  bool FKeyDescending = false;
  bool FNoKeyStatistics = false;
  bool FEOF = false;
  bool FBOF = false;
  int32_t FBeginSequenceNumber = 0;  // first entry of the range
  int32_t FEndSequenceNumber = 0;    // last entry of the range
  bool FRangeInEffect = false;
  bool FFiltersInEffect = false;
  int32_t FFilterRecordCount = 0;
  // Logical fields, positions 1 .. FFieldCount at [0 .. FFieldCount - 1].
  std::vector<std::unique_ptr<TFieldDefinition>> FFieldDefinitions;
  int32_t FLocaleID = 0;
  uint16_t FFieldCount = 0;
  int32_t FRecordSize = 0;  // physical record plus calculated fields
  bool FHasValidityChecks = false;
  bool FHasDefaultValues = false;
  bool FHasExpressionFields = false;
  bool FHasAutoIncFields = false;
  bool FCalculatingFields = false;  // guard while calculated fields are evaluated
  int32_t FReadAheadBlocks = 0;     // BLOB blocks the next read may read ahead
};

}  // namespace nuxtor
