/*
 * Converts an index definition between the in-memory struct and its fixed 768-byte slot, and
 * builds the two standard definitions. Packing and unpacking share one table of offsets, so a
 * field moved in one direction moves in the other too. They differ in the index name: packing cuts
 * it to 60 characters, while unpacking keeps a longer one for the header check to find.
 */
#include "engine/storage/index_definition.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/storage/byte_order.h"

namespace nuxtor {
namespace {

// Each offset is the one before plus its size. A short string takes a length byte and 60
// characters, so the table name at 65 ends where 126 begins; 128 flags from 131 end at 259, and
// 128 two-byte field numbers from there end at 515.
constexpr size_t kIndexNameAt = 0;
constexpr size_t kKeySizeAt = 61;
constexpr size_t kKeyForeignAt = 63;
constexpr size_t kKeyForeignRuleAt = 64;
constexpr size_t kKeyForeignTableAt = 65;
constexpr size_t kKeyDescendingAt = 126;
constexpr size_t kKeyCaseInsensitiveAt = 127;
constexpr size_t kKeyUniqueAt = 128;
constexpr size_t kKeyCompressionTypeAt = 129;
constexpr size_t kKeyFieldCountAt = 130;
constexpr size_t kKeyDescendingFieldsAt = 131;
constexpr size_t kKeyFieldsAt = 259;
constexpr size_t kNoKeyStatisticsAt = 515;
constexpr size_t kIndexChangedAt = 516;
constexpr size_t kRemoveIndexAt = 517;

// The short string at `offset` taking its stored length as it is (at most
// 255 characters, which stay inside the slot).
std::string ReadLongName(std::span<const uint8_t> b, size_t offset) {
  // A length above 60 runs on into the fields stored behind the name, so such a text is evidence
  // of damage and not a usable name.
  const uint8_t length = ReadU8(b, offset);
  std::string text(length, '\0');
  ReadBytes(b, offset + 1, text.data(), length);
  return text;
}

}  // namespace

void PackIndexDefinition(const TIndexDefinition& d, uint8_t* area) {
  std::span<uint8_t> b(area, kIndexDefinitionSize);
  std::memset(area, 0, kIndexDefinitionSize);
  WriteShortString(b, kIndexNameAt, kIndexNameCapacity, d.IndexName);
  WriteU16(b, kKeySizeAt, d.KeySize);
  WriteU8(b, kKeyForeignAt, d.KeyForeign ? 1 : 0);
  WriteU8(b, kKeyForeignRuleAt, d.KeyForeignRule);
  WriteShortString(b, kKeyForeignTableAt, kIndexNameCapacity, d.KeyForeignTable);
  WriteU8(b, kKeyDescendingAt, d.KeyDescending ? 1 : 0);
  WriteU8(b, kKeyCaseInsensitiveAt, d.KeyCaseInsensitive ? 1 : 0);
  WriteU8(b, kKeyUniqueAt, d.KeyUnique ? 1 : 0);
  WriteU8(b, kKeyCompressionTypeAt, d.KeyCompressionType);
  WriteU8(b, kKeyFieldCountAt, d.KeyFieldCount);
  // All 128 entries are written whatever KeyFieldCount says, so a count that disagrees with the
  // list survives a round trip and can still be detected.
  for (size_t i = 0; i < kMaxKeyFields; ++i) {
    WriteU8(b, kKeyDescendingFieldsAt + i, d.KeyDescendingFields[i] ? 1 : 0);
    WriteU16(b, kKeyFieldsAt + 2 * i, d.KeyFields[i]);
  }
  WriteU8(b, kNoKeyStatisticsAt, d.NoKeyStatistics ? 1 : 0);
  WriteU8(b, kIndexChangedAt, d.IndexChanged ? 1 : 0);
  WriteU8(b, kRemoveIndexAt, d.RemoveIndex ? 1 : 0);
}

TIndexDefinition UnpackIndexDefinition(const uint8_t* area) {
  std::span<const uint8_t> b(area, kIndexDefinitionSize);
  TIndexDefinition d;
  d.IndexName = ReadLongName(b, kIndexNameAt);
  d.KeySize = ReadU16(b, kKeySizeAt);
  d.KeyForeign = ReadU8(b, kKeyForeignAt) != 0;
  d.KeyForeignRule = ReadU8(b, kKeyForeignRuleAt);
  // Unlike the index name, this length is cut to 60 on reading; more would take in the flags that
  // start at 126.
  const uint8_t table_length = std::min<uint8_t>(ReadU8(b, kKeyForeignTableAt), kIndexNameCapacity);
  d.KeyForeignTable.assign(reinterpret_cast<const char*>(area + kKeyForeignTableAt + 1), table_length);
  d.KeyDescending = ReadU8(b, kKeyDescendingAt) != 0;
  d.KeyCaseInsensitive = ReadU8(b, kKeyCaseInsensitiveAt) != 0;
  d.KeyUnique = ReadU8(b, kKeyUniqueAt) != 0;
  d.KeyCompressionType = ReadU8(b, kKeyCompressionTypeAt);
  d.KeyFieldCount = ReadU8(b, kKeyFieldCountAt);
  for (size_t i = 0; i < kMaxKeyFields; ++i) {
    d.KeyDescendingFields[i] = ReadU8(b, kKeyDescendingFieldsAt + i) != 0;
    d.KeyFields[i] = ReadU16(b, kKeyFieldsAt + 2 * i);
  }
  d.NoKeyStatistics = ReadU8(b, kNoKeyStatisticsAt) != 0;
  d.IndexChanged = ReadU8(b, kIndexChangedAt) != 0;
  d.RemoveIndex = ReadU8(b, kRemoveIndexAt) != 0;
  return d;
}

TIndexDefinition AutoPrimaryIndexDefinition() {
  TIndexDefinition d;
  d.KeyUnique = true;
  d.KeyFieldCount = 1;
  // This first key field is what GetAutoPrimaryIndex recognizes an automatic primary index by.
  d.KeyFields[0] = kRecordIDKeyField;
  d.KeySize = kRecordIDKeyBytes;
  d.KeyCompressionType = icNone;
  return d;
}

TIndexDefinition FullTextIndexDefinition() {
  TIndexDefinition d;
  d.IndexName = kFullTextIndexName;
  // CheckHeader demands exactly this name, key size, compression and lack of statistics from slot
  // 31, so the values here and there must change together.
  d.KeySize = kFullTextKeySize;
  d.KeyCompressionType = icFull;
  d.NoKeyStatistics = true;
  return d;
}

}  // namespace nuxtor
