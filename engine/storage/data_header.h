// TDataHeader: the first 512 bytes of a table's data file, and the
// 25-byte header at the start of every record.
//
// Both are read and written field by field at fixed little-endian offsets.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/md5.h"
#include "engine/storage/table_file_header.h"

namespace nuxtor {

inline constexpr int32_t kDataHeaderSize = kTableFileHeaderSize;
inline constexpr uint8_t kDataFileVersion = 6;
inline constexpr int32_t kRecordHeaderSize = 25;
inline constexpr int32_t kMaxRecordLength = 65534;
// LastUpdated is stored as the date-time value minus this many days.
inline constexpr double kLastUpdatedBias = 693594.0;

struct TDataHeader : TTableFileHeader {
  int32_t NextFreeRecord = 0;    // head of the free-record chain, 0 = empty
  int32_t NextEndingRecord = 0;  // number the next appended record gets
  int32_t LastRecordID = 0;
  int32_t LastAutoIncID = 0;
  int32_t RecordCount = 0;  // active records
  uint16_t RecordLength = 0;
  uint16_t FieldCount = 0;
  uint16_t BlobFieldCount = 0;
  int32_t BlobBlockSize = 0;
  int32_t LastBlobSignature = 0;
  int32_t IndexPageSize = 0;
  double LastUpdated = 0;  // as stored (biased)
  std::string Description;  // at most 100 characters
  bool Encrypted = false;
  TMD5Digest Digest{};  // password digest of an encrypted table
  int32_t LocaleID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
};

// Writes the header into the 512 bytes at `area` (reserved bytes zero).
void PackDataHeader(const TDataHeader& header, uint8_t* area);
// Reads the header from the 512 bytes at `area`; a description length
// beyond 100 is cut; IsDirty comes back false.
TDataHeader UnpackDataHeader(const uint8_t* area);

// Offsets within the record header.
inline constexpr int32_t kRecordStatusOffset = 0;
inline constexpr int32_t kRecordNextFreeOffset = 1;
inline constexpr int32_t kRecordIDOffset = 5;
inline constexpr int32_t kRecordHashOffset = 9;

// Record status values.
inline constexpr uint8_t kRecordActive = 0;
inline constexpr uint8_t kRecordDeleted = 1;
inline constexpr uint8_t kRecordCachedUpdate = 3;

}  // namespace nuxtor
