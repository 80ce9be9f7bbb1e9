// TCommitJournal: the side file that makes the commit of a transaction
// that changed several tables all-or-nothing across those tables, against
// a failed write as against a committer killed between two tables. It sits
// in the database's directory under a name of its own (a new random name
// per commit, the commit journal extension); the table files and their
// journals (table_journal.h) keep their formats.
//
// One commit of several tables (CommitTables), under the write locks of
// every table (its own, or the database's commit-wide lock):
//   1. each table plans its write and writes its table journal (the old
//      contents), naming this commit journal; nothing is written in place;
//   2. the commit journal is written: the names of those table journals
//      and a check value; then the table journals, the commit journal and
//      the directory are synced, side by side (sync_together.h);
//   3. the tables are written in place, one after the other, then all
//      their files synced side by side;
//   4. the commit journal is removed and the directory synced: the commit
//      point. Then the table journals are dropped (not synced: their
//      commit journal is gone, so they undo nothing, unless that
//      directory sync failed).
// A failure in 3 or 4 puts every table back from its journal, drops the
// journals and removes the commit journal (it stays when a table could
// not be put back: that table's journal then still undoes it); the tables
// stay in the transaction with their changes and locks. A failure in 1 or
// 2 wrote nothing in place. With `sync` (ForceFlush) every step reaches
// the disk before the next; without it the steps keep their order, so a
// killed process still leaves all or nothing (a power loss may lose the
// commit, never split it).
//
// Recovery (TDataTable::RecoverJournal): a complete table journal that
// names a commit journal is undone only while that commit journal exists
// and is complete (and, as for any journal, its data file carries the
// journal's stamp); when the commit journal is gone the commit finished
// and the table journal is dropped unapplied; when it is incomplete the
// commit never wrote in place. Each table thus reaches the same side on
// its own, before anyone reads it. The commit journal is removed by the
// recovery that finds none of its table journals still complete (of two
// recoveries at once at least one does: each drops its own journal before
// it looks at the others); one cut short, by the first recovery that finds
// it so (its committer, which holds the tables' write locks until the end
// of its commit, is gone by then).
//
// Layout (little-endian):
//     0  16  MD5 of the engine signature
//    16   1  layout version (1)
//    17   3  zero
//    20   8  length of the journal in bytes, check value included
//    28   4  number of table journals
//    32      each: its file name (a length byte and its characters)
//   end   8  check value of everything before it (JournalCheck)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nuxtor {

class TDataTable;
class TSyncSet;

// Extension of a commit journal's file.
inline constexpr const char* kCommitJournalExtension = ".cjn";

class TCommitJournal {
 public:
  // A new commit journal (not yet written) in `directory` (ending with a
  // separator), under a new random name.
  explicit TCommitJournal(std::string directory);

  const std::string& Name() const { return FName; }  // without directory
  std::string Path() const { return FDirectory + FName; }

  // Step 2: writes the journal listing `table_journals` (file names in the
  // directory), then makes the syncs in `syncs` (the table journals') and,
  // when `sync`, its own and the directory's, all together.
  void Write(const std::vector<std::string>& table_journals, bool sync, TSyncSet& syncs);
  // Step 4 (or the clean-up of a failure): removes the journal when it was
  // written (raising when it cannot), then syncs the directory when `sync`
  // (a failure there is not raised: the commit point is already passed;
  // false tells of it).
  bool Remove(bool sync);

  // The table journals of the commit journal at `path` when it exists and
  // is complete; false when it is missing, short or damaged.
  static bool Read(const std::string& path, std::vector<std::string>& table_journals);
  // After a recovery of one of its tables: removes the commit journal at
  // `name` in `directory` when none of its table journals still holds a
  // complete journal of it. Failures leave it.
  static void RemoveWhenRecovered(const std::string& directory, const std::string& name);
  // After a recovery of one of its tables: removes the commit journal at
  // `name` in `directory` when it is there but cut short or damaged (a
  // committer killed while writing it, which never wrote in place). Every
  // table journal naming it is dropped unapplied with it or without it.
  // Failures leave it.
  static void RemoveCutShort(const std::string& directory, const std::string& name);

 private:
  std::string FDirectory;
  std::string FName;
  bool FWritten = false;
};

// Writes the transaction's changes of `tables` (each in a transaction,
// with something to write through its journal; two or more) all or
// nothing, in their order (steps above). REQUIRES: the write locks of
// every table held by the caller. Raises the first failure, every table
// then still in the transaction with its changes.
void CommitTables(const std::vector<TDataTable*>& tables, const std::string& directory, bool sync);

// Test seam: the hook, when set, is called as a commit of several tables
// reaches each step; `table` counts the tables written in place so far.
enum class TCommitStep {
  TableJournalsWritten,   // step 1 done
  CommitJournalWritten,   // step 2 done
  TableWritten,           // one more table written in place
  CommitJournalRemoved,   // the commit point
};
using TCommitStepHook = void (*)(TCommitStep step, int32_t table);
void SetCommitStepHook(TCommitStepHook hook);

}  // namespace nuxtor
