// The answers of joins, set operations and IN sub-selects over small
// tables made here, with their rows worked out by hand: every join gives
// the same rows whatever the order of its FROM list, joins of many tables
// are planned, an inner join below an outer one holds for the outer
// join's row of nulls, a set operation or IN sub-select whose partner reads its
// table in place filters the right column. A seeded generator then checks
// that random joins of 2 to 6 tables give the same rows in every order of
// their FROM list (KELVO_JOIN_PERMUTATIONS sets how many joins,
// KELVO_JOIN_PERMUTATIONS_SEED the seed). Last, the edges of the dialect:
// what the grammar refuses is refused with its message.
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/sql/sql_execute_fixture.h"

namespace {

using namespace nuxtor;
using namespace sql_test;

Rows Sorted(Rows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The statement with its FROM list in the given order.
std::string WithFrom(const std::string& head, const std::vector<std::string>& tables, const std::string& tail) {
  std::string from;
  for (const std::string& table : tables) from += (from.empty() ? "" : ", ") + table;
  return head + " FROM " + from + " " + tail;
}

class JoinAnswersTest : public SqlExecuteTest {
 protected:
  // Runs the statement with every order of `tables`; each must give `expected`.
  void ExpectInEveryOrder(const std::string& head, std::vector<std::string> tables, const std::string& tail,
                          const Rows& expected) {
    std::sort(tables.begin(), tables.end());
    do {
      const std::string statement = WithFrom(head, tables, tail);
      EXPECT_EQ(Sorted(Run(statement)), Sorted(expected)) << statement;
    } while (std::next_permutation(tables.begin(), tables.end()));
  }
};

TEST_F(JoinAnswersTest, EveryFromOrderGivesTheRowsWorkedOutByHand) {
  Exec({"CREATE TABLE p (k INTEGER, v INTEGER)", "CREATE TABLE q (k INTEGER, w INTEGER)",
        "CREATE TABLE r (k INTEGER, u INTEGER)", "INSERT INTO p VALUES (1, 10)", "INSERT INTO p VALUES (2, 20)",
        "INSERT INTO p VALUES (3, 30)", "INSERT INTO q VALUES (1, 10)", "INSERT INTO q VALUES (2, 25)",
        "INSERT INTO q VALUES (3, 30)", "INSERT INTO r VALUES (1, 5)", "INSERT INTO r VALUES (2, 20)",
        "INSERT INTO r VALUES (3, 40)", "CREATE INDEX ByW ON q (w)"});
  Exec({"CREATE TABLE a (x INTEGER)", "CREATE TABLE b (x INTEGER, y INTEGER)", "CREATE TABLE c (y INTEGER, z INTEGER)",
        "CREATE TABLE d (z INTEGER, x INTEGER)", "INSERT INTO a VALUES (1)", "INSERT INTO a VALUES (2)",
        "INSERT INTO a VALUES (3)", "INSERT INTO b VALUES (1, 1)", "INSERT INTO b VALUES (2, 2)",
        "INSERT INTO b VALUES (3, 1)", "INSERT INTO c VALUES (1, 7)", "INSERT INTO c VALUES (2, 8)",
        "INSERT INTO d VALUES (7, 1)", "INSERT INTO d VALUES (8, 2)", "INSERT INTO d VALUES (9, 3)"});
  // One row each (m2 two): every condition holds for the first rows only.
  Exec({"CREATE TABLE m1 (a1 INTEGER, b1 INTEGER)", "CREATE TABLE m2 (a2 INTEGER, b2 INTEGER)",
        "CREATE TABLE m3 (a3 INTEGER, b3 INTEGER)", "CREATE TABLE m4 (a4 INTEGER, b4 INTEGER)",
        "CREATE TABLE m5 (a5 INTEGER, b5 INTEGER)", "INSERT INTO m1 VALUES (2, 1)", "INSERT INTO m2 VALUES (1, 0)",
        "INSERT INTO m2 VALUES (3, 0)", "INSERT INTO m3 VALUES (0, 1)", "INSERT INTO m4 VALUES (1, 0)",
        "INSERT INTO m5 VALUES (0, 1)"});
  struct Case {
    std::string head;
    std::vector<std::string> tables;
    std::string tail;
    Rows expected;
  };
  const Case cases[] = {
      // Ranges only, two of them on m1: listed as m4, m2, m3, m5, m1 this
      // once gave m4's row with every other column NULL.
      {"SELECT a1, a2, a3, a4, a5", {"m1", "m2", "m3", "m4", "m5"},
       "WHERE b1 <= b3 AND a4 >= b5 AND a2 < a1 AND a5 <> b1", {"2|1|0|1|0"}},
      // A ring of equalities and a range: k = 1 passes all three, k = 2
      // fails v = w, k = 3 fails u <= v.
      {"SELECT p.k, q.k, r.k", {"p", "q", "r"}, "WHERE p.k = q.k AND q.k = r.k AND p.v = q.w AND r.u <= p.v",
       {"1|1|1"}},
      // Four tables in a ring: a = 3 reaches d's row 7|1, whose x is not 3.
      {"SELECT a.x, c.z", {"a", "b", "c", "d"}, "WHERE a.x = b.x AND b.y = c.y AND c.z = d.z AND d.x = a.x",
       {"1|7", "2|8"}},
      // The same written with ranges between the tables.
      {"SELECT a.x, d.z", {"a", "b", "c", "d"}, "WHERE a.x = b.x AND b.y = c.y AND d.z >= c.z AND d.x < a.x",
       {"3|7", "3|8"}},
      // An OR across two tables: a.x = b.x for three pairs, b.y = 2 for
      // three more, one of them the same.
      {"SELECT a.x, b.x", {"a", "b"}, "WHERE a.x = b.x OR b.y = 2", {"1|1", "1|2", "2|2", "3|2", "3|3"}},
      // No condition between the tables: every pair of a row each.
      {"SELECT a.x, c.z", {"a", "c"}, "WHERE a.x > 1", {"2|7", "2|8", "3|7", "3|8"}},
      // A condition computed from two tables, and one that reads three.
      {"SELECT p.k, r.k", {"p", "r"}, "WHERE p.v = r.u + 10 * r.k - 10", {"3|2"}},
      {"SELECT p.k, q.k, r.k", {"p", "q", "r"}, "WHERE p.v + q.w = r.u + 40 AND p.k = q.k", {"2|2|1", "3|3|2"}},
  };
  for (const Case& c : cases) ExpectInEveryOrder(c.head, c.tables, c.tail, c.expected);
  // ON conditions of inner joins mean the same as in WHERE.
  EXPECT_EQ(Sorted(Run("SELECT a.x, c.z FROM a JOIN b ON a.x = b.x JOIN c ON b.y = c.y, d "
                       "WHERE c.z = d.z AND d.x = a.x")),
            (Rows{"1|7", "2|8"}));
  EXPECT_EQ(Sorted(Run("SELECT a.x, c.z FROM d, c INNER JOIN b ON c.y = b.y INNER JOIN a ON b.x = a.x "
                       "WHERE c.z = d.z AND d.x = a.x")),
            (Rows{"1|7", "2|8"}));
}

TEST_F(JoinAnswersTest, AnInnerJoinBelowAnOuterJoinHoldsForItsRowOfNulls) {
  Exec({"CREATE TABLE o1 (a INTEGER)", "CREATE TABLE o2 (a INTEGER, b INTEGER)", "CREATE TABLE o3 (b INTEGER)",
        "INSERT INTO o1 VALUES (1)", "INSERT INTO o1 VALUES (2)", "INSERT INTO o2 VALUES (1, 10)",
        "INSERT INTO o3 VALUES (10)", "INSERT INTO o3 VALUES (20)"});
  // o1's 2 has no o2 row; its row of nulls has no o3 row either.
  EXPECT_EQ(Sorted(Run("SELECT o1.a, o2.b, o3.b FROM o1 LEFT OUTER JOIN o2 ON o2.a = o1.a "
                       "JOIN o3 ON o3.b = o2.b")),
            (Rows{"1|10|10"}));
  EXPECT_EQ(Sorted(Run("SELECT o1.a, o2.b, o3.b FROM o1 LEFT OUTER JOIN o2 ON o2.a = o1.a "
                       "LEFT OUTER JOIN o3 ON o3.b = o2.b")),
            (Rows{"1|10|10", "2|NULL|NULL"}));
  EXPECT_EQ(Sorted(Run("SELECT o1.a, o2.b FROM o1 LEFT OUTER JOIN o2 ON o2.a = o1.a")),
            (Rows{"1|10", "2|NULL"}));
}

TEST_F(JoinAnswersTest, ParametersOfConditionsBetweenTablesTakeTheirValues) {
  Exec({"CREATE TABLE p (k INTEGER, v INTEGER)", "CREATE TABLE r (k INTEGER, u INTEGER)",
        "INSERT INTO p VALUES (1, 10)", "INSERT INTO p VALUES (2, 20)", "INSERT INTO r VALUES (1, 5)",
        "INSERT INTO r VALUES (2, 20)"});
  // p.v + r.u is tested on the later table's rows: 15, 30, 25, 40.
  auto* statement = new TQueryStatement(db_);
  statement->PrepareStatement("SELECT p.k, r.k FROM p, r WHERE p.v + r.u > ? AND p.k <= r.k", 1, 1);
  const ParamDefinitions params({{kFieldTypeInteger, 0, 4, 0}});
  for (const auto& [limit, expected] : std::vector<std::pair<int32_t, Rows>>{
           {20, {"1|2", "2|2"}}, {35, {"2|2"}}, {0, {"1|1", "1|2", "2|2"}}}) {
    std::vector<uint8_t> buffer(5, 0);
    buffer[0] = 1;
    std::memcpy(&buffer[1], &limit, 4);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 1, params.pointers.data(), buffer.data(), false, plan);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Sorted(ResultRows(*result)), expected) << limit;
  }
  delete statement;
}

