// The stock look-ups, the cost conversion and the lot and size/colour
// pickers, display-free, on a copied demo company with added stock, lot and
// category rows. The working date is 15/03/2026; the dollar is at 36.5.
#include <gtest/gtest.h>

#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/filter_text.h"
#include "documents/framework/stock_lookup.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

// Answers the look-up's callbacks from plain fields: a test sets them before a call, and reads
// Stages afterwards to see which steps were reported and in what order.
struct TTestHooks : IStockLookupHooks {
  Currency OtherOperations;
  bool Imported = false;
  std::vector<int> Stages;
  // Not owned: the record it points to must outlive the look-up calls. Null means there is no line
  // above.
  const RegItemsProducto* Above = nullptr;
  Currency ExistenciaEnOtrasOperaciones() override { return OtherOperations; }
  bool LaVentaEsImportada() override { return Imported; }
  // Hands the price back unchanged, so a price checked in a test comes from the look-up's own
  // arithmetic and not from this hook.
  Currency ReturnPrecioImportado(int32_t, Currency price, Currency) override { return price; }
  void DisplayCodeForma(int step) override { Stages.push_back(step); }
  const RegItemsProducto* LineaAnteriorSeleccionada() override { return Above; }
};

class StockLookupTest : public PostingTest {
 protected:
  // The base fixture goes first because modules is used right after it. Files are opened system
  // first, then inventory, and TearDown closes them in reverse.
  void SetUp() override {
    PostingTest::SetUp();
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    data.SourceOperacion = _Ventas;
    // The look-up works on this fixture's data and hooks, so tests can change either after SetUp
    // and the next call sees the new values.
    lookup = std::make_unique<TStockLookup>(*modules, data, hooks);
  }
  void TearDown() override {
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    // Tests choose a warehouse through DepSource; it goes back to 0 here so that the choice does
    // not outlast the test.
    DepSource = 0;
    PostingTest::TearDown();
  }

  // Adds one stock row. It does not create the lot itself: a lot test also calls AddLot with the
  // same code, lot and id, so that the two rows match.
  void AddStock(const std::string& code, int32_t warehouse, const std::string& lot, int32_t id, const char* stock,
                bool visible = true, const char* layaways = "0", const char* orders = "0") {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FT_INVDEPO;
    t.Append();
    posting::TRowWriter w{t};
    w.I("FT_TIPO", 4);
    w.S("FT_CODIGOPRODUCTO", code);
    w.I("FT_CODIGODEPOSITO", warehouse);
    w.S("FT_LOTE", lot);
    w.I("FT_LOTEAUTOINCREMENT", id);
    w.B("FT_VISIBLE", visible);
    w.C("FT_EXISTENCIA", Curr(stock));
    // Twice the plain stock, so that a test can tell which of the two figures was returned: stock
    // 7 gives detailed 14.
    w.C("FT_EXISTENCIADETALLADA", Curr(stock) * 2);
    w.C("FT_EXISTENCIAAPARTADA", Curr(layaways));
    w.C("FT_EXISTENCIAPEDIDO", Curr(orders));
    t.Post();
  }
  void AddLot(const std::string& code, const std::string& lot, int32_t id, TDateTime expiry, bool status = true,
              const char* cost = "73", const char* price = "100") {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FL_INVLOTES;
    t.Append();
    posting::TRowWriter w{t};
    w.I("FL_TIPO", 3);
    w.S("FL_CODIGO", code);
    w.S("FL_LOTE", lot);
    w.I("FL_RANDOM", id);
    w.B("FL_STATUS", status);
    w.B("FL_VISIBLE", true);
    // An expiry of 0 leaves the field unset, which is how the tests make a lot without an expiry
    // date.
    if (expiry > 0) w.D("FL_VENCIMIENTO", expiry);
    w.C("FL_COSTO", Curr(cost));
    w.C("FL_COSTOIMPORTADO", Curr("2"));
    w.C("FL_PRECIOSINIMPUESTO", Curr(price));
    w.C("FL_MONTOIMPUESTO1", Curr("16"));
    t.Post();
  }
  // The counts and the name lists are stored independently, so the caller must keep them in step:
  // 3 sizes go with three lines of names.
  void AddCategory(const std::string& code, bool expire, int sizes = 0, int colours = 0, const std::string& size_names = "",
                   const std::string& colour_names = "") {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FD_CATEGORIAS;
    t.Append();
    posting::TRowWriter w{t};
    w.S("FD_CODIGO", code);
    w.S("FD_DESCRIPCION", "Categoría " + code);
    w.B("FD_VENCIMIENTO", expire);
    w.I("FD_TALLAS_EJEX", sizes);
    w.I("FD_TALLAS_EJEY", colours);
    w.S("FD_DETALLE_EJEX", size_names);
    w.S("FD_DETALLE_EJEY", colour_names);
    t.Post();
  }
  // A product row in the products table, which stays on it.
  nuxtor::TNUXTORTable& AddProduct(const std::string& code, const std::string& category, const char* currency = "1") {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FI_INVENTARIOS;
    t.Append();
    posting::TRowWriter w{t};
    w.S("FI_CODIGO", code);
    w.S("FI_DESCRIPCION", "Prod " + code);
    w.S("FI_CATEGORIA", category);
    w.S("FI_MONEDA", currency);
    w.B("FI_DEPOSITOS", true);
    t.Post();
    // Makes the new row the current one, since the picker calls that take a table work on its
    // current record. The reference returned is to the shared table, so a later AddProduct moves
    // it for earlier callers too.
    EXPECT_TRUE(t.Locate("FI_CODIGO", nuxtor::Variant(code)));
    return t;
  }
  // Keeps the entries in picker order and includes the empty one, so a single comparison checks
  // the order, the count and the wording.
  static std::vector<std::string> Texts(const TItemPicker& picker) {
    std::vector<std::string> texts;
    for (const TPickerEntry& e : picker.Entries()) texts.push_back(e.Text);
    return texts;
  }
  TDateTime Today() const { return EncodeDate(2026, 3, 15); }

