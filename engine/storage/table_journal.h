// TTableJournal: the rollback journal that makes the open table's flush of
// its data, index and BLOB files all-or-nothing, against a failed write as
// against a writer killed half-way. It is a side file beside the table
// (the table's name with the journal extension); the table files keep
// their format.
//
// One journaled flush (the open table's FlushBuffers, under its write lock
// or with the table held alone):
//   1. planned: every region the flush will write (headers, definitions,
//      queued blocks) is named with AddRegion;
//   2. journal written (Write): the old contents of those regions, each
//      file's old size and the update stamp the flush gives the data
//      header go to the journal file in one write, ended by a check value; it
//      is flushed to disk first when the session forces flushes;
//   3. in place: the data header with its new stamp first, then the rest;
//   4. dropped (Drop): the journal's first bytes are zeroed. The flush is
//      complete.
// A failure in 3 or 4 puts the old contents back from memory (Undo), cuts
// each file to its old size and drops the journal: the files are as before
// the flush and the failure is reported.
//
// Invariants:
//  1. Nothing of a table file is written in place while its journal is
//     being written: a journal that is incomplete (short, or failing its
//     check value) belongs to a flush that changed nothing, and is ignored.
//  2. Every byte a journaled flush writes in place lies in a planned
//     region, whose old contents are in the journal (the files refuse any
//     other write while the flush's regions are set).
//  3. The data header is the first thing written in place and always
//     carries a new stamp; so a complete journal whose stamp is the one the
//     data file holds belongs to a flush that began and did not finish, and
//     is undone. A complete journal with another stamp never reached the
//     files (or describes files since replaced): it is dropped unapplied.
//  4. Whoever reads the data header's stamp and finds it changed (change
//     detection, the open of the table) looks for a complete journal and
//     undoes it before reading anything else: readers exclude writers, so
//     no flush is running then, and two readers undoing at once write the
//     same bytes.
//
// The journal file's life, a rule that holds across processes (each open
// of the file holds its shared share lock, and a removal needs the
// exclusive one):
//  - made (when missing) only by a flush, which holds the table's write
//    lock, its table lock, or the table alone; never made anew over one
//    that exists;
//  - opened (to write, or to look for a flush to undo) only by a user that
//    holds the table's read, write, transaction or table lock, or the table
//    alone; then kept open until the table closes. The one look from
//    outside, a commit's recovery asking whether the journal still belongs
//    to it (MayBelongToCommit), opens it read-only for a moment and takes
//    any failure for "yes";
//  - removed only at a table's last close, and only when it is void, by a
//    user that holds, taken without waiting, the table's transaction byte
//    and write region in the lock file and its table lock in the data file
//    (or the table alone), and that holds the exclusive share lock while it
//    deletes it (so no open of any process has the file).
// So a removal never meets a make or an open, and nobody ever writes a
// journal that is no longer on disk. When the locks are taken elsewhere,
// the file simply stays (void) for a later close to remove.
//
// A table's part of a commit of several tables (commit_journal.h) writes
// no old contents: its journal only names the commit journal, which holds
// the new contents of every table of the commit, and the data header's
// stamp before and after the commit (version 3, no regions). It tells
// whoever finds the table's stamp changed that a commit journal may have
// to be finished. Journals of version 2 (an older layout of that commit:
// old contents, naming its commit journal) are still undone while their
// commit journal is there and complete.
//
// Layout (little-endian):
//     0  16  MD5 of the engine signature (zeroed when dropped)
//    16   1  layout version (1; 2 and 3 for a part of a commit of several
//            tables, see above)
//    17   3  zero
//    20   4  update stamp the flush gives the data header
//    24   8  length of the journal in bytes, check value included
//    32  24  old size of the data, index and BLOB file (-1: not written)
//    56   4  number of regions (0 in version 3)
//    60      versions 2 and 3: the commit journal's file name (a length
//            byte and its characters, no directory); version 3 then the
//            data header's stamp before the commit (4)
//   then     each region: file (1 byte: 0 data, 1 index, 2 BLOB), position
//            (8), length of the old contents kept (4), the contents (the
//            part of the region past the file's old end is not kept)
//   end   8  check value of everything before it (see Check in the source)
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/buffered_file.h"
#include "engine/storage/engine_file.h"

namespace nuxtor {

// Extension of the journal file, after the table's name.
inline constexpr const char* kJournalExtension = ".jnl";

class TTableJournal {
 public:
  // `files` are the table's data, index and BLOB files in that order; they
  // outlive the journal.
  explicit TTableJournal(std::array<TBufferedFile*, 3> files);
  TTableJournal(const TTableJournal&) = delete;
  TTableJournal& operator=(const TTableJournal&) = delete;

  // REQUIRES: closed.
  void SetFileName(const std::string& name, bool read_only);
  const std::string& FileName() const { return FFile.FileName(); }

