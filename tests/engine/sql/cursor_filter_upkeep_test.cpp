// Cursor filters beyond a single evaluation: the set kept through the
// cursor's own writes and through another process's, physical order,
// callback filters, limits and handles, optimisation levels, and the
// calculated fields the cursor evaluates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/cursor_record_source.h"
#include "engine/sql/exp_token.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/sql/expression_record.h"
#include "engine/sql/expression_tokens.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/scenario.h"
#include "tests/engine/sql/expression_engine_fixture.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

using sql_test::ExpressionEngine;

// Table stock: Code (primary), Name (index ByName), Qty (no index).
TTableCreateParams StockTable() {
  TTableCreateParams params = Table({Field(1, "Code", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 10),
                                     Field(3, "Qty", kFieldTypeInteger)});
  params.IndexDefinitions[0].KeyUnique = true;
  params.IndexDefinitions[0].KeyFieldCount = 1;
  params.IndexDefinitions[0].KeyFields[0] = 1;
  params.NumberOfIndexes = 1;
  params.IndexDefinitions[1].IndexName = "ByName";
  params.IndexDefinitions[1].KeyFieldCount = 1;
  params.IndexDefinitions[1].KeyFields[0] = 2;
  return params;
}

struct StockCursor {
  explicit StockCursor(const std::string& directory) {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    session = std::make_unique<TDataSession>(DataEngine());
    TDataDirectory* db = session->OpenDataDirectory("Empresa", directory, false, false, false);
    cursor = std::make_unique<TDataCursor>(db);
    cursor->SetTableName("stock");
    cursor->OpenCursor();
  }
  ~StockCursor() {
    cursor.reset();
    session.reset();
  }
  std::unique_ptr<TDataSession> session;
  std::unique_ptr<TDataCursor> cursor;
};

std::vector<uint8_t> StockRecord(TDataCursor& cursor, int32_t code, const std::string& name, int32_t qty) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InitRecord(record.data());
  uint8_t value[4];
  WriteI32(value, 0, code);
  cursor.PutField(1, record.data(), value);
  cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
  WriteI32(value, 0, qty);
  cursor.PutField(3, record.data(), value);
  return record;
}

// Positions on the record with `code` (primary index); false when none.
bool GoToCode(TDataCursor& cursor, int32_t code) {
  std::vector<uint8_t> record = StockRecord(cursor, code, "", 0);
  std::vector<uint8_t> key(static_cast<size_t>(cursor.GetKeySize()));
  cursor.GetKeyValues(record.data(), key.data());
  if (!cursor.FindIndexKey(key.data(), false, false)) return false;
  cursor.RefreshCurrentRecord(0);
  return true;
}

// The codes of the set, walked forward.
std::vector<int32_t> Codes(TDataCursor& cursor) {
  std::vector<int32_t> codes;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    bool blank = true;
    uint8_t value[4] = {};
    cursor.GetField(1, record.data(), blank, value);
    codes.push_back(ReadI32(value, 0));
  }
  return codes;
}

class CursorFilterUpkeepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      TDataSession session(DataEngine());
      TDataCursor table(session.OpenDataDirectory("Empresa", dir_.path(), false, false, false));
      table.SetTableName("stock");
      table.SetExclusive(true);
      TTableCreateParams params = StockTable();
      table.CreateTable(params, false, false);
    }
    stock_ = std::make_unique<StockCursor>(dir_.path());
  }
  void TearDown() override { stock_.reset(); }

  TDataCursor& cursor() { return *stock_->cursor; }
  void Append(int32_t code, const std::string& name, int32_t qty) {
    std::vector<uint8_t> record = StockRecord(cursor(), code, name, qty);
    cursor().AppendRecord(record.data());
  }
  // Steps through the set to the record with `code` and makes it current.
  void GoToShown(int32_t code) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor().GetRecordSize()));
    cursor().SetToBegin();
    while (cursor().GetNextRecord(record.data()) == 0) {
      bool blank = true;
      uint8_t value[4] = {};
      cursor().GetField(1, record.data(), blank, value);
      if (ReadI32(value, 0) == code) return;
    }
    FAIL() << "code " << code << " is not shown";
  }
  void ModifyShown(int32_t code, const std::string& name, int32_t qty) {
    GoToShown(code);
    std::vector<uint8_t> record(static_cast<size_t>(cursor().GetRecordSize()));
    // The edit starts from the record as read.
    ASSERT_EQ(cursor().GetCurrentRecord(record.data()), 0);
    ASSERT_EQ(cursor().GetCurrentRecord(record.data(), true), 0);
    cursor().PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    uint8_t value[4];
    WriteI32(value, 0, qty);
    cursor().PutField(3, record.data(), value);
    cursor().ModifyRecord(record.data());
  }
  void DeleteShown(int32_t code) {
    GoToShown(code);
    std::vector<uint8_t> record(static_cast<size_t>(cursor().GetRecordSize()));
    ASSERT_EQ(cursor().GetCurrentRecord(record.data()), 0);
    cursor().DeleteRecord(record.data());
  }

  ExpressionEngine engine_;
  kelvo_test::TempDir dir_;
  std::unique_ptr<StockCursor> stock_;
};

