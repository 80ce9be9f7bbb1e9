// The receivable side of a posting read back from the tables: the customer
// ledger rows of an invoice, a return and a layaway, the cash receipt, the
// withholding vouchers, the customer, zone and card statistics, the
// customer-product history, fixed-charge instalments and detail record.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

#include "core/kelvo_library.h"
#include "core/range_table_record.h"
#include "core/statistics_record.h"
#include "documents/payments/payment_session.h"
#include "documents/posting/receivable_poster.h"
#include "tests/documents_posting/advance_documents.h"
#include "tests/documents_posting/ledger_fixture.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// The day is taken in March 2026 and the success flag of TryEncodeDate is dropped, so d has to be
// a real day of that month, 1 to 31. The documents here are dated with it, and the date read back
// from a table is compared with the same call.
TDateTime OnDay(int d) {
  TDateTime date = 0;
  TryEncodeDate(2026, 3, d, date);
  return date;
}

// A ledger row copied out of the table, so that tests can compare rows after the table is gone.
// Code is the row's own unique number and Link the unique number of the row it belongs to: a
// payment's Link equals its invoice's Code. Tipo holds the ledger's kind, among them 1 invoice, 4
// payment, 5 and 7 credit notes, 2 debit note, 3 financing bill, 10 layaway and 11 its deposit.
struct TLedgerRow {
  int32_t Tipo = 0, Code = 0, Link = 0, VieneDe = 0;
  std::string Numero, Numero2, Memo;
  Currency Monto, Saldo, Base, Iva;
  bool Ven = false, Com = false, Lib = false;
  AFormadePago Pagos{};
};

// One withholding voucher as stored, for customers and suppliers alike: the two tables differ in
// the letter of their column prefix. Monto is the amount withheld and Pago the rate it stands for,
// so 120.00 withheld on a base of 1,000.00 reads back with Pago 12.
struct TVoucherRow {
  std::string Numero, Memo, TipoOperacion;
  Currency Base, Monto, Pago, Documento;
  bool EsRetencion = false;
};

// Gives a counter value the eight-digit form in which documents store it: 40 becomes "00000040".
// The number may have at most eight digits, because with nine the unsigned subtraction would wrap
// and ask for an enormous string.
std::string Padded(int32_t number) {
  const std::string text = std::to_string(number);
  return std::string(8 - text.size(), '0') + text;
}

// Cuts a memo at its first CR LF. When there is none, find returns npos and substr gives back the
// whole text, so a memo of one line needs no special case.
std::string FirstLine(const std::string& memo) { return memo.substr(0, memo.find("\r\n")); }

// Fixture for postings with a receivable side. Its builders return a run that is filled in but not
// posted, so a test can still change the header or the payment window; Post then runs it, and the
// readers below fetch the outcome from the tables. The readers return what is stored at that
// moment, earlier rows included, so tests note a count or a statistic beforehand and compare the
// difference.
class ReceivablesTest : public PostingTest {
 protected:
  // Tax 1 is 16 % with amounts kept to two decimals, which the expected figures rest on. The
  // counters start at values far apart, so a number found in a row tells which counter it was
  // drawn from: "00000040" a cash receipt, "00000007" a credit note, "00000015" a withholding
  // voucher.
  void SetUp() override {
    PostingTest::SetUp();
    TKelvoSettings& s = Settings();
    s.MtoIva1 = Curr("16");
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.DecimalAllowMto = 2;
    s.CodigoMonedaLocal = "1";
    SetCounter("NO_RECIBOCAJA", 40);
    SetCounter("NO_NOTASCREDITO", 7);
    SetCounter("NO_CONSTANCIARETENCION", 15);
  }

  // A classic payment window holding `lines` (the payment's values).
  void Classic(PaymentSession& session, std::vector<TRegMontoCancelado> lines, uint8_t origin = 0) {
    // A new window replaces the one the session held, so calling this again starts from an empty
    // list of lines. The lines are stored as copies, and the totals are refreshed last, when they
    // are in place. The session owns the window, and tests that need further settings reach the
    // model through it afterwards.
    session.KelvoMontoCanceladoForm = std::make_unique<TKelvoMontoCanceladoForm>(*modules, origin);
    ClassicPaymentModel& model = session.KelvoMontoCanceladoForm->Model();
    for (const TRegMontoCancelado& line : lines) model.Lines.push_back(std::make_shared<TRegMontoCancelado>(line));
    model.UpdateStatusCancelado();
  }
  static TRegMontoCancelado Cash(const char* amount) {
    TRegMontoCancelado line;
    line.Monto = Curr(amount);
    return line;
  }

  // The credit invoice, paid 100.00 in cash through the classic window.
  std::unique_ptr<TReceivableRun> Invoice125(PaymentSession& session) {
    // The run keeps a bare pointer to the session, so the session must outlive it. Tests declare
    // the session first, which makes the run go away before it. The same holds for the other
    // builders that take a session.
    auto run = CreditInvoice(*modules);
    Classic(session, {Cash("100")});
    run->Pagos = &session;
    return run;
  }

  // A cash invoice of C0002 paid whole: net 116.00, base 100.00.
  std::unique_ptr<TReceivableRun> CashInvoice(PaymentSession& session) {
    // The payment stands in two places that have to agree: slot 0 of the header's payment array
    // and the line of the window, both 116.00. That equals the net (100.00 plus 16 % tax), so
    // nothing is left owing.
    auto run = TestInvoice<TReceivableRun>(*modules);
    RegEncOperacion& h = run->EncabezadoOperacion;
    h.Responsable = "C0002";
    h.Total_FactorCambio = Curr("1");
    h.TotalF_Emision = OnDay(15);
    h.Total_Bruto = Curr("100");
    h.Total_BaseImponible = Curr("100");
    h.Total_Imp1Porcent = Curr("16");
    h.Total_Imp1Moneda = Curr("16");
    h.Total_Neto = Curr("116");
    h.Total_RegistroCancelado[0].MontoPago = Curr("116");
    Classic(session, {Cash("116")});
    run->Pagos = &session;
    return run;
  }

  // Return "00000003" of C0001: net 58.00 (base 50.00, tax 8.00).
  std::unique_ptr<TReceivableRun> Return3() {
    // The return carries its own number, so rows that reuse the document's number can be told from
    // rows numbered by the credit note counter. No session is attached here: tests that apply the
    // return to an invoice or to a financing plan set Pagos themselves.
    auto run = std::make_unique<TReceivableRun>(*modules);
    run->TipoOperacion = _DevVentas;
    run->ElaborarNotaCredito = true;
    RegEncOperacion& h = run->EncabezadoOperacion;
    h.Tipo_Documento = _DevVentas;
    h.NameDocumento = "NO_DEVOLUCION";
    h.NumeroDocumento = "00000003";
    h.StatusOp = StatusProcesada;
    h.Dep_Source = 1;
    h.Responsable = "C0001";
    h.Total_FactorCambio = Curr("1");
    h.TotalF_Emision = OnDay(16);
    h.Total_Bruto = Curr("50");
    h.Total_BaseImponible = Curr("50");
    h.Total_Imp1Porcent = Curr("16");
    h.Total_Imp1Moneda = Curr("8");
    h.Total_Neto = Curr("58");
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = "P0001";
    item->Cantidad = Curr("1");
    item->DepositoUpdateS = 1;
    // The list of lines ends with an entry of empty code and null item, as the other runs built
    // here do. Lines added later have to go in before it.
    run->ListUpdate = {{"P0001", item}, {"", nullptr}};
    return run;
  }

  // Layaway of C0003: net 500.00, paid 100.00.
  std::unique_ptr<TReceivableRun> Layaway(PaymentSession& session) {
    // Net 500.00 less the 100.00 paid leaves the 400.00 put in Total_SaldoOperacion. These figures
    // are set by hand, so changing one of them means changing the others and the window's line
    // too.
    auto run = std::make_unique<TReceivableRun>(*modules);
    run->TipoOperacion = _Apartados;
    RegEncOperacion& h = run->EncabezadoOperacion;
    h.Tipo_Documento = _Apartados;
    h.NameDocumento = "NO_APARTADO";
    h.NumeroDocumento = "00000009";
    h.StatusOp = StatusTransito;
    h.Dep_Source = 1;
    h.Responsable = "C0003";
    h.Total_FactorCambio = Curr("1");
    h.TotalF_Emision = OnDay(15);
    h.Total_Bruto = Curr("500");
    h.Total_Neto = Curr("500");
    h.Total_SaldoOperacion = Curr("400");
    h.Total_RegistroCancelado[0].MontoPago = Curr("100");
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = "P0002";
    item->Cantidad = Curr("2");
    item->DepositoUpdateS = 1;
    run->ListUpdate = {{"P0002", item}, {"", nullptr}};
    Classic(session, {Cash("100")});
    run->Pagos = &session;
    return run;
  }

  // DeriveSwitches comes after the test's last change to the run and before Run, so the switches
  // are worked out from the final header. The ASSERT leaves this helper alone, not the calling
  // test, which goes on and reads the tables even after a posting that did not succeed.
  static void Post(PostingRun& run) {
    run.DeriveSwitches();
    run.Run();
    ASSERT_TRUE(run.OkUpdate);
  }

  // Opens a table of the company under the caller's own object, through the database the modules
  // use. Reading through a separate object keeps these walks from moving the cursors of the tables
  // that a posting works with. The extension and the folder come from the settings, so callers
  // pass the bare table name.
  TNUXTORTable& Open(TNUXTORTable& table, const std::string& name) {
    sistema().Openfiles(table, name + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                        &sistema().qzDataBaseI, true);
    return table;
  }

