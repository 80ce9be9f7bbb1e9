// Transactions of a database and its open tables, seen from a second
// session (which excludes and is excluded exactly as a second process):
// changes stay invisible until commit, rollback re-reads the headers, the
// transaction locks keep other writers out, restricted transactions lock in
// table-ID order, and a failed commit keeps what it could not write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/data_transaction.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"
#include "tests/engine/storage/session_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace nuxtor;
using namespace sessions_test;

// Lock-file locks refused at once: the settings are the engine's, written
// only while it is inactive.
class QuickLockFileLocks {
 public:
  QuickLockFileLocks() { Apply(2, 1); }
  ~QuickLockFileLocks() { Apply(32768, 3); }

 private:
  static void Apply(uint16_t retries, uint16_t wait) {
    TDataEngine& engine = *DataEngine();
    if (engine.Initialized()) engine.Reset();
    engine.SetWriteLockRetries(retries);
    engine.SetTransLockRetries(retries);
    engine.SetWriteLockWaitTime(wait);
    engine.SetTransLockWaitTime(wait);
    engine.Initialize("");
  }
};

class TransactionTest : public ::testing::Test {
 protected:
  TransactionTest() {
    ours_ = QuickSession();
    theirs_ = QuickSession();
    db_ = ours_->OpenDataDirectory("Empresa", directory_, false, false, false);
    // Created in this order, so that Clientes has ID 1 and Ventas ID 2 in
    // the lock file (IDs follow first use).
    for (const char* name : {"Clientes", "Ventas"}) {
      CreateTable(*db_, name);
      TDataTable* table = OpenShared(*db_, name);
      AppendRecord(*table, 1, 100);
      db_->CloseDataTable(table, false, false, false, false);
    }
    other_ = theirs_->OpenDataDirectory("Empresa", directory_, false, false, false);
  }
  ~TransactionTest() override {
    OSClearFaults();
    theirs_.reset();
    ours_.reset();
  }

  // The other session's view of the table's record count, as its next
  // read lock sees the files.
  int32_t TheirCount(const std::string& name) {
    TDataTable* table = OpenShared(*other_, name);
    table->ReadLockTable();
    const int32_t count = table->GetRecordCount();
    table->ReadUnlockTable();
    other_->CloseDataTable(table, false, false, false, false);
    return count;
  }

  // Whether the other session may write the table now.
  bool TheyCanWrite(const std::string& name) {
    TDataTable* table = OpenShared(*other_, name);
    const uint16_t code = ErrorOf([&] { table->WriteLockTable(); });
    if (code == 0) table->WriteUnlockTable();
    other_->CloseDataTable(table, false, false, false, false);
    return code == 0;
  }

  QuickLockFileLocks settings_;
  kelvo_test::TempDir dir_;
  std::string directory_ = dir_.path() + "/";
  std::unique_ptr<TDataSession> ours_;
  std::unique_ptr<TDataSession> theirs_;
  TDataDirectory* db_ = nullptr;
  TDataDirectory* other_ = nullptr;
};

TEST_F(TransactionTest, ChangesAreInvisibleUntilCommitThenSeenByTheNextReadLock) {
  TDataTable* ventas = OpenShared(*db_, "Ventas");
  TDataTable* clientes = OpenShared(*db_, "Clientes");
  db_->StartTransaction(false, {});
  ASSERT_TRUE(db_->GetInTransaction());
  EXPECT_FALSE(db_->GetRestrictedTransaction());
  EXPECT_TRUE(ventas->GetInTransaction());
  for (int32_t id = 2; id <= 40; ++id) {
    AppendRecord(*ventas, id, id);
    AppendRecord(*clientes, id, id);
  }
  EXPECT_EQ(ventas->GetRecordCount(), 40);
  EXPECT_EQ(TheirCount("Ventas"), 1);
  EXPECT_EQ(TheirCount("Clientes"), 1);
  EXPECT_FALSE(TheyCanWrite("Ventas"));

  db_->CommitTransaction(false, true, false);
  EXPECT_FALSE(db_->GetInTransaction());
  EXPECT_FALSE(ventas->GetInTransaction());
  EXPECT_EQ(TheirCount("Ventas"), 40);
  EXPECT_EQ(TheirCount("Clientes"), 40);
  EXPECT_TRUE(TheyCanWrite("Ventas"));
  TDataTable* theirs = OpenShared(*other_, "Ventas");
  theirs->ReadLockTable();
  EXPECT_EQ(ReadCode(*theirs, 40), 40);
  theirs->ReadUnlockTable();
}