// The cursor's own writes move records into and out of the set, under an
// index and in physical order alike, and the set stays what a fresh
// evaluation of the table gives.
TEST_F(CursorFilterUpkeepTest, OwnWritesKeepTheSetRecordByRecord) {
  for (int32_t code = 1; code <= 10; ++code) Append(code, code % 2 == 0 ? "Mesa" : "Silla", code);
  for (const uint8_t order : {uint8_t{1}, uint8_t{kPhysicalOrderPos}}) {
    SCOPED_TRACE("order " + std::to_string(order));
    cursor().InternalSetIndexPos(order);
    TDataCursor::TFilter* filter = cursor().AddFilter("Name = 'M*' AND Qty < 9");
    cursor().ActivateFilter(filter);
    std::vector<int32_t> expected = Codes(cursor());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected, (std::vector<int32_t>{2, 4, 6, 8}));
    const int32_t code = order == 1 ? 11 : 12;
    Append(code, "Mesita", 1);       // joins
    Append(code + 100, "Mesa", 50);  // does not
    ModifyShown(4, "Silla", 4);      // leaves
    ModifyShown(8, "Mueble", 3);     // stays, changed
    DeleteShown(6);                  // goes
    EXPECT_EQ(cursor().GetRecordCount(), 3);
    std::vector<int32_t> shown = Codes(cursor());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<int32_t>{2, 8, code}));
    // A rebuild from the table agrees with the upkeep.
    cursor().DeactivateFilter(filter);
    cursor().ActivateFilter(filter);
    EXPECT_EQ(cursor().GetRecordCount(), 3);
    cursor().DropFilter(filter);
    // Back as it was for the second order.
    ModifyShown(4, "Mesa", 4);
    ModifyShown(8, "Mesa", 8);
    DeleteShown(code);
    DeleteShown(code + 100);
    Append(6, "Mesa", 6);
  }
}

// A range and filters together show only what both admit, in the count
// as in the walk, also for a record written inside or outside the range.
TEST_F(CursorFilterUpkeepTest, RangeAndFiltersIntersect) {
  for (int32_t code = 1; code <= 10; ++code) Append(code, code % 2 == 0 ? "Mesa" : "Silla", code);
  cursor().SelectIndex("Primary");
  cursor().ActivateFilter(cursor().AddFilter("Name = 'Mesa'"));
  const std::vector<uint8_t> low = StockRecord(cursor(), 3, "", 0);
  const std::vector<uint8_t> high = StockRecord(cursor(), 8, "", 0);
  cursor().SetRange(false, low.data(), 1, high.data(), 1);
  EXPECT_EQ(cursor().GetRecordCount(), 3);
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{4, 6, 8}));
  DeleteShown(4);
  Append(20, "Mesa", 1);  // outside the range
  EXPECT_EQ(cursor().GetRecordCount(), 2);
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{6, 8}));
  cursor().ResetRange();
  EXPECT_EQ(cursor().GetRecordCount(), 5);
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{2, 6, 8, 10, 20}));
}

// args: directory, then "append code name qty" or "delete code" steps.
KELVO_SCENARIO(stock_write) {
  StockCursor stock(args.at(0));
  for (size_t i = 1; i < args.size();) {
    if (args[i] == "append") {
      std::vector<uint8_t> record =
          StockRecord(*stock.cursor, std::stoi(args.at(i + 1)), args.at(i + 2), std::stoi(args.at(i + 3)));
      stock.cursor->AppendRecord(record.data());
      i += 4;
    } else if (args[i] == "delete") {
      if (!GoToCode(*stock.cursor, std::stoi(args.at(i + 1)))) return 2;
      std::vector<uint8_t> record(static_cast<size_t>(stock.cursor->GetRecordSize()));
      if (stock.cursor->GetCurrentRecord(record.data()) != 0) return 2;
      stock.cursor->DeleteRecord(record.data());
      i += 2;
    } else {
      return 3;
    }
  }
  return 0;
}

