// Voiding open sales documents, display-free, on a copied demo company:
// orders, delivery notes (lots, serials, composites) and layaways with
// deposits, every changed row read back from the tables; the amounts are
// worked out by hand from the demo's stock.
#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/document_kinds.h"
#include "core/prompt_service.h"
#include "core/system_messages.h"
#include "documents/framework/info_operaciones_ventas_form.h"
#include "documents/framework/sales_void.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/write_faults.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Quantities are text so that Curr takes them exactly. Cantidad is the line's full quantity and
// Pendiente the part still open. SerialSet is the key that serial rows and composite parts repeat
// to find their line; 0 means none.
struct TLine {
  const char* Code;
  const char* Cantidad;
  const char* Pendiente;
  int32_t Deposito = 1;
  const char* Lote = "";
  int32_t LoteRandom = 0;
  int32_t SerialSet = 0;
  bool Detallada = false;
};

// Keeps its own table handles on the same database the void writes to. The readers refresh first,
// because the void works through other handles and a buffered row could be out of date.
class SalesVoidTest : public PostingTest {
 protected:
  void SetUp() override {
    // The base fixture has to run first: it provides the modules and settings that the table names
    // and folders below are built from.
    PostingTest::SetUp();
    const TKelvoSettings& s = Settings();
    TSistemaFiles& f = modules->SistemaFiles;
    nuxtor::TNUXTORDatabase* db = &f.qzDataBaseI;
    f.Openfiles(header, HistoryFile("SOperacionInv"), HistoryFolder(), db, true);
    f.Openfiles(items, HistoryFile("SDetalleVenta"), HistoryFolder(), db, true);
    f.Openfiles(stock_items, HistoryFile("SDetalleInv"), HistoryFolder(), db, true);
    f.Openfiles(parts, HistoryFile("SDetallePartes"), HistoryFolder(), db, true);
    f.Openfiles(stock, HistoryFile("SinvDep" + s.PREFIJOINV), HistoryFolder(), db, true);
    f.Openfiles(cuentas, HistoryFile("Scuentasxcobrar"), HistoryFolder(), db, true);
    f.Openfiles(composites, "Scompuesto" + s.EXTDATOS, DataFolder(), db, true);
    f.Openfiles(fixed, "SFixed" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), db, true);
    f.Openfiles(serials, "Sseriales" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), db, true);
    // A voided document takes this date as its new emission date; the expectations below rely on
    // it being 15 March 2026.
    context.Fecha = posting::FechaSistemaDate();
    context.Usuario = 1;
    context.NombreUsuario = "ADMINISTRADOR";
    context.NotasDeEntrega = "Notas de Entrega";
    context.CodigoMonedaLocal = "1";
    context.Maquina = "CAJA1";
    // Stands in for the confirmation dialog. Each question is kept, so a test can check the
    // wording as well as that nothing was asked.
    context.Confirmar = [this](const std::string& question) {
      questions.push_back(question);
      return answer;
    };
  }
  void TearDown() override {
    // Closed before the base fixture tears down, so none of these handles is still open on its
    // database by then.
    for (TNUXTORTable* t : {&header, &items, &stock_items, &parts, &stock, &cuentas, &composites, &fixed, &serials})
      t->Close();
    PostingTest::TearDown();
  }

  // An open (status 4) document of `kind` for customer C001; its row.
  int32_t AddDocument(int kind, const std::string& number, const std::vector<TLine>& lines, int status = 4) {
    // The header goes first: its autoincrement number exists only after Post, and every line needs
    // it as its link.
    header.Append();
    posting::TRowWriter w{header};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", kind);
    w.I("FTI_STATUS", status);
    w.B("FTI_VISIBLE", true);
    w.S("FTI_RESPONSABLE", "C001");
    // Deliberately not the lines' default warehouse 1, so a test can tell whether a value was
    // taken from the header or from the line.
    w.I("FTI_DEPOSITOSOURCE", 2);
    w.I("FTI_CLASIFICACION", 7);
    w.S("FTI_DESCRIPCLASIFY", "Mayor");
    w.S("FTI_CTOCOSTO", "CC1");
    w.D("FTI_FECHAEMISION", EncodeDate(2026, 3, 1));
    w.D("FTI_FECHAVENCIDO", EncodeDate(2026, 3, 31));
    // Every document starts with 100 in cash in its first payment record; the layaway tests
    // measure against this amount.
    AFormadePago pagos{};
    pagos[0].TipoPago = 0;
    pagos[0].MontoPago = Curr("100");
    header.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    header.Post();
    const int32_t row = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    int n = 0;
    for (const TLine& line : lines) {
      items.Append();
      posting::TRowWriter l{items};
      l.I("FDI_TIPOOPERACION", kind);
      l.S("FDI_CODIGO", line.Code);
      l.I("FDI_LINEA", ++n);
      l.S("FDI_DOCUMENTO", number);
      l.I("FDI_OPERACION_AUTOINCREMENT", row);
      // Lines are open at status 4 whatever status the header was given, so a line at 5 has been
      // changed by the void.
      l.I("FDI_STATUS", 4);
      l.B("FDI_VISIBLE", true);
      l.C("FDI_CANTIDAD", Curr(line.Cantidad));
      l.C("FDI_CANTIDADPENDIENTE", Curr(line.Pendiente));
      l.C("FDI_UNDDESCARGA", Curr("1"));
      l.B("FDI_UNDDETALLADA", line.Detallada);
      l.I("FDI_DEPOSITOSOURCE", line.Deposito);
      l.S("FDI_LOTE", line.Lote);
      l.I("FDI_LOTERANDOM", line.LoteRandom);
      l.I("FDI_SERIALNUMBER", line.SerialSet);
      // Any line with a set key counts as using serials, including composite lines whose key 55
      // leads to parts.
      l.B("FDI_USASERIALES", line.SerialSet != 0);
      items.Post();
    }
    return row;
  }
  void SetStock(const std::string& code, int32_t warehouse, const char* field, const char* value,
                const std::string& lot = "", int32_t lot_random = 0) {
    // Without a lot only the first three key parts are given; with one, the lot and its number
    // complete the key. The same choice is made in Stock, so both reach the same row.
    const nuxtor::TKeyValues key = lot.empty() ? nuxtor::TKeyValues{Variant(4), Variant(code), Variant(warehouse)}
                                               : nuxtor::TKeyValues{Variant(4), Variant(code), Variant(warehouse),
                                                                    Variant(lot), Variant(lot_random)};
    if (stock.FindKey(key)) {
      stock.Edit();
    } else {
      // A missing row is created with its key fields, and then the one named field is set. Only
      // the warehouse row changes: the product's total in FX_EXISTENCIA is not adjusted, so it can
      // differ from the sum of the rows until something recomputes it.
      stock.Append();
      posting::TRowWriter w{stock};
      w.I("FT_TIPO", 4);
      w.S("FT_CODIGOPRODUCTO", code);
      w.I("FT_CODIGODEPOSITO", warehouse);
      w.S("FT_LOTE", lot);
      w.I("FT_LOTEAUTOINCREMENT", lot_random);
      w.B("FT_VISIBLE", true);
    }
    stock.FieldByName(field)->SetAsCurrency(Curr(value));
    stock.Post();
  }
  Currency Stock(const std::string& code, int32_t warehouse, const char* field, const std::string& lot = "",
                 int32_t lot_random = 0) {
    stock.Refresh();
    const bool found = lot.empty() ? stock.FindKey({Variant(4), Variant(code), Variant(warehouse)})
                                   : stock.FindKey({Variant(4), Variant(code), Variant(warehouse), Variant(lot),
                                                    Variant(lot_random)});
    EXPECT_TRUE(found) << code << " " << warehouse;
    // A missing row has already failed the test above; returning zero avoids reading whatever
    // record the cursor stands on.
    return found ? stock.FieldByName(field)->AsCurrency() : Currency();
  }
  void SetFixed(const std::string& code, const char* field, const char* value) {
    // The assertion leaves only this helper, not the calling test, and no edit is started on a
    // wrong row.
    ASSERT_TRUE(fixed.FindKey({Variant("B"), Variant(code)}));
    fixed.Edit();
    fixed.FieldByName(field)->SetAsCurrency(Curr(value));
    fixed.Post();
  }
  // The sum of FT_EXISTENCIA over the product's stock rows.
  Currency StockSum(const std::string& code) {
    Currency sum;
    stock.Refresh();
    // Giving just the first two key parts takes in all warehouses and lots of the product.
    stock.SetRange({Variant(4), Variant(code)}, {Variant(4), Variant(code)});
    for (stock.First(); !stock.Eof(); stock.Next()) sum += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
    // The range has to be lifted, otherwise later lookups on this shared handle would see this
    // product alone.
    stock.CancelRange();
    return sum;
  }
  Currency Fixed(const std::string& code, const char* field) {
    fixed.Refresh();
    EXPECT_TRUE(fixed.FindKey({Variant("B"), Variant(code)}));
    return fixed.FieldByName(field)->AsCurrency();
  }
  // Hands out the fixture's one header table, positioned on the row. The reference is no snapshot:
  // the next call with another row moves it for earlier holders too.
  TNUXTORTable& Header(int32_t row) {
    header.Refresh();
    EXPECT_TRUE(header.FindKey({Variant(row)}));
    return header;
  }
  std::vector<int> LineStatus(int32_t row) {
    items.Refresh();
    std::vector<int> status;
    // Walks the whole table and picks lines by their link to the header. One entry per line comes
    // back, so comparing with {5, 5} also proves that there are two lines.
    for (items.First(); !items.Eof(); items.Next())
      if (items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() == row)
        status.push_back(items.FieldByName("FDI_STATUS")->AsInteger());
    return status;
  }
  // The row number is stored as given and needs no existing header, which lets a test invent an
  // earlier or a later operation with row - 1 or row + 1. In these tests type 9 is a serial that
  // is out and 2 one that is back.
  void AddSerial(const std::string& code, const std::string& serial, int32_t set, int32_t row, int tipo,
                 int operation) {
    serials.Append();
    posting::TRowWriter w{serials};
    w.I("FS_TIPO", tipo);
    w.S("FS_SERIAL", serial);
    w.S("FS_CODIGOP", code);
    w.B("FS_VISIBLE", true);
    w.I("FS_RANDOMITEM", set);
    w.I("FS_OPERACIONAUTOINCREMENT", row);
    w.I("FS_TIPOOPERACION", operation);
    serials.Post();
  }
  // FS_TIPO of the rows of `serial`, by their operation kind.
  std::map<int, int> SerialTipos(const std::string& serial) {
    serials.Refresh();
    // Keyed by operation kind, so of two rows with the same serial and kind only the last one read
    // would remain.
    std::map<int, int> tipos;
    for (serials.First(); !serials.Eof(); serials.Next())
      if (serials.FieldByName("FS_SERIAL")->AsString() == serial)
        tipos[serials.FieldByName("FS_TIPOOPERACION")->AsInteger()] = serials.FieldByName("FS_TIPO")->AsInteger();
    return tipos;
  }
  // The number is written to both document fields; Receivables finds the rows by the second.
  // Amount, balance and their foreign counterparts all start equal, and the first payment record
  // holds the same sum, so each of them has something to lose when the void clears it.
  void AddReceivable(const std::string& document, int kind, const char* balance) {
    cuentas.Append();
    posting::TRowWriter w{cuentas};
    w.S("FCC_CODIGO", "C001");
    w.S("FCC_NUMERO", document);
    w.S("FCC_DOCUMENTOAPARTADO", document);
    w.I("FCC_TIPOTRANSACCION", kind);
    w.C("FCC_MONTODOCUMENTO", Curr(balance));
    w.C("FCC_SALDODOCUMENTO", Curr(balance));
    w.C("FCC_MONTOMONEDAEXT", Curr(balance));
    w.C("FCC_SALDOMONEDAEXT", Curr(balance));
    AFormadePago pagos{};
    pagos[0].MontoPago = Curr(balance);
    cuentas.FieldByName("FCC_FORMAPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    cuentas.Post();
  }
  // (kind, FCC_SALDODOCUMENTO, FCC_MONTODOCUMENTO, blob all zero) of the receivables of `document`.
  std::vector<std::tuple<int, Currency, Currency, bool>> Receivables(const std::string& document) {
    cuentas.Refresh();
    std::vector<std::tuple<int, Currency, Currency, bool>> rows;
    for (cuentas.First(); !cuentas.Eof(); cuentas.Next()) {
      if (cuentas.FieldByName("FCC_DOCUMENTOAPARTADO")->AsString() != document) continue;
      const std::vector<uint8_t> blob = cuentas.FieldByName("FCC_FORMAPAGO")->AsBytes();
      // The size is tested before the bytes, since all_of is true for an empty range and a missing
      // blob would pass as zeroed.
      rows.emplace_back(cuentas.FieldByName("FCC_TIPOTRANSACCION")->AsInteger(),
                        cuentas.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency(),
                        cuentas.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency(),
                        blob.size() == kFormasDePagoSize &&
                            std::all_of(blob.begin(), blob.end(), [](uint8_t b) { return b == 0; }));
    }
    return rows;
  }
  // A composite P0005 of 3 × P0003 (cost 3.00) and 3 × P0004 (cost 4.50),
  // delivered twice on the line with serial key 55 of `row`.
  void AddComposite(int32_t row) {
    // Writes two things for each part: its place in the composite's definition and the record of
    // what was delivered, with the cost of that time.
    for (const char* part : {"P0003", "P0004"}) {
      composites.Append();
      posting::TRowWriter w{composites};
      w.S("FC_CODIGOC", "P0005");
      w.S("FC_CODIGOP", part);
      w.C("FC_CANTIDAD", Curr("3"));
      w.B("FC_VISIBLE", true);
      composites.Post();
      parts.Append();
      posting::TRowWriter p{parts};
      p.I("FDC_AUTOINCOPERACION", row);
      // Matches the FDI_SERIALNUMBER of the delivered line; together with the row number it ties
      // the parts to that one line.
      p.I("FDC_RANDOMITEM", 55);
      p.S("FDC_CODEPRODUCTO", "P0005");
      p.S("FDC_CODEPARTE", part);
      p.C("FDC_CANTIDADPRODUCTO", Curr("3"));
      // The conversion to std::string makes this a comparison of text; two char pointers would
      // compare addresses.
      p.C("FDC_COSTOOPERACION", Curr(std::string(part) == "P0003" ? "3" : "4.5"));
      parts.Post();
    }
  }
  // Builds a new TSalesVoid for each call, so a second void in the same test does not depend on
  // what the first object held.
  TAnulacion Void(int32_t row) {
    TSalesVoid sales_void(*modules, context);
    return sales_void.AnularTransaccion(row);
  }
  std::map<std::string, std::vector<std::string>> Snapshot() {
    // Three of the tables carry the inventory prefix in their names. The rows are read whole, so
    // comparing two snapshots shows a change in any column, not just in those a test thinks of.
    const std::string inv = Settings().PREFIJOINV;
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& name : {std::string("SOperacionInv"), std::string("SDetalleVenta"),
                                    std::string("SDetalleInv"), std::string("Scuentasxcobrar"),
                                    std::string("SSistema"), "SFixed" + inv, "SinvDep" + inv, "Sseriales" + inv})
      rows[name] = TableRows(*modules, name);
    return rows;
  }

  TNUXTORTable header, items, stock_items, parts, stock, cuentas, composites, fixed, serials;
  TAnulacionContexto context;
  std::vector<std::string> questions;
  bool answer = true;
};

