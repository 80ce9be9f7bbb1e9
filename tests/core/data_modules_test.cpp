// The data modules over an installed company: every area opens (also from a
// second process on a company made by mkempresa), a missing table file stops
// the run once, the settings row raises the lock settings, the VAT scale
// matches its steps, posts land in the point-of-sale change log, and item
// lines show their total cost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/cost_record.h"
#include "core/kelvo_library.h"
#include "core/data/terminator.h"
#include "core/pascal_format.h"
#include "core/schema/company_installer.h"
#include "core/schema/schema_registry.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "engine/cursor/data_cursor.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "tests/core/core_fixture.h"
#include "tests/core/installed_company.h"
#include "tests/support/built_tool.h"
#include "tests/support/scenario.h"
#include "tests/support/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;

// Moves the table's cursor and leaves it past the last row, so callers go back to First before
// they read a field. A closed table fails the check and gives -1, which no real count can equal,
// and the caller still runs on.
int Count(TNUXTORTable& table) {
  EXPECT_TRUE(table.Active()) << table.TableName();
  if (!table.Active()) return -1;
  int rows = 0;
  for (table.First(); !table.Eof(); table.Next()) ++rows;
  return rows;
}

// The rights of the user ADMIN: "supervisor" when every operation holds
// the supervisor's authorisations and every document kind lets it delete and
// void (DeleteGuardadas), "usuario" when none does, else "parcial".
std::string AdminRights(TNUXTORTable& users) {
  // Walks the rows without an index or a filter and stops on the ADMIN row, so the cursor stays
  // there for the caller.
  for (users.First(); !users.Eof(); users.Next()) {
    if (users.FieldByName("Nombre")->AsString() != "ADMIN") continue;
    const TUserRecords rights = ReadFlagTransaccion(users.FieldByName("FlagTransaccion")->AsBytes());
    int held = 0, asked = 0;
    // Tallies rights held against rights asked: three per slot, and a fourth for the first 15.
    // Twenty slots, for example, would ask 20 * 3 + 15 = 75, so holding 75 gives "supervisor", 0
    // gives "usuario" and 1 to 74 give "parcial". A new check must raise both counters or
    // "supervisor" can no longer be reached.
    for (std::size_t slot = 0; slot < rights.size(); ++slot) {
      const RegUsersConfigEspecial& r = rights[slot];
      // The comparison with 0 turns the masked bit into 0 or 1; adding the masked value itself
      // would throw the tally off.
      held += (r.ValoresDefecto & 0x200000) != 0;
      held += (r.ValoresDefecto & 0x8000000) != 0;
      held += r.UpdatePreciosCosto;
      asked += 3;
      if (slot < 15) {
        // Tests the top bit through the sign, so this holds only as long as the field is a signed
        // 32-bit integer.
        held += r.ValoresNulos < 0;  // bit 31
        ++asked;
      }
    }
    return held == asked ? "supervisor" : held == 0 ? "usuario" : "parcial";
  }
  return "sin ADMIN";
}

// Every area of every module opened; the counts of the seeded tables.
std::vector<std::string> OpenEveryArea(TKelvoDataModules& modules) {
  TSistemaFiles& sistema = modules.SistemaFiles;
  // The connections are set up before any area opens; false keeps the run on local files, as in
  // the other tests that need no server.
  sistema.InitConexionesDatos(false);
  sistema.EmpresaOpenFiles();
  sistema.SistemaOpenFiles();
  sistema.SistemaConfigOpenFiles();
  sistema.ConfigOpenFiles("Sinventarioconfig");
  modules.InventarioFiles.InventarioOpenFiles();
  modules.InventarioFiles.InventarioConfigOpenFiles();
  modules.ProveedoresFiles.ProveedoresOpenFiles(true);
  modules.ProveedoresFiles.ProveedoresConfigOpenFiles();
  modules.ClientesFiles.ClientesOpenFiles(true);
  modules.ClientesFiles.ClientesConfigOpenFiles();
  modules.BancosFiles.BancosOpenFiles();
  modules.BancosFiles.BancosConfigOpenFiles();
  modules.DataModuleTrans.TransaccionesDeInventarioOpenFiles(nullptr, true);
  // A braced list is evaluated from left to right, so the tables are walked in the order written.
  // kDemoCounts is compared by position: a line added or moved here needs the same change there.
  return {
      "empresas=" + std::to_string(Count(sistema.FE_EMPRESA)),
      "sistema=" + std::to_string(Count(sistema.F_CONFIGINIT)),
      "productos=" + std::to_string(Count(modules.InventarioFiles.FI_INVENTARIOS)),
      "categorias=" + std::to_string(Count(modules.InventarioFiles.FD_CATEGORIAS)),
      "depositos=" + std::to_string(Count(modules.InventarioFiles.FDP_DEPOSITO)),
      "existencias=" + std::to_string(Count(modules.InventarioFiles.FT_INVDEPO)),
      "proveedores=" + std::to_string(Count(modules.ProveedoresFiles.FP_PROVEEDOR)),
      "clientes=" + std::to_string(Count(modules.ClientesFiles.FC_CLIENTE)),
      "monedas=" + std::to_string(Count(modules.BancosFiles.FM_MONEDAS)),
      "documentos=" + std::to_string(Count(modules.DataModuleTrans.FTI_OPERACIONINV)),
      "ensambles=" + std::to_string(Count(modules.DataModuleTrans.FTE_ENSAMBLESERIAL)),
      "comisiones=" + std::to_string(Count(modules.ClientesFiles.FV_COMISIONES)),
      "administrador=" + AdminRights(sistema.F_USUARIOS),
  };
}

