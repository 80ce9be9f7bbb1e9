// A restore into the company's data directory through the system data
// module: the program's tables are closed while the files are replaced and
// open again after; another workstation using the company refuses it.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/backup/backup_texts.h"
#include "core/backup/restore_access.h"
#include "core/backup/restore_copier.h"
#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_session.h"
#include "tests/core/installed_company.h"
#include "tests/support/scenario.h"

namespace {

namespace fs = std::filesystem;

// Walks the table from First() to Eof(), so the caller's position is lost: the table is left past
// its last row and has to be repositioned before a row is used. An empty table gives 0.
int Count(nuxtor::TNUXTORTable& table) {
  int rows = 0;
  for (table.First(); !table.Eof(); table.Next()) ++rows;
  return rows;
}

}  // namespace

// args: program folder. Holds the company's system tables open (shared)
// until told to stop; the restore and configurator tests use it.
KELVO_SCENARIO(company_system_tables_held) {
  ResetSettings();
  UseCompany(args.at(0));
  TRecordingTerminator terminator;
  TKelvoDataModules modules(terminator);
  modules.SistemaFiles.InitConexionesDatos(false);
  modules.SistemaFiles.SistemaOpenFiles();
  // The parent process waits for this line before it starts its restore, so it is said only once
  // the tables have been opened.
  kelvo_test::ScenarioSay(modules.SistemaFiles.F_CONFIGINIT.Active() ? "abierto" : "cerrado");
  kelvo_test::ScenarioWait();
  return 0;
}

namespace {

class RestoreAccessTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
    data = folder + "/Empre001/Data";
    backup = dir.File("Respaldo");
    fs::copy(data, backup);
  }

  // The returned run keeps a bare pointer to `access`, so the caller's object must outlive the
  // call to Run().
  TRestoreRun Restore(TRestoreDataAccess& access) {
    TRestoreRun run;
    run.Origen = backup;
    run.Destino = Settings().DATABASEPATH + Settings().DATAPATH;
    run.DataDirectory = run.Destino;
    run.DataAccess = &access;
    return run;
  }

  std::string data, backup;
};

TEST_F(RestoreAccessTest, DataDirectoryIsRestoredWithTheTablesClosedAndReopenedAfter) {
  TSistemaFiles& sistema = modules->SistemaFiles;
  const int users = Count(sistema.F_USUARIOS);
  ASSERT_GT(users, 0);
  // Count() left the table at its end; First() puts it back on a row for Delete() to take.
  sistema.F_USUARIOS.First();
  sistema.F_USUARIOS.Delete();
  ASSERT_EQ(Count(sistema.F_USUARIOS), users - 1);

  TSistemaRestoreAccess access(sistema);
  TRestoreRun run = Restore(access);
  ASSERT_TRUE(run.Run());
  EXPECT_TRUE(sistema.F_USUARIOS.Active());
  EXPECT_TRUE(sistema.F_CONFIGINIT.Active());
  EXPECT_FALSE(Settings()._MONOUSUARIOS);
  // The deletion made the live table one row shorter than the backup, so getting `users` again
  // proves that the files were replaced and that the reopened table reads the new ones.
  EXPECT_EQ(Count(sistema.F_USUARIOS), users);
  EXPECT_EQ(prompts, std::vector<std::string>{kRecuperacionTerminada});
}

TEST_F(RestoreAccessTest, CompanyInUseElsewhereIsNotRestored) {
  kelvo_test::ScenarioProcess child("company_system_tables_held", {folder});
  ASSERT_EQ(child.ReadLine(), "abierto");
  TSistemaFiles& sistema = modules->SistemaFiles;
  const int users = Count(sistema.F_USUARIOS);
  fs::remove(backup + "/" + "Susuarios.DAT");
  TSistemaRestoreAccess access(sistema);
  TRestoreRun run = Restore(access);
  EXPECT_FALSE(run.Run());
  // The child holds its tables until it gets a line, so Run() was refused while they were still in
  // use. Releasing it before the remaining checks lets Wait() return.
  child.SendLine("fin");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(prompts, std::vector<std::string>{kSistemaEnUso});
  // Single-user mode must be off after a refusal just as after a finished restore.
  EXPECT_FALSE(Settings()._MONOUSUARIOS);
  EXPECT_TRUE(sistema.F_USUARIOS.Active());
  EXPECT_EQ(Count(sistema.F_USUARIOS), users);
}

}  // namespace
