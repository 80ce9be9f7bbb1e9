// nxtool subcommands that work through the engine's cursor:
//   fill <dir> <table> <count> [--seed N]
//   find <dir> <table> <index> <key>...
//   scan <dir> <table> [--index <name>] [--check-order]
// Exit codes: 0 done, 1 not found / out of order / refused by the engine,
// 2 a usage error.
//
// fill appends generated records: every value of record i follows from
// the seed, i and the field's position alone, so the same seed gives the
// same table. A text field starts with 6 characters drawn from the seed and
// ends with i, so a text key is unique and arrives in random order;
// numbers, booleans and dates are drawn; a memo gets a few drawn words;
// auto-increment fields are left to the engine.
//
// find looks a key up in an index ("" or "Primary" for the primary index),
// one value per key field in the engine's ANSI text forms, and prints the
// record; scan walks an index (physical order without one) and prints the
// count, with --check-order stopping at the first record whose key is below
// the one before it, and failing a walk of an unchanged table that met
// fewer or more records than the table counts.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/convert_error.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/text_forms.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

constexpr uint8_t kMoneySubType = 21;

// The cursor of one command: a session, the database and the table.
class ToolCursor {
 public:
  ToolCursor(const std::string& directory, const std::string& table) {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    FSession = std::make_unique<TDataSession>(DataEngine());
    FDatabase = OpenToolDatabase(*FSession, "Tool", directory);
    FCursor = std::make_unique<TDataCursor>(FDatabase);
    FCursor->SetTableName(table);
    FCursor->OpenCursor();
  }
  ~ToolCursor() {
    FCursor.reset();
    FSession.reset();
  }
  ToolCursor(const ToolCursor&) = delete;
  ToolCursor& operator=(const ToolCursor&) = delete;

  TDataCursor& operator*() const { return *FCursor; }
  TDataCursor* operator->() const { return FCursor.get(); }

 private:
  std::unique_ptr<TDataSession> FSession;
  TDataDirectory* FDatabase = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
};

// ---- Generated values ------------------------------------------------------------

uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

uint64_t Draw(uint64_t seed, int64_t record, int32_t position) {
  return Mix(Mix(seed) ^ Mix(static_cast<uint64_t>(record) * 1315423911ull + static_cast<uint64_t>(position)));
}

std::string DrawnText(uint64_t draw, int64_t record, size_t room) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text;
  for (int i = 0; i < 6; ++i) {
    text += kLetters[draw % 36];
    draw /= 36;
  }
  text += std::to_string(record);
  if (text.size() > room) text.erase(0, text.size() - room);  // the number keeps it unique
  return text;
}

std::string DrawnWords(uint64_t draw) {
  static const char* const kWords[] = {"factura", "cliente", "producto", "almac\xE9n", "pago", "precio",
                                        "descuento", "entrega", "pedido", "proveedor"};
  std::string text;
  const int count = 3 + static_cast<int>(draw % 40);
  for (int i = 0; i < count; ++i) {
    draw = Mix(draw);
    if (!text.empty()) text += ' ';
    text += kWords[draw % 10];
  }
  return text;
}

// Fills the fields of `record` for generated record `number`.
void Generate(TDataCursor& cursor, uint8_t* record, uint64_t seed, int64_t number) {
  cursor.InitRecord(record);
  std::vector<uint8_t> value;
  for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position) {
    const TFieldDefinition& f = cursor.GetFieldDefinitionByPos(position);
    const uint64_t draw = Draw(seed, number, position);
    value.assign(static_cast<size_t>(f.DataSize) + 8, 0);
    const std::span<uint8_t> data(value);
    switch (f.DataType) {
      case kFieldTypeString: {
        if (f.SubType == kWideStringSubType) continue;
        const std::string text = DrawnText(draw, number, f.Length);
        std::memcpy(value.data(), text.data(), text.size());
        break;
      }
      case kFieldTypeInteger:
        if (f.SubType == kAutoIncSubType) continue;
        WriteI32(data, 0, static_cast<int32_t>(draw % 1000000));
        break;
      case kFieldTypeSmallInt: WriteI16(data, 0, static_cast<int16_t>(draw % 30000)); break;
      case kFieldTypeWord: WriteU16(data, 0, static_cast<uint16_t>(draw % 60000)); break;
      case kFieldTypeLargeInt: WriteI64(data, 0, static_cast<int64_t>(draw >> 2)); break;
      case kFieldTypeFloat: WriteDouble(data, 0, static_cast<double>(draw % 10000000) / 100.0); break;
      case kFieldTypeBoolean: WriteU16(data, 0, static_cast<uint16_t>(draw & 1)); break;
      case kFieldTypeDate: WriteI32(data, 0, static_cast<int32_t>(730000 + draw % 20000)); break;
      case kFieldTypeTime: WriteI32(data, 0, static_cast<int32_t>(draw % kMSecsPerDay)); break;
      case kFieldTypeBlob: {
        const std::string text = DrawnWords(draw);
        int32_t size = 0;
        cursor.OpenBlob(position, record, TDataCursor::kBlobWrite, false, true, size);
        cursor.PutBlob(position, record, 0, reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<int32_t>(text.size()));
        continue;
      }
      default:
        continue;  // left at its default or null
    }
    cursor.PutField(position, record, value.data());
  }
}

