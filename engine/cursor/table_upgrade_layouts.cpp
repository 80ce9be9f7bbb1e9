// Readers of the old table file layouts; see table_upgrade_layouts.h.
#include "engine/cursor/table_upgrade_layouts.h"

#include "engine/storage/byte_order.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

// Decodes the headers and definitions of old data, index and BLOB files from byte spans into plain
// structs, one fixed offset at a time. The version passed in picks between two layouts: up to 2
// takes the older one, and any higher number the newer. The readers keep no state between calls,
// so a caller can take the version from a header it has decoded and pass it on with the later
// spans. References into BLOB files go through a separate converter that turns them into checked
// block numbers.
constexpr int32_t kOldIndexDefinitionSizeV1 = 76;
constexpr int32_t kOldIndexDefinitionSizeV3 = 120;
constexpr int32_t kOldIndexesAt = 14;

}  // namespace

TOldDataHeader ReadOldDataHeader(std::span<const uint8_t> a) {
  TOldDataHeader h;
  h.UpdateStamp = ReadI32(a, 0);
  h.BlobBlockSize = ReadI32(a, 4);
  h.VersionNum = ReadU8(a, 8);
  h.NextFreeRecord = ReadI32(a, 9);
  h.NextEndingRecord = ReadI32(a, 13);
  h.LastRecordID = ReadI32(a, 17);
  h.RecordLength = ReadU16(a, 21);
  h.FieldCount = ReadU16(a, 23);
  h.BlobFieldCount = ReadU16(a, 25);
  h.LastUpdated = ReadDouble(a, 27);
  // Read ahead of the description, although it is stored after it, because the flag decides
  // whether those bytes are decoded at all.
  h.Encrypted = ReadU8(a, 86) != 0;
  // The description and password of an encrypted table are scrambled; the
  // caller refuses such a table before it wants either.
  if (!h.Encrypted) h.Description = ReadShortString(a, 35, 50);
  h.LanguageID = ReadU16(a, 103);
  h.SortID = ReadU16(a, 105);
  h.UserMajorVersion = ReadU16(a, 107);
  h.UserMinorVersion = ReadU16(a, 109);
  h.LastBlobSignature = ReadI32(a, 112);
  return h;
}

int32_t OldFieldDefinitionSize(uint8_t version) {
  return version <= 2 ? kOldFieldDefinitionSizeV1 : kOldFieldDefinitionSizeV3;
}

TOldFieldDefinition ReadOldFieldDefinition(std::span<const uint8_t> a, uint8_t version) {
  TOldFieldDefinition d;
  d.FieldNum = ReadU16(a, 0);
  d.FieldName = ReadShortString(a, 2, 30);
  d.Description = ReadShortString(a, 33, 50);
  d.DataType = ReadU8(a, 84);
  d.SubType = ReadU8(a, 85);
  d.Length = ReadU8(a, 86);
  d.Decimals = ReadU8(a, 87);
  if (version <= 2) {
    d.Offset = ReadU16(a, 88);
    d.Required = ReadU8(a, 90) != 0;
    d.Minimum = ReadShortString(a, 92, 50);
    d.Maximum = ReadShortString(a, 143, 50);
    d.Default = ReadShortString(a, 194, 50);
    return d;
  }
  // From here the newer layout departs: the extra size byte moves Offset from 88 to 90, and
  // everything after it shifts by two.
  d.DataSize = ReadU8(a, 88);
  d.Offset = ReadU16(a, 90);
  d.Required = ReadU8(a, 92) != 0;
  d.CharCase = ReadU8(a, 93);
  d.Minimum = ReadShortString(a, 94, 50);
  d.Maximum = ReadShortString(a, 145, 50);
  d.Default = ReadShortString(a, 196, 50);
  return d;
}

int32_t OldIndexHeaderSize(uint8_t version) { return version <= 2 ? kOldIndexHeaderSizeV1 : kOldIndexHeaderSizeV3; }

