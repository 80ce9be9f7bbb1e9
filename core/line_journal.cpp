/*
 * Appends text lines durably through a POSIX descriptor and reads them back. The descriptor stays
 * open for the life of a TLineJournal, and O_APPEND makes a reopened journal continue at its end.
 */
#include "core/line_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// "/var/run.log" gives "/var", "/run.log" gives "/", and a bare "run.log" gives ".".
std::string Folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

bool SyncPath(const std::string& path) {
  // Read-only, because a folder cannot be opened for writing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

TLineJournal::TLineJournal(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) throw std::runtime_error(path_ + ": " + std::strerror(errno));
  // The journal's own entry must survive a crash with its first line.
  SyncPath(Folder(path_));
}

TLineJournal::~TLineJournal() {
  if (fd_ >= 0) ::close(fd_);
}

void TLineJournal::Append(const std::string& line) {
  const std::string bytes = line + "\n";
  std::size_t written = 0;
  // write may take only part of the bytes, so the loop goes on from where it stopped; a return of
  // 0 is raised as EIO instead of looping forever.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      throw std::runtime_error(path_ + ": " + std::strerror(n < 0 ? errno : EIO));
    }
  }
  if (::fsync(fd_) != 0) throw std::runtime_error(path_ + ": " + std::strerror(errno));
}

std::vector<std::string> ReadJournalLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  if (!in) return lines;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  // "a\nb\r\nc" gives "a" and "b": the "\r" is dropped and "c" has no line end yet. Empty lines
  // are kept.
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}
