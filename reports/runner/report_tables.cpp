/*
 * Opens a report's tables from the folders and prefixes held in its block. Masters and history
 * differ in the folder setting and the file name; both go through OpenReportTable, which builds
 * the path, checks the file and opens it read-only.
 */
#include "reports/runner/report_tables.h"

#include <cctype>
#include <stdexcept>

#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"

std::string ReportStoredFolder(std::string_view database_path, std::string_view setting) {
  const bool drive = setting.size() >= 2 && std::isalpha(static_cast<unsigned char>(setting[0])) && setting[1] == ':';
  const bool rooted = !setting.empty() && (setting[0] == '\\' || setting[0] == '/');
  if (drive || rooted) return std::string(setting);
  // Joined as they stand, so database_path must bring its own final delimiter: "D:\Emp\" with
  // "Datos\" gives "D:\Emp\Datos\".
  return std::string(database_path) + std::string(setting);
}

namespace {

void OpenReportTable(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name) {
  const std::string file = WithPathDelimiter(folder) + name + Settings().EXTDATOS;
  // Checked before the open so that the message carries the full path.
  if (!FileExists(file)) throw std::runtime_error("No existe la tabla " + file);
  const TTableLocation location = LocateTableFile(file);
  table.SetSessionName("");
  table.SetDatabaseName(location.Directory + "/");
  table.SetTableName(location.TableName);
  table.SetReadOnly(true);
  table.Open();
}

}  // namespace

void OpenReportMaster(nuxtor::TNUXTORTable& table, const TReportBlock& block, const std::string& name) {
  using namespace dll_block;
  OpenReportTable(table, ReportStoredFolder(block.Text(Dll_DATABASEPATH), block.Text(Dll_DATAPATH)), name);
}

bool TryOpenReportMaster(nuxtor::TNUXTORTable& table, const TReportBlock& block, const std::string& name) {
  // Any std::exception of the open gives false, not only a missing file.
  try {
    OpenReportMaster(table, block, name);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void OpenReportHistory(nuxtor::TNUXTORTable& table, const TReportBlock& block, const std::string& name) {
  using namespace dll_block;
  OpenReportTable(table, ReportStoredFolder(block.Text(Dll_DATABASEPATH), block.Text(Dll_HISTORIADATAPATH)),
                  block.Text(Dll_PREFIXHISTORICO) + name);
}
