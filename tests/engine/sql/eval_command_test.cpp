// nxtool eval: an expression evaluated against a record read through a cursor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

std::string ToolPath() {
  std::array<char, 4096> self{};
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return "";
  return (std::filesystem::path(std::string(self.data(), static_cast<size_t>(length))).parent_path().parent_path() /
          "tools" / "nxtool" / "nxtool")
      .string();
}

// Runs nxtool; its standard output and error, and its exit status.
std::string RunTool(const std::string& arguments, int& status) {
  FILE* pipe = popen((ToolPath() + " " + arguments + " 2>&1").c_str(), "r");
  std::string output;
  std::array<char, 256> chunk{};
  while (size_t got = fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), got);
  status = pclose(pipe);
  return output;
}

TEST(EvalCommand, PrintsTheValueOfAnExpressionForOneRecord) {
  ASSERT_TRUE(std::filesystem::exists(ToolPath())) << "nxtool is not built";
  kelvo_test::TempDir dir;
  int status = 0;
  RunTool("create-table " + dir.path() + " clientes Codigo:I,Nombre:S20,Saldo:M,Activo:B", status);
  ASSERT_EQ(status, 0);
  RunTool("write-record " + dir.path() + " clientes new 1 Ana 10.5 true", status);
  ASSERT_EQ(status, 0);
  RunTool("write-record " + dir.path() + " clientes new 2 \"Año Nuevo\" - false", status);
  ASSERT_EQ(status, 0);

  const struct {
    int record;
    const char* expression;
    const char* output;
  } cases[] = {
      {1, "Saldo * 2", "21\n"},
      {1, "UPPER(Nombre) + '-' + CAST(Codigo AS VARCHAR(5))", "ANA-1\n"},
      {1, "Nombre LIKE 'A%' AND Codigo IN (1, 2)", "True\n"},
      {2, "Saldo", "NULL\n"},
      {2, "UPPER(nombre)", "AÑO NUEVO\n"},
      {2, "Saldo > 1 OR NOT Activo", "True\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunTool("eval " + dir.path() + " clientes " + std::to_string(c.record) + " \"" + c.expression + "\"",
                      status),
              c.output)
        << c.expression;
    EXPECT_EQ(status, 0);
  }

  const std::string unknown = RunTool("eval " + dir.path() + " clientes 1 \"Nombr = 1\"", status);
  EXPECT_NE(status, 0);
  EXPECT_NE(unknown.find("Expected column name but instead found Nombr in filter expression"), std::string::npos)
      << unknown;
  const std::string missing = RunTool("eval " + dir.path() + " clientes 3 \"1\"", status);
  EXPECT_NE(status, 0);
  EXPECT_NE(missing.find("there is no record 3"), std::string::npos) << missing;
}

}  // namespace
