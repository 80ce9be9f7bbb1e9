/*
 * Cuts, joins and checks paths purely as text. Functions that change a path take a view and return
 * a new string, so the caller's text stays as it was. The extension functions share one dot
 * search, which ignores dots in directory names, and leave the comparison of extensions to the OS
 * layer. Trimming is done by some functions and not by others, so blanks at the ends can change a
 * result.
 */
#include "engine/storage/path_helpers.h"

#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

// The casts keep characters above 127, negative where char is signed, from counting as blanks. The
// result is a view into the argument.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && uint8_t(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && uint8_t(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

size_t LastSeparator(std::string_view text) {
  const size_t found = text.find_last_of("\\/");
  return found;
}

// Position of the extension's dot, or npos when the name has none.
size_t ExtensionDot(std::string_view name) {
  const size_t dot = name.rfind(OSExtSeparator);
  if (dot == std::string_view::npos) return dot;
  const size_t separator = LastSeparator(name);
  // In "data.v1/orders" the last dot belongs to the directory, so the name has no extension.
  if (separator != std::string_view::npos && separator > dot) return std::string_view::npos;
  return dot;
}

}  // namespace

bool IsPathSeparator(char c) { return c == OSBackSlash || c == OSForwardSlash; }

std::string AddBS(std::string_view path) {
  const std::string_view text = Trimmed(path);
  if (text.empty() || IsPathSeparator(text.back())) return std::string(text);
  const bool slashes_only =
      text.find(OSForwardSlash) != std::string_view::npos && text.find(OSBackSlash) == std::string_view::npos;
  // "data/x" gets "/", while "data" and "a/b\c" get "\".
  return std::string(text) + (slashes_only ? OSForwardSlash : OSBackSlash);
}

std::string RemoveBS(std::string_view path) {
  std::string_view text = Trimmed(path);
  if (!text.empty() && IsPathSeparator(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string RemoveLeadingBS(std::string_view path) {
  std::string_view text = Trimmed(path);
  if (!text.empty() && IsPathSeparator(text.front())) text.remove_prefix(1);
  return std::string(text);
}

// Unlike RemoveBS this does not trim, so a blank after the last separator keeps it in place.
std::string RemoveAllTrailingBS(std::string_view path) {
  while (!path.empty() && IsPathSeparator(path.back())) path.remove_suffix(1);
  return std::string(path);
}

std::string RemoveAllLeadingBS(std::string_view path) {
  while (!path.empty() && IsPathSeparator(path.front())) path.remove_prefix(1);
  return std::string(path);
}

std::string RemoveAllBS(std::string_view path) { return RemoveAllLeadingBS(RemoveAllTrailingBS(path)); }

std::string ConvertSlashes(std::string_view path) {
  std::string text(path);
  for (char& c : text) {
    if (c == OSForwardSlash) c = OSBackSlash;
  }
  return text;
}

std::string ExtractFileRoot(std::string_view file_name, std::string_view ext) {
  const size_t dot = ExtensionDot(file_name);
  if (dot == std::string_view::npos) return std::string(file_name);
  // `ext` includes its dot: "orders.dat" loses ".dat" but comes back whole for ".idx".
  if (!ext.empty() && OSCompareFileNames(file_name.substr(dot), ext) != 0) return std::string(file_name);
  return std::string(file_name.substr(0, dot));
}

std::string EnsureFileExt(std::string_view file_name, std::string_view old_ext, std::string_view new_ext) {
  const std::string_view name = Trimmed(file_name);
  const size_t dot = ExtensionDot(name);
  if (dot != std::string_view::npos && OSCompareFileNames(name.substr(dot), old_ext) == 0) {
    return std::string(name.substr(0, dot)) + std::string(new_ext);
  }
  // "orders.v2" with old ".dat" and new ".idx" becomes "orders.v2.idx".
  return std::string(name) + std::string(new_ext);
}

std::string StripFilePathAndExtension(std::string_view file_name, std::string_view ext) {
  // The colon counts too, so "C:orders.dat" leaves "orders.dat".
  const size_t separator = file_name.find_last_of("\\/:");
  if (separator != std::string_view::npos) file_name.remove_prefix(separator + 1);
  return ExtractFileRoot(file_name, ext);
}

bool ContainsDirectory(std::string_view text) { return text.find_first_of(":\\/") != std::string_view::npos; }

bool MemoryDirectory(std::string_view text) {
  const std::string name = RemoveAllBS(text);
  return name.size() == 6 && OSCompareStrings(0, name, "Memory", 0, true) == 0;
}

bool InsideDatabaseFolder(std::string_view file_name) {
  if (file_name.empty() || IsPathSeparator(file_name.front())) return false;
  if (file_name.size() >= 2 && file_name[1] == ':') return false;  // a drive letter
  size_t start = 0;
  for (;;) {
    const size_t end = file_name.find_first_of("/\\", start);
    // With no separator left, `end` is npos and substr takes the rest.
    const std::string_view part = file_name.substr(start, end == std::string_view::npos ? end : end - start);
    // Whole parts are compared: "a/../b" fails while "..a/b" passes.
    if (part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace nuxtor
