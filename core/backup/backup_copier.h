// TBackupRun: the work of the backup copier, without a window. It copies the
// chosen files of a source directory to a target directory, or spreads them
// over the removable disks "A:"/"B:" (see backup_volumes.h), each disk with
// its identification record (volume_identity.h).
//
// Guarantees:
//  1. The source is never written, and a refused pair of directories
//     (directory_check.h) erases and writes nothing.
//  2. Every file is written in the hidden work folder of the target
//     (kBackupWorkFolder), flushed, and only then renamed to its real name,
//     so no half-written file carries a real name; a run that stops leaves
//     the files finished so far and nothing in the work folder.
//  3. TotalFiles and TotalSize (64-bit) count exactly the files the run
//     copies; the disks store them as T_Files and S_Files.
//  4. On a disk, the 76th file of a disk, a disk with no free space, or a
//     write refused with ENOSPC, moves the copy to the next disk under the
//     same name: what was written stays, the rest follows.
//  5. Erasing a disk that belongs to this run is never done without the
//     substitute question.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/backup/backup_progress.h"
#include "core/backup/volume_identity.h"

inline constexpr const char* kBackupWorkFolder = ".respaldo-en-curso";
inline constexpr std::size_t kCopyBlock = 50000;
inline constexpr int kFilesPerDisk = 75;

// One file of the source list and its selection.
struct TBackupEntry {
  std::string Name;
  bool Selected = false;
};

class TBackupRun {
 public:
  // --- Set by the caller (as the copier's fields) ---
  std::string Origen;        // source directory (stored text)
  std::string Destino;       // target directory or "A:\" / "B:\"
  std::string SourcePath;    // relative texts are taken from here
  std::string ExtFile;       // the only file to copy, or empty
  std::string FechaCopia;    // the backup date text
  bool AllF = false;         // every file but "IdenW.Dis"
  bool Borrar = false;       // empty the target first
  bool Quiet = false;        // no completion box (a copy inside another operation)
  std::vector<TBackupEntry> SourceData;
  // The company's data directory (stored); never a target. Empty: none.
  std::string DataDirectory;
  TCopyProgress Progress;

  // --- Results ---
  int64_t TotalFiles = 0;
  uint64_t TotalSize = 0;
  int32_t NDisk = 0;          // disks asked for so far
  int32_t RandomIden = 0;     // this run's identification

  // Runs the whole backup (counting, space check, erasing, copying,
  // completion message). True when it reached its end; false after a
  // cancelled disk request. Errors raise EBackupError (or EVolumeError)
  // with the user's message; the files finished before stay in the target.
  bool Run();

 private:
  struct TTargetFile;
  bool PutDiskF();
  bool BorrarArchivos();
  void WriteIdentificacion(bool eod);
  void CopyOne(const std::string& name);
  void FinishPiece(TTargetFile& file);
  void OpenPiece(TTargetFile& file, const std::string& name);
  bool NextDisk(TTargetFile& file, const std::string& name);
  void RemoveWorkFolder();
  std::string Target() const;  // file-system directory of the target now
  // Puts the flushed work file `work_path` in place as `directory`/`name`,
  // dropping files whose names differ from it only in case. The directory
  // is synced once per disk and at the end: a rename lost to a power cut
  // leaves a whole file in the work folder, never a partial one under a
  // real name.
  bool PutInPlace(const std::string& work_path, const std::string& directory, const std::string& name);

  char floppy_ = 0;
  bool continue_ = true;
  int files_on_disk_ = 0;
  int64_t copied_files_ = 0;
  uint64_t copied_bytes_ = 0;
  std::string source_dir_;
  // The target's files by upper-case name, for the directory named; built
  // on first use per medium.
  std::string indexed_directory_;
  std::map<std::string, std::vector<std::string>> names_by_key_;
};
