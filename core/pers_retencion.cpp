/*
 * Loads a text file of items, one per line, as UTF-8 strings. LoadPersRetencion finds the file
 * through the settings, decides its encoding once with IsUtf8, and passes each line through
 * PosCaracter to take out the wanted field.
 */
#include "core/pers_retencion.h"

#include <fstream>
#include <iterator>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"

// Returns the text between the first two separators. With ';', "A;B;C" and "A;B" both give "B",
// "A" gives "A" and "A;;C" gives an empty string.
std::string PosCaracter(std::string_view line, char separator) {
  const std::size_t first = line.find(separator);
  if (first == std::string_view::npos) return std::string(line);
  const std::size_t second = line.find(separator, first + 1);
  return std::string(
      line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
}

namespace {

// Whether `bytes` is well-formed UTF-8 (a file saved so is read as it is).
bool IsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    // Refuses stray continuation bytes, sequences cut off by the end, and leads C0 and C1, which
    // could only encode ASCII in two bytes. A Windows-1252 "ñ" (F1) looks like a four-byte lead,
    // so "ña" fails on the byte that follows.
    if (length == 0 || i + length > bytes.size() || (length == 2 && lead < 0xC2)) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> LoadPersRetencion() {
  const TKelvoSettings& s = Settings();
  const std::string stored = s.DATABASEPATH + s.DATAPATH + "FISCAL\\SPersRetencion.TXT";
  if (!FileExists(stored)) return std::nullopt;
  std::ifstream file(ResolvePath(stored), std::ios::binary);
  if (!file) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Judged on the whole file, so one malformed sequence has every line converted from
  // Windows-1252.
  const bool utf8 = IsUtf8(bytes);
  std::vector<std::string> items;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines stay as empty items, but a newline at the very end adds none. An empty file
    // gives an empty list, not nullopt.
    items.push_back(PosCaracter(utf8 ? line : Win1252ToUtf8(line)));
    start = end + 1;
  }
  return items;
}
