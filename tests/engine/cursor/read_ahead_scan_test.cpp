// Record read-ahead seen from the cursor: walks in physical order read many
// records per physical read in either direction and still meet every record
// once; walks under an index read the records of the keys that follow at
// their first miss, many per read, but finds and jumps by record number read
// only the record they reach; and records read ahead are not served stale
// after another process changed them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_file.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/scenario.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

constexpr int32_t kRecords = 600;

TTableCreateParams NumbersTable() {
  return Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Nombre", kFieldTypeString, 0, 20)});
}

// The same table with its primary index on Codigo.
TTableCreateParams KeyedNumbersTable() {
  TTableCreateParams params = NumbersTable();
  TIndexDefinition& primary = params.IndexDefinitions[0];
  primary.KeyUnique = true;
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = 1;
  return params;
}

// The code the record appended `i`-th gets in a scrambled table: a
// permutation of 1..kRecords, so that key order and file order differ.
int32_t ScrambledCode(int32_t i) { return (i * 389) % kRecords + 1; }

std::string ScanNameOf(TDataCursor& cursor, const uint8_t* record) {
  bool blank = true;
  char value[21] = {};
  cursor.GetField(2, record, blank, reinterpret_cast<uint8_t*>(value));
  return blank ? "" : std::string(value);
}

int32_t ScanCodeOf(TDataCursor& cursor, const uint8_t* record) {
  bool blank = true;
  uint8_t value[4] = {};
  cursor.GetField(1, record, blank, value);
  return blank ? -1 : ReadI32(value, 0);
}

// args: directory, record number, new name. Renames that record as another
// program would.
KELVO_SCENARIO(read_ahead_rename) {
  TDataSession session(DataEngine());
  TDataDirectory* db = session.OpenDataDirectory("Empresa", args.at(0), false, false, false);
  TDataCursor cursor(db);
  cursor.SetTableName("Numeros");
  cursor.OpenCursor();
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  if (!cursor.SetToRecordNumber(std::stoi(args.at(1)))) return 2;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  // The edit starts from the record as read.
  if (cursor.GetCurrentRecord(record.data()) != 0) return 3;
  if (cursor.GetCurrentRecord(record.data(), true) != 0) return 4;
  cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(args.at(2).c_str()));
  cursor.ModifyRecord(record.data());
  return 0;
}

class ReadAheadScanTest : public CursorTest {
 protected:
  // Table "Numeros" with codes 1..kRecords appended in order, and a shared
  // cursor on it in physical order with an empty cache.
  // With `scrambled` the table is keyed on Codigo, record i has code
  // ScrambledCode(i), and the cursor walks the primary index.
  TDataCursor& Filled(bool scrambled = false) {
    TDataCursor& writer = CreateOpen("Numeros", scrambled ? KeyedNumbersTable() : NumbersTable());
    std::vector<uint8_t> record(static_cast<size_t>(writer.GetRecordSize()));
    for (int32_t i = 1; i <= kRecords; ++i) {
      const int32_t code = scrambled ? ScrambledCode(i) : i;
      writer.InitRecord(record.data());
      uint8_t value[4];
      WriteI32(value, 0, code);
      writer.PutField(1, record.data(), value);
      const std::string name = "N" + std::to_string(code);
      writer.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
      writer.AppendRecord(record.data());
    }
    writer.CloseCursor();
    TDataCursor& cursor = NewCursor("Numeros");
    cursor.OpenCursor();
    if (!scrambled) cursor.InternalSetIndexPos(kPhysicalOrderPos);
    return cursor;
  }
};

TEST_F(ReadAheadScanTest, PhysicalWalksReadManyRecordsPerReadInBothDirections) {
  TDataCursor& cursor = Filled();
  TDataFile& file = cursor.GetDataTable()->DataFile();
  ASSERT_GE(file.ReadAheadBuffers(), 16);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    cursor.GetDataTable()->DataFile().FreeBuffers();
    const int32_t reads_before = file.Reads();
    std::vector<int32_t> codes;
    if (forward) {
      cursor.SetToBegin();
      while (cursor.GetNextRecord(record.data()) == 0) codes.push_back(ScanCodeOf(cursor, record.data()));
    } else {
      cursor.SetToEnd();
      while (cursor.GetPriorRecord(record.data()) == 0) codes.insert(codes.begin(), ScanCodeOf(cursor, record.data()));
    }
    ASSERT_EQ(codes.size(), static_cast<size_t>(kRecords));
    for (int32_t i = 0; i < kRecords; ++i) ASSERT_EQ(codes[static_cast<size_t>(i)], i + 1);
    // One read per record before; now the reads double up to the allowance.
    EXPECT_LT(file.Reads() - reads_before, kRecords / 10);
  }
}

