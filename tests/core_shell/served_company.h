// A demo company served by nxserver on 127.0.0.1, and stations that hold
// only its company record (pointed at the server) and their settings file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/support/built_tool.h"
#include "tests/support/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvo_test {

// Every value of `field` in the table's primary order, one line each.
inline std::string ColumnText(nuxtor::TNUXTORTable& table, const char* field) {
  std::string text;
  for (table.First(); !table.Eof(); table.Next()) text += table.FieldByName(field)->AsString() + "\n";
  return text;
}

class ServedCompany {
 public:
  static constexpr const char* kUser = "caja1";
  static constexpr const char* kPassword = "caja";

  // Installs the demo company and starts its server with the connection
  // key `key`.
  explicit ServedCompany(const std::string& key) : key_(key) {
    company_ = dir_.File("Servidor");
    int exit_code = -1;
    const std::string output = RunBuiltTool("mkempresa", ShellQuote(company_) + " --demo", exit_code);
    EXPECT_EQ(exit_code, 0) << output;
    std::filesystem::create_directories(dir_.File("nx"));
    server_ = std::make_unique<ServerProcess>(dir_.File("nx"), std::vector<std::string>{"EncryptionPassword = " + key});
  }

  bool Ready() const { return server_->MainPort() != 0; }
  // The server started again on its ports and folder, killed first when
  // still running (as a crash would: its sessions are forgotten); its users
  // and databases stay.
  void RestartServer() {
    const int main_port = server_->MainPort(), admin_port = server_->AdminPort();
    server_->Kill();
    server_.reset();
    server_ = std::make_unique<ServerProcess>(
        dir_.File("nx"), std::vector<std::string>{"EncryptionPassword = " + key_,
                                                  "MainPort = " + std::to_string(main_port),
                                                  "AdminPort = " + std::to_string(admin_port)});
  }
  ServerProcess& Server() { return *server_; }
  const std::string& Folder() const { return company_; }
  std::string DataFolder() const { return company_ + "/Empre001/Data"; }

  // The server's user and the four databases on the company's folders,
  // set up with nxtool as an administrator would.
  void ServeFromTheServer() {
    setenv("NUXTOR_PASSWORD", "QWTlerk", 1);
    setenv("NUXTOR_ENCRYPTION_PASSWORD", key_.c_str(), 1);
    setenv("NUXTOR_NEW_PASSWORD", kPassword, 1);
    Admin(std::string("add-user ") + kUser);
    for (const auto& [name, folder] : Databases()) {
      Admin("add-database " + name + " " + ShellQuote(folder));
      Admin("grant " + name + " " + kUser + " 2047");
    }
  }

  // The company served as its administrator sets it up, and a station
  // with this company's key made the program's folder; answers the
  // station's folder.
  std::string ServeToAStation() {
    ServeFromTheServer();
    const std::string station = MakeStation(key_);
    PathMapper().SetBaseDirectory(station);
    InitializeKelvoLibrary();
    return station;
  }

  // The databases the program names and the folders they serve.
  std::vector<std::pair<std::string, std::string>> Databases() const {
    const std::string e = company_ + "/Empre001/";
    return {{"qzDataBase", e + "Data"}, {"qzFileConfig", e + "FileConfig"}, {"qzAnulaciones", e + "Historia"},
            {"qzHistCaja", e + "Historia"}};
  }

  // A station folder: the company record only, pointed at the server with
  // the user's credentials, and its settings file with `key`.
  std::string MakeStation(const std::string& key) {
    const std::string station = dir_.File("Estacion" + std::to_string(++stations_));
    std::filesystem::create_directories(station);
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      std::filesystem::copy_file(company_ + "/Sempresas" + extension, station + "/Sempresas" + extension);
    }
    // Written with nxtool: a table opened here would start this process's
    // engine before the program installs its remote client.
    int exit_code = -1;
    const std::string output = RunBuiltTool(
        "nxtool", "sql " + ShellQuote(station) + " " +
                      ShellQuote("UPDATE Sempresas SET FE_TIPOCONEXION = TRUE, FE_MAINIP = '127.0.0.1', "
                                 "FE_MAINPORT = " + std::to_string(server_->MainPort()) +
                                 ", FE_TIMEOUT = 30, FE_USERBD = '" + kUser + "', FE_PASSWORDBD = '" +
                                 CriptClave(1, kPassword, ClaveCriptografica) + "'"),
        exit_code);
    EXPECT_EQ(exit_code, 0) << output;
    std::ofstream(station + "/Estacion.cfg") << "; la clave del servidor\nClaveConexion = " << key << "\n";
    return station;
  }

  // A column of a table of the data folder, read from its files.
  std::string LocalColumn(const std::string& table_name, const char* field) {
    nuxtor::TNUXTORTable table;
    table.SetDatabaseName(DataFolder() + "/");
    table.SetTableName(table_name);
    table.Open();
    std::string text = ColumnText(table, field);
    table.Close();
    return text;
  }

  // The server drops the connections of `user`'s sessions, as a network
  // that failed would; the sessions stay for a reconnection. How many.
  int DropConnections(const std::string& user) {
    std::istringstream sessions(Admin("sessions"));
    int dropped = 0;
    for (std::string id, name, rest; sessions >> id >> name && std::getline(sessions, rest);) {
      if (name != user) continue;
      Admin("disconnect-session " + id);
      ++dropped;
    }
    return dropped;
  }

 private:
  std::string Admin(const std::string& arguments) {
    int exit_code = -1;
    const std::string output = RunBuiltTool(
        "nxtool", "server-admin 127.0.0.1:" + std::to_string(server_->AdminPort()) + " Admin " + arguments +
                      " </dev/null",
        exit_code);
    EXPECT_EQ(exit_code, 0) << arguments << ": " << output;
    return output;
  }

  TempDir dir_;
  std::string key_;
  std::string company_;
  std::unique_ptr<ServerProcess> server_;
  int stations_ = 0;
};

}  // namespace kelvo_test
