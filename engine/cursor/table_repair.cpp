// TDataCursor::RepairTable: verification and repair of a whole table.
//
// One run walks the table in a fixed order: the headers of the three files,
// every record (its ID, status, hash, index keys and BLOB chains), the
// structure of every index, a rebuild of the indexes when they do not match
// the records, and the header counters. Each finding is one log line; a
// repaired finding ends with ", error fixed".
//
// Safety:
//  - Verifying reads only: nothing it finds is fixed, and what the run
//    touched in the caches is dropped, never written.
//  - Repairing never works on the only copy. While the table is held
//    exclusively its three files are copied into a work table beside it,
//    and the run repairs the copy (its messages naming the real table).
//    When the run found nothing and no rebuild was asked for, the copy is
//    deleted. Otherwise the repaired copy replaces the table through the
//    safe replacement, which keeps the old files under the backup
//    extensions, so whatever the repair cut or deleted is still on disk;
//    a process killed at any point leaves the old table or the new one.
//  - Reading a record's fields needs definitions that lie within the
//    record: when the header findings say otherwise and cannot be fixed
//    (verifying), the record and index passes are skipped.
#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/full_text_words.h"
#include "engine/cursor/index_tree.h"
#include "engine/cursor/table_rebuild.h"
#include "engine/cursor/table_work.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/header_repair_log.h"
#include "engine/storage/index_file.h"
#include "engine/storage/number_helpers.h"
#include "engine/storage/table_replacement.h"

namespace nuxtor {

namespace {

constexpr int32_t kMaxCounter = 2147483647;

}  // namespace

// One run of the verification or repair over an open cursor (opened with
// FRepairing, exclusive).
class TTableRepair {
 public:
  TTableRepair(TDataCursor& cursor, bool verify_only, bool fix_blob_signatures, bool recover_deleted,
               bool force_rebuild)
      : C(cursor),
        FVerify(verify_only),
        FFixSignatures(fix_blob_signatures),
        FRecover(recover_deleted),
        FForce(force_rebuild || recover_deleted) {}

  bool Run();

 private:
  void Log(const std::string& line) {
    if (C.FLogCallback != nullptr) C.FLogCallback(C.FLogClientData, line);
  }
  void Progress(const std::string& text, uint16_t percent) {
    if (C.FSteppedProgressCallback != nullptr) C.FSteppedProgressCallback(C.FSteppedProgressClientData, text, percent);
  }
  // Steps of at least the session's progress step, then 100 once.
  class TStepper {
   public:
    TStepper(TTableRepair& owner, std::string text) : FOwner(owner), FText(std::move(text)) {}
    void Step(int64_t done, int64_t total) {
      if (total <= 0) return;
      const auto percent = static_cast<uint16_t>(done * 100 / total);
      if (percent >= FLast + FOwner.C.FDataDirectory->GetProgressPercent() && percent > FLast) {
        FLast = percent;
        FOwner.Progress(FText, percent);
      }
    }
    void Finish() {
      if (FLast != 100) FOwner.Progress(FText, 100);
      FLast = 100;
    }

   private:
    TTableRepair& FOwner;
    std::string FText;
    uint16_t FLast = 0;
  };

  std::string RecordRef(int32_t n, int32_t id) const {
    return std::to_string(n) + " (logical record ID of " + std::to_string(id) + ")";
  }
  std::string Fixed() const { return FVerify ? "" : ", error fixed"; }
  bool FieldsAreSafe();
  void RecordPass();
  void CheckRecord(int32_t n, TRecord& record);
  void CheckBlobFields(int32_t n, int32_t id, TRecord& record);
  bool RepairBlob(int32_t& first, int32_t record_id, int32_t n, int32_t signature);
  void IndexStructurePass();
  void RebuildIndexes();
  void CheckCounters();
  bool FindRecordID(int32_t id, size_t& position) const {
    const auto at = std::lower_bound(FRecordIDList.begin(), FRecordIDList.end(), id);
    position = static_cast<size_t>(at - FRecordIDList.begin());
    return at != FRecordIDList.end() && *at == id;
  }
  TDataFile& Data() { return C.FDataTable->DataFile(); }

