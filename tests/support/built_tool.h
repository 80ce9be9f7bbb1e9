// The command-line tools built beside the test programs, run as the separate
// programs they are (through the shell, so arguments are quoted by the
// caller).
#pragma once

#include <string>

namespace kelvo_test {

// The path of a tool built beside the test programs, e.g.
// BuiltToolPath("nxserver").
std::string BuiltToolPath(const std::string& tool);

// `text` quoted for the shell as one word.
std::string ShellQuote(const std::string& text);

// Runs the shell `command`; returns what it printed on standard output (the
// caller redirects the other stream) and sets `exit_code` (-1 when it did
// not exit).
std::string RunCommand(const std::string& command, int& exit_code);

// Runs `tool` with `arguments` (already quoted for the shell); returns what it
// printed on both streams and sets `exit_code` (-1 when it did not exit).
std::string RunBuiltTool(const std::string& tool, const std::string& arguments, int& exit_code);

// The same for nxtool, the engine's tool that most tests drive.
inline std::string RunNxtool(const std::string& arguments, int& exit_code) {
  return RunBuiltTool("nxtool", arguments, exit_code);
}

}  // namespace kelvo_test
