/*
 * Writes a whole file so that a reader finds either the former contents or the complete new ones,
 * and reads such files back. WriteFileDurably calls the test hook, fills and flushes a temporary
 * file, renames it over the target and then syncs the directory. The flush has to precede the
 * rename, or the final name could point at data not yet on disk.
 */
#include "closing/reconversion_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "closing/reconversion_amounts.h"
#include "core/backup/backup_files.h"
#include "core/path_mapper.h"

namespace {

TReconversionWriteHook& Hook() {
  static TReconversionWriteHook hook;
  return hook;
}

[[noreturn]] void Fail(const std::string& stored_path) {
  throw EReconversionError("No es posible escribir el archivo " + stored_path + ": " + std::strerror(errno));
}

// Takes over fd: it is closed on success and on each failure, so the caller only has the temporary
// file to remove.
void WriteAll(int fd, const std::string& bytes, const std::string& stored_path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      Fail(stored_path);
    }
    // write may take fewer bytes than asked: of 100 bytes, 60 may go first and the loop then sends
    // the other 40.
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    Fail(stored_path);
  }
  if (::close(fd) != 0) Fail(stored_path);
}

std::string DirectoryOf(const std::string& native) {
  const size_t slash = native.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : native.substr(0, slash);
}

}  // namespace

void SetReconversionWriteHook(TReconversionWriteHook hook) { Hook() = std::move(hook); }

void NotifyJournalWrite(const std::string& stored_path) {
  if (Hook()) Hook()(stored_path);
}

void WriteFileDurably(const std::string& stored_path, const std::string& bytes) {
  if (Hook()) Hook()(stored_path);
  const std::string native = ResolvePath(stored_path);
  // Same directory, hence same file system, which rename needs to replace the target in one step.
  const std::string temporary = native + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(stored_path);
  try {
    WriteAll(fd, bytes, stored_path);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (::rename(temporary.c_str(), native.c_str()) != 0) {
    ::unlink(temporary.c_str());
    Fail(stored_path);
  }
  SyncDirectory(DirectoryOf(native));
}

bool ReadWholeFile(const std::string& stored_path, std::string& bytes) {
  std::ifstream in(ResolvePath(stored_path), std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  bytes = out.str();
  return !in.bad();
}
