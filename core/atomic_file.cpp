/*
 * One error number runs through opening, writing, flushing, closing and renaming. Each step except
 * the close is skipped once it is set, so the first failure is the one described to the caller.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  // One temporary name per process, so that two writers never share one.
  const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
  int error = 0;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) error = errno;
  std::size_t written = 0;
  while (error == 0 && written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      error = errno;
    } else if (n == 0) {
      error = EIO;
    }
  }
  // The close runs even after a failed write, but its own error counts only when nothing failed
  // before it.
  if (fd >= 0) {
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
  }
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    if (fd >= 0) ::unlink(temporary.c_str());
    return std::strerror(error);
  }
  // The rename itself reaches the disk with the folder's entry.
  const std::size_t slash = path.find_last_of('/');
  // The part before the last slash: "datos/a.ini" gives "datos", "/a.ini" gives "/", and "a.ini"
  // gives ".".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return {};
}
