/*
 * Builds the restored set in a staging folder inside the target, checks it there, and only then
 * lets the swap replace the old files. Run settles the paths and whether the data directory is
 * involved, then hands over to Restore, which loops over the volumes and ends in Commit. PutDiskF
 * brings in each next disk and shares the disk counter, the run's number and disk 1's record
 * through the private fields. A directory source passes through the same loop as a single volume.
 */
#include "core/backup/restore_copier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "core/backup/backup_files.h"
#include "core/backup/backup_texts.h"
#include "core/backup/backup_volumes.h"
#include "core/backup/directory_check.h"
#include "core/backup/restore_access.h"
#include "core/backup/restore_swap.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"

namespace fs = std::filesystem;

namespace {

// Closes the file at the end of the scope, so the throws in CopyInto leak no descriptor; -1 marks
// one that never opened.
struct TDescriptor {
  int fd = -1;
  ~TDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// One file of the backup as staged: its name in the staging folder and the
// bytes read into it so far.
struct TStagedFile {
  std::string name;
  uint64_t bytes = 0;
};

// Copies `from` into `to` (appended or created), flushed; the bytes read.
uint64_t CopyInto(const std::string& from, const std::string& to, bool append, TCopyProgress& progress,
                  const std::function<void(uint64_t)>& on_block) {
  TDescriptor source;
  source.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  TDescriptor target;
  // A first piece truncates, so no old bytes stay in the staged file; later pieces of a split file
  // go at its end.
  target.fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
  if (source.fd < 0 || target.fd < 0) throw EBackupError(kNoRecuperados);
  std::vector<uint8_t> buffer(50000);
  uint64_t total = 0;
  for (;;) {
    const ssize_t read = ::read(source.fd, buffer.data(), buffer.size());
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) throw EBackupError(kNoRecuperados);
    if (read == 0) break;
    // write may take less than it was given, so the rest is offered again; a result of 0 is a
    // failure, or the loop might never end.
    for (ssize_t offset = 0; offset < read;) {
      const ssize_t written = ::write(target.fd, buffer.data() + offset, static_cast<std::size_t>(read - offset));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) throw EBackupError(kNoRecuperados);
      offset += written;
    }
    total += static_cast<uint64_t>(read);
    on_block(static_cast<uint64_t>(read));
    if (progress.Idle) progress.Idle();
  }
  // The swap only renames these files, so their contents must be on disk before it starts.
  if (::fsync(target.fd) != 0) throw EBackupError(kNoRecuperados);
  return total;
}

bool Same(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

}  // namespace

// VerifyTable runs on the closed table after a trial opening; an exception from either means
// unsound and does not reach the caller.
bool TableIsSound(const std::string& directory, const std::string& name) {
  nuxtor::TNUXTORTable table;
  table.SetSessionName("");
  table.SetDatabaseName(directory + "/");
  table.SetTableName(name);
  try {
    table.Open();
    table.Close();
    return table.VerifyTable();
  } catch (const std::exception&) {
    return false;
  }
}

// Stops at the first bad table, and a directory without tables passes. With the extension ".DAT",
// "CLIENTES.DAT" is checked as table "CLIENTES".
bool VerifyTablesOf(const std::string& directory) {
  const std::string extension = Settings().EXTDATOS;
  for (const std::string& name : ListFiles(directory, "*" + extension)) {
    if (!TableIsSound(directory, name.substr(0, name.size() - extension.size()))) return false;
  }
  return true;
}

void RecoverDataDirectory() {
  const TKelvoSettings& settings = Settings();
  std::string directory;
  try {
    directory = BackupDirectory(settings.DATABASEPATH + settings.DATAPATH);
  } catch (const EVolumeError&) {
    return;  // the start-up reports a data directory it cannot reach
  }
  std::error_code error;
  if (fs::is_directory(directory, error)) RecoverRestore(directory);
}