  // ---- One flush. REQUIRES: the table's write lock, or the table alone.
  // Forgets the regions, contents and sizes of the previous flush.
  void Clear();
  // The flush will write `length` bytes at `position` of file `kind`.
  void AddRegion(TTableFileKind kind, const TFileRegion& region);
  // Sorts and merges the regions added (Write does it too).
  void MergeRegions();
  // The regions of file `kind`, sorted by position.
  const std::vector<TFileRegion>& Regions(TTableFileKind kind) const { return FRegions[Slot(kind)]; }
  // The commit journal (a file name in the table's directory) the next
  // Write names; empty for a flush of this table alone. Clear forgets it.
  void SetCommitName(const std::string& name) { FCommitName = name; }
  // Reads the old contents of the regions and the files' sizes and writes
  // the journal (its file created when missing), flushed to disk when
  // `sync`. The regions are sorted and merged first.
  void Write(int32_t new_data_stamp, bool sync);
  // Writes the journal of a table's part in a commit of several tables
  // (version 3): the commit journal's name and the data header's stamps
  // before and after the commit; not flushed (the commit journal alone
  // carries the commit, see commit_journal.h). Keeps the regions.
  void WriteCommitPart(const std::string& commit_name, int32_t old_data_stamp, int32_t new_data_stamp);
  // Puts back the contents Write (or Load) kept and cuts each file to its
  // old size, flushed when `sync`.
  void Undo(bool sync);
  // Marks the journal file void, flushed when `sync`. Nothing when the
  // file is not open.
  void Drop(bool sync);

  // ---- Recovery.
  // Reads a complete journal left by a flush that did not finish: true,
  // with its contents ready for Undo; false when there is no journal file,
  // or it is void, short or damaged (its flush changed nothing).
  bool Load();
  // Leaves file `kind` out of the next Undo (a file made anew since).
  void Forget(TTableFileKind kind);
  // The commit journal the journal written or loaded last names; empty
  // for a flush of its table alone.
  const std::string& CommitName() const { return FCommitName; }
  // The data header's stamp of the journal written or loaded last.
  int32_t NewDataStamp() const { return FNewDataStamp; }
  // True when the journal loaded last is a table's part in a commit of
  // several tables without old contents (version 3).
  bool IsCommitPart() const { return FCommitPart; }

  // Closes the journal file.
  void Close() { FFile.CloseFile(); }
  // The journal file, for a sync made together with others.
  TEngineFile& File() { return FFile; }
  // Closes the journal file, then deletes it when it is void or
  // incomplete and no open of any process has it (else it stays).
  // REQUIRES: the locks of a removal (see the rule above).
  void RemoveIfVoid(bool in_memory);
  // Deletes the journal file of `name` when it exists (a failure is
  // raised). REQUIRES: no open table uses it.
  static void DeleteFile(const std::string& name, bool in_memory);
  // True unless the journal file `name` is known to hold no complete
  // journal naming commit journal `commit_name` (missing, void, short,
  // damaged or naming another): a file that cannot be read counts as
  // holding one.
  static bool MayBelongToCommit(const std::string& name, const std::string& commit_name);

 private:
  static size_t Slot(TTableFileKind kind) { return static_cast<size_t>(kind); }
  // Opens the journal file, creating it first when `create` and missing.
  // False when it is missing and not created.
  bool OpenFile(bool create);

  std::array<TBufferedFile*, 3> FFiles;              // data, index, BLOB
  std::array<std::vector<TFileRegion>, 3> FRegions;  // what the flush writes, per file
  std::array<int64_t, 3> FSizes{-1, -1, -1};         // old sizes, -1 when not written
  // The journal's bytes (FLength of them): old contents at FImages'
  // offsets. Growing leaves the new bytes unset: Write and Load set each.
  std::vector<uint8_t, TUnsetAllocator<uint8_t>> FContents;
  size_t FLength = 0;
  struct TImage {
    size_t File;
    int64_t Position;
    size_t Offset;  // in FContents
    int64_t Length;
  };
  std::vector<TImage> FImages;
  int32_t FNewDataStamp = 0;
  bool FCommitPart = false;  // see IsCommitPart
  std::string FCommitName;  // see SetCommitName
  TEngineFile FFile;  // the journal file, open from the first flush or look
};

// The check value that ends a journal (and a commit journal): tells one
// written whole from one cut short or mixed with older bytes.
uint64_t JournalCheck(std::span<const uint8_t> bytes);

// Test seam: the hook, when set, is called as a journaled flush reaches
// each step. A test fails the next write from it through the OS layer's
// fault injection, or ends the process there.
enum class TFlushStep {
  JournalWritten,  // the journal is complete; nothing is written in place yet
  DataWritten,     // the data file is written in place
  IndexWritten,    // the index file too
  FilesWritten,    // every file; the journal is still there
};
using TFlushStepHook = void (*)(TFlushStep step);
void SetFlushStepHook(TFlushStepHook hook);
// Calls the hook when one is set.
void ReachFlushStep(TFlushStep step);

}  // namespace nuxtor
