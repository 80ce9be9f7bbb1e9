// Transactions between real processes: a writer appends to two tables in
// one transaction while this process watches; its commit shows both at
// once, its rollback neither, and killing it mid-transaction leaves the
// committed tables and a lock file nobody waits on. Tables held alone roll
// back a transaction larger than their caches whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/index_tree.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_transaction.h"
#include "engine/storage/field_types.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/scenario.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

constexpr int32_t kCommitted = 5;
constexpr int32_t kAppended = 1000;
const std::vector<std::string> kTransactionTables = {"uno", "dos"};

// Code integer (unique primary), Name text (secondary), Notes memo.
TTableCreateParams TransactionLedger() {
  TTableCreateParams params = Table({Field(1, "Code", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 20),
                                     Field(3, "Notes", kFieldTypeBlob, kMemoSubType)});
  TIndexDefinition& primary = params.IndexDefinitions[0];
  primary.KeyUnique = true;
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = 1;
  params.NumberOfIndexes = 1;
  TIndexDefinition& by_name = params.IndexDefinitions[1];
  by_name.IndexName = "ByName";
  by_name.KeyFieldCount = 1;
  by_name.KeyFields[0] = 2;
  return params;
}

void AppendEntry(TDataCursor& cursor, int32_t code) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InitRecord(record.data());
  uint8_t value[4];
  WriteI32(value, 0, code);
  cursor.PutField(1, record.data(), value);
  const std::string name = "n" + std::to_string((code * 7919) % 100000);
  cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
  const bool notes = code % 10 == 0;
  if (notes) {
    const std::string text(static_cast<size_t>(200 + code % 700), 'x');
    int32_t size = 0;
    cursor.OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
    cursor.PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<int32_t>(text.size()));
  }
  cursor.AppendRecord(record.data());
  if (notes) cursor.FreeBlob(3, record.data());
}

// A session with one cursor per table of the ledger.
struct TransactionLedgers {
  explicit TransactionLedgers(const std::string& directory, bool exclusive = false) {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    session = std::make_unique<TDataSession>(DataEngine());
    session->SetLockRetries(200);
    session->SetLockWait(5);
    db = session->OpenDataDirectory("Empresa", directory, false, false, false);
    for (const std::string& name : kTransactionTables) {
      cursors.push_back(std::make_unique<TDataCursor>(db));
      cursors.back()->SetTableName(name);
      cursors.back()->SetExclusive(exclusive);
      cursors.back()->OpenCursor();
    }
  }
  ~TransactionLedgers() {
    cursors.clear();
    session.reset();
  }
  std::unique_ptr<TDataSession> session;
  TDataDirectory* db = nullptr;
  std::vector<std::unique_ptr<TDataCursor>> cursors;
};

// args: directory, "commit" | "rollback" | "hold". Says its process id,
// appends to both tables in one transaction (restricted to both for a
// rollback, over the whole database otherwise), says what it counts, and
// on "go" commits or rolls back and says the count again.
KELVO_SCENARIO(ledger_transaction) {
  TransactionLedgers ledgers(args.at(0));
  const std::string mode = args.at(1);
  kelvo_test::ScenarioSay(std::to_string(getpid()));
  ledgers.db->StartTransaction(false, mode == "rollback" ? kTransactionTables : std::vector<std::string>{});
  for (int32_t i = 1; i <= kAppended; ++i) {
    for (auto& cursor : ledgers.cursors) AppendEntry(*cursor, kCommitted + i);
  }
  kelvo_test::ScenarioSay("appended " + std::to_string(ledgers.cursors[0]->GetRecordCount()) + " " +
                          std::to_string(ledgers.cursors[1]->GetRecordCount()));
  if (kelvo_test::ScenarioWait() != "go") return 3;
  if (mode == "commit") ledgers.db->CommitTransaction(false, true, false);
  if (mode == "rollback") ledgers.db->RollbackTransaction(false);
  kelvo_test::ScenarioSay("done " + std::to_string(ledgers.cursors[0]->GetRecordCount()) + " " +
                          std::to_string(ledgers.cursors[1]->GetRecordCount()));
  return 0;
}

class CursorTransactionTest : public CursorTest {
 protected:
  void SetUp() override {
    for (const std::string& name : kTransactionTables) {
      TDataCursor& cursor = CreateOpen(name, TransactionLedger());
      for (int32_t code = 1; code <= kCommitted; ++code) AppendEntry(cursor, code);
      cursor.CloseCursor();
    }
  }

  // What a reader of this process counts now, in both tables.
  std::string Counts(TransactionLedgers& reader) {
    std::string counts;
    for (auto& cursor : reader.cursors) {
      cursor->Refresh();
      counts += (counts.empty() ? "" : " ") + std::to_string(cursor->GetRecordCount());
    }
    return counts;
  }

