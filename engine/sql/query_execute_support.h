// Record-level steps shared by the SELECT, grouping and data-changing
// executors: appending a built row with its BLOBs, releasing the BLOB
// values a row opened, and reading or writing a whole BLOB value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuxtor {

class TDataCursor;
struct TExpToken;

// Appends `row` (filters refreshed; the record hash computed unless the
// row carries one already) and releases the BLOB values it opened.
void AppendResultRow(TDataCursor& cursor, uint8_t* row, bool set_hash);
// Rows bound for a result table whose appends hash them, taken a few at a
// time so that their hashes are worked side by side
// (TDataCursor::PutAppendHashes); each is appended, in the order taken,
// once the batch is full or at Flush. Without hashes to compute ahead
// (none wanted, BLOB fields, or the cursor's PutAppendHashes refusing)
// each row is appended as it comes. A reader that fails with rows held
// appends them (Flush) before it reports the failure, as appending one by
// one would have left the table.
class TResultRowBatch {
 public:
  TResultRowBatch(TDataCursor& cursor, bool set_hash);
  TResultRowBatch(const TResultRowBatch&) = delete;
  TResultRowBatch& operator=(const TResultRowBatch&) = delete;
  // Takes a copy of `row` (appended straight when not batching).
  void Add(uint8_t* row);
  void Flush();

 private:
  static constexpr size_t kRows = 8;
  TDataCursor& FCursor;
  bool FSetHash;
  bool FBatching;
  size_t FRecordSize;
  size_t FHeld = 0;
  std::vector<uint8_t> FRows;
};

// Appends through `cursor` leave it unpositioned while this lives (see
// TDataCursor::SetAppendUnpositioned); the previous setting comes back.
class TUnpositionedAppends {
 public:
  explicit TUnpositionedAppends(TDataCursor& cursor);
  ~TUnpositionedAppends();
  TUnpositionedAppends(const TUnpositionedAppends&) = delete;
  TUnpositionedAppends& operator=(const TUnpositionedAppends&) = delete;

 private:
  TDataCursor& FCursor;
  bool FPrevious;
};

// While it lives, rows appended to a result table (unpositioned) have their
// index keys built into its emptied indexes at once when it ends (Finish),
// not inserted one by one; the keys are held in memory up to the size of
// the table caches the engine's settings allow, past that the appends
// insert their own. Ended by an error, it builds what was appended, as the
// appends one by one would have left the table.
class TDeferredResultKeys {
 public:
  explicit TDeferredResultKeys(TDataCursor& cursor);
  ~TDeferredResultKeys();
  TDeferredResultKeys(const TDeferredResultKeys&) = delete;
  TDeferredResultKeys& operator=(const TDeferredResultKeys&) = delete;
  void Finish();

 private:
  TDataCursor& FCursor;
};

// Releases every BLOB value that `row` holds open on `cursor`.
void FreeRowBlobs(TDataCursor& cursor, uint8_t* row);
// The whole value of physical BLOB field `number` of `record`; true when it
// is null. The record is left as it was.
bool ReadSourceBlob(TDataCursor& cursor, int32_t number, const uint8_t* record, std::vector<uint8_t>& contents);
// Opens field `number` of `row` for writing and writes `size` bytes, after
// emptying it when `truncate`. The value stays open until the row is
// written and FreeRowBlobs runs.
void WriteResultBlob(TDataCursor& cursor, uint16_t number, uint8_t* row, const uint8_t* data, int32_t size,
                     bool truncate);
// Appends `size` bytes at the end of the BLOB field `number` of `row`.
void AppendToBlob(TDataCursor& cursor, uint16_t number, uint8_t* row, const uint8_t* data, int32_t size);

// Deletes the records of physical numbers `physical` (gathered by a walk
// that must not delete as it goes: a deletion moves the cursor on to the
// next record, which the walk would then skip). The cursor ends in
// physical order.
void DeletePhysicalRecords(TDataCursor& cursor, const std::vector<int32_t>& physical);

// Writes the evaluated `value` into field `number` of `record`: NULL blanks
// it (a BLOB of an existing record is emptied with `replace_blob`), a BLOB
// field takes the value's bytes (a text without its terminating zero),
// any other field at most 513 bytes converted to its type. False, with the
// field untouched, when the conversion fails.
bool PutValue(TDataCursor& cursor, uint16_t number, uint8_t* record, const TExpToken& value, bool replace_blob);

// Whether the IN sub-select `select` (its column token) yields `value`.
bool EvaluateSubSelectMembership(const TExpToken& select, const TExpToken& value, uint32_t locale_id);

}  // namespace nuxtor
