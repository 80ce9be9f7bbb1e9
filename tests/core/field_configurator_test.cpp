// The user-field configurator over an installed demo company: names fill
// the dictionary's gaps, each type makes its column, the table keeps its
// records and collation, SAuto follows Sautorizados, a company in use or a
// failed restructure changes nothing, and the SAuto work copies go without
// taking Sautorizados with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/config/field_configurator.h"
#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/os_layer.h"
#include "tests/core/core_fixture.h"
#include "tests/core/installed_company.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;

// Both paths end in a slash, since file and folder names are appended to them directly.
void UseCompanyFolder(const std::string& folder) {
  TKelvoSettings& settings = Settings();
  settings.DATABASEPATH = folder + "/";
  settings.LOCALPATH = folder + "/";
}

// A row as the user adds it: the column name is empty and NewField is true, which leaves the
// naming to Grabar.
TNodoField Nuevo(const std::string& titulo, const std::string& tipo) {
  return {"", titulo, "Mensaje de " + titulo, tipo, true};
}

}  // namespace

namespace {

// Gives each test its own copy of the installed company with the system tables open and a
// configurator over them. Messages are collected in prompts and answered with OK, so a test can
// check what the user would have read.
class FieldConfiguratorTest : public CoreTest {
 protected:
  // The order matters: the files must be there and the settings must point at them before the
  // modules open anything, and the configurator needs the opened modules.
  void SetUp() override {
    CoreTest::SetUp();
    folder = dir.File("Kelvo");
    kelvo_test::CopyInstalledCompany(true, folder);
    UseCompanyFolder(folder);
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrOk;
    });
    modules = std::make_unique<TKelvoDataModules>(terminator);
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
    configurator = std::make_unique<TFieldConfigurator>(*modules);
  }
  // Undone in reverse. Faults are cleared first so that one still pending cannot hit the closing
  // of the files, and the configurator goes before the modules it refers to.
  void TearDown() override {
    nuxtor::OSClearFaults();
    configurator.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }

  std::string Data(const std::string& name) const { return folder + "/Empre001/Data/" + name; }

  // A data table opened on its own (after the configurator is done with it).
  std::unique_ptr<TNUXTORTable> OpenData(const std::string& name) {
    // The caller owns the table. Used as a temporary, as in OpenData("Sclientes")->LocaleID(), it
    // lasts until the end of that statement and does not hold the file during a later Grabar.
    auto table = std::make_unique<TNUXTORTable>();
    table->SetDatabaseName(folder + "/Empre001/Data/");
    table->SetTableName(name);
    table->Open();
    return table;
  }

  // The dictionary rows of table `number` as "name:type:title".
  std::vector<std::string> Rows(int number) {
    // Opens and closes the dictionary itself, so it is called while the dictionary is closed.
    // GetCampos also reports to OnProgress, which one test below relies on.
    configurator->ConfigOpenFiles(number);
    std::vector<std::string> rows;
    for (const TNodoField& node : configurator->GetCampos(number))
      rows.push_back(node.TbCampo + ":" + node.TbTipoStr + ":" + node.TbTitulo);
    configurator->ConfigCloseFiles(number);
    return rows;
  }

  // Writes a dictionary row and nothing else: the data table gets no column. This sets up names
  // that are taken before Grabar runs.
  void AddRow(int number, const std::string& name, const std::string& title) {
    configurator->ConfigOpenFiles(number);
    TNUXTORTable& dictionary = configurator->Dictionary(number);
    dictionary.Append();
    dictionary.FieldByName("FS_CAMPO")->SetAsString(name);
    dictionary.FieldByName("FS_TITULO")->SetAsString(title);
    dictionary.FieldByName("FS_TIPO")->SetAsString("Alfanumerico");
    dictionary.Post();
    configurator->ConfigCloseFiles(number);
  }

  // The folder is declared first and so removed last, after the members that work on its files.
  // The terminator likewise stands before the modules that are given it.
  kelvo_test::TempDir dir;
  std::string folder;
  std::vector<std::string> prompts;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TFieldConfigurator> configurator;
};

