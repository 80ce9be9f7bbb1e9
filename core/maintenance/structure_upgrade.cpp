#include "core/maintenance/structure_upgrade.h"

#include <exception>
#include <filesystem>

#include "core/data/sistema_files.h"
#include "core/path_mapper.h"
#include "core/schema/schema_version.h"
#include "core/settings.h"
#include "core/station_presence.h"

namespace {

std::string Folder(const std::string& stored) {
  std::string path = ResolvePath(stored);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

TUpgradeCompany ProgramCompany() {
  const TKelvoSettings& s = Settings();
  TUpgradeCompany company;
  company.Name = s.Nombre_Empresa.empty() ? "de este programa" : s.Nombre_Empresa;
  // The companies table is in the program folder (LOCALPATH, the working
  // directory when not set).
  company.ProgramFolder =
      std::filesystem::absolute(Folder(s.LOCALPATH.empty() ? "." : s.LOCALPATH)).lexically_normal().string();
  while (company.ProgramFolder.size() > 1 && company.ProgramFolder.back() == '/') company.ProgramFolder.pop_back();
  company.Data = Folder(s.DATABASEPATH + s.FIXDATAPATH);
  company.Config = Folder(s.DATABASEPATH + s.FIXCONFIGPATH);
  company.History = Folder(s.DATABASEPATH + s.FIXHISTORICOPATH);
  return company;
}

bool ProgramCompanyNeedsUpgrade() {
  const TUpgradeCompany company = ProgramCompany();
  const std::string current = CurrentSchemaVersion();
  if (!SchemaVersionOlder(RecordedSchemaVersion(company.Data), current)) return false;
  if (TSchemaUpgrade().Plan(company).Work()) return true;
  try {
    RecordSchemaVersion(company.Data, current);
  } catch (const std::exception&) {
    // A read-only company is asked again next time; it needs nothing.
  }
  return false;
}

TUpgradeSummary UpgradeProgramCompany(TSistemaFiles& sistema,
                                      const std::function<void(const std::string& line)>& progress) {
  nuxtor::TNUXTORDatabase* databases[] = {&sistema.qzDataBaseI, &sistema.qzDataBaseII, &sistema.qzDataBaseIII};
  bool connected[std::size(databases)] = {};
  // Closing a database closes every table opened through it: the upgrade
  // alters them exclusively.
  sistema.SistemaCloseFiles();
  for (std::size_t i = 0; i < std::size(databases); ++i) {
    connected[i] = databases[i]->Connected();
    databases[i]->Close();
  }
  const TUpgradeCompany company = ProgramCompany();
  ProgramPresence().Leave();
  auto reopen = [&] {
    ProgramPresence().Enter(company.Data);
    for (std::size_t i = 0; i < std::size(databases); ++i)
      if (connected[i]) databases[i]->Open();
    sistema.SistemaOpenFiles();
  };
  TUpgradeSummary summary;
  try {
    summary = TSchemaUpgrade().Run(company, progress);
  } catch (...) {
    // The upgrade's own error is the one the user must see.
    try {
      reopen();
    } catch (...) {
    }
    throw;
  }
  reopen();
  return summary;
}