TEST_F(CursorFilterUpkeepTest, AnotherProcessesAppendsAndDeletesAreSeen) {
  for (int32_t code = 1; code <= 6; ++code) Append(code, code <= 3 ? "Mesa" : "Silla", code);
  cursor().SelectIndex("ByName");
  cursor().ActivateFilter(cursor().AddFilter("Name = 'Mesa'"));
  ASSERT_EQ(Codes(cursor()), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(kelvo_test::RunScenario("stock_write", {dir_.path(), "append", "7", "Mesa", "1", "append", "8", "Silla",
                                                    "1", "delete", "2"}),
            0);
  cursor().Refresh();
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{1, 3, 7}));
  EXPECT_EQ(cursor().GetRecordCount(), 3);
  // Physical order sees the same, here through the read lock every read
  // takes under strict change detection.
  cursor().InternalSetIndexPos(kPhysicalOrderPos);
  stock_->session->SetStrictChangeDetection(true);
  ASSERT_EQ(kelvo_test::RunScenario("stock_write", {dir_.path(), "delete", "1", "append", "9", "Mesa", "1"}), 0);
  std::vector<int32_t> shown = Codes(cursor());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<int32_t>{3, 7, 9}));
  EXPECT_EQ(cursor().GetRecordCount(), 3);
}

struct CallbackLog {
  std::vector<int32_t> numbers;  // record numbers asked about
  int32_t record_size = 0;
};

bool OddQty(void* client, int32_t size, const uint8_t* record, int32_t number) {
  auto* log = static_cast<CallbackLog*>(client);
  log->numbers.push_back(number);
  log->record_size = size;
  // Qty sits behind Code (not-null byte and 4 bytes) and Name (1 + 11).
  int32_t qty = 0;
  std::memcpy(&qty, record + 25 + 5 + 12 + 1, 4);
  return qty % 2 == 1;
}

TEST_F(CursorFilterUpkeepTest, CallbackFiltersJudgeEveryCandidateAndCombine) {
  for (int32_t code = 1; code <= 8; ++code) Append(code, code <= 4 ? "Mesa" : "Silla", code);
  CallbackLog log;
  TDataCursor::TFilter* odd = cursor().AddCallbackFilter(&log, OddQty);
  EXPECT_EQ(cursor().GetFilterOptimizeLevel(odd), olNone);
  cursor().ActivateFilter(odd);
  EXPECT_TRUE(cursor().HasCallbackFilters());
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{1, 3, 5, 7}));
  EXPECT_EQ(log.numbers.size(), 8u);
  EXPECT_EQ(log.record_size, cursor().GetRecordSize());
  // An index answers the expression first; the callback then only sees its
  // records.
  TDataCursor::TFilter* mesa = cursor().AddFilter("Name = 'Mesa'");
  log.numbers.clear();
  cursor().ActivateFilter(mesa);
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(log.numbers, (std::vector<int32_t>{1, 2, 3, 4}));
  // A write of this cursor's asks about the written record alone.
  log.numbers.clear();
  Append(9, "Mesa", 9);
  EXPECT_EQ(log.numbers, (std::vector<int32_t>{9}));
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{1, 3, 9}));
  EXPECT_EQ(ErrorOf([&] { cursor().AddCallbackFilter(nullptr, nullptr); }), NUXTOR_INVALIDFILTER);
}

TEST_F(CursorFilterUpkeepTest, LimitsAndHandles) {
  std::vector<TDataCursor::TFilter*> filters;
  for (int i = 0; i < TDataCursor::kMaxFilters; ++i) filters.push_back(cursor().AddFilter("Qty > " + std::to_string(i)));
  EXPECT_EQ(ErrorOf([&] { cursor().AddFilter("Qty > 0"); }), NUXTOR_INTERNALLIMIT);
  cursor().DropFilter(filters.back());
  for (const auto& act : std::vector<std::function<void()>>{[&] { cursor().DropFilter(filters.back()); },
                                                            [&] { cursor().ActivateFilter(filters.back()); },
                                                            [&] { cursor().DeactivateFilter(filters.back()); }}) {
    EXPECT_EQ(ErrorOf(act), NUXTOR_NOSUCHFILTER);
  }
  Append(1, "Mesa", 5);
  cursor().ActivateFilter(nullptr);  // all 63
  EXPECT_EQ(cursor().GetRecordCount(), 0);
  cursor().DeactivateFilter(nullptr);
  EXPECT_EQ(cursor().GetRecordCount(), 1);
  cursor().DropFilter(nullptr);
  EXPECT_EQ(cursor().GetFilterOptimizeLevel(), olNone);
}