TEST(FieldNames, FreeNumbersAreReusedAndGrowPast999) {
  EXPECT_EQ(GetFieldNombre({}), "ZZCAMPO_001");
  EXPECT_EQ(GetFieldNombre({"ZZCAMPO_001", "ZZCAMPO_003"}), "ZZCAMPO_002");
  // With 1 to 999 taken, the next name simply grows to four digits and is not cut or started over.
  std::set<std::string> full;
  for (int n = 1; n <= 999; ++n) full.insert(NombreCampo(n));
  EXPECT_EQ(GetFieldNombre(full), "ZZCAMPO_1000");
}

TEST(FieldNames, TypeTextsAreMatchedWithoutCase) {
  struct Case {
    const char* text;
    bool known;
    nuxtor::TFieldType type;
    int32_t size;
  } cases[] = {
      {"Alfanumerico", true, nuxtor::ftString, 60}, {"AutoIncrementado", true, nuxtor::ftAutoInc, 0},
      {"Booleano", true, nuxtor::ftBoolean, 0},     {"Fecha", true, nuxtor::ftDateTime, 0},
      {"Grafico", true, nuxtor::ftGraphic, 0},      {"memo", true, nuxtor::ftMemo, 0},
      {"Numerico", true, nuxtor::ftBCD, 6},         {"Moneda", true, nuxtor::ftCurrency, 0},
      {"Texto", false, nuxtor::ftUnknown, 0},
  };
  for (const Case& c : cases) {
    nuxtor::TFieldType type = nuxtor::ftUnknown;
    // Starts at -1, a size no type has, so a known type that leaves the size unset is caught. For
    // an unknown text only the result is checked, not the two outputs.
    int32_t size = -1;
    EXPECT_EQ(ColumnaDeTipo(c.text, type, size), c.known) << c.text;
    if (!c.known) continue;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(size, c.size) << c.text;
  }
  std::vector<TNodoField> nodes = {{"ZZCAMPO_001", "Color", "", "Alfanumerico", false}};
  // Titles are found without regard to case; the answer is the position in the list, or -1.
  EXPECT_EQ(FindTitulo(nodes, "COLOR"), 0);
  EXPECT_EQ(FindTitulo(nodes, "Talla"), -1);
}

