#include "core/station_presence.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <utility>
#include <vector>

namespace {

// Bytes 1 .. kSlots of the file; byte 0 is left alone.
constexpr off_t kSlots = 65534;

int OpenPresence(const std::string& data_folder, bool create) {
  const std::string path = (std::filesystem::path(data_folder) / kPresenceFile).string();
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
}

bool Lock(int fd, short type, off_t start, off_t length) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = start;
  region.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &region) == 0;
}

}  // namespace

int CountStations(const std::string& data_folder) {
  const int fd = OpenPresence(data_folder, false);
  if (fd < 0) return 0;
  int stations = 0;
  // The system answers one conflicting lock of a range, not the first: each
  // answer is counted and the parts of the range beside it asked again.
  std::vector<std::pair<off_t, off_t>> ranges = {{1, kSlots}};  // first and last byte
  while (!ranges.empty()) {
    const auto [first, last] = ranges.back();
    ranges.pop_back();
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = first;
    region.l_len = last - first + 1;
    if (::fcntl(fd, F_OFD_GETLK, &region) != 0 || region.l_type == F_UNLCK) continue;
    ++stations;
    const off_t end = region.l_len == 0 ? kSlots : region.l_start + region.l_len - 1;
    if (region.l_start > first) ranges.emplace_back(first, region.l_start - 1);
    if (end < last) ranges.emplace_back(end + 1, last);
  }
  ::close(fd);
  return stations;
}

TStationPresence::~TStationPresence() { Leave(); }

bool TStationPresence::Enter(const std::string& data_folder) {
  Leave();
  const int fd = OpenPresence(data_folder, true);
  // A folder this station cannot write to leaves it uncounted; its tables
  // refuse the upgrade's exclusive opens anyway.
  if (fd < 0) return true;
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<off_t> slot(1, kSlots);
  // A byte no one holds, so that each station counts once; an upgrade's
  // hold over the whole range refuses the company.
  for (int attempt = 0; attempt < 64; ++attempt) {
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = slot(random);
    region.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &region) != 0) break;
    if (region.l_type == F_WRLCK) {
      ::close(fd);
      return false;
    }
    if (region.l_type != F_UNLCK) continue;
    if (Lock(fd, F_RDLCK, region.l_start, 1)) {
      fd_ = fd;
      folder_ = data_folder;
      return true;
    }
  }
  ::close(fd);
  return true;
}

bool TStationPresence::HoldAll(const std::string& data_folder) {
  Leave();
  const int fd = OpenPresence(data_folder, true);
  if (fd < 0) return false;
  if (!Lock(fd, F_WRLCK, 1, kSlots)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  folder_ = data_folder;
  return true;
}

void TStationPresence::Leave() {
  if (fd_ >= 0) ::close(fd_);  // closing the description releases its locks
  fd_ = -1;
  folder_.clear();
}

TStationPresence& ProgramPresence() {
  static TStationPresence presence;
  return presence;
}
