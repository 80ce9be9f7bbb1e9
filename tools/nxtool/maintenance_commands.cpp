// nxtool commands that check or rewrite a whole table:
//   verify <dir> <table>
//   repair <dir> <table> [--force-index-rebuild]
//   upgrade <dir> <table>
//   optimize <dir> <table> [<index>] [--no-backup]
//   copy-table <dir> <table> <dest-dir> <new-table> [--with-indexes] [--filter "<expr>"]
//   empty-table <dir> <table>
//   alter-table <dir> <table> <fields> [--primary ...] [--index ...]... [--accept-loss] [--no-backup]
//   table-header <dir> <table>
// Log lines go to standard output, progress to standard error. The password
// of an encrypted table comes from NUXTOR_TABLE_PASSWORD, never from an
// argument. Exit codes: 0 done (verify: valid; repair: nothing to repair),
// 3 verify found problems / repair repaired / upgrade met a newer format
// it left alone, 1 an engine error (the table unchanged), 2 a usage error.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/text_helpers.h"
#include "tools/nxtool/command.h"
#include "tools/nxtool/table_syntax.h"

namespace nxtool {
namespace {

using namespace nuxtor;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Kept apart from kFailed so that a script can tell a finding about the table from a command that
// could not run.
constexpr int kFound = 3;

// Returns the exit code as well as printing, so a command can end with a single return statement.
int Usage(const std::string& text) {
  std::cerr << "nxtool: " << text << "\n";
  return kUsage;
}

// A session on the directory, with the table password of the environment,
// and one cursor on the table. The cursor goes before its session.
class MaintenanceCursor {
 public:
  // Leaves the cursor closed with its table name set. Each command then chooses exclusive or
  // read-only access before anything opens the table, and some engine operations below are called
  // without OpenCursor at all.
  MaintenanceCursor(const std::string& dir, const std::string& table) : session_(DataEngine()) {
    // The session object already exists at this point, built in the initializer list, but the
    // engine is started before the session is asked to do anything.
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    session_.SetForceBufferFlush(true);
    // A variable that is set but empty counts as no password. The password is added before the
    // directory and the table are used, so that it is known by the time an encrypted table needs
    // it.
    if (const char* password = std::getenv("NUXTOR_TABLE_PASSWORD"); password != nullptr && *password != '\0') {
      session_.AddPassword(password);
    }
    database_ = session_.OpenDataDirectory(dir, dir, false, false, false);
    cursor_ = std::make_unique<TDataCursor>(database_);
    cursor_->SetTableName(table);
  }
  // The cursor works through the session's directory, so it is released while both still exist.
  ~MaintenanceCursor() { cursor_.reset(); }
  MaintenanceCursor(const MaintenanceCursor&) = delete;
  MaintenanceCursor& operator=(const MaintenanceCursor&) = delete;

  TDataCursor& Cursor() { return *cursor_; }
  TDataSession& Session() { return session_; }

