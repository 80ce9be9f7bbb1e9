// nxtool sql-parse, run as the separate program it is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string ToolPath() {
  std::array<char, 4096> self{};
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return "";
  return (std::filesystem::path(std::string(self.data(), static_cast<size_t>(length))).parent_path().parent_path() /
          "tools" / "nxtool" / "nxtool")
      .string();
}

// Runs nxtool with `arguments` (already quoted for the shell); returns what
// it printed on both streams and sets its exit code.
std::string RunTool(const std::string& arguments, int& exit_code) {
  const std::string command = ToolPath() + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 256> chunk{};
  while (size_t got = fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), got);
  const int status = pclose(pipe);
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

TEST(SqlParseCommand, PrintsTheQueryObjectOrThePositionedError) {
  ASSERT_TRUE(std::filesystem::exists(ToolPath())) << "nxtool is not built";
  int exit_code = 0;
  const std::string dump = RunTool("sql-parse 'SELECT Año, SUM(Total) FROM Señal s WHERE Año > ? GROUP BY 1'", exit_code);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(dump,
            "query: SELECT\n"
            "  text: SELECT Año, SUM(Total) FROM Señal s WHERE Año > ? GROUP BY 1\n"
            "  flags: grouped aggregates\n"
            "  tables:\n"
            "    1: Señal AS s in Memory at 1:29\n"
            "  where: Año > ?\n"
            "  columns:\n"
            "    1: Año field Año name \"Año\"\n"
            "    2: SUM(Total) -> SUM field Total name \"\"\n"
            "  group by:\n"
            "    1 -> position 1\n"
            "parameters: 1\n");

  const std::string error = RunTool("sql-parse 'UPDATE t SET a = 1 FROM u'", exit_code);
  EXPECT_EQ(exit_code, 1);
  EXPECT_EQ(error,
            "error 11949 at line 1, column 25: Expected UPDATE table name but instead found u in UPDATE SQL "
            "statement\n");

  RunTool("sql-parse", exit_code);
  EXPECT_EQ(exit_code, 2);
}

}  // namespace
