/*
 * Converts a field's description between its in-memory struct and a fixed 768-byte image. Both
 * directions share one set of byte offsets, so what packing writes, unpacking finds again. The
 * packing mode decides whether the expression flag, origin and position values cross; the image
 * does not record which mode was used, so the caller must name the same one for writing and
 * reading.
 */
#include "engine/storage/field_definition.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/storage/byte_order.h"

namespace nuxtor {
namespace {

// Offsets within the 768-byte definition.
constexpr size_t kFieldNumAt = 0;
// A text area is one length byte plus its capacity, so the name fills bytes 2 to 62 and the next
// area starts at 2 + 1 + 60 = 63. Changing a capacity would shift the later offsets and make
// images already stored unreadable.
constexpr size_t kFieldNameAt = 2;
constexpr size_t kDescriptionAt = 63;
constexpr size_t kDataTypeAt = 164;
constexpr size_t kSubTypeAt = 165;
constexpr size_t kLengthAt = 166;
constexpr size_t kDecimalsAt = 168;
constexpr size_t kDataSizeAt = 169;
constexpr size_t kDataDecimalsAt = 171;
constexpr size_t kOffsetAt = 172;
constexpr size_t kRequiredAt = 174;
constexpr size_t kCharCaseAt = 175;
constexpr size_t kMinimumAt = 176;
constexpr size_t kMaximumAt = 277;
constexpr size_t kDefaultAt = 378;
constexpr size_t kCompressionAt = 479;
constexpr size_t kExpressionFieldAt = 480;
// 481: four bytes of expression tokens, always written as zero.
constexpr size_t kHiddenAt = 485;
constexpr size_t kFieldOriginAt = 486;
constexpr size_t kOriginFieldNumAt = 587;
constexpr size_t kFieldPosAt = 589;
// This last area ends before 591 + 1 + 100 = 692; the remaining 76 bytes carry nothing and stay
// zero.
constexpr size_t kFieldDatabaseOriginAt = 591;

constexpr size_t kNameCapacity = 60;
constexpr size_t kTextCapacity = 100;

// Definitions written by other programs may carry a length byte beyond the
// capacity; the text is cut to the capacity rather than refused.
std::string ReadCutString(std::span<const uint8_t> area, size_t offset, size_t capacity) {
  // A name with length byte 75 is read as 60 characters; without the cut the read would run on
  // into the description's area.
  size_t length = std::min<size_t>(ReadU8(area, offset), capacity);
  std::string text(length, '\0');
  ReadBytes(area, offset + 1, text.data(), length);
  return text;
}

}  // namespace

void PackFieldDefinition(const TFieldDefinition& definition, uint8_t* area, TFieldPacking packing) {
  std::span<uint8_t> b(area, kFieldDefinitionSize);
  // Clearing comes first because later writes skip bytes: the gap at 481, the tail, and in Stored
  // packing the values that only Complete writes.
  std::memset(area, 0, kFieldDefinitionSize);
  WriteU16(b, kFieldNumAt, definition.FieldNum);
  WriteShortString(b, kFieldNameAt, kNameCapacity, definition.FieldName);
  WriteShortString(b, kDescriptionAt, kTextCapacity, definition.Description);
  WriteU8(b, kDataTypeAt, definition.DataType);
  WriteU8(b, kSubTypeAt, definition.SubType);
  WriteU16(b, kLengthAt, definition.Length);
  WriteU8(b, kDecimalsAt, definition.Decimals);
  WriteU16(b, kDataSizeAt, definition.DataSize);
  WriteU8(b, kDataDecimalsAt, definition.DataDecimals);
  WriteU16(b, kOffsetAt, definition.Offset);
  WriteU8(b, kRequiredAt, definition.Required ? 1 : 0);
  WriteU8(b, kCharCaseAt, definition.CharCase);
  WriteShortString(b, kMinimumAt, kTextCapacity, definition.Minimum);
  WriteShortString(b, kMaximumAt, kTextCapacity, definition.Maximum);
  WriteShortString(b, kDefaultAt, kTextCapacity, definition.Default);
  WriteU8(b, kCompressionAt, definition.Compression);
  // Hidden lies among the offsets of Complete-only values but belongs to both packings, so it
  // stays outside the condition below.
  WriteU8(b, kHiddenAt, definition.Hidden ? 1 : 0);
  if (packing == TFieldPacking::Complete) {
    WriteU8(b, kExpressionFieldAt, definition.ExpressionField ? 1 : 0);
    WriteShortString(b, kFieldOriginAt, kTextCapacity, definition.FieldOrigin);
    WriteU16(b, kOriginFieldNumAt, definition.OriginFieldNum);
    WriteU16(b, kFieldPosAt, definition.FieldPos);
    WriteShortString(b, kFieldDatabaseOriginAt, kTextCapacity, definition.FieldDatabaseOrigin);
  }
}

TFieldDefinition UnpackFieldDefinition(const uint8_t* area, TFieldPacking packing) {
  // The raw pointer carries no length, so the caller must supply 768 readable bytes.
  std::span<const uint8_t> b(area, kFieldDefinitionSize);
  TFieldDefinition d;
  d.FieldNum = ReadU16(b, kFieldNumAt);
  d.FieldName = ReadCutString(b, kFieldNameAt, kNameCapacity);
  d.Description = ReadCutString(b, kDescriptionAt, kTextCapacity);
  d.DataType = ReadU8(b, kDataTypeAt);
  d.SubType = ReadU8(b, kSubTypeAt);
  d.Length = ReadU16(b, kLengthAt);
  d.Decimals = ReadU8(b, kDecimalsAt);
  d.DataSize = ReadU16(b, kDataSizeAt);
  d.DataDecimals = ReadU8(b, kDataDecimalsAt);
  d.Offset = ReadU16(b, kOffsetAt);
  d.Required = ReadU8(b, kRequiredAt) != 0;
  d.CharCase = ReadU8(b, kCharCaseAt);
  d.Minimum = ReadCutString(b, kMinimumAt, kTextCapacity);
  d.Maximum = ReadCutString(b, kMaximumAt, kTextCapacity);
  d.Default = ReadCutString(b, kDefaultAt, kTextCapacity);
  d.Compression = ReadU8(b, kCompressionAt);
  d.Hidden = ReadU8(b, kHiddenAt) != 0;
  // In Stored packing these members keep their defaults whatever the bytes hold. ExpressionTokens
  // stays null in both packings.
  if (packing == TFieldPacking::Complete) {
    d.ExpressionField = ReadU8(b, kExpressionFieldAt) != 0;
    d.FieldOrigin = ReadCutString(b, kFieldOriginAt, kTextCapacity);
    d.OriginFieldNum = ReadU16(b, kOriginFieldNumAt);
    d.FieldPos = ReadU16(b, kFieldPosAt);
    d.FieldDatabaseOrigin = ReadCutString(b, kFieldDatabaseOriginAt, kTextCapacity);
  }
  return d;
}

}  // namespace nuxtor
