// The cursor's positioning and reading: ends, record numbers, physical
// order, next and prior, record blocks, bookmarks and their comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/cursor/cursor_fixture.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// Table "Numeros": Codigo integer (unique index "PorCodigo"), Nombre text,
// with the automatic primary index.
class CursorNavigationTest : public CursorTest {
 protected:
  // Codes are appended in the order given, so in physical order the record number is the code's
  // place in the list, counted from 1. PorCodigo is unique, so a list must not repeat a code. The
  // definition goes into entry 1 of IndexDefinitions, while NumberOfIndexes counts just this one
  // index.
  TDataCursor& CreateNumbers(const std::vector<int32_t>& codes) {
    TTableCreateParams params = Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Nombre", kFieldTypeString, 0, 20)});
    params.NumberOfIndexes = 1;
    TIndexDefinition& index = params.IndexDefinitions[1];
    index.IndexName = "PorCodigo";
    index.KeyUnique = true;
    index.KeyFieldCount = 1;
    index.KeyFields[0] = 1;
    TDataCursor& cursor = CreateOpen("Numeros", params);
    for (int32_t code : codes) Append(cursor, code);
    return cursor;
  }

  static void Append(TDataCursor& cursor, int32_t code) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    uint8_t value[4];
    WriteI32(value, 0, code);
    cursor.PutField(1, record.data(), value);
    const std::string name = "N" + std::to_string(code);
    // PutField receives no length, so the text is passed with its terminating zero.
    cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    cursor.AppendRecord(record.data());
  }

  // A blank field gives -1, which no test uses as a code, so a cleared or missing record cannot be
  // mistaken for a real one.
  static int32_t Code(TDataCursor& cursor, const uint8_t* record) {
    bool blank = true;
    uint8_t value[4] = {};
    cursor.GetField(1, record, blank, value);
    return blank ? -1 : ReadI32(value, 0);
  }

  // The codes met walking forward from the start.
  static std::vector<int32_t> Walk(TDataCursor& cursor) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    std::vector<int32_t> codes;
    // SetToBegin stands before the first record, so the first GetNextRecord returns that record
    // and skips nothing. The loop ends on any code other than 0, and leaves the cursor past the
    // last record.
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) codes.push_back(Code(cursor, record.data()));
    return codes;
  }
};

TEST_F(CursorNavigationTest, EmptySetAnswersNoCurrentRecordAndEndCodes) {
  TDataCursor& cursor = CreateNumbers({});
  // The 0xEE fill shows that a failed GetCurrentRecord clears the caller's buffer instead of
  // leaving the old bytes in it.
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()), 0xEE);
  cursor.SetToBegin();
  // An empty set is the case where both ends are true at once.
  EXPECT_TRUE(cursor.GetBOF() && cursor.GetEOF());
  EXPECT_EQ(cursor.GetCurrentRecord(record.data()), NUXTOR_NOCURRREC);
  EXPECT_EQ(record, std::vector<uint8_t>(record.size(), 0));
  EXPECT_EQ(cursor.GetNextRecord(record.data()), NUXTOR_EOF);
  EXPECT_EQ(cursor.GetPriorRecord(record.data()), NUXTOR_BOF);
  // The same answer is expected without an index and coming from the other end.
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  cursor.SetToEnd();
  EXPECT_EQ(cursor.GetPriorRecord(record.data()), NUXTOR_BOF);
}

TEST_F(CursorNavigationTest, OneRecordIsFoundOnceInEachDirection) {
  TDataCursor& cursor = CreateNumbers({7});
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  EXPECT_EQ(Code(cursor, record.data()), 7);
  // The failed step moves the cursor past the record. That is why the GetPriorRecord below returns
  // 7 again instead of reporting the beginning.
  EXPECT_EQ(cursor.GetNextRecord(record.data()), NUXTOR_EOF);
  EXPECT_TRUE(cursor.GetEOF());
  ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
  EXPECT_EQ(Code(cursor, record.data()), 7);
  EXPECT_EQ(cursor.GetPriorRecord(record.data()), NUXTOR_BOF);
}

