/*
 * Turns stored directory texts into file-system paths and gives access to the media behind them.
 * BackupDirectory sends disk texts to the installed volumes' MountPoint and all others to the path
 * mapper; both report an unmapped drive as EVolumeError.
 */
#include "core/backup/backup_volumes.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/path_mapper.h"

namespace {

// Returns a reference to the pointer, so SetBackupVolumes can assign through it; null selects the
// mounted volumes.
TBackupVolumes*& Installed() {
  static TBackupVolumes* volumes = nullptr;
  return volumes;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

ssize_t TBackupVolumes::Write(int fd, const uint8_t* data, std::size_t size) { return ::write(fd, data, size); }

bool TBackupVolumes::Flush(int fd) { return ::fsync(fd) == 0; }

std::string TMountedVolumes::MountPoint(char drive) {
  std::string directory;
  try {
    directory = PathMapper().ToNative(std::string(1, drive) + ":");
  } catch (const EPathError&) {
    throw EVolumeError(kUnidadNoDisponible);
  }
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error) || ::access(directory.c_str(), R_OK | X_OK) != 0) {
    throw EVolumeError(kUnidadNoDisponible);
  }
  return WithoutTrailingSlash(directory);
}

uint64_t TMountedVolumes::FreeBytes(const std::string& directory) {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(directory.empty() ? "." : directory, error);
  // An error reads as no space at all, so a copy to a plain directory is refused and a copy to a
  // disk asks for the next one.
  return error ? 0 : space.available;
}

TBackupVolumes& BackupVolumes() {
  static TMountedVolumes mounted;
  return Installed() != nullptr ? *Installed() : mounted;
}

void SetBackupVolumes(TBackupVolumes* volumes) { Installed() = volumes; }

char DiskDrive(std::string_view text) {
  if (text.size() >= 2 && text[1] == ':' && (text[0] == 'A' || text[0] == 'B')) return text[0];
  return 0;
}

std::string BackupDirectory(std::string_view stored, std::string_view relative_to) {
  if (const char drive = DiskDrive(stored); drive != 0) {
    // "A:\datos\" becomes "/datos/", then "datos/", and ends as the mount point followed by
    // "/datos".
    std::string rest(stored.substr(2));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    const std::string mount = BackupVolumes().MountPoint(drive);
    return WithoutTrailingSlash(rest.empty() ? mount : mount + "/" + rest);
  }
  try {
    if (relative_to.empty()) return WithoutTrailingSlash(ResolvePath(stored));
    // Works on a copy of the mapper, so the base directory set here does not affect other users.
    // The inner call has an empty `relative_to`, which ends the recursion.
    TPathMapper mapper = PathMapper();
    mapper.SetBaseDirectory(BackupDirectory(relative_to));
    return WithoutTrailingSlash(mapper.Resolve(stored));
  } catch (const EPathError&) {
    throw EVolumeError(kUnidadNoDisponible);
  }
}
