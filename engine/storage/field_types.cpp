/*
 * Turns a field's type, subtype and length into byte counts, and checks constant texts against a
 * type. UpdateFieldSize stores the computed count in the field and GetIndexedSize reads that
 * stored value, so a changed type or length must pass through UpdateFieldSize before key sizes are
 * asked for. VerifyBasicExpression works from the type alone.
 */
#include "engine/storage/field_types.h"

#include <algorithm>
#include <cstdint>

#include "engine/storage/number_helpers.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/text_form_checks.h"

namespace nuxtor {
namespace {

bool IsKeyword(std::string_view text, std::string_view keyword) {
  return OSCompareStrings(0, text, keyword, 0, true) == 0;
}

}  // namespace

int32_t CalculateFieldDataSize(const TFieldDefinition& field) {
  const int32_t length = field.Length;
  switch (field.DataType) {
    case kFieldTypeString:
      // One byte beyond the characters in both forms: Length 20 takes 21 bytes, or 41 as wide
      // text.
      return field.SubType == kWideStringSubType ? 2 * length + 1 : length + 1;
    case kFieldTypeDate:
    case kFieldTypeInteger:
    case kFieldTypeTime:
      return 4;
    case kFieldTypeBlob:
    case kFieldTypeFloat:
    case kFieldTypeTimeStamp:
    case kFieldTypeLargeInt:
      return 8;
    case kFieldTypeBoolean:
    case kFieldTypeSmallInt:
    case kFieldTypeWord:
      return 2;
    case kFieldTypeBCD:
      return 34;
    default:  // bytes, var-bytes and unknown types
      return length;
  }
}

void UpdateFieldSize(TFieldDefinition& field) {
  field.DataSize = static_cast<uint16_t>(std::min<int32_t>(CalculateFieldDataSize(field), UINT16_MAX));
}

void UpdateFieldDecimals(TFieldDefinition& field) { field.DataDecimals = field.Decimals; }

int32_t GetIndexedSize(const TFieldDefinition& field) {
  // A BCD value takes 34 bytes in the record but 8 in a key; other types rely on DataSize being up
  // to date.
  return field.DataType == kFieldTypeBCD ? 8 : field.DataSize;
}

bool VerifyBasicExpression(std::string_view text, uint8_t data_type) {
  if (text.empty()) return true;
  switch (data_type) {
    case kFieldTypeString:
    case kFieldTypeBytes:
    case kFieldTypeVarBytes:
      return true;
    case kFieldTypeDate:
      return IsKeyword(text, "CURRENT_DATE") || IsADate(text);
    case kFieldTypeBlob:
      // Reached with non-empty text only, so a blob accepts just the empty constant.
      return false;
    case kFieldTypeBoolean:
      return IsABoolean(text);
    case kFieldTypeSmallInt:
      return IsASmallInt(text);
    case kFieldTypeInteger:
      return IsAnInteger(text);
    case kFieldTypeFloat:
      return IsAFloat(text);
    case kFieldTypeBCD:
      return IsABCD(text);
    case kFieldTypeWord:
      return IsAWord(text);
    case kFieldTypeLargeInt:
      return IsALargeInt(text);
    case kFieldTypeTime:
      return IsKeyword(text, "CURRENT_TIME") || IsATime(text);
    case kFieldTypeTimeStamp:
      // A date or a time alone will do as well, as keyword or literal.
      return IsKeyword(text, "CURRENT_TIMESTAMP") || IsKeyword(text, "CURRENT_DATE") ||
             IsKeyword(text, "CURRENT_TIME") || IsADate(text) || IsADateTime(text) || IsATime(text);
    default:
      return true;
  }
}

}  // namespace nuxtor
