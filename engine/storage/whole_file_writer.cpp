#include "engine/storage/whole_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace nuxtor {

namespace {

std::string FolderOfTarget(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The name through which a nameless file can be linked without privileges.
std::string OpenFileLinkName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

TWholeFileWriter::TWholeFileWriter(std::string target) : FTarget(std::move(target)) {
  FFd = ::open(FolderOfTarget(FTarget).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (FFd >= 0 && ::access(OpenFileLinkName(FFd).c_str(), F_OK) == 0) return;
  if (FFd >= 0) ::close(FFd);
  FTemporary = FTarget + ".XXXXXX";
  FFd = ::mkostemp(FTemporary.data(), O_CLOEXEC);
  if (FFd < 0) FTemporary.clear();
}

TWholeFileWriter::~TWholeFileWriter() {
  if (FFd >= 0) ::close(FFd);
  if (!FPlaced && !FTemporary.empty()) ::unlink(FTemporary.c_str());
}

bool TWholeFileWriter::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(FFd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

bool TWholeFileWriter::Place() {
  FPlaced = FTemporary.empty() ? PlaceNameless() : PlaceNamed();
  return FPlaced;
}

bool TWholeFileWriter::PlaceNameless() {
  const std::string source = OpenFileLinkName(FFd);
  const auto link_as = [&](const std::string& name) {
    return ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  // A target not there yet is made by the link itself.
  bool placed = link_as(FTarget);
  if (!placed) {
    if (errno != EEXIST) return false;
    // Else the file takes a name of its own beside the target, renamed over
    // it at once. The process id and a count keep two writers apart.
    std::string stand_in;
    for (int attempt = 0; !placed; ++attempt) {
      stand_in = FTarget + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
      placed = link_as(stand_in);
      if (!placed && (errno != EEXIST || attempt == 99)) return false;
    }
    if (::rename(stand_in.c_str(), FTarget.c_str()) != 0) {
      const int error = errno;
      ::unlink(stand_in.c_str());
      errno = error;
      return false;
    }
  }
  const int closed = ::close(FFd);
  FFd = -1;
  return closed == 0;
}

bool TWholeFileWriter::PlaceNamed() {
  // mkostemp makes the file private; give it the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(FFd, 0666 & ~mask) != 0) return false;
  const int closed = ::close(FFd);
  FFd = -1;
  return closed == 0 && ::rename(FTemporary.c_str(), FTarget.c_str()) == 0;
}

}  // namespace nuxtor
