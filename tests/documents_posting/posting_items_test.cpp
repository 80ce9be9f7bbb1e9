// The item step: item rows, serials and lots of a posted document, read
// back through the dataset layer.
#include <gtest/gtest.h>

#include "core/cost_record.h"
#include "core/import_sheet_record.h"
#include "engine/dataset/fields.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

// Builds documents in memory, posts them and checks what reached the item, serial and lot tables.
// A test first changes settings and seeds stock rows, then shapes a run made by Document or
// TestInvoice, hands it to Post and reads the rows back as text through Rows. Tables and settings
// are reached through the shared `modules`, so what one pass of a loop sets or posts is still
// there for the next pass of the same test.
class PostingItemsTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    // The tests use the serial, lot and product tables directly, some before any posting has run,
    // so the files must be open before a test body starts.
    modules->InventarioFiles.InventarioOpenFiles();
  }

  // The rows of `table` (a data-module component) with `field` = `value`.
  std::vector<std::map<std::string, std::string>> Rows(nuxtor::TNUXTORTable& table, const char* field = nullptr,
                                                      const std::string& value = "") {
    // Values are kept as the text AsString gives, so callers compare booleans with "True" and put
    // amounts through Currency::Parse. The rows keep the order of the table walk, and the tests
    // that index into the result rely on that.
    std::vector<std::map<std::string, std::string>> rows;
    // The refresh comes before First so that the walk sees rows written by a posting since the
    // table was last read.
    table.Refresh();
    for (table.First(); !table.Eof(); table.Next()) {
      // Without a field name `value` is ignored and each row is taken. With one, the whole text
      // must match, so "F-1" does not pick up "F-10".
      if (field != nullptr && table.FieldByName(field)->AsString() != value) continue;
      std::map<std::string, std::string> row;
      for (int i = 0; i < table.FieldCount(); ++i) row[table.Fields()[i]->FieldName()] = table.Fields()[i]->AsString();
      rows.push_back(row);
    }
    return rows;
  }
  // Opens the transaction files on each call before handing the table back, so Ventas() and
  // Compras() need no earlier setup. Both pass a component of DataModuleTrans, the module opened
  // here.
  nuxtor::TNUXTORTable& Items(nuxtor::TNUXTORTable& table) {
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&sistema().qzDataBaseI, false);
    return table;
  }
  nuxtor::TNUXTORTable& Ventas() { return Items(modules->DataModuleTrans.FTI_ITEMSVTA); }
  nuxtor::TNUXTORTable& Compras() { return Items(modules->DataModuleTrans.FTI_ITEMSCOMP); }
  nuxtor::TNUXTORTable& Seriales() { return modules->InventarioFiles.FS_SERIALES; }
  nuxtor::TNUXTORTable& Lotes() { return modules->InventarioFiles.FL_INVLOTES; }

  // Sets four fields only. A seeded row therefore has no document number or item link, and checks
  // on those fields have to leave seeded rows out.
  void AddSerial(int tipo, const char* product, const char* serial, int operation = 0) {
    nuxtor::TNUXTORTable& t = Seriales();
    t.Insert();
    t.FieldByName("FS_TIPO")->SetAsInteger(tipo);
    t.FieldByName("FS_CODIGOP")->SetAsString(product);
    t.FieldByName("FS_SERIAL")->SetAsString(serial);
    t.FieldByName("FS_TIPOOPERACION")->SetAsInteger(operation);
    t.Post();
  }
  void AddLot(const char* product, const char* lot) {
    nuxtor::TNUXTORTable& t = Lotes();
    t.Insert();
    // Type 3 is also the type the posting gives its own new lots, so a seeded lot takes part when
    // the next free number is looked for.
    t.FieldByName("FL_TIPO")->SetAsInteger(3);
    t.FieldByName("FL_CODIGO")->SetAsString(product);
    t.FieldByName("FL_LOTE")->SetAsString(lot);
    t.FieldByName("FL_RANDOM")->SetAsInteger(77);
    t.Post();
  }
  // Has to be called before the posting that should see the value. The change is stored in the
  // table and lasts, so a loop with differing needs sets the field on each pass, also to false.
  void SetSetting(const char* field, bool value) {
    nuxtor::TNUXTORTable& t = OpenSistema();
    t.First();
    t.Edit();
    t.FieldByName(field)->SetAsBoolean(value);
    t.Post();
  }

  // A document of `kind` and status with the given lines and the entry row.
  std::unique_ptr<TRecordingRun> Document(TOpInventario kind, int status,
                                          std::vector<std::shared_ptr<RegItemsProducto>> lines) {
    // The run is returned unposted because the tests still change its header and switches.
    // Whatever depends on those is derived later, in Post.
    auto run = std::make_unique<TRecordingRun>(*modules);
    run->TipoOperacion = kind;
    run->AumentaCorrelativo = true;
    RegEncOperacion& h = run->EncabezadoOperacion;
    // Membership in TransaccionesDeVentas picks the counter here and the party below, so the two
    // agree: a sale goes with NO_FACTURA and C0001, a purchase with NO_COMPRAS and PR001. Any kind
    // outside the set is treated like a purchase.
    h.NameDocumento = TransaccionesDeVentas.Contains(kind) ? "NO_FACTURA" : "NO_COMPRAS";
    h.StatusOp = status;
    h.Dep_Source = 1;
    h.Total_FactorCambio = Curr("1");
    h.Responsable = TransaccionesDeVentas.Contains(kind) ? "C0001" : "PR001";
    for (auto& line : lines) run->ListUpdate.push_back({line->RealCode.str(), line});
    // The closing pair has a null item, so code walking ListUpdate must check the pointer. Coming
    // last, it leaves the real lines at indexes 0 to n-1.
    run->ListUpdate.push_back({"", nullptr});
    return run;
  }
  static std::shared_ptr<RegItemsProducto> Item(const char* code, const char* quantity, const char* cost) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = code;
    item->Cantidad = Curr(quantity);
    item->CostoPrecio = item->CostoReal = Curr(cost);
    item->DepositoUpdateS = 1;
    // Serial nodes name their line by this number; the node lists below repeat 4242. Each item
    // gets the same value, so a document with a second line beside the serial one should give that
    // line another number.
    item->RandomPosTran = 4242;
    return item;
  }
  void Post(PostingRun& run) {
    // The switches are derived from the fields as they stand, so a test must finish changing the
    // run before it calls Post.
    run.DeriveSwitches();
    run.Run();
    // A fatal failure in a helper ends only the helper. The calling test goes on and may then
    // report further mismatches that follow from the failed posting.
    ASSERT_TRUE(run.OkUpdate);
  }
};

