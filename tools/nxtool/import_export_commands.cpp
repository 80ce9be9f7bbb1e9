// nxtool commands for delimited text files of a table:
//   import <dir> <table> <file> [options] [--fields a,b | --headers]
//   export <dir> <table> <file> [options] [--fields a,b] [--headers]
// Options: --delimiter c (","), --date-format f ("yyyy-mm-dd"), --time-format
// f ("hh:nn:ss"), --decimal c ("."), --utf8 (the file is UTF-8 rather than
// Windows-1252; a local directory only). Export without --fields writes
// every field; --headers writes their names first. Both print the record
// count. An import error prints the message with its line and column and
// the records appended before it. Exit codes: 0 done, 1 an engine or file
// error, 2 a usage error.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/whole_file_writer.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

struct TextOptions {
  char delimiter = ',';
  std::string date_format = "yyyy-mm-dd";
  std::string time_format = "hh:nn:ss";
  char decimal = '.';
  std::vector<std::string> fields;
  bool headers = false;
  bool utf8 = false;
};

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  std::string name;
  std::istringstream in(text);
  while (std::getline(in, name, ',')) names.push_back(name);
  return names;
}

// Reads the options after the three positional arguments; false (after a
// message) on a usage error.
bool ParseOptions(const std::vector<std::string>& args, const char* command, TextOptions& options) {
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& option = args[i];
    const bool has_value = i + 1 < args.size();
    auto single_char = [&](char& target) {
      if (!has_value || args[i + 1].size() != 1) return false;
      target = args[++i][0];
      return true;
    };
    if (option == "--delimiter" || option == "--decimal") {
      if (!single_char(option == "--delimiter" ? options.delimiter : options.decimal)) {
        std::cerr << "nxtool: " << option << " wants one character\n";
        return false;
      }
    } else if (option == "--date-format" && has_value) {
      options.date_format = args[++i];
    } else if (option == "--time-format" && has_value) {
      options.time_format = args[++i];
    } else if (option == "--fields" && has_value) {
      options.fields = SplitNames(args[++i]);
    } else if (option == "--headers") {
      options.headers = true;
    } else if (option == "--utf8") {
      // The conversion reads and writes a file of this computer; a server's
      // import or export names a file of the server.
      if (ServerTargetGiven()) {
        std::cerr << "nxtool: " << command << ": --utf8 works on a directory only: with --server the file is the "
                     "server's\n";
        return false;
      }
      options.utf8 = true;
    } else {
      std::cerr << "nxtool: " << command << ": unknown option " << option << "\n";
      return false;
    }
  }
  return true;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
}

// A temporary file removed when it goes out of scope.
struct TemporaryFile {
  std::string path;
  TemporaryFile() {
    std::string name = "/tmp/nxtool-text-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) {
      ::close(fd);
      path = name;
    }
  }
  ~TemporaryFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// The UTF-8 file as Windows-1252; false (after naming the line) when a
// character has no Windows-1252 form.
bool Utf8FileToAnsi(const std::string& source, const std::string& target) {
  std::string bytes;
  if (!ReadWhole(source, bytes)) {
    std::cerr << "nxtool: cannot read " << source << "\n";
    return false;
  }
  std::string converted;
  size_t start = 0;
  int32_t line = 1;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    const size_t stop = end == std::string::npos ? bytes.size() : end + 1;
    std::string part;
    if (!Utf8ToAnsiExact(std::string_view(bytes).substr(start, stop - start), part)) {
      std::cerr << "nxtool: line " << line << " holds a character without a Windows-1252 form\n";
      return false;
    }
    converted += part;
    start = stop;
    ++line;
  }
  if (!WriteWhole(target, converted)) {
    std::cerr << "nxtool: cannot write a temporary copy\n";
    return false;
  }
  return true;
}

// One session and a cursor open on the table.
class TextTable {
 public:
  TextTable(const std::string& directory, const std::string& table) {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    FSession = std::make_unique<TDataSession>(DataEngine());
    TDataDirectory* database = OpenToolDatabase(*FSession, "Tool", directory);
    FCursor = std::make_unique<TDataCursor>(database);
    FCursor->SetTableName(table);
    FCursor->OpenCursor();
  }
  ~TextTable() {
    FCursor.reset();
    FSession.reset();
  }
  TDataCursor& Cursor() { return *FCursor; }