bool TRestoreRun::Run() {
  OkRecupera = false;
  TotalSize = 0;
  if (Progress.MensajeUno) Progress.MensajeUno("");
  Origen = WithBackslash(Origen);
  Destino = WithBackslash(Destino);
  floppy_ = DiskDrive(Origen);
  if (DiskDrive(Destino) != 0) throw EBackupError(kRecuperarEnUnidad);
  // With disks the check waits for PutDiskF, since the drive may still be empty. The data
  // directory is not passed as protected, because DataAccess allows a restore into it.
  if (floppy_ == 0) CheckBackupDirectories(Origen, Destino, SourcePath);
  const std::string target = BackupDirectory(Destino, SourcePath);
  std::error_code error;
  if (!fs::is_directory(target, error)) throw EBackupError(kDirectorioNoExiste);
  // Compares the directories themselves, so another spelling of the data directory still goes
  // through DataAccess.
  const bool data = DataAccess != nullptr && !DataDirectory.empty() && Same(target, BackupDirectory(DataDirectory));
  if (!data) return Restore(target);
  if (!DataAccess->Acquire()) return false;
  // Its destructor gives the access back whether Restore succeeds, is cancelled or throws. It
  // exists only once Acquire has answered true, as Release requires.
  struct TRelease {
    TRestoreDataAccess* access;
    ~TRelease() { access->Release(); }
  } release{DataAccess};
  return Restore(target);
}

// Asks until disk ndisk_ is in the drive or the user cancels. On acceptance ndisk_ moves on, so it
// names the disk to request next. A directory source is accepted at once.
bool TRestoreRun::PutDiskF() {
  continue_ = true;
  if (floppy_ == 0) return true;
  const std::string request = "Inserte disco No. " + std::to_string(ndisk_) + " en la unidad " +
                              std::string(1, floppy_) + ": " + "\n" + "Presione Cancelar para detener el proceso.";
  for (;;) {
    continue_ = MessageDlg(request, mtInformation, mbOK | mbCancel) == mrOk;
    if (!continue_) return false;
    std::string source;
    try {
      // Resolved again on each attempt, as the drive may be readable only once a disk is in.
      // EVolumeError asks again, while the EBackupError of an overlap ends the restore.
      source = BackupDirectory(Origen, SourcePath);
      CheckBackupDirectories(Origen, Destino, SourcePath);
    } catch (const EVolumeError& error) {
      MessageDlg(error.what(), mtWarning, mbOK);
      continue;
    }
    const std::vector<std::string> iden_names = SameNames(source, kIdentificacionFile);
    if (iden_names.empty()) {
      MessageDlg(kNoArchivosRecuperar, mtWarning, mbOK);
      continue;
    }
    TIdentificacion iden;
    try {
      iden = ReadIdentificacionFile(source + "/" + iden_names.front());
    } catch (const std::runtime_error&) {
      throw EBackupError(kNoLeerConfiguracion);
    }
    // Disk 1 has no run to match yet. When disk 2 of run 57 is awaited, a record with Nd 3, or
    // with Nd 2 and RandomN 58, is refused and the prompt returns.
    if (iden.Nd != ndisk_ || (ndisk_ > 1 && iden.RandomN != random_number_)) {
      MessageDlg(request, mtInformation, mbOK);
      continue;
    }
    if (ndisk_ == 1) {
      random_number_ = iden.RandomN;
      first_ = iden;
      if (Progress.ACopiar) {
        Progress.ACopiar(IntToStr(iden.T_Files), KilobytesText(static_cast<uint64_t>(iden.S_Files)));
      }
    }
    break;
  }
  ++ndisk_;
  return true;
}

