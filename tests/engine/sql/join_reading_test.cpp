// Reading a join tree set up by hand: inner and left outer joins over two
// five-row tables, forwards and backwards, against a nested loop computed
// here; a left outer row without a partner; the joins of a master table at
// its end.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/sql/sql_prepare_fixture.h"

namespace {

using namespace nuxtor;
using namespace sql_test;

// Each test starts with tables a and b filled the same way, so NestedLoop can compute the expected
// rows from a_x_ and b_y_ alone, without asking the engine. The tests set up the join by hand and
// then read through the master table, FSourceTables[0].
class JoinReadingTest : public SqlPrepareTest {
 protected:
  JoinReadingTest() {
    CreateTable("a", {{"x"}, {"z"}}, {{"", {1}}});
    CreateTable("b", {{"id"}, {"y"}}, {{"", {1}}});
    // z is ten times x, so row x = 3 holds z = 30; NestedLoop looks at x alone.
    for (int32_t x : a_x_) Insert("a", {{x, x * 10}});
    // The id is the position in b_y_ plus one. NestedLoop prints the same i + 1, so the two must
    // change together.
    for (size_t i = 0; i < b_y_.size(); ++i) Insert("b", {{static_cast<int32_t>(i + 1), b_y_[i]}});
  }

  // The parsed query with its tables open and `condition` as the join a -> b.
  TDataQuery& Joined(TJoinType type, const std::string& condition) {
    TQueryStatement& statement = NewStatement();
    statement.ParseStatement("SELECT * FROM a, b WHERE " + condition, 1, 1);
    TDataQuery& query = *statement.GetDataQuery();
    query.OpenSourceTables();
    query.InitializeSourceRecordBuffers();
    // The condition is verified while the query still holds it, because the next step takes the
    // tokens away.
    query.VerifyWhereExpression(true);
    // release() ends the query's hold on the condition, so the tree hangs on the join alone and is
    // not held from two places.
    query.FSourceTables[0]->AddJoin(type, query.FWhereExpressionTokens.release(), query.FSourceTables[1].get());
    // The WHERE tokens have just been moved out, so the flag is cleared to match.
    query.FHasWhereExpression = false;
    return query;
  }

  // The rows "x id" of a nested loop over a and b under `match`, and "x -"
  // for an a row without partner when `outer`.
  template <typename Match>
  std::vector<std::string> NestedLoop(Match match, bool outer) const {
    // With x = 2 and equality this gives "2 1" and "2 2", since ids 1 and 2 both hold y = 2. With
    // x = 1 it gives nothing, or "1 -" when outer is set.
    std::vector<std::string> rows;
    for (int32_t x : a_x_) {
      // The flag starts anew for each a row, because the lack of a partner is decided per a row
      // and only after all of b has been seen.
      bool any = false;
      for (size_t i = 0; i < b_y_.size(); ++i) {
        if (!match(x, b_y_[i])) continue;
        any = true;
        rows.push_back(std::to_string(x) + " " + std::to_string(i + 1));
      }
      if (!any && outer) rows.push_back(std::to_string(x) + " -");
    }
    return rows;
  }

  // The first read both positions the tree and tells whether there is a row. Each further read
  // yields the next combination, so a master row with two partners, such as x = 2 under equality,
  // comes up twice before x moves on.
  static std::vector<std::string> Forward(TDataQuery& query) {
    std::vector<std::string> rows;
    TSourceTable& master = *query.FSourceTables[0];
    for (bool found = master.FirstRecordRead(jtNone); found; found = master.NextRecordRead())
      rows.push_back(CurrentRow(query));
    return rows;
  }

  // The rows are collected from last to first and then reversed, so the same expected list serves
  // both directions. This also checks the order among partners of one a row: x = 2 must come up as
  // "2 2" before "2 1".
  static std::vector<std::string> Backward(TDataQuery& query) {
    std::vector<std::string> rows;
    TSourceTable& master = *query.FSourceTables[0];
    for (bool found = master.LastRecordRead(jtNone); found; found = master.PriorRecordRead())
      rows.push_back(CurrentRow(query));
    std::reverse(rows.begin(), rows.end());
    return rows;
  }

