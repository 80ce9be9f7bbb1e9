// The rules every write to a table starts with (TDataTable::CheckWritable),
// and the reads and writes of tables whose files were damaged on purpose:
// counters, field definitions and record areas that no valid table has
// give engine errors naming the table, never a crash or a write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/storage/session_fixture.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using sessions_test::AppendRecord;
using sessions_test::CreateTable;
using sessions_test::OpenShared;
using storage_test::ReadWhole;
using storage_test::WriteWhole;

namespace {

// Offsets in the data file of the two-field table (Code at 25, Name at 30).
constexpr size_t kNextEndingRecordAt = 29;
constexpr size_t kLastRecordIDAt = 33;
constexpr size_t kRecordCountAt = 41;
constexpr size_t kRuleRecordLengthAt = 45;
constexpr size_t kFirstDefinitionAt = 512;
constexpr size_t kDefinitionSize = 768;
constexpr size_t kDataSizeAt = 169;
constexpr size_t kRuleOffsetAt = 172;
constexpr size_t kRecordsAt = 512 + 2 * 768;
constexpr size_t kRuleRecordLength = 48;  // 25 + 5 + 12, rounded up to 8
constexpr size_t kIndexNextEndingPageAt = 29;
// Added to an offset that lies in the index file rather than the data file.
constexpr size_t kIndexFileMark = 1 << 20;

void PutLE(std::string& bytes, size_t at, int64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.at(at + static_cast<size_t>(i)) = static_cast<char>(value >> (8 * i));
}

// The engine error raised by `action` with the table it names.
struct Raised {
  uint16_t code = 0;
  std::string table;
  std::string message;
};

Raised RaisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const ENUXTOREngineError& error) {
    return {error.ErrorCode, error.ErrorTableName, error.ErrorMessage};
  }
  return {};
}

class WriteRulesTest : public ::testing::Test {
 protected:
  WriteRulesTest() {
    auto session = sessions_test::QuickSession();
    TDataDirectory* db = session->OpenDataDirectory("Empresa", directory_, false, false, false);
    CreateTable(*db, "Ventas");
    TDataTable* table = OpenShared(*db, "Ventas");
    for (int32_t i = 1; i <= 3; ++i) AppendRecord(*table, i, 100 + i);
  }

  std::unique_ptr<TDataSession> Session() { return sessions_test::QuickSession(); }
  TDataDirectory* Open(TDataSession& session) {
    return session.OpenDataDirectory("Empresa", directory_, false, false, false);
  }

  kelvo_test::TempDir dir_;
  std::string directory_ = dir_.path() + "/";
  std::string data_file_ = dir_.File("Ventas.dat");
  std::string lock_file_ = dir_.File("nuxtor.lck");
};

TEST_F(WriteRulesTest, SharedTableIsWrittenOnlyUnderItsWriteLock) {
  auto session = Session();
  TDataTable* table = OpenShared(*Open(*session), "Ventas");
  EXPECT_EQ(RaisedBy([&] { table->CheckWritable(); }).code, NUXTOR_WRITELOCK);
  table->WriteLockTable();
  EXPECT_EQ(RaisedBy([&] { table->CheckWritable(); }).code, 0);
  table->WriteUnlockTable();
  table->LockTable();
  EXPECT_EQ(RaisedBy([&] { table->CheckWritable(); }).code, 0);
  table->UnlockTable();
}

