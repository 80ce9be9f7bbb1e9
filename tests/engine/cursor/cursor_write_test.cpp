// The cursor's writes: append, modify, delete and cancel with every index,
// the free-record chain, refused writes that change nothing, failures that
// leave the table as it was, triggers and the error callback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory_locks.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/table_journal.h"
#include "engine/cursor/index_tree.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/scenario.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// Appends one record to table "Clientes" of database args[0] through a
// cursor of its own; the exit code is the engine error's (0 when stored).
KELVO_SCENARIO(clients_append) {
  TDataSession session(DataEngine());
  TDataDirectory* db = session.OpenDataDirectory("Empresa", args.at(0), false, false, false);
  try {
    TDataCursor cursor(db);
    cursor.SetTableName("Clientes");
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    uint8_t value[4];
    WriteI32(value, 0, std::stoi(args.at(1)));
    cursor.PutField(1, record.data(), value);
    cursor.AppendRecord(record.data());
  } catch (const ENUXTOREngineError& error) {
    kelvo_test::ScenarioSay(std::to_string(error.ErrorCode));
    return 1;
  }
  kelvo_test::ScenarioSay("0");
  return 0;
}

// Table "Clientes": Codigo integer (unique "PorCodigo"), Zona integer
// (non-unique "PorZona"), Nombre text; the automatic primary index.
class CursorWriteTest : public CursorTest {
 protected:
  TTableCreateParams Clients(int32_t page_size = 4096) {
    TTableCreateParams params = Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Zona", kFieldTypeInteger),
                                       Field(3, "Nombre", kFieldTypeString, 0, 30)});
    params.NewIndexPageSize = page_size;
    params.NumberOfIndexes = 2;
    TIndexDefinition& code = params.IndexDefinitions[1];
    code.IndexName = "PorCodigo";
    code.KeyUnique = true;
    code.KeyFieldCount = 1;
    code.KeyFields[0] = 1;
    TIndexDefinition& zone = params.IndexDefinitions[2];
    zone.IndexName = "PorZona";
    zone.KeyFieldCount = 1;
    zone.KeyFields[0] = 2;
    return params;
  }

  std::vector<uint8_t> Record(TDataCursor& cursor, int32_t code, int32_t zone, const std::string& name = "x") {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    uint8_t value[4];
    WriteI32(value, 0, code);
    cursor.PutField(1, record.data(), value);
    WriteI32(value, 0, zone);
    cursor.PutField(2, record.data(), value);
    cursor.PutField(3, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    return record;
  }

  static int32_t Int(TDataCursor& cursor, int32_t field, const uint8_t* record) {
    bool blank = true;
    uint8_t value[4] = {};
    cursor.GetField(field, record, blank, value);
    return ReadI32(value, 0);
  }

  // Every index verifies against the table's count and records used.
  static void ExpectIndexesVerify(TDataCursor& cursor) {
    TDataTable& table = *cursor.GetDataTable();
    for (int32_t position = 0; position <= table.GetIndexCount(); ++position) {
      TKeyInformation keys;
      keys.Assign(position, table.IndexFile().GetIndexDefinition(position), table.DataFile());
      TIndexTree tree(&table.IndexFile(), position, &keys);
      EXPECT_TRUE(tree.VerifyIndex(table.GetRecordCount(), table.GetPhysicalRecordsUsed())) << "index " << position;
    }
  }

  // Bytes of the table's three files.
  std::vector<std::vector<char>> Files(const std::string& table) {
    std::vector<std::vector<char>> files;
    for (const char* extension : {".dat", ".idx"}) {
      std::ifstream in(dir_.path() + "/" + table + extension, std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  }
};

TEST_F(CursorWriteTest, AppendModifyDeleteKeepEveryIndex) {
  TDataCursor& cursor = CreateOpen("Clientes", Clients());
  for (int32_t code = 1; code <= 50; ++code) {
    std::vector<uint8_t> record = Record(cursor, code, code % 5);
    cursor.AppendRecord(record.data());
    EXPECT_EQ(TDataCursor::GetRecordNo(record.data()), code);  // the slot's number comes back
  }
  EXPECT_EQ(cursor.GetRecordCount(), 50);
  cursor.SelectIndex("PorCodigo");
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  ASSERT_TRUE(cursor.SetToRecordNumber(10));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  std::vector<uint8_t> changed = Record(cursor, 1000, 3);
  cursor.ModifyRecord(changed.data());
  // The cursor follows the changed record to its new place.
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Int(cursor, 1, record.data()), 1000);
  EXPECT_EQ(cursor.GetRecordNumber(), 50);
  cursor.DeleteRecord(record.data());
  EXPECT_EQ(cursor.GetRecordCount(), 49);
  EXPECT_TRUE(cursor.GetEOF() || cursor.GetRecordNumber() == 49);
  ExpectIndexesVerify(cursor);
}

TEST_F(CursorWriteTest, DuplicateKeyChangesNothing) {
  TDataCursor& cursor = CreateOpen("Clientes", Clients());
  for (int32_t code : {1, 2, 3}) {
    std::vector<uint8_t> record = Record(cursor, code, 0);
    cursor.AppendRecord(record.data());
  }
  // A deleted slot heads the free chain.
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  ASSERT_TRUE(cursor.SetToRecordNumber(2));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  cursor.DeleteRecord(record.data());
  const TDataHeader before = cursor.GetDataTable()->GetDataHeader();
  const auto files = Files("Clientes");

  std::vector<uint8_t> duplicate = Record(cursor, 3, 9);
  try {
    cursor.AppendRecord(duplicate.data());
    FAIL() << "no 9729";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_KEYVIOL);
    EXPECT_EQ(error.ErrorIndexName, "PorCodigo");
  }
  const TDataHeader after = cursor.GetDataTable()->GetDataHeader();
  EXPECT_EQ(after.RecordCount, before.RecordCount);
  EXPECT_EQ(after.NextFreeRecord, before.NextFreeRecord);
  EXPECT_EQ(after.LastRecordID, before.LastRecordID);
  EXPECT_EQ(Files("Clientes"), files);

  // The deleted slot is reused by the next append.
  std::vector<uint8_t> fresh = Record(cursor, 4, 0);
  cursor.AppendRecord(fresh.data());
  EXPECT_EQ(TDataCursor::GetRecordNo(fresh.data()), 2);
  ExpectIndexesVerify(cursor);
}

