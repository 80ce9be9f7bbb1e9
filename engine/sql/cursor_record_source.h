// The fields of a cursor's records as evaluation reads them: the adapter
// that lets filters and calculated fields of a TDataCursor be evaluated.
#pragma once

#include "engine/sql/expression_record.h"

namespace nuxtor {

class TDataCursor;

class TCursorRecordSource final : public TExpressionRecordSource {
 public:
  // REQUIRES: `cursor` is open and outlives this object.
  explicit TCursorRecordSource(TDataCursor& cursor) : FCursor(cursor) {}
  TCursorRecordSource(const TCursorRecordSource&) = delete;
  TCursorRecordSource& operator=(const TCursorRecordSource&) = delete;

  int32_t GetFieldCount() const override;
  const TFieldDefinition& GetFieldDefinition(int32_t number) const override;
  bool GetField(int32_t number, const uint8_t* record, uint8_t* value) const override;
  // Reads the whole value through the cursor's BLOB buffers, leaving the
  // record untouched.
  bool GetBlob(int32_t number, const uint8_t* record, std::vector<uint8_t>& contents) const override;
  uint32_t GetLocaleID() const override;
  // The cursor behind the records (its table's full-text word rules).
  TDataCursor& Cursor() const { return FCursor; }

 private:
  TDataCursor& FCursor;
};

}  // namespace nuxtor
