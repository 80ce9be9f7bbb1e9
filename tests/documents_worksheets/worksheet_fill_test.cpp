// The fill of a count sheet on the demo company: one row per product, lot
// or size/colour cell, the stock of the sheet's warehouse or of the
// product-wide row, the detail units summed over the warehouse's visible
// rows, the products left out, and the stock table never written.
#include "documents/worksheets/worksheet_fill.h"

#include <gtest/gtest.h>

#include "tests/documents_worksheets/worksheet_fixture.h"

namespace {

class WorksheetFillTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    // A plain product with its warehouse's row and a location.
    SetStock("P0001", 1, "", 0, "120", "120", "A-1");
    // Only the product-wide row, counted in detail units (capacity 6).
    DeleteStock("P0002", 1);
    SetStock("P0002", -1, "", 0, "9", "4", "GEN");
    EditProduct("P0002", [](posting::TRowWriter& w) { w.C("FI_CAPACIDAD", Currency::FromInteger(6)); });
    // No stock row at all.
    DeleteStock("P0003", 1);
    // Classifications 1 and 2 never enter a sheet.
    EditProduct("P0004", [](posting::TRowWriter& w) { w.I("FI_CLASIFICACION", 1); });
    EditProduct("P0005", [](posting::TRowWriter& w) { w.I("FI_CLASIFICACION", 2); });
    // Three lots, capacity 12: the third's row is hidden, so its detail
    // units do not count.
    AddLot("P0006", "C300", 3003, "9.00");
    EditProduct("P0006", [](posting::TRowWriter& w) { w.C("FI_CAPACIDAD", Currency::FromInteger(12)); });
    SetStock("P0006", 1, "A100", 1001, "5", "2");
    SetStock("P0006", 1, "B200", 2002, "3", "4");
    SetStock("P0006", 1, "C300", 3003, "1", "7", "", false);
    // A cell of the 3 × 2 matrix with stock.
    SetStock("P0007", 1, "M/Azul", 0, "4", "0", "B-2");
    // Three sizes and no colours; a missing category.
    AddCategory("ZAP", {"38", "39", "40"}, {});
    AddProduct("P0008", "Zapato", "ZAP", 2);
    AddProduct("P0009", "Sin categoría", "NOEXISTE", 2);
    // What the fill reads is on disk before the files are compared.
    inv().InventarioCloseFiles();
    inv().InventarioOpenFiles();
    sheet_ = std::make_unique<TWorksheetTable>(modules->SistemaFiles);
    ASSERT_EQ(sheet_->Open('A'), TWorksheetTable::TOpen::Ok);
  }
  void TearDown() override {
    if (sheet_) sheet_->Close(false);
    sheet_.reset();
    WorksheetTest::TearDown();
  }

  std::vector<std::string> Fill(const std::function<void(TWorksheetFill&)>& set = {}) {
    TWorksheetFill fill(*modules, sheet_->Table());
    fill.DepSource = 1;
    if (set) set(fill);
    fill.MakeFileAjuste();
    return SheetRows(sheet_->Table());
  }

  std::unique_ptr<TWorksheetTable> sheet_;
};

