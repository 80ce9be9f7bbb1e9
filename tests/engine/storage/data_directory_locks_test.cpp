/*
 * Checks how database objects share one directory through a lock file, which lists the table
 * names, and through byte-range locks at computed positions. A table's ID is its place in that
 * list, so the tests compare the file's raw bytes with what the objects report after opening,
 * adding and rereading. Two database objects on one directory act as two users, and one test
 * starts a second process. The fixture supplies a temporary directory and cuts the engine's table
 * lock retries, so that expected refusals come quickly.
 */
#include "engine/storage/data_directory_locks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"
#include "tests/engine/storage/table_owner_stub.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using storage_test::ErrorOf;
using storage_test::ReadWhole;
using storage_test::WriteWhole;

namespace {

// Puts the low byte first whatever the machine's byte order: 1 becomes 01 00 00 00.
std::string LE32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// A lock file as the format lays it out: counter, 4 + list length, names.
std::string LockFileBytes(uint32_t counter, const std::vector<std::string>& names) {
  // Each name follows a single length byte, so the helper suits names of up to 255 bytes. The
  // stored length counts its own four bytes as well as the list.
  std::string list;
  for (const std::string& name : names) list += static_cast<char>(name.size()) + name;
  return LE32(counter) + LE32(static_cast<uint32_t>(4 + list.size())) + list;
}

// The lambda keeps its own copy of the names, so it can be called after the caller's vector is
// gone and gives the same list each time.
TTableListing Listing(std::vector<std::string> names) {
  return [names] { return names; };
}

// Lock retries short enough that a refused lock fails at once.
class LockSettings {
 public:
  // The retry settings belong to the engine and not to one database object, so they reach every
  // object a test opens and have to be put back afterwards.
  LockSettings() {
    TDataEngine& e = *DataEngine();
    e.SetReadLockRetries(2);
    e.SetWriteLockRetries(2);
    e.SetTransLockRetries(2);
    e.SetReadLockWaitTime(1);
    e.SetWriteLockWaitTime(1);
    e.SetTransLockWaitTime(1);
  }
  // Writes fixed values instead of restoring saved ones, which also undoes changes a test made to
  // the retries itself.
  ~LockSettings() {
    TDataEngine& e = *DataEngine();
    e.SetReadLockRetries(32768);
    e.SetWriteLockRetries(32768);
    e.SetTransLockRetries(32768);
    e.SetReadLockWaitTime(3);
    e.SetWriteLockWaitTime(3);
    e.SetTransLockWaitTime(3);
  }
};

class DataDirectoryLocksTest : public ::testing::Test {
 protected:
  // The table names matter only when no lock file exists yet. A second object opened without names
  // takes its list from the file the first one made.
  std::unique_ptr<TDataDirectoryLocks> Database(std::vector<std::string> tables = {}) {
    auto locks = std::make_unique<TDataDirectoryLocks>(directory_, false, "company", Listing(std::move(tables)));
    locks->Open();
    return locks;
  }

