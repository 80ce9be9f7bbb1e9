// Key ranges from comparisons with constants: every operator against every
// constant over ascending, descending, text and two-field indexes, compared
// with the records a direct test of the stored values selects; the index an
// optimiser picks for a field.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/key_range.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_bitmap.h"
#include "engine/storage/field_types.h"
#include "tests/engine/cursor/cursor_fixture.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// One test row. It carries no id because the tests append rows in list order and number them from
// 1, so a row's id is its index in the list plus one.
struct Stored {
  std::optional<int32_t> number;
  std::string text;  // empty: null
};

class KeyRangeTest : public CursorTest {
 protected:
  // Fields: Id (primary), N (ascending), D (descending, the same values as
  // N), T (text), Q (a second index led by N with T behind it), and T again
  // in a case-insensitive index.
  TDataCursor& Create() {
    TTableCreateParams params = Table({Field(1, "Id", kFieldTypeInteger), Field(2, "N", kFieldTypeInteger),
                                       Field(3, "D", kFieldTypeInteger), Field(4, "T", kFieldTypeString, 0, 6)});
    // Fills one index slot in place and returns the definition, so a caller can set a further flag
    // in the same statement. Only the first key field's descending flag is written, which is
    // enough because the one descending index has a single field.
    const auto index = [&](int32_t slot, const char* name, std::vector<uint16_t> fields, bool descending = false) {
      TIndexDefinition& definition = params.IndexDefinitions[static_cast<size_t>(slot)];
      definition.IndexName = name;
      definition.KeyFieldCount = static_cast<uint8_t>(fields.size());
      for (size_t i = 0; i < fields.size(); ++i) definition.KeyFields[i] = fields[i];
      definition.KeyDescending = descending;
      definition.KeyDescendingFields[0] = descending;
      return &definition;
    };
    index(0, "", {1})->KeyUnique = true;
    // This index also leads with N and sits in a lower slot than the plain N index. Picking the
    // first index that starts with the field would therefore give 1, not the 2 the tests expect.
    index(1, "ByNText", {2, 4});
    index(2, "ByN", {2});
    index(3, "ByD", {3}, true);
    index(4, "ByT", {4});
    index(5, "ByTUpper", {4})->KeyCaseInsensitive = true;
    // Counts the secondary indexes in slots 1 to 5; the primary index in slot 0 is not included.
    params.NumberOfIndexes = 5;
    return CreateOpen("ranges", params);
  }

  void Append(TDataCursor& cursor, int32_t id, const Stored& row) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    // One buffer serves both the id and the number, so the id must be put into the record before
    // the number overwrites it. For a null number the buffer still holds the id, which is why a
    // null pointer is passed instead of the buffer.
    uint8_t value[4];
    WriteI32(value, 0, id);
    cursor.PutField(1, record.data(), value);
    if (row.number) WriteI32(value, 0, *row.number);
    cursor.PutField(2, record.data(), row.number ? value : nullptr);
    cursor.PutField(3, record.data(), row.number ? value : nullptr);
    // An empty text is stored as null, so no row can hold a text that is empty but not null.
    cursor.PutField(4, record.data(), row.text.empty() ? nullptr : reinterpret_cast<const uint8_t*>(row.text.c_str()));
    cursor.AppendRecord(record.data());
  }
};

using Op = TFilterNode::TCompareOp;

// What evaluation makes of `value op constant`: a null number meets only
// <>; a null text is the empty text.
bool Holds(Op op, int order) {
  switch (op) {
    case TFilterNode::coEQ: return order == 0;
    case TFilterNode::coNE: return order != 0;
    case TFilterNode::coLT: return order < 0;
    case TFilterNode::coLE: return order <= 0;
    case TFilterNode::coGT: return order > 0;
    case TFilterNode::coGE: return order >= 0;
  }
  return false;
}

// Lists the set bits in ascending order, so expected lists must be ascending too. The position is
// both input and output: each call continues from the bit found last, and the loop ends when none
// is left.
std::vector<int32_t> Ids(const TDataBitmap& bits) {
  std::vector<int32_t> ids;
  int32_t position = 0;
  while (bits.NextBitSet(position)) ids.push_back(position);
  return ids;
}

