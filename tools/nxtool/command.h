// nxtool: exercises the database engine from the shell, for tests and
// administrators. Each subcommand lives in its own file and registers itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuxtor {
class ENUXTOREngineError;
class TDataDirectory;
class TDataSession;
struct TFieldDefinition;
}  // namespace nuxtor

namespace nxtool {

// A command called with the wrong arguments: its message says how to call
// it, and nxtool exits 2 (usage), not 1 (an engine error or refused value).
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// A subcommand receives the arguments after its name and returns the exit
// code; it prints results on standard output and errors on standard error.
using CommandFunction = int (*)(const std::vector<std::string>& args);

struct CommandRegistrar {
  CommandRegistrar(const char* name, const char* usage, CommandFunction function);
};

// Arguments arrive in UTF-8 and reach the commands in Windows-1252, the
// engine's code page. False when `args[index]` held characters the code page
// cannot (they arrive as "?"): such a text must not be stored.
bool ArgumentHeldExactly(size_t index);

// Prints an engine error as "error <code> at line <l>, column <c>: <text>"
// on standard error (the text given back in the engine's code page, which
// the output stream turns into UTF-8).
void PrintPositionedError(const nuxtor::ENUXTOREngineError& error);

// The value of `f` in `field` (its null flag, then its bytes) in the
// engine's text form; "-" for null. REQUIRES: field.size() == f.DataSize + 1.
std::string FieldToText(const nuxtor::TFieldDefinition& f, std::span<const uint8_t> field);

// The whole number `text` spells (a leading '-' allowed); blanks, a
// fraction or trailing characters make it none.
std::optional<int64_t> WholeNumber(const std::string& text);
// The same, when it is one from `low` to `high`.
std::optional<int64_t> WholeArgument(const std::string& text, int64_t low, int64_t high);

// "<address>:<port>" with a non-empty address and a port from 1 to 65535
// (a port out of range must not wrap onto another server's).
struct ServerAddress {
  std::string Address;
  int32_t Port = 0;
};
std::optional<ServerAddress> ParseServerAddress(const std::string& text);

// A secret from the environment variable, else read from the terminal
// without echo after `prompt`.
std::string Secret(const char* variable, const char* prompt);

// `--server host:port --user name --database name` may stand in place of a
// table command's <dir>: the options are taken out of `args` (and `exact`,
// kept beside it) and the database name put where they stood. False, with a
// message, for an incomplete set.
bool TakeServerOptions(std::vector<std::string>& args, std::vector<bool>& exact);
// True when the server options were given.
bool ServerTargetGiven();
// The database `directory` names: a local directory opened under `name`;
// with the server options the server's database, `session` made a remote
// session logged in with the password from NUXTOR_PASSWORD (or asked).
nuxtor::TDataDirectory* OpenToolDatabase(nuxtor::TDataSession& session, const std::string& name,
                                         const std::string& directory);

}  // namespace nxtool

#define NXTOOL_COMMAND_CONCAT2(a, b) a##b
#define NXTOOL_COMMAND_CONCAT(a, b) NXTOOL_COMMAND_CONCAT2(a, b)
// NXTOOL_COMMAND(name, "usage line", FunctionName) registers a subcommand.
#define NXTOOL_COMMAND(name, usage, function) \
  static const ::nxtool::CommandRegistrar NXTOOL_COMMAND_CONCAT(registrar_, __LINE__)(name, usage, function)