  // The rows come in the order in which the table opens, since no index is chosen. Tests count on
  // new rows coming after the older ones: they note the size before posting, drop that many rows
  // from the front and take the rest as what the posting wrote.
  std::vector<TLedgerRow> Ledger() {
    TNUXTORTable table;
    Open(table, "Scuentasxcobrar");
    std::vector<TLedgerRow> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      TLedgerRow r;
      r.Tipo = table.FieldByName("FCC_TIPOTRANSACCION")->AsInteger();
      r.Code = table.FieldByName("FCC_CODIGOUNICO")->AsInteger();
      r.Link = table.FieldByName("FCC_CODIGOUNICO2")->AsInteger();
      r.VieneDe = table.FieldByName("FCC_VIENEDE")->AsInteger();
      r.Numero = table.FieldByName("FCC_NUMERO")->AsString();
      r.Numero2 = table.FieldByName("FCC_NUMERO2")->AsString();
      r.Memo = table.FieldByName("FCC_DESCRIPCIONMOV")->AsString();
      r.Monto = table.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency();
      r.Saldo = table.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency();
      r.Base = table.FieldByName("FCC_BASEIMPONIBLE")->AsCurrency();
      r.Iva = table.FieldByName("FCC_MTOIMPUESTO1")->AsCurrency();
      r.Ven = table.FieldByName("FCC_AFECTAVENTASMES")->AsBoolean();
      r.Com = table.FieldByName("FCC_AFECTACOMISIONES")->AsBoolean();
      r.Lib = table.FieldByName("FCC_AFECTALIBROVENTAS")->AsBoolean();
      // The payment lines are one binary field, decoded into the same array type the header uses.
      // This lets a test compare the stored kinds slot by slot with those it put in the header.
      r.Pagos = DecodeFormasdePago(table.FieldByName("FCC_FORMAPAGO")->AsBytes());
      rows.push_back(r);
    }
    return rows;
  }

  // The prefix letter completes the column names: 'C' reads FCC_NUMERO and its neighbours, 'P'
  // reads FCP_NUMERO. It has to match the table named, SRetencioncliente with 'C' and
  // SRetencionProveedor with 'P'.
  std::vector<TVoucherRow> Vouchers(const std::string& name, char prefix) {
    TNUXTORTable table;
    Open(table, name);
    const std::string p = std::string("FC") + prefix;
    std::vector<TVoucherRow> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      TVoucherRow r;
      r.Numero = table.FieldByName(p + "_NUMERO")->AsString();
      r.Memo = table.FieldByName(p + "_DESCRIPCIONMOV")->AsString();
      r.TipoOperacion = table.FieldByName(p + "_TIPOOPERACION")->AsString();
      r.Base = table.FieldByName(p + "_BASERETENCION")->AsCurrency();
      r.Monto = table.FieldByName(p + "_MONTORETENCION")->AsCurrency();
      r.Pago = table.FieldByName(p + "_PAGOORIGINAL")->AsCurrency();
      r.Documento = table.FieldByName(p + "_MONTODOCUMENTO")->AsCurrency();
      r.EsRetencion = table.FieldByName(p + "_ESRETENCION")->AsBoolean();
      rows.push_back(r);
    }
    return rows;
  }

  // Slot `slot` of the current period of the SFixed row (kind, code).
  double Slot(const std::string& kind, const std::string& code, int slot) {
    // A missing row gives -1, while a row whose statistics are null is read as an empty record.
    // Tests that take a difference therefore need the row to exist beforehand: with no row at the
    // start, the count would seem to rise from -1.
    TNUXTORTable table;
    Open(table, "SFixed");
    if (!table.FindKey({Variant(kind), Variant(code)})) return -1;
    nuxtor::TField* field = table.FieldByName("FX_ESTADISTICA");
    const std::vector<uint8_t> bytes = field->IsNull() ? std::vector<uint8_t>() : field->AsBytes();
    return TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        .Get(0, 16, slot);
  }

  // Entry `entry` of the SFixed row's last operations: number, date, amount,
  // factor.
  std::tuple<std::string, double, Currency, Currency> LastOperation(const std::string& code, int entry) {
    // The field holds 15 entries of 112 bytes, and entry counts from 1, so entry 5 starts at byte
    // 448. Inside an entry come a length byte, the text of the number, then the date at 32, the
    // amount at 40 and the factor at 48, the last two as scaled integers. A null or short field is
    // filled up with zeros, which read back as an empty number and zero amounts instead of running
    // past the end.
    TNUXTORTable table;
    Open(table, "SFixed");
    EXPECT_TRUE(table.FindKey({Variant("9"), Variant(code)}));
    nuxtor::TField* field = table.FieldByName("FX_LASTOPERATION");
    std::vector<uint8_t> b = field->IsNull() ? std::vector<uint8_t>() : field->AsBytes();
    b.resize(15 * 112);
    const std::size_t at = static_cast<std::size_t>(entry - 1) * 112;
    double date = 0;
    int64_t amount = 0, factor = 0;
    // The values are copied out byte by byte with memcpy because the buffer is plain bytes:
    // reading a double or an integer through a cast pointer would break the language's aliasing
    // rules.
    std::memcpy(&date, b.data() + at + 32, 8);
    std::memcpy(&amount, b.data() + at + 40, 8);
    std::memcpy(&factor, b.data() + at + 48, 8);
    return {std::string(reinterpret_cast<const char*>(b.data() + at + 1), b[at]), date,
            Currency::FromScaled(amount), Currency::FromScaled(factor)};
  }


  // The run `make` gives is posted once to count its posts; then, for every
  // k, a fresh run from the company as it was whose k-th post fails leaves
  // every table as it was.
  void FailEveryReceivablePost(const std::function<std::unique_ptr<PostingRun>()>& make) {
    // These counters are put back before the failing runs, because the clean run stays in the
    // company and has moved some of them. A posting that draws from a further counter and is
    // tested this way should have that counter listed here too.
    std::vector<std::string> counters{"NO_FACTURA", "NO_RECIBOCAJA", "NO_NOTASCREDITO", "NO_NOTASDEBITO"};
    std::map<std::string, int32_t> start_counters;
    for (const std::string& c : counters) start_counters[c] = Counter(c);
    // One posting with a failure planned at post number fail_at. Counting starts at 1, so 0 plans
    // no failure and merely counts. It returns whether the run threw and how many posts it
    // reached, the failing one included.
    auto attempt = [&](int fail_at) {
      int posts = 0;
      auto run = make();
      run->DeriveSwitches();
      std::vector<TNUXTORTable*> tables = PostedTables(*modules);
      // The poster's tables belong to the run just made, so they are gathered anew in each
      // attempt. A table that turns up twice in the list is still counted once per post, because
      // assigning the hook replaces the earlier one.
      TReceivablePoster& poster = run->ReceivablePoster();
      for (TNUXTORTable* t : {&poster.Cuentas(), &poster.Retenciones(), &poster.Detalle(),
                              &sistema().FX_FIXED, &modules->ClientesFiles.FHC_HISTORICO,
                              &modules->ClientesFiles.FCF_CARGOSFIJO, &run->StockPoster().Stock()})
        tables.push_back(t);
      for (TNUXTORTable* table : tables)
        table->BeforePost = [&posts, fail_at](nuxtor::TDataSet&) {
          // The hook throws before the row is written, with the posts before it already done
          // inside the run. Undoing those earlier posts is what the comparison of the tables
          // afterwards puts to the test.
          if (++posts == fail_at) throw std::runtime_error("fallo simulado");
        };
      bool failed = false;
      // The planned failure is a std::runtime_error and arrives here. An exception of an unrelated
      // type, such as std::logic_error, passes through and ends the test with its own message.
      try {
        run->Run();
      } catch (const std::runtime_error&) {
        failed = true;
      }
      // The hooks hold a reference to posts, a local of this attempt, while the tables of the
      // modules live on. A hook left in place would write to a dead variable at the next post, so
      // they are taken off whether or not the run threw.
      for (TNUXTORTable* table : tables) table->BeforePost = nullptr;
      EXPECT_EQ(run->OkUpdate, !failed);
      return std::pair{failed, posts};
    };
    // The clean run tells how many posts there are to break. The demand for more than three guards
    // the loop below: if the hooks sat on the wrong tables, the count would be near zero and the
    // test would pass having tried next to nothing.
    const auto [clean_failed, posts] = attempt(0);
    ASSERT_FALSE(clean_failed);
    ASSERT_GT(posts, 3);
    // Back to the start for the failing runs. The tables as a run finds
    // them are what the last failing run left, when that was what it found
    // and nothing was written since.
    // The counters are put back after the clean run and after a run that
    // left something (they are among the rows compared).
    TTableRowsCache cache([this](const std::string& name) { return TableRows(*modules, name); });
    const std::vector<std::string> tables = ReceivableTables();
    std::optional<std::map<std::string, std::vector<std::string>>> before;
    for (int k = 1; k <= posts; ++k) {
      SCOPED_TRACE("post " + std::to_string(k));
      if (!before) {
        RestoreSnapshotless(start_counters);
        before = cache.Snapshot(tables);
      }
      // Demanding a failure for each k also checks that the run repeats itself. If a later run
      // made fewer posts than the clean one, the last values of k would not be reached, the run
      // would succeed and this line would report it.
      EXPECT_TRUE(attempt(k).first);
      const auto after = cache.Snapshot(tables);
      EXPECT_EQ(after, *before) << kelvo_test::DescribeDifference(after, *before);
      // After a difference the snapshot is dropped and taken again for the next k. One run that
      // leaves something behind is then reported once, instead of making the later ones look wrong
      // as well.
      if (after != *before) before.reset();
    }
  }
  // The clean run stays in the tables; the failing runs start from there
  // with the counters as the clean run found them. Whether one was written.
  bool RestoreSnapshotless(const std::map<std::string, int32_t>& counters) {
    // A counter that already has its value is left alone, so nothing is written to the tables when
    // no counter has moved.
    bool written = false;
    for (const auto& [name, value] : counters) {
      if (Counter(name) == value) continue;
      SetCounter(name, value);
      written = true;
    }
    return written;
  }
};

