// The receivable and payable queue read back from the tables: the advance a
// customer leaves from an invoice's change inside the invoice's own
// transaction, the numbers of one run, the documents a payment applies to
// with the exchange-difference note and the commission on collection, the
// balances and statistics, the withholding vouchers, and all or nothing
// under failing writes and kills.
#include <gtest/gtest.h>

#include <map>

#include <QDir>
#include <QLabel>
#include <QProgressBar>

#include "core/data/data_transaction.h"
#include "core/statistics_record.h"
#include "documents/posting/cx_update_form.h"
#include "documents/posting/ledger_queue_poster.h"
#include "documents/posting/receivable_poster.h"
#include "tests/documents_posting/ledger_fixture.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/write_faults.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// The year is fixed at 2026 to match the period 01/03/2026 to 31/03/2026 that SetUp puts in the
// settings: Day(3, 15) falls inside it, Day(4, 2) outside.
TDateTime Day(int month, int day) {
  TDateTime date = 0;
  TryEncodeDate(2026, month, day, date);
  return date;
}

// The kind-6 advance of `amount` that C0001 leaves from the change of
// invoice `number`, paid in cash.
TTransacciones ChangeAdvance(const std::string& number, const char* amount) {
  // Cx_Numero stays empty on purpose, so that the queue draws the receipt number itself; the tests
  // then look for that number in the row.
  TTransacciones t;
  RegCuentasX& r = t.TransCuentasX;
  r.Cx_Tipo = 6;
  r.Cx_Codigo = "C0001";
  r.Cx_Descripcion[0] = "Adelanto x Cambio Documento #" + number;
  r.Cx_FechaEmision = r.Cx_FechaRecepcion = r.Cx_FechaVenc = Day(3, 15);
  r.Cx_MonedaOperacion = 1;
  // Amount and balance start equal because nothing of the advance has been spent yet.
  r.Cx_Monto = r.Cx_Saldo = Curr(amount);
  r.Cx_FactorCambio = Curr("1");
  r.Cx_VieneDe = 1;
  // Minus one means no link to another entry of the queue. Zero or more is an index into
  // ListUpdate, counted from 0.
  r.Cx_Posicion = -1;
  return t;
}

// A payment line of type 0, cash. The tests set type 6 by hand where the payment has to come from
// advances, since that changes whether a receipt number is drawn.
RegFormadePago CashLine(const char* amount) {
  RegFormadePago line;
  line.TipoPago = 0;
  line.MontoPago = Curr(amount);
  return line;
}

// A queue entry in local currency at factor 1, dated inside the period and linked to nothing.
// Balance, number, foreign amount and the withholding fields keep their defaults, and a test sets
// the ones its case needs. Kinds used here: 1 document, 4 receipt, 5 credit note, 6 advance, 54
// payment applied to a document, 55 note applied to a document.
TTransacciones Transaction(int32_t kind, const std::string& code, const char* amount) {
  TTransacciones t;
  RegCuentasX& r = t.TransCuentasX;
  r.Cx_Tipo = kind;
  r.Cx_Codigo = code;
  r.Cx_FechaEmision = Day(3, 15);
  r.Cx_MonedaOperacion = 1;
  r.Cx_Monto = Curr(amount);
  r.Cx_FactorCambio = Curr("1");
  r.Cx_Posicion = -1;
  return t;
}

// Runs the queue of `queue` for an invoice posting from inside its last step.
void QueueAdvance(TReceivableRun& run, TKelvoDataModules& modules, bool fail) {
  // The lambda is stored in the run and holds references to the run and the modules, so both must
  // outlive the call to Run(). `fail` is copied because the parameter is gone by then. The queue
  // is built when the step executes, which is why the document number is read from the header at
  // that moment.
  run.LastStep = [&run, &modules, fail] {
    LedgerQueuePoster queue(modules);
    queue.PrefijoCx = "FCC";
    // The queue writes through the ledger table that the invoice's own poster holds, instead of
    // opening another one.
    queue.FileCx = &run.ReceivablePoster().Cuentas();
    queue.FormadePago[0] = CashLine("20");
    queue.ListUpdate.push_back(ChangeAdvance(run.EncabezadoOperacion.NumeroDocumento.str(), "20"));
    // Optional so that the faults exist only in the failing case; declared at this level so that
    // they stay armed until the queue below has run.
    std::optional<kelvo_test::TWriteFaults> faults;
    if (fail) {
      // The fault sits on FX_FIXED and not on the ledger, so the failure comes from the customer's
      // balances rather than from the advance's own row.
      faults.emplace(std::vector<TNUXTORTable*>{&modules.SistemaFiles.FX_FIXED});
      faults->FailAt(1);
    }
    // The result is not looked at: within the invoice's transaction a failure has to surface as an
    // exception, which the rollback test expects to come out of Run().
    queue.ActualizarTransacciones();
  };
}

