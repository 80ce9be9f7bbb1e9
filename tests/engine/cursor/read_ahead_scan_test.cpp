// Record read-ahead seen from the cursor: walks in physical order read many
// records per physical read in either direction and still meet every record
// once, and records read ahead are not served stale after another process
// changed them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_file.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/scenario.h"

using namespace cursor_test;

namespace {

constexpr int32_t kRecords = 600;

TTableCreateParams NumbersTable() {
  return Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Nombre", kFieldTypeString, 0, 20)});
}

std::string NameOf(TDataCursor& cursor, const uint8_t* record) {
  bool blank = true;
  char value[21] = {};
  cursor.GetField(2, record, blank, reinterpret_cast<uint8_t*>(value));
  return blank ? "" : std::string(value);
}

int32_t CodeOf(TDataCursor& cursor, const uint8_t* record) {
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
  TDataCursor& Filled() {
    TDataCursor& writer = CreateOpen("Numeros", NumbersTable());
    std::vector<uint8_t> record(static_cast<size_t>(writer.GetRecordSize()));
    for (int32_t code = 1; code <= kRecords; ++code) {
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
    cursor.InternalSetIndexPos(kPhysicalOrderPos);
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
      while (cursor.GetNextRecord(record.data()) == 0) codes.push_back(CodeOf(cursor, record.data()));
    } else {
      cursor.SetToEnd();
      while (cursor.GetPriorRecord(record.data()) == 0) codes.insert(codes.begin(), CodeOf(cursor, record.data()));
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
  while (cursor.GetNextRecord(record.data()) == 0 && names.size() < 10) names.push_back(NameOf(cursor, record.data()));
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names[3], "N24");
  EXPECT_EQ(names[4], "cambiado");
}

}  // namespace
