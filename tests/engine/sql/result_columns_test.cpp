// Result columns of prepared statements: the names they get, and every
// check of the columns, clauses and joins failing from a bad statement
// with its position.
#include <string>
#include <vector>

#include "tests/engine/sql/sql_prepare_fixture.h"

namespace {

using namespace nuxtor;
using namespace sql_test;

// Prepares statements against two small tables and compares either the visible result names or the
// error text with what is expected. Names does both jobs: it returns the joined names when the
// statement prepares and the error when it doesn't, so the naming table and the error table run
// through the same path. Two further tests look straight into the prepared query for hidden fields
// and result sizes. No statement is executed here.
class ResultColumnsTest : public SqlPrepareTest {
 protected:
  ResultColumnsTest() {
    // Both tables have a CODE column so that joined selects produce a name clash, and Notes is a
    // memo so that the BLOB checks have a column to refuse.
    CreateTable("T1", {{"CODE", 8}, {"Amount"}, {"Price"}, {"Notes", kMemo}}, {{"", {1}}});
    CreateTable("T2", {{"CODE", 8}, {"Name", 20}}, {{"", {1}}});
  }

  // The visible result names of `text`, joined by "|", or its error.
  std::string Names(const std::string& text) {
    std::string error;
    TQueryStatement* statement = Prepare(text, &error);
    // A failed Prepare gives no statement, so there is nothing to delete on this path.
    if (statement == nullptr) return error;
    std::string names;
    for (const auto& field : statement->GetDataQuery()->FResultFields) {
      // Hidden fields hold the parts of aggregate expressions and are left out, so SUM(Amount) /
      // COUNT(Price) AS Ratio yields just "Ratio".
      if (field->FIsHidden) continue;
      if (!names.empty()) names += "|";
      names += field->FResultName;
    }
    delete statement;
    return names;
  }

  // The separator is two characters wide, which the positions expected in the error table depend
  // on.
  static std::string Repeat(const std::string& item, int32_t count) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) text += (i ? ", " : "") + item;
    return text;
  }
};

TEST_F(ResultColumnsTest, ColumnsAreNamedUniquely) {
  // Names hold at most 60 characters, so this one loses its last ten.
  const std::string alias70(70, 'a');
  // Exactly 60 long, with a different start and end, to show which side gives way when a suffix is
  // needed. The second use drops its first two characters and adds "_1": 58 + 2 = 60.
  const std::string alias60 = std::string(10, 'b') + std::string(50, 'c');
  struct Case {
    std::string statement;
    std::string names;
  };
  // The first column to take a name keeps it and later ones get _1, _2 and so on, whichever table
  // they come from. RecordID and recordhash get a suffix even though no other selected column uses
  // them, and in spite of the different case, because those names are taken by the result table
  // itself.
  const Case cases[] = {
      {"SELECT * FROM T1, T2", "CODE|Amount|Price|Notes|CODE_1|Name"},
      {"SELECT T2.*, T1.CODE FROM T1, T2", "CODE|Name|CODE_1"},
      {"SELECT COUNT(*), SUM(Amount), AVG(Amount) FROM T1", "Count Of *|Sum Of Amount|Average Of Amount"},
      {"SELECT MIN(Price), MAX(Price), STDDEV(Price), RUNSUM(Price), COUNT(Price) FROM T1",
       "Min Of Price|Max Of Price|StdDev Of Price|Running Sum Of Price|Count Of Price"},
      {"SELECT SUM(Price * 2), AVG(Price + 1), LIST(CODE + 'x'), COUNT(Price - 1) FROM T1",
       "Sum Of Expr|Average Of Expr|List of Expr|Count Of Expr"},
      {"SELECT Price * 2, Price * 3 FROM T1", "Expression|Expression_1"},
      {"SELECT Price AS RecordID, Amount AS recordhash FROM T1", "RecordID_1|recordhash_1"},
      {"SELECT CODE, CODE, CODE FROM T1", "CODE|CODE_1|CODE_2"},
      {"SELECT Price AS " + alias70 + " FROM T1", std::string(60, 'a')},
      {"SELECT Price AS " + alias60 + ", Amount AS " + alias60 + " FROM T1",
       alias60 + "|" + alias60.substr(2) + "_1"},
      {"SELECT Price AS Total, Amount AS Total FROM T1", "Total|Total_1"},
      {"SELECT SUM(Amount) / COUNT(Price) AS Ratio FROM T1", "Ratio"},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.statement), c.names) << c.statement;
}

