// Executing SELECT statements: TOP with and without an order, DISTINCT,
// the set operations over duplicates, IN sub-selects, aggregates and their
// edge cases, grouping with HAVING and running sums, the plan's head and
// foot, and a prepared statement run again from a clean state.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "engine/storage/md5.h"
#include "engine/storage/os_layer.h"
#include "tests/engine/sql/sql_execute_fixture.h"

namespace {

using namespace nuxtor;
using namespace sql_test;

std::vector<std::string> Sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

class SelectExecutionTest : public SqlExecuteTest {
 protected:
  SelectExecutionTest() {
    // n: unindexed, read in record order 9, 3, 7, 1, 5, 8, 2, 6, 4, 0.
    CreateTable("t", {{"id"}, {"n"}, {"tag", 10}}, {{"", {1}}});
    const int32_t n[] = {9, 3, 7, 1, 5, 8, 2, 6, 4, 0};
    for (int32_t i = 0; i < 10; ++i) Insert("t", {{i + 1, n[i], std::string(n[i] % 2 ? "odd" : "even")}});
    CreateTable("a", {{"v"}});
    CreateTable("b", {{"v"}});
    for (int32_t v : {1, 1, 2, 3, 3, 3}) Insert("a", {{v}});
    for (int32_t v : {1, 3, 3, 4}) Insert("b", {{v}});
  }
};

TEST_F(SelectExecutionTest, TopWithAndWithoutOrderOnAnUnindexedColumn) {
  // Without ORDER BY: the first five rows read, in the table's key order.
  EXPECT_EQ(Run("SELECT n FROM t TOP 5"), (Rows{"9", "3", "7", "1", "5"}));
  // With ORDER BY on n: every row is read and the five smallest are kept.
  EXPECT_EQ(Run("SELECT n FROM t ORDER BY n TOP 5"), (Rows{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(Run("SELECT n FROM t ORDER BY n DESC TOP 3"), (Rows{"9", "8", "7"}));
  EXPECT_EQ(Run("SELECT n FROM t ORDER BY n TOP 0"), Rows{});
  EXPECT_EQ(Run("SELECT tag, COUNT(*) FROM t GROUP BY tag TOP 1"), (Rows{"even|5"}));
}

TEST_F(SelectExecutionTest, TopThroughAnIndexKeepsThatIndexsOrder) {
  CreateTable("s", {{"id"}, {"n"}}, {{"", {1}}, {"ByN", {2}}});
  const int32_t n[] = {9, 3, 7, 1, 5, 8, 2, 6, 4, 0};
  for (int32_t i = 0; i < 10; ++i) Insert("s", {{i + 1, n[i]}});
  EXPECT_EQ(Run("SELECT n FROM s ORDER BY n TOP 3"), (Rows{"0", "1", "2"}));
  // The condition on id would read through the primary index.
  EXPECT_EQ(Run("SELECT id, n FROM s WHERE id > 3 ORDER BY n TOP 3"), (Rows{"10|0", "4|1", "7|2"}));
  EXPECT_EQ(Run("SELECT id, n FROM s WHERE id > 3 ORDER BY n DESC TOP 2"), (Rows{"6|8", "8|6"}));
}

TEST_F(SelectExecutionTest, DistinctKeepsOneRowPerSelectedValue) {
  EXPECT_EQ(Sorted(Run("SELECT DISTINCT tag FROM t")), (Rows{"even", "odd"}));
  EXPECT_EQ(Sorted(Run("SELECT DISTINCT v FROM a")), (Rows{"1", "2", "3"}));
  EXPECT_EQ(Run("SELECT DISTINCT v FROM a ORDER BY v DESC"), (Rows{"3", "2", "1"}));
}

TEST_F(SelectExecutionTest, SetOperationsOverDuplicates) {
  struct Case {
    const char* op;
    Rows expected;
  } cases[] = {
      {"UNION", {"1", "2", "3", "4"}},
      {"UNION ALL", {"1", "1", "1", "2", "3", "3", "3", "3", "3", "4"}},
      {"INTERSECT", {"1", "3"}},
      {"INTERSECT ALL", {"1", "3", "3"}},
      {"EXCEPT", {"2"}},
      {"EXCEPT ALL", {"1", "2", "3"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sorted(Run(std::string("SELECT v FROM a ") + c.op + " SELECT v FROM b")), c.expected) << c.op;
  // EXCEPT ALL removes one row per matching partner row: of three 3s, two go.
  EXPECT_EQ(Sorted(Run("SELECT v FROM a EXCEPT ALL SELECT v FROM b WHERE v = 3")), (Rows{"1", "1", "2", "3"}));
}

TEST_F(SelectExecutionTest, InSubSelectsAndTheCountShortcut) {
  EXPECT_EQ(Sorted(Run("SELECT id FROM t WHERE n IN (SELECT v FROM b)")), (Rows{"2", "4", "9"}));
  EXPECT_EQ(Sorted(Run("SELECT id FROM t WHERE n NOT IN (SELECT v FROM a) AND n < 6")), (Rows{"10", "5", "9"}));
  // COUNT(*) alone would take the table's count; the sub-select must count.
  EXPECT_EQ(Run("SELECT COUNT(*) FROM t WHERE n IN (SELECT v FROM b)"), (Rows{"3"}));
  EXPECT_EQ(Run("SELECT COUNT(*) FROM t WHERE id > 7"), (Rows{"3"}));
  EXPECT_EQ(Run("SELECT COUNT(*) FROM t WHERE 1 = 0"), (Rows{"0"}));
}

TEST_F(SelectExecutionTest, ParametersAndLiveResults) {
  TQueryStatement* statement = Prepare("SELECT id, n FROM t WHERE n >= ? AND tag = ?");
  ASSERT_NE(statement, nullptr);
  const ParamDefinitions params({{kFieldTypeInteger, 0, 4, 0}, {kFieldTypeString, 0, 11, 5}});
  for (const auto& [low, tag, expected] : {std::tuple{7, "odd", Rows{"1|9", "3|7"}},
                                           std::tuple{5, "even", Rows{"6|8", "8|6"}}}) {
    std::vector<uint8_t> buffer(17, 0);
    buffer[0] = 1;
    std::memcpy(&buffer[1], &low, 4);
    buffer[5] = 1;
    std::memcpy(&buffer[6], tag, std::strlen(tag));
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 2, params.pointers.data(), buffer.data(), false, plan);
    EXPECT_EQ(ResultRows(*result), expected) << low;
  }
  delete statement;

  // A live result is the table's own cursor, filtered; it can be edited.
  TQueryStatement& live = NewStatement();
  live.SetWantLiveResult(true);
  live.PrepareStatement("SELECT * FROM t WHERE n > 6", 1, 1);
  ASSERT_TRUE(live.GetIsLiveResult());
  TDataCursor* result = nullptr;
  std::string plan;
  live.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  EXPECT_EQ(ResultRows(*result), (Rows{"1|9|odd", "3|7|odd", "6|8|even"}));
  EXPECT_EQ(live.GetRowsAffected(), 3);
  // Renamed columns: the condition is tested on each record instead.
  TQueryStatement& renamed = NewStatement();
  renamed.SetWantLiveResult(true);
  renamed.PrepareStatement("SELECT id AS k FROM t WHERE n < 2", 1, 1);
  renamed.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  EXPECT_EQ(ResultRows(*result), (Rows{"4", "10"}));
}

// The plan of a live result tells the cursor filter's level, whether its
// AND chain was reordered, and the optimiser's estimate: the keys of the
// integer primary index (5 bytes, 40 % more uncompressed), or every record
// for a condition tested record by record.
TEST_F(SelectExecutionTest, TheLiveResultsPlanTellsItsFiltersLevelAndEstimate) {
  struct Case {
    const char* statement;
    const char* line;
  };
  const Case cases[] = {
      {"SELECT * FROM t WHERE id > 6", "is OPTIMIZED, covers 4 rows or index keys, costs 28 bytes, and will be applied"},
      {"SELECT * FROM t WHERE (n > 0) AND (id > 6)",
       "has been rewritten and is PARTIALLY-OPTIMIZED, covers 4 rows or index keys,"},
      {"SELECT id AS k FROM t WHERE n < 2", "is UN-OPTIMIZED, covers 10 rows or index keys, costs "},
  };
  for (const Case& c : cases) {
    TQueryStatement& live = NewStatement();
    live.SetWantLiveResult(true);
    live.PrepareStatement(c.statement, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    live.ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
    EXPECT_NE(plan.find("\r\n" + std::string(c.line)), std::string::npos) << c.statement << "\n" << plan;
  }
}

// A live result executed again filters the table as it is then, whatever
// the caller did to the cursor's filters in between, and plans as before.
TEST_F(SelectExecutionTest, ALiveResultRunAgainFollowsTheTableAndDropsTheCallersFilters) {
  TQueryStatement& live = NewStatement();
  live.SetWantLiveResult(true);
  live.PrepareStatement("SELECT * FROM t WHERE n > 6", 1, 1);
  const auto run = [&](bool with_plan, std::string& plan) {
    TDataCursor* result = nullptr;
    live.ExecuteStatement(result, 0, nullptr, nullptr, with_plan, plan);
    return result;
  };
  std::string plan;
  TDataCursor* result = run(false, plan);
  EXPECT_EQ(ResultRows(*result), (Rows{"1|9|odd", "3|7|odd", "6|8|even"}));
  Insert("t", {{11, 8, std::string("even")}, {12, 6, std::string("even")}});
  result = run(false, plan);
  EXPECT_EQ(ResultRows(*result), (Rows{"1|9|odd", "3|7|odd", "6|8|even", "11|8|even"}));
  // The caller's own filters on the result: one beside the statement's,
  // then in place of it with the very same text.
  result->ActivateFilter(result->AddFilter("n < 9"));
  EXPECT_EQ(ResultRows(*run(false, plan)), (Rows{"1|9|odd", "3|7|odd", "6|8|even", "11|8|even"}));
  result->DropFilter(nullptr);
  result->ActivateFilter(result->AddFilter("n > 6"));
  EXPECT_EQ(ResultRows(*run(false, plan)), (Rows{"1|9|odd", "3|7|odd", "6|8|even", "11|8|even"}));
  result->DropFilter(nullptr);
  result->ActivateFilter(result->AddFilter("n < 2"));
  EXPECT_EQ(ResultRows(*run(false, plan)), (Rows{"1|9|odd", "3|7|odd", "6|8|even", "11|8|even"}));
  std::string first;
  run(true, first);
  std::string second;
  run(true, second);
  const auto without_time = [](const std::string& text) { return text.substr(0, text.find(">>>>> ")); };
  EXPECT_EQ(without_time(first), without_time(second));
  EXPECT_NE(second.find("Result set will be live"), std::string::npos) << second;
}

TEST_F(SelectExecutionTest, EveryExecutionStartsClean) {
  TQueryStatement* statement = Prepare("SELECT n FROM t WHERE n > 6 ORDER BY n");
  ASSERT_NE(statement, nullptr);
  for (int round = 0; round < 3; ++round) {
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, round == 1, plan);
    EXPECT_EQ(ResultRows(*result), (Rows{"7", "8", "9"})) << round;
    EXPECT_EQ(statement->GetRowsAffected(), 3);
    if (round != 1) continue;
    const std::string rule(80, '=');
    EXPECT_EQ(plan.rfind(rule + "\r\nSQL statement (Executed with 4.32 Build 1)\r\n" + rule +
                             "\r\n\r\nSELECT n FROM t WHERE n > 6 ORDER BY n\r\n",
                         0),
              0u)
        << plan;
    const size_t foot = plan.rfind(rule + "\r\n>>>>> 3 rows affected in ");
    ASSERT_NE(foot, std::string::npos) << plan;
    EXPECT_EQ(plan.substr(plan.size() - rule.size() - 10), " seconds\r\n" + rule);
    EXPECT_NE(plan.find("Result set will be canned"), std::string::npos);
  }
  delete statement;
}

class AggregateTest : public SqlExecuteTest {};

TEST_F(AggregateTest, EdgeCasesOfTheCalculations) {
  Exec({"CREATE TABLE g (k INTEGER, i INTEGER, f FLOAT, m DECIMAL(10,4), s VARCHAR(10))",
        "INSERT INTO g VALUES (1, 1, 1.0, 1.5, 'b')", "INSERT INTO g VALUES (1, 2, 2.0, 2.25, 'a')",
        "INSERT INTO g VALUES (2, NULL, NULL, NULL, NULL)", "INSERT INTO g VALUES (2, -5, -5.0, -0.0001, 'c')",
        "INSERT INTO g VALUES (2, -3, -3.0, 0, 'd')", "INSERT INTO g VALUES (3, NULL, NULL, NULL, NULL)"});
  const Rows grouped = Run(
      "SELECT k, AVG(i), AVG(f), SUM(m), AVG(m), MIN(i), MAX(i), COUNT(i), COUNT(*), LIST(s) FROM g GROUP BY k");
  EXPECT_EQ(grouped, (Rows{"1|1|1.5|3.7500|1.8750|1|2|2|2|b,a", "2|-4|-4|-0.0001|0.0000|-5|-3|2|3|c,d",
                           "3|NULL|NULL|NULL|NULL|NULL|NULL|NULL|1|NULL"}));
  EXPECT_EQ(Run("SELECT k, LIST(s, '; ') FROM g WHERE k = 2 GROUP BY k"), (Rows{"2|c; d"}));
  EXPECT_EQ(Run("SELECT k, SUM(i) FROM g GROUP BY k HAVING SUM(i) > 0"), (Rows{"1|3"}));
  // Running sums over the groups in order; a group without values keeps
  // the total so far.
  EXPECT_EQ(Run("SELECT k, RUNSUM(i) FROM g GROUP BY k"), (Rows{"1|3", "2|-5", "3|-5"}));
}

TEST_F(AggregateTest, MemoColumnsCountAndMergeWhole) {
  Exec({"CREATE TABLE n (id INTEGER, body MEMO, tag VARCHAR(5))", "INSERT INTO n VALUES (1, 'first note', 'a')",
        "INSERT INTO n VALUES (2, 'second note', 'b')", "INSERT INTO n VALUES (3, NULL, 'a')"});
  EXPECT_EQ(Run("SELECT COUNT(body), COUNT(*) FROM n"), (Rows{"2|3"}));
  EXPECT_EQ(Run("SELECT tag, COUNT(body), LIST(body) FROM n GROUP BY tag"), (Rows{"a|1|first note", "b|1|second note"}));
  EXPECT_EQ(Sorted(Run("SELECT body FROM n UNION ALL SELECT body FROM n WHERE id = 1")),
            (Rows{"NULL", "first note", "first note", "second note"}));
}

TEST_F(AggregateTest, StandardDeviation) {
  Exec({"CREATE TABLE d (x INTEGER, y FLOAT)"});
  for (int v : {2, 4, 4, 4, 5, 5, 7, 9}) Exec({"INSERT INTO d VALUES (" + std::to_string(v) + ", 0.1)"});
  EXPECT_EQ(Run("SELECT STDDEV(x) FROM d"), (Rows{"2.1380899353"}));
  EXPECT_EQ(Run("SELECT STDDEV(x) FROM d WHERE x = 9"), (Rows{"0"}));
  // Three equal values 0.1: the sum of squares minus s²/n comes out just
  // below zero by rounding; the deviation is 0, not NaN.
  Exec({"CREATE TABLE z (y FLOAT)", "INSERT INTO z VALUES (0.1)", "INSERT INTO z VALUES (0.1)",
        "INSERT INTO z VALUES (0.1)"});
  EXPECT_EQ(Run("SELECT STDDEV(y) FROM z"), (Rows{"0"}));
}

TEST_F(AggregateTest, OneRowWithoutGroupByWhateverPathComputesIt) {
  CreateTable("e", {{"code"}, {"v"}}, {{"", {2}}, {"ByCode", {1}}});
  // Empty table: COUNT 0, the others blank.
  EXPECT_EQ(Run("SELECT COUNT(v), SUM(v) FROM e"), (Rows{"0|NULL"}));
  EXPECT_EQ(Run("SELECT MIN(code) FROM e"), (Rows{"NULL"}));
  Insert("e", {{Value(), 1}, {Value(), 2}});
  // Every code blank, through the index: still the one row.
  EXPECT_EQ(Run("SELECT MIN(code) FROM e"), (Rows{"NULL"}));
  EXPECT_EQ(Run("SELECT MAX(code) FROM e"), (Rows{"NULL"}));
  Insert("e", {{7, 3}, {4, 4}});
  EXPECT_EQ(Run("SELECT MIN(code) FROM e"), (Rows{"4"}));
  EXPECT_EQ(Run("SELECT MAX(code) FROM e"), (Rows{"7"}));
  // Rows read, none passing the row-by-row test: the same as none read.
  EXPECT_EQ(Run("SELECT COUNT(code), MAX(v) FROM e WHERE v + 0 > 100"), (Rows{"0|NULL"}));
  EXPECT_EQ(Run("SELECT COUNT(*) FROM e"), (Rows{"4"}));
}

}  // namespace

namespace {

using namespace sql_test;

struct AbortAfter {
  uint16_t percent;
  static void Callback(void* client, uint16_t percent_done, bool& abort) {
    if (percent_done >= static_cast<AbortAfter*>(client)->percent) abort = true;
  }
};

// The engine started again with 16 KB caches for data and for indexes, so
// that a result's pages leave them while it fills; as it was afterwards.
class LargeResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    was_active = engine->Initialized();
    if (was_active) engine->Reset();
    data_size = engine->MaxDataBufferSize();
    index_size = engine->MaxIndexBufferSize();
    engine->SetMaxDataBufferSize(16384);
    engine->SetMaxIndexBufferSize(16384);
    engine->Initialize("");
  }
  void TearDown() override {
    engine->Reset();
    engine->SetMaxDataBufferSize(data_size);
    engine->SetMaxIndexBufferSize(index_size);
    if (was_active) engine->Initialize("");
  }

  TDataEngine* engine = DataEngine();
  bool was_active = false;
  int32_t data_size = 0;
  int32_t index_size = 0;
};

// A result table far larger than the engine's buffers: its pages leave the
// cache while it fills, and every row must come back. Executed again, the
// emptied result holds the new run's rows alone, in order, however many
// the run before left in its files.
TEST_F(LargeResultTest, ARowSetLargerThanTheCacheReadsBackWhole) {
  kelvo_test::TempDir dir;
  std::filesystem::create_directory(dir.File("private"));
  int64_t rows = 0, sum = 0, expected = 0;
  {
    TDataSession session(engine);
    session.SetPrivateDirectory(dir.File("private"));
    TDataDirectory* database = session.OpenDataDirectory("Empresa", dir.path(), false, false, false);
    auto run = [&](const std::string& text) {
      auto* statement = new TQueryStatement(database);
      statement->PrepareStatement(text, 1, 1);
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      return statement;
    };
    delete run("CREATE TABLE big (id INTEGER, v VARCHAR(40), PRIMARY KEY (id))");
    TDataCursor cursor(database);
    cursor.SetTableName("big");
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    for (int32_t i = 1; i <= 8000; ++i) {
      cursor.InitRecord(record.data());
      const std::string text = "row " + std::to_string(i);
      cursor.PutField(1, record.data(), reinterpret_cast<const uint8_t*>(&i));
      cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(text.c_str()));
      cursor.AppendRecord(record.data(), false);
      expected += i;
    }
    cursor.CloseCursor();
    TQueryStatement* statement = run("SELECT v, id FROM big ORDER BY v DESC");
    TDataCursor& result = *statement->GetResultTable();
    std::vector<uint8_t> row(static_cast<size_t>(result.GetRecordSize()));
    result.SetToBegin();
    while (result.GetNextRecord(row.data()) == 0) {
      bool blank = true;
      int32_t id = 0;
      result.GetField(2, row.data(), blank, reinterpret_cast<uint8_t*>(&id));
      ++rows;
      sum += id;
    }
    delete statement;

    auto* again = new TQueryStatement(database);
    again->PrepareStatement("SELECT id, v FROM big WHERE id <= ? ORDER BY v", 1, 1);
    const ParamDefinitions params({{kFieldTypeInteger, 0, 4, 0}});
    for (const int32_t last : {8000, 12, 0, 7999}) {
      std::vector<uint8_t> buffer(5, 0);
      buffer[0] = 1;
      std::memcpy(&buffer[1], &last, 4);
      TDataCursor* rerun = nullptr;
      std::string plan;
      again->ExecuteStatement(rerun, 1, params.pointers.data(), buffer.data(), false, plan);
      ASSERT_NE(rerun, nullptr);
      int64_t count = 0, ids = 0;
      std::string previous;
      bool ordered = true;
      std::vector<uint8_t> record(static_cast<size_t>(rerun->GetRecordSize()));
      rerun->SetToBegin();
      while (rerun->GetNextRecord(record.data()) == 0) {
        bool blank = true;
        int32_t id = 0;
        char text[64] = {};
        rerun->GetField(1, record.data(), blank, reinterpret_cast<uint8_t*>(&id));
        rerun->GetField(2, record.data(), blank, reinterpret_cast<uint8_t*>(text));
        ordered = ordered && previous <= text;
        previous = text;
        ++count;
        ids += id;
      }
      EXPECT_EQ(count, last) << last;
      EXPECT_EQ(ids, int64_t{last} * (last + 1) / 2) << last;
      EXPECT_EQ(rerun->GetRecordCount(), last) << last;
      EXPECT_TRUE(ordered) << last;
    }
    delete again;
  }
  EXPECT_EQ(rows, 8000);
  EXPECT_EQ(sum, expected);
}

// A canned result fills its table and builds its indexes once at the end:
// read every way a caller reads it, it is the whole result in its order,
// each row's stored hash the digest of its record, its bookmarks and finds
// landing on the right rows, and saved to a table it copies whole. A run
// stopped half-way keeps the rows read so far, in order.
TEST_F(SqlExecuteTest, AResultWhoseKeysAreBuiltAtTheEndReadsBackEveryWay) {
  session_->SetProgress(100);  // a report every 1 %
  CreateTable("c", {{"code"}, {"city"}}, {{"", {1}}});
  CreateTable("i", {{"id"}, {"cust"}, {"amt"}}, {{"", {1}}, {"ByCust", {2}}});
  std::vector<std::vector<Value>> customers, invoices;
  for (int32_t code = 0; code < 100; ++code) customers.push_back({code, code % 3});
  std::vector<std::tuple<int32_t, int32_t, int32_t>> expected;  // amt descending, then id (its record ID order)
  for (int32_t id = 1; id <= 1500; ++id) {
    const int32_t cust = (id * 37) % 100;
    const int32_t amt = (id * 7919) % 500;
    invoices.push_back({id, cust, amt});
    if (cust % 3 == 1) expected.emplace_back(-amt, id, cust);
  }
  Insert("c", customers);
  Insert("i", invoices);
  TQueryStatement* statement =
      Prepare("SELECT c.code, i.id, i.amt FROM c JOIN i ON i.cust = c.code WHERE c.city = 1 ORDER BY i.amt DESC");
  ASSERT_NE(statement, nullptr);
  TDataCursor* result = nullptr;
  std::string plan;
  statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  ASSERT_NE(result, nullptr);
  // Rows of equal amounts come in the join's reading order (customer, then
  // invoice id): their record IDs.
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    if (std::get<2>(a) != std::get<2>(b)) return std::get<2>(a) < std::get<2>(b);
    return std::get<1>(a) < std::get<1>(b);
  });
  Rows want;
  for (const auto& [amt, id, cust] : expected)
    want.push_back(std::to_string(cust) + "|" + std::to_string(id) + "|" + std::to_string(-amt));
  EXPECT_EQ(ResultRows(*result), want);
  ASSERT_EQ(result->GetRecordCount(), static_cast<int32_t>(want.size()));