TEST_F(FieldConfiguratorTest, NewFieldsTakeTheGapsGetTheirColumnsAndTheRecordsStay) {
  AddRow(4, "ZZCAMPO_001", "Uno");
  AddRow(4, "ZZCAMPO_003", "Tres");
  // Read before the restructure, to be compared with the collation of the rebuilt table.
  const int32_t locale = OpenData("Sclientes")->LocaleID();
  // ZZCAMPO_003 is in the dictionary but left out of this list. Color takes the gap 002, and Alta
  // must then skip 003 and take 004, which shows that names are checked against the dictionary and
  // not just against the list.
  std::vector<TNodoField> nodes = {{"ZZCAMPO_001", "Uno", "", "Alfanumerico", false},
                                   Nuevo("Color", "Alfanumerico"), Nuevo("Alta", "Fecha")};

  std::vector<int> meter;
  configurator->OnProgress = [&meter](int percent) { meter.push_back(percent); };
  ASSERT_TRUE(configurator->Grabar(4, nodes));
  EXPECT_EQ(prompts, std::vector<std::string>{std::string(kProcesoConcluidoText)});
  ASSERT_FALSE(meter.empty());
  EXPECT_EQ(meter.back(), -1) << "the meter is hidden at the end";
  EXPECT_NE(std::find(meter.begin(), meter.end(), 100), meter.end());
  // Emptied so that the later check sees only the progress of Rows, which reads through the same
  // configurator and the same handler.
  meter.clear();
  EXPECT_EQ(nodes[1].TbCampo, "ZZCAMPO_002");
  EXPECT_EQ(nodes[2].TbCampo, "ZZCAMPO_004");
  // Grabar writes the chosen names into the caller's nodes and clears their new marks, so saving
  // the same list again would not add the fields twice.
  EXPECT_FALSE(HayCamposNuevos(nodes));
  EXPECT_FALSE(Settings()._MONOUSUARIOS);
  EXPECT_TRUE(modules->SistemaFiles.F_CONFIGINIT.Active()) << "the settings table is open again";
  EXPECT_EQ(Rows(4), (std::vector<std::string>{"ZZCAMPO_001:Alfanumerico:Uno", "ZZCAMPO_002:Alfanumerico:Color",
                                                "ZZCAMPO_003:Alfanumerico:Tres", "ZZCAMPO_004:Fecha:Alta"}));
  // One report per row read, each a quarter of four rows, then -1 to hide the meter.
  EXPECT_EQ(meter, (std::vector<int>{25, 50, 75, 100, -1})) << "reading four rows";

  configurator->ConfigOpenFiles(4);
  TNUXTORTable& dictionary = configurator->Dictionary(4);
  ASSERT_TRUE(dictionary.FindKey({std::string("ZZCAMPO_002")}));
  EXPECT_EQ(dictionary.FieldByName("FS_LONGITUD")->AsInteger(), 60);
  EXPECT_TRUE(dictionary.FieldByName("FS_MODIFICABLE")->AsBoolean());
  EXPECT_TRUE(dictionary.FieldByName("FS_EDIT")->AsBoolean());
  configurator->ConfigCloseFiles(4);

  // Opened once the configurator has closed its files. The three records and the collation must
  // have come through the rebuilding of the table.
  auto clientes = OpenData("Sclientes");
  EXPECT_EQ(clientes->RecordCount(), 3);
  EXPECT_EQ(clientes->LocaleID(), locale);
  ASSERT_NE(clientes->FindField("ZZCAMPO_002"), nullptr);
  EXPECT_EQ(clientes->FieldByName("ZZCAMPO_002")->DataType(), nuxtor::ftString);
  EXPECT_EQ(clientes->FieldByName("ZZCAMPO_002")->Size(), 60);
  EXPECT_EQ(clientes->FieldByName("ZZCAMPO_004")->DataType(), nuxtor::ftDateTime);
  EXPECT_EQ(clientes->FindField("ZZCAMPO_001"), nullptr) << "rows alone add no column";
}

TEST_F(FieldConfiguratorTest, AuthorisedPersonsAndTheirTemplateGetTheSameColumnsAndOnlyWorkCopiesGo) {
  // A table is three files, all copied, so that SAuto starts with the same structure as
  // Sautorizados.
  for (const char* ext : {".dat", ".idx", ".blb"})
    fs::copy_file(Data(std::string("Sautorizados") + ext), Data(std::string("SAuto") + ext),
                  fs::copy_options::overwrite_existing);
  const std::string tmp = folder + "/Empre001/Tmp/";
  // Two of these names are the work copy to be removed. The other two only begin alike, so
  // deleting by a pattern such as SAuto* would take them too.
  for (const char* name : {"SAuto.dat", "SAuto.idx", "Sautorizados.dat", "SAutoJUAN.dat"})
    std::ofstream(tmp + name) << "x";

  std::vector<TNodoField> nodes = {Nuevo("Activo", "Booleano"), Nuevo("Clave", "AutoIncrementado")};
  // Table 0 stands for two data tables: one save must add the columns to Sautorizados and to SAuto
  // alike.
  ASSERT_TRUE(configurator->Grabar(0, nodes));
  for (const char* name : {"Sautorizados", "SAuto"}) {
    auto table = OpenData(name);
    ASSERT_NE(table->FindField("ZZCAMPO_001"), nullptr) << name;
    EXPECT_EQ(table->FieldByName("ZZCAMPO_001")->DataType(), nuxtor::ftBoolean) << name;
    ASSERT_NE(table->FindField("ZZCAMPO_002"), nullptr) << name;
    EXPECT_EQ(table->FieldByName("ZZCAMPO_002")->DataType(), nuxtor::ftAutoInc) << name;
  }
  EXPECT_FALSE(fs::exists(tmp + "SAuto.dat"));
  EXPECT_FALSE(fs::exists(tmp + "SAuto.idx"));
  EXPECT_TRUE(fs::exists(tmp + "Sautorizados.dat"));
  EXPECT_TRUE(fs::exists(tmp + "SAutoJUAN.dat"));
}