// mkempresa's demo: the installed one and its composite product.
const std::vector<std::string> kDemoCounts = {
    "empresas=1",  "sistema=1",    "productos=8",  "categorias=4", "depositos=2",  "existencias=5",
    "proveedores=3", "clientes=3", "monedas=2",    "documentos=0", "ensambles=0",  "comisiones=0",
    "administrador=supervisor",
};

}  // namespace

// args: program folder. Opens every area as the program would and says the
// counts, one per line, then "fin".
KELVO_SCENARIO(data_modules_open_every_area) {
  // A scenario runs in its own process without the test fixture, so it clears the settings and
  // picks the company itself. The bounds-checked at() refuses a call without the program folder.
  ResetSettings();
  UseCompany(args.at(0));
  int prompts = 0;
  // Counts each dialog and answers OK at once, so an unexpected message shows up as a number in
  // the last line and doesn't leave the child waiting for a click.
  SetMessageDlgHandler([&](const std::string&, TMsgDlgType, TMsgDlgButtons) {
    ++prompts;
    return mrOk;
  });
  // Declared outside the block because the modules hold on to it while they live, and its count is
  // still read after they are gone.
  TRecordingTerminator terminator;
  {
    // The block destroys the modules before the totals are said, so a message or a stop request
    // raised while they close is counted too.
    TKelvoDataModules modules(terminator);
    for (const std::string& line : OpenEveryArea(modules)) kelvo_test::ScenarioSay(line);
  }
  kelvo_test::ScenarioSay("avisos=" + std::to_string(prompts) + " fin=" + std::to_string(terminator.Requests()));
  return 0;
}

namespace {

// Adds nothing to its base; it gives these tests their own suite name. The company folder, the
// modules and the recorded prompts used below come from InstalledCompanyTest.
class DataModulesTest : public InstalledCompanyTest {};


TEST_F(DataModulesTest, ASecondProcessOpensEveryAreaOfAnInstalledDemoCompany) {
  kelvo_test::TempDir other;
  const std::string program = other.File("Programa");
  // Starts at a failing value, so success has to be reported by the tool's run and can't be left
  // over from the initial value.
  int exit_code = -1;
  kelvo_test::RunBuiltTool("mkempresa", kelvo_test::ShellQuote(program) + " --demo", exit_code);
  ASSERT_EQ(exit_code, 0);

  kelvo_test::ScenarioProcess child("data_modules_open_every_area", {program});
  std::vector<std::string> lines;
  // An empty line ends the reading, so the scenario must never say one before its last line.
  // Reading comes before Wait, which lets the child finish its output first.
  for (std::string line = child.ReadLine(); !line.empty(); line = child.ReadLine()) lines.push_back(line);
  EXPECT_EQ(child.Wait(), 0);
  // The whole output is compared at once, so a missing, extra or reordered line fails as well as a
  // wrong count. The last line proves that no dialog and no stop request came up on the way.
  std::vector<std::string> expected = kDemoCounts;
  expected.push_back("avisos=0 fin=0");
  EXPECT_EQ(lines, expected);
}

// The tests' demo company keeps a new user's rights for ADMIN; only the
// program's demo (mkempresa above) makes it the supervisor.
TEST_F(DataModulesTest, TheTestsDemoAdministratorHasANewUsersRights) {
  sistema().InitConexionesDatos(false);
  sistema().SistemaOpenFiles();
  // "usuario" needs a tally of zero: a single authorisation held by ADMIN would already give
  // "parcial" and fail.
  EXPECT_EQ(AdminRights(sistema().F_USUARIOS), "usuario");
  sistema().SistemaCloseFiles();
}

// Opens each registered table of the folders handled below and selects its indexes one after
// another, which shows that the schema registry and the files the installer made agree on the
// index names.
TEST_F(DataModulesTest, EveryRegisteredIndexCanBeSetOnAFreshCompany) {
  sistema().InitConexionesDatos(false);
  const TKelvoSettings& settings = Settings();
  int checked = 0;
  for (const TSchemaTable& entry : SchemaTables()) {
    std::string folder_path;
    // The data, history, configuration and branch folders hang from DATABASEPATH, the branch
    // folder one level below the data folder; the local folder is a full path of its own.
    switch (entry.Folder) {
      case TSchemaFolder::Data: folder_path = settings.DATABASEPATH + settings.DATAPATH; break;
      case TSchemaFolder::History: folder_path = settings.DATABASEPATH + settings.HISTORIADATAPATH; break;
      case TSchemaFolder::Config: folder_path = settings.DATABASEPATH + settings.CONFIGPATH; break;
      case TSchemaFolder::Local: folder_path = settings.LOCALPATH; break;
      case TSchemaFolder::Sucursales: folder_path = settings.DATABASEPATH + settings.DATAPATH + settings.SUCURSALPATH; break;
      // Inside a switch, continue acts on the enclosing loop, so the table is skipped before
      // anything is opened.
      default: continue;  // installed by other products
    }
    // A new table for each entry, so no index name or open state carries over from the entry
    // before.
    TNUXTORTable table;
    sistema().Openfiles(table, SchemaFileName(entry, "", "", settings.EXTDATOS), folder_path, &sistema().qzDataBaseI,
                        true);
    // Stops the test at the first table that doesn't open, since its indexes couldn't be tried. A
    // bad index below only adds a failure and goes on, so one run names all the bad indexes of the
    // tables that open.
    ASSERT_TRUE(table.Active()) << entry.Name;
    for (const TSchemaIndex& index : entry.Indexes) {
      try {
        table.SetIndexName(index.Name);
        // Reached only when SetIndexName did not throw, so the total counts the indexes that were
        // really selected.
        ++checked;
      } catch (const nuxtor::ENUXTOREngineError& error) {
        ADD_FAILURE() << entry.Name << "." << index.Name << ": " << error.what();
      }
    }
  }
  // Guards against passing on nothing: an empty registry, or one whose entries were all skipped,
  // would otherwise raise no failure.
  EXPECT_GT(checked, 50);
  EXPECT_TRUE(prompts.empty());
}

// Two files are missing here, yet one message and one stop request are expected: the first
// failure, SFixed, reports for the whole run and SSistema adds nothing.
TEST_F(DataModulesTest, AMissingTableFileStopsTheRunOnceWithItsMessage) {
  sistema().InitConexionesDatos(false);
  // remove() doesn't complain when the file isn't there. A wrong name would leave the table in
  // place, and the prompt count below would then fail.
  fs::remove(DataFile("SFixed.dat"));
  fs::remove(DataFile("SSistema.dat"));
  sistema().SistemaOpenFiles();

  // An assertion and not an expectation, because the next check reads the first element and an
  // empty list would make that undefined.
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0],
            "El sistema no se encuentra instalado. El archivo  " + folder +
                "/EMPRE001\\DATA\\SFixed.DAT de la aplicación no ha sido creado en el directorio especificado por el "
                "administrador de la aplicación.\rLa aplicación no puede ser ejecutada.");
  EXPECT_EQ(terminator.Requests(), 1);
  EXPECT_TRUE(sistema().AperturaFail);
  EXPECT_TRUE(sistema().SystemNoInstalado);
  // The opens after the missing ones still ran.
  EXPECT_FALSE(sistema().FX_FIXED.Active());
  EXPECT_FALSE(sistema().F_CONFIGINIT.Active());
  // These two tables come later in the same open call, so they show that a failed open doesn't cut
  // the sequence short.
  EXPECT_TRUE(sistema().F_USUARIOS.Active());
  EXPECT_TRUE(sistema().FUsersFlag.Active());
}

