// TDataCursor: record buffers, field access and field definitions.
//
// Every byte a field operation touches is first checked against the record
// (CheckFieldInBuffer): definitions come from disk, and one that places a
// field outside its record is damage (8961), never a read or write outside
// the buffer.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

// Narrow text of this subtype keeps its trailing blanks; PutNarrowString skips the trim for it.
constexpr uint8_t kFixedStringSubType = 31;
constexpr uint8_t kWideSubType = 32;

// The pseudo fields live in the record header, every other field behind it.
bool IsPseudoField(const TFieldDefinition& field) {
  // The number alone does not decide: a definition with a pseudo number but an offset behind the
  // header gets the ordinary checks and the ordinary layout with a flag byte.
  return (field.FieldNum == kRecordIDFieldNum || field.FieldNum == kRecordHashFieldNum) &&
         field.Offset < kRecordHeaderSize;
}

// Bytes of a field's value in a value buffer.
size_t ValueSize(const TFieldDefinition& field) { return field.DataType == kFieldTypeBlob ? 4u : field.DataSize; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // The lengths must agree as well, so two names of different length never match, whatever the
  // comparison makes of them.
  return OSCompareStrings(0, a, b, 0, true) == 0 && a.size() == b.size();
}

// Stores a narrow string value: cut to DataSize - 1 bytes at its first zero
// byte, blanks trimmed and case converted as the field asks. The data bytes
// are zero already. Returns whether anything was stored.
bool PutNarrowString(const TFieldDefinition& field, uint32_t locale, uint8_t* data, const uint8_t* value) {
  // The last byte of the field is left for a closing zero: a DataSize of 21 stores at most 20
  // characters. It also bounds strnlen, so a value that fills the field needs no zero of its own.
  const size_t capacity = field.DataSize > 0 ? field.DataSize - 1u : 0u;
  const char* text = reinterpret_cast<const char*>(value);
  size_t length = strnlen(text, capacity);
  // Without a case to convert the text goes in place, no copy between.
  if (field.CharCase != fcLowerCase && field.CharCase != fcUpperCase) {
    // A text of blanks only shrinks to length 0 here, and the caller then marks the field null.
    if (field.SubType != kFixedStringSubType) {
      while (length > 0 && text[length - 1] == ' ') --length;
    }
    std::memmove(data, text, length);
    return length > 0;
  }
  // Case conversion works on a std::string, hence the copy on this path.
  std::string stored(text, length);
  if (field.SubType != kFixedStringSubType) {
    // For "ab" followed by two blanks the last other character is at 1, so the size becomes 2;
    // with nothing but blanks the search finds no position and the text becomes empty.
    const size_t end = stored.find_last_not_of(' ');
    stored.resize(end == std::string::npos ? 0 : end + 1);
  }
  if (field.CharCase == fcLowerCase) OSLowerString(locale, stored);
  if (field.CharCase == fcUpperCase) OSUpperString(locale, stored);
  // The length is limited again because it is taken after the conversion; a converted text longer
  // than the field must not run into the next one.
  std::memcpy(data, stored.data(), std::min(stored.size(), capacity));
  return !stored.empty();
}

