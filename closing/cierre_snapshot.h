// A period closing that is whole or undone. Before the closing changes
// anything it writes its journal kCierreJournal in the data folder and
// copies every table the run will write into the snapshot folder
// kCierreRespaldoFolder of the data folder; after the run's last step it
// marks the journal finished and removes both. A run that fails puts the
// snapshot back at once; one that was killed is put back at the next login
// (TCierreLoginJournal).
//
// The journal's lines, each flushed before the run goes on:
//   "carpeta <history folder>"   the new period folder (a file-system path)
//   "archivo <name>"             a file copied into the snapshot
//   "ausente <name>"             a table file that did not exist
//   "respaldo completo"          every file above is in the snapshot
//   "fin"                        the closing is whole
// <name> is relative to the data folder, with "/" between folders. Only
// whole lines count (core/line_journal.h). Without "respaldo completo"
// nothing had been changed; with "fin" nothing needs undoing.
//
// Putting back is idempotent: the files of each folder are replaced through
// TRestoreSwap (a kill inside it is recovered first), table files that did
// not exist are removed, then the new period folder, then the journal (the
// mark that the undoing is done) and last the snapshot folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TLineJournal;

inline constexpr const char* kCierreJournal = "qzCierre.jnl";
inline constexpr const char* kCierreRespaldoFolder = "CIERRE_RESPALDO";

class TCierreSnapshot {
 public:
  enum class TState {
    None,        // no journal
    Unchanged,   // journal without "respaldo completo": nothing was changed
    Unfinished,  // "respaldo completo" without "fin": to be put back
    Finished,    // "fin": the closing is whole
  };

  // `data_folder`: the company's data folder (file-system path).
  explicit TCierreSnapshot(std::string data_folder);
  ~TCierreSnapshot();
  TCierreSnapshot(const TCierreSnapshot&) = delete;
  TCierreSnapshot& operator=(const TCierreSnapshot&) = delete;

  // Starts the journal, copies the data, index and BLOB files of each table
  // (names relative to the data folder, "/" between folders, without
  // extension; found without regard to case) and writes "respaldo
  // completo". `history_folder` is the period folder the run will create.
  // REQUIRES: State() is None; every component on those tables is closed.
  void Take(const std::string& history_folder, const std::vector<std::string>& tables);
  // Writes "fin", then removes the snapshot folder and the journal.
  void Finish();
  // Puts everything back as described above (any state; None and
  // Unchanged only clear leftovers).
  void Restore();
  // Removes the snapshot folder and the journal of a run that needs no
  // undoing (None, Unchanged, Finished).
  void ClearLeftovers();

  TState State() const;
  // The files the journal lists as copied.
  std::vector<std::string> Files() const;
  const std::string& DataFolder() const { return data_folder_; }
  std::string JournalPath() const { return data_folder_ + "/" + kCierreJournal; }
  std::string SnapshotFolder() const { return data_folder_ + "/" + kCierreRespaldoFolder; }

  // Called after each event ("journal", "archivo", "respaldo completo",
  // "fin", "swap", "restaurado", and while putting back "swap " + each
  // step of the folder's TRestoreSwap): tests stop the process there.
  std::function<void(const std::string& event)> OnEvent;

 private:
  void Event(const std::string& event) {
    if (OnEvent) OnEvent(event);
  }

  std::string data_folder_;
  std::unique_ptr<TLineJournal> journal_;
};