TEST_F(PostingItemsTest, InvoiceItemRows) {
  auto run = TestInvoice(*modules);
  Post(*run);
  // No filter is given, so the count of three holds only while the sales table has no other item
  // rows when the test starts.
  const auto rows = Rows(Ventas());
  ASSERT_EQ(rows.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Line numbers start at 0 and follow the order of the document's lines, the text line
    // included.
    EXPECT_EQ(rows[i].at("FDI_LINEA"), std::to_string(i));
    EXPECT_EQ(rows[i].at("FDI_DOCUMENTO"), "00000125");
    EXPECT_EQ(rows[i].at("FDI_OPERACION_AUTOINCREMENT"), std::to_string(run->EncabezadoOperacion.AutoCode));
    EXPECT_EQ(rows[i].at("FDI_TIPOOPERACION"), "11");
  }
  nuxtor::TNUXTORTable& v = Ventas();
  v.First();
  EXPECT_EQ(v.FieldByName("FDI_CODIGO")->AsString(), "P0001");
  // The amounts hang together per unit: 50.00 less 10 % (5.00) is 45.00, 16 % tax on that is 7.20,
  // and 45.00 + 7.20 gives the sale price 52.20.
  EXPECT_EQ(v.FieldByName("FDI_PORCENTDESCPARCIAL")->AsCurrency(), Curr("10"));
  EXPECT_EQ(v.FieldByName("FDI_DESCUENTOPARCIAL")->AsCurrency(), Curr("5"));
  EXPECT_EQ(v.FieldByName("FDI_COSTOOPERACION")->AsCurrency(), Curr("30"));
  EXPECT_EQ(v.FieldByName("FDI_PRECIOSINDESCUENTO")->AsCurrency(), Curr("50"));
  EXPECT_EQ(v.FieldByName("FDI_PRECIODEVENTA")->AsCurrency(), Curr("52.2"));
  EXPECT_EQ(v.FieldByName("FDI_MONTOIMPUESTO1")->AsCurrency(), Curr("7.2"));
  EXPECT_EQ(v.FieldByName("FDI_CANTIDAD")->AsFloat(), 3.0);
  EXPECT_EQ(v.FieldByName("FDI_MONTOIMPUESTO1DCTO")->AsCurrency(), Curr("7.2"));  // no VAT discount
  EXPECT_EQ(v.FieldByName("FDI_PRECIODEVENTADCTO")->AsCurrency(), Curr("52.2"));
  // The text line has its row, but no stock call (only lines 0 and 2).
  EXPECT_EQ(rows[1].at("FDI_CODIGO"), "?Entregar por la tarde");
  EXPECT_EQ(std::count(run->Steps.begin(), run->Steps.end(), "GoUpdateInventario 1"), 0);
  EXPECT_EQ(std::count(run->Steps.begin(), run->Steps.end(), "GoUpdateInventario 2"), 1);
}

