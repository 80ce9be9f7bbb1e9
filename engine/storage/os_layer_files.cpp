// Files, sharing and byte-range locks of the OS layer.
//
// Sharing is emulated with an open-file-description lock on OSShareLockByte:
// shared for a normal open, exclusive for an exclusive open or a create.
// Such locks belong to the open file, so two opens in one process exclude
// each other as two processes do.
//
// Byte-range locks are open-file-description locks too, but one descriptor
// never conflicts with itself, so every lock is first checked against this
// process's table of regions per descriptor (ProcessLocks): a second lock
// of an overlapping region fails even through the same handle.
//
// Names: the engine's are Windows-1252, the file system's UTF-8. Every name
// is converted on its way in, and every name read back (a listing, a
// case-insensitive match) on its way out; a name on disk that the code
// page cannot spell is invisible to the engine, as it could never open it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "engine/storage/ansi_codec.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/os_layer_faults.h"
#include "engine/storage/pattern_match.h"

namespace nuxtor {

namespace {

// ---------------------------------------------------------------------------
// Injected faults

std::array<std::atomic<int32_t>, 7> pending_faults{};
std::array<std::atomic<int32_t>, 7> fault_skips{};

// Records the failure and gives the sentinel.
template <typename T>
T Fail(int32_t error_number, T sentinel) {
  OSSetLastError(error_number);
  return sentinel;
}

// A refused non-blocking lock is reported as EAGAIN or EACCES; both are
// the sharing or lock violation.
int32_t LockErrno(int error_number) { return error_number == EACCES ? EAGAIN : error_number; }

// ---------------------------------------------------------------------------
// Names

std::string WithSlashes(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), OSBackSlash, OSForwardSlash);
  return path;
}

// Splits "dir/base" into "dir/" and "base"; no directory gives "".
void SplitPath(const std::string& path, std::string& directory, std::string& base) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory.clear();
    base = path;
  } else {
    directory = path.substr(0, slash + 1);
    base = path.substr(slash + 1);
  }
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind(OSExtSeparator);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The engine's name of a directory entry; false when the code page lacks
// one of its characters (or it is not UTF-8 at all).
bool EngineName(std::string_view native, std::string& name) { return Utf8ToAnsiExact(native, name); }

// The file-system path of an engine name: separators turned into '/', and,
// when no entry of that exact spelling exists, the entry of its directory
// that matches it ignoring case (the first in the engine's byte order).
// Sets `engine_path` to the same path in the engine's spelling. False
// (ENOENT) for a name no file can carry: one with a NUL in it.
bool ResolvePath(std::string_view name, std::string& native, std::string* engine_path = nullptr) {
  const std::string path = WithSlashes(name);
  if (engine_path != nullptr) *engine_path = path;
  if (path.find('\0') != std::string::npos) {
    native.clear();
    return Fail(ENOENT, false);
  }
  native = AnsiToUtf8(path);
  struct stat status {};
  if (path.empty() || stat(native.c_str(), &status) == 0 || errno != ENOENT) return true;
  std::string directory, base;
  SplitPath(path, directory, base);
  if (base.empty()) return true;
  const std::string native_directory = AnsiToUtf8(directory);
  DIR* listing = opendir(native_directory.empty() ? "." : native_directory.c_str());
  if (listing == nullptr) return true;
  std::string best, best_native, candidate;
  while (const dirent* entry = readdir(listing)) {
    if (!EngineName(entry->d_name, candidate)) continue;
    if (OSCompareFileNames(candidate, base) == 0 && (best.empty() || candidate < best)) {
      best = candidate;
      best_native = entry->d_name;
    }
  }
  closedir(listing);
  if (best.empty()) return true;
  native = native_directory + best_native;
  if (engine_path != nullptr) *engine_path = directory + best;
  return true;
}

// ---------------------------------------------------------------------------
// Sharing

bool SetShareLock(int fd, short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = OSShareLockByte;
  region.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &region) == 0;
}

// True when some other open of the file holds a share lock that an
// exclusive one would conflict with.
bool OthersHoldShareLock(int fd) {
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = OSShareLockByte;
  region.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &region) == 0 && region.l_type != F_UNLCK;
}

