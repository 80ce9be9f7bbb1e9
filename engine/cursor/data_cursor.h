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
//   cursor_positioning.cpp   ends, record numbers, physical order, and the
//                            re-verification of the position
//   cursor_read.cpp          current, next and prior records, record blocks
//   cursor_write.cpp         append, modify, delete, cancel
//   cursor_locks.cpp         record and table locks, bookmarks, flushing, sizes
//   cursor_blob.cpp          BLOB values opened on record buffers
//   cursor_ranges.cpp        ranges, find and locate
//   index_definitions.cpp    selecting, adding, rebuilding and deleting indexes
//   index_statistics.cpp     index dumps and space statistics
//   full_text_index.cpp      full-text keys, parameters and search
//   cursor_filters.cpp       filters and the record set they select
//                            (cursor_filter_bitmaps.cpp: their evaluation;
//                            key_range.cpp: key ranges from constants)
//   cached_updates.cpp       the private copy of cached updates and the
//                            application of its changes
//   cursor_remote.cpp        the remote request sequence, server callbacks,
//                            cursor information, the saved reply
//   remote_cursor_requests.cpp, remote_table_requests.cpp
//                            the remote halves of the operations above
//
// States: created (closed) -> open (OpenCursor) -> closed (CloseCursor),
// any number of times -> Reset -> destroyed.
//
// Invariants:
//  1. FDataTable is set exactly while FIsOpen.
//  2. The four record buffers exist only while open; FIndexTree exists
//     exactly while open under an index (positions 0 .. 30), and holds the
//     position in it. In physical order (255) the position is
//     FCurRecordNumber with the cursor's own crack flags.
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
// A cursor of a remote session sends each operation to the database server
// (see the remote section at the end of the class, and its state in
// remote_cursor_state.h).
//
// Threads: a cursor belongs to one session and is used by one thread at a
// time; it has no lock of its own.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/cursor_callback_types.h"
#include "engine/cursor/cursor_deferred_keys_state.h"
#include "engine/cursor/cursor_filter_state.h"
#include "engine/cursor/cursor_pass_window_state.h"
#include "engine/cursor/index_key.h"
#include "engine/cursor/key_range.h"
#include "engine/cursor/remote_cursor_state.h"
#include "engine/storage/data_bitmap.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/expression_services.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/md5.h"
#include "engine/storage/remote_request.h"
#include "engine/storage/safe_object.h"
#include "engine/storage/text_helpers.h"

