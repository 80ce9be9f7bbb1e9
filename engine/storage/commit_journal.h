// TCommitJournal: the side file that makes the commit of a transaction
// that changed several tables all-or-nothing across those tables, against
// a failed write, a committer killed at any moment and (with `sync`,
// ForceFlush) a power loss. It sits in the database's directory under a
// random name (the commit journal extension); the table files keep their
// formats. It is a redo journal: it holds the new contents of every table
// of the commit, so that one synced write decides the commit. A database
// (TDataDirectory) keeps its file from one commit to the next, void in
// between, so that a commit neither makes nor removes a file (and syncs no
// directory) once the first one has.
//
// One commit of several tables (CommitTables), under the write locks of
// every table (its own, or the database's commit-wide lock):
//   0. the kept commit journal is locked (its lock byte) for the whole
//      commit; the first commit makes it, under a new name, and keeps it
//      open until the database lets go of it;
//   1. each table writes its change into memory instead of its files (the
//      new contents of every block and header, see
//      TBufferedFile::SetCapture), then its table journal naming this
//      commit journal with the data header's stamps before and after
//      (table_journal.h, version 3), then the new stamp alone over its
//      data header in place; none of it synced;
//   2. the commit journal is written over the last one: every table's
//      files, stamps and new contents, ended by a check value; then it is
//      synced (the first time beside its directory, sync_together.h). THE
//      COMMIT POINT: a complete commit journal;
//   3. the tables are written in place, then (`sync`) all their files
//      synced side by side;
//   4. the commit journal is voided (its signature zeroed) and its lock
//      byte let go, then the table journals dropped: none of it synced.
// A failure before the commit point wrote nothing in place but the stamps:
// the commit journal is voided and removed (and the directory synced) and
// the tables stay in the transaction with their changes. A failure after
// it leaves the commit standing: the commit journal stays, let go of by
// its database, and the tables finish it at their next use.
//
// Why this is safe:
//  - Killed before the commit point: the commit journal is missing, void,
//    short or fails its check (a journal written over a longer one keeps
//    the old tail, which the length and check value leave out), so nobody
//    applies it; in place there is only a new stamp over old contents,
//    which makes readers look (below) and changes nothing. Killed after
//    it: the journal is complete in the system's cache, and whoever looks
//    applies it whole.
//  - Power loss: nothing is written in place before the commit journal
//    (and, for a new one, its directory entry) is on disk, so a journal
//    found incomplete after a power loss belongs to a commit that changed
//    nothing; one that mixes a commit's bytes with an earlier commit's
//    fails its check. The stamp writes and table journals need no sync:
//    they only make live processes look; after a restart every process
//    looks at its first open of the database (FinishAll).
//  - Applying is idempotent: a table is written only while its data
//    header's stamp is the one before or the one after the commit (a later
//    write of it would have moved the stamp on), with the same bytes each
//    time. So the voiding in step 4 needs no sync: come back after a power
//    loss, the journal is applied again over the same contents (the
//    tables were synced in step 3 before it was voided, and the next
//    commit's journal replaces it only through a synced write).
//  - Readers never see half a commit: the committer holds every table's
//    write lock until step 4 ends; after a kill, the new stamp in place
//    makes whoever held a table open run its change detection, which
//    finds the table journal and finishes the commit (all its tables)
//    before reading; a new open finishes every commit journal first.
//  - Finishing is serialised by the lock byte: the finisher applies
//    every table, voids the journal and only then lets go; the next one
//    finds it void and does nothing, so no stale apply can land on a table
//    written since.
//  - No file is removed while open anywhere (the OS layer refuses): a
//    finisher never removes the journal a database keeps, nor one its
//    committer has just made and not yet locked.
//
// Layout (little-endian):
//     0  16  MD5 of the engine signature (zeroed when voided)
//    16   1  layout version (2)
//    17   3  zero
//    20   8  length of the journal in bytes, check value included
//    28   4  number of tables
//    32      each table: its data, index and BLOB file names (a length
//            byte and its characters each; empty: not written), the data
//            header's stamp before and after the commit (4 + 4), the
//            number of writes (4), each write: file (1: 0 data, 1 index,
//            2 BLOB), position (8), length (4), the new contents
//   end   8  check value of everything before it (JournalCheck)
// Version 1 (an older layout: the names of table journals holding old
// contents, synced before anything in place, removed as the commit point)
// is still recovered through those table journals (data_table.cpp).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nuxtor {

class TDataTable;
class TEngineFile;

// Extension of a commit journal's file.
inline constexpr const char* kCommitJournalExtension = ".cjn";

