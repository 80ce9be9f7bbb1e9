#include "closing/durable_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

struct TFd {
  int fd = -1;
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void Fail(const std::string& path, int error) {
  throw std::runtime_error(path + ": " + std::strerror(error));
}

// The block just written starts for the disk while the next one is copied,
// so the flush at the end waits for little more than the last block. Only
// a hint: a failure shows at the flush.
void StartWriting(int fd, uint64_t offset, ssize_t length) {
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

}  // namespace

uint64_t CopyFileDurably(const std::string& from, const std::string& to, std::size_t block_size,
                         const std::function<void()>& on_block) {
  TFd source{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (source.fd < 0) Fail(from, errno);
  struct stat info {};
  if (::fstat(source.fd, &info) != 0) Fail(from, errno);
  TFd target{::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (target.fd < 0) Fail(to, errno);
  std::vector<char> buffer;
  uint64_t copied = 0;
  try {
    // The kernel copies between the files (as cp does) while it can; a file
    // system that cannot goes on by reading and writing from where it
    // stopped.
    for (;;) {
      const ssize_t got = ::copy_file_range(source.fd, nullptr, target.fd, nullptr, block_size, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
      if (got < 0) Fail(to, errno);
      if (got == 0) break;
      StartWriting(target.fd, copied, got);
      copied += static_cast<uint64_t>(got);
      if (on_block) on_block();
    }
    buffer.resize(block_size);
    for (;;) {
      const ssize_t got = ::read(source.fd, buffer.data(), buffer.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        Fail(from, errno);
      }
      if (got == 0) break;
      std::size_t written = 0;
      while (written < static_cast<std::size_t>(got)) {
        const ssize_t n = ::write(target.fd, buffer.data() + written, static_cast<std::size_t>(got) - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(to, n < 0 ? errno : EIO);
        written += static_cast<std::size_t>(n);
      }
      StartWriting(target.fd, copied, got);
      copied += static_cast<uint64_t>(got);
      if (on_block) on_block();
    }
    if (::fsync(target.fd) != 0) Fail(to, errno);
    struct stat written_info {};
    if (::fstat(target.fd, &written_info) != 0) Fail(to, errno);
    if (copied != static_cast<uint64_t>(info.st_size) || static_cast<uint64_t>(written_info.st_size) != copied) {
      throw std::runtime_error(to + ": la copia no tiene el tamaño del original");
    }
  } catch (...) {
    ::close(target.fd);
    target.fd = -1;
    ::unlink(to.c_str());
    throw;
  }
  return copied;
}