TEST_F(CursorWriteTest, FreeChainHeadThatIsNoDeletedRecordIsCorruption) {
  TDataCursor& cursor = CreateOpen("Clientes", Clients());
  for (int32_t code : {1, 2}) {
    std::vector<uint8_t> record = Record(cursor, code, 0);
    cursor.AppendRecord(record.data());
  }
  // Damage: the chain head names live record 1.
  cursor.GetDataTable()->DataFile().SetNextFreeRecordNumber(1);
  cursor.GetDataTable()->FlushBuffers(false, true, false, false, false);
  std::vector<uint8_t> record = Record(cursor, 3, 0);
  EXPECT_EQ(ErrorOf([&] { cursor.AppendRecord(record.data()); }), NUXTOR_FILECORRUPT);
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  ASSERT_TRUE(cursor.SetToRecordNumber(1));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(Int(cursor, 1, record.data()), 1);  // the live record was not overwritten
  EXPECT_EQ(cursor.GetRecordCount(), 2);
}

TEST_F(CursorWriteTest, FailedWriteLeavesTheFilesAsTheyWere) {
  // Small pages so that appends split pages: a failure at any write of the
  // flush must leave nothing behind.
  CreateOpen("Clientes", Clients(1024)).CloseCursor();
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.OpenCursor();
  for (int32_t code = 1; code <= 200; ++code) {
    std::vector<uint8_t> record = Record(cursor, code, code % 7);
    cursor.AppendRecord(record.data());
  }
  const auto files = Files("Clientes");
  std::vector<uint8_t> record = Record(cursor, 5000, 1);
  OSFailNext(TOSFault::Write);
  EXPECT_NE(ErrorOf([&] { cursor.AppendRecord(record.data()); }), 0);
  OSClearFaults();
  EXPECT_EQ(Files("Clientes"), files);
  EXPECT_EQ(cursor.GetRecordCount(), 200);
  ExpectIndexesVerify(cursor);
  // The table goes on working, and the same record can be appended now.
  cursor.AppendRecord(record.data());
  EXPECT_EQ(cursor.GetRecordCount(), 201);
  ExpectIndexesVerify(cursor);

  // A delete that fails the same way.
  const auto before_delete = Files("Clientes");
  cursor.SelectIndex("PorCodigo");
  ASSERT_TRUE(cursor.SetToRecordNumber(100));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  OSFailNext(TOSFault::Write);
  EXPECT_NE(ErrorOf([&] { cursor.DeleteRecord(record.data()); }), 0);
  OSClearFaults();
  EXPECT_EQ(Files("Clientes"), before_delete);
  EXPECT_EQ(cursor.GetRecordCount(), 201);
  ExpectIndexesVerify(cursor);
}

