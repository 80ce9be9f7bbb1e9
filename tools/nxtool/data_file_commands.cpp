// nxtool subcommands on a table's data file and a database's lock file:
//   write-record <dir> <table> <number|new> <value>...
//   read-record  <dir> <table> <number>
//   dump-header  <dir> <table>
//   dump-lock-file <dir>
// Types: S<n> string of n characters, I integer, H smallint, W word,
// L largeint, F float, M money, B boolean. A value "-" is null.
// Writes run under the table's write lock, reads under its read lock, so
// the tool can be used beside running programs.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory_locks.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/file_registry.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

// The open table as the tool sees it: one local, unencrypted table used by
// this process alone, with strict change detection.
class ToolTableOwner : public TTableFileOwner {
 public:
  explicit ToolTableOwner(std::string table) : table_(std::move(table)) {}
  std::string GetProperTableName() const override { return table_; }
  std::string GetProperDataDirectoryName() const override { return ""; }
  bool IsEncrypted() const override { return false; }
  void Encrypt(uint8_t*, int32_t) override {}
  void Decrypt(uint8_t*, int32_t) override {}
  void VerifyDigest(const TMD5Digest&) override { NUXTORError(NUXTOR_NOTSUFFTABLERIGHTS); }  // no passwords here
  bool GetWrittenTo() const override { return written_to_; }
  void SetWrittenTo() override { written_to_ = true; }
  bool InTransaction() const override { return false; }
  bool ForceBufferFlush() const override { return true; }
  bool StrictChangeDetection() const override { return true; }
  bool LazyReadLock(TDataCursor*) override { return true; }
  int32_t ReadAheadCount(TDataCursor*, TTableFileKind, int32_t) override { return 1; }

 private:
  std::string table_;
  bool written_to_ = false;
};

std::string Directory(const std::string& dir) {
  return !dir.empty() && dir.back() == '/' ? dir : dir + "/";
}

// An integer field of 2, 4 or 8 bytes at the start of `data`.
void PutInteger(std::span<uint8_t> data, int64_t value) {
  switch (data.size()) {
    case 2: WriteI16(data, 0, static_cast<int16_t>(value)); break;
    case 4: WriteI32(data, 0, static_cast<int32_t>(value)); break;
    default: WriteI64(data, 0, value); break;
  }
}

// Stores `text` as the value of `f` in the record: the null-flag byte, then
// the data bytes.
void PutValue(const TFieldDefinition& f, const std::string& text, uint8_t* record) {
  uint8_t* flag = record + f.Offset;
  const std::span<uint8_t> data(flag + 1, f.DataSize);
  std::fill(data.begin(), data.end(), uint8_t{0});
  *flag = 0;
  if (text == "-") return;
  switch (f.DataType) {
    case kFieldTypeString:
      std::memcpy(data.data(), text.data(), std::min<size_t>(text.size(), f.DataSize - 1u));
      *flag = text.empty() ? 0 : 1;
      return;
    case kFieldTypeFloat:
      WriteDouble(data, 0, std::stod(text));
      break;
    case kFieldTypeBoolean:
      WriteU16(data, 0, text == "1" || text == "true" ? 1 : 0);
      break;
    default:
      PutInteger(data, std::stoll(text));
      break;
  }
  *flag = 1;
}

std::string GetValue(const TFieldDefinition& f, const uint8_t* record) {
  const std::span<const uint8_t> data(record + f.Offset + 1, f.DataSize);
  if (record[f.Offset] != 1) return "-";
  switch (f.DataType) {
    case kFieldTypeString: {
      const char* text = reinterpret_cast<const char*>(data.data());
      return std::string(text, strnlen(text, f.DataSize));
    }
    case kFieldTypeFloat: {
      std::ostringstream out;
      out << ReadDouble(data, 0);
      return out.str();
    }
    case kFieldTypeBoolean:
      return ReadU16(data, 0) != 0 ? "true" : "false";
    case kFieldTypeWord:
      return std::to_string(ReadU16(data, 0));
    case kFieldTypeSmallInt:
      return std::to_string(ReadI16(data, 0));
    case kFieldTypeInteger:
      return std::to_string(ReadI32(data, 0));
    case kFieldTypeLargeInt:
      return std::to_string(ReadI64(data, 0));
    default:
      return "?";
  }
}

// A database directory's lock file and one table of it, with the data file
// opened shared.
struct OpenTable {
  OpenTable(const std::string& dir, const std::string& table)
      : directory(Directory(dir)),
        owner(table),
        locks(directory, false, directory, [this] { return ListTables(); }),
        file(&owner) {
    locks.Open();
    entry = locks.AddDataTable(table);
    file.SetFileName(directory + table + DataEngine()->DataExtension());
  }

  std::vector<std::string> ListTables() const {
    std::vector<std::string> names;
    FileRegistry()->GetFileNames(false, directory + "*" + DataEngine()->DataExtension(), false, false, names);
    return names;
  }

  std::string directory;
  ToolTableOwner owner;
  TDataDirectoryLocks locks;
  TDataTableLocks* entry = nullptr;
  TDataFile file;
};

