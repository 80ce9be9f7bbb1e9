// ParseSQL: parameter references, what hides them, and how a script is cut
// into statements with the lines and columns the engine reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dataset/nuxtor_params.h"
#include "engine/storage/engine_error.h"
#include "tests/engine/dataset/params_checks.h"

namespace nuxtor {
namespace {

// One text to parse, the text expected back and the names expected in the list, in order of
// appearance. A reference without a name, such as a lone ":", still becomes "?" but adds nothing
// to names.
struct ParseCase {
  const char* sql;
  const char* statement;
  std::vector<std::string> names;
};

TEST(ParseSQLTest, ReferencesAreReplacedAndNamed) {
  const ParseCase cases[] = {
      {"SELECT * FROM T WHERE A = :Code AND B = :code", "SELECT * FROM T WHERE A = ? AND B = ?", {"Code", "code"}},
      {"SELECT ':x', \"a:b\", [c:d] FROM T -- :e\n/* :f\n:g */ WHERE X = :h",
       "SELECT ':x', \"a:b\", [c:d] FROM T -- :e\n/* :f\n:g */ WHERE X = ?",
       {"h"}},
      {"SELECT 'it''s :no' FROM T WHERE A=:yes", "SELECT 'it''s :no' FROM T WHERE A=?", {"yes"}},
      {"WHERE A = :\"a b\" AND B = :\"q\"\"t\"", "WHERE A = ? AND B = ?", {"a b", "q\"t"}},
      {"WHERE A = :[x y]+1", "WHERE A = ?+1", {"x y"}},
      {"WHERE A = : AND B = :", "WHERE A = ? AND B = ?", {}},
      {"WHERE A = :$v!@_9,:x", "WHERE A = ?,?", {"$v!@_9", "x"}},
      {"WHERE A = :año+:Ñ", "WHERE A = ?+?", {"año", "Ñ"}},
      {"WHERE A = ::b", "WHERE A = ??", {"b"}},
      // Unterminated quotes, brackets and comments run to the end.
      {"SELECT 'abc :x", "SELECT 'abc :x", {}},
      {"SELECT [abc :x", "SELECT [abc :x", {}},
      {"SELECT /* :x", "SELECT /* :x", {}},
      {"SELECT :\"abc", "SELECT ?", {"abc"}},
  };
  // The list and positions are made anew for each case, so names found in one text cannot show up
  // in the next.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.sql);
    TNUXTORParams params;
    // Positions, lines and columns count from 1. The first three are read and moved on by the
    // call; the statement's own line and column are only filled in, so 0 serves as a start.
    int32_t position = 1, line = 1, column = 1, statement_line = 0, statement_column = 0;
    EXPECT_EQ(params.ParseSQL(c.sql, position, line, column, statement_line, statement_column, true), c.statement);
    EXPECT_EQ(Names(params), c.names);
  }
}

TEST(ParseSQLTest, ANameUsedTwiceIsOneValue) {
  TNUXTORParams params;
  int32_t position = 1, line = 1, column = 1, statement_line = 0, statement_column = 0;
  // The list holds one entry per place, hence a count of 2 for one name. Names match whatever
  // their case, so a value or type set through ":V" is read back through ":v".
  params.ParseSQL("UPDATE T SET A = :v WHERE B = :V", position, line, column, statement_line, statement_column, true);
  ASSERT_EQ(params.Count(), 2);
  params.Items(1)->SetAsInteger(7);
  EXPECT_EQ(params.Items(0)->AsInteger(), 7);
  EXPECT_EQ(params.Items(0)->DataType(), ftInteger);
  EXPECT_EQ(params.Items(0), params.Items(1));
  // Without the create flag the list stays as it is.
  position = 1;
  // The position had moved past the UPDATE text and must go back to 1 before another text is read.
  params.ParseSQL("SELECT :other", position, line, column, statement_line, statement_column, false);
  EXPECT_EQ(params.Count(), 2);
}

struct Cut {
  std::string statement;
  int32_t statement_line, statement_column, position, line, column;
};

// Cuts a whole script by calling the parser until the position lies one past the last character.
// Each call has to move the position on, or the loop would not end. The text must be single-byte,
// since its size is compared with a position counted in characters.
std::vector<Cut> CutScript(const std::string& sql) {
  std::vector<Cut> cuts;
  TNUXTORParams params;
  int32_t position = 1, line = 1, column = 1;
  while (position <= static_cast<int32_t>(sql.size())) {
    Cut cut;
    cut.statement = params.ParseSQLAnsi(sql, position, line, column, cut.statement_line, cut.statement_column, true);
    cut.position = position;
    cut.line = line;
    cut.column = column;
    cuts.push_back(cut);
  }
  return cuts;
}

TEST(ParseSQLTest, StatementsOnOneLineKeepTheirColumns) {
  const std::vector<Cut> cuts = CutScript("SELECT 1; SELECT 2 ;SELECT 3");
  ASSERT_EQ(cuts.size(), 3u);
  // The blanks after a ";" go with the statement it ends.
  EXPECT_EQ(cuts[0].statement, "SELECT 1 ");
  // This blank stands before the ";" and is kept as well; the ";" itself is left out either way.
  EXPECT_EQ(cuts[1].statement, "SELECT 2 ");
  EXPECT_EQ(cuts[2].statement, "SELECT 3");
  EXPECT_EQ(cuts[0].statement_column, 1);
  EXPECT_EQ(cuts[1].statement_column, 11);
  EXPECT_EQ(cuts[2].statement_column, 21);
  // "SELECT 1;" takes characters 1 to 9 and the blank is the tenth, so the next statement starts
  // at 11.
  EXPECT_EQ(cuts[0].position, 11);
  EXPECT_EQ(cuts[1].position, 21);
  // The script has 28 characters; 29 is one past its end and stops the loop in CutScript.
  EXPECT_EQ(cuts[2].position, 29);
  EXPECT_EQ(cuts[2].column, 29);
  for (const Cut& cut : cuts) EXPECT_EQ(cut.statement_line, 1);
}

TEST(ParseSQLTest, LineBreaksOfEveryKindCountOnce) {
  // LF, CR and CR LF; a comment after a ";" stays with its statement.
  const std::vector<Cut> cuts = CutScript("A;\nB\r\n C; -- x\r\r\n  D;\n/* y\n*/ E");
  ASSERT_EQ(cuts.size(), 4u);
  EXPECT_EQ(cuts[0].statement, "A\n");
  EXPECT_EQ(cuts[1].statement, "B\r\n C -- x\r\r\n  ");
  EXPECT_EQ(cuts[2].statement, "D\n/* y\n*/ ");
  EXPECT_EQ(cuts[3].statement, "E");
  const int32_t starts[][2] = {{1, 1}, {2, 1}, {5, 3}, {7, 4}};
  for (size_t i = 0; i < cuts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cuts[i].statement_line, starts[i][0]);
    EXPECT_EQ(cuts[i].statement_column, starts[i][1]);
  }
  EXPECT_EQ(cuts[3].line, 7);
  EXPECT_EQ(cuts[3].column, 5);
}

