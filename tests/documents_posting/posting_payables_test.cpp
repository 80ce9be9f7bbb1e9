// The payable side of a posting read back from the tables: the supplier
// ledger rows of a purchase and a purchase return, the extra payables of
// other suppliers with their withholding voucher, the supplier's advances
// used, statistics and the supplier-product history. Amounts worked out by
// hand.
#include <gtest/gtest.h>

#include "documents/payments/payment_session.h"
#include "documents/posting/payable_poster.h"
#include "tests/documents_posting/advance_documents.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Serves extra payables to a run from a list the test fills. The run gets a pointer and the list
// is handed out by reference, so the object must outlive the run, and entries must be in place
// before posting.
class FakeOtrasCuentas : public IOtrasCuentasXPagar {
 public:
  std::vector<TRegOtrasTransacciones> List;
  const std::vector<TRegOtrasTransacciones>& ListTransacciones() const override { return List; }
};

// Statistics columns of a supplier.
enum : int { NumeroComptas = 0, ComprasContado = 1, TotalCompras = 3, ImpuestoCompras = 4, NumeroPagos = 10,
             MtoEnPagos = 11 };

// Posts purchases and returns of supplier PR001 and checks the payable tables. SetUp fixes the
// settings, counters, stock and cost that the expected numbers build on; Purchase and Return then
// give a run that a test may still alter before PostRun. Ledger, History and AdvanceBalances read
// the results. Tables may hold earlier rows, so several tests compare with figures taken before
// the posting.
class PayablesTest : public PostingStepsTest {
 protected:
  void SetUp() override {
    PostingStepsTest::SetUp();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.CodigoMonedaLocal = "1";
    s.TituloImpuesto1 = "I.V.A.";
    s.ManageMonedas = true;
    // Counters hold the next number to be given: the first debit note is expected as 00000020 and
    // leaves 21, the first withholding voucher as 00000031 and leaves 32.
    SetCounter("NO_NOTASDEBITOPROV", 20);
    SetCounter("NO_NOTASCREDITOPROV", 30);
    SetCounter("NO_RETENCIONESPECIAL", 31);
    SetStock("P0001", "50");
    SetCosts("P0001", "7");
  }

  std::unique_ptr<TPayablesRun> Purchase(PaymentSession& session, const char* paid, const char* quantity = "10",
                                         const char* cost = "7") {
    // The default 10 x 7.00 is 70.00, and with 11.20 tax the net is 81.20, the amount the tests
    // pass as `paid` for a full payment. A null `paid` leaves the document on credit.
    return PurchaseOfPR001(*modules, session, paid, quantity, cost);
  }

  // Return "D-1" of PR001: 1 x P0001, net 58.00 (base 50.00, tax 8.00).
  std::unique_ptr<TPayablesRun> Return(PaymentSession& session) {
    // Starts from an unpaid purchase of one unit at 50.00 and then overwrites kind, numbers and
    // totals. The totals must agree with the line: 50.00 + 8.00 = 58.00, all of it still open.
    auto run = Purchase(session, nullptr, "1", "50");
    run->TipoOperacion = _DevCompras;
    run->ElaborarNotaCredito = true;
    RegEncOperacion& h = run->EncabezadoOperacion;
    h.Tipo_Documento = _DevCompras;
    h.NumeroDocumento = "D-1";
    h.Total_NumeroDocumento = "D-1";
    h.Total_Bruto = h.Total_BaseImponible = Curr("50");
    h.Total_Imp1Moneda = Curr("8");
    h.Total_Neto = h.Total_SaldoOperacion = Curr("58");
    // The documents to set the return against are ticked in the session, so the run needs it
    // although nothing is paid.
    run->Pagos = &session;
    return run;
  }

  void PostRun(PostingRun& run) {
    // Has to follow the last change to the run; switches are worked out from the fields as they
    // are now.
    run.DeriveSwitches();
    run.Run();
    ASSERT_TRUE(run.OkUpdate);
  }

  std::vector<ledger_test::TRow> Ledger(const std::string& supplier) {
    std::vector<ledger_test::TRow> rows;
    // The ledger's order is kept, and the tests count on it: a document's row comes before its
    // payment row.
    for (const ledger_test::TRow& row : ledger_test::Rows(*modules, "FCP"))
      if (row.Codigo == supplier) rows.push_back(row);
    return rows;
  }