TEST_F(CursorNavigationTest, IndexOrderPhysicalOrderAndRecordNumbers) {
  TDataCursor& cursor = CreateNumbers({30, 10, 50, 20, 40});
  cursor.SelectIndex("PorCodigo");
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{10, 20, 30, 40, 50}));
  // Under an index the number is the place in key order, so 2 is code 20. In physical order
  // further down, 3 is the third record appended, code 50.
  EXPECT_TRUE(cursor.SetToRecordNumber(2));
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Code(cursor, record.data()), 20);
  // With five records, number 9 is refused and the cursor ends up at the end of the set, not where
  // it was before.
  EXPECT_FALSE(cursor.SetToRecordNumber(9));
  EXPECT_TRUE(cursor.GetEOF());

  cursor.SelectIndex("");  // the automatic primary index: insertion order
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{30, 10, 50, 20, 40}));
  // With nothing deleted, the slots follow the order of the appends, so this walk equals the one
  // by the primary index.
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{30, 10, 50, 20, 40}));
  EXPECT_TRUE(cursor.SetToRecordNumber(3));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Code(cursor, record.data()), 50);

  // Backwards from the end.
  cursor.SelectIndex("PorCodigo");
  // SetToEnd stands after the last record, so the first GetPriorRecord returns 50 itself.
  cursor.SetToEnd();
  std::vector<int32_t> backward;
  while (cursor.GetPriorRecord(record.data()) == 0) backward.push_back(Code(cursor, record.data()));
  EXPECT_EQ(backward, (std::vector<int32_t>{50, 40, 30, 20, 10}));
}

TEST_F(CursorNavigationTest, PhysicalOrderSkipsDeletedSlots) {
  TDataCursor& cursor = CreateNumbers({1, 2, 3, 4});
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  // In physical order a number names a slot and does not shift when an earlier record goes: after
  // slot 1 is deleted, 3 still means code 3. Under an index it would by then mean the third record
  // left, code 4.
  for (int32_t number : {1, 3}) {
    ASSERT_TRUE(cursor.SetToRecordNumber(number));
    ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
    cursor.DeleteRecord(record.data());
  }
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{2, 4}));
  EXPECT_FALSE(cursor.SetToRecordNumber(3));  // deleted: the cursor moves on to 4
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Code(cursor, record.data()), 4);
}

TEST_F(CursorNavigationTest, RecordBlocksFillZeroAndShift) {
  TDataCursor& cursor = CreateNumbers({3, 1, 2});
  cursor.SelectIndex("PorCodigo");
  const size_t size = static_cast<size_t>(cursor.GetRecordSize());
  const size_t mark = static_cast<size_t>(cursor.GetBookmarkSize());
  // Ten slots for three records, filled with 0xEE so that every slot the call clears or leaves
  // alone can be told apart.
  std::vector<uint8_t> records(10 * size, 0xEE);
  std::vector<uint8_t> bookmarks(10 * mark, 0xEE);
  int32_t count = 10;
  // `count` goes in as the number of slots and comes back as the number of records read. A block
  // that is only partly filled returns NUXTOR_EOF, yet its three records are valid, so callers
  // must look at the count and not only at the code.
  EXPECT_EQ(cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data()), NUXTOR_EOF);
  ASSERT_EQ(count, 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Code(cursor, &records[i * size]), i + 1);
  EXPECT_EQ(std::vector<uint8_t>(records.begin() + 3 * size, records.end()), std::vector<uint8_t>(7 * size, 0));

  std::fill(records.begin(), records.end(), 0xEE);
  count = 10;
  // The block is read from the end backwards, but the records still come out in ascending order
  // from slot 0. With three records for ten slots they have to be shifted down to the front.
  EXPECT_EQ(cursor.ReadLastRecordBlock(count, records.data(), bookmarks.data()), NUXTOR_BOF);
  ASSERT_EQ(count, 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Code(cursor, &records[i * size]), i + 1);

  // From the second record's bookmark: the record itself (offset 0), the
  // one after it (offset 1), and the position kept with ResetPosition.
  const std::vector<uint8_t> second(bookmarks.begin() + mark, bookmarks.begin() + 2 * mark);
  count = 2;
  // Codes 2 and 3 fill both slots, so the result is 0 even though 3 is the last record. The end is
  // reported only when a slot stays empty.
  EXPECT_EQ(cursor.ReadBookmarkRecordBlock(0, second.data(), bookmarks.data(), records.data(), count, true), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Code(cursor, &records[0]), 2);
  EXPECT_EQ(Code(cursor, &records[size]), 3);
  count = 5;
  // Offset 1 starts after the marked record, at code 3. That is the only one left for five slots,
  // hence the end code with a count of 1.
  EXPECT_EQ(cursor.ReadBookmarkRecordBlock(1, second.data(), bookmarks.data(), records.data(), count, false),
            NUXTOR_EOF);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Code(cursor, &records[0]), 3);

  count = 2;
  EXPECT_EQ(cursor.ReadAbsoluteRecordBlock(2, count, bookmarks.data(), records.data()), 0);
  EXPECT_EQ(Code(cursor, &records[0]), 2);
  EXPECT_EQ(Code(cursor, &records[size]), 3);
}

