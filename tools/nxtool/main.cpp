#include <exception>
#include <iostream>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <streambuf>
#include <vector>

#include "engine/cursor/restored_table_check.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

struct Command {
  const char* usage;
  CommandFunction function;
};

std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}

// Whether each argument converted to the engine's code page exactly.
std::vector<bool>& ExactArguments() {
  static std::vector<bool> exact;
  return exact;
}

// The commands that work on a server's database as well as on a directory.
const std::set<std::string>& ServerCommands() {
  static const std::set<std::string> names = {
      "add-index", "count",  "create-table", "delete-index", "describe",   "dump-index",  "export",
      "fill",      "find",   "import",       "index-stats",  "load-stream", "range",      "read-record",
      "save-stream", "scan", "sql",          "text-params",  "transaction", "write-record"};
  return names;
}

void PrintUsage(std::ostream& out) {
  out << "usage: nxtool <command> [arguments]\n";
  for (const auto& [name, command] : Commands()) out << "  " << name << " " << command.usage << "\n";
  out << "a server's database in place of <dir>: --server <address>:<port> --user <name> --database <name>\n"
         "  (the three together, where <dir> stands; the password from NUXTOR_PASSWORD or a prompt, an encrypted\n"
         "  connection with NUXTOR_ENCRYPTION_PASSWORD); read-record shows only live records there. Taken by:\n ";
  for (const std::string& name : ServerCommands()) out << " " << name;
  out << "\n";
}

int Help(const std::vector<std::string>&) {
  PrintUsage(std::cout);
  return 0;
}

// The engine's text is Windows-1252 and the terminal's UTF-8: everything the
// commands print passes through this buffer, byte by byte (the code page is
// single-byte, so no state is needed).
class Utf8OutputBuffer : public std::streambuf {
 public:
  explicit Utf8OutputBuffer(std::streambuf* target) : target_(target) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char byte = static_cast<char>(c);
    const std::string text = nuxtor::AnsiToUtf8(std::string_view(&byte, 1));
    return target_->sputn(text.data(), static_cast<std::streamsize>(text.size())) ==
                   static_cast<std::streamsize>(text.size())
               ? c
               : traits_type::eof();
  }
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
};

}  // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* usage, CommandFunction function) {
  Commands()[name] = Command{usage, function};
}

bool ArgumentHeldExactly(size_t index) { return index >= ExactArguments().size() || ExactArguments()[index]; }

void PrintPositionedError(const nuxtor::ENUXTOREngineError& error) {
  const std::string text = error.ErrorMessage.empty() ? std::string(error.what()) : error.ErrorMessage;
  std::cerr << "error " << error.ErrorCode << " at line " << error.ErrorLine << ", column " << error.ErrorColumn
            << ": " << nuxtor::Utf8ToAnsi(text) << "\n";
}

NXTOOL_COMMAND("help", "  (every command with its usage)", Help);

}  // namespace nxtool

int main(int argc, char** argv) {
  auto found = argc < 2 ? nxtool::Commands().end() : nxtool::Commands().find(argv[1]);
  if (found == nxtool::Commands().end()) {
    if (argc >= 2) std::cerr << "nxtool: unknown command '" << argv[1] << "'\n";
    nxtool::PrintUsage(std::cerr);
    return 2;
  }
  nxtool::Utf8OutputBuffer out(std::cout.rdbuf());
  nxtool::Utf8OutputBuffer err(std::cerr.rdbuf());
  std::streambuf* const original_out = std::cout.rdbuf(&out);
  std::streambuf* const original_err = std::cerr.rdbuf(&err);
  struct RestoreStreams {
    std::streambuf* out;
    std::streambuf* err;
    ~RestoreStreams() {
      std::cout.flush();
      std::cerr.flush();
      std::cout.rdbuf(out);
      std::cerr.rdbuf(err);
    }
  } restore{original_out, original_err};
  // Arguments arrive in UTF-8; the engine works in Windows-1252.
  std::vector<std::string> arguments;
  for (int i = 2; i < argc; ++i) {
    std::string converted;
    const bool exact = nuxtor::Utf8ToAnsiExact(argv[i], converted);
    arguments.push_back(exact ? converted : nuxtor::Utf8ToAnsi(argv[i]));
    nxtool::ExactArguments().push_back(exact);
  }
  if (!nxtool::TakeServerOptions(arguments, nxtool::ExactArguments())) return 2;
  if (nxtool::ServerTargetGiven() && !nxtool::ServerCommands().contains(argv[1])) {
    std::cerr << "nxtool: " << argv[1] << " works on a directory only, not on a server's database\n";
    return 2;
  }
  // Filters, calculated fields, defaults and constraints evaluate through
  // the expression engine, installed while the engine is still inactive.
  nuxtor::InstallExpressionServices(*nuxtor::DataEngine());
  // A restore checks each table it read before putting it in place.
  nuxtor::InstallRestoredTableCheck(*nuxtor::DataEngine());
  try {
    return found->second.function(arguments);
  } catch (const nuxtor::ENUXTOREngineError& error) {
    // An engine error already speaks UTF-8: past the re-encoding buffer.
    // Its context's message says why, where the engine gave one (a
    // read-only database names its lock file's fault).
    std::cerr.flush();
    std::ostream raw_err(original_err);
    const std::string text = error.what();
    if (!error.ErrorMessage.empty() && text.find(error.ErrorMessage) == std::string::npos) {
      raw_err << text << ": " << error.ErrorMessage;
    } else {
      raw_err << text;
    }
    raw_err << "\n";
    return 1;
  } catch (const nxtool::UsageError& error) {
    std::cerr << "nxtool: " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "nxtool: " << nuxtor::ErrorTextInCodePage(error) << "\n";
    return 1;
  }
}
