/*
 * Serves the start-up's and the login's table requests, mostly by passing them on to the system
 * and bank modules. Two things are kept here: the station's own database, and the data folder as
 * stored text, which DataDatabaseDirectory returns. That text follows Settings().DATAPATH when a
 * connection is made, and the caller's folder when SetDataDatabaseDirectory repoints the database.
 * CompanyTableExists may make the server connection itself, so a question about a table can change
 * both the connection and that text.
 */
#include "core/startup/data_module_tables.h"

#include <filesystem>

#include "core/data/data_modules.h"
#include "core/data/table_paths.h"
#include "core/data/terminator.h"
#include "core/path_mapper.h"
#include "core/settings.h"

using nuxtor::TNUXTORTable;

TDataModuleStartupTables::TDataModuleStartupTables(TKelvoDataModules& modules, TTerminator& terminator)
    : modules_(modules), terminator_(terminator) {}

TDataModuleStartupTables::~TDataModuleStartupTables() = default;

void TDataModuleStartupTables::EmpresaOpenFiles() { modules_.SistemaFiles.EmpresaOpenFiles(); }
void TDataModuleStartupTables::EmpresaCloseFiles() { modules_.SistemaFiles.EmpresaCloseFiles(); }
TNUXTORTable& TDataModuleStartupTables::FE_EMPRESA() { return modules_.SistemaFiles.FE_EMPRESA; }

std::unique_ptr<TNUXTORTable> TDataModuleStartupTables::OpenStationEmpresa(const std::string& directory) {
  // Found without regard to case, as the station's file was named on a file
  // system that ignores it.
  const std::filesystem::path file = ResolvePath(directory + "SEmpresas.Dat");
  // The earlier station database goes before the new one takes the same name, so finish with the
  // table of an earlier call first.
  station_.reset();
  station_ = std::make_unique<nuxtor::TNUXTORDatabase>();
  station_->SetDatabaseName("qzDBEstacion");
  station_->SetDirectory(file.parent_path().string());
  station_->Open();
  auto table = std::make_unique<TNUXTORTable>();
  table->SetDatabaseName("qzDBEstacion");
  // The stem drops the extension: "SEmpresas.Dat" opens as table "SEmpresas". The caller owns the
  // table, while its database stays in station_.
  table->SetTableName(file.stem().string());
  table->Open();
  return table;
}

void TDataModuleStartupTables::InitConexionesDatos(int mode) {
  modules_.SistemaFiles.InitConexionesDatos(mode == 1);
  data_stored_ = Settings().DATAPATH;
}

bool TDataModuleStartupTables::CompanyTableExists(const std::string& folder, const std::string& file) {
  TSistemaFiles& sistema = modules_.SistemaFiles;
  const TKelvoSettings& s = Settings();
  // With a live server connection the company record need not be read, and the question goes
  // straight to the engine below.
  if (!s.DB_TIPOSERVIDOR || !sistema.qzDataBaseI.Connected()) {
    // The company record says whether its data is served; when it is, the
    // connection is made now (and made again at the login).
    const bool was_open = sistema.FE_EMPRESA.Active();
    sistema.EmpresaOpenFiles();
    const bool served = sistema.FE_EMPRESA.FieldByName("FE_TIPOCONEXION")->AsBoolean();
    if (!was_open) sistema.EmpresaCloseFiles();
    if (!served) return FileExists(s.DATABASEPATH + folder + file);
    const bool connected = sistema.InitConexionesDatos(true);
    // The company tables return to the state the caller had them in, whether or not the connection
    // was made.
    if (was_open) sistema.EmpresaOpenFiles();
    if (!connected) return false;
    data_stored_ = s.DATAPATH;
  }
  // The table is only asked whether it exists, never opened; `folder` plays no part on this route.
  TNUXTORTable table;
  table.SetSessionName(sistema.qzSessionComponent.SessionName());
  table.SetDatabaseName(sistema.qzDataBaseI.DatabaseName());
  table.SetTableName(file);
  return table.Exists();
}

void TDataModuleStartupTables::SistemaOpenFiles() { modules_.SistemaFiles.SistemaOpenFiles(); }
void TDataModuleStartupTables::SistemaCloseFiles() { modules_.SistemaFiles.SistemaCloseFiles(); }
TNUXTORTable& TDataModuleStartupTables::F_USUARIOS() { return modules_.SistemaFiles.F_USUARIOS; }
TNUXTORTable& TDataModuleStartupTables::F_CONFIGINIT() { return modules_.SistemaFiles.F_CONFIGINIT; }

std::string TDataModuleStartupTables::DataDatabaseDirectory() { return data_stored_; }

void TDataModuleStartupTables::SetDataDatabaseDirectory(const std::string& directory) {
  nuxtor::TNUXTORDatabase& data = modules_.SistemaFiles.qzDataBaseI;
  // Tables close before their database is moved, and are not reopened here: that is left to the
  // caller.
  modules_.SistemaFiles.SistemaCloseFiles();
  modules_.BancosFiles.BancosCloseFiles();
  data.Close();
  data.SetDirectory(NativeDirectory(Settings().DATABASEPATH + directory));
  data.Open();
  // Kept as passed, without the DATABASEPATH prefix used for the native folder.
  data_stored_ = directory;
}

bool TDataModuleStartupTables::BancosOpen() { return modules_.BancosFiles.FM_MONEDAS.Active(); }
void TDataModuleStartupTables::BancosOpenFiles() { modules_.BancosFiles.BancosOpenFiles(); }
void TDataModuleStartupTables::BancosCloseFiles() { modules_.BancosFiles.BancosCloseFiles(); }
TNUXTORTable& TDataModuleStartupTables::FM_MONEDAS() { return modules_.BancosFiles.FM_MONEDAS; }

void TDataModuleStartupTables::Terminate() { terminator_.Terminate(); }
