#include "core/com_ports.h"

#include <cctype>
#include <charconv>
#include <fstream>

#include "core/settings.h"

namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

int LoadComPortsFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) return 0;
  int mapped = 0;
  std::string line;
  while (std::getline(file, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equals));
    const std::string device = Trim(line.substr(equals + 1));
    if (key.size() < 4 || device.empty()) continue;
    if (std::toupper(static_cast<unsigned char>(key[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(key[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(key[2])) != 'M')
      continue;
    int number = 0;
    const char* end = key.data() + key.size();
    const auto [at, error] = std::from_chars(key.data() + 3, end, number);
    if (error != std::errc() || at != end || number < 1) continue;
    Settings().ComDevicePaths[number] = device;
    ++mapped;
  }
  return mapped;
}
