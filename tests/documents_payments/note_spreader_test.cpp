// The note of a return spread over the open documents of the ledger, on a
// copied demo company (amount decimals 2).
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/documents_payments/ledger_rows.h"
#include "tests/documents_payments/payment_fixture.h"

namespace {

// Checks how a return's note is divided among a customer's or supplier's open ledger documents.
// Rows are added to the ledger first, then ReadTransacciones loads those that qualify into
// ListaTransacciones, and ListaTransaccionesClickCheck marks entries and assigns each what is left
// of the note. GetAsignado and PutStatus report on the marks made so far. Spreaders in one test
// work on the same ledger table, so reading must give it back with its index and range as they
// were.
class NoteSpreaderTest : public PaymentTest {
 protected:
  // The return kind decides which ledger is read, customers by default. A factor of 1 leaves
  // amounts as they are; a test that converts sets its own before reading.
  NoteSpreader Spreader(const char* note, TOpInventario kind = _DevVentas, const std::string& code = "CN1",
                        const std::string& autorizado = "") {
    NoteSpreader s(*modules, kind, code, autorizado);
    s.SourceMonto = Curr(note);
    s.FactorAplicado = Curr("1");
    return s;
  }
  static std::vector<std::string> Numbers(const NoteSpreader& s) {
    std::vector<std::string> numbers;
    for (const TNodoAplicar& node : s.ListaTransacciones) numbers.push_back(node.Numero);
    return numbers;
  }
  // Adds three invoices in spite of its name: 60, 70 and 15, together 145. The last argument sets
  // their due order.
  void TwoInvoices() {
    AddLedgerRow(*modules, TLedgerRow("CN1", 1, "60", "F60", 11, 5));
    AddLedgerRow(*modules, TLedgerRow("CN1", 1, "70", "F70", 12, 9));
    AddLedgerRow(*modules, TLedgerRow("CN1", 1, "15", "F15", 13, 20));
  }
};

TEST_F(NoteSpreaderTest, NoteIsSpreadInTheOrderDocumentsAreMarked) {
  TwoInvoices();
  NoteSpreader s = Spreader("100");
  s.ReadTransacciones();
  ASSERT_EQ(Numbers(s), (std::vector<std::string>{"F60", "F70", "F15"})) << "due date order";
  EXPECT_EQ(s.SaldoTotal, Curr("145"));
  auto& list = s.ListaTransacciones;
  EXPECT_TRUE(s.ListaTransaccionesClickCheck(0, true));
  EXPECT_TRUE(s.ListaTransaccionesClickCheck(1, true));
  EXPECT_EQ(list[0].Monto, Curr("60"));
  // The first mark takes its full 60, so only 40 of the 70 can be covered from a note of 100.
  EXPECT_EQ(list[1].Monto, Curr("40"));
  EXPECT_FALSE(s.ListaTransaccionesClickCheck(2, true)) << "nothing remains for a third";
  EXPECT_FALSE(list[2].Marcado);
  EXPECT_EQ(list[2].Monto, Curr("0"));
  EXPECT_EQ(s.GetAsignado(), Curr("100"));

  // Unmarking the first frees its 60; the third then takes its 15.
  s.ListaTransaccionesClickCheck(0, false);
  EXPECT_EQ(list[0].Monto, Curr("0"));
  // The freed 60 goes back to the note and is not passed on: the second document keeps its 40
  // until something is marked again.
  EXPECT_EQ(s.GetAsignado(), Curr("40"));
  EXPECT_TRUE(s.ListaTransaccionesClickCheck(2, true));
  EXPECT_EQ(list[2].Monto, Curr("15"));
  const NoteSpreader::TStatus status = s.PutStatus();
  // The note less what is assigned: 100 - (40 + 15) = 45.
  EXPECT_EQ(status.PorAsignar, "45.00");
  EXPECT_EQ(status.Aplicado, "55.00");
  EXPECT_EQ(status.TotalSaldo, "145.00");
  EXPECT_EQ(status.TotalDocumentos, "3");

  NoteSpreader reversed = Spreader("100");
  reversed.ReadTransacciones();
  reversed.ListaTransaccionesClickCheck(1, true);
  reversed.ListaTransaccionesClickCheck(0, true);
  EXPECT_EQ(reversed.ListaTransacciones[1].Monto, Curr("70"));
  // With the order of marking turned round, 70 is covered in full and the document due first gets
  // the remaining 30.
  EXPECT_EQ(reversed.ListaTransacciones[0].Monto, Curr("30"));
}

TEST_F(NoteSpreaderTest, ListsTheKindsOfItsSideAndOnlyTheAuthorisedPersonsDocuments) {
  for (int tipo : {1, 2, 3, 4, 5, 6})
    AddLedgerRow(*modules, TLedgerRow("CN2", tipo, "10", "C" + std::to_string(tipo), 20 + tipo, tipo));
  // At two amount decimals 0.004 rounds to 0.00, so the row counts as settled and is not listed.
  AddLedgerRow(*modules, TLedgerRow("CN2", 1, "0.004", "CERO", 30, 9));
  AddLedgerRow(*modules, TLedgerRow("CN2", 1, "10", "A1", 31, 10).Aut("A1"));
  AddLedgerRow(*modules, TLedgerRow("CN2", 1, "10", "A2", 32, 11).Aut("A2"));
  // The final argument puts these rows in the supplier ledger, under the same code as the
  // customer, so a read from the wrong side would show up.
  for (int tipo : {1, 2, 3, 5})
    AddLedgerRow(*modules, TLedgerRow("CN2", tipo, "10", "P" + std::to_string(tipo), 40 + tipo, tipo), true);

  NoteSpreader customer = Spreader("5", _DevVentas, "CN2");
  customer.ReadTransacciones();
  EXPECT_EQ(Numbers(customer), (std::vector<std::string>{"C1", "C2", "C3", "A1", "A2"}))
      << "no credit note, no advance, nothing rounding to 0";
  EXPECT_EQ(customer.ND_NC_Tipo, 2);

  NoteSpreader authorised = Spreader("5", _DevVentas, "CN2", "A1");
  authorised.ReadTransacciones();
  // Naming an authorised person leaves out the customer's own documents too, not just those of
  // other persons.
  EXPECT_EQ(Numbers(authorised), (std::vector<std::string>{"A1"}));

  NoteSpreader supplier = Spreader("5", _DevCompras, "CN2");
  supplier.ReadTransacciones();
  EXPECT_EQ(Numbers(supplier), (std::vector<std::string>{"P1", "P3", "P5"})) << "no debit note";
  EXPECT_EQ(supplier.ND_NC_Tipo, 5);
  EXPECT_EQ(supplier.SourcePrefix, 'P');

  NoteSpreader nobody = Spreader("5", _DevVentas, "NADIE");
  nobody.ReadTransacciones();
  // An unknown code is not an error: the list is disabled and the totals are zero.
  EXPECT_FALSE(nobody.ListEnabled);
  EXPECT_EQ(nobody.GetAsignado(), Curr("0"));
  EXPECT_EQ(nobody.PutStatus().TotalDocumentos, "0");
}

TEST_F(NoteSpreaderTest, BalancesByCurrencyCase) {
  AddLedgerRow(*modules, TLedgerRow("CN3", 1, "100", "EXT", 51, 1).Ext("2.7397", "2.7397"));
  // The second figure is the foreign balance and the one that counts here. 0.5479 converts to
  // 20.00, while the first figure would give 36.50.
  AddLedgerRow(*modules, TLedgerRow("CN3", 1, "20", "EXT2", 52, 2).Ext("1", "0.5479"));
  AddLedgerRow(*modules, TLedgerRow("CN3", 1, "50", "LOCAL", 53, 3));

  // First currency chosen: foreign documents only, converted at 36.50
  // (2.7397 × 36.50 = 99.99905 → 100.00; 0.5479 × 36.50 = 19.99835 → 20.00).
  NoteSpreader first = Spreader("500", _DevVentas, "CN3");
  // Chooses the first currency, which leaves out documents without a foreign balance and converts
  // the others with FactorAplicado.
  first.OrigenFactor = 0;
  first.FactorAplicado = Curr("36.50");
  first.ReadTransacciones();
  ASSERT_EQ(Numbers(first), (std::vector<std::string>{"EXT", "EXT2"}));
  EXPECT_EQ(first.ListaTransacciones[0].Saldo, Curr("100"));
  EXPECT_EQ(first.ListaTransacciones[1].Saldo, Curr("20"));
  EXPECT_EQ(first.SaldoTotal, Curr("120"));
  EXPECT_EQ(first.ListaTransacciones[0].FactorPago, 0);

  NoteSpreader second = Spreader("500", _DevVentas, "CN3");
  second.ActiveMonedaExt = true;
  second.ReadTransacciones();
  ASSERT_EQ(Numbers(second), (std::vector<std::string>{"EXT", "EXT2"}));
  // In this mode the foreign balance keeps its four decimals instead of being rounded to 2.74.
  EXPECT_EQ(second.ListaTransacciones[0].Saldo, Curr("2.7397"));

  NoteSpreader local = Spreader("500", _DevVentas, "CN3");
  local.ReadTransacciones();
  EXPECT_EQ(Numbers(local), (std::vector<std::string>{"EXT", "EXT2", "LOCAL"}));
  // With no currency chosen each document counts with its local balance: 100 + 20 + 50.
  EXPECT_EQ(local.SaldoTotal, Curr("170"));
}

TEST_F(NoteSpreaderTest, LedgerIsRestoredAlsoWhenTheReadFails) {
  TwoInvoices();
  Settings().DecimalAllowCtd = 4;
  nuxtor::TNUXTORTable& ledger = AccountLedger(*modules, false);
  // The caller's index is set to a known one beforehand, so that the checks can tell a restored
  // index from one left by the read.
  ledger.SetIndexName("FCC_KEYFECHA");
  NoteSpreader s = Spreader("100");
  std::vector<int> meter;
  s.Meter = [&](int percent) { meter.push_back(percent); };
  s.ReadTransacciones();
  EXPECT_EQ(ledger.IndexName(), "FCC_KEYFECHA");
  EXPECT_FALSE(ledger.Ranged());
  // The meter's last call is -1, which marks the end of the reading rather than a percentage.
  EXPECT_EQ(meter.back(), -1);
  EXPECT_EQ(s.PutStatus().TotalSaldo, "145.00") << "money keeps the amount decimals";

  NoteSpreader failing = Spreader("100");
  meter.clear();
  failing.Meter = [&](int percent) {
    meter.push_back(percent);
    // Throws at the first report, while the read is under way. The exception must reach the
    // caller, yet the closing -1 still arrives and the ledger gets its index back with no range
    // left on it.
    if (percent == 0) throw std::runtime_error("disco");
  };
  EXPECT_THROW(failing.ReadTransacciones(), std::runtime_error);
  EXPECT_EQ(ledger.IndexName(), "FCC_KEYFECHA");
  EXPECT_FALSE(ledger.Ranged());
  EXPECT_EQ(meter, (std::vector<int>{0, -1}));
  ledger.SetIndexName("");
}

}  // namespace
