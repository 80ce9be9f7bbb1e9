/*
 * Reads a station's "key=value" file into trimmed pairs and copies the recognised, non-empty
 * entries into the shared Settings() object.
 */
#include "core/station_settings.h"

#include <fstream>

#include "core/text_codec.h"
#include "core/settings.h"

namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  // Trimming "\r" too lets a file with CRLF line ends read like one with LF.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ReadSettingLines(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::ifstream file(path);
  std::string line;
  while (file && std::getline(file, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The first "=" splits, so "a=b=c" gives key "a" and value "b=c".
    lines.emplace_back(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
  }
  return lines;
}

int LoadStationSettingsFile(const std::string& path) {
  int applied = 0;
  for (const auto& [key, value] : ReadSettingLines(path)) {
    // An empty value keeps the current key; of repeated lines the last one wins, though each is
    // counted.
    if (AnsiUpperCase(key) == "CLAVECONEXION" && !value.empty()) {
      Settings().ENCRIPTPASSWORD = value;
      ++applied;
    }
  }
  return applied;
}