// Takes away the same file as the test before but with OmitirHalt set: AperturaFail is still
// raised, while the dialog, the stop request and SystemNoInstalado are all left out. Code that
// sets the flag has to look at AperturaFail itself.
TEST_F(DataModulesTest, OmitirHaltOnlyMarksTheFailure) {
  fs::remove(DataFile("SFixed.dat"));
  sistema().OmitirHalt = true;
  sistema().SistemaOpenFiles();
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(terminator.Requests(), 0);
  EXPECT_TRUE(sistema().AperturaFail);
  EXPECT_FALSE(sistema().SystemNoInstalado);
  EXPECT_FALSE(sistema().FX_FIXED.Active());
  // The settings table was not removed here, so it opens normally after the failed one.
  EXPECT_TRUE(sistema().F_CONFIGINIT.Active());
}

// The program's values are 15 retries and a wait of 100. The pair 10 and 50 lies below them and is
// ignored, 40 and 400 is taken, 300 and 1500 is too high and ignored, 254 and 1499 is still taken.
// Both values change together in each row, so the cases don't show whether the two limits are
// judged separately.
TEST_F(DataModulesTest, TheSettingsRowOnlyRaisesTheLockSettings) {
  const struct {
    int retries, wait, expected_retries, expected_wait;
  } cases[] = {{10, 50, 15, 100}, {40, 400, 40, 400}, {300, 1500, 15, 100}, {254, 1499, 254, 1499}};
  for (const auto& c : cases) {
    sistema().InitConexionesDatos(false);
    sistema().SistemaOpenFiles();
    // The values go in through the row itself and the tables are closed afterwards, so the next
    // SistemaOpenFiles has to read them from the file.
    sistema().F_CONFIGINIT.First();
    sistema().F_CONFIGINIT.Edit();
    sistema().F_CONFIGINIT.FieldByName("TIEMPOCHEQUEUSUARIOS")->SetAsInteger(c.retries);
    sistema().F_CONFIGINIT.FieldByName("BLOQUEODEUSUARIOS")->SetAsInteger(c.wait);
    sistema().F_CONFIGINIT.Post();
    sistema().SistemaCloseFiles();

    sistema().InitConexionesDatos(false);  // back to the program's 15 and 100
    // Fixes the starting point: without it, an expected 15 and 100 could not be told from values
    // left by the case before.
    ASSERT_EQ(sistema().qzSessionComponent.LockRetryCount(), 15);
    ASSERT_EQ(sistema().qzSessionComponent.LockWaitTime(), 100);
    sistema().SistemaOpenFiles();
    EXPECT_EQ(sistema().qzSessionComponent.LockRetryCount(), c.expected_retries) << c.retries;
    EXPECT_EQ(sistema().qzSessionComponent.LockWaitTime(), c.expected_wait) << c.wait;
    sistema().SistemaCloseFiles();
  }
}