// Follows one credit invoice through the places it reaches. Base 128.25 plus 16 % (20.52) is
// 148.77, and the 100.00 paid leaves 48.77 on the invoice row. The payment is a row of its own
// with no balance, tied to the invoice by unique number and by document number, and its receipt
// number goes back into the header as well.
TEST_F(ReceivablesTest, CreditInvoiceRowsStatisticsAndHistory) {
  PaymentSession session;
  auto run = Invoice125(session);
  const double facturas = Slot("9", "C0001", 0);
  Post(*run);
  const auto rows = Ledger();
  ASSERT_EQ(rows.size(), 2u);
  const TLedgerRow& invoice = rows[0];
  EXPECT_EQ(invoice.Tipo, 1);
  EXPECT_EQ(invoice.Numero, "00000125");
  EXPECT_EQ(invoice.Numero2, std::to_string(run->EncabezadoOperacion.AutoCode));
  EXPECT_EQ(invoice.Monto, Curr("148.77"));
  EXPECT_EQ(invoice.Saldo, Curr("48.77"));
  EXPECT_EQ(invoice.VieneDe, 2);
  EXPECT_TRUE(invoice.Ven && invoice.Com && invoice.Lib);
  EXPECT_EQ(FirstLine(invoice.Memo), "Doc : 00000125");
  const TLedgerRow& payment = rows[1];
  EXPECT_EQ(payment.Tipo, 4);
  EXPECT_EQ(payment.Numero, "00000040");
  EXPECT_EQ(payment.Numero2, "00000125");
  EXPECT_EQ(payment.Link, invoice.Code);
  EXPECT_EQ(payment.Monto, Curr("100"));
  EXPECT_EQ(payment.Saldo, Currency());
  EXPECT_FALSE(payment.Ven || payment.Com || payment.Lib);
  EXPECT_EQ(payment.Pagos[0].MontoPago, Curr("100"));
  EXPECT_EQ(LastHeader().FieldByName("FTI_NORECIBOCAJA")->AsString(), "00000040");
  EXPECT_EQ(run->NoReciboCajaUpdate, "00000040");
  EXPECT_EQ(Counter("NO_RECIBOCAJA"), 41);

  // Slots and the amount each should gain. Slots 1 and 2 split the base in slot 3: 48.77 is the
  // part left owing and 79.48 the rest of 128.25. Slot 4 is the tax. Slots 8 and 17 are listed
  // with zero to show that the invoice leaves them alone. Apart from slot 0, which has a starting
  // count, the slots are expected to start at zero.
  const std::vector<std::pair<int, double>> deltas = {{0, 1},     {1, 79.48}, {2, 48.77}, {3, 128.25},
                                                      {4, 20.52}, {5, 6.75},  {10, 38.25}, {11, 1},
                                                      {12, 100},  {8, 0},     {17, 0}};
  for (const auto& [slot, delta] : deltas)
    EXPECT_NEAR(Slot("9", "C0001", slot), (slot == 0 ? facturas : 0) + delta, 1e-9) << "slot " << slot;
  const auto [number, date, amount, factor] = LastOperation("C0001", 5);
  EXPECT_EQ(number, "00000125");
  EXPECT_EQ(date, OnDay(15));
  EXPECT_EQ(amount, Curr("148.77"));
  EXPECT_EQ(factor, Curr("1"));

  TNUXTORTable history;
  Open(history, "SHistoricoCliente");
  // This index finds a row by customer and product together. The price with tax follows from the
  // one without: 42.75 plus 16 % is 49.59.
  history.SetIndexName("FHC_KEYLOAD");
  ASSERT_TRUE(history.FindKey({Variant("C0001"), Variant("P0001")}));
  EXPECT_EQ(history.FieldByName("FHC_PRECIOSINIMPUESTO")->AsCurrency(), Curr("42.75"));
  EXPECT_EQ(history.FieldByName("FHC_PRECIOCONIMPUESTO")->AsCurrency(), Curr("49.59"));
  EXPECT_EQ(history.FieldByName("FHC_DESCUENTO")->AsCurrency(), Curr("7.25"));
  EXPECT_EQ(history.FieldByName("FHC_ULTCANTIDAD")->AsCurrency(), Curr("3"));
  EXPECT_EQ(history.FieldByName("FHC_DOCUMENTO")->AsString(), "00000125");
  EXPECT_TRUE(history.FindKey({Variant("C0001"), Variant("P0002")}));
}

// A cash invoice enters the ledger just when Total_RecordContado is set; without it there are no
// rows and no receipt number is drawn, yet the customer's count of invoices still rises by one.
// With change given, the receipt is for what was kept: 136.00 handed over less 20.00 returned is
// 116.00.
TEST_F(ReceivablesTest, CashInvoices) {
  struct Case {
    const char* name;
    const char* customer;
    bool record;
    const char* change;
    size_t rows;
  };
  for (const Case& c : {Case{"contado sin registro", "C0001", false, "0", 0},
                        Case{"contado con registro", "C0002", true, "0", 2}, Case{"vuelto", "C0003", true, "20", 2}}) {
    SCOPED_TRACE(c.name);
    PaymentSession session;
    auto run = CashInvoice(session);
    RegEncOperacion& h = run->EncabezadoOperacion;
    h.Responsable = c.customer;
    h.Total_RecordContado = c.record;
    h.Total_Vuelto = Curr(c.change);
    // 136.00 handed over for 116.00: the line holds what was given.
    if (h.Total_Vuelto > Currency()) h.Total_RegistroCancelado[0].MontoPago = Curr("136");
    const double facturas = Slot("9", c.customer, 0);
    // The cases share one company, so the rows and the receipt number of the earlier cases are
    // still there. The count and the counter are read before each posting, and the rows that were
    // there already are cut off after it.
    const std::size_t before = Ledger().size();
    const int32_t receipt = Counter("NO_RECIBOCAJA");
    Post(*run);
    auto rows = Ledger();
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(Counter("NO_RECIBOCAJA"), receipt + (c.rows > 0 ? 1 : 0));
    EXPECT_EQ(Slot("9", c.customer, 0), facturas + 1);
    if (c.rows == 2) {
      EXPECT_EQ(rows[0].Saldo, Currency());
      EXPECT_EQ(rows[1].Tipo, 4);
      EXPECT_EQ(rows[1].Numero, Padded(receipt));
      EXPECT_EQ(rows[1].Monto, Curr("116"));
    }
    // The detail record is searched for by customer, which works because each case uses a
    // different one. Whether a record exists has to agree with the case's record flag, and its
    // largest credit stays at zero since nothing was left owing.
    TNUXTORTable detail;
    Open(detail, "SClientesDetalle");
    bool found = false;
    for (detail.First(); !detail.Eof(); detail.Next()) {
      if (detail.FieldByName("FCH_CLIENTE")->AsString() != c.customer) continue;
      found = true;
      EXPECT_EQ(detail.FieldByName("FCH_TIPO")->AsInteger(), 1);
      EXPECT_EQ(detail.FieldByName("FCH_DOCUMENTO")->AsString(), h.NumeroDocumento.str());
      EXPECT_EQ(detail.FieldByName("FCH_MONTO")->AsCurrency(), Curr("116"));
      EXPECT_EQ(detail.FieldByName("FCH_MAXVENTA")->AsCurrency(), Curr("116"));
      EXPECT_EQ(detail.FieldByName("FCH_MAXCREDITO")->AsCurrency(), Currency());
    }
    EXPECT_EQ(found, c.record);
  }
}

// The ledger numbers two of the payment kinds the other way round from the header: kind 5 there
// (financing) is stored as 4, and kind 4 (withholding) as 5, while 0 stays 0. The three lines of
// 80.00, 15.00 and 5.00 make up one payment row of 100.00, which also records the 5.00 withheld on
// the base of 128.25.
TEST_F(ReceivablesTest, PaymentLinesAreStoredWithTheLedgersKinds) {
  PaymentSession session;
  auto run = Invoice125(session);
  AFormadePago& pagos = run->EncabezadoOperacion.Total_RegistroCancelado;
  pagos[0].MontoPago = Curr("80");
  pagos[1].TipoPago = 5;  // financing, with no financing window: no bills
  pagos[1].MontoPago = Curr("15");
  pagos[2].TipoPago = 4;  // a withholding
  pagos[2].MontoPago = Curr("5");
  Post(*run);
  const auto rows = Ledger();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Pagos[0].TipoPago, 0);
  EXPECT_EQ(rows[1].Pagos[1].TipoPago, 4);
  EXPECT_EQ(rows[1].Pagos[2].TipoPago, 5);
  EXPECT_EQ(rows[1].Monto, Curr("100"));
  TNUXTORTable table;
  Open(table, "Scuentasxcobrar");
  // The payment row was written after the invoice row, so it is the last one in the table.
  table.Last();
  EXPECT_TRUE(table.FieldByName("FCC_ESRETENCION")->AsBoolean());
  EXPECT_EQ(table.FieldByName("FCC_MONTORETENCION")->AsCurrency(), Curr("5"));
  EXPECT_EQ(table.FieldByName("FCC_BASERETENCION")->AsCurrency(), Curr("128.25"));
}

// A batch invoice still gets its invoice row, its payment row and its entry among the last
// operations, but no voucher, no product history and no count in the statistics. Its payment is
// stored as kind 9 where an ordinary invoice has 4. The number "00000500" is the one given in the
// header, as AumentaCorrelativo is off.
TEST_F(ReceivablesTest, BatchInvoiceKeepsOnlyItsLedgerRowsAndLastOperation) {
  PaymentSession session;
  auto run = Invoice125(session);
  run->TipoOperacion = _VentasLote;
  run->AumentaCorrelativo = false;
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.Tipo_Documento = _VentasLote;
  h.NumeroDocumento = "00000500";
  h.Total_NumeroFactLote = "L-1";
  // This line would call for a VAT voucher on an ordinary sale. Without it, the empty voucher
  // table checked below would prove nothing.
  TRegMontoCancelado vat;
  vat.EsNodoIVA = true;
  vat.Monto = Curr("10");
  session.KelvoMontoCanceladoForm->Model().Lines.push_back(std::make_shared<TRegMontoCancelado>(vat));
  const double facturas = Slot("9", "C0001", 0);
  Post(*run);
  const auto rows = Ledger();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Tipo, 9);
  EXPECT_TRUE(Vouchers("SRetencioncliente", 'C').empty());
  EXPECT_TRUE(TableRows(*modules, "SHistoricoCliente").empty());
  EXPECT_EQ(Slot("9", "C0001", 0), facturas);
  EXPECT_EQ(std::get<0>(LastOperation("C0001", 5)), "00000500");
}