TEST_F(PostingItemsTest, VatDiscountOnThePriceAfterTheLineDiscount) {
  // Both passes post into the same company, so the second finds the first invoice's rows in the
  // table as well.
  for (const bool exempt : {false, true}) {
    SCOPED_TRACE(exempt ? "exempt" : "rate 2");
    auto run = TestInvoice(*modules);
    run->EncabezadoOperacion.Total_DctoIVA_Alicuota = Curr("2");
    // The rate of 2 is set in both passes; the exempt flag alone has to bring the tax, with and
    // without the VAT discount, down to zero.
    run->EncabezadoOperacion.Total_Excento = exempt;
    Post(*run);
    nuxtor::TNUXTORTable& v = Ventas();
    v.Refresh();
    // TestInvoice gives three rows, so two steps back from the last is the first row of the
    // invoice just posted, whichever pass this is. A different number of lines in TestInvoice
    // would need a different number of steps.
    v.Last();
    v.Prior();
    v.Prior();  // line (a) of this invoice
    ASSERT_EQ(v.FieldByName("FDI_CODIGO")->AsString(), "P0001");
    if (exempt) {
      EXPECT_EQ(v.FieldByName("FDI_MONTOIMPUESTO1")->AsCurrency(), Currency());
      EXPECT_EQ(v.FieldByName("FDI_MONTOIMPUESTO1DCTO")->AsCurrency(), Currency());
    } else {
      // 45.00 x 2 % = 0.90: 7.20 - 0.90 = 6.30, and 6.30 + 45.00 = 51.30.
      EXPECT_EQ(v.FieldByName("FDI_MONTOIMPUESTO1DCTO")->AsCurrency(), Curr("6.3"));
      EXPECT_EQ(v.FieldByName("FDI_PRECIODEVENTADCTO")->AsCurrency(), Curr("51.3"));
      EXPECT_EQ(v.FieldByName("FDI_DCTOIVA")->AsFloat(), 2.0);
    }
  }
}

