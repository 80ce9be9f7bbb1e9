// The file layouts of table format versions 0 to 5, read field by field at
// their explicit little-endian offsets (never by copying a struct), for the
// upgrade to the current format. Every reader checks what it reads against
// the bytes it was given: damage raises 8961 (8963 for BLOB files).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nuxtor {

// Sizes of the old structures.
inline constexpr int32_t kOldDataHeaderSize = 127;
inline constexpr int32_t kOldFieldDefinitionSizeV1 = 265;  // versions 0-2
inline constexpr int32_t kOldFieldDefinitionSizeV3 = 768;  // versions 3-5
inline constexpr int32_t kOldRecordHeaderSize = 9;
inline constexpr int32_t kOldIndexHeaderSizeV1 = 2560;  // versions 0-2
inline constexpr int32_t kOldIndexHeaderSizeV3 = 4096;  // versions 3-5
inline constexpr int32_t kOldIndexPageSize = 4096;
inline constexpr int32_t kOldBlobHeaderSize = 512;
inline constexpr int32_t kOldIndexEntries = 33;
inline constexpr int32_t kOldKeyFields = 16;
inline constexpr int32_t kOldFullTextEntry = 32;
// Offset of a page's next-page field in an old index page.
inline constexpr int32_t kOldPageNextAt = 7;

// The first 127 bytes of an old data file.
struct TOldDataHeader {
  int32_t UpdateStamp = 0;
  int32_t BlobBlockSize = 0;
  uint8_t VersionNum = 0;
  int32_t NextFreeRecord = 0;
  int32_t NextEndingRecord = 0;
  int32_t LastRecordID = 0;
  uint16_t RecordLength = 0;
  uint16_t FieldCount = 0;
  uint16_t BlobFieldCount = 0;
  double LastUpdated = 0;
  std::string Description;  // at most 50
  bool Encrypted = false;
  uint16_t LanguageID = 0;
  uint16_t SortID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  int32_t LastBlobSignature = 0;
};
TOldDataHeader ReadOldDataHeader(std::span<const uint8_t> area);

// One old field definition; the fields versions 0-2 lack stay zero.
struct TOldFieldDefinition {
  uint16_t FieldNum = 0;
  std::string FieldName;
  std::string Description;
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  uint8_t Length = 0;
  uint8_t Decimals = 0;
  uint8_t DataSize = 0;  // versions 3-5
  uint16_t Offset = 0;
  bool Required = false;
  uint8_t CharCase = 0;  // versions 3-5
  std::string Minimum;
  std::string Maximum;
  std::string Default;
};
// Bytes one definition takes in a data file of `version`.
int32_t OldFieldDefinitionSize(uint8_t version);
TOldFieldDefinition ReadOldFieldDefinition(std::span<const uint8_t> area, uint8_t version);

struct TOldIndexDefinition {
  std::string IndexName;
  uint16_t KeySize = 0;
  bool KeyDescending = false;
  bool KeyCaseInsensitive = false;
  bool KeyUnique = false;
  uint8_t KeyCompressionType = 0;  // versions 3-5
  uint8_t KeyFieldCount = 0;
  std::array<uint16_t, kOldKeyFields> KeyFields{};
  int32_t DataRootPage = 0;  // versions 3-5
};

// The header of an old index file with its 33 definitions.
struct TOldIndexHeader {
  uint8_t VersionNum = 0;
  int32_t UpdateStamp = 0;
  int32_t NextEndingPage = 0;  // versions 3-5
  uint8_t IndexCount = 0;
  std::array<TOldIndexDefinition, kOldIndexEntries> Indexes{};
  bool NoPrimaryIndex = false;  // versions 3-5
};
int32_t OldIndexHeaderSize(uint8_t version);
TOldIndexHeader ReadOldIndexHeader(std::span<const uint8_t> area, uint8_t version);

struct TOldBlobHeader {
  int32_t UpdateStamp = 0;
  uint8_t VersionNum = 0;
  int32_t NextFreeBlock = 0;
  int32_t NextEndingBlock = 0;
};
TOldBlobHeader ReadOldBlobHeader(std::span<const uint8_t> area);

// Block numbers of an old BLOB file whose references are byte offsets
// (versions 0-4) or block numbers (version 5). A reference that names no
// block in use (1 .. blocks_used) raises 8963; 0 stays 0.
class TOldBlockNumbering {
 public:
  TOldBlockNumbering(uint8_t version, int32_t block_size, int32_t blocks_used)
      : FOffsets(version < 5), FBlockSize(block_size), FBlocksUsed(blocks_used) {}
  int32_t BlockOf(int64_t reference) const;
  int32_t BlocksUsed() const { return FBlocksUsed; }

 private:
  bool FOffsets;
  int32_t FBlockSize;
  int32_t FBlocksUsed;
};

}  // namespace nuxtor
