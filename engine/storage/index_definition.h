// TIndexDefinition: one index of a table as the index file stores it in one
// of its 32 slots of 768 bytes, the same in memory and in remote requests.
//
// Slot 0 is the primary index (no name, always unique), slots 1 to 30 the
// secondary indexes, slot 31 the full-text index.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nuxtor {

inline constexpr int32_t kIndexDefinitionSize = 768;
inline constexpr int32_t kIndexSlotCount = 32;
inline constexpr int32_t kMaxSecondaryIndexes = 30;
inline constexpr int32_t kPrimaryIndexPos = 0;
inline constexpr int32_t kFullTextIndexPos = 31;
// Index positions that name no index: a page read outside any tree, and a
// cursor in physical order.
inline constexpr int32_t kNoIndexPos = 128;
inline constexpr int32_t kPhysicalOrderPos = 255;
inline constexpr int32_t kMaxKeyFields = 128;
inline constexpr int32_t kIndexNameCapacity = 60;
// Field numbers of the two pseudo-fields in a key field list.
inline constexpr uint16_t kRecordIDKeyField = 65535;
inline constexpr uint16_t kRecordHashKeyField = 65534;
// Bytes one pseudo-field takes in a key (not-null byte included).
inline constexpr int32_t kRecordIDKeyBytes = 5;
inline constexpr int32_t kRecordHashKeyBytes = 17;
// The largest key of the key fields alone; a non-unique index adds 4.
inline constexpr int32_t kMaxKeyFieldBytes = 4106;
inline constexpr const char* kFullTextIndexName = "Sys Text";
inline constexpr uint16_t kFullTextKeySize = 68;

// Leaf key compression of an index.
enum TIndexCompressionType : uint8_t {
  icNone = 0,           // whole keys
  icDuplicateByte = 1,  // leading bytes shared with the previous key dropped
  icTrailingByte = 2,   // trailing zero bytes dropped
  icFull = 3,           // both
};

struct TIndexDefinition {
  // In memory a name may be longer than 60 when the stored length byte was
  // damaged; it is cut to 60 when written back.
  std::string IndexName;
  uint16_t KeySize = 0;  // bytes of one key
  bool KeyForeign = false;
  uint8_t KeyForeignRule = 0;
  std::string KeyForeignTable;  // at most 60
  bool KeyDescending = false;
  bool KeyCaseInsensitive = false;
  bool KeyUnique = false;
  uint8_t KeyCompressionType = icNone;
  uint8_t KeyFieldCount = 0;
  std::array<bool, kMaxKeyFields> KeyDescendingFields{};
  std::array<uint16_t, kMaxKeyFields> KeyFields{};  // 0 ends the list
  bool NoKeyStatistics = false;  // branch entries carry no lower-key counts
  bool IndexChanged = false;
  bool RemoveIndex = false;  // set by a header repair for an index to drop
};

// Writes `definition` into the 768 bytes at `area` (reserved bytes zero,
// names cut to 60).
void PackIndexDefinition(const TIndexDefinition& definition, uint8_t* area);
// Reads the 768 bytes at `area`. A name length byte above 60 reads that
// many characters, so that a header check can see the damage.
TIndexDefinition UnpackIndexDefinition(const uint8_t* area);

// The primary index a table gets without a user-defined primary key: one
// key field RecordID, 5 key bytes, unique, uncompressed, with statistics.
TIndexDefinition AutoPrimaryIndexDefinition();
// The full-text index of slot 31, without key fields.
TIndexDefinition FullTextIndexDefinition();

}  // namespace nuxtor