  LockSettings settings_;
  // directory_ and lock_file_ are initialised from dir_, so dir_ must stay declared before them.
  kelvo_test::TempDir dir_;
  std::string directory_ = dir_.path() + "/";
  std::string lock_file_ = dir_.File("nuxtor.lck");
};

TEST(LockLayout, PositionsFollowTheTopOfTheLockSpace) {
  TLockLayout normal;
  normal.FileLockByte = 4294967295;
  normal.FileLockRange = 65535;
  normal.TransLockByte = 4294901760;
  normal.TransLockRange = 4096;
  normal.ReadLockByte = normal.WriteLockByte = normal.TransWriteLockByte = 4294897664;
  normal.ReadLockRange = normal.WriteLockRange = 65535;
  normal.TransWriteLockRange = 268431360;
  normal.RecordLockByte = 4294967295;
  normal.RecordLockRange = 200000000;
  normal.SemaphoreLockByte = 4094967295;
  normal.SemaphoreLockRange = 1024;
  // 4294967295 - 65535 = 4294901760, and the region ends at 4294967294, one byte below
  // FileLockByte.
  EXPECT_EQ(LockFileRegionStart(normal), 4294901760);
  EXPECT_EQ(LockFileRegionStart(normal) + LockFileRegionLength(normal) - 1, 4294967294);
  // The transaction bytes lie directly under the lock file's region: 4294901760 - 4096 =
  // 4294897664. Table 1 has the topmost of them, 4294901759.
  EXPECT_EQ(DatabaseTransRegionStart(normal), 4294897664);
  EXPECT_EQ(TableTransLockByte(normal, 1), 4294901759);
  // Table regions are stacked downwards, 65535 bytes each: table 1 starts at 4294897664 - 65535 =
  // 4294832129 and table 2 at 4294766594. Read and write regions share one base, which is what
  // makes readers and writers collide.
  EXPECT_EQ(TableWriteRegionStart(normal, 1), 4294832129);
  EXPECT_EQ(TableWriteRegionStart(normal, 1) + TableWriteRegionLength(normal) - 1, 4294897663);
  EXPECT_EQ(TableReadRegionStart(normal, 2), 4294766594);
  // The commit region starts where the last table's region does: 4294897664 - 4096 * 65535 =
  // 4026466304.
  EXPECT_EQ(CommitRegionStart(normal), 4026466304);
  EXPECT_EQ(CommitRegionStart(normal), TableWriteRegionStart(normal, 4096));
  // Records count down from 4294967295, so record 1 is 4294967294. The range of 200000000 puts the
  // start of the table lock region at 4094967295, and the semaphores go on downwards from there.
  EXPECT_EQ(RecordLockPosition(normal, 1), 4294967294);
  EXPECT_EQ(TableLockRegionStart(normal), 4094967295);
  EXPECT_EQ(TableLockRegionStart(normal) + TableLockRegionLength(normal) - 1, RecordLockPosition(normal, 1));
  EXPECT_EQ(SemaphoreLockPosition(normal, 1), 4094967294);
  EXPECT_EQ(SemaphoreLockPosition(normal, 1024), 4094966271);

  // The engine's own settings give the same positions.
  const TLockLayout engine = EngineLockLayout();
  EXPECT_EQ(TableWriteRegionStart(engine, 2), 4294766594);
  EXPECT_EQ(SemaphoreLockPosition(engine, 1024), 4094966271);
  EXPECT_EQ(CommitRegionStart(engine), 4026466304);
}

TEST_F(DataDirectoryLocksTest, NewDirectoryGetsALockFileListingItsTables) {
  auto db = Database({"alpha", "Beta"});
  EXPECT_FALSE(db->ReadOnly());
  // The length is 4 for its own field, 6 for alpha and 5 for Beta, 15 in all. The literals are
  // split because the a and B after the length bytes would otherwise be read as further hex
  // digits.
  EXPECT_EQ(ReadWhole(lock_file_), LE32(1) + LE32(15) + "\x05" "alpha" "\x04" "Beta");
  ASSERT_EQ(db->DataTableCount(), 2);
  // DataTable takes an index from 0 while IDs start at 1.
  EXPECT_EQ(db->DataTable(1)->TableID(), 2);
  EXPECT_EQ(db->DataTable(1)->TableName(), "Beta");
  // Nothing but the lock file was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(DataDirectoryLocksTest, CreatingTheLockFileRemovesBuildFilesOfDeadCreators) {
  const std::string stale = lock_file_ + ".4242.7.new";
  const std::string recent = lock_file_ + ".4243.7.new";
  for (const std::string& path : {stale, recent}) std::ofstream(path) << "partial";
  // Only the old file may go; the age is what tells an abandoned build file from one still being
  // written.
  std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(3));
  auto db = Database({"base"});
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(recent)) << "may still be another creator's";
  EXPECT_EQ(db->DataTableCount(), 1);
}

