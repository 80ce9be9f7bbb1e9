// TDataFile: a table's data file, a buffered file made of the 512-byte
// header, one 768-byte definition per field, then fixed-length records
// numbered from 1. TRecord: the cache buffer that holds one record.
//
// Record n starts at 512 + 768 * FieldCount + (n - 1) * RecordLength.
// Records used = NextEndingRecord - 1; a new record is appended at
// NextEndingRecord. Deleted records form a chain from NextFreeRecord
// through each record's NextFreeNumber (0 ends it); the next number to use
// is NextFreeRecord when not 0, else NextEndingRecord.
//
// Invariants while open:
//  1. FFieldDefinitions holds exactly FHeader.FieldCount definitions, in
//     position order (position p is FFieldDefinitions[p - 1]).
//  2. The header read from disk passed the checks of OpenFile: version 6,
//     a known signature, at most 1,024 fields, and sizes that can be used
//     as divisors and buffer sizes (see CheckHeaderSizes). The counters
//     and the record length's alignment are not checked there (the header
//     check reports them and the repair must open such a table): their
//     users check what they use.
//  3. FHeader.IsDirty / FFieldsAreDirty: changed in memory, not yet written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/buffered_file.h"
#include "engine/storage/data_header.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/header_repair_log.h"
#include "engine/storage/md5.h"

namespace nuxtor {

class TDataFile;

class TRecord final : public TBuffer {
 public:
  explicit TRecord(TDataFile* data_file);
  // A record whose bytes lie in the one allocation with the object: a
  // cache filling with records (a table walked or changed past its cache)
  // allocates, frees and misses once per record instead of twice.
  static std::unique_ptr<TRecord> Create(TDataFile* data_file);
  // Either kind of allocation goes back whole (Create's is one block).
  static void operator delete(void* memory) { ::operator delete(memory); }

  // Deciphers the raw record in place when the data header says the table
  // is encrypted, then fills from it (skipped as for every buffer).
  void Read(uint8_t* raw) override;
  // Puts the record into the raw block, enciphered when the table is.
  void Write(uint8_t* raw) override;

  uint8_t GetStatus() const;
  void SetStatus(uint8_t status);  // marks dirty
  // The next record of the free chain for a deleted record, else 0.
  int32_t GetNextFreeNumber() const;
  void SetNextFreeNumber(int32_t number);  // marks dirty
  // The same four bytes, holding the record's own number while it sits in
  // a cursor's buffer; the setter does not mark the buffer dirty.
  int32_t GetOriginalNumber() const;
  void SetOriginalNumber(int32_t number);
  int32_t GetID() const;
  void SetID(int32_t id);  // marks dirty
  TMD5Digest GetHash() const;
  void SetHash(const TMD5Digest& hash);  // marks dirty

 private:
  TRecord(TDataFile* data_file, uint8_t* area, size_t capacity);

  TDataFile* FDataFile;
};

class TDataFile final : public TBufferedFile {
 public:
  explicit TDataFile(TTableFileOwner* owner);
  ~TDataFile() override;

  // The table's proper name, for messages.
  std::string GetProperFileName() const override;

  // Opens and checks the header (12035 known older version, 12036 unknown
  // version or foreign signature, 8961 damaged header), finds the password
  // of an encrypted table, reads the definitions and sizes the cache. A
  // failed open leaves the file closed.
  void OpenFile() override;
  // Frees the definitions and the cache, then closes.
  void CloseFile() override;
  // Creates the file with an empty version-6 header (not yet written).
  void CreateFile() override;
  void FreeFieldDefinitions();

  // --- Cache policy.
  std::unique_ptr<TBuffer> CreateBuffer() override;
  bool ReusesFreedBuffers() const override { return true; }
  // A statement's own transaction holds up to its commit interval of
  // changed records in the cache (TDataEngine::StatementCommitInterval),
  // all of them allocated again by its next run when the commit's trim
  // freed them: as many spares are kept, at least the capacity.
  int32_t SparesKept(int32_t capacity) const override;
  [[noreturn]] void CorruptError() override;
  void CheckMaxBuffers() override;
  void IncNextBuffer() override;
  int32_t CalculateCapacity() override;
  int32_t CalculateReadAhead() override;
  int32_t GetIOBlockSize() const override { return FHeader.RecordLength; }
  int32_t GetBufferSize() const override { return FHeader.RecordLength; }
  int64_t GetHeaderSize() const override {
    return kDataHeaderSize + int64_t{kFieldDefinitionSize} * FHeader.FieldCount;
  }
  int32_t GetIOBlocksUsed() const override { return BlocksUsedBefore(FHeader.NextEndingRecord); }
  int32_t GetLastUpdateStamp() const override { return FHeader.UpdateStamp; }
  int32_t GetMRUBuffers() const override { return 4; }
  int32_t GetBufferExpand() const override { return 64; }
  int32_t GetReadAheadBuffers(TDataCursor* cursor, int32_t direction) override;