// P0001 has 6 committed but 10 pending, so a plain subtraction would give -4; both the product
// total and the warehouse row must stop at 0. P0002 was ordered as 5 with 4 pending, and only the
// pending part is released.
TEST_F(SalesVoidTest, AnOrderGivesBackItsCommittedQuantityNeverBelowZero) {
  SetFixed("P0001", "FX_EXISTENCIAPEDIDO", "6");
  SetStock("P0001", 1, "FT_EXISTENCIAPEDIDO", "6");
  SetFixed("P0002", "FX_EXISTENCIAPEDIDO", "9");
  SetStock("P0002", 1, "FT_EXISTENCIAPEDIDO", "9");
  const int32_t row = AddDocument(_Pedidos, "PED-1", {{"P0001", "10", "10"}, {"P0002", "5", "4"}});

  EXPECT_EQ(Void(row), TAnulacion::Anulada);

  EXPECT_EQ(Fixed("P0001", "FX_EXISTENCIAPEDIDO"), Currency());
  EXPECT_EQ(Stock("P0001", 1, "FT_EXISTENCIAPEDIDO"), Currency());
  EXPECT_EQ(Fixed("P0002", "FX_EXISTENCIAPEDIDO"), Curr("5"));  // 9 − 4 pending
  EXPECT_EQ(Stock("P0002", 1, "FT_EXISTENCIAPEDIDO"), Curr("5"));
  TNUXTORTable& h = Header(row);
  EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 5);
  // Both dates move to the system date, away from the 1 and 31 March that AddDocument wrote.
  EXPECT_EQ(h.FieldByName("FTI_FECHAEMISION")->AsDateTime(), EncodeDate(2026, 3, 15));
  EXPECT_EQ(h.FieldByName("FTI_FECHAVENCIDO")->AsDateTime(), EncodeDate(2026, 3, 15));
  EXPECT_EQ(LineStatus(row), (std::vector<int>{5, 5}));
  // The question is for deposits on a layaway; an order is voided without one.
  EXPECT_TRUE(questions.empty());
}