TEST_F(DataDirectoryLocksTest, AddingATableAppendsItOnce) {
  auto db = Database({"alpha", "Beta"});
  // A new name goes to the end, so existing IDs do not move, and the counter rises from 1 to 2.
  // Adding a known name in other letter case finds the old entry and leaves the counter alone.
  TDataTableLocks* gamma = db->AddDataTable("gamma");
  EXPECT_EQ(gamma->TableID(), 3);
  EXPECT_EQ(ReadWhole(lock_file_), LockFileBytes(2, {"alpha", "Beta", "gamma"}));
  EXPECT_EQ(db->AddDataTable("ALPHA")->TableID(), 1);
  EXPECT_EQ(db->UpdateCount(), 2);

  // Another database object on the same directory learns the new name.
  auto other = Database();
  // This object was given no table names, so all three must have come from the lock file.
  EXPECT_EQ(other->DataTableCount(), 3);
  EXPECT_EQ(other->AddDataTable("Gamma")->TableID(), 3);
}

TEST_F(DataDirectoryLocksTest, ProcessThatLosesTheCreationRaceUsesTheWinnersFile) {
  const std::string winners = LockFileBytes(7, {"winner"});
  // The listing is asked for after Open has found no lock file and before its own is in place, so
  // writing the file in here reproduces a lost race. The object must then drop its own names and
  // its build file.
  auto db = std::make_unique<TDataDirectoryLocks>(directory_, false, "company", [&] {
    WriteWhole(lock_file_, winners);  // the other process finishes first
    return std::vector<std::string>{"mine", "other"};
  });
  db->Open();
  EXPECT_FALSE(db->ReadOnly());
  EXPECT_EQ(ReadWhole(lock_file_), winners);
  ASSERT_EQ(db->DataTableCount(), 1);
  EXPECT_EQ(db->DataTable(0)->TableName(), "winner");
  EXPECT_EQ(db->UpdateCount(), 7);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(DataDirectoryLocksTest, AtMost4096TablesGetIDs) {
  std::vector<std::string> names;
  for (int i = 1; i <= 4096; ++i) names.push_back("t" + std::to_string(i));
  WriteWhole(lock_file_, LockFileBytes(1, names));
  auto db = Database();
  EXPECT_EQ(db->DataTableCount(), 4096);
  // The limit applies to new names only; a listed one is still found when the list is full.
  EXPECT_EQ(db->AddDataTable("T4096")->TableID(), 4096);
  // The refusal must come before anything changes: the list, the file and its counter stay as they
  // were.
  EXPECT_EQ(ErrorOf([&] { db->AddDataTable("one_more"); }), NUXTOR_DATABASEFULL);
  EXPECT_EQ(db->DataTableCount(), 4096);
  EXPECT_EQ(ReadWhole(lock_file_), LockFileBytes(1, names));

  // A directory that already holds more tables than that cannot get a new
  // lock file, and none is left half made.
  db.reset();
  std::filesystem::remove(lock_file_);
  names.push_back("t4097");
  auto full = std::make_unique<TDataDirectoryLocks>(directory_, false, "company", Listing(names));
  EXPECT_EQ(ErrorOf([&] { full->Open(); }), NUXTOR_DATABASEFULL);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 0);
}

