// Ranges, finds and locates of the cursor over a small stock table with a
// two-field unique primary index and a case-insensitive name index.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "tests/engine/cursor/cursor_fixture.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

struct RangeRow {
  int32_t grupo;
  std::optional<int32_t> item;  // empty: null
  std::string name;
};

class CursorRangesTest : public CursorTest {
 protected:
  CursorRangesTest() {
    TTableCreateParams params = Table({Field(1, "Grupo", kFieldTypeInteger), Field(2, "Item", kFieldTypeInteger),
                                       Field(3, "Name", kFieldTypeString, 0, 20)});
    TIndexDefinition& primary = params.IndexDefinitions[0];
    primary.KeyUnique = true;
    primary.KeyFieldCount = 2;
    primary.KeyFields[0] = 1;
    primary.KeyFields[1] = 2;
    params.NumberOfIndexes = 1;
    TIndexDefinition& by_name = params.IndexDefinitions[1];
    by_name.IndexName = "ByName";
    by_name.KeyCaseInsensitive = true;
    by_name.KeyFieldCount = 1;
    by_name.KeyFields[0] = 3;
    CreateOpen("stock", params).CloseCursor();
    cursor_ = &NewCursor("stock");
    cursor_->OpenCursor();
    for (const RangeRow& row : std::vector<RangeRow>{{1, 1, "alfa"},
                                           {1, 2, "beta"},
                                           {1, std::nullopt, "gamma"},
                                           {2, 1, "Delta"},
                                           {2, 2, "eco"},
                                           {3, 1, "foxtrot"},
                                           {3, 2, "eco"}}) {
      std::vector<uint8_t> record = Record(row);
      cursor_->AppendRecord(record.data());
    }
  }

  std::vector<uint8_t> Record(const RangeRow& row) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    cursor_->InitRecord(record.data());
    uint8_t value[4];
    WriteI32(value, 0, row.grupo);
    cursor_->PutField(1, record.data(), value);
    if (row.item) {
      WriteI32(value, 0, *row.item);
      cursor_->PutField(2, record.data(), value);
    } else {
      cursor_->PutField(2, record.data(), nullptr);
    }
    cursor_->PutField(3, record.data(), reinterpret_cast<const uint8_t*>(row.name.c_str()));
    return record;
  }

  // "grupo/item name" of a record buffer ("-" for a null item).
  std::string Describe(const uint8_t* record) {
    bool blank = true;
    uint8_t value[24] = {};
    cursor_->GetField(1, record, blank, value);
    std::string text = std::to_string(ReadI32(value, 0)) + "/";
    cursor_->GetField(2, record, blank, value);
    text += blank ? "-" : std::to_string(ReadI32(value, 0));
    std::memset(value, 0, sizeof value);
    cursor_->GetField(3, record, blank, value);
    return text + " " + reinterpret_cast<const char*>(value);
  }

  std::string Current() {
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    if (cursor_->GetCurrentRecord(record.data()) != 0) return "none";
    return Describe(record.data());
  }

  // Every record of the set from the start, in index order.
  std::vector<std::string> Walk() {
    std::vector<std::string> seen;
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    cursor_->SetToBegin();
    while (cursor_->GetNextRecord(record.data()) == 0) seen.push_back(Describe(record.data()));
    return seen;
  }

  TDataCursor* cursor_ = nullptr;
};

TEST_F(CursorRangesTest, RangesCoverWholeFieldsAndEmptyOnesHoldNothing) {
  struct Case {
    const char* what;
    RangeRow start;
    int32_t start_fields;
    RangeRow end;
    int32_t end_fields;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"first field of two, a null second field included", {1, 0, ""}, 1, {1, 0, ""}, 1,
       {"1/- gamma", "1/1 alfa", "1/2 beta"}},
      {"start equal to end on the unique index", {2, 2, ""}, 0, {2, 2, ""}, 0, {"2/2 eco"}},
      {"whole keys", {1, 2, ""}, 2, {3, 1, ""}, 2, {"1/2 beta", "2/1 Delta", "2/2 eco", "3/1 foxtrot"}},
      {"start above the end", {3, 0, ""}, 1, {1, 0, ""}, 1, {}},
      {"no key between the ends", {1, 5, ""}, 2, {1, 9, ""}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> start = Record(c.start);
    const std::vector<uint8_t> end = Record(c.end);
    cursor_->SetRange(false, start.data(), c.start_fields, end.data(), c.end_fields);
    EXPECT_TRUE(cursor_->GetRangeInEffect());
    EXPECT_EQ(cursor_->GetRecordCount(), static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(Walk(), c.expected);
    if (c.expected.empty()) {
      EXPECT_TRUE(cursor_->GetBOF());
      EXPECT_TRUE(cursor_->GetEOF());
    }
    cursor_->ResetRange();
    EXPECT_FALSE(cursor_->GetRangeInEffect());
    EXPECT_EQ(cursor_->GetRecordCount(), 7);
  }
  // Without an end the range runs to the last key.
  const std::vector<uint8_t> start = Record({2, 0, ""});
  cursor_->SetRange(false, start.data(), 1, nullptr, 0);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"2/1 Delta", "2/2 eco", "3/1 foxtrot", "3/2 eco"}));
}