TEST_F(PostingItemsTest, SerialsByKindAndStatus) {
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0002")}));
  products.Edit();
  // The serial row of a purchase takes its warranty from the product; this 12 is what FS_GARANTIA
  // is compared with further down.
  products.FieldByName("FI_GARANTIA")->SetAsInteger(12);
  products.Post();
  struct Case {
    const char* name;
    TOpInventario kind;
    int status;
    bool in_stock;     // (2, P0002, serial) exists before
    bool sold_before;  // a type-9 row of an invoice exists
    bool unique;       // SERIALESUNICOS
    std::vector<int> tipos;  // FS_TIPO of the serial's rows afterwards, in key order
  };
  // With status 1, a sale swaps the stock row (2) for a movement row (9), while returns, purchases
  // and transfers end with both. Unique serials sold before get no new stock row, only a second 9.
  // A purchase order leaves a 15, and so does a stored purchase unless the serial is already in
  // stock, where its 2 row stays alone.
  const Case cases[] = {
      {"sale", _Ventas, 1, true, false, false, {9}},
      {"sales return", _DevVentas, 1, false, false, false, {2, 9}},
      {"purchase of a new serial", _Compras, 1, false, false, false, {2, 9}},
      {"purchase, unique serials, sold before", _Compras, 1, false, true, true, {9, 9}},
      {"purchase, unique serials, never sold", _Compras, 1, false, false, true, {2, 9}},
      {"transfer of a serial in stock", _Traslados, 1, true, false, false, {2, 9}},
      {"purchase order", _OrdenCompra, 1, false, false, false, {15}},
      {"stored, found", _Compras, 2, true, false, false, {2}},
      {"stored, new", _Compras, 2, false, false, false, {15}},
  };
  Settings().AllowSerialesXDeposito = true;  // a transfer copies its serials at the target
  AddSerial(2, "P0002", "SN0");              // a serial the cases leave alone
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives SN1 to SN9, one per case, so rows left by earlier cases never enter the filter and SN0
    // is not touched.
    const std::string serial = "SN" + std::to_string(++n);
    SetSetting("SERIALESUNICOS", c.unique);
    if (c.in_stock) AddSerial(2, "P0002", serial.c_str());
    if (c.sold_before) AddSerial(9, "P0002", serial.c_str(), _Ventas);
    auto line = Item("P0002", "1", "80");
    line->UsaSeriales = true;
    line->PrecioDeVenta = Curr("92.8");
    // Source and target are the same deposit, 3, so the FS_DEPOSITO check below holds for each
    // kind that leaves a stock row.
    line->DepositoUpdateS = line->DepositoUpdateD = 3;
    auto run = Document(c.kind, c.status, {line});
    const std::vector<TNodosSeriales> nodes{{"P0002", "", 0, 4242, false, false, {0, serial, false, 0, false}}};
    // The run keeps a pointer to the list, not a copy, so `nodes` must stay alive until Post has
    // returned.
    run->ListSerialesUpdate = &nodes;
    Post(*run);
    const auto rows = Rows(Seriales(), "FS_SERIAL", serial);
    std::vector<int> tipos;
    for (const auto& row : rows) tipos.push_back(std::stoi(row.at("FS_TIPO")));
    EXPECT_EQ(tipos, c.tipos);
    for (const auto& row : rows) {
      // A serial sold before also has the seeded type-9 row, which carries neither document nor
      // item link. That case is checked by its row types alone.
      if (row.at("FS_TIPO") == "9" && !c.sold_before) {
        EXPECT_EQ(row.at("FS_DOCUMENTO"), run->EncabezadoOperacion.NumeroDocumento.str());
        EXPECT_EQ(row.at("FS_RANDOMITEM"), "4242");
        if (c.kind == _Ventas) {
          EXPECT_EQ(row.at("FS_CLIENTE"), "C0001");
          EXPECT_EQ(row.at("FS_DOCUMENTOVENTA"), "00000125");
          EXPECT_EQ(Currency::Parse(row.at("FS_PRECIOVENTA")), Curr("92.8"));
        }
      }
      // Status 1 only: the type-2 row of the stored case was seeded by AddSerial and has none of
      // these values.
      if (row.at("FS_TIPO") == "2" && c.status == 1) {
        EXPECT_EQ(row.at("FS_DEPOSITO"), "3");
        EXPECT_EQ(row.at("FS_TIPOOPERACION"), std::to_string(c.kind)) << "a copy of the row posted";
        // The stock row drops the link to the document's line, whereas the type-9 row keeps 4242.
        EXPECT_EQ(row.at("FS_RANDOMITEM"), "0");
        if (c.kind == _Compras) {
          EXPECT_EQ(row.at("FS_PROVEEDOR"), "PR001");
          EXPECT_EQ(row.at("FS_DOCUMENTOCOMPRA"), run->EncabezadoOperacion.NumeroDocumento.str());
          EXPECT_EQ(row.at("FS_GARANTIA"), "12");
          EXPECT_FALSE(row.at("FS_FECHACOMPRA").empty());
        }
      }
    }
  }
}

