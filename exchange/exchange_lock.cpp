/*
 * Implements a lock between stations as a marker file that is created exclusively and removed when
 * its owner object is destroyed. Take tries to create the file; if it exists, the contents decide
 * between removing a dead holder's marker and asking the user. The four lines written by Create
 * are the ones DeadHolder and HolderMessage read by position, so their order must stay the same.
 */
#include "exchange/exchange_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "core/prompt_service.h"

namespace {

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "?";
  return name;
}

std::vector<std::string> Lines(const std::string& contents) {
  std::vector<std::string> lines;
  std::istringstream in(contents);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the marker names a process of this host that no longer runs.
bool DeadHolder(const std::string& contents) {
  const std::vector<std::string> lines = Lines(contents);
  if (lines.size() < 2 || lines[0] != HostName()) return false;
  char* end = nullptr;
  // The whole line must be a positive number, because kill with zero or a negative value addresses
  // process groups.
  const long pid = std::strtol(lines[1].c_str(), &end, 10);
  if (end == lines[1].c_str() || *end != '\0' || pid <= 0) return false;
  // Signal 0 only probes. ESRCH alone means the process is gone; EPERM means it exists under
  // another user.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool Create(const std::string& path, const std::string& user) {
  // O_CREAT with O_EXCL lets just one caller create the file. Take reads errno after a failure
  // here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  char when[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof when, "%d/%m/%Y %H:%M:%S", &local);
  const std::string text = HostName() + "\n" + std::to_string(::getpid()) + "\n" + user + "\n" + when + "\n";
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  written = ::fsync(fd) == 0 && written;
  ::close(fd);
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace

// Clearing the source path matters: Take moves a temporary into the optional, and its destructor
// would otherwise delete the marker.
TExchangeLock::TExchangeLock(TExchangeLock&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TExchangeLock::~TExchangeLock() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::string TExchangeLock::HolderMessage(const std::string& contents) {
  std::vector<std::string> lines = Lines(contents);
  // A short or empty marker is padded, so the indexes below stay in range.
  lines.resize(4);
  return "Proceso iniciado desde otra estación (" + lines[0] + ", " + lines[2] + ", " + lines[3] +
         "). Proceso interrumpido.";
}

std::optional<TExchangeLock> TExchangeLock::Take(const std::string& path, const std::string& user) {
  // Another station may recreate the marker after a removal, so creation is retried, at most three
  // times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (Create(path, user)) return TExchangeLock(path);
    if (errno != EEXIST) return std::nullopt;
    const std::string contents = Contents(path);
    if (DeadHolder(contents)) {
      ::unlink(path.c_str());
      continue;
    }
    MessageDlg(HolderMessage(contents), mtWarning, mbOK);
    if (MessageDlg("¿Liberar el bloqueo? Hágalo solo si esa estación ya no está procesando paquetes.", mtConfirmation,
                   mbNo | mbYes) != mrYes) {
      return std::nullopt;
    }
    ::unlink(path.c_str());
  }
  return std::nullopt;
}
