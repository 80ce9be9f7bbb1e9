// Exclusive access to the company: refused on a served company, while a
// closed period is shown, while a statistics closing is unfinished and
// while another workstation holds the system tables; held, it opens the
// system tables exclusively until it is given back.
#include <gtest/gtest.h>

#include <fstream>

#include "closing/exclusive_access.h"
#include "core/data/data_modules.h"
#include "core/settings.h"
#include "tests/core/installed_company.h"
#include "tests/support/scenario.h"

// args: program folder. Holds the company's system tables open (shared)
// until told to stop.
KELVO_SCENARIO(closing_system_tables_held) {
  ResetSettings();
  UseCompany(args.at(0));
  TRecordingTerminator terminator;
  TKelvoDataModules modules(terminator);
  modules.SistemaFiles.InitConexionesDatos(false);
  modules.SistemaFiles.SistemaOpenFiles();
  kelvo_test::ScenarioSay(modules.SistemaFiles.F_CONFIGINIT.Active() ? "abierto" : "cerrado");
  kelvo_test::ScenarioWait();
  return 0;
}

// args: program folder. Says whether it could open the system tables.
KELVO_SCENARIO(closing_system_tables_try) {
  ResetSettings();
  UseCompany(args.at(0));
  TRecordingTerminator terminator;
  TKelvoDataModules modules(terminator);
  modules.SistemaFiles.InitConexionesDatos(false);
  try {
    modules.SistemaFiles.SistemaOpenFiles();
    kelvo_test::ScenarioSay(modules.SistemaFiles.F_CONFIGINIT.Active() ? "abierto" : "cerrado");
  } catch (const std::exception&) {
    kelvo_test::ScenarioSay("rechazado");
  }
  return 0;
}

namespace {

class ExclusiveAccessTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    sistema().InitConexionesDatos(false);
    sistema().SistemaOpenFiles();
  }
};

TEST_F(ExclusiveAccessTest, HeldAccessKeepsOtherStationsOutUntilGivenBack) {
  {
    TExclusiveAccess access(sistema());
    ASSERT_TRUE(access.Acquire(kCierreUsuariosActivosText));
    EXPECT_TRUE(Settings()._MONOUSUARIOS);
    EXPECT_TRUE(sistema().F_CONFIGINIT.Exclusive());
    kelvo_test::ScenarioProcess other("closing_system_tables_try", {folder});
    EXPECT_EQ(other.ReadLine(), "rechazado");
    EXPECT_EQ(other.Wait(), 0);
  }
  EXPECT_FALSE(Settings()._MONOUSUARIOS);
  EXPECT_TRUE(sistema().F_CONFIGINIT.Active());
  EXPECT_FALSE(sistema().F_CONFIGINIT.Exclusive());
  kelvo_test::ScenarioProcess other("closing_system_tables_try", {folder});
  EXPECT_EQ(other.ReadLine(), "abierto");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_TRUE(prompts.empty());
}

TEST_F(ExclusiveAccessTest, AnotherStationHoldingTheSystemTablesRefusesIt) {
  kelvo_test::ScenarioProcess child("closing_system_tables_held", {folder});
  ASSERT_EQ(child.ReadLine(), "abierto");
  TExclusiveAccess access(sistema());
  EXPECT_FALSE(access.Acquire(kCierreUsuariosActivosText));
  child.SendLine("fin");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(access.Held());
  EXPECT_FALSE(Settings()._MONOUSUARIOS);
  EXPECT_TRUE(sistema().F_CONFIGINIT.Active());
  EXPECT_FALSE(sistema().F_CONFIGINIT.Exclusive());
  EXPECT_EQ(prompts, std::vector<std::string>{kCierreUsuariosActivosText});
}

TEST_F(ExclusiveAccessTest, RefusedBeforeAnythingInEachForbiddenState) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<void()> undo;
    const char* text;
  } cases[] = {
      {"servidor", [] { Settings().DB_TIPOSERVIDOR = true; }, [] { Settings().DB_TIPOSERVIDOR = false; },
       kProcesoServidorText},
      {"periodo anterior", [] { Settings().HISTORIADATAPATH = "Empre001\\Historia\\PERIODO_1\\"; },
       [] { Settings().HISTORIADATAPATH = Settings().DATAPATH; }, kProcesoPeriodoAnteriorText},
      {"estadisticas", [this] { std::ofstream(DataFile(kCierreEstadisticasJournal)) << "cierre\n"; },
       [this] { std::filesystem::remove(DataFile(kCierreEstadisticasJournal)); }, kCierreEstadisticasPendienteText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.clear();
    c.make();
    TExclusiveAccess access(sistema());
    EXPECT_FALSE(access.Acquire(kCierreUsuariosActivosText));
    EXPECT_FALSE(Settings()._MONOUSUARIOS);
    EXPECT_FALSE(sistema().F_CONFIGINIT.Exclusive());
    EXPECT_EQ(prompts, std::vector<std::string>{c.text});
    c.undo();
  }
  // The stored paths differ only in case from the data folder's: not a
  // closed period.
  TExclusiveAccess access(sistema());
  EXPECT_TRUE(access.Acquire(kCierreUsuariosActivosText));
}

}  // namespace
