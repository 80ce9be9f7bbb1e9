// nxtool eval: an expression evaluated against a record read through a cursor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/built_tool.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a two-record table with the tool's own commands, then checks the exact text and exit
// status of eval for valid expressions, and the message for two failing ones. Each step depends on
// the files left by the one before, so setup stops at the first nonzero status.
TEST(EvalCommand, PrintsTheValueOfAnExpressionForOneRecord) {
  ASSERT_TRUE(std::filesystem::exists(kelvo_test::BuiltToolPath("nxtool"))) << "nxtool is not built";
  kelvo_test::TempDir dir;
  int status = 0;
  kelvo_test::RunNxtool("create-table " + dir.path() + " clientes Codigo:I,Nombre:S20,Saldo:M,Activo:B", status);
  ASSERT_EQ(status, 0);
  kelvo_test::RunNxtool("write-record " + dir.path() + " clientes new 1 Ana 10.5 true", status);
  ASSERT_EQ(status, 0);
  kelvo_test::RunNxtool("write-record " + dir.path() + " clientes new 2 \"Año Nuevo\" - false", status);
  ASSERT_EQ(status, 0);

  // Record 2 was written with "-" for Saldo, which reads back as NULL. Its last case is therefore
  // True through NOT Activo alone, since a null Saldo is not greater than 1.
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
    EXPECT_EQ(kelvo_test::RunNxtool("eval " + dir.path() + " clientes " + std::to_string(c.record) + " \"" + c.expression + "\"",
                      status),
              c.output)
        << c.expression;
    EXPECT_EQ(status, 0);
  }

  const std::string unknown = kelvo_test::RunNxtool("eval " + dir.path() + " clientes 1 \"Nombr = 1\"", status);
  EXPECT_NE(status, 0);
  EXPECT_NE(unknown.find("Expected column name but instead found Nombr in filter expression"), std::string::npos)
      << unknown;
  // The expression is a plain constant that needs no column, so the failure comes from the record
  // number: only 1 and 2 exist.
  const std::string missing = kelvo_test::RunNxtool("eval " + dir.path() + " clientes 3 \"1\"", status);
  EXPECT_NE(status, 0);
  EXPECT_NE(missing.find("there is no record 3"), std::string::npos) << missing;
}

}  // namespace
