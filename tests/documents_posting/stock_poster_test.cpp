// The stock step through a whole posting on a copied demo company: stock
// rows per warehouse, the pool of loose units, the product's committed
// totals, offers, the warehouse audit and the statistics blobs, read back
// from the tables.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/statistics_record.h"
#include "documents/posting/posting_support.h"
#include "documents/posting/stock_poster.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

// A run whose stock step is the real one; the other later steps record, and
// the cost passes record instead of refusing the document.
class TStockRun : public TRecordingRun {
 public:
  using TRecordingRun::TRecordingRun;
  // Calls the PostingRun step by its qualified name, past the version that TRecordingRun supplies.
  void GoUpdateInventario(int32_t line) override { PostingRun::GoUpdateInventario(line); }
  void CheckPasosDisponibles() override {}
  // The recorded text carries the line number, and " lotes" when the lots flag is set, so a test
  // can tell the two passes apart.
  void UpdateCostoOperacionCompras(int32_t line, bool lots) override {
    Steps.push_back("UpdateCostoOperacionCompras " + std::to_string(line) + (lots ? " lotes" : ""));
  }
  void UpdateCostoCompuestosCompras(int32_t line, bool) override {
    Steps.push_back("UpdateCostoCompuestosCompras " + std::to_string(line));
  }
};

// A plain line: one unit per sale unit, cost 1.20, stock taken from `warehouse`. The target
// warehouse DepositoUpdateD is not set here, so a transfer has to set it itself.
std::shared_ptr<RegItemsProducto> Item(const char* code, const char* quantity, int32_t warehouse = 1) {
  auto item = std::make_shared<RegItemsProducto>();
  item->Code = item->RealCode = code;
  item->Cantidad = item->CantOriginal = Curr(quantity);
  item->CantDescarga = Curr("1");
  item->Capacity = Curr("1");
  item->CostoPrecio = item->CostoReal = Curr("1.2");
  item->UsaDepositos = true;
  item->DepositoUpdateS = warehouse;
  return item;
}

class StockPosterTest : public PostingTest {
 protected:
  // Posts one document of `kind` with `lines` (processed, warehouse 1 to 2).
  std::unique_ptr<TStockRun> Post(TOpInventario kind, std::vector<std::shared_ptr<RegItemsProducto>> lines,
                                  bool real_run = true) {
    // The items are shared pointers, so the run works on the same objects the test holds, and a
    // change the test makes before Run is seen by the run.
    auto run = std::make_unique<TStockRun>(*modules);
    run->TipoOperacion = kind;
    RegEncOperacion& h = run->EncabezadoOperacion;
    h.Tipo_Documento = kind;
    h.StatusOp = StatusProcesada;
    h.Dep_Source = 1;
    h.Dep_Target = 2;
    h.MonedaOp = 1;
    h.Total_FactorCambio = Curr("1");
    h.NumeroDocumento = "00000001";
    for (auto& line : lines) run->ListUpdate.push_back({line->Code.str(), line});
    // The list closes with an empty code and a null item, so a loop over ListUpdate must test the
    // pointer first.
    run->ListUpdate.push_back({"", nullptr});
    // The switches are derived once the kind, the header and the lines are in place, and before
    // Run.
    run->DeriveSwitches();
    // With real_run false the run comes back prepared but not started, which leaves room to hook
    // its tables before calling Run.
    if (real_run) run->Run();
    return run;
  }

