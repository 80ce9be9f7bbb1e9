#include "engine/storage/data_file_check.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_section_lock.h"
#include "engine/storage/header_repair_log.h"
#include "engine/storage/number_helpers.h"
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

std::string Cut(const std::string& name) { return name.substr(0, kFieldNameCapacity); }

// A field name as the engine's case-blind comparison sees it: up to a
// terminator, in capitals.
std::string NameKey(std::string_view name) {
  std::string key(name.substr(0, name.find('\0')));
  OSUpperString(0, key);
  return key;
}

bool SameTrimmedName(const std::string& other, const std::string& name) {
  return OSCompareStrings(0, TrimString(other, ' '), name, 0, true) == 0;
}

// The endings of the lines about one field.
struct TFieldLineEndings {
  explicit TFieldLineEndings(bool repairing)
      : Fixed(repairing ? " in table header, error fixed" : " in table header"),
        NotFixable(repairing ? " in table header, error cannot be fixed" : " in table header"),
        LengthFixed(repairing ? "), error fixed" : ")"),
        LengthNotFixable(repairing ? "), error cannot be fixed" : ")") {}
  std::string Fixed;
  std::string NotFixable;
  std::string LengthFixed;
  std::string LengthNotFixable;
};

// The name findings of the field at `position` (1-based) among `fields`.
void RepairFieldName(std::vector<TFieldDefinition>& fields, size_t position, THeaderFindings& findings,
                     const TFieldLineEndings& endings) {
  TFieldDefinition& field = fields[position - 1];
  const bool repairing = findings.Repairing();
  if (field.FieldName.empty()) {
    const std::string number = IntToString(int32_t{field.FieldNum});
    findings.Report("Invalid field name (blank) for field # " + number + endings.Fixed);
    if (repairing) field.FieldName = "Repaired_Fld" + number;
    return;
  }
  std::string upper = field.FieldName;
  OSUpperString(0, upper);
  if (!IsAlpha(upper[0])) {
    findings.Report("Invalid field name (first character) for field " + field.FieldName + endings.Fixed);
    if (repairing) field.FieldName = Cut("_" + field.FieldName);
  }
  if (field.FieldName.size() > kFieldNameCapacity) {
    findings.Report("Invalid field name (too long) for field " + field.FieldName + endings.Fixed);
    if (repairing) field.FieldName = Cut(field.FieldName);
  }
  for (size_t other = 1; other <= fields.size(); ++other) {
    if (other == position || !SameTrimmedName(fields[other - 1].FieldName, field.FieldName)) continue;
    findings.Report("Invalid field name (duplicate) for field " + field.FieldName + endings.Fixed);
    if (!repairing) continue;
    // The number in front makes the name unique but starts it with a
    // digit, which no name may: the underscore of the first-character fix
    // goes before it, or the repaired table could not be opened.
    field.FieldName = Cut("_" + IntToString(int32_t{field.FieldNum}) + field.FieldName);
  }
}

// The type, length, constant and decimals findings of one field. True
// when its type and length were sound as found, so that they give the
// width its value must have.
bool RepairFieldType(TFieldDefinition& field, THeaderFindings& findings, const TFieldLineEndings& endings) {
  const bool repairing = findings.Repairing();
  bool width_known = field.DataType != 0;
  if (field.DataType == 0) {
    findings.Report("Invalid field data type (Unknown) for field " + field.FieldName + endings.NotFixable);
  }
  if (HasLength(field.DataType)) {
    const std::string line = "Invalid field length for field " + field.FieldName + " in table header (";
    const uint16_t limit = field.SubType == kWideStringSubType ? kMaxWideTextLength : kMaxTextLength;
    if (field.Length > limit) {
      width_known = false;
      findings.Report(line + IntToString(int32_t{field.Length}) + endings.LengthFixed);
      if (repairing) {
        field.Length = limit;
        UpdateFieldSize(field);
      }
    }
    if (field.Length == 0) {
      width_known = false;
      findings.Report(line + "0" + endings.LengthNotFixable);
    }
  } else if (field.Length != 0) {
    findings.Report("Invalid field length for field " + field.FieldName + endings.Fixed);
    if (repairing) field.Length = 0;
  }
  const struct {
    const char* what;
    std::string& value;
  } constants[] = {{"default", field.Default}, {"minimum", field.Minimum}, {"maximum", field.Maximum}};
  for (const auto& constant : constants) {
    if (VerifyBasicExpression(constant.value, field.DataType)) continue;
    findings.Report(std::string("Invalid ") + constant.what + " value for field " + field.FieldName + endings.Fixed);
    if (repairing) constant.value.clear();
  }
  if (field.Decimals != 0 && field.DataType != kFieldTypeBCD) {
    findings.Report("Invalid field decimals for field " + field.FieldName + endings.Fixed);
    if (repairing) {
      field.Decimals = 0;
      UpdateFieldDecimals(field);
    }
  }
  return width_known;
}