// Stores a WIDECHAR value: UTF-16LE code units up to the first zero unit,
// at most Length of them, so that text past its first character is kept.
// Blanks and case follow the narrow rules on the units that are
// single-byte characters.
bool PutWideString(const TFieldDefinition& field, uint32_t locale, uint8_t* data, const uint8_t* value) {
  // One byte is set aside before halving, so a DataSize of 22 gives 21 / 2 = 10 units, or 20
  // bytes, and the bytes behind them stay zero.
  const size_t capacity = field.DataSize > 0 ? (field.DataSize - 1u) / 2u : 0u;
  std::vector<uint16_t> units;
  for (size_t i = 0; i < capacity; ++i) {
    // Joined byte by byte, low byte first, so neither the host's byte order nor the alignment of
    // the value matters.
    const uint16_t unit = static_cast<uint16_t>(value[2 * i] | value[2 * i + 1] << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  while (!units.empty() && units.back() == ' ') units.pop_back();
  if (field.CharCase != fcNoChange) {
    for (uint16_t& unit : units) {
      // Units above 0xFF have no single-byte form to hand to the case functions and are stored
      // unchanged.
      if (unit > 0xFF) continue;
      std::string one(1, static_cast<char>(unit));
      if (field.CharCase == fcLowerCase) OSLowerString(locale, one);
      if (field.CharCase == fcUpperCase) OSUpperString(locale, one);
      // Going through uint8_t keeps the high byte zero. Where char is signed, a character such as
      // 0xE9 would otherwise widen to 0xFFE9.
      unit = static_cast<uint8_t>(one[0]);
    }
  }
  for (size_t i = 0; i < units.size(); ++i) {
    data[2 * i] = static_cast<uint8_t>(units[i]);
    data[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
  }
  return !units.empty();
}

}  // namespace

// ---- Record header ---------------------------------------------------------------

uint8_t TDataCursor::GetRecordStatus(const uint8_t* RecordBuffer) { return RecordBuffer[kRecordStatusOffset]; }

void TDataCursor::PutRecordStatus(uint8_t* RecordBuffer, uint8_t Value) { RecordBuffer[kRecordStatusOffset] = Value; }

// The record number sits in the header slot at kRecordNextFreeOffset, so PutRecordNo replaces
// whatever that slot held before.
int32_t TDataCursor::GetRecordNo(const uint8_t* RecordBuffer) {
  return ReadI32({RecordBuffer, kRecordHeaderSize}, kRecordNextFreeOffset);
}

void TDataCursor::PutRecordNo(uint8_t* RecordBuffer, int32_t Value) {
  WriteI32({RecordBuffer, kRecordHeaderSize}, kRecordNextFreeOffset, Value);
}

int32_t TDataCursor::GetRecordID(const uint8_t* RecordBuffer) {
  return ReadI32({RecordBuffer, kRecordHeaderSize}, kRecordIDOffset);
}

void TDataCursor::PutRecordID(uint8_t* RecordBuffer, int32_t Value) {
  WriteI32({RecordBuffer, kRecordHeaderSize}, kRecordIDOffset, Value);
}

TMD5Digest TDataCursor::GetRecordHash(const uint8_t* RecordBuffer) {
  TMD5Digest digest{};
  std::memcpy(digest.data(), RecordBuffer + kRecordHashOffset, digest.size());
  return digest;
}

// Storing the digest does not change what it stands for, because CalcRecordHash starts behind the
// header.
void TDataCursor::PutRecordHash(uint8_t* RecordBuffer, const TMD5Digest& Value) {
  std::memcpy(RecordBuffer + kRecordHashOffset, Value.data(), Value.size());
}

// UsePhysicalFields chooses whether FieldNum is looked up in the table's own definitions or in the
// cursor's; PutBlobSignature must be called with the same choice to reach the same bytes.
int32_t TDataCursor::GetBlobSignature(int32_t FieldNum, const uint8_t* RecordBuffer, bool UsePhysicalFields) {
  const TFieldDefinition& field =
      UsePhysicalFields ? GetPhysicalFieldDefinition(FieldNum) : GetFieldDefinition(FieldNum);
  CheckFieldInBuffer(field);
  if (field.DataType != kFieldTypeBlob) RaiseError(NUXTOR_NOTABLOB, field.FieldName);
  // The span begins at the flag byte, so offset 5 steps over that byte and the 4-byte value behind
  // it. The signature fills bytes 5 to 8, which takes a DataSize of at least 8.
  return ReadI32({RecordBuffer + field.Offset, size_t{field.DataSize} + 1u}, 5);
}

void TDataCursor::PutBlobSignature(int32_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields,
                                   int32_t BlobSignature) {
  const TFieldDefinition& field =
      UsePhysicalFields ? GetPhysicalFieldDefinition(FieldNum) : GetFieldDefinition(FieldNum);
  CheckFieldInBuffer(field);
  if (field.DataType != kFieldTypeBlob) RaiseError(NUXTOR_NOTABLOB, field.FieldName);
  // Only the signature changes: the flag and the 4-byte value keep their bytes, and calculated
  // fields are not worked out again.
  WriteI32({RecordBuffer + field.Offset, size_t{field.DataSize} + 1u}, 5, BlobSignature);
}

// The pointer leads into the cursor's own current record; the caller must not free it.
uint8_t* TDataCursor::GetCurrentRecordBuffer() { return FCurrentRecord->Data(); }

void TDataCursor::ClearRecord(uint8_t* RecordBuffer) const {
  // Covers FRecordSize, which includes the calculated fields behind the physical record, so the
  // buffer must be that long. With its flag at 0, every ordinary field then reads as blank.
  std::memset(RecordBuffer, 0, static_cast<size_t>(FRecordSize));
}

// ---- Field access ----------------------------------------------------------------

void TDataCursor::CheckFieldInBuffer(const TFieldDefinition& field) const {
  // Pseudo fields lie inside the header, where the offset check for ordinary fields would reject
  // them.
  if (IsPseudoField(field)) return;
  if (!field.ExpressionField) {
    FDataTable->DataFile().CheckFieldInRecord(field);
    if (field.Offset < kRecordHeaderSize) RaiseError(NUXTOR_HEADERCORRUPT);
    return;
  }
  // Calculated fields live between the physical record and FRecordSize, and the extra 1 is the
  // flag byte. With sizes 100 and 120, a field of 10 bytes at offset 105 ends at 116 and passes;
  // at 110 it ends at 121 and raises.
  if (field.Offset < GetPhysicalRecordSize() || int32_t{field.Offset} + field.DataSize + 1 > FRecordSize) {
    RaiseError(NUXTOR_HEADERCORRUPT);
  }
}

void TDataCursor::InternalGetField(const TFieldDefinition& Field, const uint8_t* RecordBuffer, bool& IsBlank,
                                   uint8_t* FieldBuffer) {
  if (IsPseudoField(Field)) {
    IsBlank = false;
    // There is no flag byte in the header, so the value starts at Offset itself and is never
    // blank.
    if (FieldBuffer != nullptr) std::memcpy(FieldBuffer, RecordBuffer + Field.Offset, Field.DataSize);
    return;
  }
  CheckFieldInBuffer(Field);
  // Just the flag value 1 means a stored value; any other byte reads as blank.
  IsBlank = RecordBuffer[Field.Offset] != 1;
  // The bytes are copied even for a blank field, and a null FieldBuffer asks only whether the
  // field is blank. The caller's buffer must hold DataSize bytes, or 4 for a BLOB.
  if (FieldBuffer != nullptr) std::memcpy(FieldBuffer, RecordBuffer + Field.Offset + 1, ValueSize(Field));
}

// Writes one value with its flag byte, normalizing text and Booleans on the way, and then brings
// the calculated fields up to date. A null FieldBuffer stores null.
void TDataCursor::InternalPutField(const TFieldDefinition& Field, uint8_t* RecordBuffer, const uint8_t* FieldBuffer,
                                   bool WriteToExpressions, bool BlobEmpty) {
  // Writes to calculated fields are dropped without an error unless the caller asks for them, and
  // writes to pseudo fields are dropped in either case; PutRecordID and PutRecordHash set those.
  if (Field.ExpressionField && !WriteToExpressions) return;
  if (IsPseudoField(Field)) return;
  CheckFieldInBuffer(Field);
  uint8_t& flag = RecordBuffer[Field.Offset];
  uint8_t* data = RecordBuffer + Field.Offset + 1;
  const uint32_t locale = static_cast<uint32_t>(FLocaleID);
  if (FieldBuffer == nullptr) {
    // A BLOB set to null keeps its 4-byte value and signature; only its flag is cleared.
    if (Field.DataType != kFieldTypeBlob) std::memset(data, 0, Field.DataSize);
    flag = 0;
  } else if (Field.DataType == kFieldTypeString) {
    // The whole field is zeroed before the text goes in. Both string functions count on that, and
    // bytes left from a longer old text would give equal texts different record hashes.
    std::memset(data, 0, Field.DataSize);
    const bool stored = Field.SubType == kWideSubType ? PutWideString(Field, locale, data, FieldBuffer)
                                                      : PutNarrowString(Field, locale, data, FieldBuffer);
    // An empty text is stored as null, and so is one that trimming has emptied.
    flag = stored ? 1 : 0;
  } else if (Field.DataType == kFieldTypeBlob) {
    std::memcpy(data, FieldBuffer, 4);
    // The flag changes only with a negative value, where BlobEmpty decides it; any other value
    // leaves the flag as it was. The signature is not touched either way.
    if (ReadI32({data, 4}, 0) < 0) flag = BlobEmpty ? 0 : 1;
  } else {
    std::memcpy(data, FieldBuffer, Field.DataSize);
    if (Field.DataType == kFieldTypeBoolean && Field.DataSize >= 2) {
      const std::span<uint8_t> value(data, 2);
      // Any nonzero Boolean becomes 1, so 0xFFFF and 1 end up as the same bytes in comparisons and
      // in the hash.
      if (ReadU16(value, 0) > 1) WriteU16(value, 0, 1);
    }
    flag = 1;
  }
  // A write to a calculated field does not start the calculation again; a write to any other field
  // does, after its new value is in place.
  if (!Field.ExpressionField) CalculateExpressionFields(RecordBuffer);
}

void TDataCursor::GetField(int32_t FieldNum, const uint8_t* RecordBuffer, bool& IsBlank, uint8_t* FieldBuffer) {
  InternalGetField(GetFieldDefinition(FieldNum), RecordBuffer, IsBlank, FieldBuffer);
}

void TDataCursor::GetFieldByName(std::string_view FieldName, const uint8_t* RecordBuffer, bool& IsBlank,
                                 uint8_t* FieldBuffer) {
  InternalGetField(GetFieldDefinitionByName(FieldName), RecordBuffer, IsBlank, FieldBuffer);
}

void TDataCursor::PutField(int32_t FieldNum, uint8_t* RecordBuffer, const uint8_t* FieldBuffer,
                           bool WriteToExpressions, bool BlobEmpty) {
  InternalPutField(GetFieldDefinition(FieldNum), RecordBuffer, FieldBuffer, WriteToExpressions, BlobEmpty);
}

void TDataCursor::PutFieldByName(std::string_view FieldName, uint8_t* RecordBuffer, const uint8_t* FieldBuffer,
                                 bool WriteToExpressions, bool BlobEmpty) {
  InternalPutField(GetFieldDefinitionByName(FieldName), RecordBuffer, FieldBuffer, WriteToExpressions, BlobEmpty);
}

void TDataCursor::GetPhysicalField(int32_t FieldNum, const uint8_t* RecordBuffer, bool& IsBlank,
                                   uint8_t* FieldBuffer) {
  InternalGetField(GetPhysicalFieldDefinition(FieldNum), RecordBuffer, IsBlank, FieldBuffer);
}

void TDataCursor::PutPhysicalField(int32_t FieldNum, uint8_t* RecordBuffer, const uint8_t* FieldBuffer,
                                   bool BlobEmpty) {
  const TFieldDefinition& field = GetPhysicalFieldDefinition(FieldNum);
  // Calculated fields cannot be written by this route, as it offers no way to ask for it.
  if (field.ExpressionField) return;
  InternalPutField(field, RecordBuffer, FieldBuffer, false, BlobEmpty);
}

void TDataCursor::CalculateExpressionFields(uint8_t* RecordBuffer) {
  // Returning while a calculation runs is what lets one store its result or read fields through
  // this cursor without endless recursion.
  if (!FHasExpressionFields || FCalculatingFields) return;
  // A calculation that reads another calculated field must see it as it is,
  // not start this walk again from inside it.
  FCalculatingFields = true;
  // The guard must also fall when a calculation throws; left set, it would make every later call
  // return at once and the calculated fields would go stale.
  try {
    // Fields are calculated in definition order, so an expression that reads a calculated field
    // further down still sees that field's previous value.
    for (const auto& field : FFieldDefinitions) {
      if (!field->ExpressionField || field->ExpressionTokens == nullptr) continue;
      DataEngine()->ExpressionServices().CalculateField(field->ExpressionTokens, *this, RecordBuffer, *field);
    }
  } catch (...) {
    FCalculatingFields = false;
    throw;
  }
  FCalculatingFields = false;
}

// ---- Record hash ----------------------------------------------------------------

// Whether the hash digests the record's bytes as they are (no field to
// leave out). Inlined: every record write asks.
__attribute__((always_inline)) inline bool TDataCursor::HashesRecordAsIs() {
  // The definitions decide, not the header's count of BLOB fields: a
  // verify reads a damaged count too.
  if (FDataTable->GetBlobFieldCount() == 0 && !FResultSet && !FDataTable->DataFile().DefinesBlobFields()) return true;
  // A result without BLOB, hidden or calculated fields, whose fields fill
  // the record, hashes the record itself: the copy would equal it.
  if (FResultSet && FHashRecordAsIs < 0) FHashRecordAsIs = HashCopyEqualsRecord() ? 1 : 0;
  // FHashRecordAsIs remembers the answer for a result set: below 0 not yet asked, 0 no, 1 yes.
  // Outside a result set, coming this far means the copy is needed.
  return FResultSet && FHashRecordAsIs > 0;
}

// Digests the bytes from the end of the header to the physical record size. The header and the
// calculated fields behind the physical record therefore never affect the hash.
void TDataCursor::CalcRecordHash(const uint8_t* RecordBuffer, TMD5Digest& Digest) {
  const int32_t physical_size = GetPhysicalRecordSize();
  if (HashesRecordAsIs()) {
    Digest = MD5Buffer(RecordBuffer + kRecordHeaderSize, static_cast<size_t>(physical_size - kRecordHeaderSize));
    return;
  }
  // BLOB block numbers and hidden fields must not make two equal records
  // look different: hash a copy without them.
  uint8_t* copy = FHashRecord->Data();
  // Fields left out and gaps between fields are digested as zeros. FHashRecord is one scratch
  // buffer for the whole cursor and is overwritten by each call.
  std::memset(copy, 0, static_cast<size_t>(FHashRecord->Size()));
  TDataFile& file = FDataTable->DataFile();
  for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
    const TFieldDefinition& field = *file.GetFieldDefinitionByPos(position);
    if (field.DataType == kFieldTypeBlob || field.Hidden || field.ExpressionField) continue;
    // The offset and size come from the definition, so they are checked before they steer a copy.
    CheckFieldInBuffer(field);
    // The flag byte goes along with the value, so a null and a stored zero give different hashes.
    std::memcpy(copy + field.Offset, RecordBuffer + field.Offset, size_t{field.DataSize} + 1u);
  }
  // The range must stay the same as in the direct case above, or HashCopyEqualsRecord would no
  // longer prove both ways equal.
  Digest = MD5Buffer(copy + kRecordHeaderSize, static_cast<size_t>(physical_size - kRecordHeaderSize));
}

// Hashes a batch of records in one call and stores each digest in its record's header. A false
// return means no record was touched and the caller still has to see to the hashes.
bool TDataCursor::PutAppendHashes(uint8_t* const* Records, size_t Count) {
  if (FHasAutoIncFields || GetIsRemote() || !HashesRecordAsIs()) return false;
  const size_t length = static_cast<size_t>(GetPhysicalRecordSize() - kRecordHeaderSize);
  // Both vectors are members, so their memory is kept from one batch to the next.
  FHashedFields.resize(Count);
  FHashedDigests.resize(Count);
  // Each pointer starts behind the header and all share one length, the same bytes CalcRecordHash
  // digests when it takes a record as it is.
  for (size_t i = 0; i < Count; ++i) FHashedFields[i] = Records[i] + kRecordHeaderSize;
  MD5Buffers(FHashedFields.data(), Count, length, FHashedDigests.data());
  for (size_t i = 0; i < Count; ++i) PutRecordHash(Records[i], FHashedDigests[i]);
  return true;
}

// Tells whether the copy made in CalcRecordHash would match the record byte for byte: no field may
// be left out, and the fields must join without a gap from the header to the end. A gap is zero in
// the copy but may hold anything in the record.
bool TDataCursor::HashCopyEqualsRecord() {
  TDataFile& file = FDataTable->DataFile();
  if (FDataTable->GetBlobFieldCount() != 0 || file.DefinesBlobFields()) return false;
  std::vector<std::pair<int32_t, int32_t>> spans;  // offset, end
  for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
    const TFieldDefinition& field = *file.GetFieldDefinitionByPos(position);
    if (field.DataType == kFieldTypeBlob || field.Hidden || field.ExpressionField) return false;
    CheckFieldInBuffer(field);
    spans.emplace_back(field.Offset, field.Offset + int32_t{field.DataSize} + 1);
  }
  // Definition order need not follow the offsets, so the spans are sorted before they are joined
  // up.
  std::sort(spans.begin(), spans.end());
  int32_t covered = kRecordHeaderSize;
  for (const auto& [offset, end] : spans) {
    // Catches gaps and overlaps alike. If the header took 20 bytes, spans 20 to 25 and 25 to 34
    // would cover a record of 34; a second span starting at 26 or 24 would fail.
    if (offset != covered) return false;
    covered = end;
  }
  return covered == GetPhysicalRecordSize();
}