  // Backwards, with each row's hash and record number.
  std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
  const size_t stored = static_cast<size_t>(result->GetPhysicalRecordSize());
  result->SetToEnd();
  size_t n = want.size();
  std::vector<std::vector<uint8_t>> bookmarks(want.size());
  while (result->GetPriorRecord(record.data()) == 0) {
    ASSERT_GT(n, 0u);
    --n;
    EXPECT_EQ(CellText(*result, 2, record.data()), std::to_string(std::get<1>(expected[n])));
    EXPECT_EQ(result->GetRecordNumber(), static_cast<int32_t>(n + 1));
    const TMD5Digest digest = MD5Buffer(record.data() + 25, stored - 25);
    EXPECT_EQ(TDataCursor::GetRecordHash(record.data()), digest) << n;
    bool blank = true;
    TMD5Digest field{};
    result->GetField(kRecordHashFieldNum, record.data(), blank, field.data());
    EXPECT_EQ(field, digest);
    bookmarks[n].resize(static_cast<size_t>(result->GetBookmarkSize()));
    result->GetBookmark(bookmarks[n].data());
  }
  EXPECT_EQ(n, 0u);
  for (size_t k : {size_t{0}, want.size() / 2, want.size() - 1}) {
    ASSERT_TRUE(result->SetToBookmark(bookmarks[k].data()));
    ASSERT_EQ(result->GetCurrentRecord(record.data()), 0);
    EXPECT_EQ(CellText(*result, 2, record.data()), std::to_string(std::get<1>(expected[k])));
    result->GotoRecordNumber(static_cast<int32_t>(k + 1));
    ASSERT_EQ(result->GetCurrentRecord(record.data()), 0);
    EXPECT_EQ(CellText(*result, 2, record.data()), std::to_string(std::get<1>(expected[k])));
    // The order's key finds the first row of that amount.
    ASSERT_TRUE(result->Find(false, record.data(), 1, false, 0, record.data()));
    const auto first = std::find_if(expected.begin(), expected.end(),
                                    [&](const auto& row) { return std::get<0>(row) == std::get<0>(expected[k]); });
    EXPECT_EQ(CellText(*result, 2, record.data()), std::to_string(std::get<1>(*first)));
  }
  statement->SaveResultToTable(dir_.path(), "saved", false);
  EXPECT_EQ(Run("SELECT code, id, amt FROM saved"), want);

