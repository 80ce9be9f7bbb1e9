// Taking over stored item rows without a window: the quantity and currency
// rules by table, the parts of a composite, the cost detail and the import
// sheet a row brings, and the serial lists of loaded lines, on the tables
// of a copied demo company.
#include <gtest/gtest.h>

#include "core/data/data_modules.h"
#include "documents/framework/serial_lists.h"
#include "documents/framework/stored_item_takeover.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

// Pins the arithmetic of the takeover rules on plain values, with no table open. The later blocks
// share one line object, so each expectation on its cost also depends on what the calls before it
// left there.
TEST(StoredTakeoverRulesTest, QuantityNegativeStockAndCosts) {
  struct TQuantity {
    const char* quantity;
    bool convert;
    const char* units;
    bool detailed;
    const char* capacity;
    const char* expected;
  };
  // With convert off the quantity passes through. With it on, the quantity is multiplied by units
  // and, for a detailed product, divided by capacity with the fraction cut: 7 x 10 = 70, 70 / 3 =
  // 23. A result of 0 is raised to 1, both for 1 x 6 / 12 and for a capacity of 0, which must not
  // raise a division error.
  for (const TQuantity& c : std::initializer_list<TQuantity>{
           {"3", false, "12", true, "12", "3"},   // as stored
           {"3", true, "12", true, "12", "3"},    // 3 boxes of 12 sold by detail
           {"1", true, "6", true, "12", "1"},     // half a box: 0 becomes 1
           {"2", true, "6", false, "12", "12"},   // not detailed: only the units
           {"5", true, "1", true, "0", "1"},      // no capacity: 0, then 1
           {"7", true, "10", true, "3", "23"}})   // 70 / 3 cut
    EXPECT_EQ(RealCantidadOperacion(Curr(c.quantity), c.convert, Curr(c.units), c.detailed, Curr(c.capacity)),
              Curr(c.expected))
        << c.quantity << " x " << c.units << " / " << c.capacity;

  struct TNegative {
    bool allow;
    int status, kind;
    bool orders, layaways, expected;
  };
  // The allow flag decides alone when it is set. Otherwise status and kind decide: under status 4,
  // kind 10 follows the orders flag and ignores layaways, kind 13 passes with both flags off, and
  // kind 11 is refused even with both on. The first row shows that kind 10 with both flags on is
  // still refused under status 1.
  for (const TNegative& c : std::initializer_list<TNegative>{{false, 1, 10, true, true, false},
                                                           {true, 1, 10, false, false, true},
                                                           {false, 4, 10, true, false, true},
                                                           {false, 4, 10, false, true, false},
                                                           {false, 4, 13, false, false, true},
                                                           {false, 4, 14, false, true, true},
                                                           {false, 4, 11, true, true, false}})
    EXPECT_EQ(AllowTransaccionNegativa(c.allow, c.status, c.kind, c.orders, c.layaways), c.expected)
        << c.status << "/" << c.kind;

  // For 11, a second argument of 1 passes without the flag, while 2 passes only with it. The same
  // 1 with 13 is refused, so the first argument has to match too.
  EXPECT_TRUE(ReviewOrigen(11, 1, false));
  EXPECT_TRUE(ReviewOrigen(11, 2, true));
  EXPECT_FALSE(ReviewOrigen(11, 2, false));
  EXPECT_FALSE(ReviewOrigen(13, 1, false));

  // An average cost of 1,000.00 in another currency at 32: 31.25; cut, not rounded.
  EXPECT_EQ(DividirCortado(Curr("1000"), Curr("32"), 2), Curr("31.25"));
  EXPECT_EQ(DividirCortado(Curr("10"), Curr("3"), 2), Curr("3.33"));
  // The negative case tells cutting toward zero from flooring, which would give -3.34.
  EXPECT_EQ(DividirCortado(Curr("-10"), Curr("3"), 2), Curr("-3.33"));
  // A zero divisor yields 0 instead of an error, so a missing exchange rate does not stop the
  // takeover.
  EXPECT_EQ(DividirCortado(Curr("10"), Curr("0"), 2), Curr("0"));

  RegItemsProducto line;
  line.CostoReal = Curr("4.5");
  line.CostoPrecio = Curr("9");
  // Sales and discharges must leave the 9 alone; the transfer then copies CostoReal over it. The
  // transfer comes last because it overwrites the value the first two checks rely on.
  IgualarCostoOperacion(line, _Ventas, false);
  EXPECT_EQ(line.CostoPrecio, Curr("9"));
  IgualarCostoOperacion(line, _Descargos, true);
  EXPECT_EQ(line.CostoPrecio, Curr("9"));
  IgualarCostoOperacion(line, _Traslados, false);
  EXPECT_EQ(line.CostoPrecio, Curr("4.5"));

  RegCostos costs;
  costs.CostoPromedioBs = Curr("100");
  costs.CostoActualBs = Curr("120");
  costs.CostoActualEx = Curr("4");
  // The product's own currency. It is compared with the currency number in the braces below to
  // choose between the stored foreign cost and a conversion.
  line.MonedaOriginalProd = 2;
  // A transfer takes the average cost, 100, undivided. The purchases below start from the current
  // cost instead, which is why the two local costs differ here.
  AjustarCostoOrdenCompra(line, _Traslados, costs, {false, 2, Curr("32"), 2});
  EXPECT_EQ(line.CostoPrecio, Curr("100"));
  AjustarCostoOrdenCompra(line, _Compras, costs, {true, 2, Curr("32"), 2});
  EXPECT_EQ(line.CostoPrecio, Curr("4"));  // loaded in the product's own currency
  AjustarCostoOrdenCompra(line, _Compras, costs, {true, 3, Curr("32"), 2});
  EXPECT_EQ(line.CostoPrecio, Curr("3.75"));  // 120 / 32
  // The adjustment writes both costs of the line, so they cannot drift apart after a conversion.
  EXPECT_EQ(line.CostoReal, line.CostoPrecio);
}

