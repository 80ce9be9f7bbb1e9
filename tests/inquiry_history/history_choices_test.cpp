/*
 * Checks how the check boxes of the history choices become the code lists of a THistoryQuery. A
 * test builds choices for an origin number, loads or changes the boxes, then reads back the filter
 * lists, the checks or what is visible. The fixture has its own folder, so a settings file exists
 * just where a test writes one, and that must happen before LoadValoresOperaciones runs. A filter
 * list holds the checked codes, then 255 as its end mark, then zeros up to eleven entries.
 */
#include "inquiry/history/history_choices.h"

#include <filesystem>
#include <fstream>

#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class HistoryChoicesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    PathMapper().SetBaseDirectory(folder.path());
    Settings().EXECPATH = "Programa\\";
    // The folder is lower case while EXECPATH has a capital and a backslash. The path mapper has
    // to bring the two together under the base directory, or the files written here would not be
    // found.
    std::filesystem::create_directories(folder.File("programa/metrics"));
  }
  void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the load. Binary mode keeps the CR LF pairs as given.
    std::ofstream(folder.File("programa/metrics/" + name), std::ios::binary) << bytes;
  }
  static std::vector<int> Codes(const ArrayOperaciones& array) { return {array.begin(), array.end()}; }

  kelvo_test::TempDir folder;
};

TEST_F(HistoryChoicesTest, TheDesignBoxesGiveTheWorkedExampleFilter) {
  THistoryChoices choices(0);
  choices.LoadValoresOperaciones();  // no settings file: the design state
  THistoryQuery query;
  choices.InitFilter(query);
  EXPECT_EQ(Codes(query.RFilterVentas), (std::vector<int>{11, 13, 12, 255, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Codes(query.RFilterStatus), (std::vector<int>{1, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(query.RFilterInventario[0], 255);
  EXPECT_EQ(query.RFilterCompras[0], 255);
}

TEST_F(HistoryChoicesTest, TheSupplierOriginWithoutAFileAsksPurchasesAndReturnsProcessed) {
  THistoryChoices choices(1);
  choices.LoadValoresOperaciones();
  THistoryQuery query;
  choices.InitFilter(query);
  EXPECT_EQ(query.RFilterVentas[0], 255);
  EXPECT_EQ(Codes(query.RFilterCompras), (std::vector<int>{6, 7, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Codes(query.RFilterStatus), (std::vector<int>{1, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(choices.RowVisible(kFilaCliente, true));
  EXPECT_FALSE(choices.RowVisible(kFilaVendedor, true));
  EXPECT_TRUE(choices.RowVisible(kFilaOtro, true));
  EXPECT_FALSE(choices.GroupVisible(kGrupoVentas));
  EXPECT_FALSE(choices.GroupVisible(kGrupoInventario));
  EXPECT_TRUE(choices.GroupVisible(kGrupoCompras));
}

TEST_F(HistoryChoicesTest, TheFourthLineIsDealtOverSalesPurchasesInventoryAndStatus) {
  // Sales 001001, purchases 10000, inventory 0001, status 1100.
  Write("Historico0.qz", "MS Serif\r\n8\r\n1\r\n001001100000001110\r\n");
  // The digits follow box order, not code order: the third and sixth sales digits check 11 and 12,
  // the first purchase digit 5, the fourth inventory digit 4, and the first two status digits 2
  // and 4.
  THistoryChoices choices(0);
  choices.LoadValoresOperaciones();
  THistoryQuery query;
  choices.InitFilter(query);
  EXPECT_EQ(Codes(query.RFilterVentas), (std::vector<int>{11, 12, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Codes(query.RFilterCompras), (std::vector<int>{5, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Codes(query.RFilterInventario), (std::vector<int>{4, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The line stops one short: "Anuladas" stays unchecked.
  EXPECT_EQ(Codes(query.RFilterStatus), (std::vector<int>{2, 4, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(HistoryChoicesTest, AFileOfFewerThanFourLinesKeepsTheDesignBoxes) {
  Write("Historico2.qz", "");
  THistoryChoices choices(2);
  choices.LoadValoresOperaciones();
  EXPECT_TRUE(choices.Checked(kGrupoVentas, 11));
  EXPECT_TRUE(choices.Checked(kGrupoStatus, 1));
  EXPECT_FALSE(choices.RowVisible(kFilaCliente, false));
  EXPECT_TRUE(choices.RowVisible(kFilaVendedor, false));
  EXPECT_FALSE(choices.RowVisible(kFilaCentro, false));
}

TEST_F(HistoryChoicesTest, AHiddenOrdersBoxStaysOutUnlessMarkAllOrTheFileChecksIt) {
  THistoryChoices choices(0);
  choices.HideBox(kGrupoVentas, 10);
  choices.MarkGroup(kGrupoVentas, false);
  choices.Groups[kGrupoVentas][2].Box.Checked = true;  // "Facturas"
  THistoryQuery query;
  choices.InitFilter(query);
  EXPECT_EQ(Codes(query.RFilterVentas), (std::vector<int>{11, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  choices.MarkGroup(kGrupoVentas, true);
  choices.InitFilter(query);
  // The codes come in box order, which is not numeric. Marking the whole group checks the hidden
  // 10 as well.
  EXPECT_EQ(Codes(query.RFilterVentas), (std::vector<int>{9, 10, 11, 14, 13, 12, 255, 0, 0, 0, 0}));

  THistoryChoices saved(0);
  saved.HideBox(kGrupoVentas, 10);
  EXPECT_FALSE(saved.Checked(kGrupoVentas, 10));
  // The first three lines have no effect on the boxes. The second digit of the fourth belongs to
  // code 10, which gets checked though its box is hidden.
  saved.LoadValoresOperaciones(std::string_view("a\nb\nc\n01\n"));
  EXPECT_TRUE(saved.Checked(kGrupoVentas, 10));
}

TEST_F(HistoryChoicesTest, AGroupWithEveryBoxHiddenHides) {
  THistoryChoices choices(0);
  for (uint8_t tag : {1, 2, 3, 4}) choices.HideBox(kGrupoInventario, tag);
  EXPECT_FALSE(choices.GroupVisible(kGrupoInventario));
  EXPECT_TRUE(choices.GroupVisible(kGrupoCompras));
}

}  // namespace
