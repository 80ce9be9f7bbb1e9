#include "core/schema/company_installer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "core/schema/schema_registry.h"
#include "core/schema/table_writer.h"
#include "engine/storage/os_layer.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

bool Installed(const TSchemaTable& table) {
  return table.Folder != TSchemaFolder::Accounting && table.Folder != TSchemaFolder::PointOfSale;
}

// Every file under `folder` with its size and modification time.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::ostringstream state;
    state << (entry.is_regular_file() ? entry.file_size() : 0) << "@"
          << entry.last_write_time().time_since_epoch().count();
    files[fs::relative(entry.path(), folder).string()] = state.str();
  }
  return files;
}

// Asks a second process for the record count of every installed table; it
// opens each table and selects every registered index first.
std::map<std::string, int> CountsSeenByAnotherProcess(const std::string& folder) {
  kelvo_test::ScenarioProcess child("company_counts", {folder});
  std::map<std::string, int> counts;
  for (std::string line = child.ReadLine(); !line.empty(); line = child.ReadLine()) {
    std::istringstream fields(line);
    std::string table;
    int count = -1;
    fields >> table >> count;
    counts[table] = count;
  }
  EXPECT_EQ(child.Wait(), 0);
  return counts;
}

TEST(CompanyInstallerTest, DemoCompanyOpensInAnotherProcessWithEveryIndexAndItsSeededCounts) {
  kelvo_test::TempDir dir;
  const std::string folder = dir.File("Kelvo");
  const TInstallSummary summary = InstallCompany(folder, true);

  std::map<std::string, int> expected = {
      {"Sempresas", 1},
      {"SSistema", 1},
      {"Smoneda", 2},
      {"Sdepositos", 2},
      {"Scategoria", 1},
      {"Sinventario", 5},
      {"SinvDep", 5},
      {"Sclientes", 3},
      {"Scargosfijos", 2},  // C0002's monthly charge, C0003's biweekly one
      {"Sproveedor", 3},
      {"Svendedores", 1},  // the counter seller
      {"Sclasificacion", 1},
      {"SInstitucion", 1},
      {"Starjetas", 1},
      {"Sbancos", 1},
      {"SFormasPago", 2},  // "Pago Móvil" and "Divisas"
      {"STipoRetencion", 2},  // "Honorarios" and "Servicios"
      {"STipoRetencionDetalle", 2},
      // Currencies, warehouses, the category, products, customers, suppliers,
      // the seller, the bank account and the card.
      {"SFixed", 2 + 2 + 1 + 5 + 3 + 3 + 1 + 1 + 1},
      {"Susuarios", 1},  // the administrator
      {"SOperacionInv", 0},
  };
  const std::map<std::string, int> counts = CountsSeenByAnotherProcess(folder);
  int installed = 0;
  for (const TSchemaTable& table : SchemaTables()) {
    if (!Installed(table)) {
      EXPECT_EQ(counts.count(table.Name), 0u) << table.Name << " belongs to another product";
      continue;
    }
    ++installed;
    ASSERT_EQ(counts.count(table.Name), 1u) << table.Name << " did not open with its indexes";
    const auto wanted = expected.find(table.Name);
    EXPECT_EQ(counts.at(table.Name), wanted == expected.end() ? 0 : wanted->second) << table.Name;
  }
  // And the annulment folder's own copies of the document tables.
  EXPECT_EQ(summary.Tables, installed + static_cast<int>(std::size(kAnnulmentTables)));
  int seeded = 0;
  for (const auto& [table, count] : expected) seeded += count;
  EXPECT_EQ(summary.Records, seeded);

  // The folder tree: one company tree that the upper-case paths find (the
  // fiscal folder of the station set-up too), the kind folders of the print
  // formats, and the program's own folders.
  for (const char* path :
       {"Empre001/Data", "Empre001/Data/FISCAL", "Empre001/Data/Sucursales", "Empre001/Historia", "Empre001/UsersConfig", "Empre001/FileConfig", "Empre001/Tmp",
        "Empre001/Reports", "Empre001/ConfigR/FACTURAS", "Empre001/ConfigR/BANCOS/CHEQUES", "Metrics", "TMP"}) {
    EXPECT_TRUE(fs::is_directory(folder + "/" + path)) << path;
  }
  EXPECT_FALSE(fs::exists(folder + "/EMPRE001"));
}