// The blocks at the ends of the set read the end record where they stand
// and leave the cursor where single reads of the same records would: on
// the block's last record, or on the crack when no slot was asked for.
TEST_F(CursorNavigationTest, EndBlocksLeaveTheCursorWhereSingleReadsWould) {
  TDataCursor& cursor = CreateNumbers({30, 10, 50, 20, 40});
  const size_t size = static_cast<size_t>(cursor.GetRecordSize());
  // Four slots are enough because no block below asks for more.
  std::vector<uint8_t> records(4 * size);
  std::vector<uint8_t> bookmarks(4 * static_cast<size_t>(cursor.GetBookmarkSize()));
  std::vector<uint8_t> record(size);
  // `low` doubles as the flag for having a range, which works because the codes begin at 10.
  // `codes` lists what the order must deliver, and its length decides the expected return codes.
  struct Order {
    const char* name;  // nullptr: physical order
    int32_t low, high;  // range on Codigo, 0: none
    std::vector<int32_t> codes;
  };
  // The four cases are a full index, the physical order, a range of three records with both bounds
  // included, and a range that falls between 30 and 40 and so holds nothing.
  const std::vector<Order> orders = {{"PorCodigo", 0, 0, {10, 20, 30, 40, 50}},
                                     {nullptr, 0, 0, {30, 10, 50, 20, 40}},
                                     {"PorCodigo", 20, 40, {20, 30, 40}},
                                     {"PorCodigo", 31, 39, {}}};
  for (const Order& order : orders) {
    SCOPED_TRACE(testing::Message() << (order.name ? order.name : "physical") << " " << order.low);
    if (order.name != nullptr) {
      cursor.SelectIndex(order.name);
    } else {
      cursor.InternalSetIndexPos(kPhysicalOrderPos);
    }
    if (order.low != 0) {
      // The ends of a range are passed as whole record buffers in which only Codigo is set. They
      // are initialised first so that the other field holds no stray bytes.
      std::vector<uint8_t> low(size), high(size);
      cursor.InitRecord(low.data());
      cursor.InitRecord(high.data());
      uint8_t value[4];
      WriteI32(value, 0, order.low);
      cursor.PutField(1, low.data(), value);
      WriteI32(value, 0, order.high);
      cursor.PutField(1, high.data(), value);
      cursor.SetRange(false, low.data(), 1, high.data(), 1);
    }
    const std::vector<int32_t>& codes = order.codes;
    const int32_t n = static_cast<int32_t>(codes.size());

    int32_t count = 2;
    const uint16_t first = cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    // A set of five or three fills both slots and returns 0. The empty range fills none, so it
    // gives the end code and a count of 0.
    EXPECT_EQ(first, n < 2 ? NUXTOR_EOF : 0);
    ASSERT_EQ(count, std::min(n, 2));
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(Code(cursor, &records[i * size]), codes[i]);
    // The cursor stands on the second record read, so the next single read must give the third: 30
    // of the five in key order, 40 in the range.
    if (n > 2) {
      ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
      EXPECT_EQ(Code(cursor, record.data()), codes[2]);
    }
    // Asking for no slots returns 0 even for the empty set and just places the cursor before the
    // first record. The GetPriorRecord below confirms it.
    count = 0;
    EXPECT_EQ(cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data()), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cursor.GetPriorRecord(record.data()), NUXTOR_BOF);
    // The call is repeated because the GetPriorRecord in between has used the position it left.
    count = 0;
    EXPECT_EQ(cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data()), 0);
    if (n > 0) {
      ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
      EXPECT_EQ(Code(cursor, record.data()), codes[0]);
    }

    count = 2;
    const uint16_t last = cursor.ReadLastRecordBlock(count, records.data(), bookmarks.data());
    EXPECT_EQ(last, n < 2 ? NUXTOR_BOF : 0);
    ASSERT_EQ(count, std::min(n, 2));
    // The last two records arrive in ascending order: with five codes, n - count is 3, so the
    // slots hold codes[3] and codes[4], which are 40 and 50.
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(Code(cursor, &records[i * size]), codes[n - count + i]);
    // The block was read backwards, so the cursor stands on its first slot. With 40 and 50 read,
    // the prior record is 30, which is codes[n - 3].
    if (n > 2) {
      ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
      EXPECT_EQ(Code(cursor, record.data()), codes[n - 3]);
    }
    // With no slots asked for, the cursor is placed after the last record, so a step forward
    // reports the end.
    count = 0;
    EXPECT_EQ(cursor.ReadLastRecordBlock(count, records.data(), bookmarks.data()), 0);
    EXPECT_EQ(cursor.GetNextRecord(record.data()), NUXTOR_EOF);
    count = 0;
    EXPECT_EQ(cursor.ReadLastRecordBlock(count, records.data(), bookmarks.data()), 0);
    if (n > 0) {
      ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
      EXPECT_EQ(Code(cursor, record.data()), codes[n - 1]);
    }

    // Five codes fill the four slots and return 0; the range of three and the empty one run out
    // first and return the end code.
    count = 4;
    EXPECT_EQ(cursor.ReadAbsoluteRecordBlock(1, count, bookmarks.data(), records.data()), n <= 4 ? NUXTOR_EOF : 0);
    ASSERT_EQ(count, std::min(n, 4));
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(Code(cursor, &records[i * size]), codes[i]);
    // The range is lifted so that the next entry of the list starts from the whole set.
    if (order.low != 0) cursor.CancelRange();
  }
}

