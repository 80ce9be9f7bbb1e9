/*
 * Keeps the data file of a table: a fixed-size header, the field definitions right behind it, then
 * records of one fixed length that are cached as buffers. The header lives in memory as FHeader;
 * counters and settings are changed there, flagged through IsDirty, and reach the disk when
 * WriteHeader runs, while FFieldsAreDirty does the same for the definitions and WriteFields.
 * Opening has a strict order, since the header's counts and sizes decide how much is read next and
 * how large the buffers are. Records are numbered from 1, and a new one takes the head of the free
 * chain before the file grows. Record, table and semaphore locks are byte ranges whose places come
 * from the shared lock layout.
 */
#include "engine/storage/data_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <span>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/lock_layout.h"
#include "engine/storage/number_helpers.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {
namespace {

// Limits of the sizes a table is created with; a header outside them is
// damaged.
constexpr int32_t kMinIndexPageSize = 1024;
constexpr int32_t kMaxIndexPageSize = 16384;
constexpr int32_t kMinBlobBlockSize = 64;
constexpr int32_t kMaxBlobBlockSize = 65536;
constexpr int32_t kRecordAlignment = 8;

// These are -1 and -2 cut to 16 bits, so GetFieldDefinitionByNumber accepts both the signed and
// the stored form.
constexpr uint16_t kRecordIDFieldNum = 65535;
constexpr uint16_t kRecordHashFieldNum = 65534;
constexpr const char* kRecordIDName = "RecordID";
constexpr const char* kRecordHashName = "RecordHash";

// The current local date-time (days since 1899-12-30).
double LocalNow() {
  // The UTC offset is added before dividing, so the whole part changes at local midnight. Noon on
  // 1970-01-01 local time is 43,200 seconds, giving 25569.5.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const double seconds = static_cast<double>(now.tv_sec + local.tm_gmtoff) + now.tv_nsec / 1e9;
  return 25569.0 + seconds / 86400.0;  // 25,569 days from 1899-12-30 to 1970-01-01
}

// The lookups of fields by name all compare through here, so pseudo fields and stored fields
// follow the same matching rule.
bool SameName(const std::string& a, const std::string& b) {
  return OSCompareStrings(0, a, b, 0, true) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TRecord

TRecord::TRecord(TDataFile* data_file) : TBuffer(data_file), FDataFile(data_file) {}

// The area is borrowed memory: Create passes the bytes that follow the object in the same
// allocation.
TRecord::TRecord(TDataFile* data_file, uint8_t* area, size_t capacity)
    : TBuffer(data_file, area, capacity), FDataFile(data_file) {}

// Object and record bytes share one allocation, so a cached record costs a single trip to the
// allocator. With a buffer size of 200 the block is sizeof(TRecord) + 200 bytes, and the data
// starts right behind the object. A negative buffer size counts as 0.
std::unique_ptr<TRecord> TRecord::Create(TDataFile* data_file) {
  const size_t capacity = static_cast<size_t>(std::max(data_file->GetBufferSize(), 0));
  void* memory = ::operator new(sizeof(TRecord) + capacity);
  // Placement new does not release the raw block when the constructor throws, so it is released
  // here before the error goes on.
  try {
    return std::unique_ptr<TRecord>(
        new (memory) TRecord(data_file, static_cast<uint8_t*>(memory) + sizeof(TRecord), capacity));
  } catch (...) {
    ::operator delete(memory);
    throw;
  }
}

// Decrypts in place, so the caller's raw block holds plain data afterwards. When TakeFill
// declines, neither the block nor the buffer is touched.
void TRecord::Read(uint8_t* raw) {
  if (!TakeFill()) return;
  const int32_t length = FDataFile->GetIOBlockSize();
  if (FDataFile->GetEncrypted()) FDataFile->Owner()->Decrypt(raw, length);
  // The shorter of the two lengths bounds the copy, so neither the block nor the buffer is overrun
  // when their sizes differ.
  std::memcpy(Data(), raw, static_cast<size_t>(std::min(length, Size())));
  ClearDirty();
}

// Copies first and encrypts the copy, which leaves the cached record readable while the block goes
// to disk. The reverse order would scramble the cache.
void TRecord::Write(uint8_t* raw) {
  const int32_t length = FDataFile->GetIOBlockSize();
  std::memcpy(raw, Data(), static_cast<size_t>(std::min(length, Size())));
  if (FDataFile->GetEncrypted()) FDataFile->Owner()->Encrypt(raw, length);
  ClearWriteAndDirty();
}

uint8_t TRecord::GetStatus() const { return Data()[kRecordStatusOffset]; }

void TRecord::SetStatus(uint8_t status) {
  Data()[kRecordStatusOffset] = status;
  SetDirty();
}

// Answers 0 for a record that is not deleted, because its four bytes at this offset are then no
// link. In the header's NextFreeRecord, 0 likewise stands for no free record.
int32_t TRecord::GetNextFreeNumber() const {
  if (GetStatus() != kRecordDeleted) return 0;
  return ReadI32(std::span<const uint8_t>(Data(), Size()), kRecordNextFreeOffset, NUXTOR_FILECORRUPT);
}

void TRecord::SetNextFreeNumber(int32_t number) {
  WriteI32(std::span<uint8_t>(Data(), Size()), kRecordNextFreeOffset, number, NUXTOR_FILECORRUPT);
  SetDirty();
}

// Reads the same four bytes as the next-free link, without looking at the status. The caller has
// to know which of the two meanings the slot holds at the moment.
int32_t TRecord::GetOriginalNumber() const {
  return ReadI32(std::span<const uint8_t>(Data(), Size()), kRecordNextFreeOffset, NUXTOR_FILECORRUPT);
}

// Overwrites the next-free link, as both share the slot. Unlike SetNextFreeNumber it leaves the
// dirty flag as it is, so the call by itself does not mark the record for writing.
void TRecord::SetOriginalNumber(int32_t number) {
  WriteI32(std::span<uint8_t>(Data(), Size()), kRecordNextFreeOffset, number, NUXTOR_FILECORRUPT);
}

int32_t TRecord::GetID() const {
  return ReadI32(std::span<const uint8_t>(Data(), Size()), kRecordIDOffset, NUXTOR_FILECORRUPT);
}

void TRecord::SetID(int32_t id) {
  WriteI32(std::span<uint8_t>(Data(), Size()), kRecordIDOffset, id, NUXTOR_FILECORRUPT);
  SetDirty();
}

TMD5Digest TRecord::GetHash() const {
  TMD5Digest hash{};
  ReadBytes(std::span<const uint8_t>(Data(), Size()), kRecordHashOffset, hash.data(), hash.size(), NUXTOR_FILECORRUPT);
  return hash;
}

void TRecord::SetHash(const TMD5Digest& hash) {
  WriteBytes(std::span<uint8_t>(Data(), Size()), kRecordHashOffset, hash.data(), hash.size(), NUXTOR_FILECORRUPT);
  SetDirty();
}

// ---------------------------------------------------------------------------
// TDataFile: life

TDataFile::TDataFile(TTableFileOwner* owner) : TBufferedFile(owner) { InitPseudoFields(); }

// By now a derived part of the object is gone, so the close is named with its class to show which
// one runs.
TDataFile::~TDataFile() {
  if (IsOpen()) TDataFile::CloseFile();
}

// Describes the ID and hash inside the record header as if they were fields, so lookups can return
// them like the others. They stay outside FFieldDefinitions and are therefore neither counted in
// FieldCount nor stored with the definitions.
void TDataFile::InitPseudoFields() {
  FRecordIDField = TFieldDefinition{};
  FRecordIDField.FieldNum = kRecordIDFieldNum;
  FRecordIDField.FieldName = kRecordIDName;
  FRecordIDField.DataType = kFieldTypeInteger;
  FRecordIDField.DataSize = 4;
  FRecordIDField.Offset = kRecordIDOffset;
  FRecordHashField = TFieldDefinition{};
  FRecordHashField.FieldNum = kRecordHashFieldNum;
  FRecordHashField.FieldName = kRecordHashName;
  FRecordHashField.DataType = kFieldTypeBytes;
  FRecordHashField.SubType = 100;
  FRecordHashField.Length = 16;
  FRecordHashField.DataSize = 16;
  FRecordHashField.Offset = kRecordHashOffset;
}

std::string TDataFile::GetProperFileName() const { return GetTableName(); }

void TDataFile::OpenFile() {
  TBufferedFile::OpenFile();
  // The order matters: the field count is limited before it sizes the definition area, the sizes
  // are checked before buffers depend on them, and the digest is put to the owner before
  // ReadFields has it decrypt anything.
  try {
    FHeader = TDataHeader{};
    FFieldDefinitions.clear();
    ReadHeader();
    CheckTableFileHeader(FHeader, kDataFileVersion);
    if (FHeader.FieldCount > kMaxFieldCount) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
    CheckHeaderSizes();
    if (FHeader.Encrypted) Owner()->VerifyDigest(FHeader.Digest);
    FFieldDefinitions.resize(FHeader.FieldCount);
    ReadFields();
    InitializeBuffers();
  } catch (...) {
    // A failed open must not leave a half-opened file behind. The close comes before the rethrow,
    // so the caller gets the first error with the file already closed.
    TDataFile::CloseFile();
    throw;
  }
}

void TDataFile::CloseFile() {
  FreeFieldDefinitions();
  TBufferedFile::CloseFile();
}

void TDataFile::CreateFile() {
  TBufferedFile::CreateFile();
  FHeader = TDataHeader{};
  FFieldDefinitions.clear();
  StartTableFileHeader(FHeader, kDataFileVersion);
  // Record numbers start at 1, so in an empty file the first append gets number 1.
  FHeader.NextEndingRecord = 1;
}

void TDataFile::FreeFieldDefinitions() { FFieldDefinitions.clear(); }

// ---------------------------------------------------------------------------
// Cache policy

std::unique_ptr<TBuffer> TDataFile::CreateBuffer() { return TRecord::Create(this); }

void TDataFile::CorruptError() { RaiseTableError(NUXTOR_FILECORRUPT); }

// The record limit is reached at equality: with a limit of 1000, 999 used records pass and 1000
// raise. The size limit is not, so a file of exactly the maximum size still passes.
void TDataFile::CheckMaxBuffers() {
  const TDataEngine& engine = *DataEngine();
  const int32_t used = GetIOBlocksUsed();
  if (used >= engine.MaximumNumRecords() || GetFileSize() > engine.MaximumFileSize()) {
    RaiseTableError(NUXTOR_TABLEFULL);
  }
}

// NextEndingRecord is the number the next appended record will get, so the records in use end one
// below it.
void TDataFile::IncNextBuffer() {
  ++FHeader.NextEndingRecord;
  FHeader.IsDirty = true;
}

int32_t TDataFile::CalculateCapacity() {
  const TDataEngine& engine = *DataEngine();
  return CapacityFor(engine.MaxDataBufferSize(), engine.MaxDataBufferCount(), static_cast<int32_t>(sizeof(TRecord)));
}

// The larger value wins: a capacity of 50 with a commit interval of 200 keeps 200 spares.
int32_t TDataFile::SparesKept(int32_t capacity) const {
  return std::max(capacity, DataEngine()->StatementCommitInterval(FHeader.RecordLength));
}

// A quarter of the cache, so reading ahead cannot push out everything else. A capacity of 100
// gives 25; one of 3 would give 0 and is raised to 1.
int32_t TDataFile::CalculateReadAhead() { return std::max(1, BufferCapacity() / 4); }

// What the owner asks for is capped by the file's own read-ahead limit.
int32_t TDataFile::GetReadAheadBuffers(TDataCursor* cursor, int32_t direction) {
  return std::min(Owner()->ReadAheadCount(cursor, TTableFileKind::Data, direction), ReadAheadBuffers());
}

// ---------------------------------------------------------------------------
// Header

void TDataFile::ReadHeader() {
  // Replaces the whole of FHeader, including counter changes not written yet, and checks nothing
  // itself. Callers test the result before relying on it.
  uint8_t area[kDataHeaderSize];
  ReadHeaderArea(area, kDataHeaderSize, false);
  FHeader = UnpackDataHeader(area);
}

void TDataFile::CheckHeaderSizes() {
  // Only what buffers and divisors depend on: a misaligned record length
  // or wrong counters are findings of the header check and the repair,
  // which must be able to open such a table.
  const TDataHeader& h = FHeader;
  const bool record_length_ok = h.RecordLength >= kRecordHeaderSize && h.RecordLength <= kMaxRecordLength;
  // Range and alignment must both hold: a page size of 4100 lies within the limits but leaves 4
  // when divided by 8, so it is refused.
  const bool page_size_ok = h.IndexPageSize >= kMinIndexPageSize && h.IndexPageSize <= kMaxIndexPageSize &&
                            h.IndexPageSize % kRecordAlignment == 0;
  const bool block_size_ok = h.BlobBlockSize >= kMinBlobBlockSize && h.BlobBlockSize <= kMaxBlobBlockSize &&
                             h.BlobBlockSize % kRecordAlignment == 0;
  if (!record_length_ok || !page_size_ok || !block_size_ok) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
}

void TDataFile::AssignRemoteHeader(const TDataHeader& header, std::vector<TFieldDefinition> definitions) {
  FHeader = header;
  // The header mirrors one held elsewhere, so there is nothing to write back yet.
  FHeader.IsDirty = false;
  CheckHeaderSizes();
  if (definitions.size() != FHeader.FieldCount || definitions.size() > static_cast<size_t>(kMaxFieldCount))
    RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  FFieldDefinitions = std::move(definitions);
  FFieldsAreDirty = false;
  // Each definition is measured against FHeader.RecordLength, which is why the header had to be
  // assigned and checked first.
  for (TFieldDefinition& definition : FFieldDefinitions) {
    definition.ExpressionTokens = nullptr;  // never from another process
    CheckFieldInRecord(definition);
  }
}

// Stores the values as given and leaves IsDirty alone, since they are not changes made here. The
// next record number and the update time must already be in header form; LoadVariableTableInfo is
// the one that converts them.
void TDataFile::AssignRemoteCounters(int32_t next_ending_record, int32_t last_auto_inc_id, double last_updated,
                                     int32_t record_count) {
  FHeader.NextEndingRecord = next_ending_record;
  FHeader.LastAutoIncID = last_auto_inc_id;
  FHeader.LastUpdated = last_updated;
  FHeader.RecordCount = record_count;
}

// Returns false when there was nothing to write. A forced call writes a clean header too, which
// still advances the stamp.
bool TDataFile::WriteHeader(bool force_header) {
  if (!force_header && !FHeader.IsDirty) return false;
  // Each write moves the stamp on, and that is how CheckForChanges in another process notices that
  // its copy is old.
  FHeader.UpdateStamp = WrapIncInteger(FHeader.UpdateStamp);
  FHeader.LastUpdated = LocalNow() - kLastUpdatedBias;
  uint8_t area[kDataHeaderSize];
  PackDataHeader(FHeader, area);
  WriteHeaderArea(area, kDataHeaderSize, false);
  // Cleared after the write, so a write that throws leaves the header marked as pending.
  FHeader.IsDirty = false;
  return true;
}

// Unpacks into a temporary, so the stamp on disk can be looked at without losing unsaved changes
// in FHeader.
int32_t TDataFile::ReadStoredUpdateStamp() {
  uint8_t area[kDataHeaderSize];
  ReadHeaderArea(area, kDataHeaderSize, false);
  return UnpackDataHeader(area).UpdateStamp;
}

// Names the byte ranges that WriteHeader and WriteFields would touch, and must be kept in step
// with both. The header is listed even when clean; the definitions follow it directly, so three
// dirty fields add one region of three times kFieldDefinitionSize.
void TDataFile::PlanHeaderWrites(std::vector<TFileRegion>& regions) const {
  regions.push_back({0, kDataHeaderSize});
  if (FFieldsAreDirty) {
    regions.push_back({kDataHeaderSize, static_cast<int64_t>(kFieldDefinitionSize) *
                                            static_cast<int64_t>(FFieldDefinitions.size())});
  }
}

void TDataFile::UpdateHeaderStamp() {
  StampHeader(FHeader);
}

// Takes the counters back to those of an empty table but keeps the field definitions and record
// length. With no free record and NextEndingRecord at 1, GetNextFreeRecordNumber answers 1 again.
void TDataFile::ClearHeader() {
  TBufferedFile::ClearHeader();
  FHeader.UpdateStamp = 0;
  FHeader.NextFreeRecord = 0;
  FHeader.LastRecordID = 0;
  FHeader.LastAutoIncID = 0;
  FHeader.RecordCount = 0;
  FHeader.NextEndingRecord = 1;
  FHeader.IsDirty = true;
}

bool TDataFile::CheckForChanges() {
  // Both values are saved before ReadHeader overwrites FHeader. Unsaved header changes are lost by
  // the call, so they have to be written beforehand.
  const int32_t old_stamp = FHeader.UpdateStamp;
  const uint16_t field_count = FHeader.FieldCount;
  ReadHeader();
  // The definitions in memory describe FieldCount fields; another count
  // means the header is not the one this file was opened with.
  if (FHeader.FieldCount != field_count) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  CheckHeaderSizes();
  // Tests for a different stamp, not a larger one, because the stamp wraps. The definitions in
  // memory are not read again.
  return FHeader.UpdateStamp != old_stamp;
}

// ---------------------------------------------------------------------------
// Field definitions

void TDataFile::AddFields(const std::vector<TFieldDefinition>& definitions) {
  if (definitions.size() > static_cast<size_t>(kMaxFieldCount)) RaiseTableError(NUXTOR_FLDLIMIT);
  FFieldDefinitions.clear();
  FHeader.FieldCount = static_cast<uint16_t>(definitions.size());
  FHeader.BlobFieldCount = 0;
  FHeader.IsDirty = true;
  // Adds up the record length: the record header, then each stored field's data plus one not-null
  // byte. Fields of 4 and 20 bytes add 5 + 21 = 26 before the total is aligned to 8. Field offsets
  // are taken from the definitions as they come and are not worked out here.
  int32_t size = kRecordHeaderSize;
  for (const TFieldDefinition& definition : definitions) {
    FFieldDefinitions.push_back(definition);
    if (definition.DataType == kFieldTypeBlob) {
      // Tested before counting, so exactly kMaxBlobFieldCount blob fields are accepted and the
      // next one raises.
      if (FHeader.BlobFieldCount >= kMaxBlobFieldCount) RaiseTableError(NUXTOR_BLOBLIMIT);
      ++FHeader.BlobFieldCount;
    }
    // An expression field has no bytes in the record, so it adds nothing to the length.
    if (!definition.ExpressionField) size += definition.DataSize + 1;
  }
  size = BlockOffset(size, kRecordAlignment);
  // The limit is applied to the 32-bit sum, before the cast to 16 bits could cut it to a small,
  // plausible length.
  if (size > kMaxRecordLength) RaiseTableError(NUXTOR_RECTOOBIG);
  FHeader.RecordLength = static_cast<uint16_t>(size);
  FFieldsAreDirty = true;
}

void TDataFile::ReadFields() {
  const size_t size = static_cast<size_t>(kFieldDefinitionSize) * FHeader.FieldCount;
  FFieldArea.assign(size, 0);
  {
    // Seek and read share the file position, so they must run as one unit; another user moving it
    // in between would make the read start elsewhere. The lock ends with the block, before the
    // decrypting and unpacking.
    TFileSectionLock section(*this);
    Seek(kDataHeaderSize, SeekFromBeginning);
    TEngineFile::Read(FFieldArea.data(), static_cast<int64_t>(size));
  }
  // Decrypted in one call over the whole area, because WriteFields encrypts it that way.
  if (FHeader.Encrypted) Owner()->Decrypt(FFieldArea.data(), static_cast<int32_t>(size));
  FFieldDefinitions.resize(FHeader.FieldCount);
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    FFieldDefinitions[i] = UnpackFieldDefinition(FFieldArea.data() + i * kFieldDefinitionSize, TFieldPacking::Stored);
  }
  FFieldArea.clear();
  FFieldsAreDirty = false;
}

// Writes all definitions or none; a change to one field rewrites the whole area. FFieldArea is
// scratch space shared with ReadFields and is emptied again after use.
bool TDataFile::WriteFields() {
  if (!FFieldsAreDirty) return false;
  const size_t size = static_cast<size_t>(kFieldDefinitionSize) * FFieldDefinitions.size();
  FFieldArea.assign(size, 0);
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    PackFieldDefinition(FFieldDefinitions[i], FFieldArea.data() + i * kFieldDefinitionSize, TFieldPacking::Stored);
  }
  if (FHeader.Encrypted) Owner()->Encrypt(FFieldArea.data(), static_cast<int32_t>(size));
  WriteArea(kDataHeaderSize, FFieldArea.data(), static_cast<int64_t>(size));
  FFieldArea.clear();
  if (Owner()->ForceBufferFlush()) Flush();
  // Reached once the write and any forced flush are through, so a failure in either keeps the
  // definitions pending.
  FFieldsAreDirty = false;
  return true;
}