TEST_F(CursorFilterUpkeepTest, OptimisationLevelsAndRewriting) {
  struct Case {
    const char* filter;
    TOptimizeLevel level;
    bool rewritten;
  };
  const Case cases[] = {
      {"Qty > 5", olNone, false},
      {"Name = 'Mesa'", olFull, false},
      {"Code BETWEEN 2 AND 4", olFull, false},
      {"Code IN (1, 3)", olFull, false},
      {"NOT (Name = 'Mesa')", olPartial, false},
      {"(Name = 'Mesa') AND (Qty > 5)", olPartial, false},
      {"(Qty > 5) AND (Name = 'Mesa')", olPartial, true},
      {"(Name = 'Mesa') OR (Qty > 5)", olNone, false},
      {"(Name = 'Mesa') OR (Code < 3)", olFull, false},
      {"1 = 1", olFull, false},
      {"Name = 'Me*'", olFull, false},
      {"Name <> 'Me*'", olPartial, false},
      {"(Qty > 1) AND ((Qty < 9) AND (Code = 2))", olPartial, true},
      {"UPPER(Name) = 'MESA'", olNone, false},
  };
  for (int32_t code = 1; code <= 6; ++code) Append(code, code % 2 == 0 ? "Mesa" : "Silla", code * 2);
  for (const Case& c : cases) {
    TDataCursor::TFilter* filter = cursor().AddFilter(c.filter);
    EXPECT_EQ(cursor().GetFilterOptimizeLevel(filter), c.level) << c.filter;
    EXPECT_EQ(cursor().GetFilterRewritten(filter), c.rewritten) << c.filter;
    cursor().DropFilter(filter);
  }
  // With no-partial-match the asterisk is a character like any other.
  TDataCursor::TFilter* literal = cursor().AddFilter("Name = 'Me*'", false, true);
  cursor().ActivateFilter(literal);
  EXPECT_EQ(cursor().GetRecordCount(), 0);
  cursor().DropFilter(literal);
  // Filters together combine as by AND.
  cursor().AddFilter("Name = 'Mesa'");
  EXPECT_EQ(cursor().GetFilterOptimizeLevel(), olFull);
  cursor().AddFilter("Qty > 5");
  EXPECT_EQ(cursor().GetFilterOptimizeLevel(), olPartial);
}

