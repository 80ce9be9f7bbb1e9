// TIndexFile: a table's index file, a buffered file made of the 512-byte
// header, 32 index definition slots of 768 bytes, then pages of the
// table's index page size (TPage) numbered from 1.
//
// Page n starts at 25,088 + (n - 1) * IndexPageSize. Pages used =
// NextEndingPage - 1. Free pages form a chain from NextFreePage through
// each page's RightNumber; the next page to use is NextFreePage when not 0,
// else NextEndingPage.
//
// Invariants while open:
//  1. The data file was opened first and stays open: it decides encryption
//     and gives the page size and the table's fields.
//  2. The header read from disk passed the checks of OpenFile (version 6,
//     a known signature, at most 30 secondary indexes).
//  3. FIndexDefinitions holds slots 0 .. IndexCount and slot 31 as read or
//     set; the other slots are zero.
//  4. FHeader.IsDirty / FIndexesAreDirty: changed in memory, not written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/buffered_file.h"
#include "engine/storage/header_repair_log.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/index_header.h"
#include "engine/storage/index_page.h"

namespace nuxtor {

class TDataFile;

class TIndexFile final : public TBufferedFile {
 public:
  // `data_file` is the same table's data file; both outlive this file.
  TIndexFile(TTableFileOwner* owner, TDataFile* data_file);
  ~TIndexFile() override;

  std::string GetProperFileName() const override;

  // Opens and reads the header and definitions: 12035 for a known older
  // version, 12036 for an unknown version or foreign signature, 8961 for
  // more than 30 secondary indexes or an unusable page size. Counters and
  // definitions are left to CheckHeader, so that a repair can open the
  // file. A failed open leaves the file closed.
  void OpenFile() override;
  // Zeroes the definitions, then closes.
  void CloseFile() override;
  // Creates the file with an empty version-6 header and zero definitions
  // (not yet written).
  void CreateFile() override;

  // --- Cache policy.
  std::unique_ptr<TBuffer> CreateBuffer() override;
  [[noreturn]] void CorruptError() override;  // 8965
  void CheckMaxBuffers() override;            // 9479
  void IncNextBuffer() override;
  int32_t CalculateCapacity() override;
  int32_t CalculateReadAhead() override { return 1; }
  int32_t GetIOBlockSize() const override;
  int32_t GetBufferSize() const override { return IndexPageBufferSize(GetIOBlockSize()); }
  int64_t GetHeaderSize() const override { return kIndexFileHeaderSize; }
  int32_t GetIOBlocksUsed() const override { return BlocksUsedBefore(FHeader.NextEndingPage); }
  int32_t GetLastUpdateStamp() const override { return FHeader.UpdateStamp; }
  int32_t GetMRUBuffers() const override { return 2; }
  int32_t GetBufferExpand() const override { return 4; }
  // Key ranges spread over an index larger than the cache sweep its
  // leaves again and again.
  bool ReadsJoinCold() const override { return true; }

  // --- Header.
  void ReadHeader() override;
  // Writes the header when forced or dirty, raising the update stamp; true
  // when it wrote.
  bool WriteHeader(bool force_header) override;
  void UpdateHeaderStamp() override;
  // The header, and the index definitions when changed.
  void PlanHeaderWrites(std::vector<TFileRegion>& regions) const override;
  // Drops the cached pages and cuts the file after the definitions; every
  // index becomes empty, the definitions stay.
  void ClearHeader() override;
  // Re-reads the header; true when its update stamp changed. Raises 8961
  // when the re-read header is damaged.
  bool CheckForChanges() override;
  const TIndexHeader& GetHeader() const { return FHeader; }
  // Raises 8961 at the first inconsistency of the header and definitions
  // with the table's fields (the strict check of an ordinary open).
  void CheckHeader();
  // The thorough check of verify and repair: logs every finding of the
  // header and definitions against the table's fields (as the data file's
  // RepairHeader, run first, left them), fixes them in memory unless
  // `verify_only` (an index whose key cannot be fixed is dropped, a bad
  // full-text slot becomes "Sys Text" again) and answers true when nothing
  // was found. Page pointers are only reported: a false result makes the
  // table repair rebuild every index.
  bool RepairHeader(const THeaderRepairLog& log, bool verify_only);

  // --- Remote tables hold no file: the header and definitions (slots 0 ..
  // IndexCount and 31) are the server's. Raises 8961 for an index count
  // no table can have.
  void AssignRemoteHeader(const TIndexHeader& header);

