// The stock lines without display: lines per warehouse, lot and cell; the
// rows written for typed stock and locations; totals, forbidden warehouses
// and inquiry.
#include "inventory/editors/stock_lines.h"

#include <gtest/gtest.h>

#include "tests/inventory_editors/editors_fixture.h"

namespace {

// Each test puts rows in the stock table, builds lines from them and a TStockSource, edits the
// lines as a clerk would and, where saving matters, reads the table back.
class StockLinesTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    stock = &Open("SinvDep" + Settings().PREFIJOINV);
  }
  // Type, product, warehouse, lot and lot number make up the key by which the rows are found
  // later, so a test adds one row per warehouse.
  void Row(int32_t warehouse, const char* existencia, bool visible, const char* puesto = "") {
    Add(*stock, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FT_TIPO")->SetAsInteger(kStockRowType);
      t.FieldByName("FT_CODIGOPRODUCTO")->SetAsString("S0001");
      t.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
      t.FieldByName("FT_LOTE")->SetAsString("");
      t.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
      t.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr(existencia));
      t.FieldByName("FT_EXISTENCIADETALLADA")->SetAsCurrency(Curr("1"));
      t.FieldByName("FT_VISIBLE")->SetAsBoolean(visible);
      t.FieldByName("FT_PUESTO")->SetAsString(puesto);
    });
  }
  // The common starting point: three warehouses, no lots and a cost of 24. Tests change single
  // fields of their own copy, and call it again to undo those changes.
  TStockSource Source() {
    TStockSource s;
    s.OkDepositos = true;
    s.Operation = 2;
    s.KeyProducto = "S0001";
    s.NameProduct = "TORNILLO";
    s.Warehouses = {{1, "Principal", true}, {2, "Tienda", true}, {3, "Vacio", false}};
    s.CostoPromedio = Curr("24");
    return s;
  }
  // The row of a warehouse, every field as text.
  std::string Stored(int32_t warehouse) {
    // The bar after the warehouse number is needed: without it, a search for warehouse 1 would
    // also match 10.
    for (const std::string& row : TableRows(*modules, "SinvDep" + Settings().PREFIJOINV))
      if (row.find("4|S0001|" + std::to_string(warehouse) + "|") == 0) return row;
    return "<ninguna>";
  }
  nuxtor::TNUXTORTable* stock = nullptr;
  std::vector<int32_t> audited;
  // SaveData calls this with a warehouse number. In these tests it is called for the inserted row
  // and not for rows that already existed.
  std::function<void(int32_t)> audit = [this](int32_t w) { audited.push_back(w); };
};

TEST_F(StockLinesTest, WithoutWarehousesOneLineInsertedAtWarehouseMinusOne) {
  TStockSource source = Source();
  // Without warehouses the list of three in the source is not used: the product gets a single line
  // under its own name.
  source.OkDepositos = false;
  source.Operation = 1;
  StockLines lines;
  ASSERT_EQ(lines.ActiveBodegas(false, source, stock), StockLines::TBuild::Built);
  ASSERT_EQ(lines.Lines().size(), 1u);
  EXPECT_EQ(lines.Lines()[0]._Deposito, -1);
  EXPECT_EQ(lines.Lines()[0].Texto, "TORNILLO");
  lines.Lines()[0].Existencia = Curr("5");
  lines.SaveData(*stock, "S0001", audit);
  EXPECT_EQ(audited, std::vector<int32_t>{-1});
  const std::string row = Stored(-1);
  // The row is cut just after the stock, so later fields do not matter here. If |5| is missing,
  // npos + 3 wraps round to 2, the text left is too short to match, and the whole row is printed.
  EXPECT_EQ(row.substr(0, row.find("|5|") + 3), "4|S0001|-1|<null>|0|True|<null>|5|") << row;  // an empty text is stored as null
}

TEST_F(StockLinesTest, TypedStockAndLocationsWriteTheirRows) {
  Row(1, "7", true, "A-1");
  Row(2, "7", false);
  Row(3, "4", true, "C-3");
  StockLines lines;
  ASSERT_EQ(lines.ActiveBodegas(false, Source(), stock), StockLines::TBuild::Built);
  ASSERT_EQ(lines.Lines().size(), 3u);
  EXPECT_EQ(lines.Lines()[0].AntExistenc, Curr("7"));
  EXPECT_EQ(lines.Lines()[0].Puesto, "A-1");
  // Warehouses 1 and 2 both hold 7 and both get 10 typed, so the only difference between them is
  // whether the row was visible.
  lines.Lines()[0].Existencia = Curr("10");
  lines.Lines()[1].Existencia = Curr("10");
  lines.Lines()[2].Puesto = "C-9";
  // Taken before saving, to compare the whole row afterwards.
  const std::string before3 = Stored(3);
  lines.SaveData(*stock, "S0001", audit);
  EXPECT_TRUE(audited.empty());
  nuxtor::TNUXTORTable& t = Open("SinvDep" + Settings().PREFIJOINV);
  auto field = [&](int32_t w, const char* name) {
    // The lookup gives all five key fields; the empty lot is passed as empty text even though the
    // table shows it as null.
    EXPECT_TRUE(t.FindKey({nuxtor::Variant(4), nuxtor::Variant("S0001"), nuxtor::Variant(w), nuxtor::Variant(""),
                           nuxtor::Variant(0)}));
    return t.FieldByName(name)->AsString();
  };
  // Visible: the difference added; hidden: the typed value.
  for (int32_t w : {1, 2}) {
    // Warehouse 1: 7 + (10 − 7) = 10. Warehouse 2: the 7 left in the hidden row is not added to,
    // so 10 and not 17, and the row becomes visible.
    EXPECT_EQ(field(w, "FT_EXISTENCIA"), "10") << w;
    EXPECT_EQ(field(w, "FT_INVENTARIOINICIALUND"), "10") << w;
    EXPECT_EQ(field(w, "FT_VISIBLE"), "True") << w;
  }
  // Location only: the location changes, nothing else.
  std::string expected = before3;
  // The expected row is the old one with only the location replaced, so a change in any other
  // field fails the comparison.
  expected.replace(expected.find("|C-3|"), 5, "|C-9|");
  EXPECT_EQ(Stored(3), expected);
  // Written again (a retry after a rollback would see the old rows): no
  // line's own state moved.
  EXPECT_EQ(lines.Lines()[0].AntExistenc, Curr("7"));
}

