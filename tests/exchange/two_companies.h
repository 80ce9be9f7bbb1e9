// Fixture of the head-office and branch runs: two copies of the demo
// company, the head office (configured, with its identity, branch 7 in its
// register under the tests' key) and branch 7, and the data modules over
// the one in use.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/branch_config.h"
#include "core/date_time.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_register.h"
#include "exchange/exchange_folders.h"
#include "exchange/package_file.h"
#include "tests/core/installed_company.h"
#include "tests/exchange/branch_keys.h"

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
    RegisterBranch(7, "Sucursal Este");
  }
  // Branch `code` in the head office's register under the tests' key.
  void RegisterBranch(int code, const std::string& name) {
    Add(Data(head) + "Sucursales/", "qzSucursales",
        {{"FS_CODE", std::to_string(code)},
         {"FS_NOMBRE", name},
         {"FS_METODOENVIO", "2"},
         {"FS_CLAVE", kelvo_test::BranchKeyHex()}});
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
    e.Clave = kelvo_test::BranchKeys();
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

  struct TLine {
    int source;
    int target;
    const char* product;
  };
  // A head-office document of `kind` and `status` numbered `number` of
  // `date`, one line of 5 units per entry of `lines`, the first line's
  // warehouses on the header; its key.
  int32_t HeadDocument(int kind, int status, const std::string& number, const std::vector<TLine>& lines,
                       TDateTime date) {
    const std::string data = Data(head);
    nuxtor::TNUXTORTable h;
    h.SetSessionName("");
    h.SetDatabaseName(data);
    h.SetTableName("SOperacionInv");
    h.Open();
    h.Append();
    h.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    h.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    h.FieldByName("FTI_STATUS")->SetAsInteger(status);
    h.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    h.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(date);
    h.FieldByName("FTI_SUCURSALORIGEN")->SetAsInteger(0);
    if (!lines.empty()) {
      h.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(lines[0].source);
      h.FieldByName("FTI_DEPOSITODESTINO")->SetAsInteger(lines[0].target);
    }
    h.Post();
    const int32_t key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    h.Close();
    nuxtor::TNUXTORTable l;
    l.SetSessionName("");
    l.SetDatabaseName(data);
    l.SetTableName(kind <= 4 ? "SDetalleInv" : (kind >= 9 ? "SDetalleVenta" : "SDetalleCompra"));
    l.Open();
    int line = 0;
    for (const TLine& spec : lines) {
      l.Append();
      l.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
      l.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
      l.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
      l.FieldByName("FDI_STATUS")->SetAsInteger(status);
      l.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      l.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(date);
      l.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(spec.source);
      l.FieldByName("FDI_DEPOSITOTARGET")->SetAsInteger(spec.target);
      l.FieldByName("FDI_CODIGO")->SetAsString(spec.product);
      l.FieldByName("FDI_CANTIDAD")->SetAsCurrency(Currency::FromInteger(5));
      l.FieldByName("FDI_LINEA")->SetAsInteger(++line);
      l.FieldByName("FDI_SERIALNUMBER")->SetAsInteger(line);
      l.FieldByName("FDI_USADEPOSITOS")->SetAsBoolean(true);
      l.FieldByName("FDI_UNDDESCARGA")->SetAsCurrency(Currency::FromInteger(1));
      l.FieldByName("FDI_UNDCAPACIDAD")->SetAsCurrency(Currency::FromInteger(1));
      l.Post();
    }
    l.Close();
    return key;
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