// Builds a comparison by hand, with the constant written by the same function that writes the
// stored field values. The data type is integer whatever the field is, which the last check of
// this file uses to get a mismatch.
TFilterNode NumberNode(uint16_t field, Op op, int32_t constant) {
  TFilterNode node;
  node.Kind = TFilterNode::fkCompare;
  node.Operator = op;
  node.FieldNumber = field;
  node.DataType = kFieldTypeInteger;
  std::vector<uint8_t> value(4);
  WriteI32(value, 0, constant);
  node.Values.push_back(value);
  return node;
}

// The constant is stored as its bare characters, without a terminator. A prefix of 0 compares the
// whole text; a larger one compares just that many leading characters.
TFilterNode TextNode(Op op, const std::string& constant, int32_t prefix = 0, bool case_insensitive = false) {
  TFilterNode node;
  node.Kind = TFilterNode::fkCompare;
  node.Operator = op;
  node.FieldNumber = 4;
  node.DataType = kFieldTypeString;
  node.PartialLength = prefix;
  node.CaseInsensitive = case_insensitive;
  node.Values.emplace_back(constant.begin(), constant.end());
  return node;
}

// The order matters, since ids follow from it and the second test spells them out. Ids 5 and 6
// share the number 5 to test duplicates, and id 10 has a null number but a text, so the two kinds
// of null are told apart.
const std::vector<Stored> kRangeRows = {
    {std::nullopt, ""},   {INT_MIN, "A"}, {-1, "AB"}, {0, "ABC"},  {5, "AC"},
    {5, "B"},            {6, "Ba"},      {7, "b"},   {INT_MAX, "BB"}, {std::nullopt, "ZZZZZ"},
};

TEST_F(KeyRangeTest, EveryComparisonSelectsWhatEvaluationSelects) {
  TDataCursor& cursor = Create();
  for (size_t i = 0; i < kRangeRows.size(); ++i) Append(cursor, static_cast<int32_t>(i) + 1, kRangeRows[i]);
  // Read after the last append, so that the count takes in every row.
  const int32_t used = cursor.GetDataTable()->GetPhysicalRecordsUsed();
  const std::vector<Op> ops = {TFilterNode::coEQ, TFilterNode::coNE, TFilterNode::coLT,
                               TFilterNode::coLE, TFilterNode::coGT, TFilterNode::coGE};
  // Numbers, with the extremes whose neighbours do not exist.
  for (const uint16_t field : {uint16_t{2}, uint16_t{3}}) {
    // 8 is stored in no row and falls between 7 and INT_MAX, so a range must also end properly at
    // a missing key.
    for (const int32_t constant : {INT_MIN, -1, 0, 5, 6, 8, INT_MAX}) {
      for (const Op op : ops) {
        const TFilterNode node = NumberNode(field, op, constant);
        const int32_t pos = FindIndexForFilterNode(cursor, node);
        ASSERT_EQ(pos, field == 2 ? 2 : 3);  // the smaller of two N indexes
        TKeyRangeBitmaps ranges(cursor, pos, used);
        TDataBitmap got;
        ranges.Build(node, got);
        std::vector<int32_t> expected;
        for (size_t i = 0; i < kRangeRows.size(); ++i) {
          const std::optional<int32_t>& n = kRangeRows[i].number;
          // Compares instead of subtracting, because INT_MIN minus a positive constant would
          // overflow. For constant 5, less-than gives ids 2, 3 and 4, while not-equal gives
          // everything but 5 and 6, including the null rows 1 and 10.
          const bool holds = n ? Holds(op, *n < constant ? -1 : (*n > constant ? 1 : 0)) : op == TFilterNode::coNE;
          if (holds) expected.push_back(static_cast<int32_t>(i) + 1);
        }
        EXPECT_EQ(Ids(got), expected) << "field " << field << " op " << int{op} << " constant " << constant;
      }
    }
  }
  // Texts, whole and as prefixes; nulls order as the empty text.
  for (const std::string constant : {"A", "AB", "ABD", "B", "Ba", "C"}) {
    for (const Op op : ops) {
      for (const int32_t prefix : {0, 1, 2}) {
        // Prefixes are tried with equality and inequality only; the ordering operators run on
        // whole texts.
        if (prefix > 0 && (op != TFilterNode::coEQ && op != TFilterNode::coNE)) continue;
        if (prefix > static_cast<int32_t>(constant.size())) continue;
        const TFilterNode node = TextNode(op, constant, prefix);
        const int32_t pos = FindIndexForFilterNode(cursor, node);
        ASSERT_EQ(pos, 4);
        TKeyRangeBitmaps ranges(cursor, pos, used);
        TDataBitmap got;
        ranges.Build(node, got);
        std::vector<int32_t> expected;
        for (size_t i = 0; i < kRangeRows.size(); ++i) {
          const std::string& t = kRangeRows[i].text;
          int order;
          if (prefix > 0) {
            // A text shorter than the prefix is compared with what it has. With "ABD" and prefix
            // 2, "AB" and "ABC" match, while "A" does not.
            order = t.empty() ? 1 : t.compare(0, static_cast<size_t>(prefix), constant, 0, static_cast<size_t>(prefix));
          } else {
            // Byte order puts capitals before small letters: "B", "BB", "Ba", "b". Less-than "B"
            // therefore gives ids 1 to 5, the null text among them, and greater-than gives 7 to
            // 10.
            order = t.compare(constant);
          }
          // A null is unequal to any value, even as a prefix.
          if (t.empty() && (op == TFilterNode::coEQ || op == TFilterNode::coNE)) order = 1;
          if (Holds(op, order)) expected.push_back(static_cast<int32_t>(i) + 1);
        }
        EXPECT_EQ(Ids(got), expected) << "text op " << int{op} << " '" << constant << "' prefix " << prefix;
      }
    }
  }
}

