/*
 * Runs the structure upgrade on a small company built in a temporary folder and compares the disk
 * before and after. The company starts with the old registry's tables, Upgrade() takes it to the
 * new registry, and the results are judged by each table's description, its rows and the images of
 * the files. Separate processes play the parts that one process cannot: an upgrade killed halfway,
 * and a station or another program with the data open. Whatever a test compares with later has to
 * be read before the upgrade runs, since the upgrade changes the same folder in place.
 */
#include "core/schema/schema_upgrade.h"

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/backup/backup_volumes.h"
#include "core/station_presence.h"
#include "engine/storage/table_replacement.h"
#include "tests/core/core_fixture.h"
#include "tests/core/schema_upgrade_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace schema_upgrade_test;
using ::testing::HasSubstr;

// The stamp becomes part of the backup folder's name, so a fixed value lets a test spell out the
// whole path.
const std::string kStamp = "20261217_093000";

// Each call gives a new upgrade object, so a second run in a test takes nothing from the first
// except what is on disk.
TSchemaUpgrade Upgrade() {
  TSchemaUpgrade upgrade(NewRegistry(), SchemaVersion(NewRegistry()));
  upgrade.Stamp = kStamp;
  return upgrade;
}

// A company made as the new registry makes it: what every upgraded table
// must describe as.
struct FreshCompany {
  kelvo_test::TempDir dir;
  // Members are initialized in the order they are declared, so `dir` has to stay above `company`,
  // whose paths are built from it.
  TUpgradeCompany company = Company(dir.path());
  FreshCompany() {
    fs::create_directories(company.Data);
    fs::create_directories(company.Config);
    TUpgradeSession session;
    for (const TSchemaTable& table : NewRegistry()) {
      TTableCreateParams params = SchemaCreateParams(table);
      CreateEngineTable(session.Folder(FolderOf(company, table)), table.Name, params);
    }
  }
};

class SchemaUpgradeTest : public CoreTest {
 protected:
  // In memory: every table change syncs its files, which buys nothing here.
  kelvo_test::TempDir dir_{kelvo_test::TempDir::Place::Memory};
  // Depends on dir_ being declared first, as its initializer uses that path.
  TUpgradeCompany company_ = Company(dir_.path());

  void SetUp() override {
    CoreTest::SetUp();
    MakeOldCompany(dir_.path());
  }

  // Every table of the old company with its rows.
  std::map<std::string, std::vector<Row>> OldRows() {
    std::map<std::string, std::vector<Row>> rows;
    for (const TSchemaTable& table : OldRegistry()) rows[table.Name] = Rows(FolderOf(company_, table), table.Name);
    // The period's table is in no registry, so the loop above does not reach it and it is added
    // under its file name.
    rows["HIST_Toperacion"] = Rows(PeriodFolder(dir_.path()), "HIST_Toperacion");
    return rows;
  }

  // Each table holds the rows it held, in the fields it had; fields it
  // gained are blank. Raises nothing: a failure is an expectation.
  void ExpectRowsKept(const std::map<std::string, std::vector<Row>>& before) {
    // The name alone decides the folder: the period's table and the configuration table have their
    // own, and the remaining ones are in Data. A table added to the old registry in another folder
    // needs a case here.
    for (const auto& [name, rows] : before) {
      const std::string folder = name == "HIST_Toperacion" ? PeriodFolder(dir_.path())
                                 : name == "Tclientesconfig" ? company_.Config
                                                             : company_.Data;
      const std::vector<Row> now = Rows(folder, name);
      // Only() cuts the present rows down to the fields they had before, so gained columns do not
      // upset the comparison, while a lost column, a changed value or a missing row does.
      EXPECT_EQ(Only(now, FieldNames(rows)), rows) << name;
    }
  }
};

