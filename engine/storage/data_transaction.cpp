// Transactions of a database (TDataDirectory) and of its shared open tables
// (TDataTable).
//
// A transaction groups one session's changes to the tables of one database
// so that other processes see all of them or none. There is no log: while
// a table takes part, nothing it changes reaches its files. Records, index
// pages, BLOB blocks and headers stay dirty in the table's buffer cache
// (which never drops or recycles a dirty buffer) and the transaction locks
// keep every other writer out. Commit writes the cache out under a write
// lock that readers respect; rollback drops the cache and re-reads the
// headers from disk. Record and table unlocks inside the transaction are
// deferred to its end (data_table_record_locks.cpp), so that other
// processes stay out of everything it touched.
//
// Unrestricted: every table of the database, also those opened during it
// (except result sets), under the database transaction lock, which covers
// the transaction byte of every table. Restricted: the listed tables only,
// each under its own transaction byte, taken in ascending table-ID order
// so that two restricted transactions never wait on each other in a cycle.
//
// Database states and the functions that move between them:
//   idle --StartTransaction--> in transaction (restricted or unrestricted)
//   idle <--StartTransaction-- (a failed start: what started is rolled back)
//   in transaction --CommitTransaction without release_locks--> in
//     transaction (everything so far written, every lock still held)
//   in transaction --CommitTransaction with release_locks--> idle
//   in transaction --CommitTransaction failing at a table--> in transaction
//     (tables committed before it are done; it and the rest still hold
//     their changes and locks)
//   in transaction --RollbackTransaction--> idle
// Table states: idle --StartTransaction (or opened during an unrestricted
// transaction)--> in transaction --CommitTransaction with release_locks, or
// RollbackTransaction--> idle.
//
// Invariants:
//  1. A table is in a transaction only while its database is; in a
//     restricted one exactly the tables of FTransactionDataTableList are
//     (those already committed out of a failed commit excepted).
//  2. A shared local table in a transaction holds its transaction byte: its
//     own (restricted) or through the database's region (unrestricted); its
//     lock entry says lsTransLocked, so read and write locks taken meanwhile
//     run no change detection that could replace the cached headers.
//  3. A table in a transaction writes nothing: FlushBuffers only advances
//     the stamps in memory. Only CommitTransaction clears FInTransaction
//     around the write, and restores it when the write fails.
//  4. A read-only database or table never starts, commits or rolls back.
//
// A commit that writes several tables is all or nothing across them, also
// for a process killed half-way: their writes go through one commit
// journal (commit_journal.h), under the write locks of all of them taken
// first. A commit that writes one table keeps that table's own journaled
// flush.
#include <algorithm>
#include <exception>

#include "engine/storage/commit_journal.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_directory_locks.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_table.h"
#include "engine/storage/data_transaction.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/path_helpers.h"
#include "engine/storage/remote_request.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestStartTrans = 110;
constexpr uint16_t kRequestCommitTrans = 120;
constexpr uint16_t kRequestRollbackTrans = 130;

// Runs `step`, keeping the first failure met in `first` instead of raising
// it, so that clean-up goes on to the end.
template <typename Step>
void Collect(std::exception_ptr& first, Step step) {
  try {
    step();
  } catch (...) {
    if (!first) first = std::current_exception();
  }
}

int32_t TableIDOf(const TDataTable* table) {
  const TDataTableLocks* locks = table->GetDataTableLocks();
  return locks == nullptr ? 0 : locks->TableID();
}

// When two or more of `tables` have changes to write (locally), writes
// them all or nothing through a commit journal (commit_journal.h), first
// taking their write locks when `own_locks` (restricted; kept for the
// tables' own commits to release). A failure leaves every table in the
// transaction with its changes, the write locks given back.
void CommitSeveralTables(TDataDirectory& database, const std::vector<TDataTable*>& tables, bool force_flush,
                         bool own_locks) {
  if (database.GetIsRemote()) return;
  std::vector<TDataTable*> writers;
  for (TDataTable* table : tables) {
    if (table->HasJournaledCommitWrite()) writers.push_back(table);
  }
  // One table alone keeps its own journaled flush.
  if (writers.size() < 2) return;
  // Every table's write lock before anything is written, in ascending
  // table-ID order as the transaction locks were taken; the tables'
  // commits release them.
  std::stable_sort(writers.begin(), writers.end(),
                   [](const TDataTable* a, const TDataTable* b) { return TableIDOf(a) < TableIDOf(b); });
  std::vector<TDataTableLocks*> taken;
  try {
    if (own_locks) {
      for (TDataTable* table : writers) {
        TDataTableLocks* locks = table->GetDataTableLocks();
        if (locks == nullptr || locks->HasState(lsWriteLocked)) continue;
        locks->WriteLock(false);
        taken.push_back(locks);
      }
    }
    // The database's kept journal, or one of this commit's own while
    // another thread's commit has it.
    TCommitJournal& kept = database.CommitJournal();
    if (kept.TryAcquire()) {
      try {
        CommitTables(writers, kept, force_flush);
      } catch (...) {
        kept.Release();
        throw;
      }
      kept.Release();
    } else {
      TCommitJournal own(database.GetDirectory());
      CommitTables(writers, own, force_flush);
    }
  } catch (...) {
    std::exception_ptr ignored;
    for (TDataTableLocks* locks : taken) Collect(ignored, [&] { locks->WriteUnlock(false); });
    throw;
  }
}

}  // namespace