// Checks both blob readers by round trip: a record is written to its binary image, read back and
// compared. The sheet must survive whole, whereas the cost detail is taken over field by field.
TEST(StoredTakeoverRulesTest, ImportSheetAndCostDetailOfARow) {
  RegPlanillaImportacion sheet;
  sheet._NumeroPlanilla = "PL-2026-0042";
  sheet._NumeroExpendiente = "EXP-7";
  sheet._Cantidad = Curr("12");
  sheet._FactorCambio = Curr("36.5");
  // Array elements beyond the first are filled so that a shifted offset in the binary layout would
  // show up in the comparison.
  sheet.PreciosImp[5] = Curr("99.99");
  sheet.PorcentUt[2] = true;
  sheet.ValorPlanilla[20] = Curr("1234.5678");
  const auto image = PlanillaImage(sheet);
  std::vector<uint8_t> blob(image.begin(), image.end());
  blob.resize(600, 0xAB);  // a longer blob: only its first 544 bytes count
  const auto taken = InsertDetallePlanilla(blob);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(PlanillaImage(*taken), image);  // written again unchanged

  // Fields that must not be taken get nonzero values too; left at zero, they could not show
  // whether the reader skipped them.
  RegCostos stored;
  stored.CodeCompra = "OTRO";
  stored.CostoPromedioBs = Curr("10.5");
  stored.CostoActualEx = Curr("0.29");
  stored.MImpuesto1 = Curr("16");
  stored.PorcentImp1 = true;
  stored.FechaVencimiento = 46000;
  stored.CostoReferencia = 77;       // not taken
  stored.CostoPromedio1 = Curr("3");  // not taken
  stored.Precios[0].TotalPrecio = Curr("14.5");
  stored.Precios[5].TipoRound = 2;
  stored.Precios[0].SinImpuesto1 = Curr("8");  // not taken
  const auto cost_image = CostosImage(stored);
  RegCostos window;
  // One call gives two results: the window receives the complete stored record, including its old
  // code OTRO, while the returned record holds a selection of fields under the code passed in.
  const auto record = InsertDetalleDeCostos(cost_image, "P0001", window);
  EXPECT_EQ(window, stored);  // the window keeps the stored record
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->CodeCompra, "P0001");
  EXPECT_EQ(record->CostoPromedioBs, Curr("10.5"));
  EXPECT_EQ(record->CostoActualEx, Curr("0.29"));
  EXPECT_EQ(record->MImpuesto1, Curr("16"));
  EXPECT_TRUE(record->PorcentImp1);
  EXPECT_EQ(record->FechaVencimiento, 46000);
  EXPECT_EQ(record->Precios[0].TotalPrecio, Curr("14.5"));
  EXPECT_EQ(record->Precios[5].TipoRound, 2);
  // The stored values were 77, 3 and 8, so zeros here prove that these fields were left at their
  // defaults.
  EXPECT_EQ(record->CostoReferencia, 0);
  EXPECT_EQ(record->CostoPromedio1, Curr("0"));
  EXPECT_EQ(record->Precios[0].SinImpuesto1, Curr("0"));
}

