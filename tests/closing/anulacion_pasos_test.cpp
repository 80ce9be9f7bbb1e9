// The reversal steps of an annulment on the demo company, every changed row
// read back from the tables: stock by side, warehouse and lot, the average
// cost and margins, serial numbers, the accounts (the document's entry, the
// payments settled against it, instalments, series, withholding vouchers,
// advances) and the annulled header. Amounts worked out by hand.
#include <gtest/gtest.h>

#include "closing/anulacion_detalle.h"
#include "closing/anulacion_tablas.h"
#include "core/cost_record.h"
#include "tests/closing/anulacion_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Each test writes a document and the rows around it, annuls it through TAnulacionRun and reads
// the changed rows back. SetUp opens four more tables beside those of the base fixture; the
// helpers that write and read stock and costs share their cursors, so a position holds only until
// the next helper moves it. The annulment writes through tables of its own, which is why the
// readers refresh before they look. Within a run CheckDocumento comes before AnularTransaccion.
// The last two tests break an annulment part way and compare whole snapshots instead of single
// rows.
class AnulacionPasosTest : public AnulacionTest {
 protected:
  // The base SetUp goes first because this code already uses modules and the settings. The four
  // tables are opened on the database of those modules, with file names built from the current
  // settings, so a change to the settings afterwards does not move them.
  void SetUp() override {
    AnulacionTest::SetUp();
    TKelvoSettings& s = Settings();
    TSistemaFiles& f = modules->SistemaFiles;
    f.Openfiles(stock, HistoryFile("SinvDep" + s.PREFIJOINV), HistoryFolder(), &f.qzDataBaseI, true);
    f.Openfiles(fixed, "SFixed" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &f.qzDataBaseI, true);
    f.Openfiles(inventario, "Sinventario" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &f.qzDataBaseI, true);
    f.Openfiles(retenciones, HistoryFile("SRetencioncliente"), HistoryFolder(), &f.qzDataBaseI, true);
  }
  // Reverse order of SetUp: these tables close while the base fixture and its modules still stand.
  void TearDown() override {
    for (TNUXTORTable* t : {&stock, &fixed, &inventario, &retenciones}) t->Close();
    AnulacionTest::TearDown();
  }
  // Annuls the document `row` of side `lado`; the message.
  std::string Annul(int lado, int32_t row, const std::string& reason = "Motivo") {
    // A new run for each call, so nothing a former annulment left in memory can affect this one.
    TAnulacionRun run(*modules);
    run.SetLado(lado);
    // The empty number leaves the row to identify the document. EXPECT is used because ASSERT
    // cannot return from a function with a result; the annulment is therefore attempted even after
    // a failed check. A test that expects a refusal through this helper still needs the check to
    // pass: the refusal then comes from AnularTransaccion.
    EXPECT_TRUE(run.CheckDocumento("", row));
    return run.AnularTransaccion(reason).Mensaje;
  }
  // The five values follow the order of the index fields: type 4, product, warehouse, lot, lot
  // number. The defaults address the row without a lot, which is a separate row from those of the
  // product's lots.
  nuxtor::TKeyValues StockKey(const std::string& code, int32_t warehouse, const std::string& lot = "",
                              int32_t lot_key = 0) {
    return {Variant(4), Variant(code), Variant(warehouse), Variant(lot), Variant(lot_key)};
  }
  void SetStock(const std::string& code, int32_t warehouse, const char* value, const std::string& lot = "",
                int32_t lot_key = 0) {
    // The search also places the cursor on the row to change. The writer fills in the key fields
    // in both cases, so the same body serves an existing row and a new one.
    const bool found = stock.FindKey(StockKey(code, warehouse, lot, lot_key));
    posting::WriteRow(stock, found, [&] {
      posting::TRowWriter w{stock};
      w.I("FT_TIPO", 4);
      w.S("FT_CODIGOPRODUCTO", code);
      w.I("FT_CODIGODEPOSITO", warehouse);
      w.S("FT_LOTE", lot);
      w.I("FT_LOTEAUTOINCREMENT", lot_key);
      w.B("FT_VISIBLE", true);
      w.C("FT_EXISTENCIA", Curr(value));
    });
  }
  // A missing row gives nullopt, which differs from a row with zero stock. Compared directly with
  // a Currency, nullopt is unequal, so an absent row fails the test instead of passing as 0.
  std::optional<Currency> Stock(const std::string& code, int32_t warehouse, const std::string& lot = "",
                                int32_t lot_key = 0) {
    stock.Refresh();
    if (!stock.FindKey(StockKey(code, warehouse, lot, lot_key))) return std::nullopt;
    return stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
  }
  void SetProduct(const std::string& code, int handling) {
    // A failed ASSERT leaves only this helper; the calling test goes on with the product's former
    // handling.
    ASSERT_TRUE(inventario.FindKey({Variant(code)}));
    posting::WriteRow(inventario, true, [&] { inventario.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(handling); });
  }
  // Leaves the cursor of fixed on the product's row. SetCostos and the average cost test rely on
  // that: they write the record back without searching again, so no other search on fixed may come
  // between.
  RegCostos Costos(const std::string& code) {
    fixed.Refresh();
    EXPECT_TRUE(fixed.FindKey({Variant("B"), Variant(code)}));
    const std::vector<uint8_t> bytes = fixed.FieldByName("FX_COSTOS")->AsBytes();
    RegCostos record = CostosFromImage(bytes);
    ReadFixedCostos(record);
    return record;
  }
  // Starts from the stored record, so what is not set here keeps its value. The margin is among
  // those: a test that needs a known one has to write it itself.
  void SetCostos(const std::string& code, Currency average, Currency price) {
    RegCostos record = Costos(code);
    record.CostoPromedioBs = average;
    for (RegUnPrecio& set : record.Precios) {
      set.PorcUtil = true;
      set.SinImpuesto = price;
    }
    const auto image = FixedCostosImage(record);
    posting::WriteRow(fixed, true, [&] {
      fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    });
  }
  // The table is opened anew for each count, so rows added by an annulment through another table
  // are seen.
  int32_t CountAudit() {
    TNUXTORTable audit;
    modules->SistemaFiles.Openfiles(audit, "qzAuditDepositos.Dat", Settings().DATABASEPATH + Settings().DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    int32_t n = 0;
    for (audit.First(); !audit.Eof(); audit.Next()) ++n;
    audit.Close();
    return n;
  }
  TNUXTORTable stock, fixed, inventario, retenciones;
};

const std::string kOk = "Proceso concluido con éxito.";

// The cases run one after another on the same product and database, so each one has to set up its
// handling and stock again before its document is added.
TEST_F(AnulacionPasosTest, StockBySideWarehouseAndLot) {
  struct Case {
    const char* name;
    int lado;
    TDocLine line;
    int handling;
    std::string lot;
    int32_t lot_key;
    const char* before;  // nullptr: no row
    const char* after;
  };
  // Sales count in units: 3 boxes of 12 are 36, so annulling a sale gives 100 + 36 = 136 and
  // annulling a return 100 − 36 = 64. On the purchase side the 12 is not applied: 100 − 3 = 97,
  // and 100 + 3 = 103 for the return. With handling 1 the lot row is found by name and number,
  // with handling 2 by name alone, its number being 0.
  const std::vector<Case> cases = {
      {"sale of 3 boxes of 12", 0, TDocLine{.Cantidad = "3", .UndDescarga = "12"}, 0, "", 0, "100", "136"},
      {"sales return", 1, TDocLine{.Cantidad = "3", .UndDescarga = "12"}, 0, "", 0, "100", "64"},
      {"purchase of 3 boxes", 2, TDocLine{.Cantidad = "3", .UndDescarga = "12"}, 0, "", 0, "100", "97"},
      {"purchase return", 3, TDocLine{.Cantidad = "3"}, 0, "", 0, "100", "103"},
      {"warehouse 0 uses the header's, row missing", 0, TDocLine{.Cantidad = "2", .Deposito = 0}, 0, "", 0, nullptr,
       "2"},
      {"lot and number (handling 1)", 0, TDocLine{.Cantidad = "2", .Lote = "L1", .LoteRandom = 9}, 1, "L1", 9, "5",
       "7"},
      {"lot only (handling 2)", 0, TDocLine{.Cantidad = "2", .Lote = "L2"}, 2, "L2", 0, "5", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string code = "P0003";
    // The value of the former case would otherwise still be in the table.
    SetProduct(code, c.handling);
    stock.SetIndexName("");
    for (int32_t w : {1, 2}) SetStock(code, w, "50");  // the other rows must stay
    // Without a lot this replaces the 50 just written for warehouse 1; with a lot it writes a
    // second row and the 50 stays, to be checked below.
    if (c.before != nullptr) SetStock(code, 1, c.before, c.lot, c.lot_key);
    // The loop above has just created this row, so the case without one must remove it. The search
    // puts the cursor on the row that Delete takes.
    if (c.before == nullptr && stock.FindKey(StockKey(code, 1))) stock.Delete();
    TDoc doc;
    doc.Lado = c.lado;
    doc.Responsable = c.lado < 2 ? "C0001" : "PR001";
    // The position in the vector makes the number unique, 0000070 for the first case and 0000071
    // for the next. It works because c is a reference into cases; with a copy the subtraction
    // would be meaningless.
    doc.Numero = "000007" + std::to_string(&c - cases.data());
    doc.Lines = {c.line};
    doc.Lines[0].Code = "P0003";
    const int32_t row = AddDocument(doc);
    // Counted before the annulment because the audit keeps the rows of earlier cases; only the
    // increase is compared.
    const int32_t audits = CountAudit();
    EXPECT_EQ(Annul(c.lado, row), kOk);
    EXPECT_EQ(Stock(code, 1, c.lot, c.lot_key), Curr(c.after));
    EXPECT_EQ(Stock(code, 2), Curr("50"));
    if (!c.lot.empty()) {
      EXPECT_EQ(Stock(code, 1), Curr("50"));
    }
    // A missing row is reported to the warehouse audit with the line's own
    // warehouse value, 0.
    EXPECT_EQ(CountAudit(), audits + (c.before == nullptr ? 1 : 0));
    // Every line is deleted.
    ventas.Refresh();
    ventas.SetIndexName("FDI_KEYDELETE");
    // The range limits the table to the lines of this document, so being at the end straight after
    // First means that none is left. It is cancelled afterwards, or the next case would see the
    // table through it.
    ventas.SetRange({Variant(row)}, {Variant(row)});
    ventas.First();
    EXPECT_TRUE(ventas.Eof());
    ventas.CancelRange();
  }
}

TEST_F(AnulacionPasosTest, AverageCostWithoutThePurchaseAndItsMargins) {
  // The first argument is the stock that remains. Before the annulment there were 20 + 10 = 30
  // units at 6, worth 180; without the 10 bought at 5, 130 is left for 20 units, which is 6.5.
  EXPECT_EQ(TAnulacionDetalle::NuevoPromedio(Curr("20"), Curr("6"), Curr("10"), Curr("1"), Curr("5")), Curr("6.5"));
  // With nothing left there is no quantity to divide by and the result is zero. The second case
  // below shows that this zero is not stored: the record keeps its 6.
  EXPECT_EQ(TAnulacionDetalle::NuevoPromedio(Curr("0"), Curr("6"), Curr("10"), Curr("1"), Curr("5")), Currency());
  struct Case {
    const char* name;
    const char* stock_before;  // stock before the annulment (after it: − 10)
    int handling;
    const char* average;
    const char* margin;
  };
  // The margin is a percentage of the price, which stays at 10: (10 − 6.5) / 10 is 35, and (10 −
  // 6) / 10 is 40. So 40 also shows that the record was left alone.
  const std::vector<Case> cases = {
      {"stock after 20", "30", 0, "6.5", "35"},
      {"no stock after: the record stays", "10", 0, "6", "40"},
      {"lots by number keep the average", "30", 1, "6", "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string code = "P0004";
    SetProduct(code, c.handling);
    stock.SetIndexName("");
    SetStock(code, 1, c.stock_before);
    SetCostos(code, Curr("6"), Curr("10"));
    RegCostos before = Costos(code);
    // SetCostos does not touch the margin. 40 is the one that fits cost 6 and price 10, so the
    // record is consistent before the purchase is annulled.
    for (RegUnPrecio& set : before.Precios) set.Utilidad = Curr("40");
    {
      const auto image = FixedCostosImage(before);
      // Writes to the row on which Costos has just left the cursor.
      posting::WriteRow(fixed, true, [&] {
        fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
      });
    }
    TDoc doc;
    doc.Lado = 2;
    doc.Responsable = "PR001";
    doc.Numero = "C00" + std::to_string(&c - cases.data());
    doc.Lines = {TDocLine{.Code = "P0004", .Cantidad = "10", .Lote = c.handling == 1 ? "L" : "", .Costo = "5"}};
    // With handling 1 the purchase line names lot L, so that lot needs a row of its own beside the
    // one without a lot. The remaining stock is 20 as in the first case; only the handling
    // explains why the average does not move.
    if (c.handling == 1) SetStock(code, 1, c.stock_before, "L", 0);
    const int32_t row = AddDocument(doc);
    EXPECT_EQ(Annul(2, row), kOk);
    const RegCostos after = Costos(code);
    EXPECT_EQ(after.CostoPromedioBs, Curr(c.average));
    EXPECT_EQ(after.Precios[0].Utilidad, Curr(c.margin));
    EXPECT_EQ(after.Precios[0].SinImpuesto, Curr("10"));  // prices kept
  }
}

TEST_F(AnulacionPasosTest, SerialsBackInStockOrDeleted) {
  // The sale fields are filled with values that are neither empty nor zero, so the checks at the
  // end can tell that they were cleared. The set number ties the serial to the document line, the
  // row to the document.
  auto add_serial = [&](int tipo, const std::string& serial, int32_t set, int32_t row) {
    serials.Append();
    posting::TRowWriter w{serials};
    w.I("FS_TIPO", tipo);
    w.S("FS_CODIGOP", "P0002");
    w.S("FS_SERIAL", serial);
    w.I("FS_RANDOMITEM", set);
    w.I("FS_OPERACIONAUTOINCREMENT", row);
    w.S("FS_DOCUMENTOVENTA", "00000045");
    w.S("FS_CLIENTE", "C0001");
    w.C("FS_PRECIOVENTA", Curr("9"));
    serials.Post();
  };
  TDoc sale;
  // 31 is also the set number given to SN-1 below; the two must agree for the line to lead to its
  // serial.
  sale.Lines = {TDocLine{.Code = "P0002", .Serial = 31}};
  const int32_t sale_row = AddDocument(sale);
  add_serial(1, "SN-1", 31, sale_row);
  TDoc purchase;
  purchase.Lado = 2;
  purchase.Responsable = "PR001";
  purchase.Lines = {TDocLine{.Code = "P0002", .Serial = 32}};
  const int32_t purchase_row = AddDocument(purchase);
  add_serial(1, "SN-2", 32, purchase_row);
  // This record carries neither set number nor document row, so only the product and the serial
  // itself connect it with the purchase.
  add_serial(2, "SN-2", 0, 0);  // its available record
  EXPECT_EQ(Annul(0, sale_row), kOk);
  EXPECT_EQ(Annul(2, purchase_row), kOk);
  serials.Refresh();
  serials.SetIndexName("");
  // SN-1 was added with type 1 and is now looked up with type 2: annulling the sale makes it
  // available again, with the traces of the sale removed.
  ASSERT_TRUE(serials.FindKey({Variant(2), Variant("P0002"), Variant("SN-1")}));
  EXPECT_EQ(serials.FieldByName("FS_RANDOMITEM")->AsInteger(), 0);
  EXPECT_EQ(serials.FieldByName("FS_OPERACIONAUTOINCREMENT")->AsInteger(), 0);
  EXPECT_EQ(serials.FieldByName("FS_DOCUMENTOVENTA")->AsString(), "");
  EXPECT_EQ(serials.FieldByName("FS_CLIENTE")->AsString(), "");
  EXPECT_EQ(serials.FieldByName("FS_PRECIOVENTA")->AsCurrency(), Currency());
  // Annulling the purchase removes the serial altogether, both the record tied to the document and
  // the available one.
  for (int tipo : {1, 2}) EXPECT_FALSE(serials.FindKey({Variant(tipo), Variant("P0002"), Variant("SN-2")})) << tipo;
}

TEST_F(AnulacionPasosTest, AccountsEntriesInstalmentsSeriesVouchersAndAdvances) {
  // Returns the unique code, read after Post because the entry does not set it itself. A payment
  // names the entry it settles by that code, so the invoice's entry has to be added before its
  // payment.
  auto entry = [&](const std::string& number, const std::string& numero2, int type, int32_t unique_settled,
                   const char* saldo, const char* original = "0") {
    cxc.Append();
    posting::TRowWriter w{cxc};
    w.S("FCC_CODIGO", "C0001");
    w.S("FCC_NUMERO", number);
    w.S("FCC_NUMERO2", numero2);
    w.I("FCC_TIPOTRANSACCION", type);
    w.I("FCC_CODIGOUNICO2", unique_settled);
    w.C("FCC_SALDODOCUMENTO", Curr(saldo));
    w.C("FCC_MONTODOCUMENTO", Curr(saldo));
    w.C("FCC_MONTOORIGINAL", Curr(original));
    cxc.Post();
    return cxc.FieldByName("FCC_CODIGOUNICO")->AsInteger();
  };
  // One text for each row, as number/type/balance, in index order. The expected list below depends
  // on that order, in which the added rows come after those of the demo company.
  auto entries = [&] {
    std::vector<std::string> rows;
    cxc.Refresh();
    cxc.SetIndexName("");
    for (cxc.First(); !cxc.Eof(); cxc.Next())
      rows.push_back(cxc.FieldByName("FCC_NUMERO")->AsString() + "/" +
                     std::to_string(cxc.FieldByName("FCC_TIPOTRANSACCION")->AsInteger()) + "/" +
                     cxc.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency().ToPlainString());
    return rows;
  };
  const std::vector<std::string> start = entries();
  // A financed cash sale paid with an advance of 100.00 (the advance now at
  // 50.00 of 150.00) and a withholding.
  TDoc sale;
  sale.Numero = "00000120";
  sale.SaldoFinanciar = "60";
  const int32_t row = AddDocument(sale);
  ASSERT_TRUE(header.FindKey({Variant(row)}));
  {
    // Value initialisation leaves the unused payment slots at zero, so only the two filled in here
    // count as payments.
    AFormadePago pagos{};
    // The payment reaches the advance through its detail, which is the advance's number. The 100
    // paid with it goes back to the balance: 50 + 100 = 150.
    pagos[0].TipoPago = 6;
    pagos[0].Detalle = "ADV1";
    pagos[0].MontoPago = Curr("100");
    pagos[1].TipoPago = 4;
    pagos[1].MontoPago = Curr("16");
    header.Edit();
    header.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    header.Post();
  }
  // The header row, written as text in the second number, marks the entry as this document's. The
  // invoice of series B below has the same number and type and differs there.
  const int32_t own = entry("00000120", std::to_string(row), 1, 0, "0");
  entry("PAGO1", "", 2, own, "0");                  // a payment settled against it
  // Three times 20 make up the 60 financed in the document.
  for (int i = 0; i < 3; ++i) entry("00000120", std::to_string(row), 3, 0, "20");  // instalments
  entry("00000120", "", 5, 0, "7");                 // another entry of the number: kept
  entry("00000120", "99999", 1, 0, "116");          // series B's invoice 00000120: kept
  entry("ADV1", "", 6, 0, "50", "150");            // the advance
  // Withholding vouchers: this document's, and another kind's of the number.
  for (int kind : {_Ventas, _Compras}) {
    retenciones.Append();
    posting::TRowWriter w{retenciones};
    w.S("FCC_CODIGO", "C0001");
    w.S("FCC_NUMERO", "00000120");
    w.I("FCC_TIPOTRANSACCION", kind);
    w.C("FCC_MONTODOCUMENTO", Curr("16"));
    w.S("FCC_DESCRIPCIONMOV", "Retención");
    retenciones.Post();
  }
  EXPECT_EQ(Annul(0, row, "Factura duplicada"), kOk);
  std::vector<std::string> expected = start;
  // The invoice's own entry, the payment against it and the three instalments are gone. The
  // advance stays, with its balance raised.
  expected.insert(expected.end(), {"00000120/5/7", "00000120/1/116", "ADV1/6/150"});
  EXPECT_EQ(entries(), expected);
  retenciones.Refresh();
  retenciones.SetIndexName("");
  std::vector<std::string> vouchers;
  for (retenciones.First(); !retenciones.Eof(); retenciones.Next())
    vouchers.push_back(retenciones.FieldByName("FCC_DESCRIPCIONMOV")->AsString() + "/" +
                       retenciones.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency().ToPlainString());
  // A voucher is not deleted: the row stays with a new description and amount 0.
  EXPECT_EQ(vouchers, (std::vector<std::string>{"***DOCUMENTO 00000120 ANULADO***/0", "Retención/16"}));

  // The header.
  header.Refresh();
  ASSERT_TRUE(header.FindKey({Variant(row)}));
  EXPECT_EQ(header.FieldByName("FTI_PERSONACONTACTO")->AsString(), kContactoAnulado);
  EXPECT_EQ(header.FieldByName("FTI_RIFCLIENTE")->AsString(), "");
  EXPECT_EQ(header.FieldByName("FTI_DETALLECOMENTARIO")->AsString(), "Factura duplicada");
  EXPECT_EQ(header.FieldByName("FTI_USER")->AsInteger(), 1);
  EXPECT_EQ(header.FieldByName("FTI_TOTALNETO")->AsCurrency(), Currency());
  EXPECT_EQ(header.FieldByName("FTI_IMPUESTO1MONTO")->AsCurrency(), Currency());
  // The payment field is overwritten with zeros and not emptied, so its length has to match as
  // well.
  EXPECT_EQ(header.FieldByName("FTI_FORMADEPAGO")->AsBytes(), std::vector<uint8_t>(1680, 0));
  EXPECT_EQ(header.FieldByName("FTI_DOCUMENTO")->AsString(), "00000120");
  EXPECT_EQ(Annul(0, row), kNoAnulable);  // no lines left
}

TEST_F(AnulacionPasosTest, AdvanceNeverAboveItsOriginalAndForeignAtItsFactor) {
  struct Case {
    const char* name;
    const char* saldo;
    const char* ext;
    const char* factor;
    int32_t moneda;
    const char* saldo_after;
    const char* ext_after;
  };
  // Makes currency 1 the local one, so that 2 in the last case is foreign.
  Settings().CodigoMonedaLocal = "1";
  // The first case reaches the original amount exactly, 50 + 100 = 150. The second would come to
  // 250 and is held at 150. The foreign payment of 10 is returned twice: as 10 in its own currency
  // and as 10 × 4.5 = 45 in the local balance.
  const std::vector<Case> cases = {
      {"at 50 of 150, paid 100", "50", "0", "1", 1, "150", "0"},
      {"already at 150", "150", "0", "1", 1, "150", "0"},
      {"foreign at 4.5, paid 10", "0", "0", "4.5", 2, "45", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string advance = "ADV" + std::to_string(&c - cases.data());
    TDoc doc;
    doc.Numero = "0000090" + std::to_string(&c - cases.data());
    doc.Factor = c.factor;
    const int32_t row = AddDocument(doc);
    ASSERT_TRUE(header.FindKey({Variant(row)}));
    AFormadePago pagos{};
    pagos[0].TipoPago = 6;
    pagos[0].Detalle = advance;
    // The amount depends on how the case name begins: a renamed foreign case would be paid 100 and
    // miss its expected values.
    pagos[0].MontoPago = Curr(std::string(c.name).find("foreign") == 0 ? "10" : "100");
    header.Edit();
    header.FieldByName("FTI_MONEDA")->SetAsInteger(c.moneda);
    header.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    header.Post();
    cxc.Append();
    posting::TRowWriter w{cxc};
    w.S("FCC_CODIGO", "C0001");
    w.S("FCC_NUMERO", advance);
    w.I("FCC_TIPOTRANSACCION", 6);
    w.C("FCC_SALDODOCUMENTO", Curr(c.saldo));
    w.C("FCC_SALDOMONEDAEXT", Curr(c.ext));
    w.C("FCC_MONTOORIGINAL", Curr("150"));
    cxc.Post();
    EXPECT_EQ(Annul(0, row), kOk);
    cxc.Refresh();
    cxc.SetIndexName("FCC_KEYPAGOSFACT");
    ASSERT_TRUE(cxc.FindKey({Variant("C0001"), Variant(advance), Variant(6)}));
    EXPECT_EQ(cxc.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency(), Curr(c.saldo_after));
    EXPECT_EQ(cxc.FieldByName("FCC_SALDOMONEDAEXT")->AsCurrency(), Curr(c.ext_after));
  }
}

TEST_F(AnulacionPasosTest, HeaderGoneMeanwhileRollsEverythingBack) {
  TDoc doc;
  doc.Saldo = "116";
  const int32_t row = AddDocument(doc);
  AddEntry(doc, row, "116");
  TAnulacionRun run(*modules);
  ASSERT_TRUE(run.CheckDocumento("", row));
  // The header disappears once the checks and the copy are done.
  run.Copia().Encabezados().AfterPost = [&](nuxtor::TDataSet&) {
    if (!header.FindKey({Variant(row)})) return;
    header.Delete();
  };
  const auto before = Snapshot();
  EXPECT_EQ(run.AnularTransaccion("Motivo").Mensaje, kNoAnulable);
  // The hook refers to objects of this test, so it is removed as soon as the annulment is over.
  run.Copia().Encabezados().AfterPost = nullptr;
  auto after = Snapshot();
  // The table of sale headers is left out because the hook itself deletes from it. The copy's
  // header table is included: the copy already posted has to be undone too.
  for (const char* same : {"Scuentasxcobrar", "SDetalleVenta", "SFixed", "Anulaciones/SOperacionInv"})
    EXPECT_EQ(after[same], before.at(same)) << same;
}

}  // namespace

namespace {

// A failure at every write of the reversal (each post and each delete, in
// turn): every table and the copies as before; once no write fails, the
// document is annulled once.
TEST_F(AnulacionPasosTest, AFailureAtEveryWriteLeavesEverythingAsBefore) {
  TDoc doc;
  doc.Saldo = "116";
  doc.Lines = {TDocLine{.Code = "P0001", .Cantidad = "2"}, TDocLine{.Code = "P0002", .Cantidad = "1"}};
  const int32_t row = AddDocument(doc);
  AddEntry(doc, row, "116");
  // Taken once and compared after each failed attempt, so a remainder from one attempt also shows
  // in the later ones.
  const auto before = Snapshot();
  int tried = 0;
  // The loop normally ends with the break. The limit only keeps it finite; were it reached, the
  // last check would find a document that can still be annulled.
  for (int fail_at = 1; fail_at < 200; ++fail_at) {
    SCOPED_TRACE("write " + std::to_string(fail_at));
    TAnulacionRun run(*modules);
    int writes = 0;
    // One counter serves the posts and deletes of the six tables, so fail_at is the position in
    // the whole sequence of writes. The exception is thrown before the write, which therefore does
    // not happen.
    auto fail = [&writes, fail_at](nuxtor::TDataSet&) {
      if (++writes == fail_at) throw std::runtime_error("fallo simulado");
    };
    TAnulacionTablas& t = run.Tables();
    for (nuxtor::TNUXTORTable* table : {&t.header, &t.items_venta, &t.stock, &t.cxc, &t.fixed, &t.serials}) {
      table->BeforePost = fail;
      table->BeforeDelete = fail;
    }
    ASSERT_TRUE(run.CheckDocumento("", row));
    bool failed = false;
    try {
      // A failure may come back as a result other than Anulado or as the exception itself; both
      // count as failed.
      failed = run.AnularTransaccion("Motivo").Fin != TAnulacionFin::Anulado;
    } catch (const std::runtime_error&) {
      failed = true;
    }
    // The first attempt that succeeds had fewer writes than fail_at. The document is now annulled,
    // so another round could not start from the same state.
    if (!failed) break;
    ++tried;
    EXPECT_EQ(Snapshot(), before);
  }
  // Guards against hooks that never fire: the first attempt would then succeed and no rollback
  // would have been tested.
  EXPECT_GT(tried, 5);
  EXPECT_EQ(Annul(0, row), kNoAnulable);  // annulled once: no lines left
}

}  // namespace