// Fixture with a known starting point for the queue: tax of 16 %, two decimals, March 2026 as the
// open period and fixed correlatives. The tests compare balances and statistics as differences
// from a value read beforehand, so they don't depend on what the company's data already holds.
class LedgerQueueTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    TKelvoSettings& s = Settings();
    s.MtoIva1 = Curr("16");
    s.PorcentImpuesto1 = true;
    s.DecimalAllowMto = 2;
    s.CodigoMonedaLocal = "1";
    s.FechaInitPeriodo = "01/03/2026";
    s.FechaFinPeriodo = "31/03/2026";
    // A counter holds the next number to hand out. With 40 here, the first receipt is written as
    // "00000040" and the counter is left at 41.
    SetCounter("NO_RECIBOCAJA", 40);
    SetCounter("NO_NOTASCREDITO", 7);
    SetCounter("NO_NOTASDEBITO", 3);
    SetCounter("NO_DEVOLUCION", 60);
  }

  // A poster with neither FileCx nor FileTableRetencion set, used by the tests where the queue
  // runs in a transaction of its own.
  LedgerQueuePoster Queue(const std::string& prefix = "FCC") { return LedgerQueuePoster(*modules, prefix); }

  // The SFixed value `field` of the customer ("9") or supplier ("A").
  Currency Fixed(const std::string& kind, const std::string& code, const char* field) {
    TNUXTORTable table;
    sistema().Openfiles(table, "SFixed" + Settings().PREFIJOINV + Settings().EXTDATOS,
                        Settings().DATABASEPATH + Settings().DATAPATH, &sistema().qzDataBaseI, true);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // missing row is recorded as a failure, but the read below still takes place.
    EXPECT_TRUE(table.FindKey({Variant(kind), Variant(code)}));
    const Currency value = table.FieldByName(field)->AsCurrency();
    table.Close();
    return value;
  }
  // One slot of the statistics record stored as a blob in the same SFixed row that Fixed() reads.
  double Stat(const std::string& kind, const std::string& code, int slot) {
    TNUXTORTable table;
    sistema().Openfiles(table, "SFixed" + Settings().PREFIJOINV + Settings().EXTDATOS,
                        Settings().DATABASEPATH + Settings().DATAPATH, &sistema().qzDataBaseI, true);
    EXPECT_TRUE(table.FindKey({Variant(kind), Variant(code)}));
    nuxtor::TField* field = table.FieldByName("FX_ESTADISTICA");
    // The bytes are copied out before the table closes, and a null field becomes an empty record
    // instead of being read.
    const std::vector<uint8_t> bytes = field->IsNull() ? std::vector<uint8_t>() : field->AsBytes();
    table.Close();
    // The view only points into `bytes`, which therefore has to live until the value has been
    // taken from the record.
    return TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        .Get(0, 16, slot);
  }
  // Sets fields of the ledger row `id`.
  void Edit(const std::string& prefix, int32_t id, const std::function<void(TNUXTORTable&)>& edit) {
    TNUXTORTable table;
    ledger_test::OpenLedger(*modules, table, prefix);
    // The index has to be chosen before FindKey, because the key given is the row's autoincrement
    // and not the primary key of the ledger.
    table.SetIndexName(prefix + "_KEYAUTOINC");
    // If the row is missing, ASSERT leaves this helper only; the calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(table.FindKey({Variant(id)}));
    table.Edit();
    edit(table);
    table.Post();
    table.Close();
  }
  // The content of the tables a queue can touch, keyed by table name. Two snapshots compared with
  // == show whether a refused or failed queue left a trace, counters in SSistema included.
  std::map<std::string, std::vector<std::string>> Snapshot() {
    std::map<std::string, std::vector<std::string>> rows;
    for (const char* name : {"Scuentasxcobrar", "Scuentasxpagar", "SRetencioncliente", "SRetencionProveedor",
                             "SSistema", "SOperacionInv", "SDetalleVenta"})
      rows[name] = TableRows(*modules, name);
    // Kept out of the list above because its name carries the inventory prefix from the settings.
    rows["SFixed"] = TableRows(*modules, "SFixed" + Settings().PREFIJOINV);
    return rows;
  }
};

// ---- The advance from change inside the invoice's transaction.

TEST_F(LedgerQueueTest, AdvanceFromChangeJoinsTheInvoiceTransaction) {
  // Read before the run so that the last check can measure the increase alone.
  const Currency advances = Fixed("9", "C0001", "FX_SALDOADELANTO");
  auto run = CreditInvoice(*modules);
  // Must come before Run(), since it installs the step from which the queue is posted.
  QueueAdvance(*run, *modules, false);
  run->DeriveSwitches();
  run->Run();
  ASSERT_TRUE(run->OkUpdate);
  const auto rows = ledger_test::OfKind(ledger_test::Rows(*modules, "FCC"), 6);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Codigo, "C0001");
  EXPECT_EQ(rows[0].Monto, Curr("20"));
  EXPECT_EQ(rows[0].Saldo, Curr("20"));
  // The trailing space belongs to the stored memo line; the text queued by ChangeAdvance has none.
  EXPECT_EQ(ledger_test::FirstLine(rows[0].Memo), "Adelanto x Cambio Documento #00000125 ");
  EXPECT_EQ(rows[0].Numero, "00000040");
  EXPECT_EQ(rows[0].Pagos[0].MontoPago, Curr("20"));
  EXPECT_EQ(Counter("NO_RECIBOCAJA"), 41);
  EXPECT_EQ(Fixed("9", "C0001", "FX_SALDOADELANTO") - advances, Curr("20"));
}

// The queue commits nothing of its own: a failure after it, or inside it,
// takes the invoice and the advance back together.
TEST_F(LedgerQueueTest, AFailureAfterOrInsideTheQueueRollsTheInvoiceBackWithTheAdvance) {
  // Two failures are tried from the same starting state: first an exception thrown after the queue
  // has finished, then a write that fails while it is working. Both must leave the receivable
  // snapshot as it was.
  const auto before = ReceivableSnapshot(*modules);
  {
    auto run = CreditInvoice(*modules);
    QueueAdvance(*run, *modules, false);
    // A copy of the step is taken before LastStep is replaced. The new lambda has to call the old
    // step; calling run->LastStep from inside it would call itself without end.
    auto queue_step = run->LastStep;
    run->LastStep = [queue_step] {
      queue_step();
      throw std::runtime_error("fallo simulado");
    };
    run->DeriveSwitches();
    EXPECT_THROW(run->Run(), std::runtime_error);
    EXPECT_FALSE(run->OkUpdate);
  }
  EXPECT_EQ(ReceivableSnapshot(*modules), before);
  {
    auto run = CreditInvoice(*modules);
    QueueAdvance(*run, *modules, true);
    run->DeriveSwitches();
    EXPECT_THROW(run->Run(), std::runtime_error);
  }
  EXPECT_EQ(ReceivableSnapshot(*modules), before);
  // The invoice's own number is given back as well: the counter still offers 125.
  EXPECT_EQ(Counter("NO_FACTURA"), 125);
}

