// TIndexHeader: the first 512 bytes of a table's index file; TPageHeader:
// the first 13 bytes of every index page. Both are read and written field
// by field at fixed little-endian offsets.
//
// File layout: header at 0, the 32 index definition slots at 512, page n
// (n >= 1) at 25,088 + (n - 1) * IndexPageSize.
#pragma once

#include <array>
#include <cstdint>

#include "engine/storage/index_definition.h"
#include "engine/storage/md5.h"
#include "engine/storage/table_file_header.h"

namespace nuxtor {

inline constexpr int32_t kIndexHeaderSize = kTableFileHeaderSize;
inline constexpr int32_t kIndexDefinitionsAt = kIndexHeaderSize;
inline constexpr int32_t kIndexDefinitionsSize = kIndexDefinitionSize * kIndexSlotCount;  // 24,576
inline constexpr int32_t kIndexFileHeaderSize = kIndexHeaderSize + kIndexDefinitionsSize;  // 25,088
inline constexpr uint8_t kIndexFileVersion = 6;
inline constexpr int32_t kPageHeaderSize = 13;

// Usable bytes of a page after its header: the page's buffer size.
constexpr int32_t IndexPageBufferSize(int32_t page_size) { return page_size - kPageHeaderSize; }

struct TIndexHeader : TTableFileHeader {
  int32_t NextFreePage = 0;    // head of the free-page chain, 0 = empty
  int32_t NextEndingPage = 0;  // number the next appended page gets
  uint8_t IndexCount = 0;      // secondary indexes
  std::array<int32_t, kIndexSlotCount> RootPages{};
  std::array<int32_t, kIndexSlotCount> DataRootPages{};
};

// Writes the header into the 512 bytes at `area` (reserved bytes zero).
void PackIndexHeader(const TIndexHeader& header, uint8_t* area);
// Reads the header from the 512 bytes at `area`; IsDirty comes back false.
TIndexHeader UnpackIndexHeader(const uint8_t* area);

// Page types.
inline constexpr uint8_t kRootBranchPage = 0;
inline constexpr uint8_t kBranchPage = 1;
inline constexpr uint8_t kLeafPage = 2;
inline constexpr uint8_t kRootLeafPage = 3;
inline constexpr uint8_t kDataPage = 4;

struct TPageHeader {
  uint8_t PageType = 0;
  uint16_t NumberOfKeys = 0;
  int32_t LeftNumber = 0;   // left neighbour on the same level
  int32_t RightNumber = 0;  // right neighbour; next data page; next free page
  uint16_t CompressedSize = 0;  // disk bytes of a compressed leaf's entries
};

void PackPageHeader(const TPageHeader& header, uint8_t* area);
TPageHeader UnpackPageHeader(const uint8_t* area);

}  // namespace nuxtor