  // Stopped at a fifth: the rows read by then, in the result's order.
  AbortAfter stop{20};
  statement->SetAbortProgressCallback(&stop, AbortAfter::Callback);
  statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  const Rows part = ResultRows(*result);
  EXPECT_GT(part.size(), 0u);
  EXPECT_LT(part.size(), want.size());
  EXPECT_TRUE(std::is_sorted(part.begin(), part.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(a.rfind('|') + 1)) > std::stoi(b.substr(b.rfind('|') + 1));
  }));
  EXPECT_EQ(result->GetRecordCount(), static_cast<int32_t>(part.size()));
  delete statement;
}

// A result whose pages must leave the small caches while it fills: a write
// failing half-way fails the statement with the write's error, and the
// statement prepared again gives the whole result.
TEST_F(LargeResultTest, AWriteFailingWhileTheResultFillsFailsTheStatementAlone) {
  kelvo_test::TempDir dir;
  std::filesystem::create_directory(dir.File("private"));
  uint16_t failure = 0;
  int64_t rows = 0;
  {
    TDataSession session(engine);
    session.SetPrivateDirectory(dir.File("private"));
    TDataDirectory* database = session.OpenDataDirectory("Empresa", dir.path(), false, false, false);
    auto prepare = [&](const std::string& text) {
      auto* statement = new TQueryStatement(database);
      statement->PrepareStatement(text, 1, 1);
      return statement;
    };
    TDataCursor* result = nullptr;
    std::string plan;
    TQueryStatement* create = prepare("CREATE TABLE big (id INTEGER, v VARCHAR(40), PRIMARY KEY (id))");
    create->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    delete create;
    TDataCursor cursor(database);
    cursor.SetTableName("big");
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    for (int32_t i = 1; i <= 4000; ++i) {
      cursor.InitRecord(record.data());
      const std::string text = "row " + std::to_string(i);
      cursor.PutField(1, record.data(), reinterpret_cast<const uint8_t*>(&i));
      cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(text.c_str()));
      cursor.AppendRecord(record.data(), false);
    }
    cursor.CloseCursor();
    const std::string text = "SELECT v, id FROM big ORDER BY v DESC";
    TQueryStatement* failing = prepare(text);
    // Results live in memory up to the budget: with none, this one goes to
    // its file in the private folder, whose write fails.
    DataEngine()->SetResultMemoryBudget(0);
    OSFailNext(TOSFault::Write, ENOSPC);
    try {
      failing->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    } catch (const ENUXTOREngineError& error) {
      failure = error.ErrorCode;
    }
    OSClearFaults();
    DataEngine()->SetResultMemoryBudget(64LL * 1024 * 1024);
    delete failing;
    TQueryStatement* again = prepare(text);
    again->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    std::vector<uint8_t> row(static_cast<size_t>(result->GetRecordSize()));
    std::string previous = "~";
    bool ordered = true;
    result->SetToBegin();
    while (result->GetNextRecord(row.data()) == 0) {
      bool blank = true;
      char v[41] = {};
      result->GetField(1, row.data(), blank, reinterpret_cast<uint8_t*>(v));
      ordered = ordered && std::string(v) <= previous;
      previous = v;
      ++rows;
    }
    EXPECT_TRUE(ordered);
    delete again;
  }
  EXPECT_NE(failure, 0);
  EXPECT_EQ(rows, 4000);
}