TEST_F(SalesVoidTest, ADeliveryNoteReturnsItsLotToTheWarehouseAndFreesSerialsNotInvoicedSince) {
  // Sets the lot row alone, which leaves the product's total out of step with its rows. The total
  // is checked further down against the sum of the rows.
  SetStock("P0001", 2, "FT_EXISTENCIA", "5", "L1", 7);
  const int32_t headers = header.RecordCount();
  // Three units from warehouse 2, lot L1 with number 7, serial set 77.
  const int32_t row = AddDocument(_NEntregaClientes, "NE-1", {{"P0001", "3", "3", 2, "L1", 7, 77}});
  AddSerial("P0001", "S3", 50, row - 1, 9, _Ventas);  // S3 was sold before, came back and went out again
  AddSerial("P0001", "S1", 77, row, 9, _NEntregaClientes);
  AddSerial("P0001", "S2", 77, row, 9, _NEntregaClientes);
  AddSerial("P0001", "S3", 77, row, 9, _NEntregaClientes);
  AddSerial("P0001", "S2", 78, row + 1, 9, _Ventas);  // S2 was invoiced since

  EXPECT_EQ(Void(row), TAnulacion::Anulada);

  // 5 + 3, on the very row the line names by warehouse, lot and lot number.
  EXPECT_EQ(Stock("P0001", 2, "FT_EXISTENCIA", "L1", 7), Curr("8"));
  EXPECT_EQ(Fixed("P0001", "FX_EXISTENCIA"), StockSum("P0001")) << "the total is the rows' sum again";
  // A serial is freed unless a later operation holds it. S1 has only this note and goes back to 2.
  // S2 was sold under row + 1, so both of its rows stay at 9. The sale of S3 lies before the note:
  // it blocks nothing, and its own row keeps its 9.
  EXPECT_EQ(SerialTipos("S1"), (std::map<int, int>{{_NEntregaClientes, 2}}));
  EXPECT_EQ(SerialTipos("S2"), (std::map<int, int>{{_NEntregaClientes, 9}, {_Ventas, 9}}));
  EXPECT_EQ(SerialTipos("S3"), (std::map<int, int>{{_NEntregaClientes, 2}, {_Ventas, 9}}));
  header.Refresh();
  EXPECT_EQ(header.RecordCount(), headers + 1);  // no charge or discharge without composites
  EXPECT_EQ(LineStatus(row), (std::vector<int>{5}));
}