TEST_F(DataModulesTest, TheVatScaleMatchesBoundsPersonKindsAndExpiry) {
  // The loader judges expiry against this setting and not against the computer's clock, so the
  // test gives the same result on any day.
  Settings().FechaSistema = "15/06/2026";
  // TDateTime counts whole days, so adding 10 gives 25/06/2026 and subtracting 1 gives 14/06/2026.
  const TDateTime working_date = StrToDate("15/06/2026");
  {
    // The block closes this table before the scale is loaded from the same file.
    TNUXTORTable scale;
    sistema().Openfiles(scale, "SEscalaDctoIVA.DAT", Settings().DATABASEPATH + Settings().DATAPATH, nullptr, true);
    const struct {
      int station, kind;
      double from, to, points, expiry;
    } rows[] = {
        {1, 2, 0, 100, 3, 0},                        // all counterparts
        {1, 2, 100, 200, 5, 0},                      // shares the bound 100 with the step before
        {1, 1, 0, 1000, 9, working_date + 10},       // flag true only, until ten days on
        {1, 2, 0, 1000, 7, working_date - 1},        // expired before the working date: not loaded
        {2, 2, 0, 1000, 11, 0},                      // another station
    };
    for (const auto& row : rows) {
      scale.Append();
      scale.FieldByName("FES_ESTACION")->SetAsInteger(row.station);
      scale.FieldByName("FES_TIPOC")->SetAsInteger(row.kind);
      scale.FieldByName("FES_DESDE")->SetAsFloat(row.from);
      scale.FieldByName("FES_HASTA")->SetAsFloat(row.to);
      scale.FieldByName("FES_DESCUENTO")->SetAsFloat(row.points);
      // A step without expiry leaves the date field unset; it doesn't store a zero date, which
      // would lie long before the working date.
      if (row.expiry != 0) scale.FieldByName("FES_FECHA")->SetAsDateTime(row.expiry);
      scale.Post();
    }
  }
  EXPECT_EQ(sistema().GetValueDescuentoIVA(false, 1, 50, 0), 0) << "no list loaded yet";
  // Of the five rows, the one of station 2 and the one that expired the day before stay out, which
  // leaves three. The steps keep their order, and the lookup depends on it when several match.
  sistema().LoadListaReduccionIVA(1, 0, sistema().ListaReduccionIVA);
  ASSERT_NE(sistema().ListaReduccionIVA, nullptr);
  EXPECT_EQ(sistema().ListaReduccionIVA->size(), 3u);

  // The lookup lets a later matching step replace an earlier one. For true and base 50, the steps
  // 0-100 with 3 points and 0-1000 with 9 both match and 9 wins; at the expiry date the second
  // drops out and 3 is left. A date of 0 applies the dated step as well, and a base that matches
  // nothing gives 0.
  const struct {
    bool flag;
    uint8_t selector;
    double base, date, expected;
  } cases[] = {
      {false, 1, 50, 0, 3},                   // first step
      {false, 1, 100, 0, 5},                  // both steps match: the later one wins
      {false, 0, 100, 0, 200},                // selector 0 gives the upper bound
      {false, 1, 100.004, 0, 5},              // compared at the amount decimals
      {false, 1, 250, 0, 0},                  // beyond every step for the flag false
      {true, 1, 50, 0, 9},                    // the flag-true step comes last
      {true, 1, 50, working_date + 10, 3},    // expiry equal to the date: not applied
      {true, 1, 50, working_date + 9, 9},     // expiry later than the date
      {false, 1, 0, 0, 0},                    // no base
  };
  // Comparing doubles for equality works here because the stored whole numbers come back as they
  // are, with no arithmetic on them.
  for (const auto& c : cases)
    EXPECT_EQ(sistema().GetValueDescuentoIVA(c.flag, c.selector, c.base, c.date), c.expected)
        << c.flag << " " << int(c.selector) << " " << c.base;

  // With 1 as the second argument the call clears the list and leaves a null pointer, the same
  // state as before the first load.
  sistema().LoadListaReduccionIVA(1, 1, sistema().ListaReduccionIVA);
  EXPECT_EQ(sistema().ListaReduccionIVA, nullptr);
}

// The text from the first # on is kept while it consists of digits, blanks and further # signs,
// and blanks at the end go: "#12 # 3  de red" becomes "#12 # 3". A message without # comes back
// unchanged. The function is static, so no company is needed.
TEST(GetErrorNumero, KeepsOnlyTheErrorNumberPart) {
  const struct {
    const char* message;
    const char* expected;
  } cases[] = {
      {"NUXTOR Engine Error # 10022 Index not found", "Error:# 10022"},
      {"Fallo #12 # 3  de red", "Error:#12 # 3"},
      {"Sin número", "Sin número"},
      {"Al final #", "Error:#"},
  };
  for (const auto& c : cases) EXPECT_EQ(TSistemaFiles::GetErrorNumero(true, c.message), c.expected) << c.message;
}