// A join whose outer rows come in the inner index's key order places each
// inner range from the leaf the last one started on: on the same leaf, on
// the next, or (past a gap of several leaves) by a descent. Run again after
// the inner table grew, it finds the new rows too.
TEST_F(SqlExecuteTest, AJoinInKeyOrderOverManyLeavesFindsEveryPartner) {
  CreateTable("c", {{"code"}, {"city"}}, {{"", {1}}, {"ByCity", {2}}});
  CreateTable("i", {{"id"}, {"cust"}}, {{"", {1}}, {"ByCust", {2}}});
  constexpr int32_t kCustomers = 400;
  // City 1: every third customer below 200, then one in fifty.
  const auto city = [](int32_t code) { return code < 200 ? code % 3 : (code % 50 == 1 ? 1 : 2); };
  std::vector<std::vector<Value>> customers;
  for (int32_t code = 0; code < kCustomers; ++code) customers.push_back({code, city(code)});
  Insert("c", customers);
  std::vector<std::pair<int32_t, int32_t>> invoices;  // id, customer
  const auto add_invoices = [&](int32_t first_id, int32_t count) {
    std::vector<std::vector<Value>> rows;
    for (int32_t id = first_id; id < first_id + count; ++id) {
      const int32_t customer = (id * 7) % kCustomers;
      invoices.emplace_back(id, customer);
      rows.push_back({id, customer});
    }
    Insert("i", rows);
  };
  add_invoices(1, 2400);
  const auto expected = [&] {
    Rows rows;
    for (const auto& [id, customer] : invoices)
      if (city(customer) == 1) rows.push_back(std::to_string(customer) + "|" + std::to_string(id));
    return Sorted(rows);
  };
  TQueryStatement* statement = Prepare("SELECT c.code, i.id FROM c JOIN i ON i.cust = c.code WHERE c.city = 1");
  ASSERT_NE(statement, nullptr);
  for (int round = 0; round < 3; ++round) {
    if (round == 2) add_invoices(2401, 700);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    EXPECT_EQ(Sorted(ResultRows(*result)), expected()) << round;
  }
  delete statement;
}