// A run whose stock step is the real one; the other later steps record.
class TStockRun : public TRecordingRun {
 public:
  using TRecordingRun::TRecordingRun;
  // Names PostingRun explicitly to step past the recording override of TRecordingRun, so the stock
  // tables really change.
  void GoUpdateInventario(int32_t line) override { PostingRun::GoUpdateInventario(line); }
};

// Each kind posted through the run (3 x P0001 from warehouse 1), then voided:
// the void gives back exactly what the posting took, on the same rows. The
// demo's P0001 holds 120 units, all counted in FX_EXISTENCIA; neither the
// posting nor the void moves that total, so after the void it is again the
// sum of the warehouse rows. The product's statistics are the posting's.
TEST_F(SalesVoidTest, AVoidGivesBackWhatEachKindsPostingTookAndNothingElse) {
  // One row for each kind posted: which fields the posting moves, by how much in the warehouse
  // row, and what the void must answer. An empty fixed_field skips the checks on the committed
  // total.
  struct Case {
    const char* name;
    TOpInventario kind;
    int32_t status;
    const char* stock_field;  // of the warehouse row
    const char* fixed_field;  // of the product's totals; "" none
    const char* posted;       // what the posting moved in the warehouse field
    TAnulacion result;
  };
  const std::vector<Case> cases = {
      {"delivery note", _NEntregaClientes, StatusTransito, "FT_EXISTENCIA", "", "-3", TAnulacion::Anulada},
      {"order", _Pedidos, StatusTransito, "FT_EXISTENCIAPEDIDO", "FX_EXISTENCIAPEDIDO", "3", TAnulacion::Anulada},
      {"layaway", _Apartados, StatusTransito, "FT_EXISTENCIAAPARTADA", "FX_EXISTENCIAAPARTADA", "3",
       TAnulacion::Anulada},
      {"invoice (not open: refused)", _Ventas, StatusProcesada, "FT_EXISTENCIA", "", "-3", TAnulacion::Cambiada},
  };
  auto total_stock = [&] {
    Currency sum;
    stock.Refresh();
    stock.SetRange({Variant(4), Variant("P0001")}, {Variant(4), Variant("P0001")});
    for (stock.First(); !stock.Eof(); stock.Next()) sum += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
    stock.CancelRange();
    return sum;
  };
  // The statistics are compared as raw bytes, so any change in them shows without decoding.
  auto statistics = [&] {
    fixed.Refresh();
    EXPECT_TRUE(fixed.FindKey({Variant("B"), Variant("P0001")}));
    return fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case relies on the one before it having left 120 units; a leftover would stop the test
    // here instead of blurring the numbers below.
    ASSERT_EQ(total_stock(), Curr("120"));
    ASSERT_EQ(Fixed("P0001", "FX_EXISTENCIA"), Curr("120"));
    // Committed quantities are set to zero first, so that the 3 posted is the exact value to
    // expect. Physical stock keeps the demo's figures and is measured from its starting value
    // instead.
    if (*c.fixed_field) {
      SetStock("P0001", 1, c.stock_field, "0");
      SetFixed("P0001", c.fixed_field, "0");
    }
    const Currency start = Stock("P0001", 1, c.stock_field);
    const auto statistics_before = statistics();

    TStockRun run(*modules);
    run.TipoOperacion = c.kind;
    RegEncOperacion& h = run.EncabezadoOperacion;
    h.Tipo_Documento = c.kind;
    h.StatusOp = c.status;
    h.Dep_Source = 1;
    h.MonedaOp = 1;
    h.Total_FactorCambio = Curr("1");
    h.Responsable = "C0001";
    h.NumeroDocumento = "00000001";
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = line->RealCode = "P0001";
    line->Cantidad = line->CantOriginal = Curr("3");
    line->CantDescarga = line->Capacity = Curr("1");
    line->CostoPrecio = line->CostoReal = Curr("10");
    line->UsaDepositos = true;
    line->DepositoUpdateS = 1;
    // The last entry, an empty code with no line, closes the list.
    run.ListUpdate = {{"P0001", line}, {"", nullptr}};
    // Called once kind, header and lines are filled in, and before Run, which works with the
    // switches it sets.
    run.DeriveSwitches();
    run.Run();
    ASSERT_TRUE(run.OkUpdate);
    header.Refresh();
    // The empty name selects the primary index, ordered by the autoincrement number, so Last lands
    // on the document just posted.
    header.SetIndexName("");
    header.Last();
    ASSERT_EQ(header.FieldByName("FTI_TIPO")->AsInteger(), c.kind);
    const int32_t row = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();

    const Currency moved = Curr(c.posted);
    EXPECT_EQ(Stock("P0001", 1, c.stock_field), start + moved);
    if (*c.fixed_field) {
      EXPECT_EQ(Fixed("P0001", c.fixed_field), Curr("3"));
    }
    // Only the kinds that move FT_EXISTENCIA take goods out: 120 - 3 = 117. An order or a layaway
    // merely commits units and leaves 120. The conversion to std::string compares the text rather
    // than the pointers.
    const Currency stock_posted = c.stock_field == std::string("FT_EXISTENCIA") ? Curr("117") : Curr("120");
    EXPECT_EQ(total_stock(), stock_posted);
    EXPECT_EQ(Fixed("P0001", "FX_EXISTENCIA"), stock_posted);  // the total follows the rows
    const auto statistics_posted = statistics();
    // Only an invoice may change the statistics; every other kind has to leave them byte for byte.
    if (c.kind != _Ventas) {
      EXPECT_EQ(statistics_posted, statistics_before);
    }

    EXPECT_EQ(Void(row), c.result);

    const bool voided = c.result == TAnulacion::Anulada;
    // A completed void returns to the starting value, while a refused one leaves the posted
    // movement in place.
    EXPECT_EQ(Stock("P0001", 1, c.stock_field), voided ? start : start + moved);
    if (*c.fixed_field) {
      EXPECT_EQ(Fixed("P0001", c.fixed_field), Currency());
    }
    EXPECT_EQ(total_stock(), voided ? Curr("120") : stock_posted);
    EXPECT_EQ(Fixed("P0001", "FX_EXISTENCIA"), voided ? Curr("120") : stock_posted);
    // Compared with the state after posting, not before it: the void does not take statistics
    // back.
    EXPECT_EQ(statistics(), statistics_posted);
    if (!voided) {  // back to the demo's 120
      SetStock("P0001", 1, c.stock_field, start.ToPlainString().c_str());
      SetFixed("P0001", "FX_EXISTENCIA", "120");
    }
  }
}