 private:
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataCursor> FCursor;
};

int ImportCommand(const std::vector<std::string>& args) {
  TextOptions options;
  if (args.size() < 3 || !ParseOptions(args, "import", options)) {
    if (args.size() < 3) std::cerr << "nxtool: import wants <dir> <table> <file>\n";
    return 2;
  }
  if (options.headers == !options.fields.empty()) {
    std::cerr << "nxtool: import wants either --fields or --headers\n";
    return 2;
  }
  TemporaryFile copy;
  std::string file = args[2];
  if (options.utf8) {
    if (copy.path.empty() || !Utf8FileToAnsi(file, copy.path)) return 1;
    file = copy.path;
  }
  int32_t before = 0;
  std::unique_ptr<TextTable> table;
  try {
    table = std::make_unique<TextTable>(args[0], args[1]);
    before = table->Cursor().GetRecordCount();
    const int32_t count =
        table->Cursor().ImportTable(file, options.delimiter, options.fields, options.date_format,
                                    options.time_format, options.decimal, options.headers, false);
    std::cout << count << "\n";
    return 0;
  } catch (const ENUXTOREngineError& error) {
    std::cerr << nuxtor::ErrorTextInCodePage(error);
    if (error.ErrorLine > 0) std::cerr << " (line " << error.ErrorLine;
    if (error.ErrorLine > 0 && error.ErrorColumn > 0) std::cerr << ", column " << error.ErrorColumn;
    if (error.ErrorLine > 0) std::cerr << ")";
    std::cerr << "\n";
    if (table) {
      try {
        std::cerr << "records appended before the error: " << table->Cursor().GetRecordCount() - before << "\n";
      } catch (const std::exception&) {
      }
    }
    return 1;
  } catch (const std::exception& error) {
    std::cerr << nuxtor::ErrorTextInCodePage(error) << "\n";
    return 1;
  }
}

int ExportCommand(const std::vector<std::string>& args) {
  TextOptions options;
  if (args.size() < 3 || !ParseOptions(args, "export", options)) {
    if (args.size() < 3) std::cerr << "nxtool: export wants <dir> <table> <file>\n";
    return 2;
  }
  try {
    TextTable table(args[0], args[1]);
    TDataCursor& cursor = table.Cursor();
    if (options.fields.empty()) {
      for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position)
        options.fields.push_back(cursor.GetFieldDefinitionByPos(position).FieldName);
    }
    TemporaryFile copy;
    if (options.utf8 && copy.path.empty()) {
      std::cerr << "nxtool: cannot create a temporary file\n";
      return 1;
    }
    const std::string file = options.utf8 ? copy.path : args[2];
    const int32_t count = cursor.ExportTable(file, options.delimiter, options.fields, options.date_format,
                                             options.time_format, options.decimal, options.headers, false);
    if (options.utf8) {
      // Put in place whole, as the engine puts its own export: a failure or
      // a kill leaves the old file, never a part of the new one.
      std::string bytes;
      TWholeFileWriter target(args[2]);
      if (!ReadWhole(file, bytes) || !target.IsOpen() || !target.Write(AnsiToUtf8(bytes)) || !target.Place()) {
        std::cerr << "nxtool: cannot write " << args[2] << "\n";
        return 1;
      }
    }
    std::cout << count << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << nuxtor::ErrorTextInCodePage(error) << "\n";
    return 1;
  }
}

}  // namespace

NXTOOL_COMMAND("import",
               "<dir> <table> <file> [--delimiter c] [--date-format f] [--time-format f] [--decimal c] "
               "[--utf8] (--fields a,b | --headers)  (appends a record a line; prints the count)",
               ImportCommand);
NXTOOL_COMMAND("export",
               "<dir> <table> <file> [--delimiter c] [--date-format f] [--time-format f] [--decimal c] "
               "[--utf8] [--fields a,b] [--headers]  (writes a line a record; prints the count)",
               ExportCommand);

}  // namespace nxtool