// The same two lines share a freight of 100.00 in two ways, and each result is an amount per unit,
// not per line. In both modes the units add up to the whole freight: 3 x 25 + 25, or 3 x 20 + 40.
TEST_F(PostingItemsTest, FreightAndOtherCostsOfALine) {
  for (const bool by_percentage : {false, true}) {
    SCOPED_TRACE(by_percentage ? "by percentages" : "by value");
    auto a = Item("P0001", "3", "100");
    a->PorcentFleteItem = Curr("60");
    auto b = Item("P0002", "1", "100");
    b->PorcentFleteItem = Curr("40");
    auto run = Document(_Compras, 1, {a, b});
    run->IncluirFlete = true;
    run->AplicarPorcentFlete = by_percentage;
    run->EncabezadoOperacion.Total_FleteMoneda = Curr("100");
    run->EncabezadoOperacion.Total_Bruto = Curr("400");
    // A number for each pass lets the filter below return only the two rows of the document just
    // posted.
    run->EncabezadoOperacion.Total_NumeroDocumento = by_percentage ? "F-2" : "F-1";
    if (!by_percentage) {
      run->EncabezadoOperacion.Total_FactorCambio = Curr("4.5");
      // By value, freight over gross is 100 / 400 = 0.25, and 0.25 x the unit cost of 100.00 is
      // 25.00 for both products. The `true` form multiplies by the factor: 25.00 x 4.5 = 112.50.
      EXPECT_EQ(run->OtrosCostos(0, false), Curr("25"));
      EXPECT_EQ(run->OtrosCostos(1, false), Curr("25"));
      EXPECT_EQ(run->OtrosCostos(0, true), Curr("112.5"));
    } else {
      // By percentages, the first line bears 60.00 over 3 units, so 20.00 each, and the second
      // bears 40.00 on its single unit.
      EXPECT_EQ(run->OtrosCostos(0, false), Curr("20"));
      EXPECT_EQ(run->OtrosCostos(1, false), Curr("40"));
    }
    Post(*run);
    const auto rows = Rows(Compras(), "FDI_DOCUMENTO", by_percentage ? "F-2" : "F-1");
    ASSERT_EQ(rows.size(), 2u);
    // The stored row holds the document-currency amount: 25.00 although the factor of that pass is
    // 4.5.
    EXPECT_EQ(Currency::Parse(rows[0].at("FDI_ALICUOTAFLETEOTROS")), by_percentage ? Curr("20") : Curr("25"));
    EXPECT_EQ(Currency::Parse(rows[1].at("FDI_ALICUOTAFLETEOTROS")), by_percentage ? Curr("40") : Curr("25"));
  }
}

TEST_F(PostingItemsTest, PurchaseLineDiscounts) {
  auto free = Item("P0001", "1", "0");
  auto discounted = Item("P0002", "1", "45");
  discounted->PrecioSinDescuento = Curr("50");
  discounted->PrecioConDescuento = Curr("45");
  discounted->DescuentoParcialMonto = Curr("3");
  discounted->DescuentoParcialMonto2 = Curr("2");
  auto run = Document(_Compras, 1, {free, discounted});
  run->EncabezadoOperacion.Total_NumeroDocumento = "F-9";
  Post(*run);
  const auto rows = Rows(Compras(), "FDI_DOCUMENTO", "F-9");
  ASSERT_EQ(rows.size(), 2u);
  // A line that costs nothing counts as fully discounted; there is no price to work a percentage
  // from.
  EXPECT_EQ(Currency::Parse(rows[0].at("FDI_PORCENTDESCPARCIAL")), Curr("100"));
  // From 50.00 to 45.00 is 10 %, and the two partial amounts, 3.00 and 2.00, are stored as one
  // discount of 5.00.
  EXPECT_EQ(Currency::Parse(rows[1].at("FDI_PORCENTDESCPARCIAL")), Curr("10"));
  EXPECT_EQ(Currency::Parse(rows[1].at("FDI_DESCUENTOPARCIAL")), Curr("5"));
  EXPECT_EQ(Currency::Parse(rows[1].at("FDI_PRECIOCONDESCUENTO")), Curr("45"));
}