  TDataCursor& C;
  const bool FVerify;
  const bool FFixSignatures;
  const bool FRecover;
  bool FForce;
  bool FResult = true;
  bool FIndexValid = true;
  bool FRecordsReadable = true;
  std::vector<int32_t> FRecordIDList;     // IDs seen, sorted
  std::vector<int32_t> FBlockOffsetList;  // blocks of the chain being walked, sorted
  TDataBitmap FBlocksSeen;                // blocks of every chain already walked
  int32_t FRunLastRecordID = 0;
  int32_t FHighRecordID = 0;
  int32_t FHighAutoIncID = 0;
  int32_t FRecordCount = 0;
  int32_t FStartLastRecordID = 0;
  // The header's record count before any pass, and the records the record
  // pass counted: an index rebuild resets the header's count as it goes.
  int32_t FStoredRecordCount = 0;
  int32_t FCountedRecords = 0;
};

bool TTableRepair::Run() {
  const std::string name = C.GetProperTableName();
  const std::string what = FVerify ? "Verification of table " : "Repair of table ";
  C.OpenCursor();
  Log(what + name + " started at " + TableWorkNowText());

  const std::string headers = FVerify ? "Verifying headers" : "Repairing headers";
  Progress(headers, 0);
  const THeaderRepairLog log = [this](const std::string& line) { Log(line); };
  TDataTable& table = *C.FDataTable;
  const bool data_valid = table.DataFile().RepairHeader(log, FVerify);
  bool index_valid = table.IndexFile().RepairHeader(log, FVerify);
  const bool blob_valid = table.HasBlobs() ? table.BlobFile().RepairHeader(log, FVerify) : true;
  FResult = data_valid && index_valid && blob_valid;
  FIndexValid = index_valid;
  // The repaired definitions are the ones the record pass reads through.
  if (!FVerify) {
    C.GetPhysicalFields();
    // The cursor's work records were made for the length the header had.
    C.SetWorkRecordSize(table.DataFile().GetHeader().RecordLength);
    C.FWriteIndexes.clear();
  }
  try {
    C.GetTextIndexParams();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    Log("Invalid or corrupt text indexing parameters in index" + Fixed());
    if (!FVerify) {
      TTextIndexParams defaults;
      GetDefaultTextIndexParams(defaults, C.GetLocaleID());
      const std::vector<std::string> words = TTableRebuild::StopWordsOf(defaults);
      C.SetTextIndexParams(&words, defaults.SpaceChars, defaults.IncludeChars);
    }
    FIndexValid = false;
    FResult = false;
  }
  Progress(headers, 100);

  FRecordsReadable = FieldsAreSafe();
  if (!FRecordsReadable) {
    FResult = false;
    FIndexValid = false;
  } else {
    FStartLastRecordID = Data().GetLastRecordID();
    FRunLastRecordID = FStartLastRecordID;
    FStoredRecordCount = Data().GetRecordCount();
    RecordPass();
    FCountedRecords = FRecordCount;
    // A forced rebuild checks the indexes first all the same, so that it
    // reports what a plain repair would; recovered records are in no index.
    if (FIndexValid && !FRecover) IndexStructurePass();
    if (FForce || !FIndexValid) RebuildIndexes();
    CheckCounters();
  }
  Log(what + name + " completed at " + TableWorkNowText());
  return FResult;
}

bool TTableRepair::FieldsAreSafe() {
  TDataFile& file = Data();
  const int32_t length = file.GetHeader().RecordLength;
  if (length < kRecordHeaderSize || length > kMaxRecordLength) return false;
  for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
    const TFieldDefinition* field = file.GetFieldDefinitionByPos(position);
    if (field == nullptr || !file.FieldInRecord(*field)) return false;
  }
  // Every index must be able to build its keys from the records.
  try {
    for (int32_t position = 0; position <= C.FDataTable->GetIndexCount(); ++position) C.WriteIndex(position);
  } catch (const std::exception&) {
    C.FWriteIndexes.clear();
    FIndexValid = false;
    if (FVerify) return false;
  }
  return true;
}

