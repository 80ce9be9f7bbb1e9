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

}  // namespace

uint64_t CopyFileDurably(const std::string& from, const std::string& to, std::size_t block_size,
                         const std::function<void()>& on_block) {
  TFd source{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (source.fd < 0) Fail(from, errno);
  struct stat info {};
  if (::fstat(source.fd, &info) != 0) Fail(from, errno);
  TFd target{::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (target.fd < 0) Fail(to, errno);
  std::vector<char> buffer(block_size);
  uint64_t copied = 0;
  try {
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
