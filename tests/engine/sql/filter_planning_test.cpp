// How far indexes answer a filter, and in which order an AND chain is
// evaluated: UPPER and LOWER of a field against a case-insensitive index, a
// constant on the left moved right only at the filter's top, case for keys
// that have none, and the cheapest condition of a chain taken first. Levels
// are read from the cursor and, for the same filters, from nxtool count.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/key_range.h"
#include "engine/storage/data_session.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/expression_services.h"
#include "engine/storage/field_types.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/engine/sql/expression_engine_fixture.h"
#include "tests/support/built_tool.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

using sql_test::ExpressionEngine;
using TFilterNode = TExpressionServices::TFilterNode;

// Table "plan": Code (primary), Name (ByName, case-insensitive), Amount
// (ByAmount), Qty (no index).
TTableCreateParams PlanTable() {
  TTableCreateParams params =
      Table({Field(1, "Code", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 10),
             Field(3, "Amount", kFieldTypeInteger), Field(4, "Qty", kFieldTypeInteger)});
  params.IndexDefinitions[0].KeyUnique = true;
  params.IndexDefinitions[0].KeyFieldCount = 1;
  params.IndexDefinitions[0].KeyFields[0] = 1;
  params.NumberOfIndexes = 2;
  params.IndexDefinitions[1].IndexName = "ByName";
  params.IndexDefinitions[1].KeyFieldCount = 1;
  params.IndexDefinitions[1].KeyFields[0] = 2;
  params.IndexDefinitions[1].KeyCaseInsensitive = true;
  params.IndexDefinitions[2].IndexName = "ByAmount";
  params.IndexDefinitions[2].KeyFieldCount = 1;
  params.IndexDefinitions[2].KeyFields[0] = 3;
  return params;
}

class FilterPlanningTest : public ::testing::Test {
 protected:
  FilterPlanningTest() {
    session_ = std::make_unique<TDataSession>(DataEngine());
    db_ = session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
  }
  ~FilterPlanningTest() override {
    cursors_.clear();
    session_.reset();
  }

  // Creates table `name` and leaves a cursor open on it.
  TDataCursor& CreateOpen(const std::string& name, TTableCreateParams params) {
    cursors_.push_back(std::make_unique<TDataCursor>(db_));
    TDataCursor& cursor = *cursors_.back();
    cursor.SetTableName(name);
    cursor.SetExclusive(true);
    cursor.CreateTable(params, false, true);
    return cursor;
  }

  void Append(TDataCursor& cursor, int32_t code, const std::string& name, int32_t amount, int32_t qty) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    uint8_t value[4];
    WriteI32(value, 0, code);
    cursor.PutField(1, record.data(), value);
    cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    WriteI32(value, 0, amount);
    cursor.PutField(3, record.data(), value);
    WriteI32(value, 0, qty);
    cursor.PutField(4, record.data(), value);
    cursor.AppendRecord(record.data());
  }

  ExpressionEngine engine_;  // first in, last out: the session lives inside it
  kelvo_test::TempDir dir_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* db_ = nullptr;
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

const char* LevelName(TOptimizeLevel level) {
  return level == olFull ? "full" : level == olPartial ? "partial" : "none";
}

TEST_F(FilterPlanningTest, LevelsOfCaseFunctionsAndConstantsOnTheLeft) {
  TDataCursor& cursor = CreateOpen("plan", PlanTable());
  // Codes 1-12; names Mesa, mesa, Silla, _x in turn; Amount = code; Qty = code % 3.
  const char* names[] = {"Mesa", "mesa", "Silla", "_x"};
  for (int32_t code = 1; code <= 12; ++code) Append(cursor, code, names[(code - 1) % 4], code, code % 3);
  struct Case {
    const char* filter;
    int32_t count;
    TOptimizeLevel level;
  };
  const Case cases[] = {
      // The case functions on both sides make the comparison case-insensitive.
      {"UPPER(Name) = UPPER('mesa')", 6, olFull},
      {"LOWER(Name) = LOWER('MESA')", 6, olFull},
      {"UPPER(Name) <> UPPER('mesa')", 6, olFull},
      {"UPPER(Name) >= UPPER('s')", 6, olFull},  // Silla and _x sort after S once upper-cased
      {"UPPER(Name) IN (UPPER('silla'), UPPER('x'))", 3, olFull},
      // Case-insensitive keys are upper-cased: '_' sorts above them but
      // below the small letters, so LOWER's order is judged per record.
      {"LOWER(Name) < LOWER('b')", 3, olNone},
      // A function on one side only compares with case.
      {"UPPER(Name) = 'mesa'", 0, olNone},
      // A constant on the left is moved right at the top, below NOT too,
      // and left as written inside AND.
      {"5 < Amount", 7, olFull},
      {"NOT (5 < Amount)", 5, olPartial},
      {"(5 < Amount) AND (Qty > 1)", 2, olNone},
      {"(Amount > 5) AND (Qty > 1)", 2, olPartial},
  };
  for (const Case& c : cases) {
    TDataCursor::TFilter* filter = cursor.AddFilter(c.filter);
    cursor.ActivateFilter(filter);
    EXPECT_EQ(cursor.GetRecordCount(), c.count) << c.filter;
    EXPECT_STREQ(LevelName(cursor.GetFilterOptimizeLevel(filter)), LevelName(c.level)) << c.filter;
    cursor.DropFilter(filter);
  }
  cursor.CloseCursor();
  for (const Case& c : cases) {
    int exit_code = -1;
    const std::string output = kelvo_test::RunNxtool(
        "count " + kelvo_test::ShellQuote(dir_.path()) + " plan " + kelvo_test::ShellQuote(c.filter), exit_code);
    EXPECT_EQ(exit_code, 0) << output;
    EXPECT_EQ(output, std::to_string(c.count) + "\noptimization: " + LevelName(c.level) + "\n") << c.filter;
  }
}

