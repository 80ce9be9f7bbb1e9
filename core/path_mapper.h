// The file-system boundary of stored paths. Paths kept in settings and tables
// stay as written ("Empre001\Data\", "C:\KELVO\Empre001\"); they become
// file-system paths only here: "\" turns into "/", a configured prefix (a
// drive letter such as "C:" or a share such as "\\SERVER\DATOS") is replaced
// by its directory, a relative path is taken from the base directory, and
// each existing component is found without regard to case, as the stored
// names were written for a file system that ignores it.
//
// Guarantees:
//  - Resolve never creates anything; components that do not exist are kept
//    as written, so a file about to be created lands where the text says.
//  - When a directory holds several names equal but for case, the one
//    written exactly wins, else the first in case-insensitive order.
//  - A path that starts with a drive letter or share that has no mapping
//    raises EPathError rather than landing in an unexpected folder.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class EPathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TPathMapper {
 public:
  // Maps the stored prefix `stored_prefix` ("C:", "\\SERVER\DATOS",
  // compared without case) to the directory `directory`.
  void MapPrefix(std::string_view stored_prefix, std::string directory);
  // The directory relative stored paths start from ("" = working directory).
  void SetBaseDirectory(std::string directory);
  // The stored prefixes mapped so far (longest first, the order they are
  // tried in).
  std::vector<std::string> Prefixes() const;
  const std::string& BaseDirectory() const { return base_directory_; }

  // The stored path as a file-system path, without looking at the disk.
  std::string ToNative(std::string_view stored) const;
  // As ToNative, with each existing component replaced by its name on disk.
  std::string Resolve(std::string_view stored) const;
  // A file-system path written back in stored form ("/" becomes "\").
  static std::string ToStored(std::string_view native);

 private:
  std::vector<std::pair<std::string, std::string>> prefixes_;  // stored prefix, directory
  std::string base_directory_;
};

// The program's path mapper (one per process).
TPathMapper& PathMapper();
// Forgets every mapping and the base directory.
void ResetPathMapper();

// Shorthands through PathMapper(): the resolved path, and whether it names an
// existing regular file or directory (false also for unmapped prefixes).
std::string ResolvePath(std::string_view stored);
bool FileExists(std::string_view stored);
bool DirectoryExists(std::string_view stored);

// Names (not paths) of the entries of the stored directory that match the
// mask ("*" any run, "?" one character; without regard to case), in
// case-insensitive name order. With `directories` false only regular files
// are listed, else only directories. Empty when the directory is missing.
std::vector<std::string> FindFiles(std::string_view stored_directory, std::string_view mask, bool directories = false);

// Whether `name` matches the mask as above.
bool MatchesMask(std::string_view name, std::string_view mask);