TEST_F(ReceivablesTest, FinancedInvoiceWritesItsBillsAndTheDebitNoteOnlyWithInterestVat) {
  SetCounter("NO_NOTASDEBITO", 3);
  // The plan keeps interest and VAT to four decimals; the window shows them
  // to the cent (1.17 and 0.19 for 1.1700 and 0.1872), and so do the rows.
  struct Case {
    const char* interest;
    const char* vat;
    const char* charged;  // interest plus VAT, to the cent
  };
  // The note counter is not reset between cases. The first case has no VAT and leaves it at 3, the
  // second takes 3 and the third takes 4, so next_note follows what the counter should hold after
  // each posting.
  int next_note = 3;
  for (const Case& c : {Case{"10", "0", "10"}, Case{"10", "1.60", "11.60"}, Case{"1.17", "0.1872", "1.36"}}) {
    const char* vat = c.vat;
    SCOPED_TRACE(vat);
    PaymentSession session;
    auto run = Invoice125(session);
    // The 48.77 financed goes beside the 100.00 in cash, which covers the whole 148.77. That is
    // why the invoice row is expected with no balance: the debt has moved to the bills.
    run->EncabezadoOperacion.Total_RegistroCancelado[1].TipoPago = 5;
    run->EncabezadoOperacion.Total_RegistroCancelado[1].MontoPago = Curr("48.77");
    session.KelvoMontoFinanciarForm = std::make_unique<TKelvoMontoFinanciarForm>();
    FinancingPlan& plan = session.KelvoMontoFinanciarForm->Plan;
    plan.TotalInteres = Curr(c.interest);
    plan.TotalIVA = Curr(vat);
    // The two bills add up to 60.37, the 48.77 financed plus the 11.60 charged in the second case.
    // They stay the same in the other cases, since the rows are expected to copy the bills as the
    // plan lists them, without working them out again.
    plan.ListaGiros = {TDataExtra{}, TDataExtra{}};
    plan.ListaGiros[0].Documento = "G-1";
    plan.ListaGiros[0].MontoCuota = Curr("30");
    plan.ListaGiros[0].Vencimiento = OnDay(30);
    plan.ListaGiros[1].Documento = "G-2";
    plan.ListaGiros[1].MontoCuota = Curr("30.37");
    const std::size_t before = Ledger().size();
    Post(*run);
    auto rows = Ledger();
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(before));
    const bool note = Curr(vat) > Currency();
    ASSERT_EQ(rows.size(), note ? 5u : 4u);
    EXPECT_EQ(rows[0].Saldo, Currency());
    // In the third case 1.17 of interest and 0.1872 of VAT are charged as 1.17 plus 0.19, so the
    // payment row holds 148.77 plus 1.36, or 150.13. The debit note has the same 1.36, split into
    // base 1.17 and tax 0.19.
    EXPECT_EQ(rows[1].Monto, Curr("148.77") + Curr(c.charged));  // payment plus interest and its VAT
    EXPECT_EQ(rows[1].Pagos[1].TipoPago, 4);
    EXPECT_EQ(rows[2].Tipo, 3);
    EXPECT_EQ(rows[2].Numero, "G-1");
    EXPECT_EQ(rows[2].Saldo, Curr("30"));
    EXPECT_EQ(rows[3].Monto, Curr("30.37"));
    if (note) ++next_note;
    EXPECT_EQ(Counter("NO_NOTASDEBITO"), next_note);
    if (note) {
      EXPECT_EQ(rows[4].Tipo, 2);
      EXPECT_EQ(rows[4].Numero, Padded(next_note - 1));
      EXPECT_EQ(rows[4].Monto, Curr(c.charged));
      EXPECT_EQ(rows[4].Base + rows[4].Iva, Curr(c.charged));
      EXPECT_EQ(rows[4].Base, Curr(c.interest));
      EXPECT_EQ(rows[4].Saldo, Currency());
      EXPECT_EQ(rows[4].VieneDe, 1);
      EXPECT_TRUE(rows[4].Lib);
    }
  }
}

// The return is worth 58.00. The 20.00 applied lowers the invoice and gets a note of kind 5 with
// no balance; the other 38.00 becomes a note of kind 7 that stays open. With notes switched off
// the invoice is lowered just the same and no note rows are added. The notes take 7 and 8 from
// their counter, leaving it at 9, or both reuse the return's own number and leave it at 7.
TEST_F(ReceivablesTest, ReturnAppliedToAnOpenInvoice) {
  struct Case {
    const char* name;
    bool notes;
    bool same_number;
  };
  for (const Case& c : {Case{"notas", true, false}, Case{"igualar correlativo", true, true},
                        Case{"sin notas", false, false}}) {
    SCOPED_TRACE(c.name);
    const std::size_t before = Ledger().size();
    {
      PaymentSession session;
      auto invoice = Invoice125(session);
      Post(*invoice);
    }
    // The first row added by this case is its invoice. Its unique number is what the note dialog's
    // list uses to name the document a return is applied to.
    const int32_t invoice_code = Ledger().at(before).Code;
    // Set again in each case because the first one moves the counter to 9, while the expected
    // numbers start from 7.
    SetCounter("NO_NOTASCREDITO", 7);
    // Switches the company setting that makes credit notes share the number of the return. The row
    // has to be in edit mode before the field is set, and the table is closed so that the posting
    // does not find it open here. It is switched off right after the posting, so the next case's
    // invoice is posted without it.
    auto igualar = [this](bool on) {
      TNUXTORTable& table = OpenSistema();
      table.First();
      table.Edit();
      table.FieldByName("IGUALARCORRELATIVO")->SetAsBoolean(on);
      table.Post();
      table.Close();
    };
    igualar(c.same_number);
    // Read after the invoice has been posted, so that the differences below belong to the return
    // alone: one more return, and 8.00 less of tax.
    const double devoluciones = Slot("9", "C0001", 8);
    const double impuestos = Slot("9", "C0001", 4);
    PaymentSession session;
    session.KelvoAplicarNotaForm = std::make_unique<TAplicarNotaModel>();
    // The first entry is ticked and the second is not. Both name the same invoice, so a balance of
    // 23.77 instead of 28.77 would mean that the unticked 5.00 had been taken too.
    session.KelvoAplicarNotaForm->ListaTransacciones = {{true, invoice_code, Curr("20"), 0},
                                                        {false, invoice_code, Curr("5"), 0}};
    auto run = Return3();
    run->Pagos = &session;
    run->ElaborarNotaCredito = c.notes;
    Post(*run);
    igualar(false);
    auto rows = Ledger();
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(rows.size(), c.notes ? 4u : 2u);
    EXPECT_EQ(rows[0].Saldo, Curr("28.77"));  // 48.77 less the 20.00 applied
    if (c.notes) {
      EXPECT_EQ(rows[2].Tipo, 5);
      EXPECT_EQ(rows[2].Monto, Curr("20"));
      EXPECT_EQ(rows[2].Saldo, Currency());
      EXPECT_EQ(rows[3].Tipo, 7);
      EXPECT_EQ(rows[3].Monto, Curr("38"));
      EXPECT_EQ(rows[3].Saldo, Curr("38"));
      EXPECT_EQ(rows[2].Numero, c.same_number ? "00000003" : "00000007");
      EXPECT_EQ(rows[3].Numero, c.same_number ? "00000003" : "00000008");
      EXPECT_EQ(FirstLine(rows[3].Memo), "Doc : " + rows[3].Numero);
      EXPECT_EQ(ledger_test::FirstLine(rows[3].Memo, 1), "Nota de crédito x Devoluciones ") << "one blank after the caption";
    }
    EXPECT_EQ(Counter("NO_NOTASCREDITO"), c.notes && !c.same_number ? 9 : 7);
    EXPECT_EQ(LastHeader().FieldByName("FTI_TIPOOPERACIONORIGEN")->AsInteger(), 1);
    EXPECT_NEAR(Slot("9", "C0001", 8), devoluciones + 1, 1e-9);
    EXPECT_NEAR(Slot("9", "C0001", 4), impuestos - 8, 1e-9);
  }
}

// The return of a sale financed in three bills: 50.00 financed, handling
// 1.00, 0.50 of collection charge on each bill (1.50), interest 3.00 with
// 0.48 of VAT. The two credit notes take back what the bills charged:
// 52.50 of capital and charges, 3.48 of interest and its VAT.
TEST_F(ReceivablesTest, AFinancedReturnCreditsTheCapitalChargesAndInterest) {
  SetCounter("NO_NOTASCREDITO", 7);
  PaymentSession session;
  // The session holds a financing plan and nothing else: no payment window, and no list of
  // invoices to apply the return to. Both notes therefore stay open for their full amount, and the
  // plan's figures are the source of their values.
  session.KelvoMontoFinanciarForm = std::make_unique<TKelvoMontoFinanciarForm>();
  FinancingPlan& plan = session.KelvoMontoFinanciarForm->Plan;
  plan.EditSaldo = Curr("50");
  plan.EditCuotas = 3;
  plan.TotalManejo = Curr("1");
  plan.EditExtra = Curr("0.50");
  // The collection charge is given twice: EditExtra is the charge on one bill, and this text is
  // the total for the three, 3 times 0.50. Change one and the other has to follow.
  plan.LabelExtra = "1.50";
  plan.TotalInteres = Curr("3");
  plan.TotalIVA = Curr("0.48");
  auto run = Return3();
  run->Pagos = &session;
  run->EncabezadoOperacion.Total_RegistroCancelado[0].TipoPago = 5;
  run->EncabezadoOperacion.Total_RegistroCancelado[0].MontoPago = Curr("58");
  const std::size_t before = Ledger().size();
  Post(*run);
  auto rows = Ledger();
  rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(before));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Tipo, 7);
  EXPECT_EQ(rows[0].Monto, Curr("52.50"));
  EXPECT_EQ(rows[0].Saldo, Curr("52.50"));
  EXPECT_EQ(rows[1].Tipo, 7);
  EXPECT_EQ(rows[1].Monto, Curr("3.48"));
  EXPECT_EQ(rows[1].Base, Curr("3"));
  EXPECT_EQ(rows[1].Iva, Curr("0.48"));
  EXPECT_EQ(rows[1].VieneDe, 1);
}

