// Cursor filters: random AND/OR/NOT filters over a small generated table
// against a brute-force evaluation of the same rows, and nxtool count.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/expression_engine_services.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "tests/engine/cursor/cursor_fixture.h"

using namespace cursor_test;

namespace {

struct Row {
  int32_t id;
  std::string name;
  int32_t qty;
};

// The engine with its expression services; the process-wide engine is
// reset to take them (settings are written only while it is inactive).
// The engine is left as it was found for the tests that follow.
struct WithExpressionServices {
  WithExpressionServices() : was_initialized(DataEngine()->Initialized()) {
    if (was_initialized) DataEngine()->Reset();
    InstallExpressionServices(*DataEngine());
    DataEngine()->Initialize("");
  }
  ~WithExpressionServices() {
    DataEngine()->Reset();
    DataEngine()->SetExpressionServices(nullptr);
    if (was_initialized) DataEngine()->Initialize("");
  }
  WithExpressionServices(const WithExpressionServices&) = delete;
  WithExpressionServices& operator=(const WithExpressionServices&) = delete;
  bool was_initialized;
};

class CursorFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<TDataSession>(DataEngine());
    db_ = session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
    TTableCreateParams params =
        Table({Field(1, "Id", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 8),
               Field(3, "Qty", kFieldTypeInteger)});
    TIndexDefinition& primary = params.IndexDefinitions[0];
    primary.KeyUnique = true;
    primary.KeyFieldCount = 1;
    primary.KeyFields[0] = 1;
    params.NumberOfIndexes = 1;
    TIndexDefinition& by_name = params.IndexDefinitions[1];
    by_name.IndexName = "ByName";
    by_name.KeyFieldCount = 1;
    by_name.KeyFields[0] = 2;
    {
      TDataCursor creator(db_);
      creator.SetTableName("items");
      creator.SetExclusive(true);
      creator.CreateTable(params, false, false);
    }
    cursor_ = std::make_unique<TDataCursor>(db_);
    cursor_->SetTableName("items");
    cursor_->OpenCursor();
  }
  void TearDown() override {
    cursor_.reset();
    session_.reset();
  }

  void Append(const Row& row) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    cursor_->InitRecord(record.data());
    uint8_t value[4];
    WriteI32(value, 0, row.id);
    cursor_->PutField(1, record.data(), value);
    cursor_->PutField(2, record.data(), reinterpret_cast<const uint8_t*>(row.name.c_str()));
    WriteI32(value, 0, row.qty);
    cursor_->PutField(3, record.data(), value);
    cursor_->AppendRecord(record.data());
  }

  // Walks the set forward and backward; both must meet `expected` records.
  void ExpectWalks(int32_t expected, const std::string& context) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    int32_t forward = 0;
    cursor_->SetToBegin();
    while (cursor_->GetNextRecord(record.data()) == 0) ++forward;
    int32_t backward = 0;
    cursor_->SetToEnd();
    while (cursor_->GetPriorRecord(record.data()) == 0) ++backward;
    EXPECT_EQ(forward, expected) << context;
    EXPECT_EQ(backward, expected) << context;
  }

  WithExpressionServices services_;
  kelvo_test::TempDir dir_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* db_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
};

// A random condition: its text and its meaning for a row.
struct Condition {
  std::string text;
  std::function<bool(const Row&)> test;
};