TEST_F(DataModulesTest, OfferAndCostRecordPostsAreLoggedOnceForTheStations) {
  // The point-of-sale change log as the point-of-sale product installs it.
  const std::string manager = dir.File("Caja");
  fs::create_directories(manager + "/VUZAZU");
  {
    // The block ends the session that creates the table before the program opens the same folder
    // through OpenDataManager.
    nuxtor::TDataSession session(nuxtor::DataEngine());
    nuxtor::TDataDirectory* database =
        session.OpenDataDirectory("caja", manager + "/VUZAZU", false, false, false);
    nuxtor::TDataCursor cursor(database);
    cursor.SetTableName("SUpdate");
    cursor.SetExclusive(true);
    // The layout comes from the schema registry, so the log has the fields the program expects.
    // The pointer is used unchecked: the registry must contain SUpdate.
    nuxtor::TTableCreateParams params = SchemaCreateParams(*FindSchemaTable("SUpdate"));
    cursor.CreateTable(params, false, false);
  }
  // The trailing slash matters, as the program appends the folder name directly to this setting.
  Settings().PATHMANAGER = manager + "/";
  Settings().FechaSistema = "01/03/2026";
  // 0 opens the change log and sets ActivarManager; the 1 near the end of the test closes it again
  // and returns false.
  ASSERT_TRUE(sistema().OpenDataManager(0));
  ASSERT_TRUE(sistema().ActivarManager);

  TInventarioFiles& inventario = modules->InventarioFiles;
  inventario.InventarioOpenFiles();
  TNUXTORTable& offers = inventario.FII_OFERTAS;
  // Posting the offer is all the test does; the log row must come from the table's own post
  // handling. The code 7 and the product P0001 reappear there as text, under kind 1.
  offers.Append();
  offers.FieldByName("FO_CODE")->SetAsInteger(7);
  offers.FieldByName("FO_PRODUCTO")->SetAsString("P0001");
  offers.Post();
  EXPECT_EQ(Count(sistema().FManager), 1);
  sistema().FManager.First();
  EXPECT_EQ(sistema().FManager.FieldByName("FM_TIPO")->AsInteger(), 1);
  EXPECT_EQ(sistema().FManager.FieldByName("FM_CODE")->AsString(), "P0001");
  EXPECT_EQ(sistema().FManager.FieldByName("FM_CODEOFERTA")->AsString(), "7");
  EXPECT_EQ(sistema().FManager.FieldByName("FM_UPDATEESTACION")->AsString(), std::string(250, '0'));

  // A station took the change; a second post of the same offer marks it again.
  sistema().FManager.Edit();
  sistema().FManager.FieldByName("FM_UPDATE")->SetAsBoolean(true);
  sistema().FManager.FieldByName("FM_UPDATEESTACION")->SetAsString("1");
  sistema().FManager.Post();
  // Nothing is changed between Edit and Post, because the post alone must trigger the logging. The
  // count stays at 1, so the existing row is found and reset and no second one is added.
  offers.Edit();
  offers.Post();
  EXPECT_EQ(Count(sistema().FManager), 1);
  sistema().FManager.First();
  EXPECT_FALSE(sistema().FManager.FieldByName("FM_UPDATE")->AsBoolean());
  EXPECT_EQ(sistema().FManager.FieldByName("FM_UPDATEESTACION")->AsString(), std::string(250, '0'));

  // A product's cost-record row ("B") is logged as kind 0; other rows are not.
  sistema().SistemaOpenFiles();
  TNUXTORTable& fixed = sistema().FX_FIXED;
  // Posts every row of the table, whatever its kind, so the count below also shows that rows other
  // than "B" add nothing of kind 0.
  for (fixed.First(); !fixed.Eof(); fixed.Next()) {
    fixed.Edit();
    fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    fixed.Post();
  }
  int cost_rows = 0;
  TNUXTORTable& log = sistema().FManager;
  for (log.First(); !log.Eof(); log.Next())
    if (log.FieldByName("FM_TIPO")->AsInteger() == 0) ++cost_rows;
  // The offer's row is still in the log but has kind 1, so it isn't part of these five.
  EXPECT_EQ(cost_rows, 5);

  EXPECT_FALSE(sistema().OpenDataManager(1));
  EXPECT_FALSE(sistema().ActivarManager);
  EXPECT_FALSE(sistema().FManager.Active());
}

// The insert is cancelled when its post fails, so the table is back in browse state and can be
// navigated. The exception must still reach the caller, who would otherwise take the product as
// saved.
TEST_F(DataModulesTest, AFailedPostDropsThePendingChangesAndTheErrorStillComes) {
  modules->InventarioFiles.InventarioOpenFiles();
  TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  const int before = Count(products);
  products.Append();
  products.FieldByName("FI_CODIGO")->SetAsString("NUEVO");  // FI_DESCRIPCION is required
  EXPECT_ANY_THROW(products.Post());
  EXPECT_EQ(products.State(), nuxtor::dsBrowse);
  EXPECT_EQ(Count(products), before);
}

TEST_F(DataModulesTest, ItemLinesShowTheirTotalCost) {
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(nullptr, false);
  TNUXTORTable& lines = modules->DataModuleTrans.FTI_ITEMINV;
  // For kind 4 the stored cost is already the total, so 30 stays 30 at any quantity. The other two
  // multiply: 30 * 3 = 90 and 1.3333 * 3 = 3.9999, exact to the fourth decimal because Currency
  // holds four.
  const struct {
    int kind;
    const char* cost;
    double quantity;
    const char* expected;
  } cases[] = {{4, "30", 3, "30"}, {3, "30", 3, "90"}, {1, "1.3333", 3, "3.9999"}};
  int line = 0;
  for (const auto& c : cases) {
    lines.Append();
    lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(c.kind);
    lines.FieldByName("FDI_CODIGO")->SetAsString("P0001");
    lines.FieldByName("FDI_LINEA")->SetAsInteger(++line);
    lines.FieldByName("FDI_DOCUMENTO")->SetAsString("00000001");
    lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(c.quantity);
    lines.FieldByName("FDI_COSTOOPERACION")->SetAsCurrency(Currency::Parse(c.cost));
    lines.Post();
    // FDI_COSTOTOTAL is never set by the test, so its value has to come from the cost, quantity
    // and kind of the line.
    EXPECT_EQ(lines.FieldByName("FDI_COSTOTOTAL")->AsCurrency(), Currency::Parse(c.expected)) << c.kind;
  }
  // Read back from the table, not from the buffer just posted.
  lines.Close();
  lines.Open();
  lines.First();
  EXPECT_EQ(lines.FieldByName("FDI_COSTOTOTAL")->AsCurrency(), Currency::FromInteger(30));
  lines.Next();
  EXPECT_EQ(lines.FieldByName("FDI_COSTOTOTAL")->AsCurrency(), Currency::FromInteger(90));
}