// Opens the system, inventory and transaction tables on top of the posting fixture and offers
// helpers that add composition and serial rows.
class StoredTakeoverTest : public PostingTest {
 protected:
  // The order matters: the transaction tables are opened on the database object held by
  // SistemaFiles, so the system tables come first.
  void SetUp() override {
    PostingTest::SetUp();
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  }
  // Closes in the reverse order of opening, so that the shared database object outlives the tables
  // using it, and before the base fixture tears down.
  void TearDown() override {
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    PostingTest::TearDown();
  }
  TTablasPartes Tables() {
    return {modules->InventarioFiles.FC_COMPUESTOS, modules->InventarioFiles.FI_INVENTARIOS,
            modules->SistemaFiles.FX_FIXED};
  }
  void AddPart(const char* composite, const char* part, const char* quantity, bool visible) {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FC_COMPUESTOS;
    t.Append();
    posting::TRowWriter w{t};
    w.S("FC_CODIGOC", composite);
    w.S("FC_CODIGOP", part);
    w.C("FC_CANTIDAD", Curr(quantity));
    w.B("FC_VISIBLE", visible);
    t.Post();
  }
  // State 9 marks a serial recorded by a document line and 2 one in stock. A stock row belongs to
  // no document, hence set, document and kind are 0 for it.
  void AddSerial(const char* product, const char* serial, int state, int32_t set, int32_t document,
                 int kind = 0) {
    nuxtor::TNUXTORTable& s = modules->InventarioFiles.FS_SERIALES;
    s.Append();
    posting::TRowWriter w{s};
    w.I("FS_TIPO", state);
    w.S("FS_CODIGOP", product);
    w.S("FS_SERIAL", serial);
    w.B("FS_VISIBLE", true);
    w.I("FS_RANDOMITEM", set);
    w.I("FS_OPERACIONAUTOINCREMENT", document);
    w.I("FS_TIPOOPERACION", kind);
    s.Post();
  }
};

// Compares two sources of parts: the composition table, where totals are calculated, and the rows
// saved with a sale, where they are read back. Both loaders drop parts that are not products.
TEST_F(StoredTakeoverTest, PartsFromTheCompositionOrAsStored) {
  // A product without its running-totals row.
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  products.Append();
  posting::TRowWriter p{products};
  p.S("FI_CODIGO", "SINFIJO");
  p.S("FI_DESCRIPCION", "Sin totales");
  p.S("FI_CATEGORIA", "GEN");
  products.Post();
  AddPart("C0001", "P0001", "3", true);
  AddPart("C0001", "P0002", "1", false);    // hidden
  AddPart("C0001", "NOEXISTE", "1", true);  // not a product
  AddPart("C0001", "SINFIJO", "1", true);   // no "B" row
  AddPart("C0002", "P0003", "9", true);     // another composite
  std::vector<TNodosCompuestos> nodes;
  nuxtor::TNUXTORTable& parts = modules->InventarioFiles.FC_COMPUESTOS;
  // An index other than the one the search needs is set on purpose, to show that the loader
  // restores the caller's choice.
  parts.SetIndexName("FI_KEYCOSTOS");
  // Of the five rows one survives. Its 3 per composite times the 2 sold gives a ParteXcantidad of
  // 6; 55 and 1 are passed through to the node.
  LoadPartesDelcompuesto(Tables(), nodes, "C0001", 55, Curr("2"), 1);
  EXPECT_EQ(parts.IndexName(), "FI_KEYCOSTOS");  // put back
  ASSERT_EQ(nodes.size(), 1u);
  const TNodosCompuestos& n = nodes[0];
  EXPECT_EQ(n.ProductoOrigen, "C0001");
  EXPECT_EQ(n.SubProducto, "P0001");
  EXPECT_EQ(n.RandomTrans, 55);
  EXPECT_EQ(n.PCantidad, Curr("3"));
  EXPECT_EQ(n.ParteXcantidad, Curr("6"));
  EXPECT_EQ(n.DepOrigenComp, 1);
  // AddPart writes neither description nor cost, so both must have been looked up from the part's
  // code.
  EXPECT_EQ(n.PDescripcion, "Harina de maíz 1 kg");
  EXPECT_EQ(n.PCostoPromedioBs, Curr("1.2"));

  // The parts stored with a sold row keep their stored totals.
  nuxtor::TNUXTORTable& stored = modules->DataModuleTrans.FTI_PARTES;
  // Item 5 has one valid part and one unknown product; item 6 belongs to the same document but
  // another line, so filtering by document alone would let P0003 in.
  for (auto [item, part, total] : {std::tuple{5, "P0002", "7"}, {5, "NOEXISTE", "1"}, {6, "P0003", "4"}}) {
    stored.Append();
    posting::TRowWriter w{stored};
    w.I("FDC_AUTOINCOPERACION", 77);
    w.I("FDC_RANDOMITEM", item);
    w.S("FDC_CODEPRODUCTO", "C0001");
    w.S("FDC_CODEPARTE", part);
    w.C("FDC_CANTIDAD", Curr(total));
    w.C("FDC_CANTIDADPRODUCTO", Curr("3.5"));
    stored.Post();
  }
  nodes.clear();
  LoadPartesDelcompuestoFromFile(Tables(), stored, nodes, 77, 5, 2);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].SubProducto, "P0002");
  // The total is the stored 7, not a product of 3.5 and some quantity, so later changes to the
  // composition do not alter an old sale.
  EXPECT_EQ(nodes[0].ParteXcantidad, Curr("7"));
  EXPECT_EQ(nodes[0].PCantidad, Curr("3.5"));
  EXPECT_EQ(nodes[0].DepOrigenComp, 2);
}