  void SetFlag(const char* name, bool value) {
    TNUXTORTable& table = OpenSistema();
    table.First();
    table.Edit();
    table.FieldByName(name)->SetAsBoolean(value);
    table.Post();
    // The settings table is closed again, so the flag is stored and no open cursor is left before
    // the posting starts.
    table.Close();
  }

  // (quantity, cost) of the supplier-product row, and how many there are.
  std::tuple<Currency, Currency, int> History(const char* supplier, const char* product) {
    TNUXTORTable table;
    Open(table, "Sprovinvent");
    int count = 0;
    Currency quantity, cost;
    for (table.First(); !table.Eof(); table.Next()) {
      if (table.FieldByName("FTP_CODPROVEEDOR")->AsString() != supplier ||
          table.FieldByName("FTP_CODEPRODUCTO")->AsString() != product)
        continue;
      // Values come from the last matching row and the count shows whether it was the only one.
      // With no match the result is zero, zero and 0.
      ++count;
      quantity = table.FieldByName("FTP_ULTCANTIDAD")->AsCurrency();
      cost = table.FieldByName("FTP_ULTCOSTO")->AsCurrency();
    }
    return {quantity, cost, count};
  }

  std::pair<Currency, Currency> AdvanceBalances(const char* supplier) {
    Open(fixed_, "SFixed");
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. If the key is missing, the test is marked failed and the balances below mean
    // nothing.
    EXPECT_TRUE(fixed_.FindKey({Variant("A"), Variant(supplier)}));
    const std::pair<Currency, Currency> balances{fixed_.FieldByName("FX_SALDOADELANTO")->AsCurrency(),
                                                 fixed_.FieldByName("FX_SALDOADELANTOEXT")->AsCurrency()};
    // Closed so that the next call can open the same member again; a test calls this before and
    // after posting.
    fixed_.Close();
    return balances;
  }

  // Every post of the run `make` gives fails in turn; the tables a payable
  // posting writes stay as they were.
  void FailEveryPayablePost(const std::function<std::unique_ptr<PostingRun>()>& make) {
    // FailEveryPost takes the factory, a function naming the tables whose posts should fail, and
    // the tables compared afterwards. The poster's tables belong to the run, so they are asked for
    // anew from each run the factory makes.
    const int posts = FailEveryPost(
        make,
        [this](PostingRun& run) {
          TPayablePoster& poster = run.PayablePoster();
          return std::vector<TNUXTORTable*>{&poster.Cuentas(), &poster.Retenciones(), &sistema().FX_FIXED,
                                            &modules->InventarioFiles.FTP_PROVEEDOR, &run.StockPoster().Stock()};
        },
        {"Scuentasxpagar", "SRetencionProveedor", "SFixed", "Sprovinvent", "SinvDep"});
    // Makes sure the loop really reached the payable steps; a posting that ended early would
    // otherwise pass with nothing tested.
    EXPECT_GT(posts, 4);
  }
};

TEST_F(PayablesTest, APurchasePaidInCash) {
  // The supplier may already have figures, so they are read first and only the differences are
  // checked after posting.
  const double compras = Stat("A", "PR001", NumeroComptas), contado = Stat("A", "PR001", ComprasContado),
               total = Stat("A", "PR001", TotalCompras), impuesto = Stat("A", "PR001", ImpuestoCompras),
               pagos = Stat("A", "PR001", NumeroPagos), en_pagos = Stat("A", "PR001", MtoEnPagos);
  PaymentSession session;
  auto run = Purchase(session, "81.2");
  PostRun(*run);
  const auto rows = Ledger("PR001");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Tipo, 1);
  EXPECT_EQ(rows[0].Monto, Curr("81.2"));
  // The document row keeps its full amount but has no balance, because the payment row, tied to it
  // by Link, covers the whole 81.20.
  EXPECT_EQ(rows[0].Saldo, Currency());
  EXPECT_EQ(rows[0].VieneDe, 3);
  EXPECT_EQ(rows[0].Control, "00-77");
  EXPECT_EQ(rows[1].Tipo, 4);
  EXPECT_EQ(rows[1].Monto, Curr("81.2"));
  EXPECT_EQ(rows[1].Link, rows[0].Code);
  EXPECT_EQ(rows[1].Numero2, "C-1");
  EXPECT_NEAR(Stat("A", "PR001", NumeroComptas) - compras, 1, 1e-9);
  // Purchase statistics are without tax: 70.00 as cash purchase and as total, 11.20 apart as tax.
  // Only the payment figure holds the full 81.20.
  EXPECT_NEAR(Stat("A", "PR001", ComprasContado) - contado, 70, 1e-9);
  EXPECT_NEAR(Stat("A", "PR001", TotalCompras) - total, 70, 1e-9);
  EXPECT_NEAR(Stat("A", "PR001", ImpuestoCompras) - impuesto, 11.2, 1e-9);
  EXPECT_NEAR(Stat("A", "PR001", NumeroPagos) - pagos, 1, 1e-9);
  EXPECT_NEAR(Stat("A", "PR001", MtoEnPagos) - en_pagos, 81.2, 1e-9);
  EXPECT_EQ(History("PR001", "P0001"), std::make_tuple(Curr("10"), Curr("7"), 1));

  // A second purchase of the product updates the history row in place.
  PaymentSession second;
  // 4 units at 8.00 must replace the stored 10 at 7.00, not be added to them, and the row count
  // has to stay at 1.
  auto again = Purchase(second, "81.2", "4", "8");
  again->EncabezadoOperacion.NumeroDocumento = "C-2";
  again->EncabezadoOperacion.Total_NumeroDocumento = "C-2";
  PostRun(*again);
  EXPECT_EQ(History("PR001", "P0001"), std::make_tuple(Curr("4"), Curr("8"), 1));
}