TEST_F(JoinAnswersTest, JoinsOfManyTablesArePlannedAndAnswered) {
  // 64 tables of two rows, each tied to the next; only the value 2 passes.
  std::vector<std::string> setup;
  std::string where = "t1.c = 2";
  std::string from;
  for (int i = 1; i <= 64; ++i) {
    const std::string t = "t" + std::to_string(i);
    setup.push_back("CREATE TABLE " + t + " (c INTEGER, d INTEGER)");
    setup.push_back("INSERT INTO " + t + " VALUES (1, " + std::to_string(i) + ")");
    setup.push_back("INSERT INTO " + t + " VALUES (2, " + std::to_string(100 + i) + ")");
    from += (i == 1 ? "" : ", ") + t;
  }
  Exec(setup);
  for (int i = 1; i < 64; ++i) where += " AND t" + std::to_string(i) + ".c = t" + std::to_string(i + 1) + ".c";
  EXPECT_EQ(Run("SELECT t1.d, t64.d FROM " + from + " WHERE " + where), (Rows{"101|164"}));
  // Listed backwards, with the conditions in a ring of ranges and equalities.
  std::string backwards;
  for (int i = 64; i >= 1; --i) backwards += (i == 64 ? "" : ", ") + std::string("t") + std::to_string(i);
  std::string ring = "t64.c = 2";
  for (int i = 1; i < 64; ++i)
    ring += " AND t" + std::to_string(i + 1) + ".c " + (i % 3 == 0 ? ">=" : "=") + " t" + std::to_string(i) + ".c";
  ring += " AND t1.c = t64.c";
  EXPECT_EQ(Run("SELECT t1.d, t64.d FROM " + backwards + " WHERE " + ring), (Rows{"101|164"}));
}