TEST_F(PostingItemsTest, NewLotsOfAPurchaseAndASale) {
  // The width the new numbers are padded to: the third lot becomes "0003".
  Settings().LenLotes = 4;
  AddLot("P0001", "0001");
  AddLot("P0001", "0002");
  auto costs = std::make_shared<RegCostos>();
  costs->Precios[0].SinImpuesto = Curr("15");
  costs->Precios[0].PorcUtil = true;
  costs->Precios[0].TotalPrecio = Curr("17.4");
  auto line = Item("P0001", "2", "10");
  line->NewLoteCompras = true;
  line->NewCostos = costs;
  auto run = Document(_Compras, 1, {line});
  run->EncabezadoOperacion.Total_Dcto1Porcent = Curr("10");
  run->EncabezadoOperacion.Total_NumeroDocumento = "F-10";
  Post(*run);
  // The posting writes the chosen number and the lot's link back into the run's line, so the item
  // row stored afterwards can name the lot.
  EXPECT_EQ(run->Line(0).NloteMatriz, "0003");
  EXPECT_TRUE(run->Line(0).HasCreate);
  EXPECT_GT(run->Line(0).RandomLote, 0);
  const auto lots = Rows(Lotes(), "FL_LOTE", "0003");
  ASSERT_EQ(lots.size(), 1u);
  EXPECT_EQ(lots[0].at("FL_TIPO"), "3");
  EXPECT_EQ(Currency::Parse(lots[0].at("FL_COSTO")), Curr("9"));     // 10.00 less the 10 % discount
  EXPECT_EQ(Currency::Parse(lots[0].at("FL_UTILIDAD")), Curr("40"));  // (15 - 9) / 15 on the price
  EXPECT_EQ(Currency::Parse(lots[0].at("FL_PRECIO")), Curr("17.4"));
  const auto rows = Rows(Compras(), "FDI_DOCUMENTO", "F-10");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("FDI_LOTE"), "0003");
  EXPECT_EQ(rows[0].at("FDI_NEWLOTE"), "True");

  // A cost record carrying its lot number gives it.
  auto named = Item("P0001", "1", "10");
  named->NewLoteCompras = true;
  named->NewCostos = std::make_shared<RegCostos>();
  named->NewCostos->NumeroDeLote = "L-77";
  auto second = Document(_Compras, 1, {named});
  second->EncabezadoOperacion.Total_NumeroDocumento = "F-11";
  Post(*second);
  EXPECT_EQ(Rows(Lotes(), "FL_LOTE", "L-77").size(), 1u);

  // A sales lot at factor 1 takes the line's sale price.
  auto sold = Item("P0001", "1", "10");
  sold->NewLoteCompras = true;
  sold->PrecioConDescuento = Curr("15");
  sold->PrecioDeVenta = Curr("17.4");
  auto sale = Document(_Ventas, 1, {sold});
  Post(*sale);
  const auto sale_lots = Rows(Lotes(), "FL_LOTE", sale->Line(0).NloteMatriz.str());
  ASSERT_EQ(sale_lots.size(), 1u);
  // The first purchase took 0003 and L-77 is not a number, so 0004 is the next one free.
  EXPECT_EQ(sale->Line(0).NloteMatriz, "0004");
  EXPECT_EQ(Currency::Parse(sale_lots[0].at("FL_PRECIO")), Curr("17.4"));
}

// Several new lots of one document: each takes the first number free at
// its turn, a gap first, never one a line before it brought in its cost
// record; a product without lots starts at 1; a non-numbered lot is no gap.
TEST_F(PostingItemsTest, NewLotsOfOneDocumentTakeTheNextFreeNumbers) {
  Settings().LenLotes = 4;
  AddLot("P0001", "0001");
  AddLot("P0001", "0003");
  AddLot("P0001", "X-9");
  auto lot_line = [](const char* product, const char* lot) {
    auto item = Item(product, "1", "10");
    item->NewLoteCompras = true;
    item->NewCostos = std::make_shared<RegCostos>();
    item->NewCostos->NumeroDeLote = lot;
    return item;
  };
  auto run = Document(_Compras, 1,
                      {lot_line("P0001", ""), lot_line("P0001", "0004"), lot_line("P0001", ""),
                       lot_line("P0002", ""), lot_line("P0001", "")});
  run->EncabezadoOperacion.Total_NumeroDocumento = "F-12";
  Post(*run);
  // With 0001 and 0003 in use, the first line fills the gap at 0002. The second brings 0004, so
  // the third finds 1 to 4 taken and gets 0005. P0002 counts on its own from 0001, and the last
  // line goes on with 0006.
  const char* expected[] = {"0002", "0004", "0005", "0001", "0006"};
  const size_t rows[] = {1, 1, 1, 2, 1};  // P0001 had a "0001" already
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(run->Line(i).NloteMatriz, expected[i]) << "line " << i;
    // The filter is on the lot number alone, across products, hence two rows for "0001".
    EXPECT_EQ(Rows(Lotes(), "FL_LOTE", expected[i]).size(), rows[i]) << "line " << i;
  }
}