// Opens `path` as a probe that holds the exclusive share lock, proving that
// no one has the file open. Returns the probe (close it when done), -1
// when the file cannot be opened for writing (nothing can be proved, and
// nothing is refused), or -2 with the last error set when it is open.
int ProbeNotOpen(const std::string& path) {
  const int probe = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (probe < 0) return -1;
  if (!SetShareLock(probe, F_WRLCK)) {
    const int error_number = errno;
    close(probe);
    OSSetLastError(LockErrno(error_number));
    return -2;
  }
  return probe;
}

// ---------------------------------------------------------------------------
// Byte-range locks held through each descriptor of this process.

struct TProcessLocks {
  std::mutex mutex;
  // descriptor -> (first byte -> last byte), regions never overlapping
  std::unordered_map<int, std::map<int64_t, int64_t>> regions;
  // descriptors opened with write access for a read-only request
  std::unordered_set<int> read_only;
};

// Never destroyed: files may still close while other statics (the engine
// and its open tables) are destroyed at exit.
TProcessLocks& ProcessLocks() {
  static TProcessLocks& locks = *new TProcessLocks;
  return locks;
}

// True for a handle with write access that was asked for reading only:
// writes through it are refused as through a read-only descriptor.
bool OpenedForReading(int fd) {
  TProcessLocks& locks = ProcessLocks();
  std::lock_guard<std::mutex> guard(locks.mutex);
  return locks.read_only.count(fd) != 0;
}

bool Overlaps(const std::map<int64_t, int64_t>& regions, int64_t first, int64_t last) {
  auto next = regions.upper_bound(first);
  if (next != regions.end() && next->first <= last) return true;
  if (next != regions.begin() && std::prev(next)->second >= first) return true;
  return false;
}

bool SetRegionLock(int fd, short type, int64_t offset, int64_t length) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = offset;
  region.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &region) == 0;
}

// Copies `from` to `to` across file systems: a temporary beside the target,
// flushed, then moved into place without replacing, then the source goes.
bool MoveAcrossFileSystems(const std::string& from, const std::string& to) {
  const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return Fail(errno, false);
  struct stat status {};
  fstat(source, &status);
  const std::string temporary = to + ".move" + std::to_string(OSGetProcessID());
  const int target = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777);
  if (target < 0) {
    const int error_number = errno;
    close(source);
    return Fail(error_number, false);
  }
  int error_number = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_number = errno;
      break;
    }
    if (got == 0) break;
    ssize_t done = 0;
    while (done < got) {
      const ssize_t put = write(target, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error_number = put < 0 ? errno : EIO;
        break;
      }
      done += put;
    }
    if (error_number != 0) break;
  }
  if (error_number == 0 && fsync(target) != 0) error_number = errno;
  close(source);
  if (close(target) != 0 && error_number == 0) error_number = errno;
  if (error_number == 0 && renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    error_number = errno;
  }
  if (error_number != 0) {
    unlink(temporary.c_str());
    return Fail(error_number, false);
  }
  if (unlink(from.c_str()) != 0) return Fail(errno, false);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Faults

int32_t OSTakeFault(TOSFault fault) {
  const size_t kind = static_cast<size_t>(fault);
  if (pending_faults[kind].load() == 0) return 0;
  // Calls still to let through before the armed one.
  int32_t skip = fault_skips[kind].load();
  while (skip > 0) {
    if (fault_skips[kind].compare_exchange_weak(skip, skip - 1)) return 0;
  }
  return pending_faults[kind].exchange(0);
}

void OSFailNext(TOSFault fault, int32_t error_number) {
  if (error_number == 0) error_number = fault == TOSFault::Lock ? EAGAIN : fault == TOSFault::Random ? ENOSYS : EIO;
  pending_faults[static_cast<size_t>(fault)].store(error_number);
}

void OSFailAfter(TOSFault fault, int32_t skip, int32_t error_number) {
  fault_skips[static_cast<size_t>(fault)].store(skip);
  OSFailNext(fault, error_number);
}

bool OSFaultArmed(TOSFault fault) { return pending_faults[static_cast<size_t>(fault)].load() != 0; }

