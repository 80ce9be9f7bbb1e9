/*
 * Runs tables through their life on disk: creating, sharing, rebuilding a lost or damaged index
 * file, encrypting, backing up and closing. The fixture creates "Ventas" in a temporary directory
 * and leaves it closed, so a test can alter the files before the first open. Other users are
 * either a second session here or a scenario process that takes turns with the test by exchanging
 * lines. Results are judged by what a later read lock or reopen sees, or by the files themselves.
 */
#include "engine/storage/data_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"
#include "tests/engine/storage/session_fixture.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using sessions_test::AppendRecord;
using sessions_test::CreateTable;
using sessions_test::ErrorOf;
using sessions_test::OpenShared;
using sessions_test::ReadCode;
using storage_test::ReadWhole;

namespace {

// A user of table "Ventas" in the directory given as args[0]: appends a
// record with the Code it is sent, until it is sent an empty line.
KELVO_SCENARIO(sessions_appender) {
  auto session = sessions_test::QuickSession();
  TDataDirectory* db = session->OpenDataDirectory("Empresa", args.at(0), false, false, false);
  TDataTable* table = OpenShared(*db, "Ventas");
  kelvo_test::ScenarioSay("ready");
  // Each line is answered with "appended" only after the record is in, so the parent can read the
  // table right after the answer. On an empty table, "4711" becomes record 1 and "815" record 2.
  for (std::string line = kelvo_test::ScenarioWait(); !line.empty(); line = kelvo_test::ScenarioWait()) {
    AppendRecord(*table, table->GetRecordCount() + 1, std::stoi(line));
    kelvo_test::ScenarioSay("appended");
  }
  return 0;
}

// Holds table "Ventas" open until it is sent a line.
KELVO_SCENARIO(sessions_holder) {
  auto session = sessions_test::QuickSession();
  TDataDirectory* db = session->OpenDataDirectory("Empresa", args.at(0), false, false, false);
  // The returned pointer is not needed: the session keeps the table open until this function
  // returns.
  OpenShared(*db, "Ventas");
  kelvo_test::ScenarioSay("ready");
  kelvo_test::ScenarioWait();
  return 0;
}

class DataTableTest : public ::testing::Test {
 protected:
  DataTableTest() {
    db_ = session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
    CreateTable(*db_, "Ventas");
  }

  // Reads the record count as a cursor's read would: under the read lock,
  // whose change detection refreshes the headers.
  static int32_t CountUnderReadLock(TDataTable& table, bool* changed = nullptr) {
    // The lock has to come before the count, since taking it is what re-reads changed headers. A
    // count taken first could be one from before another user's append.
    const bool was_changed = table.ReadLockTable();
    if (changed != nullptr) *changed = was_changed;
    const int32_t count = table.GetRecordCount();
    table.ReadUnlockTable();
    return count;
  }

