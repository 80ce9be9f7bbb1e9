// TBlobHeader: the first 512 bytes of a table's BLOB file; TBlockHeader:
// the first 18 bytes of every BLOB block. Both are read and written field
// by field at fixed little-endian offsets.
//
// Block n (n >= 1) starts at 512 + (n - 1) * BlobBlockSize and carries
// BlobBlockSize - 18 bytes of data after its header; every caller sizes
// block data with BlobBlockBufferSize.
#pragma once

#include <cstdint>

#include "engine/storage/md5.h"
#include "engine/storage/table_file_header.h"

namespace nuxtor {

inline constexpr int32_t kBlobHeaderSize = kTableFileHeaderSize;
inline constexpr uint8_t kBlobFileVersion = 6;
inline constexpr int32_t kBlockHeaderSize = 18;

// Data bytes of one block of `block_size` bytes.
constexpr int32_t BlobBlockBufferSize(int32_t block_size) { return block_size - kBlockHeaderSize; }

// Blocks needed for the bytes of a value of `total` bytes not yet read
// after `read`: 1 when nothing is left.
constexpr int32_t BlobBlockCount(int64_t total, int64_t read, int32_t block_size) {
  const int64_t buffer = BlobBlockBufferSize(block_size);
  if (total <= 0 || read >= total || buffer <= 0) return 1;
  return static_cast<int32_t>((total - read + buffer - 1) / buffer);
}

struct TBlobHeader : TTableFileHeader {
  int32_t NextFreeBlock = 0;    // head of the free-block chain, 0 = empty
  int32_t NextEndingBlock = 0;  // number the next appended block gets
};

// Writes the header into the 512 bytes at `area` (reserved bytes zero).
void PackBlobHeader(const TBlobHeader& header, uint8_t* area);
// Reads the header from the 512 bytes at `area`; IsDirty comes back false.
TBlobHeader UnpackBlobHeader(const uint8_t* area);

struct TBlockHeader {
  int32_t PrevNumber = 0;  // previous block of the value, 0 in the first
  int32_t NextNumber = 0;  // next block of the value or of the free chain
  uint16_t Length = 0;     // data bytes in use
  int32_t Signature = 0;   // first block: the value's BLOB signature
  int32_t TotalLength = 0;  // first block: bytes stored for the value
};

void PackBlockHeader(const TBlockHeader& header, uint8_t* area);
TBlockHeader UnpackBlockHeader(const uint8_t* area);

}  // namespace nuxtor
