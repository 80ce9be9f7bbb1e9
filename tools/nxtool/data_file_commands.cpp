// nxtool subcommands on a table's records and a database's lock file:
//   write-record <dir> <table> <number|new> <value>...
//   read-record  <dir> <table> <number>
//   dump-header  <dir> <table>
//   dump-lock-file <dir>
// The commands go through the engine's own session, database and open
// table, so they obey its rules beside running programs: writes under the
// table's write lock and only where the engine allows them (never on a
// read-only database, never past a damaged record area), reads under the
// read lock. A table that does not exist is refused before the database is
// opened: looking at it changes nothing on disk.
//
// Values are the engine's ANSI text forms: integers in decimal, floats and
// money with "." (money and DECIMAL at most to their decimals), booleans
// TRUE / FALSE in any case, dates yyyy-mm-dd, times hh:mm[:ss[.ms]],
// timestamps both joined by a blank. "-" is null. A value that does not
// parse whole or does not fit its field is refused, naming the field and
// the value, before anything is written.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/bcd.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/convert_error.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/text_forms.h"
#include "engine/storage/type_names.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

constexpr uint8_t kMoneySubType = 21;
constexpr int32_t kCurrencyDecimals = 4;

std::string Directory(const std::string& dir) {
  return !dir.empty() && dir.back() == '/' ? dir : dir + "/";
}