// The deposit is a row of its own, numbered from the receipt counter and linked to the layaway. It
// keeps its 100.00 as a balance, unlike the payment of an invoice, which is stored with none,
// because a later invoice can still draw on the deposit.
TEST_F(ReceivablesTest, LayawayAndItsDeposit) {
  PaymentSession session;
  auto run = Layaway(session);
  Post(*run);
  const auto rows = Ledger();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Tipo, 10);
  EXPECT_EQ(rows[0].Monto, Curr("500"));
  EXPECT_EQ(rows[0].Saldo, Curr("400"));
  EXPECT_EQ(rows[0].VieneDe, 6);
  EXPECT_TRUE(rows[0].Ven);
  EXPECT_FALSE(rows[0].Com || rows[0].Lib);
  EXPECT_EQ(rows[1].Tipo, 11);
  EXPECT_EQ(rows[1].Monto, Curr("100"));
  EXPECT_EQ(rows[1].Saldo, Curr("100"));
  EXPECT_EQ(rows[1].Link, rows[0].Code);
  EXPECT_EQ(rows[1].VieneDe, 6);
  EXPECT_EQ(rows[1].Numero, "00000040");
}

// ---- Advances and layaway deposits consumed by an invoice.

class AdvancesTest : public ReceivablesTest {
 protected:
  // The counter of debit notes starts at 3 and that of credit notes stays at 7 from the base
  // fixture, so a test can see which kind of note an exchange difference produced from its number
  // and from the counter that moved.
  void SetUp() override {
    ReceivablesTest::SetUp();
    Settings().ManageMonedas = true;
    SetCounter("NO_NOTASDEBITO", 3);
  }
  // By default 100.00 in foreign currency that was worth 400.00 when received, which is a factor
  // of 4. Passing another local worth changes the factor: 500.00 makes it 5. The result is the
  // unique number of the ledger row.
  int32_t ForeignAdvance(const char* amount = "100", const char* local = "400") {
    return CustomerForeignAdvance(*modules, amount, local);
  }
  int32_t LocalAdvance(const char* amount) {
    return ledger_test::Seed(*modules, "FCC", ledger_test::AdvanceSeed("C0001", amount));
  }
  std::unique_ptr<TReceivableRun> AdvanceInvoice(PaymentSession& session, const char* factor, const char* used,
                                                 std::vector<int32_t> ticked) {
    // The leading colons are needed: this member has the same name as the free function and hides
    // it, so without them the call would look no further than the member itself.
    return ::AdvanceInvoice(*modules, session, factor, used, ticked);
  }
  // Returns the local balance first and the foreign one second. Tests compare the change around a
  // posting and not the value itself, as the customer may have other advances.
  std::pair<Currency, Currency> AdvanceBalances(const std::string& code) {
    TNUXTORTable table;
    Open(table, "SFixed");
    EXPECT_TRUE(table.FindKey({Variant("9"), Variant(code)}));
    return {table.FieldByName("FX_SALDOADELANTO")->AsCurrency(),
            table.FieldByName("FX_SALDOADELANTOEXT")->AsCurrency()};
  }
};

TEST_F(AdvancesTest, AForeignAdvanceUsedUpAtANewFactorClosesItsDifferenceWithACreditNote) {
  const int32_t advance = ForeignAdvance();
  const auto [local0, foreign0] = AdvanceBalances("C0001");
  PaymentSession session;
  auto run = AdvanceInvoice(session, "4.5", "100", {advance});
  Post(*run);
  const ledger_test::TRow row = ledger_test::Row(*modules, "FCC", advance);
  EXPECT_EQ(row.SaldoExt, Currency());
  EXPECT_EQ(row.Saldo, Currency());
  EXPECT_EQ(row.UltMonto, Curr("100"));
  EXPECT_EQ(row.UltDcto, "00000125");
  EXPECT_EQ(row.Origen, "00000125");
  // 400.00 received, 450.00 used at 4.50: 50.00 in the customer's favour.
  const auto notes = ledger_test::OfKind(ledger_test::Rows(*modules, "FCC"), 5);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Monto, Curr("50"));
  EXPECT_EQ(notes[0].Saldo, Currency());
  EXPECT_EQ(notes[0].Numero, "00000007");
  EXPECT_EQ(notes[0].VieneDe, 2);
  EXPECT_EQ(notes[0].Factor, Curr("1"));
  EXPECT_EQ(ledger_test::FirstLine(notes[0].Memo, 1),
            "Nota de Crédito  por Diferencial cambiario por un monto de : Bolívares 50");
  EXPECT_EQ(ledger_test::FirstLine(notes[0].Memo, 2), "Que corresponde a un monto original de Dólares");
  EXPECT_EQ(ledger_test::FirstLine(notes[0].Memo, 3),
            "100 sobre documento 00000007 con un factor de cambio original de ");
  EXPECT_EQ(ledger_test::FirstLine(notes[0].Memo, 4), "Dólares 4 a un nuevo factor de cambio de 4.5");
  EXPECT_EQ(Counter("NO_NOTASCREDITO"), 8);
  EXPECT_EQ(Counter("NO_NOTASDEBITO"), 3);
  const auto [local, foreign] = AdvanceBalances("C0001");
  EXPECT_EQ(foreign - foreign0, Curr("-100"));
  // The customer's local balance falls by the 400.00 at which the advance was entered, not by the
  // 450.00 it paid for. The difference is carried by the note.
  EXPECT_EQ(local - local0, Curr("-400"));
}

