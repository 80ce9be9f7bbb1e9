/*
 * Stores the product information window's options as single-line text files and loads them into
 * the settings. Reading goes through FirstLine and saving through Write, and both resolve the
 * stored path first. Neither repairs the text: it has its full length only after
 * NormalizeInfoOptions. Saving touches neither ActiveInfoString nor the read flag, so
 * LoadActiveInfoString sees a new file only after ResetInfoOptionsRead.
 */
#include "core/info_options.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/atomic_file.h"
#include "core/path_mapper.h"
#include "core/settings.h"

namespace {

bool info_options_read = false;

std::string FirstLine(const std::string& stored) {
  if (!FileExists(stored)) return {};
  std::ifstream file(ResolvePath(stored), std::ios::binary);
  std::string line;
  std::getline(file, line);
  // Binary mode keeps the "\r" of the "\r\n" that Write puts at the end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string Write(const std::string& file_name, const std::string& options) {
  const std::string folder = ResolvePath(InfoOptionsFolder());
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string line = options + "\r\n";
  return WriteFileReplacing((std::filesystem::path(folder) / file_name).string(),
                            {reinterpret_cast<const uint8_t*>(line.data()), line.size()});
}

}  // namespace

// Positions count from 1, so subtract 1 to index the string: level 3 gives 5 for its check and 6
// for its margin.
int GetIndex(int kind, int level) {
  if (level < 1 || level > 6) return 0;
  if (kind == 0) return 2 * level - 1;
  if (kind == 1) return 2 * level;
  return 0;
}

std::string NormalizeInfoOptions(const std::string& stored) {
  std::string options = stored.substr(0, std::min(stored.size(), kInfoOptionsLength));
  options.resize(kInfoOptionsLength, '0');
  for (std::size_t i = 0; i < options.size(); ++i) {
    // Here i counts from 0, so odd i below 12 are the margin positions 2 to 12: a '2' stays at i =
    // 3 but becomes '0' at i = 4.
    const bool margin = i < 12 && i % 2 == 1;
    const char highest = margin ? '2' : '1';
    if (options[i] < '0' || options[i] > highest) options[i] = '0';
  }
  return options;
}

std::string InfoOptionsFolder() {
  const TKelvoSettings& s = Settings();
  return s.EXECPATH + s.METRICSPATH;
}

std::string InfoOptionsUserFile(int32_t user_code) { return "INFOVENTA" + std::to_string(user_code) + ".qz"; }

std::string ReadInfoOptions(const std::string& active_user) {
  const std::string folder = InfoOptionsFolder();
  const std::string own = folder + "INFOVENTA" + active_user + ".qz";
  // An own file that exists but is empty still wins and gives an empty string.
  if (!active_user.empty() && FileExists(own)) return FirstLine(own);
  return FirstLine(folder + kInfoOptionsGeneralFile);
}

void LoadActiveInfoString() {
  if (info_options_read) return;
  // Set before reading, so a missing file is not looked for again.
  info_options_read = true;
  Settings().ActiveInfoString = ReadInfoOptions(Settings().ActiveUser);
}

void ResetInfoOptionsRead() { info_options_read = false; }

std::string SaveInfoOptionsForAll(const std::string& options) {
  const std::string folder = InfoOptionsFolder();
  // The pattern also matches the general file, so deleting must come before writing.
  for (const std::string& name : FindFiles(folder, "INFOVENTA*.qz")) {
    std::error_code error;  // a file that cannot be deleted is skipped
    std::filesystem::remove(std::filesystem::path(ResolvePath(folder)) / name, error);
  }
  return Write(kInfoOptionsGeneralFile, options);
}

std::string SaveInfoOptionsForUser(int32_t user_code, const std::string& options) {
  return Write(InfoOptionsUserFile(user_code), options);
}

std::vector<std::string> InfoUserGroups(const std::vector<TInfoUser>& users) {
  std::vector<std::string> groups;
  for (const TInfoUser& user : users)
    if (!user.Group.empty() && std::find(groups.begin(), groups.end(), user.Group) == groups.end())
      groups.push_back(user.Group);
  return groups;
}

// Groups are compared exactly, so an empty `group` checks the users without one.
void MarkInfoGroup(std::vector<TInfoUser>& users, const std::string& group) {
  for (TInfoUser& user : users)
    if (user.Group == group) user.Checked = true;
}