TEST_F(ResultColumnsTest, AnAggregateExpressionGetsHiddenColumns) {
  TQueryStatement* statement = Prepare("SELECT SUM(Amount) / COUNT(Price) FROM T1");
  ASSERT_NE(statement, nullptr);
  const TDataQuery& query = *statement->GetDataQuery();
  // The visible quotient comes first, followed by one hidden field for the SUM and one for the
  // COUNT that it is worked out from.
  ASSERT_EQ(query.FResultFields.size(), 3u);
  EXPECT_TRUE(query.FResultFields[1]->FIsHidden);
  EXPECT_EQ(query.FResultFields[1]->FCalculationType, rcSum);
  EXPECT_TRUE(query.FResultFields[2]->FIsHidden);
  EXPECT_EQ(query.FResultFields[2]->FCalculationType, rcCount);
  // Aggregates without a GROUP BY fold the whole table into one row.
  EXPECT_TRUE(query.FSingleRowResult);
  delete statement;
}

TEST_F(ResultColumnsTest, StringResultsAreCappedAndAnEmptyTextHoldsFiveHundredTwelve) {
  TQueryStatement* statement = Prepare("SELECT '' AS Empty, CODE + CODE AS Twice FROM T1");
  ASSERT_NE(statement, nullptr);
  const TDataQuery& query = *statement->GetDataQuery();
  // One byte more than the 512 characters such a text can hold.
  EXPECT_EQ(query.FResultFields[0]->FResultDataSize, 513);
  // CODE holds 8 characters, so the joined text needs 8 + 8 and one byte more.
  EXPECT_EQ(query.FResultFields[1]->FResultDataSize, 17);
  delete statement;
}