TEST_F(CursorWriteTest, WriteFailingAtAnyStepOfTheFlushIsUndone) {
  // Small pages so that the appends split pages.
  CreateOpen("Clientes", Clients(1024)).CloseCursor();
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.OpenCursor();
  int32_t code = 0;
  for (; code < 150; ++code) {
    std::vector<uint8_t> record = Record(cursor, code + 1, (code + 1) % 7);
    cursor.AppendRecord(record.data());
  }
  static TFlushStep failing_step;
  SetFlushStepHook([](TFlushStep step) {
    if (step == failing_step) OSFailNext(TOSFault::Write);
  });
  // With and without the operating system's buffers forced to disk.
  for (bool forced : {false, true}) {
    cursor.GetDataTable()->GetDataSession()->SetForceBufferFlush(forced);
    for (TFlushStep step : {TFlushStep::JournalWritten, TFlushStep::DataWritten, TFlushStep::IndexWritten,
                            TFlushStep::FilesWritten}) {
      SCOPED_TRACE(std::to_string(forced) + " " + std::to_string(static_cast<int>(step)));
      failing_step = step;
      const int32_t new_code = 5000 + (forced ? 10 : 0) + static_cast<int32_t>(step);
      const auto files = Files("Clientes");
      std::vector<uint8_t> record = Record(cursor, new_code, 1);
      EXPECT_EQ(ErrorOf([&] { cursor.AppendRecord(record.data()); }), NUXTOR_WRITEERR);
      OSClearFaults();
      EXPECT_EQ(Files("Clientes"), files);
      EXPECT_EQ(cursor.GetRecordCount(), code);
      ExpectIndexesVerify(cursor);
      // The same record goes in now, found by its index.
      failing_step = static_cast<TFlushStep>(-1);
      cursor.AppendRecord(record.data());
      ++code;
      cursor.SelectIndex("PorCodigo");
      ASSERT_TRUE(cursor.SetToRecordNumber(code));
      ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
      EXPECT_EQ(Int(cursor, 1, record.data()), new_code);
      ExpectIndexesVerify(cursor);
    }
  }
  SetFlushStepHook(nullptr);
}

TEST_F(CursorWriteTest, AReadLockHeldForAWholeOperationStaysHeld) {
  // A statement holds its tables' read locks from its first read to its
  // last; the cursors of a table share the lock, so no other call on them
  // may give it back meanwhile (a refresh before the first row once did,
  // and another process's commit then landed between two of its reads).
  CreateOpen("Clientes", Clients()).CloseCursor();
  TDataCursor& held = NewCursor("Clientes");
  held.OpenCursor();
  TDataCursor& other = NewCursor("Clientes");
  other.OpenCursor();
  for (int32_t code = 1; code <= 20; ++code) {
    std::vector<uint8_t> record = Record(held, code, code % 3);
    held.AppendRecord(record.data());
  }
  const TDataTableLocks* locks = held.GetDataTable()->GetDataTableLocks();
  ASSERT_NE(locks, nullptr);
  std::vector<uint8_t> record(static_cast<size_t>(held.GetRecordSize()));
  const struct {
    const char* name;
    std::function<void()> call;
  } calls[] = {
      {"refresh of the holder", [&] { held.Refresh(); }},
      {"refresh of another cursor", [&] { other.Refresh(); }},
      {"read of another cursor", [&] {
         other.SetToBegin();
         ASSERT_EQ(other.GetNextRecord(record.data()), 0);
       }},
      {"read of the holder", [&] {
         held.SetToBegin();
         ASSERT_EQ(held.GetNextRecord(record.data()), 0);
       }},
  };
  held.SetReadLockHeld(true);
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    call.call();
    EXPECT_TRUE(locks->HasState(lsReadLocked));
  }
  held.SetReadLockHeld(false);
  EXPECT_FALSE(locks->HasState(lsReadLocked));
}

TEST_F(CursorWriteTest, ReadOnlyCursorRefusesEveryWrite) {
  CreateOpen("Clientes", Clients()).CloseCursor();
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.SetReadOnly(true);
  cursor.OpenCursor();
  std::vector<uint8_t> record = Record(cursor, 1, 1);
  EXPECT_EQ(ErrorOf([&] { cursor.AppendRecord(record.data()); }), NUXTOR_OSEACCES);
  EXPECT_EQ(cursor.GetRecordCount(), 0);
}