  TTransaccionData data;
  TTestHooks hooks;
  // Declared after data and hooks, so it is destroyed before the objects it was built on.
  std::unique_ptr<TStockLookup> lookup;
};

TEST_F(StockLookupTest, FindExistenciaFallsBackToTheRowWithoutWarehouseAndSumsVisibleRows) {
  AddStock("X1", -1, "", 0, "7");
  AddStock("X2", 1, "L1", 1, "5");
  AddStock("X2", 1, "L2", 2, "3", false);
  AddStock("X2", 1, "L3", 3, "4");
  AddStock("X2", 2, "L1", 4, "100");
  Currency detailed;
  // X1 has no row for warehouse 2, so the row stored under warehouse -1 answers with 7, and its
  // detailed figure is 14.
  EXPECT_EQ(lookup->FindExistencia(detailed, false, true, 2, "X1", "", 0), Curr("7"));
  EXPECT_EQ(detailed, Curr("14"));
  EXPECT_EQ(lookup->FindExistencia(detailed, false, true, 2, "X9", "", 0), Currency());
  // The output argument still held 14 from the call before; a product that is not found must reset
  // it and not leave the old figure.
  EXPECT_EQ(detailed, Currency());
  // Sums warehouse 1 over its lots: 5 + 4 = 9. The 100 in warehouse 2 stays out.
  EXPECT_EQ(lookup->FindExistencia(detailed, true, true, 1, "X2", "", 0), Curr("9"));  // L2 is hidden
  EXPECT_EQ(detailed, Curr("18"));
  EXPECT_EQ(lookup->FindExistencia(detailed, true, false, 1, "X2", "", 0), Currency());  // no -1 rows
  hooks.OtherOperations = Curr("12");
  AddStock("X3", 1, "", 0, "10");
  // The 12 held by other operations come off the stock of 10. The result goes below zero and is
  // not cut off at 0.
  EXPECT_EQ(lookup->FindExistencia(detailed, false, true, 1, "X3", "", 0), Curr("-2"));
  // The stock table must end on its unnamed index, so that no index picked during a look-up stays
  // behind.
  EXPECT_EQ(modules->InventarioFiles.FT_INVDEPO.IndexName(), "");
}