// A difference note is due just when the foreign balance reaches zero and the factor has changed.
// Using 40.00 at 4.50 takes 180.00 and leaves 60.00 foreign and 220.00 local, with no note yet. An
// advance received at 5.00 and used at 4.50 is 500.00 against 450.00, so the 50.00 goes into a
// debit note.
TEST_F(AdvancesTest, ForeignAdvanceCases) {
  struct Case {
    const char* name;
    const char* factor;
    const char* used;
    const char* advance_local;  // what the advance was worth when received
    const char* ext;            // left on the advance
    const char* local;
    int32_t note_kind;  // 0: none
    const char* note;
    bool handed_over = false;
  };
  const std::vector<Case> cases = {
      {"40.00 used: no note", "4.5", "40", "400", "60", "220", 0, nullptr},
      {"received at 5.00, used at 4.50: a debit note", "4.5", "100", "500", "0", "0", 2, "50"},
      {"same factor: nothing left, no note", "4", "100", "400", "0", "0", 0, nullptr},
      // The token's factor 4.5 and amount 100 stand, not the invoice's 5.00
      // and 30.00; no note for advances handed over.
      {"handed over with a token", "5", "30", "400", "0", "-50", 0, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t advance = ForeignAdvance("100", c.advance_local);
    const std::size_t notes_before = ledger_test::OfKind(ledger_test::Rows(*modules, "FCC"), 2).size() +
                                     ledger_test::OfKind(ledger_test::Rows(*modules, "FCC"), 5).size();
    PaymentSession session;
    auto run = AdvanceInvoice(session, c.factor, c.used, {advance});
    // The text carries the factor and the amount between tabs, and these win over the invoice's
    // own: 100 times 4.5 is 450.00 taken from 400.00. With no note to close it, the local balance
    // is expected to stay at -50.00 while the foreign one is zero.
    if (c.handed_over) {
      ClassicPaymentModel& model = *session.Classic();
      model.GroupMonedaTag = 2147483647;
      model.GroupMonedaHint = "0\t4.5\t100";
      model.EsImportada = false;
      run->EncabezadoOperacion.Total_RegistroCancelado[0].CodeMoneda = "2";
    }
    Post(*run);
    const ledger_test::TRow row = ledger_test::Row(*modules, "FCC", advance);
    EXPECT_EQ(row.SaldoExt, Curr(c.ext));
    EXPECT_EQ(row.Saldo, Curr(c.local));
    const auto rows = ledger_test::Rows(*modules, "FCC");
    const std::size_t notes = ledger_test::OfKind(rows, 2).size() + ledger_test::OfKind(rows, 5).size();
    EXPECT_EQ(notes - notes_before, c.note_kind == 0 ? 0u : 1u);
    if (c.note_kind == 2) {
      const auto debit = ledger_test::OfKind(rows, 2);
      ASSERT_FALSE(debit.empty());
      EXPECT_EQ(debit.back().Monto, Curr(c.note));
      EXPECT_EQ(debit.back().Numero, "00000003");
      EXPECT_EQ(ledger_test::FirstLine(debit.back().Memo, 1).rfind("Nota de Débito  por Diferencial", 0), 0u);
    }
    // Nothing of this advance is left for the next case.
    TNUXTORTable table;
    ledger_test::OpenLedger(*modules, table, "FCC");
    table.SetIndexName("FCC_KEYAUTOINC");
    ASSERT_TRUE(table.FindKey({Variant(row.Code)}));
    table.Edit();
    // Kind 99 is not one of the kinds used for advances here, so the row stays in the table but
    // drops out of what later cases could use.
    table.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(99);
    table.Post();
  }
}

// The walk in the foreign currency stops with its foreign remainder: the
// second ticked advance is neither lowered nor stamped.
TEST_F(AdvancesTest, TheSecondTickedAdvanceIsUntouchedOnceTheAmountIsUsed) {
  const int32_t first = ForeignAdvance("100", "400");
  // The second advance was received at the same factor of 4 and is ticked too, so it would be the
  // next to be used if the walk went on after the first one covered the 100.00.
  const int32_t second = ForeignAdvance("50", "200");
  PaymentSession session;
  auto run = AdvanceInvoice(session, "4.5", "100", {first, second});
  Post(*run);
  EXPECT_EQ(ledger_test::Row(*modules, "FCC", first).SaldoExt, Currency());
  const ledger_test::TRow untouched = ledger_test::Row(*modules, "FCC", second);
  EXPECT_EQ(untouched.SaldoExt, Curr("50"));
  EXPECT_EQ(untouched.Saldo, Curr("200"));
  EXPECT_EQ(untouched.UltDcto, "");
  EXPECT_EQ(untouched.UltMonto, Currency());
}

TEST_F(AdvancesTest, LocalAdvancesChosenOrAllOnABatchInvoice) {
  // The batch case has to come first. A batch invoice uses whatever advances the customer has
  // open, so after the chosen case the 30.00 left on its first advance could be used in place of
  // the two seeded here. The other way round, the 5.00 that the batch leaves does no harm, because
  // the chosen case names its advance.
  for (bool batch : {true, false}) {
    SCOPED_TRACE(batch ? "lote" : "elegido");
    const int32_t a = LocalAdvance("30");
    const int32_t b = LocalAdvance("20");
    const auto [local0, foreign0] = AdvanceBalances("C0001");
    PaymentSession session;
    // Batch: 45.00 of whatever advances there are; chosen: b's 20.00.
    auto run = AdvanceInvoice(session, "1", batch ? "45" : "20",
                              batch ? std::vector<int32_t>{} : std::vector<int32_t>{b});
    // Turns the payment into one in local currency, so that the amount is compared with the
    // advance's local balance. Accordingly, the customer's foreign balance must not move.
    session.Classic()->EsImportada = false;
    session.Classic()->GroupMoneda = 0;
    if (batch) run->EncabezadoOperacion.Total_NumeroFactLote = "L-1";
    Post(*run);
    // Batch: both in index order, 30.00 then 15.00; chosen: only b, 20.00.
    EXPECT_EQ(ledger_test::Row(*modules, "FCC", a).Saldo, batch ? Currency() : Curr("30"));
    EXPECT_EQ(ledger_test::Row(*modules, "FCC", b).Saldo, batch ? Curr("5") : Currency());
    EXPECT_EQ(ledger_test::Row(*modules, "FCC", b).UltMonto, batch ? Curr("15") : Curr("20"));
    const auto [local, foreign] = AdvanceBalances("C0001");
    EXPECT_EQ(local - local0, batch ? Curr("-45") : Curr("-20"));
    EXPECT_EQ(foreign, foreign0);
  }
}

// The payment counted on advances that another station has used since the
// payment window read them: the posting is refused (nothing written, the
// invoice's number given back) instead of taking a payment that is no
// longer there.
TEST_F(AdvancesTest, AnAdvanceUsedMeanwhileByAnotherStationRefusesThePosting) {
  const struct {
    const char* why;
    const char* balance_left;  // on the chosen advance when the invoice posts
    bool foreign;
  } cases[] = {
      {"a local advance used up", "0", false},
      {"a local advance used in part", "10", false},
      {"a foreign advance used up", "0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const int32_t advance = c.foreign ? ForeignAdvance() : LocalAdvance("30");
    PaymentSession session;
    // The invoice is built for the full amount of the advance: 30.00 local, or 100.00 foreign at
    // the unchanged factor of 4. The balance is lowered just afterwards, so the run holds figures
    // that were right when it was built. The 10.00 case shows that a balance which covers part of
    // the payment is refused as well.
    auto run = AdvanceInvoice(session, c.foreign ? "4" : "1", c.foreign ? "100" : "30", {advance});
    if (!c.foreign) {
      session.Classic()->EsImportada = false;
      session.Classic()->GroupMoneda = 0;
    }
    // Another station's invoice takes it meanwhile.
    {
      TNUXTORTable table;
      ledger_test::OpenLedger(*modules, table, "FCC");
      table.SetIndexName("FCC_KEYAUTOINC");
      ASSERT_TRUE(table.FindKey({Variant(advance)}));
      table.Edit();
      table.FieldByName(c.foreign ? "FCC_SALDOMONEDAEXT" : "FCC_SALDODOCUMENTO")->SetAsCurrency(Curr(c.balance_left));
      table.Post();
    }
    // Taken after the other station's change, which has to stay. The comparison after the refusal
    // then shows what this posting wrote and nothing else.
    const auto before = ReceivableSnapshot(*modules);
    const int32_t counter = Counter("NO_FACTURA");
    // The fixture's Post is not used because it expects success. The run is started by hand so
    // that the type of the exception can be checked, along with OkUpdate staying false.
    run->DeriveSwitches();
    EXPECT_THROW(run->Run(), EPagoCambiado);
    EXPECT_FALSE(run->OkUpdate);
    EXPECT_TRUE(ReceivableSnapshot(*modules) == before) << "nothing written";
    EXPECT_EQ(Counter("NO_FACTURA"), counter);
    // Out of the next case's way.
    TNUXTORTable table;
    ledger_test::OpenLedger(*modules, table, "FCC");
    table.SetIndexName("FCC_KEYAUTOINC");
    ASSERT_TRUE(table.FindKey({Variant(advance)}));
    table.Edit();
    table.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(99);
    table.Post();
  }
}

// The deposits are used from the last layaway in the list to the first, and inside a layaway in
// the order they were entered. The 120.00 takes all 80.00 of A-2 and 40.00 of the first 100.00 of
// A-1, leaving 60.00 there and the 50.00 deposit whole. The 180.00 still owing lowers the A-2
// layaway row from 200.00 to 20.00 and does not reach A-1.
TEST_F(AdvancesTest, LayawayDepositsOfTheLastLayawayFirst) {
  auto seed = [&](const char* layaway, int32_t kind, const char* balance) {
    return ledger_test::Seed(*modules, "FCC", ledger_test::DocumentSeed("C0001", kind, balance, "AP", layaway));
  };
  const int32_t first_layaway = seed("A-1", 10, "300");
  const int32_t first_deposit = seed("A-1", 11, "100");
  const int32_t second_deposit = seed("A-1", 11, "50");
  const int32_t last_layaway = seed("A-2", 10, "200");
  const int32_t last_deposit = seed("A-2", 11, "80");
  // The run gets a pointer to this list and not a copy, so the list is declared before the run and
  // stays in place until the posting is over.
  const std::vector<TNodosApartados> layaways = {{"A-1", Curr("300")}, {"A-2", Curr("200")}};
  PaymentSession session;
  // No amount and no ticked advances: the payment is then set to kind 7, which draws on layaway
  // deposits, so whatever is lowered below was lowered by the deposits.
  auto run = AdvanceInvoice(session, "1", "0", {});
  session.Classic()->EsImportada = false;
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.Total_Neto = Curr("300");
  h.Total_SaldoOperacion = Curr("180");
  h.Total_RegistroCancelado[0].TipoPago = 7;
  h.Total_RegistroCancelado[0].MontoPago = Curr("120");
  run->ListApartadosUpdate = &layaways;
  Post(*run);
  // 120.00 of deposits: A-2's 80.00, then 40.00 of A-1's first; the
  // layaway rows carry the 180.00 left to pay.
  EXPECT_EQ(ledger_test::Row(*modules, "FCC", last_layaway).Saldo, Curr("20"));
  EXPECT_EQ(ledger_test::Row(*modules, "FCC", last_deposit).Saldo, Currency());
  EXPECT_EQ(ledger_test::Row(*modules, "FCC", first_layaway).Saldo, Curr("300"));
  EXPECT_EQ(ledger_test::Row(*modules, "FCC", first_deposit).Saldo, Curr("60"));
  EXPECT_EQ(ledger_test::Row(*modules, "FCC", second_deposit).Saldo, Curr("50"));
}

// A deposit of 100.00 foreign received at 4.00, used up by an invoice at
// 4.50: the 50.00 in the customer's favour is a credit note, written while
// the walk stands on the layaway's range.
TEST_F(AdvancesTest, AForeignDepositUsedUpAtANewFactorGetsACreditNote) {
  ledger_test::TSeed seed = ledger_test::AdvanceSeed("C0001", "400", "100", "4", 2);
  // An advance and a deposit are the same sort of row here. Changing the kind to 11 and naming a
  // layaway turns the seeded advance into a deposit, with its foreign amount and its factor of 4
  // kept.
  seed.Tipo = 11;
  seed.Apartado = "A-3";
  const int32_t deposit = ledger_test::Seed(*modules, "FCC", seed);
  const std::vector<TNodosApartados> layaways = {{"A-3", Curr("100")}};
  PaymentSession session;
  auto run = AdvanceInvoice(session, "4.5", "0", {});
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.Total_SaldoOperacion = Currency();
  h.Total_RegistroCancelado[0].TipoPago = 7;
  h.Total_RegistroCancelado[0].MontoPago = Curr("100");
  run->ListApartadosUpdate = &layaways;
  Post(*run);
  const ledger_test::TRow row = ledger_test::Row(*modules, "FCC", deposit);
  EXPECT_EQ(row.SaldoExt, Currency());
  EXPECT_EQ(row.Saldo, Currency());
  const auto notes = ledger_test::OfKind(ledger_test::Rows(*modules, "FCC"), 5);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Monto, Curr("50"));
  EXPECT_EQ(notes[0].Numero, "00000007");
}

// Each run ticks an advance of its own, so that the clean run (which stays)
// and every failing run write the same rows, the credit note included.
TEST_F(AdvancesTest, EveryFailingPostOfAnAdvanceInvoiceLeavesTheCompanyAsItWas) {
  std::vector<int32_t> advances;
  // They are seeded before the first snapshot, so they are part of the state compared. Sixty serve
  // the clean run and up to 59 failing ones. Should a posting grow beyond that, at() throws while
  // the run is being built, outside the handler for planned failures, and the test stops with an
  // error.
  for (int i = 0; i < 60; ++i) advances.push_back(ForeignAdvance());
  std::size_t next = 0;
  PaymentSession session;
  FailEveryReceivablePost([&] {
    return std::unique_ptr<PostingRun>(AdvanceInvoice(session, "4.5", "100", {advances.at(next++)}));
  });
}

TEST_F(ReceivablesTest, EveryFailingPostOfAnInvoiceLeavesTheCompanyAsItWas) {
  PaymentSession session;
  // Each call builds a fresh run and puts a new payment window into the shared session, so nothing
  // changed by an earlier attempt is carried into the next.
  FailEveryReceivablePost([&] { return std::unique_ptr<PostingRun>(Invoice125(session)); });
}

TEST_F(ReceivablesTest, EveryFailingPostOfAReturnLeavesTheCompanyAsItWas) {
  {
    PaymentSession session;
    auto invoice = Invoice125(session);
    Post(*invoice);
  }
  PaymentSession session;
  session.KelvoAplicarNotaForm = std::make_unique<TAplicarNotaModel>();
  // The clean run stays in the ledger and brings the invoice from 48.77 to 28.77. That is still
  // enough for the 20.00 which each failing run tries to apply, so those runs take the same path
  // and make the same posts. An amount above 24.38 would break this.
  session.KelvoAplicarNotaForm->ListaTransacciones = {{true, Ledger().at(0).Code, Curr("20"), 0}};
  FailEveryReceivablePost([&] {
    auto run = Return3();
    run->Pagos = &session;
    return std::unique_ptr<PostingRun>(std::move(run));
  });
}

TEST_F(ReceivablesTest, EveryFailingPostOfALayawayLeavesTheCompanyAsItWas) {
  PaymentSession session;
  FailEveryReceivablePost([&] { return std::unique_ptr<PostingRun>(Layaway(session)); });
}

// ---- Withholding vouchers.

class VouchersTest : public ReceivablesTest {
 protected:
  // A run of kind `kind` for the voucher routine, base 1,000.00.
  std::unique_ptr<TReceivableRun> Document(TOpInventario kind) {
    // This run is not posted. It carries just the header figures that the voucher routine is
    // tested with, 1,000.00 of base and 160.00 of tax, and has no lines or document counter.
    auto run = std::make_unique<TReceivableRun>(*modules);
    run->TipoOperacion = kind;
    RegEncOperacion& h = run->EncabezadoOperacion;
    h.NumeroDocumento = "00000125";
    h.Responsable = "C0001";
    h.Total_FactorCambio = Curr("1");
    h.TotalF_Emision = OnDay(15);
    h.Total_BaseImponible = Curr("1000");
    h.Total_Imp1Porcent = Curr("16");
    h.Total_Imp1Moneda = Curr("160");
    h.Total_Neto = Curr("1160");
    return run;
  }
  // VAT lines are told apart by their flag and keep kind 0; the others are withholdings of kind 4.
  // With percent set, amount is a rate and not money. A link other than 0 ties the line to the
  // voucher of the dialog that has the same number.
  static TRegMontoCancelado Line(bool vat, const char* amount, bool percent, int32_t link = 0) {
    TRegMontoCancelado line;
    line.EsNodoIVA = vat;
    line.Tipo = vat ? 0 : 4;
    line.Monto = Curr(amount);
    line.PorcentMonto = percent;
    line.RandomPosTran = link;
    line.CodeBanco = vat ? "IVA" : "ISLR";
    return line;
  }
  // Hides the fixture's Post of the same name: here the voucher routine is called directly on an
  // open table, without a whole posting around it. The result holds the table's entire contents,
  // so a test that calls it more than once has to drop the earlier rows.
  std::vector<TVoucherRow> Post(TReceivableRun& run, PaymentSession& session, std::vector<TRegMontoCancelado> lines,
                                char prefix) {
    Classic(session, lines, prefix == 'P' ? 1 : 0);
    ClassicPaymentModel& model = session.KelvoMontoCanceladoForm->Model();
    // These come after Classic, which has just made a new window, and the status is refreshed a
    // second time so that it takes the new figures into account.
    model.IvaBaseRetencion = Curr("1000");
    model.MontoMonedaLocal = Curr("1160");
    model.Impuesto1Local = Curr("160");
    model.UpdateStatusCancelado();
    run.Pagos = &session;
    const std::string name = prefix == 'P' ? "SRetencionProveedor" : "SRetencioncliente";
    TNUXTORTable table;
    Open(table, name);
    // A customer's VAT vouchers get no counter name and are expected with an empty number. A
    // supplier's are numbered from NO_RETENCIONESPECIAL.
    run.IncluirRetencionIva(table, prefix, prefix == 'P' ? "NO_RETENCIONESPECIAL" : "", prefix == 'P' ? 3 : 2);
    table.Close();
    return Vouchers(name, prefix);
  }
};

// Each row holds both the amount and the rate, whichever was typed. 75 % of 1,000.00 is 750.00,
// and a fixed 120.00 is stored with a rate of 12. A rate of 0.0004 % comes to 0.004, which rounds
// to nothing, and then no row is written. The document amount is the cash plus what was withheld:
// 300.00 and 750.00 give 1,050.00.
TEST_F(VouchersTest, VatLines) {
  struct Case {
    const char* name;
    const char* amount;
    bool percent;
    const char* withheld;
    const char* paid;
  };
  for (const Case& c : {Case{"75 %", "75", true, "750", "75"}, Case{"monto fijo", "120", false, "120", "12"},
                        Case{"redondea a cero", "0.0004", true, nullptr, nullptr}}) {
    SCOPED_TRACE(c.name);
    const std::size_t before = Vouchers("SRetencioncliente", 'C').size();
    PaymentSession session;
    auto run = Document(_Ventas);
    auto rows = Post(*run, session, {Cash("300"), Line(true, c.amount, c.percent)}, 'C');
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(before));
    if (c.withheld == nullptr) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Monto, Curr(c.withheld));
    EXPECT_EQ(rows[0].Pago, Curr(c.paid));
    EXPECT_EQ(rows[0].Base, Curr("1000"));
    EXPECT_EQ(rows[0].Documento, Curr("300") + Curr(c.withheld));
    EXPECT_FALSE(rows[0].EsRetencion);
    EXPECT_EQ(rows[0].Numero, "");
    EXPECT_EQ(rows[0].TipoOperacion, "IVA");
    EXPECT_EQ(rows[0].Memo, "Retención de I.V.A. Origen: FAC:00000125\r\nDocumento No.00000125\r\n");
  }
}

