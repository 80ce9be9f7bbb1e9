// TDataCursor: the headers of a table's three files, read from the open
// table or, for the data header, from the file of a closed table of any
// format version; and the BLOB space a table uses.
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_tree.h"
#include "engine/cursor/table_upgrade_layouts.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/blob_header.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_file_header.h"

namespace nuxtor {

// Answers what a table's headers hold and how much space its BLOBs take. An open table's headers
// are copied from FDataTable; for a closed one only GetDataHeader has an answer, either from the
// remote side or by reading the start of the file and choosing the layout by the version byte.
// UpdateDataHeader and GetBlobSpaceUsed need an open local table. The BLOB count holds one record
// or block at a time and puts it back before it fetches the next.
void TDataCursor::GetDataHeader(TDataHeader& Header, std::string& Password) {
  Password.clear();
  if (FIsOpen) {
    Header = FDataTable->GetDataHeader();
    if (Header.Encrypted) Password = FDataTable->GetPassword();
    return;
  }
  if (GetIsRemote()) return RemoteGetDataHeader(Header, Password);

  TEngineFile file;
  file.SetFileName(FDataDirectory->GetDirectory() + FTableName + DataEngine()->DataExtension());
  file.SetInMemory(FDataDirectory->GetInMemory());
  std::vector<uint8_t> area(static_cast<size_t>(kDataHeaderSize), 0);
  file.OpenFile();
  int64_t read = 0;
  try {
    read = file.Read(area.data(), kDataHeaderSize, true);
  } catch (...) {
    file.CloseFile();
    throw;
  }
  file.CloseFile();

  TTableFileHeader common;
  // The length is checked before the version byte is used: the area starts zeroed, so an empty
  // file would otherwise pass as version 0.
  if (read < kOldDataHeaderSize) RaiseError(NUXTOR_BADSIGNATURE);
  const uint8_t version = area[8];
  if (version > kDataFileVersion) RaiseError(NUXTOR_BADSIGNATURE);
  if (version == kDataFileVersion) {
    if (read < kDataHeaderSize) RaiseError(NUXTOR_BADSIGNATURE);
    UnpackTableFileHeader(area, common);
    if (TableFileHeaderError(common, kDataFileVersion) != 0) RaiseError(NUXTOR_BADSIGNATURE);
    Header = UnpackDataHeader(area.data());
    if (Header.Encrypted) {
      // The open finds the password among the session's, or asks the
      // password callback, and refuses without one (10498).
      OpenCursor();
      // Header was already filled from the file; the cursor is opened just for the password and
      // closed again, as the caller had it.
      Password = FDataTable->GetPassword();
      CloseCursor(false);
    }
    return;
  }

  // Versions 0-5: the old 127-byte header, mapped onto a current one.
  const TOldDataHeader old = ReadOldDataHeader(std::span<const uint8_t>(area.data(), kOldDataHeaderSize));
  if (old.Encrypted) {
    // Its password and description are scrambled with keys this engine
    // does not hold: say so rather than answer scrambled text.
    RaiseError(NUXTOR_OLDVERSION);
  }
  // Starts from defaults, so that a field with no counterpart in the old header does not keep what
  // the caller's Header held.
  Header = TDataHeader{};
  Header.UpdateStamp = old.UpdateStamp;
  // Keeps the file's own version, while FileSignature below is that of the current format; a
  // caller can tell an old table by this number.
  Header.VersionNum = version;
  StartTableFileHeader(common, kDataFileVersion);
  Header.FileSignature = common.FileSignature;
  Header.BlobBlockSize = old.BlobBlockSize;
  Header.NextFreeRecord = old.NextFreeRecord;
  Header.NextEndingRecord = old.NextEndingRecord;
  Header.LastRecordID = old.LastRecordID;
  Header.LastAutoIncID = old.LastRecordID;
  // Set to 0 for an old table whatever it holds, so it does not tell whether the table is empty.
  Header.RecordCount = 0;
  Header.RecordLength = old.RecordLength;
  Header.FieldCount = old.FieldCount;
  Header.BlobFieldCount = old.BlobFieldCount;
  Header.LastUpdated = old.LastUpdated;
  Header.Description = old.Description;
  Header.Encrypted = false;
  // The language goes in the low 16 bits and the sort ID above them: language 1033 with sort 1
  // gives 1033 + 65536 = 66569.
  Header.LocaleID = static_cast<int32_t>(uint32_t{old.LanguageID} | (uint32_t{old.SortID} << 16));
  Header.UserMajorVersion = old.UserMajorVersion;
  Header.UserMinorVersion = old.UserMinorVersion;
  Header.LastBlobSignature = old.LastBlobSignature;
  Header.IndexPageSize = kOldIndexPageSize;
}

// A closed table gives false and leaves Header untouched; unlike GetDataHeader, this does not go
// to the file.
bool TDataCursor::GetIndexHeader(TIndexHeader& Header) const {
  if (!FIsOpen) return false;
  Header = FDataTable->GetIndexHeader();
  return true;
}

bool TDataCursor::GetBlobHeader(TBlobHeader& Header) const {
  if (!FIsOpen) return false;
  Header = FDataTable->GetBlobHeader();
  return true;
}

void TDataCursor::UpdateDataHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion, uint16_t NewUserMinorVersion,
                                   bool NewEncrypted, std::string_view NewPassword, const std::string& NewDescription,
                                   int32_t NewIndexPageSize, int32_t NewBlobBlockSize, int32_t NewLastAutoIncID) {
  if (!FIsOpen) RaiseError(NUXTOR_HEADERCORRUPT);
  RefuseRemoteFileAccess("the data header (a remote table changes it by an alteration)");
  FDataTable->UpdateDataHeader(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted, NewPassword,
                               NewDescription, NewIndexPageSize, NewBlobBlockSize, NewLastAutoIncID);
}