  // --- Header.
  void ReadHeader() override;
  // Writes the header when forced or dirty, raising the update stamp and
  // setting the last-updated time; true when it wrote.
  bool WriteHeader(bool force_header) override;
  void UpdateHeaderStamp() override;
  // The update stamp of the header on disk; the header in memory is kept.
  int32_t ReadStoredUpdateStamp();
  // The header, and the field definitions when changed.
  void PlanHeaderWrites(std::vector<TFileRegion>& regions) const override;
  // Drops the cached records, cuts the records and resets the counters
  // (an empty table).
  void ClearHeader() override;
  // Re-reads the header; true when its update stamp changed. Raises 8961
  // when the re-read header is damaged.
  bool CheckForChanges() override;
  const TDataHeader& GetHeader() const { return FHeader; }
  // Raises 8961 unless RecordLength, IndexPageSize, BlobBlockSize and the
  // record counters are values a valid table can hold.
  void CheckHeaderSizes();
  // The thorough check of verify and repair (data_file_check.cpp): logs
  // every finding of the header and definitions, fixes them in memory
  // unless `verify_only` (a partial record at the end is cut off the file
  // at once) and answers true when nothing was found.
  bool RepairHeader(const THeaderRepairLog& log, bool verify_only);
  // The whole records the file holds after its header, whatever the header
  // says (a verification leaves a wrong count as it found it).
  int32_t RecordsOnDisk();

  // --- Remote tables hold no file: the header and fields are the server's.
  // Raises 8961 when they cannot describe a table (record length, sizes,
  // a field outside the record, more fields than a table may have).
  void AssignRemoteHeader(const TDataHeader& header, std::vector<TFieldDefinition> definitions);
  // The counters the server sends after most cursor requests.
  void AssignRemoteCounters(int32_t next_ending_record, int32_t last_auto_inc_id, double last_updated,
                            int32_t record_count);

  // --- Field definitions (positions 1 .. FieldCount).
  // Takes copies of `definitions`, counts BLOB fields (9498 beyond 128) and
  // sets RecordLength (9477 beyond 65,534). Stored fields need DataSize + 1
  // bytes each after the 25-byte record header; expression fields none.
  void AddFields(const std::vector<TFieldDefinition>& definitions);
  void ReadFields();
  // Writes the definitions when changed; true when it wrote.
  bool WriteFields();
  void UpdateHeader(int32_t new_locale_id, uint16_t new_user_major_version, uint16_t new_user_minor_version,
                    bool new_encrypted, const TMD5Digest& new_digest, const std::string& new_description,
                    int32_t new_index_page_size, int32_t new_blob_block_size, int32_t new_last_auto_inc_id);
  // Replaces the number, name, subtype, description, required flag,
  // minimum, maximum and default of the definition at `position`.
  void UpdateFieldDefinitionByPos(int32_t position, const TFieldDefinition& definition);
  // -1 RecordID, -2 RecordHash, else the definition at `position`; null
  // outside 1 .. FieldCount.
  TFieldDefinition* GetFieldDefinitionByPos(int32_t position);
  // -1 and -2 as above, else the first definition with that FieldNum (its
  // FieldPos set to its position); null when absent.
  TFieldDefinition* GetFieldDefinitionByNumber(int32_t field_num);
  // "RecordID", "RecordHash", else the first definition of that name
  // ignoring case (FieldPos set); null when absent.
  TFieldDefinition* GetFieldDefinitionByName(const std::string& name);
  // -1, -2, the position of the first field of that name, or 0.
  int32_t GetFieldNumber(const std::string& name);
  // The definitions come from disk and are only checked by the header
  // check, which the opens for verify and repair skip: code that reaches
  // a field's bytes in a record REQUIRES FieldInRecord, i.e. its DataSize
  // is the width of its type and its not-null byte and value lie after the
  // record header and within RecordLength (an expression field has none).
  bool FieldInRecord(const TFieldDefinition& definition) const;
  // Raises 8961 (naming the table) unless FieldInRecord.
  void CheckFieldInRecord(const TFieldDefinition& definition) const;
  bool FieldsAreDirty() const { return FFieldsAreDirty; }
  // The definitions' write was undone: they are to be written again.
  void MarkFieldsDirty() { FFieldsAreDirty = true; }

