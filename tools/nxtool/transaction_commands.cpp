// nxtool subcommands for transactions and key ranges:
//   transaction <dir> <count> <table>... --commit|--rollback [--kill-after-table N]
//   range <dir> <table> <index> <low> <high>
// Exit codes: 0 done, 1 refused by the engine, 2 a usage error.
//
// transaction appends <count> generated records to each table inside one
// transaction restricted to those tables, then commits or rolls back, and
// prints each table's record count afterwards. Generated values follow the
// record's number (the table's count before it plus one): text fields
// "T<number>", numbers the number itself, so that keys stay unique; other
// fields keep their defaults. --kill-after-table N, a test aid, ends the
// process with SIGKILL right after the commit wrote the Nth of several
// tables in place, so that a script reaches the moment between two tables
// without luck.
//
// range restricts an index ("" or Primary: the primary index) to the keys
// whose first field lies between <low> and <high>, both included, and
// prints how many records the range holds. Values are given in the
// engine's text forms ("-" for null).
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/commit_journal.h"
#include "engine/storage/convert_error.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_transaction.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/field_types.h"
#include "engine/storage/text_forms.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

// One session on the database of a command.
class ToolDatabase {
 public:
  explicit ToolDatabase(const std::string& directory) {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    FSession = std::make_unique<TDataSession>(DataEngine());
    FDatabase = OpenToolDatabase(*FSession, "Tool", directory);
  }
  ~ToolDatabase() {
    FCursors.clear();
    FSession.reset();
  }
  ToolDatabase(const ToolDatabase&) = delete;
  ToolDatabase& operator=(const ToolDatabase&) = delete;

  TDataDirectory& Database() { return *FDatabase; }
  // A cursor open on `table`, freed with the session.
  TDataCursor& Open(const std::string& table) {
    FCursors.push_back(std::make_unique<TDataCursor>(FDatabase));
    FCursors.back()->SetTableName(table);
    FCursors.back()->OpenCursor();
    return *FCursors.back();
  }

 private:
  std::unique_ptr<TDataSession> FSession;
  TDataDirectory* FDatabase = nullptr;
  std::vector<std::unique_ptr<TDataCursor>> FCursors;
};

// Fills the record for generated record `number` (see the file comment).
void Generate(TDataCursor& cursor, uint8_t* record, int64_t number) {
  cursor.InitRecord(record);
  for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position) {
    const TFieldDefinition& f = cursor.GetFieldDefinitionByPos(position);
    std::vector<uint8_t> value(static_cast<size_t>(f.DataSize) + 8, 0);
    const std::span<uint8_t> data(value);
    switch (f.DataType) {
      case kFieldTypeString: {
        if (f.SubType == kWideStringSubType) continue;
        std::string text(1, 'T');
        text += std::to_string(number);
        if (text.size() > f.Length) text.erase(0, text.size() - f.Length);
        std::memcpy(value.data(), text.data(), text.size());
        break;
      }
      case kFieldTypeInteger:
        if (f.SubType == kAutoIncSubType) continue;
        WriteI32(data, 0, static_cast<int32_t>(number));
        break;
      case kFieldTypeSmallInt: WriteI16(data, 0, static_cast<int16_t>(number % 32768)); break;
      case kFieldTypeWord: WriteU16(data, 0, static_cast<uint16_t>(number % 65536)); break;
      case kFieldTypeLargeInt: WriteI64(data, 0, number); break;
      case kFieldTypeFloat: WriteDouble(data, 0, static_cast<double>(number)); break;
      default: continue;
    }
    cursor.PutField(position, record, value.data());
  }
}

int32_t kill_after_table = 0;

int TransactionCommand(const std::vector<std::string>& given) {
  const char* usage = "usage: transaction <dir> <count> <table>... --commit|--rollback [--kill-after-table N]";
  std::vector<std::string> args = given;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--kill-after-table") continue;
    const std::optional<int64_t> n = i + 1 < args.size() ? WholeNumber(args[i + 1]) : std::nullopt;
    if (!n || *n < 1 || *n > std::numeric_limits<int32_t>::max()) throw UsageError(usage);
    kill_after_table = static_cast<int32_t>(*n);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    SetCommitStepHook([](TCommitStep step, int32_t table) {
      if (step == TCommitStep::TableWritten && table == kill_after_table) ::kill(::getpid(), SIGKILL);
    });
    break;
  }
  if (args.size() < 4 || (args.back() != "--commit" && args.back() != "--rollback")) throw UsageError(usage);
  const std::optional<int64_t> count = WholeNumber(args[1]);
  if (!count || *count < 0 || *count > std::numeric_limits<int32_t>::max()) {
    throw UsageError("the count '" + args[1] + "' is not a count");
  }
  const bool commit = args.back() == "--commit";
  const std::vector<std::string> tables(args.begin() + 2, args.end() - 1);
  ToolDatabase database(args[0]);
  std::vector<TDataCursor*> cursors;
  for (const std::string& table : tables) cursors.push_back(&database.Open(table));
  {
    TTransactionScope transaction(database.Database(), tables);
    if (!transaction.Active()) {
      std::cerr << "nxtool: the database '" << args[0] << "' is read-only: "
                << database.Database().GetReadOnlyReason() << "\n";
      return 1;
    }
    for (TDataCursor* cursor : cursors) {
      std::vector<uint8_t> record(static_cast<size_t>(cursor->GetRecordSize()));
      const int64_t first = cursor->GetRecordCount() + 1;
      for (int64_t number = first; number < first + *count; ++number) {
        Generate(*cursor, record.data(), number);
        cursor->AppendRecord(record.data());
      }
    }
    if (commit) {
      transaction.Commit();
    } else {
      transaction.Rollback();
    }
  }
  std::cout << (commit ? "committed" : "rolled back");
  for (TDataCursor* cursor : cursors) {
    cursor->Refresh();
    std::cout << " " << cursor->GetTableName() << "=" << cursor->GetRecordCount();
  }
  std::cout << "\n";
  return 0;
}