// A whole decimal integer, optionally signed; nothing else around it.
std::optional<int64_t> WholeInteger(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  int64_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (begin == end || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The decimals a number text needs after its exponent is applied, counting
// only significant digits ("1.50" needs 1, "1.2345e2" needs 2).
int64_t DecimalsNeeded(const std::string& text) {
  const size_t point = text.find('.');
  const size_t exponent_at = text.find_first_of("eE");
  int64_t fraction_digits = 0;
  if (point != std::string::npos) {
    const size_t fraction_end = exponent_at == std::string::npos ? text.size() : exponent_at;
    std::string fraction = text.substr(point + 1, fraction_end - point - 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    fraction_digits = static_cast<int64_t>(fraction.size());
  }
  int64_t exponent = 0;
  if (exponent_at != std::string::npos) exponent = WholeInteger(text.substr(exponent_at + 1)).value_or(0);
  return std::max<int64_t>(0, fraction_digits - exponent);
}

std::string TypeText(const TFieldDefinition& f) {
  std::string text = NativeDataTypeToSQLString(f.DataType, f.SubType, f.DataSize, f.Decimals);
  return text.empty() ? "type " + std::to_string(f.DataType) : text;
}

[[noreturn]] void Refuse(const TFieldDefinition& f, const std::string& text, const std::string& why) {
  throw std::invalid_argument("field '" + f.FieldName + "' (" + TypeText(f) + "): '" + text + "' " + why);
}

// ---------------------------------------------------------------------------
// Values: text to the bytes of a field (not-null byte first) and back.

void PutScaledInteger(const TFieldDefinition& f, const std::string& text, std::span<uint8_t> data, int64_t low,
                      int64_t high) {
  const std::optional<int64_t> value = WholeInteger(text);
  if (!value) Refuse(f, text, "is not a whole number");
  if (*value < low || *value > high) {
    Refuse(f, text, "does not fit (" + std::to_string(low) + " .. " + std::to_string(high) + ")");
  }
  switch (f.DataSize) {
    case 2: WriteU16(data, 0, static_cast<uint16_t>(*value)); break;
    case 4: WriteI32(data, 0, static_cast<int32_t>(*value)); break;
    default: WriteI64(data, 0, *value); break;
  }
}

// The scaled currency of a number text, refused when it is no number or
// needs more than `decimals` decimals.
int64_t CurrencyOf(const TFieldDefinition& f, const std::string& text, int32_t decimals) {
  int64_t value = 0;
  try {
    value = StrToAnsiCurr(text);
  } catch (const EConvertError&) {
    Refuse(f, text, "is not a number the field can hold");
  }
  if (DecimalsNeeded(text) > decimals) Refuse(f, text, "has more than " + std::to_string(decimals) + " decimals");
  return value;
}

TDateTime DateTimeOf(const TFieldDefinition& f, const std::string& text) {
  try {
    const TDateTime value = f.DataType == kFieldTypeDate   ? StrToAnsiDate(text)
                            : f.DataType == kFieldTypeTime ? StrToAnsiTime(text)
                                                           : StrToAnsiDateTime(text);
    int32_t year = 0, month = 0, day = 0;
    if (!TryDecodeDate(value, year, month, day)) Refuse(f, text, "lies outside the years 1 .. 9999");
    return value;
  } catch (const EConvertError& error) {
    Refuse(f, text, std::string("is not valid: ") + nuxtor::ErrorTextInCodePage(error));
  }
}

void PutText(const TFieldDefinition& f, const std::string& text, std::span<uint8_t> data) {
  if (text.size() > f.Length) {
    Refuse(f, text, "is longer than the field's " + std::to_string(f.Length) + " characters");
  }
  if (f.SubType != kWideStringSubType) {
    std::copy(text.begin(), text.end(), data.begin());
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    WriteU16(data, 2 * i, static_cast<uint16_t>(CodePointForAnsiByte(static_cast<unsigned char>(text[i]))));
  }
}

// Stores `text` as the value of `f` in `field` (its not-null byte and
// DataSize value bytes). REQUIRES: field.size() == f.DataSize + 1.
void TextToField(const TFieldDefinition& f, const std::string& text, std::span<uint8_t> field) {
  std::fill(field.begin(), field.end(), uint8_t{0});
  if (text == "-") return;
  const std::span<uint8_t> data = field.subspan(1);
  switch (f.DataType) {
    case kFieldTypeString:
      if (text.empty()) return;  // an empty text is stored as null
      PutText(f, text, data);
      break;
    case kFieldTypeDate:
      WriteI32(data, 0, DateTimeToTimeStamp(DateTimeOf(f, text)).Date);
      break;
    case kFieldTypeTime:
      WriteI32(data, 0, DateTimeToTimeStamp(DateTimeOf(f, text)).Time);
      break;
    case kFieldTypeTimeStamp: {
      const TTimeStamp stamp = DateTimeToTimeStamp(DateTimeOf(f, text));
      WriteDouble(data, 0, static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time);
      break;
    }
    case kFieldTypeBoolean:
      try {
        WriteU16(data, 0, StrToAnsiBoolean(text) ? 1 : 0);
      } catch (const EConvertError&) {
        Refuse(f, text, "is not TRUE or FALSE");
      }
      break;
    case kFieldTypeSmallInt:
      PutScaledInteger(f, text, data, INT16_MIN, INT16_MAX);
      break;
    case kFieldTypeWord:
      PutScaledInteger(f, text, data, 0, UINT16_MAX);
      break;
    case kFieldTypeInteger:
      PutScaledInteger(f, text, data, INT32_MIN, INT32_MAX);
      break;
    case kFieldTypeLargeInt:
      PutScaledInteger(f, text, data, INT64_MIN, INT64_MAX);
      break;
    case kFieldTypeFloat:
      if (f.SubType == kMoneySubType) {
        WriteDouble(data, 0, static_cast<double>(CurrencyOf(f, text, kCurrencyDecimals)) / 10000.0);
      } else {
        try {
          WriteDouble(data, 0, StrToAnsiFloat(text));
        } catch (const EConvertError&) {
          Refuse(f, text, "is not a number the field can hold");
        }
      }
      break;
    case kFieldTypeBCD:
      WriteTBCD(data, 0, CurrToTBCD(CurrencyOf(f, text, std::min<int32_t>(f.Decimals, kCurrencyDecimals)), f.Decimals));
      break;
    default:
      Refuse(f, text, "cannot be written: the type has no text form (only - for null)");
  }
  field[0] = 1;
}

std::string RoundTripFloat(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

// A scaled currency with exactly `decimals` decimals (at most four).
std::string FixedCurrency(int64_t scaled, int32_t decimals) {
  const uint64_t magnitude = scaled < 0 ? uint64_t{0} - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  fraction.resize(static_cast<size_t>(decimals));
  std::string text = scaled < 0 ? "-" : "";
  text += std::to_string(magnitude / 10000);
  return decimals > 0 ? text + "." + fraction : text;
}

std::string MoneyText(double value) {
  // Money is kept as a float of four-decimal amounts: shown to its four
  // decimals where it is such an amount, else exactly as stored.
  constexpr double kLimit = 9.0e14;
  if (!std::isfinite(value) || std::fabs(value) >= kLimit) return RoundTripFloat(value);
  return FixedCurrency(std::llround(value * 10000.0), kCurrencyDecimals);
}

std::string DateText(int32_t day_number, const std::string& fallback) {
  const TDateTime value = TimeStampToDateTime(TTimeStamp{0, day_number});
  int32_t year = 0, month = 0, day = 0;
  return day_number >= 1 && TryDecodeDate(value, year, month, day) ? AnsiDateToStr(value) : fallback;
}

std::string TimeText(int32_t milliseconds, const std::string& fallback) {
  if (milliseconds < 0 || milliseconds >= kMSecsPerDay) return fallback;
  return AnsiTimeToStr(TimeStampToDateTime(TTimeStamp{milliseconds, kDateDelta}), true);
}

std::string WideText(std::span<const uint8_t> data, int32_t length) {
  std::string text;
  for (int32_t i = 0; i < length; ++i) {
    const uint16_t unit = ReadU16(data, 2 * static_cast<size_t>(i), NUXTOR_FILECORRUPT);
    if (unit == 0) break;
    const int byte = AnsiByteForCodePoint(unit);
    text += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return text;
}

std::string HexText(std::span<const uint8_t> data) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : data) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace

std::string FieldToText(const TFieldDefinition& f, std::span<const uint8_t> field) {
  if (field[0] != 1) return "-";
  const std::span<const uint8_t> data = field.subspan(1);
  const std::string raw = "(invalid " + HexText(data) + ")";
  switch (f.DataType) {
    case kFieldTypeString: {
      if (f.SubType == kWideStringSubType) return WideText(data, f.Length);
      const char* text = reinterpret_cast<const char*>(data.data());
      return std::string(text, strnlen(text, data.size()));
    }
    case kFieldTypeDate:
      return DateText(ReadI32(data, 0, NUXTOR_FILECORRUPT), raw);
    case kFieldTypeTime:
      return TimeText(ReadI32(data, 0, NUXTOR_FILECORRUPT), raw);
    case kFieldTypeTimeStamp: {
      const double total = ReadDouble(data, 0, NUXTOR_FILECORRUPT);
      if (!std::isfinite(total) || total < kMSecsPerDay || total >= 3652060.0 * kMSecsPerDay) return raw;
      const double days = std::floor(total / kMSecsPerDay);
      const int32_t milliseconds = static_cast<int32_t>(total - days * kMSecsPerDay);
      const std::string date = DateText(static_cast<int32_t>(days), raw);
      const std::string time = TimeText(milliseconds, raw);
      return date == raw || time == raw ? raw : date + " " + time;
    }
    case kFieldTypeBoolean:
      return AnsiBooleanToStr(ReadU16(data, 0, NUXTOR_FILECORRUPT) != 0);
    case kFieldTypeSmallInt:
      return std::to_string(ReadI16(data, 0, NUXTOR_FILECORRUPT));
    case kFieldTypeWord:
      return std::to_string(ReadU16(data, 0, NUXTOR_FILECORRUPT));
    case kFieldTypeInteger:
      return std::to_string(ReadI32(data, 0, NUXTOR_FILECORRUPT));
    case kFieldTypeLargeInt:
      return std::to_string(ReadI64(data, 0, NUXTOR_FILECORRUPT));
    case kFieldTypeFloat: {
      const double value = ReadDouble(data, 0, NUXTOR_FILECORRUPT);
      return f.SubType == kMoneySubType ? MoneyText(value) : RoundTripFloat(value);
    }
    case kFieldTypeBCD:
      return FixedCurrency(TBCDToCurr(ReadTBCD(data, 0, NUXTOR_FILECORRUPT), NUXTOR_FILECORRUPT),
                           std::min<int32_t>(f.Decimals, kCurrencyDecimals));
    case kFieldTypeBlob:
      return "blob(block " + std::to_string(ReadI32(data, 0, NUXTOR_FILECORRUPT)) + ", signature " +
             std::to_string(ReadI32(data, 4, NUXTOR_FILECORRUPT)) + ")";
    default:
      return HexText(data);
  }
}

namespace {

// ---------------------------------------------------------------------------
// The table as the commands see it.

// A record number as given: decimal, nothing around it.
int32_t RecordNumber(const std::string& text) {
  const std::optional<int64_t> value = WholeInteger(text);
  if (!value || *value < 1 || *value > INT32_MAX) throw std::invalid_argument("'" + text + "' is not a record number");
  return static_cast<int32_t>(*value);
}

// The table name as given: a plain name inside the database.
std::string CheckedTableName(const std::vector<std::string>& args) {
  if (!ArgumentHeldExactly(0) || !ArgumentHeldExactly(1)) {
    throw std::invalid_argument("the directory or table name holds characters Windows-1252 cannot hold");
  }
  const std::string& name = args[1];
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") {
    throw std::invalid_argument("'" + name + "' is not a table name (a plain name inside the database directory)");
  }
  return TableKey(name);
}

// Opens table `table` of database `dir` for the command, through the
// engine's own session and database; closes everything at the end.
class ToolTable {
 public:
  ToolTable(const std::vector<std::string>& args, bool header_checks) : session_(DataEngine()) {
    const std::string key = CheckedTableName(args);
    const std::string directory = Directory(args[0]);
    // Opening a database creates its lock file, and opening a table lists
    // it there: neither happens for a table that is not there.
    TEngineFile probe;
    probe.SetFileName(directory + key + DataEngine()->DataExtension());
    if (!probe.Exists()) {
      DataEngine()->RaiseError(NUXTOR_OSENOENT, "", "", RemoveTrailingSeparator(directory), key, "", "", "", "",
                               "", 0, 0);
    }
    // A write is on disk when the command says it is done.
    session_.SetForceBufferFlush(true);
    database_ = session_.OpenDataDirectory(directory, directory, false, false, false);
    table_ = database_->OpenDataTable(key, "", false, false, false, false, false, header_checks);
  }
  ~ToolTable() {
    try {
      database_->CloseDataTable(table_, false, false, false, false);
    } catch (const ENUXTOREngineError& error) {
      std::cerr << "nxtool: closing the table: " << nuxtor::ErrorTextInCodePage(error) << "\n";
    }
  }
  ToolTable(const ToolTable&) = delete;
  ToolTable& operator=(const ToolTable&) = delete;

  TDataTable& Table() { return *table_; }
  TDataFile& File() { return table_->DataFile(); }

  // The field at `position`, checked against the record first: a stored
  // size other than its type's width is refused (8961), as every open of
  // the table refuses it. Its decimals follow from the type.
  const TFieldDefinition& Field(int32_t position) {
    TFieldDefinition& f = *File().GetFieldDefinitionByPos(position);
    File().CheckFieldInRecord(f);
    UpdateFieldDecimals(f);
    return f;
  }

  // Raises `code` naming this table and its database.
  [[noreturn]] void RaiseError(uint16_t code, const std::string& field = "") {
    DataEngine()->RaiseError(code, "", "", table_->GetProperDataDirectoryName(), table_->GetProperTableName(), field,
                             "", "", "", "", 0, 0);
  }

 private:
  static std::string RemoveTrailingSeparator(const std::string& directory) {
    return directory.size() > 1 ? directory.substr(0, directory.size() - 1) : directory;
  }

  TDataSession session_;
  TDataDirectory* database_ = nullptr;
  TDataTable* table_ = nullptr;
};

// Runs `body`; an engine error raised below the table without the table's
// name (a damaged value read from a record) gets it.
template <typename Body>
void NamingTheTable(ToolTable& tool, const std::string& field, Body body) {
  try {
    body();
  } catch (const ENUXTOREngineError& error) {
    if (!error.ErrorTableName.empty()) throw;
    tool.RaiseError(error.ErrorCode, field);
  }
}

// Stands `cursor` on live record `number` (its place in the data file) and
// reads it into `record`; false when no live record is there.
bool GotoLiveRecord(TDataCursor& cursor, int32_t number, std::vector<uint8_t>& record) {
  if (!ServerTargetGiven()) {
    cursor.InternalSetIndexPos(255);
    cursor.GotoPhysicalRecordNumber(number);
    return cursor.GetCurrentRecord(record.data()) == 0 && cursor.GetPhysicalRecordNumber() == number;
  }
  // A server's cursor has no physical order: its records are walked.
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    if (cursor.GetPhysicalRecordNumber() == number) return true;
  }
  return false;
}

// Writes through the engine's cursor, so that every index follows the
// record, the write takes its locks and is all-or-nothing, and an edit of
// an existing record is checked against what another writer stored.
int WriteRecord(const std::vector<std::string>& args) {
  if (args.size() < 3) throw nxtool::UsageError("usage: write-record <dir> <table> <number|new> <value>...");
  const bool is_new = args[2] == "new";
  const int32_t asked = is_new ? 0 : RecordNumber(args[2]);
  std::string key;
  if (ServerTargetGiven()) {
    // The server answers for a table that is not there.
    key = CheckedTableName(args);
  } else {
    // The name checks, and no lock file for a table that is not there.
    ToolTable checked(args, true);
    key = checked.Table().GetProperTableName();
  }
  TDataSession session(DataEngine());
  session.SetForceBufferFlush(true);
  const std::string directory = ServerTargetGiven() ? args[0] : Directory(args[0]);
  TDataDirectory* database = OpenToolDatabase(session, directory, directory);
  TDataCursor cursor(database);
  cursor.SetTableName(key);
  cursor.OpenCursor();
  const int32_t count = cursor.GetFieldCount();
  if (static_cast<int32_t>(args.size()) - 3 != count) {
    throw std::invalid_argument("the table has " + std::to_string(count) + " fields, " +
                                std::to_string(args.size() - 3) + " values were given");
  }
  // Every value is converted before the record is touched.
  std::vector<std::vector<uint8_t>> values;
  for (int32_t i = 1; i <= count; ++i) {
    const TFieldDefinition& f = cursor.GetFieldDefinitionByPos(i);
    const size_t arg = static_cast<size_t>(2 + i);
    if (!ArgumentHeldExactly(arg)) {
      throw std::invalid_argument("field '" + f.FieldName + "': the value given (argument " + std::to_string(arg + 1) +
                                  ") holds characters Windows-1252 cannot hold");
    }
    if (f.DataType == kFieldTypeBlob && args[arg] != "-") {
      throw std::invalid_argument("field '" + f.FieldName + "' holds BLOB data, which nxtool does not change");
    }
    values.emplace_back(static_cast<size_t>(f.DataSize) + 1);
    TextToField(f, args[arg], values.back());
  }
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()), 0);
  const auto put_values = [&] {
    for (int32_t i = 1; i <= count; ++i) {
      const TFieldDefinition& f = cursor.GetFieldDefinitionByPos(i);
      if (f.DataType == kFieldTypeBlob) continue;
      const std::vector<uint8_t>& value = values[static_cast<size_t>(i - 1)];
      cursor.PutField(i, record.data(), value[0] != 0 ? value.data() + 1 : nullptr);
    }
  };
  if (is_new) {
    cursor.InitRecord(record.data());
    put_values();
    cursor.AppendRecord(record.data());
  } else {
    if (!GotoLiveRecord(cursor, asked, record)) {
      throw std::invalid_argument("there is no live record " + args[2] + "; use new to add one");
    }
    cursor.GetCurrentRecord(record.data(), true);
    put_values();
    cursor.ModifyRecord(record.data());
  }
  const int32_t number = cursor.GetPhysicalRecordNumber();
  cursor.GetCurrentRecord(record.data());
  std::cout << "record " << number << " id " << TDataCursor::GetRecordID(record.data()) << "\n";
  return 0;
}

// A live record through a server's cursor, printed as ReadRecord prints it.
int ReadServerRecord(const std::vector<std::string>& args, int32_t number) {
  const std::string key = CheckedTableName(args);
  TDataSession session(DataEngine());
  TDataDirectory* database = OpenToolDatabase(session, args[0], args[0]);
  TDataCursor cursor(database);
  cursor.SetTableName(key);
  cursor.OpenCursor();
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()), 0);
  if (!GotoLiveRecord(cursor, number, record)) {
    throw std::invalid_argument("there is no live record " + args[2] + " (a server shows only live records)");
  }
  std::string line = "record " + std::to_string(number) + " status " + std::to_string(record[kRecordStatusOffset]) +
                     " id " + std::to_string(TDataCursor::GetRecordID(record.data()));
  for (int32_t i = 1; i <= cursor.GetPhysicalFieldCount(); ++i) {
    const TFieldDefinition& f = cursor.GetPhysicalFieldDefinitionByPos(i);
    if (int32_t{f.Offset} + f.DataSize + 1 > cursor.GetRecordSize()) {
      DataEngine()->RaiseError(NUXTOR_HEADERCORRUPT, "", "", args[0], key, f.FieldName, "", "", "", "", 0, 0);
    }
    line += " " + f.FieldName + "=" + FieldToText(f, {record.data() + f.Offset, static_cast<size_t>(f.DataSize) + 1});
  }
  std::cout << line << "\n";
  return 0;
}

