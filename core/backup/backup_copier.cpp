/*
 * Copies files in two passes: Run first sizes every chosen file, and only then has PutDiskF
 * prepare the target and hands the names one by one to CopyOne. A file is written as one or more
 * pieces, each opened in the work folder by OpenPiece and completed by FinishPiece, which flushes
 * it and renames it into place. NextDisk joins these steps when the copy must move to another
 * disk. floppy_ is zero for a plain directory, which skips the disk handling; continue_ turns
 * false when the user cancels, and the callers then return without raising an error.
 */
#include "core/backup/backup_copier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/backup/backup_files.h"
#include "core/backup/backup_texts.h"
#include "core/backup/backup_volumes.h"
#include "core/backup/directory_check.h"
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/text_codec.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the free space when the target is a plain directory; being far above kCopyBlock,
// it leaves the block size at 50000.
constexpr uint64_t kOtherTargetFree = 2147483647;

// Closes a descriptor however the scope ends.
struct TDescriptor {
  int fd = -1;
  ~TDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes `size` bytes through the volumes; false with errno set when a
// write fails or makes no progress.
bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
  // A short write moves the pointer on and the loop sends the rest; a write of zero bytes becomes
  // EIO, since repeating it might never end.
  while (size > 0) {
    const ssize_t written = BackupVolumes().Write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

// The division drops the remainder, so 2047 bytes count as 1 and 1023 as 0.
std::string KilobytesText(uint64_t bytes) {
  return Format("%10n", {static_cast<double>(bytes / 1024)}) + " KB.";
}

// The directory is kept with the piece, so FinishPiece renames within the directory where the work
// file was opened.
struct TBackupRun::TTargetFile {
  TDescriptor descriptor;
  std::string directory;
  std::string work_path;
};

// Lists the directory once and then keeps names_by_key_ in step by hand, so that placing many
// files does not read the directory for each one. Files added or removed by other means are not
// noticed until PutDiskF clears indexed_directory_.
bool TBackupRun::PutInPlace(const std::string& work_path, const std::string& directory, const std::string& name) {
  if (directory != indexed_directory_) {
    names_by_key_.clear();
    for (const std::string& entry : ListFiles(directory)) names_by_key_[AnsiUpperCase(entry)].push_back(entry);
    indexed_directory_ = directory;
  }
  std::vector<std::string>& same = names_by_key_[AnsiUpperCase(name)];
  std::error_code error;
  for (const std::string& other : same) {
    if (other != name) fs::remove(directory + "/" + other, error);
  }
  // The rename sets or clears `error` again, so it alone decides the result; a failed removal
  // above does not count.
  fs::rename(work_path, directory + "/" + name, error);
  same = {name};
  return !error;
}

// Resolved anew on each call, because a disk's mount point is asked of the volumes each time; it
// can therefore raise EVolumeError in the middle of a run.
std::string TBackupRun::Target() const { return BackupDirectory(Destino, SourcePath); }

bool TBackupRun::Run() {
  TotalFiles = 0;
  TotalSize = 0;
  copied_files_ = 0;
  copied_bytes_ = 0;
  files_on_disk_ = 0;
  if (Progress.MensajeUno) Progress.MensajeUno("");
  if (Progress.MensajeDos) Progress.MensajeDos("");
  Origen = WithBackslash(Origen);
  Destino = WithBackslash(Destino);
  floppy_ = DiskDrive(Destino);
  // A disk's directory is checked once the medium is in (PutDiskF).
  if (floppy_ == 0) CheckBackupDirectories(Origen, Destino, SourcePath, DataDirectory);
  source_dir_ = BackupDirectory(Origen, SourcePath);

  std::vector<std::string> names;
  if (!ExtFile.empty()) {
    names.push_back(ExtFile);
  } else {
    for (const TBackupEntry& entry : SourceData) {
      // With AllF the identification record of an earlier copy is left out, unless its entry is
      // itself selected.
      if (entry.Selected || (AllF && !IsIdentificacionName(entry.Name))) names.push_back(entry.Name);
    }
  }
  // Sizes all files before anything is erased or written, so a missing or non-regular file stops
  // the run with the target untouched.
  for (const std::string& name : names) {
    struct stat info;
    if (::stat((source_dir_ + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      throw EBackupError(kNoDuplicados);
    }
    TotalSize += static_cast<uint64_t>(info.st_size);
  }
  TotalFiles = static_cast<int64_t>(names.size());

  if (floppy_ == 0) {
    const uint64_t free = BackupVolumes().FreeBytes(Target());
    // A total equal to the free space is refused too. The check comes before the erasing, so space
    // that Borrar would free is not counted.
    if (TotalSize >= free) throw EBackupError("Insuficiente espacio en disco [" + std::to_string(free) + "]");
  }
  if (Progress.ACopiar) Progress.ACopiar(IntToStr(TotalFiles), KilobytesText(TotalSize));
  if (Borrar && Progress.MensajeUno) Progress.MensajeUno("Espere ... borrando directorio destino ");

  // Drawn before the first PutDiskF, which compares it with the number on the disk inserted and
  // stores it in the new record.
  RandomIden = Random(2147483647);
  NDisk = 0;
  if (!PutDiskF()) return false;
  if (Progress.BarraDos) Progress.BarraDos(0, TotalFiles);
  try {
    for (const std::string& name : names) {
      CopyOne(name);
      if (!continue_) break;
    }
    // Writes the last disk's record again under the same name, now with Eod set; PutDiskF wrote it
    // with Eod false.
    if (continue_ && floppy_ != 0) WriteIdentificacion(true);
  } catch (...) {
    RemoveWorkFolder();
    throw;
  }
  RemoveWorkFolder();
  if (!continue_) return false;
  SyncDirectory(Target());
  if (!Quiet) MessageDlg(kDuplicacionTerminada, mtInformation, mbOK);
  return true;
}

// Numbers and requests a disk, repeating the request under the same number while the volume is
// unavailable. False means the user cancelled, either here or at the question in BorrarArchivos.
bool TBackupRun::PutDiskF() {
  continue_ = true;
  indexed_directory_.clear();  // another medium may be in
  if (floppy_ == 0) {
    if (Borrar) BorrarArchivos();
    return true;
  }
  ++NDisk;
  const std::string request = "Inserte disco No. " + std::to_string(NDisk) + " en la unidad " +
                              std::string(1, floppy_) + ": " + "\n" + "Presione Cancelar para detener el proceso.";
  for (;;) {
    continue_ = MessageDlg(request, mtInformation, mbOK | mbCancel) == mrOk;
    if (!continue_) return false;
    try {
      CheckBackupDirectories(Origen, Destino, SourcePath, DataDirectory);
      break;
    } catch (const EVolumeError& error) {
      MessageDlg(error.what(), mtWarning, mbOK);
    }
  }
  // Erasing comes before the record is written, or the new record would be erased with the old
  // files.
  if (Borrar && !BorrarArchivos()) return false;
  WriteIdentificacion(false);
  return true;
}

// On a disk, loops until the medium in the drive is not one of this run: it has no record, an
// unreadable one, or one whose number or date differs. Only then are files deleted.
bool TBackupRun::BorrarArchivos() {
  if (floppy_ != 0) {
    for (;;) {
      const std::string directory = Target();
      const std::vector<std::string> iden_names = SameNames(directory, kIdentificacionFile);
      if (iden_names.empty()) break;
      TIdentificacion iden;
      try {
        iden = ReadIdentificacionFile(directory + "/" + iden_names.front());
      } catch (const std::runtime_error&) {
        break;  // not a disk of this run
      }
      if (iden.RandomN != RandomIden || iden.Fecha != FechaCopia) break;
      const std::string question = "El disco No. " + std::to_string(iden.Nd) + " pertenece al " +
                                   "respaldo en proceso. Sustituya el disco.";
      if (MessageDlg(question, mtWarning, mbYes | mbNo) != mrYes) {
        continue_ = false;
        return false;
      }
    }
  }
  const std::string directory = Target();
  std::vector<std::string> files;
  try {
    files = ListFiles(directory);
  } catch (const std::runtime_error&) {
    throw EBackupError(kDestinoNoBorrado);
  }
  const auto total_delete = static_cast<int64_t>(files.size());
  if (Progress.BarraUno) Progress.BarraUno(0, total_delete);
  int64_t deleted = 0;
  for (const std::string& name : files) {
    std::error_code error;
    // fs::remove returns false without an error for a name that is already gone; that counts as a
    // failure as well.
    if (!fs::remove(directory + "/" + name, error) || error) throw EBackupError(kDestinoNoBorrado);
    if (Progress.BarraUno) Progress.BarraUno(++deleted, total_delete);
  }
  SyncDirectory(directory);
  return true;
}

void TBackupRun::WriteIdentificacion(bool eod) {
  TIdentificacion iden;
  iden.Fecha = FechaCopia;
  iden.Nd = NDisk;
  iden.Eod = eod;
  // The record holds 32-bit counts, so a larger number of files is stored as kSizeSaturated
  // instead of wrapping.
  iden.T_Files = TotalFiles > kSizeSaturated ? kSizeSaturated : static_cast<int32_t>(TotalFiles);
  iden.S_Files = StoredSize(TotalSize);
  iden.RandomN = RandomIden;
  const auto bytes = EncodeIdentificacion(iden);
  try {
    TTargetFile file;
    OpenPiece(file, kIdentificacionFile);
    if (!WriteAll(file.descriptor.fd, bytes.data(), bytes.size())) throw EBackupError(kNoCrearConfiguracion);
    FinishPiece(file);
  } catch (const EBackupError&) {
    // OpenPiece and FinishPiece raise the general copy message; here it is replaced by the one
    // about the configuration file.
    throw EBackupError(kNoCrearConfiguracion);
  }
}

void TBackupRun::OpenPiece(TTargetFile& file, const std::string& name) {
  file.directory = Target();
  const std::string work = file.directory + "/" + kBackupWorkFolder;
  std::error_code error;
  // The result is not examined: an existing folder is fine, and a missing one makes the open below
  // fail.
  fs::create_directory(work, error);
  file.work_path = work + "/" + name;
  file.descriptor.fd = ::open(file.work_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file.descriptor.fd < 0) throw EBackupError(kNoDuplicados);
}

// The flush must come before the rename, so that the real name never stands for contents still
// waiting to be written.
void TBackupRun::FinishPiece(TTargetFile& file) {
  if (!BackupVolumes().Flush(file.descriptor.fd)) throw EBackupError(kNoDuplicados);
  ::close(file.descriptor.fd);
  // Keeps the destructor from closing the same number again, which by then could belong to another
  // file.
  file.descriptor.fd = -1;
  const std::string name = fs::path(file.work_path).filename().string();
  if (!PutInPlace(file.work_path, file.directory, name)) throw EBackupError(kNoDuplicados);
}

// Everything on the old medium is finished, synced and cleaned before PutDiskF asks for the next
// one, as the old disk may be gone afterwards. On a cancel, `file` has no open piece left.
bool TBackupRun::NextDisk(TTargetFile& file, const std::string& name) {
  FinishPiece(file);
  SyncDirectory(file.directory);
  RemoveWorkFolder();
  files_on_disk_ = 0;
  if (!PutDiskF()) return false;
  OpenPiece(file, name);
  return true;
}

void TBackupRun::CopyOne(const std::string& name) {
  ++copied_files_;
  if (Progress.MensajeDos) Progress.MensajeDos("Espere ... Copiando " + name);
  TDescriptor source;
  source.fd = ::open((source_dir_ + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (source.fd < 0) throw EBackupError(kNoDuplicados);
  TTargetFile file;
  OpenPiece(file, name);
  std::vector<uint8_t> buffer(kCopyBlock);
  for (;;) {
    uint64_t free = kOtherTargetFree;
    if (floppy_ != 0) {
      free = BackupVolumes().FreeBytes(file.directory);
      if (free == 0 || files_on_disk_ >= kFilesPerDisk) {
        // The loop starts over after a change, so the new disk's free space is checked before more
        // is read.
        if (!NextDisk(file, name)) return;
        continue;
      }
    }
    // Never reads more than the disk reports free: with 12000 bytes left, at most 12000 are read.
    const ssize_t read = ::read(source.fd, buffer.data(), std::min<uint64_t>(kCopyBlock, free));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) throw EBackupError(kNoDuplicados);
    if (read == 0) break;
    std::size_t offset = 0;
    // `offset` survives a change of disk. If 50000 bytes were read and the medium took 30000
    // before ENOSPC, the remaining 20000 go to the next piece.
    while (offset < static_cast<std::size_t>(read)) {
      const std::size_t rest = static_cast<std::size_t>(read) - offset;
      const ssize_t written = BackupVolumes().Write(file.descriptor.fd, buffer.data() + offset, rest);
      if (written > 0) {
        offset += static_cast<std::size_t>(written);
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else if (written < 0 && errno == ENOSPC && floppy_ != 0) {
        // A full medium: what was written stays, the rest goes to the next.
        if (!NextDisk(file, name)) return;
      } else {
        throw EBackupError(kNoDuplicados);
      }
    }
    copied_bytes_ += static_cast<uint64_t>(read);
    if (Progress.Copiados) Progress.Copiados(IntToStr(copied_files_), KilobytesText(copied_bytes_));
    if (Progress.Idle) Progress.Idle();
  }
  FinishPiece(file);
  ++files_on_disk_;
  if (Progress.BarraDos) Progress.BarraDos(copied_files_, TotalFiles);
}

// Also called while an error is passing, so nothing may escape; Target itself can raise when the
// drive is no longer available.
void TBackupRun::RemoveWorkFolder() {
  try {
    std::error_code error;
    fs::remove_all(Target() + "/" + kBackupWorkFolder, error);
  } catch (const std::exception&) {
    // The medium is gone; nothing of it can be cleaned.
  }
}
