// nxtool commands on a table's structure:
//   create-table <dir> <table> <fields> [--primary <f>[;<f>...]]
//                [--index <name>=<f>[;<f>...][:unique][:desc][:nocase][:locale=<id>]]...
//   describe <dir> <table>
// A field is <Name>:<Type>, the type spelled as the engine's SQL type text
// (CHAR(n), WIDECHAR(n), VARCHAR(n), GUID, DATE, MEMO, GRAPHIC, BLOB,
// BOOLEAN, SMALLINT, AUTOINC, INTEGER, MONEY, FLOAT, DECIMAL(p,s), BYTES(n),
// TIME, TIMESTAMP, WORD, VARBYTES(n), LARGEINT) or a short form (S<n> for
// VARCHAR(n), I, H, W, L, F, M, B for INTEGER, SMALLINT, WORD, LARGEINT,
// FLOAT, MONEY, BOOLEAN). Fields are separated by commas.
//
// The table is created by the engine's own cursor, so its structure passes
// the engine's checks in their order and a bad definition is refused with
// the engine's error and nothing written. The locale of an index option is
// the table's: all indexes of a table share it.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/base_file.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/type_names.h"
#include "tools/nxtool/command.h"
#include "tools/nxtool/table_syntax.h"

namespace nxtool {
namespace {

using namespace nuxtor;

std::string Directory(const std::string& dir) {
  return !dir.empty() && dir.back() == '/' ? dir : dir + "/";
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Splits at `separator`, but not inside parentheses ("DECIMAL(10,2)").
std::vector<std::string> SplitOutsideParentheses(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  int depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == separator && depth == 0) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// A count written in decimal digits and nothing else ("20", not "20x",
// "+5", " 5" or "5.9"); values beyond 16 bits are held at 65,535 so that
// the engine's own check refuses them.
std::optional<uint16_t> Count(const std::string& text) {
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(std::min<long>(std::stol(text), UINT16_MAX));
}

struct TypeName {
  const char* name;
  uint8_t data_type;
  uint8_t sub_type;
  bool sized;  // takes "(n)"
};

constexpr TypeName kTypeNames[] = {
    {"CHAR", kFieldTypeString, 31, true},     {"WIDECHAR", kFieldTypeString, 32, true},
    {"VARCHAR", kFieldTypeString, 0, true},   {"GUID", kFieldTypeString, 50, false},
    {"DATE", kFieldTypeDate, 0, false},       {"MEMO", kFieldTypeBlob, 22, false},
    {"GRAPHIC", kFieldTypeBlob, 26, false},   {"BLOB", kFieldTypeBlob, 0, false},
    {"BOOLEAN", kFieldTypeBoolean, 0, false}, {"SMALLINT", kFieldTypeSmallInt, 0, false},
    {"AUTOINC", kFieldTypeInteger, 29, false}, {"INTEGER", kFieldTypeInteger, 0, false},
    {"MONEY", kFieldTypeFloat, 21, false},    {"FLOAT", kFieldTypeFloat, 0, false},
    {"BYTES", kFieldTypeBytes, 0, true},      {"TIME", kFieldTypeTime, 0, false},
    {"TIMESTAMP", kFieldTypeTimeStamp, 0, false}, {"WORD", kFieldTypeWord, 0, false},
    {"VARBYTES", kFieldTypeVarBytes, 0, true}, {"LARGEINT", kFieldTypeLargeInt, 0, false},
    // Short forms.
    {"I", kFieldTypeInteger, 0, false},       {"H", kFieldTypeSmallInt, 0, false},
    {"W", kFieldTypeWord, 0, false},          {"L", kFieldTypeLargeInt, 0, false},
    {"F", kFieldTypeFloat, 0, false},         {"M", kFieldTypeFloat, 21, false},
    {"B", kFieldTypeBoolean, 0, false},
};

// A GUID is kept as its 38-character text in braces.
constexpr uint16_t kGuidLength = 38;
constexpr int kMaxDecimalDigits = 32;

// A field whose type text does not spell a type is an invalid field
// definition, as the engine says of one it cannot store.
[[noreturn]] void BadType(const std::string& table, const std::string& field_name) {
  DataEngine()->RaiseError(NUXTOR_INVALIDFLDTYPE, "", "", "", table, field_name, "", "", "", "", 0, 0);
}

void ParseType(const std::string& table, const std::string& type_text, TFieldDefinition& field) {
  const std::string type = Upper(type_text);
  // "S20": VARCHAR(20).
  if (type.size() > 1 && type[0] == 'S' && std::isdigit(static_cast<unsigned char>(type[1]))) {
    const std::optional<uint16_t> length = Count(type.substr(1));
    if (!length) BadType(table, field.FieldName);
    field.DataType = kFieldTypeString;
    field.Length = *length;
    return;
  }
  const size_t open = type.find('(');
  const std::string name = type.substr(0, open);
  std::string argument;
  if (open != std::string::npos) {
    if (type.back() != ')') BadType(table, field.FieldName);
    argument = type.substr(open + 1, type.size() - open - 2);
  }
  if (name == "DECIMAL") {
    const size_t comma = argument.find(',');
    if (open == std::string::npos || comma == std::string::npos) BadType(table, field.FieldName);
    const std::optional<uint16_t> precision = Count(argument.substr(0, comma));
    const std::optional<uint16_t> scale = Count(argument.substr(comma + 1));
    if (!precision || !scale || *precision > kMaxDecimalDigits || *scale > kMaxDecimalDigits ||
        (*precision > 0 && *scale > *precision)) {
      BadType(table, field.FieldName);
    }
    field.DataType = kFieldTypeBCD;
    field.Decimals = static_cast<uint8_t>(*scale);
    return;
  }
  for (const TypeName& entry : kTypeNames) {
    if (name != entry.name) continue;
    if (entry.sized != (open != std::string::npos)) BadType(table, field.FieldName);
    field.DataType = entry.data_type;
    field.SubType = entry.sub_type;
    if (entry.sized) {
      const std::optional<uint16_t> length = Count(argument);
      if (!length) BadType(table, field.FieldName);
      field.Length = *length;
    } else if (entry.sub_type == 50) {
      field.Length = kGuidLength;
    }
    return;
  }
  BadType(table, field.FieldName);
}

TFieldDefinition ParseField(const std::string& table, const std::string& text, uint16_t number) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon + 1 >= text.size()) BadType(table, text);
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = text.substr(0, colon);
  ParseType(table, text.substr(colon + 1), field);
  return field;
}

// Names compare as the engine compares them: Windows-1252 letters without
// regard to case.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && OSCompareStrings(0, a, b, 0, true) == 0;
}