TEST_F(StockLinesTest, TotalsForbiddenWarehousesInquiryAndKeptValues) {
  Row(1, "10", true);
  Row(2, "3", true);
  TStockSource source = Source();
  // A forbidden warehouse loses its line but not its stock: 10 + 3 = 13 in the total.
  source.Forbidden = {2};
  StockLines lines;
  lines.ActiveBodegas(false, source, stock);
  // Vacio has no row in the table and still gets a line; only an inquiry leaves it out.
  ASSERT_EQ(lines.Lines().size(), 2u);  // Principal and Vacio
  EXPECT_EQ(lines.Lines()[0].Texto, "Principal");
  EXPECT_EQ(lines.Lines()[1].Texto, "Vacio");
  EXPECT_EQ(lines.TotExistencia(), Curr("13"));  // warehouse 2 counts
  // 10 at 24.00 with 6 detail units of a 12-unit pack: 240 + 6 × 2 = 252.
  source.Forbidden.clear();
  source.Warehouses.resize(1);
  StockLines one;
  one.ActiveBodegas(false, source, stock);
  one.Lines()[0].ExistDetallada = Curr("6");
  // The detail units are not part of this total; CostoDetallado gives them separately, from the
  // pack size it is passed.
  EXPECT_EQ(one.TotalCostoInv(), Curr("240"));
  EXPECT_EQ(one.TotalCostoInv() + one.CostoDetallado(Curr("12")), Curr("252"));
  // A pack size of zero gives a cost of zero, with no division by it.
  EXPECT_EQ(one.CostoDetallado(Currency()), Currency());
  // Rebuilt keeping lines: the typed value stays, the cost follows.
  one.Lines()[0].Existencia = Curr("11");
  source.CostoPromedio = Curr("30");
  // The table still holds 10, so 11 can only come from the line that was kept.
  one.ActiveBodegas(true, source, stock);
  EXPECT_EQ(one.Lines()[0].Existencia, Curr("11"));
  EXPECT_EQ(one.Lines()[0].CostoAlmacen, Curr("30"));
  // Inquiry: the empty warehouse without a location is not listed.
  source = Source();
  source.InInfoShow = true;
  StockLines inquiry;
  inquiry.ActiveBodegas(false, source, stock);
  EXPECT_EQ(inquiry.Lines().size(), 2u);
}

TEST_F(StockLinesTest, LotsAndMatrixCells) {
  TStockSource source = Source();
  source.IncludeLote = 1;
  StockLines lines;
  // Lots are asked for while LotsEnabled is still unset: the build reports it and leaves no lines.
  EXPECT_EQ(lines.ActiveBodegas(false, source, stock), StockLines::TBuild::SinLotes);
  EXPECT_TRUE(lines.Empty());
  source.LotsEnabled = true;
  // Given out of order on purpose of the sort check below; in each entry the price comes before
  // the cost, so L1 has price 6 and cost 4.
  source.Lots = {{"L2", 7, Curr("5"), Curr("3")}, {"L1", 9, Curr("6"), Curr("4")}};
  ASSERT_EQ(lines.ActiveBodegas(false, source, stock), StockLines::TBuild::Built);
  // 3 warehouses × 2 lots. The stock table has no rows in this test, so the lines come from the
  // source alone.
  ASSERT_EQ(lines.Lines().size(), 6u);
  // Sorted by warehouse, then lot; each with its lot's cost and price.
  EXPECT_EQ(lines.Lines()[0].LoteE, "L1");
  EXPECT_EQ(lines.Lines()[0].CostoAlmacen, Curr("4"));
  EXPECT_EQ(lines.Lines()[0].PrecioE, Curr("6"));
  EXPECT_EQ(lines.Lines()[1].LoteE, "L2");
  EXPECT_EQ(lines.Lines()[1].LoteAutoIncr, 7);
  source = Source();
  source.IncludeLote = 2;
  // Matrix cells are asked for, but the source has no axis values yet.
  EXPECT_EQ(lines.ActiveBodegas(false, source, stock), StockLines::TBuild::SinMatriz);
  source.EjeX = 2;
  // With no values on the second axis, the cell's text is the first axis value alone.
  source.EjeY = 0;
  source.TallasX = {"S", "M"};
  source.Warehouses.resize(1);
  lines.ActiveBodegas(false, source, stock);
  // 1 warehouse × 2 values. The six lot lines of the earlier build are gone, because false starts
  // the list anew.
  ASSERT_EQ(lines.Lines().size(), 2u);
  EXPECT_EQ(lines.Lines()[1].LoteE, "M");
}

}  // namespace