// With costs the optimiser counts the keys a condition selects without
// visiting them, and an AND judges its dearer side per record when reading
// the records of the cheaper side costs less than the dearer side's keys.
TEST_F(CursorFilterUpkeepTest, CostsCountTheKeysAndDemoteTheDearerSideOfAnAnd) {
  for (int32_t code = 1; code <= 100; ++code) Append(code, "N" + std::to_string(code % 10), code);
  const int64_t key_size = cursor().GetIndexDefinition(0).KeySize;
  const int64_t record_size = cursor().GetPhysicalRecordSize();
  struct Case {
    const char* filter;
    int32_t count;  // the estimate; exact for one indexed condition
    TOptimizeLevel level;
    bool rewritten;
  };
  const Case cases[] = {
      {"Code <= 40", 40, olFull, false},
      {"Code < 40", 39, olFull, false},
      {"Code > 95", 5, olFull, false},
      {"Code <> 40", 99, olFull, false},
      {"Code BETWEEN 10 AND 19", 10, olFull, false},
      {"Code IN (1, 2, 3, 500)", 3, olFull, false},
      {"Code NOT IN (1, 2)", 98, olFull, false},
      {"Name = 'N3'", 10, olFull, false},
      {"Name = 'N*'", 100, olFull, false},
      {"Qty > 5", 100, olNone, false},
      // Reading one record costs less than 100 keys of ByName.
      {"(Code = 5) AND (Name >= 'N')", 1, olPartial, false},
      {"(Name >= 'N') AND (Code = 5)", 1, olPartial, true},
      // Both sides answered by their keys: the cheaper one first; the estimate
  // is the smaller side.
      {"(Code <= 90) AND (Code >= 50)", 51, olFull, true},
  };
  for (const Case& c : cases) {
    TDataCursor::TFilter* filter = cursor().AddFilter(c.filter, false, false, true);
    EXPECT_EQ(cursor().GetFilterOptimizeCount(filter), c.count) << c.filter;
    EXPECT_EQ(cursor().GetFilterOptimizeLevel(filter), c.level) << c.filter;
    EXPECT_EQ(cursor().GetFilterRewritten(filter), c.rewritten) << c.filter;
    cursor().DropFilter(filter);
  }
  // Index costs: the keys read and 40 % more for uncompressed keys; per
  // record evaluation reads whole records.
  TDataCursor::TFilter* indexed = cursor().AddFilter("Code <= 40", false, false, true);
  EXPECT_EQ(cursor().GetFilterOptimizeCost(indexed), 40 * key_size + 40 * key_size * 4 / 10);
  TDataCursor::TFilter* scanned = cursor().AddFilter("Qty > 5", false, false, true);
  EXPECT_EQ(cursor().GetFilterOptimizeCost(scanned), 100 * record_size);
  cursor().DropFilter(nullptr);
  // Without costs both sides keep their indexes, and the set is the same.
  TDataCursor::TFilter* plain = cursor().AddFilter("(Code = 5) AND (Name >= 'N')");
  EXPECT_EQ(cursor().GetFilterOptimizeLevel(plain), olFull);
  EXPECT_EQ(cursor().GetFilterOptimizeCount(plain), 0);
  cursor().ActivateFilter(plain);
  EXPECT_EQ(Codes(cursor()), std::vector<int32_t>{5});
  EXPECT_GT(cursor().GetFilterExecutionTime(), 0.0);
  cursor().DropFilter(nullptr);
  TDataCursor::TFilter* costed = cursor().AddFilter("(Name >= 'N') AND (Code = 5)", false, false, true);
  cursor().ActivateFilter(costed);
  EXPECT_EQ(Codes(cursor()), std::vector<int32_t>{5});
}

// A callback may answer differently while the table stays the same: every
// read lock judges the records again.
TEST_F(CursorFilterUpkeepTest, CallbackFiltersAreJudgedAgainAtEveryReadLock) {
  for (int32_t code = 1; code <= 6; ++code) Append(code, "Mesa", code);
  static int32_t above;
  above = 4;
  TDataCursor::TFilter* filter = cursor().AddCallbackFilter(nullptr, [](void*, int32_t, const uint8_t*, int32_t number) {
    return number > above;
  });
  cursor().ActivateFilter(filter);
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{5, 6}));
  above = 2;
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{5, 6}));
  cursor().ReadLockTable();
  cursor().ReadUnlockTable();
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{3, 4, 5, 6}));
}

// A set of at most 1 % of the records in use keeps its keys in index order:
// navigation goes from one to the next, and the cursor's own writes move a
// record's key in and out of the list.
TEST_F(CursorFilterUpkeepTest, ASparseSetKeepsItsKeysInIndexOrderThroughWrites) {
  // 1,000 records; Qty 7 on every hundredth (10 records, 1 %), names
  // running against the codes so that ByName orders them backwards.
  for (int32_t code = 1; code <= 1000; ++code) {
    Append(code, "N" + std::to_string(10000 - code), code % 100 == 50 ? 7 : 1);
  }
  cursor().SelectIndex("ByName");
  TDataCursor::TFilter* sparse = cursor().AddFilter("Qty = 7");
  cursor().ActivateFilter(sparse);
  EXPECT_EQ(cursor().GetFilterKeyCount(), 10);
  std::vector<int32_t> expected;
  for (int32_t code = 950; code > 0; code -= 100) expected.push_back(code);
  EXPECT_EQ(Codes(cursor()), expected);
  std::vector<int32_t> backwards;
  std::vector<uint8_t> record(static_cast<size_t>(cursor().GetRecordSize()));
  cursor().SetToEnd();
  while (cursor().GetPriorRecord(record.data()) == 0) {
    bool blank = true;
    uint8_t value[4] = {};
    cursor().GetField(1, record.data(), blank, value);
    backwards.push_back(ReadI32(value, 0));
  }
  EXPECT_EQ(backwards, std::vector<int32_t>(expected.rbegin(), expected.rend()));

  // A record leaves the set and its key the list; a new one takes its
  // sorted place; a record of the set whose key changes moves.
  ModifyShown(450, "N9450", 1);
  EXPECT_EQ(cursor().GetFilterKeyCount(), 9);
  Append(3000, "N9549", 7);
  ModifyShown(250, "N9000", 7);
  EXPECT_EQ(cursor().GetFilterKeyCount(), 10);
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{250, 950, 850, 750, 650, 550, 3000, 350, 150, 50}));
  DeleteShown(3000);
  EXPECT_EQ(cursor().GetFilterKeyCount(), 9);
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{250, 950, 850, 750, 650, 550, 350, 150, 50}));
  Append(3001, "N0", 7);
  Append(3002, "N1", 7);
  // One record more than 1 % of the slots in use: no keys, the same walk.
  cursor().DeactivateFilter(sparse);
  cursor().ActivateFilter(sparse);
  EXPECT_EQ(cursor().GetFilterKeyCount(), 0);
  EXPECT_EQ(Codes(cursor()), (std::vector<int32_t>{3001, 3002, 250, 950, 850, 750, 650, 550, 350, 150, 50}));
}

