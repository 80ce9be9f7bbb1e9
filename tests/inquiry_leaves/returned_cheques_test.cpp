// The returned-cheques summary without its window: the summary row, the
// cheques in date order with their days, the balances, and the deletion.
#include "inquiry/leaves/returned_cheques.h"

#include <stdexcept>

#include "tests/inquiry_leaves/leaves_fixture.h"

namespace {

// Exercises the returned-cheques logic directly on tables: finding a customer, listing and
// totalling cheques, summing receivables and deleting. A TReturnedCheques is built over an open
// detail table, and TieneChequesDevueltos must be asked first, as it settles which customer the
// later calls are about. The balances take another route: ReadSaldos is static and works on the
// receivables table alone. Deletion goes by the row numbers AddCheque returns and runs against the
// database that holds the table.
Currency Money(const char* text) { return Currency::Parse(text); }

class ReturnedChequesTest : public LeafTest {
 protected:
  // A kind-0 detail row of customer `code`; returns its number.
  int AddCheque(const std::string& code, TDateTime issued, TDateTime replaced, const char* amount,
                const std::string& number, int origen = 0) {
    nuxtor::TNUXTORTable& t = Open("SClientesDetalle");
    t.Append();
    t.FieldByName("FCH_CLIENTE")->SetAsString(code);
    t.FieldByName("FCH_TIPO")->SetAsInteger(0);
    t.FieldByName("FCH_ORIGEN")->SetAsInteger(origen);
    // With `origen` 1 the number goes in the debit-note field and the cheque is later shown as
    // "ND:" plus the number; otherwise it goes in the document field and shows as "CH:".
    t.FieldByName(origen == 1 ? "FCH_NOTADEBITO" : "FCH_DOCUMENTO")->SetAsString(number);
    t.FieldByName("FCH_FECHA")->SetAsDateTime(issued);
    // 0 stands for a cheque not yet replaced, whose payment date stays empty.
    if (replaced > 0) t.FieldByName("FCH_FECHAPAGO")->SetAsDateTime(replaced);
    t.FieldByName("FCH_MONTO")->SetAsCurrency(Money(amount));
    t.FieldByName("FCH_DETALLE")->SetAsString("devuelto");
    t.Post();
    // Read after Post, once the stored row has its number. BorrarItems takes these numbers.
    return t.FieldByName("FCH_AUTOINCREMENT")->AsInteger();
  }
  // The kind-1 row sits in the same table as the cheques, so reading cheques has to pass over it.
  void AddSummary(const std::string& code) {
    AddRow("SClientesDetalle", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FCH_CLIENTE")->SetAsString(code);
      t.FieldByName("FCH_TIPO")->SetAsInteger(1);
      t.FieldByName("FCH_MAXVENTA")->SetAsCurrency(Money("900.00"));
      t.FieldByName("FCH_MAXCREDITO")->SetAsCurrency(Money("400.00"));
      t.FieldByName("FCH_FECHA")->SetAsDateTime(EncodeDate(2024, 3, 5));
      t.FieldByName("FCH_MONTO")->SetAsCurrency(Money("113.00"));
      t.FieldByName("FCH_DOCUMENTO")->SetAsString("F-77");
    });
  }
  void AddReceivable(const std::string& code, int kind, const char* balance) {
    AddRow("Scuentasxcobrar", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FCC_CODIGO")->SetAsString(code);
      t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
      // One counter serves all customers, so no two receivables share a number.
      t.FieldByName("FCC_NUMERO")->SetAsString("D" + std::to_string(++receivable_));
      t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Money(balance));
    });
  }
  int receivable_ = 0;
};

TEST_F(ReturnedChequesTest, SummaryRowAloneAndChequesAlone) {
  AddSummary("C1");
  AddCheque("C2", EncodeDate(2024, 3, 1), 0, "50.00", "111");
  // Belongs to a customer nobody asks for; it must not show up in the counts for C1 or C2.
  AddCheque("C9", EncodeDate(2024, 3, 1), 0, "50.00", "999", 0);
  TReturnedCheques only_summary(Open("SClientesDetalle"));
  // True although C1 has no cheque: the summary row alone counts as something to show.
  ASSERT_TRUE(only_summary.TieneChequesDevueltos("C1"));
  // A character and not a number: '1' when the customer has a summary row, '0' when not.
  EXPECT_EQ(only_summary.OtrasOperaciones(), '1');
  EXPECT_TRUE(only_summary.ReadCheques().empty());
  EXPECT_EQ(only_summary.Resumen().MaxVenta, Money("900.00"));
  EXPECT_EQ(only_summary.Resumen().DocVta, "F-77");

  TReturnedCheques only_cheques(Open("SClientesDetalle"));
  ASSERT_TRUE(only_cheques.TieneChequesDevueltos("C2"));
  EXPECT_EQ(only_cheques.OtrasOperaciones(), '0');  // "&Mas" hidden
  EXPECT_EQ(only_cheques.ReadCheques().size(), 1u);

  // The same object may be asked about another customer, here one without rows.
  EXPECT_FALSE(only_cheques.TieneChequesDevueltos("NADIE"));  // message 9, no window
}