bool TRestoreRun::Restore(const std::string& target) {
  try {
    // Must come before Begin, which empties the staging folder that the journal of an interrupted
    // swap still relies on.
    RecoverRestore(target);
  } catch (const std::runtime_error&) {
    throw EBackupError(kNoRecuperados);
  }
  TRestoreSwap swap(target);
  swap.OnStep = OnStep;
  const std::string staging = swap.Begin();
  try {
    ndisk_ = 1;
    random_number_ = -1;
    if (!PutDiskF()) {
      swap.Abandon();
      return false;
    }
    std::map<std::string, TStagedFile> staged;  // by upper-case name
    std::vector<std::string> previous;          // names of the previous volume
    int64_t files = 0;
    bool eof = false;
    // Disks end with the record marked Eod; a directory source ends after one pass.
    for (int volume = 1; !eof; ++volume) {
      const std::string source = BackupDirectory(Origen, SourcePath);
      std::vector<std::string> names;
      for (const std::string& name : ListFiles(source, AllFile)) {
        if (!IsIdentificacionName(name)) names.push_back(name);
      }
      int64_t volume_files = static_cast<int64_t>(names.size());
      if (floppy_ != 0) {
        const std::vector<std::string> iden_names = SameNames(source, kIdentificacionFile);
        if (iden_names.empty()) throw EBackupError(kNoLeerConfiguracion);
        const TIdentificacion iden = ReadIdentificacionFile(source + "/" + iden_names.front());
        eof = iden.Eod;
        volume_files = iden.T_Files;
      } else {
        uint64_t bytes = 0;
        for (const std::string& name : names) bytes += fs::file_size(source + "/" + name);
        if (Progress.ACopiar) Progress.ACopiar(IntToStr(volume_files), KilobytesText(bytes));
      }
      // The one name shared with the previous disk is the file split
      // between them.
      std::string continued;
      // Disks holding {A, B} and {B, C} share one name, so B is continued. With none or two
      // shared, the pieces cannot be joined.
      if (volume > 1) {
        int shared = 0;
        for (const std::string& name : names) {
          for (const std::string& before : previous) {
            if (AnsiSameText(name, before)) {
              continued = name;
              ++shared;
            }
          }
        }
        if (shared != 1) throw EBackupError(kNoRecuperados);
      }
      if (Progress.BarraUno) Progress.BarraUno(files, volume_files);
      for (const std::string& name : names) {
        const std::string key = AnsiUpperCase(name);
        const bool append = !continued.empty() && AnsiSameText(name, continued);
        const auto found = staged.find(key);
        // A continued file must already be staged and any other name must be new. With disks {A,
        // B}, {B} and {B, A}, the third shares only B with the second, but A is already staged, so
        // the set is refused. In a directory, two names differing only in case fail here too.
        if (append != (found != staged.end())) throw EBackupError(kNoRecuperados);
        TStagedFile& file = staged[key];
        if (!append) {
          file.name = name;
          ++files;
          if (Progress.BarraUno) Progress.BarraUno(files, volume_files);
        }
        if (Progress.MensajeUno) Progress.MensajeUno("Espere ... Recuperando " + name);
        const std::string staged_path = staging + "/" + file.name;
        file.bytes += CopyInto(source + "/" + name, staged_path, append, Progress, [&](uint64_t block) {
          TotalSize += block;
          if (Progress.Copiados) Progress.Copiados(IntToStr(files), KilobytesText(TotalSize));
        });
        std::error_code error;
        // Covers all pieces so far: 30,000 bytes from one disk and 12,000 from the next must give
        // a staged file of 42,000.
        if (fs::file_size(staged_path, error) != file.bytes || error) throw EBackupError(kNoRecuperados);
        if (OnStep) OnStep("staged");
      }
      previous = std::move(names);
      if (!eof) {
        if (floppy_ == 0) {
          eof = true;
        } else if (!PutDiskF()) {
          swap.Abandon();
          return false;
        }
      }
    }
    if (floppy_ != 0) {
      // A split file has one entry in staged and counts once against T_Files, while the bytes of
      // all its pieces add up in TotalSize.
      if (static_cast<int64_t>(staged.size()) != first_.T_Files) throw EBackupError(kNoRecuperados);
      if (first_.S_Files != kSizeSaturated && TotalSize != static_cast<uint64_t>(first_.S_Files)) {
        throw EBackupError(kNoRecuperados);
      }
    }
    if (!VerifyTablesOf(staging)) throw EBackupError(kNoRecuperados);
    swap.Commit();
  } catch (const EBackupError&) {
    swap.Abandon();
    throw;
  } catch (const std::exception&) {
    swap.Abandon();
    throw EBackupError(kNoRecuperados);
  }
  OkRecupera = true;
  MessageDlg(kRecuperacionTerminada, mtInformation, mbOK);
  return true;
}