void TTableRepair::RecordPass() {
  // A verification keeps a header that counts more records than the file
  // holds: only those the file holds are read, and one at a time (a read
  // ahead would reach past the file's end, which reads as damage).
  const int32_t counted = C.FDataTable->GetPhysicalRecordsUsed();
  const int32_t used = std::min(counted, Data().RecordsOnDisk());
  const bool read_ahead = used == counted;
  if (C.FDataTable->HasBlobs()) FBlocksSeen.SetBitCount(C.GetPhysicalBlocksUsed() + 1);
  TStepper stepper(*this,
                   FVerify ? "Verifying record, index, and BLOB data" : "Repairing record, index, and BLOB data");
  for (int32_t n = 1; n <= used; ++n) {
    TRecord* record = nullptr;
    if (!C.GetRecord(n, read_ahead, false, record, 1)) C.RaiseError(NUXTOR_HEADERCORRUPT);
    int32_t id = record->GetID();
    try {
      CheckRecord(n, *record);
    } catch (const EAbort&) {
      C.PutRecord(record);
      throw;
    } catch (const std::exception& error) {
      id = record->GetID();
      Log("Unexpected error '" + ErrorTextInCodePage(error) + "'" +
          (FVerify ? " during verification for physical record # " : " during repair for physical record # ") +
          RecordRef(n, id) + ", " + (FVerify ? "continuing with verification" : "continuing with repair"));
      FResult = false;
    }
    C.PutRecord(record);
    stepper.Step(n, used);
  }
  stepper.Finish();
}

void TTableRepair::CheckRecord(int32_t n, TRecord& record) {
  TDataFile& file = Data();
  int32_t id = record.GetID();
  size_t position = 0;
  if (id == 0 || FindRecordID(id, position)) {
    Log("Record ID " + std::to_string(id) + " for physical record # " + std::to_string(n) +
        (FVerify ? " is invalid" : " is invalid, error fixed"));
    // IDs wrap to 1 past the largest: one already met is never handed out
    // again (the list holds fewer IDs than there are, so this ends).
    do {
      if (FVerify) {
        FRunLastRecordID = WrapIncInteger(FRunLastRecordID);
        id = FRunLastRecordID;
      } else {
        id = file.GetNextRecordID();
      }
    } while (FindRecordID(id, position));
    if (!FVerify) record.SetID(id);
    FResult = false;
    FindRecordID(id, position);
  }
  if (position >= FRecordIDList.size() || FRecordIDList[position] != id) {
    FRecordIDList.insert(FRecordIDList.begin() + static_cast<std::ptrdiff_t>(position), id);
  }
  FHighRecordID = std::max(FHighRecordID, id);

  if (record.GetStatus() != kRecordActive) {
    if (FRecover) {
      if (!FVerify) record.SetStatus(kRecordActive);
      ++FRecordCount;
      return;
    }
    if (!FVerify) C.SetNextFreeRecord(&record, n);
    if (C.FDataTable->HasBlobs()) CheckBlobFields(n, id, record);
    return;
  }

  // The hash, computed over a buffer of the cursor's record size.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(C.FRecordSize, record.Size())));
  std::memcpy(buffer.data(), record.Data(), static_cast<size_t>(record.Size()));
  TMD5Digest hash{};
  C.CalcRecordHash(buffer.data(), hash);
  if (hash != record.GetHash()) {
    Log("Checksum for physical record # " + RecordRef(n, id) + " is invalid and " +
        "the data is most likely corrupted" + Fixed());
    if (!FVerify) record.SetHash(hash);
    FResult = false;
  }
  ++FRecordCount;

  if (FIndexValid && !FRecover) {
    try {
      for (int32_t index = 0; index < C.WriteIndexCount(); ++index) {
        TDataCursor::TWriteIndex& write = C.WriteIndex(index);
        std::fill(write.NewKey.begin(), write.NewKey.end(), 0);
        write.Keys.GetKeyValues({record.Data(), static_cast<size_t>(record.Size())}, write.NewKey);
        if (!write.Tree->VerifyIndexKey(write.NewKey.data(), n)) {
          FIndexValid = false;
          break;
        }
      }
    } catch (const std::exception&) {
      FIndexValid = false;
    }
  }

  for (int32_t position_in_table = 1; position_in_table <= file.GetFieldCount(); ++position_in_table) {
    const TFieldDefinition& field = *file.GetFieldDefinitionByPos(position_in_table);
    if (field.DataType != kFieldTypeInteger || field.SubType != 29) continue;
    if (record.Data()[field.Offset] != 1) continue;
    const int32_t value = ReadI32({record.Data() + field.Offset + 1, 4}, 0);
    if (value != 0) FHighAutoIncID = std::max(FHighAutoIncID, value);
  }
  if (C.FDataTable->HasBlobs()) CheckBlobFields(n, id, record);

  if (FIndexValid && !FRecover) {
    std::memcpy(buffer.data(), record.Data(), static_cast<size_t>(record.Size()));
    try {
      if (!C.VerifyTextIndexes(buffer.data(), n)) FIndexValid = false;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception&) {
      FIndexValid = false;
    }
  }
}