// Stores the text of a key value into field `f` of `record`, refusing what
// does not parse whole or does not fit.
void PutValueText(TDataCursor& cursor, const TFieldDefinition& f, const std::string& text, uint8_t* record) {
  const int32_t number = cursor.GetPhysicalFieldNumber(f.FieldName);
  const auto refuse = [&](const std::string& why) {
    throw std::invalid_argument("the value '" + text + "' for field '" + f.FieldName + "' " + why);
  };
  if (text == "-") {
    cursor.PutPhysicalField(number, record, nullptr);
    return;
  }
  std::vector<uint8_t> value(static_cast<size_t>(f.DataSize) + 8, 0);
  const std::span<uint8_t> data(value);
  const auto whole = [&](int64_t low, int64_t high) {
    const std::optional<int64_t> parsed = WholeNumber(text);
    if (!parsed) refuse("is not a whole number");
    if (*parsed < low || *parsed > high) refuse("does not fit the field");
    return *parsed;
  };
  try {
    switch (f.DataType) {
      case kFieldTypeString:
        if (f.SubType == kWideStringSubType) refuse("cannot be given as text");
        if (text.size() > f.Length) refuse("is longer than the field");
        std::memcpy(value.data(), text.data(), text.size());
        break;
      case kFieldTypeInteger:
        WriteI32(data, 0, static_cast<int32_t>(whole(INT32_MIN, INT32_MAX)));
        break;
      case kFieldTypeSmallInt: WriteI16(data, 0, static_cast<int16_t>(whole(INT16_MIN, INT16_MAX))); break;
      case kFieldTypeWord: WriteU16(data, 0, static_cast<uint16_t>(whole(0, UINT16_MAX))); break;
      case kFieldTypeLargeInt: WriteI64(data, 0, whole(INT64_MIN, INT64_MAX)); break;
      case kFieldTypeFloat: {
        const double parsed = StrToAnsiFloat(text);
        if (!std::isfinite(parsed)) refuse("is not a finite number");
        WriteDouble(data, 0, parsed);
        break;
      }
      case kFieldTypeBoolean: WriteU16(data, 0, StrToAnsiBoolean(text) ? 1 : 0); break;
      case kFieldTypeDate: WriteI32(data, 0, DateTimeToTimeStamp(StrToAnsiDate(text)).Date); break;
      case kFieldTypeTime: WriteI32(data, 0, DateTimeToTimeStamp(StrToAnsiTime(text)).Time); break;
      default: refuse("cannot be given as text");
    }
  } catch (const EConvertError&) {
    refuse("is not valid");
  }
  cursor.PutPhysicalField(number, record, value.data());
}

int RangeCommand(const std::vector<std::string>& args) {
  if (args.size() != 5) throw UsageError("usage: range <dir> <table> <index> <low> <high>");
  ToolDatabase database(args[0]);
  TDataCursor& cursor = database.Open(args[1]);
  cursor.SelectIndex(args[2]);
  const TKeyInformation& keys = cursor.GetKeyInformation();
  const uint16_t first_field = keys.KeyField(0);
  if (first_field == kRecordIDKeyField || first_field == kRecordHashFieldNum) {
    throw UsageError("the index '" + args[2] + "' is not ordered by a field of the table");
  }
  const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByNumber(first_field);
  std::vector<uint8_t> low(static_cast<size_t>(cursor.GetRecordSize()));
  std::vector<uint8_t> high(low.size());
  cursor.ClearRecord(low.data());
  cursor.ClearRecord(high.data());
  PutValueText(cursor, field, args[3], low.data());
  PutValueText(cursor, field, args[4], high.data());
  cursor.SetRange(false, low.data(), 1, high.data(), 1);
  std::cout << cursor.GetRecordCount() << "\n";
  return 0;
}

}  // namespace

NXTOOL_COMMAND("transaction",
               "<dir> <count> <table>... --commit|--rollback [--kill-after-table N]  (appends to each table in one "
               "transaction; a commit of several tables is all or nothing, also when killed; --kill-after-table, a "
               "test aid, kills the process with SIGKILL right after the commit wrote its Nth table in place)",
               TransactionCommand);
NXTOOL_COMMAND("range", "<dir> <table> <index> <low> <high>  (prints the count of the first key field's range)",
               RangeCommand);

}  // namespace nxtool