TEST_F(CursorWriteTest, ReadOnlyDatabaseAndCutDataFileRefuseWritesAndChangeNothing) {
  TDataCursor& creator = CreateOpen("Clientes", Clients());
  for (int32_t code : {1, 2, 3}) {
    std::vector<uint8_t> record = Record(creator, code, 0);
    creator.AppendRecord(record.data());
  }
  creator.CloseCursor();
  const auto files = Files("Clientes");
  const std::string lock_file = dir_.path() + "/" + std::string(DataEngine()->LockFileName());
  ASSERT_EQ(chmod(lock_file.c_str(), 0444), 0);
  // Two writers at once on a database whose lock file cannot be written:
  // both refused, nothing written without locks.
  kelvo_test::ScenarioProcess first("clients_append", {dir_.path(), "10"});
  kelvo_test::ScenarioProcess second("clients_append", {dir_.path(), "11"});
  EXPECT_EQ(first.ReadLine(), std::to_string(NUXTOR_OSEACCES));
  EXPECT_EQ(second.ReadLine(), std::to_string(NUXTOR_OSEACCES));
  EXPECT_EQ(first.Wait(), 1);
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_EQ(Files("Clientes"), files);
  ASSERT_EQ(chmod(lock_file.c_str(), 0644), 0);

  // The record area cut short: refused (8961) until repaired, no gap filled,
  // and the refused write leaves no lock behind.
  TDataCursor& open = NewCursor("Clientes");
  open.OpenCursor();
  const std::string data_file = dir_.path() + "/Clientes.dat";
  std::filesystem::resize_file(data_file, std::filesystem::file_size(data_file) - 8);
  const auto cut = Files("Clientes");
  std::vector<uint8_t> record = Record(open, 12, 0);
  EXPECT_EQ(ErrorOf([&] { open.AppendRecord(record.data()); }), NUXTOR_HEADERCORRUPT);
  EXPECT_EQ(open.GetDataTable()->GetDataTableLocks()->LockStates(), 0);
  open.CloseCursor();
  kelvo_test::ScenarioProcess writer("clients_append", {dir_.path(), "12"});
  EXPECT_EQ(writer.ReadLine(), std::to_string(NUXTOR_HEADERCORRUPT));
  EXPECT_EQ(writer.Wait(), 1);
  EXPECT_EQ(Files("Clientes"), cut);
}

// Triggers fire around each write; the error callback can retry.
struct HookLog {
  std::vector<std::pair<uint8_t, int32_t>> triggers;
  int errors = 0;
  uint8_t answer = kErrorAnswerRaise;
};

TEST_F(CursorWriteTest, TriggersAndErrorCallback) {
  TDataCursor& cursor = CreateOpen("Clientes", Clients());
  HookLog log;
  DataEngine()->SetTriggerCallback(&log, [](void* client, uint8_t type, TEngineCallbackSession*, TDataDirectory*,
                                            TDataCursor*, int32_t number, uint8_t*, const uint8_t*) {
    static_cast<HookLog*>(client)->triggers.emplace_back(type, number);
  });
  DataEngine()->SetErrorCallback(&log, [](void* client, uint8_t, TEngineCallbackSession*, TDataDirectory*,
                                          TDataCursor*, int32_t, uint8_t*, const std::exception&, uint8_t& answer) {
    HookLog& hooks = *static_cast<HookLog*>(client);
    ++hooks.errors;
    answer = hooks.answer;
    hooks.answer = kErrorAnswerRaise;  // retry once only
  });
  struct Unhook {
    ~Unhook() {
      DataEngine()->SetTriggerCallback(nullptr, nullptr);
      DataEngine()->SetErrorCallback(nullptr, nullptr);
    }
  } unhook;
  std::vector<uint8_t> record = Record(cursor, 1, 1);
  cursor.AppendRecord(record.data());
  ASSERT_EQ(log.triggers.size(), 2u);
  EXPECT_EQ(log.triggers[0], std::make_pair(kTriggerBeforeInsert, -1));
  EXPECT_EQ(log.triggers[1], std::make_pair(kTriggerAfterInsert, 1));

  log.triggers.clear();
  log.answer = kErrorAnswerRetry;
  std::vector<uint8_t> duplicate = Record(cursor, 1, 2);
  EXPECT_EQ(ErrorOf([&] { cursor.AppendRecord(duplicate.data()); }), NUXTOR_KEYVIOL);
  EXPECT_EQ(log.errors, 2);
  EXPECT_EQ(log.triggers.size(), 2u);  // the before trigger fired again for the retry

  log.answer = kErrorAnswerAbort;
  EXPECT_THROW(cursor.AppendRecord(duplicate.data()), EAbort);
  EXPECT_EQ(cursor.GetRecordCount(), 1);
}