void TTableRepair::CheckBlobFields(int32_t n, int32_t id, TRecord& record) {
  TDataFile& file = Data();
  const int32_t blocks_used = C.GetPhysicalBlocksUsed();
  for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
    const TFieldDefinition& field = *file.GetFieldDefinitionByPos(position);
    if (field.DataType != kFieldTypeBlob) continue;
    uint8_t* value = record.Data() + field.Offset;
    int32_t block = ReadI32({value + 1, 8}, 0);
    const int32_t signature = ReadI32({value + 1, 8}, 4);
    const bool not_null = value[0] == 1;
    const std::string bad_offset_line = "Invalid BLOB offset into BLOB file for physical record # ";
    if (block < 0 || block > blocks_used) {
      Log(bad_offset_line + (FVerify ? RecordRef(n, id)
                                     : std::to_string(n) + "(logical record ID of " + std::to_string(id) +
                                           "), error fixed"));
      block = 0;
      FResult = false;
    } else if (block != 0) {
      if (!RepairBlob(block, id, n, signature)) FResult = false;
    } else if (not_null && record.GetStatus() == kRecordActive) {
      Log(bad_offset_line + (FVerify ? RecordRef(n, id)
                                     : std::to_string(n) + "(logical record ID of " + std::to_string(id) +
                                           "), error fixed"));
      FResult = false;
    }
    if (!FVerify) {
      const bool keep_null_flag = block != 0 && value[0] == 1;
      uint8_t updated[9] = {};
      updated[0] = keep_null_flag ? 1 : 0;
      WriteI32({updated + 1, 8}, 0, block);
      WriteI32({updated + 1, 8}, 4, block != 0 ? signature : 0);
      // A deleted slot keeps its (emptied) chain without a value.
      if (record.GetStatus() != kRecordActive) updated[0] = value[0];
      if (std::memcmp(updated, value, sizeof(updated)) != 0) {
        std::memcpy(value, updated, sizeof(updated));
        record.SetDirty();
      }
    }
  }
}