// Changes the header in memory and converts nothing on disk. A new Encrypted value alters how
// records and definitions are read and written from the next access on, so the caller has to see
// that the stored data matches it.
void TDataFile::UpdateHeader(int32_t new_locale_id, uint16_t new_user_major_version, uint16_t new_user_minor_version,
                             bool new_encrypted, const TMD5Digest& new_digest, const std::string& new_description,
                             int32_t new_index_page_size, int32_t new_blob_block_size,
                             int32_t new_last_auto_inc_id) {
  FHeader.LocaleID = new_locale_id;
  FHeader.UserMajorVersion = new_user_major_version;
  FHeader.UserMinorVersion = new_user_minor_version;
  FHeader.Encrypted = new_encrypted;
  FHeader.Digest = new_digest;
  // The cut counts bytes, not characters.
  FHeader.Description = new_description.substr(0, 100);
  FHeader.IndexPageSize = new_index_page_size;
  FHeader.BlobBlockSize = new_blob_block_size;
  FHeader.LastAutoIncID = new_last_auto_inc_id;
  FHeader.IsDirty = true;
}

void TDataFile::UpdateFieldDefinitionByPos(int32_t position, const TFieldDefinition& definition) {
  // Positions -1 and -2 would find the pseudo fields, which must not be altered, so they are
  // filtered out before the lookup. An unknown position is ignored without an error.
  TFieldDefinition* target = position >= 1 ? GetFieldDefinitionByPos(position) : nullptr;
  if (target == nullptr) return;
  // Data type, length, data size and offset are left out on purpose of the layout: existing
  // records were written with them, and FieldInRecord relies on size and offset.
  target->FieldNum = definition.FieldNum;
  target->FieldName = definition.FieldName;
  target->SubType = definition.SubType;
  target->Description = definition.Description;
  target->Required = definition.Required;
  target->Minimum = definition.Minimum;
  target->Maximum = definition.Maximum;
  target->Default = definition.Default;
  FFieldsAreDirty = true;
}

