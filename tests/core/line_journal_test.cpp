// The journal of a long run: appended lines read back whole, a last line
// cut before its line end not counted.
#include <gtest/gtest.h>

#include <fstream>

#include "core/line_journal.h"
#include "tests/support/temp_dir.h"

TEST(LineJournalTest, OnlyWholeLinesAreRead) {
  kelvo_test::TempDir dir;
  const std::string path = dir.File("qz.jnl");
  EXPECT_TRUE(ReadJournalLines(path).empty());
  {
    TLineJournal journal(path);
    journal.Append("carpeta PERIODO_3");
    journal.Append("");
  }
  {
    TLineJournal journal(path);  // reopened: appends after what is there
    journal.Append("respaldo completo");
  }
  EXPECT_EQ(ReadJournalLines(path), (std::vector<std::string>{"carpeta PERIODO_3", "", "respaldo completo"}));
  std::ofstream(path, std::ios::app) << "fi";
  EXPECT_EQ(ReadJournalLines(path).size(), 3u);
  EXPECT_THROW(TLineJournal(dir.File("missing/qz.jnl")), std::runtime_error);
}
