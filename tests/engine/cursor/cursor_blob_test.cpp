// BLOB values through the cursor: opening, reading, writing, truncating and
// freeing, chains kept with their record slot, a value rewritten by
// another cursor, and the limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "tests/engine/cursor/cursor_fixture.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// Table "Notas": Codigo integer, Texto memo (512-byte blocks: 494 data
// bytes each).
class CursorBlobTest : public CursorTest {
 protected:
  // The returned cursor is owned by the fixture's list, so the reference stays valid when a test
  // adds more cursors. The tests that count physical blocks use the default compression of 0,
  // where the stored length is the text length; those that pass 6 never count blocks.
  TDataCursor& CreateNotes(uint8_t compression = 0) {
    TFieldDefinition memo = Field(2, "Texto", kFieldTypeBlob, kMemoSubType);
    memo.Compression = compression;
    return CreateOpen("Notas", Table({Field(1, "Codigo", kFieldTypeInteger), memo}));
  }

  // InitRecord must come before PutField, because it sets up the whole buffer. The memo field is
  // left as InitRecord made it, so the first OpenBlob on the record starts from an empty value.
  std::vector<uint8_t> NewRecord(TDataCursor& cursor, int32_t code) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    uint8_t value[4];
    WriteI32(value, 0, code);
    cursor.PutField(1, record.data(), value);
    return record;
  }

  // Appends a record whose memo holds `text`.
  void AppendNote(TDataCursor& cursor, int32_t code, const std::string& text) {
    // The value stays open until AppendRecord has run, because the bytes given to PutBlob reach
    // the table with the record. Only then does FreeBlob give back the handle opened here. The
    // cursor is left on the new record, which callers rely on when they call GetCurrentRecord
    // next.
    std::vector<uint8_t> record = NewRecord(cursor, code);
    int32_t size = 0;
    cursor.OpenBlob(2, record.data(), TDataCursor::kBlobWrite, false, false, size);
    cursor.PutBlob(2, record.data(), 0, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    cursor.AppendRecord(record.data());
    cursor.FreeBlob(2, record.data());
  }

  // OpenBlob reports the size, which sizes the string before GetBlob fills it. The count is not
  // returned: a short read would leave zero bytes at the end of the text and so fail the caller's
  // comparison. An empty value gives an empty string.
  static std::string Read(TDataCursor& cursor, uint8_t* record) {
    int32_t size = 0;
    cursor.OpenBlob(2, record, TDataCursor::kBlobRead, false, false, size);
    std::string text(static_cast<size_t>(size), '\0');
    int32_t count = 0;
    cursor.GetBlob(2, record, 0, reinterpret_cast<uint8_t*>(text.data()), size, count);
    cursor.FreeBlob(2, record);
    return text;
  }

  static int32_t FirstBlock(TDataCursor& cursor, const uint8_t* record) {
    // The number sits one byte into the field, after its first byte. The same four bytes carry the
    // handle while a value is open, so this is meaningful only on a record just read from the
    // table.
    return ReadI32({record + cursor.GetFieldDefinition(2).Offset + 1, 4}, 0);
  }
};