// ---- Open table ---------------------------------------------------------------------

void TDataTable::StartTransaction() {
  if (FReadOnly || FInTransaction) return;
  if (!IsRemote()) {
    if (FExclusive) FlushBuffers(false, false, false, false, false);
    if (FDataTableLocks != nullptr) {
      if (FDataDirectory->GetRestrictedTransaction()) {
        if (FDataTableLocks->TransLock()) PerformChangeDetection();
      } else {
        // The database's transaction region already covers this table.
        FDataTableLocks->SetState(lsTransLocked);
        PerformChangeDetection();
      }
    }
  }
  FInTransaction = true;
}

void TDataTable::CommitTransaction(bool force_flush, bool release_locks) {
  if (FReadOnly || !FInTransaction) return;
  const bool local = !IsRemote();
  const bool own_locks = local && FDataTableLocks != nullptr && FDataDirectory->GetRestrictedTransaction();
  // FlushBuffers writes only outside the transaction.
  FInTransaction = false;
  try {
    if (own_locks) FDataTableLocks->WriteLock(false);
  } catch (...) {
    FInTransaction = true;
    throw;
  }
  try {
    if (local) FlushBuffers(release_locks, false, false, false, force_flush);
  } catch (...) {
    // What was not written is still dirty in the cache: the table stays in
    // the transaction, still holding its transaction lock, so nobody writes
    // on top of it before a retried commit or a rollback.
    FInTransaction = true;
    if (own_locks) {
      std::exception_ptr ignored;
      Collect(ignored, [&] { FDataTableLocks->WriteUnlock(false); });
    }
    throw;
  }
  std::exception_ptr failure;
  if (own_locks) Collect(failure, [&] { FDataTableLocks->WriteUnlock(false); });
  if (!release_locks) {
    FInTransaction = true;
    if (failure) std::rethrow_exception(failure);
    return;
  }
  Collect(failure, [&] { UnlockAll(true); });
  if (own_locks) Collect(failure, [&] { FDataTableLocks->TransUnlock(); });
  if (failure) std::rethrow_exception(failure);
}

void TDataTable::RollbackTransaction() {
  if (FReadOnly || !FInTransaction) return;
  FInTransaction = false;
  std::exception_ptr failure;
  if (!IsRemote()) {
    // Dropping cannot fail; the re-read then undoes the counters and
    // definitions the transaction changed in memory.
    FreeBuffers(false, false, false);
    Collect(failure, [&] { FreeBuffers(true, true, true); });
  }
  Collect(failure, [&] { UnlockAll(true); });
  if (!IsRemote() && FDataTableLocks != nullptr && FDataDirectory->GetRestrictedTransaction()) {
    Collect(failure, [&] { FDataTableLocks->TransUnlock(); });
  }
  if (failure) std::rethrow_exception(failure);
}

// ---- Database -----------------------------------------------------------------------

void TDataDirectory::StartTransaction(bool no_remote_call, const std::vector<std::string>& tables_list) {
  if (FReadOnly || FInTransaction) return;
  if (GetIsRemote() && !no_remote_call) {
    RemoteExchange(kRequestStartTrans, [&](TRemoteCodec& codec) {
      codec.PackI32(static_cast<int32_t>(tables_list.size()));
      for (const std::string& name : tables_list) codec.PackString(name);
    }, {});
  }
  if (tables_list.empty()) {
    StartUnrestrictedTransaction();
  } else {
    StartRestrictedTransaction(tables_list);
  }
  FInTransaction = true;
}

void TDataDirectory::StartRestrictedTransaction(const std::vector<std::string>& tables_list) {
  FRestrictedTransaction = true;
  FTransactionDataTableList.clear();
  try {
    std::vector<std::string> keys;
    for (const std::string& name : tables_list) {
      keys.push_back(TableKey(StripFilePathAndExtension(name, DataEngine()->DataExtension())));
      // Registered without a user, so that the transaction can hold it.
      if (!DataTableExists(keys.back(), true, false)) OpenDataTable(keys.back(), "", false, false, false, false, true, true);
    }
    for (const auto& table : FDataTableList) {
      const std::string name = TrimName(table->GetTableName());
      if (std::any_of(keys.begin(), keys.end(),
                      [&](const std::string& key) { return OSCompareFileNames(name, key) == 0; })) {
        FTransactionDataTableList.push_back(table.get());
      }
    }
    std::stable_sort(FTransactionDataTableList.begin(), FTransactionDataTableList.end(),
                     [](const TDataTable* a, const TDataTable* b) { return TableIDOf(a) < TableIDOf(b); });
    for (TDataTable* table : FTransactionDataTableList) table->StartTransaction();
  } catch (...) {
    std::exception_ptr ignored;
    for (auto it = FTransactionDataTableList.rbegin(); it != FTransactionDataTableList.rend(); ++it) {
      Collect(ignored, [&] { (*it)->RollbackTransaction(); });
    }
    FTransactionDataTableList.clear();
    FRestrictedTransaction = false;
    // The tables registered only for this transaction go again.
    Collect(ignored, [&] { CloseUnusedDataTables(); });
    throw;
  }
}

