/*
 * Finds a tool by its place relative to the running test program and runs it through the shell
 * with its two output streams merged, handing back the text and the exit code.
 */
#include "tests/support/built_tool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace kelvo_test {

std::string BuiltToolPath(const std::string& tool) {
  std::array<char, 4096> self{};
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return tool;
  // Two levels up from the executable, then down: /b/tests/unit and nxtool give
  // /b/tools/nxtool/nxtool.
  return (std::filesystem::path(std::string(self.data(), static_cast<size_t>(length))).parent_path().parent_path() /
          "tools" / tool / tool)
      .string();
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote ends the quoting, adds an escaped
  // quote and starts it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RunBuiltTool(const std::string& tool, const std::string& arguments, int& exit_code) {
  return RunCommand(BuiltToolPath(tool) + " " + arguments + " 2>&1", exit_code);
}

std::string RunCommand(const std::string& command, int& exit_code) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  if (pipe == nullptr) {
    exit_code = -1;
    return output;
  }
  std::array<char, 256> chunk{};
  while (size_t got = fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), got);
  const int status = pclose(pipe);
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

}  // namespace kelvo_test