namespace nuxtor {

class TBlobBuffer;
class TBlock;
class TDataSession;
class TRemoteSession;
class TIndexTree;
class TDataTable;
class TPage;
class TRecord;
struct TTableCreateParams;
struct TTextIndexParams;
struct TDataHeader;
struct TIndexHeader;
struct TBlobHeader;

// Percent progress of a long operation.
using TCursorProgressCallback = void (*)(void* client_data, uint16_t percent);

// Which limit CheckField compares against.
enum TFieldExpressionType : uint8_t { feMinimum = 1, feMaximum = 2 };

// Field numbers of the two pseudo fields that live in the record header.
inline constexpr int32_t kRecordIDFieldNum = 65535;
inline constexpr int32_t kRecordHashFieldNum = 65534;
// Index position that marks "no index selected yet" while opening.
inline constexpr uint8_t kIndexPosOpening = kNoIndexPos;

class TDataCursor : public TSafeObject,
                    public TDataDirectoryMember,
                    public TCursorFilterState,
                    public TRemoteCursorState,
                    public TCursorDeferredKeysState,
                    public TCursorPassWindowState,
                    public TCursorCallbackTypes {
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
  // While set, an append leaves an indexed cursor before its first record
  // instead of finding the new record in the index: a statement filling its
  // result positions the cursor once, when the result is complete.
  bool GetAppendUnpositioned() const { return FAppendUnpositioned; }
  void SetAppendUnpositioned(bool Value) { FAppendUnpositioned = Value; }
  bool GetNoCursorChangeDetection() const { return FNoCursorChangeDetection; }
  void SetNoCursorChangeDetection(bool Value) { FNoCursorChangeDetection = Value; }
  // Reads passing the cache (cursor_pass_window_state.h); clearing drops
  // the window.
  void SetReadsPassCache(bool Value);
  // The engine's trigger hook is not called for this cursor's writes.
  bool GetSuppressTriggers() const { return FSuppressTriggers; }
  void SetSuppressTriggers(bool Value) { FSuppressTriggers = Value; }
  // True for the private copy of cached updates.
  bool GetCachedUpdates() const { return FCachedUpdates; }

  // ---- Properties.
  // Fixed while the cursor is open (the session cannot change it while
  // connected); asked at each fetched record, so kept without the hops.
  bool GetIsRemote() const { return FIsOpen ? FOpenedRemote : DirectoryIsRemote(); }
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
  void SetProgressCallback(void* client_data, TCursorProgressCallback callback);

  // ---- Host object: one object of the layer above kept with the cursor
  // (the record its trigger and error events show), freed with it, so the
  // cursor never depends on that layer.
  class THostObject {
   public:
    virtual ~THostObject() = default;
  };
  THostObject* GetHostObject() const { return FHostObject.get(); }
  void SetHostObject(std::unique_ptr<THostObject> Value) { FHostObject = std::move(Value); }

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
  // Puts into records bound for AppendRecord (HashedAhead) the hash it would
  // compute, digests worked side by side; false, nothing put, where it changes
  // fields before hashing (auto-increment) or the hash leaves fields out.
  bool PutAppendHashes(uint8_t* const* Records, size_t Count);
  // Evaluates every calculated field that carries a compiled calculation
  // into the buffer, converted to the field's type (null when the value
  // does not fit it); fields mapped without a calculation are written by
  // their owner with WriteToExpressions.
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
  // The index by name (empty or "Primary": the primary index), selected
  // and the cursor placed before its first record. 9985-class error
  // NUXTOR_INVALIDINDEXNAME when the table has no such index.
  void SelectIndex(std::string_view IndexName);

  // ---- Positioning (cursor_positioning.cpp). REQUIRES open.
  //
  // The set is every live record of the table, in the selected index's key
  // order, or in record-number order in physical order (255). Each public
  // operation starts with the change check and ends, on every path, by
  // releasing the read lock.
  bool GetBOF() const;
  bool GetEOF() const;
  // Crack before the first record (BOF set); both flags on an empty set.
  void SetToBegin();
  // Crack after the last record (EOF set).
  void SetToEnd();
  // True when the cursor reached logical record `RecordNumber` exactly.
  bool SetToRecordNumber(int32_t RecordNumber);
  // Re-finds the current record (its key, or its physical number), re-reads
  // it and moves on while it left the set: after a record is gone, the
  // position is the record that followed it.
  void RepositionCurrentRecord();
  void VerifyRecordPosition();
  void VerifyPhysicalRecordPosition();
  // Direction 0 or 1: forward first; 2: backward first.
  void VerifyCurrentRecord(int32_t Direction);
  // Re-reads the record of the position into the current-record buffer (an
  // empty record without a position). `AfterJump`: the position was just
  // searched for, not stepped to, so its miss says nothing of a walk and
  // reads nothing ahead along the index.
  void RefreshCurrentRecord(int32_t Direction, bool AfterJump = false);
  // Reads physical record `RecordNumber` as the current record.
  void SetCurrentRecord(int32_t RecordNumber);
  // Raises `Code` (when not 0) with `Message` as context.
  void CheckError(uint16_t Code, std::string_view Message = "");
  bool GetInTransaction() const;
  // Records in the set, the 1-based number of the position in it (0 with
  // none), and the physical number of the current record (0 with none).
  int32_t GetRecordCount();
  int32_t GetRecordNumber() const;
  int32_t GetPhysicalRecordNumber() const;
  // The search primitives the positioning is made of, over the selected
  // index or the physical order. Keys are GetKeySize() bytes.
  void ResetIndexPosition();
  void GotoFirstIndexPosition();
  void GotoLastIndexPosition();
  // Past the end: on the last record with EOF (mirror: first, BOF).
  void SkipIndexKeys(int32_t Count);
  void GotoRecordNumber(int32_t RecordNumber);
  void GotoPhysicalRecordNumber(int32_t RecordNumber);
  bool FindIndexKey(const uint8_t* Key, bool SoftSeek, bool RestoreCrack);
  // Builds the selected index's key of `RecordBuffer`.
  void GetKeyValues(const uint8_t* RecordBuffer, uint8_t* Key) const;
  // True when the current record's key equals `Key`.
  bool CompareCurrentRecordToKey(const uint8_t* Key) const;

  // ---- Ranges, find and locate (cursor_ranges.cpp). REQUIRE open and
  // local. Keys are GetKeySize() bytes of the selected index. A search over
  // the first f key fields, plus the first c characters of the next (text)
  // field, compares the first L bytes of the keys: L = (c + 1 when c > 0)
  // + the key bytes of f fields; on a non-unique index f = 0 means every
  // key field. Each operation runs under the cursor's read section.
  //
  // Restricts the set to the keys from start to end, both included. The
  // buffers are record buffers, or keys when `KeysProvided`; an absent one
  // is an all-zero key. A field count below the index's (or any count on a
  // non-unique index) covers every key beginning with those fields. The
  // cursor is repositioned within the range; without `Reposition` its
  // position is left undefined for a caller that sets it to the start or
  // end next.
  void SetRange(bool KeysProvided, const uint8_t* StartBuffer, int32_t StartFieldCount, const uint8_t* EndBuffer,
                int32_t EndFieldCount, bool Reposition = true);
  // Removes the range and repositions.
  void ResetRange();
  // Clears the range state only.
  void CancelRange();
  void ActivateRange();
  void SetBeginIndexRange(const uint8_t* Key);
  void SetEndIndexRange(const uint8_t* Key);
  // Recomputes the range's first and last key after a change.
  void UpdateRange();
  // UpdateRange (filters are not kept by the cursor yet).
  void RefreshRangeAndFilters();
  bool GetRangeInEffect() const;
  // Goes to the key (built from `Buffer`, or `Buffer` itself when
  // `KeyProvided`). A partial search, or a soft seek, stops on the first key
  // not below it, or on the last record when none is; found tells whether
  // the key (its first L bytes) matched. An exact search that fails stays
  // where the search left it. `FoundRecord` (may be null) receives the
  // record the cursor stands on.
  bool Find(bool KeyProvided, const uint8_t* Buffer, int32_t FieldCount, bool SoftSeek, uint16_t PartialLength,
            uint8_t* FoundRecord);
  // A key equal over its key fields (record ID ignored on a non-unique
  // index); the position is unchanged when none is.
  bool ExactFind(const uint8_t* RecordBuffer, uint8_t* FoundRecord);
  // Positions on the first key not below the record's first f key fields
  // (the whole key when f is 0 or all of them); true when that key begins
  // with them (whole key: equals it). Past the last key, on the last record.
  bool CompareFind(const uint8_t* RecordBuffer, int32_t FieldCount);
  // The first record whose fields `FieldList` (physical numbers, up to
  // 128, 0 ends the list) equal those of `RecordBuffer`, the last one
  // compared over `PartialLength` characters when given, through an index
  // whose leading key fields are those fields (and whose case sensitivity
  // matches when a text field is among them). Without such an index the
  // search needs the filters, which are not built yet: the engine's
  // unsupported-request error. A failed locate leaves the position as it
  // was when the index is another than the cursor's.
  bool Locate(uint16_t FieldCount, const uint16_t* FieldList, const uint8_t* RecordBuffer, bool CaseInsensitive,
              uint16_t PartialLength, uint8_t* FoundRecord);
  // Locate through the index at `IndexPos` over its first `FieldCount` key
  // fields; the cursor ends on the found record in its own index's order.
  bool IndexLocate(uint8_t IndexPos, const uint8_t* RecordBuffer, int32_t FieldCount, bool SoftSeek,
                   uint16_t PartialLength, uint8_t* FoundRecord);
  // True, with the position, when an index of the table has the listed
  // fields as its leading key fields (case sensitivity matching for text).
  bool IndexAvailableForFields(uint16_t FieldCount, const uint16_t* FieldList, bool CaseInsensitive,
                               bool CompareDescending, uint8_t& IndexPos);
  // True when `Second` has the key fields of `First` (and, with
  // `CompareDescending`, their order), the same field count unless
  // `IgnoreFieldCount`, and the same case sensitivity when a key field of
  // `First` is text.
  bool CompareIndexDefinitions(const TIndexDefinition& First, const TIndexDefinition& Second, bool CompareDescending,
                               bool IgnoreFieldCount);

  // ---- Reading (cursor_read.cpp). Results: 0, 8705 (before the first
  // record), 8706 (after the last), 8709 (empty set); a buffer given with
  // a non-zero result is zero-filled.
  //
  // With `LockIt` the read starts an edit or delete: the record becomes the
  // edit's snapshot and, unless the cursor is exclusive, the record hash of
  // `RecordBuffer` (the record as the caller last read it) must match the
  // stored one (8708 otherwise, leaving no lock); under the pessimistic
  // protocol the record stays locked until the edit ends.
  uint16_t GetCurrentRecord(uint8_t* RecordBuffer, bool LockIt = false);
  // An edit's start in one read section: GetCurrentRecord(nullptr, true)
  // (a position error raised, no lock left), then the current record as
  // GetCurrentRecord gives it, under the lock just taken.
  uint16_t LockCurrentRecord(uint8_t* RecordBuffer);
  // GetCurrentRecord with LockIt, for a caller that holds the table lock
  // and read the current record under it: nobody can have changed the
  // stored record since, so the edit's snapshot is the current record and
  // is not read again. Without the table lock it is GetCurrentRecord.
  uint16_t GetCurrentRecordUnderTableLock(uint8_t* RecordBuffer);
  // A copy whose auto-increment fields are null and whose BLOBs are new
  // values of the caller's.
  uint16_t CloneCurrentRecord(uint8_t* RecordBuffer);
  uint16_t GetNextRecord(uint8_t* RecordBuffer);
  uint16_t GetPriorRecord(uint8_t* RecordBuffer);
  // Record blocks: `Count` slots of GetRecordSize() bytes in `Records` and
  // of GetBookmarkSize() bytes in `Bookmarks`; `Count` becomes the number
  // filled, the unfilled slots are zero.
  uint16_t ReadFirstRecordBlock(int32_t& Count, uint8_t* Records, uint8_t* Bookmarks);
  uint16_t ReadNextRecordBlock(int32_t& Count, uint8_t* Records, uint8_t* Bookmarks);
  uint16_t ReadPriorRecordBlock(int32_t& Count, uint8_t* Records, uint8_t* Bookmarks);
  uint16_t ReadLastRecordBlock(int32_t& Count, uint8_t* Records, uint8_t* Bookmarks);
  // The block starting at logical record `ReadOffset`.
  uint16_t ReadAbsoluteRecordBlock(int32_t ReadOffset, int32_t& Count, uint8_t* Bookmarks, uint8_t* Records);
  // The block starting `ReadOffset` records after the bookmarked one (0:
  // the bookmarked record itself); 8706 with no slot filled when the
  // bookmark is gone.
  uint16_t ReadBookmarkRecordBlock(int32_t ReadOffset, const uint8_t* Bookmark, uint8_t* Bookmarks,
                                   uint8_t* Records, int32_t& Count, bool ResetPosition);
  // Re-reads each slot by its bookmark: status byte 0 re-read, 1 gone
  // (code 8708 in the 4 bytes after it), 2 failed (the error's code).
  void RefreshRecordBlock(int32_t NumRecords, uint8_t* Records, uint8_t* Bookmarks);
  // Each slot steps first, unless `Positioned` (the position names the first
  // slot's record, read and verified: the ends' blocks).
  uint16_t PopulateRecordBlockForward(int32_t FirstSlot, int32_t& Count, uint8_t* Bookmarks, uint8_t* Records,
                                      bool Positioned = false);
  uint16_t PopulateRecordBlockBackward(int32_t& Count, uint8_t* Records, bool Shift, uint8_t* Bookmarks,
                                       bool Positioned = false);

  // ---- Writing (cursor_write.cpp). See the invariants there. Each raises
  // 11013 on a read-only cursor or table, and offers every failure to the
  // engine's error callback (raise, abort silently, or retry).
  // Inserts the record; its physical number goes into the 4 bytes after the
  // buffer's status. HashedAhead: it carries the hash PutAppendHashes put in,
  // kept unless a before-insert trigger changes the record.
  void AppendRecord(uint8_t* RecordBuffer, bool RefreshFilter = true, bool SetRecordHash = true,
                    bool SkipKeyChecks = false, bool SkipAutoInc = false, bool CopyRecordNo = false,
                    bool HashedAhead = false);
  bool BeginDeferredKeys(size_t MaxBytes);  // keys built at the end (cursor_deferred_keys_state.h)
  void EndDeferredKeys();
  bool GetDeferringKeys() const { return FDeferKeys; }
  // Replaces the current record (edit begun by GetCurrentRecord, LockIt) by `RecordBuffer`.
  void ModifyRecord(uint8_t* RecordBuffer, bool UnlockIt = true, bool RefreshFilter = true,
                    bool SkipKeyChecks = false);
  // Deletes the current record; `RecordBuffer` is the record as the caller
  // read it (8708 when it changed since).
  void DeleteRecord(uint8_t* RecordBuffer, bool RefreshFilter = true);
  // Ends an edit without writing.
  void CancelRecord();

  // ---- Locks, bookmarks, buffers and sizes (cursor_locks.cpp). The
  // locks do nothing for an exclusive or marked-read-only cursor.
  bool RecordIsLocked() const;
  bool TableIsLocked() const;
  // Record 0: the current record. Re-synchronises when the lock revealed
  // changes by others.
  void LockRecord(int32_t RecordNumber = 0);
  void UnlockRecord(int32_t RecordNumber = 0);
  void LockTable();
  // The table lock taken at once, without retries, when nothing of this
  // database already locks a record or the table and nobody else holds a
  // record of it: for a statement that changes many rows, so that no row
  // needs a lock of its own. False (nothing taken) otherwise, also for an
  // exclusive, read-only or remote cursor; release with UnlockTable.
  bool TryLockTableAtOnce();
  void UnlockTable();
  void WriteLockTable();
  void WriteUnlockTable();
  void ReadLockTable();
  // True when taking the read lock revealed changes.
  bool InternalReadLockTable();
  // With `held`, takes the table's read lock and keeps it across this
  // cursor's operations (which otherwise give it back at their end), so
  // that no writer changes the table between two of its reads; without,
  // gives it back. Cursors sharing the open table share its read lock:
  // release all of them together.
  void SetReadLockHeld(bool held);
  // Names the present hold of the read lock (a new number for every hold);
  // 0 while none is held. A place remembered under one hold is trusted only
  // under the same one: between holds another process may change the table.
  uint64_t GetReadLockHold() const { return FReadLockHeld ? FReadLockHold : 0; }
  bool LockSemaphore(int32_t Semaphore);
  bool UnlockSemaphore(int32_t Semaphore);
  // 4 bytes (the physical record number) in physical order, else the
  // current index entry's key (KeySize bytes; zero without an entry).
  int32_t GetBookmarkSize() const { return FKeyInformation.GetBookmarkSize(); }
  void GetBookmark(uint8_t* Bookmark) const;
  void ClearBookmark(uint8_t* Bookmark) const;
  // Without `NearSet`, true only when the bookmarked record is still in
  // the set (the cursor then stands on it, else on the next record).
  bool SetToBookmark(const uint8_t* Bookmark, bool NearSet = false, bool SuppressChangeDetection = false);
  int32_t CompareBookmarks(const uint8_t* First, const uint8_t* Second) const;
  // Positions on the record `Source` stands on (8710 when this cursor's
  // index does not hold it).
  void SetToDataCursor(TDataCursor& Source);
  // Writes the table's buffers (an exclusive cursor without `ForceFlush`
  // only advances the stamps) and takes the new stamps as its own.
  void FlushBuffers(bool ForceFlush, bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                    bool ForceBlobHeader);
  void FlushOSBuffers();
  // Whether a write goes to disk at once: not for a table of this cursor
  // alone that no other process sees, a temporary one (a statement's
  // result, removed when closed) or a rebuild's work table (under a name of
  // its own until the safe replacement flushes it and puts it in place);
  // its buffers reach the disk when the cache needs them, and at the end.
  bool FlushEveryWrite() const { return !((FTemporary || FUnseen) && FExclusive); }
  // Marks the table as one no other process sees (see FlushEveryWrite).
  void SetUnseen(bool Value) { FUnseen = Value; }
  // Whether a failed write had to drop earlier writes that were not yet on
  // disk (a table that is not flushed after every write): the table then
  // misses records and must not be put in place.
  bool GetLostUnflushedWrites() const { return FLostUnflushedWrites; }
  void FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes);
  int64_t GetTableSize() const;
  int64_t GetDataFileSize() const;
  int64_t GetIndexFileSize() const;
  int64_t GetBlobFileSize() const;
  int32_t GetPhysicalRecordsUsed() const;
  int32_t GetPhysicalPagesUsed() const;
  int32_t GetPhysicalBlocksUsed() const;
  int32_t GetBlobBlockSize() const;
  int32_t GetBlobBlockBufferSize() const;
  int32_t GetIndexPageSize() const;
  int32_t GetIndexPageBufferSize() const;
  // Table properties: from the open table, or read from the data file of a
  // closed cursor.
  std::string GetDescription();
  // Local date and time of the last header write.
  double GetLastUpdated();
  bool GetEncrypted();
  // The table's password as the session knows it; empty when none.
  std::string GetPassword();
  uint16_t GetUserMajorVersion();
  uint16_t GetUserMinorVersion();
  // The format version as text ("6.00").
  std::string GetVersionNum();