// Follows serials from the table into a line's list, then checks whether loaded lines have as many
// serials as units.
TEST_F(StoredTakeoverTest, SerialsOfLoadedLines) {
  nuxtor::TNUXTORTable& serials = modules->InventarioFiles.FS_SERIALES;
  // The line (set 8) of document 40 recorded three serials; one is in stock again.
  AddSerial("P0001", "S-1", 9, 8, 40, 8);
  AddSerial("P0001", "S-2", 9, 8, 40, 8);
  AddSerial("P0001", "S-3", 9, 8, 40, 8);
  AddSerial("P0001", "S-2", 2, 0, 0);
  // It shares set 8 with the lines above, so the set number alone does not identify a line; the
  // document number must match as well.
  AddSerial("P0001", "S-9", 9, 8, 41, 8);  // another document
  // Appends "!" to codes with NoDelete set, so one comparison covers both the selection and the
  // protection.
  auto codes = [](const std::vector<TNodosSeriales>& list) {
    std::vector<std::string> out;
    for (const TNodosSeriales& n : list) out.push_back(n.Data.Code + (n.Data.NoDelete ? "!" : ""));
    return out;
  };
  // A purchase taking over a supplier delivery note keeps the one in stock, protected.
  std::vector<TNodosSeriales> purchase;
  LoadSeriales(serials, {false, _Compras, _NEntregaCompras, false}, purchase, 8, 40);
  EXPECT_EQ(codes(purchase), (std::vector<std::string>{"S-1", "S-2!", "S-3"}));
  EXPECT_TRUE(purchase[1].NoIncluirNuevo);
  EXPECT_EQ(purchase[0].RandomTrans, 8);
  EXPECT_EQ(purchase[0].AutoIncOrigen, 40);
  // A charge cannot take a serial that is in stock; loading again adds nothing twice.
  std::vector<TNodosSeriales> charge;
  LoadSeriales(serials, {false, _Cargos, _NEntregaCompras, false}, charge, 8, 40);
  LoadSeriales(serials, {false, _Cargos, _NEntregaCompras, false}, charge, 8, 40);
  EXPECT_EQ(codes(charge), (std::vector<std::string>{"S-1", "S-3"}));
  // New: all of them.
  std::vector<TNodosSeriales> fresh;
  // S-2 is in stock here too, but the first flag switches that check off. S-9 stays out, as it
  // belongs to document 41.
  LoadSeriales(serials, {true, _Cargos, _NEntregaCompras, false}, fresh, 8, 40);
  EXPECT_EQ(fresh.size(), 3u);
  EXPECT_EQ(serials.IndexName(), "");

  // A loaded line of 5 units with 4 serials is incomplete; the typed line is not asked.
  TDocumentEntries lines(3);
  lines[0].Item = std::make_shared<RegItemsProducto>();
  lines[0].Item->RealCode = "P0009";
  lines[0].Item->UsaSeriales = true;
  lines[0].Item->Cantidad = Curr("2");
  lines[1].Item = std::make_shared<RegItemsProducto>();
  RegItemsProducto& loaded = *lines[1].Item;
  loaded.RealCode = "P0001";
  loaded.UsaSeriales = true;
  loaded.DocumentoOrigen = "00000040";
  loaded.AutoIncOrigen = 40;
  loaded.RandomPosTran = 8;
  loaded.Cantidad = Curr("5");
  std::vector<TNodosSeriales> list;
  // The codes are blank because the check counts entries by set number. InsertSeriales keeps all
  // four, although they are alike.
  std::vector<TRegBaseSerial> assigned(4);
  InsertSeriales(list, assigned, "P0001", "", 8, 40);
  EXPECT_EQ(LineaSinSeriales(lines, list), 1);
  InsertSeriales(list, std::vector<TRegBaseSerial>(1), "P0001", "", 8, 40);
  // The fifth serial completes the line, and -1 reports that nothing is missing.
  EXPECT_EQ(LineaSinSeriales(lines, list), -1);
  EXPECT_EQ(SerialesDeLinea(list, 8).size(), 5u);
  // Removal goes by set number alone and empties the list, since all five entries carry set 8.
  DeleteSeriales(list, 8);
  EXPECT_TRUE(list.empty());
}

}  // namespace
