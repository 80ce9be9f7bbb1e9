/*
 * Checks the column layout of the history view: loading it for an origin, editing it and saving
 * it. Loaded reads the settings file, so a test that wants one calls Write first. The file has
 * four head lines, font size, font name, orientation and the digits of the operation boxes,
 * followed by one line per column. A column entry is two digits of id, three of width and then the
 * title, so "02070Fecha" is column 2, 70 wide. Where the file gives no usable column, the eight
 * defaults show.
 */
#include "inquiry/history/history_columns.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class HistoryColumnsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    PathMapper().SetBaseDirectory(folder.path());
    Settings().EXECPATH = "Programa\\";
    std::filesystem::create_directories(folder.File("programa/metrics"));
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder.File("programa/metrics/" + name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    // Reads raw bytes, so the line ends and the Windows-1252 letters can be compared exactly. A
    // file that cannot be opened gives an empty string.
    std::ifstream file(folder.File("programa/metrics/" + name), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  static THistoryColumns Loaded(uint8_t origin) {
    THistoryColumns columns;
    // The origin comes first because it is part of the name of the file InitForma reads, as in
    // Historico2.qz for origin 2.
    columns.SetOrigin(origin);
    columns.InitForma();
    return columns;
  }
  static std::vector<int> Ids(const THistoryColumns& columns) {
    std::vector<int> ids;
    for (const auto& column : columns.Columns()) ids.push_back(column.Id);
    return ids;
  }

  kelvo_test::TempDir folder;
};

// Ids in display order, not sorted: column 3 leads.
const std::vector<int> kDefaultIds{3, 0, 1, 2, 4, 12, 6, 15};

TEST_F(HistoryColumnsTest, WithoutAFileTheEightDefaultColumnsShow) {
  THistoryColumns columns = Loaded(2);
  EXPECT_EQ(columns.FilePath(), "Programa\\Metrics\\Historico2.qz");
  EXPECT_EQ(Ids(columns), kDefaultIds);
  const auto shown = columns.Columns();
  EXPECT_EQ(shown[0].Width, 250);
  EXPECT_EQ(shown[0].Title, "Descripción del Item");
  EXPECT_EQ(shown[3].Width, 70);
  EXPECT_EQ(shown[3].Title, "Fecha");
  EXPECT_EQ(shown[7].Width, 120);
  EXPECT_EQ(shown[7].Title, "Total sin Impuesto");
  EXPECT_EQ(columns.EditFont, 8);
  EXPECT_EQ(columns.SelectFont, "MS Serif");
  EXPECT_EQ(columns.RadioOrientation, 1);
  // The literals join to 19 digits: six for sales, five for purchases, four for inventory and four
  // for status.
  EXPECT_EQ(columns.ConstructOperaciones(), "001011" "00000" "0000" "0010");
  EXPECT_EQ(columns.ListaDisponibles.size(), 20u);
}

TEST_F(HistoryColumnsTest, TheProductHistoryTitlesThePartyColumnWithTheMenuCaptions) {
  THistoryColumns columns = Loaded(0);
  EXPECT_EQ(columns.ListaDisponibles[3], "03250Clientes /Proveedores /Responsable");
  EXPECT_EQ(columns.ListaDisponibles[4].substr(0, 5), "04100");
}

TEST_F(HistoryColumnsTest, AFourLineFileKeepsItsFontOrientationAndKindsWithTheDefaultColumns) {
  // The kinds line splits into 000000, 11000, 0000 and 0001, so the first two purchase boxes and
  // the last status box end up checked.
  Write("Historico0.qz", "10\r\nArial\r\n0\r\n0000001100000000001\r\n");
  THistoryColumns columns = Loaded(0);
  EXPECT_EQ(Ids(columns), kDefaultIds);
  EXPECT_EQ(columns.EditFont, 10);
  EXPECT_EQ(columns.SelectFont, "Arial");
  EXPECT_EQ(columns.RadioOrientation, 0);
  EXPECT_EQ(columns.ConstructOperaciones(), "0000001100000000001");
  EXPECT_TRUE(columns.Groups[kGrupoCompras][0].Checked);  // "Ordenes Compra"
  EXPECT_TRUE(columns.Groups[kGrupoStatus][3].Checked);   // "Anuladas"
}

TEST_F(HistoryColumnsTest, SavingWritesTheFivePartsInCrLfAndWindows1252AndReadsBack) {
  THistoryColumns columns = Loaded(2);
  columns.EditFont = 9;
  columns.SelectFont = "Courier New";
  columns.RadioOrientation = 0;
  columns.ListItems = {"02070Fecha", "13100Lote o Talla", "03250Descripción del Item"};
  std::string error;
  ASSERT_TRUE(columns.Grabar(&error));
  // The kinds are still the defaults, loaded with no file present. The \xF3 escape ends at the n,
  // which is no hex digit; a letter from a to f there would be taken into it.
  EXPECT_EQ(Read("Historico2.qz"),
            "9\r\nCourier New\r\n0\r\n0010110000000000010\r\n02070Fecha\r\n13100Lote o Talla\r\n"
            "03250Descripci\xF3n del Item\r\n");
  THistoryColumns again = Loaded(2);
  EXPECT_EQ(again.ListItems, columns.ListItems);
  EXPECT_EQ(again.EditFont, 9);
  EXPECT_EQ(again.SelectFont, "Courier New");
}

TEST_F(HistoryColumnsTest, AFailedSaveGivesTheMessage) {
  THistoryColumns columns = Loaded(0);
  // With its folder gone the file cannot be created, which makes the save fail.
  std::filesystem::remove_all(folder.File("programa/metrics"));
  std::string error;
  EXPECT_FALSE(columns.Grabar(&error));
  EXPECT_EQ(error, "La configuración no puede ser grabada.");
}

TEST_F(HistoryColumnsTest, DraggingAddsOnceMovesInsideAndDeletes) {
  THistoryColumns columns = Loaded(2);
  const std::string fecha = columns.ListaDisponibles[2];
  columns.ListItems.clear();
  EXPECT_TRUE(columns.AddEntry(fecha));
  EXPECT_FALSE(columns.AddEntry(fecha));
  EXPECT_TRUE(columns.AddEntry(columns.ListaDisponibles[0]));
  EXPECT_TRUE(columns.AddEntry(columns.ListaDisponibles[1]));
  EXPECT_EQ(Ids(columns), (std::vector<int>{2, 0, 1}));
  // The last entry goes to the front and the others shift down: 2, 0, 1 becomes 1, 2, 0.
  EXPECT_TRUE(columns.MoveEntry(2, 0));
  EXPECT_EQ(Ids(columns), (std::vector<int>{1, 2, 0}));
  EXPECT_FALSE(columns.MoveEntry(1, 1));
  EXPECT_FALSE(columns.MoveEntry(1, 3));  // empty space
  EXPECT_TRUE(columns.DeleteEntry(1));
  EXPECT_FALSE(columns.DeleteEntry(5));
  EXPECT_EQ(Ids(columns), (std::vector<int>{1, 0}));
}

TEST_F(HistoryColumnsTest, TheSupplierOriginShowsPurchasesAndStatusAndSavesSixZerosForSales) {
  THistoryColumns columns = Loaded(1);
  columns.ApplyOriginRules();
  EXPECT_FALSE(columns.GroupVisible(kGrupoVentas));
  EXPECT_FALSE(columns.GroupVisible(kGrupoInventario));
  EXPECT_TRUE(columns.GroupVisible(kGrupoCompras));
  EXPECT_TRUE(columns.GroupVisible(kGrupoStatus));
  EXPECT_EQ(columns.ConstructOperaciones(), "000000" "00110" "0000" "0010");
  THistoryColumns customers = Loaded(2);
  EXPECT_TRUE(customers.GroupVisible(kGrupoVentas));
  EXPECT_FALSE(customers.GroupVisible(kGrupoCompras));
  EXPECT_FALSE(customers.GroupVisible(kGrupoInventario));
  customers.MarkGroup(kGrupoStatus, true);
  // Status begins at position 15, after 6 + 5 + 4 digits.
  EXPECT_EQ(customers.ConstructOperaciones().substr(15), "1111");
  customers.MarkGroup(kGrupoVentas, false);
  EXPECT_EQ(customers.ConstructOperaciones().substr(0, 6), "000000");
}

// A malformed file must not stop the view: bad entries are skipped, a bad
// head line takes the design value, and with nothing left the defaults show.
TEST_F(HistoryColumnsTest, AMalformedFileIsReadAsFarAsItMakesSense) {
  // In the first case "0207Fe" has 07F as its width, 99 is not a column id, and AB and X00 are not
  // numbers, which leaves column 12 alone. A font size of 99 is brought down to 12, while a word
  // in its place gives 8.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> ids;
    int font;
    int orientation;
  } cases[] = {
      {"bad entries skipped", "8\r\nArial\r\n1\r\n1\r\n0207Fe\r\n99100X\r\nAB100X\r\n02X00Y\r\n12050Cantidad\r\n", {12}, 8, 1},
      {"short lines", "x\r\n", kDefaultIds, 8, 1},
      {"bad head", "grande\r\nArial\r\nvertical\r\n1\r\n01060Documento\r\n", {1}, 8, 1},
      {"font out of range", "99\r\nArial\r\n0\r\n\r\n", kDefaultIds, 12, 0},
      {"nothing valid", "8\r\nArial\r\n1\r\n1\r\nabc\r\n\r\n", kDefaultIds, 8, 1},
      {"empty", "", kDefaultIds, 8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening for output truncates, so each case replaces the file of the one before.
    Write("Historico0.qz", c.bytes);
    THistoryColumns columns = Loaded(0);
    EXPECT_EQ(Ids(columns), c.ids);
    EXPECT_EQ(columns.EditFont, c.font);
    EXPECT_EQ(columns.RadioOrientation, c.orientation);
  }
  std::string many = "8\r\nArial\r\n1\r\n1\r\n";
  // Thirty valid entries for the same column: the load gives 20 and, unlike AddEntry, does not
  // turn away repeats.
  for (int i = 0; i < 30; ++i) many += "01060Documento\r\n";
  Write("Historico0.qz", many);
  EXPECT_EQ(Loaded(0).Columns().size(), 20u);
}

}  // namespace