// Hashes put in ahead (several records at once) are the ones the appends
// would compute: each stored record carries the hash of its own fields,
// also when a before-insert trigger changes the record after the hash was
// put in. A table whose appends fill auto-increment fields before hashing
// gets none ahead.
TEST_F(CursorWriteTest, HashesPutAheadAreTheAppendsOwn) {
  TDataCursor& cursor = CreateOpen("Clientes", Clients());
  std::vector<std::vector<uint8_t>> records;
  for (int32_t code = 1; code <= 9; ++code) records.push_back(Record(cursor, code, code % 3, "cliente"));
  std::vector<uint8_t*> pointers;
  for (auto& record : records) pointers.push_back(record.data());
  ASSERT_TRUE(cursor.PutAppendHashes(pointers.data(), pointers.size()));
  struct Renamer {
    int calls = 0;
  } renamer;
  DataEngine()->SetTriggerCallback(&renamer, [](void* client, uint8_t type, TEngineCallbackSession*,
                                                TDataDirectory*, TDataCursor* target, int32_t, uint8_t* record,
                                                const uint8_t*) {
    // Every other record is renamed before it is written.
    if (type == kTriggerBeforeInsert && ++static_cast<Renamer*>(client)->calls % 2 == 0)
      target->PutField(3, record, reinterpret_cast<const uint8_t*>("renombrado"));
  });
  {
    struct Unhook {
      ~Unhook() { DataEngine()->SetTriggerCallback(nullptr, nullptr); }
    } unhook;
    for (auto& record : records) cursor.AppendRecord(record.data(), true, true, false, false, false, true);
  }
  ASSERT_EQ(cursor.GetRecordCount(), 9);
  std::vector<uint8_t> stored(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.SetToBegin();
  int renamed = 0;
  while (cursor.GetNextRecord(stored.data()) == 0) {
    TMD5Digest own{};
    cursor.CalcRecordHash(stored.data(), own);
    EXPECT_EQ(TDataCursor::GetRecordHash(stored.data()), own) << "code " << Int(cursor, 1, stored.data());
    bool blank = true;
    char name[31] = {};
    cursor.GetField(3, stored.data(), blank, reinterpret_cast<uint8_t*>(name));
    if (std::string(name) == "renombrado") ++renamed;
  }
  EXPECT_EQ(renamed, 4);

  TDataCursor& counted = CreateOpen("Contados", Table({Field(1, "Numero", kFieldTypeInteger, kAutoIncSubType),
                                                       Field(2, "Nombre", kFieldTypeString, 0, 30)}));
  std::vector<uint8_t> blank_number(static_cast<size_t>(counted.GetRecordSize()));
  counted.InitRecord(blank_number.data());
  uint8_t* one[] = {blank_number.data()};
  const bool ahead = counted.PutAppendHashes(one, 1);
  counted.AppendRecord(blank_number.data(), true, true, false, false, false, ahead);
  std::vector<uint8_t> numbered(blank_number.size());
  counted.SetToBegin();
  ASSERT_EQ(counted.GetNextRecord(numbered.data()), 0);
  EXPECT_EQ(Int(counted, 1, numbered.data()), 1);
  TMD5Digest own{};
  counted.CalcRecordHash(numbered.data(), own);
  EXPECT_EQ(TDataCursor::GetRecordHash(numbered.data()), own);
}

TEST_F(CursorWriteTest, ModifyWithoutKeyChangeLeavesIndexesAndCancelUnlocks) {
  CreateOpen("Clientes", Clients()).CloseCursor();
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.OpenCursor();
  std::vector<uint8_t> record = Record(cursor, 1, 1, "antes");
  cursor.AppendRecord(record.data());
  const int32_t index_stamp = cursor.GetDataTable()->GetIndexHeader().UpdateStamp;
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  EXPECT_TRUE(cursor.RecordIsLocked());
  cursor.CancelRecord();
  EXPECT_FALSE(cursor.RecordIsLocked());
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  cursor.PutField(3, record.data(), reinterpret_cast<const uint8_t*>("despues"));
  cursor.ModifyRecord(record.data());
  EXPECT_FALSE(cursor.RecordIsLocked());
  EXPECT_EQ(cursor.GetDataTable()->GetIndexHeader().UpdateStamp, index_stamp);
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + cursor.GetFieldDefinition(3).Offset + 1), "despues");
}

}  // namespace