// The key field number of a field named in an index.
uint16_t KeyField(const std::vector<TFieldDefinition>& fields, const std::string& index, const std::string& name) {
  if (SameName(name, "RecordID")) return kRecordIDKeyField;
  if (SameName(name, "RecordHash")) return kRecordHashKeyField;
  for (const TFieldDefinition& field : fields) {
    if (SameName(TrimName(field.FieldName), TrimName(name))) return field.FieldNum;
  }
  throw std::invalid_argument("index '" + index + "': no field '" + name + "'");
}

void SetKeyFields(TIndexDefinition& index, const std::vector<TFieldDefinition>& fields, const std::string& name,
                  const std::string& list) {
  const std::vector<std::string> names = SplitOutsideParentheses(list, ';');
  if (names.size() > static_cast<size_t>(kMaxKeyFields)) {
    throw std::invalid_argument("index '" + name + "': more than 128 key fields");
  }
  index.KeyFields.fill(0);
  for (size_t i = 0; i < names.size(); ++i) index.KeyFields[i] = KeyField(fields, name, names[i]);
}

// "3082" or "0x0C0A".
int32_t LocaleID(const std::string& text) {
  int base = 10;
  std::string digits = text;
  if (digits.size() > 2 && (digits.starts_with("0x") || digits.starts_with("0X"))) {
    base = 16;
    digits = digits.substr(2);
  }
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw std::invalid_argument("'" + text + "' is not a locale ID");
  }
  return static_cast<int32_t>(value);
}

// "<name>=<f>[;<f>...][:unique][:desc][:nocase][:locale=<id>]" into the
// index; the locale into `locale` (one per table).
void ParseIndex(const std::string& text, const std::vector<TFieldDefinition>& fields, TIndexDefinition& index,
                std::optional<int32_t>& locale) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) throw std::invalid_argument("index '" + text + "' is not <name>=<fields>");
  index.IndexName = text.substr(0, equals);
  const std::vector<std::string> parts = SplitOutsideParentheses(text.substr(equals + 1), ':');
  SetKeyFields(index, fields, index.IndexName, parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string option = parts[i];
    if (option == "unique") {
      index.KeyUnique = true;
    } else if (option == "desc") {
      index.KeyDescending = true;
      index.KeyDescendingFields.fill(true);
    } else if (option == "nocase") {
      index.KeyCaseInsensitive = true;
    } else if (option.starts_with("locale=")) {
      const int32_t id = LocaleID(option.substr(7));
      if (locale && *locale != id) throw std::invalid_argument("a table has one locale: " + option);
      locale = id;
    } else {
      throw std::invalid_argument("index '" + index.IndexName + "': unknown option '" + option + "'");
    }
  }
}