TEST_F(SchemaUpgradeTest, PlanListsEachTablesChangesAndDoesNothing) {
  const auto before = FileImages(dir_.path());
  const TUpgradePlan plan = Upgrade().Plan(company_);
  EXPECT_THAT(plan.Lines(),
              ::testing::UnorderedElementsAre(
                  "Empre001\\Data\\Tclientes: agregar el campo CORREO; redefinir el índice KEYNOMBRE; agregar el "
                  "índice KEYSALDO",
                  "Empre001\\Data\\Tfixed: ampliar el campo CODIGO de 30 a 50",
                  "Empre001\\Data\\Tviejo: el campo CODE queda con 40 (el programa lo define de 20); el campo KIND "
                  "queda como está: el programa le da otro tipo",
                  "Empre001\\FileConfig\\Tclientesconfig: agregar el campo FS_NUEVO",
                  "Empre001\\Data\\Toperacion: agregar el campo TOTAL; agregar el índice KEYMONTO",
                  "Empre001\\Data\\Tofertas: numerar automáticamente el campo CODE",
                  "Empre001\\Data\\Tnueva: crear la tabla",
                  "Empre001\\Historia\\PERIODO_2025\\HIST_Toperacion: agregar el campo TOTAL; agregar el índice "
                  "KEYMONTO"));
  // Eight tables have a line in the plan, but Tviejo's only reports, which leaves 7 to change. The
  // 2 reported items are its CODE and KIND.
  EXPECT_EQ(plan.TablesToChange(), 7);
  EXPECT_EQ(plan.Reported(), 2);
  // The files must be the same byte for byte, as planning may only read.
  EXPECT_EQ(FileImages(dir_.path()), before);
}

TEST_F(SchemaUpgradeTest, BringsEveryTableToTheRegistryKeepingEveryRow) {
  // Both snapshots have to be taken before Run(), which works on these same files.
  const auto rows = OldRows();
  const auto data_before = FileImages(company_.Data);
  std::vector<std::string> progress;
  const TUpgradeSummary summary = Upgrade().Run(company_, [&](const std::string& line) { progress.push_back(line); });
  EXPECT_EQ(summary.Tables, 7);
  EXPECT_EQ(summary.Reported, 2);
  EXPECT_THAT(progress, ::testing::Contains(HasSubstr("Actualizando Empre001\\Data\\Tfixed (")));
  EXPECT_THAT(progress.back(), HasSubstr("7 tablas, 2 cambios señalados y no hechos"));

  // Every table describes as a company made with the new registry, but the
  // one whose narrower and retyped fields were left alone.
  FreshCompany fresh;
  for (const TSchemaTable& table : NewRegistry()) {
    if (table.Name == "Tviejo") continue;
    EXPECT_EQ(Describe(FolderOf(company_, table), table.Name), Describe(FolderOf(fresh.company, table), table.Name))
        << table.Name;
  }
  // A new company has no closed period, so the period's table is compared with the live
  // Toperacion: the two share one structure under different names.
  EXPECT_EQ(Describe(PeriodFolder(dir_.path()), "HIST_Toperacion"), Describe(fresh.company.Data, "Toperacion"));
  // CODE keeps its 40 characters, KIND stays an integer and EXTRA remains, although the new
  // registry no longer has it.
  EXPECT_THAT(Describe(company_.Data, "Tviejo"),
              ::testing::ElementsAre(HasSubstr("field CODE 1/0 40"), HasSubstr("field KIND 6/"),
                                     HasSubstr("field EXTRA 1/0 10"), "index <primary>: #65535 unique"));
  ExpectRowsKept(rows);
  // Rows are sorted by their first field name, CODIGO, and "CUENTA..." comes before "P0001", so
  // this is row 0. The value must still have 30 characters, with no padding added by the wider
  // field.
  EXPECT_EQ(Rows(company_.Data, "Tfixed")[0].at("CODIGO"), "CUENTA-0102-0000-0000-00000001");
  // The codes the offers held stay; a new offer is numbered after them.
  {
    TUpgradeSession session;
    // CODE is left unset so that the engine numbers the row. The writer is a temporary destroyed
    // at the end of this statement, and the session ends with the block, before the rows are read.
    TTableWriter(session.Folder(company_.Data), "Tofertas").New().Text("PRODUCTO", "P0003").Append();
  }
  // The value stays 0 when the row is not found, so a failed append also breaks the expectation.
  // The highest code before was 9, hence 10.
  int32_t newest = 0;
  for (const Row& row : Rows(company_.Data, "Tofertas"))
    if (row.at("PRODUCTO") == "P0003") std::memcpy(&newest, row.at("CODE").data(), sizeof newest);
  EXPECT_EQ(newest, 10);
  EXPECT_EQ(RecordedSchemaVersion(company_.Data), SchemaVersion(NewRegistry()));

  // The data and dictionary folders were copied whole before the change.
  const std::string backup = dir_.path() + "/Empre001/Respaldo_Estructura_" + kStamp;
  EXPECT_EQ(summary.Backups, (std::vector<std::string>{backup + "/Data", backup + "/FileConfig",
                                                       backup + "/Historia/PERIODO_2025"}));
  // The first backup must match the Data folder as it was before the run, not the upgraded one.
  EXPECT_EQ(FileImages(summary.Backups[0]), data_before);

  // A second run finds nothing to do and writes nothing.
  const auto after = FileImages(dir_.path());
  // With the structure already up to date, the run must not even make another backup folder: the
  // images compared below cover the whole company, backups included.
  const TUpgradeSummary again = Upgrade().Run(company_);
  EXPECT_EQ(again.Tables, 0);
  EXPECT_TRUE(again.Backups.empty());
  EXPECT_EQ(FileImages(dir_.path()), after);
  EXPECT_THAT(Upgrade().Plan(company_).Lines(), ::testing::Contains("La estructura de datos de Prueba está al día."));
}

