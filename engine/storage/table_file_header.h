// TTableFileHeader: the fields that open the 512-byte header of every table
// file (data, index, BLOB) at the same offsets, and the rules the three
// files share for them: which version and signature an open accepts, and
// what a new header starts with.
//
// Shared start of every header (little-endian):
//    0 UpdateStamp (4)   4 EmptySpace1 (4)   8 VersionNum (1)
//    9 FileSignature (16)
//   25 head of the free chain (4)   29 number of the next appended block (4)
// Each file kind names the two chain fields after its blocks (records,
// pages, BLOB blocks) and lays out the rest of the 512 bytes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/storage/md5.h"

namespace nuxtor {

inline constexpr int32_t kTableFileHeaderSize = 512;
// Offsets of the free-chain head and the next block number.
inline constexpr size_t kHeaderNextFreeAt = 25;
inline constexpr size_t kHeaderNextEndingAt = 29;

struct TTableFileHeader {
  int32_t UpdateStamp = 0;      // raised by every header write of any user
  int32_t EmptySpace1 = 0;
  uint8_t VersionNum = 0;
  TMD5Digest FileSignature{};   // MD5 of the engine signature that made it
  bool IsDirty = false;         // in memory only: changed since the last write
};

// Zeroes the whole header `area` and writes the shared fields (not the
// chain fields, which the kind writes under its own names).
void PackTableFileHeader(const TTableFileHeader& header, std::span<uint8_t> area);
// Reads the shared fields; IsDirty comes back false.
void UnpackTableFileHeader(std::span<const uint8_t> area, TTableFileHeader& header);

// Makes `header` a new one of `version` signed by this engine, dirty.
void StartTableFileHeader(TTableFileHeader& header, uint8_t version);
// The error an open raises for the header: 0 when it is of `version` and
// signed by this engine or with the default signature; else 12035 for a
// known older version and 12036 for anything else.
uint16_t TableFileHeaderError(const TTableFileHeader& header, uint8_t version);

}  // namespace nuxtor