// ---- Numbers of one run.

TEST_F(LedgerQueueTest, NumbersOfOneRun) {
  // One row of the table below. `queue`, `all_advances` and `igualar` are the input; `numbers` and
  // `counters` are what must be found after the run. The initialisers are positional, so a new
  // field has to keep this order or every case must be adapted.
  struct Case {
    const char* what;
    std::string prefix;
    std::vector<TTransacciones> queue;
    bool all_advances = false;
    bool igualar = false;
    std::vector<std::string> numbers;  // of the rows written, in order
    std::map<std::string, int32_t> counters;
  };
  // A credit or debit note of 10.00. `clean` asks for a number of its own instead of the one
  // shared by the run; `book` marks it as affecting the tax book, which matters together with
  // IGUALARCORRELATIVO.
  auto note = [](int32_t kind, bool clean, bool book = false) {
    TTransacciones t = Transaction(kind, "C0001", "10");
    t.TransCuentasX.Cx_CleanCorrelativo = clean;
    t.TransCuentasX.Cx_AfectaLib = book;
    return t;
  };
  // The supplier's payment arrives with a number given by the user, here "CH-991". It must be
  // kept, and the receipt counter must stay at 40.
  TTransacciones supplier_payment = Transaction(4, "PR001", "30");
  supplier_payment.TransCuentasX.Cx_Numero = "CH-991";
  const std::vector<Case> cases = {
      {"two credit notes share one number", "FCC", {note(5, false), note(5, false)}, false, false,
       {"00000007", "00000007"}, {{"NO_NOTASCREDITO", 8}}},
      {"with their own correlative, two numbers", "FCC", {note(5, true), note(5, true)}, false, false,
       {"00000007", "00000008"}, {{"NO_NOTASCREDITO", 9}}},
      {"a receipt paid only with advances draws none", "FCC", {Transaction(4, "C0001", "10")}, true, false, {""},
       {{"NO_RECIBOCAJA", 40}}},
      {"a supplier payment keeps its number", "FCP", {supplier_payment}, false, false, {"CH-991"},
       {{"NO_RECIBOCAJA", 40}}},
      {"a book note shares the returns' numbers", "FCC", {note(5, false, true)}, false, true, {"00000060"},
       {{"NO_DEVOLUCION", 61}, {"NO_NOTASCREDITO", 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one company, so the counters are put back before each of them. Otherwise the
    // second case would start at 8 and not at 7.
    SetCounter("NO_RECIBOCAJA", 40);
    SetCounter("NO_NOTASCREDITO", 7);
    SetCounter("NO_DEVOLUCION", 60);
    {
      TNUXTORTable& config = OpenSistema();
      config.First();
      config.Edit();
      // Written for both values, so that a case with the option on cannot carry over into the next
      // one.
      config.FieldByName("IGUALARCORRELATIVO")->SetAsBoolean(c.igualar);
      config.Post();
      config.Close();
    }
    // Rows of the earlier cases remain in the ledger. The new ones are taken to start at this
    // index in the primary order.
    const auto before = ledger_test::Rows(*modules, c.prefix).size();
    LedgerQueuePoster queue = Queue(c.prefix);
    queue.ListUpdate = c.queue;
    if (c.all_advances) {
      // The whole payment comes from an advance, so no money is received: the row keeps an empty
      // number and NO_RECIBOCAJA stays at 40.
      queue.FormadePago[0].TipoPago = 6;
      queue.FormadePago[0].MontoPago = Curr("10");
    } else {
      queue.FormadePago[0] = CashLine("10");
    }
    ASSERT_TRUE(queue.ActualizarTransacciones()) << queue.Error;
    const auto rows = ledger_test::Rows(*modules, c.prefix);
    // ASSERT, because the loop below indexes by the expected count and would read past the end if
    // fewer rows had been written.
    ASSERT_EQ(rows.size() - before, c.numbers.size());
    for (std::size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(rows[before + i].Numero, c.numbers[i]);
    for (const auto& [counter, value] : c.counters) EXPECT_EQ(Counter(counter), value) << counter;
  }
}

// Covers both directions of a link by position. Backward, the payment at index 1 takes the number
// and unique code of the document at index 0; forward, the target has no code yet and the queue
// must be refused.
TEST_F(LedgerQueueTest, APositionLinksToTheRowOfAnEarlierTransaction) {
  LedgerQueuePoster queue = Queue();
  TTransacciones document = Transaction(1, "C0001", "100");
  document.TransCuentasX.Cx_Numero = "F-77";
  TTransacciones payment = Transaction(54, "C0001", "100");
  // Index 0 is `document`, which stands before the payment in ListUpdate and so is already written
  // when the payment needs its code.
  payment.TransCuentasX.Cx_Posicion = 0;
  queue.ListUpdate = {document, payment};
  queue.FormadePago[0] = CashLine("100");
  ASSERT_TRUE(queue.ActualizarTransacciones()) << queue.Error;
  const auto rows = ledger_test::Rows(*modules, "FCC");
  const auto paid = ledger_test::OfKind(rows, 54);
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_EQ(paid[0].Numero2, "F-77");
  // The link holds the other row's unique code (CODIGOUNICO), not its BASE_AUTOINCREMENT, which is
  // the number that Seed returns.
  EXPECT_EQ(paid[0].Link, ledger_test::OfKind(rows, 1).back().Code);
  // The number drawn is also written back into the queue in memory, where a caller can read it
  // after the run.
  EXPECT_EQ(queue.ListUpdate[1].TransCuentasX.Cx_Numero, "00000040");

  // A link forward, to a row not yet written, is refused whole.
  const auto before = Snapshot();
  // A new poster, so that the error and the numbers of the first run play no part in this one.
  LedgerQueuePoster forward = Queue();
  TTransacciones early = Transaction(54, "C0001", "5");
  early.TransCuentasX.Cx_Posicion = 1;
  forward.ListUpdate = {early, document};
  // The queue runs in its own transaction here, so a refusal comes back as false with a text in
  // Error and not as an exception.
  EXPECT_FALSE(forward.ActualizarTransacciones());
  EXPECT_NE(forward.Error.find("posición"), std::string::npos) << forward.Error;
  EXPECT_EQ(Snapshot(), before);
}

// ---- Applying payments.

// A document at factor 4.00 (10.00 foreign, 40.00 local) paid 10.00 foreign
// as 51.60 local: both balances 0, and after the queue a debit note of the
// 11.60 left, 10.00 base and 1.60 tax, under a number of its own.
TEST_F(LedgerQueueTest, APaymentThatExhaustsTheForeignBalanceLeavesAnExchangeDifferenceNote) {
  using ledger_test::TSeed;
  // DocumentSeed fills the local side only, so the foreign side is added by hand: 10.00 at factor
  // 4 makes the 40.00 of the local amount.
  TSeed seed = ledger_test::DocumentSeed("C0001", 1, "40", "F-9");
  seed.MontoExt = seed.SaldoExt = "10";
  seed.Factor = "4";
  seed.Moneda = 2;
  const int32_t id = ledger_test::Seed(*modules, "FCC", seed);
  const Currency balance = Fixed("9", "C0001", "FX_SALDO");
  LedgerQueuePoster queue = Queue();
  // The factor on the day of payment: 10.00 foreign x 5.16 = 51.60 local, against 40.00 when the
  // document was issued. The 11.60 between them is what the note has to carry.
  queue.RealFactor = Curr("5.16");
  TTransacciones payment = Transaction(54, "C0001", "51.60");
  RegCuentasX& r = payment.TransCuentasX;
  r.Cx_MontoExt = Curr("10");
  r.Cx_RebajaSaldo = true;
  r.Cx_Numero2 = "F-9";
  // The code is read back from the table because the row gets it when it is posted; Seed returns
  // only the autoincrement.
  r.Cx_CodigoUnico2 = ledger_test::Row(*modules, "FCC", id).Code;
  queue.ListUpdate = {payment};
  queue.FormadePago[0] = CashLine("51.60");
  ASSERT_TRUE(queue.ActualizarTransacciones()) << queue.Error;
  const ledger_test::TRow document = ledger_test::Row(*modules, "FCC", id);
  // The payment exceeds the local balance, and 40.00 - 51.60 would give -11.60. The balance is
  // closed at zero and the difference goes to the note instead.
  EXPECT_EQ(document.Saldo, Currency());
  EXPECT_EQ(document.SaldoExt, Currency());
  EXPECT_EQ(document.UltMonto, Curr("51.60"));
  EXPECT_EQ(document.UltDcto, "00000040");
  const auto notes = ledger_test::OfKind(ledger_test::Rows(*modules, "FCC"), 2);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Monto, Curr("11.60"));
  // Drawn from NO_NOTASDEBITO, which SetUp leaves at 3, and not from the receipt counter that
  // numbered the payment.
  EXPECT_EQ(notes[0].Numero, "00000003");
  EXPECT_EQ(notes[0].Numero2, "F-9");
  EXPECT_EQ(notes[0].Link, document.Code);
  EXPECT_EQ(ledger_test::FirstLine(notes[0].Memo), "Nota de Débito por diferencial cambiario  ");
  EXPECT_EQ(ledger_test::FirstLine(notes[0].Memo, 1), "Cambio Original : 4 Cambio Actual : 5.16 ");
  TNUXTORTable table;
  ledger_test::OpenLedger(*modules, table, "FCC");
  // The note is written after the payment, so it is the last row of the ledger.
  table.Last();
  // The difference already includes the tax: 11.60 / 1.16 = 10.00 of base, and 16 % of that is
  // 1.60.
  EXPECT_EQ(table.FieldByName("FCC_BASEIMPONIBLE")->AsCurrency(), Curr("10"));
  EXPECT_EQ(table.FieldByName("FCC_MTOIMPUESTO1")->AsCurrency(), Curr("1.60"));
  EXPECT_TRUE(table.FieldByName("FCC_AFECTALIBROVENTAS")->AsBoolean());
  table.Close();
  EXPECT_EQ(Counter("NO_NOTASDEBITO"), 4);
  // The payment lowers the balance; the note moves statistics only.
  EXPECT_EQ(balance - Fixed("9", "C0001", "FX_SALDO"), Curr("51.60"));
}

// Adds an invoice with a salesman's commission to the queue fixture. A test seeds it with
// SeedInvoice, pays with Pay and then calls Header(), which returns the header's figures and fills
// lines_ for the checks on the lines.
class CommissionTest : public LedgerQueueTest {
 protected:
  // Invoice "F-500" of 1,000.00 with commission 80.00, 50 % earned and
  // `paid` already paid to the salesman, balance 500.00, two lines whose
  // commission is held. Returns the ledger row.
  int32_t SeedInvoice(const char* paid) {
    TDataModuleTrans& trans = modules->DataModuleTrans;
    trans.TransaccionesDeInventarioOpenFiles(&sistema().qzDataBaseI, false);
    TNUXTORTable& headers = trans.FTI_OPERACIONINV;
    headers.Insert();
    headers.FieldByName("FTI_TIPO")->SetAsInteger(11);
    headers.FieldByName("FTI_STATUS")->SetAsInteger(1);
    headers.FieldByName("FTI_DOCUMENTO")->SetAsString("F-500");
    headers.FieldByName("FTI_COMISIONVENTA")->SetAsCurrency(Curr("80"));
    headers.FieldByName("FTI_PORCENTPERIODO")->SetAsCurrency(Curr("50"));
    headers.FieldByName("FTI_MONTOPERIODO")->SetAsCurrency(Curr("40"));
    headers.FieldByName("FTI_MONTOPAGADO")->SetAsCurrency(Curr(paid));
    headers.Post();
    // Read after Post, when the header has its autoincrement. The lines are tied to the header by
    // this number, so the header has to be written first.
    header_ = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    TNUXTORTable& lines = trans.FTI_ITEMSVTA;
    for (int line = 0; line < 2; ++line) {
      lines.Insert();
      lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
      lines.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(Day(3, 1));
      lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(header_);
      lines.FieldByName("FDI_DOCUMENTO")->SetAsString("F-500");
      lines.FieldByName("FDI_CODIGO")->SetAsString(line == 0 ? "P0001" : "P0002");
      lines.FieldByName("FDI_LINEA")->SetAsInteger(line);
      lines.FieldByName("FDI_COMISIONBLOQUEADA")->SetAsBoolean(true);
      lines.Post();
    }
    trans.TransaccionesDeInventarioCloseFiles();
    ledger_test::TSeed seed = ledger_test::DocumentSeed("C0001", 1, "1000", "F-500");
    // DocumentSeed makes balance and amount equal; lowering the balance turns the row into an
    // invoice of 1,000.00 of which half is already collected.
    seed.Saldo = "500";
    const int32_t id = ledger_test::Seed(*modules, "FCC", seed);
    // TSeed has no field for VIENEDE, so the value is set on the row once it exists.
    Edit("FCC", id, [](TNUXTORTable& t) { t.FieldByName("FCC_VIENEDE")->SetAsInteger(2); });
    return id;
  }
  // Pays `amount` of the invoice in cash (kind 54).
  void Pay(int32_t id, const char* amount) {
    // Each call posts a queue of its own, with a receipt number of its own. A failed ASSERT leaves
    // Pay only, so the test's later checks still run.
    LedgerQueuePoster queue = Queue();
    TTransacciones payment = Transaction(54, "C0001", amount);
    payment.TransCuentasX.Cx_Numero2 = "F-500";
    payment.TransCuentasX.Cx_CodigoUnico2 = ledger_test::Row(*modules, "FCC", id).Code;
    queue.ListUpdate = {payment};
    queue.FormadePago[0] = CashLine(amount);
    ASSERT_TRUE(queue.ActualizarTransacciones()) << queue.Error;
  }
  // (FTI_PORCENTPERIODO, FTI_MONTOPERIODO) and the lines' (held, release).
  std::pair<Currency, Currency> Header() {
    // Besides returning the header's figures this refills lines_, so a test has to call it before
    // looking at them. If no header matches header_, the pair comes back as zeros.
    TDataModuleTrans& trans = modules->DataModuleTrans;
    trans.TransaccionesDeInventarioOpenFiles(&sistema().qzDataBaseI, false);
    TNUXTORTable& headers = trans.FTI_OPERACIONINV;
    std::pair<Currency, Currency> out;
    for (headers.First(); !headers.Eof(); headers.Next())
      if (headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger() == header_)
        out = {headers.FieldByName("FTI_PORCENTPERIODO")->AsCurrency(),
               headers.FieldByName("FTI_MONTOPERIODO")->AsCurrency()};
    // Cleared first, so that a second call does not append the same lines again.
    lines_.clear();
    TNUXTORTable& lines = trans.FTI_ITEMSVTA;
    for (lines.First(); !lines.Eof(); lines.Next())
      if (lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() == header_)
        lines_.push_back({lines.FieldByName("FDI_COMISIONBLOQUEADA")->AsBoolean(),
                          lines.FieldByName("FDI_DOCUMENTOLIBERACION")->AsString()});
    trans.TransaccionesDeInventarioCloseFiles();
    return out;
  }
  // FTI_AUTOINCREMENT of the seeded invoice, by which Header() finds the header and its lines; 0
  // until SeedInvoice has run.
  int32_t header_ = 0;
  // Held flag and releasing document of the invoice's lines, as of the last call to Header().
  std::vector<std::pair<bool, std::string>> lines_;
};

TEST_F(CommissionTest, APartialPaymentEarnsItsShare) {
  const int32_t id = SeedInvoice("20");
  Pay(id, "250");
  EXPECT_EQ(Header(), std::make_pair(Curr("75"), Curr("60")));
  ASSERT_EQ(lines_.size(), 2u);
  for (const auto& line : lines_) EXPECT_TRUE(line.first);
}

// The 500.00 closes the balance, and the rule changes: the header gets what the salesman has not
// been paid yet, rather than the sum of the shares.
TEST_F(CommissionTest, APaymentThatSettlesTheInvoiceReleasesTheHeldCommission) {
  const int32_t id = SeedInvoice("30");
  Pay(id, "500");
  // 80.00 − 30.00 paid: 50.00, 62.5 %.
  EXPECT_EQ(Header(), std::make_pair(Curr("62.5"), Curr("50")));
  ASSERT_EQ(lines_.size(), 2u);
  // The lines are no longer held and name the receipt that released them, number 40 of
  // NO_RECIBOCAJA.
  for (const auto& line : lines_) EXPECT_EQ(line, std::make_pair(false, std::string("00000040")));
}

// ---- Balances, statistics and vouchers.

TEST_F(LedgerQueueTest, BalancesAndStatisticsByKindAndPeriod) {
  // Slots of the statistics record that Stat() reads: number of credit notes, number of payments
  // and amount paid.
  constexpr int kNumNotasCredito = 15, kNumPagos = 11, kMontoEnPagos = 12;
  const Currency balance = Fixed("9", "C0001", "FX_SALDO");
  const double notes = Stat("9", "C0001", kNumNotasCredito), payments = Stat("9", "C0001", kNumPagos),
               paid = Stat("9", "C0001", kMontoEnPagos);
  LedgerQueuePoster queue = Queue();
  TTransacciones outside = Transaction(55, "C0001", "7");
  // Dated after the end of the period, 31/03/2026. It still counts for the balance (3.00 + 7.00 =
  // 10.00) but must not reach the statistics.
  outside.TransCuentasX.Cx_FechaEmision = Day(4, 2);
  queue.ListUpdate = {Transaction(5, "C0001", "10"), Transaction(55, "C0001", "3"), outside,
                      Transaction(4, "C0001", "25")};
  queue.FormadePago[0] = CashLine("25");
  ASSERT_TRUE(queue.ActualizarTransacciones()) << queue.Error;
  // The note of kind 5 leaves the balance; the applied notes lower it, the
  // one outside the period too; a receipt (kind 4) moves no balance.
  EXPECT_EQ(balance - Fixed("9", "C0001", "FX_SALDO"), Curr("10"));
  // Statistics only of the kinds that count, inside the period: the
  // applied note of 3.00 and the receipt.
  EXPECT_DOUBLE_EQ(Stat("9", "C0001", kNumNotasCredito) - notes, 1);
  EXPECT_DOUBLE_EQ(Stat("9", "C0001", kNumPagos) - payments, 1);
  EXPECT_DOUBLE_EQ(Stat("9", "C0001", kMontoEnPagos) - paid, 25);
}

// One supplier payment with 12.00 withheld produces three things: a voucher still without a
// number, a numbered voucher, and a note for the amount withheld. Vouchers and note take their
// numbers from separate counters, 900 and 30, so a mix-up would show.
TEST_F(LedgerQueueTest, SupplierVouchersAndTheWithholdingNote) {
  Settings().UnaSolaRetencion = false;
  SetCounter("NO_RETENCIONPROVEEDOR", 900);
  SetCounter("NO_NOTAXRETENCIONCXP", 30);
  LedgerQueuePoster queue = Queue("FCP");
  TTransacciones payment = Transaction(4, "PR001", "116");
  payment.TransCuentasX.Cx_Numero = "CH-5";
  payment.TransCuentasX.Cx_NotaXRetencion = true;
  payment.TransCuentasX.Cx_MontoRetencion = Curr("12");
  payment.TransCuentasX.Cx_Descripcion[0] = "F-1, F-2";
  queue.ListUpdate = {payment};
  // Without Cx_EsRetencion the voucher gets the word "PENDIENTE" instead of a number, and points
  // to the payment through FCP_NUMERO2.
  TTransacciones pending = Transaction(1, "PR001", "0");
  pending.TransCuentasX.Cx_MontoRetencion = Curr("12");
  TTransacciones numbered = pending;
  // The same voucher marked as a withholding draws from NO_RETENCIONPROVEEDOR and becomes
  // "00000900".
  numbered.TransCuentasX.Cx_EsRetencion = true;
  queue.ListRetenciones = std::vector<TTransacciones>{pending, numbered};
  ASSERT_TRUE(queue.ActualizarTransacciones()) << queue.Error;
  TNUXTORTable vouchers;
  sistema().Openfiles(vouchers, HistoryFile("SRetencionProveedor"), HistoryFolder(), &sistema().qzDataBaseI, true);
  std::vector<std::pair<std::string, std::string>> rows;
  for (vouchers.First(); !vouchers.Eof(); vouchers.Next())
    rows.push_back({vouchers.FieldByName("FCP_NUMERO")->AsString(), vouchers.FieldByName("FCP_NUMERO2")->AsString()});
  vouchers.Close();
  ASSERT_GE(rows.size(), 2u);
  // Only the last two rows are compared, in the order of ListRetenciones, so vouchers that were
  // already in the table do no harm.
  EXPECT_EQ(rows[rows.size() - 2], std::make_pair(std::string("PENDIENTE"), std::string("CH-5")));
  EXPECT_EQ(rows.back().first, "00000900");
  const auto notes = ledger_test::OfKind(ledger_test::Rows(*modules, "FCP"), 5);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back().Numero, "00000030");
  EXPECT_EQ(notes.back().Numero2, "CH-5");
  EXPECT_EQ(notes.back().Monto, Curr("12"));
  EXPECT_EQ(notes.back().Saldo, Curr("12"));
  EXPECT_EQ(ledger_test::FirstLine(notes.back().Memo), "Nota X Retenciones sobre documentos ");
  // The poster hands the note's unique code to its caller, the same value that the row carries.
  EXPECT_EQ(queue.AutoNotaRetencion, notes.back().Code);
}

// The receivable ledger has no withholding note: a customer transaction
// asking for one is refused whole, naming the ledger.
TEST_F(LedgerQueueTest, ACustomerWithholdingNoteIsRefused) {
  const auto before = Snapshot();
  LedgerQueuePoster queue = Queue();
  TTransacciones payment = Transaction(4, "C0001", "50");
  payment.TransCuentasX.Cx_NotaXRetencion = true;
  payment.TransCuentasX.Cx_MontoRetencion = Curr("5");
  queue.ListUpdate = {payment};
  queue.FormadePago[0] = CashLine("50");
  EXPECT_FALSE(queue.ActualizarTransacciones());
  EXPECT_NE(queue.Error.find("FCC"), std::string::npos) << queue.Error;
  EXPECT_EQ(Snapshot(), before);
  // The refusal must leave the queue in memory clean too: no receipt number may remain in an entry
  // that was never written.
  EXPECT_TRUE(queue.ListUpdate[0].TransCuentasX.Cx_Numero.empty());
}

// ---- All or nothing on its own.

TEST_F(LedgerQueueTest, EveryFailingWriteLeavesTheQueueUnwrittenAndTrainingWritesNothing) {
  using ledger_test::TSeed;
  TSeed seed = ledger_test::DocumentSeed("C0001", 1, "40", "F-9");
  seed.MontoExt = seed.SaldoExt = "10";
  seed.Factor = "4";
  const int32_t id = ledger_test::Seed(*modules, "FCC", seed);
  // Builds the same queue for each attempt, since a poster is used for one run only. The cash line
  // covers the payment and the advance, 51.60 + 4.00 = 55.60; the credit note brings in no money.
  // The payment repeats the exchange-difference case, so the extra note is among the writes put to
  // the test.
  auto fill = [&](LedgerQueuePoster& queue) {
    TTransacciones payment = Transaction(54, "C0001", "51.60");
    payment.TransCuentasX.Cx_MontoExt = Curr("10");
    payment.TransCuentasX.Cx_RebajaSaldo = true;
    payment.TransCuentasX.Cx_CodigoUnico2 = ledger_test::Row(*modules, "FCC", id).Code;
    queue.ListUpdate = {Transaction(5, "C0001", "10"), payment, Transaction(6, "C0001", "4")};
    queue.FormadePago[0] = CashLine("55.60");
    queue.ListRetenciones = std::vector<TTransacciones>{Transaction(4, "C0001", "0")};
  };
  const auto before = Snapshot();
  Settings().InTraining = true;
  {
    LedgerQueuePoster queue = Queue();
    fill(queue);
    // In training mode the queue reports success, although the snapshot below must show that
    // nothing was written.
    EXPECT_TRUE(queue.ActualizarTransacciones());
  }
  // Has to be switched off before the writes are counted, because in training there would be none
  // to count.
  Settings().InTraining = false;
  EXPECT_EQ(Snapshot(), before);

  // The tables the queue writes through (the ledgers are its own).
  TDataModuleTrans& trans = modules->DataModuleTrans;
  trans.TransaccionesDeInventarioOpenFiles(&sistema().qzDataBaseI, false);
  TNUXTORTable cuentas, vouchers;
  ledger_test::OpenLedger(*modules, cuentas, "FCC");
  sistema().Openfiles(vouchers, HistoryFile("SRetencioncliente"), HistoryFolder(), &sistema().qzDataBaseI, true);
  sistema().SistemaOpenFiles();
  // The faults are tied to these table objects, not to table names. A write through another object
  // on the same table would go unnoticed, which is why `act` hands over `cuentas` and `vouchers`.
  kelvo_test::TWriteFaults faults({&cuentas, &vouchers, &sistema().FX_FIXED, &sistema().F_CONFIGINIT,
                                   &trans.FTI_OPERACIONINV, &trans.FTI_ITEMSVTA});
  // One attempt with a fresh poster. When failure is expected, the error must be the injected one,
  // which rules out a refusal for some other reason, and the payment must not keep the number
  // drawn for it.
  auto act = [&](bool expect_ok) {
    LedgerQueuePoster queue = Queue();
    fill(queue);
    queue.FileCx = &cuentas;
    queue.FileTableRetencion = &vouchers;
    const bool ok = queue.ActualizarTransacciones();
    EXPECT_EQ(ok, expect_ok) << queue.Error;
    if (!ok) {
      EXPECT_EQ(queue.Error, kelvo_test::TWriteFaults::kFailure);
      EXPECT_TRUE(queue.ListUpdate[1].TransCuentasX.Cx_Numero.empty());
    }
  };
  int writes = 0;
  {
    // Counted inside a transaction of the test's own, then rolled back.
    TDataTransaction outer(sistema().qzDataBaseI, {});
    // This attempt must succeed, since it sets how many writes there are to fail. The surrounding
    // transaction lets the queue write for real and still be undone.
    writes = faults.Count([&] { act(true); });
    outer.Rollback();
  }
  EXPECT_EQ(Snapshot(), before);
  // A lower bound, so that a queue that wrote next to nothing could not pass as tested.
  EXPECT_GE(writes, 8);
  // Goes through the writes counted above. The ledger must match its earlier state after each
  // failed attempt, for which Snapshot is passed along.
  faults.EachWriteFails(writes, [] {}, [&] { act(false); }, [&] { return Snapshot(); }, [] {});
}

// ---- The window.

TEST_F(LedgerQueueTest, TheWindowPostsItsQueueOnceAndClosesItself) {
  auto poster = std::make_unique<LedgerQueuePoster>(*modules);
  poster->FormadePago[0] = CashLine("20");
  poster->ListUpdate = {ChangeAdvance("00000125", "20"), ChangeAdvance("00000126", "5")};
  // The window takes over the poster; from here on it is reached through form.Poster().
  TFormUpdate form(std::move(poster));
  EXPECT_EQ(form.LabelUpdate->text(), "Espere Actualizando ...");
  form.close();  // not while posting
  EXPECT_EQ(form.exec(), mrOk);
  EXPECT_TRUE(form.Posted());
  EXPECT_FALSE(form.Failure);
  // The range of the bar is the number of entries in the queue, two here, and it must end full.
  EXPECT_EQ(form.PBarUpdate->maximum(), 2);
  EXPECT_EQ(form.PBarUpdate->value(), 2);
  EXPECT_TRUE(form.grab().save(QDir(KELVO_SCREENSHOT_DIR).filePath("form_update.png")));
  // Both advances share the run's one cash receipt.
  const auto rows = ledger_test::OfKind(ledger_test::Rows(*modules, "FCC"), 6);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Numero, "00000040");
  EXPECT_EQ(rows[1].Numero, "00000040");

  // A failing queue in its own transaction: the window closes, nothing is
  // written and the reason is kept for the caller's message.
  const auto before = Snapshot();
  auto failing = std::make_unique<LedgerQueuePoster>(*modules);
  TTransacciones forward = Transaction(6, "C0001", "1");
  // The queue has a single entry, at index 0, so position 3 points to a row that is never written
  // and the queue is refused.
  forward.TransCuentasX.Cx_Posicion = 3;
  failing->ListUpdate = {forward};
  TFormUpdate refused(std::move(failing));
  EXPECT_EQ(refused.exec(), mrCancel);
  // A refusal by the queue is not a Failure of the window; the reason is found in the poster's
  // Error.
  EXPECT_FALSE(refused.Failure);
  EXPECT_FALSE(refused.Poster().Error.empty());
  EXPECT_EQ(Snapshot(), before);
}

// Inside a document's open transaction the window shows while the queue
// posts, with no modal loop, and hides again; the owner decides.
TEST_F(LedgerQueueTest, TheWindowShownInsideAnOpenTransactionLeavesTheOutcomeToItsOwner) {
  const auto before = Snapshot();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing" : "posting");
    auto poster = std::make_unique<LedgerQueuePoster>(*modules);
    poster->FormadePago[0] = CashLine("20");
    TTransacciones advance = ChangeAdvance("00000125", "20");
    if (fails) advance.TransCuentasX.Cx_Posicion = 3;  // a link forward: refused
    poster->ListUpdate = {advance};
    TFormUpdate form(std::move(poster));
    bool shown_while_posting = false;
    // The window has already installed its own handler. It is copied and called first from the new
    // one, so that the window goes on behaving as it does outside the test.
    const auto progress = form.Poster().OnProgress;
    form.Poster().OnProgress = [&, progress](int32_t position, int32_t range) {
      progress(position, range);
      // Visibility is remembered from inside the progress call, the one moment when the test gets
      // control while PostShown is at work.
      shown_while_posting = shown_while_posting || form.isVisible();
    };
    // Opened before PostShown, so that the queue finds a transaction in progress and leaves commit
    // and rollback to it.
    TDataTransaction document(sistema().qzDataBaseI, {});
    if (fails) {
      // With an owner above it the queue reports failure by an exception, where exec() turned the
      // same refusal into mrCancel.
      EXPECT_ANY_THROW(form.PostShown());
    } else {
      EXPECT_TRUE(form.PostShown()) << form.Poster().Error;
      // The row is visible to a read on the same database before any commit, which proves the
      // queue did write.
      EXPECT_EQ(ledger_test::OfKind(ledger_test::Rows(*modules, "FCC"), 6).size(), 1u) << "written, not committed";
    }
    EXPECT_TRUE(shown_while_posting);
    EXPECT_FALSE(form.isVisible());
    document.Rollback();  // the owner's choice: nothing of the queue stays
    EXPECT_EQ(Snapshot(), before);
  }
}

