// nxtool fill, find and scan, run as the separate program they are.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/built_tool.h"
#include "tests/support/temp_dir.h"

namespace {

// The value of `name=` in a printed record line.
std::string ValueOf(const std::string& line, const std::string& name) {
  // The leading blank makes the name match whole: looking for "Qty" does not stop at "ByQty=". An
  // absent name and an empty value both give "", so callers that need the difference must check
  // the line itself.
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  // The 2 covers the blank before the name and the equals sign after it.
  const size_t start = at + name.size() + 2;
  // For the last value on the line find returns npos, and substr cuts the oversized length at the
  // end of the string. A value that contains a blank is cut at that blank.
  return line.substr(start, line.find(' ', start) - start);
}

// Two separate directories allow the same table to be built and filled twice, so that the output
// of both can be compared.
class CursorCommandsTest : public ::testing::Test {
 protected:
  // The function returns void because ASSERT_EQ requires it. A failed assertion ends this function
  // only, not the test that called it.
  void CreateItems(const std::string& dir) {
    int status = 0;
    const std::string out = kelvo_test::RunNxtool("create-table " + kelvo_test::ShellQuote(dir) +
                                        " items 'Code:S20,Qty:I,Notes:MEMO' --primary Code --index 'ByQty=Qty'",
                                    status);
    ASSERT_EQ(status, 0) << out;
  }