TEST_F(JoinAnswersTest, SetOperationsAndInSubSelectsFilterTheirOwnColumns) {
  // The partners read s in place and select its columns in another order
  // than the table's, which their WHERE must not confuse.
  Exec({"CREATE TABLE s (a INTEGER, b INTEGER, c INTEGER)", "INSERT INTO s VALUES (1, 5, 9)",
        "INSERT INTO s VALUES (2, 6, 8)", "INSERT INTO s VALUES (3, 7, 7)", "INSERT INTO s VALUES (4, 8, 6)",
        "CREATE INDEX ByB ON s (b)"});
  struct Case {
    std::string statement;
    Rows expected;
  };
  const Case cases[] = {
      {"SELECT a FROM s WHERE a < 3 UNION SELECT b FROM s WHERE b = 6 UNION SELECT c FROM s WHERE c > 7",
       {"1", "2", "6", "8", "9"}},
      {"SELECT c, a FROM s EXCEPT SELECT b, a FROM s WHERE b = 7 EXCEPT SELECT c, a FROM s WHERE a = 1",
       {"6|4", "8|2"}},
      {"SELECT c FROM s INTERSECT SELECT b FROM s WHERE b <= 6 OR b = 8", {"6", "8"}},
      {"SELECT a FROM s WHERE a = 4 UNION ALL SELECT b FROM s WHERE b = 8", {"4", "8"}},
      {"SELECT b FROM s WHERE b = 5 UNION SELECT b FROM s WHERE b IN (5, 7)", {"5", "7"}},
      // IN sub-selects with an OR over the column they select.
      {"SELECT a FROM s WHERE b IN (SELECT b FROM s WHERE b > 7 OR b < 6)", {"1", "4"}},
      {"SELECT a FROM s WHERE c IN (SELECT b FROM s WHERE b = 6 OR b = 7)", {"3", "4"}},
      {"SELECT a FROM s WHERE c NOT IN (SELECT c FROM s WHERE c = 9 OR c < 7)", {"2", "3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sorted(Run(c.statement)), Sorted(c.expected)) << c.statement;
}

// Random tables t1 .. t6 of two columns, nulls among the values, some
// indexed; random joins over them with equalities, ranges, conditions on
// one table and ORs. Every order of the FROM list must give the same rows.
TEST_F(JoinAnswersTest, RandomJoinsGiveTheSameRowsInEveryFromOrder) {
  const char* count_text = std::getenv("KELVO_JOIN_PERMUTATIONS");
  const char* seed_text = std::getenv("KELVO_JOIN_PERMUTATIONS_SEED");
  const int joins = count_text != nullptr ? std::atoi(count_text) : 1000;
  std::mt19937 random(seed_text != nullptr ? static_cast<uint32_t>(std::atoi(seed_text)) : 256u);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const auto value = [&]() { return pick(0, 7) == 0 ? std::string("NULL") : std::to_string(pick(0, 3)); };
  std::vector<std::string> setup;
  for (int t = 1; t <= 6; ++t) {
    const std::string name = "t" + std::to_string(t);
    setup.push_back("CREATE TABLE " + name + " (a INTEGER, b INTEGER)");
    for (int row = pick(1, 5); row > 0; --row)
      setup.push_back("INSERT INTO " + name + " VALUES (" + value() + ", " + value() + ")");
    if (pick(0, 1) == 1) setup.push_back("CREATE INDEX I" + name + " ON " + name + " (" + (pick(0, 1) ? "a" : "b") + ")");
  }
  Exec(setup);
  const char* operators[] = {"=", "=", "=", "<", ">", "<=", ">=", "<>"};
  const auto column = [&](int table) { return "t" + std::to_string(table) + "." + (pick(0, 1) ? "a" : "b"); };
  int differences = 0;
  for (int j = 0; j < joins && differences < 5; ++j) {
    std::vector<int> tables{1, 2, 3, 4, 5, 6};
    std::shuffle(tables.begin(), tables.end(), random);
    tables.resize(static_cast<size_t>(pick(2, 6)));
    std::vector<std::string> conditions;
    for (size_t k = 1; k < tables.size(); ++k)
      if (pick(0, 5) != 0)
        conditions.push_back(column(tables[k]) + " " + operators[pick(0, 7)] + " " +
                             column(tables[static_cast<size_t>(pick(0, static_cast<int>(k) - 1))]));
    for (int extra = pick(0, 2); extra > 0; --extra) {
      const int t = tables[static_cast<size_t>(pick(0, static_cast<int>(tables.size()) - 1))];
      const int u = tables[static_cast<size_t>(pick(0, static_cast<int>(tables.size()) - 1))];
      switch (pick(0, 2)) {
        case 0: conditions.push_back(column(t) + " " + operators[pick(0, 7)] + " " + std::to_string(pick(0, 3))); break;
        case 1: conditions.push_back("(" + column(t) + " = " + std::to_string(pick(0, 3)) + " OR " + column(t) +
                                     " = " + column(u) + ")");
                break;
        default: conditions.push_back(column(t) + " + " + column(u) + " > " + std::to_string(pick(0, 5)));
      }
    }
    std::shuffle(conditions.begin(), conditions.end(), random);
    std::string head = "SELECT ";
    std::vector<int> sorted = tables;
    std::sort(sorted.begin(), sorted.end());
    for (int t : sorted) head += (t == sorted.front() ? "" : ", ") + std::string("t") + std::to_string(t) + ".a";
    std::string tail;
    for (const std::string& condition : conditions) tail += (tail.empty() ? "WHERE " : " AND ") + condition;
    std::vector<std::string> names;
    for (int t : tables) names.push_back("t" + std::to_string(t));
    const std::string first = WithFrom(head, names, tail);
    const Rows expected = Sorted(Run(first));
    ASSERT_FALSE(!expected.empty() && expected.front().rfind("error", 0) == 0) << first << "\n" << expected.front();
    // Another order of each join: the seeds of a thousand joins try
    // a thousand orders more.
    for (int other = 0; other < 1; ++other) {
      std::shuffle(names.begin(), names.end(), random);
      const std::string statement = WithFrom(head, names, tail);
      const Rows rows = Sorted(Run(statement));
      if (rows != expected) {
        ++differences;
        ADD_FAILURE() << first << "\n  and\n" << statement << "\n  differ: " << expected.size() << " rows against "
                      << rows.size();
      }
    }
  }
}

TEST_F(JoinAnswersTest, TheDialectsEdgesAreRefusedWithTheGrammarsMessages) {
  Exec({"CREATE TABLE e (a INTEGER, b INTEGER)", "INSERT INTO e VALUES (1, 2)"});
  const std::string in = " in SELECT SQL statement";
  struct Case {
    std::string statement;
    std::string error;
  };
  const Case cases[] = {
      // A sign applies to a primary only; a parenthesised one is a primary.
      {"SELECT + + a FROM e", "error 11949: Expected expression but instead found +" + in},
      {"SELECT - - 5 FROM e", "error 11949: Expected expression but instead found -" + in},
      {"SELECT 1", "error 11949: Missing FROM" + in},
      {"SELECT a FROM e GROUP BY b", "error 11949: Expected column name but instead found b" + in},
      {"SELECT a FROM e ORDER BY b", "error 11949: Expected column name but instead found b" + in},
      {"SELECT COUNT(DISTINCT a) FROM e", "error 11949: Expected ) but instead found a" + in},
      {"SELECT SUM(ALL a) FROM e", "error 11949: Expected ) but instead found a" + in},
      // CROSS is read as the table's alias, so JOIN wants its ON.
      {"SELECT a FROM e CROSS JOIN e AS f", "error 11949: Missing ON" + in},
      {"SELECT (SELECT b FROM e) FROM e", "error 11949: Expected ) but instead found b" + in},
      {"SELECT a FROM e WHERE EXISTS (SELECT b FROM e)", "error 11949: Expected end of statement but instead found (" + in},
      {"SELECT CAST(a AS REAL) FROM e", "error 11949: Expected SQL data type but instead found REAL" + in},
      {"CREATE TABLE f (c TEXT)", "error 11949: Expected SQL data type but instead found TEXT in CREATE TABLE SQL statement"},
      {"SELECT a FROM e GROUP BY a HAVING NULL IS NULL",
       "error 11949: Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, "
       "LargeInt, Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, or BLOB expression but instead found NULL" +
           in},
  };
  for (const Case& c : cases) {
    Rows rows = Run(c.statement);
    // The message without its line and column.
    if (rows.size() == 1 && rows[0].rfind("error", 0) == 0) {
      const size_t at = rows[0].find(" at ");
      const size_t colon = rows[0].find(": ", at);
      if (at != std::string::npos && colon != std::string::npos) rows[0].erase(at, colon - at);
    }
    EXPECT_EQ(rows, Rows{c.error}) << c.statement;
  }
  EXPECT_EQ(Run("SELECT -(-5), a FROM e"), Rows{"5|1"});
}

}  // namespace