// ---- Field definitions ---------------------------------------------------------

namespace {

std::string FieldNumberText(int32_t number) { return std::to_string(number); }

}  // namespace

// Accepts a pseudo field by its field number or by its position, -1 for the record ID and -2 for
// the record hash. A null result sends the caller on to the ordinary lookup.
TFieldDefinition* TDataCursor::PseudoField(int32_t field_num) {
  if (field_num == kRecordIDFieldNum || field_num == -1) return FDataTable->DataFile().GetFieldDefinitionByPos(-1);
  if (field_num == kRecordHashFieldNum || field_num == -2) return FDataTable->DataFile().GetFieldDefinitionByPos(-2);
  return nullptr;
}

TFieldDefinition& TDataCursor::GetFieldDefinition(int32_t FieldNum) {
  if (TFieldDefinition* pseudo = PseudoField(FieldNum)) return *pseudo;
  // While the structure is being altered on a local cursor, FieldNum means the field's own number;
  // otherwise it is a position. The two differ once, say, number 3 stands at position 2.
  if (FAlteringStructure && !GetIsRemote()) return GetFieldDefinitionByNumber(FieldNum);
  return GetFieldDefinitionByPos(FieldNum);
}

TFieldDefinition& TDataCursor::GetPhysicalFieldDefinition(int32_t FieldNum) {
  if (TFieldDefinition* pseudo = PseudoField(FieldNum)) return *pseudo;
  if (FAlteringStructure && !GetIsRemote()) return GetPhysicalFieldDefinitionByNumber(FieldNum);
  return GetPhysicalFieldDefinitionByPos(FieldNum);
}