// Keys of numbers, dates and the like have no case: a comparison made
// case-insensitive may use any index led by its field.
TEST_F(FilterPlanningTest, ACaseInsensitiveComparisonOfANumberUsesAnyIndex) {
  TDataCursor& cursor = CreateOpen("plan", PlanTable());
  TFilterNode node;
  node.Kind = TFilterNode::fkCompare;
  node.Operator = TFilterNode::coEQ;
  node.FieldNumber = 3;
  node.DataType = kFieldTypeInteger;
  node.Values.push_back({5, 0, 0, 0});
  for (const bool case_insensitive : {false, true}) {
    node.CaseInsensitive = case_insensitive;
    EXPECT_EQ(FindIndexForFilterNode(cursor, node), 2) << case_insensitive;
  }
  // A text field still needs keys of the comparison's own case.
  node.FieldNumber = 2;
  node.DataType = kFieldTypeString;
  node.Values = {{'M', 'e'}};
  node.CaseInsensitive = false;
  EXPECT_EQ(FindIndexForFilterNode(cursor, node), -1);
  node.CaseInsensitive = true;
  EXPECT_EQ(FindIndexForFilterNode(cursor, node), 1);
}

// Table "wide": a long indexed name makes walking its keys dearer than
// reading the few records another condition leaves.
TTableCreateParams WideTable() {
  TTableCreateParams params =
      Table({Field(1, "Code", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 120)});
  params.IndexDefinitions[0].KeyUnique = true;
  params.IndexDefinitions[0].KeyFieldCount = 1;
  params.IndexDefinitions[0].KeyFields[0] = 1;
  params.NumberOfIndexes = 1;
  params.IndexDefinitions[1].IndexName = "ByName";
  params.IndexDefinitions[1].KeyFieldCount = 1;
  params.IndexDefinitions[1].KeyFields[0] = 2;
  return params;
}

// The chain's conditions are weighed one by one: the cheapest goes first,
// and a condition no index answers may be the cheapest.
TEST_F(FilterPlanningTest, AnAndChainTakesItsCheapestConditionFirst) {
  TDataCursor& cursor = CreateOpen("wide", WideTable());
  for (int32_t code = 1; code <= 100; ++code) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    uint8_t value[4];
    WriteI32(value, 0, code);
    cursor.PutField(1, record.data(), value);
    const std::string name = "N" + std::to_string(code);
    cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    cursor.AppendRecord(record.data());
  }
  const int64_t name_key = cursor.GetIndexDefinition(1).KeySize;
  const int64_t code_key = cursor.GetIndexDefinition(0).KeySize;
  const int64_t record_size = cursor.GetPhysicalRecordSize();
  // What the case below rests on: one name key costs more than its record,
  // and 100 code keys more than a name key and its record.
  ASSERT_GT(name_key * 14 / 10, record_size);
  ASSERT_GT(100 * code_key * 14 / 10, name_key * 14 / 10 + record_size);
  struct Case {
    const char* filter;
    bool rewritten;
    TOptimizeLevel level;
  };
  const Case cases[] = {
      // Code >= 1 is demoted to one record's reading, cheaper than the one
      // name key of the chain's cheapest indexed condition: it stays first.
      {"(Code >= 1) AND ((Name = 'N3') AND (Name >= 'A'))", false, olPartial},
      // The cheapest, deep in the chain, changes places with the first.
      {"(Name >= 'A') AND ((Name >= 'B') AND (Code = 7))", true, olPartial},
  };
  for (const Case& c : cases) {
    TDataCursor::TFilter* filter = cursor.AddFilter(c.filter, false, false, true);
    EXPECT_EQ(cursor.GetFilterRewritten(filter), c.rewritten) << c.filter;
    EXPECT_STREQ(LevelName(cursor.GetFilterOptimizeLevel(filter)), LevelName(c.level)) << c.filter;
    cursor.ActivateFilter(filter);
    EXPECT_EQ(cursor.GetRecordCount(), 1) << c.filter;
    cursor.DropFilter(filter);
  }
  // Without costs only the levels weigh: the indexed condition goes first.
  TDataCursor::TFilter* plain = cursor.AddFilter("(Code > 0) AND (Name >= 'N5')");
  EXPECT_FALSE(cursor.GetFilterRewritten(plain));
  cursor.ActivateFilter(plain);
  EXPECT_EQ(cursor.GetRecordCount(), 55);  // N5, N50-N59, N6.., N9.. (N6-N99)
}

}  // namespace
