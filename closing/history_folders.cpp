/*
 * Manages the numbered folders of closed periods on disk. A scan of the root fills a
 * TPeriodFolders with the count, the oldest number and the next name; creation takes the next name
 * from it, and the purge works the same struct down without listing the root again. The scanned
 * count already includes the folder still to be made, so a purge fed with it allows for the new
 * period. Folders are synced after writing, while purging is best effort.
 */
#include "closing/history_folders.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "closing/durable_copy.h"
#include "core/backup/backup_files.h"
#include "core/past_periods.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDescriptionCapacity = 40;

// The whole number of `text`, or false.
bool ParseNumber(const std::string& text, int64_t& number) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, number);
  // from_chars stops at the first character that is no digit, so `at == end` turns away "12a"; a
  // number too big for 64 bits fails through `error`.
  return error == std::errc() && at == end;
}

}  // namespace

TPeriodFolders ScanPeriodFolders(const std::string& root) {
  TPeriodFolders folders;
  int64_t lowest = std::numeric_limits<int64_t>::max(), highest = 0;
  bool any = false;
  std::error_code error;
  // A root that cannot be listed ends the loop at once and leaves the values of an empty one.
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!AnsiUpperCase(name).starts_with("PERIODO_")) continue;
    ++folders.PeriodosAcumulado;
    int64_t number = 0;
    if (!ParseNumber(name.substr(name.find('_') + 1), number)) continue;
    any = true;
    lowest = std::min(lowest, number);
    highest = std::max(highest, number);
  }
  // With PERIODO_3, PERIODO_7 and PERIODO_old the count is 4, the oldest "3" and the next
  // "PERIODO_8\".
  folders.FirstNameDirectorio = any ? std::to_string(lowest) : "0";
  folders.NextDirectorio = "PERIODO_" + std::to_string((any ? highest : 0) + 1) + "\\";
  return folders;
}

void CreatePeriodFolder(const std::string& root, const TPeriodFolders& folders, TDateTime inicio, TDateTime final,
                        const std::string& name) {
  const std::string folder = PathMapper().ToNative(root + "/" + folders.NextDirectorio);
  fs::create_directories(folder);
  // No separator is added before "SResumen": the folder name must still end in one after ToNative.
  WriteSummaryFile(folder + "SResumen" + Settings().EXTDATOS, inicio, final, name);
  SyncDirectory(folder);
  SyncDirectory(root);
}

void CopyToHistory(const std::string& data, const std::string& name, const std::string& target,
                   const std::function<void()>& on_block) {
  for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
    const std::string source = ResolvePath(data + "/" + name + extension);
    if (!fs::is_regular_file(source)) continue;
    try {
      CopyFileDurably(source, target + "/" + std::string(kPrefixHistorico) + name + extension, kHistoryBlockSize,
                      on_block);
    } catch (const std::exception&) {
      // The caller gets one fixed text whatever the cause.
      throw std::runtime_error(kErrorCopiandoHistoricoText);
    }
  }
  SyncDirectory(target);
}

void PurgePeriodFolders(const std::string& root, int32_t meses_historico, TPeriodFolders& folders) {
  if (meses_historico == 0 || folders.PeriodosAcumulado < meses_historico) return;
  // With 5 periods, 3 kept and "4" the oldest, folders 4 and 5 go, leaving a count of 3 and "6" as
  // the oldest.
  while (folders.PeriodosAcumulado - meses_historico > 0 && !folders.FirstNameDirectorio.empty()) {
    const std::string folder = ResolvePath(root + "/PERIODO_" + folders.FirstNameDirectorio);
    std::error_code ignored;
    if (fs::is_directory(folder)) {
      for (fs::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored)) {
        std::error_code each;
        if (it->is_regular_file(each)) fs::remove(it->path(), each);
      }
      // Removes only an empty directory, which is why its files go first.
      fs::remove(folder, ignored);
    }
    --folders.PeriodosAcumulado;
    int64_t number = 0;
    // A name that is no number becomes empty, which ends the loop.
    folders.FirstNameDirectorio =
        ParseNumber(folders.FirstNameDirectorio, number) ? std::to_string(number + 1) : std::string();
  }
}

void RotatePeriodDescriptions(std::array<std::string, 36>& descriptions, const std::string& closed_name) {
  // Ascending order matters: each entry is read before it is overwritten.
  for (std::size_t i = 0; i + 1 < descriptions.size(); ++i) descriptions[i] = descriptions[i + 1];
  descriptions.back() = Utf8Left(closed_name, kDescriptionCapacity);
}
