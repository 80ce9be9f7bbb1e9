// Index keys: how a record becomes the fixed-length byte string its index
// orders it by, and how two keys, or two key prefixes, compare.
//
// Key of an ordinary index (positions 0 .. 30), per key field in order:
// one not-null byte (1 with a value, 0 null) and the field's indexed size of
// prepared bytes (PrepareDataForIndex; unwritten bytes stay 0); a
// non-unique index ends with the record ID, flipped like an INTEGER. Numbers
// are written big-endian with the sign flipped, so that unsigned byte order
// is numeric order. Descending fields are not stored in the key: the
// comparison negates them.
//
// Key of the full-text index (position 31), 68 bytes: 1, the field number
// (16 bits, big-endian), the word (61 bytes, zero-terminated and padded),
// the flipped record ID.
//
// What a caller may rely on:
//  - CompareKeys is a total order on the keys of one index, and the order of
//    a key's prefix never contradicts the order of the whole keys.
//  - Wide text (subtype 32) is kept by its length, not up to its first zero
//    byte, and compared by 16-bit code units, so that UTF-16 text is neither
//    cut after its first character nor ordered by its low bytes.
//  - Reading a record that is too short for a key field raises 8962 and
//    a key definition that disagrees with its fields raises 8961; neither
//    reads or writes outside its buffer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace nuxtor {

// Byte order of two key runs of `count` bytes: -1, 0 or 1 (0 for none).
// Inline: the tree's searches compare keys of byte order with it directly.
inline int32_t CompareKeyBytes(const uint8_t* a, const uint8_t* b, int32_t count) {
  if (count <= 0) return 0;
  const int order = std::memcmp(a, b, static_cast<size_t>(count));
  return (order > 0) - (order < 0);
}

class TDataFile;

// --- Byte order of key values: big-endian, so that unsigned byte-by-byte
// comparison follows numeric order. Each writes its size of bytes at `dest`.
void FlipIntegerBits(int32_t value, uint8_t* dest);     // 4 bytes, sign bit inverted
void FlipSmallIntBits(int16_t value, uint8_t* dest);    // 2 bytes, sign bit inverted
void FlipWordBits(uint16_t value, uint8_t* dest);       // 2 bytes as they are
void FlipLargeIntBits(int64_t value, uint8_t* dest);    // 8 bytes, sign bit inverted
void FlipCurrencyBits(int64_t value, uint8_t* dest);    // 8 bytes, sign bit inverted
// 8 bytes: a value not below zero (both zeros alike) with its sign bit set;
// a negative or unordered one with every bit complemented.
void FlipFloatBits(double value, uint8_t* dest);
// The negation (used for handles, never for keys).
int32_t FlipIntegerSign(int32_t value);

// -1, 0 or 1 for a against b.
int32_t CompareNumbers(int32_t a, int32_t b);

// Writes the key bytes of one field value. `data` holds the field's
// DataSize stored bytes, `dest` its GetIndexedSize bytes, zero-filled by the
// caller. Text is copied up to its terminating zero (wide text: its zero
// code unit) and upper-cased when `case_insensitive`. Raises 8962 for a
// DECIMAL that is not a valid packed decimal.
void PrepareDataForIndex(const TFieldDefinition& field, const uint8_t* data, uint8_t* dest, int32_t locale_id,
                         bool case_insensitive);

// The key properties of one index of a cursor: which fields make its key,
// how they are ordered, and the table's locale. A cursor holds one for its
// current index and builds and compares every key through it.
class TKeyInformation {
 public:
  // Physical order: no key fields, bookmark size 4.
  TKeyInformation() = default;

  // Takes the index at `index_pos` (0 .. 31) with the definitions of its key
  // fields in key order (the data file's pseudo-field definitions for
  // RecordID and RecordHash). Raises 8961 when the definition's KeySize,
  // KeyFieldCount or fields disagree with each other. The definitions are
  // copied; they need not outlive this object.
  void Assign(int32_t index_pos, const TIndexDefinition& definition,
              std::span<const TFieldDefinition* const> key_field_definitions, int32_t locale_id);
  // The same with the key fields looked up in the table's data file and its
  // locale.
  void Assign(int32_t index_pos, const TIndexDefinition& definition, TDataFile& data_file);
  // Back to physical order.
  void AssignPhysicalOrder();

