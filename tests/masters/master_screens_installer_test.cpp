// Installing the shipped master screens: into a new company inside its
// all-or-nothing guarantee, and into an older company that lacks them,
// adding what is missing and overwriting nothing.
#include "core/schema/master_screens_installer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core/schema/company_installer.h"
#include "core/schema/schema_registry.h"
#include "core/schema/table_writer.h"
#include "masters/shipped_screens.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Both paths begin with a slash and are appended to the installation folder.
const char kSystem[] = "/Empre001/UsersConfig";
const char kConfig[] = "/Empre001/FileConfig";

// Binary mode keeps CR LF as it is. A file that cannot be opened gives an empty string, not an
// error.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  // Keys are paths relative to the folder, and only regular files count, so a new empty directory
  // would go unnoticed.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = Bytes(entry.path());
  return files;
}

// Reads one column of a configuration table, one entry per row in table order. The session lives
// only for this call, so it is closed again before the caller starts another install step.
std::vector<std::string> Dictionary(const std::string& folder, const std::string& table, const char* field) {
  TInstallSession session(folder, folder + "/Empre001/Data", folder + kConfig);
  return ReadTextField(session.Config(), table, field);
}

// The table must be known to the schema registry, since the result is used without a test.
int FieldCount(const char* table) { return static_cast<int>(FindSchemaTable(table)->Fields.size()); }

// Compares the files and rows written with the shipped set, and the summary's counts with both.
TEST(MasterScreensInstallerTest, ANewCompanyHoldsTheLayoutsAndADictionaryRowPerField) {
  kelvo_test::TempDir dir;
  const std::string folder = dir.File("Kelvo");
  const TMasterScreens screens = ShippedMasterScreens();
  const TInstallSummary summary = InstallCompany(folder, false, {}, &screens);
  EXPECT_EQ(summary.Layouts, 14);
  for (const TInstallFile& layout : screens.Layouts)
    EXPECT_EQ(Bytes(folder + kSystem + "/" + layout.StoredPath), layout.Bytes) << layout.StoredPath;
  int rows = 0;
  for (const TInstallFile& file : screens.Dictionaries) {
    // Two cuts lead from file to data table: "Sclientesconfig.tsv" less 4 characters is the
    // dictionary Sclientesconfig, and less the 6 of "config" it is Sclientes, whose field count
    // gives the expected rows.
    const std::string table = file.StoredPath.substr(0, file.StoredPath.size() - 4);
    const std::string data = table.substr(0, table.size() - 6);
    EXPECT_EQ(static_cast<int>(Dictionary(folder, table, "FS_CAMPO").size()), FieldCount(data.c_str())) << table;
    rows += FieldCount(data.c_str());
  }
  // The summary counts the rows of all dictionaries together, hence the running total.
  EXPECT_EQ(summary.DictionaryRows, rows);
  const std::vector<std::string> titles = Dictionary(folder, "Sclientesconfig", "FS_TITULO");
  // The accented title must survive the way from the shipped text through the table and back.
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Código"), titles.end());
  const std::vector<std::string> lookups = Dictionary(folder, "Sclientesconfig", "FS_LOOKUPFILE");
  EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "Svendedores"), 2);
}

TEST(MasterScreensInstallerTest, AFaultyDictionaryLeavesNoCompanyBehind) {
  kelvo_test::TempDir dir;
  const std::string folder = dir.File("Kelvo");
  TMasterScreens screens = ShippedMasterScreens();
  // The rest of the set is as shipped, so this added dictionary alone makes the install fail.
  screens.Dictionaries.push_back({"Szonasconfig.tsv", "FS_CAMPO\tFS_TITULO\nFZ_COLOR\tColor\n"});
  EXPECT_THROW(InstallCompany(folder, false, {}, &screens), EInstallError);
  // The installation folder itself must be gone, not just the company inside it.
  EXPECT_FALSE(fs::exists(folder));
}