TEST_F(StockLookupTest, FindTotalExistenciaTakesOffLayawaysAndOrders) {
  AddStock("X3", 1, "", 0, "10", true, "2", "3");
  AddStock("X3", 2, "L1", 1, "4");
  AddStock("X3", 2, "L2", 2, "6", false);
  Currency own;
  // Warehouse 1 gives 10 - 2 layaways - 3 orders = 5, and warehouse 2 adds 4, which makes 9. The
  // hidden 6 is left out, and own receives the figure of the warehouse asked for.
  EXPECT_EQ(lookup->FindTotalExistencia(true, true, own, 1, true, "X3", ""), Curr("9"));
  EXPECT_EQ(own, Curr("5"));
  // With the first flag off, orders are no longer deducted but layaways still are: 10 - 2 = 8 for
  // the warehouse, and 8 + 4 = 12 in total.
  EXPECT_EQ(lookup->FindTotalExistencia(false, true, own, 1, true, "X3", ""), Curr("12"));
  EXPECT_EQ(own, Curr("8"));
  // With a lot only the warehouse's rows count, and only per warehouse.
  EXPECT_EQ(lookup->FindTotalExistencia(true, true, own, 2, true, "X3", "L1"), Curr("4"));
  EXPECT_EQ(own, Curr("4"));
  EXPECT_EQ(lookup->FindTotalExistencia(true, true, own, 2, false, "X3", "L1"), Currency());
  EXPECT_EQ(own, Currency());
}

TEST_F(StockLookupTest, ConversionMonedaWithTheDollarAt36_5) {
  Settings().CodigoMonedaLocal = "1";
  Settings().DecimalAllowMto = 2;
  data.MonedaOperacion = 2;
  data.UtilizaCostosImportados = true;
  data.FactorMonedaCurso = Curr("36.5");
  // The costs are picked so that each result shows its source: 73 ÷ 36.5 = 2 is the average, 109.5
  // ÷ 36.5 = 3 the current cost, and 1.75 the foreign current cost.
  RegCostos r;
  r.CostoPromedioBs = Curr("73");
  r.CostoActualBs = Curr("109.5");
  r.CostoActualEx = Curr("1.75");
  struct Case {
    TOpInventario kind;
    int32_t currency;
    // Costs passed in by the caller. When one is absent the conversion falls back on the cost
    // record r.
    std::optional<Currency> local, foreign;
    const char* expected;
  };
  const Case cases[] = {
      {_Ventas, 1, {}, {}, "2"},                           // local product: average ÷ factor
      {_Compras, 1, {}, {}, "3"},                          // kind 6: the current cost
      {_Cargos, 1, {}, {}, "2"},                           // kind 2 is not among 5-8, 23 here
      {_Ventas, 2, Curr("73"), Curr("1.9"), "2"},          // dollar product, dollar sale: local ÷ factor
      {_Compras, 2, Curr("73"), Curr("1.9"), "1.9"},       // ... in a purchase its foreign cost
      {_Ventas, 2, {}, {}, "2"},                           // without fields: average ÷ factor
      {_Compras, 2, {}, {}, "1.75"},                       // ... and the foreign current cost
      {_Ventas, 3, {}, {}, "2"},                           // another currency than the document's
      {_Ventas, 1, Curr("10"), {}, "0.27"},                // 0.27397… rounded to the amount decimals
  };
  for (const Case& c : cases) {
    data.SourceOperacion = c.kind;
    EXPECT_EQ(lookup->ConversionMoneda(c.currency, r, c.local, c.foreign), Curr(c.expected))
        << int(c.kind) << " currency " << c.currency;
  }
  // A factor of zero must give a zero cost instead of a division by zero.
  data.FactorMonedaCurso = Currency();
  data.SourceOperacion = _Ventas;
  EXPECT_EQ(lookup->ConversionMoneda(1, r, {}, {}), Currency());
  // A local document takes the record's costs unchanged: current for 2, 5-8, 23.
  data.MonedaOperacion = 1;
  EXPECT_EQ(lookup->ConversionMoneda(1, r, {}, {}), Curr("73"));
  data.SourceOperacion = _Cargos;
  EXPECT_EQ(lookup->ConversionMoneda(1, r, {}, {}), Curr("109.5"));
  // A local cost that is passed in wins over the record, even for a kind that would otherwise take
  // the current cost of 109.5.
  EXPECT_EQ(lookup->ConversionMoneda(1, r, Curr("5"), {}), Curr("5"));
}