  // Builds the key of `record` (a whole record buffer, header included)
  // into the first KeySize bytes of `key`. Raises 8962 when a key field lies
  // outside the record and 8965 when `key` is shorter than KeySize.
  // REQUIRES: an ordinary index (positions 0 .. 30).
  void GetKeyValues(std::span<const uint8_t> record, std::span<uint8_t> key) const;
  // True when every byte GetKeyValues reads from `a` (each key field's
  // not-null byte and value, the RecordID of a key that is not unique)
  // equals the same byte of `b`: both then have the same key, built or
  // not. False whenever GetKeyValues could raise for either record, so
  // that the caller's build raises as before.
  bool SameKeySource(std::span<const uint8_t> a, std::span<const uint8_t> b) const;

  // -1, 0, 1: the sign of key1 - key2 over their first `length` bytes
  // (KeySize for whole keys, less for a prefix; 0 compares equal). Both
  // keys hold at least `length` bytes, or KeySize for the full-text index,
  // which ignores the length.
  int32_t CompareKeys(const uint8_t* key1, const uint8_t* key2, int32_t length) const;

  // 4 in physical order, else KeySize.
  int32_t GetBookmarkSize() const;

  int32_t IndexPos() const { return FIndexPos; }
  int32_t KeySize() const { return FKeySize; }
  int32_t KeyFieldCount() const { return FKeyFieldCount; }
  uint16_t KeyField(int32_t i) const { return FKeyFields[static_cast<size_t>(i)]; }  // i from 0
  bool KeyFieldDescending(int32_t i) const { return FKeyDescendingFields[static_cast<size_t>(i)]; }
  bool KeyUnique() const { return FKeyUnique; }
  bool KeyCaseInsensitive() const { return FKeyCaseInsensitive; }
  int32_t LocaleID() const { return FLocaleID; }
  // True when keys compare as plain bytes (no locale or wide text, nothing
  // descending): CompareKeys is then one memcmp.
  bool ComparesBytes() const { return FComparesBytes; }
  // Bytes of key field i (from 0) in a key, its not-null byte included.
  int32_t KeyFieldSize(int32_t i) const { return FKeyFieldSizes[static_cast<size_t>(i)]; }

 private:
  int32_t CompareFullTextKeys(const uint8_t* key1, const uint8_t* key2) const;

  int32_t FIndexPos = kPhysicalOrderPos;  // 255 = physical order
  int32_t FKeySize = 0;
  int32_t FKeyFieldCount = 0;
  std::array<uint16_t, kMaxKeyFields> FKeyFields{};          // field numbers in key order
  std::array<bool, kMaxKeyFields> FKeyDescendingFields{};
  bool FKeyUnique = false;
  bool FKeyCaseInsensitive = false;
  std::vector<TFieldDefinition> FKeyFieldDefinitions;       // copies, in key order
  std::array<int32_t, kMaxKeyFields> FKeyFieldSizes{};       // indexed size + 1
  std::array<bool, kMaxKeyFields> FLocaleTextFields{};       // compared under the locale
  std::array<bool, kMaxKeyFields> FWideTextFields{};         // compared by 16-bit units
  int32_t FLocaleID = 0;                                     // 0 = byte order
  bool FComparesBytes = false;
  // The record bytes a key is built from (SameKeySource): each key field's
  // not-null byte and value, and the RecordID of a key that is not unique;
  // worked out once here rather than for every record written.
  struct TSourceRun {
    uint32_t Offset = 0;
    uint32_t Length = 0;
  };
  std::array<TSourceRun, kMaxKeyFields + 1> FSourceRuns{};
  int32_t FSourceRunCount = 0;
  size_t FSourceEnd = 0;  // the end of the last byte read
};

}  // namespace nuxtor