TEST_F(CursorBlobTest, EmptyValueTakesOneBlockWhenWritten) {
  TDataCursor& cursor = CreateNotes();
  std::vector<uint8_t> record = NewRecord(cursor, 1);
  // Starting at -1 shows that OpenBlob itself stored the 0.
  int32_t size = -1;
  cursor.OpenBlob(2, record.data(), TDataCursor::kBlobWrite, false, false, size);
  EXPECT_EQ(size, 0);
  // Opening a value for writing takes no block yet. One is in use once the ten bytes have been put
  // and the record appended, as the second count shows.
  EXPECT_EQ(cursor.GetPhysicalBlocksUsed(), 0);
  cursor.PutBlob(2, record.data(), 0, reinterpret_cast<const uint8_t*>("0123456789"), 10);
  cursor.AppendRecord(record.data());
  EXPECT_EQ(cursor.GetPhysicalBlocksUsed(), 1);
  // A second buffer is used because the block number and signature checked below must be the ones
  // stored in the table, not what the open value left in `record`.
  std::vector<uint8_t> stored(record.size());
  ASSERT_EQ(cursor.GetCurrentRecord(stored.data()), 0);
  EXPECT_EQ(FirstBlock(cursor, stored.data()), 1);
  EXPECT_NE(cursor.GetBlobSignature(2, stored.data(), false), 0);
  EXPECT_EQ(Read(cursor, stored.data()), "0123456789");
  // Of each 512-byte block 494 bytes carry data, so 18 go to the block's own bookkeeping. The text
  // lengths in the other tests are chosen around this number.
  EXPECT_EQ(cursor.GetBlobBlockBufferSize(), 494);
}

TEST_F(CursorBlobTest, OpenTwiceGetPutTruncateAndModes) {
  TDataCursor& cursor = CreateNotes();
  std::vector<uint8_t> record = NewRecord(cursor, 1);
  int32_t size = 0;
  cursor.OpenBlob(2, record.data(), TDataCursor::kBlobWrite, false, false, size);
  // Opening the same field of the same record again finds the value already open, so the open
  // count stays at 1. Each open still needs its own free: the handle is valid after the first
  // FreeBlob and ends with the second one further down.
  cursor.OpenBlob(2, record.data(), TDataCursor::kBlobWrite, false, false, size);
  EXPECT_EQ(cursor.GetOpenBlobCount(), 1);
  cursor.FreeBlob(2, record.data());
  EXPECT_TRUE(cursor.ValidBlobHandle(2, record.data()));

  // Writing past the end zero-fills the gap.
  cursor.PutBlob(2, record.data(), 100, reinterpret_cast<const uint8_t*>("abc"), 3);
  // Three bytes written at offset 100 of an empty value give 100 + 3 = 103.
  cursor.GetBlobSize(2, record.data(), size);
  EXPECT_EQ(size, 103);
  // The 0xEE fill makes sure that the zeros checked below come from the value and not from the
  // buffer.
  std::vector<uint8_t> out(10, 0xEE);
  int32_t count = -1;
  // Ten bytes are asked for at offset 98, but only 103 - 98 = 5 exist. The first two belong to the
  // zero-filled gap and the other three are the text.
  cursor.GetBlob(2, record.data(), 98, out.data(), 10, count);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), (std::vector<uint8_t>{0, 0, 'a', 'b', 'c'}));
  // Reading wholly past the end is no error; it gives a count of 0.
  cursor.GetBlob(2, record.data(), 200, out.data(), 10, count);
  EXPECT_EQ(count, 0);
  cursor.TruncateBlob(2, record.data(), 101);
  cursor.GetBlobSize(2, record.data(), size);
  EXPECT_EQ(size, 101);
  cursor.FreeBlob(2, record.data());
  EXPECT_FALSE(cursor.ValidBlobHandle(2, record.data()));
  // Once the last open has been freed, the handle left in the record is refused rather than read
  // as an empty value.
  EXPECT_EQ(ErrorOf([&] { cursor.GetBlobSize(2, record.data(), size); }), NUXTOR_INVALIDBLOBHANDLE);

  // A value opened for reading is not changed by writes.
  AppendNote(cursor, 2, "fijo");
  std::vector<uint8_t> stored(record.size());
  ASSERT_EQ(cursor.GetCurrentRecord(stored.data()), 0);
  cursor.OpenBlob(2, stored.data(), TDataCursor::kBlobRead, false, false, size);
  // Neither call raises on a value opened for reading; both are ignored, so the size stays 4. Code
  // that writes must open with kBlobWrite, since nothing else reports the lost change.
  cursor.PutBlob(2, stored.data(), 0, reinterpret_cast<const uint8_t*>("XXXX"), 4);
  cursor.TruncateBlob(2, stored.data(), 1);
  cursor.GetBlobSize(2, stored.data(), size);
  EXPECT_EQ(size, 4);
  cursor.FreeBlob(2, stored.data());
  // The value is opened afresh here, which shows that the ignored calls did not reach the stored
  // bytes either.
  EXPECT_EQ(Read(cursor, stored.data()), "fijo");

  // A handle that is not open.
  WriteI32({stored.data() + cursor.GetFieldDefinition(2).Offset + 1, 4}, 0, -77);
  // OpenBlob reports a number it cannot resolve as a bad offset, while GetBlobSize above reports a
  // bad handle. The two codes are not interchangeable.
  EXPECT_EQ(ErrorOf([&] { cursor.OpenBlob(2, stored.data(), TDataCursor::kBlobRead, false, false, size); }),
            NUXTOR_INVALIDBLOBOFFSET);
}

