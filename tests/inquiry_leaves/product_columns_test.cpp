// The product browser's configured columns without a window, on the demo
// company: P0001 costs 1.20, sells at 1.50 before its 16 % tax, and has 120
// units in warehouse 1. Every expected text is worked out by hand.
#include "inquiry/leaves/product_columns.h"

#include <gtest/gtest.h>

#include "core/data/module_support.h"
#include "core/info_options.h"
#include "core/path_mapper.h"
#include "tests/inquiry_leaves/leaves_fixture.h"

namespace {

// Checks the text, headers and caching of the product list's extra columns, which a 21-character
// settings string switches on by position. SetUp opens the inventory files and the product table,
// and builds one column object over the shared modules. Each test then writes ActiveInfoString
// and, where needed, the document context, and goes through Text, which places the table on a
// product and asks for one column. The column object keeps what it has read between calls, so
// tests that change stored data or switches call Forget before asking again.
std::string Trim(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

class ProductColumnsTest : public LeafTest {
 protected:
  // The base SetUp comes first because the next lines already use the modules it provides.
  void SetUp() override {
    LeafTest::SetUp();
    modules->InventarioFiles.InventarioOpenFiles();
    products = &Open("Sinventario" + Settings().PREFIJOINV);
    columns = std::make_unique<TProductColumns>(*modules);
  }
  // The text of column `position` for product `code`.
  std::string Text(const std::string& code, int position) {
    // Refresh lets the open table see rows that AddProduct wrote after SetUp. The key check is an
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    products->Refresh();
    EXPECT_TRUE(products->FindKey({nuxtor::Variant(code)})) << code;
    return Trim(columns->GetStringConfigurada(*products, position));
  }
  // A product priced in currency "2": 2.00 before its 16 % tax.
  void AddForeignProduct() {
    AddProduct("P0009", "Repuesto importado", [](nuxtor::TNUXTORTable& t) { t.FieldByName("FI_MONEDA")->SetAsString("2"); });
    RegCostos costs;
    costs.MImpuesto1 = Curr("16");
    costs.PorcentImp1 = true;
    costs.CostoActualEx = Curr("1.50");
    for (RegUnPrecio& level : costs.Precios) {
      level.TotalPrecioEx = Curr("2.00");
      level.SinImpuesto = Curr("73.00");
      level.MtoImpuesto1 = Curr("11.68");
    }
    AddCostRecord("P0009", costs);
  }
  // Puts the columns inside a document in `currency`, where one unit of it is worth `factor` local
  // units.
  void Document(const std::string& currency, const char* factor) {
    columns->Context.MonedaImportada = true;
    columns->Context.MonedaOrigen = currency;
    columns->Context.FactorOrigen = Curr(factor);
  }

  nuxtor::TNUXTORTable* products = nullptr;
  std::unique_ptr<TProductColumns> columns;
};

TEST_F(ProductColumnsTest, PriceMarginAndStockOfTheSettingsString) {
  // Positions 1, 2, 13 and 14 are set, yet only three columns result: 13 is a switch that adds the
  // tax to the price, not a column of its own.
  Settings().ActiveInfoString = "120000000000110000000";
  EXPECT_EQ(columns->GetExtraFieldInventario(), 3);
  const std::vector<TExtraColumn> headers = columns->Headers();
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].Position, 1);
  EXPECT_EQ(headers[0].Title, "Precio 1 : con I.V.A.");
  EXPECT_EQ(headers[0].Width, 90);
  EXPECT_EQ(headers[1].Position, 2);
  EXPECT_EQ(headers[1].Title, "%Utilidad");
  EXPECT_EQ(headers[1].Width, 60);
  EXPECT_EQ(headers[2].Position, 14);
  EXPECT_EQ(headers[2].Title, "Existencia");
  EXPECT_EQ(headers[2].Width, 90);
  // 1.50 + 16 % = 1.74; 100 - 100 × 1.20 / 1.50 = 20; the stock of warehouse 1.
  EXPECT_EQ(Text("P0001", 1), "1.74");
  // The margin is taken on the price before tax even with the tax switch on; on 1.74 it would be
  // 31.03 %.
  EXPECT_EQ(Text("P0001", -2), "20.00%");
  EXPECT_EQ(Text("P0001", 14), "120");
  // The three costs of the stored record (all 1.20).
  EXPECT_EQ(Text("P0001", 18), "1.20");
  EXPECT_EQ(Text("P0001", 19), "1.20");
  EXPECT_EQ(Text("P0001", 20), "1.20");
}

TEST_F(ProductColumnsTest, TheCostRecordIsReadOncePerProduct) {
  Settings().ActiveInfoString = "121212000000010001110";
  // All nine positions draw on the cost record, so nine calls for one product must cost one read.
  for (int position : {1, 2, 3, 4, 5, 6, 18, 19, 20}) Text("P0001", position);
  EXPECT_EQ(columns->CostReads, 1);
  Text("P0002", 1);
  Text("P0002", 19);
  EXPECT_EQ(columns->CostReads, 2);
}