// Blocks of any size read, over a set spanning many index leaves, what
// single reads of it read, and leave the cursor on the block's last record:
// with and without a range, whose ends fall inside leaves.
TEST_F(CursorNavigationTest, BlocksAcrossLeavesReadWhatSingleReadsRead) {
  // Even codes 2 .. 6000 appended out of key order (3001 is prime).
  std::vector<int32_t> appended;
  // Since 3001 is prime and does not divide 7919, the remainders run through 1 to 3000 without
  // repeating. For example, i = 1 gives 1917 and code 3834, and i = 2 gives 833 and code 1666. The
  // largest product, 3000 * 7919, still fits an int32_t.
  for (int32_t i = 1; i <= 3000; ++i) appended.push_back(i * 7919 % 3001 * 2);
  TDataCursor& cursor = CreateNumbers(appended);
  cursor.SelectIndex("PorCodigo");
  const size_t size = static_cast<size_t>(cursor.GetRecordSize());
  std::vector<uint8_t> record(size);
  // The bounds are odd, so they match no key. The range holds the even codes 1002 to 5000, which
  // are 2000 records. A low of 0 means no range.
  for (const auto& [low, high] : {std::pair{0, 0}, std::pair{1001, 5001}}) {
    if (low != 0) {
      std::vector<uint8_t> from(size), to(size);
      cursor.InitRecord(from.data());
      cursor.InitRecord(to.data());
      uint8_t value[4];
      WriteI32(value, 0, low);
      cursor.PutField(1, from.data(), value);
      WriteI32(value, 0, high);
      cursor.PutField(1, to.data(), value);
      cursor.SetRange(false, from.data(), 1, to.data(), 1);
    }
    const std::vector<int32_t> single = Walk(cursor);
    // Checking the size of the reference list first keeps the comparison below from passing when
    // both ways of reading stop early.
    ASSERT_EQ(single.size(), low == 0 ? 3000u : 2000u);
    // The sizes cover both kinds of ending: 3 divides 3000 evenly and 16 divides 2000 evenly,
    // while 333 leaves 3 records of the 3000 and 2 of the 2000 for a last, partial block.
    for (const int32_t block : {1, 3, 16, 333}) {
      SCOPED_TRACE(testing::Message() << "range " << low << " block " << block);
      std::vector<uint8_t> records(static_cast<size_t>(block) * size);
      std::vector<uint8_t> bookmarks(static_cast<size_t>(block) * static_cast<size_t>(cursor.GetBookmarkSize()));
      std::vector<int32_t> read;
      uint16_t code = 0;
      // Only the first pass calls ReadFirstRecordBlock. The later ones continue from where the
      // cursor stands, so a wrong position after one block would show up as repeated or skipped
      // codes.
      for (bool first = true; code == 0; first = false) {
        int32_t count = block;
        code = first ? cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data())
                     : cursor.ReadNextRecordBlock(count, records.data(), bookmarks.data());
        // A block that returns 0 must be full. The last one, which returns another code, may hold
        // any number of records, none included.
        ASSERT_EQ(count, code == 0 ? block : count);
        for (int32_t i = 0; i < count; ++i) read.push_back(Code(cursor, &records[static_cast<size_t>(i) * size]));
        // The position is checked only after full blocks. The records of the final block have
        // already been added to `read` by then, and the loop ends.
        if (code != 0 || count == 0) continue;
        // The cursor stands on the block's last record.
        ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
        EXPECT_EQ(Code(cursor, record.data()), read.back());
      }
      EXPECT_EQ(code, NUXTOR_EOF);
      EXPECT_EQ(read, single);
    }
    if (low != 0) cursor.CancelRange();
  }
}

