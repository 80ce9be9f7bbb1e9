// What evaluation reads of a record: the fields a table presents and each
// field's value and null state. Cursors (cursor_record_source.h), the SQL
// engine's source tables and tests implement it; the routines below turn
// it into the resolver and field callback of verification and evaluation,
// so no record layout is decoded in the expression engine itself.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/storage/field_definition.h"

namespace nuxtor {

struct TExpToken;

class TExpressionRecordSource {
 public:
  virtual ~TExpressionRecordSource() = default;

  // Number of fields; they are numbered 1 .. GetFieldCount().
  virtual int32_t GetFieldCount() const = 0;
  // REQUIRES: 1 <= number <= GetFieldCount().
  virtual const TFieldDefinition& GetFieldDefinition(int32_t number) const = 0;
  // Copies the DataSize value bytes of a field that is not a BLOB to
  // `value` (null or not) and answers true when the field is null.
  virtual bool GetField(int32_t number, const uint8_t* record, uint8_t* value) const = 0;
  // The whole contents of a BLOB field; true when it is null.
  virtual bool GetBlob(int32_t number, const uint8_t* record, std::vector<uint8_t>& contents) const = 0;
  // Locale under which the table's strings compare (0: bytes).
  virtual uint32_t GetLocaleID() const = 0;
};

// The number of the field called `name` (compared as the engine compares
// names: Windows-1252 letters without regard to case), 0 when none.
int32_t FindRecordField(const TExpressionRecordSource& source, std::string_view name);

// Resolver for verification (client: the TExpressionRecordSource): sets the
// field token's number, type, subtype, size and decimals and clears its
// table qualifier; false for an unknown name.
bool ResolveRecordField(void* client, TExpToken* field);

// Field callback for evaluation (client: the TExpressionRecordSource):
// loads the field token's value and null flag from `record`; a null value
// is zero-filled. A token whose number the source does not have is null.
bool ReadRecordField(void* client, const uint8_t* record, TExpToken* field);

}  // namespace nuxtor
