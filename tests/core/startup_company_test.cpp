// The main block and the company load on an installed demo company:
// creation order, the start-up failure, "REPARAR", INITDIR.TXT, the derived
// directories, the first run, the address memo and the station's company
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/backup/restore_swap.h"
#include "core/com_ports.h"
#include "core/startup/company_load.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core/startup_fixture.h"

namespace startup_test {
namespace {

namespace fs = std::filesystem;

// Compared whole with what the main block creates, so an added, missing or moved entry fails the
// test.
const std::vector<std::string> kCreationOrder = {
    "TMenuDataModule",   "TMenuPrincipal",   "TBancosFiles",     "TClientesFiles",     "TInventarioFiles",
    "TProveedoresFiles", "TSistemaFiles",    "TDataModuleTrans", "TKelvoCalculator",   "TKelvoCalendarioForm",
    "TKelvoInfoSystemForm", "TKelvoWaitForm", "TEForm",          "TCambio_Fecha"};
// A box as the fixture records it, its parts joined by '|'. An unreadable table adds a line break
// and the cause after this text.
constexpr const char* kFailureBox = "Error Inicialización|1|La aplicación no puede ser inicializada";

// The helpers open the company table for one use and close it again, so between calls a test can
// start the program or copy, damage and remove the table's files.
class CompanyLoadTest : public StartupTest {
 protected:
  // Binary mode keeps the line ends as the test wrote them, and the file is closed on return,
  // before the program reads it.
  void WriteInitDir(const std::string& text) {
    std::ofstream file(Native("INITDIR.TXT"), std::ios::binary);
    file << text;
  }
  // Edits the company record through the program's own table.
  void EditCompany(const std::function<void(nuxtor::TNUXTORTable&)>& edit) {
    TStartupTables& tables = components.Tables();
    tables.EmpresaOpenFiles();
    tables.FE_EMPRESA().First();
    tables.FE_EMPRESA().Edit();
    edit(tables.FE_EMPRESA());
    tables.FE_EMPRESA().Post();
    tables.EmpresaCloseFiles();
  }
  // The company table's files in the program folder.
  std::vector<fs::path> CompanyFiles() const {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      // The stem is compared with its exact letter case and the extension is ignored. Subfolders
      // are not searched, so the station's copy is not picked up.
      if (entry.path().stem() == "Sempresas") files.push_back(entry.path());
    }
    EXPECT_EQ(files.size(), 3u);
    return files;
  }
  std::string CompanyText(const char* field) {
    TStartupTables& tables = components.Tables();
    tables.EmpresaOpenFiles();
    tables.FE_EMPRESA().First();
    // Copied into a string before the table closes.
    const std::string value = tables.FE_EMPRESA().FieldByName(field)->AsString();
    tables.EmpresaCloseFiles();
    return value;
  }
};

// The station's serial ports come from "Puertos.cfg" of the program folder;
// lines it cannot read are skipped and leave the default device.
TEST_F(CompanyLoadTest, ReadsThisComputersSerialPortsAtStart) {
  {
    // The letter case differs from "Puertos.cfg", so finding the file must not depend on it. The
    // inner block closes the file before the start.
    std::ofstream file(Native("puertos.CFG"), std::ios::binary);
    // Usable lines may have blanks around the name and the path, a lower-case name, either line
    // end, or none on the last line. Comments, an empty path, port 0, a port that is no number and
    // another kind of device are skipped.
    file << "; pole display and drawer\r\n"
            "COM1=/dev/ttyUSB0\r\n"
            "  com2 =  /dev/pts/7  \n"
            "# COM3=/dev/commented\n"
            "COM4=\n"
            "COM0=/dev/zero-port\n"
            "COMx=/dev/not-a-number\n"
            "LPT1=/dev/lp0\n"
            "COM12=/dev/ttyACM0";
  }
  EXPECT_TRUE(KelvoMainBlock(components, {}));
  const std::map<int, std::string> expected{{1, "/dev/ttyUSB0"}, {2, "/dev/pts/7"}, {12, "/dev/ttyACM0"}};
  EXPECT_EQ(Settings().ComDevicePaths, expected);
  // The default device counts from zero, so COM3 is ttyS2. COM4 also gets its default, because its
  // line in the file had no path.
  EXPECT_EQ(ComDevicePath(3), "/dev/ttyS2");
  EXPECT_EQ(ComDevicePath(4), "/dev/ttyS3");
  // A missing file reports 0 ports and does not wipe the ones already loaded.
  EXPECT_EQ(LoadComPortsFile(Native("no-such-file.cfg")), 0);
  EXPECT_EQ(Settings().ComDevicePaths, expected);
}

// The connection key of the database server comes from "Estacion.cfg" of
// the program folder; without a usable line the built-in key stays.
TEST_F(CompanyLoadTest, ReadsThisComputersConnectionKeyAtStart) {
  const std::string built_in = Settings().ENCRIPTPASSWORD;
  // The first file shows that outer blanks are trimmed, the inner one is kept and the name may be
  // in lower case. In the second, a comment, an empty value and a line without '=' all leave the
  // key as it was.
  for (const auto& [contents, expected] : std::vector<std::pair<std::string, std::string>>{
           {"; la clave\r\n  claveconexion =  CLAVE 2026  \r\nOtra=1\n", "CLAVE 2026"},
           {"# ClaveConexion=COMENTADA\nClaveConexion=\nClaveConexion\n", built_in},
       }) {
    SCOPED_TRACE(contents);
    // Without this, the key read in the first round would still be set in the second, where the
    // built-in one is expected.
    Settings().ENCRIPTPASSWORD = built_in;
    std::ofstream(Native("estacion.CFG"), std::ios::binary) << contents;
    EXPECT_TRUE(KelvoMainBlock(components, {}));
    EXPECT_EQ(Settings().ENCRIPTPASSWORD, expected);
  }
}

// The branch role comes from the company record; a value outside the three
// roles is none.
TEST_F(CompanyLoadTest, ReadsTheBranchRoleOfTheCompany) {
  for (const auto& [stored, expected] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {7, 0}, {0, 0}}) {
    SCOPED_TRACE(stored);
    EditCompany([stored](nuxtor::TNUXTORTable& t) { t.FieldByName("FE_TIPOSUCURSAL")->SetAsInteger(stored); });
    EXPECT_TRUE(KelvoMainBlock(components, {}));
    EXPECT_EQ(Settings().TipoSucursal, expected);
    // The menu call is the last one made to the host and carries the corrected role: a stored 7
    // arrives as 0.
    EXPECT_EQ(components.host.calls.back(), "InitMenuDeSucursales " + std::to_string(expected));
  }
}