TEST_F(TransactionTest, RollbackRestoresCountsAndHeadersFromDisk) {
  TDataTable* ventas = OpenShared(*db_, "Ventas");
  const TDataHeader before = ventas->GetDataHeader();
  db_->StartTransaction(false, {"Ventas"});
  for (int32_t id = 2; id <= 10; ++id) AppendRecord(*ventas, id, id);
  EXPECT_EQ(ventas->GetRecordCount(), 10);
  db_->RollbackTransaction(false);
  EXPECT_FALSE(db_->GetInTransaction());
  EXPECT_EQ(ventas->GetRecordCount(), 1);
  EXPECT_EQ(ventas->GetDataHeader().LastRecordID, before.LastRecordID);
  EXPECT_EQ(ventas->GetDataHeader().UpdateStamp, before.UpdateStamp);
  EXPECT_EQ(TheirCount("Ventas"), 1);
  EXPECT_TRUE(TheyCanWrite("Ventas"));
  // The table goes on as if the transaction had never been.
  AppendRecord(*ventas, 2, 7);
  EXPECT_EQ(TheirCount("Ventas"), 2);
}

TEST_F(TransactionTest, CommitWithoutReleasingLocksWritesButKeepsTheTransaction) {
  TDataTable* ventas = OpenShared(*db_, "Ventas");
  db_->StartTransaction(false, {"Ventas"});
  AppendRecord(*ventas, 2, 2);
  db_->CommitTransaction(false, false, false);
  EXPECT_TRUE(db_->GetInTransaction());
  EXPECT_TRUE(ventas->GetInTransaction());
  EXPECT_EQ(TheirCount("Ventas"), 2);
  EXPECT_FALSE(TheyCanWrite("Ventas"));
  AppendRecord(*ventas, 3, 3);
  // The rollback goes back to what that commit wrote.
  db_->RollbackTransaction(false);
  EXPECT_EQ(ventas->GetRecordCount(), 2);
  EXPECT_EQ(TheirCount("Ventas"), 2);
  EXPECT_TRUE(TheyCanWrite("Ventas"));
}

TEST_F(TransactionTest, RestrictedTransactionLocksItsTablesInTableIDOrderWhateverTheListOrder) {
  db_->StartTransaction(false, {"VENTAS.dat", " clientes "});
  ASSERT_TRUE(db_->GetRestrictedTransaction());
  const std::vector<TDataTable*>& tables = db_->GetTransactionDataTables();
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0]->GetDataTableLocks()->TableName(), "Clientes");
  EXPECT_EQ(tables[1]->GetDataTableLocks()->TableName(), "Ventas");
  EXPECT_LT(tables[0]->GetDataTableLocks()->TableID(), tables[1]->GetDataTableLocks()->TableID());
  for (TDataTable* table : tables) {
    EXPECT_TRUE(table->GetInTransaction());
    EXPECT_TRUE(table->GetDataTableLocks()->HasState(lsTransLocked));
    // Registered for the transaction alone, without a user.
    EXPECT_EQ(table->GetUseCount(), 0);
  }
  EXPECT_FALSE(TheyCanWrite("Ventas"));
  EXPECT_FALSE(TheyCanWrite("Clientes"));
  db_->CommitTransaction(false, true, false);
  // Nobody uses them: the end of the transaction closes them.
  EXPECT_EQ(db_->DataTableCount(), 0);
  EXPECT_TRUE(TheyCanWrite("Ventas"));
}

TEST_F(TransactionTest, FailedStartRollsBackWhatStartedAndLeavesTheDatabaseIdle) {
  // The other session holds Ventas's transaction byte.
  other_->StartTransaction(false, {"Ventas"});
  EXPECT_EQ(ErrorOf([&] { db_->StartTransaction(false, {"Clientes", "Ventas"}); }), NUXTOR_TRANSLOCK);
  EXPECT_FALSE(db_->GetInTransaction());
  EXPECT_TRUE(db_->GetTransactionDataTables().empty());
  // Clientes, which had started, is free again.
  other_->RollbackTransaction(false);
  other_->StartTransaction(false, {"Clientes"});
  EXPECT_TRUE(other_->GetInTransaction());
  other_->RollbackTransaction(false);
  // A missing table is refused the same way.
  EXPECT_EQ(ErrorOf([&] { db_->StartTransaction(false, {"Falta"}); }), NUXTOR_OSENOENT);
  EXPECT_FALSE(db_->GetInTransaction());
}