// The block is read first and the record deleted afterwards, so the caller's records and bookmarks
// are out of date when the refresh runs.
TEST_F(CursorNavigationTest, RefreshRecordBlockMarksGoneRecords) {
  TDataCursor& cursor = CreateNumbers({1, 2});
  cursor.SelectIndex("PorCodigo");
  const size_t size = static_cast<size_t>(cursor.GetRecordSize());
  std::vector<uint8_t> records(2 * size);
  std::vector<uint8_t> bookmarks(2 * static_cast<size_t>(cursor.GetBookmarkSize()));
  int32_t count = 2;
  cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
  std::vector<uint8_t> record(size);
  ASSERT_TRUE(cursor.SetToRecordNumber(1));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  cursor.DeleteRecord(record.data());
  cursor.RefreshRecordBlock(2, records.data(), bookmarks.data());
  // A record that has gone does not make the call fail. Its slot is marked with 1 in the first
  // byte and the error code in the four bytes after it, so a caller must test that byte before
  // using the slot. The second record has 0 there and keeps its data.
  EXPECT_EQ(records[0], 1);
  EXPECT_EQ(ReadI32({&records[1], 4}, 0), NUXTOR_KEYORRECDELETED);
  EXPECT_EQ(records[size], 0);
  EXPECT_EQ(Code(cursor, &records[size]), 2);
}