TEST_F(SalesVoidTest, ADeliveredCompositeReturnsItsPartsAndRecordsADischargeThenACharge) {
  // The counters hold the next number to give out. The discharge gets 40 and the charge 12, both
  // padded to eight digits, and the counters then stand at 41 and 13.
  SetCounter("NO_DESCARGOS", 40);
  SetCounter("NO_CARGOS", 12);
  const Currency p5 = Fixed("P0005", "FX_EXISTENCIA");
  SetStock("P0003", 1, "FT_EXISTENCIA", "10");
  SetStock("P0004", 1, "FT_EXISTENCIA", "20");
  // The line carries a lot; its parts' rows are still found by their own codes.
  const int32_t row = AddDocument(_NEntregaClientes, "NE-7", {{"P0005", "2", "2", 1, "L9", 3, 55}});
  AddComposite(row);

  EXPECT_EQ(Void(row), TAnulacion::Anulada);

  // Two composites of three units each return 6 of every part: 10 + 6 = 16, and 20 + 6 = 26 for
  // the other.
  EXPECT_EQ(Stock("P0003", 1, "FT_EXISTENCIA"), Curr("16"));
  EXPECT_EQ(Stock("P0004", 1, "FT_EXISTENCIA"), Curr("26"));
  EXPECT_EQ(Fixed("P0003", "FX_EXISTENCIA"), StockSum("P0003"));  // the parts' total is their rows'
  EXPECT_EQ(Fixed("P0004", "FX_EXISTENCIA"), StockSum("P0004"));
  EXPECT_EQ(Fixed("P0005", "FX_EXISTENCIA"), p5);  // the composite keeps no stock
  EXPECT_EQ(Counter("NO_DESCARGOS"), 41);
  EXPECT_EQ(Counter("NO_CARGOS"), 13);

  // Cost of the composites: 6 × 3.00 + 6 × 4.50 = 45.00, 22.50 a unit.
  struct TExpected {
    int Kind;
    std::string Number;
    std::vector<std::tuple<std::string, Currency, Currency>> Lines;  // code, quantity, cost
  };
  // The discharge takes out the composite at its unit cost of 22.5, and the charge brings in the
  // parts at their own costs. Both documents therefore total 45: 2 × 22.5, and 6 × 3 + 6 × 4.5.
  const std::vector<TExpected> expected = {
      {_Descargos, "00000040", {{"P0005", Curr("2"), Curr("22.5")}}},
      {_Cargos, "00000012", {{"P0003", Curr("6"), Curr("3")}, {"P0004", Curr("6"), Curr("4.5")}}},
  };
  header.Refresh();
  // Picks out the generated pair by the flag FTI_FROMCOMPUESTOS, which AddDocument never sets.
  std::vector<int32_t> rows;
  for (header.First(); !header.Eof(); header.Next())
    if (header.FieldByName("FTI_FROMCOMPUESTOS")->AsBoolean()) rows.push_back(header.FieldByName("FTI_AUTOINCREMENT")->AsInteger());
  // Exactly two are required before rows[0] and rows[1] are read.
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_LT(rows[0], rows[1]);  // the discharge first
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    TNUXTORTable& h = Header(rows[i]);
    EXPECT_EQ(h.FieldByName("FTI_TIPO")->AsInteger(), expected[i].Kind);
    EXPECT_EQ(h.FieldByName("FTI_DOCUMENTO")->AsString(), expected[i].Number);
    EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 1);
    // Built from the kind's name in the context and the voided number, so the wording follows the
    // configured name.
    EXPECT_EQ(h.FieldByName("FTI_PROPOSITO")->AsString(), "Anulación de Notas de Entrega NE-7");
    EXPECT_EQ(h.FieldByName("FTI_DOCUMENTOORIGEN")->AsString(), "NE-7");
    EXPECT_EQ(h.FieldByName("FTI_TIPOOPERACIONORIGEN")->AsInteger(), _NEntregaClientes);
    EXPECT_EQ(h.FieldByName("FTI_TOTALCOSTO")->AsCurrency(), Curr("45"));
    EXPECT_EQ(h.FieldByName("FTI_TOTALNETO")->AsCurrency(), Curr("45"));
    // Warehouse 2 comes from the voided header, although the parts went back to the line's
    // warehouse 1. Classification and cost centre are copied from that header too, while the
    // responsible name and machine come from the context.
    EXPECT_EQ(h.FieldByName("FTI_DEPOSITOSOURCE")->AsInteger(), 2);
    EXPECT_EQ(h.FieldByName("FTI_CLASIFICACION")->AsInteger(), 7);
    EXPECT_EQ(h.FieldByName("FTI_CTOCOSTO")->AsString(), "CC1");
    EXPECT_EQ(h.FieldByName("FTI_RESPONSABLE")->AsString(), "ADMINISTRADOR");
    EXPECT_EQ(h.FieldByName("FTI_MACHINENAME")->AsString(), "CAJA1");
    EXPECT_EQ(h.FieldByName("FTI_TOTALITEMS")->AsInteger(), static_cast<int32_t>(expected[i].Lines.size()));
    std::vector<std::tuple<std::string, Currency, Currency>> lines;
    stock_items.Refresh();
    for (stock_items.First(); !stock_items.Eof(); stock_items.Next()) {
      // The table holds the lines of other documents as well, so only those linked to this header
      // are collected.
      if (stock_items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() != rows[i]) continue;
      EXPECT_EQ(stock_items.FieldByName("FDI_TIPOOPERACION")->AsInteger(), expected[i].Kind);
      EXPECT_EQ(stock_items.FieldByName("FDI_DOCUMENTO")->AsString(), expected[i].Number);
      EXPECT_EQ(stock_items.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger(), 2);
      lines.emplace_back(stock_items.FieldByName("FDI_CODIGO")->AsString(),
                         stock_items.FieldByName("FDI_CANTIDAD")->AsCurrency(),
                         stock_items.FieldByName("FDI_COSTO")->AsCurrency());
    }
    // Compares vectors, so the order of the parts counts along with code, quantity and cost.
    EXPECT_EQ(lines, expected[i].Lines);
  }
}