void OSClearFaults() {
  for (auto& skip : fault_skips) skip.store(0);
  for (auto& fault : pending_faults) fault.store(0);
}

// ---------------------------------------------------------------------------
// Names and attributes

std::string OSResolveFileName(std::string_view name) {
  std::string native, path;
  ResolvePath(name, native, &path);
  return path;
}

std::string OSCanonicalPath(std::string_view path) {
  std::string text = WithSlashes(path);
  if (text.empty() || text.find('\0') != std::string::npos) return text;
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(AnsiToUtf8(text), error);
  std::string spelled;
  if (error || !EngineName(resolved.string(), spelled)) return text;
  while (spelled.size() > 1 && spelled.back() == '/') spelled.pop_back();
  return spelled;
}

int32_t OSFileAttr(std::string_view file_name) {
  std::string path;
  if (!ResolvePath(file_name, path)) return -1;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return Fail(ENOENT, -1);
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? 1 : 0;
}

int32_t OSFileAge(std::string_view file_name) {
  std::string path;
  if (!ResolvePath(file_name, path)) return -1;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return Fail(errno, -1);
  if (S_ISDIR(status.st_mode)) return Fail(ENOENT, -1);
  struct tm local {};
  if (localtime_r(&status.st_mtime, &local) == nullptr) return Fail(EINVAL, -1);
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return Fail(EINVAL, -1);  // not a DOS date
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  const uint32_t time = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return static_cast<int32_t>((date << 16) | time);
}