// Returns bytes in whole blocks: those of the BLOBs that records point to, plus the blocks on the
// free chain. A table without BLOBs gives 0 before any record is read.
int64_t TDataCursor::GetBlobSpaceUsed() {
  if (!FIsOpen) RaiseError(NUXTOR_HEADERCORRUPT);
  RefuseRemoteFileAccess("BLOB blocks");
  if (!FDataTable->HasBlobs()) return 0;
  TDataFile& file = FDataTable->DataFile();
  const int64_t block_size = GetBlobBlockSize();
  const int64_t capacity = GetBlobBlockBufferSize();
  const int32_t blocks_used = GetPhysicalBlocksUsed();
  int64_t total = 0;
  const int32_t records = GetPhysicalRecordsUsed();
  for (int32_t n = 1; n <= records; ++n) {
    TRecord* record = nullptr;
    if (!GetRecord(n, true, false, record, 1)) RaiseError(NUXTOR_HEADERCORRUPT);
    std::vector<int32_t> firsts;
    for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
      const TFieldDefinition& field = *file.GetFieldDefinitionByPos(position);
      // A byte other than 1 at the field's offset means there is no BLOB to count; the number of
      // its first block follows that byte.
      if (field.DataType != kFieldTypeBlob || record->Data()[field.Offset] != 1) continue;
      const int32_t first = ReadI32({record->Data() + field.Offset + 1, 8}, 0);
      // Block numbers run from 1, so with 40 blocks in use a 0 or a 41 is passed over rather than
      // fetched.
      if (first >= 1 && first <= blocks_used) firsts.push_back(first);
    }
    // The block numbers were copied out, so the record can go back before blocks are fetched; it
    // must not be used after this.
    PutRecord(record);
    for (int32_t first : firsts) {
      TBlock* block = nullptr;
      if (!GetBlock(first, 0, block)) RaiseError(NUXTOR_HEADERCORRUPT);
      const int64_t length = block->GetTotalLength();
      PutBlock(block);
      // Rounds up to whole blocks from the total length held in the first block, without walking
      // the chain: 1200 bytes at a capacity of 500 make (1200 + 499) / 500 = 3 blocks. The
      // capacity test also keeps the divisor from being zero.
      if (capacity > 0 && length > 0) total += (length + capacity - 1) / capacity * block_size;
    }
  }
  // The free chain, never followed further than there are blocks.
  int32_t next = FDataTable->GetBlobHeader().NextFreeBlock;
  // A chain that loops back on itself would not end without the walked limit; with 8 blocks in use
  // it stops after 8 steps.
  for (int32_t walked = 0; next >= 1 && next <= blocks_used && walked < blocks_used; ++walked) {
    total += block_size;
    TBlock* block = nullptr;
    if (!GetBlock(next, 0, block)) RaiseError(NUXTOR_HEADERCORRUPT);
    next = block->GetNextNumber();
    PutBlock(block);
  }
  return total;
}

}  // namespace nuxtor