TEST_F(ResultColumnsTest, EveryCheckFailsWithItsTextAndPosition) {
  struct Case {
    std::string statement;
    std::string error;
  };
  // Positions are line:column, counted from 1, and usually point at the offending item. With 1025
  // columns, "SELECT " takes 7 characters and "Price, " takes 7 per item, so the last one starts
  // at 8 + 7 * 1024 = 7176. For ORDER BY and GROUP BY the list starts at column 30 with 3
  // characters per item: 30 + 3 * 1024 = 3102. When the second query of a UNION has too many
  // columns the position is that of the extra one (40); when it has too few, it is that of the
  // last one present (42). Changing a statement's text moves its expected position.
  const Case cases[] = {
      {"SELECT T1.* AS X FROM T1", "error 11949 at 1:16: Invalid use of column correlation name X in SELECT SQL statement"},
      {"SELECT " + Repeat("Price", 1025) + " FROM T1",
       "error 11949 at 1:7176: Maximum number of columns (1024) exceeded in SELECT SQL statement"},
      {"SELECT NULL FROM T1", "error 11949 at 1:8: Invalid column expression in SELECT SQL statement"},
      {"SELECT CODE, COUNT(*) FROM T1",
       "error 11949 at 1:14: Invalid use of aggregate function(s), the necessary GROUP BY clause is missing in "
       "SELECT SQL statement"},
      {"SELECT CODE FROM T1 WHERE CODE IN (SELECT CODE, Name FROM T2)",
       "error 11949 at 1:49: The number of columns in an IN sub-query cannot be more than 1 in SELECT SQL statement"},
      {"SELECT CODE FROM T1 UNION SELECT CODE, Name FROM T2",
       "error 11949 at 1:40: The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation "
       "must match in SELECT SQL statement"},
      {"SELECT CODE, Amount FROM T1 UNION SELECT CODE FROM T2",
       "error 11949 at 1:42: The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation "
       "must match in SELECT SQL statement"},
      {"SELECT Notes FROM T1 UNION SELECT Name FROM T2",
       "error 11949 at 1:8: You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause on "
       "queries containing BLOB columns in SELECT SQL statement"},
      {"SELECT CODE FROM T1 ORDER BY " + Repeat("1", 1025),
       "error 11949 at 1:3102: Maximum number of ORDER BY columns (1024) exceeded in SELECT SQL statement"},
      {"SELECT CODE FROM T1 ORDER BY 2",
       "error 11949 at 1:30: Expected column number but instead found 2 in SELECT SQL statement"},
      {"SELECT CODE FROM T1 ORDER BY Price",
       "error 11949 at 1:30: Expected column name but instead found Price in SELECT SQL statement"},
      {"SELECT Notes FROM T1 ORDER BY 1", "error 11949 at 1:31: Invalid ORDER BY BLOB column number in SELECT SQL statement"},
      {"SELECT Notes FROM T1 ORDER BY Notes",
       "error 11949 at 1:31: Invalid ORDER BY BLOB column name in SELECT SQL statement"},
      {"SELECT CODE FROM T1 GROUP BY " + Repeat("1", 1025),
       "error 11949 at 1:3102: Maximum number of GROUP BY columns (1024) exceeded in SELECT SQL statement"},
      {"SELECT Notes, COUNT(*) FROM T1 GROUP BY 1",
       "error 11949 at 1:41: Invalid GROUP BY BLOB column number in SELECT SQL statement"},
      {"SELECT Notes, COUNT(*) FROM T1 GROUP BY Notes",
       "error 11949 at 1:41: Invalid GROUP BY BLOB column name in SELECT SQL statement"},
      {"SELECT DISTINCT CODE, Notes FROM T1", "error 11949 at 1:23: Invalid DISTINCT BLOB column in SELECT SQL statement"},
      {"SELECT CODE FROM T1 HAVING CODE = 'A'",
       "error 11949 at 1:28: A GROUP BY clause must exist in order to use the HAVING clause in SELECT SQL statement"},
      {"SELECT CODE, SUM(Price) FROM T1 GROUP BY CODE HAVING SUM(Amount) > 1",
       "error 11949 at 1:54: Expression in HAVING clause not found in source columns in SELECT SQL statement"},
      {"SELECT * FROM T1 JOIN T2 ON T2.Name = 'x'",
       "error 11949 at 1:29: JOIN clause expression for table T2 is invalid in SELECT SQL statement"},
      {"SELECT * FROM T1 JOIN T2 ON T1.CODE = T3.CODE, T2 T3",
       "error 11949 at 1:29: Table correlation name T1 in JOIN clause expression is invalid in SELECT SQL statement"},
      {"SELECT * FROM T1, T2 LEFT OUTER JOIN T1 X ON T2.CODE = X.CODE WHERE T1.Amount = X.Amount",
       "error 11949 at 1:69: Table correlation name X is the target of multiple join conditions in the WHERE or JOIN "
       "clause in SELECT SQL statement"},
      {"UPDATE T1 SET Price = 1 FROM T1 RIGHT OUTER JOIN T2 ON T1.CODE = T2.CODE",
       "error 11949 at 1:50: T2 table cannot be the target of a RIGHT OUTER JOIN in UPDATE SQL statement"},
      {"SELECT * FROM T1 WHERE Nope = 1",
       "error 11949 at 1:24: Expected column name but instead found Nope in SELECT SQL statement"},
  };
  // A statement that wrongly prepares returns its column names here, which then differ from the
  // expected error. The label is cut to 80 characters because some statements run to thousands.
  for (const Case& c : cases) EXPECT_EQ(Names(c.statement), c.error) << c.statement.substr(0, 80);
}

}  // namespace
