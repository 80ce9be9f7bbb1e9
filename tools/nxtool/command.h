// nxtool: exercises the database engine from the shell, for tests and
// administrators. Each subcommand lives in its own file and registers itself.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nxtool {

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

}  // namespace nxtool

#define NXTOOL_COMMAND_CONCAT2(a, b) a##b
#define NXTOOL_COMMAND_CONCAT(a, b) NXTOOL_COMMAND_CONCAT2(a, b)
// NXTOOL_COMMAND(name, "usage line", FunctionName) registers a subcommand.
#define NXTOOL_COMMAND(name, usage, function) \
  static const ::nxtool::CommandRegistrar NXTOOL_COMMAND_CONCAT(registrar_, __LINE__)(name, usage, function)