void CheckPlainTableName(const std::string& name) {
  if (!ArgumentHeldExactly(1)) throw std::invalid_argument("the table name holds characters Windows-1252 cannot hold");
  if (TrimName(name).empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos ||
      name == ".") {
    throw std::invalid_argument("'" + name + "' is not a table name (a plain name inside the database directory)");
  }
  if (TableKey(name) != name) {
    throw std::invalid_argument("'" + name + "' is not a table name (at most 60 characters, no blanks around)");
  }
}

// The engine's session and database on `dir`, and one cursor on it. The
// cursor is freed before its database.
class ToolCursor {
 public:
  explicit ToolCursor(const std::string& dir) : session_(DataEngine()) {
    // An active engine has its shipped locales, which table locales and
    // their collation need.
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    // The command's result is on disk when it says so.
    session_.SetForceBufferFlush(true);
    database_ = OpenToolDatabase(session_, dir, dir);
    cursor_ = std::make_unique<TDataCursor>(database_);
  }
  ~ToolCursor() {
    try {
      cursor_.reset();
    } catch (const ENUXTOREngineError& error) {
      std::cerr << "nxtool: closing the table: " << nuxtor::ErrorTextInCodePage(error) << "\n";
    }
  }
  ToolCursor(const ToolCursor&) = delete;
  ToolCursor& operator=(const ToolCursor&) = delete;

  TDataCursor& Cursor() { return *cursor_; }

 private:
  TDataSession session_;
  TDataDirectory* database_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
};

int CreateTable(const std::vector<std::string>& args) {
  if (args.size() < 3) throw nxtool::UsageError("usage: create-table <dir> <table> <fields> [--primary ...] [--index ...]");
  CheckPlainTableName(args[1]);
  TTableCreateParams params;
  params.NewUserMajorVersion = 1;
  uint16_t number = 0;
  for (const std::string& text : SplitOutsideParentheses(args[2], ',')) {
    if (text.empty()) continue;  // "a:I," or an empty list: the engine counts the fields
    params.FieldDefinitions.push_back(ParseField(args[1], text, ++number));
  }
  std::optional<int32_t> locale;
  for (size_t i = 3; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) throw std::invalid_argument(args[i] + " needs a value");
    if (args[i] == "--primary") {
      SetKeyFields(params.IndexDefinitions[kPrimaryIndexPos], params.FieldDefinitions, "Primary", args[i + 1]);
    } else if (args[i] == "--index") {
      // Further indexes than the engine holds are counted, and refused, by it.
      if (params.NumberOfIndexes >= kMaxSecondaryIndexes) {
        ++params.NumberOfIndexes;
        continue;
      }
      ParseIndex(args[i + 1], params.FieldDefinitions,
                 params.IndexDefinitions[static_cast<size_t>(++params.NumberOfIndexes)], locale);
    } else {
      throw std::invalid_argument("unknown option '" + args[i] + "'");
    }
  }
  params.NewLocaleID = locale.value_or(0);

  ToolCursor tool(Directory(args[0]));
  TDataCursor& cursor = tool.Cursor();
  cursor.SetTableName(args[1]);
  cursor.SetExclusive(true);
  cursor.CreateTable(params, false, true);
  std::cout << "created " << args[1] << ": " << cursor.GetFieldCount() << " fields, record length "
            << cursor.GetPhysicalRecordSize() << ", " << params.NumberOfIndexes << " secondary indexes\n";
  cursor.CloseCursor(false);
  return 0;
}

std::string FieldTypeText(const TFieldDefinition& field) {
  const bool sized = field.DataType == kFieldTypeString || field.DataType == kFieldTypeBytes ||
                     field.DataType == kFieldTypeVarBytes;
  // The SQL text counts a string's terminator in its size.
  const uint32_t size = field.DataType == kFieldTypeString ? field.Length + 1u : sized ? field.Length : field.DataSize;
  const std::string text = NativeDataTypeToSQLString(field.DataType, field.SubType, size, field.Decimals);
  return text.empty() ? "TYPE" + std::to_string(field.DataType) : text;
}

std::string FieldLine(int32_t position, const TFieldDefinition& field) {
  std::string line = "field " + std::to_string(position) + ": " + field.FieldName + " " + FieldTypeText(field) +
                     " size " + std::to_string(field.DataSize);
  if (field.Required) line += " required";
  if (field.CharCase == fcLowerCase) line += " lowercase";
  if (field.CharCase == fcUpperCase) line += " uppercase";
  if (field.Compression > 0) line += " compression " + std::to_string(field.Compression);
  if (field.Hidden) line += " hidden";
  if (!field.Default.empty()) line += " default '" + field.Default + "'";
  if (!field.Minimum.empty()) line += " minimum '" + field.Minimum + "'";
  if (!field.Maximum.empty()) line += " maximum '" + field.Maximum + "'";
  return line;
}

