// Cursor filters: random AND/OR/NOT filters over a small generated table
// against a brute-force evaluation of the same rows, and nxtool count.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/expression_engine_services.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "tests/engine/cursor/cursor_fixture.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// A generated record; an empty name and the flags stand for null values.
struct Row {
  int32_t id;
  std::string name;
  int32_t qty;
  int32_t price = 0;
  bool qty_null = false;
  bool price_null = false;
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

// Table items: Id (primary), Name (index ByName on Name and Qty), Qty (no
// index), Price (index ByPrice, descending).
class CursorFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<TDataSession>(DataEngine());
    db_ = session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
    TTableCreateParams params =
        Table({Field(1, "Id", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 8),
               Field(3, "Qty", kFieldTypeInteger), Field(4, "Price", kFieldTypeInteger)});
    TIndexDefinition& primary = params.IndexDefinitions[0];
    primary.KeyUnique = true;
    primary.KeyFieldCount = 1;
    primary.KeyFields[0] = 1;
    params.NumberOfIndexes = 2;
    TIndexDefinition& by_name = params.IndexDefinitions[1];
    by_name.IndexName = "ByName";
    by_name.KeyFieldCount = 2;
    by_name.KeyFields[0] = 2;
    by_name.KeyFields[1] = 3;
    TIndexDefinition& by_price = params.IndexDefinitions[2];
    by_price.IndexName = "ByPrice";
    by_price.KeyFieldCount = 1;
    by_price.KeyFields[0] = 4;
    by_price.KeyDescending = true;
    by_price.KeyDescendingFields[0] = true;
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
    cursor_->PutField(3, record.data(), row.qty_null ? nullptr : value);
    WriteI32(value, 0, row.price);
    cursor_->PutField(4, record.data(), row.price_null ? nullptr : value);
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

// A random condition: its text, its meaning for a row under the engine's
// null rules (a null text orders as the empty text; any other null equals
// only null), and how far the indexes answer it.
struct Condition {
  std::string text;
  std::function<bool(const Row&)> test;
  TOptimizeLevel level;  // as a whole filter
  // As an operand of AND or OR, where a constant on the left stays there
  // and no index answers the comparison.
  TOptimizeLevel nested = level;
};

// A comparison written with its constant on the left.
Condition ConstantLeft(Condition condition) {
  condition.nested = olNone;
  return condition;
}

std::optional<int32_t> QtyOf(const Row& r) { return r.qty_null ? std::nullopt : std::optional<int32_t>(r.qty); }
std::optional<int32_t> PriceOf(const Row& r) {
  return r.price_null ? std::nullopt : std::optional<int32_t>(r.price);
}

// One comparison of a number field (null: only <> holds).
Condition NumberComparison(std::mt19937& random, const std::string& field,
                           std::function<std::optional<int32_t>(const Row&)> of, int32_t range,
                           TOptimizeLevel level) {
  const auto pick = [&](int n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  const int32_t a = pick(range);
  const int32_t b = pick(range);
  switch (pick(9)) {
    case 0: return {field + " = " + std::to_string(a), [=](const Row& r) { return of(r) == a; }, level};
    case 1: return {field + " <> " + std::to_string(a), [=](const Row& r) { return of(r) != a; }, level};
    case 2: return {field + " < " + std::to_string(a), [=](const Row& r) { return of(r) && *of(r) < a; }, level};
    case 3: return {field + " <= " + std::to_string(a), [=](const Row& r) { return of(r) && *of(r) <= a; }, level};
    case 4: return {field + " > " + std::to_string(a), [=](const Row& r) { return of(r) && *of(r) > a; }, level};
    case 5:
      return ConstantLeft({std::to_string(a) + " <= " + field, [=](const Row& r) { return of(r) && *of(r) >= a; }, level});
    case 6:
      return {field + " BETWEEN " + std::to_string(a) + " AND " + std::to_string(b),
              [=](const Row& r) { return of(r) && *of(r) >= a && *of(r) <= b; }, level};
    case 7:
      return {field + " NOT BETWEEN " + std::to_string(a) + " AND " + std::to_string(b),
              [=](const Row& r) { return !(of(r) && *of(r) >= a && *of(r) <= b); }, level};
    default:
      return {field + " IN (" + std::to_string(a) + ", " + std::to_string(b) + ")",
              [=](const Row& r) { return of(r) == a || of(r) == b; }, level};
  }
}

Condition NameComparison(std::mt19937& random) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const std::string letters = "ABC";
  const auto word = [&](int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += letters[static_cast<size_t>(pick(3))];
    return text;
  };
  const std::string a = word(1 + pick(3));
  const std::string b = word(1 + pick(3));
  const auto starts = [](const std::string& name, const std::string& p) { return name.compare(0, p.size(), p) == 0; };
  switch (pick(11)) {
    case 0: return {"Name = '" + a + "*'", [=](const Row& r) { return starts(r.name, a); }, olFull};
    case 1: return {"Name = '" + a + "'", [=](const Row& r) { return r.name == a; }, olFull};
    case 2: return {"Name <> '" + a + "'", [=](const Row& r) { return r.name != a; }, olFull};
    case 3: return {"Name < '" + a + "'", [=](const Row& r) { return r.name < a; }, olFull};
    case 4: return {"Name >= '" + a + "'", [=](const Row& r) { return r.name >= a; }, olFull};
    case 5: return ConstantLeft({"'" + a + "' >= Name", [=](const Row& r) { return r.name <= a; }, olFull});
    case 6: return {"Name LIKE '" + a + "%'", [=](const Row& r) { return !r.name.empty() && starts(r.name, a); }, olFull};
    case 7:
      return {"Name NOT LIKE '" + a + "%'", [=](const Row& r) { return r.name.empty() || !starts(r.name, a); },
              olPartial};
    case 8:
      // A wildcard in front: nothing an index can answer.
      return {"Name LIKE '%" + a + "'",
              [=](const Row& r) { return r.name.size() >= a.size() && r.name.compare(r.name.size() - a.size(), a.size(), a) == 0; },
              olNone};
    case 9:
      return {"Name BETWEEN '" + a + "' AND '" + b + "'", [=](const Row& r) { return r.name >= a && r.name <= b; },
              olFull};
    default:
      return {"Name NOT IN ('" + a + "', '" + b + "')", [=](const Row& r) { return r.name != a && r.name != b; },
              olFull};
  }
}

Condition RandomCondition(std::mt19937& random, int depth) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  if (depth <= 0 || pick(3) == 0) {
    switch (pick(4)) {
      case 0: return NameComparison(random);
      case 1: return NumberComparison(random, "Qty", QtyOf, 20, olNone);
      case 2: return NumberComparison(random, "Price", PriceOf, 20, olFull);
      default: return NumberComparison(random, "Id", [](const Row& r) { return r.id; }, 260, olFull);
    }
  }
  Condition left = RandomCondition(random, depth - 1);
  const auto and_level = [](TOptimizeLevel l, TOptimizeLevel r) {
    return l == olFull && r == olFull ? olFull : (l == olNone && r == olNone ? olNone : olPartial);
  };
  const auto or_level = [](TOptimizeLevel l, TOptimizeLevel r) {
    return l == olFull && r == olFull ? olFull : (l != olNone && r != olNone ? olPartial : olNone);
  };
  switch (pick(3)) {
    case 0: {
      Condition right = RandomCondition(random, depth - 1);
      return {"(" + left.text + ") AND (" + right.text + ")",
              [l = left.test, r = right.test](const Row& row) { return l(row) && r(row); },
              and_level(left.nested, right.nested)};
    }
    case 1: {
      Condition right = RandomCondition(random, depth - 1);
      return {"(" + left.text + ") OR (" + right.text + ")",
              [l = left.test, r = right.test](const Row& row) { return l(row) || r(row); },
              or_level(left.nested, right.nested)};
    }
    default: {
      // At the top NOT hands its operand the top's turn of the constant.
      Condition negated{"NOT (" + left.text + ")", [l = left.test](const Row& row) { return !l(row); },
                        left.level == olNone ? olNone : olPartial};
      negated.nested = left.nested == olNone ? olNone : olPartial;
      return negated;
    }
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
    // Names of 0 (null) to 3 letters, so prefixes, orders and nulls all meet.
    const int length = static_cast<int>(random() % 4);
    for (int j = 0; j < length; ++j) name += letters[random() % 3];
    Row row{i, name, static_cast<int32_t>(random() % 20)};
    row.price = static_cast<int32_t>(random() % 20);
    row.qty_null = random() % 10 == 0;
    row.price_null = random() % 10 == 0;
    rows.push_back(row);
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

  const std::vector<std::string> orders = {"Primary", "ByName", "ByPrice", ""};
  for (int round = 0; round < 60; ++round) {
    const Condition condition = RandomCondition(random, round % 4 == 0 ? 0 : 3);
    int32_t expected = 0;
    for (const Row& row : rows)
      if (row.id != 0 && condition.test(row)) ++expected;
    // Every index order and physical order (255) show the same set.
    const std::string& order = orders[static_cast<size_t>(round) % orders.size()];
    if (order.empty()) {
      cursor_->InternalSetIndexPos(kPhysicalOrderPos);
    } else {
      cursor_->SelectIndex(order);
    }
    TDataCursor::TFilter* filter = cursor_->AddFilter(condition.text);
    cursor_->ActivateFilter(filter);
    const std::string context = condition.text + " in order '" + order + "'";
    EXPECT_EQ(cursor_->GetRecordCount(), expected) << context;
    EXPECT_EQ(cursor_->GetFilterOptimizeLevel(), condition.level) << context;
    ExpectWalks(expected, context);
    cursor_->DropFilter(filter);
    EXPECT_FALSE(cursor_->GetFiltersInEffect());
    // Planned by costs (sides reordered, dearer ones judged per record),
    // the set is the same.
    TDataCursor::TFilter* costed = cursor_->AddFilter(condition.text, false, false, true);
    cursor_->ActivateFilter(costed);
    EXPECT_EQ(cursor_->GetRecordCount(), expected) << context << " with costs";
    cursor_->DropFilter(costed);
  }
  // Without filters the whole table is back.
  cursor_->SelectIndex("Primary");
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
  // Every generated code is longer than one character: the same records,
  // each one evaluated (the "_" keeps the LIKE from the index).
  const std::string scanned = RunTool("count '" + dir.path() + "' items \"Code LIKE 'A_%'\"", status);
  ASSERT_EQ(status, 0) << scanned;
  EXPECT_EQ(indexed.substr(indexed.find('\n')), "\noptimization: full\n");
  EXPECT_EQ(scanned.substr(scanned.find('\n')), "\noptimization: none\n");
  EXPECT_EQ(indexed.substr(0, indexed.find('\n')), scanned.substr(0, scanned.find('\n')));
  EXPECT_NE(indexed.substr(0, indexed.find('\n')), "0");
  out = RunTool("count '" + dir.path() + "' items", status);
  EXPECT_EQ(status, 2) << out;
}

}  // namespace