TEST_F(CompanyLoadTest, LoadsTheDemoCompanyAfterCreatingEverythingInOrder) {
  EXPECT_TRUE(KelvoMainBlock(components, {}));
  EXPECT_EQ(components.created, kCreationOrder);
  // No form and no message box: a normal start goes through without asking anything.
  EXPECT_TRUE(components.shown.empty());
  EXPECT_TRUE(boxes.empty());
  const TKelvoSettings& s = Settings();
  EXPECT_EQ(s.Nombre_Empresa, "Comercial Demostración, C.A.");
  EXPECT_EQ(s.RIF, "J-00000000-0");
  EXPECT_EQ(s.Telefonos, "0212-0000000");
  EXPECT_EQ(s.ProgramHigVersion, 10.1);
  EXPECT_EQ(s.ProgramRevision, "XE2CV");
  EXPECT_EQ(s.TipoSucursal, 0);
  EXPECT_EQ(s.DATAPATH, "Empre001\\Data\\");
  EXPECT_EQ(s.HISTORIADATAPATH, "Empre001\\Data\\");
  EXPECT_EQ(s.REPORTCONFIGORG, "EMPRE001\\Reports\\");
  EXPECT_EQ(s.DATABASEPATH, "");
  // The program folder is turned into its stored form and gets a closing backslash. Normalizing
  // first removes "." and ".." parts that would spoil the text comparison.
  EXPECT_EQ(s.LOCALPATH, TPathMapper::ToStored(fs::path(folder).lexically_normal().string()) + "\\");
  EXPECT_EQ(components.host.calls.back(), "InitMenuDeSucursales 0");
}