// A return to a supplier undoes a withholding, so the amount, the base and the document amount are
// stored with a minus sign. The memo names the origin as DEV where a sale has FAC.
TEST_F(VouchersTest, SupplierReturnIsNegative) {
  PaymentSession session;
  auto run = Document(_DevCompras);
  const auto rows = Post(*run, session, {Line(true, "75", true)}, 'P');
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Monto, Curr("-750"));
  EXPECT_EQ(rows[0].Base, Curr("-1000"));
  EXPECT_LT(rows[0].Documento, Currency());
  EXPECT_EQ(FirstLine(rows[0].Memo), "Retención de I.V.A. Origen: DEV:00000125");
}

// Even with UnaSolaRetencion on, two VAT lines of one purchase do not share a number: they take 31
// and 32 and leave the counter at 33.
TEST_F(VouchersTest, OneVoucherNumberPerSupplierVatLine) {
  Settings().UnaSolaRetencion = true;
  SetCounter("NO_RETENCIONESPECIAL", 31);
  PaymentSession session;
  auto run = Document(_Compras);
  const auto rows = Post(*run, session, {Line(true, "75", true), Line(true, "10", false)}, 'P');
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Numero, "00000031");
  EXPECT_EQ(rows[1].Numero, "00000032");
  EXPECT_EQ(Counter("NO_RETENCIONESPECIAL"), 33);
}

// Three ways to a voucher. A line linked to the dialog's voucher takes that voucher's number and
// its 30.00, whatever its own 2 % would give. A line whose link is not found uses its own 20.00,
// which is 2 % of 1,000.00. An unlinked line works out 1 % as 10.00. The last two draw numbers 15
// and 16, so the counter ends at 17 and not 18.
TEST_F(VouchersTest, OtherWithholdingLines) {
  PaymentSession session;
  session.FormRetencion = std::make_unique<TFormRetencion>(*modules);
  RegistroRetencion& voucher = session.FormRetencion->Vouchers.SourceArray[0];
  voucher.RAutoIncRetencion = 501;
  voucher.RNumeroRetencion = "R-77";
  voucher.RCodClasReten = 9;
  voucher.RRetencionBase = Curr("1000");
  voucher.RRetencion = Curr("30");
  voucher.RRetencionMontoPorc = Curr("3");
  voucher.RDetReten[0] = "ISLR honorarios";
  // A detail line of blanks alone is left out: the memo expected below goes straight from the
  // first line to the document number.
  voucher.RDetReten[1] = "   ";
  auto run = Document(_Ventas);
  const auto rows =
      Post(*run, session, {Line(false, "2", true, 501), Line(false, "20", false, 777), Line(false, "1", true)}, 'C');
  ASSERT_EQ(rows.size(), 3u);
  // Linked to the dialog's voucher: its number, figures and detail.
  EXPECT_EQ(rows[0].Numero, "R-77");
  EXPECT_EQ(rows[0].Monto, Curr("30"));
  EXPECT_EQ(rows[0].Pago, Curr("3"));
  EXPECT_EQ(rows[0].TipoOperacion, "9");
  EXPECT_EQ(rows[0].Memo, "ISLR honorarios\r\nDocumento No.00000125\r\n");
  // Linked to a voucher the dialog does not hold: the line's own figures.
  EXPECT_EQ(rows[1].Numero, "00000015");
  EXPECT_EQ(rows[1].Base, Curr("1000"));
  EXPECT_EQ(rows[1].Monto, Curr("20"));
  EXPECT_EQ(rows[1].Pago, Curr("2"));
  EXPECT_EQ(FirstLine(rows[1].Memo), "Retención");
  // A percentage of the operation less its taxes.
  EXPECT_EQ(rows[2].Numero, "00000016");
  EXPECT_EQ(rows[2].Monto, Curr("10"));
  EXPECT_TRUE(rows[2].EsRetencion);
  EXPECT_EQ(Counter("NO_CONSTANCIARETENCION"), 17);
}

