// Index use on a large table: an equality, ranges and a join on indexed
// fields are planned OPTIMIZED and read through the index; the same
// conditions on unindexed copies of the fields are UN-OPTIMIZED; both ways
// deliver the same rows.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine/sql/sql_prepare_fixture.h"

namespace {

using namespace nuxtor;
using namespace sql_test;

// Large enough that a scan and an index read differ by orders of magnitude;
// the timings at 100,000 rows and more are the benchmark's (bench/sql_bench.cpp).
constexpr int32_t kItems = 10000;
constexpr int32_t kOrders = 300;

std::string CodeOf(int32_t n) {
  char code[16];
  std::snprintf(code, sizeof code, "C%06d", n);
  return code;
}

// items: Id (primary), Code (indexed), Qty (indexed), Name (indexed), and
// CodeCopy, QtyCopy, NameCopy without index. orders: Id (primary), Item (a
// code, indexed), ItemCopy (the same, no index).
class IndexUseTest : public SqlPrepareTest {
 protected:
  IndexUseTest() {
    CreateTable("items",
                {{"Id"}, {"Code", 8}, {"Qty"}, {"Name", 12}, {"CodeCopy", 8}, {"QtyCopy"}, {"NameCopy", 12}},
                {{"", {1}}, {"ByCode", {2}}, {"ByQty", {3}}, {"ByName", {4}}});
    std::vector<std::vector<Value>> rows;
    rows.reserve(kItems);
    for (int32_t n = 1; n <= kItems; ++n) {
      const std::string code = CodeOf(n);
      const std::string name = (n % 97 == 0 ? "AB" : "XY") + std::to_string(n);
      rows.push_back({n, code, n % 1000, name, code, n % 1000, name});
    }
    Insert("items", rows);
    CreateTable("orders", {{"Id"}, {"Item", 8}, {"ItemCopy", 8}}, {{"", {1}}, {"ByItem", {2}}});
    std::vector<std::vector<Value>> orders;
    for (int32_t n = 1; n <= kOrders; ++n) orders.push_back({n, CodeOf(n * 31 % kItems + 1), CodeOf(n * 31 % kItems + 1)});
    Insert("orders", orders);
  }