TEST_F(DataDirectoryLocksTest, DamagedNameListIsRefusedAndTheKnownListKept) {
  auto db = Database({"alpha", "beta"});
  std::string too_many;
  // One name over the limit of 4,096, with lengths that are otherwise correct, so only the number
  // of names can cause the refusal.
  for (int i = 0; i < 4097; ++i) too_many += std::string("\x01") + "x";
  // Each damaged file carries counter 9, while the object holds 1. An update count still at 1
  // shows that nothing was taken over before the list had been checked.
  const std::string damaged[] = {
      LE32(9) + LE32(0x7FFFFFF0) + "\x05" "alpha",                 // length past the file
      LE32(9) + LE32(2),                                           // length below its own field
      LE32(9) + LE32(4 + 8) + "\x05" "alpha" "\x09" "be",          // a name past the list
      LE32(9) + LE32(static_cast<uint32_t>(4 + too_many.size())) + too_many,  // 4,097 names
      LE32(9),                                                      // cut short
  };
  for (const std::string& bytes : damaged) {
    WriteWhole(lock_file_, bytes);
    EXPECT_EQ(ErrorOf([&] { db->ReadDataTables(); }), NUXTOR_READERR);
    ASSERT_EQ(db->DataTableCount(), 2);
    EXPECT_EQ(db->UpdateCount(), 1);
  }
  // A sound file is accepted afterwards, so an earlier refusal does not block later reads.
  WriteWhole(lock_file_, LockFileBytes(9, {"alpha", "beta", "gamma"}));
  db->ReadDataTables();
  EXPECT_EQ(db->DataTableCount(), 3);
  EXPECT_EQ(db->UpdateCount(), 9);
}

TEST_F(DataDirectoryLocksTest, LockFileThatCannotBeWrittenMakesTheDatabaseReadOnly) {
  WriteWhole(lock_file_, LockFileBytes(1, {"alpha"}));
  // Mode 0444 stops an ordinary user from writing but not root, so the test expects to run as an
  // ordinary user.
  ASSERT_EQ(chmod(lock_file_.c_str(), 0444), 0);
  auto first = Database();
  auto second = Database();
  EXPECT_TRUE(first->ReadOnly());
  // Locking is switched off: both "hold" the same write lock.
  TDataTableLocks* a = first->AddDataTable("alpha");
  TDataTableLocks* b = second->AddDataTable("alpha");
  EXPECT_TRUE(a->WriteLock(true));
  EXPECT_TRUE(b->WriteLock(true));
  a->WriteUnlock(true);
  b->WriteUnlock(true);
  EXPECT_EQ(ReadWhole(lock_file_), LockFileBytes(1, {"alpha"}));

  // The directory does not exist, so no lock file can be created; Open does not fail but falls
  // back to read only.
  auto nowhere = std::make_unique<TDataDirectoryLocks>(dir_.File("missing") + "/", false, "nowhere", Listing({}));
  nowhere->Open();
  EXPECT_TRUE(nowhere->ReadOnly());
}

// The fixture allows table locks two quick tries; a lock-file lock
// refused once must still be retried.
TEST_F(DataDirectoryLocksTest, LockFileLocksKeepTheirOwnRetriesWhateverTheTableSettings) {
  DataEngine()->SetReadLockRetries(0);
  DataEngine()->SetWriteLockRetries(0);
  auto db = Database({"base"});
  // Makes one lock attempt fail. ErrorOf gives 0 when nothing was thrown, so the call must have
  // tried again although the table settings allow no retries. The second half does the same for
  // the write lock that AddDataTable takes.
  OSFailNext(TOSFault::Lock);
  EXPECT_EQ(ErrorOf([&] { db->ReadLockFile(); }), 0);
  db->ReadUnlockFile();
  OSFailNext(TOSFault::Lock);
  EXPECT_EQ(ErrorOf([&] { db->AddDataTable("alpha"); }), 0);
  EXPECT_EQ(db->DataTableCount(), 2);
}