  // ---- BLOB values (cursor_blob.cpp). A BLOB field of a record buffer
  // holds a first block number (0: empty) or, while opened, a negative
  // handle of one of this cursor's open values. Open modes:
  static constexpr uint8_t kBlobRead = 1;
  static constexpr uint8_t kBlobWrite = 2;
  static constexpr uint8_t kBlobCopy = 3;
  // Opens (or reuses) the field's value; `Size` becomes its length. 9998
  // for a handle that is not open, 9494 past 128 open values, 8708 / 8963
  // when the value changed under the record.
  void OpenBlob(int32_t FieldNum, uint8_t* RecordBuffer, uint8_t OpenMode, bool Physical, bool SystemOpen,
                int32_t& Size);
  // One user less; at none the field gets back its block number. 10030
  // for a field that holds no open handle (also the four below).
  void FreeBlob(int32_t FieldNum, uint8_t* RecordBuffer, bool Physical = false, bool SystemOpen = false);
  // Copies up to `Length` bytes from `Offset`; `Count` becomes the number.
  void GetBlob(int32_t FieldNum, const uint8_t* RecordBuffer, int32_t Offset, uint8_t* Destination, int32_t Length,
               int32_t& Count, bool Physical = false);
  // Write mode only (else nothing): writes at `Offset`, growing the value.
  void PutBlob(int32_t FieldNum, uint8_t* RecordBuffer, int32_t Offset, const uint8_t* Source, int32_t Length,
               bool Physical = false);
  void TruncateBlob(int32_t FieldNum, uint8_t* RecordBuffer, int32_t NewSize, bool Physical = false);
  void GetBlobSize(int32_t FieldNum, const uint8_t* RecordBuffer, int32_t& Size, bool Physical = false);
  bool ValidBlobHandle(int32_t FieldNum, const uint8_t* RecordBuffer, bool Physical = false);
  // Releases the values of a cancelled record that hold no change of the
  // caller's (and every engine-owned one).
  void CancelAllBlobs(uint8_t* RecordBuffer);
  // Releases the engine-owned values, or all with `Force`.
  void FreeAllBlobs(bool Force);
  int32_t GetOpenBlobCount() const { return static_cast<int32_t>(FBlobBuffers.size()); }
  // The open value at `Index` (0 .. GetOpenBlobCount() - 1), in opening
  // order: what a server sends along with a cloned record.
  const TBlobBuffer& GetOpenBlob(int32_t Index) const { return *FBlobBuffers[static_cast<size_t>(Index)].Buffer; }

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