TEST_F(StockLookupTest, GetCostosProductoReadsTheStoredRecordAndTheTaxes) {
  lookup->GetCostosProducto("P0003");
  EXPECT_EQ(data.CostosProducto.CostoPromedioBs, Curr("3"));
  EXPECT_EQ(data.CostosProducto.Precios[0].SinImpuesto, Curr("3.8"));  // the working price, read back
  EXPECT_EQ(data.MtoImpuesto1Prd, Curr("16"));
  EXPECT_TRUE(data.MtoImpuesto1Porcent);
  data.ExcentoImpuestos = true;
  lookup->GetCostosProducto("P0003");
  // Same product as before, but an exempt document brings its tax down from 16 to zero.
  EXPECT_EQ(data.MtoImpuesto1Prd, Currency());
  lookup->GetCostosProducto("NOEXISTE");
  // The record was filled by P0003; an unknown code must empty it, or the previous product's costs
  // would be used for this one.
  EXPECT_EQ(data.CostosProducto, RegCostos());
}

TEST_F(StockLookupTest, ExpiredLotsAreRefusedOnlyWithExpiryHandledAndAreMarked) {
  AddCategory("VEN", true);
  // The comma joins both calls into one loop body, so each lot gets a stock row and a lot row
  // under the same id.
  for (auto [lot, id, expiry] : {std::tuple{"HOY", 1, Today()}, {"MANANA", 2, Today() + 1}, {"SIN", 3, 0.0}})
    AddStock("LOTE1", 1, lot, id, "5"), AddLot("LOTE1", lot, id, expiry);
  TItemPicker picker;
  lookup->AddLotes(1, picker, "VEN", "LOTE1", "Leche", false, 1);
  ASSERT_EQ(Texts(picker), (std::vector<std::string>{"HOY Leche", "MANANA Leche", "SIN Leche"}));
  // The limit is inclusive: a lot that expires on the working date already counts as expired,
  // while one for the next day does not. With expiry handling off it is marked but still listed.
  EXPECT_TRUE(picker.Entries()[0].Node->WarmVencido);
  EXPECT_FALSE(picker.Entries()[1].Node->WarmVencido);
  EXPECT_FALSE(picker.Entries()[2].Node->WarmVencido);
  EXPECT_EQ(picker.Entries()[0].Node->Existencia, Curr("5"));
  EXPECT_EQ(picker.Entries()[0].Node->Vencimiento, Today());
  EXPECT_FALSE(data.InsideCombo);

  // With expiry handling on, the lot that expires today is dropped from the list instead of being
  // marked.
  data.ActiveVencimientos = true;
  TItemPicker active;
  lookup->AddLotes(1, active, "VEN", "LOTE1", "Leche", false, 1);
  EXPECT_EQ(Texts(active), (std::vector<std::string>{"MANANA Leche", "SIN Leche"}));
  TItemPicker other_category;  // lots of a category whose lots do not expire
  lookup->AddLotes(1, other_category, "NOEXISTE", "LOTE1", "Leche", false, 1);
  EXPECT_EQ(other_category.Count(), 3);
}