// ---- Values as text -----------------------------------------------------------------

std::string RoundTrip(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

std::string FieldText(TDataCursor& cursor, int32_t position, uint8_t* record) {
  const TFieldDefinition& f = cursor.GetFieldDefinitionByPos(position);
  std::vector<uint8_t> value(static_cast<size_t>(f.DataSize) + 8, 0);
  bool blank = true;
  cursor.GetField(position, record, blank, value.data());
  if (blank && f.DataType != kFieldTypeBlob) return "-";
  const std::span<const uint8_t> data(value);
  switch (f.DataType) {
    case kFieldTypeString: {
      const char* text = reinterpret_cast<const char*>(value.data());
      return std::string(text, strnlen(text, f.DataSize));
    }
    case kFieldTypeInteger: return std::to_string(ReadI32(data, 0));
    case kFieldTypeSmallInt: return std::to_string(ReadI16(data, 0));
    case kFieldTypeWord: return std::to_string(ReadU16(data, 0));
    case kFieldTypeLargeInt: return std::to_string(ReadI64(data, 0));
    case kFieldTypeFloat: return RoundTrip(ReadDouble(data, 0));
    case kFieldTypeBoolean: return AnsiBooleanToStr(ReadU16(data, 0) != 0);
    case kFieldTypeDate:
      return AnsiDateToStr(TimeStampToDateTime(TTimeStamp{0, ReadI32(data, 0)}));
    case kFieldTypeTime:
      return AnsiTimeToStr(TimeStampToDateTime(TTimeStamp{ReadI32(data, 0), kDateDelta}), true);
    case kFieldTypeBlob: {
      if (blank) return "-";
      int32_t size = 0;
      cursor.OpenBlob(position, record, TDataCursor::kBlobRead, false, true, size);
      std::string text(static_cast<size_t>(size), '\0');
      int32_t count = 0;
      cursor.GetBlob(position, record, 0, reinterpret_cast<uint8_t*>(text.data()), size, count);
      cursor.FreeBlob(position, record, false, true);
      if (f.SubType == kMemoSubType) return "\"" + text + "\"";
      return "blob(" + std::to_string(size) + " bytes)";
    }
    default: {
      // Time stamps and BCD numbers in their text forms, as read-record
      // prints them; bytes in hexadecimal.
      std::vector<uint8_t> field(static_cast<size_t>(f.DataSize) + 1, 1);
      std::copy_n(value.begin(), f.DataSize, field.begin() + 1);
      return FieldToText(f, field);
    }
  }
}

void PrintRecord(TDataCursor& cursor, uint8_t* record) {
  std::string line = "record " + std::to_string(cursor.GetPhysicalRecordNumber()) + " status " +
                     std::to_string(TDataCursor::GetRecordStatus(record)) + " id " +
                     std::to_string(TDataCursor::GetRecordID(record));
  for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position) {
    line += " " + cursor.GetFieldDefinitionByPos(position).FieldName + "=" + FieldText(cursor, position, record);
  }
  std::cout << line << "\n";
}