TEST_F(DataModulesTest, InventorySuffixAndClosedPeriodNameTheirTables) {
  // With a suffix or a history prefix nobody installed, exactly the tables
  // named with them are missing; the others stay current and open.
  sistema().OmitirHalt = true;
  // The names are built from the settings when the files open, so a change takes effect at the
  // next open. For that reason each area below opens after the setting it tests.
  Settings().PREFIJOINV = "02";
  modules->InventarioFiles.InventarioOpenFiles();
  const TInventarioFiles& inventario = modules->InventarioFiles;
  EXPECT_FALSE(inventario.FI_INVENTARIOS.Active());
  EXPECT_FALSE(inventario.FD_CATEGORIAS.Active());
  EXPECT_FALSE(inventario.FT_INVDEPO.Active());
  EXPECT_FALSE(inventario.FS_SERIALES.Active());
  EXPECT_FALSE(inventario.FL_INVLOTES.Active());
  for (const TNUXTORTable* table : {&inventario.FDP_DEPOSITO, &inventario.FTP_PROVEEDOR, &inventario.FC_COMPUESTOS,
                                    &inventario.FII_OFERTAS, &inventario.FDB_CODEBAR})
    EXPECT_TRUE(table->Active()) << table->TableName();
  modules->InventarioFiles.InventarioCloseFiles();

  // Clears the suffix first, so what is missing from here on is due to the history prefix alone.
  Settings().PREFIJOINV = "";
  Settings().PREFIXHISTORICO = "H2025";
  modules->ClientesFiles.ClientesOpenFiles(false);
  const TClientesFiles& clientes = modules->ClientesFiles;
  // The customers' account tables take the prefix and are missing, while the customer and seller
  // master tables keep their current names.
  EXPECT_FALSE(clientes.FCC_CLIENTE.Active());
  EXPECT_FALSE(clientes.FCC_RETENCIONES.Active());
  EXPECT_TRUE(clientes.FC_CLIENTE.Active());
  EXPECT_TRUE(clientes.FV_VENDEDORE.Active());
  EXPECT_FALSE(clientes.FV_COMISIONES.Active());
  modules->ClientesFiles.ClientesCloseFiles();

  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&sistema().qzDataBaseI, true);
  EXPECT_FALSE(modules->DataModuleTrans.FTI_OPERACIONINV.Active());
  EXPECT_TRUE(modules->DataModuleTrans.FTE_ENSAMBLE.Active());  // assemblies keep their names
  EXPECT_TRUE(prompts.empty());
}

// OmitirHalt is not set here, unlike in the test before. A missing assemblies table is accepted by
// itself: no message, and AperturaFail stays false.
TEST_F(DataModulesTest, ACompanyWithoutAssembliesOpensItsDocumentsQuietly) {
  // A table is spread over data, index and blob files, and all three go. Removing one that doesn't
  // exist is no error.
  for (const char* extension : {".dat", ".idx", ".blb"}) fs::remove(DataFile(std::string("SEnsambles") + extension));
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(nullptr, true);
  EXPECT_TRUE(modules->DataModuleTrans.FTI_PARTES.Active());
  EXPECT_FALSE(modules->DataModuleTrans.FTE_ENSAMBLE.Active());
  EXPECT_TRUE(prompts.empty());
  EXPECT_FALSE(sistema().AperturaFail);
}

TEST_F(DataModulesTest, AnUnreachableServerShowsTheEngineErrorAndConnectsNothing) {
  {
    // The block closes the company table before InitConexionesDatos reads the row, so the changed
    // connection data is already in the file.
    TNUXTORTable company;
    sistema().Openfiles(company, "Sempresas.DAT", Settings().LOCALPATH, nullptr, true);
    company.First();
    company.Edit();
    company.FieldByName("FE_TIPOCONEXION")->SetAsBoolean(true);
    company.FieldByName("FE_MAINIP")->SetAsString("127.0.0.1");
    // A port where no server is expected to listen, so the connection attempt fails without a
    // server having to be started.
    company.FieldByName("FE_MAINPORT")->SetAsInteger(1);
    company.FieldByName("FE_TIMEOUT")->SetAsInteger(60);
    company.Post();
  }
  EXPECT_FALSE(sistema().InitConexionesDatos(true));
  // The setting keeps saying that the company works with a server even though the connection
  // failed; there is no silent return to local files.
  EXPECT_TRUE(Settings().DB_TIPOSERVIDOR);
  ASSERT_EQ(prompts.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The error number after the # is left open.
  EXPECT_EQ(prompts[0].rfind("No es posible establecer la conexión con el servidor de datos. <Error:#", 0), 0u)
      << prompts[0];
  EXPECT_FALSE(sistema().qzDataBaseI.Connected());
  EXPECT_FALSE(sistema().FE_EMPRESA.Active());
}

// Three incidents are reported with the values 0, 7 and -1. The 7 is dropped, and 0 counts as an
// incident just like a negative value.
TEST_F(DataModulesTest, WarehouseIncidentsAreAuditedOnlyWhenTheValueIsNotPositive) {
  sistema().InitConexionesDatos(false);
  sistema().InsertAuditoria("Ventas", 3, 0, 1, 2);
  sistema().InsertAuditoria("Ventas", 4, 7, 1, 2);
  sistema().InsertAuditoria("Compras", 5, -1, 2, 9);
  // InsertAuditoria leaves its table closed after each call, so the test has to open it to read
  // the rows.
  EXPECT_FALSE(sistema().FAuditoria.Active());
  sistema().Openfiles(sistema().FAuditoria, "qzAuditDepositos.Dat", Settings().DATABASEPATH + Settings().DATAPATH,
                      &sistema().qzDataBaseI, true);
  std::vector<std::string> rows;
  TNUXTORTable& audit = sistema().FAuditoria;
  for (audit.First(); !audit.Eof(); audit.Next())
    rows.push_back(audit.FieldByName("FAU_MODULO")->AsString() + " " + audit.FieldByName("FAU_LINEA")->AsString() +
                   " " + audit.FieldByName("FAU_VALORDEPOSITO")->AsString() + " " +
                   audit.FieldByName("FAU_TIPOINCIDENCIA")->AsString() + " " +
                   audit.FieldByName("FAU_TIPOOPERCION")->AsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"Ventas 3 0 1 2", "Compras 5 -1 2 9"}));
}