// A plain column goes from the source record into the result row as its
// value put into the column would: a text's trailing blanks dropped (all
// blanks is NULL) except in a CHAR, a text filling its field kept whole, a
// boolean stored as any value but 0 read as true, and a value whose
// not-null byte is clear NULL whatever bytes follow it. The records are
// written byte by byte, as no put of a value leaves them.
TEST_F(SqlExecuteTest, PlainColumnsAreCopiedAsTheirValuesWouldBePut) {
  Exec({"CREATE TABLE r (k INTEGER, s VARCHAR(4), c CHAR(4), b BOOLEAN, i INTEGER)", "CREATE TABLE o (k INTEGER)",
        "INSERT INTO o VALUES (1)", "INSERT INTO o VALUES (2)", "INSERT INTO o VALUES (3)"});
  {
    TDataCursor cursor(db_);
    cursor.SetTableName("r");
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    const auto put = [&](int32_t number, bool present, const void* bytes, size_t size) {
      const TFieldDefinition& field = cursor.GetFieldDefinition(number);
      record[field.Offset] = present ? 1 : 0;
      std::memcpy(record.data() + field.Offset + 1, bytes, size);
    };
    struct Raw {
      int32_t k;
      const char* s;
      bool s_present;
      const char* c;
      bool c_present;
      uint16_t b;
      bool b_present;
      int32_t i;
      bool i_present;
    };
    const Raw rows[] = {{1, "ab  ", true, "ab  ", true, 2, true, 7, true},
                        {2, "    ", true, "    ", true, 0, true, 0x5a5a5a5a, false},
                        {3, "abcd", true, "zz", false, 0x101, false, -1, true}};
    for (const Raw& raw : rows) {
      cursor.InitRecord(record.data());
      put(1, true, &raw.k, 4);
      put(2, raw.s_present, raw.s, std::strlen(raw.s));
      put(3, raw.c_present, raw.c, std::strlen(raw.c));
      put(4, raw.b_present, &raw.b, 2);
      put(5, raw.i_present, &raw.i, 4);
      cursor.AppendRecord(record.data());
    }
  }
  const Rows expected = {"1|ab|ab  |True|7", "2|NULL|    |False|NULL", "3|abcd|NULL|NULL|-1"};
  EXPECT_EQ(Run("SELECT k, s, c, b, i FROM r ORDER BY k"), expected);
  EXPECT_EQ(Run("SELECT r.k, r.s, r.c, r.b, r.i FROM o JOIN r ON r.k = o.k ORDER BY r.k"), expected);
}