TEST_F(StockLookupTest, LotEntriesCarryCostsPricesAndStockNetOfOtherOperations) {
  Settings().CodigoMonedaLocal = "1";
  AddCategory("GEN2", false);
  AddStock("LOTE2", 1, "A", 1, "10");
  AddLot("LOTE2", "A", 1, 0, true, "73", "100");
  AddLot("LOTE2", "B", 2, 0, false);  // inactive
  TItemPicker picker;
  lookup->AddLotes(1, picker, "GEN2", "LOTE2", "Queso", true, 1);
  ASSERT_EQ(picker.Count(), 1);  // B has no stock row, and inactive lots need StatusP off
  const RegItemCombo& node = *picker.Entries()[0].Node;
  // Lot entries carry source 1 and size/colour entries source 2, which tells the two kinds of node
  // apart.
  EXPECT_EQ(node._Source, 1);
  EXPECT_EQ(node.NLote, "A");
  EXPECT_EQ(node.NRandomLote, 1);
  EXPECT_EQ(node.Costo, Curr("73"));
  EXPECT_EQ(node.CostoDolares, Curr("2"));
  EXPECT_EQ(node.Precio, Curr("100"));
  EXPECT_EQ(node.Iva1, Curr("16"));
  EXPECT_TRUE(node._ShowDecimal);
  EXPECT_EQ(data.NodosCombo.NLote, "A");

  // Committed 12 against stock 10: -2 hides the entry unless ShowEmpty.
  hooks.OtherOperations = Curr("12");
  TItemPicker hidden;
  lookup->AddLotes(1, hidden, "GEN2", "LOTE2", "Queso", true, 1);
  EXPECT_EQ(hidden.Count(), 0);
  data.ShowEmpty = true;
  // Lets the inactive lot B through as well. It has no stock row, so it also depends on ShowEmpty.
  data.StatusP = false;
  TItemPicker shown;
  lookup->AddLotes(1, shown, "GEN2", "LOTE2", "Queso", true, 1);
  ASSERT_EQ(shown.Count(), 2);
  EXPECT_EQ(shown.Entries()[0].Node->Existencia, Curr("-2"));

  // The price factor turns the lot's imported price into the price.
  data.ShowEmpty = false;
  hooks.OtherOperations = Currency();
  Settings().FactorAplicar = 36.5;
  Settings().DecimalAllowMto = 2;
  data.MtoImpuesto1Prd = Curr("16");
  data.MtoImpuesto1Porcent = true;
  nuxtor::TNUXTORTable& lots = modules->InventarioFiles.FL_INVLOTES;
  // FindKey takes its values in the order of the active index; the unnamed one is searched here by
  // code, lot and lot number.
  lots.SetIndexName("");
  ASSERT_TRUE(lots.FindKey({nuxtor::Variant("LOTE2"), nuxtor::Variant("A"), nuxtor::Variant(1)}));
  lots.Edit();
  lots.FieldByName("FL_PRECIOIMPORTADO")->SetAsCurrency(Curr("3.01"));
  lots.Post();
  TItemPicker dollars;
  lookup->AddLotes(1, dollars, "GEN2", "LOTE2", "Queso", true, 1);
  ASSERT_GE(dollars.Count(), 1);
  EXPECT_EQ(dollars.Entries()[0].Node->Precio, Curr("109.87"));  // 3.01 x 36.5 = 109.865
  EXPECT_EQ(dollars.Entries()[0].Node->Iva1, Curr("17.58"));     // 16 % of 109.87 = 17.5792
}