TOldIndexHeader ReadOldIndexHeader(std::span<const uint8_t> a, uint8_t version) {
  TOldIndexHeader h;
  h.UpdateStamp = ReadI32(a, 0);
  h.VersionNum = ReadU8(a, 8);
  h.IndexCount = ReadU8(a, 13);
  const bool v1 = version <= 2;
  const size_t size = static_cast<size_t>(v1 ? kOldIndexDefinitionSizeV1 : kOldIndexDefinitionSizeV3);
  // All 33 slots are decoded whatever IndexCount says, so the span has to cover the whole table.
  // Slot 1 starts at 14 + 76 = 90 in the older layout and at 14 + 120 = 134 in the newer.
  for (size_t i = 0; i < static_cast<size_t>(kOldIndexEntries); ++i) {
    const size_t at = kOldIndexesAt + i * size;
    TOldIndexDefinition& d = h.Indexes[i];
    d.IndexName = ReadShortString(a, at, 30);
    if (v1) {
      d.KeySize = ReadU8(a, at + 31);
      d.KeyDescending = ReadU8(a, at + 32) != 0;
      d.KeyCaseInsensitive = ReadU8(a, at + 33) != 0;
      d.KeyUnique = ReadU8(a, at + 34) != 0;
      d.KeyFieldCount = ReadU8(a, at + 35);
      for (size_t k = 0; k < static_cast<size_t>(kOldKeyFields); ++k) d.KeyFields[k] = ReadU16(a, at + 36 + 2 * k);
    } else {
      // KeySize is two bytes wide here against one in the older layout, which pushes the flags one
      // byte further.
      d.KeySize = ReadU16(a, at + 31);
      d.KeyDescending = ReadU8(a, at + 33) != 0;
      d.KeyCaseInsensitive = ReadU8(a, at + 34) != 0;
      d.KeyUnique = ReadU8(a, at + 35) != 0;
      d.KeyCompressionType = ReadU8(a, at + 36);
      d.KeyFieldCount = ReadU8(a, at + 37);
      for (size_t k = 0; k < static_cast<size_t>(kOldKeyFields); ++k) d.KeyFields[k] = ReadU16(a, at + 54 + 2 * k);
      d.DataRootPage = ReadI32(a, at + 96);
    }
  }
  if (!v1) {
    h.NextEndingPage = ReadI32(a, 9);
    h.NoPrimaryIndex = ReadU8(a, 3978) != 0;
  }
  return h;
}

TOldBlobHeader ReadOldBlobHeader(std::span<const uint8_t> a) {
  TOldBlobHeader h;
  // The error code is passed on each read so that a short span is reported as BLOB damage, not
  // under the readers' default code.
  h.UpdateStamp = ReadI32(a, 0, NUXTOR_MEMOCORRUPT);
  h.VersionNum = ReadU8(a, 8, NUXTOR_MEMOCORRUPT);
  h.NextFreeBlock = ReadI32(a, 9, NUXTOR_MEMOCORRUPT);
  h.NextEndingBlock = ReadI32(a, 13, NUXTOR_MEMOCORRUPT);
  return h;
}

int32_t TOldBlockNumbering::BlockOf(int64_t reference) const {
  // Zero means no block and returns before the checks, which would otherwise reject it.
  if (reference == 0) return 0;
  int64_t block = reference;
  if (FOffsets) {
    const int64_t from_first = reference - kOldBlobHeaderSize;
    // The block size is tested before the modulo, which would otherwise divide by zero. An offset
    // inside the header or between block starts is damage.
    if (from_first < 0 || FBlockSize <= 0 || from_first % FBlockSize != 0) RaiseBufferDamage(NUXTOR_MEMOCORRUPT);
    // Blocks count from 1 after the 512-byte header: with 512-byte blocks, offset 1536 gives 1024
    // / 512 + 1 = 3.
    block = from_first / FBlockSize + 1;
  }
  // Checked while still 64 bits wide, so the narrowing below cannot lose anything.
  if (block < 1 || block > FBlocksUsed) RaiseBufferDamage(NUXTOR_MEMOCORRUPT);
  return static_cast<int32_t>(block);
}

}  // namespace nuxtor