// An integer field given decimals keeps every value, as a float.
TEST_F(SchemaUpgradeTest, IntegerFieldMadeFloatKeepsItsValues) {
  // This test builds its own company with a single table, because the fixture's registries contain
  // no field that goes from integer to float.
  kelvo_test::TempDir dir{kelvo_test::TempDir::Place::Memory};
  const TUpgradeCompany company = Company(dir.path());
  fs::create_directories(company.Data);
  fs::create_directories(company.Config);
  const std::vector<TSchemaTable> before = {
      Table("Tsumas", TSchemaFolder::Data, {{"CODIGO", ftString, 10}, {"SUMA", ftInteger}}, "CODIGO")};
  const std::vector<TSchemaTable> after = {
      Table("Tsumas", TSchemaFolder::Data, {{"CODIGO", ftString, 10}, {"SUMA", ftFloat}}, "CODIGO")};
  {
    TUpgradeSession session;
    TTableCreateParams params = SchemaCreateParams(before[0]);
    CreateEngineTable(session.Folder(company.Data), "Tsumas", params);
    TTableWriter w(session.Folder(company.Data), "Tsumas");
    w.New().Text("CODIGO", "A").Integer("SUMA", 116).Append();
    // This value needs 31 bits. A double holds it exactly, while a 4-byte float would round it, so
    // the check also shows that no such step lies in between.
    w.New().Text("CODIGO", "B").Integer("SUMA", -2147483647).Append();
  }
  RecordSchemaVersion(company.Data, SchemaVersion(before));
  TSchemaUpgrade upgrade(after, SchemaVersion(after));
  upgrade.Stamp = kStamp;
  EXPECT_THAT(upgrade.Plan(company).Lines(), ::testing::Contains("Empre001\\Data\\Tsumas: dar decimales al campo SUMA"));
  // The change of type is carried out here and not just reported, unlike the integer made a string
  // in Tviejo.
  EXPECT_EQ(upgrade.Run(company).Reported, 0);
  std::vector<double> values;
  for (const Row& row : Rows(company.Data, "Tsumas")) {
    double value = 0;
    // The size is checked before the copy: eight bytes show that the field is now a double, and
    // memcpy would read past the end of a shorter value.
    ASSERT_EQ(row.at("SUMA").size(), sizeof value);
    std::memcpy(&value, row.at("SUMA").data(), sizeof value);
    values.push_back(value);
  }
  // The rows come back sorted by CODIGO, so the value of A is first and that of B second.
  EXPECT_EQ(values, (std::vector<double>{116, -2147483647}));
  EXPECT_EQ(upgrade.Run(company).Tables, 0);
}

// --- Kills ---

int kill_at = 0;
// The counter and the step to die at are globals because the hook is a plain function, which
// cannot carry state of its own.
int steps_seen = 0;