// One table's part in a commit: its files and the writes the commit makes
// in them, in order.
struct TCommitTablePart {
  std::array<std::string, 3> Files;  // data, index, BLOB (no directory; empty: none)
  int32_t OldStamp = 0;
  int32_t NewStamp = 0;
  struct TWrite {
    uint8_t File = 0;  // 0 data, 1 index, 2 BLOB
    int64_t Position = 0;
    std::vector<uint8_t> Bytes;
  };
  std::vector<TWrite> Writes;
};

class TCommitJournal {
 public:
  // A database's commit journal in `directory` (ending with a separator),
  // made at its first commit.
  explicit TCommitJournal(std::string directory);
  // Removes the kept file (void between commits).
  ~TCommitJournal();
  TCommitJournal(const TCommitJournal&) = delete;
  TCommitJournal& operator=(const TCommitJournal&) = delete;

  const std::string& Name() const { return FName; }  // without directory
  std::string Path() const { return FDirectory + FName; }

  // One commit at a time uses it: false when another thread's commit has
  // it (that commit then uses one of its own). Release lets go.
  bool TryAcquire();
  void Release();

  // Step 0: takes the kept file's lock byte, first making the file when
  // there is none.
  void Begin();
  // Step 2: writes the journal of `parts` over the last one; when `sync`,
  // it reaches the disk (a new file together with its directory entry).
  void Write(const std::vector<const TCommitTablePart*>& parts, bool sync);
  // Step 4: voids the journal (not synced) and lets go of its lock byte;
  // the file is kept, open, for the next commit (removed instead after a
  // journal of more than 16 MB).
  void End();
  // The clean-up of a failure before the commit point: voids the journal
  // (flushed when `sync`), lets go of it and removes it, then syncs the
  // directory when `sync`. Raises when it could not be removed.
  void Remove(bool sync);
  // After a failure past the commit point: lets go of the file as it is,
  // complete, for whoever finishes its commit; the next commit makes a
  // new one.
  void Abandon();

  // Finishes the commit of the journal `name` in `directory` (new layout),
  // waiting for its lock byte: a complete one is applied to every table
  // whose stamp allows, synced and voided; a short, damaged or void one
  // is removed unless a database keeps it open. True when one was applied.
  // Raises when it cannot be finished (a table that cannot be written),
  // leaving it for the next look.
  static bool Finish(const std::string& directory, const std::string& name);
  // Finishes every commit journal of the new layout in `directory` (after
  // a restart; see above). Failures are left for the tables' own looks.
  static void FinishAll(const std::string& directory);
  // True when `name` in `directory` is a complete journal of the new
  // layout (a read-only user cannot finish it, and must not read on).
  static bool IsComplete(const std::string& directory, const std::string& name);

  // ---- The older layout (version 1), recovered through its table
  // journals. The table journals of the commit journal at `path` when it
  // exists, is of that layout and is complete; false otherwise.
  static bool Read(const std::string& path, std::vector<std::string>& table_journals);
  // After a recovery of one of its tables: removes the commit journal at
  // `name` in `directory` when none of its table journals still holds a
  // complete journal of it. Failures leave it.
  static void RemoveWhenRecovered(const std::string& directory, const std::string& name);
  // After a recovery of one of its tables: removes the commit journal at
  // `name` in `directory` when it is there but cut short or damaged.
  // Failures leave it.
  static void RemoveCutShort(const std::string& directory, const std::string& name);

 private:
  // Makes a new file under a new name and takes its lock byte.
  void Create();
  // Closes the file (letting go of its lock byte) and forgets it.
  void Forget();

  std::string FDirectory;
  std::string FName;
  std::unique_ptr<TEngineFile> FFile;  // open while kept
  bool FNew = false;                   // made since its last synced write
  size_t FWritten = 0;                 // bytes of the last journal written
  std::atomic<bool> FInUse{false};     // see TryAcquire
};

// Writes the transaction's changes of `tables` (each in a transaction,
// with something to write through its journal; two or more) all or
// nothing, in their order (steps above). REQUIRES: the write locks of
// every table held by the caller. Raises the first failure before the
// commit point, every table then still in the transaction with its
// changes; after it the commit stands (see above) and nothing is raised.
void CommitTables(const std::vector<TDataTable*>& tables, TCommitJournal& commit, bool sync);

// Test seam: the hook, when set, is called as a commit of several tables
// reaches each step; `table` counts the tables written in place so far.
enum class TCommitStep {
  TableJournalsWritten,   // step 1 done
  CommitJournalWritten,   // step 2 done: the commit point
  TableWritten,           // one more table written in place
  CommitJournalRemoved,   // step 4's voiding done
  TablesSynced,           // step 3's sync done
};
using TCommitStepHook = void (*)(TCommitStep step, int32_t table);
void SetCommitStepHook(TCommitStepHook hook);

}  // namespace nuxtor
