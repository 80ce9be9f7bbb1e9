// nxtool create-table: creates a table's data file from a field list.
//   create-table <dir> <table> <field>[,<field>...]   field: Name:Type
// Types: S<n> string of n characters, I integer, H smallint, W word,
// L largeint, F float, M money, B boolean.
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

// The table as the tool creates it: local, unencrypted, this process alone.
class CreatingTableOwner : public TTableFileOwner {
 public:
  explicit CreatingTableOwner(std::string table) : table_(std::move(table)) {}
  std::string GetProperTableName() const override { return table_; }
  std::string GetProperDataDirectoryName() const override { return ""; }
  bool IsEncrypted() const override { return false; }
  void Encrypt(uint8_t*, int32_t) override {}
  void Decrypt(uint8_t*, int32_t) override {}
  void VerifyDigest(const TMD5Digest&) override { NUXTORError(NUXTOR_NOTSUFFTABLERIGHTS); }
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

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

TFieldDefinition ParseField(const std::string& text, uint16_t number) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) {
    throw std::invalid_argument("field '" + text + "' is not Name:Type");
  }
  TFieldDefinition f;
  f.FieldNum = number;
  f.FieldName = text.substr(0, colon);
  const std::string type = text.substr(colon + 1);
  switch (type[0]) {
    case 'S': {
      const int length = std::stoi(type.substr(1));
      if (length < 1 || length > 512) throw std::invalid_argument("string length of '" + text + "'");
      f.DataType = kFieldTypeString;
      f.Length = static_cast<uint16_t>(length);
      f.DataSize = static_cast<uint16_t>(length + 1);
      break;
    }
    case 'I': f.DataType = kFieldTypeInteger; f.DataSize = 4; break;
    case 'H': f.DataType = kFieldTypeSmallInt; f.DataSize = 2; break;
    case 'W': f.DataType = kFieldTypeWord; f.DataSize = 2; break;
    case 'L': f.DataType = kFieldTypeLargeInt; f.DataSize = 8; break;
    case 'F': f.DataType = kFieldTypeFloat; f.DataSize = 8; break;
    case 'M': f.DataType = kFieldTypeFloat; f.SubType = 21; f.DataSize = 8; break;
    case 'B': f.DataType = kFieldTypeBoolean; f.DataSize = 2; break;
    default: throw std::invalid_argument("unknown type in field '" + text + "'");
  }
  if (type[0] != 'S' && type.size() != 1) throw std::invalid_argument("unknown type in field '" + text + "'");
  return f;
}

int CreateTable(const std::vector<std::string>& args) {
  if (args.size() != 3) throw std::invalid_argument("create-table <dir> <table> <fields>");
  std::vector<TFieldDefinition> fields;
  uint16_t offset = kRecordHeaderSize;
  for (const std::string& text : Split(args[2], ',')) {
    fields.push_back(ParseField(text, static_cast<uint16_t>(fields.size() + 1)));
    fields.back().Offset = offset;
    offset = static_cast<uint16_t>(offset + fields.back().DataSize + 1);
  }
  const std::string directory = Directory(args[0]);
  CreatingTableOwner owner(args[1]);
  TDataFile file(&owner);
  file.SetFileName(directory + args[1] + DataEngine()->DataExtension());
  if (file.Exists()) throw std::invalid_argument("table '" + args[1] + "' exists");
  file.CreateFile();
  try {
    file.UpdateHeader(0, 1, 0, false, TMD5Digest{}, "", 4096, 512, 0);
    file.AddFields(fields);
    file.WriteHeader(true);
    file.WriteFields();
    file.Flush();
    file.CloseFile();
  } catch (...) {
    file.CloseFile();
    file.DeleteFile();
    throw;
  }
  std::cout << "created " << args[1] << ": " << fields.size() << " fields, record length "
            << file.GetIOBlockSize() << "\n";
  return 0;
}

NXTOOL_COMMAND("create-table", "<dir> <table> <Name:Type>[,...]  (types S<n> I H W L F M B)", CreateTable);

}  // namespace
}  // namespace nxtool