// Whether the stored layout reserves `stored` bytes for the field at
// `position` (1-based) rather than its type's width: the next field's
// offset, or the record length after the last field, follows the stored
// size and not the width. The records then hold the later fields where
// that size puts them, and giving the field its width would read them
// from the wrong bytes.
bool LayoutFollowsSize(const std::vector<TFieldDefinition>& fields, size_t position, int32_t stored,
                       int32_t width, int32_t record_length) {
  const int32_t offset = fields[position - 1].Offset;
  if (position < fields.size()) {
    const int32_t next = fields[position].Offset;
    return next == offset + stored + 1 && next != offset + width + 1;
  }
  return record_length == BlockOffset(offset + stored + 1, kRecordAlignment) &&
         record_length != BlockOffset(offset + width + 1, kRecordAlignment);
}

// The size finding of the field at `position`: its stored size is not the
// width its type gives. `stored` is the size as read (the field already
// holds the width). Fixed by keeping the width unless the layout follows
// the stored size, which no fix of the definitions can mend.
void RepairFieldSize(std::vector<TFieldDefinition>& fields, size_t position, uint16_t stored,
                     int32_t record_length, THeaderFindings& findings, const TFieldLineEndings& endings) {
  TFieldDefinition& field = fields[position - 1];
  if (stored == field.DataSize) return;
  const bool fixable = !LayoutFollowsSize(fields, position, stored, field.DataSize, record_length);
  findings.Report("Invalid field size for field " + field.FieldName + " in table header (" +
                  IntToString(int32_t{stored}) + (fixable ? endings.LengthFixed : endings.LengthNotFixable));
  // Unfixed, the stored size stays in force for the offsets after it.
  if (!fixable) field.DataSize = stored;
}

}  // namespace

// ---------------------------------------------------------------------------
// Check