TEST_F(PayablesTest, PaymentCases) {
  struct Case {
    const char* name;
    std::function<void(TPayablesRun&, PaymentSession&)> adjust;
    const char* document;  // FCP_MONTODOCUMENTO of the document row
    const char* balance;
    const char* ext;
    const char* balance_ext;
    const char* payment;  // nullptr: no payment row
  };
  const std::vector<Case> cases = {
      {"a crédito", nullptr, "81.2", "81.2", "0", "0", nullptr},
      // 100.00 in the second currency at 4.50, 60.00 of it paid there.
      {"moneda extranjera", [](TPayablesRun& run, PaymentSession& session) {
         RegEncOperacion& h = run.EncabezadoOperacion;
         h.MonedaOp = 2;
         h.Total_FactorCambio = Curr("4.5");
         h.Total_Bruto = h.Total_BaseImponible = h.Total_Neto = Curr("100");
         h.Total_Imp1Moneda = Currency();
         h.Total_SaldoOperacion = Curr("40");
         h.Total_RegistroCancelado[0].MontoPago = Curr("60");
         session.Classic()->GroupMoneda = 1;
       },
       "450", "180", "100", "40", "270"},
      // 86.20 handed over for 81.20: the payment row is the net.
      {"con vuelto", [](TPayablesRun& run, PaymentSession&) {
         RegEncOperacion& h = run.EncabezadoOperacion;
         h.Total_RegistroCancelado[0].MontoPago = Curr("86.2");
         h.Total_Vuelto = Curr("5");
       },
       "81.2", "0", "0", "0", "81.2"},
  };
  int number = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaymentSession session;
    auto run = Purchase(session, c.payment == nullptr ? nullptr : "81.2");
    // Numbers run from C-11, one per case, so that the filter below finds the rows of this case
    // only.
    const std::string document = "C-" + std::to_string(++number);
    run->EncabezadoOperacion.NumeroDocumento = document;
    run->EncabezadoOperacion.Total_NumeroDocumento = document;
    if (c.adjust) c.adjust(*run, session);
    // Counted before posting because none of these payments withholds anything; the number of
    // vouchers must be the same afterwards.
    const std::size_t vouchers = TableRows(*modules, "SRetencionProveedor").size();
    PostRun(*run);
    std::vector<ledger_test::TRow> rows;
    for (const ledger_test::TRow& row : Ledger("PR001"))
      if (row.Numero == document) rows.push_back(row);
    ASSERT_EQ(rows.size(), c.payment == nullptr ? 1u : 2u);
    EXPECT_EQ(rows[0].Monto, Curr(c.document));
    EXPECT_EQ(rows[0].Saldo, Curr(c.balance));
    EXPECT_EQ(rows[0].MontoExt, Curr(c.ext));
    EXPECT_EQ(rows[0].SaldoExt, Curr(c.balance_ext));
    if (c.payment != nullptr) {
      EXPECT_EQ(rows[1].Monto, Curr(c.payment));
    }
    EXPECT_EQ(TableRows(*modules, "SRetencionProveedor").size(), vouchers);
  }
}