// ---- kill -9.

KELVO_SCENARIO(post_invoice_with_advance_killed_at) {
  // Runs in a child process: args[0] gives the company to open, args[1] the commit step to die at.
  // The period is set again because the child does not go through SetUp.
  ChildCompany company(args.at(0));
  Settings().FechaInitPeriodo = "01/03/2026";
  Settings().FechaFinPeriodo = "31/03/2026";
  auto run = CreditInvoice(*company.modules);
  QueueAdvance(*run, *company.modules, false);
  run->DeriveSwitches();
  SameRunEveryTime();
  // Set just before Run(), so that the steps counted are those of this posting and not of the
  // preparation.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  run->Run();
  // Reached when the process was not killed; the exit code says whether the invoice was posted.
  return run->OkUpdate ? 0 : 1;
}

// A queue of its own (a note, an advance and a receipt of C0001), killed at
// the step given in args[1].
KELVO_SCENARIO(post_queue_killed_at) {
  ChildCompany company(args.at(0));
  Settings().FechaInitPeriodo = "01/03/2026";
  Settings().FechaFinPeriodo = "31/03/2026";
  LedgerQueuePoster queue(*company.modules, "FCC");
  queue.FormadePago[0] = CashLine("30");
  // Three kinds that touch different things: the note and the advance add ledger rows, the advance
  // also moves the customer's advance balance, and the receipt counts in the statistics.
  queue.ListUpdate = {Transaction(5, "C0001", "10"), ChangeAdvance("00000125", "20"), Transaction(4, "C0001", "30")};
  SameRunEveryTime();
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  return queue.ActualizarTransacciones() ? 0 : 1;
}

TEST_F(LedgerQueueTest, AChildKilledAtEveryStepOfAQueueCommitLeavesAllOrNothing) {
  // The helper returns a count, and the lower bound of 5 keeps the test from passing when the
  // child was hardly ever killed.
  EXPECT_GE(KillAtEveryCommitStep("post_queue_killed_at", {}, {"Scuentasxcobrar", "SFixed"}), 5);
}

// The same check for the nested case: the queue runs inside the invoice's transaction, so one
// commit carries both, and no kill may leave an invoice without its advance or the reverse.
TEST_F(LedgerQueueTest, AChildKilledAtEveryStepOfTheInvoiceWithItsAdvanceLeavesAllOrNothing) {
  EXPECT_GE(KillAtEveryCommitStep("post_invoice_with_advance_killed_at", {},
                                  {"Scuentasxcobrar", "SFixed", "SHistoricoCliente"}),
            5);
}

}  // namespace