bool OSFileExists(std::string_view file_name) {
  std::string path;
  if (!ResolvePath(file_name, path)) return false;
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// ---------------------------------------------------------------------------
// Open, create, close, delete, rename

int32_t OSFileOpen(std::string_view file_name, bool read_only, bool exclusive, bool, bool) {
  std::string path;
  if (!ResolvePath(file_name, path)) return -1;
  // Write access even for reading: an exclusive share lock or byte-range
  // lock needs it, and reading opens must exclude each other's record and
  // table locks as writing ones do. Only a file that cannot be written is
  // opened for reading alone.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && read_only && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return Fail(errno, -1);
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(fd);
    return Fail(EISDIR, -1);
  }
  const bool writable = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  if (!SetShareLock(fd, exclusive && writable ? F_WRLCK : F_RDLCK)) {
    const int error_number = errno;
    close(fd);
    return Fail(LockErrno(error_number), -1);
  }
  // Without write access an exclusive open can only refuse while the file
  // is open elsewhere; it cannot keep later readers out.
  if (exclusive && !writable && OthersHoldShareLock(fd)) {
    close(fd);
    return Fail(EAGAIN, -1);
  }
  if (read_only && writable) {
    TProcessLocks& locks = ProcessLocks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    locks.read_only.insert(fd);
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

int32_t OSFileCreate(std::string_view file_name, bool, bool) {
  std::string path;
  if (!ResolvePath(file_name, path)) return -1;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(errno, -1);
  // Never truncate a file that someone else has open.
  if (!SetShareLock(fd, F_WRLCK)) {
    const int error_number = errno;
    close(fd);
    return Fail(LockErrno(error_number), -1);
  }
  if (ftruncate(fd, 0) != 0) {
    const int error_number = errno;
    close(fd);
    return Fail(error_number, -1);
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

bool OSFileClose(int32_t handle) {
  TProcessLocks& locks = ProcessLocks();
  std::lock_guard<std::mutex> guard(locks.mutex);
  // Forget the handle before the number can be reused by another open.
  locks.regions.erase(handle);
  locks.read_only.erase(handle);
  if (close(handle) != 0) return Fail(errno, false);
  return true;
}

bool OSFileDelete(std::string_view file_name) {
  if (const int32_t fault = OSTakeFault(kOSFaultDelete)) return Fail(fault, false);
  std::string path;
  if (!ResolvePath(file_name, path)) return false;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return Fail(errno, false);
  if (!S_ISDIR(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return Fail(EACCES, false);  // read-only attribute
  }
  const int probe = ProbeNotOpen(path);
  if (probe == -2) return false;
  const bool deleted = unlink(path.c_str()) == 0;
  const int error_number = errno;
  if (probe >= 0) close(probe);
  return deleted ? true : Fail(error_number, false);
}

bool OSFileRename(std::string_view old_name, std::string_view new_name) {
  if (const int32_t fault = OSTakeFault(TOSFault::Rename)) return Fail(fault, false);
  std::string from, to, existing_target;
  if (!ResolvePath(old_name, from) || !ResolvePath(new_name, existing_target)) return false;
  to = AnsiToUtf8(WithSlashes(new_name));
  // A target that differs only in case is the same name here, unless it is
  // the file being renamed (a change of case).
  if (existing_target != to && existing_target != from) return Fail(EEXIST, false);
  struct stat status {};
  if (stat(from.c_str(), &status) != 0) return Fail(errno, false);
  const int probe = S_ISDIR(status.st_mode) ? -1 : ProbeNotOpen(from);
  if (probe == -2) return false;
  int error_number = 0;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    error_number = errno;
    if (error_number == EINVAL || error_number == ENOSYS) {
      // A file system without the no-replace flag: a hard link also never
      // replaces.
      error_number = 0;
      if (link(from.c_str(), to.c_str()) != 0 || unlink(from.c_str()) != 0) error_number = errno;
    } else if (error_number == EXDEV) {
      error_number = MoveAcrossFileSystems(from, to) ? 0 : OSLastError();
    }
  }
  if (probe >= 0) close(probe);
  return error_number == 0 ? true : Fail(error_number, false);
}

// ---------------------------------------------------------------------------
// Locks

bool OSFileLock(int32_t handle, int64_t offset, int64_t length) {
  if (const int32_t fault = OSTakeFault(TOSFault::Lock)) return Fail(fault, false);
  if (handle < 0) return Fail(EBADF, false);
  if (length <= 0 || offset < 0 || length - 1 > INT64_MAX - offset) return Fail(EINVAL, false);
  const int64_t last = offset + (length - 1);
  TProcessLocks& locks = ProcessLocks();
  std::lock_guard<std::mutex> guard(locks.mutex);
  auto& regions = locks.regions[handle];
  if (Overlaps(regions, offset, last)) return Fail(EAGAIN, false);
  if (!SetRegionLock(handle, F_WRLCK, offset, length)) {
    int error_number = errno;
    // Only a handle on a file that cannot be written lacks write access
    // (see OSFileOpen), and it can take only a shared lock: that still keeps
    // lockers with write access out, and the table above keeps this
    // process's users apart, but two such handles in different processes
    // both get the region. Nothing can be written through them anyway.
    if (error_number != EBADF || !SetRegionLock(handle, F_RDLCK, offset, length)) {
      if (error_number == EBADF) error_number = errno;
      if (regions.empty()) locks.regions.erase(handle);
      return Fail(LockErrno(error_number), false);
    }
  }
  regions.emplace(offset, last);
  return true;
}

bool OSFileUnlock(int32_t handle, int64_t offset, int64_t length) {
  if (handle < 0) return Fail(EBADF, false);
  TProcessLocks& locks = ProcessLocks();
  std::lock_guard<std::mutex> guard(locks.mutex);
  auto held = locks.regions.find(handle);
  if (held == locks.regions.end()) return Fail(EINVAL, false);
  auto region = held->second.find(offset);
  if (region == held->second.end() || length <= 0 || region->second != offset + (length - 1)) {
    return Fail(EINVAL, false);
  }
  if (!SetRegionLock(handle, F_UNLCK, offset, length)) return Fail(errno, false);
  held->second.erase(region);
  if (held->second.empty()) locks.regions.erase(held);
  return true;
}

bool OSFileUnlockBytes(int32_t handle, int64_t offset, int64_t count) {
  if (handle < 0) return Fail(EBADF, false);
  if (count <= 0 || offset < 0 || count - 1 > INT64_MAX - offset) return Fail(EINVAL, false);
  TProcessLocks& locks = ProcessLocks();
  std::lock_guard<std::mutex> guard(locks.mutex);
  auto held = locks.regions.find(handle);
  if (held == locks.regions.end()) return Fail(EINVAL, false);
  // Every byte a region of its own: then nothing else of this handle lies
  // in the span, and one unlock of the span releases exactly those.
  auto first = held->second.find(offset);
  auto region = first;
  for (int64_t i = 0; i < count; ++i, ++region) {
    if (region == held->second.end() || region->first != offset + i || region->second != offset + i) {
      return Fail(EINVAL, false);
    }
  }
  if (!SetRegionLock(handle, F_UNLCK, offset, count)) return Fail(errno, false);
  held->second.erase(first, region);
  if (held->second.empty()) locks.regions.erase(held);
  return true;
}

// ---------------------------------------------------------------------------
// Transfers

int64_t OSFileReadAt(int32_t handle, int64_t position, void* buffer, int64_t count) {
  if (const int32_t fault = OSTakeFault(TOSFault::Read)) return Fail(fault, int64_t{-1});
  if (position < 0 || count < 0) return Fail(EINVAL, int64_t{-1});
  auto* bytes = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t got = pread(handle, bytes + done, static_cast<size_t>(count - done), position + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(errno, int64_t{-1});
    if (got == 0) break;  // end of file
    done += got;
  }
  return done;
}

int64_t OSFileWriteAt(int32_t handle, int64_t position, const void* buffer, int64_t count) {
  if (const int32_t fault = OSTakeFault(TOSFault::Write)) return Fail(fault, int64_t{-1});
  if (position < 0 || count < 0) return Fail(EINVAL, int64_t{-1});
  if (OpenedForReading(handle)) return Fail(EBADF, int64_t{-1});
  const auto* bytes = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t put = pwrite(handle, bytes + done, static_cast<size_t>(count - done), position + done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Fail(errno, int64_t{-1});
    if (put == 0) return Fail(ENOSPC, int64_t{-1});
    done += put;
  }
  return done;
}

int64_t OSFileSize(int32_t handle) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return Fail(errno, int64_t{-1});
  return status.st_size;
}

bool OSSetFileSize(int32_t handle, int64_t size) {
  if (const int32_t fault = OSTakeFault(TOSFault::Write)) return Fail(fault, false);
  if (size < 0) return Fail(EINVAL, false);
  if (OpenedForReading(handle)) return Fail(EBADF, false);
  if (ftruncate(handle, size) != 0) return Fail(errno, false);
  return true;
}

bool OSFileFlush(int32_t handle) {
  if (const int32_t fault = OSTakeFault(kOSFaultFlush)) return Fail(fault, false);
  if (fdatasync(handle) != 0) return Fail(errno, false);
  return true;
}

bool OSFlushDirectory(std::string_view directory) {
  if (const int32_t fault = OSTakeFault(kOSFaultFlush)) return Fail(fault, false);
  std::string path;
  if (!ResolvePath(directory.empty() ? std::string_view(".") : directory, path)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(errno, false);
  const bool flushed = fsync(fd) == 0;
  const int error_number = errno;
  close(fd);
  return flushed ? true : Fail(error_number, false);
}

// ---------------------------------------------------------------------------
// Listing

void OSListFiles(std::vector<std::string>& list, std::string_view mask, bool include_extension) {
  list.clear();
  std::string directory, pattern;
  SplitPath(WithSlashes(mask), directory, pattern);
  if (pattern == "*.*") pattern = "*";  // names without a dot match too
  if (directory.find('\0') != std::string::npos) {
    OSSetLastError(ENOENT);
    return;
  }
  const std::string native_directory = AnsiToUtf8(directory);
  DIR* listing = opendir(native_directory.empty() ? "." : native_directory.c_str());
  if (listing == nullptr) {
    OSSetLastError(errno);
    return;
  }
  const int directory_fd = dirfd(listing);
  std::string name;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '\0' || entry->d_name[0] == '.') continue;  // hidden, "." and ".."
    if (!EngineName(entry->d_name, name) || !MatchFileName(name, pattern)) continue;
    struct stat status {};
    if (fstatat(directory_fd, entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) continue;
    list.push_back(name);
  }
  closedir(listing);
  std::sort(list.begin(), list.end(),
            [](const std::string& a, const std::string& b) { return OSCompareFileNames(a, b) < 0; });
  if (!include_extension) {
    for (std::string& entry : list) entry = WithoutExtension(entry);
  }
}

}  // namespace nuxtor