// A voucher saved with the dialog's number field disabled only saw a
// preview: each sale draws its own number.
TEST_F(VouchersTest, PreviewedVoucherNumbersAreDrawnAtPosting) {
  // The preview is made to show 7 while the counter stands at 40, so the stored number tells which
  // of the two was used. Two sales in a row must get 40 and 41 and leave the counter at 42.
  SetCounter("NO_CONSTANCIARETENCION", 40);
  std::vector<std::string> numbers;
  for (int sale = 0; sale < 2; ++sale) {
    PaymentSession session;
    session.FormRetencion = std::make_unique<TFormRetencion>(*modules);
    WithholdingVoucherSet& vouchers = session.FormRetencion->Vouchers;
    vouchers.BuscarNumeroRetencion = [] { return 7; };
    vouchers.Panel.NumeroEnabled = false;
    vouchers.BasePrincipal = Curr("1000");
    vouchers.InicializarPaginaRetencion();
    ASSERT_EQ(vouchers.Panel.Numero, "00000007");
    vouchers.MontoExit("30");
    ASSERT_TRUE(vouchers.SaveRetencion());
    auto run = Document(_Ventas);
    // The line carries the number that SaveRetencion gave the voucher, which is how the routine
    // finds it in the dialog. The vouchers of both sales are in the table by the second pass, so
    // the newest is read from the end.
    const auto rows = Post(*run, session, {Line(false, "30", false, vouchers.SourceArray[0].RAutoIncRetencion)}, 'C');
    ASSERT_FALSE(rows.empty());
    numbers.push_back(rows.back().Numero);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"00000040", "00000041"}));
  EXPECT_EQ(Counter("NO_CONSTANCIARETENCION"), 42);
}

// A document in dollars (factor 4.50: base 1,000.00, tax 160.00) paid in
// bolívares: the vouchers are in local currency, the document's base and tax
// too (4,500.00 and 720.00) beside the 75 % withheld of the tax in
// bolívares (720.00 of base, 540.00), and an income-tax line of 45.00
// bolívares is 1 % of the base.
TEST_F(VouchersTest, AForeignDocumentPaidInLocalCurrencyKeepsItsBasesInLocalCurrency) {
  PaymentSession session;
  auto run = Document(_Ventas);
  RegEncOperacion& h = run->EncabezadoOperacion;
  // The helper Post is not used because it sets the window for a document in local currency. Here
  // the two currencies need figures of their own, and other columns are read back.
  h.Total_FactorCambio = Curr("4.5");
  h.MonedaOp = 2;
  h.Total_MonedaPago = 1;
  Classic(session, {Cash("1000"), Line(true, "75", true), Line(false, "45", false)});
  ClassicPaymentModel& model = session.KelvoMontoCanceladoForm->Model();
  model.EsImportada = true;
  model.GroupMoneda = 0;
  model.SourceFactor = Curr("4.5");
  // Take care with the names: in this window the Local fields hold the document's dollars and the
  // Ext fields the bolívares, 1,160.00 times 4.50 being 5,220.00 and 160.00 times 4.50 being
  // 720.00.
  model.MontoMonedaLocal = Curr("1160");
  model.Impuesto1Local = Curr("160");
  model.MontoMonedaExt = Curr("5220");
  model.Impuesto1Ext = Curr("720");
  model.IvaBaseRetencion = Curr("720");
  model.UpdateStatusCancelado();
  run->Pagos = &session;
  TNUXTORTable table;
  Open(table, "SRetencioncliente");
  run->IncluirRetencionIva(table, 'C', "", 2);
  std::vector<std::map<std::string, Currency>> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    std::map<std::string, Currency> row;
    for (const char* f : {"FCC_BASEIMPONIBLE", "FCC_MTOIMPUESTO1", "FCC_BASERETENCION", "FCC_MONTORETENCION",
                          "FCC_PAGOORIGINAL", "FCC_FACTORCAMBIO"})
      row[f] = table.FieldByName(f)->AsCurrency();
    rows.push_back(row);
  }
  table.Close();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.at("FCC_BASEIMPONIBLE"), Curr("4500"));
    EXPECT_EQ(row.at("FCC_MTOIMPUESTO1"), Curr("720"));
    // The factor is 1 although the document's is 4.50, because the stored amounts are already in
    // local currency. Keeping 4.50 beside them would convert them twice for whoever multiplies by
    // it.
    EXPECT_EQ(row.at("FCC_FACTORCAMBIO"), Curr("1"));
  }
  EXPECT_EQ(rows[0].at("FCC_BASERETENCION"), Curr("720"));
  EXPECT_EQ(rows[0].at("FCC_MONTORETENCION"), Curr("540"));
  EXPECT_EQ(rows[0].at("FCC_PAGOORIGINAL"), Curr("75"));
  EXPECT_EQ(rows[1].at("FCC_BASERETENCION"), Curr("4500"));
  EXPECT_EQ(rows[1].at("FCC_MONTORETENCION"), Curr("45"));
  EXPECT_EQ(rows[1].at("FCC_PAGOORIGINAL"), Curr("1"));
}

// ---- Cards and fixed charges.

TEST_F(ReceivablesTest, CardStatisticsWithTheirWithholdings) {
  {
    TNUXTORTable cards;
    Open(cards, "Starjetas");
    ASSERT_TRUE(cards.FindKey({Variant(1)}));
    cards.Edit();
    cards.FieldByName("FTJ_RETENCION")->SetAsCurrency(Curr("3"));
    RegTablasToleran brackets;
    // The card withholds 3 %, plus 1 % by a bracket that runs from 0 to 1,000.00. The 100.00 paid
    // falls inside that bracket.
    brackets.EjesVentas[0] = {Curr("0"), Curr("1000"), Curr("1"), Currency()};
    const auto image = TablasToleranImage(brackets);
    cards.FieldByName("FTJ_TABLADEIMPUESTO")->SetAsBytes({image.begin(), image.end()});
    cards.Post();
    TNUXTORTable fixed;
    Open(fixed, "SFixed");
    // Makes sure the row is there before posting, since Slot would answer -1 for a missing one and
    // the cause would be harder to see in the checks below.
    ASSERT_TRUE(fixed.FindKey({Variant("C"), Variant("1")}));  // the demo card's totals row
  }
  PaymentSession session;
  auto run = Invoice125(session);
  RegFormadePago& card = run->EncabezadoOperacion.Total_RegistroCancelado[0];
  card.TipoPago = 3;
  card.BancoTarjeta = "1";
  Post(*run);
  // One payment of 100.00 gives 3.00 for the 3 %. The 0.86 agrees with 1 % of 86.21, which is
  // 100.00 without its 16 % tax. Slot 4 adds the two to 3.86, and slot 5 is what remains of the
  // 100.00, 96.14.
  const std::vector<std::pair<int, double>> expected = {{0, 1}, {1, 100}, {2, 3}, {3, 0.86}, {4, 3.86}, {5, 96.14}};
  for (const auto& [slot, value] : expected) EXPECT_NEAR(Slot("C", "1", slot), value, 1e-9) << "slot " << slot;
}

// The invoice ends up with two lines of the product that has a fixed charge, but just one of them
// has a cut-off date. The instalments applied must go from 2 to 3; a result of 4 would mean that
// the ordinary line had been counted as well. The cut-off date also reaches the customer's row in
// the statistics table.
TEST_F(ReceivablesTest, FixedChargeCountsOnlyTheLinesThatBillAPeriod) {
  {
    TNUXTORTable charges;
    Open(charges, "Scargosfijos");
    charges.Insert();
    charges.FieldByName("FCF_TIPO")->SetAsInteger(0);
    charges.FieldByName("FCF_CLIENTE")->SetAsString("C0001");
    charges.FieldByName("FCF_CODIGOPRODUCTO")->SetAsString("P0001");
    charges.FieldByName("FCF_LINEA")->SetAsInteger(1);
    charges.FieldByName("FCF_CUOTAS")->SetAsInteger(12);
    charges.FieldByName("FCF_CUOTASAPLICADAS")->SetAsInteger(2);
    charges.Post();
  }
  PaymentSession session;
  auto run = Invoice125(session);
  // Copies the item itself and not the shared pointer. Otherwise the new quantity and cut-off date
  // would change the original line too, and both lines would bill a period.
  auto period = std::make_shared<RegItemsProducto>(*run->ListUpdate[0].Item);
  period->Cantidad = Curr("1");
  period->UltimaFechaCorte = OnDay(31);
  // Goes in right after the first line, which keeps the closing entry with its null item at the
  // end of the list.
  run->ListUpdate.insert(run->ListUpdate.begin() + 1, {"P0001", period});
  Post(*run);
  TNUXTORTable charges;
  Open(charges, "Scargosfijos");
  // The demo's own charges belong to C0002 and C0003.
  charges.First();
  while (!charges.Eof() && charges.FieldByName("FCF_CLIENTE")->AsString() != "C0001") charges.Next();
  // The loop above also stops at the end of the table, so this has to be checked before the field
  // is read: otherwise a missing charge would be judged by whatever row the cursor was left on.
  ASSERT_FALSE(charges.Eof());
  EXPECT_EQ(charges.FieldByName("FCF_CUOTASAPLICADAS")->AsInteger(), 3);
  TNUXTORTable fixed;
  Open(fixed, "SFixed");
  ASSERT_TRUE(fixed.FindKey({Variant("9"), Variant("C0001")}));
  EXPECT_EQ(fixed.FieldByName("FX_ULTIMOCORTE")->AsDateTime(), OnDay(31));
}

}  // namespace