bool TTableRepair::RepairBlob(int32_t& first, int32_t record_id, int32_t n, int32_t signature) {
  if (first == 0) return true;
  const std::string ending = FVerify ? std::to_string(n) + " (logical record ID of " + std::to_string(record_id) + ")"
                                     : std::to_string(n) + " (logical record ID of " + std::to_string(record_id) +
                                           "), error fixed";
  const int32_t blocks_used = C.GetPhysicalBlocksUsed();
  const int32_t capacity = C.GetBlobBlockBufferSize();
  FBlockOffsetList.clear();
  bool sound = true;

  // A first block another chain already holds: the value cannot be this
  // record's, and two records must never share a chain.
  if (FBlocksSeen.BitSet(first)) {
    Log("Invalid BLOB offset in BLOB file for physical record # " + ending);
    if (!FVerify) first = 0;
    return false;
  }
  TBlock* block = nullptr;
  if (!C.GetBlock(first, 0, block)) C.RaiseError(NUXTOR_HEADERCORRUPT);
  struct THeld {
    TDataCursor& cursor;
    TBlock*& block;
    ~THeld() {
      if (block != nullptr) cursor.PutBlock(block);
    }
  } held{C, block};

  if (block->GetSignature() != signature) {
    if (FFixSignatures) {
      block->SetSignature(signature);
    } else {
      Log("Invalid BLOB offset in BLOB file for physical record # " + ending);
      if (!FVerify) first = 0;
      return false;
    }
  }
  const int32_t total = block->GetTotalLength();
  int64_t sum = 0;
  if (!FVerify) block->SetPrevNumber(0);
  FBlockOffsetList.push_back(first);
  FBlocksSeen.SetBit(first);
  const int32_t first_number = first;
  int32_t current_number = first;

  auto cut = [&] {
    if (!FVerify) block->SetNextNumber(0);
  };
  if (total > 0) {
    while (block->GetNextNumber() != 0) {
      if (sum < total && block->GetLength() != std::min<int64_t>(capacity, total - sum)) {
        Log("Invalid block size in BLOB file for physical record # " + ending);
        cut();
        sound = false;
        break;
      }
      const int32_t next = block->GetNextNumber();
      if (next < 1 || next > blocks_used) {
        Log("Invalid intra-block pointer in BLOB file for physical record # " + ending);
        cut();
        sound = false;
        break;
      }
      const auto at = std::lower_bound(FBlockOffsetList.begin(), FBlockOffsetList.end(), next);
      if ((at != FBlockOffsetList.end() && *at == next) || FBlocksSeen.BitSet(next)) {
        Log("Recursive intra-block pointer in BLOB file for physical record # " + ending);
        cut();
        sound = false;
        break;
      }
      FBlockOffsetList.insert(at, next);
      FBlocksSeen.SetBit(next);
      TBlock* next_block = nullptr;
      if (!C.GetBlock(next, 0, next_block)) C.RaiseError(NUXTOR_HEADERCORRUPT);
      if (sum < total) sum += block->GetLength();
      if (!FVerify) next_block->SetPrevNumber(current_number);
      C.PutBlock(block);
      block = next_block;
      current_number = next;
    }
  }
  if (sum < total) sum += block->GetLength();
  if (sum != total) {
    Log("BLOB size mismatch in BLOB file for physical record # " + ending);
    sound = false;
    if (!FVerify) {
      if (current_number == first_number) {
        block->SetTotalLength(static_cast<int32_t>(sum));
      } else {
        C.PutBlock(block);
        block = nullptr;
        if (!C.GetBlock(first_number, 0, block)) C.RaiseError(NUXTOR_HEADERCORRUPT);
        block->SetTotalLength(static_cast<int32_t>(sum));
      }
    }
  }
  return sound;
}

void TTableRepair::IndexStructurePass() {
  const int32_t count = C.FDataTable->GetIndexCount();
  // A verification keeps a header that counts more records than the file
  // holds: only those the file holds are read.
  const int32_t used = std::min(C.FDataTable->GetPhysicalRecordsUsed(), Data().RecordsOnDisk());
  TStepper stepper(*this, FVerify ? "Verifying index data" : "Repairing index data");
  try {
    for (int32_t position = 0; position <= count; ++position) {
      if (FRecordCount > 0 && !C.WriteIndex(position).Tree->VerifyIndex(FRecordCount, used)) {
        FIndexValid = false;
        break;
      }
      if (count > 0) stepper.Step(position, count);
    }
  } catch (const std::exception&) {
    FIndexValid = false;
  }
  stepper.Finish();
}

