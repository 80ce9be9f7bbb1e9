/*
 * Carries finished rows and whole BLOB values between record buffers and a table cursor. PutValue
 * fills a field of a row, and for a BLOB field goes through WriteResultBlob, which leaves the
 * value open in the row. AppendResultRow then appends the row and releases its open values whether
 * or not the append succeeds. The batch, unpositioned and deferred-key classes wrap a run of such
 * appends. The latter two change the cursor's state for their lifetime, so they have to be alive
 * before the first append they are meant for.
 */
#include "engine/sql/query_execute_support.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/exp_token.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace nuxtor {

void FreeRowBlobs(TDataCursor& cursor, uint8_t* row) {
  if (cursor.GetBlobFieldCount() == 0) return;
  for (int32_t number = 1; number <= cursor.GetFieldCount(); ++number) {
    const TFieldDefinition& field = cursor.GetFieldDefinition(number);
    if (field.DataType != kFieldTypeBlob) continue;
    // An open value shows as a negative handle in the field.
    if (ReadI32({row + field.Offset + 1, 8}, 0) < 0) cursor.FreeBlob(number, row);
  }
}

// Batching needs hashes to compute and a table without BLOB fields. Otherwise FRows stays empty
// and Add appends directly.
TResultRowBatch::TResultRowBatch(TDataCursor& cursor, bool set_hash)
    : FCursor(cursor),
      FSetHash(set_hash),
      FBatching(set_hash && cursor.GetBlobFieldCount() == 0),
      FRecordSize(static_cast<size_t>(cursor.GetRecordSize())) {
  if (FBatching) FRows.resize(kRows * FRecordSize);
}

void TResultRowBatch::Add(uint8_t* row) {
  if (!FBatching) {
    AppendResultRow(FCursor, row, FSetHash);
    return;
  }
  // Held row i starts at i * FRecordSize: with 100-byte records the third row goes to byte 200.
  // The eighth row fills the buffer and triggers Flush. The destructor does not flush, so the
  // owner calls Flush after the last Add.
  std::memcpy(FRows.data() + FHeld * FRecordSize, row, FRecordSize);
  if (++FHeld == kRows) Flush();
}

void TResultRowBatch::Flush() {
  const size_t held = FHeld;
  if (held == 0) return;
  // Cleared before any call that can throw, so a Flush after a failed one does not append the same
  // rows twice.
  FHeld = 0;
  uint8_t* rows[kRows];
  for (size_t i = 0; i < held; ++i) rows[i] = FRows.data() + i * FRecordSize;
  const bool hashed = FCursor.PutAppendHashes(rows, held);
  // Rows past one whose append failed are dropped, as the rows read after
  // it would have been.
  for (size_t i = 0; i < held; ++i) FCursor.AppendRecord(rows[i], true, true, false, false, false, hashed);
}

// The old setting is read before it is overwritten, so nested guards unwind to the outer one's
// setting.
TUnpositionedAppends::TUnpositionedAppends(TDataCursor& cursor)
    : FCursor(cursor), FPrevious(cursor.GetAppendUnpositioned()) {
  cursor.SetAppendUnpositioned(true);
}

TUnpositionedAppends::~TUnpositionedAppends() { FCursor.SetAppendUnpositioned(FPrevious); }

TDeferredResultKeys::TDeferredResultKeys(TDataCursor& cursor) : FCursor(cursor) {
  const TDataEngine& engine = *DataEngine();
  // A negative limit counts as zero: limits of -1 and 4096 give a budget of 4096.
  const size_t budget = static_cast<size_t>(std::max(engine.MaxDataBufferSize(), 0)) +
                        static_cast<size_t>(std::max(engine.MaxIndexBufferSize(), 0));
  FCursor.BeginDeferredKeys(budget);
}

TDeferredResultKeys::~TDeferredResultKeys() {
  // This also runs after Finish, so EndDeferredKeys is then called a second time. An exception
  // must not leave a destructor.
  try {
    FCursor.EndDeferredKeys();
  } catch (...) {
    // Only reached on the way out of an error, which is the one to report;
    // a failed build has dropped the table's unflushed changes.
  }
}

// Call this on the normal path: an error in building the keys reaches the caller from here, while
// the destructor swallows it.
void TDeferredResultKeys::Finish() { FCursor.EndDeferredKeys(); }

void AppendResultRow(TDataCursor& cursor, uint8_t* row, bool set_hash) {
  try {
    cursor.AppendRecord(row, true, set_hash);
  } catch (...) {
    FreeRowBlobs(cursor, row);
    throw;
  }
  FreeRowBlobs(cursor, row);
}