  // Declared below the constructor but initialised before its body runs, so the inserts there can
  // already use both lists.
  const std::vector<int32_t> a_x_{1, 2, 3, 4, 5};
  // The 2 appears twice to give one a row two partners, and 7 and 9 equal no x. Under equality x =
  // 1, 3 and 5 stay without partner, which tells inner and left outer joins apart.
  const std::vector<int32_t> b_y_{2, 2, 4, 7, 9};
};

TEST_F(JoinReadingTest, InnerAndLeftOuterRowsEqualANestedLoopBothWays) {
  struct Case {
    TJoinType type;
    const char* condition;
    // The same condition as the SQL text, written a second time in C++. A plain function pointer
    // is enough because the lambdas capture nothing.
    bool (*match)(int32_t, int32_t);
  };
  // Equality gives three inner rows and six left outer ones. For "a.x + 4 < b.y", x = 4 matches
  // only y = 9, while x = 5 needs y > 9 and comes out as "5 -".
  const Case cases[] = {
      {jtInner, "a.x = b.y", [](int32_t x, int32_t y) { return x == y; }},
      {jtLeftOuter, "a.x = b.y", [](int32_t x, int32_t y) { return x == y; }},
      {jtInner, "a.x < b.y", [](int32_t x, int32_t y) { return x < y; }},
      {jtLeftOuter, "a.x + 4 < b.y", [](int32_t x, int32_t y) { return x + 4 < y; }},
      {jtInner, "a.x < b.y AND b.y < 8", [](int32_t x, int32_t y) { return y > x && y < 8; }},
  };
  for (const Case& c : cases) {
    TDataQuery& query = Joined(c.type, c.condition);
    const std::vector<std::string> expected = NestedLoop(c.match, c.type == jtLeftOuter);
    EXPECT_EQ(Forward(query), expected) << c.condition;
    // The same query is read again after the forward pass has run off its end, so LastRecordRead
    // has to position the whole tree afresh.
    EXPECT_EQ(Backward(query), expected) << c.condition;
  }
}

TEST_F(JoinReadingTest, ACartesianJoinPairsEveryRow) {
  TQueryStatement& statement = NewStatement();
  statement.ParseStatement("SELECT * FROM a, b", 1, 1);
  TDataQuery& query = *statement.GetDataQuery();
  query.OpenSourceTables();
  query.InitializeSourceRecordBuffers();
  // There is no condition to hand to AddJoin, so the query links its tables itself. All 25 pairs
  // must then come up, with b running fastest.
  query.SetupDefaultJoins();
  EXPECT_EQ(Forward(query), NestedLoop([](int32_t, int32_t) { return true; }, false));
}

TEST_F(JoinReadingTest, AnEquiJoinReadsTheTargetThroughItsIndex) {
  // The rows equal those of b, but a second index on column 2 lets the condition on y be served by
  // an index.
  CreateTable("bi", {{"id"}, {"y"}}, {{"", {1}}, {"ByY", {2}}});
  for (size_t i = 0; i < b_y_.size(); ++i) Insert("bi", {{static_cast<int32_t>(i + 1), b_y_[i]}});
  TQueryStatement& statement = NewStatement();
  statement.ParseStatement("SELECT * FROM a, bi WHERE a.x = bi.y", 1, 1);
  TDataQuery& query = *statement.GetDataQuery();
  query.OpenSourceTables();
  query.InitializeSourceRecordBuffers();
  query.VerifyWhereExpression(true);
  query.FSourceTables[0]->AddJoin(jtInner, query.FWhereExpressionTokens.release(), query.FSourceTables[1].get());
  EXPECT_EQ(Forward(query), NestedLoop([](int32_t x, int32_t y) { return x == y; }, false));
  const TJoin& join = *query.FSourceTables[0]->FJoins[0];
  // The filter is looked at only after the rows have been read. The assertion stops the test here
  // if there is none, as the next lines dereference it.
  ASSERT_NE(join.GetJoinFilter(), nullptr);
  EXPECT_EQ(join.GetJoinFilter()->Level(), olFull);
  // Index positions count from zero: the unnamed index on id is 0 and ByY is 1.
  EXPECT_EQ(join.GetJoinFilter()->RangeIndexPos(), 1) << "the filter reads through ByY";
}

TEST_F(JoinReadingTest, AtTheEndOfTheMasterItsJoinsStayUntouched) {
  // No row is ever inserted, so the master is at its end from the first read.
  CreateTable("empty", {{"x"}});
  TQueryStatement& statement = NewStatement();
  statement.ParseStatement("SELECT * FROM empty, b WHERE empty.x = b.y", 1, 1);
  TDataQuery& query = *statement.GetDataQuery();
  query.OpenSourceTables();
  query.InitializeSourceRecordBuffers();
  query.VerifyWhereExpression(true);
  TSourceTable& master = *query.FSourceTables[0];
  master.AddJoin(jtInner, query.FWhereExpressionTokens.release(), query.FSourceTables[1].get());
  EXPECT_FALSE(master.FirstRecordRead(jtNone));
  // The handle still being null shows that the join's filter was never set up, since without a
  // master row there is no value to look up in b.
  EXPECT_EQ(master.FJoins[0]->FJoinFilterHandle, nullptr) << "the master's join was initialised at its end";

  // A joined table at its end does initialise its own joins.
  TQueryStatement& chain_statement = NewStatement();
  chain_statement.ParseStatement("SELECT * FROM a, empty, b WHERE a.x = empty.x AND empty.x = b.y", 1, 1);
  TDataQuery& chain = *chain_statement.GetDataQuery();
  chain.OpenSourceTables();
  chain.InitializeSourceRecordBuffers();
  chain.VerifyWhereExpression(true);
  // The top token is the AND. Its left half, a.x = empty.x, belongs to the join a -> empty, and
  // its right half, empty.x = b.y, to the join empty -> b.
  TExpToken* both = chain.FWhereExpressionTokens.release();
  TSourceTable& a = *chain.FSourceTables[0];
  TSourceTable& middle = *chain.FSourceTables[1];
  a.AddJoin(jtLeftOuter, both->LeftExpToken, &middle);
  middle.AddJoin(jtInner, both->RightExpToken, chain.FSourceTables[2].get());
  // Both halves now hang on the joins. They are cut off the AND before it is freed, so that
  // freeing it cannot reach conditions still in use.
  both->LeftExpToken = both->RightExpToken = nullptr;
  FreeExpressionTokens(both);
  // Its row of nulls would need a b row matching it through the inner
  // join; b holds no null y, so no a row comes through.
  EXPECT_EQ(Forward(chain), std::vector<std::string>{});
  EXPECT_NE(middle.FJoins[0]->FJoinFilterHandle, nullptr) << "a joined table at its end initialises its joins";
}

}  // namespace

