// TStartupTables over the application's data modules: the program's own
// system and bank modules hold the tables the start-up and the login use,
// and the application's terminator ends the run.
#pragma once

#include <memory>
#include <string>

#include "core/startup/startup_tables.h"

class TKelvoDataModules;
class TTerminator;

class TDataModuleStartupTables : public TStartupTables {
 public:
  // Both must outlive this object.
  TDataModuleStartupTables(TKelvoDataModules& modules, TTerminator& terminator);
  ~TDataModuleStartupTables() override;
  TDataModuleStartupTables(const TDataModuleStartupTables&) = delete;
  TDataModuleStartupTables& operator=(const TDataModuleStartupTables&) = delete;

  void EmpresaOpenFiles() override;
  void EmpresaCloseFiles() override;
  nuxtor::TNUXTORTable& FE_EMPRESA() override;
  std::unique_ptr<nuxtor::TNUXTORTable> OpenStationEmpresa(const std::string& directory) override;
  // Mode 1: the route the company's record names (local files or server).
  void InitConexionesDatos(int mode) override;
  bool CompanyTableExists(const std::string& folder, const std::string& file) override;
  void SistemaOpenFiles() override;
  void SistemaCloseFiles() override;
  nuxtor::TNUXTORTable& F_USUARIOS() override;
  nuxtor::TNUXTORTable& F_CONFIGINIT() override;
  std::string DataDatabaseDirectory() override;
  void SetDataDatabaseDirectory(const std::string& directory) override;
  bool BancosOpen() override;
  void BancosOpenFiles() override;
  void BancosCloseFiles() override;
  nuxtor::TNUXTORTable& FM_MONEDAS() override;
  void Terminate() override;

 private:
  TKelvoDataModules& modules_;
  TTerminator& terminator_;
  std::unique_ptr<nuxtor::TNUXTORDatabase> station_;
  std::string data_stored_;  // qzDBData's directory as stored
};