TEST_F(ReturnedChequesTest, ChequesOldestFirstAcrossYearsWithTheirDays) {
  const TDateTime sistema = EncodeDate(2024, 3, 10);
  // Added as March, December, January, so the order expected below cannot come from the order of
  // entry.
  AddCheque("C1", EncodeDate(2024, 3, 1), 0, "30.00", "300");
  AddCheque("C1", EncodeDate(2023, 12, 28), EncodeDate(2023, 12, 28), "20.00", "200");
  AddCheque("C1", EncodeDate(2024, 1, 15), 0, "10.25", "ND-5", 1);
  TReturnedCheques cheques(Open("SClientesDetalle"));
  ASSERT_TRUE(cheques.TieneChequesDevueltos("C1"));
  const auto items = cheques.ReadCheques();
  ASSERT_EQ(items.size(), 3u);
  // The key puts the year first, so December 2023 sorts before January 2024; with the day or month
  // in front it would not.
  EXPECT_EQ(TReturnedCheques::ItemKey(items[0].FechaEmision), "20231228");
  EXPECT_EQ(items[0].Documento, "CH:200");
  EXPECT_EQ(TReturnedCheques::Dias(items[0], sistema), 0);  // replaced the day issued
  EXPECT_EQ(items[1].Documento, "ND:ND-5");
  EXPECT_EQ(TReturnedCheques::Dias(items[1], sistema), 55);  // 16 + 29 + 10, to the working date
  // Not replaced, so the days run from 1 March to the working date, 10 March.
  EXPECT_EQ(TReturnedCheques::Dias(items[2], sistema), 9);
  EXPECT_EQ(TReturnedCheques::Total(items), Money("60.25"));  // 30 + 20 + 10.25
}

TEST_F(ReturnedChequesTest, BalancesByKindAndAStoppedReadingIsNotAddedTwice) {
  AddReceivable("C1", 1, "100.00");
  AddReceivable("C1", 2, "20.00");
  AddReceivable("C1", 5, "30.00");
  AddReceivable("C1", 11, "10.00");
  AddReceivable("C1", 4, "50.00");
  AddReceivable("C1", 8, "7.00");
  AddReceivable("C1", 12, "9.00");
  AddReceivable("C2", 1, "1000.00");
  nuxtor::TNUXTORTable& receivables = Open("Scuentasxcobrar");

  int rows = 0;
  // The callback is asked as rows are read, and returning true stops the reading. It stops at the
  // second call and is not asked again, so `rows` stays at 2.
  const auto stopped = TReturnedCheques::ReadSaldos(receivables, "C1", [&] { return ++rows == 2; });
  EXPECT_TRUE(stopped.Cancelado);
  EXPECT_EQ(rows, 2);

  // Read again from zero: balance 100 + 20, advances 30 + 10; kinds 4, 8, 12 count for nothing.
  const auto full = TReturnedCheques::ReadSaldos(receivables, "C1");
  EXPECT_FALSE(full.Cancelado);
  EXPECT_EQ(full.Saldo, Money("120.00"));
  EXPECT_EQ(full.Adelanto, Money("40.00"));
  EXPECT_EQ(full.Neto(), Money("80.00"));

  // An empty code takes in all customers: C2's 1000.00 joins the balance, 120 + 1000, while the
  // advances stay at 40, leaving 1080.
  const auto all = TReturnedCheques::ReadSaldos(receivables, "");  // consolidated
  EXPECT_EQ(all.Saldo, Money("1120.00"));
  EXPECT_EQ(all.Neto(), Money("1080.00"));
}

TEST_F(ReturnedChequesTest, DeletionIsAllOrNone) {
  // The three row numbers are kept so that the deletions can name rows a and c, leaving b between
  // them.
  const int a = AddCheque("C1", EncodeDate(2024, 3, 1), 0, "30.00", "1");
  const int b = AddCheque("C1", EncodeDate(2024, 3, 2), 0, "40.00", "2");
  const int c = AddCheque("C1", EncodeDate(2024, 3, 3), 0, "50.00", "3");
  nuxtor::TNUXTORDatabase& database = modules->SistemaFiles.qzDataBaseI;

  TReturnedCheques failing(Open("SClientesDetalle"));
  ASSERT_TRUE(failing.TieneChequesDevueltos("C1"));
  int deletes = 0;
  // The callback runs once per deletion. Throwing on the second, when one row is already deleted,
  // must undo the first and still let the exception reach the caller.
  EXPECT_THROW(failing.BorrarItems(database, {a, c},
                                   [&](int) {
                                     if (++deletes == 2) throw std::runtime_error("disco lleno");
                                   }),
               std::runtime_error);
  // A fresh object and table show what is stored after the rollback, not what `failing` still
  // holds.
  TReturnedCheques reread(Open("SClientesDetalle"));
  ASSERT_TRUE(reread.TieneChequesDevueltos("C1"));
  EXPECT_EQ(reread.ReadCheques().size(), 3u);  // the first delete rolled back too

  TReturnedCheques deleting(Open("SClientesDetalle"));
  ASSERT_TRUE(deleting.TieneChequesDevueltos("C1"));
  // The result lists only the rows really deleted. A number with no row is passed over and does
  // not undo the others.
  EXPECT_EQ(deleting.BorrarItems(database, {a, c, 12345}), (std::vector<int>{a, c}));  // 12345: already gone
  TReturnedCheques after(Open("SClientesDetalle"));
  ASSERT_TRUE(after.TieneChequesDevueltos("C1"));
  const auto left = after.ReadCheques();
  ASSERT_EQ(left.size(), 1u);
  // Comparing the row number, not just the count, proves that b is the one left.
  EXPECT_EQ(left[0].NAuto, b);
}

}  // namespace
