/*
 * Lets expression evaluation read a cursor's records by passing each request on to the cursor,
 * with BLOBs opened on a private copy, read in one piece and released on success and failure
 * alike.
 */
#include "engine/sql/cursor_record_source.h"

#include <algorithm>

#include "engine/cursor/data_cursor.h"

namespace nuxtor {

int32_t TCursorRecordSource::GetFieldCount() const { return FCursor.GetFieldCount(); }

const TFieldDefinition& TCursorRecordSource::GetFieldDefinition(int32_t number) const {
  return FCursor.GetFieldDefinition(number);
}

bool TCursorRecordSource::GetField(int32_t number, const uint8_t* record, uint8_t* value) const {
  bool blank = true;
  FCursor.GetField(number, record, blank, value);
  return blank;
}

bool TCursorRecordSource::GetBlob(int32_t number, const uint8_t* record, std::vector<uint8_t>& contents) const {
  contents.clear();
  bool blank = true;
  // Only the blank flag is wanted here, so no value buffer is passed; a blank column returns with
  // `contents` empty and nothing opened that would need freeing.
  FCursor.GetField(number, record, blank, nullptr);
  if (blank) return true;
  // Opening a value writes its handle into the record: work on a copy, so
  // the caller's record stays as it was.
  std::vector<uint8_t> scratch(record, record + FCursor.GetRecordSize());
  int32_t size = 0;
  FCursor.OpenBlob(number, scratch.data(), TDataCursor::kBlobRead, false, true, size);
  try {
    contents.resize(static_cast<size_t>(std::max(size, 0)));
    int32_t count = 0;
    if (size > 0) FCursor.GetBlob(number, scratch.data(), 0, contents.data(), size, count);
    contents.resize(static_cast<size_t>(std::clamp(count, 0, size)));
  } catch (...) {
    // The resize and the read can both throw after the value was opened, so it is released here
    // before the error goes on.
    FCursor.FreeBlob(number, scratch.data(), false, true);
    throw;
  }
  FCursor.FreeBlob(number, scratch.data(), false, true);
  return false;
}

uint32_t TCursorRecordSource::GetLocaleID() const { return static_cast<uint32_t>(FCursor.GetLocaleID()); }

}  // namespace nuxtor