TEST_F(WriteRulesTest, DatabaseWhoseLockFileCannotBeWrittenRefusesEveryWriteSayingWhy) {
  ASSERT_EQ(chmod(lock_file_.c_str(), 0444), 0);
  const std::string before = ReadWhole(data_file_);
  auto session = Session();
  TDataDirectory* db = Open(*session);
  ASSERT_TRUE(db->GetReadOnly());
  TDataTable* table = OpenShared(*db, "Ventas");
  table->WriteLockTable();  // switched off: takes nothing
  const Raised refused = RaisedBy([&] { table->CheckWritable(); });
  EXPECT_EQ(refused.code, NUXTOR_OSEACCES);
  EXPECT_EQ(refused.table, "Ventas");
  EXPECT_NE(refused.message.find("nuxtor.lck"), std::string::npos) << refused.message;

  // A change that skipped the check is dropped, never written.
  TRecord* record = nullptr;
  ASSERT_TRUE(table->GetRecord(nullptr, 1, record, false, 0));
  record->Data()[26] = 99;
  record->SetDirty();
  table->PutRecord(record);
  EXPECT_EQ(RaisedBy([&] { table->FlushBuffers(false, true, false, false, false); }).code, NUXTOR_OSEACCES);
  EXPECT_EQ(sessions_test::ReadCode(*table, 1), 101);
  table->WriteUnlockTable();
  EXPECT_EQ(ReadWhole(data_file_), before);
}

TEST_F(WriteRulesTest, ReadOnlyDatabaseDoesNotRecreateAMissingIndexFile) {
  ASSERT_EQ(chmod(lock_file_.c_str(), 0444), 0);
  std::filesystem::remove(dir_.File("Ventas.idx"));
  auto session = Session();
  EXPECT_EQ(RaisedBy([&] { OpenShared(*Open(*session), "Ventas"); }).code, NUXTOR_OSENOENT);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Ventas.idx")));
}