TFieldDefinition& TDataCursor::GetFieldDefinitionByPos(int32_t Position) {
  // Positions count from 1, so position 1 is element 0 of the vector.
  if (Position < 1 || Position > FFieldCount) {
    DataEngine()->RaiseError(NUXTOR_OUTOFRANGE, "", "", GetProperDataDirectoryName(), FTableName,
                             FieldNumberText(Position), "", "", "", "", 0, 0);
  }
  return *FFieldDefinitions[static_cast<size_t>(Position - 1)];
}

TFieldDefinition& TDataCursor::GetFieldDefinitionByNumber(int32_t FieldNum) {
  for (const auto& field : FFieldDefinitions) {
    if (field->FieldNum == FieldNum) return *field;
  }
  // RaiseError does not return, which is why no return statement follows it.
  DataEngine()->RaiseError(NUXTOR_OUTOFRANGE, "", "", GetProperDataDirectoryName(), FTableName,
                           FieldNumberText(FieldNum), "", "", "", "", 0, 0);
}

TFieldDefinition& TDataCursor::GetFieldDefinitionByName(std::string_view FieldName) {
  for (const auto& field : FFieldDefinitions) {
    if (SameNameIgnoringCase(field->FieldName, FieldName)) return *field;
  }
  DataEngine()->RaiseError(NUXTOR_OUTOFRANGE, "", "", GetProperDataDirectoryName(), FTableName, FieldName, "", "",
                           "", "", 0, 0);
}