TEST_F(CompanyLoadTest, AnInterruptedRestoreIsUndoneBeforeTheTablesOpen) {
  // A restore killed after moving the users table aside.
  const std::string data = ResolvePath("Empre001\\Data");
  fs::create_directories(data + "/" + kKeepFolder);
  std::string journal;
  for (const fs::directory_entry& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    // Ignores letter case and extension, so all of the users table's files are moved, not just its
    // data file.
    if (AnsiSameText(entry.path().stem().string(), "Susuarios")) {
      fs::rename(entry.path(), data + "/" + kKeepFolder + "/" + name);
      // One journal line for each file moved: the word, a tab and the name. The closing "end" line
      // is written after the last of them.
      journal += "keep\t" + name + "\n";
    }
  }
  // If no file had been moved there would be nothing to undo, and the checks below would pass
  // without testing the recovery.
  ASSERT_FALSE(journal.empty());
  std::ofstream(data + "/" + kJournalFile) << journal << "end\n";
  EXPECT_TRUE(KelvoMainBlock(components, {}));
  // A data directory without users leads to the first-run choice, so the absence of forms and
  // boxes shows that the table was back in time.
  EXPECT_TRUE(components.shown.empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(FileExists("Empre001\\Data\\Susuarios.DAT"));
  // The kept files' folder and the journal must both go, or the next start would find a restore to
  // undo again.
  EXPECT_FALSE(fs::exists(data + "/" + kKeepFolder));
  EXPECT_FALSE(fs::exists(data + "/" + kJournalFile));
}

TEST_F(CompanyLoadTest, MissingOrEmptyCompanyTableFailsTheStartUp) {
  TStartupTables& tables = components.Tables();
  tables.EmpresaOpenFiles();
  tables.FE_EMPRESA().First();
  // Leaves the table's files in place but without a row, the first of two ways to have no company.
  tables.FE_EMPRESA().Delete();
  tables.EmpresaCloseFiles();
  EXPECT_FALSE(KelvoMainBlock(components, {}));
  EXPECT_EQ(boxes, std::vector<std::string>{kFailureBox});
  // After the failure message, what was already created is destroyed, as the last recorded step.
  EXPECT_EQ(components.created.back(), "DestroyAll");

  // Second way: the files themselves are gone. The recorded boxes are cleared so that the
  // comparison sees just those of this start.
  for (const fs::path& file : CompanyFiles()) fs::remove(file);
  boxes.clear();
  EXPECT_FALSE(KelvoMainBlock(components, {}));
  EXPECT_EQ(boxes, std::vector<std::string>{kFailureBox});
}

TEST_F(CompanyLoadTest, AnUnreadableCompanyTableFailsTheStartUpInOneBox) {
  // A data file whose header is garbage cannot be opened.
  for (const fs::path& file : CompanyFiles()) {
    // Overwrites the data file alone; the table's other files stay valid, so the failure comes
    // from the header.
    if (file.extension() == ".dat") std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
  }
  EXPECT_FALSE(KelvoMainBlock(components, {}));
  ASSERT_EQ(boxes.size(), 1u);
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test. The 2 added below covers the line break, so a longer text means that a cause was really
  // written.
  EXPECT_EQ(boxes[0].rfind(std::string(kFailureBox) + "\r\n", 0), 0u) << boxes[0];
  EXPECT_GT(boxes[0].size(), std::string(kFailureBox).size() + 2) << "the cause follows";
}

TEST_F(CompanyLoadTest, OnlyTheExactWordStartsFileMaintenance) {
  // In lower case the word is no error: the program starts normally and opens no maintenance form.
  EXPECT_TRUE(KelvoMainBlock(components, {"reparar"}));
  EXPECT_TRUE(components.shown.empty());
  EXPECT_TRUE(KelvoMainBlock(components, {"REPARAR"}));
  EXPECT_EQ(components.shown, std::vector<std::string>{"TKelvoReindexForm"});
}

TEST_F(CompanyLoadTest, InitDirRewritesTheDirectoriesItNamesAndGoes) {
  // Each line stands for one directory by its position: the first is data, the second, left empty,
  // is history, and the third is system.
  WriteInitDir("Nueva\\Data\r\n\r\nNueva\\Formas\r\n");
  ASSERT_TRUE(KelvoMainBlock(components, {"REPARAR"}));
  // Removed once used, so a later start does not rewrite the directories again.
  EXPECT_FALSE(fs::exists(Native("INITDIR.TXT")));
  const TKelvoSettings& s = Settings();
  // A closing backslash is added in the settings. For the empty line that leaves a lone backslash,
  // while the record itself stores an empty text.
  EXPECT_EQ(s.DATAPATH, "Nueva\\Data\\");
  EXPECT_EQ(s.FIXDATAPATH, "Nueva\\Data\\");
  EXPECT_EQ(s.HISTORICOPATH, "\\");  // an empty line empties the directory
  EXPECT_EQ(s.SYSTEMPATH, "Nueva\\Formas\\");
  EXPECT_EQ(s.CONFIGPATH, "Empre001\\FileConfig\\");  // line 4 absent: kept
  EXPECT_EQ(CompanyText("FE_DIRHISTORIA"), "");
  EXPECT_EQ(CompanyText("FE_DIRSISTEMA"), "Empre001\\FileConfig\\");
  // The new data directory holds no users: the first-run choice follows.
  EXPECT_EQ(components.shown.back(), "TConfigMainForm");
  // Stops here if there is no box, since taking the front of an empty list is undefined.
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().substr(0, 40), "2|Los directorios de datos para la aplic");
}

