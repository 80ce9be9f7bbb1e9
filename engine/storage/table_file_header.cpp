/*
 * Moves the shared header fields between struct and raw bytes, stamps new headers and judges
 * loaded ones. A loaded header must be unpacked before it can be checked.
 */
#include "engine/storage/table_file_header.h"

#include <algorithm>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {
namespace {

constexpr size_t kUpdateStampAt = 0;
constexpr size_t kEmptySpace1At = 4;
constexpr size_t kVersionNumAt = 8;
// The 16 signature bytes end at 9 + 16 = 25, exactly where the free-chain head begins.
constexpr size_t kFileSignatureAt = 9;

}  // namespace

void PackTableFileHeader(const TTableFileHeader& h, std::span<uint8_t> b) {
  // This also wipes the chain fields, so a file kind must write those after this call.
  std::fill(b.begin(), b.end(), uint8_t{0});
  WriteI32(b, kUpdateStampAt, h.UpdateStamp);
  WriteI32(b, kEmptySpace1At, h.EmptySpace1);
  WriteU8(b, kVersionNumAt, h.VersionNum);
  WriteBytes(b, kFileSignatureAt, h.FileSignature.data(), h.FileSignature.size());
}

void UnpackTableFileHeader(std::span<const uint8_t> b, TTableFileHeader& h) {
  h.UpdateStamp = ReadI32(b, kUpdateStampAt);
  h.EmptySpace1 = ReadI32(b, kEmptySpace1At);
  h.VersionNum = ReadU8(b, kVersionNumAt);
  ReadBytes(b, kFileSignatureAt, h.FileSignature.data(), h.FileSignature.size());
  h.IsDirty = false;
}

// UpdateStamp and EmptySpace1 keep whatever values the caller's header holds.
void StartTableFileHeader(TTableFileHeader& h, uint8_t version) {
  h.VersionNum = version;
  h.FileSignature = DataEngine()->SignatureDigest();
  h.IsDirty = true;
}

uint16_t TableFileHeaderError(const TTableFileHeader& h, uint8_t version) {
  // The version is judged first, so a mismatch is reported without looking at the signature.
  if (h.VersionNum != version) return TDataEngine::ValidVersion(h.VersionNum) ? NUXTOR_OLDVERSION : NUXTOR_BADSIGNATURE;
  if (!MD5DigestCompare(h.FileSignature, DataEngine()->SignatureDigest()) &&
      !MD5DigestCompare(h.FileSignature, TDataEngine::DefaultSignatureDigest())) {
    return NUXTOR_BADSIGNATURE;
  }
  return 0;
}

}  // namespace nuxtor