TEST_F(PayablesTest, ReturnAppliedToAnOpenDocument) {
  struct Case {
    const char* name;
    const char* applied;
    bool notes = true;
    bool same_number = false;
    const char* left;       // the open document's balance after
    const char* carried;    // the kind-8 note, nullptr: none
  };
  // The return is worth 58.00 and the open document 100.00. Applying 30.00 leaves 70.00 there and
  // carries 28.00 over; applying all 58.00 leaves 42.00 and nothing to carry. Without notes the
  // balance still drops by the 30.00, but the ledger gets no new row.
  const std::vector<Case> cases = {
      {"30.00 aplicado", "30", true, false, "70", "28"},
      {"todo aplicado", "58", true, false, "42", nullptr},
      {"sin notas", "30", false, false, "70", nullptr},
      {"con el número de la devolución", "30", true, true, "70", "28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh open document for each case, so the amounts applied in earlier cases do not reduce
    // this one.
    const int32_t id = ledger_test::Seed(*modules, "FCP", ledger_test::DocumentSeed("PR001", 1, "100"));
    // The list of ticked documents goes by Code, while Row looks up by id, so both are kept.
    const int32_t code = ledger_test::Row(*modules, "FCP", id).Code;
    SetFlag("IGUALARCORRELATIVOCOMPRA", c.same_number);
    // Earlier cases have already used numbers and added rows, so both starting points are read
    // again on each pass.
    const int32_t counter = Counter("NO_NOTASDEBITOPROV");
    const std::size_t before = Ledger("PR001").size();
    PaymentSession session;
    session.KelvoAplicarNotaForm = std::make_unique<TAplicarNotaModel>();
    session.KelvoAplicarNotaForm->ListaTransacciones = {{true, code, Curr(c.applied), 0}};
    auto run = Return(session);
    run->ElaborarNotaCredito = c.notes;
    PostRun(*run);
    // The applied amount is set on the run even when no notes are written.
    EXPECT_EQ(run->MtoNotaCredito, Curr(c.applied));
    EXPECT_EQ(ledger_test::Row(*modules, "FCP", id).Saldo, Curr(c.left));
    auto rows = Ledger("PR001");
    // Drops what was there before the posting. This works because new rows come after the existing
    // ones.
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(before));
    const std::size_t expected = c.notes ? (c.carried != nullptr ? 2u : 1u) : 0u;
    ASSERT_EQ(rows.size(), expected);
    if (!c.notes) continue;
    EXPECT_EQ(rows[0].Tipo, 2);
    EXPECT_EQ(rows[0].Monto, Curr(c.applied));
    // The first note is used up by the open document at once and so has no balance. The carried
    // note below keeps its whole amount open.
    EXPECT_EQ(rows[0].Saldo, Currency());
    EXPECT_EQ(rows[0].Origen, "D-1");
    EXPECT_EQ(ledger_test::FirstLine(rows[0].Memo, 1), "Nota de Débito x Devolución en compras ");
    EXPECT_EQ(ledger_test::FirstLine(rows[0].Memo, 2), "Documento origen  D-1");
    if (c.carried != nullptr) {
      EXPECT_EQ(rows[1].Tipo, 8);
      EXPECT_EQ(rows[1].Monto, Curr(c.carried));
      EXPECT_EQ(rows[1].Saldo, Curr(c.carried));
    }
    if (c.same_number) {
      EXPECT_EQ(rows[0].Numero, "D-1");
      // With the return's own number in use, neither note draws on the counter, even when a second
      // one is written.
      EXPECT_EQ(Counter("NO_NOTASDEBITOPROV"), counter);
    } else {
      // Six zeros plus the counter make the eight-character number only while the counter has two
      // digits, as it does from the starting value of 20.
      EXPECT_EQ(rows[0].Numero, "000000" + std::to_string(counter));
      // Each note takes its own number: the first case moves the counter by 2, the second by 1.
      EXPECT_EQ(Counter("NO_NOTASDEBITOPROV"), counter + static_cast<int32_t>(expected));
    }
  }
}