// Positions count from 1, so position 1 is index 0, and 0 finds nothing. The pointer leads into
// FFieldDefinitions and is valid until that list is rebuilt or cleared.
TFieldDefinition* TDataFile::GetFieldDefinitionByPos(int32_t position) {
  if (position == -1) return &FRecordIDField;
  if (position == -2) return &FRecordHashField;
  if (position < 1 || position > static_cast<int32_t>(FFieldDefinitions.size())) return nullptr;
  return &FFieldDefinitions[static_cast<size_t>(position - 1)];
}

TFieldDefinition* TDataFile::GetFieldDefinitionByNumber(int32_t field_num) {
  if (field_num == -1 || field_num == kRecordIDFieldNum) return &FRecordIDField;
  if (field_num == -2 || field_num == kRecordHashFieldNum) return &FRecordHashField;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    if (FFieldDefinitions[i].FieldNum == field_num) {
      // The position is refreshed on each find, as it follows from the place in the list and
      // FieldNum says nothing about it.
      FFieldDefinitions[i].FieldPos = static_cast<uint16_t>(i + 1);
      return &FFieldDefinitions[i];
    }
  }
  return nullptr;
}

TFieldDefinition* TDataFile::GetFieldDefinitionByName(const std::string& name) {
  if (SameName(name, kRecordIDName)) return &FRecordIDField;
  if (SameName(name, kRecordHashName)) return &FRecordHashField;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    if (SameName(FFieldDefinitions[i].FieldName, name)) {
      FFieldDefinitions[i].FieldPos = static_cast<uint16_t>(i + 1);
      return &FFieldDefinitions[i];
    }
  }
  return nullptr;
}