// Stores the key text of field `f` into its record bytes, refusing what does
// not parse whole.
void PutKeyText(TDataCursor& cursor, const TFieldDefinition& f, const std::string& text, uint8_t* record) {
  const auto refuse = [&](const std::string& why) {
    throw std::invalid_argument("the key value '" + text + "' for field '" + f.FieldName + "' " + why);
  };
  std::vector<uint8_t> value(static_cast<size_t>(f.DataSize) + 8, 0);
  const std::span<uint8_t> data(value);
  if (text == "-") {
    cursor.PutPhysicalField(cursor.GetPhysicalFieldNumber(f.FieldName), record, nullptr);
    return;
  }
  try {
    switch (f.DataType) {
      case kFieldTypeString:
        if (text.size() > f.Length) refuse("is longer than the field");
        std::memcpy(value.data(), text.data(), text.size());
        break;
      case kFieldTypeInteger:
      case kFieldTypeSmallInt:
      case kFieldTypeWord:
      case kFieldTypeLargeInt: {
        const std::optional<int64_t> number = WholeNumber(text);
        if (!number) refuse("is not a whole number");
        if (f.DataType == kFieldTypeInteger) WriteI32(data, 0, static_cast<int32_t>(*number));
        if (f.DataType == kFieldTypeSmallInt) WriteI16(data, 0, static_cast<int16_t>(*number));
        if (f.DataType == kFieldTypeWord) WriteU16(data, 0, static_cast<uint16_t>(*number));
        if (f.DataType == kFieldTypeLargeInt) WriteI64(data, 0, *number);
        break;
      }
      case kFieldTypeFloat: WriteDouble(data, 0, StrToAnsiFloat(text)); break;
      case kFieldTypeBoolean: WriteU16(data, 0, StrToAnsiBoolean(text) ? 1 : 0); break;
      case kFieldTypeDate:
        WriteI32(data, 0, DateTimeToTimeStamp(StrToAnsiDate(text)).Date);
        break;
      case kFieldTypeTime:
        WriteI32(data, 0, DateTimeToTimeStamp(StrToAnsiTime(text)).Time);
        break;
      default: refuse("cannot be given as text");
    }
  } catch (const EConvertError&) {
    refuse("is not valid");
  }
  cursor.PutPhysicalField(cursor.GetPhysicalFieldNumber(f.FieldName), record, value.data());
}

std::string Argument(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) throw UsageError("missing value after " + args[i]);
  return args[++i];
}

// ---- Commands -----------------------------------------------------------------------

int FillCommand(const std::vector<std::string>& args) {
  if (args.size() != 3 && args.size() != 5) throw UsageError("usage: fill <dir> <table> <count> [--seed N]");
  const std::optional<int64_t> count = WholeNumber(args[2]);
  if (!count || *count < 0 || *count > INT32_MAX) throw UsageError("the count '" + args[2] + "' is not a count");
  uint64_t seed = 1;
  if (args.size() == 5) {
    const std::optional<int64_t> given = args[3] == "--seed" ? WholeNumber(args[4]) : std::nullopt;
    if (!given) throw UsageError("usage: fill <dir> <table> <count> [--seed N]");
    seed = static_cast<uint64_t>(*given);
  }
  ToolCursor cursor(args[0], args[1]);
  std::vector<uint8_t> record(static_cast<size_t>(cursor->GetRecordSize()));
  // Record numbers continue after what the table holds, so that a second
  // fill adds new keys.
  const int64_t first = cursor->GetRecordCount() + 1;
  for (int64_t number = first; number < first + *count; ++number) {
    Generate(*cursor, record.data(), seed, number);
    cursor->AppendRecord(record.data());
  }
  std::cout << "appended " << *count << " records, " << cursor->GetRecordCount() << " in the table\n";
  return 0;
}