TEST_F(ProductColumnsTest, AmountsInTheDocumentsCurrency) {
  AddForeignProduct();
  // The four cases cross two products with position 17, which keeps amounts local. P0009 is
  // already priced in the document's currency, so its 2.32 comes from the foreign figures without
  // using the factor.
  struct Case {
    const char* options;
    const char* code;
    const char* expected;
  };
  // Local 1.74 ÷ 36.50 = 0.0477; a product priced in "2": 2.00 + 16 % = 2.32,
  // times 36.50 = 84.68 when amounts stay local.
  for (const Case& c : {Case{"100000000000100000000", "P0001", "0.05"}, Case{"100000000000100010000", "P0001", "1.74"},
                        Case{"100000000000100000000", "P0009", "2.32"},
                        Case{"100000000000100010000", "P0009", "84.68"}}) {
    Settings().ActiveInfoString = c.options;
    Document("2", "36.50");
    // Drops what was kept for the previous case, so each combination of options and product starts
    // from a fresh read.
    columns->Forget();
    EXPECT_EQ(Text(c.code, 1), c.expected) << c.options << " " << c.code;
  }
  // Without a document the local price shows, whatever the product's currency.
  columns->Context = {};
  Settings().ActiveInfoString = "100000000000000000000";
  EXPECT_EQ(Text("P0009", 1), "73.00");
  // The average-cost column's foreign figure is the current foreign cost.
  Settings().ActiveInfoString = "000000000000000000010";
  Document("2", "36.50");
  EXPECT_EQ(Text("P0009", 20), "1.50");
}

TEST_F(ProductColumnsTest, ZeroPriceAndProductsWithoutStock) {
  Settings().ActiveInfoString = "110000000000010000000";
  AddProduct("P0010", "Servicio de flete", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FI_CLASIFICACION")->SetAsInteger(2);
  });
  AddProduct("P0011", "Servicio sin costo", [](nuxtor::TNUXTORTable& t) { t.FieldByName("FI_CLASIFICACION")->SetAsInteger(1); });
  // No cost record: price 0, so cost ÷ price counts as 0.
  EXPECT_EQ(Text("P0011", 2), "100.00%");
  EXPECT_EQ(Text("P0011", 14), "0");
  EXPECT_EQ(Text("P0010", 14), "0");
}

TEST_F(ProductColumnsTest, StockLeavesOutBarredWarehousesAndFollowsTheDocumentsWarehouse) {
  // Positions 14, 15 and 16 are set: the stock column together with the two deductions for held
  // units.
  Settings().ActiveInfoString = "000000000000011100000";
  const TKelvoSettings& s = Settings();
  // A stock row for warehouse 2, written to the history folder: 30 units, 5 of them held, so it
  // adds 25 to the total.
  AddRow(s.PREFIXHISTORICO + "SinvDep" + s.PREFIJOINV, [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FT_TIPO")->SetAsInteger(4);
    t.FieldByName("FT_CODIGOPRODUCTO")->SetAsString("P0001");
    t.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(2);
    t.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
    t.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr("30"));
    t.FieldByName("FT_EXISTENCIAAPARTADA")->SetAsCurrency(Curr("4"));
    t.FieldByName("FT_EXISTENCIAPEDIDO")->SetAsCurrency(Curr("1"));
  }, HistoryFolder());
  // 120 + 30, less the 4 held by layaways and the 1 by orders.
  EXPECT_EQ(Text("P0001", 14), "145");
  // Naming a warehouse in the context limits the figure to that one, and takes effect without
  // Forget.
  columns->Context.DepositoActivoInfo = "1";
  EXPECT_EQ(Text("P0001", 14), "120");
  columns->Context.DepositoActivoInfo.clear();
  // Bars user 1 from warehouse 2, so its 25 units leave the total: 145 − 25 = 120.
  AddRow("SUsersFlag", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FU_CODEUSER")->SetAsString("1");
    t.FieldByName("FU_TIPO")->SetAsString("2");
    t.FieldByName("FU_CODE")->SetAsString("2");
  });
  modules->SistemaFiles.FUsersFlag.Refresh();
  columns->Forget();  // the next page
  EXPECT_EQ(Text("P0001", 14), "120");
}

TEST_F(ProductColumnsTest, ALotProductKeepsItsStoredCostsWhenNoLotIsVisible) {
  Settings().ActiveInfoString = "000000000000000000100";
  // The last visible, active lot gives the costs: B200 at 8.00.
  EXPECT_EQ(Text("P0006", 19), "8.00");
  nuxtor::TNUXTORTable& lots = Open("Sinvlote" + Settings().PREFIJOINV);
  for (lots.First(); !lots.Eof(); lots.Next()) {
    lots.Edit();
    lots.FieldByName("FL_VISIBLE")->SetAsBoolean(false);
    lots.Post();
  }
  // The costs of P0006 were kept by the first Text call. Without Forget, and without refreshing
  // the modules' own lot table, which is a different handle from `lots`, the hidden lots could
  // still supply 8.00.
  columns->Forget();
  modules->InventarioFiles.FL_INVLOTES.Refresh();
  EXPECT_EQ(Text("P0006", 19), "7.00");
}

TEST_F(ProductColumnsTest, BlankOrDollarSettingsGiveNoColumn) {
  for (const char* options : {"", " ", "                     "}) {
    Settings().ActiveInfoString = options;
    EXPECT_EQ(columns->GetExtraFieldInventario(), 0) << "'" << options << "'";
    EXPECT_TRUE(columns->Headers().empty());
  }
  // "$" in the settings file means none.
  Settings().EXECPATH = folder + "/";
  const std::string metrics = ResolvePath(InfoOptionsFolder());
  std::filesystem::create_directories(metrics);
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // LoadSettings reads it.
  std::ofstream(metrics + "/INFOVENTAGENERAL.qz") << "$\r\n";
  // The loop left 21 spaces in the setting, which would not compare equal to the empty text
  // expected below.
  Settings().ActiveInfoString.clear();
  TProductColumns::LoadSettings();
  EXPECT_EQ(Settings().ActiveInfoString, "");
  EXPECT_EQ(columns->GetExtraFieldInventario(), 0);
}

}  // namespace
