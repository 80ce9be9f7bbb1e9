/*
 * Tells an absolute folder text from a relative one by its first two characters alone, without
 * asking the disk.
 */
#include "core/company_folder.h"

#include <cctype>

#include "core/settings.h"

std::string CompanyFolder(std::string_view setting) {
  const bool drive = setting.size() >= 2 && std::isalpha(static_cast<unsigned char>(setting[0])) && setting[1] == ':';
  const bool rooted = !setting.empty() && (setting[0] == '\\' || setting[0] == '/');
  if (drive || rooted) return std::string(setting);
  // An empty setting gives DATABASEPATH itself.
  return Settings().DATABASEPATH + std::string(setting);
}