 private:
  // Declared before the cursor, so that it is also destroyed after it should the explicit reset
  // ever go.
  TDataSession session_;
  TDataDirectory* database_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
};

// The unused pointer is the callback's user data; the commands register this function with nullptr
// because it needs no state.
void PrintLine(void*, const std::string& text) { std::cout << text << "\n"; }

// Progress goes to standard error, so that standard output can be redirected and still hold just
// the log and the results.
void PrintStep(void*, const std::string& text, uint16_t percent) {
  std::cerr << text << " " << percent << "%\n";
}

void PrintPercent(void*, uint16_t percent) { std::cerr << percent << "%\n"; }

// ---- verify and repair -------------------------------------------------------------

int RunRepair(const std::vector<std::string>& args, bool verify_only) {
  bool force = false;
  // The option is accepted for repair alone. Given to verify, it makes the argument count wrong
  // and ends in the usage message.
  if (args.size() == 3 && !verify_only && args[2] == "--force-index-rebuild") {
    force = true;
  } else if (args.size() != 2) {
    return Usage(verify_only ? "verify wants <dir> <table>" : "repair wants <dir> <table> [--force-index-rebuild]");
  }
  MaintenanceCursor tool(args[0], args[1]);
  TDataCursor& cursor = tool.Cursor();
  // Access mode and callbacks are set while the cursor is closed; RepairTable is then called
  // without opening it first.
  cursor.SetExclusive(true);
  cursor.SetLogCallback(nullptr, PrintLine);
  cursor.SetSteppedProgressCallback(nullptr, PrintStep);
  // The result says whether the table was found valid, in both modes. With verify_only set it
  // becomes the exit code directly.
  const bool valid = cursor.RepairTable(verify_only, false, false, force, true, true);
  if (verify_only) return valid ? kDone : kFound;
  // A valid table that was not forced has no backup to report. A forced rebuild goes on to name
  // the kept files even when the table was valid, and then still exits with 0.
  if (valid && !force) return kDone;
  const TDataEngine& engine = *DataEngine();
  std::string kept = args[1] + engine.DataBackupExtension() + ", " + args[1] + engine.IndexBackupExtension();
  // Adds the separator just where it is missing: "data" becomes "data/", and "data/" stays as it
  // is.
  const std::string directory = args[0].ends_with("/") ? args[0] : args[0] + "/";
  // The data and index backups are named without a look at the disk, but the BLOB one is named
  // just when it exists, since a table need not have BLOB fields.
  if (std::filesystem::exists(directory + args[1] + engine.BlobBackupExtension())) {
    kept += ", " + args[1] + engine.BlobBackupExtension();
  }
  std::cout << "the table as it was is kept in " << kept << "\n";
  return valid ? kDone : kFound;
}

// Two thin wrappers give the shared routine the signature that a registered command must have.
int Verify(const std::vector<std::string>& args) { return RunRepair(args, true); }
int Repair(const std::vector<std::string>& args) { return RunRepair(args, false); }

// ---- upgrade ----------------------------------------------------------------------

int Upgrade(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("upgrade wants <dir> <table>");
  MaintenanceCursor tool(args[0], args[1]);
  TDataCursor& cursor = tool.Cursor();
  cursor.SetExclusive(true);
  cursor.SetLogCallback(nullptr, PrintLine);
  cursor.SetSteppedProgressCallback(nullptr, PrintStep);
  uint8_t version = 0;
  try {
    version = cursor.UpgradeTable(true, true);
  } catch (const ENUXTOREngineError& error) {
    // Adds a hint for this one code and throws the error on all the same, so main still prints the
    // engine's message and exits with 1.
    if (error.ErrorCode == NUXTOR_OLDVERSION) {
      std::cerr << "nxtool: the table must first be decrypted with the program that wrote it\n";
    }
    throw;
  }
  // The returned version is compared with the current format to tell three outcomes apart: higher
  // means a newer format left alone, equal means there was nothing to convert, and lower means the
  // table came from an older format and its old files were kept.
  if (version > kDataFileVersion) return kFound;
  if (version < kDataFileVersion) {
    const TDataEngine& engine = *DataEngine();
    const std::string directory = args[0].ends_with("/") ? args[0] : args[0] + "/";
    std::string kept;
    // Pointers are listed to avoid copying the extensions. Files that do not exist are skipped, so
    // the message names just what is really on disk.
    for (const std::string* extension :
         {&engine.DataUpgradeExtension(), &engine.IndexUpgradeExtension(), &engine.BlobUpgradeExtension()}) {
      if (!std::filesystem::exists(directory + args[1] + *extension)) continue;
      kept += (kept.empty() ? "" : ", ") + args[1] + *extension;
    }
    std::cout << "the table as it was is kept in " << kept << "\n";
  }
  return kDone;
}

// ---- optimize, copy, empty -----------------------------------------------------------

int Optimize(const std::vector<std::string>& args) {
  // Options are taken out first, so --no-backup may stand before, between or after the directory,
  // table and index names.
  std::vector<std::string> plain;
  bool no_backup = false;
  for (const std::string& arg : args) {
    if (arg == "--no-backup") {
      no_backup = true;
    } else if (arg.starts_with("--")) {
      return Usage("optimize: unknown option '" + arg + "'");
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() < 2 || plain.size() > 3) return Usage("optimize wants <dir> <table> [<index>] [--no-backup]");
  MaintenanceCursor tool(plain[0], plain[1]);
  TDataCursor& cursor = tool.Cursor();
  cursor.SetExclusive(true);
  cursor.SetProgressCallback(nullptr, PrintPercent);
  // Without an index argument the engine is given an empty index name. The number printed is the
  // one this call returns.
  const int32_t copied = cursor.OptimizeTable(plain.size() == 3 ? plain[2] : "", no_backup, true);
  std::cout << copied << " records\n";
  return kDone;
}

int CopyTable(const std::vector<std::string>& args) {
  if (args.size() < 4) {
    return Usage("copy-table wants <dir> <table> <dest-dir> <new-table> [--with-indexes] [--filter \"<expr>\"]");
  }
  bool with_indexes = false;
  std::optional<std::string> filter;
  // The first four arguments are positional, so options start at index 4. A --filter that comes
  // last has no expression to take and falls through to the unknown-option message.
  for (size_t i = 4; i < args.size(); ++i) {
    if (args[i] == "--with-indexes") {
      with_indexes = true;
    } else if (args[i] == "--filter" && i + 1 < args.size()) {
      filter = args[++i];
    } else {
      return Usage("copy-table: unknown option '" + args[i] + "'");
    }
  }
  MaintenanceCursor tool(args[0], args[1]);
  TDataCursor& cursor = tool.Cursor();
  // The table is opened before the filter is added, as the filter belongs to the open cursor.
  // AddFilter returns the handle that ActivateFilter needs.
  cursor.OpenCursor();
  if (filter) cursor.ActivateFilter(cursor.AddFilter(*filter));
  cursor.SetProgressCallback(nullptr, PrintPercent);
  // Taken after the filter is active and before the copy starts, because the number reported at
  // the end comes from here and not from CopyTable.
  const int32_t count = cursor.GetRecordCount();
  cursor.CopyTable(args[2], args[3], with_indexes, true);
  cursor.CloseCursor(false);
  std::cout << count << " records copied to " << args[3] << "\n";
  return kDone;
}

int EmptyTable(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("empty-table wants <dir> <table>");
  MaintenanceCursor tool(args[0], args[1]);
  TDataCursor& cursor = tool.Cursor();
  // Has to come before OpenCursor, which opens the table in the mode set by then.
  cursor.SetExclusive(true);
  cursor.OpenCursor();
  cursor.EmptyTable();
  cursor.CloseCursor(false);
  std::cout << "emptied " << args[1] << "\n";
  return kDone;
}

// ---- alter ----------------------------------------------------------------------------

const char* LossName(uint8_t cause) {
  switch (cause) {
    case TDataCursor::kDataLossKeyViolation:
      return "key violation";
    case TDataCursor::kDataLossValidityCheckFail:
      return "validity check failed";
    case TDataCursor::kDataLossFieldDeletion:
      return "field deleted";
    case TDataCursor::kDataLossFieldConversion:
      return "field conversion failed";
    // A cause not listed here is still printed and counted, just without a specific name.
    default:
      return "unknown";
  }
}

// State shared between AlterTable and its callback ReportLoss, which receives it as an untyped
// pointer. It must stay alive for as long as the engine's alteration runs.
struct LossPolicy {
  bool accept = false;
  bool stopped = false;
  // Includes the loss that stopped the alteration, if one did.
  int64_t count = 0;
};

// Called by the engine for a loss during an alteration. It prints and counts the loss, then either
// lets the work continue or clears go_on to stop it. The data pointer must be the LossPolicy
// registered along with this function.
void ReportLoss(void* data, uint8_t cause, const std::string& context, bool& go_on, bool& /*stop_asking*/) {
  auto& policy = *static_cast<LossPolicy*>(data);
  ++policy.count;
  std::cout << "data lost: " << LossName(cause) << (context.empty() ? "" : " (" + context + ")") << "\n";
  if (!policy.accept) {
    go_on = false;
    // Remembered here because AlterTable looks at this flag after the engine returns to tell a
    // stopped alteration from a finished one.
    policy.stopped = true;
  }
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && OSCompareStrings(0, a, b, 0, true) == 0;
}

// Works in three stages: it reads the present structure and closes the table, builds the complete
// new structure in params, and hands that to the engine. Errors in the field list or the options
// are found in the second stage, before the table is changed. The engine receives a full
// description and not a list of changes, so whatever should stay has to be copied into params.
int AlterTable(const std::vector<std::string>& args) {
  if (args.size() < 3) {
    return Usage("alter-table wants <dir> <table> <fields> [--primary ...] [--index ...]... [--accept-loss] "
                 "[--no-backup]");
  }
  MaintenanceCursor tool(args[0], args[1]);
  TDataCursor& cursor = tool.Cursor();

  // The table as it is: its parameters, fields and indexes.
  TTableCreateParams params;
  // Copies rather than references, since they are used after the cursor has been closed.
  std::vector<TFieldDefinition> old_fields;
  std::vector<TIndexDefinition> old_indexes;
  TIndexDefinition old_text_index;
  // Reading the structure needs no write access. The flag is cleared again after the close, as the
  // same cursor later carries out the alteration.
  cursor.SetReadOnly(true);
  cursor.OpenCursor();
  {
    TDataHeader header;
    std::string password;
    cursor.GetDataHeader(header, password);
    // These table-wide settings have no place in the field list, so they are carried over from the
    // header; the locale can still be replaced by an index option further down.
    params.NewLocaleID = header.LocaleID;
    params.NewUserMajorVersion = header.UserMajorVersion;
    params.NewUserMinorVersion = header.UserMinorVersion;
    params.NewEncrypted = header.Encrypted;
    params.NewPassword = password;
    params.NewDescription = header.Description;
    params.NewIndexPageSize = header.IndexPageSize;
    params.NewBlobBlockSize = header.BlobBlockSize;
    params.NewLastAutoIncID = -1;
    // Field positions start at 1 while the vector starts at 0, so the field at old_fields[i] has
    // position i + 1. The matching below relies on this.
    for (int32_t position = 1; position <= cursor.GetPhysicalFieldCount(); ++position) {
      old_fields.push_back(cursor.GetPhysicalFieldDefinitionByPos(position));
    }
    // Starts at 0 to include the primary index, which makes the vector's subscript equal to the
    // index position. The full-text index has a position of its own and is fetched separately.
    for (int32_t position = 0; position <= cursor.GetDataTable()->GetIndexCount(); ++position) {
      old_indexes.push_back(cursor.GetIndexDefinition(position));
    }
    old_text_index = cursor.GetIndexDefinition(kFullTextIndexPos);
  }
  cursor.CloseCursor(false);
  cursor.SetReadOnly(false);

  // The new fields, matched to the old ones by name ("Old=New:Type" renames).
  uint16_t next_number = static_cast<uint16_t>(old_fields.size());
  for (const std::string& raw : [&] {
         std::vector<std::string> parts(1);
         // Commas inside parentheses belong to a type and do not separate fields. In
         // "A:T(10,2),B:U" the depth is 1 at the first comma and 0 at the second, so the parts are
         // "A:T(10,2)" and "B:U".
         int depth = 0;
         for (char c : args[2]) {
           depth += c == '(' ? 1 : c == ')' ? -1 : 0;
           if (c == ',' && depth == 0) {
             parts.emplace_back();
           } else {
             parts.back() += c;
           }
         }
         return parts;
       }()) {
    // A doubled or trailing comma leaves an empty part, which is skipped.
    if (raw.empty()) continue;
    std::string text = raw;
    std::string old_name;
    const size_t colon = text.find(':');
    const size_t equals = text.find('=');
    // An equals sign marks a rename just when it comes before the first colon. In "Old=New:Type"
    // it is at 3 and the colon at 7, so old_name becomes "Old" and the text left to parse is
    // "New:Type".
    if (equals != std::string::npos && (colon == std::string::npos || equals < colon)) {
      old_name = text.substr(0, equals);
      text = text.substr(equals + 1);
    }
    TFieldDefinition field = ParseFieldDefinition(args[1], text, 0);
    // Without a rename the field is looked up under its own name, so both cases share the search
    // below.
    if (old_name.empty()) old_name = field.FieldName;
    for (size_t i = 0; i < old_fields.size(); ++i) {
      if (SameName(TrimName(old_fields[i].FieldName), TrimName(old_name))) {
        // The old number is what ties the new definition to the existing column: a match at i = 2
        // gives number 3, wherever the field now stands in the list.
        field.FieldNum = static_cast<uint16_t>(i + 1);
        // What the field list cannot say stays as it was.
        field.Description = old_fields[i].Description;
        field.Required = old_fields[i].Required;
        field.CharCase = old_fields[i].CharCase;
        field.Minimum = old_fields[i].Minimum;
        field.Maximum = old_fields[i].Maximum;
        field.Default = old_fields[i].Default;
        field.Compression = old_fields[i].Compression;
        // A BCD field written without a length keeps the old one, provided it was BCD before. A
        // length given in the list wins.
        if (field.DataType == kFieldTypeBCD && old_fields[i].DataType == kFieldTypeBCD) {
          field.Length = field.Length == 0 ? old_fields[i].Length : field.Length;
        }
      }
    }
    // Zero means that no old field matched. The two names differ just when a rename was written,
    // and then the missing old field is an error; otherwise this is a new field.
    if (field.FieldNum == 0) {
      if (old_name != field.FieldName) return Usage("alter-table: no field '" + old_name + "' to rename");
      field.FieldNum = ++next_number;
    }
    params.FieldDefinitions.push_back(field);
  }

  bool accept_loss = false;
  bool no_backup = false;
  bool indexes_given = false;
  std::optional<int32_t> locale;
  // Read after the field list, because the index parsers look up their key fields in the new
  // definitions. An index can therefore name added or renamed fields, by their new names.
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--accept-loss") {
      accept_loss = true;
    } else if (args[i] == "--no-backup") {
      no_backup = true;
    } else if ((args[i] == "--primary" || args[i] == "--index") && i + 1 < args.size()) {
      // A single --primary or --index turns off the carrying over of old indexes below, so the
      // options must then describe all the indexes wanted.
      indexes_given = true;
      if (args[i] == "--primary") {
        ParsePrimaryKeyFields(args[i + 1], params.FieldDefinitions, params.IndexDefinitions[kPrimaryIndexPos]);
      } else if (params.NumberOfIndexes < kMaxSecondaryIndexes) {
        // The count is raised before it is used as the subscript, so the first secondary index
        // goes to slot 1 and slot 0 stays the primary index's.
        ParseIndexDefinition(args[i + 1], params.FieldDefinitions,
                             params.IndexDefinitions[static_cast<size_t>(++params.NumberOfIndexes)], locale);
      }
      // Steps over the definition, which has been read as this option's value.
      ++i;
    } else {
      return Usage("alter-table: unknown option '" + args[i] + "'");
    }
  }
  // Applied after all the options are read, in case an index definition set a locale; otherwise
  // the table keeps the one from its header.
  if (locale) params.NewLocaleID = *locale;
  if (!indexes_given) {
    // The indexes stay as they are where their key fields survive (a kept
    // field keeps its number).
    auto survives = [&](const TIndexDefinition& index) {
      for (int32_t i = 0; i < index.KeyFieldCount && i < kMaxKeyFields; ++i) {
        const uint16_t number = index.KeyFields[static_cast<size_t>(i)];
        // These two numbers stand for the record ID and the record hash, not for fields in the
        // list. They would not be found there, so they are accepted without a search.
        if (number == kRecordIDKeyField || number == kRecordHashKeyField) continue;
        bool found = false;
        for (const TFieldDefinition& field : params.FieldDefinitions) found = found || field.FieldNum == number;
        // One missing key field is enough to drop the whole index; it is not rebuilt on the fields
        // that remain.
        if (!found) return false;
      }
      return true;
    };
    if (survives(old_indexes[0])) params.IndexDefinitions[kPrimaryIndexPos] = old_indexes[0];
    for (size_t position = 1; position < old_indexes.size(); ++position) {
      if (survives(old_indexes[position])) {
        // Kept indexes move up to close gaps: if those at 1 and 3 survive and the one at 2 does
        // not, they are stored at 1 and 2.
        params.IndexDefinitions[static_cast<size_t>(++params.NumberOfIndexes)] = old_indexes[position];
      }
    }
    // The full-text index has a fixed slot and is not part of NumberOfIndexes.
    if (survives(old_text_index)) params.IndexDefinitions[kFullTextIndexPos] = old_text_index;
  }