  // ---- Index definitions (index_definitions.cpp, index_statistics.cpp).
  // Selecting an index by name (empty: the primary; 10022 when no index
  // has it; nothing when it is the current one) or by position, and the
  // key information of the selected position (255 clears it).
  void SetIndexName(std::string_view IndexName);
  void SetIndexPos(uint8_t IndexPos);
  void InternalUpdateKeyInformation();
  // Add and build an index over the records already in the table. REQUIRE
  // open, exclusive (10253) and not read-only (11013); an active
  // transaction is committed first. Key sizes are checked (10026), then the
  // index file's own registration rules. A duplicate of a unique index is
  // offered to the data-lost callback (cause 1, the 9729 message): going
  // on removes the duplicate record from the table, stopping leaves the
  // three files as they were. RemoveDuplicatesSilently removes them
  // without asking. Without a callback and without that flag a duplicate,
  // like any other error, fails the add with the three files as they were:
  // records leave only when the caller asked for it. Read, write and
  // corruption errors stop the add (the index file restored) and are
  // raised.
  void AddPrimaryIndex(TIndexDefinition Definition, bool RemoveDuplicatesSilently = false);
  void AddSecondaryIndex(TIndexDefinition Definition, bool RemoveDuplicatesSilently = false);
  // The automatic primary index over record IDs, built over every record.
  void AddAutoPrimaryIndex();
  // After the open table recreated a lost index file: the automatic
  // primary index built, the empty full-text index defined.
  void RebuildMissingIndex();
  // Rebuilds every index of the open table (full text included) from the
  // records: the pages are emptied and each record's keys added again.
  // REQUIRES open, exclusive, not read-only.
  void RebuildAllIndexes();
  // Delete one index (10022 for an unknown name), one by position, or all;
  // deleting the primary index brings the automatic one back. REQUIRE
  // exclusive and not read-only.
  void DeleteIndex(std::string_view IndexName);
  void DeleteIndexByPos(int32_t IndexPos, bool AddAutoPrimaryIndex, bool AdjustDefinitions);
  void DeleteAllIndexes();
  int32_t GetIndexCount() const;
  bool GetAutoPrimaryIndex() const;
  // A text dump of the index's pages (headings, keys and pointers, CRLF
  // lines); empty for an index without pages.
  std::string DumpIndex(int32_t IndexPos);
  struct TIndexSpaceStats {
    int32_t BranchPages = 0;
    int64_t BranchBytes = 0;
    int32_t LeafPages = 0;
    int64_t LeafBytes = 0;
    int64_t KeyCount = 0;  // used space only
  };
  // Free and used bytes of the index's branch and leaf pages.
  TIndexSpaceStats GetIndexFreeSpaceStats(int32_t IndexPos);
  TIndexSpaceStats GetIndexSpaceStats(int32_t IndexPos);

  // ---- Full-text index (full_text_index.cpp). Words of the text-indexed
  // string and memo fields are keys of index position 31; the table's stop
  // words and character sets live in data pages of the index file, loaded
  // on first use and written when the cursor closes.
  bool IsTextIndexed(int32_t FieldNum) const;
  // The parameters in use, loaded once (stored ones, else the defaults).
  const TTextIndexParams& GetTextIndexParams();
  // Replaces the parameters (no list: no stop words); written at close.
  void SetTextIndexParams(const std::vector<std::string>* StopWords, const TCharSet& SpaceChars,
                          const TCharSet& IncludeChars);
  // Writes changed parameters into the index file's data pages.
  void WriteTextIndexParams();
  // Record upkeep inside the writes (the table write-locked), for the
  // record in slot `RecordNumber`. A memo field's text is its open value
  // when the record buffer holds one, else its stored chain. Modify
  // answers whether any key changed.
  void AddTextIndexes(const uint8_t* Record, int32_t RecordNumber);
  bool ModifyTextIndexes(const uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNumber);
  void RemoveTextIndexes(const uint8_t* Record);
  // Rebuild and verification from a record's stored values.
  void CreateTextIndexes(const uint8_t* Record, int32_t RecordNumber);
  bool VerifyTextIndexes(const uint8_t* Record, int32_t RecordNumber);
  // TEXTSEARCH / TEXTOCCURS of one value under the table's parameters.
  bool TextSearch(int32_t FieldNum, std::string_view SearchText, std::string_view Value);
  int32_t TextOccurs(int32_t FieldNum, std::string_view SearchText, std::string_view Value);
  // TEXTSEARCH through the index: `Bitmap` (sized to the physical records
  // used) gets the records whose field holds every search word. False,
  // nothing set, when the field is not text-indexed. A search of stop
  // words only matches nothing.
  bool TextSearchIndexedRecords(int32_t FieldNum, std::string_view SearchText, TDataBitmap& Bitmap);

  // ---- Table maintenance (table_repair.cpp, table_rebuild.cpp,
  // table_alter.cpp, table_header.cpp). Each whole-table rewrite is built
  // beside the table and put in place through the safe replacement of its
  // files, so that the table is at every moment wholly old or wholly new.
  //
  // REQUIRES closed (10031) and exclusive (10253); repairing also not
  // read-only (11013). Verifying writes nothing. Repairing runs on a copy
  // of the three files; when it found anything (or ForceIndexRebuild) the
  // copy replaces the table and the old files stay under the backup
  // extensions. True when the table was found valid. Log lines go to the
  // log callback, progress to the stepped-progress callback.
  bool RepairTable(bool VerifyOnly, bool FixBlobSignatures, bool RecoverDeletedRecords, bool ForceIndexRebuild,
                   bool SendLog, bool SendProgress);
  // REQUIRES closed, exclusive, not read-only. Rebuilds the table in the
  // order of the named index (empty: the primary index), record IDs and
  // hashes kept; answers the records copied. 8965 (the old table kept)
  // when the index does not hold every record of the table.
  int32_t OptimizeTable(std::string_view OptimizeIndexName, bool SuppressBackups, bool SendProgress);
  // REQUIRES open. Copies the records the cursor sees (range and filters)
  // into table `NewTableName` of the directory `NewDataDirectoryName`
  // (empty: this database), replacing one of that name only once the copy
  // is complete. Hidden fields are left out, calculated ones stored.
  void CopyTable(std::string_view NewDataDirectoryName, std::string_view NewTableName, bool CopyIndexes,
                 bool SendProgress);
  // REQUIRES open, exclusive, not read-only. Every record, key and BLOB gone.
  void EmptyTable();
  // Delimited text (table_import.cpp, table_export.cpp). REQUIRES open.
  // `FieldNames` lists, column by column, the field of each column (an
  // empty name skips the column). Dates, times and numbers go through the
  // formats and the decimal separator, which may not be the delimiter.
  // Import appends one record a line (CR LF or LF ends a line); with
  // `ReadHeaders` the list comes from the file's first line. An error
  // (11309, or a failing append) carries the file's line and, where known,
  // its column; the lines before it stay appended. Returns the count.
  int32_t ImportTable(std::string_view FileToImport, char Delimiter, const std::vector<std::string>& FieldNames,
                      std::string_view DateFormat, std::string_view TimeFormat, char DecSeparator, bool ReadHeaders,
                      bool SendProgress);
  // Writes the records the cursor delivers, one line each; strings in
  // double quotes. 11310 on failure, which leaves no file behind (an
  // existing one stays as it was). Returns the count.
  int32_t ExportTable(std::string_view ExportToFile, char Delimiter, const std::vector<std::string>& FieldNames,
                      std::string_view DateFormat, std::string_view TimeFormat, char DecSeparator,
                      bool WriteHeaders, bool SendProgress);
  // The engine's stream image of the records the cursor delivers
  // (table_stream.cpp): signature, version, field descriptions, then one
  // entry a record; mode 1 adds each record's number, ID, hash and status.
  // 11313 beyond 2^31 - 1 bytes. Mode 2 writes, with the same statistics,
  // the changed records of the copy of cached updates in physical order
  // (the values of a deleted one left out); on any other table it writes
  // no record, so that free slots never travel as deletions.
  void SaveToStream(std::vector<uint8_t>& DestBuffer, uint8_t Mode, bool SendProgress);
  // Reads such an image into the table: mode 0 appends, mode 1 appends
  // keeping numbers, IDs and hashes, mode 2 applies each entry as an
  // insert, a modification or a deletion of the record of that number
  // (8708 when its hash is not the entry's), failures going to the cache
  // error callback. Fields match by name; other types and sizes are
  // converted. A damaged image is 11312 (9985 for an unknown field);
  // records loaded before the damage stay.
  void LoadFromStream(const uint8_t* SourceBuffer, int64_t SourceBufferSize, uint8_t Mode, bool SendProgress);
  // ---- Cached updates (cached_updates.cpp). The source cursor keeps a
  // private copy of the records it shows: a temporary table of the
  // in-memory database "Memory" in a session of its own, whose cursor is
  // exclusive, suppresses triggers and names the source table in its
  // errors. Each copy record carries in its header the source record's
  // physical number (0 for one inserted into the copy), ID and hash; its
  // status says unchanged (0), inserted or modified (3) or deleted (1,
  // the slot and contents kept). A modification in the copy keeps the
  // hash the record was read with, so that applying it detects a change
  // made by someone else meanwhile (8708).
  // The callback of a failing change and its codes: cursor_callback_types.h.
  // REQUIRES open. Creates the copy once (a failure leaves none behind),
  // then fills it again from the records this cursor shows, discarding
  // the changes it held. Returns the copy's cursor, owned by this cursor.
  TDataCursor* GetCachedUpdatesCursor();
  // Empties the copy and reloads it from this cursor (nothing without a
  // copy); the copy's auto-increment counter becomes the source's.
  void PopulateCachedUpdates();
  // On the copy's cursor: applies its changes, in physical order, to
  // `Destination` (nothing when this cursor is not a copy). Changes applied
  // before a failure stay applied.
  void ApplyCachedUpdatesToCursor(TDataCursor& Destination);
  // On the destination cursor: the callback of the next applies.
  void SetCacheErrorCallback(void* client_data, TCacheErrorCallback callback);
  // Offers a failing change to the callback and answers its response
  // (kCacheFail without a callback, and for any unknown value); BLOB values
  // the callback opened on `OldRecordBuffer` are released.
  uint8_t CacheError(int32_t RecordNumber, uint8_t* RecordBuffer, uint8_t* OldRecordBuffer,
                     const std::exception& Error, uint8_t OperationType, bool Retrying);
  // Closes and frees the copy, its database and its session. Also done by
  // CloseCursor.
  void FreeCachedUpdates();
  TDataCursor* GetCacheDataCursor() const { return FCacheDataCursor; }