// Under strict change detection every operation re-reads the headers; the
// lazy kind looks at the disk only on a cache miss, cached records being
// as good as any it served before.
TEST_F(ReadAheadScanTest, RecordsReadAheadAreNotServedStaleAfterAnotherProcessChangedThem) {
  session_->SetStrictChangeDetection(true);
  TDataCursor& cursor = Filled();
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.SetToBegin();
  for (int32_t i = 0; i < 20; ++i) ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  // Records 16-31 came in with the read of record 16.
  ASSERT_EQ(kelvo_test::RunScenario("read_ahead_rename", {dir_.path(), "25", "cambiado"}), 0);
  std::vector<std::string> names;
  while (cursor.GetNextRecord(record.data()) == 0 && names.size() < 10) names.push_back(ScanNameOf(cursor, record.data()));
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names[3], "N24");
  EXPECT_EQ(names[4], "cambiado");
}

// Under an index the records lie all over the file: a miss of a walk also
// reads the records of the keys that follow, so that the walk pays the lock
// and change check once for them all, and records close in the file share
// a read.
TEST_F(ReadAheadScanTest, IndexWalksReadTheRecordsOfTheFollowingKeysAtTheirMiss) {
  TDataCursor& cursor = Filled(true);
  TDataFile& file = cursor.GetDataTable()->DataFile();
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    file.FreeBuffers();
    const int32_t reads_before = file.Reads();
    std::vector<int32_t> codes;
    if (forward) {
      cursor.SetToBegin();
      ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    } else {
      cursor.SetToEnd();
      ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
    }
    // The first miss read its record and the next keys' records.
    EXPECT_GT(file.BufferCount(), 1);
    codes.push_back(ScanCodeOf(cursor, record.data()));
    while ((forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data())) == 0) {
      codes.push_back(ScanCodeOf(cursor, record.data()));
    }
    ASSERT_EQ(codes.size(), static_cast<size_t>(kRecords));
    for (int32_t i = 0; i < kRecords; ++i) ASSERT_EQ(codes[static_cast<size_t>(i)], forward ? i + 1 : kRecords - i);
    // The scattered records of each read ahead lie close enough to share
    // reads: one read per record before.
    EXPECT_LT(file.Reads() - reads_before, kRecords / 10);
  }
}

// A find is a jump, not a step of a walk: however many follow one another,
// each reads at most its own record, and a walk after them still reads ahead.
TEST_F(ReadAheadScanTest, FindsAndJumpsReadOnlyTheRecordTheyReach) {
  TDataCursor& cursor = Filled(true);
  TDataFile& file = cursor.GetDataTable()->DataFile();
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  std::vector<uint8_t> key(static_cast<size_t>(cursor.GetRecordSize()));
  file.FreeBuffers();
  for (int32_t n = 0; n < 40; ++n) {
    const int32_t code = (n * 211) % kRecords + 1;
    const int32_t reads = file.Reads();
    const int32_t cached = file.BufferCount();
    cursor.InitRecord(key.data());
    uint8_t value[4];
    WriteI32(value, 0, code);
    cursor.PutField(1, key.data(), value);
    ASSERT_TRUE(cursor.Find(false, key.data(), 1, false, 0, record.data())) << code;
    EXPECT_EQ(ScanCodeOf(cursor, record.data()), code);
    EXPECT_LE(file.Reads() - reads, 1) << "find " << n;
    EXPECT_LE(file.BufferCount() - cached, 1) << "find " << n;
  }
  for (int32_t n = 0; n < 10; ++n) {
    const int32_t physical = (n * 97) % kRecords + 1;
    const int32_t cached = file.BufferCount();
    ASSERT_TRUE(cursor.SetToRecordNumber(physical));
    EXPECT_LE(file.BufferCount() - cached, 1) << "jump " << n;
  }
  file.FreeBuffers();
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  EXPECT_GT(file.BufferCount(), 1);
}

// Records read ahead along the index sit in the cache like any other: a
// change by another process is found at the next miss, which drops them.
TEST_F(ReadAheadScanTest, AnIndexWalkSeesAnotherProcessChangeAtItsNextMiss) {
  TDataCursor& cursor = Filled(true);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.SetToBegin();
  for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  // Far beyond what the walk has read ahead so far.
  int32_t physical = 1;
  while (ScrambledCode(physical) != 400) ++physical;
  ASSERT_EQ(kelvo_test::RunScenario("read_ahead_rename", {dir_.path(), std::to_string(physical), "cambiado"}), 0);
  std::vector<std::string> names;
  while (cursor.GetNextRecord(record.data()) == 0) names.push_back(ScanNameOf(cursor, record.data()));
  ASSERT_EQ(names.size(), static_cast<size_t>(kRecords - 10));
  EXPECT_EQ(names[400 - 11], "cambiado");
  EXPECT_EQ(names[399 - 11], "N" + std::to_string(399));
}

}  // namespace