  // An open table is closed first, so one member can serve many reads and each read starts from a
  // fresh opening after a posting.
  nuxtor::TNUXTORTable& Open(nuxtor::TNUXTORTable& table, const std::string& file, const std::string& folder) {
    if (table.Active()) table.Close();
    sistema().Openfiles(table, file + Settings().EXTDATOS, Settings().DATABASEPATH + folder, &sistema().qzDataBaseI,
                        true);
    return table;
  }
  // A field of the stock row (4, code, warehouse, "", 0); "-" when none.
  std::string Stock(const char* code, int32_t warehouse, const char* field = "FT_EXISTENCIA") {
    // stock_ stays open on the row found, and a test may go on reading other fields from it until
    // the next helper call moves it.
    Open(stock_, "SinvDep", Settings().HISTORIADATAPATH);
    if (!stock_.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(warehouse),
                         nuxtor::Variant(""), nuxtor::Variant(0)}))
      return "-";
    // The plain string has no trailing zeros, so 45.00 compares equal to "45".
    return stock_.FieldByName(field)->AsCurrency().ToPlainString();
  }
  void SetStock(const char* code, int32_t warehouse, const char* field, const char* value) {
    Open(stock_, "SinvDep", Settings().HISTORIADATAPATH);
    // The row must exist already; a failed ASSERT leaves this helper only, not the test that
    // called it.
    ASSERT_TRUE(stock_.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(warehouse),
                                nuxtor::Variant(""), nuxtor::Variant(0)}));
    // Only the warehouse row is edited. The product's total in SFixed stays as it was, so a value
    // that changes the row's stock would show up in TotalsApart.
    stock_.Edit();
    stock_.FieldByName(field)->SetAsCurrency(Curr(value));
    stock_.Post();
    stock_.Close();
  }
  // Every call reopens the one fixed_ member, so a reference from an earlier call then points to
  // the new row. The check is an EXPECT because a function that returns a value cannot use ASSERT.
  nuxtor::TNUXTORTable& Fixed(const char* kind, const std::string& code) {
    Open(fixed_, "SFixed", Settings().DATAPATH);
    EXPECT_TRUE(fixed_.FindKey({nuxtor::Variant(kind), nuxtor::Variant(code)})) << kind << code;
    return fixed_;
  }
  // Column `column` of plane 0, row 16 of the statistics of SFixed (kind, code).
  double Stat(const char* kind, const std::string& code, int column) {
    const std::vector<uint8_t> blob = Fixed(kind, code).FieldByName("FX_ESTADISTICA")->AsBytes();
    EXPECT_EQ(blob.size(), TStatisticsRecord::kSize);
    double value = 0;
    // A row holds 21 doubles, so row 16 starts at 16 x 21 x 8 = 2688 and column 5, for example, at
    // 2688 + 40 = 2728. The bytes are copied because a byte buffer need not be aligned for a
    // double.
    std::memcpy(&value, blob.data() + 2688 + column * 8, 8);
    return value;
  }

  // The products whose total stock (SFixed "B": FX_EXISTENCIA,
  // FX_EXISTENCIADETALLADA) is not the sum of their warehouse rows, as
  // "code: total / sum".
  std::vector<std::string> TotalsApart() {
    // Two passes: the first adds up the warehouse rows by product, the second holds each product's
    // stored total against its sum.
    std::map<std::string, std::pair<Currency, Currency>> sums;
    Open(stock_, "SinvDep", Settings().HISTORIADATAPATH);
    for (stock_.First(); !stock_.Eof(); stock_.Next()) {
      // Type 4 is the kind of row that Stock looks up; rows of another type stay out of the sums.
      if (stock_.FieldByName("FT_TIPO")->AsInteger() != 4) continue;
      // The row posted under warehouse -1, for lines without warehouses, is summed like the
      // others.
      auto& sum = sums[stock_.FieldByName("FT_CODIGOPRODUCTO")->AsString()];
      sum.first += stock_.FieldByName("FT_EXISTENCIA")->AsCurrency();
      sum.second += stock_.FieldByName("FT_EXISTENCIADETALLADA")->AsCurrency();
    }
    stock_.Close();
    std::vector<std::string> apart;
    Open(fixed_, "SFixed", Settings().DATAPATH);
    for (fixed_.First(); !fixed_.Eof(); fixed_.Next()) {
      if (fixed_.FieldByName("FX_TIPO")->AsString() != "B") continue;
      const std::string code = fixed_.FieldByName("FX_CODIGO")->AsString();
      const Currency total = fixed_.FieldByName("FX_EXISTENCIA")->AsCurrency();
      const Currency detail = fixed_.FieldByName("FX_EXISTENCIADETALLADA")->AsCurrency();
      // A product without warehouse rows gets a new sum of zero here, so its stored total has to
      // be zero as well.
      const auto& sum = sums[code];
      if (total != sum.first || detail != sum.second)
        apart.push_back(code + ": " + total.ToPlainString() + "+" + detail.ToPlainString() + " / " +
                        sum.first.ToPlainString() + "+" + sum.second.ToPlainString());
    }
    fixed_.Close();
    return apart;
  }
  Currency Total(const char* code, const char* field = "FX_EXISTENCIA") {
    // The value is copied out before the table is closed, so unlike Fixed this leaves nothing
    // open.
    const Currency value = Fixed("B", code).FieldByName(field)->AsCurrency();
    fixed_.Close();
    return value;
  }

  nuxtor::TNUXTORTable stock_, fixed_;
};