TEST_F(CursorBlobTest, The129thOpenValueIsRefused) {
  TDataCursor& cursor = CreateNotes();
  std::vector<std::vector<uint8_t>> records;
  int32_t size = 0;
  // Each open value needs its own record buffer, because opening the same field of the same record
  // twice counts once. The buffers are kept in `records` so that they outlive the loop while their
  // values are open.
  for (int i = 0; i < 128; ++i) {
    records.push_back(NewRecord(cursor, i));
    cursor.OpenBlob(2, records.back().data(), TDataCursor::kBlobWrite, false, false, size);
  }
  std::vector<uint8_t> one_more = NewRecord(cursor, 999);
  EXPECT_EQ(ErrorOf([&] { cursor.OpenBlob(2, one_more.data(), TDataCursor::kBlobWrite, false, false, size); }),
            NUXTOR_OPENBLOBLIMIT);
  // None of these records was posted or freed one by one; this single call ends all 128 open
  // values.
  cursor.FreeAllBlobs(true);
  EXPECT_EQ(cursor.GetOpenBlobCount(), 0);
}

TEST_F(CursorBlobTest, ChainsStayWithTheirSlotAndAreReused) {
  TDataCursor& cursor = CreateNotes();
  // 1200 bytes are 494 + 494 + 212, hence the third block.
  AppendNote(cursor, 1, std::string(1200, 'a'));  // three blocks
  EXPECT_EQ(cursor.GetPhysicalBlocksUsed(), 3);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);

  // Shrink to one block, then grow again: the chain's blocks are reused.
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  int32_t size = 0;
  cursor.OpenBlob(2, record.data(), TDataCursor::kBlobWrite, false, false, size);
  // The cut is made on the open value. ModifyRecord has to follow while the value is still open
  // for the shorter text to be stored.
  cursor.TruncateBlob(2, record.data(), 10);
  cursor.ModifyRecord(record.data());
  cursor.FreeBlob(2, record.data());
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Read(cursor, record.data()), std::string(10, 'a'));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  cursor.OpenBlob(2, record.data(), TDataCursor::kBlobWrite, false, false, size);
  // 1400 bytes are 494 + 494 + 412, again three blocks. The count of 3 below therefore holds only
  // if the chain's two spare blocks are taken again; new ones would raise it to 5.
  const std::string longer(1400, 'b');
  // No truncation is needed first, because the 1400 bytes cover the 10 that were there.
  cursor.PutBlob(2, record.data(), 0, reinterpret_cast<const uint8_t*>(longer.data()), 1400);
  cursor.ModifyRecord(record.data());
  cursor.FreeBlob(2, record.data());
  EXPECT_EQ(cursor.GetPhysicalBlocksUsed(), 3);

  // Deleted: the slot keeps its emptied chain; the next record there
  // writes into it.
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  // The record was read again just before, so the delete works on its state after the last
  // ModifyRecord and not on the older buffer.
  cursor.DeleteRecord(record.data());
  // 900 bytes need only two blocks (494 + 406). The total still stays at 3, since the third
  // remains with the slot's chain.
  AppendNote(cursor, 2, std::string(900, 'c'));
  EXPECT_EQ(cursor.GetPhysicalBlocksUsed(), 3);
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  // Record number 1 shows that the append took the deleted slot, without which the block count
  // would prove nothing about reuse.
  EXPECT_EQ(TDataCursor::GetRecordNo(record.data()), 1);
  EXPECT_EQ(Read(cursor, record.data()), std::string(900, 'c'));

  // A record there whose value was opened and left empty (a master screen
  // saving an empty address) names the emptied chain as it stands; it
  // named it without its signature, and every read of it failed as
  // corrupt (a customer included after one with an address was deleted).
  cursor.DeleteRecord(record.data());
  std::vector<uint8_t> empty = NewRecord(cursor, 3);
  // Opened for writing but never given bytes, so the record is posted with an open value of length
  // 0.
  cursor.OpenBlob(2, empty.data(), TDataCursor::kBlobWrite, false, false, size);
  cursor.AppendRecord(empty.data());
  cursor.FreeBlob(2, empty.data());
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(TDataCursor::GetRecordNo(record.data()), 1);
  EXPECT_EQ(Read(cursor, record.data()), "");
  // Slot 1 is now held by the empty record, so this one goes to another slot and must read back
  // its own text.
  AppendNote(cursor, 4, "d");
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Read(cursor, record.data()), "d");
}