void CheckDataFileHeader(TDataFile& file) {
  auto fail = [&file] { Raise(file, NUXTOR_HEADERCORRUPT); };
  const TDataHeader& header = file.GetHeader();
  if (header.LocaleID != 0 && !OSValidLocale(static_cast<uint32_t>(header.LocaleID))) {
    Raise(file, NUXTOR_CANNOTLOADLDDRV);
  }
  const int32_t field_count = file.GetFieldCount();
  // Every table open checks its names: counted once each, not compared in
  // pairs. A field's name may not equal another's with the blanks around
  // it trimmed, case ignored.
  std::unordered_map<std::string, int32_t> trimmed_names;
  for (int32_t i = 1; i <= field_count; ++i) {
    ++trimmed_names[NameKey(TrimString(file.GetFieldDefinitionByPos(i)->FieldName, ' '))];
  }
  int32_t offset = kRecordHeaderSize;
  for (int32_t i = 1; i <= field_count; ++i) {
    TFieldDefinition& field = *file.GetFieldDefinitionByPos(i);
    // Values are read and written at their type's width: a stored size
    // that differs is damage, not something to recompute and go on with
    // (the records may be laid out by it).
    if (field.DataSize != CalculateFieldDataSize(field)) fail();
    UpdateFieldDecimals(field);
    const std::string& name = field.FieldName;
    if (name.empty() || !IsAlpha(name[0]) || name.size() > kFieldNameCapacity) fail();
    const std::string key = NameKey(name);
    const auto same = trimmed_names.find(key);
    const int32_t itself = NameKey(TrimString(name, ' ')) == key ? 1 : 0;
    if (same != trimmed_names.end() && same->second > itself) fail();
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


// ---------------------------------------------------------------------------
// Repair

bool TDataFile::RepairHeader(const THeaderRepairLog& log, bool verify_only) {
  THeaderFindings findings(log, verify_only);
  const bool repairing = findings.Repairing();
  const TFieldLineEndings endings(repairing);
  int32_t offset = kRecordHeaderSize;
  for (size_t i = 1; i <= FFieldDefinitions.size(); ++i) {
    TFieldDefinition& field = FFieldDefinitions[i - 1];
    const uint16_t stored_size = field.DataSize;
    UpdateFieldSize(field);
    UpdateFieldDecimals(field);
    RepairFieldName(FFieldDefinitions, i, findings, endings);
    // A size is only judged against a width the type and length give.
    if (RepairFieldType(field, findings, endings)) {
      RepairFieldSize(FFieldDefinitions, i, stored_size, FHeader.RecordLength, findings, endings);
    }
    if (field.Offset != offset) {
      // An offset past 65,535 cannot be stored; the record length below
      // reports such a layout as unfixable too.
      const bool storable = offset <= UINT16_MAX;
      findings.Report("Invalid field offset for field " + field.FieldName +
                      (storable ? endings.Fixed : endings.NotFixable));
      if (repairing && storable) field.Offset = static_cast<uint16_t>(offset);
    }
    offset += field.DataSize + 1;
    if (field.FieldNum != i) {
      findings.Report("Invalid field number for field " + field.FieldName + endings.Fixed);
      if (repairing) field.FieldNum = static_cast<uint16_t>(i);
    }
  }

  const std::string fixed = findings.Fixed();
  const int32_t layout_length = BlockOffset(offset, kRecordAlignment);
  if (FHeader.RecordLength != layout_length) {
    // Definitions that need more than a record can hold leave nothing to
    // set the length to.
    const bool storable = layout_length <= kMaxRecordLength;
    findings.Report(std::string("Invalid physical record length in table header") +
                    (storable ? fixed : (repairing ? ", error cannot be fixed" : "")));
    if (repairing && storable) {
      FHeader.RecordLength = static_cast<uint16_t>(layout_length);
      FHeader.IsDirty = true;
      // Cached records have the old length.
      FreeBuffers();
      InitializeBuffers();
    }
  }
  // Never divide by a length of 0: the layout's own length stands in.
  const int64_t record_length = FHeader.RecordLength != 0 ? FHeader.RecordLength : layout_length;
  const int64_t header_size = GetHeaderSize();
  int64_t file_size = GetSize();
  if (file_size > header_size && (file_size - header_size) % record_length != 0) {
    findings.Report("Physical records not aligned on even record size boundaries" + fixed);
    if (repairing) {
      // No cached record may be written back over the cut.
      FreeBuffers();
      {
        TFileSectionLock section(*this);
        Seek(file_size - (file_size - header_size) % record_length, SeekFromBeginning);
        TEngineFile::Write(nullptr, 0);
      }
      if (Owner()->ForceBufferFlush()) Flush();
      file_size = GetSize();
    }
  }
  const int64_t records = (file_size - header_size) / record_length;
  if (FHeader.NextEndingRecord != records + 1) {
    findings.Report("Physical record count not correct" + fixed);
    if (repairing) {
      FHeader.NextEndingRecord = static_cast<int32_t>(records + 1);
      FHeader.IsDirty = true;
    }
  }
  if (FHeader.NextFreeRecord < 0 || FHeader.NextFreeRecord > records) {
    findings.Report("Invalid next free record pointer" + fixed);
    if (repairing) FHeader.NextFreeRecord = 0;
  }
  int32_t blob_fields = 0;
  for (const TFieldDefinition& field : FFieldDefinitions) {
    if (field.DataType == kFieldTypeBlob) ++blob_fields;
  }
  if (FHeader.BlobFieldCount != blob_fields) {
    findings.Report("Invalid BLOB field count in table header" + fixed);
    if (repairing) FHeader.BlobFieldCount = static_cast<uint16_t>(blob_fields);
  }
  if (repairing) {
    FHeader.VersionNum = kDataFileVersion;
    // The table repair rebuilds the free chain from the records' status.
    FHeader.NextFreeRecord = 0;
    FHeader.IsDirty = true;
    FFieldsAreDirty = true;
  }
  return findings.Clean();
}

int32_t TDataFile::RecordsOnDisk() {
  const int64_t length = FHeader.RecordLength;
  const int64_t body = GetSize() - GetHeaderSize();
  if (length <= 0 || body <= 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(body / length, INT32_MAX));
}

}  // namespace nuxtor