TEST_F(SalesVoidTest, ALayawayWithDepositsAsksThenCompletesItsPaymentsAndCancelsTheDeposits) {
  SetFixed("P0001", "FX_EXISTENCIAAPARTADA", "4");
  SetStock("P0001", 1, "FT_EXISTENCIAAPARTADA", "4");
  const int32_t row = AddDocument(_Apartados, "AP-3", {{"P0001", "4", "4"}});
  // Of the three receivables only the two of kind 11 are deposits, 100 + 50 = 150. The 400 of kind
  // 10 must not enter the question or the payments.
  AddReceivable("AP-3", 10, "400");
  AddReceivable("AP-3", 11, "100");
  AddReceivable("AP-3", 11, "50");

  // Answering no has to end the void before its first write, so every table in the snapshot stays
  // equal.
  answer = false;
  const auto before = Snapshot();
  EXPECT_EQ(Void(row), TAnulacion::Declinada);
  EXPECT_EQ(Snapshot(), before);

  answer = true;
  // Drops the question of the declined attempt, so the count below is for the second void alone.
  questions.clear();
  EXPECT_EQ(Void(row), TAnulacion::Anulada);
  ASSERT_EQ(questions.size(), 1u);
  // FormatoMonto pads the amount with blanks on the left; the question carries it without them, so
  // the expected text starts at the first character that is not a blank.
  EXPECT_EQ(questions[0], "La transacción tiene abonos por un monto de " +
                              TSalesBrowserRules::FormatoMonto(Curr("150"), 2).substr(
                                  TSalesBrowserRules::FormatoMonto(Curr("150"), 2).find_first_not_of(' ')) +
                              " anular la operación ?");
  EXPECT_NE(questions[0].find("150"), std::string::npos);
  TNUXTORTable& h = Header(row);
  const AFormadePago pagos = DecodeFormasdePago(h.FieldByName("FTI_FORMADEPAGO")->AsBytes());
  // AddDocument stored 100 in cash and the deposits come to 150, so the missing 50 is added to
  // that record and no second one is opened.
  EXPECT_EQ(pagos[0].MontoPago, Curr("150"));  // the cash record: 100 + 50
  EXPECT_EQ(pagos[1].MontoPago, Currency());
  EXPECT_EQ(h.FieldByName("FTI_FECHAEMISION")->AsDateTime(), EncodeDate(2026, 3, 15));
  // One day after the emission date when payments were completed; the other voids set both dates
  // to the same day.
  EXPECT_EQ(h.FieldByName("FTI_FECHAVENCIDO")->AsDateTime(), EncodeDate(2026, 3, 16));
  EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 5);
  // The charge of kind 10 is cleared as well as the deposits. The rows themselves remain, which
  // the count of three below confirms.
  for (const auto& [kind, balance, amount, blob_zero] : Receivables("AP-3")) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(balance, Currency());
    EXPECT_EQ(amount, Currency());
    EXPECT_TRUE(blob_zero);
  }
  EXPECT_EQ(Receivables("AP-3").size(), 3u);
  EXPECT_EQ(Fixed("P0001", "FX_EXISTENCIAAPARTADA"), Currency());
  EXPECT_EQ(Stock("P0001", 1, "FT_EXISTENCIAAPARTADA"), Currency());
}