TEST_F(KeyRangeTest, BetweenInAndTheirNegationsAndTheIndexChosen) {
  TDataCursor& cursor = Create();
  for (size_t i = 0; i < kRangeRows.size(); ++i) Append(cursor, static_cast<int32_t>(i) + 1, kRangeRows[i]);
  const int32_t used = cursor.GetDataTable()->GetPhysicalRecordsUsed();
  struct Case {
    TFilterNode::TKind kind;
    bool negated;
    uint16_t field;
    std::vector<int32_t> values;
    std::vector<int32_t> expected;
  };
  // Reversed bounds select nothing and are not swapped. Negated forms include the null rows 1 and
  // 10. In the list form, 5 finds both of its rows and 42, stored nowhere, adds none.
  const std::vector<Case> cases = {
      {TFilterNode::fkBetween, false, 2, {0, 6}, {4, 5, 6, 7}},
      {TFilterNode::fkBetween, false, 3, {0, 6}, {4, 5, 6, 7}},
      {TFilterNode::fkBetween, false, 3, {6, 0}, {}},
      {TFilterNode::fkBetween, true, 3, {0, 6}, {1, 2, 3, 8, 9, 10}},
      {TFilterNode::fkIn, false, 2, {5, INT_MAX, 42}, {5, 6, 9}},
      {TFilterNode::fkIn, true, 2, {5, INT_MAX}, {1, 2, 3, 4, 7, 8, 10}},
  };
  for (const Case& c : cases) {
    TFilterNode node = NumberNode(c.field, TFilterNode::coEQ, 0);
    node.Kind = c.kind;
    node.Negated = c.negated;
    // Drops the placeholder 0 given to the helper. Left in, it would make the list form match id 4
    // as well and would shift the bounds of the between form.
    node.Values.clear();
    for (const int32_t v : c.values) {
      std::vector<uint8_t> value(4);
      WriteI32(value, 0, v);
      node.Values.push_back(value);
    }
    TKeyRangeBitmaps ranges(cursor, FindIndexForFilterNode(cursor, node), used);
    TDataBitmap got;
    ranges.Build(node, got);
    EXPECT_EQ(Ids(got), c.expected) << "field " << c.field << " kind " << int{c.kind} << " negated " << c.negated;
  }
  // A case-insensitive compare only goes to the case-insensitive index, and
  // finds "b" with "B".
  const TFilterNode upper = TextNode(TFilterNode::coEQ, "B", 0, true);
  ASSERT_EQ(FindIndexForFilterNode(cursor, upper), 5);
  TKeyRangeBitmaps ranges(cursor, 5, used);
  TDataBitmap got;
  ranges.Build(upper, got);
  // Ids 7 and 9, "Ba" and "BB", stay out because the whole text is compared, not a prefix.
  EXPECT_EQ(Ids(got), (std::vector<int32_t>{6, 8}));
  // A constant of another type than the field's is left to evaluation.
  EXPECT_EQ(FindIndexForFilterNode(cursor, NumberNode(4, TFilterNode::coEQ, 1)), -1);
}

}  // namespace