TEST_F(StockLookupTest, NewLotEntryByKindAndAQuotedCode) {
  AddCategory("GEN3", false);
  // The apostrophe would end a quoted filter value too early unless it is doubled, so finding this
  // product's lot also tests the quoting.
  nuxtor::TNUXTORTable& with_lots = AddProduct("AB'1", "GEN3");
  AddStock("AB'1", 1, "L1", 1, "4");
  AddLot("AB'1", "L1", 1, 0);
  TItemPicker picker;
  data.SourceOperacion = _Cargos;
  // The result is the position of the entry to select. Entry 0 is the empty one, so 1 is the first
  // real choice.
  EXPECT_EQ(lookup->AddLotes(1, with_lots, picker), 1);
  ASSERT_EQ(Texts(picker), (std::vector<std::string>{"", "Nuevo Lote Prod AB'1", "L1 Prod AB'1"}));
  EXPECT_EQ(picker.Entries()[1].Node->NLote, kNuevoLote);
  EXPECT_TRUE(picker.Entries()[1].Node->NewLote);
  // The empty entry has no node, so code that reads a selection must check for one before using
  // it.
  EXPECT_FALSE(picker.Entries()[0].Node.has_value());

  data.SourceOperacion = _Presupuestos;  // a quote offers it only without lot rows
  // The same picker is passed again and must hold just the new list, so this overload replaces the
  // earlier entries.
  lookup->AddLotes(1, with_lots, picker);
  EXPECT_EQ(Texts(picker), (std::vector<std::string>{"", "L1 Prod AB'1"}));
  // This is the same table object as with_lots, now standing on SINLOTE; both references read the
  // new row from here on.
  nuxtor::TNUXTORTable& without = AddProduct("SINLOTE", "GEN3");
  EXPECT_EQ(lookup->AddLotes(1, without, picker), 1);
  EXPECT_EQ(Texts(picker), (std::vector<std::string>{"", "Nuevo Lote Prod SINLOTE"}));
  data.SourceOperacion = _Ventas;
  EXPECT_EQ(lookup->AddLotes(1, without, picker), 0);  // fewer than two entries: the empty one
  EXPECT_EQ(picker.Count(), 1);
  EXPECT_EQ(FilterLiteral("AB'1"), "'AB''1'");
}

TEST_F(StockLookupTest, TheSharedTablesAreLeftAsTheyWere) {
  AddCategory("GEN4", false);
  AddLot("OTRO", "Z", 9, 0);
  AddStock("P4", 1, "L", 1, "2");
  AddLot("P4", "L", 1, 0);
  nuxtor::TNUXTORTable& lots = modules->InventarioFiles.FL_INVLOTES;
  lots.SetIndexName("FL_KEYLOAD");
  // Narrows the table to another product's lots. AddLotes has to get past this range to find P4,
  // and then put it back.
  lots.SetRange({nuxtor::Variant(3), nuxtor::Variant("OTRO")}, {nuxtor::Variant(3), nuxtor::Variant("OTRO")});
  int calls = 0;
  lots.SetOnFilterRecord([&calls](nuxtor::TDataSet&, bool& accept) { ++calls, accept = true; });
  lots.SetFilter("FL_VISIBLE = True");
  lots.SetFiltered(true);
  TItemPicker picker;
  // Setting up the filter may already have called the event, so the count restarts just before the
  // call under test.
  calls = 0;
  lookup->AddLotes(1, picker, "GEN4", "P4", "Prod", false, 1);
  EXPECT_GT(calls, 0);  // the event filters the table again
  EXPECT_EQ(Texts(picker), (std::vector<std::string>{"L Prod"}));
  EXPECT_EQ(lots.IndexName(), "FL_KEYLOAD");
  EXPECT_EQ(lots.Filter(), "FL_VISIBLE = True");
  EXPECT_TRUE(lots.Filtered());
  EXPECT_TRUE(lots.Ranged());
  int rows = 0;
  // Walks the table because the flags alone would not prove that the range is in force again: P4's
  // lot must not turn up.
  for (lots.First(); !lots.Eof(); lots.Next()) ++rows;
  EXPECT_EQ(rows, 1);  // back on the other product's range
  EXPECT_EQ(lots.FieldByName("FL_CODIGO")->AsString(), "OTRO");

  // A failure inside the walk: the table and InsideCombo are put back too.
  lots.CancelRange();
  lots.SetFiltered(false);
  lots.SetIndexName("");
  modules->InventarioFiles.FT_INVDEPO.Close();  // FindExistencia fails on the closed table
  EXPECT_ANY_THROW(lookup->AddLotes(1, picker, "GEN4", "P4", "Prod", false, 1));
  EXPECT_FALSE(data.InsideCombo);
  EXPECT_EQ(lots.IndexName(), "");
  EXPECT_FALSE(lots.Ranged());
  EXPECT_FALSE(lots.Filtered());
}

