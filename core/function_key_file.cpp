/*
 * Turns the lines of the key file into assignments and back. ParseFunctionKeyLine is the one judge
 * of a usable line: LoadFunctionKeyAssignments drops what it refuses, while ReadFunctionKeyFile
 * keeps it for writing back. A save passes those kept lines and the window's component names
 * through FunctionKeyFileText, then replaces the file in one go. Names are UTF-8 in memory and
 * converted at the file's edge.
 */
#include "core/function_key_file.h"

#include <charconv>
#include <fstream>

#include "core/atomic_file.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

// A trailing CR goes too: the files are opened in binary, so getline leaves the CR of a CR LF line
// end in place.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool ToInteger(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so the whole text must be consumed:
  // "12x" is refused, as is a number too large for 32 bits.
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<TFunctionKeyAssignment> ParseFunctionKeyLine(std::string_view line) {
  const auto equals = line.find('=');
  // Searched from the "=" on, so a comma before it doesn't count and the key length below can't go
  // under zero.
  const auto comma = line.find(',', equals == std::string_view::npos ? 0 : equals);
  if (equals == std::string_view::npos || comma == std::string_view::npos) return std::nullopt;
  TFunctionKeyAssignment assignment;
  if (!ToInteger(Trimmed(line.substr(0, equals)), assignment.window_tag)) return std::nullopt;
  // In "3204=F5,B_Aceptar001" the "=" is at 4 and the comma at 7, so the key is the 2 characters
  // from 5.
  const std::string_view key = Trimmed(line.substr(equals + 1, comma - equals - 1));
  int32_t number = 0;
  // Setting bit 0x20 lowers an ASCII letter, so "f5" passes like "F5".
  if (key.size() < 2 || (key[0] | 0x20) != 'f' || !ToInteger(key.substr(1), number) || number < 2 || number > 12) {
    return std::nullopt;
  }
  assignment.key_number = number;
  // Later commas stay part of the name, since only the first one separates.
  assignment.component = Win1252ToUtf8(Trimmed(line.substr(comma + 1)));
  if (assignment.component.empty()) return std::nullopt;
  return assignment;
}

std::string FunctionKeyFilePath() {
  const TKelvoSettings& settings = Settings();
  return settings.EXECPATH + settings.METRICSPATH + "TECLAS.qz";
}

std::vector<TFunctionKeyAssignment> LoadFunctionKeyAssignments(int32_t window_tag) {
  std::vector<TFunctionKeyAssignment> assignments;
  std::ifstream file;
  try {
    file.open(ResolvePath(FunctionKeyFilePath()), std::ios::binary);
  } catch (const EPathError&) {
    return assignments;  // a folder on an unmapped drive holds no file
  }
  std::string line;
  while (file && std::getline(file, line)) {
    auto assignment = ParseFunctionKeyLine(line);
    if (assignment && assignment->window_tag == window_tag) assignments.push_back(std::move(*assignment));
  }
  return assignments;
}

TFunctionKeyFileContents ReadFunctionKeyFile(const std::string& path, int32_t window_tag) {
  TFunctionKeyFileContents contents;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  while (file && std::getline(file, line)) {
    // FunctionKeyFileText ends each line with CR LF itself; a CR kept here would be doubled by the
    // next save.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto assignment = ParseFunctionKeyLine(line);
    if (assignment && assignment->window_tag == window_tag) {
      contents.bindings.push_back(std::move(*assignment));
    } else {
      // Anything else, a line that cannot be read included, goes back as it
      // came so that a save never loses or reorders another window's keys.
      contents.other_lines.push_back(std::move(line));
    }
  }
  return contents;
}

std::string FunctionKeyFileText(const std::vector<std::string>& other_lines, int32_t window_tag,
                                const std::vector<std::string>& components_by_key) {
  std::string text;
  // These are still the file's own bytes, so they are not converted as the component names are.
  for (const std::string& line : other_lines) text += line + "\r\n";
  // The index is the key number, so entries 0 and 1 are skipped and a shorter list simply leaves
  // the later keys unbound.
  for (size_t key = 2; key <= 12 && key < components_by_key.size(); ++key) {
    if (components_by_key[key].empty()) continue;
    text += std::to_string(window_tag) + "=F" + std::to_string(key) + "," +
            Utf8ToWin1252(components_by_key[key]) + "\r\n";
  }
  return text;
}

std::string SaveFunctionKeyFile(const std::string& path, const std::vector<std::string>& other_lines,
                                int32_t window_tag, const std::vector<std::string>& components_by_key) {
  const std::string text = FunctionKeyFileText(other_lines, window_tag, components_by_key);
  return WriteFileReplacing(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