TEST_F(FieldConfiguratorTest, WithTheTemporaryFolderInTheDataFolderNothingIsRemoved) {
  // Names the data folder in capitals and with backslashes. The two paths must be recognised as
  // the same folder although their texts differ; removing work copies there would delete the real
  // SAuto.
  Settings().TMPPATH = "EMPRE001\\DATA\\";
  for (const char* ext : {".dat", ".idx", ".blb"})
    fs::copy_file(Data(std::string("Sautorizados") + ext), Data(std::string("SAuto") + ext),
                  fs::copy_options::overwrite_existing);
  std::vector<TNodoField> nodes = {Nuevo("Nota", "Memo")};
  ASSERT_TRUE(configurator->Grabar(0, nodes));
  for (const char* name : {"Sautorizados.dat", "Sautorizados.idx", "SAuto.dat", "SAuto.idx"})
    EXPECT_TRUE(fs::exists(Data(name))) << name;
  EXPECT_NE(OpenData("SAuto")->FindField("ZZCAMPO_001"), nullptr);
}

TEST_F(FieldConfiguratorTest, ACompanyInUseElsewhereIsLeftAlone) {
  kelvo_test::ScenarioProcess other("company_system_tables_held", {folder});
  // Waits until the other process reports that it holds the tables. Without this the save could
  // run first and succeed.
  ASSERT_EQ(other.ReadLine(), "abierto");
  std::vector<TNodoField> nodes = {Nuevo("Color", "Alfanumerico")};
  EXPECT_FALSE(configurator->Grabar(4, nodes));
  EXPECT_EQ(prompts, std::vector<std::string>{std::string(kSistemaEnUsoText)});
  // The node stays marked as new, so the same list can be saved once the company is free.
  EXPECT_TRUE(nodes[0].NewField);
  EXPECT_FALSE(Settings()._MONOUSUARIOS);
  EXPECT_TRUE(modules->SistemaFiles.F_CONFIGINIT.Active());
  // The other process is ended and waited for before the files are opened again to see that
  // neither a row nor a column was added.
  other.SendLine("fin");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_TRUE(Rows(4).empty());
  EXPECT_EQ(OpenData("Sclientes")->FindField("ZZCAMPO_001"), nullptr);
}

TEST_F(FieldConfiguratorTest, AFailedRestructureLeavesNoRowAndTheNextSaveSucceeds) {
  std::vector<TNodoField> nodes = {Nuevo("Color", "Alfanumerico")};
  // Makes one rename fail, which breaks the restructure partway. The fault is used up by it, so
  // the second save below runs normally.
  nuxtor::OSFailNext(nuxtor::TOSFault::Rename);
  EXPECT_ANY_THROW(configurator->Grabar(4, nodes));
  EXPECT_FALSE(Settings()._MONOUSUARIOS);
  // No row may name a column that does not exist, so the rows must not remain when the table could
  // not be changed.
  EXPECT_TRUE(Rows(4).empty());
  {
    auto clientes = OpenData("Sclientes");
    EXPECT_EQ(clientes->RecordCount(), 3);
    EXPECT_EQ(clientes->FindField("ZZCAMPO_001"), nullptr);
  }
  EXPECT_TRUE(nodes[0].NewField);
  // The same nodes are saved again and get ZZCAMPO_001, as the failed attempt left neither a row
  // nor a column with that name.
  ASSERT_TRUE(configurator->Grabar(4, nodes));
  EXPECT_EQ(Rows(4), std::vector<std::string>{"ZZCAMPO_001:Alfanumerico:Color"});
}