TEST_F(CompanyLoadTest, InitDirOfManyLinesStoresSeven) {
  std::string text;
  for (int line = 1; line <= 300; ++line) text += "Dir" + std::to_string(line) + "\n";
  WriteInitDir(text);
  LoadCompany();
  TStartupTables& tables = components.Tables();
  tables.EmpresaOpenFiles();
  tables.FE_EMPRESA().First();
  // LoadDirectorios fills the fields of the current record, so the caller puts it in edit mode
  // before and posts it after.
  tables.FE_EMPRESA().Edit();
  LoadDirectorios(tables);
  tables.FE_EMPRESA().Post();
  EXPECT_EQ(tables.FE_EMPRESA().FieldByName("FE_DIRDATOS")->AsString(), "Dir1");
  EXPECT_EQ(tables.FE_EMPRESA().FieldByName("FE_DIRFORMATOS")->AsString(), "Dir7");
  EXPECT_EQ(tables.FE_EMPRESA().FieldByName("FE_DIRCONTABILIDAD")->AsString(), "");
  tables.EmpresaCloseFiles();
  EXPECT_FALSE(fs::exists(Native("INITDIR.TXT")));
}

TEST_F(CompanyLoadTest, AddressMemoIsCutIntoAtMostFiveLines) {
  SplitMemo("Av. Principal\r\nCaracas");
  EXPECT_EQ(Settings().Detalles[0], "Av. Principal");
  EXPECT_EQ(Settings().Detalles[1], "Caracas");
  EXPECT_EQ(Settings().Detalles[2], "");

  std::string hundred;
  // Neighbouring letters differ, so a cut that is off by one character would show.
  for (int i = 1; i <= 100; ++i) hundred.push_back(static_cast<char>('A' + i % 26));
  SplitMemo(hundred);
  // A long line is cut every 44 characters: 43 are kept and one is lost. The pieces start at 0, 44
  // and 88, and the last holds the remaining 12.
  EXPECT_EQ(Settings().Detalles[0], hundred.substr(0, 43));
  EXPECT_EQ(Settings().Detalles[1], hundred.substr(44, 43));  // character 44 dropped
  EXPECT_EQ(Settings().Detalles[2], hundred.substr(88));      // and 88
  EXPECT_EQ(Settings().Detalles[3], "");

  // The empty third line takes up a place, so "5" is the fifth and last one kept; "6" and "7" are
  // discarded.
  SplitMemo("1\r\n2\r\n\r\n4\r\n5\r\n6\r\n7");
  EXPECT_EQ(Settings().Detalles[2], "");  // empty lines count
  EXPECT_EQ(Settings().Detalles[4], "5");
  EXPECT_EQ(Settings().Detalles[5], "");
  EXPECT_EQ(Settings().Detalles[6], "");

  // The literal is split because a hexadecimal escape takes in all the hexadecimal digits that
  // follow, and the "a" of "ame" is one.
  SplitMemo("Calle \xD1" "ame");  // Windows-1252 bytes
  EXPECT_EQ(Settings().Detalles[0], "Calle Ñame");

  // The same splitting through the stored record: its lines become the separate address settings,
  // and the unused one stays empty.
  EditCompany([](nuxtor::TNUXTORTable& e) { e.FieldByName("FE_DIRECCION1")->SetAsString("Línea 1\r\nLínea 2"); });
  ASSERT_TRUE(KelvoMainBlock(components, {}));
  EXPECT_EQ(Settings().Direccion01, "Línea 1");
  EXPECT_EQ(Settings().Direccion02, "Línea 2");
  EXPECT_EQ(Settings().Direccion03, "");
}