TEST_F(CursorBlobTest, AValueRewrittenByAnotherCursorIsReadAgain) {
  // CreateOpen leaves an exclusive cursor. It is closed so that the two cursors below can have the
  // table open at the same time.
  CreateNotes(6).CloseCursor();
  TDataCursor& first = NewCursor("Notas");
  first.OpenCursor();
  AppendNote(first, 1, "primera version");
  // `seen` is filled before the other cursor's change and deliberately not refreshed, so its
  // signature is out of date by the time it is read.
  std::vector<uint8_t> seen(static_cast<size_t>(first.GetRecordSize()));
  ASSERT_EQ(first.GetCurrentRecord(seen.data()), 0);

  TDataCursor& second = NewCursor("Notas");
  second.OpenCursor();
  // Each cursor has its own position, so this one has to step to the record itself before it can
  // modify it.
  second.SetToBegin();
  std::vector<uint8_t> record(seen.size());
  ASSERT_EQ(second.GetNextRecord(record.data()), 0);
  ASSERT_EQ(second.GetCurrentRecord(record.data(), true), 0);
  int32_t size = 0;
  second.OpenBlob(2, record.data(), TDataCursor::kBlobWrite, false, false, size);
  // Without the cut to 0, the seven new bytes would overwrite only the start of the fifteen old
  // ones and leave "segunda version".
  second.TruncateBlob(2, record.data(), 0);
  second.PutBlob(2, record.data(), 0, reinterpret_cast<const uint8_t*>("segunda"), 7);
  second.ModifyRecord(record.data());
  second.FreeBlob(2, record.data());

  // `seen` still names the old signature: the record is read again.
  EXPECT_EQ(Read(first, seen.data()), "segunda");

  // Gone meanwhile: 8708.
  ASSERT_EQ(second.GetCurrentRecord(record.data()), 0);
  std::vector<uint8_t> stale = record;
  // The copy still names the right first block but carries a signature that does not match. That
  // sends OpenBlob back to the record, and the delete below means it is no longer there.
  second.PutBlobSignature(2, stale.data(), false, 12345);
  second.DeleteRecord(record.data());
  EXPECT_EQ(ErrorOf([&] {
              int32_t ignored = 0;
              first.OpenBlob(2, stale.data(), TDataCursor::kBlobRead, false, false, ignored);
            }),
            NUXTOR_KEYORRECDELETED);
}