int ReadRecord(const std::vector<std::string>& args) {
  if (args.size() != 3) throw nxtool::UsageError("usage: read-record <dir> <table> <number>");
  const int32_t number = RecordNumber(args[2]);
  if (ServerTargetGiven()) return ReadServerRecord(args, number);
  // Without the header checks, so that damaged tables can be looked at;
  // every field is checked against the record before it is read.
  ToolTable tool(args, false);
  TDataTable& table = tool.Table();
  table.ReadLockTable();
  try {
    const int32_t used = tool.File().GetIOBlocksUsed();
    if (number > used) {
      throw std::invalid_argument("there is no record " + args[2] + " (the table has " + std::to_string(used) + ")");
    }
    TRecord* record = nullptr;
    if (!table.GetRecord(nullptr, number, record, false, 0)) tool.RaiseError(NUXTOR_FILECORRUPT);
    std::string line;
    try {
      line = "record " + std::to_string(number) + " status " + std::to_string(record->GetStatus()) + " id " +
             std::to_string(record->GetID());
      for (int32_t i = 1; i <= tool.File().GetFieldCount(); ++i) {
        const TFieldDefinition& f = tool.Field(i);
        const std::span<const uint8_t> field(record->Data() + f.Offset, static_cast<size_t>(f.DataSize) + 1);
        NamingTheTable(tool, f.FieldName, [&] { line += " " + f.FieldName + "=" + FieldToText(f, field); });
      }
    } catch (...) {
      table.PutRecord(record);
      throw;
    }
    table.PutRecord(record);
    table.ReadUnlockTable();
    std::cout << line << "\n";
  } catch (...) {
    table.ReadUnlockTable();
    throw;
  }
  return 0;
}