  kelvo_test::TempDir dir_;
  kelvo_test::TempDir other_;
};

TEST_F(CursorCommandsTest, FillFindAndScan) {
  // Checked first so that a tool that was not built is reported as such and not as a failed
  // command.
  ASSERT_TRUE(std::filesystem::exists(kelvo_test::BuiltToolPath("nxtool"))) << "nxtool is not built";
  CreateItems(dir_.path());
  int status = 0;
  std::string out = kelvo_test::RunNxtool("fill " + kelvo_test::ShellQuote(dir_.path()) + " items 300 --seed 7", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "appended 300 records, 300 in the table\n");

  EXPECT_EQ(kelvo_test::RunNxtool("scan " + kelvo_test::ShellQuote(dir_.path()) + " items", status), "300\n");
  EXPECT_EQ(status, 0);
  // The last entry leaves out the index name, so the order check also has to work with the order
  // scan picks by itself. An index that lost or repeated an entry would print a number other than
  // 300.
  for (const char* index : {"--index Primary", "--index ByQty", ""}) {
    out = kelvo_test::RunNxtool("scan " + kelvo_test::ShellQuote(dir_.path()) + " items --check-order " + index, status);
    EXPECT_EQ(status, 0) << index << ": " << out;
    EXPECT_EQ(out, "300\n") << index;
  }

  // A record found by its key is the one stored; the same seed makes the
  // same table elsewhere.
  const std::string stored = kelvo_test::RunNxtool("read-record " + kelvo_test::ShellQuote(dir_.path()) + " items 17", status);
  ASSERT_EQ(status, 0) << stored;
  const std::string code = ValueOf(stored, "Code");
  // An empty code would make the searches below pass or fail for the wrong reason, so the test
  // stops here.
  ASSERT_FALSE(code.empty()) << stored;
  const std::string found = kelvo_test::RunNxtool("find " + kelvo_test::ShellQuote(dir_.path()) + " items '' " + kelvo_test::ShellQuote(code), status);
  ASSERT_EQ(status, 0) << found;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test. It
  // ties the key search to the same record number that was read directly.
  EXPECT_EQ(found.rfind("record 17 status 0 ", 0), 0u) << found;
  EXPECT_EQ(ValueOf(found, "Qty"), ValueOf(stored, "Qty"));
  // Memo text is printed in quotes, so the opening quote shows that find fetched the value.
  EXPECT_NE(found.find("Notes=\""), std::string::npos) << found;

  CreateItems(other_.path());
  // The comma expression runs the command first and then yields the status it stored; the printed
  // text is dropped. The same form is used below wherever only the exit code matters.
  ASSERT_EQ((kelvo_test::RunNxtool("fill " + kelvo_test::ShellQuote(other_.path()) + " items 300 --seed 7", status), status), 0);
  // The whole line has to match, record number included. This call names Primary while the one
  // above left the index empty, so both ways must lead to the same record.
  EXPECT_EQ(kelvo_test::RunNxtool("find " + kelvo_test::ShellQuote(other_.path()) + " items Primary " + kelvo_test::ShellQuote(code), status), found);

  // By the secondary index: the first record with that quantity.
  const std::string by_qty =
      kelvo_test::RunNxtool("find " + kelvo_test::ShellQuote(dir_.path()) + " items ByQty " + ValueOf(stored, "Qty"), status);
  EXPECT_EQ(status, 0) << by_qty;
  // Several records may share a quantity, so only the quantity is compared and not the record
  // number.
  EXPECT_EQ(ValueOf(by_qty, "Qty"), ValueOf(stored, "Qty"));

  // Absent, misspelt and malformed.
  EXPECT_EQ(kelvo_test::RunNxtool("find " + kelvo_test::ShellQuote(dir_.path()) + " items '' NADA", status),
            "no record of items has the key 'NADA'\n");
  // Exit code 1 stands for a well-formed command that fails against the table: no such key, a key
  // that is no integer, an unknown index. The three runs that end with 2 have a command line that
  // cannot be used: a missing key, a count that is no number, an unknown option.
  EXPECT_EQ(status, 1);
  EXPECT_EQ((kelvo_test::RunNxtool("find " + kelvo_test::ShellQuote(dir_.path()) + " items ByQty 12x", status), status), 1);
  EXPECT_EQ((kelvo_test::RunNxtool("find " + kelvo_test::ShellQuote(dir_.path()) + " items NoIndex 1", status), status), 1);
  EXPECT_EQ((kelvo_test::RunNxtool("find " + kelvo_test::ShellQuote(dir_.path()) + " items", status), status), 2);
  EXPECT_EQ((kelvo_test::RunNxtool("fill " + kelvo_test::ShellQuote(dir_.path()) + " items many", status), status), 2);
  EXPECT_EQ((kelvo_test::RunNxtool("scan " + kelvo_test::ShellQuote(dir_.path()) + " items --sideways", status), status), 2);

  // A second fill continues with new keys.
  out = kelvo_test::RunNxtool("fill " + kelvo_test::ShellQuote(dir_.path()) + " items 50 --seed 7", status);
  EXPECT_EQ(status, 0) << out;
  // Code is the primary key, so the same seed must not give the same keys a second time. The total
  // of 300 + 50 shows that all the new records went in.
  EXPECT_EQ(kelvo_test::RunNxtool("scan " + kelvo_test::ShellQuote(dir_.path()) + " items --index Primary --check-order", status), "350\n");

  const std::string help = kelvo_test::RunNxtool("help", status);
  // These strings are the exact usage lines of the help text, so a change to an option's syntax
  // has to be made here too.
  for (const char* command : {"fill <dir> <table> <count> [--seed N]", "find <dir> <table> <index> <key>...",
                              "scan <dir> <table> [--index <name>] [--check-order]"}) {
    EXPECT_NE(help.find(command), std::string::npos) << command;
  }
}

}  // namespace