// Despite its name it returns the position in the list, not FieldNum, so the result belongs with
// GetFieldDefinitionByPos. The pseudo fields give -1 and -2, an unknown name 0.
int32_t TDataFile::GetFieldNumber(const std::string& name) {
  if (SameName(name, kRecordIDName)) return -1;
  if (SameName(name, kRecordHashName)) return -2;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    if (SameName(FFieldDefinitions[i].FieldName, name)) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

bool TDataFile::FieldInRecord(const TFieldDefinition& definition) const {
  // The pseudo fields live in the record header (no not-null byte); they
  // are known by address, since a damaged definition may carry their numbers.
  if (&definition == &FRecordIDField || &definition == &FRecordHashField) return true;
  // There is no place in the record to check for an expression field.
  if (definition.ExpressionField) return true;
  // Values are read and written at the width their type gives, so the
  // stored size must be that width; a field inside the record header would
  // overwrite the status, ID or hash.
  if (definition.DataSize != CalculateFieldDataSize(definition)) return false;
  if (definition.Offset < kRecordHeaderSize) return false;
  // The extra byte is the not-null byte. In a record of 64 bytes, a field of 23 at offset 40 ends
  // exactly at 64 and fits; one of 24 would need 65 and does not.
  return int32_t{definition.Offset} + definition.DataSize + 1 <= int32_t{FHeader.RecordLength};
}

// Looks at the definitions themselves, so the answer holds even if the header's BlobFieldCount is
// wrong.
bool TDataFile::DefinesBlobFields() const {
  return std::any_of(FFieldDefinitions.begin(), FFieldDefinitions.end(),
                     [](const TFieldDefinition& field) { return field.DataType == kFieldTypeBlob; });
}

void TDataFile::CheckFieldInRecord(const TFieldDefinition& definition) const {
  if (!FieldInRecord(definition)) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
}

// ---------------------------------------------------------------------------
// Counters

void TDataFile::SetRecordCount(int32_t value) {
  // Setting the same value again must not make the header dirty, or it would cause a write and a
  // new stamp that sends other processes rereading for nothing. The other setters below follow the
  // same rule.
  if (FHeader.RecordCount == value) return;
  FHeader.RecordCount = value;
  FHeader.IsDirty = true;
}

void TDataFile::IncRecordCount() {
  // The count comes from disk; one that cannot grow is damage, not a wrap.
  if (FHeader.RecordCount < 0 || FHeader.RecordCount == INT32_MAX) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  ++FHeader.RecordCount;
  FHeader.IsDirty = true;
}

void TDataFile::DecRecordCount() {
  // A count of 0 has no record left to remove, so reaching here with it means the counter
  // disagrees with the records.
  if (FHeader.RecordCount <= 0) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  --FHeader.RecordCount;
  FHeader.IsDirty = true;
}

void TDataFile::SetLastRecordID(int32_t value) {
  if (FHeader.LastRecordID == value) return;
  FHeader.LastRecordID = value;
  FHeader.IsDirty = true;
}

int32_t TDataFile::GetNextRecordID() {
  // IDs run 1 .. 2,147,483,647 and wrap to 1; a negative one from disk
  // would hand out 0, which names no record.
  if (FHeader.LastRecordID < 0) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  FHeader.LastRecordID = WrapIncInteger(FHeader.LastRecordID);
  FHeader.IsDirty = true;
  return FHeader.LastRecordID;
}

void TDataFile::SetLastAutoIncID(int32_t value) {
  if (FHeader.LastAutoIncID == value) return;
  FHeader.LastAutoIncID = value;
  FHeader.IsDirty = true;
}

void TDataFile::SetLastBlobSignature(int32_t value) {
  if (FHeader.LastBlobSignature == value) return;
  FHeader.LastBlobSignature = value;
  FHeader.IsDirty = true;
}

int32_t TDataFile::GetNextBlobSignature() {
  // Same rule as for record IDs: a stored -1 would count up to 0.
  if (FHeader.LastBlobSignature < 0) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  FHeader.LastBlobSignature = WrapIncInteger(FHeader.LastBlobSignature);
  FHeader.IsDirty = true;
  return FHeader.LastBlobSignature;
}

int32_t TDataFile::GetNextFreeRecordNumber() const {
  // The open lets damaged counters through for the repair; a record is
  // never placed by them.
  const TDataHeader& h = FHeader;
  // A free record must lie below the end of the records. With NextEndingRecord 11, a free record 4
  // gives 4, none gives 11, and a free record 11 raises.
  if (h.NextEndingRecord < 1 || h.NextFreeRecord < 0 || h.NextFreeRecord >= h.NextEndingRecord) {
    RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  }
  // The number is not taken by asking: until the caller moves the free chain or the ending record
  // on, the next call gives the same answer.
  return h.NextFreeRecord != 0 ? h.NextFreeRecord : h.NextEndingRecord;
}

void TDataFile::CheckRecordArea() {
  // Only the header as read from disk is compared with the file: changes
  // of this process (appends an exclusive table keeps in its cache) are
  // not on disk yet.
  if (FHeader.IsDirty || !IsOpen()) return;
  // Computed in 64 bits: 20,000,000 records of 200 bytes need 4,000,000,000 bytes, more than an
  // int32_t holds. A file longer than needed passes.
  const int64_t needed = GetHeaderSize() + int64_t{GetIOBlocksUsed()} * FHeader.RecordLength;
  if (GetSize() < needed) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
}

void TDataFile::SetNextFreeRecordNumber(int32_t value) {
  if (FHeader.NextFreeRecord == value) return;
  FHeader.NextFreeRecord = value;
  FHeader.IsDirty = true;
}

// ---------------------------------------------------------------------------
// Remote tables

void TDataFile::LoadStaticTableInfo(const uint8_t* header_area, const std::vector<const uint8_t*>& definition_areas) {
  // Everything is unpacked into locals and the counts compared before the members change, so a
  // damaged reply leaves the current table description as it was.
  TDataHeader header = UnpackDataHeader(header_area);
  if (header.FieldCount > kMaxFieldCount || definition_areas.size() != header.FieldCount) {
    RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  }
  std::vector<TFieldDefinition> definitions;
  definitions.reserve(definition_areas.size());
  for (const uint8_t* area : definition_areas) {
    // The sender has to pack with the same TFieldPacking::Complete; the definitions on disk use
    // Stored instead.
    definitions.push_back(UnpackFieldDefinition(area, TFieldPacking::Complete));
  }
  FHeader = header;
  FFieldDefinitions = std::move(definitions);
  FFieldsAreDirty = false;
}

void TDataFile::LoadVariableTableInfo(int32_t records_used, int32_t last_auto_inc_id, double last_updated,
                                      int32_t record_count) {
  // From a reply: a count no table holds is damage, never a wrapped counter.
  if (records_used < 0 || records_used == INT32_MAX || record_count < 0) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  // Turns a count into the next number: 0 used records give 1. INT32_MAX was refused above because
  // adding 1 would overflow.
  FHeader.NextEndingRecord = records_used + 1;
  FHeader.LastAutoIncID = last_auto_inc_id;
  // The reply carries the full date-time, while the header keeps it less the bias, just as
  // WriteHeader stores it.
  FHeader.LastUpdated = last_updated - kLastUpdatedBias;
  FHeader.RecordCount = record_count;
}

// ---------------------------------------------------------------------------
// Locks

bool TDataFile::LockByte(int64_t offset, int64_t length, bool locking) {
  return BaseFile() != nullptr && LockRegion(offset, length, locking);
}

// Record numbers start at 1. False means either a number outside the lock range or a lock that was
// not obtained, and the caller cannot tell which.
bool TDataFile::LockRecord(int32_t record) {
  const TLockLayout layout = EngineLockLayout();
  if (record < 1 || record > layout.RecordLockRange) return false;
  return LockByte(RecordLockPosition(layout, record), 1, true);
}

bool TDataFile::UnlockRecord(int32_t record) {
  const TLockLayout layout = EngineLockLayout();
  if (record < 1 || record > layout.RecordLockRange) return false;
  return LockByte(RecordLockPosition(layout, record), 1, false);
}

bool TDataFile::UnlockRecords(int32_t first, int32_t count) {
  const TLockLayout layout = EngineLockLayout();
  // Written as a subtraction so that first + count cannot overflow. With a range of 1000, first
  // 998 allows a count of 3, covering 998 to 1000, and refuses 4. The unlocked run starts at the
  // byte of the last record, here 1000.
  if (first < 1 || count < 1 || count > layout.RecordLockRange - first + 1 || BaseFile() == nullptr) return false;
  // Higher records lie lower in the file.
  return UnlockBytes(RecordLockPosition(layout, int64_t{first} + count - 1), count);
}

bool TDataFile::LockTable() {
  const TLockLayout layout = EngineLockLayout();
  return LockByte(TableLockRegionStart(layout), TableLockRegionLength(layout), true);
}

// Start and length must be the same as in LockTable, so that the whole region is released in one
// piece.
bool TDataFile::UnlockTable() {
  const TLockLayout layout = EngineLockLayout();
  return LockByte(TableLockRegionStart(layout), TableLockRegionLength(layout), false);
}

// Semaphores count from 1 and have a range of their own in the layout, one byte each.
bool TDataFile::LockSemaphore(int32_t semaphore) {
  const TLockLayout layout = EngineLockLayout();
  if (semaphore < 1 || semaphore > layout.SemaphoreLockRange) return false;
  return LockByte(SemaphoreLockPosition(layout, semaphore), 1, true);
}

bool TDataFile::UnlockSemaphore(int32_t semaphore) {
  const TLockLayout layout = EngineLockLayout();
  if (semaphore < 1 || semaphore > layout.SemaphoreLockRange) return false;
  return LockByte(SemaphoreLockPosition(layout, semaphore), 1, false);
}

}  // namespace nuxtor