TEST(CompanyInstallerTest, AFolderThatHoldsACompanyIsRefusedAndLeftAsItWas) {
  kelvo_test::TempDir dir;
  const std::string folder = dir.File("Kelvo");
  InstallCompany(folder, false);
  const auto before = Snapshot(folder);
  for (bool demo : {false, true}) {
    try {
      InstallCompany(folder, demo);
      ADD_FAILURE() << "a second installation was accepted";
    } catch (const EInstallError& error) {
      EXPECT_NE(std::string(error.what()).find("ya contiene una empresa"), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(Snapshot(folder), before);

  // A company tree written in other case is the same company.
  const std::string other = dir.File("Otra");
  fs::create_directories(other + "/EMPRE001");
  EXPECT_THROW(InstallCompany(other, false), EInstallError);
  EXPECT_EQ(Snapshot(other).size(), 1u);
}

TEST(CompanyInstallerTest, AFailedRunLeavesNothingBehind) {
  kelvo_test::TempDir dir;
  // A folder with something of its own keeps exactly that.
  const std::string folder = dir.File("Kelvo");
  fs::create_directories(folder);
  std::ofstream(folder + "/leeme.txt") << "del usuario\n";
  nuxtor::OSFailNext(nuxtor::TOSFault::Write);
  EXPECT_ANY_THROW(InstallCompany(folder, true));
  nuxtor::OSClearFaults();
  EXPECT_EQ(Snapshot(folder).size(), 1u);
  EXPECT_TRUE(fs::exists(folder + "/leeme.txt"));

  // A folder the run created goes with it.
  const std::string fresh = dir.File("Nueva");
  nuxtor::OSFailNext(nuxtor::TOSFault::Write);
  EXPECT_ANY_THROW(InstallCompany(fresh, false));
  nuxtor::OSClearFaults();
  EXPECT_FALSE(fs::exists(fresh));

  // And the folder can then be installed for real.
  EXPECT_NO_THROW(InstallCompany(fresh, false));
}

// A run killed while it makes the tables cannot undo itself; the next run
// removes what that one made, keeps what the folder held before and
// installs. The half-made company was refused as one already installed.
TEST(CompanyInstallerTest, ARunKilledHalfwayIsUndoneByTheNextRun) {
  kelvo_test::TempDir dir;
  const std::string folder = dir.File("Kelvo");
  fs::create_directories(folder);
  std::ofstream(folder + "/leeme.txt") << "del usuario\n";
  {
    kelvo_test::ScenarioProcess child("install_company", {folder});
    const auto making_tables = [&] {
      std::error_code ignored;
      for (const fs::directory_entry& entry : fs::directory_iterator(folder + "/Empre001/Data", ignored))
        if (entry.path().extension() == ".dat") return true;
      return false;
    };
    while (!making_tables() && !child.Ended()) std::this_thread::yield();
    ASSERT_FALSE(child.Ended()) << "the run ended before it was killed";
    kill(child.Pid(), SIGKILL);
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  }
  ASSERT_TRUE(fs::exists(folder + "/Empre001"));

  const TInstallSummary summary = InstallCompany(folder, true);
  EXPECT_GT(summary.Tables, 0);
  EXPECT_FALSE(fs::exists(folder + "/Instalacion.pendiente"));
  std::ifstream kept(folder + "/leeme.txt");
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "del usuario");
  const std::map<std::string, int> counts = CountsSeenByAnotherProcess(folder);
  EXPECT_EQ(counts.at("Sempresas"), 1);
  EXPECT_EQ(counts.at("Sinventario"), 5);
  EXPECT_EQ(counts.at("Sclientes"), 3);
  // Installed now: a further run is refused as before.
  EXPECT_THROW(InstallCompany(folder, true), EInstallError);
}

TEST(CompanyInstallerTest, APathThatIsAFileIsRefused) {
  kelvo_test::TempDir dir;
  std::ofstream(dir.File("archivo")) << "x";
  EXPECT_THROW(InstallCompany(dir.File("archivo"), false), EInstallError);
}

}  // namespace

// The second process of a run that the test kills: installs the demo
// company in args[0].
KELVO_SCENARIO(install_company) {
  InstallCompany(args.at(0), true);
  return 0;
}

// The second process: opens every installed table of the company in
// args[0], selects each registered index and reports "<table> <records>".
KELVO_SCENARIO(company_counts) {
  const std::string folder = args.at(0);
  try {
    TInstallSession session(folder, folder + "/Empre001/Data", folder + "/Empre001/FileConfig");
    for (const TSchemaTable& table : SchemaTables()) {
      if (!Installed(table)) continue;
      nuxtor::TDataDirectory* database = table.Folder == TSchemaFolder::Local        ? session.Local()
                                         : table.Folder == TSchemaFolder::Config     ? session.Config()
                                         : table.Folder == TSchemaFolder::Sucursales ? session.Sucursales()
                                                                                     : session.Data();
      std::vector<std::string> indexes;
      for (const TSchemaIndex& index : table.Indexes) indexes.push_back(index.Name);
      const int32_t count = CheckEngineTable(database, SchemaFileName(table, "", "", ""), indexes);
      kelvo_test::ScenarioSay(table.Name + " " + std::to_string(count));
    }
  } catch (const std::exception& error) {
    kelvo_test::ScenarioSay(std::string("error ") + error.what());
    return 1;
  }
  return 0;
}
