// nxtool sql-parse, run as the separate program it is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/built_tool.h"

namespace {

// Exit codes carry the outcome: 0 with the query dump, 1 with the positioned error, 2 when no
// statement is given. ASSERT stops here without the tool, since every later check needs its
// output.
TEST(SqlParseCommand, PrintsTheQueryObjectOrThePositionedError) {
  ASSERT_TRUE(std::filesystem::exists(kelvo_test::BuiltToolPath("nxtool"))) << "nxtool is not built";
  int exit_code = 0;
  // Columns count characters, not UTF-8 bytes: Señal is reported at 1:29, though the two-byte ñ in
  // Año puts its first byte at 30.
  const std::string dump = kelvo_test::RunNxtool("sql-parse 'SELECT Año, SUM(Total) FROM Señal s WHERE Año > ? GROUP BY 1'", exit_code);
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

  // The u sits at column 25. The text is compared whole, trailing newline included, so any
  // rewording of the message must be repeated here.
  const std::string error = kelvo_test::RunNxtool("sql-parse 'UPDATE t SET a = 1 FROM u'", exit_code);
  EXPECT_EQ(exit_code, 1);
  EXPECT_EQ(error,
            "error 11949 at line 1, column 25: Expected UPDATE table name but instead found u in UPDATE SQL "
            "statement\n");

  // The error's own text comes out in UTF-8 like the rest of the output.
  EXPECT_EQ(kelvo_test::RunNxtool("sql-parse \"SELECT a FROM t WHERE x = 'año\"", exit_code),
            "error 11949 at line 1, column 27: Expected ' but instead found 'añ in SELECT SQL statement\n");
  EXPECT_EQ(exit_code, 1);

  // This output is ignored; a missing argument differs from a refused statement by its exit code.
  kelvo_test::RunNxtool("sql-parse", exit_code);
  EXPECT_EQ(exit_code, 2);
}

}  // namespace