  LossPolicy policy;
  policy.accept = accept_loss;
  cursor.SetExclusive(true);
  // Registered before the alteration starts, so that the first loss already follows the policy.
  // The callback is needed even with --accept-loss, as it prints and counts the losses.
  cursor.SetDataLostCallback(&policy, ReportLoss);
  cursor.SetProgressCallback(nullptr, PrintPercent);
  cursor.AlterTable(params, no_backup, true, true);
  // A stop asked for by the callback is checked here as an outcome of its own, so that the success
  // message is not printed after it.
  if (policy.stopped) {
    std::cout << "alteration stopped at the first loss; the table is unchanged (--accept-loss to go on)\n";
    return kFailed;
  }
  std::cout << "altered " << args[1] << (policy.count > 0 ? ", " + std::to_string(policy.count) + " losses" : "")
            << "\n";
  return kDone;
}

// ---- header ---------------------------------------------------------------------------

int TableHeader(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("table-header wants <dir> <table>");
  // Looking at a table that is not there leaves nothing behind (no lock file).
  const std::string directory = args[0].ends_with("/") ? args[0] : args[0] + "/";
  // Checked before MaintenanceCursor is built, so a missing table is answered without opening a
  // session on the directory.
  if (!std::filesystem::exists(directory + args[1] + DataEngine()->DataExtension())) {
    std::cerr << "nxtool: no table " << args[1] << " in " << args[0] << "\n";
    return kFailed;
  }
  MaintenanceCursor tool(args[0], args[1]);
  TDataHeader header;
  std::string password;
  // Reads the header through a cursor that has not been opened. The call also fills in the
  // password, which is deliberately left out of the output below.
  tool.Cursor().GetDataHeader(header, password);
  // The version is turned into an int because a byte-sized value would be written to the stream as
  // a character.
  std::cout << "version " << TDataEngine::VersionToStr(header.VersionNum) << " (" << int{header.VersionNum} << ")\n"
            << "records " << header.RecordCount << "\n"
            << "record length " << header.RecordLength << "\n"
            << "fields " << header.FieldCount << ", BLOB fields " << header.BlobFieldCount << "\n"
            << "index page size " << header.IndexPageSize << "\n"
            << "BLOB block size " << header.BlobBlockSize << "\n"
            << "last record ID " << header.LastRecordID << "\n"
            << "last auto-increment value " << header.LastAutoIncID << "\n"
            << "locale " << header.LocaleID << "\n"
            << "user version " << header.UserMajorVersion << "." << header.UserMinorVersion << "\n"
            << "encrypted " << (header.Encrypted ? "yes" : "no") << "\n"
            << "description " << header.Description << "\n";
  return kDone;
}

}  // namespace