// ---- Calculated fields ---------------------------------------------------------

TEST_F(CursorFilterUpkeepTest, CalculatedFieldsFollowTheStoredFields) {
  struct Case {
    const char* expression;
    TFieldDefinition field;
    std::vector<uint8_t> expected;  // value bytes; empty: null
  };
  const auto i32 = [](int32_t v) {
    std::vector<uint8_t> b(4);
    WriteI32(b, 0, v);
    return b;
  };
  const auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  std::vector<Case> cases = {
      {"Qty * 2", Field(10, "Doble", kFieldTypeInteger), i32(14)},
      {"Name + '-x'", Field(11, "Corto", kFieldTypeString, 0, 6), text("Mesa-x")},
      {"Name + '-larga'", Field(12, "Cortado", kFieldTypeString, 0, 6), text("Mesa-l")},
      {"Qty + 0", Field(13, "Texto", kFieldTypeString, 0, 5), text("7")},
      {"Qty > 5", Field(14, "Mayor", kFieldTypeBoolean), {1, 0}},
      {"Qty / 0", Field(15, "Nulo", kFieldTypeInteger), {}},
  };
  TExpressionServices& services = DataEngine()->ExpressionServices();
  TExpressionErrorContext errors;
  errors.ErrorCode = NUXTOR_INVALIDFILTER;
  std::vector<TFieldDefinition> mapping = {cursor().GetFieldDefinition(1), cursor().GetFieldDefinition(2),
                                           cursor().GetFieldDefinition(3)};
  std::vector<TExpToken*> trees;
  {
    TCursorRecordSource source(cursor());
    for (Case& c : cases) {
      TExpToken* tree = services.ParseExpression(c.expression, 1, 1, false, errors);
      services.VerifyExpression(tree, &source, ResolveRecordField, 1, 1, errors);
      trees.push_back(tree);
      c.field.ExpressionField = true;
      c.field.ExpressionTokens = tree;
      mapping.push_back(c.field);
    }
  }
  cursor().SetFieldMapping(mapping);
  std::vector<uint8_t> record(static_cast<size_t>(cursor().GetRecordSize()));
  cursor().ClearRecord(record.data());
  uint8_t value[4];
  WriteI32(value, 0, 7);
  cursor().PutField(3, record.data(), value);
  cursor().PutField(2, record.data(), reinterpret_cast<const uint8_t*>("Mesa"));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const TFieldDefinition& field = cursor().GetFieldDefinition(static_cast<int32_t>(4 + i));
    std::vector<uint8_t> got(field.DataSize);
    bool blank = false;
    cursor().GetField(static_cast<int32_t>(4 + i), record.data(), blank, got.data());
    EXPECT_EQ(blank, c.expected.empty()) << c.expression;
    if (c.expected.empty()) continue;
    got.resize(field.DataType == kFieldTypeString ? strnlen(reinterpret_cast<const char*>(got.data()), got.size())
                                                  : c.expected.size());
    EXPECT_EQ(got, c.expected) << c.expression;
  }
  // A later change of a stored field is followed.
  WriteI32(value, 0, 2);
  cursor().PutField(3, record.data(), value);
  bool blank = true;
  cursor().GetField(4, record.data(), blank, value);
  EXPECT_EQ(ReadI32(value, 0), 4);
  cursor().GetField(8, record.data(), blank, value);
  EXPECT_EQ(value[0], 0);
  cursor().CloseCursor();
  for (TExpToken*& tree : trees) FreeExpressionTokens(tree);
}

}  // namespace
