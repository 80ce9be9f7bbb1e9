/*
 * Converts the index file header and the page header between their structs and fixed byte
 * positions on disk. Each Pack function and its Unpack partner share one set of offsets, so a
 * changed offset moves both directions together and makes files already written unreadable. Fields
 * common to other table files go through the shared table header helpers first.
 */
#include "engine/storage/index_header.h"

#include <span>

#include "engine/storage/byte_order.h"

namespace nuxtor {
namespace {

constexpr size_t kIndexCountAt = 33;
// Two arrays of 32 four-byte numbers follow each other without a gap: 34 + 32 * 4 = 162 and 162 +
// 32 * 4 = 290, where the dirty byte stands. Slot 31's root page is thus at 34 + 124 = 158.
constexpr size_t kRootPagesAt = 34;
constexpr size_t kDataRootPagesAt = 162;
constexpr size_t kIsDirtyAt = 290;

constexpr size_t kPageTypeAt = 0;
constexpr size_t kNumberOfKeysAt = 1;
constexpr size_t kLeftNumberAt = 3;
constexpr size_t kRightNumberAt = 7;
// The last field ends at 11 + 2 = 13, which is kPageHeaderSize.
constexpr size_t kCompressedSizeAt = 11;

}  // namespace

void PackIndexHeader(const TIndexHeader& h, uint8_t* area) {
  std::span<uint8_t> b(area, kIndexHeaderSize);
  PackTableFileHeader(h, b);
  WriteI32(b, kHeaderNextFreeAt, h.NextFreePage);
  WriteI32(b, kHeaderNextEndingAt, h.NextEndingPage);
  WriteU8(b, kIndexCountAt, h.IndexCount);
  for (size_t i = 0; i < kIndexSlotCount; ++i) {
    WriteI32(b, kRootPagesAt + 4 * i, h.RootPages[i]);
    WriteI32(b, kDataRootPagesAt + 4 * i, h.DataRootPages[i]);
  }
  WriteU8(b, kIsDirtyAt, h.IsDirty ? 1 : 0);
}

TIndexHeader UnpackIndexHeader(const uint8_t* area) {
  std::span<const uint8_t> b(area, kIndexHeaderSize);
  TIndexHeader h;
  UnpackTableFileHeader(b, h);
  h.NextFreePage = ReadI32(b, kHeaderNextFreeAt);
  h.NextEndingPage = ReadI32(b, kHeaderNextEndingAt);
  h.IndexCount = ReadU8(b, kIndexCountAt);
  for (size_t i = 0; i < kIndexSlotCount; ++i) {
    h.RootPages[i] = ReadI32(b, kRootPagesAt + 4 * i);
    h.DataRootPages[i] = ReadI32(b, kDataRootPagesAt + 4 * i);
  }
  return h;
}

void PackPageHeader(const TPageHeader& h, uint8_t* area) {
  std::span<uint8_t> b(area, kPageHeaderSize);
  WriteU8(b, kPageTypeAt, h.PageType);
  WriteU16(b, kNumberOfKeysAt, h.NumberOfKeys);
  WriteI32(b, kLeftNumberAt, h.LeftNumber);
  WriteI32(b, kRightNumberAt, h.RightNumber);
  WriteU16(b, kCompressedSizeAt, h.CompressedSize);
}

TPageHeader UnpackPageHeader(const uint8_t* area) {
  std::span<const uint8_t> b(area, kPageHeaderSize);
  TPageHeader h;
  h.PageType = ReadU8(b, kPageTypeAt);
  h.NumberOfKeys = ReadU16(b, kNumberOfKeysAt);
  h.LeftNumber = ReadI32(b, kLeftNumberAt);
  h.RightNumber = ReadI32(b, kRightNumberAt);
  h.CompressedSize = ReadU16(b, kCompressedSizeAt);
  return h;
}

}  // namespace nuxtor