int DumpHeader(const std::vector<std::string>& args) {
  if (args.size() != 2) throw nxtool::UsageError("usage: dump-header <dir> <table>");
  ToolTable tool(args, false);
  const TDataHeader h = tool.Table().GetDataHeader();
  std::cout << "UpdateStamp " << h.UpdateStamp << "\nVersionNum " << int{h.VersionNum} << "\nFileSignature "
            << MD5DigestToString(h.FileSignature) << "\nNextFreeRecord " << h.NextFreeRecord << "\nNextEndingRecord "
            << h.NextEndingRecord << "\nLastRecordID " << h.LastRecordID << "\nLastAutoIncID " << h.LastAutoIncID
            << "\nRecordCount " << h.RecordCount << "\nRecordLength " << h.RecordLength << "\nFieldCount "
            << h.FieldCount << "\nBlobFieldCount " << h.BlobFieldCount << "\nBlobBlockSize " << h.BlobBlockSize
            << "\nLastBlobSignature " << h.LastBlobSignature << "\nIndexPageSize " << h.IndexPageSize
            << "\nDescription " << h.Description << "\nEncrypted " << (h.Encrypted ? 1 : 0) << "\nLocaleID "
            << h.LocaleID << "\nUserVersion " << h.UserMajorVersion << "." << h.UserMinorVersion << "\n";
  for (int32_t i = 1; i <= tool.File().GetFieldCount(); ++i) {
    const TFieldDefinition& f = *tool.File().GetFieldDefinitionByPos(i);
    std::cout << "Field " << f.FieldNum << " " << f.FieldName << " type " << int{f.DataType} << "/" << int{f.SubType}
              << " length " << f.Length << " size " << f.DataSize << " offset " << f.Offset << "\n";
  }
  return 0;
}