TEST_F(StockLookupTest, SizeColourMatrixListsSizesColoursOrPairs) {
  // Lists combinations without stock too; the one stock row below covers M/Azul alone, yet six
  // pairs are expected.
  data.AllTallas = true;
  AddCategory("T30", false, 3, 0, "S\r\nM\r\nL", "");
  AddCategory("T32", false, 3, 2, "S\r\nM\r\nL", "Rojo\r\nAzul");
  // Separated by a bare line feed where the other categories use CR LF; both forms must split into
  // names.
  AddCategory("T02", false, 0, 2, "", "Rojo\nAzul");
  AddStock("CAM", 1, "M/Azul", 0, "6");
  struct Case {
    const char* category;
    std::vector<std::string> names;
  };
  for (const Case& c : {Case{"T30", {"S", "M", "L"}},
                        Case{"T32", {"S/Rojo", "S/Azul", "M/Rojo", "M/Azul", "L/Rojo", "L/Azul"}},
                        Case{"T02", {"Rojo", "Azul"}}, Case{"NOEXISTE", {}}}) {
    TItemPicker picker;
    lookup->LoadMatricesInventario(1, picker, c.category, "CAM", "Camisa", false, 1);
    std::vector<std::string> expected;
    for (const std::string& name : c.names) expected.push_back(name + " Camisa");
    EXPECT_EQ(Texts(picker), expected) << c.category;
    if (std::string(c.category) == "T32") {
      // Sizes form the outer loop: M is size 1 and Azul colour 1, so with two colours the pair is
      // at 1 x 2 + 1 = 3.
      EXPECT_EQ(picker.Entries()[3].Node->Existencia, Curr("6"));
      EXPECT_EQ(picker.Entries()[3].Node->_Source, 2);
    }
  }
}

TEST_F(StockLookupTest, AddTallasListsStockRowsSortedAndSelectsTheLineAbove) {
  AddCategory("TT", false);
  nuxtor::TNUXTORTable& product = AddProduct("CAM2", "TT");
  DepSource = 1;
  AddStock("CAM2", 1, "XL", 1, "2");
  // Lower case on purpose: by character code XL would come before m, so the expected order shows
  // that sorting ignores case.
  AddStock("CAM2", 1, "m", 2, "3");
  AddStock("CAM2", 1, "S", 3, "0");   // no stock: hidden
  AddStock("CAM2", 1, "L", 4, "1", false);  // hidden row
  AddStock("CAM2", 2, "XS", 5, "9");  // another warehouse
  RegItemsProducto above;
  above.RealCode = "CAM2";
  above.NloteMatriz = "XL";
  hooks.Above = &above;
  TItemPicker picker;
  // Position 2 is XL, the size on the line above for the same product.
  EXPECT_EQ(lookup->AddTallas(1, product, picker), 2);
  EXPECT_EQ(Texts(picker), (std::vector<std::string>{"", "m Prod CAM2", "XL Prod CAM2"}));
  EXPECT_EQ(hooks.Stages, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(data.RealDeposito, 1);
  data.CodeLoteTallaUnico = "m";
  // The pending code m beats the XL of the line above and gives position 1. It is used once: the
  // look-up clears it, so it cannot steer the next selection.
  EXPECT_EQ(lookup->GetDelCodigoUnicoAsociado("CAM2", picker), 1);
  EXPECT_TRUE(data.CodeLoteTallaUnico.empty());
  above.RealCode = "OTRO";
  // The line above now belongs to another product and no code is pending, so the selection falls
  // back to the first real entry.
  EXPECT_EQ(lookup->GetDelCodigoUnicoAsociado("CAM2", picker), 1);
}

TEST_F(StockLookupTest, FilterRecordOffersProductsWithStockInTheSourceWarehouse) {
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.Locate("FI_CODIGO", nuxtor::Variant("P0001")));
  bool accept = false;
  DepSource = 1;
  lookup->FilterRecord(products, accept);
  EXPECT_TRUE(accept);
  DepSource = 2;
  lookup->FilterRecord(products, accept);
  // accept was still true from the previous call, so the filter has to write false itself for a
  // product without stock in warehouse 2.
  EXPECT_FALSE(accept);
  data.ShowEmpty = true;
  lookup->FilterRecord(products, accept);
  // ShowEmpty lets the product through although the source warehouse is still 2.
  EXPECT_TRUE(accept);
}

}  // namespace
