/*
 * Binds expression field tokens to a record source in two steps. Resolving looks a name up once
 * and stores the field's position in the token; reading then goes by that number alone, so it is
 * valid only for a source with the same field order.
 */
#include "engine/sql/expression_record.h"

#include <algorithm>
#include <cstring>

#include "engine/sql/exp_token.h"
#include "engine/sql/expression_values.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

using namespace expression_values;

int32_t FindRecordField(const TExpressionRecordSource& source, std::string_view name) {
  for (int32_t number = 1; number <= source.GetFieldCount(); ++number) {
    const TFieldDefinition& field = source.GetFieldDefinition(number);
    // An entry with FieldNum 0 never matches but still takes up a position: if entry 1 is such a
    // one, a match on entry 2 returns 2.
    if (field.FieldNum != 0 && OSCompareFileNames(field.FieldName, name) == 0) return number;
  }
  return 0;
}

bool ResolveRecordField(void* client, TExpToken* field) {
  // The void pointer must have been made from a TExpressionRecordSource pointer, not directly from
  // a derived class pointer, as the cast adjusts nothing.
  const auto& source = *static_cast<const TExpressionRecordSource*>(client);
  const int32_t number = FindRecordField(source, field->FieldName);
  if (number == 0) return false;
  const TFieldDefinition& definition = source.GetFieldDefinition(number);
  field->FieldNumber = static_cast<uint16_t>(number);
  field->SourceAlias.clear();
  field->DataType = definition.DataType;
  field->SubType = definition.SubType;
  field->SetDataSize(definition.DataSize);
  field->DataDecimals = definition.DataDecimals;
  return true;
}

bool ReadRecordField(void* client, const uint8_t* record, TExpToken* field) {
  const auto& source = *static_cast<const TExpressionRecordSource*>(client);
  const int32_t number = field->FieldNumber;
  if (number < 1 || number > source.GetFieldCount()) {
    field->IsNull = true;
    ZeroValue(*field);
    return true;
  }
  const TFieldDefinition& definition = source.GetFieldDefinition(number);
  if (definition.DataType == dtBlob) {
    std::vector<uint8_t> contents;
    field->IsNull = source.GetBlob(number, record, contents);
    // A BLOB's length varies by record, so the size is set on each read and excludes the extra
    // zero.
    field->SetDataSize(static_cast<int32_t>(contents.size()));
    // Room for a terminating zero, so the contents also read as text.
    Reserve(*field, static_cast<int32_t>(contents.size()) + 1);
    if (!contents.empty()) std::memcpy(field->Value(), contents.data(), contents.size());
    field->Value()[contents.size()] = 0;
    return true;
  }
  Reserve(*field, std::max<int32_t>(definition.DataSize, 1));
  field->IsNull = source.GetField(number, record, field->Value());
  // GetField fills in bytes even for a null field; wiping them keeps stale data out of the token.
  if (field->IsNull) std::memset(field->Value(), 0, definition.DataSize);
  return true;
}

}  // namespace nuxtor