TEST_F(WorksheetFillTest, OneRowPerProductLotAndCellWithTheWarehousesStock) {
  const auto files_before = StockFiles();
  const std::vector<std::string> rows = Fill();
  // code|lot|description|stock|detail|location|detail flag|count|changed
  const std::vector<std::string> expected = {
      "P0001||120|0|A-1|0|120|0",
      "P0002||9|4|GEN|1|9|0",  // the product-wide row and its own detail units
      "P0003||0|0||0|0|0",
      "P0006|A100|5|6||1|5|0",  // 2 + 4: the hidden row left out
      "P0006|B200|3|0||0|3|0",
      "P0006|C300|1|0||0|1|0",
      "P0007|L/Azul|0|0||0|0|0",
      "P0007|L/Rojo|0|0||0|0|0",
      "P0007|M/Azul|4|0|B-2|0|4|0",
      "P0007|M/Rojo|0|0||0|0|0",
      "P0007|S/Azul|0|0||0|0|0",
      "P0007|S/Rojo|0|0||0|0|0",
      "P0008|38|0|0||0|0|0",
      "P0008|39|0|0||0|0|0",
      "P0008|40|0|0||0|0|0",
  };
  std::vector<std::string> without_description;
  for (const std::string& row : rows) {
    const size_t first = row.find('|');
    const size_t second = row.find('|', first + 1);
    const size_t third = row.find('|', second + 1);
    without_description.push_back(row.substr(0, second) + row.substr(third));
  }
  EXPECT_EQ(without_description, expected);

  // The descriptions of a matrix cell and of a lot.
  nuxtor::TNUXTORTable& t = sheet_->Table();
  ASSERT_TRUE(t.FindKey({nuxtor::Variant("P0007"), nuxtor::Variant("S/Rojo")}));
  EXPECT_EQ(t.FieldByName("FA_DESCRIPCION")->AsString(), "Franela de algodón S/Rojo");
  ASSERT_TRUE(t.FindKey({nuxtor::Variant("P0006"), nuxtor::Variant("A100")}));
  EXPECT_EQ(t.FieldByName("FA_DESCRIPCION")->AsString(), "Jarabe para la tos 120 ml      10.00 Lote : A100");
  EXPECT_EQ(t.FieldByName("FA_DEPOSITOSOURCE")->AsInteger(), 0);  // not kept per warehouse
  ASSERT_TRUE(t.FindKey({nuxtor::Variant("P0001")}));
  EXPECT_EQ(t.FieldByName("FA_DEPOSITOSOURCE")->AsInteger(), 1);

  // A read: the stock table's files are byte for byte as they were.
  inv().InventarioCloseFiles();
  EXPECT_EQ(StockFiles(), files_before);
  inv().InventarioOpenFiles();
}

TEST_F(WorksheetFillTest, LeftOutProducts) {
  // Kept per warehouse while no warehouse is shown: P0001 to P0005 out.
  std::vector<std::string> rows = Fill([](TWorksheetFill& fill) { fill.SelectorVisible = false; });
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().substr(0, 5), "P0006");

  // Only negative stock (or detail units).
  sheet_->Empty();
  SetStock("P0001", 1, "", 0, "-2", "0");
  rows = Fill([](TWorksheetFill& fill) { fill.SoloExistenciaNegativa = true; });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 6), "P0001|");
}

TEST_F(WorksheetFillTest, AWarehouseChangeReplacesEveryCountAndMarksEveryRow) {
  Fill();
  nuxtor::TNUXTORTable& t = sheet_->Table();
  ASSERT_TRUE(t.FindKey({nuxtor::Variant("P0001")}));
  t.Edit();
  t.FieldByName("FA_EXISTENCIAFISICA")->SetAsCurrency(Currency::FromInteger(8));
  t.Post();
  TWorksheetFill fill(*modules, t);
  fill.ReReadWarehouse(2);
  const std::vector<std::string> rows = SheetRows(t);
  ASSERT_EQ(rows.size(), 15u);
  for (const std::string& row : rows) EXPECT_EQ(row.back(), '1') << row;
  // Warehouse 2 holds nothing: P0001's count is its (empty) stock again;
  // P0002 still reads the product-wide row.
  EXPECT_EQ(rows[0].substr(0, 6), "P0001|");
  EXPECT_NE(rows[0].find("|0|0||0|0|1"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("|9|4|GEN|1|9|1"), std::string::npos) << rows[1];
  ASSERT_TRUE(t.FindKey({nuxtor::Variant("P0001")}));
  EXPECT_EQ(t.FieldByName("FA_DEPOSITOSOURCE")->AsInteger(), 2);
  ASSERT_TRUE(t.FindKey({nuxtor::Variant("P0006")}));
  EXPECT_EQ(t.FieldByName("FA_DEPOSITOSOURCE")->AsInteger(), 0);
}

}  // namespace