void TTableRepair::RebuildIndexes() {
  if (FVerify) {
    if (!FIndexValid) {
      Log("Indexes do not match record data and are invalid");
      FResult = false;
    }
    return;
  }
  const bool forced_only = FForce && FIndexValid;
  if (!forced_only) Log("Indexes do not match record data and are invalid, starting to fix indexes");
  TDataTable& table = *C.FDataTable;
  // The full-text parameters live in pages of the index file, which empties.
  const TTextIndexParams& params = C.GetTextIndexParams();
  const std::vector<std::string> stop_words = TTableRebuild::StopWordsOf(params);
  const TCharSet space_chars = params.SpaceChars;
  const TCharSet include_chars = params.IncludeChars;
  table.EmptyIndex();
  C.FWriteIndexes.clear();
  C.SetTextIndexParams(&stop_words, space_chars, include_chars);
  C.WriteTextIndexParams();
  std::vector<uint8_t> stored(static_cast<size_t>(std::max(C.FRecordSize, 0)));
  const int32_t used = table.GetPhysicalRecordsUsed();
  TStepper stepper(*this, forced_only ? "Rebuilding indexes" : "Repairing indexes");
  // The trees count against the table's record count, which the pass
  // below raises record by record.
  Data().SetRecordCount(0);
  for (int32_t n = 1; n <= used; ++n) {
    TRecord* record = nullptr;
    if (!C.GetRecord(n, true, false, record, 1)) C.RaiseError(NUXTOR_HEADERCORRUPT);
    const int32_t id = record->GetID();
    try {
      if (record->GetStatus() != kRecordDeleted) {
        const std::span<const uint8_t> data{record->Data(), static_cast<size_t>(record->Size())};
        bool duplicate = false;
        for (int32_t index = 0; index < C.WriteIndexCount() && !duplicate; ++index) {
          TDataCursor::TWriteIndex& write = C.WriteIndex(index);
          std::fill(write.NewKey.begin(), write.NewKey.end(), 0);
          write.Keys.GetKeyValues(data, write.NewKey);
          if (write.Keys.KeyUnique() && write.Tree->CheckForKeyViolation(write.NewKey.data())) duplicate = true;
        }
        if (duplicate) {
          Log("Error rebuilding index keys for physical record # " + RecordRef(n, id) + ", " +
              "error fixed but physical record deleted");
          // The slot keeps its BLOB chains, as every deleted slot does; the
          // values stay readable in the backup files.
          C.SetNextFreeRecord(record, n);
          FRecordCount = std::max(0, FRecordCount - 1);
          FResult = false;
        } else {
          Data().IncRecordCount();
          for (int32_t index = 0; index < C.WriteIndexCount(); ++index) {
            TDataCursor::TWriteIndex& write = C.WriteIndex(index);
            write.Tree->AddIndexKey(write.NewKey.data(), n);
          }
          std::fill(stored.begin(), stored.end(), 0);
          std::memcpy(stored.data(), record->Data(), std::min(stored.size(), static_cast<size_t>(record->Size())));
          C.CreateTextIndexes(stored.data(), n);
        }
      }
    } catch (const EAbort&) {
      C.PutRecord(record);
      throw;
    } catch (const std::exception& error) {
      Log("Unexpected error '" + ErrorTextInCodePage(error) + "'" + " during rebuild of index keys for physical record # " +
          RecordRef(n, id) + ", " + "continuing with repair");
      FResult = false;
    }
    C.PutRecord(record);
    stepper.Step(n, used);
  }
  stepper.Finish();
  Data().SetRecordCount(FRecordCount);
  if (!forced_only) {
    Log("Invalid indexes fixed");
    FResult = false;
  }
}

