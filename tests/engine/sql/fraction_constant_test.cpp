// A constant the field's type cannot hold exactly (a fraction compared with
// an Integer, a number past its range) keeps the comparison's meaning,
// whether an index serves the field or not: through SQL, with a parameter,
// in a join, and in a cursor's own filter.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/sql/sql_execute_fixture.h"

namespace {

using namespace nuxtor;
using namespace sql_test;

// t: Id (primary), Qty (index ByQty) and Q2 (no index), the same values.
class FractionConstantTest : public SqlExecuteTest {
 protected:
  FractionConstantTest() {
    CreateTable("t", {{"Id"}, {"Qty"}, {"Q2"}}, {{"", {1}}, {"ByQty", {2}}});
    std::vector<std::vector<Value>> rows;
    for (const int32_t n : {-10, -9, -8, 8, 9, 10, 11, 12}) rows.push_back({n, n, n});
    Insert("t", rows);
  }

  Rows Ids(const std::string& condition) { return Sorted(Run("SELECT Id FROM t WHERE " + condition)); }

  static Rows Sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The condition on Q2 in place of every Qty.
  static std::string OnCopy(std::string condition) {
    for (size_t at = condition.find("Qty"); at != std::string::npos; at = condition.find("Qty", at))
      condition.replace(at, 3, "Q2");
    return condition;
  }
};

struct FractionCase {
  const char* condition;
  Rows ids;
};

const FractionCase kFractionCases[] = {
    {"Qty >= 9.5", {"10", "11", "12"}},
    {"Qty > 9.5", {"10", "11", "12"}},
    {"Qty <= 9.5", {"-10", "-8", "-9", "8", "9"}},
    {"Qty < 10.5", {"-10", "-8", "-9", "10", "8", "9"}},
    {"Qty = 9.5", {}},
    {"Qty <> 9.5", {"-10", "-8", "-9", "10", "11", "12", "8", "9"}},
    {"Qty BETWEEN 9.5 AND 11", {"10", "11"}},
    {"Qty BETWEEN 8 AND 10.5", {"10", "8", "9"}},
    {"9.5 <= Qty", {"10", "11", "12"}},
    {"10.5 > Qty AND Qty > 8.5", {"10", "9"}},
    {"Qty >= -9.5", {"-8", "-9", "10", "11", "12", "8", "9"}},
    {"Qty < -8.5", {"-10", "-9"}},
    {"Qty > -9.5 AND Qty < -8.5", {"-9"}},
    {"Qty IN (9.5, 10)", {"10"}},
    // Exact values still fold and still read through the index.
    {"Qty = 10.0", {"10"}},
    {"Qty >= 11", {"11", "12"}},
    // Past the Integer range: clamped, the comparison would meet the edge.
    {"Qty < 3000000000", {"-10", "-8", "-9", "10", "11", "12", "8", "9"}},
    {"Qty = 3000000000", {}},
};

TEST_F(FractionConstantTest, SqlConditionsOnIndexedAndPlainFieldsAgree) {
  for (const FractionCase& c : kFractionCases) {
    EXPECT_EQ(Ids(c.condition), c.ids) << c.condition;
    EXPECT_EQ(Ids(OnCopy(c.condition)), c.ids) << OnCopy(c.condition);
  }
}

TEST_F(FractionConstantTest, ParametersAreConvertedAtEachExecution) {
  for (const std::string field : {"Qty", "Q2"}) {
    TQueryStatement* statement = Prepare("SELECT Id FROM t WHERE " + field + " >= ?");
    ASSERT_NE(statement, nullptr);
    const ParamDefinitions params({{kFieldTypeFloat, 0, 8, 0}});
    // An exact value, a fraction, then an exact value again: each execution
    // converts its own.
    for (const auto& [low, expected] : {std::pair{10.0, Rows{"10", "11", "12"}},
                                        std::pair{9.5, Rows{"10", "11", "12"}},
                                        std::pair{-9.5, Rows{"-8", "-9", "10", "11", "12", "8", "9"}},
                                        std::pair{12.0, Rows{"12"}}}) {
      std::vector<uint8_t> buffer(9, 0);
      buffer[0] = 1;
      std::memcpy(&buffer[1], &low, 8);
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 1, params.pointers.data(), buffer.data(), false, plan);
      EXPECT_EQ(Sorted(ResultRows(*result)), expected) << field << " >= " << low;
    }
    delete statement;
  }
}

TEST_F(FractionConstantTest, JoinValuesTheTargetCannotHoldMatchNothing) {
  Exec({"CREATE TABLE f (Id INTEGER, V FLOAT)", "INSERT INTO f VALUES (1, 9.5)", "INSERT INTO f VALUES (2, 10)",
        "INSERT INTO f VALUES (3, -8.5)"});
  for (const std::string field : {"Qty", "Q2"}) {
    EXPECT_EQ(Sorted(Run("SELECT f.Id, t.Id FROM f, t WHERE f.V = t." + field + " NOJOINOPTIMIZE")),
              (Rows{"2|10"}))
        << field;
    EXPECT_EQ(Sorted(Run("SELECT f.Id, t.Id FROM f, t WHERE f.V = -8.5 AND t." + field + " <= f.V NOJOINOPTIMIZE")),
              (Rows{"3|-10", "3|-9"}))
        << field;
  }
}

TEST_F(FractionConstantTest, CursorFiltersCountWhatTheConditionAdmits) {
  TDataCursor cursor(db_);
  cursor.SetTableName("t");
  cursor.OpenCursor();
  for (const std::string index : {"", "ByQty"}) {
    cursor.SetIndexName(index);
    for (const FractionCase& c : kFractionCases) {
      for (const std::string& condition : {std::string(c.condition), OnCopy(c.condition)}) {
        TDataCursor::TFilter* filter = cursor.AddFilter(condition);
        cursor.ActivateFilter(filter);
        EXPECT_EQ(cursor.GetRecordCount(), static_cast<int32_t>(c.ids.size())) << condition << " on " << index;
        cursor.DropFilter(filter);
      }
    }
  }
}

}  // namespace