TEST_F(SalesVoidTest, APartlyDeliveredLayawayIsVoidedUnaskedWithoutCompletingItsPayments) {
  // 5 set aside and 3 still pending means 2 were already delivered. That difference alone turns
  // off the question and the completing of payments: the 150 in deposits exists, yet the cash
  // record keeps its 100 and the due date is not moved a day on.
  const int32_t row = AddDocument(_Apartados, "AP-4", {{"P0001", "5", "3"}});
  AddReceivable("AP-4", 11, "150");

  EXPECT_EQ(Void(row), TAnulacion::Anulada);

  EXPECT_TRUE(questions.empty());
  TNUXTORTable& h = Header(row);
  EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 5);
  EXPECT_EQ(DecodeFormasdePago(h.FieldByName("FTI_FORMADEPAGO")->AsBytes())[0].MontoPago, Curr("100"));
  EXPECT_EQ(h.FieldByName("FTI_FECHAVENCIDO")->AsDateTime(), EncodeDate(2026, 3, 15));
}

// Numbers are not unique across kinds, and a receivable is found by number. The void must
// therefore look at the kind before it clears deposits, or this 80 would be lost.
TEST_F(SalesVoidTest, AnOrderNeverTouchesTheDepositsOfALayawayOfTheSameNumber) {
  const int32_t row = AddDocument(_Pedidos, "00000009", {{"P0001", "1", "1"}});
  AddReceivable("00000009", 11, "80");

  EXPECT_EQ(Void(row), TAnulacion::Anulada);

  ASSERT_EQ(Receivables("00000009").size(), 1u);
  EXPECT_EQ(std::get<1>(Receivables("00000009")[0]), Curr("80"));
}

TEST_F(SalesVoidTest, ADocumentNoLongerOpenOrGoneChangesNothing) {
  // Status 1 instead of 4, as if the order had already been turned into another document.
  const int32_t converted = AddDocument(_Pedidos, "PED-2", {{"P0001", "1", "1"}}, 1);
  const int32_t hidden = AddDocument(_NEntregaClientes, "NE-2", {{"P0001", "1", "1"}});
  header.Refresh();
  ASSERT_TRUE(header.FindKey({Variant(hidden)}));
  header.Edit();
  // Open by its status but not visible; this counts as changed, not as missing.
  header.FieldByName("FTI_VISIBLE")->SetAsBoolean(false);
  header.Post();
  // Taken after the preparation, so the comparison covers just the three refused voids.
  const auto before = Snapshot();

  EXPECT_EQ(Void(converted), TAnulacion::Cambiada);
  EXPECT_EQ(Void(hidden), TAnulacion::Cambiada);
  EXPECT_EQ(Void(999999), TAnulacion::NoEncontrada);

  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(prompts.empty());  // the window says message 44, not the void
}

TEST_F(SalesVoidTest, AFailureAtAnyWriteLeavesEveryTableAsItWas) {
  SetStock("P0001", 2, "FT_EXISTENCIA", "5", "L1", 7);
  // One line with a lot and a serial, and one composite, so the void of this note goes through
  // stock, serials and the extra pair of documents. The layaway below adds the steps for payments
  // and receivables.
  const int32_t note = AddDocument(_NEntregaClientes, "NE-9", {{"P0001", "3", "3", 2, "L1", 7, 77},
                                                              {"P0005", "2", "2", 1, "", 0, 55}});
  AddSerial("P0001", "S1", 77, note, 9, _NEntregaClientes);
  AddComposite(note);
  const int32_t layaway = AddDocument(_Apartados, "AP-9", {{"P0002", "2", "2"}});
  AddReceivable("AP-9", 10, "300");
  AddReceivable("AP-9", 11, "150");

  for (const int32_t row : {note, layaway}) {
    SCOPED_TRACE(row);
    // The same object serves every attempt, so a failed void must leave it fit to run again as
    // well as leaving the tables unchanged.
    TSalesVoid sales_void(*modules, context);
    kelvo_test::TWriteFaults faults(sales_void.WrittenTables());
    const auto before = Snapshot();
    int writes = 0;
    // The k-th write fails, for k = 1, 2, … until the void gets through.
    for (int k = 1;; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      // Set anew for each attempt, one write further than before.
      faults.FailAt(k);
      bool failed = false;
      try {
        sales_void.AnularTransaccion(row);
      } catch (const std::runtime_error& error) {
        // Only the injected failure is accepted; a different runtime_error would point to a real
        // fault and fails the test.
        EXPECT_STREQ(error.what(), kelvo_test::TWriteFaults::kFailure);
        failed = true;
      }
      if (!failed) {
        // The k-th write was never reached, so a complete void makes k - 1 of them.
        writes = k - 1;
        break;
      }
      EXPECT_EQ(Snapshot(), before);
      // Ends the loop if the void never gets through.
      ASSERT_LT(k, 100);
    }
    // A low count would mean the injected failures hardly touched the void, and the comparisons
    // above would have proved little.
    EXPECT_GT(writes, 4);
    EXPECT_EQ(Header(row).FieldByName("FTI_STATUS")->AsInteger(), 5);  // the last run went through
  }
}

