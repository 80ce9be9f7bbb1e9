// Every expected text of the statement grammar, with the code, line, column
// and exact message of its error; the zero byte, the position offsets and
// the nesting bounds.
#include <string>
#include <vector>

#include "engine/storage/error_codes.h"
#include "tests/engine/sql/sql_statement_fixture.h"

namespace {

using nuxtor::ENUXTOREngineError;

// One row of the table: a statement that must fail and the single string its failure must produce.
// A new grammar error needs just a new row, since the test that walks the table has no logic for
// particular statements.
struct ErrorCase {
  // A plain C string carries no length, so a statement with a zero byte in it would end early
  // here. Such texts are built as std::string in a test of their own below. Backslashes and quotes
  // are escaped for C++, and an escaped pair counts as one column: in SELECT a FROM d\\5 the 5 is
  // at column 17, not 18.
  const char* statement;
  // Code, line, column and message in one string, in the form "error CODE at LINE:COLUMN:
  // MESSAGE". Line and column count from 1 and point at the start of the offending token, as in
  // (DELETE FROM t), where DELETE is at 1:2.
  const char* error;
};

// Text that ends too soon gives "Missing ..." one column past its end: SELECT a FROM has 13
// characters and reports 14. SELECT a + FROM t reports a missing FROM at 18, so a FROM right after
// the plus does not open the clause. The statement kind is named once it is known, otherwise the
// message says just "in SQL statement". The two spaces in "found  in" belong to the expected text.
// Several numbers sit one past an integer width: 256 for COMPRESS, 65536 for VERSION, 2147483648
// for TOP, 4294967296 for PAGE SIZE.
const ErrorCase kErrorCases[] = {
    {"(DELETE FROM t)",
     "error 11949 at 1:2: Expected SELECT but instead found DELETE in SQL statement"},
    {"FROB t",
     "error 11949 at 1:1: Expected SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT but instead found FROB in SQL statement"},
    {"CREATE VIEW v",
     "error 11949 at 1:8: Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in SQL statement"},
    {"ALTER INDEX t",
     "error 11949 at 1:7: Expected TABLE but instead found INDEX in SQL statement"},
    {"EMPTY t",
     "error 11949 at 1:7: Expected TABLE but instead found t in SQL statement"},
    {"OPTIMIZE t",
     "error 11949 at 1:10: Expected TABLE but instead found t in SQL statement"},
    {"EXPORT t",
     "error 11949 at 1:8: Expected TABLE but instead found t in SQL statement"},
    {"IMPORT t",
     "error 11949 at 1:8: Expected TABLE but instead found t in SQL statement"},
    {"VERIFY t",
     "error 11949 at 1:8: Expected TABLE but instead found t in SQL statement"},
    {"REPAIR t",
     "error 11949 at 1:8: Expected TABLE but instead found t in SQL statement"},
    {"UPGRADE t",
     "error 11949 at 1:9: Expected TABLE but instead found t in SQL statement"},
    {"RENAME t",
     "error 11949 at 1:8: Expected TABLE but instead found t in SQL statement"},
    {"DROP VIEW v",
     "error 11949 at 1:6: Expected TABLE or INDEX but instead found VIEW in SQL statement"},
    {"START WORK",
     "error 11949 at 1:7: Expected TRANSACTION but instead found WORK in SQL statement"},
    {"SELECT a FROM t x y",
     "error 11949 at 1:19: Expected end of statement but instead found y in SELECT SQL statement"},
    {"SELECT a FROM 5",
     "error 11949 at 1:15: Expected table name but instead found 5 in SELECT SQL statement"},
    {"SELECT a FROM d\\5",
     "error 11949 at 1:17: Expected table name but instead found 5 in SELECT SQL statement"},
    {"SELECT a FROM",
     "error 11949 at 1:14: Missing table name in SELECT SQL statement"},
    // A name that leaves no table would be taken for none: a work table in
    // the private folder.
    {"CREATE TABLE \"\" (a INTEGER)",
     "error 11949 at 1:14: Expected table name but instead found \"\" in CREATE TABLE SQL statement"},
    {"SELECT a INTO d\\\".dat\" FROM t",
     "error 11949 at 1:17: Expected table name but instead found \".dat\" in SELECT SQL statement"},
    {"DROP TABLE \"Memory\\\"",
     "error 11949 at 1:21: Missing table name in DROP TABLE SQL statement"},
    {"SELECT @@ROWCOUNT",
     "error 11949 at 1:10: Expected IDENTITY but instead found ROWCOUNT in SELECT SQL statement"},
    {"SELECT @x",
     "error 11949 at 1:9: Expected @ but instead found x in SELECT SQL statement"},
    {"SELECT a WHERE",
     "error 11949 at 1:15: Missing FROM in SELECT SQL statement"},
    {"SELECT a FROM t AS 5",
     "error 11949 at 1:20: Expected table correlation name but instead found 5 in SELECT SQL statement"},
    {"SELECT a FROM t LEFT u ON t.a = u.a",
     "error 11949 at 1:22: Expected JOIN but instead found u in SELECT SQL statement"},
    {"SELECT a FROM t JOIN u WHERE",
     "error 11949 at 1:29: Missing ON in SELECT SQL statement"},
    {"SELECT a FROM t GROUP a",
     "error 11949 at 1:23: Expected BY but instead found a in SELECT SQL statement"},
    {"SELECT a FROM t ORDER a",
     "error 11949 at 1:23: Expected BY but instead found a in SELECT SQL statement"},
    {"SELECT a FROM t TOP x",
     "error 11949 at 1:21: Expected Integer but instead found x in SELECT SQL statement"},
    {"SELECT a FROM t TOP 2147483648",
     "error 11949 at 1:21: Expected Integer but instead found 2147483648 in SELECT SQL statement"},
    {"SELECT a FROM t LOCALE CODE 99999",
     "error 11949 at 1:29: Expected locale code but instead found 99999 in SELECT SQL statement"},
    {"SELECT a FROM t LOCALE Klingon",
     "error 11949 at 1:24: Expected locale constant but instead found Klingon in SELECT SQL statement"},
    {"SELECT a FROM t ENCRYPTED 'x'",
     "error 11949 at 1:27: Expected WITH but instead found 'x' in SELECT SQL statement"},
    {"SELECT a FROM t ENCRYPTED WITH secret",
     "error 11949 at 1:32: Expected String but instead found secret in SELECT SQL statement"},
    {"INSERT INTO t VALUES (1) COMMIT NOW",
     "error 11949 at 1:33: Expected INTERVAL and/or FLUSH but instead found NOW in INSERT SQL statement"},
    {"INSERT INTO t VALUES (1) COMMIT INTERVAL 99999999999",
     "error 11949 at 1:42: Expected Integer but instead found 99999999999 in INSERT SQL statement"},
    {"INSERT t VALUES (1)",
     "error 11949 at 1:8: Expected INTO but instead found t in INSERT SQL statement"},
    {"INSERT INTO t SET a = 1",
     "error 11949 at 1:19: Expected VALUES or SELECT but instead found a in INSERT SQL statement"},
    {"UPDATE t a = 1",
     "error 11949 at 1:12: Expected SET but instead found = in UPDATE SQL statement"},
    {"UPDATE t SET a = 1 FROM u",
     "error 11949 at 1:25: Expected UPDATE table name but instead found u in UPDATE SQL statement"},
    {"UPDATE t x SET a = 1 FROM t y",
     "error 11949 at 1:29: Expected UPDATE table correlation name but instead found y in UPDATE SQL statement"},
    {"INSERT INTO t VALUES 1",
     "error 11949 at 1:22: Expected ( but instead found 1 in INSERT SQL statement"},
    {"INSERT INTO t (a VALUES (1)",
     "error 11949 at 1:18: Expected ) but instead found VALUES in INSERT SQL statement"},
    {"UPDATE t SET a 1",
     "error 11949 at 1:16: Expected = but instead found 1 in UPDATE SQL statement"},
    {"SELECT a FROM t WHERE b IN (SELECT c INTO x FROM u)",
     "error 11949 at 1:38: Invalid expression INTO found  in SELECT SQL statement"},
    {"SELECT a FROM t JOIN u ON t.a = u.a FULL JOIN v ON u.a = v.a",
     "error 11949 at 1:37: Invalid expression FULL found  in SELECT SQL statement"},
    {"SELECT a FROM t UNION UPDATE u SET a = 1",
     "error 11949 at 1:23: Expected SELECT but instead found UPDATE in SELECT SQL statement"},
    {"SELECT a FROM t ORDER BY 65537",
     "error 11949 at 1:26: Expected column number but instead found 65537 in SELECT SQL statement"},
    {"SELECT a FROM t GROUP BY 0",
     "error 11949 at 1:26: Expected column number but instead found 0 in SELECT SQL statement"},
    {"SELECT a FROM t ORDER BY 'x'",
     "error 11949 at 1:26: Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found 'x' in SELECT SQL statement"},
    {"SELECT a + FROM t",
     "error 11949 at 1:18: Missing FROM in SELECT SQL statement"},
    {"SELECT a b c FROM t",
     "error 11949 at 1:12: Expected FROM but instead found c in SELECT SQL statement"},
    {"SELECT a AS 5 FROM t",
     "error 11949 at 1:13: Expected column name but instead found 5 in SELECT SQL statement"},
    {"DROP TABLE IF t",
     "error 11949 at 1:15: Expected EXISTS but instead found t in DROP TABLE SQL statement"},
    {"CREATE TABLE IF EXISTS t (a INTEGER)",
     "error 11949 at 1:17: Expected NOT but instead found EXISTS in CREATE TABLE SQL statement"},
    {"CREATE TABLE IF NOT t (a INTEGER)",
     "error 11949 at 1:21: Expected EXISTS but instead found t in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER, CONSTRAINT c KEY (a))",
     "error 11949 at 1:41: Expected PRIMARY but instead found KEY in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER, PRIMARY (a))",
     "error 11949 at 1:36: Expected KEY but instead found ( in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER PRIMARY)",
     "error 11949 at 1:34: Expected KEY but instead found ) in CREATE TABLE SQL statement"},
    {"CREATE INDEX ix ON t (a) COMPRESS ALL",
     "error 11949 at 1:35: Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found ALL in CREATE INDEX SQL statement"},
    {"CREATE TABLE t (a INTEGER NOT EMPTY)",
     "error 11949 at 1:31: Expected NULL but instead found EMPTY in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a CHAR(5) CHARCASE MIXED)",
     "error 11949 at 1:36: Expected UPPER, LOWER, or NOCHANGE but instead found MIXED in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER COMPRESS x)",
     "error 11949 at 1:36: Expected Integer but instead found x in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER COMPRESS 256)",
     "error 11949 at 1:36: Expected Integer but instead found 256 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER DEFAULT (1))",
     "error 11949 at 1:35: Expected default expression but instead found ( in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER MIN a)",
     "error 11949 at 1:31: Expected minimum expression but instead found a in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER MAXIMUM #5)",
     "error 11949 at 1:35: Expected maximum expression but instead found #5 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER DEFAULT -)",
     "error 11949 at 1:37: Missing ) in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER TEXT (a))",
     "error 11949 at 1:32: Expected INDEX but instead found ( in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER TEXT INDEX (a) STOP a)",
     "error 11949 at 1:47: Expected WORDS but instead found a in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER TEXT INDEX (a) SPACE 'x')",
     "error 11949 at 1:48: Expected CHARS but instead found 'x' in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER TEXT INDEX (a) INCLUDE x)",
     "error 11949 at 1:50: Expected CHARS but instead found x in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER TEXT INDEX (a) STOP WORDS a)",
     "error 11949 at 1:53: Expected NULL, Memo expression but instead found a in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER TEXT INDEX (a) STOP WORDS 5)",
     "error 11949 at 1:53: Expected NULL, Memo expression but instead found 5 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER INDEX SIZE 1)",
     "error 11949 at 1:33: Expected PAGE but instead found SIZE in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER INDEX PAGE 1)",
     "error 11949 at 1:38: Expected SIZE but instead found 1 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER INDEX PAGE SIZE 4294967296)",
     "error 11949 at 1:43: Expected Integer but instead found 4294967296 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER BLOB SIZE 1)",
     "error 11949 at 1:32: Expected BLOCK but instead found SIZE in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER BLOB BLOCK 5)",
     "error 11949 at 1:38: Expected SIZE but instead found 5 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER USER VERSION 1)",
     "error 11949 at 1:32: Expected MAJOR or MINOR but instead found VERSION in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER USER MAJOR 1)",
     "error 11949 at 1:38: Expected VERSION but instead found 1 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER USER MAJOR VERSION x)",
     "error 11949 at 1:46: Expected Integer but instead found x in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER USER MAJOR VERSION 65536)",
     "error 11949 at 1:46: Expected Integer but instead found 65536 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER LAST 5)",
     "error 11949 at 1:32: Expected AUTOINC but instead found 5 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER LAST AUTOINC -1)",
     "error 11949 at 1:40: Expected Integer but instead found - in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a VARCHAR(600))",
     "error 11949 at 1:27: Length argument must be greater than 0 and less than or equal to 512 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a)",
     "error 11949 at 1:18: Expected SQL data type but instead found ) in CREATE TABLE SQL statement"},
    {"CREATE TABLE t a INTEGER",
     "error 11949 at 1:16: Expected ( but instead found a in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a INTEGER",
     "error 11949 at 1:26: Missing ) in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (5 INTEGER)",
     "error 11949 at 1:17: Expected column name but instead found 5 in CREATE TABLE SQL statement"},
    {"CREATE TABLE t (a.b INTEGER)",
     "error 11949 at 1:18: Invalid expression . found  in CREATE TABLE SQL statement"},
    {"ALTER TABLE t ADD b INTEGER AT 65536",
     "error 11949 at 1:32: Expected Integer but instead found 65536 in ALTER TABLE SQL statement"},
    {"ALTER TABLE t REDEFINE a 5",
     "error 11949 at 1:26: Expected column name but instead found 5 in ALTER TABLE SQL statement"},
    {"ALTER TABLE t DROP CONSTRAINT c KEY",
     "error 11949 at 1:33: Expected PRIMARY but instead found KEY in ALTER TABLE SQL statement"},
    {"ALTER TABLE t DROP PRIMARY INDEX",
     "error 11949 at 1:28: Expected KEY but instead found INDEX in ALTER TABLE SQL statement"},
    {"CREATE INDEX 5 ON t (a)",
     "error 11949 at 1:14: Expected index name but instead found 5 in CREATE INDEX SQL statement"},
    {"CREATE INDEX ix t (a)",
     "error 11949 at 1:17: Expected ON but instead found t in CREATE INDEX SQL statement"},
    {"CREATE INDEX ix ON t (a",
     "error 11949 at 1:24: Missing ) in CREATE INDEX SQL statement"},
    {"CREATE INDEX ix ON t a",
     "error 11949 at 1:22: Expected ( but instead found a in CREATE INDEX SQL statement"},
    {"CREATE INDEX ix ON t (a + 1)",
     "error 11949 at 1:25: Expected ) but instead found + in CREATE INDEX SQL statement"},
    {"CREATE UNIQUE ix ON t (a)",
     "error 11949 at 1:15: Expected INDEX but instead found ix in CREATE UNIQUE SQL statement"},
    {"OPTIMIZE TABLE t ON 5",
     "error 11949 at 1:21: Expected index name but instead found 5 in OPTIMIZE TABLE SQL statement"},
    {"DROP INDEX t.'x'",
     "error 11949 at 1:14: Expected index name but instead found 'x' in DROP INDEX SQL statement"},
    {"RENAME TABLE t u",
     "error 11949 at 1:16: Expected TO but instead found u in RENAME TABLE SQL statement"},
    {"EXPORT TABLE t x",
     "error 11949 at 1:16: Expected TO but instead found x in EXPORT TABLE SQL statement"},
    {"IMPORT TABLE t TO x",
     "error 11949 at 1:16: Expected FROM but instead found TO in IMPORT TABLE SQL statement"},
    {"EXPORT TABLE t TO 'x'",
     "error 11949 at 1:19: Expected file name but instead found 'x' in EXPORT TABLE SQL statement"},
    {"EXPORT TABLE t TO x WITH COLUMNS",
     "error 11949 at 1:26: Expected HEADERS but instead found COLUMNS in EXPORT TABLE SQL statement"},
    {"EXPORT TABLE t TO x COLUMNS (5)",
     "error 11949 at 1:30: Expected column name but instead found 5 in EXPORT TABLE SQL statement"},
    {"EXPORT TABLE t TO x COLUMNS (a",
     "error 11949 at 1:31: Missing ) in EXPORT TABLE SQL statement"},
    {"EXPORT TABLE t TO x DATE dd",
     "error 11949 at 1:26: Expected date format string but instead found dd in EXPORT TABLE SQL statement"},
    {"EXPORT TABLE t TO x TIME 5",
     "error 11949 at 1:26: Expected time format string but instead found 5 in EXPORT TABLE SQL statement"},
    {"EXPORT TABLE t TO x DELIMITER 5",
     "error 11949 at 1:31: Expected NULL, Memo expression but instead found 5 in EXPORT TABLE SQL statement"},
    {"EXPORT TABLE t TO x DELIMITER a",
     "error 11949 at 1:31: Expected constant value but instead found a in EXPORT TABLE SQL statement"},
    {"EXPORT TABLE t TO x DECIMAL ''",
     "error 11949 at 1:29: Expected non-empty String but instead found '' in EXPORT TABLE SQL statement"},
    {"START TRANSACTION WITH 5",
     "error 11949 at 1:24: Expected table name but instead found 5 in START TRANSACTION SQL statement"},
    {"ROLLBACK TRANSACTION",
     "error 11949 at 1:10: Expected end of statement but instead found TRANSACTION in ROLLBACK SQL statement"},
    {"COMMIT INTERVAL 5",
     "error 11949 at 1:8: Expected end of statement but instead found INTERVAL in COMMIT SQL statement"},
};

// Adds a way to get at the exception object itself. The table test compares one formatted string,
// while the tests with offsets, zero bytes or very long texts check the code, line, column and
// message separately.
class SqlParseErrorsTest : public sql_test::SqlStatementTest {
 protected:
  // The error of preparing `text` with the given offsets.
  ENUXTOREngineError PrepareError(const std::string& text, int32_t line_offset, int32_t column_offset) {
    // Taken before the try block so that the handler can still look at the statement after the
    // parse has thrown.
    nuxtor::TQueryStatement& statement = NewStatement();
    try {
      statement.ParseStatement(text, line_offset, column_offset);
    } catch (const ENUXTOREngineError& error) {
      // Checked on each failure that passes through this helper: a refused text must leave neither
      // a statement type nor a parameter count behind, whatever was read before the error. These
      // are EXPECT checks because the ASSERT macros return without a value and so do not compile
      // in a function that returns one.
      EXPECT_EQ(statement.GetStatementType(), 0);
      EXPECT_EQ(statement.GetParametersCount(), 0);
      // Returned by value, because the caught object does not outlive the handler. An exception of
      // another type is not caught here and fails the running test through GoogleTest.
      return error;
    }
    // Reached only when the parse threw nothing. ADD_FAILURE records the failure without leaving
    // the function, so a value still has to be returned.
    ADD_FAILURE() << "no error for " << text;
    // A filler with code 0, there to let the caller go on. Its own comparisons may then fail as
    // well; the message above is the one that tells the cause.
    return ENUXTOREngineError(0);
  }
};

TEST_F(SqlParseErrorsTest, EveryExpectedTextIsReportedAtItsToken) {
  // EXPECT keeps the loop going after a mismatch, so one run lists all the rows that differ. The
  // statement is added to the failure text because the loop gives no other hint of which row was
  // being tried.
  for (const ErrorCase& c : kErrorCases) EXPECT_EQ(Parse(c.statement), c.error) << c.statement;
}

TEST_F(SqlParseErrorsTest, AZeroByteIsRefusedAtThatByteInsteadOfCuttingTheStatement) {
  // The zero byte is appended as a char, since a literal with it inside would be cut there on
  // conversion to std::string. The part before it is a complete DELETE with no WHERE: a parser
  // that stopped at the zero byte would accept it and drop the condition, turning a limited delete
  // into one for the whole table.
  const std::string cut = std::string("DELETE FROM t") + '\0' + " WHERE a = 1";
  const ENUXTOREngineError error = PrepareError(cut, 1, 1);
  EXPECT_EQ(error.ErrorCode, nuxtor::NUXTOR_SQLPARSE);
  EXPECT_EQ(error.ErrorLine, 1);
  // DELETE FROM t has 13 characters, so the zero byte is the 14th. With both offsets at 1,
  // positions are those of the text itself.
  EXPECT_EQ(error.ErrorColumn, 14);
  // The byte is shown by its number, as #0, since it cannot be printed. Unlike most table rows
  // that begin with a valid keyword, the message does not name DELETE, although that word comes
  // first.
  EXPECT_EQ(error.ErrorMessage, "Invalid expression #0 found  in SQL statement");

  const ENUXTOREngineError later_line = PrepareError(std::string("SELECT a\r\nFROM t") + '\0', 5, 9);
  EXPECT_EQ(later_line.ErrorLine, 6);
  EXPECT_EQ(later_line.ErrorColumn, 7);
}

TEST_F(SqlParseErrorsTest, PositionsCountFromTheOffsetsAndNeverFallBelowOne) {
  struct OffsetCase {
    std::string text;
    int32_t line_offset, column_offset, line, column;
  };
  const OffsetCase cases[] = {
      {"SELECT a FROM t x y", 10, 5, 10, 23},     // the first line is shifted
      {"SELECT a\nFROM t x y", 3, 7, 4, 10},      // later lines start at column 1
      {"SELECT a FROM t x y", 0, -5, 1, 19},      // offsets below 1 count as 1
      {"SELECT a\r\n\r\nFROM t x y", 1, 1, 3, 10},
  };
  for (const OffsetCase& c : cases) {
    const ENUXTOREngineError error = PrepareError(c.text, c.line_offset, c.column_offset);
    // Both checks add the text to their output, since the rows share this loop and the numbers
    // alone would not show which one failed.
    EXPECT_EQ(error.ErrorLine, c.line) << c.text;
    EXPECT_EQ(error.ErrorColumn, c.column) << c.text;
  }
}

TEST_F(SqlParseErrorsTest, NestedSubSelectsAndFromParenthesesAreBounded) {
  // Builds a statement with depth sub-selects inside an outer SELECT, so depth + 1 SELECTs in all.
  // The parentheses are balanced, which leaves the nesting as the one thing to object to. For a
  // depth of 2 the result is SELECT a FROM t WHERE a IN (SELECT a FROM t WHERE a IN (SELECT a FROM
  // t)).
  auto nested_selects = [](int depth) {
    std::string text = "SELECT a FROM t WHERE a IN (";
    // Starts at 1 because the text above has already opened the first parenthesis; starting at 0
    // would leave one of them unclosed.
    for (int i = 1; i < depth; ++i) text += "SELECT a FROM t WHERE a IN (";
    text += "SELECT a FROM t";
    return text + std::string(static_cast<size_t>(depth), ')');
  };
  // Forty levels must still parse, so the bound may not be lowered to that point. The outer query
  // lists one sub-query and not 40, as each further SELECT belongs to the one around it.
  nuxtor::TDataQuery& fine = Query(nested_selects(40));
  EXPECT_EQ(fine.FSubQueries.size(), 1u);

  // The refusal has to arrive as an ordinary ENUXTOREngineError. Running out of stack could not be
  // caught by PrepareError and would end the whole test program.
  const ENUXTOREngineError deep = PrepareError(nested_selects(5000), 1, 1);
  EXPECT_EQ(deep.ErrorCode, nuxtor::NUXTOR_SQLPARSE);
  EXPECT_EQ(deep.ErrorMessage, "Expression is nested too deeply in SELECT SQL statement");
  // Just a usable line is asked for here. The exact spot at which the sub-select bound is hit is
  // left open, unlike the one for parentheses below.
  EXPECT_GE(deep.ErrorLine, 1);

  // None of the 100000 parentheses is closed, so the text is wrong in two ways. The nesting error
  // has to win, which means it is raised on the way in and not after the end of the text is found.
  const ENUXTOREngineError parentheses =
      PrepareError("SELECT a FROM " + std::string(100000, '(') + "t JOIN u ON t.a = u.a", 1, 1);
  EXPECT_EQ(parentheses.ErrorMessage, "Expression is nested too deeply in SELECT SQL statement");
  // SELECT a FROM and its space take 14 columns, so the first parenthesis is at 15 and the 201st
  // at 15 + 200 = 215. Thus 200 of them are accepted and the next is refused; a change of that
  // bound must change this number too.
  EXPECT_EQ(parentheses.ErrorColumn, 15 + 200);
}

TEST_F(SqlParseErrorsTest, AFailedPrepareLeavesTheStatementReadyForANewText) {
  // The same object has to take both texts. PrepareError does not hand out the statement it used,
  // so the calls are made directly here.
  nuxtor::TQueryStatement& statement = NewStatement();
  // The text breaks off where a closing parenthesis is due, after both question marks. The failure
  // therefore comes late, when there are already parameters to be cleared away.
  EXPECT_THROW(statement.ParseStatement("INSERT INTO t VALUES (?, ?", 1, 1), ENUXTOREngineError);
  EXPECT_EQ(statement.GetParametersCount(), 0);
  EXPECT_TRUE(statement.GetConstantParameters().empty());
  statement.ParseStatement("INSERT INTO t VALUES (?)", 1, 1);
  EXPECT_EQ(statement.GetStatementType(), nuxtor::kStatementInsert);
  // One parameter and not three: the two question marks of the failed text must not be carried
  // over into the new count.
  EXPECT_EQ(statement.GetParametersCount(), 1);
  EXPECT_EQ(statement.GetTableName(), "t");
}

}  // namespace
