/*
 * Converts a data file's header between its 512-byte stored form and a TDataHeader, one field at a
 * time at fixed offsets. PackDataHeader and UnpackDataHeader mirror each other: both hand the part
 * shared by the table files to the common header functions first, then move the data file's own
 * fields with the same offset constants. The dirty flag breaks the symmetry, as it is written here
 * but not read back. Neither function judges the values it moves; the description length alone is
 * clamped.
 */
#include "engine/storage/data_header.h"

#include <algorithm>
#include <span>

#include "engine/storage/byte_order.h"

namespace nuxtor {
namespace {

// Offsets count bytes from the start of the header, and from here on a field begins where the one
// before it ends: the description at 71 takes one length byte and 100 characters and so ends at
// 172, and the 16-byte digest at 173 ends at 189. Widening a field would shift the later ones and
// make existing files unreadable.
constexpr size_t kLastRecordIDAt = 33;
constexpr size_t kLastAutoIncIDAt = 37;
constexpr size_t kRecordCountAt = 41;
constexpr size_t kRecordLengthAt = 45;
constexpr size_t kFieldCountAt = 47;
constexpr size_t kBlobFieldCountAt = 49;
constexpr size_t kBlobBlockSizeAt = 51;
constexpr size_t kLastBlobSignatureAt = 55;
constexpr size_t kIndexPageSizeAt = 59;
constexpr size_t kLastUpdatedAt = 63;
constexpr size_t kDescriptionAt = 71;
constexpr size_t kEncryptedAt = 172;
constexpr size_t kDigestAt = 173;
constexpr size_t kLocaleIDAt = 189;
constexpr size_t kUserMajorVersionAt = 193;
constexpr size_t kUserMinorVersionAt = 195;
constexpr size_t kIsDirtyAt = 197;
constexpr size_t kDescriptionCapacity = 100;

}  // namespace

void PackDataHeader(const TDataHeader& h, uint8_t* area) {
  std::span<uint8_t> b(area, kDataHeaderSize);
  PackTableFileHeader(h, b);
  WriteI32(b, kHeaderNextFreeAt, h.NextFreeRecord);
  WriteI32(b, kHeaderNextEndingAt, h.NextEndingRecord);
  WriteI32(b, kLastRecordIDAt, h.LastRecordID);
  WriteI32(b, kLastAutoIncIDAt, h.LastAutoIncID);
  WriteI32(b, kRecordCountAt, h.RecordCount);
  WriteU16(b, kRecordLengthAt, h.RecordLength);
  WriteU16(b, kFieldCountAt, h.FieldCount);
  WriteU16(b, kBlobFieldCountAt, h.BlobFieldCount);
  WriteI32(b, kBlobBlockSizeAt, h.BlobBlockSize);
  WriteI32(b, kLastBlobSignatureAt, h.LastBlobSignature);
  WriteI32(b, kIndexPageSizeAt, h.IndexPageSize);
  WriteDouble(b, kLastUpdatedAt, h.LastUpdated);
  WriteShortString(b, kDescriptionAt, kDescriptionCapacity, h.Description);
  WriteU8(b, kEncryptedAt, h.Encrypted ? 1 : 0);
  WriteBytes(b, kDigestAt, h.Digest.data(), h.Digest.size());
  WriteI32(b, kLocaleIDAt, h.LocaleID);
  WriteU16(b, kUserMajorVersionAt, h.UserMajorVersion);
  WriteU16(b, kUserMinorVersionAt, h.UserMinorVersion);
  WriteU8(b, kIsDirtyAt, h.IsDirty ? 1 : 0);
}

TDataHeader UnpackDataHeader(const uint8_t* area) {
  std::span<const uint8_t> b(area, kDataHeaderSize);
  TDataHeader h;
  UnpackTableFileHeader(b, h);
  h.NextFreeRecord = ReadI32(b, kHeaderNextFreeAt);
  h.NextEndingRecord = ReadI32(b, kHeaderNextEndingAt);
  h.LastRecordID = ReadI32(b, kLastRecordIDAt);
  h.LastAutoIncID = ReadI32(b, kLastAutoIncIDAt);
  h.RecordCount = ReadI32(b, kRecordCountAt);
  h.RecordLength = ReadU16(b, kRecordLengthAt);
  h.FieldCount = ReadU16(b, kFieldCountAt);
  h.BlobFieldCount = ReadU16(b, kBlobFieldCountAt);
  h.BlobBlockSize = ReadI32(b, kBlobBlockSizeAt);
  h.LastBlobSignature = ReadI32(b, kLastBlobSignatureAt);
  h.IndexPageSize = ReadI32(b, kIndexPageSizeAt);
  h.LastUpdated = ReadDouble(b, kLastUpdatedAt);
  // The length byte can hold up to 255, so a stored 130 becomes 100 here; without the limit the
  // text would run on into the encrypted flag and the digest.
  size_t length = std::min<size_t>(ReadU8(b, kDescriptionAt), kDescriptionCapacity);
  h.Description.assign(reinterpret_cast<const char*>(area + kDescriptionAt + 1), length);
  h.Encrypted = ReadU8(b, kEncryptedAt) != 0;
  ReadBytes(b, kDigestAt, h.Digest.data(), h.Digest.size());
  h.LocaleID = ReadI32(b, kLocaleIDAt);
  h.UserMajorVersion = ReadU16(b, kUserMajorVersionAt);
  h.UserMinorVersion = ReadU16(b, kUserMinorVersionAt);
  return h;
}

}  // namespace nuxtor