void TDataDirectory::StartUnrestrictedTransaction() {
  FRestrictedTransaction = false;
  FTransactionDataTableList.clear();
  const bool local = !GetIsRemote();
  if (local) FLocks->TransLockDataDirectory();
  try {
    for (const auto& table : FDataTableList) table->StartTransaction();
  } catch (...) {
    std::exception_ptr ignored;
    for (const auto& table : FDataTableList) Collect(ignored, [&] { table->RollbackTransaction(); });
    if (local) Collect(ignored, [&] { FLocks->TransUnlockDataDirectory(); });
    throw;
  }
}

void TDataDirectory::CommitTransaction(bool force_flush, bool release_locks, bool no_remote_call) {
  if (FReadOnly || !FInTransaction) return;
  if (GetIsRemote() && !no_remote_call) {
    RemoteExchange(kRequestCommitTrans, [&](TRemoteCodec& codec) {
      codec.PackBool(release_locks);
      codec.PackBool(force_flush);
    }, {});
  }
  if (FRestrictedTransaction) {
    CommitSeveralTables(*this, FTransactionDataTableList, force_flush, true);
    for (auto it = FTransactionDataTableList.rbegin(); it != FTransactionDataTableList.rend(); ++it) {
      (*it)->CommitTransaction(force_flush, release_locks);
    }
  } else {
    const bool local = !GetIsRemote();
    // Readers of every table are kept out while the caches are written.
    if (local) FLocks->TransWriteLockDataDirectory();
    try {
      if (local) {
        std::vector<TDataTable*> tables;
        for (const auto& table : FDataTableList) tables.push_back(table.get());
        CommitSeveralTables(*this, tables, force_flush, false);
      }
      for (auto it = FDataTableList.rbegin(); it != FDataTableList.rend(); ++it) {
        (*it)->CommitTransaction(force_flush, release_locks);
      }
    } catch (...) {
      std::exception_ptr ignored;
      if (local) Collect(ignored, [&] { FLocks->TransWriteUnlockDataDirectory(); });
      throw;
    }
    if (local) FLocks->TransWriteUnlockDataDirectory();
    if (release_locks && local) FLocks->TransUnlockDataDirectory();
  }
  if (release_locks) EndTransaction();
}

void TDataDirectory::RollbackTransaction(bool no_remote_call) {
  if (FReadOnly || !FInTransaction) return;
  if (GetIsRemote() && !no_remote_call) RemoteExchange(kRequestRollbackTrans, {}, {});
  std::exception_ptr failure;
  if (FRestrictedTransaction) {
    for (auto it = FTransactionDataTableList.rbegin(); it != FTransactionDataTableList.rend(); ++it) {
      Collect(failure, [&] { (*it)->RollbackTransaction(); });
    }
  } else {
    for (auto it = FDataTableList.rbegin(); it != FDataTableList.rend(); ++it) {
      Collect(failure, [&] { (*it)->RollbackTransaction(); });
    }
    if (!GetIsRemote()) Collect(failure, [&] { FLocks->TransUnlockDataDirectory(); });
  }
  Collect(failure, [&] { EndTransaction(); });
  if (failure) std::rethrow_exception(failure);
}

void TDataDirectory::EndTransaction() {
  FInTransaction = false;
  FRestrictedTransaction = false;
  FTransactionDataTableList.clear();
  CloseUnusedDataTables();
}

void TDataDirectory::JoinTransaction(TDataTable& table, bool is_result_set, bool is_system_open) {
  if (!FInTransaction || FRestrictedTransaction || is_result_set) return;
  try {
    table.StartTransaction();
  } catch (...) {
    // The open that brought the table here is undone with it.
    std::exception_ptr ignored;
    Collect(ignored, [&] { table.CloseTable(false, is_system_open); });
    throw;
  }
}

void TDataDirectory::CheckTransaction() {
  if (FInTransaction) CommitTransaction(true, true, false);
}

// ---- Scope --------------------------------------------------------------------------

TTransactionScope::TTransactionScope(TDataDirectory& database, const std::vector<std::string>& tables)
    : FDatabase(database) {
  if (database.GetInTransaction() || database.GetReadOnly()) return;
  database.StartTransaction(false, tables);
  FActive = database.GetInTransaction();
}

TTransactionScope::~TTransactionScope() {
  if (!FActive) return;
  try {
    FDatabase.RollbackTransaction(false);
  } catch (...) {
    // A destructor cannot raise; the rollback released every lock it could.
  }
}

void TTransactionScope::Commit(bool force_flush) {
  if (!FActive) return;
  FDatabase.CommitTransaction(force_flush, true, false);
  FActive = false;
}

void TTransactionScope::Rollback() {
  if (!FActive) return;
  FActive = false;
  FDatabase.RollbackTransaction(false);
}

}  // namespace nuxtor