  // The level of the first filter placed on `alias`, from the dump.
  std::string FilterLevel(const std::string& statement, const std::string& alias) {
    return Line(Dump(statement), "filter " + alias + ":");
  }
};

TEST_F(IndexUseTest, IndexedConditionsAndJoinsAreOptimizedAndDeliverTheSameRows) {
  struct Case {
    std::string indexed;
    std::string copy;
  };
  const Case cases[] = {
      {"Code = 'C000042'", "CodeCopy = 'C000042'"},
      {"Qty BETWEEN 10 AND 20", "QtyCopy BETWEEN 10 AND 20"},
      {"Qty >= 10 AND Qty < 20", "QtyCopy >= 10 AND QtyCopy < 20"},
      {"Name LIKE 'AB%'", "NameCopy LIKE 'AB%'"},
  };
  for (const Case& c : cases) {
    const std::string indexed = "SELECT Id FROM items WHERE " + c.indexed;
    const std::string copy = "SELECT Id FROM items WHERE " + c.copy;
    const std::string dump = Dump(indexed);
    EXPECT_EQ(Line(dump, "filter items:"), "filter items: OPTIMIZED") << c.indexed;
    EXPECT_NE(dump.find("is OPTIMIZED, covers"), std::string::npos) << c.indexed;
    const std::string copy_dump = Dump(copy);
    EXPECT_EQ(Line(copy_dump, "row by row:"), "row by row: " + c.copy) << c.copy;
    // Read through an index the rows come in its order: compare as sets.
    std::vector<std::string> rows = PlannedRows(indexed);
    std::vector<std::string> copy_rows = PlannedRows(copy);
    std::sort(rows.begin(), rows.end());
    std::sort(copy_rows.begin(), copy_rows.end());
    EXPECT_FALSE(rows.empty()) << c.indexed;
    EXPECT_EQ(rows, copy_rows) << c.indexed;
  }

  // A join on an indexed field reads the target through its index.
  const std::string indexed = "SELECT orders.Id FROM orders, items WHERE orders.Item = items.Code NOJOINOPTIMIZE";
  // Without an index every order scans the items: three orders are enough.
  const std::string copy =
      "SELECT orders.Id FROM orders, items WHERE orders.ItemCopy = items.CodeCopy AND orders.Id <= 3 NOJOINOPTIMIZE";
  const std::string dump = Dump(indexed);
  EXPECT_EQ(Line(dump, "  orders -> items"), "  orders -> items INNER OPTIMIZED: orders.Item = items.Code");
  EXPECT_EQ(Line(Dump(copy), "  orders -> items"),
            "  orders -> items INNER UN-OPTIMIZED: orders.ItemCopy = items.CodeCopy");
  const std::vector<std::string> rows = PlannedRows(indexed);
  EXPECT_EQ(rows.size(), static_cast<size_t>(kOrders));
  EXPECT_EQ(PlannedRows(copy), std::vector<std::string>(rows.begin(), rows.begin() + 3));
  // Reading from items, the optimiser makes the smaller orders the driver.
  EXPECT_EQ(Line(Dump("SELECT orders.Id FROM items, orders WHERE items.Code = orders.Item"), "  1 "),
            "  1 orders (orders) rows " + std::to_string(kOrders));
}

// Where the range admits exactly what the condition does, its records are
// not tested again; everywhere else the test must still catch what the
// range lets through. Rows near every edge: blank values, texts differing
// only in case or by a longer tail, bounds just in and out, and constants
// of another type or longer than the field.
TEST_F(IndexUseTest, ExactAndInexactRangesDeliverWhatTheConditionAdmits) {
  CreateTable("edges", {{"Id"}, {"Code", 6}, {"Qty"}, {"CodeCopy", 6}, {"QtyCopy"}},
              {{"", {1}}, {"ByCode", {2}}, {"ByQty", {3}}});
  const std::vector<std::pair<Value, Value>> values = {
      {std::string("AB"), 5},     {std::string("ab"), 10},    {std::string("ABC"), 11},
      {std::string("ABCDE"), 9},  {std::string("AB "), -3},   {std::nullopt, std::nullopt},
      {std::string("B"), 20},     {std::nullopt, 0},          {std::string("AB"), std::nullopt},
      {std::string("ABCDE"), 10}, {std::string("A"), 2147483647}};
  std::vector<std::vector<Value>> rows;
  int32_t id = 0;
  for (const auto& [code, qty] : values) rows.push_back({++id, code, qty, code, qty});
  Insert("edges", rows);
  const std::string conditions[] = {
      "Code = 'AB'",          "Code = 'ab'",          "Code = 'ABCDE'",        "Code = 'ABCDEF'",
      "Code = 'ABCDEFG'",     "Code = ''",            "Code = 'AB '",          "Qty = 10",
      "Qty BETWEEN 5 AND 10", "Qty BETWEEN 10 AND 5", "Qty >= 5 AND Qty <= 10", "Qty > 5 AND Qty < 11",
      "Qty <= 5",             "Qty >= 10",            "Qty >= 5 AND Qty >= 10 AND Qty <= 20",
      "Qty = 10.0",           "Qty BETWEEN 9 AND 11.0", "Qty = 2147483647",   "Qty = 0",
      "Qty = 10 AND Code = 'ab'"};
  for (const std::string& condition : conditions) {
    std::string copy = condition;
    for (const std::string field : {"Code", "Qty"})
      for (size_t at = copy.find(field + " "); at != std::string::npos; at = copy.find(field + " ", at + 1))
        copy.insert(at + field.size(), "Copy");
    std::vector<std::string> indexed = PlannedRows("SELECT Id FROM edges WHERE " + condition);
    std::vector<std::string> scanned = PlannedRows("SELECT Id FROM edges WHERE " + copy);
    std::sort(indexed.begin(), indexed.end());
    std::sort(scanned.begin(), scanned.end());
    EXPECT_EQ(indexed, scanned) << condition << " against " << copy;
  }

  // A join target read through an exact range per source row.
  const std::string join = "SELECT e.Id, f.Id FROM edges e, edges f WHERE e.Code = f.Code NOJOINOPTIMIZE";
  const std::string join_copy =
      "SELECT e.Id, f.Id FROM edges e, edges f WHERE e.CodeCopy = f.CodeCopy NOJOINOPTIMIZE";
  EXPECT_EQ(Line(Dump(join), "  e -> f"), "  e -> f INNER OPTIMIZED: e.Code = f.Code");
  std::vector<std::string> joined = PlannedRows(join);
  std::vector<std::string> joined_copy = PlannedRows(join_copy);
  std::sort(joined.begin(), joined.end());
  std::sort(joined_copy.begin(), joined_copy.end());
  EXPECT_FALSE(joined.empty());
  EXPECT_EQ(joined, joined_copy);
}

}  // namespace

// A prepared statement read again drops the ranges its last reading left
// and places them again: the rows are the same each time, and an order
// written between two readings is among the next one's rows.
TEST_F(IndexUseTest, AStatementReadAgainPlacesItsRangesAgain) {
  std::string error;
  TQueryStatement* statement = Prepare(
      "SELECT orders.Id FROM orders, items WHERE orders.Item = items.Code AND items.Qty BETWEEN 10 AND 60 "
      "NOJOINOPTIMIZE",
      &error);
  ASSERT_NE(statement, nullptr) << error;
  TDataQuery& query = *statement->GetDataQuery();
  const auto read = [&] {
    std::vector<std::string> rows;
    ReadPlannedRows(query, [&] { rows.push_back(CurrentRow(query)); });
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  const std::vector<std::string> first = read();
  ASSERT_FALSE(first.empty());
  EXPECT_LT(first.size(), static_cast<size_t>(kOrders));
  EXPECT_EQ(read(), first);
  // Item 15 has Qty 15, inside the range.
  Insert("orders", {{kOrders + 1, CodeOf(15), CodeOf(15)}});
  EXPECT_EQ(read().size(), first.size() + 1);
  delete statement;
  EXPECT_EQ(PlannedRows("SELECT Id FROM orders").size(), static_cast<size_t>(kOrders + 1));
}
