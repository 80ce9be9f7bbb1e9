// The tables the start-up and the login read and write, as the system and
// bank data modules hold them: the company table, the users and settings
// tables, the currency table, and the data database whose directory a
// user's own data folder replaces. An interface, so that the data modules
// fill it; TLocalStartupTables is a plain one over table components on the
// company's folders.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace nuxtor {
class TNUXTORDatabase;
class TNUXTORTable;
}  // namespace nuxtor

class TStartupTables {
 public:
  virtual ~TStartupTables() = default;

  // --- Company table "Sempresas" in the program folder (FE_EMPRESA) ---
  virtual void EmpresaOpenFiles() = 0;
  virtual void EmpresaCloseFiles() = 0;
  // REQUIRES: EmpresaOpenFiles.
  virtual nuxtor::TNUXTORTable& FE_EMPRESA() = 0;
  // A second table component on `directory`'s "SEmpresas.Dat", open.
  virtual std::unique_ptr<nuxtor::TNUXTORTable> OpenStationEmpresa(const std::string& directory) = 0;

  // --- System tables (TSistemaFiles) ---
  // InitConexionesDatos(1): the data databases on DATAPATH (local route).
  virtual void InitConexionesDatos(int mode) = 0;
  // Whether the company's table `file` (name with extension) is installed
  // in its data folder `folder` (stored form, with its delimiter): the file
  // there on the desktop route. With the company served, the table of the
  // served data database is asked for instead, connecting first when not
  // connected yet (false, after the connection message, when the server
  // cannot be reached); the station holds no data files of its own.
  // Connecting closes the company table.
  virtual bool CompanyTableExists(const std::string& folder, const std::string& file) = 0;
  virtual void SistemaOpenFiles() = 0;
  virtual void SistemaCloseFiles() = 0;
  // REQUIRES: SistemaOpenFiles.
  virtual nuxtor::TNUXTORTable& F_USUARIOS() = 0;
  virtual nuxtor::TNUXTORTable& F_CONFIGINIT() = 0;
  // The directory of the data database qzDBData, and a new one for it
  // (disconnects, sets the directory, connects).
  virtual std::string DataDatabaseDirectory() = 0;
  virtual void SetDataDatabaseDirectory(const std::string& directory) = 0;

  // --- Bank tables (TBancosFiles) ---
  virtual bool BancosOpen() = 0;
  virtual void BancosOpenFiles() = 0;
  virtual void BancosCloseFiles() = 0;
  // REQUIRES: BancosOpenFiles.
  virtual nuxtor::TNUXTORTable& FM_MONEDAS() = 0;

  // The application's terminator: asks the event loop, and every modal
  // loop inside it, to end.
  virtual void Terminate() = 0;
};

// TStartupTables over table components on the folders the settings name
// (DATABASEPATH + DATAPATH, the working directory for the company table),
// resolved through the path mapper. Terminate only records the request;
// `on_terminate` (when set) is called too.
class TLocalStartupTables : public TStartupTables {
 public:
  TLocalStartupTables();
  ~TLocalStartupTables() override;
  TLocalStartupTables(const TLocalStartupTables&) = delete;
  TLocalStartupTables& operator=(const TLocalStartupTables&) = delete;

  void EmpresaOpenFiles() override;
  void EmpresaCloseFiles() override;
  nuxtor::TNUXTORTable& FE_EMPRESA() override;
  std::unique_ptr<nuxtor::TNUXTORTable> OpenStationEmpresa(const std::string& directory) override;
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

  int TerminateRequests() const { return terminate_requests_; }
  std::function<void()> on_terminate;

 private:
  nuxtor::TNUXTORDatabase& Database(std::unique_ptr<nuxtor::TNUXTORDatabase>& slot, const std::string& name,
                                    const std::string& directory);

  std::unique_ptr<nuxtor::TNUXTORDatabase> local_;  // program folder
  std::unique_ptr<nuxtor::TNUXTORDatabase> data_;   // qzDBData
  std::unique_ptr<nuxtor::TNUXTORTable> empresa_;
  std::unique_ptr<nuxtor::TNUXTORTable> usuarios_;
  std::unique_ptr<nuxtor::TNUXTORTable> config_init_;
  std::unique_ptr<nuxtor::TNUXTORTable> monedas_;
  std::unique_ptr<nuxtor::TNUXTORDatabase> station_;
  std::string data_stored_;  // qzDBData's directory as stored
  int terminate_requests_ = 0;
};
