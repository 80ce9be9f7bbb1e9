// nxtool transaction and range, run as the separate program they are.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/built_tool.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(TransactionCommands, AppendInOneTransactionAndCountARange) {
  kelvo_test::TempDir dir;
  const std::string db = "'" + dir.path() + "' ";
  int status = 0;
  std::string out = kelvo_test::RunNxtool("create-table " + db + "Ventas 'Code:I,Cliente:S20' --primary Code", status);
  ASSERT_EQ(status, 0) << out;
  out = kelvo_test::RunNxtool("create-table " + db + "Stock 'Grupo:I,Item:I' --primary 'Grupo;Item'", status);
  ASSERT_EQ(status, 0) << out;

  out = kelvo_test::RunNxtool("transaction " + db + "30 Ventas Stock --commit", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "committed Ventas=30 Stock=30\n");
  // The ten records appended to both tables must be gone after the rollback, so the counts stay at
  // the 30 committed above.
  out = kelvo_test::RunNxtool("transaction " + db + "10 Ventas Stock --rollback", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "rolled back Ventas=30 Stock=30\n");

  // Both bounds belong to the range: 10 to 19 gives 10 records, and 25 to 99 gives 6 because the
  // codes end at 30. Reversed bounds give an empty range and no error. Stock has a key of two
  // fields, and one value matches on Grupo alone. A value that cannot be read exits with 1, a
  // wrong number of arguments with 2.
  const struct {
    const char* arguments;
    int status;
    const char* output;
  } cases[] = {
      {"Ventas Primary 10 19", 0, "10\n"},
      {"Ventas '' 25 99", 0, "6\n"},
      {"Ventas Primary 19 10", 0, "0\n"},
      {"Stock Primary 3 3", 0, "1\n"},
      {"Ventas Primary 1x 19", 1, "nxtool: the value '1x' for field 'Code' is not a whole number\n"},
      {"Ventas Primary 1", 2, "nxtool: usage: range <dir> <table> <index> <low> <high>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    out = kelvo_test::RunNxtool("range " + db + c.arguments, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, c.output);
  }

  // Without --commit or --rollback the command is a usage error (2); a table that does not exist
  // fails while running (1).
  out = kelvo_test::RunNxtool("transaction " + db + "5 Ventas", status);
  EXPECT_EQ(status, 2) << out;
  out = kelvo_test::RunNxtool("transaction " + db + "5 Falta --commit", status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("Falta"), std::string::npos) << out;
}

}  // namespace
