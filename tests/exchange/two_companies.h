// Fixture of the head-office and branch runs: two copies of the demo
// company, the head office (configured, with its identity) and branch 7,
// and the data modules over the one in use.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/branch_config.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_register.h"
#include "exchange/exchange_folders.h"
#include "exchange/package_file.h"
#include "tests/core/installed_company.h"

class TwoCompaniesTest : public CoreTest {
 protected:
  TwoCompaniesTest() : dir(kelvo_test::TempDir::Place::Memory) {}

  void SetUp() override {
    CoreTest::SetUp();
    head = dir.File("Matriz");
    branch = dir.File("Sucursal");
    kelvo_test::CopyInstalledCompany(true, head);
    kelvo_test::CopyInstalledCompany(true, branch);
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return answer;
    });
    UseHead();
    TRegCasaMatriz record;
    record.DepositoMatriz = "1";
    ASSERT_EQ(GrabarConfiguracion(record), "");
    std::string error;
    matriz = LeerConfiguracion(error).IdentidadMatriz;
    ASSERT_FALSE(matriz.empty());
  }
  void TearDown() override {
    modules.reset();
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }

  void Use(const std::string& folder) {
    modules.reset();
    nuxtor::FreeDefaultComponents();
    UseCompany(folder);
    Settings().ActiveUser = "1";
    Settings().FechaSistema = fecha;
    modules = std::make_unique<TKelvoDataModules>(terminator);
    modules->SistemaFiles.InitConexionesDatos(false);
  }
  void UseHead() { Use(head); }
  void UseBranch() { Use(branch); }

  // The data folder of `company` (a file-system path ending with "/").
  static std::string Data(const std::string& company) { return company + "/Empre001/Data/"; }

  // What the branch expects of a head-office package.
  TPackageExpectation Expected() const {
    TPackageExpectation e;
    e.Matriz = matriz;
    e.Sucursal = 7;
    return e;
  }

  // Every row of table `name` of `folder`, fields joined by "|", in primary
  // order.
  static std::vector<std::string> Rows(const std::string& folder, const std::string& name) {
    nuxtor::TNUXTORTable t;
    t.SetSessionName("");
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.Open();
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string row;
      for (int32_t i = 0; i < t.FieldCount(); ++i) row += t.Fields()[i]->AsString() + "|";
      rows.push_back(row);
    }
    t.Close();
    return rows;
  }

  // Appends a row to table `name` of `folder`: field → text.
  static void Add(const std::string& folder, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& values) {
    nuxtor::TNUXTORTable t;
    t.SetSessionName("");
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.Open();
    t.Append();
    for (const auto& [field, value] : values) t.FieldByName(field)->SetAsString(value);
    t.Post();
    t.Close();
  }

  // Copies a package into the branch's "RECIBOS\" folder.
  void Deliver(const std::string& package) {
    const std::string recibos = Data(branch) + "Sucursales/RECIBOS/";
    std::filesystem::create_directories(recibos);
    std::filesystem::copy_file(package, recibos + std::filesystem::path(package).filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  }

  kelvo_test::TempDir dir;
  std::string head, branch;
  std::string matriz;
  std::string fecha = "05/03/2024";
  std::vector<std::string> prompts;
  TModalResult answer = mrOk;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
};