TEST_F(PayablesTest, AnExtraPayableOfAnotherSupplierWithItsWithholding) {
  FakeOtrasCuentas others;
  TRegOtrasTransacciones e;
  e.CodeP = "PR002";
  e.Documento = "F-77";
  e.NoControl = "00-9";
  TryEncodeDate(2026, 3, 14, e.FEmision);
  e.FVence = e.FLibro = e.FEmision;
  e.MonedaOperacion = 1;
  e.Monto = e.BaseImponible = Curr("100");
  e.PImpuesto1 = Curr("16");
  e.MImpuesto1 = Curr("16");
  // 100.00 + 16.00 tax = 116.00, and 75 % of the 16.00 is the 12.00 withheld. SaldoOperacion is
  // not set, so the payable is settled within this posting and gets a payment row, although the
  // purchase itself is unpaid.
  e.TotalOperacion = Curr("116");
  e.MontoRetencionIVA = Curr("12");
  e.PorcRetencionIva = Curr("75");
  others.List = {e};
  PaymentSession session;
  auto run = Purchase(session, nullptr);
  run->KelvoComprasOtrasCuentasForm = &others;
  PostRun(*run);
  const auto rows = Ledger("PR002");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Tipo, 1);
  EXPECT_EQ(rows[0].Monto, Curr("116"));
  EXPECT_EQ(rows[0].Saldo, Currency());
  EXPECT_EQ(rows[0].Factor, Curr("1"));
  // Rows of an extra payable have 4 here, whereas those of the purchase itself have 3. Origen
  // still leads back to the purchase, C-1.
  EXPECT_EQ(rows[0].VieneDe, 4);
  EXPECT_EQ(rows[0].Control, "00-9");
  EXPECT_EQ(rows[0].Origen, "C-1");
  EXPECT_EQ(rows[1].Tipo, 4);
  EXPECT_EQ(rows[1].Monto, Curr("116"));
  EXPECT_EQ(rows[1].Factor, Curr("1"));
  EXPECT_EQ(rows[1].VieneDe, 4);
  EXPECT_EQ(rows[1].Link, rows[0].Code);
  EXPECT_EQ(rows[1].Pagos[0].TipoPago, 0);
  EXPECT_EQ(rows[1].Pagos[0].Detalle.str(), "Cancelación sobre documento F-77");
  // The payment is split in two: 116.00 - 12.00 = 104.00 paid out, then the 12.00 withheld as an
  // entry of its own. Together they clear the document.
  EXPECT_EQ(rows[1].Pagos[0].MontoPago, Curr("104"));
  EXPECT_EQ(rows[1].Pagos[1].TipoPago, 5);
  EXPECT_EQ(rows[1].Pagos[1].Detalle.str(), "Retención de I.V.A. del 75%  sobre documento F-77");
  EXPECT_EQ(rows[1].Pagos[1].MontoPago, Curr("12"));
  TNUXTORTable vouchers;
  Open(vouchers, "SRetencionProveedor");
  // The voucher just written is the last row; earlier ones may be in the table.
  vouchers.Last();
  EXPECT_EQ(vouchers.FieldByName("FCP_CODIGO")->AsString(), "PR002");
  EXPECT_EQ(vouchers.FieldByName("FCP_NUMERO")->AsString(), "00000031");
  EXPECT_EQ(vouchers.FieldByName("FCP_NUMERO2")->AsString(), "F-77");
  EXPECT_EQ(vouchers.FieldByName("FCP_MONTORETENCION")->AsCurrency(), Curr("12"));
  // On a voucher this column holds the percentage, 75, not an amount, and the next one holds the
  // tax the percentage is applied to, 16.00, not the base of 100.00.
  EXPECT_EQ(vouchers.FieldByName("FCP_PAGOORIGINAL")->AsCurrency(), Curr("75"));
  EXPECT_EQ(vouchers.FieldByName("FCP_BASERETENCION")->AsCurrency(), Curr("16"));
  EXPECT_EQ(vouchers.FieldByName("FCP_MONTODOCUMENTO")->AsCurrency(), Curr("116"));
  EXPECT_EQ(vouchers.FieldByName("FCP_VIENEDE")->AsInteger(), 4);
  EXPECT_EQ(Counter("NO_RETENCIONESPECIAL"), 32);
}