TEST_F(CompanyLoadTest, StationFileThatDiffersOnlyInItsLogoReplacesTheLogo) {
  // The logos differ in length as well as content, so a replacement that kept the old size would
  // be noticed.
  const std::vector<uint8_t> company_logo = {1, 2, 3};
  const std::vector<uint8_t> station_logo = {9, 8, 7, 6, 5};
  EditCompany([&](nuxtor::TNUXTORTable& e) {
    e.FieldByName("FE_LOGO")->SetAsBytes(company_logo);
    e.FieldByName("FE_DIREMPRESA")->SetAsString("Estacion\\");
  });
  // The station's file: a copy of the company's with another logo.
  fs::create_directory(Native("Estacion"));
  // Copied after the edit above, so both records name the station's directory and hold the same
  // data. Copying earlier would leave more than the logo different.
  for (const fs::path& file : CompanyFiles()) {
    fs::copy_file(file, Native("Estacion/SEMPRESAS" + file.extension().string()));
  }
  {
    // The database and the table live in an inner block, so they are gone before the main block
    // opens the same files. The table finds its directory through the database name, which must be
    // the same in both.
    nuxtor::TNUXTORDatabase station;
    station.SetDatabaseName("PruebaEstacion");
    station.SetDirectory(Native("Estacion"));
    station.Open();
    nuxtor::TNUXTORTable table;
    table.SetDatabaseName("PruebaEstacion");
    table.SetTableName("SEMPRESAS");
    table.Open();
    table.Edit();
    table.FieldByName("FE_LOGO")->SetAsBytes(station_logo);
    table.Post();
    table.Close();
  }
  ASSERT_TRUE(KelvoMainBlock(components, {}));
  // The station's logo reaches the host.
  EXPECT_EQ(components.host.logo, station_logo);
  EXPECT_EQ(CompanyText("FE_TELEFONO"), "0212-0000000");
  TStartupTables& tables = components.Tables();
  tables.EmpresaOpenFiles();
  tables.FE_EMPRESA().First();
  // The company's own record now holds the new logo too, so the replacement is stored and not
  // merely shown.
  EXPECT_EQ(tables.FE_EMPRESA().FieldByName("FE_LOGO")->AsBytes(), station_logo);
  tables.EmpresaCloseFiles();
}

}  // namespace
}  // namespace startup_test