int DumpLockFile(const std::vector<std::string>& args) {
  if (args.size() != 1) throw nxtool::UsageError("usage: dump-lock-file <dir>");
  const std::string directory = Directory(args[0]);
  TEngineFile probe;
  probe.SetFileName(directory + DataEngine()->LockFileName());
  if (!probe.Exists()) throw std::invalid_argument("no lock file in " + directory);
  TDataDirectoryLocks locks(directory, false, directory, {});
  locks.Open();
  std::cout << "UpdateCount " << locks.UpdateCount() << (locks.ReadOnly() ? " read-only" : "") << "\n";
  if (locks.ReadOnly()) std::cout << "Reason " << locks.ReadOnlyReason() << "\n";
  for (int32_t i = 0; i < locks.DataTableCount(); ++i) {
    std::cout << locks.DataTable(i)->TableID() << " " << locks.DataTable(i)->TableName() << "\n";
  }
  return 0;
}

NXTOOL_COMMAND("write-record",
               "<dir> <table> <number|new> <value>...  (- null; TRUE/FALSE; yyyy-mm-dd; hh:mm[:ss[.ms]]; "
               "numbers with .)",
               WriteRecord);
NXTOOL_COMMAND("read-record", "<dir> <table> <number>", ReadRecord);
NXTOOL_COMMAND("dump-header", "<dir> <table>", DumpHeader);
NXTOOL_COMMAND("dump-lock-file", "<dir>", DumpLockFile);

}  // namespace
}  // namespace nxtool