namespace {

using namespace sql_test;

class JoinLoopTest : public SqlPrepareTest {};

// A forest whose joins lead round in a circle is reported, never climbed for ever.
TEST_F(JoinLoopTest, ClimbingALoopOfJoinsIsAnInternalError) {
  CreateTable("a", {{"x"}});
  CreateTable("b", {{"y"}});
  TQueryStatement& statement = NewStatement();
  statement.ParseStatement("SELECT * FROM a, b", 1, 1);
  TDataQuery& query = *statement.GetDataQuery();
  TSourceTable* a = query.FSourceTables[0].get();
  TSourceTable* b = query.FSourceTables[1].get();
  // The joins are pushed straight into FJoins to close the circle a -> b -> a. They need no
  // condition, because only the links are followed.
  a->FJoins.push_back(std::make_unique<TJoin>(a, b, nullptr, jtInner));
  b->FJoins.push_back(std::make_unique<TJoin>(b, a, nullptr, jtInner));
  // Turns the outcome of a call into text, so a call that returns normally shows up as "no error"
  // in the failed comparison.
  const auto message = [](const std::function<void()>& climb) {
    try {
      climb();
    } catch (const ENUXTOREngineError& error) {
      return std::to_string(error.ErrorCode) + " " + error.ErrorMessage;
    }
    return std::string("no error");
  };
  const std::string expected = "11950 Internal error: join optimization error";
  // Only the start of the message is compared, so the engine may add details after it. substr also
  // copes with the shorter "no error".
  EXPECT_EQ(message([&] { query.GetDriverTable(a); }).substr(0, expected.size()), expected);
  EXPECT_EQ(message([&] { query.IsTargetOfOuterJoin(jtLeftOuter, a); }).substr(0, expected.size()), expected);
  EXPECT_EQ(message([&] { query.FlipJoins(jtInner, a); }).substr(0, expected.size()), expected);
}

}  // namespace
