#include "engine/storage/data_file_check.h"

#include <cstdint>
#include <string>

#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/text_helpers.h"

namespace nuxtor {
namespace {

constexpr int32_t kRecordAlignment = 8;
constexpr size_t kFieldNameCapacity = 60;
constexpr uint16_t kMaxTextLength = 512;
constexpr uint16_t kMaxWideTextLength = 256;

[[noreturn]] void Raise(const TDataFile& file, uint16_t code) {
  DataEngine()->RaiseError(code, "", "", file.GetProperDataDirectoryName(), file.GetTableName(), "", "", "", "", "",
                           0, 0);
}

bool HasLength(uint8_t data_type) {
  return data_type == kFieldTypeString || data_type == kFieldTypeBytes || data_type == kFieldTypeVarBytes;
}

}  // namespace

void CheckDataFileHeader(TDataFile& file) {
  auto fail = [&file] { Raise(file, NUXTOR_HEADERCORRUPT); };
  const TDataHeader& header = file.GetHeader();
  if (header.LocaleID != 0 && !OSValidLocale(static_cast<uint32_t>(header.LocaleID))) {
    Raise(file, NUXTOR_CANNOTLOADLDDRV);
  }
  const int32_t field_count = file.GetFieldCount();
  int32_t offset = kRecordHeaderSize;
  for (int32_t i = 1; i <= field_count; ++i) {
    TFieldDefinition& field = *file.GetFieldDefinitionByPos(i);
    UpdateFieldSize(field);
    UpdateFieldDecimals(field);
    const std::string& name = field.FieldName;
    if (name.empty() || !IsAlpha(name[0]) || name.size() > kFieldNameCapacity) fail();
    for (int32_t j = 1; j <= field_count; ++j) {
      if (j == i) continue;
      const TFieldDefinition& other = *file.GetFieldDefinitionByPos(j);
      if (other.FieldNum == field.FieldNum || OSCompareStrings(0, TrimString(other.FieldName, ' '), name, 0, true) == 0) {
        fail();
      }
    }
    if (field.DataType == 0) fail();
    if (HasLength(field.DataType)) {
      const uint16_t limit = field.SubType == kWideStringSubType ? kMaxWideTextLength : kMaxTextLength;
      if (field.Length > limit) fail();
    } else if (field.Length != 0) {
      fail();
    }
    if (!VerifyBasicExpression(field.Default, field.DataType) || !VerifyBasicExpression(field.Minimum, field.DataType) ||
        !VerifyBasicExpression(field.Maximum, field.DataType)) {
      fail();
    }
    if (field.Decimals != 0 && field.DataType != kFieldTypeBCD) fail();
    if (field.Offset != offset) fail();
    offset += field.DataSize + 1;
    if (field.FieldNum != i) fail();
  }
  const int32_t record_length = header.RecordLength;
  if (record_length == 0 || record_length != BlockOffset(offset, kRecordAlignment)) fail();
  const int64_t header_size = file.GetHeaderSize();
  const int64_t file_size = file.GetSize();
  if (file_size > header_size && (file_size - header_size) % record_length != 0) fail();
  // Whole division: a file shorter than its header gives a negative count.
  const int64_t records = (file_size - header_size) / record_length;
  if (header.NextEndingRecord != records + 1) fail();
  if (header.NextFreeRecord < 0 || header.NextFreeRecord > records) fail();
}

}  // namespace nuxtor
