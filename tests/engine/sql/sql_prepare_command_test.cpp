// nxtool sql-prepare, run as the separate program it is, on tables that
// nxtool itself created and filled.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/built_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kelvo_test::RunNxtool;
using kelvo_test::ShellQuote;

// Each RunNxtool call is a program run of its own, so the tables and rows reach sql-prepare only
// through the files in dir.
TEST(SqlPrepareCommand, PrintsThePreparedQueryOrThePositionedError) {
  ASSERT_TRUE(std::filesystem::exists(kelvo_test::BuiltToolPath("nxtool"))) << "nxtool is not built";
  kelvo_test::TempDir dir;
  const std::string d = ShellQuote(dir.path());
  int exit_code = 0;
  RunNxtool("create-table " + d + " clientes Codigo:S8,Ciudad:S20 --primary Codigo", exit_code);
  ASSERT_EQ(exit_code, 0);
  RunNxtool("create-table " + d + " facturas Numero:I,Cliente:S8 --primary Numero --index PorCliente=Cliente",
            exit_code);
  ASSERT_EQ(exit_code, 0);
  for (const char* row : {"A1 Maracay", "B2 Caracas"}) RunNxtool("write-record " + d + " clientes new " + row, exit_code);
  // A1 is the one customer in Maracay and owns invoices 1 and 3, which is where the two planned
  // rows below come from.
  for (const char* row : {"1 A1", "2 B2", "3 A1"}) RunNxtool("write-record " + d + " facturas new " + row, exit_code);

  const std::string dump = RunNxtool(
      "sql-prepare " + d +
          " \"SELECT f.Numero FROM clientes c, facturas f WHERE f.Cliente = c.Codigo AND c.Ciudad = 'Maracay'\"",
      exit_code);
  EXPECT_EQ(exit_code, 0) << dump;
  // The statement wrote f.Cliente = c.Codigo; the plan turns it round to run from c to f. As a
  // join it also leaves WHERE, so the next check finds the city test alone on its line.
  EXPECT_NE(dump.find("  c -> f INNER OPTIMIZED: c.Codigo = f.Cliente\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("where: c.Ciudad = 'Maracay'\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("result fields:\n  1 Numero Integer\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("planned rows: 2\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  Join Ordering\n"), std::string::npos) << dump;

  const std::string error = RunNxtool("sql-prepare " + d + " \"SELECT Nombre FROM clientes\"", exit_code);
  EXPECT_EQ(exit_code, 1);
  // "SELECT " fills seven characters, so Nombre starts at column 8.
  EXPECT_EQ(error, "error 11949 at line 1, column 8: Expected column name but instead found Nombre in SELECT SQL "
                   "statement\n");

  // Without a statement the tool gives exit code 2, which tells a wrong call from the 1 of a
  // failed statement.
  RunNxtool("sql-prepare " + d, exit_code);
  EXPECT_EQ(exit_code, 2);
}

}  // namespace