// The purchase of the demo company: P0003 x 10 into warehouse 1 takes the
// warehouse row and the product's total from 45 to 55 alike.
TEST_F(StockPosterTest, APurchaseMovesTheProductsTotalWithItsWarehouseRow) {
  // The starting stock is asserted first, so a change in the demo company fails here and not as a
  // wrong movement below.
  ASSERT_EQ(Stock("P0003", 1), "45");
  ASSERT_EQ(Total("P0003"), Curr("45"));
  Post(_Compras, {Item("P0003", "10")});
  EXPECT_EQ(Stock("P0003", 1), "55");
  EXPECT_EQ(Total("P0003"), Curr("55"));
}

// After a posting of every kind that moves stock, each product's total is
// the sum of its warehouse rows, whole and loose units alike.
TEST_F(StockPosterTest, TheProductsTotalIsTheSumOfItsWarehouseRowsAfterEveryKind) {
  ASSERT_EQ(TotalsApart(), std::vector<std::string>{}) << "the demo company as installed";
  // `moved` is the change in the total and not its final value, since the cases share one company.
  struct Case {
    const char* name;
    TOpInventario kind;
    std::function<void(RegItemsProducto&)> prepare;
    const char* moved;  // P0003's total
  };
  auto none = [](RegItemsProducto&) {};
  // The cases run in order and build on each other: from 45 the purchase gives 55, its return 45,
  // and after the line without warehouses the total is 35. The transfer moves nothing in total, as
  // one warehouse loses the 10 the other gains; orders, layaways and purchase orders change
  // commitments and not stock.
  const std::vector<Case> cases = {
      {"purchase", _Compras, none, "10"},
      {"purchase return", _DevCompras, none, "-10"},
      {"supplier delivery note", _NEntregaCompras, none, "10"},
      {"charge", _Cargos, none, "10"},
      {"discharge", _Descargos, none, "-10"},
      {"adjustment", _Ajustes, none, "10"},
      {"transfer", _Traslados, [](RegItemsProducto& l) { l.DepositoUpdateD = 2; }, "0"},
      {"invoice", _Ventas, none, "-10"},
      {"sales return", _DevVentas, none, "10"},
      {"customer delivery note", _NEntregaClientes, none, "-10"},
      {"invoice into a warehouse without a row", _Ventas, [](RegItemsProducto& l) { l.DepositoUpdateS = 2; }, "-10"},
      {"line without warehouses", _Ventas, [](RegItemsProducto& l) { l.UsaDepositos = false; }, "-10"},
      {"order", _Pedidos, none, "0"},
      {"layaway", _Apartados, none, "0"},
      {"purchase order", _OrdenCompra, none, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Currency before = Total("P0003");
    // A new item for each case keeps what `prepare` changes from reaching the next one.
    auto line = Item("P0003", "10");
    c.prepare(*line);
    Post(c.kind, {line});
    EXPECT_EQ(Total("P0003") - before, Curr(c.moved));
    EXPECT_EQ(TotalsApart(), std::vector<std::string>{});
  }
  // Loose units: 5 of a package of 12 open one (P0002 79 + 7 loose).
  SetStock("P0002", 1, "FT_EXISTENCIADETALLADA", "0");
  auto loose = Item("P0002", "5");
  // VentaDetallada makes the quantity loose units, and Capacity says how many a package holds:
  // opening one gives 12 - 5 = 7 left over.
  loose->VentaDetallada = true;
  loose->Capacity = Curr("12");
  Post(_Ventas, {loose});
  EXPECT_EQ(Total("P0002", "FX_EXISTENCIADETALLADA"), Curr("7"));
  EXPECT_EQ(TotalsApart(), std::vector<std::string>{});
}

TEST_F(StockPosterTest, TransferMovesStockBetweenWarehousesWithTheirStatistics) {
  const auto product_row = TableRows(*modules, "SFixed");
  auto line = Item("P0001", "5");
  line->DepositoUpdateD = 2;
  Post(_Traslados, {line});
  EXPECT_EQ(Stock("P0001", 1), "115");
  EXPECT_EQ(Stock("P0001", 2), "5");
  // stock_ is still on the row of warehouse 2, which the Stock call just above found; another
  // helper call in between would change what this reads.
  EXPECT_TRUE(stock_.FieldByName("FT_VISIBLE")->AsBoolean());
  EXPECT_EQ(Stat("3", "1", TrasladosUnidades_), -5);
  // The column after the units holds the amount at cost: 5 x 1.20 = 6, negative for the warehouse
  // that gives and positive for the one that receives.
  EXPECT_EQ(Stat("3", "1", TrasladosUnidades_ + 1), -6);
  EXPECT_EQ(Stat("3", "2", TrasladosUnidades_), 5);
  EXPECT_EQ(Stat("3", "2", TrasladosUnidades_ + 1), 6);
  // Only the current-period row of plane 0 changes.
  const std::vector<uint8_t> blob = Fixed("3", "2").FieldByName("FX_ESTADISTICA")->AsBytes();
  for (std::size_t i = 0; i < blob.size(); ++i) {
    // Row 16 takes the bytes from 2688 up to 2688 + 168 = 2856; each byte outside it must still be
    // zero, which shows that no other period or plane was written.
    if (i < 2688 || i >= 2688 + 21 * 8) {
      ASSERT_EQ(blob[i], 0) << i;
    }
  }
  // A transfer touches no product totals.
  EXPECT_EQ(Fixed("B", "P0001").FieldByName("FX_ESTADISTICA")->IsNull(), true);
  EXPECT_FALSE(fixed_.FieldByName("FX_HASOPERATION")->AsBoolean());
}

// Capacity 12, one unit per sale: the pool of loose units of the warehouse.
TEST_F(StockPosterTest, DetailedUnitsOpenAPackageThenSellFromThePool) {
  // With an empty pool the first sale has no loose units to use and must open a package.
  SetStock("P0002", 1, "FT_EXISTENCIADETALLADA", "0");
  auto sale = [&] {
    auto line = Item("P0002", "5");
    line->VentaDetallada = true;
    line->Capacity = Curr("12");
    line->PrecioConDescuento = Curr("0.2");
    Post(_Ventas, {line});
  };
  // The first sale opens one package, 80 to 79, and leaves 12 - 5 = 7 loose units.
  sale();
  EXPECT_EQ(Stock("P0002", 1), "79");
  EXPECT_EQ(Stock("P0002", 1, "FT_EXISTENCIADETALLADA"), "7");
  // The pool of 7 covers the second sale, so the packages stay at 79 and 7 - 5 = 2 loose units
  // remain.
  sale();
  EXPECT_EQ(Stock("P0002", 1), "79");
  EXPECT_EQ(Stock("P0002", 1, "FT_EXISTENCIADETALLADA"), "2");
  // Statistics units of a detailed line are packages: 5/12 twice, rounded.
  EXPECT_DOUBLE_EQ(Stat("B", "P0002", VentasUnidades_), 0.84);
}

// Each case posts 10 of P0001 (one unit per sale unit) and reads how the
// field moved; "new" rows did not exist before.
TEST_F(StockPosterTest, QuantitiesThatMoveByKind) {
  struct Case {
    const char* name;
    TOpInventario kind;
    std::function<void(RegItemsProducto&)> prepare;
    int32_t warehouse;
    const char* field;
    const char* moved;
    // For a new row the field after the posting must equal `moved` itself, because there is no
    // earlier value to subtract.
    bool new_row = false;
  };
  // Makes a line that comes from a delivery note of 8. The lambda captures by value because it is
  // called after from_note has returned.
  auto from_note = [](int32_t status, TOpInventario note, const char* quantity) {
    return [=](RegItemsProducto& l) {
      l.Cantidad = Curr(quantity);
      l.OrigenStatus = status;
      l.OrigenTrans = note;
      l.DocumentoOrigen = "NE-0001";
      l.CantOrigen = Curr("8");
    };
  };
  auto none = [](RegItemsProducto&) {};
  // An open note has already moved its 8, so a purchase of 10 moves only the other 2, and an
  // invoice of 5 moves nothing, not even the 3 left over. A parked note has moved nothing yet, so
  // all 10 count. The cases share one company: one that gave P0001 a row in warehouse 2 or -1
  // would have to come after those that expect a new row there.
  const std::vector<Case> cases = {
      {"purchase of 10 from an open delivery note of 8", _Compras, from_note(StatusTransito, _NEntregaCompras, "10"),
       1, "FT_EXISTENCIA", "2"},
      {"purchase from a parked delivery note moves all", _Compras, from_note(StatusPendiente, _NEntregaCompras, "10"),
       1, "FT_EXISTENCIA", "10"},
      {"invoice of 5 from a delivery note of 8 moves nothing", _Ventas,
       from_note(StatusTransito, _NEntregaClientes, "5"), 1, "FT_EXISTENCIA", "0"},
      {"order commits", _Pedidos, none, 1, "FT_EXISTENCIAPEDIDO", "10"},
      {"order moves no stock", _Pedidos, none, 1, "FT_EXISTENCIA", "0"},
      {"first sale in a warehouse creates its row", _Ventas, [](RegItemsProducto& l) { l.DepositoUpdateS = 2; }, 2,
       "FT_EXISTENCIA", "-10", true},
      {"line without warehouses posts to -1", _Ventas, [](RegItemsProducto& l) { l.UsaDepositos = false; }, -1,
       "FT_EXISTENCIA", "-10", true},
      {"sales return adds", _DevVentas, none, 1, "FT_EXISTENCIA", "10"},
      {"purchase order", _OrdenCompra, none, 1, "FT_EXISTENCIAORDENCOMPRA", "10"},
      {"layaway", _Apartados, none, 1, "FT_EXISTENCIAAPARTADA", "10"},
      {"adjustment", _Ajustes, none, 1, "FT_EXISTENCIA", "10"},
      {"discharge", _Descargos, none, 1, "FT_EXISTENCIA", "-10"},
      {"service product has no stock row", _Ventas, [](RegItemsProducto& l) { l.TipoProducto = 1; }, 1,
       "FT_EXISTENCIA", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept as a string, since "-" stands for a missing row and is not an amount.
    const std::string before = Stock("P0001", c.warehouse, c.field);
    auto line = Item("P0001", "10");
    c.prepare(*line);
    Post(c.kind, {line});
    const std::string after = Stock("P0001", c.warehouse, c.field);
    if (c.new_row) {
      EXPECT_EQ(before, "-");
      EXPECT_EQ(after, c.moved);
    } else {
      // An ASSERT stops the test before the subtraction below, which needs a number on both sides.
      ASSERT_NE(before, "-");
      EXPECT_EQ(Curr(after.c_str()) - Curr(before.c_str()), Curr(c.moved));
    }
  }
}

TEST_F(StockPosterTest, OrderCommitsOnTheProductNeverBelowZero) {
  {
    // The cut date is put five days after the working date of 15 March, so the order must not pull
    // it back.
    nuxtor::TNUXTORTable& fixed = Fixed("B", "P0001");
    fixed.Edit();
    fixed.FieldByName("FX_ULTIMOCORTE")->SetAsDateTime(EncodeDate(2026, 3, 20));
    fixed.Post();
  }
  Post(_Pedidos, {Item("P0001", "4")});
  EXPECT_EQ(Stock("P0001", 1, "FT_EXISTENCIAPEDIDO"), "4");
  EXPECT_EQ(Fixed("B", "P0001").FieldByName("FX_EXISTENCIAPEDIDO")->AsCurrency(), Curr("4"));
  // fixed_ is still on the row of P0001 that the Fixed call above opened.
  EXPECT_TRUE(fixed_.FieldByName("FX_HASOPERATION")->AsBoolean());
  EXPECT_EQ(fixed_.FieldByName("FX_ULTIMOCORTE")->AsDateTime(), EncodeDate(2026, 3, 20)) << "the later date stays";
  // An order of -10 (a cancelled commitment): the product total stops at 0,
  // the warehouse follows the quantity.
  Post(_Pedidos, {Item("P0001", "-10")});
  // The warehouse goes to 4 - 10 = -6, while the product's committed total, which would reach the
  // same -6, is held at 0.
  EXPECT_EQ(Stock("P0001", 1, "FT_EXISTENCIAPEDIDO"), "-6");
  EXPECT_EQ(Fixed("B", "P0001").FieldByName("FX_EXISTENCIAPEDIDO")->AsCurrency(), Curr("0"));
  // A product first moved takes the working date as its cut date.
  Post(_Pedidos, {Item("P0002", "1")});
  EXPECT_EQ(Fixed("B", "P0002").FieldByName("FX_ULTIMOCORTE")->AsDateTime(), EncodeDate(2026, 3, 15));
}

TEST_F(StockPosterTest, InvoiceOfAnOfferWithALimitCountsTheQuantitySold) {
  nuxtor::TNUXTORTable& offers = modules->InventarioFiles.FII_OFERTAS;
  Open(offers, "SInvOferta", Settings().DATAPATH);
  // Both offers are for the same product, so the test shows that the line's offer code decides
  // which one counts the sale and not the product alone.
  for (int code : {6, 7}) {
    offers.Insert();
    offers.FieldByName("FO_CODE")->SetAsInteger(code);
    offers.FieldByName("FO_PRODUCTO")->SetAsString("P0001");
    offers.FieldByName("FO_DESCRIPCION")->SetAsString("Oferta " + std::to_string(code));
    offers.FieldByName("FO_CANTIDADLIMITADA")->SetAsCurrency(Curr("10"));
    offers.Post();
  }
  // Closed before the posting because this table belongs to the data modules that the run works
  // with.
  offers.Close();
  auto line = Item("P0001", "3");
  line->MaxCantidadOferta = Curr("10");
  // The offer code is carried as text on the line, though FO_CODE is an integer field.
  line->OfertaCodeAutoInc = "7";
  Post(_Ventas, {line});
  EXPECT_EQ(Stock("P0001", 1), "117");
  Open(offers, "SInvOferta", Settings().DATAPATH);
  std::vector<std::string> sold;
  for (offers.First(); !offers.Eof(); offers.Next())
    sold.push_back(offers.FieldByName("FO_CODE")->AsString() + ":" +
                   offers.FieldByName("FO_CANTIDADVENDIDA")->AsCurrency().ToPlainString());
  offers.Close();
  // Offer 6 stays at 0, and offer 7 has counted the 3 units sold, within its limit of 10.
  EXPECT_EQ(sold, (std::vector<std::string>{"6:0", "7:3"}));
}

TEST_F(StockPosterTest, LineWithoutWarehousesLeavesAnAuditEntry) {
  auto line = Item("P0003", "2");
  line->UsaDepositos = false;
  Post(_Ventas, {line});
  // The row for warehouse -1 did not exist, so the sale of 2 starts from zero and leaves -2.
  EXPECT_EQ(Stock("P0003", -1), "-2");
  nuxtor::TNUXTORTable& audit = Open(sistema().FAuditoria, "qzAuditDepositos", Settings().DATAPATH);
  std::vector<std::string> rows;
  for (audit.First(); !audit.Eof(); audit.Next())
    rows.push_back(audit.FieldByName("FAU_MODULO")->AsString() + " " + audit.FieldByName("FAU_LINEA")->AsString() +
                   " " + audit.FieldByName("FAU_VALORDEPOSITO")->AsString() + " " +
                   audit.FieldByName("FAU_TIPOINCIDENCIA")->AsString() + " " +
                   audit.FieldByName("FAU_TIPOOPERCION")->AsString());
  audit.Close();
  // The whole table is compared, so exactly one entry may be there. Its third value is the
  // warehouse -1 that the stock row was posted to.
  EXPECT_EQ(rows, std::vector<std::string>{"KelvoUnitUpdateForm.IncrementaDeposito 1531 -1 0 11"});
}

// A return of 2 sold at 1.50 (cost of sale 1.20) with a 10 % global
// discount: units and amounts at VentasUnidades_ with sign -1, and its cost
// of sale 2.40, discount 0.30 and margin 3.00 - 2.40 - 0.30 = 0.30 taken off.
TEST_F(StockPosterTest, SalesReturnSubtractsItsSaleFromTheStatistics) {
  auto line = Item("P0001", "2");
  line->PrecioConDescuento = Curr("1.5");
  line->RealCostoEnVentas = Curr("1.2");
  // Much the same set-up as in Post, with the global discount added to the header before
  // DeriveSwitches; the document type and the target warehouse keep their defaults.
  auto run = std::make_unique<TStockRun>(*modules);
  run->TipoOperacion = _DevVentas;
  run->EncabezadoOperacion.StatusOp = StatusProcesada;
  run->EncabezadoOperacion.Dep_Source = 1;
  run->EncabezadoOperacion.MonedaOp = 1;
  run->EncabezadoOperacion.Total_FactorCambio = Curr("1");
  run->EncabezadoOperacion.Total_Dcto1Porcent = Curr("10");
  run->EncabezadoOperacion.NumeroDocumento = "00000001";
  run->ListUpdate = {{"P0001", line}, {"", nullptr}};
  run->DeriveSwitches();
  run->Run();
  EXPECT_EQ(Stock("P0001", 1), "122");
  // The same five figures are expected in the product's row and in the two general rows, so the
  // sale has to be taken off each of them alike.
  for (const auto& [kind, code] : {std::pair<const char*, std::string>{"B", "P0001"}, {"1", "GEN"}, {"4", "1"}}) {
    SCOPED_TRACE(std::string(kind) + code);
    EXPECT_DOUBLE_EQ(Stat(kind, code, VentasUnidades_), -2);
    EXPECT_DOUBLE_EQ(Stat(kind, code, VentasUnidades_ + 1), -3);
    // Columns 5, 6 and 7 hold the cost of sale, the discount and the margin: 2 x 1.20 = 2.40, 10 %
    // of 3.00 = 0.30, and the 0.30 that remains.
    EXPECT_DOUBLE_EQ(Stat(kind, code, 5), -2.4);
    EXPECT_DOUBLE_EQ(Stat(kind, code, 6), -0.3);
    EXPECT_DOUBLE_EQ(Stat(kind, code, 7), -0.3);
  }
  EXPECT_DOUBLE_EQ(Stat("3", "1", VentasUnidades_), -2);
}

TEST_F(StockPosterTest, AFailedStockRowRollsBackTheWholeDocument) {
  // Taken before the run is built, so that the tables after the failure are compared with the
  // company as it stood.
  const auto start = CompanySnapshot(*modules);
  const auto stock = TableRows(*modules, "SinvDep");
  const auto fixed = TableRows(*modules, "SFixed");
  auto run = Post(_Traslados, {Item("P0001", "3"), Item("P0002", "3")}, false);
  // The target warehouse is set on the shared items after the run was prepared; the closing entry
  // has no item and is skipped.
  for (auto& entry : run->ListUpdate)
    if (entry.Item) entry.Item->DepositoUpdateD = 2;
  int posts = 0;
  // The hook sits on the stock table this run posts through. Three posts succeed before the fourth
  // throws, so there is work already done that has to be undone.
  run->StockPoster().Stock().BeforePost = [&posts](nuxtor::TDataSet&) {
    if (++posts == 4) throw std::runtime_error("fallo simulado");
  };
  EXPECT_THROW(run->Run(), std::runtime_error);
  // Confirms that the run ended at the simulated failure and not at some earlier error, which
  // would make the comparisons below prove less.
  EXPECT_EQ(posts, 4);
  EXPECT_EQ(CompanySnapshot(*modules), start);
  EXPECT_EQ(TableRows(*modules, "SinvDep"), stock);
  EXPECT_EQ(TableRows(*modules, "SFixed"), fixed);
}

}  // namespace
