// Replacing the files of a directory with restored ones so that a cancel, a
// failure or a kill never leaves old and restored table files mixed.
//
// Folders and files inside the target (hidden, same file system, so every
// move is one rename):
//   kStagingFolder  the restored files, each flushed, before the swap
//   kKeepFolder     the target's old files during the swap
//   kJournalFile    the swap's plan: written under a temporary name,
//                   flushed, then renamed, so it exists only whole
//
// States of the target and what RecoverRestore does with each:
//   clean        no journal, no staging, no keep folder       nothing
//   staging      staging (maybe partial), no journal          staging removed
//   swapping     journal present, some files moved            every move undone
//                                                             from the journal,
//                                                             then as "staging"
//   swapped      journal deleted, keep folder left            keep and staging
//                                                             removed
// So after recovery the target holds either all its old files (a swap that
// did not reach the deletion of its journal) or all restored ones.
//
// The swap's plan: first every old file whose name equals (but for case) a
// restored one moves to the keep folder ("keep" lines), then every
// restored file moves in ("new" lines). Undoing: a restored name missing
// from the staging folder but present in the target was moved in and goes
// back; then every kept file comes back. Each step is idempotent, so a kill
// during recovery is recovered by running it again.
//
// The engine's lock file of the target is never replaced: other processes
// hold their locks on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kStagingFolder = ".recuperacion-en-curso";
inline constexpr const char* kKeepFolder = ".recuperacion-anterior";
inline constexpr const char* kJournalFile = ".recuperacion-diario";

// Brings `target` (a file-system directory) back to a clean state as above.
// Raises std::runtime_error when a file cannot be moved back (the journal
// then stays for the next attempt).
void RecoverRestore(const std::string& target);

class TRestoreSwap {
 public:
  // REQUIRES: RecoverRestore(target) has run.
  explicit TRestoreSwap(std::string target);
  TRestoreSwap(const TRestoreSwap&) = delete;
  TRestoreSwap& operator=(const TRestoreSwap&) = delete;

  // Creates an empty staging folder; its path.
  std::string Begin();
  const std::string& Staging() const { return staging_; }
  // Moves the staged files in, as described above, and removes the
  // journal, the kept files and the staging folder. Raises
  // std::runtime_error on a failed move after undoing what was moved.
  void Commit();
  // Removes the staging folder (the target untouched).
  void Abandon();

  // Called after each step of Commit: "journal", "move" (after each
  // rename), "journal-deleted". Tests stop the process there.
  std::function<void(const char* step)> OnStep;

 private:
  void Step(const char* step) {
    if (OnStep) OnStep(step);
  }

  std::string target_;
  std::string staging_;
};

// Whether `name` is the engine's lock file.
bool IsLockFileName(const std::string& name);