// write-record goes through the cursor: every index follows the record, a
// duplicate key changes nothing, and a changed key moves in the index.
TEST(WriteRecordCommand, KeepsTheIndexesOfTheTable) {
  kelvo_test::TempDir dir;
  // The trailing blank separates the quoted directory from the table name that is joined on below.
  const std::string db = kelvo_test::ShellQuote(dir.path()) + " ";
  int status = 0;
  std::string out = kelvo_test::RunNxtool(
      "create-table " + db + "clientes 'Codigo:CHAR(10),Nombre:VARCHAR(40)' --primary Codigo --index ByNombre=Nombre",
      status);
  ASSERT_EQ(status, 0) << out;
  // The values follow the order of the columns. This is an assertion that stops the test, because
  // the later steps need C001 to be record 1.
  ASSERT_EQ(kelvo_test::RunNxtool("write-record " + db + "clientes new C001 Ana", status), "record 1 id 1\n");
  EXPECT_EQ(kelvo_test::RunNxtool("write-record " + db + "clientes new C002 Berta", status), "record 2 id 2\n");
  kelvo_test::RunNxtool("find " + db + "clientes '' C001", status);
  EXPECT_EQ(status, 0);
  kelvo_test::RunNxtool("find " + db + "clientes ByNombre Berta", status);
  EXPECT_EQ(status, 0);

  // C001 is already taken, so the command has to fail with the engine's error number in its
  // output. The count of 2 that follows shows that no record was left behind.
  out = kelvo_test::RunNxtool("write-record " + db + "clientes new C001 Otra", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("# 9729"), std::string::npos) << out;
  EXPECT_EQ(kelvo_test::RunNxtool("scan " + db + "clientes", status), "2\n");

  // A record number in place of "new" rewrites that record. Its number and id stay the same while
  // the key changes from C001 to C009.
  EXPECT_EQ(kelvo_test::RunNxtool("write-record " + db + "clientes 1 C009 Ana", status), "record 1 id 1\n");
  // The old key must be gone and the new one present; finding both would mean that the index kept
  // the old entry.
  kelvo_test::RunNxtool("find " + db + "clientes '' C001", status);
  EXPECT_EQ(status, 1);
  kelvo_test::RunNxtool("find " + db + "clientes '' C009", status);
  EXPECT_EQ(status, 0);
  // ByNombre is scanned as well, although the name did not change, to show that the rewrite added
  // no second entry there.
  for (const char* index : {"", "--index ByNombre"}) {
    out = kelvo_test::RunNxtool("scan " + db + "clientes --check-order " + index, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "2\n");
  }
}

// find prints a time stamp and a decimal number in the text forms that
// write-record takes and read-record prints, not their stored bytes.
TEST(FindCommand, PrintsTimeStampsAndDecimalsAsText) {
  kelvo_test::TempDir dir;
  const std::string db = kelvo_test::ShellQuote(dir.path()) + " ";
  int status = 0;
  std::string out = kelvo_test::RunNxtool(
      "create-table " + db + "movs 'Codigo:CHAR(10),Alta:TIMESTAMP,Monto:DECIMAL(12,2),Clave:BYTES(2)' --primary Codigo",
      status);
  ASSERT_EQ(status, 0) << out;
  // The stamp is quoted because it contains a blank and must arrive as one argument. The dash
  // given for Clave is expected back as a dash.
  out = kelvo_test::RunNxtool("write-record " + db + "movs new M1 '2026-12-15 10:30' 1234.56 -", status);
  ASSERT_EQ(status, 0) << out;
  const std::string read = kelvo_test::RunNxtool("read-record " + db + "movs 1", status);
  ASSERT_EQ(status, 0) << read;
  out = kelvo_test::RunNxtool("find " + db + "movs '' M1", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(ValueOf(out, "Alta"), "2026-12-15") << out;  // the line splits at blanks: date, then time
  // ValueOf stops at the blank, so the time of day can be checked only by looking for the full
  // text in the line.
  EXPECT_NE(out.find("Alta=2026-12-15 10:30"), std::string::npos) << out;
  EXPECT_NE(out.find("Monto=1234.56"), std::string::npos) << out;
  EXPECT_NE(out.find("Clave=-"), std::string::npos) << out;
  // Both fields are matched in one string, which also fixes their order and the single blank
  // between them in read-record's output.
  EXPECT_NE(read.find("Alta=2026-12-15 10:30 Monto=1234.56"), std::string::npos) << read;
}