  // --- Definitions.
  void ReadIndexes();
  // Writes the definitions when forced or changed; true when it wrote.
  bool WriteIndexes(bool force_indexes);
  bool IndexesAreDirty() const { return FIndexesAreDirty; }
  // The definitions' write was undone: they are to be written again.
  void MarkIndexesDirty() { FIndexesAreDirty = true; }
  // REQUIRES: 0 <= position < 32.
  const TIndexDefinition& GetIndexDefinition(int32_t position) const;
  // Takes the definition as a new index: its root page becomes 0.
  void SetIndexDefinition(int32_t position, const TIndexDefinition& definition);
  // Takes only the name, key fields and their descending flags.
  void UpdateIndexDefinition(int32_t position, const TIndexDefinition& definition);
  // 9993 when a user-defined primary index exists, 9487 beyond 128 key
  // fields, 12292 for a key field that is a BLOB or no field of the table.
  // Nothing changes on error.
  void AddPrimaryIndex(const TIndexDefinition& definition);
  // 9487 when 30 exist or beyond 128 key fields, 10010 without a name,
  // 10022 for a bad first character, 10027 for a name in use, 12292 for a
  // bad key field. Nothing changes on error.
  void AddSecondaryIndex(const TIndexDefinition& definition);
  // Adjusting a secondary position removes its slot (later ones move down
  // with their root pages); otherwise the index is emptied, and a
  // user-defined primary index becomes the automatic one. Pages are not
  // freed here.
  void DeleteIndex(int32_t index_pos, bool adjust_index_definitions);
  // A slot 0 .. IndexCount has that name, ignoring case.
  bool IndexExists(const std::string& name) const;
  // The largest key a page of this file holds: the largest key-field total
  // (at most 4,106, and a third of a page's entry area) plus a record ID.
  int32_t MaxKeySize() const;
  // Raises 8961 for a key size beyond MaxKeySize. The definitions are read
  // unchecked for the sake of the repair; pages take their key size only
  // through this.
  void CheckKeySize(int32_t key_size) const;
  // Slot 0 is the automatic primary index (first key field RecordID).
  bool GetAutoPrimaryIndex() const;

  // --- Counters. Setters mark the header dirty only on change.
  // True for 0; else only when the file has pages and 1 <= n <= pages used.
  bool CheckPageNumber(int32_t number) const;
  int32_t GetRootPageNumber(int32_t position) const;
  void SetRootPageNumber(int32_t position, int32_t value);
  int32_t GetDataRootPageNumber(int32_t position) const;
  void SetDataRootPageNumber(int32_t position, int32_t value);
  // NextFreePage when not 0, else NextEndingPage.
  int32_t GetNextFreePageNumber() const;
  void SetNextFreePageNumber(int32_t value);
  int32_t GetIndexCount() const { return FHeader.IndexCount; }
  void SetIndexCount(int32_t value);

  // --- Free pages.
  // Takes the next free page for the index at `index_pos`, held (use count
  // raised) and initialised for that index; the free chain's head moves on.
  // 8965 when the head is not a valid free page (a live page is never
  // handed out twice). False when the lazy read lock found the table
  // changed.
  bool TakeFreePage(TDataCursor* cursor, int32_t index_pos, TPage*& page);
  // Puts a held page at the head of the free chain and releases it.
  void FreePage(TPage* page);

  TDataFile* DataFile() const { return FDataFile; }

 private:
  [[noreturn]] void RaiseHeaderError(uint16_t code) const { RaiseTableError(code); }
  void CheckHeaderCounters();
  // Raises `code` with the index name and, when given, a field name.
  [[noreturn]] void RaiseIndexError(uint16_t code, const std::string& index_name,
                                    const std::string& field_name = "") const;
  // 12292 for a key field that is a BLOB or no field of the table.
  void CheckKeyFields(const TIndexDefinition& definition, const std::string& index_name);
  void ResetSlot(int32_t position);
  // RepairHeader's name findings of secondary position `position`.
  void RepairIndexName(int32_t position, THeaderFindings& findings);
  // RepairHeader's walk of the key fields: reports (and when repairing
  // removes) gaps, numbers of no field and fields of a type the index
  // cannot hold. Returns the valid fields counted; `total` gets their key
  // bytes.
  int32_t RepairKeyFields(TIndexDefinition& definition, bool full_text, THeaderFindings& findings, int32_t& total);

  TDataFile* FDataFile;
  TIndexHeader FHeader;
  bool FIndexesAreDirty = false;
  std::array<TIndexDefinition, kIndexSlotCount> FIndexDefinitions;
};

}  // namespace nuxtor