// The way to test a name without an exception: it matches names just as GetFieldDefinitionByName
// does, which raises on an unknown one.
bool TDataCursor::FieldExists(std::string_view FieldName) const {
  return std::any_of(FFieldDefinitions.begin(), FFieldDefinitions.end(),
                     [FieldName](const auto& field) { return SameNameIgnoringCase(field->FieldName, FieldName); });
}

TFieldDefinition& TDataCursor::GetPhysicalFieldDefinitionByPos(int32_t Position) {
  // The data file also answers positions -1 and -2, so anything below 1 is stopped here; pseudo
  // fields are reached through PseudoField.
  TFieldDefinition* field = Position >= 1 ? FDataTable->DataFile().GetFieldDefinitionByPos(Position) : nullptr;
  if (field == nullptr) {
    DataEngine()->RaiseError(NUXTOR_OUTOFRANGE, "", "", GetProperDataDirectoryName(), FTableName,
                             FieldNumberText(Position), "", "", "", "", 0, 0);
  }
  return *field;
}

TFieldDefinition& TDataCursor::GetPhysicalFieldDefinitionByNumber(int32_t FieldNum) {
  // Numbers taken from an index key may name the record ID or hash, so pseudo fields are resolved
  // here too, unlike in the lookup by position.
  if (TFieldDefinition* pseudo = PseudoField(FieldNum)) return *pseudo;
  TFieldDefinition* field = FieldNum >= 1 ? FDataTable->DataFile().GetFieldDefinitionByNumber(FieldNum) : nullptr;
  if (field == nullptr) {
    DataEngine()->RaiseError(NUXTOR_OUTOFRANGE, "", "", GetProperDataDirectoryName(), FTableName,
                             FieldNumberText(FieldNum), "", "", "", "", 0, 0);
  }
  return *field;
}