void TTableRepair::CheckCounters() {
  TDataFile& file = Data();
  if (FVerify) {
    if (FRunLastRecordID < FHighRecordID || FRunLastRecordID == kMaxCounter) {
      Log("Invalid next available record ID of " + std::to_string(FRunLastRecordID));
      FResult = false;
    }
  } else if (file.GetLastRecordID() < FHighRecordID || FStartLastRecordID == kMaxCounter) {
    Log("Invalid next available record ID of " + std::to_string(file.GetLastRecordID()) + ", error fixed");
    file.SetLastRecordID(FHighRecordID);
    FResult = false;
  }
  const int32_t last_auto_inc = file.GetLastAutoIncID();
  if (last_auto_inc < FHighAutoIncID || last_auto_inc == kMaxCounter) {
    Log("Invalid next available auto-increment value of " + std::to_string(last_auto_inc) + Fixed());
    if (!FVerify) file.SetLastAutoIncID(FHighAutoIncID);
    FResult = false;
  }
  if (FStoredRecordCount != FCountedRecords) {
    if (FRecover) {
      Log("Record count adjusted to reflect undeleted records");
    } else {
      Log("Invalid total record count of " + std::to_string(FStoredRecordCount) + Fixed());
    }
    FResult = false;
  }
  if (!FVerify) file.SetRecordCount(FRecordCount);
}

// ---- The public operation -----------------------------------------------------------

bool TTableRebuild::RepairClosed(TDataCursor& cursor, bool FixBlobSignatures, bool RecoverDeletedRecords,
                                 bool ForceIndexRebuild) {
  cursor.SetRepairing(true);
  bool result = false;
  {
    TTableRepair run(cursor, false, FixBlobSignatures, RecoverDeletedRecords, ForceIndexRebuild);
    result = run.Run();
  }
  cursor.FlushBuffers(true, false, true, true, true);
  cursor.CloseCursor(false);
  cursor.SetRepairing(false);
  return result;
}

bool TDataCursor::RepairTable(bool VerifyOnly, bool FixBlobSignatures, bool RecoverDeletedRecords,
                              bool ForceIndexRebuild, bool SendLog, bool SendProgress) {
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  if (!VerifyOnly) CheckNotReadOnly();
  // Deleted records are recovered only where the files are.
  if (GetIsRemote()) return RemoteRepairTable(VerifyOnly, FixBlobSignatures, ForceIndexRebuild, SendLog, SendProgress);

  if (VerifyOnly) {
    FRepairing = true;
    bool result = false;
    try {
      TTableRepair run(*this, true, FixBlobSignatures, RecoverDeletedRecords, ForceIndexRebuild);
      result = run.Run();
      // Nothing a verification touched is ever written.
      FDataTable->FreeBuffers(false, false, false);
      FDataTable->FreeBuffers(false, true, true);
    } catch (...) {
      if (FIsOpen) {
        try {
          FDataTable->FreeBuffers(false, false, false);
        } catch (...) {
          // Closing below drops the rest; the first error is the one to see.
        }
      }
      CloseCursor(true);
      FRepairing = false;
      throw;
    }
    CloseCursor(true);
    FRepairing = false;
    return result;
  }

  // Repair: hold the table while its files are copied and the copy
  // repaired, so that nobody changes it meanwhile.
  TSteppedProgressCallback progress = FSteppedProgressCallback;
  void* progress_data = FSteppedProgressClientData;
  TLogCallback log = FLogCallback;
  void* log_data = FLogClientData;
  FRepairing = true;
  std::optional<TTableWork> work;
  bool result = false;
  bool changed = false;
  try {
    OpenCursor();
    work.emplace(*FDataDirectory, FTableName);
    work->CopyFilesOf(*FDataTable);
    TDataCursor& repair = work->Cursor(GetProperTableName());
    repair.SetSteppedProgressCallback(progress_data, progress);
    repair.SetLogCallback(log_data, log);
    result = TTableRebuild::RepairClosed(repair, FixBlobSignatures, RecoverDeletedRecords, ForceIndexRebuild);
    changed = !result || ForceIndexRebuild || RecoverDeletedRecords;
    CloseCursor(true);
    FRepairing = false;
    if (changed) {
      work->ReplaceTable(false);
    } else {
      work->Discard();
    }
  } catch (...) {
    if (work) work->Discard();
    CloseCursor(true);
    FRepairing = false;
    throw;
  }
  return result;
}

}  // namespace nuxtor
