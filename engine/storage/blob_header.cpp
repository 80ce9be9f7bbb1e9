#include "engine/storage/blob_header.h"

#include <cstring>
#include <span>

#include "engine/storage/byte_order.h"

namespace nuxtor {
namespace {

constexpr size_t kUpdateStampAt = 0;
constexpr size_t kEmptySpace1At = 4;
constexpr size_t kVersionNumAt = 8;
constexpr size_t kFileSignatureAt = 9;
constexpr size_t kNextFreeBlockAt = 25;
constexpr size_t kNextEndingBlockAt = 29;
constexpr size_t kIsDirtyAt = 33;

constexpr size_t kPrevNumberAt = 0;
constexpr size_t kNextNumberAt = 4;
constexpr size_t kLengthAt = 8;
constexpr size_t kSignatureAt = 10;
constexpr size_t kTotalLengthAt = 14;

}  // namespace

void PackBlobHeader(const TBlobHeader& h, uint8_t* area) {
  std::span<uint8_t> b(area, kBlobHeaderSize);
  std::memset(area, 0, kBlobHeaderSize);
  WriteI32(b, kUpdateStampAt, h.UpdateStamp);
  WriteI32(b, kEmptySpace1At, h.EmptySpace1);
  WriteU8(b, kVersionNumAt, h.VersionNum);
  WriteBytes(b, kFileSignatureAt, h.FileSignature.data(), h.FileSignature.size());
  WriteI32(b, kNextFreeBlockAt, h.NextFreeBlock);
  WriteI32(b, kNextEndingBlockAt, h.NextEndingBlock);
  WriteU8(b, kIsDirtyAt, h.IsDirty ? 1 : 0);
}

TBlobHeader UnpackBlobHeader(const uint8_t* area) {
  std::span<const uint8_t> b(area, kBlobHeaderSize);
  TBlobHeader h;
  h.UpdateStamp = ReadI32(b, kUpdateStampAt);
  h.EmptySpace1 = ReadI32(b, kEmptySpace1At);
  h.VersionNum = ReadU8(b, kVersionNumAt);
  ReadBytes(b, kFileSignatureAt, h.FileSignature.data(), h.FileSignature.size());
  h.NextFreeBlock = ReadI32(b, kNextFreeBlockAt);
  h.NextEndingBlock = ReadI32(b, kNextEndingBlockAt);
  h.IsDirty = false;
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