int FindCommand(const std::vector<std::string>& args) {
  if (args.size() < 4) throw UsageError("usage: find <dir> <table> <index> <key>...");
  ToolCursor cursor(args[0], args[1]);
  cursor->SelectIndex(args[2]);
  const TKeyInformation& keys = cursor->GetKeyInformation();
  const size_t given = args.size() - 3;
  if (given > static_cast<size_t>(keys.KeyFieldCount())) {
    throw UsageError("the index has " + std::to_string(keys.KeyFieldCount()) + " key fields");
  }
  std::vector<uint8_t> record(static_cast<size_t>(cursor->GetRecordSize()));
  cursor->ClearRecord(record.data());
  int32_t prefix = 0;
  for (size_t i = 0; i < given; ++i) {
    const uint16_t number = keys.KeyField(static_cast<int32_t>(i));
    if (number == kRecordIDKeyField) {
      const std::optional<int64_t> id = WholeNumber(args[3 + i]);
      if (!id || *id < INT32_MIN || *id > INT32_MAX) throw std::invalid_argument("'" + args[3 + i] + "' is no record ID");
      TDataCursor::PutRecordID(record.data(), static_cast<int32_t>(*id));
    } else {
      PutKeyText(*cursor, cursor->GetPhysicalFieldDefinitionByNumber(number), args[3 + i], record.data());
    }
    prefix += keys.KeyFieldSize(static_cast<int32_t>(i));
  }
  std::vector<uint8_t> key(static_cast<size_t>(cursor->GetKeySize()));
  cursor->GetKeyValues(record.data(), key.data());
  // The first record whose key begins with the given fields (a server's
  // cursor searches through the request of its client).
  if (ServerTargetGiven()) {
    cursor->Find(true, key.data(), static_cast<int32_t>(given), true, 0, nullptr);
  } else {
    cursor->FindIndexKey(key.data(), true, false);
  }
  const auto absent = [&] {
    std::string text;
    for (size_t i = 3; i < args.size(); ++i) {
      if (i > 3) text.push_back(' ');
      text.push_back('\'');
      text.append(args[i]);
      text.push_back('\'');
    }
    std::cerr << "no record of " << args[1] << " has the key " << text << "\n";
    return 1;
  };
  std::vector<uint8_t> found(record.size());
  if (cursor->GetEOF() || cursor->GetBOF() || cursor->GetPhysicalRecordNumber() == 0) return absent();
  if (!ServerTargetGiven()) cursor->RefreshCurrentRecord(0);
  if (cursor->GetCurrentRecord(found.data()) != 0) return absent();
  std::vector<uint8_t> found_key(key.size());
  cursor->GetKeyValues(found.data(), found_key.data());
  if (keys.CompareKeys(found_key.data(), key.data(), prefix) != 0) return absent();
  PrintRecord(*cursor, found.data());
  return 0;
}

int ScanCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) throw UsageError("usage: scan <dir> <table> [--index <name>] [--check-order]");
  std::optional<std::string> index;
  bool check_order = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--index") {
      index = Argument(args, i);
    } else if (args[i] == "--check-order") {
      check_order = true;
    } else {
      throw UsageError("unknown option '" + args[i] + "'");
    }
  }
  // A server's cursor walks an index: the primary one stands for the
  // physical order there.
  if (!index && ServerTargetGiven()) index = "";
  ToolCursor cursor(args[0], args[1]);
  if (index) {
    cursor->SelectIndex(*index);
  } else {
    cursor->InternalSetIndexPos(kPhysicalOrderPos);
    cursor->SetToBegin();
  }
  // The walk is complete when it met as many records as the table counts,
  // which only holds when nobody wrote meanwhile.
  cursor->Refresh();
  const int32_t stamp_before = cursor->GetDataTable()->GetLastDataUpdateStamp();
  const int32_t key_size = cursor->GetKeySize();
  std::vector<uint8_t> record(static_cast<size_t>(cursor->GetRecordSize()));
  std::vector<uint8_t> previous(static_cast<size_t>(std::max(key_size, 4)));
  std::vector<uint8_t> current(previous.size());
  int64_t count = 0;
  while (cursor->GetNextRecord(record.data()) == 0) {
    if (check_order) {
      if (index) {
        cursor->GetKeyValues(record.data(), current.data());
      } else {
        const int32_t number = cursor->GetPhysicalRecordNumber();
        std::memcpy(current.data(), &number, sizeof number);
      }
      if (count > 0 && cursor->CompareBookmarks(previous.data(), current.data()) >= 0) {
        std::cout << "out of order at record " << cursor->GetPhysicalRecordNumber() << " after " << count
                  << " records\n";
        return 1;
      }
      previous.swap(current);
    }
    ++count;
  }
  std::cout << count << "\n";
  cursor->Refresh();
  const bool unchanged = cursor->GetDataTable()->GetLastDataUpdateStamp() == stamp_before;
  if (check_order && unchanged && count != cursor->GetRecordCount()) {
    std::cout << "the walk met " << count << " records, the table counts " << cursor->GetRecordCount() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

NXTOOL_COMMAND("fill", "<dir> <table> <count> [--seed N]  (generated records, the same for the same seed)",
               FillCommand);
NXTOOL_COMMAND("find", "<dir> <table> <index> <key>...  (index \"\" or Primary: the primary; exit 1 when absent)",
               FindCommand);
NXTOOL_COMMAND("scan", "<dir> <table> [--index <name>] [--check-order]  (prints the count; exit 1 out of order)",
               ScanCommand);

}  // namespace nxtool
