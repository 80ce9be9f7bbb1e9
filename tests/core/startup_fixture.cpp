/*
 * Prepares the surroundings a start-up test runs in. SetUpTestSuite readies one installed company,
 * and SetUp copies it into the test's own folder, so a test may alter its tables freely. Clock,
 * user name, computer name and message boxes are fixed before the start-up code runs. AddUser
 * writes straight into the users table of such a folder, and LoadCompany derives the directories
 * from the first company record.
 */
#include "tests/core/startup_fixture.h"

#include <filesystem>

#include "core/schema/schema_registry.h"
#include "core/schema/table_writer.h"
#include "core/startup/company_load.h"
#include "core/startup/password_controller.h"
#include "core/startup/user_key.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core/installed_company.h"

namespace startup_test {

void AddUser(const std::string& folder, const TestUser& user) {
  TUserRecords rights{};
  InitTransaccionParameters(rights, true, -1);
  // Replaces operation 0's default bits after the initial rights are filled in and before the
  // whole set is packed into the FlagTransaccion blob.
  rights[0].ValoresDefecto = user.ValoresDefectoOperacion0;
  TInstallSession session(folder, folder + "/Empre001/Data", folder + "/Empre001/FileConfig");
  TTableWriter users(session.Data(), "Susuarios");
  users.New()
      .Text("Nombre", user.Nombre)
      .Text("Clave", user.OldForm ? Win1252ToUtf8(TransformedKey(user.Clave)) : HashUserKey(user.Clave))
      .Integer("Status", user.Status)
      .Text("Jornada", user.Jornada)
      .Text("Horario", user.Horario)
      .Date("FechaCreación", user.FechaCreacion)
      .Date("FechaCaduca", user.FechaCaduca)
      .Boolean("AccesoAdm", user.AccesoAdm)
      .Boolean("AccesoVtas", user.AccesoVtas)
      .Boolean("ModoEntrenamiento", user.ModoEntrenamiento)
      .Boolean("ActiveMonedas", user.ActiveMonedas)
      .Boolean("FlagMonedas", user.FlagMonedas)
      .Text("Directorio_Datos", user.Directorio_Datos)
      .Text("Code_Empresa", user.Code_Empresa)
      .Blob("FlagTransaccion", FlagTransaccionImage(rights))
      .Append();
}

namespace {

// Tuesday 15 December 2026.
TDateTime Today() { return EncodeDate(2026, 12, 15); }

}  // namespace

kelvo_test::TempDir* StartupTest::installed_ = nullptr;

void StartupTest::SetUpTestSuite() {
  installed_ = new kelvo_test::TempDir();
  Environment().Now = [] { return Today() + 10.0 / 24; };
  // Installed once per test program, on the tests' day (installed_company.h).
  kelvo_test::CopyCompany("demo-2026-12-15", installed_->File("Kelvo"),
                          [](const std::string& folder) { InstallCompany(folder, true); });
  // The clock set above serves the installation alone; SetUp later puts in one that follows the
  // test's `today`.
  ResetEnvironment();
}

void StartupTest::TearDownTestSuite() {
  delete installed_;
  installed_ = nullptr;
}

void StartupTest::SetUp() {
  CoreTest::SetUp();
  ResetUserOptions();
  ResetKelvoMessageString();
  today = Today();
  // Ten in the morning, as a fraction of a day. The function reads `today` through `this`, so a
  // test that changes the field moves the clock.
  Environment().Now = [this] { return today + 10.0 / 24; };
  Environment().UserName = [] { return std::string("admin"); };
  Environment().ComputerName = [] { return std::string("caja01"); };
  Settings().FechaSistema = "15/12/2026";
  folder = dir.File("Kelvo");
  std::filesystem::copy(installed_->File("Kelvo"), folder, std::filesystem::copy_options::recursive);
  PathMapper().SetBaseDirectory(folder);
  // Answers mrOk at once, so no test waits on a dialog; a test that needs a Yes sets its own
  // handler.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
    boxes.push_back(std::to_string(static_cast<int>(type)) + "|" + text);
    return mrOk;
  });
  SetCaptionedMessageHandler(
      [this](const std::string& caption, const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
        boxes.push_back(caption + "|" + std::to_string(static_cast<int>(type)) + "|" + text);
        return mrOk;
      });
}

void StartupTest::TearDown() {
  // The tables go first, while the folder and settings they were opened with are still in place.
  components.tables.reset();
  ResetUserOptions();
  ResetKelvoMessageString();
  CoreTest::TearDown();
}

void StartupTest::LoadCompany() {
  TStartupTables& tables = components.Tables();
  tables.EmpresaOpenFiles();
  tables.FE_EMPRESA().First();
  UpdateDirectorios(tables);
  tables.EmpresaCloseFiles();
}

}  // namespace startup_test