// A supplier's advance of 100.00 received at 4.00, used up at 4.50: the
// 50.00 left against the company is a debit note. The purchase also carries
// an extra payable of another supplier, whose rows come first: the advance
// is consumed all the same.
TEST_F(PayablesTest, ASupplierAdvanceUsedUpAtANewFactor) {
  FakeOtrasCuentas others;
  TRegOtrasTransacciones e;
  e.CodeP = "PR003";
  e.Documento = "F-90";
  // Here the balance equals the total, so the payable stays open and PR003 gets a single row, with
  // no payment.
  e.TotalOperacion = e.SaldoOperacion = e.Monto = Curr("20");
  const int32_t advance =
      ledger_test::Seed(*modules, "FCP", ledger_test::AdvanceSeed("PR001", "400", "100", "4", 2));
  // Read after seeding the advance and before posting, so that the differences at the end come
  // from the posting alone.
  const auto [local0, foreign0] = AdvanceBalances("PR001");
  PaymentSession session;
  auto run = Purchase(session, "100");
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.MonedaOp = 2;
  h.Total_FactorCambio = Curr("4.5");
  h.Total_Bruto = h.Total_BaseImponible = h.Total_Neto = Curr("100");
  // The advance pays the whole 100.00, so no tax is added and no balance is left open.
  h.Total_Imp1Moneda = h.Total_SaldoOperacion = Currency();
  h.Total_RegistroCancelado[0].TipoPago = 6;
  ClassicPaymentModel& model = *session.Classic();
  model.EsImportada = true;
  model.GroupMoneda = 1;
  model.DisplayAdelantos.push_back(TickedAdvance(advance));
  others.List = {e};
  run->KelvoComprasOtrasCuentasForm = &others;
  PostRun(*run);
  ASSERT_EQ(Ledger("PR003").size(), 1u);
  const ledger_test::TRow row = ledger_test::Row(*modules, "FCP", advance);
  EXPECT_EQ(row.SaldoExt, Currency());
  EXPECT_EQ(row.Saldo, Currency());
  EXPECT_EQ(row.UltDcto, "C-1");
  // The advance was booked at 100 x 4.00 = 400.00 and covers 100 x 4.50 = 450.00 of the purchase.
  // The 50.00 between them becomes the only kind-2 row.
  const auto notes = ledger_test::OfKind(Ledger("PR001"), 2);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Monto, Curr("50"));
  EXPECT_EQ(notes[0].Numero, "00000020");
  EXPECT_EQ(notes[0].VieneDe, 3);
  // Tests the beginning of the line only. The two spaces after "Débito" are part of the text and
  // must stay.
  EXPECT_EQ(ledger_test::FirstLine(notes[0].Memo, 1).rfind("Nota de Débito  por Diferencial cambiario", 0), 0u);
  EXPECT_EQ(Counter("NO_NOTASDEBITOPROV"), 21);
  const auto [local, foreign] = AdvanceBalances("PR001");
  EXPECT_EQ(foreign - foreign0, Curr("-100"));
  // The local balance falls by the 400.00 the advance was booked at, not by the 450.00 it paid
  // for; the difference is in the debit note.
  EXPECT_EQ(local - local0, Curr("-400"));
}

TEST_F(PayablesTest, EveryFailingPostOfAPaidPurchaseLeavesTheCompanyAsItWas) {
  FakeOtrasCuentas others;
  TRegOtrasTransacciones e;
  e.CodeP = "PR002";
  e.Documento = "F-78";
  e.TotalOperacion = e.Monto = Curr("50");
  e.MImpuesto1 = Curr("8");
  // With 6.00 withheld, 75 % of 8.00, the posting also writes a voucher, so the withholding table
  // is among those that have to come back unchanged.
  e.MontoRetencionIVA = Curr("6");
  e.PorcRetencionIva = Curr("75");
  others.List = {e};
  PaymentSession session;
  // A new run is built for each attempt, while `session` and `others` are shared and must outlive
  // them all.
  FailEveryPayablePost([&] {
    auto run = Purchase(session, "81.2");
    run->KelvoComprasOtrasCuentasForm = &others;
    return std::unique_ptr<PostingRun>(std::move(run));
  });
}

TEST_F(PayablesTest, EveryFailingPostOfAReturnLeavesTheCompanyAsItWas) {
  const int32_t id = ledger_test::Seed(*modules, "FCP", ledger_test::DocumentSeed("PR001", 1, "500"));
  const int32_t code = ledger_test::Row(*modules, "FCP", id).Code;
  PaymentSession session;
  session.KelvoAplicarNotaForm = std::make_unique<TAplicarNotaModel>();
  // Applying 30.00 of the 58.00 makes the posting write both the note and the carried remainder,
  // which gives more writes to fail than applying it all.
  session.KelvoAplicarNotaForm->ListaTransacciones = {{true, code, Curr("30"), 0}};
  FailEveryPayablePost([&] { return std::unique_ptr<PostingRun>(Return(session)); });
}

}  // namespace
