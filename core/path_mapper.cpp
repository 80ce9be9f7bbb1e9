#include "core/path_mapper.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/text_codec.h"
#include "engine/storage/locale_tables.h"
#include "engine/storage/pattern_match.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* handle = opendir(directory.empty() ? "." : directory.c_str());
  if (!handle) return names;
  while (const dirent* entry = readdir(handle)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(handle);
  return names;
}

std::string CaseKey(std::string_view name) { return AnsiUpperCase(name); }

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether `entry` has the case key `key`, CaseKey(entry) == key. A folder
// is searched entry by entry each time a table opens with its name in
// another case, and the names of a data folder are ASCII: those are
// compared in place, byte by byte through the same upper-case map.
bool HasCaseKey(std::string_view entry, std::string_view key) {
  if (!IsAscii(entry) || !IsAscii(key)) return CaseKey(entry) == key;
  if (entry.size() != key.size()) return false;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (nuxtor::kUpperCaseMap[static_cast<unsigned char>(entry[i])] != static_cast<unsigned char>(key[i])) return false;
  }
  return true;
}

// The least name (byte order) of `directory` whose case key is `key`, ""
// when none has it. Compared as the folder is read: a missing file (a table
// without a BLOB file, a setting not yet written) is looked for on every
// open, and copying each name of a full data folder cost more than the
// reading.
std::string FirstCaseMatch(const std::string& directory, const std::string& key) {
  std::string best;
  DIR* handle = opendir(directory.empty() ? "." : directory.c_str());
  if (!handle) return best;
  while (const dirent* entry = readdir(handle)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (HasCaseKey(name, key) && (best.empty() || name < best)) best = std::string(name);
  }
  closedir(handle);
  return best;
}

bool StartsWithoutCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AnsiSameText(text.substr(0, prefix.size()), prefix);
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

TPathMapper& Global() {
  static TPathMapper mapper;
  return mapper;
}

}  // namespace

void TPathMapper::MapPrefix(std::string_view stored_prefix, std::string directory) {
  std::string key(stored_prefix);
  while (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.pop_back();
  prefixes_.erase(std::remove_if(prefixes_.begin(), prefixes_.end(),
                                 [&](const auto& entry) { return AnsiSameText(entry.first, key); }),
                  prefixes_.end());
  prefixes_.emplace_back(std::move(key), std::move(directory));
  // Longest prefix first, so "\\SERVER\DATOS\X" beats "\\SERVER\DATOS".
  std::stable_sort(prefixes_.begin(), prefixes_.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

void TPathMapper::SetBaseDirectory(std::string directory) { base_directory_ = std::move(directory); }

std::string TPathMapper::ToNative(std::string_view stored) const {
  std::string rest;
  std::string root;
  bool matched = false;
  for (const auto& [prefix, directory] : prefixes_) {
    if (StartsWithoutCase(stored, prefix) &&
        (stored.size() == prefix.size() || stored[prefix.size()] == '\\' || stored[prefix.size()] == '/')) {
      root = directory;
      rest = std::string(stored.substr(prefix.size()));
      matched = true;
      break;
    }
  }
  if (!matched) {
    const bool drive = stored.size() >= 2 && stored[1] == ':' &&
                       ((stored[0] >= 'A' && stored[0] <= 'Z') || (stored[0] >= 'a' && stored[0] <= 'z'));
    const bool share = stored.size() >= 2 && stored[0] == '\\' && stored[1] == '\\';
    if (drive || share) throw EPathError("Unidad o recurso no configurado: " + std::string(stored));
    rest = std::string(stored);
  }
  std::replace(rest.begin(), rest.end(), '\\', '/');
  if (matched) {
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return rest.empty() ? root : Join(root, rest);
  }
  if (!rest.empty() && rest.front() == '/') return rest;  // already absolute
  return Join(base_directory_, rest);
}

std::string TPathMapper::Resolve(std::string_view stored) const {
  const std::string native = ToNative(stored);
  if (native.empty()) return native;
  // A path that exists as written is its own resolution (each component
  // then exists as written too): one look instead of one per component.
  if (native.find("//") == std::string::npos && Exists(native)) return native;
  std::string resolved = native.front() == '/' ? "/" : "";
  std::size_t pos = native.front() == '/' ? 1 : 0;
  bool searching = true;  // stops once a component is missing
  while (pos <= native.size()) {
    std::size_t slash = native.find('/', pos);
    if (slash == std::string::npos) slash = native.size();
    const std::string_view component(native.data() + pos, slash - pos);
    std::string name(component);
    if (searching && !component.empty() && component != "." && component != "..") {
      const std::string exact = Join(resolved, component);
      if (!Exists(exact)) {
        const std::string match = FirstCaseMatch(resolved, CaseKey(component));
        if (match.empty()) {
          searching = false;
        } else {
          name = match;
        }
      }
    }
    if (!component.empty()) {
      resolved = Join(resolved, name);
    }
    if (slash == native.size()) break;
    pos = slash + 1;
    if (pos == native.size()) {  // keep a trailing separator
      resolved += '/';
      break;
    }
  }
  return resolved;
}

std::string TPathMapper::ToStored(std::string_view native) {
  std::string stored(native);
  std::replace(stored.begin(), stored.end(), '/', '\\');
  return stored;
}

TPathMapper& PathMapper() { return Global(); }

void ResetPathMapper() { Global() = TPathMapper{}; }

std::string ResolvePath(std::string_view stored) { return Global().Resolve(stored); }

bool FileExists(std::string_view stored) {
  try {
    struct stat info;
    return stat(ResolvePath(stored).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  } catch (const EPathError&) {
    return false;
  }
}

bool DirectoryExists(std::string_view stored) {
  try {
    std::string path = ResolvePath(stored);
    if (path.empty()) path = ".";
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  } catch (const EPathError&) {
    return false;
  }
}

// Names are matched in Windows-1252, where a character is one byte, so
// "?" stands for one character of a name. Characters the code page lacks
// all become one byte that no character of the code page equals.
bool MatchesMask(std::string_view name, std::string_view mask) {
  constexpr char kUnmapped = '\x7f';
  return nuxtor::MatchFileName(Utf8ToWin1252(name, kUnmapped), Utf8ToWin1252(mask, kUnmapped));
}

std::vector<std::string> FindFiles(std::string_view stored_directory, std::string_view mask, bool directories) {
  std::vector<std::string> names;
  const std::string directory = ResolvePath(stored_directory);
  for (const std::string& entry : DirectoryEntries(directory)) {
    if (!MatchesMask(entry, mask)) continue;
    struct stat info;
    if (stat(Join(directory, entry).c_str(), &info) != 0) continue;
    if (directories ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) continue;
    names.push_back(entry);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string ka = CaseKey(a), kb = CaseKey(b);
    return ka != kb ? ka < kb : a < b;
  });
  return names;
}
