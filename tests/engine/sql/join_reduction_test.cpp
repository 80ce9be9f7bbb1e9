// Splitting join conditions: what stays in the join (served by a filter on
// the joined table), what moves to WHERE and what becomes a scan condition
// of the joined table; and the join bookkeeping of source tables. The joins
// are set up by hand from parsed conditions; whether an index serves a
// condition is played by the test.
#include <memory>
#include <string>

#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/source_table.h"
#include "tests/engine/sql/sql_statement_fixture.h"

namespace {

using namespace nuxtor;

// A join whose target has an index on column z (or none).
class IndexedJoin : public TJoin {
 public:
  IndexedJoin(TSourceTable* source, TSourceTable* target, TExpToken* tokens, TJoinType type, bool index_on_z)
      : TJoin(source, target, tokens, type), index_on_z_(index_on_z) {}

  // Stands in for the index lookup: a condition counts as fully served when its field is z and the
  // test asked for an index. A token without a field gives olNone.
  TOptimizeLevel GetLeftOuterJoinTokenOptimizeLevel(TExpToken* token) override {
    const TExpToken* field = GetFieldToken(token);
    return index_on_z_ && field && field->FieldName == "z" ? olFull : olNone;
  }

 private:
  bool index_on_z_;
};

class JoinReductionTest : public sql_test::SqlStatementTest {};

TEST_F(JoinReductionTest, ConditionsLeaveTheJoinByJoinTypeAndIndex) {
  // The last three members name the places a part of the condition can end up: kept in the join,
  // moved to the joined table's scan, or moved to WHERE. An empty string means nothing is expected
  // there.
  struct Case {
    TJoinType type;
    const char* condition;
    bool index_on_z;
    const char* join;
    const char* scan;
    const char* where;
  };
  // In a left outer join "b.z = 1" stays if the index serves it and otherwise becomes a scan
  // condition, since in WHERE it would also drop the a rows without partner. In an inner join it
  // moves to WHERE with or without the index. An OR is not split, a right outer join keeps
  // everything, and a part that also needs table c goes to the scan.
  const Case cases[] = {
      {jtLeftOuter, "a.x = b.y AND b.z = 1", false, "a.x = b.y", "b.z = 1", ""},
      {jtLeftOuter, "a.x = b.y AND b.z = 1", true, "a.x = b.y AND b.z = 1", "", ""},
      {jtInner, "a.x = b.y AND b.z = 1", false, "a.x = b.y", "", "b.z = 1"},
      {jtInner, "a.x = b.y AND b.z = 1", true, "a.x = b.y", "", "b.z = 1"},
      {jtLeftOuter, "a.x = b.y AND 1 = b.z", false, "a.x = b.y", "b.z = 1", ""},
      {jtInner, "b.z = 1", false, "", "", "b.z = 1"},
      {jtLeftOuter, "b.z = 1", false, "", "b.z = 1", ""},
      {jtInner, "a.x = b.y OR b.z = 1", false, "a.x = b.y OR b.z = 1", "", ""},
      {jtLeftOuter, "a.x = b.y AND (b.z = 1 OR b.z = 2)", false, "a.x = b.y", "b.z = 1 OR b.z = 2", ""},
      {jtInner, "a.x = b.y AND a.w = b.v + c.q", false, "a.x = b.y", "a.w = b.v + c.q", ""},
      {jtInner, "a.x = b.y AND b.z = 1 AND b.w > 2", false, "a.x = b.y", "", "b.z = 1 AND b.w > 2"},
      {jtRightOuter, "a.x = b.y AND b.z = 1", false, "a.x = b.y AND b.z = 1", "", ""},
      {jtInner, "a.x = b.y", false, "a.x = b.y", "", ""},
  };
  for (const Case& c : cases) {
    // The text always says JOIN; the type under test is given to the join below. Table c is added
    // so that the case with c.q names a table of the query.
    TDataQuery& query = Query(std::string("SELECT * FROM a JOIN b ON ") + c.condition + ", c");
    TSourceTable* a = query.FSourceTables[0].get();
    TSourceTable* b = query.FSourceTables[1].get();
    TExpToken* condition = query.FJoinExpressions[0]->FJoinTokens.release();
    // The join is pushed by hand instead of through AddJoin, so that ReduceJoins meets the
    // overridden index answer.
    a->FJoins.push_back(std::make_unique<IndexedJoin>(a, b, condition, c.type, c.index_on_z));
    a->ReduceJoins();
    EXPECT_EQ(BuildExpressionLiteral(a->FJoins[0]->GetJoinTokens()), c.join) << c.condition;
    EXPECT_EQ(BuildExpressionLiteral(b->FJoinScanTokens.get()), c.scan) << c.condition;
    EXPECT_EQ(BuildExpressionLiteral(query.FWhereExpressionTokens.get()), c.where) << c.condition;
    // The flag has to follow the tokens: it is set exactly when some part of the condition moved
    // to WHERE.
    EXPECT_EQ(query.FHasWhereExpression, *c.where != 0) << c.condition;
  }
}

TEST_F(JoinReductionTest, ConditionsToTheSameTargetAreJoinedWithAndAndOrdersFollowTheJoins) {
  TDataQuery& query = Query("SELECT * FROM a JOIN b ON a.x = b.y JOIN c ON b.v = c.w, d WHERE a.x > 1");
  TSourceTable* a = query.FSourceTables[0].get();
  TSourceTable* b = query.FSourceTables[1].get();
  TSourceTable* c = query.FSourceTables[2].get();
  TSourceTable* d = query.FSourceTables[3].get();
  // Bind the columns to their tables as preparation does.
  std::string aliases;
  query.ContainsMultipleDataSources(aliases, query.FJoinExpressions[0]->FJoinTokens.get());
  query.ContainsMultipleDataSources(aliases, query.FJoinExpressions[1]->FJoinTokens.get());
  // This join without condition takes position 0 in a's list, so the join to b is found at
  // position 1 below.
  a->AddJoin(jtNone, nullptr, d);
  a->AddJoin(jtInner, query.FJoinExpressions[0]->FJoinTokens.release(), b);
  // The join gets a copy, because the query keeps its own WHERE tree. As a join of this type to b
  // already exists, no third entry appears and the two conditions are tied with AND.
  a->AddJoin(jtInner, CopyExpressionTokens(query.FWhereExpressionTokens.get()), b);
  b->AddJoin(jtInner, query.FJoinExpressions[1]->FJoinTokens.release(), c);
  ASSERT_EQ(a->FJoins.size(), 2u);
  EXPECT_EQ(BuildExpressionLiteral(a->FJoins[1]->GetJoinTokens()), "a.x = b.y AND a.x > 1");
  EXPECT_TRUE(a->IsJoinedTo(jtInner, b));
  // The join type is part of the lookup, so an inner join to b does not answer for a left outer
  // one.
  EXPECT_FALSE(a->IsJoinedTo(jtLeftOuter, b));
  EXPECT_EQ(a->GetJoin(jtNone, d), a->FJoins[0].get());

  // The starting value is set by hand and each joined table gets one more than its source: a is 1,
  // b becomes 2 and c, reached through b, becomes 3.
  a->FJoinOrder = 1;
  a->BumpJoinOrders();
  EXPECT_EQ(b->FJoinOrder, 2);
  EXPECT_EQ(c->FJoinOrder, 3);
  EXPECT_EQ(d->FJoinOrder, 0) << "a plain FROM order carries no join order";

  // This join leads from b to c under b.v = c.w, so b plays a part in it and a does not.
  EXPECT_TRUE(b->FJoins[0]->DependsUpon(b));
  EXPECT_FALSE(b->FJoins[0]->DependsUpon(a));
  EXPECT_TRUE(a->FJoins[1]->DependsUpon(b));
  // The join asked for hangs on b, not on a, so the search has to go down through a's joins.
  EXPECT_EQ(a->GetJoinPosition(b->FJoins[0].get()), 2);

  // The source is c and the target b, while the condition has c.w on the left of both comparisons.
  TJoin flipped(c, b, Query("SELECT * FROM b, c WHERE c.w < b.v AND NOT c.w >= 1").FWhereExpressionTokens.release(),
                jtInner);
  flipped.FlipJoinTokens();
  // Swapping the sides mirrors the operator, so < becomes > and >= becomes <=, which keeps the
  // meaning. The NOT stays in front, and the constant is swapped like a column.
  EXPECT_EQ(BuildExpressionLiteral(flipped.GetJoinTokens()), "b.v > c.w AND NOT 1 <= c.w");
}

}  // namespace