TEST_F(DataDirectoryLocksTest, TableLocksExcludeEachOtherAtTheirPositions) {
  auto first = Database({"alpha", "beta"});
  auto second = Database();
  TDataTableLocks* alpha1 = first->AddDataTable("alpha");
  TDataTableLocks* alpha2 = second->AddDataTable("alpha");
  TDataTableLocks* beta2 = second->AddDataTable("beta");

  // A reader's byte lies inside the writer's region.
  EXPECT_TRUE(alpha1->ReadLock());
  EXPECT_FALSE(alpha1->ReadLock());  // already held: nothing taken
  // WriteLock(true) takes the transaction byte and then the table's region. The reader blocks the
  // second step, so the first must be undone; alpha1 getting that byte below confirms it.
  EXPECT_EQ(ErrorOf([&] { alpha2->WriteLock(true); }), NUXTOR_WRITELOCK);
  EXPECT_FALSE(alpha2->HasState(lsTransLocked));  // the transaction byte was given back
  EXPECT_TRUE(alpha1->TransLock());
  alpha1->TransUnlock();
  EXPECT_TRUE(alpha2->ReadLock());  // readers share the region
  alpha2->ReadUnlock();
  alpha1->ReadUnlock();

  EXPECT_TRUE(alpha1->WriteLock(true));
  // The false result is not a refusal, since a refused lock throws; beta2 holds its lock until the
  // WriteUnlock below.
  EXPECT_FALSE(beta2->WriteLock(false));  // another table's region is free
  EXPECT_EQ(ErrorOf([&] { alpha2->ReadLock(); }), NUXTOR_READLOCK);
  EXPECT_EQ(ErrorOf([&] { alpha2->TransLock(); }), NUXTOR_TRANSLOCK);
  // Directory-wide locks cover the bytes of every table, so alpha1's single write lock is enough
  // to refuse both kinds.
  EXPECT_EQ(ErrorOf([&] { second->TransWriteLockDataDirectory(); }), NUXTOR_TRANSLOCK);
  EXPECT_EQ(ErrorOf([&] { second->TransLockDataDirectory(); }), NUXTOR_TRANSLOCK);
  beta2->WriteUnlock(true);
  alpha1->WriteUnlock(true);
  EXPECT_EQ(alpha1->LockStates(), 0);

  // Locking the whole directory marks the single table objects as write locked too, and the
  // matching unlock clears those states.
  second->TransWriteLockDataDirectory();
  EXPECT_TRUE(alpha2->HasState(lsWriteLocked));
  EXPECT_EQ(ErrorOf([&] { alpha1->ReadLock(); }), NUXTOR_READLOCK);
  second->TransWriteUnlockDataDirectory();
  EXPECT_EQ(alpha2->LockStates(), 0);
  EXPECT_TRUE(alpha1->ReadLock());
  alpha1->ReadUnlock();
}

// Runs in the child process. It reports ready once the database is open and waits for a line, so
// the parent can start both additions at about the same time, then prints the ID it got.
KELVO_SCENARIO(lock_file_add_table) {
  TDataDirectoryLocks db(args.at(0), false, "company", Listing({}));
  db.Open();
  kelvo_test::ScenarioSay("ready");
  kelvo_test::ScenarioWait();
  kelvo_test::ScenarioSay(std::to_string(db.AddDataTable(args.at(1))->TableID()));
  return 0;
}

TEST_F(DataDirectoryLocksTest, TwoProcessesAddingDifferentTablesGetDifferentIDs) {
  // Each waits for the other's write lock on the lock file (its retries do
  // not follow the fixture's quick table settings).
  auto db = Database({"base"});
  // The parent has already created the lock file with base in it; the child passes no names and
  // would otherwise make an empty list.
  kelvo_test::ScenarioProcess child("lock_file_add_table", {directory_, "beta"});
  ASSERT_EQ(child.ReadLine(), "ready");
  child.SendLine("go");
  const int32_t alpha = db->AddDataTable("alpha")->TableID();
  const int32_t beta = std::stoi(child.ReadLine());
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_NE(alpha, beta);
  // Either process may win, so only the pair of IDs is fixed: base has 1, and the new tables share
  // out 2 and 3.
  EXPECT_EQ(std::min(alpha, beta), 2);
  EXPECT_EQ(std::max(alpha, beta), 3);
  // If the parent added its table first, its list does not know beta yet, so it has to read the
  // file again.
  db->ReadDataTables();
  ASSERT_EQ(db->DataTableCount(), 3);
  EXPECT_EQ(db->DataTable(alpha - 1)->TableName(), "alpha");
  EXPECT_EQ(db->DataTable(beta - 1)->TableName(), "beta");
}

}  // namespace