TEST_F(PostingItemsTest, WithoutItemRowsSerialsAndStockStillPost) {
  auto line = Item("P0002", "1", "80");
  line->UsaSeriales = true;
  auto run = Document(_Compras, 1, {line});
  // Turns off the item rows only. Serials and stock must not depend on those rows having been
  // written.
  run->UpdateItemsTrans = false;
  run->EncabezadoOperacion.Total_NumeroDocumento = "F-12";
  const std::vector<TNodosSeriales> nodes{{"P0002", "", 0, 4242, false, false, {0, "SN-X", false, 0, false}}};
  run->ListSerialesUpdate = &nodes;
  Post(*run);
  EXPECT_TRUE(Rows(Compras(), "FDI_DOCUMENTO", "F-12").empty());
  EXPECT_FALSE(Rows(Seriales(), "FS_SERIAL", "SN-X").empty());
  EXPECT_EQ(std::count(run->Steps.begin(), run->Steps.end(), "GoUpdateInventario 0"), 1);
}

TEST_F(PostingItemsTest, CostDetailBlobHoldsTheCopiedFields) {
  auto costs = std::make_shared<RegCostos>();
  costs->CostoActualBs = Curr("12.5");
  costs->CostoPromedioBs = Curr("11");
  costs->MImpuesto1 = Curr("16");
  costs->Excento2 = true;
  costs->FechaVencimiento = 46000;
  costs->CostoPromedio1 = Curr("99");  // not copied
  costs->CodeCompra = "X";             // not copied
  costs->Precios[2].Utilidad = Curr("30");
  costs->Precios[2].TipoRound = 4;
  costs->Precios[2].SinImpuesto1 = Curr("5");  // not copied
  auto line = Item("P0001", "1", "10");
  line->NewCostos = costs;
  // The lot number in the blob comes from the line, not from the cost record, and is cut to 42
  // characters, so 8 of these 50 are lost.
  line->NloteMatriz = std::string(50, 'L');
  auto run = Document(_Compras, 1, {line});
  run->EncabezadoOperacion.Total_NumeroDocumento = "F-13";
  Post(*run);
  nuxtor::TNUXTORTable& c = Compras();
  c.Refresh();
  // The row just posted is the last one, so no filter by document is needed.
  c.Last();
  EXPECT_TRUE(c.FieldByName("FDI_EXISTEDETALLEDECOSTOS")->AsBoolean());
  const std::vector<uint8_t> blob = c.FieldByName("FDI_DETALLECOSTOSIMPORTACION")->AsBytes();
  ASSERT_EQ(blob.size(), kRegCostosSize);
  // Only the fields that get copied are filled in; the others stay at their defaults. Comparing
  // whole records thus fails as well when a field marked "not copied" above finds its way into the
  // blob.
  RegCostos expected;
  expected.CostoActualBs = Curr("12.5");
  expected.CostoPromedioBs = Curr("11");
  expected.MImpuesto1 = Curr("16");
  expected.Excento2 = true;
  expected.FechaVencimiento = 46000;
  expected.Precios[2].Utilidad = Curr("30");
  expected.Precios[2].TipoRound = 4;
  expected.NumeroDeLote = std::string(42, 'L');
  EXPECT_TRUE(CostosFromImage(blob) == expected);
}

TEST_F(PostingItemsTest, FailingEveryPostOfAPurchaseWithSerialsAndLots) {
  Settings().LenLotes = 4;
  // Declared outside the factory because each run made there points to it and is used after the
  // factory has returned.
  std::vector<TNodosSeriales> nodes{{"P0002", "", 0, 4242, false, false, {0, "SN-K", false, 0, false}}};
  const int posts = FailEveryPost([this, &nodes] {
    auto lot = Item("P0001", "2", "10");
    lot->NewLoteCompras = true;
    // Differs from the 4242 of the node, so SN-K belongs to the second line only.
    lot->RandomPosTran = 1;
    auto serial = Item("P0002", "1", "80");
    serial->UsaSeriales = true;
    auto run = Document(_Compras, 1, {lot, serial});
    run->RepitSeriales = true;
    run->ListSerialesUpdate = &nodes;
    return std::unique_ptr<PostingRun>(std::move(run));
  });
  // Counter, header, lot, row, serial, its copy, row.
  EXPECT_EQ(posts, 7);
}

}  // namespace
