#include "engine/storage/field_types.h"

#include "engine/storage/number_helpers.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/text_form_checks.h"

namespace nuxtor {
namespace {

bool IsKeyword(std::string_view text, std::string_view keyword) {
  return OSCompareStrings(0, text, keyword, 0, true) == 0;
}

}  // namespace

void UpdateFieldSize(TFieldDefinition& field) {
  switch (field.DataType) {
    case kFieldTypeString:
      field.DataSize = static_cast<uint16_t>(
          field.SubType == kWideStringSubType ? 2 * field.Length + 1 : field.Length + 1);
      break;
    case kFieldTypeDate:
    case kFieldTypeInteger:
    case kFieldTypeTime:
      field.DataSize = 4;
      break;
    case kFieldTypeBlob:
    case kFieldTypeFloat:
    case kFieldTypeTimeStamp:
    case kFieldTypeLargeInt:
      field.DataSize = 8;
      break;
    case kFieldTypeBoolean:
    case kFieldTypeSmallInt:
    case kFieldTypeWord:
      field.DataSize = 2;
      break;
    case kFieldTypeBCD:
      field.DataSize = 34;
      break;
    default:  // bytes, var-bytes and unknown types
      field.DataSize = field.Length;
      break;
  }
}

void UpdateFieldDecimals(TFieldDefinition& field) { field.DataDecimals = field.Decimals; }

int32_t GetIndexedSize(const TFieldDefinition& field) {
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
      return IsKeyword(text, "CURRENT_TIMESTAMP") || IsKeyword(text, "CURRENT_DATE") ||
             IsKeyword(text, "CURRENT_TIME") || IsADate(text) || IsADateTime(text) || IsATime(text);
    default:
      return true;
  }
}

}  // namespace nuxtor