  // The directory is declared before the session, so it is removed only after the session has been
  // destroyed.
  kelvo_test::TempDir dir_;
  std::unique_ptr<TDataSession> session_ = sessions_test::QuickSession();
  TDataDirectory* db_ = nullptr;
};

TEST_F(DataTableTest, AnotherProcessesAppendsAreSeenAtTheNextRead) {
  TDataTable* table = OpenShared(*db_, "Ventas");
  // This first read sets the starting point: 0 records and a known stamp, against which the two
  // later appends count as a change.
  EXPECT_EQ(CountUnderReadLock(*table), 0);

  kelvo_test::ScenarioProcess other("sessions_appender", {dir_.path()});
  ASSERT_EQ(other.ReadLine(), "ready");
  other.SendLine("4711");
  ASSERT_EQ(other.ReadLine(), "appended");
  other.SendLine("815");
  ASSERT_EQ(other.ReadLine(), "appended");

  bool changed = false;
  EXPECT_EQ(CountUnderReadLock(*table, &changed), 2);
  EXPECT_TRUE(changed);
  EXPECT_EQ(ReadCode(*table, 2), 815);
  // The previous read already took in the new stamp, so the same count now comes back with no
  // change reported.
  EXPECT_EQ(CountUnderReadLock(*table, &changed), 2);
  EXPECT_FALSE(changed) << "an unchanged stamp costs nothing";
  other.SendLine("");
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(DataTableTest, AnotherSessionsChangesDropStaleBuffers) {
  TDataTable* mine = OpenShared(*db_, "Ventas");
  auto other_session = sessions_test::QuickSession();
  TDataDirectory* other_db = other_session->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
  TDataTable* theirs = OpenShared(*other_db, "Ventas");
  // Each session has its own table object and with it its own buffers. With a shared one there
  // would be no stale copy to drop.
  ASSERT_NE(mine, theirs);

  AppendRecord(*theirs, 1, 10);
  EXPECT_EQ(CountUnderReadLock(*mine), 1);
  EXPECT_EQ(ReadCode(*mine, 1), 10);  // now cached here

  // Overwrite the record there; the cached copy here must not survive.
  theirs->WriteLockTable();
  TRecord* record = nullptr;
  ASSERT_TRUE(theirs->GetRecord(nullptr, 1, record, false, 0));
  // Code starts at byte 25 and its value one byte later, so byte 26 is the low byte: 10 becomes 99
  // with the higher bytes left at zero.
  record->Data()[26] = 99;
  record->SetDirty();
  theirs->PutRecord(record);
  // The flush comes before the write lock is given back, so the next reader to get a lock finds
  // both the new bytes and the new stamp on disk.
  theirs->FlushBuffers(false, false, false, false, false);
  theirs->WriteUnlockTable();

  // The true result matters: noticing the change is what drops the cached record. The read stays
  // inside the lock so that it uses the refreshed state.
  ASSERT_TRUE(mine->ReadLockTable());
  EXPECT_EQ(ReadCode(*mine, 1), 99);
  mine->ReadUnlockTable();
}

TEST_F(DataTableTest, AWriteToTheIndexFileAloneIsSeenThroughTheDataHeader) {
  TDataTable* mine = OpenShared(*db_, "Ventas");
  auto other_session = sessions_test::QuickSession();
  TDataDirectory* other_db = other_session->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
  TDataTable* theirs = OpenShared(*other_db, "Ventas");
  const int32_t index_stamp = mine->GetLastIndexUpdateStamp();

  theirs->WriteLockTable();
  // Only the index header is changed and no record is touched. Readers must still notice it,
  // because their read lock reports a change and then has the index header read again.
  theirs->IndexFile().SetRootPageNumber(kPrimaryIndexPos, 0);
  theirs->IndexFile().UpdateHeaderStamp();
  theirs->FlushBuffers(false, false, false, false, false);
  theirs->WriteUnlockTable();

  bool changed = false;
  CountUnderReadLock(*mine, &changed);
  EXPECT_TRUE(changed);
  EXPECT_NE(mine->GetLastIndexUpdateStamp(), index_stamp) << "the index header was re-read";
}

TEST_F(DataTableTest, AMissingIndexFileIsRecreatedWhenNobodyHoldsTheTable) {
  std::filesystem::remove(dir_.File("Ventas.idx"));
  TDataTable* table = OpenShared(*db_, "Ventas");
  // GetMissingIndex() records that this open had to build the index file, and stays false for
  // users who find a good one.
  EXPECT_TRUE(table->GetMissingIndex());
  EXPECT_TRUE(OSFileExists(dir_.File("Ventas.idx")));
  EXPECT_FALSE(table->GetExclusive()) << "the table is shared again after the rebuild";
  EXPECT_EQ(table->GetRecordCount(), 0);
}

// The rebuilt file must pass the strict header check of every later
// ordinary open, here by another session and by another process.
TEST_F(DataTableTest, ARecreatedIndexFileIsAcceptedByTheNextOpener) {
  std::filesystem::remove(dir_.File("Ventas.idx"));
  TDataTable* mine = OpenShared(*db_, "Ventas");
  ASSERT_TRUE(mine->GetMissingIndex());
  // The rebuilt file holds the standard definitions and not just an empty header: the primary
  // index on the record ID and the named full text index.
  EXPECT_EQ(mine->IndexFile().GetIndexDefinition(kPrimaryIndexPos).KeyFields[0], kRecordIDKeyField);
  EXPECT_EQ(mine->IndexFile().GetIndexDefinition(kFullTextIndexPos).IndexName, kFullTextIndexName);

  auto other_session = sessions_test::QuickSession();
  TDataDirectory* other_db = other_session->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
  TDataTable* theirs = nullptr;
  // ErrorOf gives 0 when nothing was thrown, so a refused header shows up as its error code
  // instead of ending the test with an exception.
  EXPECT_EQ(ErrorOf([&] { theirs = OpenShared(*other_db, "Ventas"); }), 0);
  ASSERT_NE(theirs, nullptr);
  EXPECT_FALSE(theirs->GetMissingIndex());

  kelvo_test::ScenarioProcess other("sessions_appender", {dir_.path()});
  ASSERT_EQ(other.ReadLine(), "ready");
  other.SendLine("4711");
  ASSERT_EQ(other.ReadLine(), "appended");
  other.SendLine("");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(CountUnderReadLock(*theirs), 1);
}

TEST_F(DataTableTest, AMissingIndexFileIsNotReplacedUnderAnotherProcess) {
  kelvo_test::ScenarioProcess holder("sessions_holder", {dir_.path()});
  // The holder must have the table open before the file is removed. Otherwise its own open would
  // find the index missing and recreate it.
  ASSERT_EQ(holder.ReadLine(), "ready");
  std::filesystem::remove(dir_.File("Ventas.idx"));
  // Rebuilding needs the table exclusively, which the holder prevents, so the open reports the
  // missing file and creates nothing.
  EXPECT_EQ(ErrorOf([&] { OpenShared(*db_, "Ventas"); }), NUXTOR_OSENOENT);
  EXPECT_FALSE(OSFileExists(dir_.File("Ventas.idx")));
  holder.SendLine("done");
  EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(DataTableTest, AnUnreadableIndexFileIsRecreatedAfterMovingItToItsBackupName) {
  const std::string index = dir_.File("Ventas.idx");
  const std::string backup = dir_.File("Ventas.ibk");
  const std::string damaged = ReadWhole(index).substr(0, 300);
  // The temporary stream is closed at the end of this statement, so the shortened file is complete
  // on disk before the table is opened.
  std::ofstream(index, std::ios::binary | std::ios::trunc) << damaged;
  TDataTable* table = nullptr;
  ASSERT_EQ(ErrorOf([&] { table = OpenShared(*db_, "Ventas"); }), 0);
  EXPECT_TRUE(table->GetMissingIndex());
  EXPECT_TRUE(ReadWhole(backup) == damaged) << "the old definitions are kept";
  // The new index file has to be longer than the 300 bytes left of the old one, which shows that
  // it was written anew and not merely copied back.
  EXPECT_GT(ReadWhole(index).size(), damaged.size());
  db_->CloseDataTable(table, false, false, false, false);
}

TEST_F(DataTableTest, AnUnreadableIndexFileStaysWhenItCannotBeKeptOrIsInUse) {
  const std::string index = dir_.File("Ventas.idx");
  const std::string damaged = ReadWhole(index).substr(0, 300);
  // Another user of the table, there before the damage.
  kelvo_test::ScenarioProcess holder("sessions_holder", {dir_.path()});
  // Damaging the file before the holder is ready would let the holder's own open repair it, and
  // nothing would be left to refuse.
  ASSERT_EQ(holder.ReadLine(), "ready");
  std::ofstream(index, std::ios::binary | std::ios::trunc) << damaged;
  EXPECT_EQ(ErrorOf([&] { OpenShared(*db_, "Ventas"); }), NUXTOR_READERR);
  EXPECT_TRUE(ReadWhole(index) == damaged);
  EXPECT_FALSE(OSFileExists(dir_.File("Ventas.ibk")));
  holder.SendLine("done");
  EXPECT_EQ(holder.Wait(), 0);
  // An earlier backup is not replaced.
  std::ofstream(dir_.File("Ventas.ibk"), std::ios::binary) << "earlier";
  // The holder has gone, so the earlier backup is now the one obstacle. The open fails with the
  // same read error and leaves both files as they were.
  EXPECT_EQ(ErrorOf([&] { OpenShared(*db_, "Ventas"); }), NUXTOR_READERR);
  EXPECT_TRUE(ReadWhole(index) == damaged);
  EXPECT_EQ(ReadWhole(dir_.File("Ventas.ibk")), "earlier");
  // Failed opens must not leave a table object behind in the directory's list.
  EXPECT_EQ(db_->DataTableCount(), 0);
}

TEST_F(DataTableTest, EncryptedTableAsksThePasswordCallback) {
  sessions_test::TTableCreateParams params = sessions_test::TwoFieldTable();
  params.NewEncrypted = true;
  params.NewPassword = "clave";
  TDataTable* created = db_->CreateDataTable("Secreta", params, false, false, false);
  AppendRecord(*created, 1, 77);
  db_->CloseDataTable(created, false, false, false, false);

  auto reader = sessions_test::QuickSession();
  TDataDirectory* db = reader->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
  int asked = 0;
  // The callback is asked again after a password that does not fit. The first call raises the
  // counter to 1 and adds "wrong", the second raises it to 2 and adds "clave", which opens the
  // table, hence two calls in all.
  reader->SetPasswordCallback(&asked, [](void* client, TDataSession* session) {
    if (++*static_cast<int*>(client) == 1) session->AddPassword("wrong");
    if (*static_cast<int*>(client) == 2) session->AddPassword("clave");
    return true;
  });
  TDataTable* table = OpenShared(*db, "Secreta");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(table->GetPassword(), "clave");
  EXPECT_EQ(ReadCode(*table, 1), 77);
}

TEST_F(DataTableTest, ClosingAnExclusiveTableWritesItUnlessItIsATemporaryOneBeingFreed) {
  const struct {
    bool temporary;
    bool free_if_temporary;
    int32_t records_after;
  } cases[] = {{false, true, 1}, {true, false, 1}, {true, true, 0}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "Work" + std::to_string(n++);
    TDataTable* table = db_->CreateDataTable(name, sessions_test::TwoFieldTable(), c.temporary, false, false);
    AppendRecord(*table, 1, 5);
    db_->CloseDataTable(table, c.free_if_temporary, false, false, false);
    // The reopen works in the discarding case too, because the close skips the pending writes but
    // leaves the created files in place.
    TDataTable* reopened = OpenShared(*db_, name);
    EXPECT_EQ(reopened->GetRecordCount(), c.records_after) << name;
    db_->CloseDataTable(reopened, false, false, false, false);
  }
}

TEST_F(DataTableTest, AnExclusiveTableWritesAtCloseWhatAFailedFlushLeft) {
  TDataTable* table = db_->CreateDataTable("Caja", sessions_test::TwoFieldTable(), false, false, false);
  AppendRecord(*table, 1, 4242);
  // The fault hits one write only. The flush fails and must leave the record marked as unwritten,
  // so that the close, whose writes succeed, can still save it.
  OSFailNext(TOSFault::Write);
  EXPECT_EQ(ErrorOf([&] { table->FlushBuffers(false, false, false, false, false); }), NUXTOR_WRITEERR);
  db_->CloseDataTable(table, false, false, false, false);
  TDataTable* reopened = OpenShared(*db_, "Caja");
  ASSERT_EQ(reopened->GetRecordCount(), 1);
  EXPECT_EQ(ReadCode(*reopened, 1), 4242);
}

// The backup lives where the temporary database lives, whichever of the
// two is in memory.
TEST_F(DataTableTest, IndexBackupAndRestoreUseTheTemporaryDatabasesStorage) {
  TDataDirectory* memory = session_->OpenDataDirectory("Memory", "", false, false, false);
  sessions_test::CreateTable(*memory, "VentasEnMemoria");
  const struct {
    TDataDirectory* table_db;
    TDataDirectory* temp_db;
    const char* table;
  } cases[] = {{db_, memory, "Ventas"}, {memory, db_, "VentasEnMemoria"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    TDataTable* table = c.table_db->OpenDataTable(c.table, "", true, false, false, false, false, true);
    const int32_t root = table->IndexFile().GetRootPageNumber(kPrimaryIndexPos);
    table->InternalBackupIndex(c.temp_db);
    TEngineFile backup;
    backup.SetFileName(c.temp_db->GetDirectory() + c.table + DataEngine()->IndexBackupExtension());
    // The check goes through TEngineFile because a backup held in memory is not visible to the
    // file system functions. The flag follows the temporary database, not the table's own.
    backup.SetInMemory(c.temp_db->GetInMemory());
    EXPECT_TRUE(backup.Exists());

    // The root page is moved by 7 and flushed, so finding the old number afterwards proves that
    // the restore brought the header back from the backup and did not just reread the file.
    table->IndexFile().SetRootPageNumber(kPrimaryIndexPos, root + 7);
    table->IndexFile().UpdateHeaderStamp();
    table->FlushBuffers(false, false, true, false, false);
    EXPECT_EQ(ErrorOf([&] { table->InternalRestoreIndex(c.temp_db, false, true); }), 0);
    EXPECT_EQ(table->IndexFile().GetRootPageNumber(kPrimaryIndexPos), root);
    // A restore uses up its backup, so a second one would need a new InternalBackupIndex first.
    EXPECT_FALSE(backup.Exists());
    c.table_db->CloseDataTable(table, false, false, false, false);
  }
  // This table does not live in the temporary directory, so removing that directory would not
  // delete it.
  memory->DeleteDataTable("VentasEnMemoria");
}

TEST_F(DataTableTest, TableBackupRenamesTheFilesAsideAndRestoreMovesAWorkTableIn) {
  sessions_test::CreateTable(*db_, "Ventas");
  sessions_test::CreateTable(*db_, "Trabajo");
  const std::string base = db_->GetDirectory();
  const TDataEngine& engine = *DataEngine();
  // An older backup of that name is replaced.
  { std::ofstream(base + "Ventas" + engine.DataBackupExtension()) << "old"; }
  const std::string index = storage_test::ReadWhole(base + "Ventas" + engine.IndexExtension());

  // A table object built from directory and name is enough here; it is never opened. The files
  // must be closed, since they are renamed as a whole.
  TDataTable(db_, "Ventas").InternalBackupTable();
  EXPECT_FALSE(std::filesystem::exists(base + "Ventas" + engine.DataExtension()));
  EXPECT_NE(storage_test::ReadWhole(base + "Ventas" + engine.DataBackupExtension()), "old");
  EXPECT_EQ(storage_test::ReadWhole(base + "Ventas" + engine.IndexBackupExtension()), index);

  // The object names the source and the argument the target: the files of "Trabajo" take the name
  // "Ventas", which the backup has just freed.
  TDataTable(db_, "Trabajo").InternalRestoreTable(db_, "Ventas");
  EXPECT_FALSE(std::filesystem::exists(base + "Trabajo" + engine.DataExtension()));
  TDataTable* table = OpenShared(*db_, "Ventas");
  EXPECT_EQ(table->GetRecordCount(), 0);
  db_->CloseDataTable(table, false, false, false, false);
}

TEST_F(DataTableTest, CreatedTableHasTheAskedHeader) {
  sessions_test::TTableCreateParams params = sessions_test::TwoFieldTable();
  // A start value of -1 is stored as 0, as the header check below shows.
  params.NewLastAutoIncID = -1;
  params.NewDescription = "Ventas del mes";
  params.NewUserMajorVersion = 3;
  TDataTable* table = db_->CreateDataTable("Mes", params, false, false, false);
  EXPECT_TRUE(table->GetExclusive());
  EXPECT_EQ(table->GetUseCount(), 1);
  EXPECT_EQ(table->GetDataHeader().LastAutoIncID, 0);
  // A newly created table is held exclusively, so it has to be closed before it can be opened
  // shared. Reopening also makes the remaining checks read the header from disk.
  db_->CloseDataTable(table, false, false, false, false);
  table = OpenShared(*db_, "Mes");
  EXPECT_EQ(table->GetDescription(), "Ventas del mes");
  EXPECT_EQ(table->GetDataHeader().UserMajorVersion, 3);
  EXPECT_EQ(table->GetIndexHeader().IndexCount, 0);
}

TEST_F(DataTableTest, AFailedCreateLeavesNoFilesBehind) {
  sessions_test::TTableCreateParams params = sessions_test::TwoFieldTable();
  // The size fits in 16 bits by itself, but the record does not: 25 header bytes, 5 for Code and
  // 65530 here make at least 65560, above the 65535 that a two-byte record length can hold.
  params.FieldDefinitions[1].Length = 65529;
  params.FieldDefinitions[1].DataSize = 65530;
  EXPECT_EQ(ErrorOf([&] { db_->CreateDataTable("Grande", params, false, false, false); }), NUXTOR_RECTOOBIG);
  // Both files are checked because a create that fails must remove whatever it had already made,
  // or the name would be taken by a table nobody can open.
  EXPECT_FALSE(OSFileExists(dir_.File("Grande.dat")));
  EXPECT_FALSE(OSFileExists(dir_.File("Grande.idx")));
  EXPECT_EQ(db_->DataTableCount(), 0);
}

}  // namespace