// The steps build on one another in the same folder: refusals first, then a completed older
// company, a second run, and last a prefixed set.
TEST(MasterScreensInstallerTest, AnOlderCompanyGetsWhatItLacksAndNothingElseAndItsPrefix) {
  kelvo_test::TempDir dir;
  const std::string folder = dir.File("Kelvo");
  // Installed without screens, which gives the state of an older company.
  InstallCompany(folder, false);
  // Nothing was installed in this folder, so there is no company to add to.
  EXPECT_THROW(AddMasterScreens(dir.File("otra"), ShippedMasterScreens()), EInstallError);
  // A company whose install was killed is not finished by adding screens.
  std::ofstream(folder + "/" + kPendingInstall) << "";
  EXPECT_THROW(AddMasterScreens(folder, ShippedMasterScreens()), EInstallError);
  // With the marker gone the same company is accepted by the call further down.
  fs::remove(folder + "/" + kPendingInstall);
  // What the user already has: a screen of their own and a title they chose.
  std::ofstream(folder + kSystem + "/FMASTER07.SYS", std::ios::binary) << "propia\r\n";
  {
    // The block closes this session before AddMasterScreens works on the same tables.
    TInstallSession session(folder, folder + "/Empre001/Data", folder + kConfig);
    TTableWriter rows(session.Config(), "Sclientesconfig");
    // A single row, for FC_CODIGO; the other fields of Sclientes have no row yet.
    rows.New().Text("FS_CAMPO", "FC_CODIGO").Text("FS_TITULO", "Mi código").Boolean("FS_EDIT", true).Append();
  }

  const TInstallSummary added = AddMasterScreens(folder, ShippedMasterScreens());
  // One less than the 14 shipped, because FMASTER07.SYS already exists.
  EXPECT_EQ(added.Layouts, 13);
  EXPECT_EQ(Bytes(folder + kSystem + "/FMASTER07.SYS"), "propia\r\n");
  EXPECT_EQ(Bytes(folder + kSystem + "/FMASTER04.SYS"),
            ShippedMasterLayouts()[4].Bytes);  // sorted by name: 00 01 02 03 04
  const std::vector<std::string> campos = Dictionary(folder, "Sclientesconfig", "FS_CAMPO");
  // The total equals the field count and FC_CODIGO occurs once, so the missing rows were added and
  // the user's row was not doubled.
  EXPECT_EQ(static_cast<int>(campos.size()), FieldCount("Sclientes"));
  EXPECT_EQ(std::count(campos.begin(), campos.end(), "FC_CODIGO"), 1);
  const std::vector<std::string> titles = Dictionary(folder, "Sclientesconfig", "FS_TITULO");
  // Both columns are read in the same row order, so the position of the code among the names is
  // also that of its title.
  const auto code = std::find(campos.begin(), campos.end(), "FC_CODIGO") - campos.begin();
  EXPECT_EQ(titles.at(static_cast<std::size_t>(code)), "Mi código");

  // A second run finds nothing to add and changes no byte.
  const auto before = Contents(folder + "/Empre001");
  const TInstallSummary again = AddMasterScreens(folder, ShippedMasterScreens());
  EXPECT_EQ(again.Layouts, 0);
  EXPECT_EQ(again.DictionaryRows, 0);
  // Compares names and bytes of all the company's files, so even rewriting a table with a changed
  // header would show.
  EXPECT_TRUE(Contents(folder + "/Empre001") == before);

  // A company whose inventory tables carry a prefix names its product and
  // department screens and dictionaries with it.
  TInstallSummary prefixed;
  {
    TInstallSession session(folder, folder + "/Empre001/Data", folder + kConfig);
    // Called directly, with the prefix given by hand, on a company that already has the unprefixed
    // screens.
    InstallMasterScreens(session, folder + kSystem, "B", ShippedMasterScreens(), prefixed);
  }
  // Only FMASTERB00 and FMASTERB01 are new; the other layouts carry no prefix and already exist,
  // so they are skipped.
  EXPECT_EQ(prefixed.Layouts, 2);
  EXPECT_TRUE(fs::exists(folder + kSystem + "/FMASTERB00.SYS"));
  EXPECT_TRUE(fs::exists(folder + kSystem + "/FMASTERB01.SYS"));
  // The prefix goes into the dictionary's name, but its rows still describe the fields of
  // Sinventario.
  EXPECT_EQ(static_cast<int>(Dictionary(folder, "SinventarioBconfig", "FS_CAMPO").size()), FieldCount("Sinventario"));
}

}  // namespace