TEST_F(TransactionTest, UnlockedRecordStaysLockedForOthersUntilTheEnd) {
  TDataTable* ventas = OpenShared(*db_, "Ventas");
  TDataTable* theirs = OpenShared(*other_, "Ventas");
  db_->StartTransaction(false, {});
  ventas->LockRecord(1);
  ventas->ReadUnlockTable();
  ventas->UnlockRecord(1);
  EXPECT_EQ(ErrorOf([&] { theirs->LockRecord(1); }), NUXTOR_RECLOCKFAILED);
  // Locked again in the transaction: no new physical lock is needed.
  ventas->LockRecord(1);
  ventas->UnlockRecord(1);
  db_->CommitTransaction(false, true, false);
  EXPECT_EQ(ErrorOf([&] { theirs->LockRecord(1); }), 0);
  theirs->ReadUnlockTable();
  theirs->UnlockRecord(1);
}

TEST_F(TransactionTest, StartCommitAndRollbackDoNothingWhenTheyDoNotApply) {
  TDataTable* ventas = OpenShared(*db_, "Ventas");
  // Nothing active: commit and rollback change nothing.
  db_->CommitTransaction(true, true, false);
  db_->RollbackTransaction(false);
  EXPECT_FALSE(db_->GetInTransaction());
  // A second start keeps the first transaction as it was.
  db_->StartTransaction(false, {"Ventas"});
  db_->StartTransaction(false, {});
  EXPECT_TRUE(db_->GetRestrictedTransaction());
  AppendRecord(*ventas, 2, 2);
  db_->RollbackTransaction(false);
  EXPECT_EQ(ventas->GetRecordCount(), 1);
}

TEST_F(TransactionTest, ReadOnlyDatabaseNeverStartsATransaction) {
  // The lock file is opened once per process: nobody may hold it open.
  theirs_.reset();
  ours_.reset();
  ASSERT_EQ(chmod((directory_ + "nuxtor.lck").c_str(), 0444), 0);
  auto session = QuickSession();
  TDataDirectory* read_only = session->OpenDataDirectory("Empresa", directory_, false, false, false);
  ASSERT_TRUE(read_only->GetReadOnly());
  OpenShared(*read_only, "Ventas");
  read_only->StartTransaction(false, {});
  read_only->StartTransaction(false, {"Ventas"});
  EXPECT_FALSE(read_only->GetInTransaction());
  read_only->CommitTransaction(true, true, false);
  read_only->RollbackTransaction(false);
  EXPECT_FALSE(read_only->GetInTransaction());
}

TEST_F(TransactionTest, TablesOpenedDuringAnUnrestrictedTransactionJoinItExceptResultSets) {
  db_->StartTransaction(false, {});
  TDataTable* ventas = OpenShared(*db_, "Ventas");
  EXPECT_TRUE(ventas->GetInTransaction());
  CreateTable(*other_, "Resultado");
  TDataTable* result = db_->OpenDataTable("Resultado", "", false, false, true, false, false, true);
  EXPECT_FALSE(result->GetInTransaction());
  db_->RollbackTransaction(false);
  EXPECT_FALSE(ventas->GetInTransaction());
}

TEST_F(TransactionTest, FailedCommitKeepsTheTableInTheTransactionWithItsLocks) {
  TDataTable* ventas = OpenShared(*db_, "Ventas");
  db_->StartTransaction(false, {"Ventas"});
  AppendRecord(*ventas, 2, 2);
  OSFailNext(TOSFault::Write);
  EXPECT_NE(ErrorOf([&] { db_->CommitTransaction(false, true, false); }), 0);
  EXPECT_TRUE(db_->GetInTransaction());
  EXPECT_TRUE(ventas->GetInTransaction());
  EXPECT_FALSE(TheyCanWrite("Ventas"));
  // The retry writes everything the failed one could not.
  db_->CommitTransaction(false, true, false);
  EXPECT_FALSE(db_->GetInTransaction());
  EXPECT_EQ(TheirCount("Ventas"), 2);
}

TEST_F(TransactionTest, ScopeRollsBackUnlessCommittedAndFreeingTheDatabaseRollsBack) {
  TDataTable* ventas = OpenShared(*db_, "Ventas");
  {
    TTransactionScope scope(*db_);
    EXPECT_TRUE(scope.Active());
    AppendRecord(*ventas, 2, 2);
  }
  EXPECT_FALSE(db_->GetInTransaction());
  EXPECT_EQ(ventas->GetRecordCount(), 1);
  {
    TTransactionScope scope(*db_, {"Ventas"});
    AppendRecord(*ventas, 2, 2);
    scope.Commit();
  }
  EXPECT_EQ(TheirCount("Ventas"), 2);

  db_->StartTransaction(false, {});
  AppendRecord(*ventas, 3, 3);
  ours_.reset();  // frees the database with the transaction still open
  EXPECT_EQ(TheirCount("Ventas"), 2);
  EXPECT_TRUE(TheyCanWrite("Ventas"));
}

}  // namespace