// The browser's "&Anular", as the clerk uses it: the open delivery notes,
// a row chosen, the button, Yes to the confirmation.
class SalesVoidBrowserTest : public SalesVoidTest {
 protected:
  void SetUp() override {
    SalesVoidTest::SetUp();
    TKelvoSettings& s = Settings();
    // The period spans 2026, so the documents dated 1 March fall inside it.
    s.FechaInitPeriodo = "01/01/2026";
    s.FechaFinPeriodo = "31/12/2026";
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
    // Answers in place of the message boxes, which would otherwise wait for a click. Texts that
    // end with the confirmation get Yes and all others OK, and each is recorded in order.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return text.ends_with("Confirme su selección ?") ? mrYes : mrOk;
    });
  }
  void TearDown() override {
    // Closes in the reverse order of opening, before the base fixture tears down the database
    // beneath.
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    SalesVoidTest::TearDown();
  }
  // The open delivery notes in the browser; `before` runs once they are
  // listed, then the first row is voided with "&Anular".
  void AnularPrimera(const std::function<void()>& before = {}) {
    TKelvoInfoOperacionesVentasForm browser(*modules);
    browser.ActualOperacion = _Ventas;
    browser.AllowDelete = true;
    browser.EnabledOpt = CheckedType{9, 10, 11, 12, 13, 14};
    // Kind and status filters leave just the open delivery notes, so the one document a test adds
    // is the one listed.
    browser.CheckedOpt = CheckedType{_NEntregaClientes};
    browser.EnabledStatus = CheckedType{1, 2, 4};
    browser.CheckedStatus = CheckedType{4};
    bool acted = false;
    QTimer timer;
    timer.setInterval(10);
    // ShowModule does not return until the browser closes, so the clerk's steps have to run from a
    // timer inside its event loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      // Waits until the browser itself is the active modal window, and acts once only.
      if (acted || QApplication::activeModalWidget() != &browser) return;
      // Set before anything else, because the click runs further events during which the timer can
      // fire again.
      acted = true;
      EXPECT_EQ(browser.ArrayUnico.size(), 1u);
      browser.ListItems->setCurrentIndex(browser.ListItems->model()->index(0, 0));
      if (before) before();
      ASSERT_NE(browser.Boton_Borrar, nullptr);
      EXPECT_EQ(browser.Boton_Borrar->text(), "&Anular");
      browser.Boton_Borrar->click();
      // Lets events still queued by the click run before the browser is closed.
      QApplication::processEvents();
      // Closes the browser, which lets ShowModule return below.
      browser.reject();
    });
    timer.start();
    browser.ShowModule(nullptr, true, "", "");
    // Without this, a browser that closed before the timer acted would pass with nothing tested.
    EXPECT_TRUE(acted);
  }
};

TEST_F(SalesVoidBrowserTest, AnularVoidsTheChosenDeliveryNote) {
  const Currency total = Fixed("P0001", "FX_EXISTENCIA");
  // The starting stock has to agree with its rows, since the total is expected to rise by exactly
  // the returned quantity.
  ASSERT_EQ(total, StockSum("P0001"));
  const Currency warehouse = Stock("P0001", 1, "FT_EXISTENCIA");
  // AddDocument takes nothing out of stock, so the void lifts it 3 above the starting value rather
  // than back to it.
  const int32_t row = AddDocument(_NEntregaClientes, "NE-20", {{"P0001", "3", "3"}});
  AnularPrimera();
  EXPECT_EQ(prompts, std::vector<std::string>{"Anular Transacción. Confirme su selección ?"});
  EXPECT_EQ(Header(row).FieldByName("FTI_STATUS")->AsInteger(), 5);
  EXPECT_EQ(Stock("P0001", 1, "FT_EXISTENCIA"), warehouse + Curr("3"));
  EXPECT_EQ(Fixed("P0001", "FX_EXISTENCIA"), total + Curr("3"));
}

TEST_F(SalesVoidBrowserTest, ADocumentConvertedMeanwhileGivesMessage44AndStaysAsItIs) {
  const int32_t row = AddDocument(_NEntregaClientes, "NE-21", {{"P0001", "3", "3"}});
  std::map<std::string, std::vector<std::string>> before;
  // Runs after the list is read and before the button is clicked, so the browser still shows the
  // note as open.
  AnularPrimera([&] {
    // Another station converts it after the list was read.
    TNUXTORTable& h = Header(row);
    h.Edit();
    h.FieldByName("FTI_STATUS")->SetAsInteger(1);
    h.Post();
    // Taken after the conversion, so the final comparison is about the void alone.
    before = Snapshot();
  });
  // The confirmation comes first and the message second: the change is noticed only once the void
  // has started.
  ASSERT_EQ(prompts.size(), 2u);
  // The stored text has one leading character that is not part of what is shown.
  EXPECT_EQ(prompts[1], KelvoMessageString()[44].substr(1));
  EXPECT_EQ(Snapshot(), before);
}

TEST(SalesVoidRules, UpdateRealCanceladoPutsTheDifferenceOnCashOrTheNextFreeRecord) {
  // Records not listed stay zero. Expected gives the amounts after the call, in the same order.
  struct TCase {
    const char* Name;
    std::vector<std::pair<int32_t, const char*>> Records;  // TipoPago, MontoPago
    const char* Deposits;
    std::vector<const char*> Expected;
  };
  // The missing amount is the deposits less what the records hold. In the second case 20 + 30 + 50
  // = 100 leaves 50, and the last cash record grows from 50 to 100. With no cash in use, the 50
  // opens the third record. The rounded case compares 149.996 as 150.00, finds nothing missing and
  // keeps the stored value unrounded.
  const std::vector<TCase> cases = {
      {"cash grows", {{0, "100"}}, "150", {"150"}},
      {"the last cash record", {{0, "20"}, {3, "30"}, {0, "50"}}, "150", {"20", "30", "100"}},
      {"after the last used", {{3, "60"}, {2, "40"}}, "150", {"60", "40", "50"}},
      {"none used: the first", {}, "75.5", {"75.5"}},
      {"enough already", {{0, "100"}, {3, "60"}}, "150", {"100", "60"}},
      {"cents rounded before comparing", {{0, "149.996"}}, "150", {"149.996"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    AFormadePago pagos{};
    for (size_t i = 0; i < c.Records.size(); ++i) {
      pagos[i].TipoPago = c.Records[i].first;
      pagos[i].MontoPago = Curr(c.Records[i].second);
    }
    TSalesVoid::UpdateRealCancelado(pagos, Curr(c.Deposits), 2);
    // Checks all ten records, so an amount put in the wrong place shows up as well.
    for (size_t i = 0; i < pagos.size(); ++i)
      EXPECT_EQ(pagos[i].MontoPago, i < c.Expected.size() ? Curr(c.Expected[i]) : Currency()) << i;
  }
  AFormadePago full{};
  // Ten records of 10 make 100, so 5 is missing, with neither a cash record nor a free one to take
  // it; the first becomes 15.
  for (RegFormadePago& pago : full) pago.TipoPago = 3, pago.MontoPago = Curr("10");
  TSalesVoid::UpdateRealCancelado(full, Curr("105"), 2);
  EXPECT_EQ(full[0].MontoPago, Curr("15"));  // all ten used: the first
}

}  // namespace