// A range over several leaves read one record at a time both ways: each
// step keeps to the range, crosses leaves, and a step past either end
// leaves the cursor on that end.
TEST_F(CursorRangesTest, RangeOverSeveralLeavesIsWalkedBothWaysToItsEnds) {
  for (int32_t item = 1; item <= 1500; ++item) {
    std::vector<uint8_t> record = Record({4, item, "n" + std::to_string(item)});
    cursor_->AppendRecord(record.data());
  }
  const std::vector<uint8_t> start = Record({4, 200, ""});
  const std::vector<uint8_t> end = Record({4, 1300, ""});
  cursor_->SetRange(false, start.data(), 2, end.data(), 2);
  ASSERT_EQ(cursor_->GetRecordCount(), 1101);
  std::vector<std::string> forward;
  for (int32_t item = 200; item <= 1300; ++item)
    forward.push_back("4/" + std::to_string(item) + " n" + std::to_string(item));
  EXPECT_EQ(Walk(), forward);
  EXPECT_TRUE(cursor_->GetEOF());
  std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
  // Past the end the cursor stands on the last record of the range.
  EXPECT_EQ(cursor_->GetNextRecord(record.data()), NUXTOR_EOF);
  std::vector<std::string> backward;
  cursor_->SetToEnd();
  while (cursor_->GetPriorRecord(record.data()) == 0) backward.push_back(Describe(record.data()));
  EXPECT_EQ(backward, std::vector<std::string>(forward.rbegin(), forward.rend()));
  EXPECT_TRUE(cursor_->GetBOF());
  EXPECT_EQ(cursor_->GetNextRecord(record.data()), 0);
  EXPECT_EQ(Describe(record.data()), "4/200 n200");
  // Back and forth in the middle of the range.
  for (int32_t step = 0; step < 5; ++step) ASSERT_EQ(cursor_->GetNextRecord(record.data()), 0);
  EXPECT_EQ(Describe(record.data()), "4/205 n205");
  ASSERT_EQ(cursor_->GetPriorRecord(record.data()), 0);
  EXPECT_EQ(Describe(record.data()), "4/204 n204");
  ASSERT_EQ(cursor_->GetNextRecord(record.data()), 0);
  EXPECT_EQ(Describe(record.data()), "4/205 n205");
  cursor_->ResetRange();
  EXPECT_EQ(cursor_->GetRecordCount(), 1507);
}

TEST_F(CursorRangesTest, FindExactSoftAndPartial) {
  std::vector<uint8_t> found(static_cast<size_t>(cursor_->GetRecordSize()));
  // Soft seek above every key: the last record, not found.
  std::vector<uint8_t> key = Record({9, 9, ""});
  EXPECT_FALSE(cursor_->Find(false, key.data(), 0, true, 0, found.data()));
  EXPECT_EQ(Describe(found.data()), "3/2 eco");
  EXPECT_FALSE(cursor_->GetEOF());
  EXPECT_EQ(Current(), "3/2 eco");
  // Soft seek between two keys: the higher one.
  key = Record({2, 5, ""});
  EXPECT_FALSE(cursor_->Find(false, key.data(), 0, true, 0, nullptr));
  EXPECT_EQ(Current(), "3/1 foxtrot");
  // Exact hit, and an exact miss that leaves the cursor where it was.
  key = Record({1, 2, ""});
  EXPECT_TRUE(cursor_->Find(false, key.data(), 0, false, 0, found.data()));
  EXPECT_EQ(Describe(found.data()), "1/2 beta");
  key = Record({1, 7, ""});
  EXPECT_FALSE(cursor_->Find(false, key.data(), 0, false, 0, nullptr));
  EXPECT_EQ(Current(), "1/2 beta");
  // One field of two: the first record of that group, whatever its item.
  key = Record({2, 9, ""});
  EXPECT_TRUE(cursor_->Find(false, key.data(), 1, false, 0, nullptr));
  EXPECT_EQ(Current(), "2/1 Delta");
  key = Record({4, 0, ""});
  EXPECT_FALSE(cursor_->Find(false, key.data(), 1, false, 0, nullptr));

  cursor_->SelectIndex("ByName");
  // A prefix of two characters, case ignored by the index.
  key = Record({0, 0, "DEx"});
  EXPECT_TRUE(cursor_->Find(false, key.data(), 0, false, 2, nullptr));
  EXPECT_EQ(Current(), "2/1 Delta");
  key = Record({0, 0, "zz"});
  EXPECT_FALSE(cursor_->Find(false, key.data(), 0, false, 2, nullptr));
  // All fields of a non-unique index: the first of the equal names.
  key = Record({0, 0, "ECO"});
  EXPECT_TRUE(cursor_->Find(false, key.data(), 0, false, 0, nullptr));
  EXPECT_EQ(Current(), "2/2 eco");
}