TEST_F(CursorNavigationTest, BookmarksCompareAndReturn) {
  TDataCursor& cursor = CreateNumbers({5, 6, 7, 8, 9, 10, 11, 12});
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  // In physical order a bookmark is just the record number in four bytes, which is what the check
  // of 7 below reads back.
  ASSERT_EQ(cursor.GetBookmarkSize(), 4);
  std::vector<uint8_t> seventh(4), fifth(4);
  ASSERT_TRUE(cursor.SetToRecordNumber(7));
  cursor.GetBookmark(seventh.data());
  EXPECT_EQ(ReadI32(seventh, 0), 7);
  ASSERT_TRUE(cursor.SetToRecordNumber(5));
  cursor.GetBookmark(fifth.data());
  // The result is negative when the first bookmark comes earlier in the order, positive when it
  // comes later, and 0 for the same record.
  EXPECT_EQ(cursor.CompareBookmarks(fifth.data(), seventh.data()), -1);
  EXPECT_EQ(cursor.CompareBookmarks(seventh.data(), fifth.data()), 1);
  EXPECT_EQ(cursor.CompareBookmarks(seventh.data(), seventh.data()), 0);

  // Under an index: a deleted record's bookmark is refused exactly and
  // reached near (on the next record).
  cursor.SelectIndex("PorCodigo");
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  // The buffer is sized after SelectIndex, because the bookmark size belongs to the current order
  // and the four bytes used above need not be enough here.
  std::vector<uint8_t> mark(static_cast<size_t>(cursor.GetBookmarkSize()));
  ASSERT_TRUE(cursor.SetToRecordNumber(3));  // code 7
  cursor.GetBookmark(mark.data());
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  cursor.DeleteRecord(record.data());
  // The cursor is moved away first, so that standing on code 8 afterwards can only be the work of
  // the bookmark.
  cursor.SetToBegin();
  EXPECT_FALSE(cursor.SetToBookmark(mark.data()));
  EXPECT_TRUE(cursor.SetToBookmark(mark.data(), true));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Code(cursor, record.data()), 8);
}

TEST_F(CursorNavigationTest, SetToDataCursorFindsTheSameRecordOrRaises) {
  // The creating cursor is exclusive, so it is closed before two others open the table together.
  CreateNumbers({4, 2, 9}).CloseCursor();
  TDataCursor& source = NewCursor("Numeros");
  source.OpenCursor();
  source.SelectIndex("PorCodigo");
  ASSERT_TRUE(source.SetToRecordNumber(3));  // code 9
  TDataCursor& other = NewCursor("Numeros");
  other.OpenCursor();
  // The cursors read in different orders here, so the source's place in its index is of no use to
  // the other one and the record itself has to be found. The second round repeats it with both on
  // PorCodigo.
  other.InternalSetIndexPos(kPhysicalOrderPos);
  other.SetToDataCursor(source);
  std::vector<uint8_t> record(static_cast<size_t>(other.GetRecordSize()));
  ASSERT_EQ(other.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Code(other, record.data()), 9);
  other.SelectIndex("PorCodigo");
  other.SetToDataCursor(source);
  ASSERT_EQ(other.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Code(other, record.data()), 9);
}

TEST_F(CursorNavigationTest, PropertiesAndSizesOpenOrClosed) {
  TTableCreateParams params = Table({Field(1, "Codigo", kFieldTypeInteger)});
  params.NewDescription = "Numeros de prueba";
  params.NewUserMajorVersion = 3;
  TDataCursor& cursor = CreateOpen("Props", params);
  // Locks of an exclusive cursor do nothing and never fail.
  cursor.LockTable();
  cursor.LockRecord(1);
  EXPECT_FALSE(cursor.TableIsLocked());
  EXPECT_EQ(cursor.GetDescription(), "Numeros de prueba");
  // The expected size is taken from the disk while the cursor is open. Only the data and index
  // files are added up, since the table has no memo field.
  const int64_t files = static_cast<int64_t>(std::filesystem::file_size(dir_.path() + "/Props.dat") +
                                             std::filesystem::file_size(dir_.path() + "/Props.idx"));
  cursor.CloseCursor();
  // A closed cursor reports a table size of 0, yet it still answers for the description and the
  // version. The table is opened again below because the real size needs an open cursor.
  EXPECT_EQ(cursor.GetTableSize(), 0);
  EXPECT_EQ(cursor.GetDescription(), "Numeros de prueba");
  EXPECT_EQ(cursor.GetUserMajorVersion(), 3);
  EXPECT_FALSE(cursor.GetEncrypted());
  EXPECT_EQ(cursor.GetPassword(), "");
  EXPECT_FALSE(cursor.GetVersionNum().empty());
  cursor.OpenCursor();
  EXPECT_EQ(cursor.GetTableSize(), files);
  // Of each 4096-byte page, 13 bytes are not available to the index, which leaves 4083.
  EXPECT_EQ(cursor.GetIndexPageBufferSize(), 4096 - 13);
}

}  // namespace