// x IN (SELECT y ...) holds exactly where the join x = y finds a row, for
// every pair of column types: dates against timestamps, integers against
// floats and decimals, texts, booleans.
TEST_F(SqlExecuteTest, AnInSubSelectMatchesWhereTheJoinOfTheSameColumnsDoes) {
  Exec({"CREATE TABLE p (k INTEGER, i INTEGER, s SMALLINT, w WORD, l LARGEINT, f FLOAT, m MONEY, b DECIMAL(10,4), "
        "d DATE, t TIME, ts TIMESTAMP, bo BOOLEAN, v VARCHAR(10))",
        "INSERT INTO p VALUES (1, 2, 2, 2, 2, 2.0, 2, 2, '2024-03-01', '10:00:00', '2024-03-01 00:00:00', TRUE, 'dos')",
        "INSERT INTO p VALUES (2, 3, 0, 5, 7, 2.5, 2.5, 3, '2024-03-02', '00:00:00', '2024-03-01 10:00:00', FALSE, "
        "'Dos')",
        "INSERT INTO p VALUES (3, 0, 3, 0, 3000000000, 3.0, 0.1, 2.5, '2024-03-03', '23:59:59', '2024-03-03 00:00:00', "
        "TRUE, 'tres')",
        "INSERT INTO p VALUES (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"});
  const std::vector<std::string> columns = {"i", "s", "w", "l", "f", "m", "b", "d", "t", "ts", "bo", "v"};
  int matched_pairs = 0;
  for (const std::string& x : columns) {
    for (const std::string& y : columns) {
      SCOPED_TRACE(x + " IN " + y);
      // NULL = NULL holds in a join; a NULL is in no sub-select's result.
      // NOT (x <> y) is compared row pair by row pair, never as a key.
      const std::string non_null = "a." + x + " IS NOT NULL AND ";
      const Rows joined = Run("SELECT DISTINCT a.k FROM p a, p b WHERE " + non_null + "NOT (a." + x + " <> b." + y +
                              ") ORDER BY a.k");
      if (!joined.empty() && joined.front().rfind("error", 0) == 0) continue;  // no rule for the pair
      const Rows key_joined =
          Run("SELECT DISTINCT a.k FROM p a, p b WHERE " + non_null + "a." + x + " = b." + y + " ORDER BY a.k");
      // A BOOLEAN looked up as the key of an integer column is its 0 or 1,
      // where the comparison takes the integer's truth: left to the join.
      const bool boolean_key = x == "bo" && (y == "i" || y == "s" || y == "w" || y == "l");
      if (!boolean_key) {
        EXPECT_EQ(key_joined, joined);
      }
      const Rows in = Run("SELECT k FROM p WHERE " + x + " IN (SELECT " + y + " FROM p) ORDER BY k");
      const Rows not_in = Run("SELECT k FROM p WHERE " + x + " IS NOT NULL AND NOT (" + x + " IN (SELECT " + y +
                              " FROM p)) ORDER BY k");
      EXPECT_EQ(in, joined);
      // Every non-null row is in one of the two answers.
      Rows both = in;
      both.insert(both.end(), not_in.begin(), not_in.end());
      EXPECT_EQ(Sorted(both), (Rows{"1", "2", "3"}));
      if (!joined.empty()) ++matched_pairs;
    }
  }
  // The pairs above compare across types, not only a column with itself.
  EXPECT_GT(matched_pairs, 40);
}

}  // namespace
