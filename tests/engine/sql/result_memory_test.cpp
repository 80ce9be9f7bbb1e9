// Result tables held in memory: a statement's result leaves no file in the
// private directory, and one past the result memory budget (moved to a
// nameless file there) gives the same rows, positions, bookmarks, ranges
// and filters as one held in memory.
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/base_file.h"
#include "tests/engine/sql/expression_engine_fixture.h"
#include "tests/engine/sql/sql_prepare_fixture.h"

namespace {

using namespace sql_test;

// The engine with its expression services (for the filter), ahead of the
// statements' fixture.
struct WithExpressionEngine {
  ExpressionEngine engine;
};

class ResultMemoryTest : public WithExpressionEngine, public SqlPrepareTest {
 protected:
  ResultMemoryTest() {
    CreateTable("T", {{"x"}, {"z"}, {"name", 60}}, {{"", {1}}});
    std::vector<std::vector<Value>> rows;
    for (int32_t x = 1; x <= kRows; ++x) rows.push_back({x, (x * 7919) % 1000, "nombre " + std::to_string(x)});
    Insert("T", rows);
  }
  ~ResultMemoryTest() override { DataEngine()->SetResultMemoryBudget(kDefaultBudget); }

  static constexpr int32_t kRows = 20000;
  static constexpr int64_t kDefaultBudget = 64LL * 1024 * 1024;

  static int32_t IntegerField(TDataCursor& cursor, const uint8_t* record, int32_t field) {
    bool blank = true;
    uint8_t value[8] = {};
    cursor.GetField(field, record, blank, value);
    int32_t number = 0;
    std::memcpy(&number, value, 4);
    return blank ? -1 : number;
  }

  // Every row of the cursor's set forward as "x z name@recno", then backward.
  static std::vector<std::string> Walk(TDataCursor& cursor) {
    std::vector<std::string> rows;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    auto row = [&] {
      bool blank = true;
      char name[64] = {};
      cursor.GetField(3, record.data(), blank, reinterpret_cast<uint8_t*>(name));
      return std::to_string(IntegerField(cursor, record.data(), 1)) + " " +
             std::to_string(IntegerField(cursor, record.data(), 2)) + " " + name + "@" +
             std::to_string(cursor.GetRecordNumber());
    };
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) rows.push_back(row());
    cursor.SetToEnd();
    while (cursor.GetPriorRecord(record.data()) == 0) rows.push_back(row());
    return rows;
  }

  // What a cursor over the result of `text` shows: the walk, a jump by
  // number, a bookmark gone back to, a range over the first key field and
  // a filter.
  std::vector<std::string> Shown(const std::string& text, bool* spilled = nullptr) {
    std::string error;
    TQueryStatement* statement = Prepare(text, &error);
    EXPECT_NE(statement, nullptr) << error;
    if (statement == nullptr) return {};
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    EXPECT_NE(result, nullptr);
    if (result == nullptr) return {};
    if (spilled != nullptr) {
      *spilled = TMemoryFile::HeldResultBytes() <= DataEngine()->ResultMemoryBudget() &&
                 static_cast<int64_t>(result->GetRecordCount()) * result->GetRecordSize() >
                     DataEngine()->ResultMemoryBudget();
    }
    EXPECT_EQ(PrivateFiles(), 0);
    std::vector<std::string> shown = Walk(*result);
    shown.push_back("count " + std::to_string(result->GetRecordCount()));

    std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
    EXPECT_TRUE(result->SetToRecordNumber(5000));
    result->GetNextRecord(record.data());
    shown.push_back("after 5000: " + std::to_string(IntegerField(*result, record.data(), 1)));
    std::vector<uint8_t> bookmark(static_cast<size_t>(result->GetBookmarkSize()));
    result->GetBookmark(bookmark.data());
    result->SetToBegin();
    EXPECT_TRUE(result->SetToBookmark(bookmark.data()));
    shown.push_back("bookmark at " + std::to_string(result->GetRecordNumber()));

    std::vector<uint8_t> low(record.size()), high(record.size());
    result->InitRecord(low.data());
    result->InitRecord(high.data());
    const int32_t from = 200, to = 260;
    result->PutField(1, low.data(), reinterpret_cast<const uint8_t*>(&from));
    result->PutField(1, high.data(), reinterpret_cast<const uint8_t*>(&to));
    result->SetRange(false, low.data(), 1, high.data(), 1);
    for (const std::string& line : Walk(*result)) shown.push_back("range " + line);
    result->ResetRange();

    TDataCursor::TFilter* filter = result->AddFilter("z < 20");
    result->ActivateFilter(filter);
    for (const std::string& line : Walk(*result)) shown.push_back("filter " + line);
    result->DropFilter(filter);
    delete statement;
    EXPECT_EQ(PrivateFiles(), 0);
    return shown;
  }
};

TEST_F(ResultMemoryTest, AResultPastTheBudgetShowsTheSameRowsAsOneInMemory) {
  for (const char* text : {"SELECT z, x, name FROM T ORDER BY z, x", "SELECT x, z, name FROM T WHERE x > 100"}) {
    bool spilled = true;
    const std::vector<std::string> in_memory = Shown(text, &spilled);
    EXPECT_FALSE(spilled) << text;
    ASSERT_GT(in_memory.size(), 2u * (kRows - 100)) << text;

    DataEngine()->SetResultMemoryBudget(1024 * 1024);
    const std::vector<std::string> past_budget = Shown(text, &spilled);
    EXPECT_TRUE(spilled) << text;
    EXPECT_EQ(past_budget, in_memory) << text;
    DataEngine()->SetResultMemoryBudget(kDefaultBudget);
  }
  EXPECT_EQ(TMemoryFile::HeldResultBytes(), 0);
}

}  // namespace