// None of the commands registered here is in main.cpp's ServerCommands, so main refuses them with
// --server. They open the directory themselves, and several look for files in it directly.
NXTOOL_COMMAND("verify", "<dir> <table>  (log lines; exit 0 valid, 3 problems found)", Verify);
NXTOOL_COMMAND("repair", "<dir> <table> [--force-index-rebuild]  (exit 0 nothing to repair, 3 repaired, the old "
               "files kept under the backup extensions)",
               Repair);
NXTOOL_COMMAND("upgrade", "<dir> <table>  (a table of an older format to the current one; exit 0 now current, 3 a "
               "newer format left alone, 1 error with the table unchanged; the old files kept under the upgrade "
               "extensions)",
               Upgrade);
NXTOOL_COMMAND("optimize", "<dir> <table> [<index>] [--no-backup]  (rebuilds in that index's order; prints the count)",
               Optimize);
NXTOOL_COMMAND("copy-table",
               "<dir> <table> <dest-dir> <new-table> [--with-indexes] [--filter \"<expr>\"]  (the records passing "
               "the filter into a new table, replacing one of that name once complete)",
               CopyTable);
NXTOOL_COMMAND("empty-table", "<dir> <table>  (every record, key and BLOB gone)", EmptyTable);
NXTOOL_COMMAND("alter-table",
               "<dir> <table> <Name:Type>[,...] [--primary <f>[;<f>...]] [--index <name>=<f>[;<f>...][:unique]...]"
               " [--accept-loss] [--no-backup]\n"
               "      the new field list in create-table's syntax; fields match the old ones by name, Old=New:Type\n"
               "      renames; without index options the indexes whose fields remain stay; without --accept-loss\n"
               "      the first data loss stops the alteration and leaves the table unchanged",
               AlterTable);
NXTOOL_COMMAND("table-header", "<dir> <table>  (the data header of a closed table of any format version)",
               TableHeader);

}  // namespace nxtool