  // Both tables' indexes hold exactly their records, in order.
  bool IndexesVerify(TransactionLedgers& reader) {
    for (auto& cursor : reader.cursors) {
      TDataTable& table = *cursor->GetDataTable();
      for (int32_t position = 0; position <= table.GetIndexCount(); ++position) {
        TKeyInformation keys;
        keys.Assign(position, table.IndexFile().GetIndexDefinition(position), table.DataFile());
        TIndexTree tree(&table.IndexFile(), position, &keys);
        if (!tree.VerifyIndex(table.GetRecordCount(), table.GetPhysicalRecordsUsed())) return false;
      }
    }
    return true;
  }
};

TEST_F(CursorTransactionTest, OthersSeeNothingUntilTheCommitThenBothTables) {
  TransactionLedgers reader(dir_.path());
  kelvo_test::ScenarioProcess writer("ledger_transaction", {dir_.path(), "commit"});
  ASSERT_FALSE(writer.ReadLine().empty());
  ASSERT_EQ(writer.ReadLine(), "appended 1005 1005");
  EXPECT_EQ(Counts(reader), "5 5");
  writer.SendLine("go");
  ASSERT_EQ(writer.ReadLine(), "done 1005 1005");
  ASSERT_EQ(writer.Wait(), 0);
  EXPECT_EQ(Counts(reader), "1005 1005");
  EXPECT_TRUE(IndexesVerify(reader));
}

TEST_F(CursorTransactionTest, RollbackLeavesOthersUnchangedAndRestoresTheWritersCount) {
  TransactionLedgers reader(dir_.path());
  kelvo_test::ScenarioProcess writer("ledger_transaction", {dir_.path(), "rollback"});
  ASSERT_FALSE(writer.ReadLine().empty());
  ASSERT_EQ(writer.ReadLine(), "appended 1005 1005");
  writer.SendLine("go");
  ASSERT_EQ(writer.ReadLine(), "done 5 5");
  ASSERT_EQ(writer.Wait(), 0);
  EXPECT_EQ(Counts(reader), "5 5");
  // The tables take new writes as if the transaction had never been.
  AppendEntry(*reader.cursors[0], 99);
  EXPECT_EQ(Counts(reader), "6 5");
  EXPECT_TRUE(IndexesVerify(reader));
}

TEST_F(CursorTransactionTest, KilledWriterLeavesCommittedTablesAndALockFileThatDoesNotBlock) {
  kelvo_test::ScenarioProcess writer("ledger_transaction", {dir_.path(), "hold"});
  const pid_t pid = static_cast<pid_t>(std::stol(writer.ReadLine()));
  ASSERT_EQ(writer.ReadLine(), "appended 1005 1005");
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_EQ(writer.Wait(), 128 + SIGKILL);

  // The tables open with their header checks and hold what was committed.
  TransactionLedgers after(dir_.path());
  EXPECT_EQ(Counts(after), "5 5");
  EXPECT_TRUE(IndexesVerify(after));
  // Nothing of the dead transaction holds a lock.
  {
    TTransactionScope scope(*after.db);
    ASSERT_TRUE(scope.Active());
    for (auto& cursor : after.cursors) AppendEntry(*cursor, 500);
    scope.Commit();
  }
  EXPECT_EQ(Counts(after), "6 6");
}

TEST_F(CursorTransactionTest, TableMaintenanceCommitsTheTransactionFirst) {
  TDataCursor& uno = NewCursor("uno");
  uno.OpenCursor();
  db_->StartTransaction(false, {});
  AppendEntry(uno, 77);
  TDataCursor& creator = NewCursor("tres");
  creator.SetExclusive(true);
  TTableCreateParams params = TransactionLedger();
  creator.CreateTable(params, false, false);
  EXPECT_FALSE(db_->GetInTransaction());
  TransactionLedgers reader(dir_.path());
  EXPECT_EQ(Counts(reader), "6 5");
}

TEST_F(CursorTransactionTest, TablesHeldAloneRollBackATransactionLargerThanTheirCaches) {
  {
    TransactionLedgers writer(dir_.path(), true);
    writer.db->StartTransaction(false, {});
    for (int32_t i = 1; i <= 3 * kAppended; ++i) {
      for (auto& cursor : writer.cursors) AppendEntry(*cursor, kCommitted + i);
    }
    // Far more changed records than the default cache holds.
    for (auto& cursor : writer.cursors) {
      TDataTable& table = *cursor->GetDataTable();
      EXPECT_GT(table.GetPhysicalRecordsUsed(), 2 * table.DataFile().CalculateCapacity());
    }
    writer.db->RollbackTransaction(false);
    EXPECT_EQ(Counts(writer), "5 5");
    EXPECT_TRUE(IndexesVerify(writer));
    for (auto& cursor : writer.cursors) AppendEntry(*cursor, 100000);
  }
  TransactionLedgers reader(dir_.path());
  EXPECT_EQ(Counts(reader), "6 6");
  EXPECT_TRUE(IndexesVerify(reader));
}

}  // namespace