Condition RandomCondition(std::mt19937& random, int depth) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const std::string letters = "ABC";
  if (depth <= 0 || pick(3) == 0) {
    switch (pick(5)) {
      case 0: {
        const std::string prefix(1, letters[static_cast<size_t>(pick(3))]);
        const std::string prefix2 = prefix + letters[static_cast<size_t>(pick(3))];
        const std::string p = pick(2) == 0 ? prefix : prefix2;
        return {"Name = '" + p + "*'", [p](const Row& r) { return r.name.compare(0, p.size(), p) == 0; }};
      }
      case 1: {
        std::string exact;
        for (int i = 0; i < 3; ++i) exact += letters[static_cast<size_t>(pick(3))];
        return {"Name = '" + exact + "'", [exact](const Row& r) { return r.name == exact; }};
      }
      case 2: {
        const int32_t n = pick(20);
        return {"Qty > " + std::to_string(n), [n](const Row& r) { return r.qty > n; }};
      }
      case 3: {
        const int32_t n = pick(20);
        return {"Qty = " + std::to_string(n), [n](const Row& r) { return r.qty == n; }};
      }
      default: {
        const int32_t n = pick(260);
        return {"Id = " + std::to_string(n), [n](const Row& r) { return r.id == n; }};
      }
    }
  }
  Condition left = RandomCondition(random, depth - 1);
  switch (pick(3)) {
    case 0: {
      Condition right = RandomCondition(random, depth - 1);
      return {"(" + left.text + ") AND (" + right.text + ")",
              [l = left.test, r = right.test](const Row& row) { return l(row) && r(row); }};
    }
    case 1: {
      Condition right = RandomCondition(random, depth - 1);
      return {"(" + left.text + ") OR (" + right.text + ")",
              [l = left.test, r = right.test](const Row& row) { return l(row) || r(row); }};
    }
    default:
      return {"NOT (" + left.text + ")", [l = left.test](const Row& row) { return !l(row); }};
  }
}

TEST_F(CursorFiltersTest, RandomFiltersCountAndWalkAsABruteForceScan) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<Row> rows;
  const std::string letters = "ABC";
  for (int32_t i = 1; i <= 250; ++i) {
    std::string name;
    for (int j = 0; j < 3; ++j) name += letters[random() % 3];
    rows.push_back({i, name, static_cast<int32_t>(random() % 20)});
    Append(rows.back());
  }
  // A few deleted records must not count or be met.
  cursor_->SelectIndex("Primary");
  for (int k = 0; k < 10; ++k) {
    const int32_t id = static_cast<int32_t>(random() % rows.size()) + 1;
    if (rows[static_cast<size_t>(id - 1)].id == 0) continue;
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    cursor_->InitRecord(record.data());
    uint8_t key[4];
    WriteI32(key, 0, id);
    cursor_->PutField(1, record.data(), key);
    if (!cursor_->ExactFind(record.data(), nullptr)) continue;
    ASSERT_EQ(cursor_->GetCurrentRecord(record.data()), 0);
    cursor_->DeleteRecord(record.data());
    rows[static_cast<size_t>(id - 1)].id = 0;
  }

  for (int round = 0; round < 40; ++round) {
    const Condition condition = RandomCondition(random, round % 4 == 0 ? 0 : 3);
    int32_t expected = 0;
    for (const Row& row : rows)
      if (row.id != 0 && condition.test(row)) ++expected;
    cursor_->SelectIndex(round % 2 == 0 ? "Primary" : "ByName");
    TDataCursor::TFilter* filter = cursor_->AddFilter(condition.text);
    cursor_->ActivateFilter(filter);
    EXPECT_EQ(cursor_->GetRecordCount(), expected) << condition.text;
    // A lone equality or prefix on an indexed field is the index's to answer.
    const bool lone_indexed = condition.text.find_first_of("()") == std::string::npos &&
                              condition.text.find("Qty") == std::string::npos;
    EXPECT_EQ(cursor_->GetFilterOptimizeLevel(), lone_indexed ? olFull : olNone) << condition.text;
    ExpectWalks(expected, condition.text);
    cursor_->DropFilter(filter);
    EXPECT_FALSE(cursor_->GetFiltersInEffect());
  }
  // Without filters the whole table is back.
  int32_t live = 0;
  for (const Row& row : rows) live += row.id != 0 ? 1 : 0;
  EXPECT_EQ(cursor_->GetRecordCount(), live);
}

