/*
 * Points fontconfig at the configuration beside the executable by setting two environment
 * variables, or leaves both untouched when that file is absent.
 */
#include "printing/report/font_setup.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

void UseKelvoFonts(const char* argv0) {
  if (std::getenv("FONTCONFIG_FILE") != nullptr) return;
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // The fallback resolves argv[0] against the working directory; null counts as empty.
  if (error) executable = std::filesystem::absolute(argv0 != nullptr ? argv0 : "", error);
  const std::filesystem::path config = executable.parent_path() / "kelvo-fonts.conf";
  if (!std::filesystem::exists(config, error)) return;
  setenv("FONTCONFIG_FILE", config.c_str(), 0);
  // Relative includes (the aliases beside it) are looked for along
  // FONTCONFIG_PATH before the system's folder.
  const char* path = std::getenv("FONTCONFIG_PATH");
  const std::string folder = executable.parent_path().string();
  // Overwrites, unlike the call above, because the old value is already joined behind the folder.
  setenv("FONTCONFIG_PATH", path != nullptr && *path != '\0' ? (folder + ":" + path).c_str() : folder.c_str(), 1);
}
