/*
 * Fills the shared Settings().ComDevicePaths from the lines ReadSettingLines yields, passing over
 * a malformed line instead of failing the load.
 */
#include "core/com_ports.h"

#include <cctype>
#include <charconv>

#include "core/settings.h"
#include "core/station_settings.h"

int LoadComPortsFile(const std::string& path) {
  int mapped = 0;
  for (const auto& [key, device] : ReadSettingLines(path)) {
    if (key.size() < 4 || device.empty()) continue;
    if (std::toupper(static_cast<unsigned char>(key[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(key[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(key[2])) != 'M')
      continue;
    int number = 0;
    const char* end = key.data() + key.size();
    const auto [at, error] = std::from_chars(key.data() + 3, end, number);
    // The digits must reach the end of the key: "COM1x" stops early and "COM0" is below 1, so
    // neither is mapped.
    if (error != std::errc() || at != end || number < 1) continue;
    Settings().ComDevicePaths[number] = device;
    ++mapped;
  }
  return mapped;
}