TEST_F(WriteRulesTest, DamagedLockFileMakesTheDatabaseReadOnlyAndSaysWhyAfterTheRetries) {
  WriteWhole(lock_file_, std::string("\x09\0\0\0\x02\0\0\0", 8));  // list length below its own field
  auto session = Session();
  TDataDirectory* db = Open(*session);
  ASSERT_TRUE(db->GetReadOnly());
  EXPECT_NE(db->GetReadOnlyReason().find("after 11 attempts"), std::string::npos) << db->GetReadOnlyReason();
  const Raised refused = RaisedBy([&] { db->CreateDataTable("Nueva", sessions_test::TwoFieldTable(), false, false, false); });
  EXPECT_EQ(refused.code, NUXTOR_OSEACCES);
  EXPECT_FALSE(refused.message.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Nueva.dat")));
}

TEST_F(WriteRulesTest, RecordAreaCutShortIsReadUpToItsEndButNeverWrittenUntilRepaired) {
  std::string bytes = ReadWhole(data_file_);
  bytes.resize(kRecordsAt + kRuleRecordLength + kRuleRecordLength / 2);  // record 2 cut halfway, record 3 gone
  WriteWhole(data_file_, bytes);
  auto session = Session();
  TDataDirectory* db = Open(*session);
  // An ordinary open refuses the table at once.
  EXPECT_EQ(RaisedBy([&] { OpenShared(*db, "Ventas"); }).code, NUXTOR_HEADERCORRUPT);
  // Opened as a repair opens it: what is there is read; nothing is added.
  TDataTable* table = db->OpenDataTable("Ventas", "", false, false, false, false, false, false);
  EXPECT_EQ(sessions_test::ReadCode(*table, 1), 101);
  TRecord* record = nullptr;
  EXPECT_EQ(RaisedBy([&] { table->GetRecord(nullptr, 3, record, false, 0); }).code, NUXTOR_READERR);
  table->WriteLockTable();
  const Raised refused = RaisedBy([&] { table->CheckWritable(); });
  table->WriteUnlockTable();
  EXPECT_EQ(refused.code, NUXTOR_HEADERCORRUPT);
  EXPECT_EQ(refused.table, "Ventas");
  EXPECT_EQ(ReadWhole(data_file_), bytes);
}

// Hostile header counters, each read and written through the open table
// (opened without the header checks, as a repair opens it).
TEST_F(WriteRulesTest, ImpossibleCountersAreDamageBeforeAnyArithmetic) {
  struct Case {
    const char* what;
    size_t at;
    int64_t value;
    std::function<void(TDataTable&)> use;
  };
  const std::vector<Case> cases = {
      {"next record -2^31", kNextEndingRecordAt, INT32_MIN,
       [](TDataTable& t) {
         TRecord* r = nullptr;
         t.GetRecord(nullptr, 1, r, false, 0);
       }},
      {"next record -2^31, size", kNextEndingRecordAt, INT32_MIN, [](TDataTable& t) { t.GetDataFileSize(); }},
      {"next record 0", kNextEndingRecordAt, 0, [](TDataTable& t) { t.DataFile().GetNextFreeRecordNumber(); }},
      {"record count 2^31-1", kRecordCountAt, INT32_MAX, [](TDataTable& t) { t.DataFile().IncRecordCount(); }},
      {"record count -1", kRecordCountAt, -1, [](TDataTable& t) { t.DataFile().IncRecordCount(); }},
      {"record count 0, delete", kRecordCountAt, 0, [](TDataTable& t) { t.DataFile().DecRecordCount(); }},
      {"last record ID -1", kLastRecordIDAt, -1, [](TDataTable& t) { t.DataFile().GetNextRecordID(); }},
      {"next index page -2^31", kIndexNextEndingPageAt + kIndexFileMark, INT32_MIN,
       [](TDataTable& t) {
         EXPECT_FALSE(t.IndexFile().CheckPageNumber(5));
         t.GetIndexFileSize();
       }},
  };
  const std::string index_file = dir_.File("Ventas.idx");
  const std::string original_data = ReadWhole(data_file_);
  const std::string original_index = ReadWhole(index_file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool in_index = c.at >= kIndexFileMark;
    std::string bytes = in_index ? original_index : original_data;
    PutLE(bytes, c.at % kIndexFileMark, c.value, 4);
    WriteWhole(data_file_, in_index ? original_data : bytes);
    WriteWhole(index_file, in_index ? bytes : original_index);
    auto session = Session();
    TDataTable* table = Open(*session)->OpenDataTable("Ventas", "", false, false, false, false, false, false);
    const Raised raised = RaisedBy([&] { c.use(*table); });
    EXPECT_EQ(raised.code, NUXTOR_HEADERCORRUPT);
    EXPECT_EQ(raised.table, "Ventas");
  }
}

// Field definitions that place a field outside its record: the open's
// header check refuses them, and without it (the opens for verify and
// repair) every access is refused by the bound check, with the table named.
TEST_F(WriteRulesTest, FieldDefinitionsOutsideTheRecordAreRefusedBeforeAnyAccess) {
  struct Case {
    const char* what;
    size_t definition;  // 0 or 1
    size_t at;
    int64_t value;
    int width;
  };
  const std::vector<Case> cases = {
      {"offset past the record", 1, kRuleOffsetAt, 60000, 2},
      {"value running past the record", 1, kRuleOffsetAt, 40, 2},
      {"size larger than its type", 0, kDataSizeAt, 4000, 2},
      {"size smaller than its type", 0, kDataSizeAt, 2, 2},
      {"offset inside the record header", 0, kRuleOffsetAt, 3, 2},
      {"record length too small for the fields", SIZE_MAX, kRuleRecordLengthAt, 32, 2},
  };
  const std::string original = ReadWhole(data_file_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = original;
    const size_t at = c.definition == SIZE_MAX ? c.at : kFirstDefinitionAt + c.definition * kDefinitionSize + c.at;
    PutLE(bytes, at, c.value, c.width);
    WriteWhole(data_file_, bytes);
    {
      auto checking = Session();
      EXPECT_EQ(RaisedBy([&] { OpenShared(*Open(*checking), "Ventas"); }).code, NUXTOR_HEADERCORRUPT);
    }
    auto session = Session();
    TDataTable* table = Open(*session)->OpenDataTable("Ventas", "", false, false, false, false, false, false);
    TDataFile& file = table->DataFile();
    uint16_t refused = 0;
    for (int32_t i = 1; i <= file.GetFieldCount(); ++i) {
      const Raised raised = RaisedBy([&] { file.CheckFieldInRecord(*file.GetFieldDefinitionByPos(i)); });
      if (raised.code != 0) {
        EXPECT_EQ(raised.table, "Ventas");
        refused = raised.code;
      }
    }
    EXPECT_EQ(refused, NUXTOR_HEADERCORRUPT);
  }
}

}  // namespace