TEST_F(DataModulesTest, TextMessageTelephonesFollowTheScreenLayout) {
  TKelvoSettings& settings = Settings();
  settings.AllowMensajes = true;
  settings.ActiveUser = "ANA";
  modules->ClientesFiles.ClientesOpenFiles(false);
  TNUXTORTable& customers = modules->ClientesFiles.FC_CLIENTE;
  customers.First();
  EXPECT_EQ(sistema().ConstruirTelefonos(customers, "C", "CLIENTES"), "") << "no telephone yet";
  customers.Edit();
  customers.FieldByName("FC_MSGTEXTO1")->SetAsString("0414-1234567");
  // The second number stays empty on purpose: the layout below names it, and its label must not
  // appear in the result.
  customers.FieldByName("FC_MSGTEXTO3")->SetAsString("0212-5550000");
  customers.Post();

  const std::string layouts = folder + "/Empre001/UsersConfig";
  fs::create_directories(layouts);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the next call reads it. Binary mode keeps the line ends and the single-byte characters
  // exactly as given.
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(layouts + "/" + name, std::ios::binary) << text;
  };
  // The layout decides the order, so the third number comes before the first. Labels lose their
  // outer blanks, and an unrelated line between a field and its label does no harm. Each entry is
  // written as label, @, number and a tab, also after the last one.
  write("FMASTERCLIENTES.SYS",
        "Campo=FC_MSGTEXTO3\r\n9LabelInfo= Oficina \r\nCampo=FC_MSGTEXTO2\r\n9LabelInfo=Casa\r\n"
        "Campo=FC_MSGTEXTO1\r\nOtra=1\r\n9LabelInfo=Celular\r\n");
  EXPECT_EQ(sistema().ConstruirTelefonos(customers, "C", "CLIENTES"), "Oficina@0212-5550000\tCelular@0414-1234567\t");

  // The user's own layout wins over the general one; layouts are written
  // in Windows-1252.
  write("SCUSERCLIENTESANA.SYS", "Campo=FC_MSGTEXTO1\r\n9LabelInfo=M\xF3vil\r\n");
  EXPECT_EQ(sistema().ConstruirTelefonos(customers, "C", "CLIENTES"), "Móvil@0414-1234567\t");

  // The switch is checked ahead of the content: numbers and layouts are still there, yet the
  // result is empty.
  settings.AllowMensajes = false;
  EXPECT_EQ(sistema().ConstruirTelefonos(customers, "C", "CLIENTES"), "");
}

TEST_F(DataModulesTest, TheAccountMaskIsReadOnceWithItsSeparator) {
  TKelvoSettings& settings = Settings();
  const std::string accounting = dir.File("Contab");
  fs::create_directories(accounting + "/DataSistema");
  {
    // As with the change log above, the creating session must be gone before the program opens the
    // same folder.
    nuxtor::TDataSession session(nuxtor::DataEngine());
    nuxtor::TDataDirectory* database =
        session.OpenDataDirectory("contab", accounting + "/DataSistema", false, false, false);
    nuxtor::TDataCursor cursor(database);
    cursor.SetTableName("qzCEmpresas");
    cursor.SetExclusive(true);
    nuxtor::TTableCreateParams params = SchemaCreateParams(*FindSchemaTable("qzCEmpresas"));
    cursor.CreateTable(params, false, false);
  }
  settings.CONTABILIDADPATH = accounting + "/";
  settings.CONTABEMPRESAACTIVA = "E2";
  {
    TNUXTORTable companies;
    sistema().Openfiles(companies, "qzCEmpresas.DAT", accounting + "/DataSistema", nullptr, true);
    // Two companies with different masks, so a lookup that took the first row would return E1's
    // mask and fail.
    for (const auto& [code, mask, separator] : {std::tuple{"E1", "9.9", "3"}, std::tuple{"E2", "9.99.999", "2"}}) {
      companies.Append();
      companies.FieldByName("CODIGO")->SetAsString(code);
      companies.FieldByName("FORMATO_CUENTA")->SetAsString(mask);
      companies.FieldByName("SEPARADOR")->SetAsString(separator);
      companies.Post();
    }
  }
  // The mask 9.99.999 of E2 comes back with dashes because its separator code is 2. The result is
  // also kept in CONTABFORMATO, and the later call returns it from there.
  EXPECT_EQ(sistema().GetTheMascara(), "9-99-999");
  EXPECT_EQ(settings.CONTABFORMATO, "9-99-999");
  EXPECT_FALSE(sistema().DbCONFIG.Active());
  // Changing the active company has no effect on a mask already read; code that switches companies
  // can't rely on this call to refresh it.
  settings.CONTABEMPRESAACTIVA = "E1";
  EXPECT_EQ(sistema().GetTheMascara(), "9-99-999") << "kept once read";
}

TEST_F(DataModulesTest, UsersTableErrorsAreShownAndAbortTheOperation) {
  sistema().InitConexionesDatos(false);
  sistema().SistemaOpenFiles();
  sistema().SystemTimer.Enabled = true;
  // Must still be 0 at the end: the hook is taken away, never called.
  int hook_calls = 0;
  sistema().ApplicationMessageHook = [&] { ++hook_calls; };
  TNUXTORTable& users = sistema().F_USUARIOS;
  users.Append();
  users.FieldByName("Nombre")->SetAsString("ANA");  // Clave is required
  // The handler shows the engine's message itself and then raises EAbort, so the caller stops
  // without the same error being shown twice.
  EXPECT_THROW(users.Post(), nuxtor::EAbort);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("Clave"), std::string::npos) << prompts[0];
  EXPECT_FALSE(sistema().SystemTimer.Enabled);
  // An empty std::function converts to false, so this checks that the hook was removed.
  EXPECT_FALSE(sistema().ApplicationMessageHook);

  // A good post removes the hook while the inactivity timer is on.
  sistema().ApplicationMessageHook = [&] { ++hook_calls; };
  // No second Append: unlike the products table, this one keeps the failed insert pending, so the
  // missing field can be filled in and the same row posted.
  users.FieldByName("Clave")->SetAsString("x");
  users.Post();
  EXPECT_FALSE(sistema().ApplicationMessageHook);
  EXPECT_EQ(hook_calls, 0);
}