TEST(ParseSQLTest, PositionsCountWindows1252Characters) {
  TNUXTORParams params;
  int32_t position = 1, line = 1, column = 1, statement_line = 0, statement_column = 0;
  // "ñ" is two bytes of UTF-8 but one character for the engine.
  EXPECT_EQ(params.ParseSQL("SELECT 'ñ'; SELECT :b", position, line, column, statement_line, statement_column, true),
            "SELECT 'ñ' ");
  // "SELECT 'ñ';" is 11 characters and the blank the twelfth, which gives 13. Counted in UTF-8
  // bytes it would be 14.
  EXPECT_EQ(position, 13);
  EXPECT_EQ(column, 13);
  // The whole text is passed again; the position left by the first call selects the second
  // statement.
  EXPECT_EQ(params.ParseSQL("SELECT 'ñ'; SELECT :b", position, line, column, statement_line, statement_column, true),
            "SELECT ?");
  EXPECT_EQ(statement_column, 13);
}

TEST(ParseSQLTest, TextWindows1252CannotHoldIsRefused) {
  TNUXTORParams params;
  int32_t position = 1, line = 1, column = 1, statement_line = 0, statement_column = 0;
  // Turning the character into "?" would add a parameter reference.
  EXPECT_THROW(params.ParseSQL("SELECT 'Ω' FROM T", position, line, column, statement_line, statement_column, true),
               EDatabaseError);
  // A refused text leaves both the list and the caller's position as they were.
  EXPECT_EQ(params.Count(), 0);
  EXPECT_EQ(position, 1);
}

}  // namespace
}  // namespace nuxtor