  // --- Counters. Setters mark the header dirty only when the value changes.
  // The counters come from disk: a value no valid table holds (a negative
  // count or ID, a count that cannot grow or shrink) is 8961 before any
  // arithmetic on it.
  int32_t GetRecordCount() const { return FHeader.RecordCount; }
  void SetRecordCount(int32_t value);
  void IncRecordCount();
  void DecRecordCount();
  int32_t GetLastRecordID() const { return FHeader.LastRecordID; }
  void SetLastRecordID(int32_t value);
  // Advances LastRecordID (2,147,483,647 is followed by 1) and returns it.
  int32_t GetNextRecordID();
  int32_t GetLastAutoIncID() const { return FHeader.LastAutoIncID; }
  void SetLastAutoIncID(int32_t value);
  int32_t GetLastBlobSignature() const { return FHeader.LastBlobSignature; }
  void SetLastBlobSignature(int32_t value);
  int32_t GetNextBlobSignature();
  // NextFreeRecord when not 0, else NextEndingRecord. 8961 when they do
  // not name a record slot (NextFreeRecord outside 0 .. records used).
  int32_t GetNextFreeRecordNumber() const;
  // Raises 8961 when the file on disk is shorter than the header's
  // counters say (records cut away): such a table is written again only
  // once repaired, so that no append fills the gap with empty records.
  // Compares only a header that is as read from disk (not dirty).
  void CheckRecordArea();
  // Sets the head of the free-record chain.
  void SetNextFreeRecordNumber(int32_t value);

  int32_t GetFieldCount() const { return FHeader.FieldCount; }
  int32_t GetBlobFieldCount() const { return FHeader.BlobFieldCount; }
  // Whether a field definition is of a BLOB type, whatever the header's
  // count of them says.
  bool DefinesBlobFields() const;
  int32_t GetBlobBlockSize() const { return FHeader.BlobBlockSize; }
  int32_t GetIndexPageSize() const { return FHeader.IndexPageSize; }
  int32_t GetLocaleID() const { return FHeader.LocaleID; }
  uint16_t GetUserMajorVersion() const { return FHeader.UserMajorVersion; }
  uint16_t GetUserMinorVersion() const { return FHeader.UserMinorVersion; }
  uint8_t GetVersionNum() const { return FHeader.VersionNum; }
  const std::string& GetDescription() const { return FHeader.Description; }
  bool GetEncrypted() const { return FHeader.Encrypted; }
  // The time of the last header write (local date-time).
  double GetLastUpdated() const { return FHeader.LastUpdated + kLastUpdatedBias; }

  // --- Remote tables have no file: the request layer unpacks the open
  // reply and hands its parts over here.
  // The 512-byte header and its FieldCount definitions (768 bytes each,
  // complete form). Raises 8961 when the count is above 1,024 or does not
  // match the definitions given.
  void LoadStaticTableInfo(const uint8_t* header_area, const std::vector<const uint8_t*>& definition_areas);
  // The variable information: records used, last auto-increment value, last
  // updated (a date-time) and active record count. 8961 for a negative
  // count or records used that cannot be followed by another number.
  void LoadVariableTableInfo(int32_t records_used, int32_t last_auto_inc_id, double last_updated,
                             int32_t record_count);

  // --- Locks in the data file (single attempts; false when refused).
  // Record n's byte (n in 1 .. the engine's maximum number of records).
  bool LockRecord(int32_t record);
  bool UnlockRecord(int32_t record);
  // Unlocks records first .. first + count - 1, each locked by UnlockRecord's
  // counterpart, with one call; false, unlocking none, otherwise.
  bool UnlockRecords(int32_t first, int32_t count);
  // Every record byte at once.
  bool LockTable();
  bool UnlockTable();
  // Semaphore n's byte (n in 1 .. the engine's semaphore range).
  bool LockSemaphore(int32_t semaphore);
  bool UnlockSemaphore(int32_t semaphore);

 private:
  [[noreturn]] void RaiseHeaderError(uint16_t code) const { RaiseTableError(code); }
  void InitPseudoFields();
  bool LockByte(int64_t offset, int64_t length, bool locking);

  TDataHeader FHeader;
  bool FFieldsAreDirty = false;
  std::vector<TFieldDefinition> FFieldDefinitions;  // position order
  TFieldDefinition FRecordIDField;
  TFieldDefinition FRecordHashField;
  std::vector<uint8_t> FFieldArea;  // raw definitions being read or written
};

}  // namespace nuxtor
