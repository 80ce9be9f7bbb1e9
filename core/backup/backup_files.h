// File steps shared by the backup and the restore: listing a directory in a
// fixed order, durable renames, and removal of names that differ only in
// case (one file on the file systems the stored names were written for).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The names of the regular files of `directory` matching `mask` (without
// regard to case), in case-insensitive name order (ties by bytes). Raises
// std::runtime_error when the directory cannot be read.
std::vector<std::string> ListFiles(const std::string& directory, std::string_view mask = "*.*");
// The names of `directory`'s entries (any kind) equal to `name` but for case.
std::vector<std::string> SameNames(const std::string& directory, std::string_view name);
// fsync of a directory, so that renames and removals in it survive a crash.
// False when it cannot be done.
bool SyncDirectory(const std::string& directory);
// Whether `name` is "IdenW.Dis" (without regard to case).
bool IsIdentificacionName(std::string_view name);