int WriteRecord(const std::vector<std::string>& args) {
  if (args.size() < 3) throw std::invalid_argument("write-record <dir> <table> <number|new> <value>...");
  OpenTable table(args[0], args[1]);
  table.entry->WriteLock(true);
  try {
    table.file.OpenFile();
    const int32_t count = table.file.GetFieldCount();
    if (static_cast<int32_t>(args.size()) - 3 != count) {
      throw std::invalid_argument("the table has " + std::to_string(count) + " fields");
    }
    const int32_t used = table.file.GetIOBlocksUsed();
    const int32_t number = args[2] == "new" ? used + 1 : std::stoi(args[2]);
    if (number < 1 || number > used + 1) throw std::invalid_argument("no record " + args[2]);
    TBuffer* buffer = nullptr;
    table.file.GetBuffer(nullptr, 0, number, false, 0, buffer);
    auto* record = static_cast<TRecord*>(buffer);
    // An existing active record keeps its ID; a new or deleted slot gets one.
    const bool was_active = number <= used && record->GetStatus() == kRecordActive && record->GetID() != 0;
    for (int32_t i = 1; i <= count; ++i) PutValue(*table.file.GetFieldDefinitionByPos(i), args[2 + i], record->Data());
    record->SetStatus(kRecordActive);
    if (!was_active) {
      record->SetID(table.file.GetNextRecordID());
      table.file.IncRecordCount();
    }
    record->SetHash(MD5Buffer(record->Data() + kRecordHeaderSize, record->Size() - kRecordHeaderSize));
    table.file.PutBuffer(record);
    table.file.FlushBuffers();
    table.file.WriteHeader(true);
    table.file.Flush();
    std::cout << "record " << number << " id " << record->GetID() << "\n";
  } catch (...) {
    table.entry->WriteUnlock(true);
    throw;
  }
  table.entry->WriteUnlock(true);
  return 0;
}

int ReadRecord(const std::vector<std::string>& args) {
  if (args.size() != 3) throw std::invalid_argument("read-record <dir> <table> <number>");
  OpenTable table(args[0], args[1]);
  table.entry->ReadLock();
  try {
    table.file.OpenFile();
    const int32_t number = std::stoi(args[2]);
    if (number < 1 || number > table.file.GetIOBlocksUsed()) throw std::invalid_argument("no record " + args[2]);
    TBuffer* buffer = nullptr;
    table.file.GetBuffer(nullptr, 0, number, false, 0, buffer);
    auto* record = static_cast<TRecord*>(buffer);
    std::cout << "record " << number << " status " << int{record->GetStatus()} << " id " << record->GetID();
    for (int32_t i = 1; i <= table.file.GetFieldCount(); ++i) {
      const TFieldDefinition& f = *table.file.GetFieldDefinitionByPos(i);
      std::cout << " " << f.FieldName << "=" << GetValue(f, record->Data());
    }
    std::cout << "\n";
    table.file.PutBuffer(record);
  } catch (...) {
    table.entry->ReadUnlock();
    throw;
  }
  table.entry->ReadUnlock();
  return 0;
}

int DumpHeader(const std::vector<std::string>& args) {
  if (args.size() != 2) throw std::invalid_argument("dump-header <dir> <table>");
  OpenTable table(args[0], args[1]);
  table.entry->ReadLock();
  try {
    table.file.OpenFile();
    const TDataHeader& h = table.file.GetHeader();
    std::cout << "UpdateStamp " << h.UpdateStamp << "\nVersionNum " << int{h.VersionNum} << "\nFileSignature "
              << MD5DigestToString(h.FileSignature) << "\nNextFreeRecord " << h.NextFreeRecord
              << "\nNextEndingRecord " << h.NextEndingRecord << "\nLastRecordID " << h.LastRecordID
              << "\nLastAutoIncID " << h.LastAutoIncID << "\nRecordCount " << h.RecordCount << "\nRecordLength "
              << h.RecordLength << "\nFieldCount " << h.FieldCount << "\nBlobFieldCount " << h.BlobFieldCount
              << "\nBlobBlockSize " << h.BlobBlockSize << "\nLastBlobSignature " << h.LastBlobSignature
              << "\nIndexPageSize " << h.IndexPageSize << "\nDescription " << h.Description << "\nEncrypted "
              << (h.Encrypted ? 1 : 0) << "\nLocaleID " << h.LocaleID << "\nUserVersion " << h.UserMajorVersion
              << "." << h.UserMinorVersion << "\n";
    for (int32_t i = 1; i <= table.file.GetFieldCount(); ++i) {
      const TFieldDefinition& f = *table.file.GetFieldDefinitionByPos(i);
      std::cout << "Field " << f.FieldNum << " " << f.FieldName << " type " << int{f.DataType} << "/"
                << int{f.SubType} << " length " << f.Length << " size " << f.DataSize << " offset " << f.Offset
                << "\n";
    }
  } catch (...) {
    table.entry->ReadUnlock();
    throw;
  }
  table.entry->ReadUnlock();
  return 0;
}

int DumpLockFile(const std::vector<std::string>& args) {
  if (args.size() != 1) throw std::invalid_argument("dump-lock-file <dir>");
  const std::string directory = Directory(args[0]);
  TEngineFile probe;
  probe.SetFileName(directory + DataEngine()->LockFileName());
  if (!probe.Exists()) throw std::invalid_argument("no lock file in " + directory);
  TDataDirectoryLocks locks(directory, false, directory, {});
  locks.Open();
  std::cout << "UpdateCount " << locks.UpdateCount() << (locks.ReadOnly() ? " read-only" : "") << "\n";
  for (int32_t i = 0; i < locks.DataTableCount(); ++i) {
    std::cout << locks.DataTable(i)->TableID() << " " << locks.DataTable(i)->TableName() << "\n";
  }
  return 0;
}

NXTOOL_COMMAND("write-record", "<dir> <table> <number|new> <value>...  (\"-\" = null)", WriteRecord);
NXTOOL_COMMAND("read-record", "<dir> <table> <number>", ReadRecord);
NXTOOL_COMMAND("dump-header", "<dir> <table>", DumpHeader);
NXTOOL_COMMAND("dump-lock-file", "<dir>", DumpLockFile);

}  // namespace
}  // namespace nxtool