TFieldDefinition& TDataCursor::GetPhysicalFieldDefinitionByName(std::string_view FieldName) {
  TFieldDefinition* field = FDataTable->DataFile().GetFieldDefinitionByName(std::string(FieldName));
  if (field == nullptr) {
    DataEngine()->RaiseError(NUXTOR_OUTOFRANGE, "", "", GetProperDataDirectoryName(), FTableName, FieldName, "", "",
                             "", "", 0, 0);
  }
  return *field;
}

// Passes on the data file's answer for an unknown name instead of raising, unlike
// GetPhysicalFieldDefinitionByName.
int32_t TDataCursor::GetPhysicalFieldNumber(std::string_view FieldName) {
  return FDataTable->DataFile().GetFieldNumber(std::string(FieldName));
}

TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionForFieldName(std::string_view FieldName) {
  const TFieldDefinition& logical = GetFieldDefinitionByName(FieldName);
  // An origin of 0 means the field has no physical counterpart, and the caller gets null. An
  // unknown name has already raised above.
  if (logical.OriginFieldNum == 0) return nullptr;
  return FDataTable->DataFile().GetFieldDefinitionByNumber(logical.OriginFieldNum);
}

void TDataCursor::UpdateFieldDefinitionByPos(int32_t Position, const TFieldDefinition& Definition) {
  // Copies into the existing definition object, so references handed out earlier stay valid and
  // show the new content.
  GetFieldDefinitionByPos(Position) = Definition;
}

void TDataCursor::UpdatePhysicalFieldDefinitionByPos(int32_t Position, const TFieldDefinition& Definition) {
  // Called for its range check alone: a bad position raises here, before the data file is asked to
  // change anything.
  GetPhysicalFieldDefinitionByPos(Position);
  FDataTable->DataFile().UpdateFieldDefinitionByPos(Position, Definition);
}

const TIndexDefinition& TDataCursor::GetIndexDefinition(int32_t IndexPos) const {
  // Positions run from 0 to kIndexSlotCount - 1, and the check comes before the index file is
  // asked.
  if (IndexPos < 0 || IndexPos >= kIndexSlotCount) RaiseError(NUXTOR_INDEXCORRUPT);
  return FDataTable->IndexFile().GetIndexDefinition(IndexPos);
}

// Includes the header but not the calculated fields, which start at this offset in the buffer.
int32_t TDataCursor::GetPhysicalRecordSize() const { return FDataTable->DataFile().GetHeader().RecordLength; }
int32_t TDataCursor::GetPhysicalFieldCount() const { return FDataTable->GetFieldCount(); }
int32_t TDataCursor::GetBlobFieldCount() const { return FDataTable->GetBlobFieldCount(); }

}  // namespace nuxtor