std::string IndexLine(TDataCursor& cursor, int32_t position, const TIndexDefinition& index) {
  std::string line = "index " + (position == kPrimaryIndexPos ? std::string("<Primary>") : index.IndexName) + ":";
  bool descending = index.KeyDescending;
  for (int32_t i = 0; i < index.KeyFieldCount && i < kMaxKeyFields; ++i) {
    const uint16_t number = index.KeyFields[static_cast<size_t>(i)];
    descending = descending || index.KeyDescendingFields[static_cast<size_t>(i)];
    std::string name = std::to_string(number);
    name.insert(name.begin(), '#');
    if (number == kRecordIDKeyField) {
      name = "RecordID";
    } else if (number == kRecordHashKeyField) {
      name = "RecordHash";
    } else if (TFieldDefinition* field = cursor.GetDataTable()->DataFile().GetFieldDefinitionByNumber(number)) {
      name = field->FieldName;
    }
    line += i == 0 ? ' ' : ';';
    line += name;
  }
  if (index.KeyUnique) line += " unique";
  if (descending) line += " desc";
  if (index.KeyCaseInsensitive) line += " nocase";
  return line + " locale " + std::to_string(cursor.GetLocaleID());
}

int Describe(const std::vector<std::string>& args) {
  if (args.size() != 2) throw nxtool::UsageError("usage: describe <dir> <table>");
  if (!ArgumentHeldExactly(0)) throw std::invalid_argument("the directory holds characters Windows-1252 cannot hold");
  CheckPlainTableName(args[1]);
  const std::string directory = Directory(args[0]);
  // Looking at a missing table changes nothing on disk: no lock file, no
  // entry in one.
  TEngineFile probe;
  probe.SetFileName(directory + args[1] + DataEngine()->DataExtension());
  if (!ServerTargetGiven() && !probe.Exists()) {
    DataEngine()->RaiseError(NUXTOR_OSENOENT, "", "", args[0], args[1], "", "", "", "", "", 0, 0);
  }
  ToolCursor tool(directory);
  TDataCursor& cursor = tool.Cursor();
  cursor.SetTableName(args[1]);
  cursor.SetReadOnly(true);
  cursor.OpenCursor();
  for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position) {
    std::cout << FieldLine(position, cursor.GetFieldDefinitionByPos(position)) << "\n";
  }
  const int32_t index_count = cursor.GetDataTable()->GetIndexCount();
  for (int32_t position = kPrimaryIndexPos; position <= index_count; ++position) {
    std::cout << IndexLine(cursor, position, cursor.GetIndexDefinition(position)) << "\n";
  }
  const TIndexDefinition& text = cursor.GetIndexDefinition(kFullTextIndexPos);
  if (text.KeyFieldCount > 0) std::cout << IndexLine(cursor, kFullTextIndexPos, text) << "\n";
  cursor.CloseCursor(false);
  return 0;
}

NXTOOL_COMMAND("create-table",
               "<dir> <table> <Name:Type>[,...] [--primary <f>[;<f>...]]"
               " [--index <name>=<f>[;<f>...][:unique][:desc][:nocase][:locale=<id>]]...\n"
               "      types: CHAR(n) WIDECHAR(n) VARCHAR(n) GUID DATE MEMO GRAPHIC BLOB BOOLEAN SMALLINT AUTOINC\n"
               "      INTEGER MONEY FLOAT DECIMAL(p,s) BYTES(n) TIME TIMESTAMP WORD VARBYTES(n) LARGEINT;\n"
               "      short forms S<n> I H W L F M B",
               CreateTable);
NXTOOL_COMMAND("describe", "<dir> <table>  (one line per field and per index)", Describe);

}  // namespace

TFieldDefinition ParseFieldDefinition(const std::string& table, const std::string& text, uint16_t number) {
  return ParseField(table, text, number);
}

void ParseIndexDefinition(const std::string& text, const std::vector<TFieldDefinition>& fields,
                          TIndexDefinition& index, std::optional<int32_t>& locale) {
  ParseIndex(text, fields, index, locale);
}

void ParsePrimaryKeyFields(const std::string& list, const std::vector<TFieldDefinition>& fields,
                           TIndexDefinition& index) {
  SetKeyFields(index, fields, "Primary", list);
}

}  // namespace nxtool
