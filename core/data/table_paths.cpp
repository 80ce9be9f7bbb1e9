/*
 * Turns stored table paths into native directories and table names, and does the small text work
 * on paths that goes with it. ResolvePath does the mapping to disk; the code here splits, trims
 * and compares the results.
 */
#include "core/data/table_paths.h"

#include <algorithm>
#include <cctype>

#include "core/path_mapper.h"

namespace {

// The size test keeps a lone "/" whole, so the root directory does not become an empty path.
std::string StripTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// The result serves for comparison only: its upper-case letters need not match the name on disk.
std::string Normalized(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  text = StripTrailingSeparators(text);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

}  // namespace

std::string WithPathDelimiter(std::string_view folder) {
  std::string text(folder);
  if (!text.empty() && text.back() != '\\' && text.back() != '/') text += '\\';
  return text;
}

std::string NativeDirectory(std::string_view stored_folder) {
  if (stored_folder.empty()) {
    const std::string& base = PathMapper().BaseDirectory();
    return base.empty() ? std::string(".") : StripTrailingSeparators(base);
  }
  return StripTrailingSeparators(ResolvePath(stored_folder));
}

TTableLocation LocateTableFile(std::string_view stored_file) {
  const std::string native = ResolvePath(stored_file);
  const size_t slash = native.find_last_of('/');
  TTableLocation location;
  // A file directly under the root has its slash at position 0, and one character is kept so that
  // the directory is "/" and not empty.
  location.Directory = slash == std::string::npos ? NativeDirectory("") : native.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // A dot in first place is part of the name, so ".cfg" stays whole, while "A.B.DAT" loses only
  // ".DAT".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  location.TableName = name;
  return location;
}

bool SameDirectory(std::string_view a, std::string_view b) { return Normalized(a) == Normalized(b); }

std::string ReplaceExtension(std::string_view stored_file, std::string_view extension) {
  std::string text(stored_file);
  // Separators are searched along with the dot so that a dot in a folder name is not taken for an
  // extension: "A.B\FILE" finds the "\" first and only gains the new extension.
  const size_t dot = text.find_last_of(".\\/");
  if (dot != std::string::npos && text[dot] == '.') text.erase(dot);
  return text + std::string(extension);
}