TEST_F(CursorFiltersTest, SeveralActiveFiltersCombineAndFaultyOnesAreRefused) {
  for (int32_t i = 1; i <= 30; ++i) Append({i, i % 2 == 0 ? "AB" + std::to_string(i) : "C", i});
  TDataCursor::TFilter* even_names = cursor_->AddFilter("Name = 'AB*'");
  TDataCursor::TFilter* small = cursor_->AddFilter("Qty <= 10");
  cursor_->ActivateFilter(nullptr);
  EXPECT_EQ(cursor_->GetRecordCount(), 5);  // 2, 4, 6, 8, 10
  cursor_->DeactivateFilter(small);
  EXPECT_EQ(cursor_->GetRecordCount(), 15);
  cursor_->DropFilter(even_names);
  EXPECT_FALSE(cursor_->GetFiltersInEffect());
  EXPECT_EQ(cursor_->GetRecordCount(), 30);

  for (const char* bad : {"Qty + 1", "Nope = 1", "Qty >"}) {
    try {
      cursor_->AddFilter(bad);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const ENUXTOREngineError& error) {
      EXPECT_EQ(error.ErrorCode, NUXTOR_INVALIDFILTER) << bad;
    }
  }
}

// ---- nxtool count ------------------------------------------------------------------

std::string ToolPath() {
  std::array<char, 4096> self{};
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return "";
  return (std::filesystem::path(std::string(self.data(), static_cast<size_t>(length))).parent_path().parent_path() /
          "tools" / "nxtool" / "nxtool")
      .string();
}

std::string RunTool(const std::string& arguments, int& status) {
  FILE* pipe = popen((ToolPath() + " " + arguments + " 2>&1").c_str(), "r");
  std::string output;
  std::array<char, 256> chunk{};
  while (size_t got = fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), got);
  const int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
  return output;
}

// Active filters follow the cursor into another order and judge the records
// written after they were applied.
TEST_F(CursorFiltersTest, ActiveFiltersFollowIndexChangesAndNewRecords) {
  for (int32_t i = 1; i <= 20; ++i) Append({i, i % 2 == 0 ? "AB" + std::to_string(i) : "C", i});
  cursor_->ActivateFilter(cursor_->AddFilter("Qty > 15"));
  EXPECT_EQ(cursor_->GetRecordCount(), 5);
  cursor_->SelectIndex("ByName");
  EXPECT_EQ(cursor_->GetRecordCount(), 5);
  ExpectWalks(5, "after the index changed");
  Append({21, "Z", 30});
  Append({22, "Z", 1});
  EXPECT_EQ(cursor_->GetRecordCount(), 6);
  ExpectWalks(6, "after two appends");
}

TEST(CountCommandTest, PrintsTheCountAndTheOptimizationLevel) {
  kelvo_test::TempDir dir;
  int status = 0;
  std::string out = RunTool("create-table '" + dir.path() + "' items 'Code:S20,Qty:I' --primary Code", status);
  ASSERT_EQ(status, 0) << out;
  out = RunTool("fill '" + dir.path() + "' items 200 --seed 7", status);
  ASSERT_EQ(status, 0) << out;
  const std::string all = RunTool("count '" + dir.path() + "' items 'Qty = Qty'", status);
  ASSERT_EQ(status, 0) << all;
  EXPECT_EQ(all, "200\noptimization: none\n");
  // Qty is not indexed: every record is evaluated.
  out = RunTool("count '" + dir.path() + "' items 'Qty < 0 AND Qty > 0'", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "0\noptimization: none\n");
  // The primary index answers a prefix alone; the same records evaluated
  // one by one must agree.
  const std::string indexed = RunTool("count '" + dir.path() + "' items \"Code = 'A*'\"", status);
  ASSERT_EQ(status, 0) << indexed;
  const std::string scanned = RunTool("count '" + dir.path() + "' items \"Code >= 'A' AND Code < 'B'\"", status);
  ASSERT_EQ(status, 0) << scanned;
  EXPECT_EQ(indexed.substr(indexed.find('\n')), "\noptimization: full\n");
  EXPECT_EQ(scanned.substr(scanned.find('\n')), "\noptimization: none\n");
  EXPECT_EQ(indexed.substr(0, indexed.find('\n')), scanned.substr(0, scanned.find('\n')));
  EXPECT_NE(indexed.substr(0, indexed.find('\n')), "0");
  out = RunTool("count '" + dir.path() + "' items", status);
  EXPECT_EQ(status, 2) << out;
}

}  // namespace