  // The data-loss callback of an alteration: cursor_callback_types.h.
  void SetDataLostCallback(void* client_data, TDataLostCallback callback);
  // REQUIRES closed, exclusive, not read-only. `Params` carries the new
  // table parameters, fields (FieldNum of a kept field: its old position;
  // a new field: a number no old field has) and indexes (key fields by
  // those numbers); NewLastAutoIncID -1 keeps the counter. Only renames,
  // descriptions and table parameters that need no rebuild are written in
  // place; anything else rebuilds the table with its values converted
  // field by field and its record IDs kept. A stopped alteration leaves
  // the table as it was. Full-text parameters: the stop words given (none:
  // the current ones) and each character set given and not empty (else the
  // current one).
  void AlterTable(TTableCreateParams& Params, bool SuppressBackups, bool SendProgress, bool SendDataLost,
                  const std::vector<std::string>* NewTextIndexStopWords = nullptr,
                  const TCharSet* NewTextIndexSpaceChars = nullptr, const TCharSet* NewTextIndexIncludeChars = nullptr);
  // Header of the open table, or read from the closed table's data file
  // (version 6; 12036 for any other version or a foreign signature; 12035
  // for an encrypted table of an older version). `Password` is the one
  // that opens it (10498 when no session password or callback gives it).
  void GetDataHeader(TDataHeader& Header, std::string& Password);
  // Copies of the open table's headers; false (nothing) when closed.
  bool GetIndexHeader(TIndexHeader& Header) const;
  bool GetBlobHeader(TBlobHeader& Header) const;
  void UpdateDataHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion, uint16_t NewUserMinorVersion,
                        bool NewEncrypted, std::string_view NewPassword, const std::string& NewDescription,
                        int32_t NewIndexPageSize, int32_t NewBlobBlockSize, int32_t NewLastAutoIncID);
  // Bytes of the BLOB file in use: the blocks of every value plus the free
  // chain. REQUIRES open.
  int64_t GetBlobSpaceUsed();
  // REQUIRES closed, exclusive, not read-only (table_upgrade.cpp).
  // Converts a table of format version 0 to 5 to the current version: the
  // three new files are built beside the table, their indexes filled by a
  // repair, and then put in place together, the old files kept under the
  // upgrade extensions. A table of the current or an unknown newer version
  // is left as it is, with a log line. Answers the version the table had.
  // 12035 for an encrypted old table, 15878 for a locale the engine lacks,
  // 8961 (8963 in the BLOB file) for damage; each before anything changed.
  uint8_t UpgradeTable(bool SendProgress, bool SendLog);
  // An old default, minimum or maximum of a field of type `FieldType` in
  // the current text form: NOW, DATE and TIME become CURRENT_TIMESTAMP,
  // CURRENT_DATE and CURRENT_TIME, texts in the form of the process's
  // locale settings the ANSI texts. An unreadable FLOAT or DECIMAL text
  // raises the conversion error; other unreadable texts stay as they are.
  static std::string ConvertExpressionToAnsi(std::string_view ExprStr, uint8_t FieldType);

 private:
  friend class TTableRepair;
  friend class TTableRebuild;
  friend class TTableUpgrade;
  bool DirectoryIsRemote() const;
  TDataLostCallback FDataLostCallback = nullptr;
  void* FDataLostClientData = nullptr;

  // Raises `code` naming the database and the proper table name.
  [[noreturn]] void RaiseError(uint16_t code, std::string_view field_name = "",
                               std::string_view index_name = "") const;
  // The pseudo field of that number, or null.
  TFieldDefinition* PseudoField(int32_t field_num);
  // 8961 unless the field's bytes lie within a buffer of FRecordSize.
  void CheckFieldInBuffer(const TFieldDefinition& field) const;
  void FreeFieldDefinitions();
  void FreeRecordBuffers();
  // The tree of the selected index (none in physical order), with the
  // table's record count.
  void CreateIndexTree();
  void SyncRecordCount();
  // Physical order: the first live record at or after `from` (forward) or
  // at or before it (backward); 0 when none. With `Destination` the
  // record found is copied into it as ReadRecordInto copies.
  int32_t NextLiveRecord(int32_t from, bool forward, uint8_t* Destination = nullptr);
  // In physical order: one step to the next (or prior) live record of the
  // set and its read into the current record, the step's own read of it
  // serving (a record read once, not twice). False, having moved nothing,
  // under an index, at a crack or off the end: the caller steps and reads.
  bool StepPhysicalAndRead(bool forward);
  // Reads record `number` (one repeat when the read found the table
  // changed) and copies it into `destination` (FRecordSize bytes).
  void ReadRecordInto(int32_t number, uint8_t* destination, int32_t direction);
  // ReadRecordInto's forward read while reads pass the cache: true when it
  // copied record `number` from the window (read anew when the record lies
  // past it and the entries ahead lie in file order); false leaves the
  // read to the cache.
  bool ReadPassingCache(int32_t number, uint8_t* destination);
  // After a walk's miss under an index: reads the records of the entries
  // that follow, along the leaf chain, under the lock and change check of
  // that miss.
  void ReadAheadAlongIndex(int32_t Direction);
  // Readies the cache look-ups of the next `Count` records of a forward
  // fill along the index, so that their memory misses overlap.
  void PrefetchFollowingRecords(int32_t Count);
  // Places the cursor on the record in the current-record buffer, whose
  // physical number is `RecordNumber` (after it was written), off any crack.
  void PositionOnRecord(int32_t RecordNumber);
  // True when the current record belongs to the set (range and filters).
  bool VerifyRecordInSet();
  // Reading steps shared by the record and block reads.
  uint16_t CopyCurrentRecord(uint8_t* RecordBuffer) const;
  // GetCurrentRecord's LockIt part, inside the caller's read section.
  uint16_t LockCurrentInSection(const uint8_t* RecordBuffer);
  uint16_t StepAndRead(bool forward);
  // One step of a block fill (1 forward, 2 backward) and the read of the
  // record reached; `ReadInThisFill`: the fill read the record stepped from.
  void StepInFill(int32_t Direction, bool ReadInThisFill);
  // Fills slots `slot` .. `Count` forward while the keys that follow lie on
  // the position's leaf (see TIndexTree::StepAlongLeaf); the slots filled.
  int32_t FillAlongLeaf(int32_t slot, int32_t Count, uint8_t* Records, uint8_t* Bookmarks);
  // The block from the first record of the set, inside a read section.
  uint16_t FillFirstRecordBlock(int32_t& Count, uint8_t* Records, uint8_t* Bookmarks);
  void FillSlot(int32_t slot, uint8_t* Records, uint8_t* Bookmarks);
  void ZeroSlot(int32_t slot, uint8_t* Records, uint8_t* Bookmarks) const;

  // Writing steps (cursor_write.cpp).
  // The tree and key information of one index, for the writes.
  struct TWriteIndex {
    TKeyInformation Keys;
    std::unique_ptr<TIndexTree> Tree;
    std::vector<uint8_t> OldKey;
    std::vector<uint8_t> NewKey;
  };
  TWriteIndex& WriteIndex(int32_t IndexPos);
  // The same without syncing the tree's record count: for the keys alone.
  TWriteIndex& WriteIndexKeys(int32_t IndexPos);
  bool HoldsFreshRecordID(const TKeyInformation& Keys) const;
  int32_t WriteIndexCount() const;
  void EnterWriteSection();
  void LeaveWriteSection();
  // Drops every change the failed write left in the table's caches and
  // re-reads the headers, so that nothing of it is ever flushed.
  void DiscardFailedWrite();
  // After a failed write that took its slot: the caches discarded, the
  // BLOBs and the current record (`previous_current`) as before, the
  // position found again. Raises nothing.
  void UndoFailedWrite(const std::vector<uint8_t>& previous_current);
  void InternalAppendRecord(uint8_t* RecordBuffer, bool RefreshFilter, bool SetRecordHash, bool SkipKeyChecks,
                            bool SkipAutoInc, bool CopyRecordNo, bool HashedAhead);
  void InternalModifyRecord(uint8_t* RecordBuffer, bool UnlockIt, bool RefreshFilter, bool SkipKeyChecks);
  void InternalDeleteRecord(uint8_t* RecordBuffer, bool RefreshFilter);
  // Takes the free-chain head (only a slot whose status says deleted; 8961
  // otherwise) or a new slot at the end.
  TRecord* GetNextFreeRecord(int32_t& RecordNumber);
  void SetNextFreeRecord(TRecord* Record, int32_t RecordNumber);
  bool HashesDiffer(const uint8_t* RecordBuffer, const uint8_t* StoredRecord);

  // BLOB steps (cursor_blob.cpp).
  TBlobBuffer* FindBlobBuffer(int32_t Handle) const;
  int32_t HandleOf(const TBlobBuffer* Buffer) const;
  TBlobBuffer& VerifyBlobHandle(const TFieldDefinition& Field, const uint8_t* RecordBuffer);
  const TFieldDefinition& BlobField(int32_t FieldNum, bool Physical);
  void ReadBlob(TBlobBuffer& Buffer, bool& Changed);
  void WriteBlob(TBlobBuffer& Buffer);
  void RemoveBlob(TBlobBuffer& Buffer);
  void ReleaseBlob(const TBlobBuffer* Buffer);
  // Posting: every BLOB field of `RecordBuffer` that holds an open value
  // gets that value written into its chain (reusing the chain of
  // `SlotRecord`, the slot's previous record, when the value has none)
  // and its block number and signature back; a field without an open
  // value keeps the slot's emptied chain. True when a chain was written.
  bool PostBlobs(uint8_t* RecordBuffer, const uint8_t* SlotRecord);
  // Empties the chains of a record being deleted, keeping them linked to
  // the slot. True when a chain was written.
  bool EmptyBlobs(uint8_t* RecordBuffer);
  void RestoreBlobs();
  // Gives calculated fields their place behind the stored record and sizes
  // the record buffers to the grown record.
  void PlaceExpressionFields();
  // The record size, and the work records (current, last, scratch, hash)
  // sized to it.
  void SetWorkRecordSize(int32_t size);
  // The table's data-file header counters, read from the file of a closed
  // cursor (GetLastAutoIncID).
  int32_t ReadClosedLastAutoIncID();
  // Runs `read` on the open table, or on the table opened for the engine
  // alone while the cursor is closed.
  template <typename Read>
  auto ReadTableProperty(Read read);

  TDataDirectory* FDataDirectory;      // owner; never changes
  TDataTable* FDataTable = nullptr;    // the shared open table while open
  std::string FTableName;              // no path, no extension, <= 60
  std::string FErrorTableName;         // shown in errors when set
  int32_t FLastDataUpdateStamp = 0;    // change-detection baseline
  int32_t FLastIndexUpdateStamp = 0;
  int32_t FLastBlobUpdateStamp = 0;
  bool FIsOpen = false;
  bool FOpenedRemote = false;  // the session's remote flag when the cursor opened
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;  // table files marked read-only
  bool FResultSet = false;
  bool FSourceTable = false;
  bool FTemporary = false;
  bool FUnseen = false;              // no other process sees the table
  bool FLostUnflushedWrites = false;  // see GetLostUnflushedWrites
  bool FSystemOpen = false;       // opened by the engine itself
  bool FCachedUpdates = false;    // the in-memory table of cached updates
  // The copy of cached updates for its whole life (FCachedUpdates is off
  // while it is refilled): its records' headers keep their source numbers.
  bool FCacheCopy = false;
  bool FRepairing = false;        // no header checks, no index selected
  bool FAlteringStructure = false;  // fields looked up by FieldNum
  bool FSuppressRecordIDs = false;  // keep caller-supplied record IDs
  bool FAppendUnpositioned = false;
  bool FNoCursorChangeDetection = false;
  bool FSuppressTriggers = false;
  // Cached updates: the copy's session, database and cursor (the database
  // owns the cursor, the engine's session list the session), and the
  // callback of a destination.
  TDataSession* FCacheDataSession = nullptr;
  TDataDirectory* FCacheDataDirectory = nullptr;
  TDataCursor* FCacheDataCursor = nullptr;
  TCacheErrorCallback FCacheErrorCallback = nullptr;
  void* FCacheErrorClientData = nullptr;
  // A whole-table read (a copy) holds the table read lock to its end: the
  // reads inside it leave the lock alone.
  bool FReadLockHeld = false;
  uint64_t FReadLockHold = 0;  // see GetReadLockHold
  std::unique_ptr<TRecord> FCurrentRecord;  // the current record
  std::unique_ptr<TRecord> FLastRecord;     // saved record of an edit or delete
  std::unique_ptr<TRecord> FScratchRecord;  // record being built by a write
  std::unique_ptr<TRecord> FHashRecord;     // work buffer of the record hash
  // A write's copy of the current record (restored when it fails) and of
  // the stored record, kept from write to write.
  std::vector<uint8_t> FWritePrevious;
  std::vector<uint8_t> FWriteStored;
  // The key PositionOnRecord finds under an index, kept from call to call.
  std::vector<uint8_t> FPositionKey;
  TSteppedProgressCallback FSteppedProgressCallback = nullptr;
  void* FSteppedProgressClientData = nullptr;
  TLogCallback FLogCallback = nullptr;
  void* FLogClientData = nullptr;
  TCursorProgressCallback FProgressCallback = nullptr;
  void* FProgressClientData = nullptr;
  // Position: in the selected index's tree (FSequenceNumber, the entry of the position,
  // FCurKeyCounter and the crack flags live there); in physical order the
  // record number and the flags below.
  std::unique_ptr<TIndexTree> FIndexTree;
  int32_t FCurRecordNumber = 0;  // physical number of the current record
  // The selected index and its key information.
  std::string FIndexName;
  uint8_t FIndexPos = kIndexPosOpening;
  TKeyInformation FKeyInformation;  // key fields of the selected index
  uint8_t FKeyCompressionType = 0;
  bool FKeyDescending = false;
  bool FNoKeyStatistics = false;
  bool FEOF = false;  // physical order only
  bool FBOF = false;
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
  int8_t FHashRecordAsIs = -1;  // CalcRecordHash may digest the record as it is; -1 not yet known
  bool HashCopyEqualsRecord();
  bool HashesRecordAsIs();
  std::vector<uint8_t> FHashedRecord;  // a record hashed ahead as it was before its trigger
  std::vector<const uint8_t*> FHashedFields;
  std::vector<TMD5Digest> FHashedDigests;
  bool FHasAutoIncFields = false;
  bool FCalculatingFields = false;  // guard while calculated fields are evaluated
  int32_t FReadAheadBlocks = 0;     // BLOB blocks the next read may read ahead
  // The last miss of an index walk read ahead, and its direction (0 after a jump): ReadAheadAlongIndex.
  int32_t FIndexReadAhead = 0;
  int32_t FIndexReadAheadDirection = 0;
  std::vector<int32_t> FReadAheadNumbers;
  // SetRange's start and end keys, kept so that a join placing a range for
  // every row allocates nothing.
  std::vector<uint8_t> FRangeStartKey;
  std::vector<uint8_t> FRangeEndKey;
  // Trees and key information of every index, for the writes.
  std::vector<std::unique_ptr<TWriteIndex>> FWriteIndexes;
  void DropDeferredKeys();  // forgets kept keys whose records went with the caches
  bool FWriteLocked = false;  // this cursor's write section holds the write lock
  // Open BLOB values and the handle the next one gets.
  struct TOpenBlob {
    int32_t Handle = 0;
    std::unique_ptr<TBlobBuffer> Buffer;
  };
  std::vector<TOpenBlob> FBlobBuffers;
  // The open values' chains and states as they were before a write posted
  // them, put back when the write fails.
  struct TBlobUndo {
    TBlobBuffer* Buffer = nullptr;
    int32_t BlockNumber = 0;
    int32_t Signature = 0;
    bool Dirty = false;
  };
  std::vector<TBlobUndo> FBlobUndo;
  int32_t FNextBlobHandle = 1;
  std::unique_ptr<THostObject> FHostObject;  // see GetHostObject
  // Full-text parameters and their state (full_text_index.cpp).
  std::unique_ptr<TTextIndexParams> FTextParams;
  bool FTextParamsDirty = false;
  void ReadTextIndexParams();
  // The memo text of a record buffer's field: an open value's contents,
  // else the stored chain's; empty when blank.
  std::string TextIndexMemoValue(const TFieldDefinition& Field, const uint8_t* RecordBuffer);
  // The text of a text-indexed string or memo field, empty when blank.
  std::string TextIndexFieldValue(const TFieldDefinition& Field, const uint8_t* RecordBuffer);
  // Builds the full-text keys of `Text` (stop words left out) and hands each
  // to `Visit` with the full-text tree; false as soon as `Visit` answers false.
  bool ForEachTextKey(uint16_t FieldNum, std::string_view FieldName, std::string_view Text, int32_t RecordID,
                      const std::function<bool(TIndexTree&, const uint8_t*)>& Visit);
  void AddTextKeyValues(uint16_t FieldNum, std::string_view FieldName, std::string_view Text, int32_t RecordID,
                        int32_t RecordNumber);
  void RemoveTextKeyValues(uint16_t FieldNum, std::string_view FieldName, std::string_view Text, int32_t RecordID);
  bool VerifyTextKeyValues(uint16_t FieldNum, std::string_view FieldName, std::string_view Text, int32_t RecordID,
                           int32_t RecordNumber);
  // Cached updates' steps (cached_updates.cpp).
  void CreateCachedUpdates();
  // The selected index, range, filters and current record of a cursor
  // switched to physical order for a walk over every slot.
  struct TSavedOrder {
    uint8_t IndexPos = kIndexPosOpening;
    bool RangeInEffect = false;
    bool FiltersInEffect = false;
    std::vector<uint8_t> BeginKey;
    std::vector<uint8_t> EndKey;
    std::vector<uint8_t> CurrentRecord;
    int32_t RecordNumber = 0;
  };
  // Physical order without range or filters until RestoreOrder.
  void EnterPhysicalOrder(TSavedOrder& Saved);
  void RestoreOrder(const TSavedOrder& Saved);
  // Applies one entry of a mode-2 stream, offering failures to the cache
  // error callback until it is applied, skipped or given up.
  void ApplyCachedChange(uint8_t* RecordBuffer, int32_t RecordNumber, uint8_t Status);
  // Makes physical record `RecordNumber` current for a change and reads it
  // into `Stored`: 8708 when it is gone.
  void PositionForChange(int32_t RecordNumber, uint8_t* Stored);
  // Index definitions' steps (index_definitions.cpp).
  void AddIndex(TIndexDefinition Definition, bool Primary, bool RemoveDuplicatesSilently);
  void DeleteNextIndexPage(int32_t IndexPos, int32_t PageNumber, std::vector<bool>& Visited);
  // Takes a record that a unique index refused out of the table: its keys
  // from every index but `IndexesWithoutKey`, its words when `RemoveWords`,
  // its BLOBs, its slot.
  void RemoveDuplicateRecord(int32_t RecordNumber, const std::vector<int32_t>& IndexesWithoutKey, bool RemoveWords);
  // The index-only alteration (table_alter.cpp), on the work copy of a
  // table: the positions in `Changed` and, with `TextChanged`, the
  // full-text index are rebuilt to `Params` over every record; records a
  // unique index refuses are removed after the walk. REQUIRES open,
  // exclusive, physical order, the full-text parameters of `Params`
  // already set. False when the data-lost callback stopped it (the copy is
  // then half-built, to be discarded).
  bool RebuildAlteredIndexes(const TTableCreateParams& Params, const std::vector<int32_t>& Changed, bool TextChanged,
                             const std::function<bool(uint8_t, const std::string&)>& Report);

  // ---- Filters (cursor_filters.cpp, cursor_filter_bitmaps.cpp). REQUIRE
  // open and local. Expression filters (evaluated through the engine's
  // expression services; comparisons of an indexed field with constants are
  // answered by key ranges) and callback filters. The records that pass
  // every active filter are a bitmap of record numbers that navigation and
  // GetRecordCount follow, under an index and in physical order alike. It
  // is built when filters change or another cursor or process changed the
  // table, and kept record by record through this cursor's own writes.
 public:
  // Parses and verifies the expression (10051 on any fault) and adds it,
  // inactive. Text equalities with a trailing "*" compare prefixes unless
  // `NoPartialMatch`. With `CalculateCosts` the optimiser counts the keys
  // each indexed condition selects (GetFilterOptimizeCount / Cost) and
  // plans by them: an AND evaluates its cheaper side first, and judges the
  // other per record when that reads fewer bytes than its index would.
  TFilter* AddFilter(std::string_view Expression, bool CaseInsensitive = false, bool NoPartialMatch = false,
                     bool CalculateCosts = false);
  // Adds, inactive, a filter tree the expression services prepared and the
  // caller verified against this cursor's fields (the server's copy of a
  // client's filter); the cursor owns `Tokens` from the call on. REQUIRES
  // a local cursor.
  TFilter* AddFilter(TExpToken* Tokens, bool CalculateCosts);
  // Adds an inactive filter that asks `Callback` about every record (10051
  // for none).
  TFilter* AddCallbackFilter(void* ClientData, TFilterCallback Callback);
  // Frees one filter, or all with null; the set follows. 10050 for a
  // handle the cursor does not hold (also below).
  void DropFilter(TFilter* Filter);
  // True when `Filter` is this cursor's only filter and was added from
  // `Expression` with those flags, without costs: a caller that placed it
  // before may use it again instead of preparing the same one anew.
  bool HoldsOnlyFilter(const TFilter* Filter, std::string_view Expression, bool CaseInsensitive,
                       bool NoPartialMatch) const;
  // Switch one filter, or all with null, on or off; the set is rebuilt and
  // the cursor repositioned within it.
  void ActivateFilter(TFilter* Filter);
  void DeactivateFilter(TFilter* Filter);
  bool GetFiltersInEffect() const { return FFiltersInEffect; }
  bool HasCallbackFilters() const;
  // olNone without filters; else every filter's level combined as by AND:
  // olFull when indexes answer all of them, olNone when they answer none.
  TOptimizeLevel GetFilterOptimizeLevel() const;
  TOptimizeLevel GetFilterOptimizeLevel(const TFilter* Filter) const;
  // True when the optimiser exchanged the sides of an AND of the filter.
  bool GetFilterRewritten(const TFilter* Filter) const;
  // The optimiser's estimate of the records the filter selects and of the
  // bytes read to find them; 0 unless it was added with costs.
  int32_t GetFilterOptimizeCount(const TFilter* Filter) const;
  int64_t GetFilterOptimizeCost(const TFilter* Filter) const;
  // The optimiser's judgement of a filter the caller keeps (a query's
  // condition on this table, described by the expression engine); REQUIRES
  // a local cursor.
  TFilterEstimate EstimateFilter(const TExpressionServices::TFilterNode& Description, bool CalculateCosts);
 private:
  TFilter* PlanAndAddFilter(std::unique_ptr<TFilter, TFilterDeleter> filter, bool CalculateCosts);
  // Recomputes FFilterBitmap and FFilterRecordCount from the active
  // filters and hands the bitmap to the index tree.
  void BuildFilterBitmap();
  // After this cursor wrote record `RecordNumber` (its new contents in
  // `RecordBuffer`, null when it was deleted): the range follows the index
  // and the filtered set takes in or lets go of that record alone.
  void RefreshAfterWrite(int32_t RecordNumber, const uint8_t* RecordBuffer);
  // Physical order: whether record `RecordNumber` may be shown.
  bool FilterAdmits(int32_t RecordNumber) const;
  TFilter* FindFilter(const TFilter* Filter) const;
  void PublishFilterBitmap();
  // Under an index and without a range, a set of at most the engine's
  // FilterIndexThreshhold percent of the records in use keeps its records'
  // keys in index order (FFilterKeys), so that navigation descends from
  // one to the next instead of walking the keys between.
  void RebuildFilterKeys();
  // After a write: record `RecordNumber`'s entry leaves the list, and comes
  // back at its sorted place when the record (`RecordBuffer`) is in the set.
  void UpdateRecordFilterKey(int32_t RecordNumber, const uint8_t* RecordBuffer, bool InSet);

  // ---- Remote cursors (cursor_remote.cpp, remote_cursor_requests.cpp).
  // The request sequence and its invariants: remote_cursor_state.h.
 public:
  // The server's cursor of a remote statement's result set: its ID, table
  // name and flags (the cursor was created with NoRemoteCall).
  void UnpackResultSetInfo(TReplyReader& Reader);
  // The position of a result set after its table was opened: cursor
  // information, then the index position to select.
  void UnpackResultSetCursorInfo(TReplyReader& Reader);
  // The cursor information that ends most replies.
  void UnpackCursorInfo(TReplyReader& Reader);
  // A result set after the server ran its statement again, which dropped
  // the server cursor's filters, range and BLOB values: the copies here go
  // without requests, as does the saved reply; then the new position.
  void ResetRemoteResultSet(TReplyReader& Reader);
  // A result set whose statement the server has freed, and the cursor with
  // it: closing or freeing the cursor here sends nothing.
  void ReleaseRemoteResultSet();

 private:
  TRemoteSession& RemoteSession() const;
  // Raises the unsupported-request error on a remote cursor for what only
  // the server's files can answer.
  void RefuseRemoteFileAccess(std::string_view What) const;
  // The request sequence above. `WithID` false only for the request that
  // creates the server's cursor.
  void RemoteExchange(uint16_t Code, const TRemotePacker& Pack, const TRemoteUnpacker& Unpack,
                      bool WithID = true);
  // One interim reply of the server (types 1, 2, 4, 5, 6); false for a
  // type the cursor cannot serve.
  bool ServeRemoteCallback(uint16_t CallbackType, TRemoteCodec& Codec);
  // The position group: bookmark, BOF, EOF.
  void PackPosition(TRemoteCodec& Codec);
  // The saved reply: a copy of the whole reply, read from where `Reader`
  // stands.
  void SaveReceiveBuffer(const TRemoteCodec& Codec, const TReplyReader& Reader);
  void ResizeLocalReceiveBuffer(size_t Size);
  // One group of a record read: status, cursor information, record (into
  // the current record, and `RecordBuffer` when the status is 0).
  uint16_t UnpackRecordGroup(TReplyReader& Reader, uint8_t* RecordBuffer);
  // The remote halves of the operations.
  void RemoteCreateCursor();
  void RemoteOpenCursor();
  // Opens the cursor on what the reply in `Reader` says: the table's
  // structure (on the session's first open of it), the position and the
  // selected index.
  void OpenFromReply(TReplyReader& Reader);
  // The part of opening shared by local and remote cursors: flags, fields
  // and record buffers from the open table.
  void InitializeOpenCursor();
  void RemoteCloseCursor(uint16_t Code);
  void RemotePositioning(uint16_t Code, const TRemotePacker& Pack = {});
  uint16_t RemoteGetCurrentRecord(uint8_t* RecordBuffer, bool LockIt);
  uint16_t RemoteReadRecord(bool Forward, uint8_t* RecordBuffer);
  uint16_t RemoteCloneCurrentRecord(uint8_t* RecordBuffer);
  bool RemoteFind(uint16_t Code, const TRemotePacker& Pack, uint8_t* FoundRecord);
  void RemoteWrite(uint16_t Code, uint8_t* RecordBuffer, const TRemotePacker& Flags);
  bool RemoteSemaphore(uint16_t Code, int32_t Semaphore);
  // Record blocks: `Pack`'s items, then the records wanted (`Count`); the
  // reply's records and bookmarks fill the slots, the rest are zero.
  uint16_t RemoteReadRecordBlock(uint16_t Code, const TRemotePacker& Pack, int32_t& Count, uint8_t* Records,
                                 uint8_t* Bookmarks);
  void RemoteRefreshRecordBlock(int32_t NumRecords, uint8_t* Records, uint8_t* Bookmarks);
  // Table operations (remote_table_requests.cpp).
  void RemoteCreateTable(const TTableCreateParams& Params, bool OverwriteExisting);
  void RemoteAlterTable(const TTableCreateParams& Params, bool SuppressBackups, bool SendProgress, bool SendDataLost,
                        const std::vector<std::string>* StopWords, const TCharSet* SpaceChars,
                        const TCharSet* IncludeChars);
  bool RemoteRepairTable(bool VerifyOnly, bool FixBlobSignatures, bool ForceIndexRebuild, bool SendLog,
                         bool SendProgress);
  void RemoteOptimizeTable(std::string_view OptimizeIndexName, bool SuppressBackups, bool SendProgress);
  void RemoteCopyTable(std::string_view NewDataDirectoryName, std::string_view NewTableName, bool CopyIndexes,
                       bool SendProgress);
  void RemoteEmptyTable();
  void RemoteDeleteTable();
  void RemoteRenameTable(std::string_view NewTableName);
  void RemoteGetDataHeader(TDataHeader& Header, std::string& Password);
  void RemoteReadTextIndexParams();
  // Import (560) or export (570) of delimited text.
  int32_t RemoteTransferTable(bool Import, std::string_view FileName, char Delimiter,
                              const std::vector<std::string>& FieldNames, std::string_view DateFormat,
                              std::string_view TimeFormat, char DecSeparator, bool Headers, bool SendProgress);
  void RemoteSaveToStream(std::vector<uint8_t>& DestBuffer, uint8_t Mode, bool SendProgress);
  void RemoteLoadFromStream(const uint8_t* SourceBuffer, int64_t SourceBufferSize, uint8_t Mode, bool SendProgress);
  // Requests 180, 620 and 630: the position (and the index name when
  // given); on the reply `Mirror` changes the client's copy of the
  // structure and `NewIndexPos` is selected before the cursor information
  // is read.
  void RemoteIndexChange(uint16_t Code, const std::string_view* IndexName, const std::function<void()>& Mirror,
                         uint8_t NewIndexPos);
  // Requests 740, 750 and 760 for one filter; the switch for one filter or
  // all (null).
  void RemoteFilterRequest(uint16_t Code, TFilter& Filter);
  void RemoteSwitchFilters(const TFilter* Filter, bool Active);
  // BLOB values of a remote cursor: the client holds a whole copy of each
  // opened value under the server's handle (reads and writes go to the
  // copy); appends and modifies send the changed copies along.
  void RemoteOpenBlob(int32_t FieldNum, const TFieldDefinition& Field, uint8_t* RecordBuffer, uint8_t OpenMode,
                      bool Physical, bool SystemOpen, int32_t& Size);
  void RemoteFreeBlob(int32_t FieldNum, const uint8_t* RecordBuffer, bool Physical, bool SystemOpen);
  void RemoteFreeAllBlobs(bool Force);
  // The open BLOB values of `RecordBuffer` that an append or modify sends
  // along: count, then per value its handle, engine-allocated flag, size
  // and bytes.
  void PackRemoteBlobBuffers(TRemoteCodec& Codec, const uint8_t* RecordBuffer);
  // A key of the selected index for a remote search or range: `Buffer` as
  // given (`KeyProvided`), built from a record, or zero when absent.
  std::vector<uint8_t> RemoteKey(bool KeyProvided, const uint8_t* Buffer) const;
};

}  // namespace nuxtor
