// nxtool commands for backup files of a database:
//   backup <dir> <file> <table>[,...] [--level n] [--description text]
//   backup-info <file>
//   restore <dir> <file> <table>[,...]
// backup and restore print the engine's log lines as they come; backup-info
// prints the description, the date and time, and one table name a line.
// Exit codes: 0 done, 1 the engine answered false, 2 a usage error.
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/text_forms.h"
#include "engine/storage/engine_error.h"
#include "tools/nxtool/command.h"

namespace {

using namespace nuxtor;

std::vector<std::string> SplitTables(const std::string& text) {
  std::vector<std::string> tables;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    if (end > start) tables.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return tables;
}

void PrintLog(void* /*client_data*/, const std::string& text) { std::cout << text << "\n"; }

// A call with the wrong arguments says how to call the command.
int Usage(const char* command, const char* arguments) {
  std::cerr << "nxtool: " << command << " wants " << arguments << "\n";
  return 2;
}

// One session with the database open, its log going to standard output.
class BackupDatabase {
 public:
  explicit BackupDatabase(const std::string& directory) {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    FSession = std::make_unique<TDataSession>(DataEngine());
    FDatabase = FSession->OpenDataDirectory("Tool", directory, false, false, false);
    FDatabase->SetLogCallback(nullptr, PrintLog);
  }
  TDataDirectory& Database() { return *FDatabase; }

 private:
  std::unique_ptr<TDataSession> FSession;
  TDataDirectory* FDatabase = nullptr;
};

int Backup(const std::vector<std::string>& args) {
  if (args.size() < 3) return Usage("backup", "<dir> <file> <table>[,...] [--level n] [--description text]");
  int32_t level = 0;
  std::string description;
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--level" && i + 1 < args.size()) {
      const std::string& text = args[++i];
      if (text.size() != 1 || text[0] < '0' || text[0] > '9') {
        std::cerr << "level must be 0 to 9\n";
        return 2;
      }
      level = text[0] - '0';
    } else if (args[i] == "--description" && i + 1 < args.size()) {
      if (!nxtool::ArgumentHeldExactly(i + 1)) {
        std::cerr << "the description holds characters the engine cannot store\n";
        return 2;
      }
      description = args[++i];
    } else {
      std::cerr << "unknown option " << args[i] << "\n";
      return 2;
    }
  }
  try {
    BackupDatabase tool(args[0]);
    const bool done = tool.Database().Backup(args[1], description, static_cast<uint8_t>(level),
                                             SplitTables(args[2]), false, true);
    return done ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << nuxtor::ErrorTextInCodePage(error) << "\n";
    return 1;
  }
}

int BackupInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("backup-info", "<file>");
  try {
    // The head is read through a database; a private in-memory one does.
    BackupDatabase tool("Memory");
    std::string description;
    double date_time = 0;
    std::vector<std::string> tables;
    if (!tool.Database().BackupInfo(args[0], description, date_time, tables)) {
      std::cerr << "not a valid backup file: " << args[0] << "\n";
      return 1;
    }
    std::cout << "description: " << description << "\n";
    std::cout << "date: " << AnsiDateTimeToStr(date_time, true) << "\n";
    for (const std::string& table : tables) std::cout << "table: " << table << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << nuxtor::ErrorTextInCodePage(error) << "\n";
    return 1;
  }
}

int Restore(const std::vector<std::string>& args) {
  if (args.size() != 3) return Usage("restore", "<dir> <file> <table>[,...]");
  try {
    BackupDatabase tool(args[0]);
    return tool.Database().Restore(args[1], SplitTables(args[2]), false, true) ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << nuxtor::ErrorTextInCodePage(error) << "\n";
    return 1;
  }
}

NXTOOL_COMMAND("backup", "<dir> <file> <table>[,...] [--level n] [--description text]", Backup);
NXTOOL_COMMAND("backup-info", "<file>  (description, date, tables)", BackupInfo);
NXTOOL_COMMAND("restore",
               "<dir> <file> <table>[,...]  (every table read whole, and verified where it replaces one, before "
               "any is put in place: a damaged backup or a table open elsewhere fails it with every table unchanged)",
               Restore);

}  // namespace
