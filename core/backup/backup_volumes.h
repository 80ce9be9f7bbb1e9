// The media of a backup: the removable disks "A:" and "B:" are drive letters
// that the path mapper's configuration maps to a mount point (a USB medium);
// "Inserte disco No. n en la unidad A:" means putting the next medium there.
// Free space, the mount point and the writes to a medium go through one
// small interface, so that tests replace the media with scripted disks of a
// fixed capacity that fill up as a real one does (a short write, then
// ENOSPC).
//
// Only an upper-case "A:" or "B:" is a disk; "a:\" is a plain path (the
// path mapper decides where it lands), and a path without a drive letter is
// never a disk.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// "Unidad no disponible": the drive has no mapping or cannot be read.
class EVolumeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kUnidadNoDisponible = "Unidad no disponible";

class TBackupVolumes {
 public:
  virtual ~TBackupVolumes() = default;
  // The directory (file-system path, no trailing "/") of the medium now in
  // drive `drive` ('A' or 'B'). Raises EVolumeError when the drive is not
  // mapped or its directory cannot be read.
  virtual std::string MountPoint(char drive) = 0;
  // Bytes free for writing on the file system that holds `directory`.
  virtual uint64_t FreeBytes(const std::string& directory) = 0;
  // Writes up to `size` bytes to `fd` at its position; the bytes written,
  // or -1 with errno set (ENOSPC on a full medium).
  virtual ssize_t Write(int fd, const uint8_t* data, std::size_t size);
  // Makes the written bytes of `fd` durable (fsync); false with errno set.
  virtual bool Flush(int fd);
};

// The media of the program: the path mapper's drives and the real file
// system.
class TMountedVolumes : public TBackupVolumes {
 public:
  std::string MountPoint(char drive) override;
  uint64_t FreeBytes(const std::string& directory) override;
};

// The process's volumes (TMountedVolumes unless a test installed others).
TBackupVolumes& BackupVolumes();
// Installs `volumes` (not owned; nullptr brings back the mounted ones).
void SetBackupVolumes(TBackupVolumes* volumes);

// 'A' or 'B' when `text` starts with an upper-case "A:" or "B:", else 0.
char DiskDrive(std::string_view text);

// The file-system directory of a stored directory text: a disk's mount
// point followed by the rest of the text, or the path mapper's resolution
// (without a trailing "/"). A relative text is taken from the stored
// directory `relative_to` (the working directory when empty); the working
// directory itself is never changed. Raises EVolumeError for a disk or a
// drive letter that has no mapping.
std::string BackupDirectory(std::string_view stored, std::string_view relative_to = {});
