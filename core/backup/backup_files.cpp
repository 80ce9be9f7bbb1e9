/*
 * Two ways of listing serve different needs: ListFiles relies on FindFiles for mask and order,
 * while SameNames reads the raw entries through Entries, so it can return several spellings of one
 * name.
 */
#include "core/backup/backup_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "core/backup/volume_identity.h"
#include "core/path_mapper.h"
#include "core/text_codec.h"

namespace {

template <typename Keep>
std::vector<std::string> Entries(const std::string& directory, Keep keep) {
  // The names come in the order readdir gives them, unsorted; "." and ".." are dropped before
  // `keep` is asked.
  std::vector<std::string> names;
  DIR* handle = opendir(directory.c_str());
  if (handle == nullptr) throw std::runtime_error("No se puede leer el directorio " + directory);
  while (const dirent* entry = readdir(handle)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && keep(name)) names.push_back(name);
  }
  closedir(handle);
  return names;
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& directory, std::string_view mask) {
  // Listing needs the read right and reaching the entries needs the search right, so both are
  // tested before FindFiles is called.
  if (::access(directory.c_str(), R_OK | X_OK) != 0) {
    throw std::runtime_error("No se puede leer el directorio " + directory);
  }
  // A file-system path given as a stored one resolves to itself.
  return FindFiles(directory, mask);
}

std::vector<std::string> SameNames(const std::string& directory, std::string_view name) {
  return Entries(directory, [&](const std::string& entry) { return AnsiSameText(entry, name); });
}

bool SyncDirectory(const std::string& directory) {
  // O_DIRECTORY makes the open fail on anything but a directory, which then returns false.
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool IsIdentificacionName(std::string_view name) { return AnsiSameText(name, kIdentificacionFile); }
