/*
 * Checks that locks on records, on the whole table and on numbered semaphores keep other holders
 * out, whether the rival is another process or a second session of this one. The fixture creates
 * table "t" in a temporary directory and opens it through its own session, and rivals open the
 * same files. Refused record and table locks come back as engine errors, caught with ErrorOf,
 * while refused semaphores answer false. The transaction tests release locks while the transaction
 * flag is set, then clear the flag and call UnlockAll(true), which physically lets go of what was
 * deferred.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/storage/session_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using sessions_test::ErrorOf;
using sessions_test::OpenShared;

namespace {

// Locks a record the way a cursor operation does: the read lock taken for
// change detection is given back at the end.
bool Lock(TDataTable& table, int32_t record) {
  // A refusal leaves LockRecord as an exception, so the unlock below runs only after a lock call
  // that returned. The result says whether another user had changed the table, not whether the
  // lock was obtained.
  const bool changed = table.LockRecord(record);
  table.ReadUnlockTable();
  return changed;
}

// Locks record 7 and semaphore 3 of table "t" in the directory args[0],
// then holds them until it is sent a line.
KELVO_SCENARIO(sessions_record_holder) {
  auto session = sessions_test::QuickSession();
  TDataDirectory* db = session->OpenDataDirectory("Empresa", args.at(0), false, false, false);
  TDataTable* table = OpenShared(*db, "t");
  Lock(*table, 7);
  // Leaving before "locked" is said makes the parent's ASSERT_EQ on ReadLine() fail, so its checks
  // never run against a semaphore nobody holds.
  if (!table->LockSemaphore(3)) return 1;
  kelvo_test::ScenarioSay("locked");
  kelvo_test::ScenarioWait();
  return 0;
}

class RecordLocksTest : public ::testing::Test {
 protected:
  RecordLocksTest() {
    TDataDirectory* db = session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
    sessions_test::CreateTable(*db, "t");
    table_ = OpenShared(*db, "t");
  }

  // The same table opened through a second session of this process.
  TDataTable& OtherSessionsTable() {
    // The session is kept in a member so that it outlives this call. A second call would replace
    // it and leave the earlier reference dangling, so a test calls this once and keeps the
    // reference.
    other_session_ = sessions_test::QuickSession();
    TDataDirectory* db = other_session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
    return *OpenShared(*db, "t");
  }

  // What a user that does not hold record 7 or semaphore 3 meets.
  void ExpectRecordSevenAndSemaphoreThreeHeldElsewhere(TDataTable& table) {
    // Record 8 and semaphore 4 are the controls: they succeed next to the refused 7 and 3, which
    // shows that a lock covers just its own number.
    const uint16_t refused = ErrorOf([&] { Lock(table, 7); });
    EXPECT_EQ(refused, NUXTOR_RECLOCKFAILED);
    EXPECT_FALSE(table.RecordIsLocked(7)) << "a failed lock leaves the bitmaps as they were";
    EXPECT_NO_THROW(Lock(table, 8));
    EXPECT_TRUE(table.RecordIsLocked(8));
    EXPECT_FALSE(table.LockSemaphore(3));
    EXPECT_TRUE(table.LockSemaphore(4));
    // Record 8 has to go before LockTable() is tried. A table with a record lock of its own is
    // refused too, and that would hide the refusal caused by the other holder.
    table.UnlockRecord(8);
    EXPECT_EQ(ErrorOf([&] { table.LockTable(); }), NUXTOR_LOCKED);
    EXPECT_FALSE(table.TableIsLocked());
  }

  // Declared first, so it exists before the constructor body uses its path and is destroyed after
  // both sessions, which still have files open in it.
  kelvo_test::TempDir dir_;
  std::unique_ptr<TDataSession> session_ = sessions_test::QuickSession();
  std::unique_ptr<TDataSession> other_session_;
  TDataTable* table_ = nullptr;
};

TEST_F(RecordLocksTest, ARecordLockedByAnotherProcessIsRefusedAfterTheRetries) {
  kelvo_test::ScenarioProcess other("sessions_record_holder", {dir_.path()});
  ASSERT_EQ(other.ReadLine(), "locked");
  ExpectRecordSevenAndSemaphoreThreeHeldElsewhere(*table_);
  other.SendLine("done");
  // Waiting for the exit code comes before the next lock attempts, because the record and the
  // semaphore become free only when the process is gone.
  ASSERT_EQ(other.Wait(), 0);
  EXPECT_NO_THROW(Lock(*table_, 7)) << "the other process's locks ended with it";
  EXPECT_TRUE(table_->LockSemaphore(3));
}

TEST_F(RecordLocksTest, TwoSessionsOfOneProcessExcludeEachOther) {
  TDataTable& other = OtherSessionsTable();
  Lock(other, 7);
  ASSERT_TRUE(other.LockSemaphore(3));
  ExpectRecordSevenAndSemaphoreThreeHeldElsewhere(*table_);
  EXPECT_FALSE(table_->UnlockSemaphore(3)) << "a semaphore held by the other session is not ours to release";

  // Closing the table gives back everything it held.
  other.GetDataDirectory()->CloseDataTable(&other, false, false, false, false);
  EXPECT_NO_THROW(Lock(*table_, 7));
  EXPECT_TRUE(table_->LockSemaphore(3));
}

TEST_F(RecordLocksTest, OneDatabaseLocksEachRecordOnce) {
  // Records count from 1, so 0 is refused with the same code as a record that is already held.
  EXPECT_EQ(ErrorOf([&] { Lock(*table_, 0); }), NUXTOR_RECLOCKFAILED);
  Lock(*table_, 9000);
  EXPECT_TRUE(table_->RecordIsLocked(9000)) << "the bitmap grows to the record";
  // Locks do not nest: a second lock of the same record through the same table is an error, and
  // one UnlockRecord is enough to free it.
  EXPECT_EQ(ErrorOf([&] { Lock(*table_, 9000); }), NUXTOR_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { table_->LockTable(); }), NUXTOR_LOCKED) << "refused at once with a record locked";
  table_->UnlockRecord(9000);
  EXPECT_EQ(ErrorOf([&] { table_->UnlockRecord(9000); }), NUXTOR_UNLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { table_->UnlockRecord(0); }), NUXTOR_UNLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { table_->UnlockTable(); }), NUXTOR_UNLOCKFAILED);
}

TEST_F(RecordLocksTest, TheTableLockCoversEveryRecord) {
  table_->LockTable();
  EXPECT_TRUE(table_->TableIsLocked());
  // Under the table lock a record lock is accepted but sets no bit of its own. The matching
  // UnlockRecord is accepted as well, although without the table lock releasing an unheld record
  // raises NUXTOR_UNLOCKFAILED.
  EXPECT_FALSE(table_->LockRecord(5));
  EXPECT_FALSE(table_->RecordIsLocked(5));
  EXPECT_NO_THROW(table_->UnlockRecord(5));
  EXPECT_EQ(ErrorOf([&] { table_->LockTable(); }), NUXTOR_LOCKED);

  TDataTable& other = OtherSessionsTable();
  EXPECT_EQ(ErrorOf([&] { Lock(other, 5); }), NUXTOR_RECLOCKFAILED);
  table_->UnlockTable();
  EXPECT_NO_THROW(Lock(other, 5));
}

TEST_F(RecordLocksTest, SemaphoresOutsideTheirRangeAnswerFalse) {
  // Valid semaphore numbers run from 1 to the range inclusive. The loop tries the neighbours on
  // both sides, and the last valid number is taken and released after it.
  const int32_t range = static_cast<int32_t>(DataEngine()->SemaphoreLockRange());
  for (int32_t number : {0, -1, range + 1}) {
    EXPECT_FALSE(table_->LockSemaphore(number)) << number;
    EXPECT_FALSE(table_->UnlockSemaphore(number)) << number;
  }
  EXPECT_TRUE(table_->LockSemaphore(range));
  EXPECT_FALSE(table_->UnlockSemaphore(1)) << "not held";
  EXPECT_TRUE(table_->UnlockSemaphore(range));
}

TEST_F(RecordLocksTest, ReleasesInsideATransactionWaitForItsEnd) {
  TDataTable& other = OtherSessionsTable();
  table_->SetInTransaction(true);
  Lock(*table_, 7);
  table_->UnlockRecord(7);
  // Two states are told apart here: RecordIsLocked reports the current lock,
  // CheckForTransactionRecordLock one that was released but is kept until the transaction ends.
  // Locking record 7 again moves it from the second state back to the first.
  EXPECT_FALSE(table_->RecordIsLocked(7));
  EXPECT_TRUE(table_->CheckForTransactionRecordLock(7));
  EXPECT_EQ(ErrorOf([&] { Lock(other, 7); }), NUXTOR_RECLOCKFAILED) << "still held for the transaction";
  Lock(*table_, 7);  // no new physical lock is needed
  EXPECT_TRUE(table_->RecordIsLocked(7));
  EXPECT_FALSE(table_->CheckForTransactionRecordLock(7));
  table_->UnlockRecord(7);

  table_->SetInTransaction(false);
  table_->UnlockAll(true);
  EXPECT_FALSE(table_->CheckForTransactionRecordLock(7));
  EXPECT_NO_THROW(Lock(other, 7));
  // The other session must give record 7 back, or its lock would make the table lock below fail.
  other.UnlockRecord(7);

  table_->SetInTransaction(true);
  table_->LockTable();
  table_->UnlockTable();
  EXPECT_FALSE(table_->TableIsLocked());
  EXPECT_FALSE(table_->LockRecord(3)) << "the deferred table lock still covers every record";
  EXPECT_EQ(ErrorOf([&] { other.LockTable(); }), NUXTOR_LOCKED);
  table_->LockTable();  // taken again without a new physical lock
  table_->UnlockTable();
  table_->SetInTransaction(false);
  table_->UnlockAll(true);
  EXPECT_NO_THROW(other.LockTable());
}

// The transaction's end lets go of a run of records (its appends) at
// once: only those it deferred, not a record between them that another
// session holds nor one this table still holds outright.
TEST_F(RecordLocksTest, TheEndOfATransactionLetsGoOfItsRecordsAndNoOthers) {
  TDataTable& other = OtherSessionsTable();
  Lock(other, 6);
  table_->SetInTransaction(true);
  // Records 3, 4, 5, 7, 8 and 9 end up deferred, 6 belongs to the other session, and 10 is locked
  // and never released. The run to let go therefore has a gap in the middle and a held record
  // right after it.
  for (int32_t record = 3; record <= 10; ++record) {
    if (record == 6) continue;
    Lock(*table_, record);
    if (record != 10) table_->UnlockRecord(record);
  }
  table_->SetInTransaction(false);
  table_->UnlockAll(true);
  for (int32_t record = 3; record <= 10; ++record) {
    SCOPED_TRACE(record);
    EXPECT_FALSE(table_->CheckForTransactionRecordLock(record));
    if (record == 6 || record == 10) {
      // Each probe comes from the side that does not hold the record: this table tries 6, the
      // other session tries 10.
      EXPECT_EQ(ErrorOf([&] { Lock(record == 6 ? *table_ : other, record); }), NUXTOR_RECLOCKFAILED);
    } else {
      EXPECT_NO_THROW(Lock(other, record));
    }
  }
  EXPECT_TRUE(table_->RecordIsLocked(10));
  // With false the current locks are released, here record 10, which UnlockAll(true) had left
  // alone.
  table_->UnlockAll(false);
  EXPECT_NO_THROW(Lock(other, 10));
}

// A table lock taken again inside the transaction and still held at its
// end is the current lock again, not a deferred one the end releases.
TEST_F(RecordLocksTest, ATableLockRetakenInATransactionSurvivesItsEnd) {
  TDataTable& other = OtherSessionsTable();
  table_->SetInTransaction(true);
  table_->LockTable();
  table_->UnlockTable();
  // Taking the lock again must also clear its deferred state. If that mark stayed, UnlockAll(true)
  // would release a lock the table still counts as held.
  table_->LockTable();
  table_->SetInTransaction(false);
  table_->UnlockAll(true);
  EXPECT_TRUE(table_->TableIsLocked());
  EXPECT_EQ(ErrorOf([&] { other.LockTable(); }), NUXTOR_LOCKED);
  table_->UnlockTable();
  EXPECT_NO_THROW(other.LockTable());
}

TEST_F(RecordLocksTest, LockingARecordSeesAnotherSessionsChanges) {
  TDataTable& other = OtherSessionsTable();
  sessions_test::AppendRecord(other, 1, 42);
  // The lock call itself notices the other session's append and refreshes the header, so the count
  // of 1 is right without a separate read.
  EXPECT_TRUE(Lock(*table_, 1));
  EXPECT_EQ(table_->GetRecordCount(), 1);
  // Record 2 does not exist yet but can be locked. The answer is false because the change was
  // already taken in by the previous lock.
  EXPECT_FALSE(Lock(*table_, 2));
}

}  // namespace
