/*
 * Turns records into index keys and orders those keys. Assign checks an index definition against
 * its fields and works out sizes, comparison rules and source byte runs; GetKeyValues,
 * SameKeySource and CompareKeys then rely on that state, so Assign has to come first. GetKeyValues
 * lays out one slot per key field and has PrepareDataForIndex fill it with bytes whose unsigned
 * order matches the order of the values. Case folding happens while the key is built, whereas
 * descending order and locale or wide text order are applied only when keys are compared. A change
 * to the key layout therefore has to be made in Assign, GetKeyValues and CompareKeys together.
 */
#include "engine/cursor/index_key.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "engine/cursor/field_sizes.h"
#include "engine/storage/bcd.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_header.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/locale_collation.h"

namespace nuxtor {
namespace {

constexpr uint8_t kWideTextSubType = kWideStringSubType;
// Full-text key layout.
constexpr int32_t kFullTextWordAt = 3;
// The word fills bytes 3 to 63, so the record ID starts at 3 + 61 = 64 and its 4 bytes complete
// the 68-byte key.
constexpr int32_t kFullTextWordBytes = 61;
constexpr int32_t kFullTextRecordAt = 64;

// Fills from the last byte backwards, taking the low byte each time: 0x0102 in 2 bytes becomes 01
// 02. Bits of the value above the requested width are dropped.
void StoreBigEndian(uint64_t value, int32_t bytes, uint8_t* dest) {
  for (int32_t i = bytes - 1; i >= 0; --i) {
    dest[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

// Text of a key part: its bytes up to the first zero, at most `limit`.
std::string_view KeyText(const uint8_t* at, int32_t limit) {
  const char* text = reinterpret_cast<const char*>(at);
  // Text that fills the whole limit has no terminator, so the search must stop at the limit. The
  // result is a view into the caller's bytes and lives no longer than they do.
  const void* zero = std::memchr(text, 0, static_cast<size_t>(limit));
  return {text, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text)
                                : static_cast<size_t>(limit)};
}

// The upper case of a UTF-16 code unit in the Latin-1 range (the range
// Windows-1252 text reaches); other units are left as they are.
uint16_t UpperWideUnit(uint16_t unit) {
  // 0xF7 is the division sign; subtracting 0x20 would turn it into the multiplication sign 0xD7.
  if ((unit >= 'a' && unit <= 'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7)) return unit - 0x20;
  // The capital of 0xFF lies outside Latin-1, so the fixed distance of 0x20 does not reach it.
  if (unit == 0xFF) return 0x178;
  return unit;
}

// Wide text (UTF-16, little-endian) is copied by whole code units up to and
// including its zero unit, never cut at a zero byte inside a unit.
void PrepareWideText(const uint8_t* data, int32_t size, uint8_t* dest, bool case_insensitive) {
  int32_t at = 0;
  // The bound needs both bytes of a unit, so the last byte of an odd size is neither read nor
  // written.
  for (; at + 1 < size; at += 2) {
    uint16_t unit = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    // Nothing is written for the zero unit because the caller has already zero-filled dest. Stored
    // bytes after it stay out of the key, so equal texts with different leftovers get equal keys.
    if (unit == 0) return;
    if (case_insensitive) unit = UpperWideUnit(unit);
    dest[at] = static_cast<uint8_t>(unit);
    dest[at + 1] = static_cast<uint8_t>(unit >> 8);
  }
}

// Compares two wide texts by code units over `count` bytes; a unit cut by
// the count takes no part, so a prefix never contradicts the whole text.
int32_t CompareWideText(const uint8_t* a, const uint8_t* b, int32_t count) {
  // Units are put together before comparing because their low byte is stored first: 0x0141 (41 01)
  // must sort after 0x00FF (FF 00), though its first byte is smaller. With a count of 5, two units
  // are compared and the fifth byte is ignored.
  for (int32_t at = 0; at + 1 < count; at += 2) {
    const int32_t unit_a = a[at] | a[at + 1] << 8;
    const int32_t unit_b = b[at] | b[at + 1] << 8;
    if (unit_a != unit_b) return unit_a < unit_b ? -1 : 1;
  }
  return 0;
}

bool IsPseudoField(uint16_t key_field) { return key_field == kRecordIDKeyField || key_field == kRecordHashKeyField; }

// The size a field of a fixed-size type must have; 0 for types sized by
// their length.
int32_t FixedDataSize(uint8_t data_type) {
  switch (data_type) {
    case kFieldTypeString:
    case kFieldTypeBytes:
    case kFieldTypeVarBytes:
      return 0;
    default:
      return GetDefaultDataSize(data_type, 0);
  }
}

[[noreturn]] void RaiseDefinitionDamage() { NUXTORError(NUXTOR_HEADERCORRUPT); }

}  // namespace

// ---------------------------------------------------------------------------
// Byte order

void FlipIntegerBits(int32_t value, uint8_t* dest) {
  // Inverting the sign bit moves negative values below the others: -1 becomes 7F FF FF FF, 0
  // becomes 80 00 00 00 and 1 becomes 80 00 00 01.
  StoreBigEndian(static_cast<uint32_t>(value) ^ 0x80000000u, 4, dest);
}

void FlipSmallIntBits(int16_t value, uint8_t* dest) {
  StoreBigEndian(static_cast<uint16_t>(value) ^ 0x8000u, 2, dest);
}

void FlipWordBits(uint16_t value, uint8_t* dest) { StoreBigEndian(value, 2, dest); }

void FlipLargeIntBits(int64_t value, uint8_t* dest) {
  StoreBigEndian(static_cast<uint64_t>(value) ^ 0x8000000000000000ull, 8, dest);
}

void FlipCurrencyBits(int64_t value, uint8_t* dest) { FlipLargeIntBits(value, dest); }

void FlipFloatBits(double value, uint8_t* dest) {
  // Setting the sign bit puts these values above the negative ones. A NaN fails this test and
  // takes the other branch.
  if (value >= 0) {
    // Both zeros are one key: +0.0's bits with the sign bit set.
    const uint64_t bits = value == 0 ? 0 : std::bit_cast<uint64_t>(value);
    StoreBigEndian(bits | 0x8000000000000000ull, 8, dest);
  } else {
    // Among negative doubles a larger magnitude has larger bits, so complementing them reverses
    // the order: -2.0 starts with 3F FF and -1.0 with 40 0F, both below zero's 80 00.
    StoreBigEndian(~std::bit_cast<uint64_t>(value), 8, dest);
  }
}

// Unsigned arithmetic avoids signed overflow; the lowest int32_t, which has no positive
// counterpart, comes back unchanged.
int32_t FlipIntegerSign(int32_t value) { return static_cast<int32_t>(0u - static_cast<uint32_t>(value)); }

// Two comparisons are used because a - b could overflow for values far apart.
int32_t CompareNumbers(int32_t a, int32_t b) { return (a > b) - (a < b); }

// ---------------------------------------------------------------------------
// One field

void PrepareDataForIndex(const TFieldDefinition& field, const uint8_t* data, uint8_t* dest, int32_t locale_id,
                         bool case_insensitive) {
  const std::span<const uint8_t> value(data, field.DataSize);
  switch (field.DataType) {
    case kFieldTypeString: {
      if (field.SubType == kWideTextSubType) {
        PrepareWideText(data, field.DataSize, dest, case_insensitive);
        break;
      }
      // Only the text before the terminator is taken, so old bytes stored behind it cannot make
      // equal texts produce different keys.
      const std::string_view text = KeyText(data, field.DataSize);
      std::memcpy(dest, text.data(), text.size());
      if (case_insensitive) {
        // Folding here, rather than in CompareKeys, lets case-insensitive keys without a locale
        // still compare as plain bytes.
        std::string upper(text);
        UpperLocaleString(static_cast<uint32_t>(locale_id), upper);
        std::memcpy(dest, upper.data(), upper.size());
      }
      break;
    }
    case kFieldTypeDate:
    case kFieldTypeInteger:
    case kFieldTypeTime:
      FlipIntegerBits(ReadI32(value, 0, NUXTOR_FILECORRUPT), dest);
      break;
    case kFieldTypeBoolean:
    case kFieldTypeWord:
      FlipWordBits(ReadU16(value, 0, NUXTOR_FILECORRUPT), dest);
      break;
    case kFieldTypeSmallInt:
      FlipSmallIntBits(ReadI16(value, 0, NUXTOR_FILECORRUPT), dest);
      break;
    case kFieldTypeFloat:
    case kFieldTypeTimeStamp:
      FlipFloatBits(ReadDouble(value, 0, NUXTOR_FILECORRUPT), dest);
      break;
    // The decimal is converted to a 64-bit currency integer first, since its packed form does not
    // sort by value as raw bytes.
    case kFieldTypeBCD:
      FlipCurrencyBits(TBCDToCurr(ReadTBCD(value, 0, NUXTOR_FILECORRUPT), NUXTOR_FILECORRUPT), dest);
      break;
    case kFieldTypeLargeInt:
      FlipLargeIntBits(ReadI64(value, 0, NUXTOR_FILECORRUPT), dest);
      break;
    default:
      // Other types are copied over their full DataSize, zero bytes included, because a zero does
      // not end binary data.
      std::memcpy(dest, data, field.DataSize);
      break;
  }
}

// ---------------------------------------------------------------------------
// Key information

void TKeyInformation::AssignPhysicalOrder() { *this = TKeyInformation(); }

void TKeyInformation::Assign(int32_t index_pos, const TIndexDefinition& definition,
                             std::span<const TFieldDefinition* const> key_field_definitions, int32_t locale_id) {
  // Rejects the physical order position too; AssignPhysicalOrder is the way back to that state.
  if (index_pos < 0 || index_pos >= kIndexSlotCount) RaiseDefinitionDamage();
  // Everything is gathered in a local object and moved into this one only after the last check, so
  // a definition that is refused leaves the current key information untouched.
  TKeyInformation info;
  info.FIndexPos = index_pos;
  info.FLocaleID = locale_id;
  info.FKeyUnique = definition.KeyUnique;
  info.FKeyCaseInsensitive = definition.KeyCaseInsensitive;
  if (index_pos == kFullTextIndexPos) {
    // Full-text keys are words, not key fields; their layout is fixed.
    if (definition.KeySize != kFullTextKeySize) RaiseDefinitionDamage();
    // The key field count stays 0 and FComparesBytes stays false, which is what leads CompareKeys
    // to the full-text comparison.
    info.FKeySize = kFullTextKeySize;
    *this = std::move(info);
    return;
  }
  const int32_t count = definition.KeyFieldCount;
  // Checked before the loop because the count indexes the fixed arrays of kMaxKeyFields elements
  // as well as the span.
  if (count < 1 || count > kMaxKeyFields || static_cast<size_t>(count) != key_field_definitions.size()) {
    RaiseDefinitionDamage();
  }
  info.FKeyFieldCount = count;
  info.FKeyFieldDefinitions.reserve(static_cast<size_t>(count));
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    const auto at = static_cast<size_t>(i);
    const uint16_t number = definition.KeyFields[at];
    const TFieldDefinition* field = key_field_definitions[at];
    if (number == 0 || field == nullptr || field->DataType == kFieldTypeBlob) RaiseDefinitionDamage();
    const int32_t fixed = IsPseudoField(number) ? 0 : FixedDataSize(field->DataType);
    // PrepareDataForIndex reads numbers at the width of their type, so a stored size that differs
    // from it is refused here.
    if (fixed != 0 && field->DataSize != fixed) RaiseDefinitionDamage();
    const int32_t size = GetKeyFieldSize(number, field);
    if (IsPseudoField(number) && field->DataSize + 1 != size) RaiseDefinitionDamage();
    info.FKeyFields[at] = number;
    info.FKeyDescendingFields[at] = definition.KeyDescendingFields[at];
    info.FKeyFieldSizes[at] = size;
    const bool text = field->DataType == kFieldTypeString;
    info.FWideTextFields[at] = text && field->SubType == kWideTextSubType;
    // Without a locale, narrow text sorts by its bytes and needs no special comparison.
    info.FLocaleTextFields[at] = text && !info.FWideTextFields[at] && locale_id != 0;
    info.FKeyFieldDefinitions.push_back(*field);
    total += size;
  }
  info.FKeySize = GetKeySize(total, definition.KeyUnique);
  // The stored key size must match the sum computed from the fields, since GetKeyValues writes by
  // the field sizes while callers size their buffers by KeySize.
  if (info.FKeySize != definition.KeySize) RaiseDefinitionDamage();
  info.FComparesBytes = true;
  for (int32_t i = 0; i < count; ++i) {
    const auto at = static_cast<size_t>(i);
    // One such field is enough to rule out a single memcmp over the whole key.
    if (info.FKeyDescendingFields[at] || info.FLocaleTextFields[at] || info.FWideTextFields[at])
      info.FComparesBytes = false;
  }
  const auto add_run = [&](size_t offset, size_t length) {
    info.FSourceRuns[static_cast<size_t>(info.FSourceRunCount++)] = {static_cast<uint32_t>(offset),
                                                                      static_cast<uint32_t>(length)};
    // Key order need not follow record order, so the furthest end is kept as a maximum rather than
    // taken from the last run.
    info.FSourceEnd = std::max(info.FSourceEnd, offset + length);
  };
  for (int32_t i = 0; i < count; ++i) {
    const TFieldDefinition& field = info.FKeyFieldDefinitions[static_cast<size_t>(i)];
    // The extra byte is the null flag in front of the data: a 4-byte field at offset 20 gives a
    // run of 5 bytes, 20 to 24. Pseudo-fields have no flag.
    add_run(field.Offset, size_t{field.DataSize} + (IsPseudoField(info.FKeyFields[static_cast<size_t>(i)]) ? 0u : 1u));
  }
  if (!info.FKeyUnique) add_run(kRecordIDOffset, sizeof(int32_t));
  *this = std::move(info);
}

void TKeyInformation::Assign(int32_t index_pos, const TIndexDefinition& definition, TDataFile& data_file) {
  std::vector<const TFieldDefinition*> fields;
  if (index_pos != kFullTextIndexPos) {
    // The cap keeps the loop within kMaxKeyFields entries; a larger count is then refused by the
    // other overload.
    const int32_t count = std::min<int32_t>(definition.KeyFieldCount, kMaxKeyFields);
    for (int32_t i = 0; i < count; ++i) {
      const uint16_t number = definition.KeyFields[static_cast<size_t>(i)];
      const int32_t lookup = number == kRecordIDKeyField     ? -1
                             : number == kRecordHashKeyField ? -2
                                                             : int32_t{number};
      // Field number 0 becomes a null pointer without a lookup, and the other overload refuses it.
      fields.push_back(number == 0 ? nullptr : data_file.GetFieldDefinitionByNumber(lookup));
    }
  }
  Assign(index_pos, definition, fields, data_file.GetLocaleID());
}

void TKeyInformation::GetKeyValues(std::span<const uint8_t> record, std::span<uint8_t> key) const {
  if (FIndexPos < 0 || FIndexPos >= kFullTextIndexPos || key.size() < static_cast<size_t>(FKeySize)) {
    NUXTORError(NUXTOR_INDEXCORRUPT);
  }
  // Text shorter than its slot leaves bytes unwritten. They must be zero, or a reused buffer would
  // give the same record different keys.
  std::fill_n(key.begin(), FKeySize, uint8_t{0});
  size_t position = 0;
  for (int32_t i = 0; i < FKeyFieldCount; ++i) {
    const auto at = static_cast<size_t>(i);
    const TFieldDefinition& field = FKeyFieldDefinitions[at];
    const bool pseudo = IsPseudoField(FKeyFields[at]);
    // A pseudo-field is its header bytes, never null; a field is its
    // null flag (1 = has a value) and then its data.
    const size_t value_at = pseudo ? field.Offset : size_t{field.Offset} + 1;
    if (!FieldFits(record.size(), value_at, field.DataSize) || (!pseudo && field.Offset >= record.size())) {
      RaiseBufferDamage(NUXTOR_FILECORRUPT);
    }
    // A flag other than 1 counts as null. Because 0 is below 1, nulls come first in an ascending
    // field and last in a descending one.
    key[position] = pseudo || record[field.Offset] == 1 ? 1 : 0;
    PrepareDataForIndex(field, record.data() + value_at, key.data() + position + 1, FLocaleID,
                        FKeyCaseInsensitive);
    // Advances by the slot size, not by the bytes written, so each field has a fixed place. Slots
    // of 5 and 21 bytes put the second field at 5 and the record ID of a non-unique key at 26.
    position += static_cast<size_t>(FKeyFieldSizes[at]);
  }
  if (!FKeyUnique) FlipIntegerBits(ReadI32(record, kRecordIDOffset, NUXTOR_FILECORRUPT), key.data() + position);
}

namespace {

// Whether the `length` bytes at a and b (sizeof(T) to 2 * sizeof(T)) are
// equal, in two overlapping loads.
template <typename T>
bool SameEnds(const uint8_t* a, const uint8_t* b, size_t length) {
  // The two loads together cover the whole range: for 6 bytes with a 4-byte T they read bytes 0 to
  // 3 and 2 to 5. Copying through memcpy allows unaligned record offsets.
  T a1, b1, a2, b2;
  std::memcpy(&a1, a, sizeof(T));
  std::memcpy(&b1, b, sizeof(T));
  std::memcpy(&a2, a + length - sizeof(T), sizeof(T));
  std::memcpy(&b2, b + length - sizeof(T), sizeof(T));
  return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

// Whether `length` bytes at a and b are equal: the short runs of key
// fields without a call.
bool SameKeySourceBytes(const uint8_t* a, const uint8_t* b, size_t length) {
  if (length >= 4 && length <= 8) return SameEnds<uint32_t>(a, b, length);
  if (length > 8 && length <= 16) return SameEnds<uint64_t>(a, b, length);
  // Takes the runs under 4 bytes, which are too short for the overlapping loads, and those over
  // 16, which would leave a gap between them.
  return std::memcmp(a, b, length) == 0;
}

}  // namespace

// Compares raw record bytes, not prepared ones, so false does not prove that the keys differ:
// "abc" and "ABC" give one key in a case-insensitive index but fail here.
bool TKeyInformation::SameKeySource(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
  // A byte outside either record is one GetKeyValues would raise for.
  if (FIndexPos < 0 || FIndexPos >= kFullTextIndexPos || a.size() != b.size() || FSourceEnd > a.size()) return false;
  for (int32_t i = 0; i < FSourceRunCount; ++i) {
    const TSourceRun& run = FSourceRuns[static_cast<size_t>(i)];
    if (!SameKeySourceBytes(a.data() + run.Offset, b.data() + run.Offset, run.Length)) return false;
  }
  return true;
}

// Orders by the leading byte and field number, then by the word under the locale, then by record
// ID, so the entries of one word in one field stand together.
int32_t TKeyInformation::CompareFullTextKeys(const uint8_t* key1, const uint8_t* key2) const {
  int32_t result = CompareKeyBytes(key1, key2, kFullTextWordAt);
  if (result != 0) return result;
  result = CompareLocaleStrings(static_cast<uint32_t>(FLocaleID), KeyText(key1 + kFullTextWordAt, kFullTextWordBytes),
                                KeyText(key2 + kFullTextWordAt, kFullTextWordBytes), kFullTextWordBytes, false);
  if (result != 0) return result;
  return CompareKeyBytes(key1 + kFullTextRecordAt, key2 + kFullTextRecordAt, kFullTextKeySize - kFullTextRecordAt);
}

int32_t TKeyInformation::CompareKeys(const uint8_t* key1, const uint8_t* key2, int32_t length) const {
  if (FComparesBytes) return CompareKeyBytes(key1, key2, length);
  if (FIndexPos == kFullTextIndexPos) return CompareFullTextKeys(key1, key2);
  int32_t offset = 0;
  for (int32_t i = 0; i < FKeyFieldCount && offset < length; ++i) {
    const auto at = static_cast<size_t>(i);
    // A prefix may end inside a field. With slots of 5 and 21 bytes and a length of 10, the second
    // field is compared over 5 bytes: its not-null byte and 4 bytes of text.
    const int32_t size = std::min(FKeyFieldSizes[at], length - offset);
    int32_t result;
    if (FLocaleTextFields[at] || FWideTextFields[at]) {
      // The not-null byte alone, then the text over what the length leaves.
      result = CompareKeyBytes(key1 + offset, key2 + offset, 1);
      const int32_t text_bytes = size - 1;
      if (result == 0 && text_bytes > 0) {
        const uint8_t* text1 = key1 + offset + 1;
        const uint8_t* text2 = key2 + offset + 1;
        result = FWideTextFields[at]
                     ? CompareWideText(text1, text2, text_bytes)
                     : CompareLocaleStrings(static_cast<uint32_t>(FLocaleID), KeyText(text1, text_bytes),
                                            KeyText(text2, text_bytes), text_bytes, false);
      }
    } else {
      result = CompareKeyBytes(key1 + offset, key2 + offset, size);
    }
    // The first differing field decides. The sign is turned for the whole slot, including its
    // not-null byte.
    if (result != 0) return FKeyDescendingFields[at] ? -result : result;
    offset += size;
  }
  // The record ID of a non-unique key: always ascending.
  return offset < length ? CompareKeyBytes(key1 + offset, key2 + offset, length - offset) : 0;
}

int32_t TKeyInformation::GetBookmarkSize() const { return FIndexPos == kPhysicalOrderPos ? 4 : FKeySize; }

}  // namespace nuxtor