TEST_F(FieldConfiguratorTest, AColumnLeftWithoutItsRowIsSkippedByTheNames) {
  std::vector<TNodoField> first = {Nuevo("Color", "Alfanumerico")};
  ASSERT_TRUE(configurator->Grabar(11, first));
  configurator->ConfigOpenFiles(11);
  TNUXTORTable& dictionary = configurator->Dictionary(11);
  ASSERT_TRUE(dictionary.FindKey({std::string("ZZCAMPO_001")}));
  // Takes away the row alone; the column ZZCAMPO_001 stays in Szonas. The next name must therefore
  // avoid the table's columns as well as the dictionary's rows, and becomes 002.
  dictionary.Delete();
  configurator->ConfigCloseFiles(11);

  std::vector<TNodoField> second = {Nuevo("Talla", "Numerico")};
  ASSERT_TRUE(configurator->Grabar(11, second));
  EXPECT_EQ(Rows(11), std::vector<std::string>{"ZZCAMPO_002:Numerico:Talla"});
  EXPECT_EQ(OpenData("Szonas")->FieldByName("ZZCAMPO_002")->DataType(), nuxtor::ftBCD);
}

TEST_F(FieldConfiguratorTest, TheOpenBankAreaIsClosedForTheRestructureAndOpenedAgain) {
  // The bank tables are open when the save starts, although the table has to be rebuilt.
  // Afterwards they must be open again, shared and not exclusive, and already show the new column.
  modules->BancosFiles.BancosOpenFiles();
  ASSERT_TRUE(modules->BancosFiles.FB_BANCO.Active());
  std::vector<TNodoField> nodes = {Nuevo("Agencia", "Alfanumerico")};
  ASSERT_TRUE(configurator->Grabar(1, nodes));
  EXPECT_TRUE(modules->BancosFiles.FB_BANCO.Active());
  EXPECT_FALSE(modules->BancosFiles.FB_BANCO.Exclusive());
  EXPECT_NE(modules->BancosFiles.FB_BANCO.FindField("ZZCAMPO_001"), nullptr);
}

}  // namespace

namespace {

TEST_F(FieldConfiguratorTest, ARowThatCannotBeWrittenTakesTheEarlierRowsBack) {
  int posts = 0;
  // Lets the first row be written and stops the second, so there is one row to take back. The
  // handler is set while the dictionary is still closed and works once Grabar opens it.
  configurator->Dictionary(9).BeforePost = [&](nuxtor::TDataSet&) {
    if (++posts == 2) throw std::runtime_error("disco lleno");
  };
  std::vector<TNodoField> nodes = {Nuevo("Banco", "Alfanumerico"), Nuevo("Vence", "Fecha")};
  EXPECT_THROW(configurator->Grabar(9, nodes), std::runtime_error);
  // The handler refers to the local counter, so it is removed before the test ends and the counter
  // goes.
  configurator->Dictionary(9).BeforePost = nullptr;
  EXPECT_TRUE(Rows(9).empty());
  EXPECT_TRUE(nodes[0].NewField && nodes[1].NewField);
  EXPECT_FALSE(Settings()._MONOUSUARIOS);
  // The columns stay without rows; the next save passes them by.
  ASSERT_TRUE(configurator->Grabar(9, nodes));
  // The failed save had already made columns 001 and 002, which keep their names without rows. The
  // second save therefore begins at 003.
  EXPECT_EQ(Rows(9), (std::vector<std::string>{"ZZCAMPO_003:Alfanumerico:Banco", "ZZCAMPO_004:Fecha:Vence"}));
}

}  // namespace
