// TRestoreRun: the work of the restore copier, without a window. It reads a
// backup from a directory, or from the disks "A:"/"B:" of a backup made by
// TBackupRun, and replaces the files of the target with it.
//
// Guarantees:
//  1. The target is changed only by the journalled swap of restore_swap.h,
//     after the whole backup was read into staging, flushed and verified;
//     a cancel, a failure or a kill leaves the target as it was (or, once
//     the swap's journal is deleted, wholly restored).
//  2. Disks are asked for in order; disk 1 of any run is accepted and fixes
//     the run (RandomN) the following disks must carry.
//  3. A volume's files are taken in case-insensitive name order; the one
//     name a disk shares with the previous disk is the file split between
//     them and is appended. The set is refused ("Los datos no pueden ser
//     recuperados.") when consecutive disks do not share exactly one name,
//     a name repeats otherwise, the files or bytes differ from T_Files and
//     S_Files (S_Files saturated: not checked), a staged file does not hold
//     the bytes read, or a staged table fails to open or to verify.
//  4. Source and target never overlap (directory_check.h), and a restore
//     into the company's data directory runs with the data database closed
//     and the exclusive check held (restore_access.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/backup/backup_progress.h"
#include "core/backup/volume_identity.h"

class TRestoreDataAccess;

class TRestoreRun {
 public:
  // --- Set by the caller (as the copier's fields) ---
  std::string Origen;            // source directory or "A:\" / "B:\"
  std::string Destino;           // target directory
  std::string SourcePath;        // relative texts are taken from here
  std::string FechaCopia;        // shown only
  std::string AllFile = "*.*";   // mask of the files to restore
  // The company's data directory (stored) and the access that closes it;
  // a target that is that directory is restored through `DataAccess`.
  std::string DataDirectory;
  TRestoreDataAccess* DataAccess = nullptr;
  TCopyProgress Progress;
  // Called after each file staged ("staged") and passed to the swap
  // (restore_swap.h); tests stop the process there.
  std::function<void(const char* step)> OnStep;

  // --- Results ---
  bool OkRecupera = false;
  uint64_t TotalSize = 0;

  // Runs the whole restore and shows its completion message. False after a
  // cancel or a refusal already told to the user. Errors raise
  // EBackupError with the user's message; the target is then as it was.
  bool Run();

 private:
  bool PutDiskF();
  bool Restore(const std::string& target);

  char floppy_ = 0;
  int32_t ndisk_ = 1;
  int32_t random_number_ = -1;
  bool continue_ = true;
  TIdentificacion first_;  // disk 1's record
};

// RecoverRestore on the company's data directory (DATABASEPATH + DATAPATH)
// when it exists: run by the start-up before any company table opens.
// Raises std::runtime_error when an interrupted restore cannot be undone.
void RecoverDataDirectory();

// Whether every table (".DAT" file) of `directory` opens with the engine's
// header checks and passes VerifyTable.
bool VerifyTablesOf(const std::string& directory);
// Whether the table `table` (name without extension) of `directory` does.
bool TableIsSound(const std::string& directory, const std::string& table);