// The counter is raised before it is compared, so the first step is number 1 and a kill_at of 0
// never matches. SIGKILL cannot be caught: no destructor or cleanup runs, and the files stay as
// that step left them.
void KillAtStep(TReplacementStep, const std::string&) {
  if (++steps_seen == kill_at) raise(SIGKILL);
}

// Upgrades the company under args[0], killed at the args[1]-th step of any
// table's replacement (0: never).
KELVO_SCENARIO(schema_upgrade_killed) {
  kill_at = std::stoi(args.at(1));
  steps_seen = 0;
  // The hook is set in the scenario's own process, so the upgrades that the test itself runs are
  // not interrupted.
  SetReplacementStepHook(KillAtStep);
  Upgrade().Run(Company(args.at(0)));
  return 0;
}

TEST_F(SchemaUpgradeTest, KilledAtAnyStepLeavesEachTableOldOrNewAndTheNextRunFinishes) {
  const auto rows = OldRows();
  std::map<std::string, std::vector<std::string>> old_described, new_described;
  const std::vector<std::pair<std::string, std::string>> tables = {
      {company_.Data, "Tclientes"},         {company_.Data, "Tfixed"},     {company_.Config, "Tclientesconfig"},
      {company_.Data, "Toperacion"},        {company_.Data, "Tofertas"},   {company_.Data, "Tnueva"},
      {PeriodFolder(dir_.path()), "HIST_Toperacion"}};
  // A table not there yet describes as nothing.
  auto state = [](const std::string& folder, const std::string& name) {
    TUpgradeSession session;
    return EngineTableExists(session.Folder(folder), name) ? Describe(folder, name) : std::vector<std::string>{};
  };
  // The old descriptions are taken first, then the untouched copy of the folder, and only then
  // does an upgrade run to provide the new descriptions. Another order would mix the two states.
  for (const auto& [folder, name] : tables) old_described[name] = state(folder, name);
  kelvo_test::TempDir pristine{kelvo_test::TempDir::Place::Memory};
  fs::copy(dir_.path(), pristine.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  {
    Upgrade().Run(company_);
    for (const auto& [folder, name] : tables) new_described[name] = state(folder, name);
  }

  int killed = 0;
  // The number of steps is not known in advance. The loop tries a kill at step 1, 2, 3 and so on,
  // until the child gets through the whole upgrade and returns 0 because `step` is beyond the last
  // one.
  for (int step = 1;; ++step) {
    // Each round starts from the untouched company, since the round before left it fully upgraded.
    fs::remove_all(dir_.path());
    fs::copy(pristine.path(), dir_.path(), fs::copy_options::recursive);
    const int code = kelvo_test::RunScenario("schema_upgrade_killed", {dir_.path(), std::to_string(step)});
    if (code == 0) break;
    // A child ended by the signal is reported as 128 + 9 = 137. Another code means that it failed
    // by itself, and the test stops there.
    ASSERT_EQ(code, 128 + SIGKILL) << "step " << step;
    ++killed;
    for (const auto& [folder, name] : tables) {
      const std::vector<std::string> described = state(folder, name);
      // A table may be wholly old or wholly new, but not something in between, such as new fields
      // without their indexes. Different tables may be in different states.
      EXPECT_TRUE(described == old_described[name] || described == new_described[name]) << name << " step " << step;
    }
    // The rows are checked here before the second upgrade as well, so they must be readable
    // straight after the kill and not only once the next run has finished the work.
    ExpectRowsKept(rows);
    Upgrade().Run(company_);
    for (const auto& [folder, name] : tables) EXPECT_EQ(Describe(folder, name), new_described[name]) << name;
    ExpectRowsKept(rows);
    EXPECT_EQ(RecordedSchemaVersion(company_.Data), SchemaVersion(NewRegistry()));
    // Stops at the first step that fails, as the following rounds would mostly repeat the same
    // messages.
    if (HasFailure()) break;
  }
  // Every table's replacement has several steps.
  EXPECT_GT(killed, 20);
}

// --- Refusals ---

// Opens the company under args[0] as a station does (its presence and its
// settings table), or with args[1] "table" only the table, until told.
KELVO_SCENARIO(schema_upgrade_station) {
  const TUpgradeCompany company = Company(args.at(0));
  TStationPresence presence;
  // With "table" the presence is skipped, which makes the process look like another program that
  // has the data open. If the presence is refused, it returns 2 without saying "ready".
  if (args.at(1) != "table" && !presence.Enter(company.Data)) return 2;
  TUpgradeSession session;
  TDataCursor cursor(session.Folder(company.Data));
  cursor.SetTableName("SSistema");
  cursor.OpenCursor();
  kelvo_test::ScenarioSay("ready");
  kelvo_test::ScenarioWait();
  cursor.CloseCursor(false);
  return 0;
}

// Free space of a disk that is nearly full.
class FullDisk : public TBackupVolumes {
 public:
  // Each drive letter leads to the same mount point, and the 65,536 bytes free there are too few
  // for the company's backup.
  std::string MountPoint(char) override { return "/"; }
  uint64_t FreeBytes(const std::string&) override { return 64 * 1024; }
};

TEST_F(SchemaUpgradeTest, RefusalsLeaveEveryFileAsItWas) {
  const auto before = FileImages(dir_.path());
  struct Case {
    const char* what;
    const char* holder;  // scenario argument, or nullptr: a full disk
    const char* message;
  };
  for (const Case& c : {Case{"station", "station", "está abierta en 1 estación. Ciérrela en todas"},
                        Case{"other program", "table", "está abierta en otro programa"},
                        Case{"full disk", nullptr, "No hay espacio en disco para respaldar la empresa Prueba"}}) {
    std::unique_ptr<kelvo_test::ScenarioProcess> holder;
    // `disk` lives for one round only, so SetBackupVolumes(nullptr) has to come before the round
    // ends, or the pointer set below would outlast the object.
    FullDisk disk;
    if (c.holder != nullptr) {
      holder = std::make_unique<kelvo_test::ScenarioProcess>("schema_upgrade_station",
                                                             std::vector<std::string>{dir_.path(), c.holder});
      // Waiting for this line makes sure that the holder has the table open before the upgrade is
      // tried.
      ASSERT_EQ(holder->ReadLine(), "ready");
    } else {
      SetBackupVolumes(&disk);
    }
    try {
      Upgrade().Run(company_);
      // Reached only when Run() returns normally, so an upgrade that goes ahead is reported as a
      // failure.
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const EUpgradeRefused& refusal) {
      EXPECT_THAT(refusal.what(), HasSubstr(c.message)) << c.what;
    }
    SetBackupVolumes(nullptr);
    if (holder) {
      // The holder is released and waited for before the next round, so that its hold does not
      // cause the refusal expected there.
      holder->SendLine("go");
      EXPECT_EQ(holder->Wait(), 0);
    }
    // A refusal has to come before anything is written: a backup folder begun and left behind
    // would also show in the images.
    EXPECT_EQ(FileImages(dir_.path()), before) << c.what;
  }
  // Once the stations are gone it runs.
  EXPECT_EQ(Upgrade().Run(company_).Tables, 7);
}

TEST(StationPresenceTest, CountsStationsAndKeepsThemFromAnUpgradesHold) {
  kelvo_test::TempDir dir;
  // Three separate objects stand for two stations and an upgrade, all within one process, so
  // presences have to exclude each other even there.
  TStationPresence first, second, upgrade;
  EXPECT_EQ(CountStations(dir.path()), 0);
  ASSERT_TRUE(first.Enter(dir.path()));
  ASSERT_TRUE(second.Enter(dir.path()));
  EXPECT_EQ(CountStations(dir.path()), 2);
  // The hold is all or nothing: with two stations inside it is refused, and it succeeds further
  // down only after both have left.
  EXPECT_FALSE(upgrade.HoldAll(dir.path()));
  first.Leave();
  second.Leave();
  EXPECT_EQ(CountStations(dir.path()), 0);
  ASSERT_TRUE(upgrade.HoldAll(dir.path()));
  // While the upgrade holds the folder a station cannot enter; after Leave() the same object can,
  // so a refused attempt leaves it usable.
  EXPECT_FALSE(first.Enter(dir.path()));
  upgrade.Leave();
  EXPECT_TRUE(first.Enter(dir.path()));
}

}  // namespace