TEST_F(CursorBlobTest, CloneGivesOwnValuesAndNoAutoIncrement) {
  // The table is built by hand because this test needs a number field that the engine fills in,
  // which CreateNotes does not offer.
  TFieldDefinition memo = Field(2, "Texto", kFieldTypeBlob, kMemoSubType);
  TDataCursor& cursor = CreateOpen("Notas", Table({Field(1, "Numero", kFieldTypeInteger, 29), memo}));
  AppendNote(cursor, 0, "original");
  std::vector<uint8_t> clone(static_cast<size_t>(cursor.GetRecordSize()));
  ASSERT_EQ(cursor.CloneCurrentRecord(clone.data()), 0);
  // Starting at false shows that GetField set the flag.
  bool blank = false;
  cursor.GetField(1, clone.data(), blank);
  EXPECT_TRUE(blank);  // the auto-increment value is the new record's to get
  ASSERT_TRUE(cursor.ValidBlobHandle(2, clone.data()));
  // The clone's value is already open, so no OpenBlob is needed. Offset 8 is the length of
  // "original", which makes this an append and gives "original copia".
  cursor.PutBlob(2, clone.data(), 8, reinterpret_cast<const uint8_t*>(" copia"), 6);
  cursor.AppendRecord(clone.data());
  EXPECT_FALSE(cursor.ValidBlobHandle(2, clone.data()));  // engine-owned values end with the post
  EXPECT_EQ(cursor.GetOpenBlobCount(), 0);
  EXPECT_EQ(cursor.GetRecordCount(), 2);
  std::vector<uint8_t> record(clone.size());
  // In physical order the record numbers 1 and 2 name the slots themselves, so the original and
  // the copy are told apart by when they were added.
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  ASSERT_TRUE(cursor.SetToRecordNumber(1));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Read(cursor, record.data()), "original");
  ASSERT_TRUE(cursor.SetToRecordNumber(2));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Read(cursor, record.data()), "original copia");
  // The field was blank in the clone before the post, so the number found here was given while
  // appending.
  cursor.GetField(1, record.data(), blank);
  EXPECT_FALSE(blank);
}

TEST_F(CursorBlobTest, InflationStopsAtItsLimit) {
  const std::vector<uint8_t> zeros(1 << 16, 0);
  // 65536 zeros shrink to very little, which is the case where the stored length says nothing
  // about the inflated length and a limit is needed.
  const std::vector<uint8_t> stored = DataEngine()->Compress(zeros.data(), zeros.size(), 9);
  // The limit is inclusive: exactly 65536 bytes pass, while a limit of 65535 raises in the next
  // check instead of returning a cut result.
  EXPECT_EQ(DataEngine()->Decompress(stored.data(), stored.size(), zeros.size()), zeros);
  EXPECT_EQ(ErrorOf([&] { DataEngine()->Decompress(stored.data(), stored.size(), zeros.size() - 1); }),
            NUXTOR_UNCOMPRESS);

  // Damaged stored bytes of a compressed memo: 15002 naming the table, and
  // the cursor still works.
  TDataCursor& cursor = CreateNotes(6);
  AppendNote(cursor, 1, std::string(3000, 'q'));
  // The note is the first value in a new table, so its chain begins at block 1.
  TBlock* block = nullptr;
  ASSERT_TRUE(cursor.GetBlock(1, 1, block));
  // Flipping all eight bits changes the byte whatever it held. The block has to be marked dirty
  // before it is handed back with PutBlock, or the change might not be kept.
  block->Data()[2] ^= 0xFF;
  block->SetDirty();
  cursor.PutBlock(block);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  // Reading the record still succeeds, because the memo's bytes are inflated only when the value
  // is opened.
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  int32_t size = 0;
  EXPECT_EQ(ErrorOf([&] { cursor.OpenBlob(2, record.data(), TDataCursor::kBlobRead, false, false, size); }),
            NUXTOR_UNCOMPRESS);
  // A failed open leaves no half-open value behind, so the caller has nothing to free.
  EXPECT_EQ(cursor.GetOpenBlobCount(), 0);
}

}  // namespace