TEST_F(DataModulesTest, PicturesAndCostRecordsComeOutOfTheirBlobs) {
  modules->InventarioFiles.InventarioOpenFiles();
  TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  products.First();
  EXPECT_TRUE(TSistemaFiles::LoadImagen(*products.FieldByName("FI_IMAGEN")).empty());
  // The zero byte in the middle matters: anything that treated the picture as a C string would cut
  // it after four bytes.
  const std::vector<uint8_t> picture = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
  products.Edit();
  products.FieldByName("FI_IMAGEN")->SetAsBytes(picture);
  products.Post();
  EXPECT_EQ(TSistemaFiles::LoadImagen(*products.FieldByName("FI_IMAGEN")), picture);

  sistema().SistemaOpenFiles();
  TNUXTORTable& fixed = sistema().FX_FIXED;
  fixed.First();
  while (!fixed.Eof() && fixed.FieldByName("FX_TIPO")->AsString() != "B") fixed.Next();
  // The loop may also have ended at the end of the table, where there would be no cost record to
  // read.
  ASSERT_FALSE(fixed.Eof());
  // Ten bytes longer than the record and filled with a value other than zero, so bytes that were
  // never written can be told from bytes that were cleared.
  std::vector<uint8_t> buffer(kRegCostosSize + 10, 0xEE);
  TSistemaFiles::BlobFixedCostos(fixed, "FX_COSTOS", buffer.data(), buffer.size());
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + kRegCostosSize, buffer.end()), std::vector<uint8_t>(10, 0));
  // The tail is cut off again, so the conversion gets an image of exactly the record's size.
  RegCostos costs = CostosFromImage(std::vector<uint8_t>(buffer.begin(), buffer.begin() + kRegCostosSize));
  ReadFixedCostos(costs);
  EXPECT_GT(costs.CostoPromedioBs, Currency());
}

// Runs nxtool server-admin as the server's administrator; the exit code.
int ServerAdmin(int port, const std::string& arguments) {
  int exit_code = -1;
  // The error output is joined to the normal one, so a failure message shows the reason. Input
  // comes from /dev/null, so a question from the tool meets the end of input and can't block the
  // test.
  const std::string output = kelvo_test::RunBuiltTool(
      "nxtool", "server-admin 127.0.0.1:" + std::to_string(port) + " Admin " + arguments + " 2>&1 </dev/null",
      exit_code);
  EXPECT_EQ(exit_code, 0) << arguments << ": " << output;
  return exit_code;
}

TEST_F(DataModulesTest, TheServerRouteLogsInAndShowsTheEnginesRefusalWithoutFallingBack) {
  // Declared before the server, so it is destroyed after it and the folder outlives the process
  // that works in it.
  kelvo_test::TempDir server_dir;
  // Set before the server and the tool are started, because a child process receives a copy of the
  // environment at its start.
  setenv("NUXTOR_PASSWORD", "QWTlerk", 1);
  setenv("NUXTOR_ENCRYPTION_PASSWORD", Settings().ENCRIPTPASSWORD.c_str(), 1);
  // The server shares the program's encryption password.
  kelvo_test::ServerProcess server(server_dir.path(), {"EncryptionPassword = " + Settings().ENCRIPTPASSWORD});
  // The port goes into the company row below, so a server that didn't come up has to end the test
  // here.
  ASSERT_NE(server.MainPort(), 0);
  ServerAdmin(server.AdminPort(), "add-database qzDataBase " + folder + "/Empre001/Data");
  {
    TNUXTORTable company;
    sistema().Openfiles(company, "Sempresas.DAT", Settings().LOCALPATH, nullptr, true);
    company.First();
    company.Edit();
    company.FieldByName("FE_TIPOCONEXION")->SetAsBoolean(true);
    company.FieldByName("FE_MAINIP")->SetAsString("127.0.0.1");
    company.FieldByName("FE_MAINPORT")->SetAsInteger(server.MainPort());
    company.FieldByName("FE_TIMEOUT")->SetAsInteger(60);
    company.FieldByName("FE_USERBD")->SetAsString("Admin");
    // The row holds the password enciphered with the program's own key, the form in which the
    // program expects to read it back before it logs in.
    company.FieldByName("FE_PASSWORDBD")->SetAsString(CriptClave(1, "QWTlerk", ClaveCriptografica));
    company.Post();
  }

  // The login with the company's stored credentials is accepted; the
  // server refuses the database the program names, which it does not
  // serve (11294), and the program says so.
  EXPECT_FALSE(sistema().InitConexionesDatos(true));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "No es posible establecer la conexión con el servidor de datos. <Error:# 11294>");
  // The log is written by another process and may lag behind the client, so the test waits for the
  // login line before it counts refusals.
  EXPECT_TRUE(server.WaitForLog("Login"));
  EXPECT_EQ(server.CountLog("Login denied") + server.CountLog("Invalid login"), 0);
  EXPECT_TRUE(Settings().DB_TIPOSERVIDOR);
  for (const nuxtor::TNUXTORDatabase* database : {&sistema().qzDataBaseI, &sistema().qzDataBaseII})
    EXPECT_FALSE(database->Connected());
  // The refusal comes after a successful login, so this shows that the session opened for it is
  // closed again.
  EXPECT_FALSE(sistema().qzSessionComponent.Active());
  // The failed connection leaves this setting on; it is turned off here before the fixture takes
  // the company down.
  Settings().DB_TIPOSERVIDOR = false;
}

}  // namespace