TEST_F(CursorRangesTest, ExactFindAndCompareFind) {
  std::vector<uint8_t> found(static_cast<size_t>(cursor_->GetRecordSize()));
  std::vector<uint8_t> key = Record({2, 2, ""});
  EXPECT_TRUE(cursor_->ExactFind(key.data(), found.data()));
  EXPECT_EQ(Describe(found.data()), "2/2 eco");
  key = Record({2, 3, ""});
  EXPECT_FALSE(cursor_->ExactFind(key.data(), found.data()));
  EXPECT_EQ(Current(), "2/2 eco");

  key = Record({3, 0, ""});
  EXPECT_TRUE(cursor_->CompareFind(key.data(), 1));
  EXPECT_EQ(Current(), "3/1 foxtrot");
  key = Record({4, 0, ""});
  EXPECT_FALSE(cursor_->CompareFind(key.data(), 1));
  EXPECT_EQ(Current(), "3/2 eco");  // past the last key: on the last record
  key = Record({1, 1, ""});
  EXPECT_TRUE(cursor_->CompareFind(key.data(), 0));
  EXPECT_EQ(Current(), "1/1 alfa");
}

TEST_F(CursorRangesTest, LocateThroughAnotherIndexKeepsTheCursorsOrder) {
  const uint16_t by_name[] = {3, 0};
  std::vector<uint8_t> found(static_cast<size_t>(cursor_->GetRecordSize()));
  std::vector<uint8_t> values = Record({0, 0, "FOX"});
  EXPECT_TRUE(cursor_->Locate(1, by_name, values.data(), true, 3, found.data()));
  EXPECT_EQ(Describe(found.data()), "3/1 foxtrot");
  EXPECT_EQ(cursor_->GetIndexPos(), 0);
  std::vector<uint8_t> next(found.size());
  ASSERT_EQ(cursor_->GetNextRecord(next.data()), 0);
  EXPECT_EQ(Describe(next.data()), "3/2 eco");

  // Nothing found: the cursor stays where it stood.
  values = Record({0, 0, "nada"});
  EXPECT_FALSE(cursor_->Locate(1, by_name, values.data(), true, 0, nullptr));
  EXPECT_EQ(Current(), "3/2 eco");

  // The primary index fits a locate on its leading field.
  const uint16_t by_grupo[] = {1};
  values = Record({2, 0, ""});
  EXPECT_TRUE(cursor_->Locate(1, by_grupo, values.data(), false, 0, nullptr));
  EXPECT_EQ(Current(), "2/1 Delta");

  // A case-sensitive locate on text has no index of its kind; the filter
  // that would serve it is not built yet, and that is said, not guessed.
  values = Record({0, 0, "eco"});
  EXPECT_EQ(ErrorOf([&] { cursor_->Locate(1, by_name, values.data(), false, 0, nullptr); }), NUXTOR_UNSUPPORTED);
  EXPECT_FALSE(cursor_->Locate(1, by_name, nullptr, true, 0, nullptr));
}

}  // namespace

namespace {

TEST_F(CursorRangesTest, RangeFollowsTheTablesChanges) {
  const std::vector<uint8_t> group = Record({1, 0, ""});
  cursor_->SetRange(false, group.data(), 1, group.data(), 1);
  ASSERT_EQ(cursor_->GetRecordCount(), 3);
  std::vector<uint8_t> record = Record({1, 3, "delta"});
  cursor_->AppendRecord(record.data());
  EXPECT_EQ(cursor_->GetRecordCount(), 4);
  // A record outside the range, appended through another cursor.
  TDataCursor& other = NewCursor("stock");
  other.OpenCursor();
  record = Record({5, 1, "golf"});
  other.AppendRecord(record.data());
  EXPECT_EQ(cursor_->GetRecordCount(), 4);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"1/- gamma", "1/1 alfa", "1/2 beta", "1/3 delta"}));
  cursor_->SetToBegin();
  ASSERT_EQ(cursor_->GetNextRecord(record.data()), 0);
  cursor_->DeleteRecord(record.data());
  EXPECT_EQ(cursor_->GetRecordCount(), 3);
}

}  // namespace
