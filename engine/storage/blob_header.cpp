/*
 * Converts the BLOB file header and the block headers between structs and raw bytes, each unpack
 * function reading the offsets its pack counterpart writes, with no check of the values.
 */
#include "engine/storage/blob_header.h"

#include <span>

#include "engine/storage/byte_order.h"

namespace nuxtor {
namespace {

constexpr size_t kIsDirtyAt = 33;

constexpr size_t kPrevNumberAt = 0;
constexpr size_t kNextNumberAt = 4;
constexpr size_t kLengthAt = 8;
// Follows the two-byte Length directly, so it is not 4-byte aligned; copying the whole struct,
// which the compiler pads, would not give this layout.
constexpr size_t kSignatureAt = 10;
// The last field ends at 14 + 4 = 18, exactly kBlockHeaderSize, where block data begins.
constexpr size_t kTotalLengthAt = 14;

}  // namespace

void PackBlobHeader(const TBlobHeader& h, uint8_t* area) {
  std::span<uint8_t> b(area, kBlobHeaderSize);
  PackTableFileHeader(h, b);
  WriteI32(b, kHeaderNextFreeAt, h.NextFreeBlock);
  WriteI32(b, kHeaderNextEndingAt, h.NextEndingBlock);
  WriteU8(b, kIsDirtyAt, h.IsDirty ? 1 : 0);
}

TBlobHeader UnpackBlobHeader(const uint8_t* area) {
  std::span<const uint8_t> b(area, kBlobHeaderSize);
  TBlobHeader h;
  UnpackTableFileHeader(b, h);
  // The byte at kIsDirtyAt is not read here, so a dirty mark stored on disk does not carry over.
  h.NextFreeBlock = ReadI32(b, kHeaderNextFreeAt);
  h.NextEndingBlock = ReadI32(b, kHeaderNextEndingAt);
  return h;
}

void PackBlockHeader(const TBlockHeader& h, uint8_t* area) {
  std::span<uint8_t> b(area, kBlockHeaderSize);
  WriteI32(b, kPrevNumberAt, h.PrevNumber);
  WriteI32(b, kNextNumberAt, h.NextNumber);
  WriteU16(b, kLengthAt, h.Length);
  WriteI32(b, kSignatureAt, h.Signature);
  WriteI32(b, kTotalLengthAt, h.TotalLength);
}

TBlockHeader UnpackBlockHeader(const uint8_t* area) {
  std::span<const uint8_t> b(area, kBlockHeaderSize);
  TBlockHeader h;
  h.PrevNumber = ReadI32(b, kPrevNumberAt);
  h.NextNumber = ReadI32(b, kNextNumberAt);
  h.Length = ReadU16(b, kLengthAt);
  h.Signature = ReadI32(b, kSignatureAt);
  h.TotalLength = ReadI32(b, kTotalLengthAt);
  return h;
}

}  // namespace nuxtor