bool ReadSourceBlob(TDataCursor& cursor, int32_t number, const uint8_t* record, std::vector<uint8_t>& contents) {
  contents.clear();
  bool blank = true;
  // With no value buffer this asks only whether the field is blank.
  cursor.GetPhysicalField(number, record, blank, nullptr);
  if (blank) return true;
  // Opening a value writes its handle into the record: work on a copy.
  std::vector<uint8_t> scratch(record, record + cursor.GetRecordSize());
  int32_t size = 0;
  cursor.OpenBlob(number, scratch.data(), TDataCursor::kBlobRead, true, true, size);
  try {
    contents.resize(static_cast<size_t>(std::max(size, 0)));
    int32_t count = 0;
    if (size > 0) cursor.GetBlob(number, scratch.data(), 0, contents.data(), size, count, true);
    // Cut to the bytes really read: a size of 100 with a count of 60 leaves 60. An empty value
    // that is not null gives empty contents and false.
    contents.resize(static_cast<size_t>(std::clamp(count, 0, std::max(size, 0))));
  } catch (...) {
    cursor.FreeBlob(number, scratch.data(), true, true);
    throw;
  }
  cursor.FreeBlob(number, scratch.data(), true, true);
  return false;
}

// A size of 0 still opens the value and empties it if asked, and `data` may then be null, as
// PutValue passes for NULL.
void WriteResultBlob(TDataCursor& cursor, uint16_t number, uint8_t* row, const uint8_t* data, int32_t size,
                     bool truncate) {
  int32_t existing = 0;
  cursor.OpenBlob(number, row, TDataCursor::kBlobWrite, false, false, existing);
  if (truncate && existing > 0) cursor.TruncateBlob(number, row, 0);
  if (size > 0) cursor.PutBlob(number, row, 0, data, size);
}

void AppendToBlob(TDataCursor& cursor, uint16_t number, uint8_t* row, const uint8_t* data, int32_t size) {
  int32_t existing = 0;
  cursor.OpenBlob(number, row, TDataCursor::kBlobWrite, false, false, existing);
  // The old length is the write offset: after 10 existing bytes the new ones start at offset 10.
  if (size > 0) cursor.PutBlob(number, row, std::max(existing, 0), data, size);
}

bool PutValue(TDataCursor& cursor, uint16_t number, uint8_t* record, const TExpToken& value, bool replace_blob) {
  const TFieldDefinition& definition = cursor.GetFieldDefinition(number);
  if (value.IsNull) {
    if (definition.DataType == kFieldTypeBlob && replace_blob)
      WriteResultBlob(cursor, number, record, nullptr, 0, true);
    else
      cursor.PutField(number, record, nullptr);
    return true;
  }
  if (definition.DataType == kFieldTypeBlob) {
    const bool text = value.DataType == dtString || (value.DataType == dtBlob && value.SubType == stMemo);
    int32_t size =
        text ? static_cast<int32_t>(expression_values::TextValue(value).size()) : std::max(value.DataSize, 0);
    // The length is capped at what the value buffer holds, so the write never reads past it.
    size = std::min(size, value.ValueBufferSize());
    WriteResultBlob(cursor, number, record, value.Value(), size, replace_blob);
    return true;
  }
  // A value of the field's own fixed-size type is stored as it is: the
  // field takes its first DataSize bytes, which the value buffer holds.
  if (value.DataType == definition.DataType && definition.DataType != kFieldTypeString &&
      definition.DataSize <= std::min(value.ValueBufferSize(), expression_values::kMaxStringSize)) {
    cursor.PutField(number, record, value.Value());
    return true;
  }
  // The conversion works in place, so the buffer must fit both the source and the converted value.
  // At most kMaxStringSize bytes are copied in, which leaves at least 8 zero bytes behind them to
  // end a string.
  std::vector<uint8_t> buffer(
      static_cast<size_t>(std::max<int32_t>(definition.DataSize, 8)) + expression_values::kMaxStringSize, 0);
  std::memcpy(buffer.data(), value.Value(),
              std::min<size_t>({static_cast<size_t>(std::max(value.ValueBufferSize(), 0)),
                                static_cast<size_t>(expression_values::kMaxStringSize), buffer.size()}));
  if (value.DataType != definition.DataType &&
      !ConvertExpression(value.DataType, value.DataSize, value.DataDecimals, definition.DataType, definition.DataSize,
                         definition.DataDecimals, buffer))
    return false;
  cursor.PutField(number, record, buffer.data());
  return true;
}

void DeletePhysicalRecords(TDataCursor& cursor, const std::vector<int32_t>& physical) {
  // An empty list returns before the index switch and leaves the cursor's order as it was.
  if (physical.empty()) return;
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  for (const int32_t number : physical) {
    cursor.GotoPhysicalRecordNumber(number);
    // If the cursor did not land on the requested record, skip it rather than delete another one
    // in its place.
    if (cursor.GetPhysicalRecordNumber() != number) continue;
    cursor.RefreshCurrentRecord(0);
    if (cursor.GetCurrentRecord(record.data()) != 0) continue;
    cursor.DeleteRecord(record.data(), true);
  }
}

}  // namespace nuxtor
