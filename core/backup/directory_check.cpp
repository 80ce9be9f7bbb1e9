/*
 * Decides whether a backup may run between two directories. Both are reduced to canonical paths
 * and compared component by component, and the target must not contain, equal or lie inside the
 * source or the protected directory.
 */
#include "core/backup/directory_check.h"

#include <filesystem>
#include <system_error>

#include "core/backup/backup_texts.h"
#include "core/backup/backup_volumes.h"

namespace fs = std::filesystem;

namespace {

fs::path Canonical(const std::string& native) {
  std::error_code error;
  // Links are resolved in the part of the path that exists, and the rest is only normalised, so a
  // directory not yet created can be compared too.
  fs::path path = fs::weakly_canonical(fs::absolute(native, error), error);
  if (error) path = fs::absolute(native).lexically_normal();
  // "a/b/" and "a/b" are one directory.
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
  return path;
}

// Compares whole components, not text: "/a/b" is inside "/a", but "/a/bc" is not inside "/a/b".
// Equal paths count as inside.
bool Inside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

bool DirectoriesOverlap(const std::string& native_a, const std::string& native_b) {
  const fs::path a = Canonical(native_a);
  const fs::path b = Canonical(native_b);
  return Inside(a, b) || Inside(b, a);
}

void CheckBackupDirectories(std::string_view source, std::string_view target, std::string_view relative_to,
                            std::string_view protected_directory) {
  if (source.empty() || target.empty()) throw EBackupError(kOperacionNoDisponible);
  const std::string native_target = BackupDirectory(target, relative_to);
  if (DirectoriesOverlap(BackupDirectory(source, relative_to), native_target)) {
    throw EBackupError(kOperacionNoDisponible);
  }
  // The protected directory is resolved without `relative_to`, so a relative text is not taken
  // from the source path.
  if (!protected_directory.empty() && DirectoriesOverlap(BackupDirectory(protected_directory), native_target)) {
    throw EBackupError(kOperacionNoDisponible);
  }
}

bool ExistingDirectory(std::string_view stored, std::string_view relative_to) {
  if (stored.empty()) return false;
  try {
    std::error_code error;
    return fs::is_directory(BackupDirectory(stored, relative_to), error);
  } catch (const EVolumeError&) {
    return false;
  }
}

std::string WithBackslash(std::string path) {
  // An empty text becomes a single backslash, and a closing "/" is left as it is.
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  return path;
}
