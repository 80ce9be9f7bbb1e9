// Source tables read forwards in blocks: turning back, refreshing and
// reading to the end must give the rows single-record reads give, also
// where a walk stops inside a block or a join reads many partners a row.
#include <string>
#include <vector>

#include "tests/engine/sql/sql_prepare_fixture.h"

namespace {

using namespace nuxtor;
using namespace sql_test;

constexpr int32_t kRows = 100;

class ReadAheadTest : public SqlPrepareTest {
 protected:
  ReadAheadTest() {
    CreateTable("t", {{"x"}, {"z"}}, {{"", {1}}});
    for (int32_t x = 1; x <= kRows; ++x) Insert("t", {{x, x * 10}});
    // 40 partners for each of x = 1..3, interleaved so that an index walk
    // jumps about the data file.
    CreateTable("u", {{"id"}, {"y"}}, {{"", {1}}, {"ByY", {2}}});
    for (int32_t id = 1; id <= 120; ++id) Insert("u", {{id, 1 + id % 3}});
  }

  TDataQuery& Opened(const std::string& text) {
    TQueryStatement& statement = NewStatement();
    statement.ParseStatement(text, 1, 1);
    TDataQuery& query = *statement.GetDataQuery();
    query.OpenSourceTables();
    query.InitializeSourceRecordBuffers();
    return query;
  }
};

TEST_F(ReadAheadTest, TurningBackOrRefreshingInsideABlockKeepsTheCurrentRow) {
  TDataQuery& query = Opened("SELECT * FROM t");
  TSourceTable& t = *query.FSourceTables[0];
  enum Step { kFirst, kNext, kPrior, kRefresh, kLast };
  // Blocks hold 16, then 32, then 64 rows: the steps stop inside the
  // second block, cross into the third and turn at the end.
  struct Case {
    Step step;
    int32_t times;
    std::string row;  // after the last of them; "" when none is left
  };
  const std::vector<Case> cases = {
      {kFirst, 1, "1"},   {kNext, 39, "40"},   {kPrior, 3, "37"},  {kNext, 1, "38"},  {kRefresh, 1, "38"},
      {kNext, 20, "58"},  {kPrior, 1, "57"},   {kNext, 43, "100"}, {kNext, 1, ""},    {kPrior, 1, "100"},
      {kFirst, 1, "1"},   {kNext, 15, "16"},   {kPrior, 1, "15"},  {kLast, 1, "100"}, {kPrior, 99, "1"},
      {kPrior, 1, ""},    {kNext, 1, "1"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    bool found = false;
    for (int32_t n = 0; n < cases[i].times; ++n) {
      switch (cases[i].step) {
        case kFirst: found = t.FirstRecord(); break;
        case kNext: found = t.NextRecord(); break;
        case kPrior: found = t.PriorRecord(); break;
        case kRefresh: found = t.RefreshRecord(); break;
        case kLast: found = t.LastRecord(); break;
      }
    }
    EXPECT_EQ(found ? CurrentRow(query) : "", cases[i].row) << "step " << i;
  }
}

TEST_F(ReadAheadTest, ManyPartnersARowJoinLikeANestedLoopBothWays) {
  std::vector<std::string> expected;
  for (int32_t x = 1; x <= 3; ++x)
    for (int32_t id = 1; id <= 120; ++id)
      if (1 + id % 3 == x) expected.push_back(std::to_string(x) + " " + std::to_string(id));
  EXPECT_EQ(PlannedRows("SELECT * FROM t, u WHERE t.x = u.y"), expected);

  TDataQuery& query = Opened("SELECT * FROM t, u WHERE t.x = u.y");
  query.VerifyWhereExpression(true);
  TSourceTable& t = *query.FSourceTables[0];
  t.AddJoin(jtInner, query.FWhereExpressionTokens.release(), query.FSourceTables[1].get());
  query.FHasWhereExpression = false;
  // Forward 50 rows (inside the partners' second block of x = 2), back 20.
  bool found = t.FirstRecordRead(jtNone);
  for (int32_t n = 1; n < 50 && found; ++n) found = t.NextRecordRead();
  ASSERT_TRUE(found);
  EXPECT_EQ(CurrentRow(query), expected[49]);
  for (int32_t n = 0; n < 20 && found; ++n) found = t.PriorRecordRead();
  ASSERT_TRUE(found);
  EXPECT_EQ(CurrentRow(query), expected[29]);
  std::vector<std::string> backward;
  for (found = t.LastRecordRead(jtNone); found; found = t.PriorRecordRead()) backward.push_back(CurrentRow(query));
  EXPECT_EQ(backward, std::vector<std::string>(expected.rbegin(), expected.rend()));
}

}  // namespace
