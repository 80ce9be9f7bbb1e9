/*
 * Opens the start-up tables over three databases: one for the company table, one for users,
 * settings and currencies, and one for another station's company file. Databases and tables are
 * created when first needed, and a null table pointer means closed, so the open methods may be
 * repeated. The table accessors dereference their pointer unchecked and need the matching open
 * call first.
 */
#include "core/startup/startup_tables.h"

#include <filesystem>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORDatabase;
using nuxtor::TNUXTORTable;

namespace {

// The file-system directory of a stored one ("" is the program folder).
std::string NativeDirectory(const std::string& stored) {
  // An empty path becomes "." because absolute() needs something to resolve; the normal form then
  // folds "." and ".." by text alone.
  std::string native = ResolvePath(stored.empty() ? "." : stored);
  return std::filesystem::absolute(native).lexically_normal().string();
}

std::unique_ptr<TNUXTORTable> OpenTable(const std::string& database, const std::string& name) {
  auto table = std::make_unique<TNUXTORTable>();
  table->SetDatabaseName(database);
  table->SetTableName(name);
  table->Open();
  return table;
}

// Accepts a table that is already null. Resetting the pointer is what makes BancosOpen and the
// open methods see it as closed.
void CloseTable(std::unique_ptr<TNUXTORTable>& table) {
  if (table) table->Close();
  table.reset();
}

}  // namespace

TLocalStartupTables::TLocalStartupTables() = default;

TLocalStartupTables::~TLocalStartupTables() {
  // Tables before their databases.
  empresa_.reset();
  usuarios_.reset();
  config_init_.reset();
  monedas_.reset();
}

// The directory is applied only while the database is disconnected; a connected one keeps its old
// directory whatever is passed.
TNUXTORDatabase& TLocalStartupTables::Database(std::unique_ptr<TNUXTORDatabase>& slot, const std::string& name,
                                               const std::string& directory) {
  if (!slot) {
    slot = std::make_unique<TNUXTORDatabase>();
    slot->SetDatabaseName(name);
  }
  if (!slot->Connected()) {
    slot->SetDirectory(directory);
    slot->Open();
  }
  return *slot;
}

void TLocalStartupTables::EmpresaOpenFiles() {
  Database(local_, "qzDBLocal", NativeDirectory(""));
  if (!empresa_) empresa_ = OpenTable("qzDBLocal", "Sempresas");
}

void TLocalStartupTables::EmpresaCloseFiles() { CloseTable(empresa_); }

TNUXTORTable& TLocalStartupTables::FE_EMPRESA() { return *empresa_; }

// The caller owns the returned table, but its database stays in station_, which the next call
// closes and replaces; finish with one station before opening another.
std::unique_ptr<TNUXTORTable> TLocalStartupTables::OpenStationEmpresa(const std::string& directory) {
  // The station's file is found without regard to case, as it was named on
  // a file system that ignores it.
  const std::filesystem::path file = ResolvePath(directory + "SEmpresas.Dat");
  if (station_) station_->Close();
  station_.reset();
  Database(station_, "qzDBEstacion", file.parent_path().string());
  return OpenTable("qzDBEstacion", file.stem().string());
}

// The mode is ignored. A connected database is left as it is, so a folder chosen through
// SetDataDatabaseDirectory survives later open calls.
void TLocalStartupTables::InitConexionesDatos(int) {
  const TKelvoSettings& s = Settings();
  if (data_ && data_->Connected()) return;
  Database(data_, "qzDBData", NativeDirectory(s.DATABASEPATH + s.DATAPATH));
  data_stored_ = s.DATAPATH;
}

bool TLocalStartupTables::CompanyTableExists(const std::string& folder, const std::string& file) {
  return FileExists(Settings().DATABASEPATH + folder + file);
}

void TLocalStartupTables::SistemaOpenFiles() {
  InitConexionesDatos(1);
  if (!usuarios_) usuarios_ = OpenTable("qzDBData", "Susuarios");
  if (!config_init_) config_init_ = OpenTable("qzDBData", "SSistema");
}

void TLocalStartupTables::SistemaCloseFiles() {
  CloseTable(usuarios_);
  CloseTable(config_init_);
}

TNUXTORTable& TLocalStartupTables::F_USUARIOS() { return *usuarios_; }
TNUXTORTable& TLocalStartupTables::F_CONFIGINIT() { return *config_init_; }

// Gives the stored form, without DATABASEPATH and unresolved, so it can be passed back to
// SetDataDatabaseDirectory.
std::string TLocalStartupTables::DataDatabaseDirectory() { return data_stored_; }

// Tables close first, then the database, since Database() takes a new directory only when
// disconnected. The tables stay closed and have to be opened again by the caller.
void TLocalStartupTables::SetDataDatabaseDirectory(const std::string& directory) {
  SistemaCloseFiles();
  CloseTable(monedas_);
  if (data_) data_->Close();
  Database(data_, "qzDBData", NativeDirectory(Settings().DATABASEPATH + directory));
  data_stored_ = directory;
}

bool TLocalStartupTables::BancosOpen() { return monedas_ != nullptr; }

void TLocalStartupTables::BancosOpenFiles() {
  InitConexionesDatos(1);
  if (!monedas_) monedas_ = OpenTable("qzDBData", "Smoneda");
}

void TLocalStartupTables::BancosCloseFiles() { CloseTable(monedas_); }

TNUXTORTable& TLocalStartupTables::FM_MONEDAS() { return *monedas_; }

void TLocalStartupTables::Terminate() {
  ++terminate_requests_;
  if (on_terminate) on_terminate();
}
