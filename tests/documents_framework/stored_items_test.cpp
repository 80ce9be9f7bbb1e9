// Loading and consuming stored documents, display-free, on a copied demo
// company: an open order (kind 10) of P0001 and P0002 with committed stock,
// read back from the tables after each consumption.
#include <gtest/gtest.h>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "documents/framework/stored_items.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

// The tests write headers and lines straight into the tables, run a TStoredItems on them, then
// read the tables and the recorded prompts to see what changed. The row number answered by
// AddDocument ties the steps together: it goes into the lines and into the calls that consume or
// load the document. While loading, the hooks below play the part of the window, recording what is
// offered and deciding through Accept whether it is taken. The helpers and the code under test
// share the same table objects, so a helper's search also moves the cursor that the next step
// finds.
struct TLoadHooks : IStoredItemsHooks {
  std::vector<std::string> Taken;
  // Takes the row unless a test swaps in its own rule; the answer decides whether the load reports
  // success.
  std::function<bool(nuxtor::TNUXTORTable&)> Accept = [](nuxtor::TNUXTORTable&) { return true; };
  // Starts at -1, which no row count can be, so a load that never started its progress can't pass
  // for one of 0 rows.
  int Maximum = -1;
  bool Panel = false;
  // Never reset, so it adds up over the loads of one test.
  int Ended = 0;
  bool InsertItemsControlados(nuxtor::TNUXTORTable& table, bool&, Currency, const TLoadArguments&) override {
    // Recorded before Accept is asked, so Taken counts the rows offered, including those then
    // refused.
    Taken.push_back(table.FieldByName("FDI_CODIGO")->AsString());
    return Accept(table);
  }
  Currency GetApartadosOperacion(nuxtor::TNUXTORTable&) override { return Currency(); }
  TDateTime GetDateFromVentas(TDateTime date) override { return date + 30; }
  void ProgressStart(int maximum, bool show_panel) override { Maximum = maximum, Panel = show_panel; }
  void ProgressStep(int) override {}
  void ProgressEnd() override { ++Ended; }
};

class StoredItemsTest : public PostingTest {
 protected:
  // The order matters: the base prepares `modules`, the transaction tables open on the database
  // object held by SistemaFiles, and `stored` is built last over tables that are already open.
  void SetUp() override {
    PostingTest::SetUp();
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
    stored = std::make_unique<TStoredItems>(*modules, data, hooks);
  }
  // Closes in the reverse order of SetUp, the tables that hang on the SistemaFiles database before
  // SistemaFiles itself.
  void TearDown() override {
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    PostingTest::TearDown();
  }

  // A header of `kind` with `lines` lines; answers its row number.
  int32_t AddDocument(int kind, const std::string& number, int status, int lines) {
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    h.Append();
    posting::TRowWriter w{h};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", kind);
    w.I("FTI_STATUS", status);
    w.B("FTI_VISIBLE", true);
    // Both counts start equal; consuming lines lowers FTI_TOTALITEMS, and the tests compare it
    // with the number given here.
    w.I("FTI_TOTALITEMS", lines);
    w.I("FTI_TOTALITEMSINICIAL", lines);
    // A fixed 100, unrelated to the lines added later, so a test can tell a cost left alone (100)
    // from one reduced by a removed line (94).
    w.C("FTI_TOTALCOSTO", Curr("100"));
    h.Post();
    // Read after Post while the cursor is still on the new row; this number is the key Header
    // searches by.
    return h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
  // `row` must be the number AddDocument answered, and `quantity` is what was ordered while
  // `pending` is what is still open: "5" and "3" make a line with 2 already taken. The header's
  // item count is not touched, so AddDocument has to be given the matching number of lines.
  void AddLine(nuxtor::TNUXTORTable& items, int kind, int32_t row, const std::string& number, int line,
               const std::string& code, const char* quantity, const char* pending, int status, bool visible = true,
               int32_t serial_set = 0) {
    items.Append();
    posting::TRowWriter w{items};
    w.I("FDI_TIPOOPERACION", kind);
    w.S("FDI_CODIGO", code);
    w.I("FDI_LINEA", line);
    w.S("FDI_DOCUMENTO", number);
    w.I("FDI_OPERACION_AUTOINCREMENT", row);
    w.I("FDI_STATUS", status);
    w.B("FDI_VISIBLE", visible);
    // Each unit costs 2, so removing a line of 3 takes 6 off the header's cost.
    w.C("FDI_COSTO", Curr("2"));
    w.C("FDI_CANTIDAD", Curr(quantity));
    w.C("FDI_CANTIDADPENDIENTE", Curr(pending));
    // The same warehouse 1 that SetCommitted and Committed use in their stock key; with another
    // one the consumption would not show in the row they read.
    w.I("FDI_DEPOSITOSOURCE", 1);
    w.I("FDI_SERIALNUMBER", serial_set);
    // Follows from the set number: 0 means a line without serials.
    w.B("FDI_USASERIALES", serial_set != 0);
    items.Post();
  }
  // The committed quantity is kept twice, in the product's fixed record and in its stock row for
  // warehouse 1. Both are set separately so a test can make them differ and see that each is
  // reduced by itself. A failed ASSERT leaves only this helper; the calling test goes on.
  void SetCommitted(const std::string& code, const char* fixed, const char* stock) {
    nuxtor::TNUXTORTable& f = modules->SistemaFiles.FX_FIXED;
    ASSERT_TRUE(f.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    f.Edit();
    f.FieldByName("FX_EXISTENCIAPEDIDO")->SetAsCurrency(Curr(fixed));
    f.Post();
    nuxtor::TNUXTORTable& s = modules->InventarioFiles.FT_INVDEPO;
    ASSERT_TRUE(s.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(1)}));
    s.Edit();
    s.FieldByName("FT_EXISTENCIAPEDIDO")->SetAsCurrency(Curr(stock));
    s.Post();
  }
  // Searches again on each call, because the consumption in between may have left the cursor
  // elsewhere. EXPECT is used since ASSERT does not compile in a function that returns a value.
  Currency Committed(const std::string& code, bool stock_row) {
    if (stock_row) {
      nuxtor::TNUXTORTable& s = modules->InventarioFiles.FT_INVDEPO;
      EXPECT_TRUE(s.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(1)}));
      return s.FieldByName("FT_EXISTENCIAPEDIDO")->AsCurrency();
    }
    nuxtor::TNUXTORTable& f = modules->SistemaFiles.FX_FIXED;
    EXPECT_TRUE(f.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    return f.FieldByName("FX_EXISTENCIAPEDIDO")->AsCurrency();
  }
  // Answers the shared table placed on the row, not a copy: a later call for another document
  // moves the cursor under a reference kept from an earlier one.
  nuxtor::TNUXTORTable& Header(int32_t row) {
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    EXPECT_TRUE(h.FindKey({nuxtor::Variant(row)}));
    return h;
  }
  nuxtor::TNUXTORTable& Line(nuxtor::TNUXTORTable& items, const std::string& number, int line) {
    // Reads the rows again before walking them, so the values compared are those in the table
    // after the consumption.
    items.Refresh();
    for (items.First(); !items.Eof(); items.Next())
      if (items.FieldByName("FDI_DOCUMENTO")->AsString() == number && items.FieldByName("FDI_LINEA")->AsInteger() == line)
        return items;
    // Reached with the cursor past the last row; the failure is recorded and the table still
    // returned, since a reference has to come back.
    ADD_FAILURE() << "no line " << number << " " << line;
    return items;
  }
  nuxtor::TNUXTORTable& Sales() { return modules->DataModuleTrans.FTI_ITEMSVTA; }
  // `set` and `row` link the serial to its line; they have to match what the consumption looks
  // for, or the serial stays as it is.
  void AddSerial(const std::string& code, const std::string& serial, int32_t set, int32_t row, bool visible) {
    nuxtor::TNUXTORTable& s = modules->InventarioFiles.FS_SERIALES;
    s.Append();
    posting::TRowWriter w{s};
    w.I("FS_TIPO", 9);
    w.S("FS_SERIAL", serial);
    w.S("FS_CODIGOP", code);
    w.B("FS_VISIBLE", visible);
    w.I("FS_RANDOMITEM", set);
    w.I("FS_OPERACIONAUTOINCREMENT", row);
    s.Post();
  }
  bool SerialVisible(const std::string& serial) {
    nuxtor::TNUXTORTable& s = modules->InventarioFiles.FS_SERIALES;
    // A range whose two ends are the same serial leaves just that serial's rows. The serial must
    // exist, since an empty range is not checked for.
    s.SetIndexName("FS_KEYSERIAL");
    s.SetRange({nuxtor::Variant(serial)}, {nuxtor::Variant(serial)});
    s.First();
    const bool visible = s.FieldByName("FS_VISIBLE")->AsBoolean();
    // The value is already copied out, so range and index can be put back; left in place, they
    // would narrow what the code under test sees in this shared table.
    s.CancelRange();
    s.SetIndexName("");
    return visible;
  }

  // `data` and `hooks` are declared before `stored` so that they are destroyed after it. Tests
  // change both once `stored` exists and expect the next load to follow the change.
  TTransaccionData data;
  TLoadHooks hooks;
  std::unique_ptr<TStoredItems> stored;
};

TEST_F(StoredItemsTest, ConsumingPartOfAPendingLineLeavesTheRest) {
  SetCommitted("P0001", "10", "10");
  const int32_t row = AddDocument(_Pedidos, "00000007", 4, 2);
  AddLine(Sales(), _Pedidos, row, "00000007", 1, "P0001", "10", "10", 4);
  AddLine(Sales(), _Pedidos, row, "00000007", 2, "P0002", "3", "3", 4);
  bool ok = false;
  // Takes 4 of the 10 pending: 6 stay on the line, and both committed figures go from 10 to 6. The
  // line is still open, so it stays visible and the header still counts 2.
  stored->DeleteTransaccion(_Ventas, "P0001", row, "00000007", Curr("4"), 1, false, ok, true, false, _Pedidos);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Line(Sales(), "00000007", 1).FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency(), Curr("6"));
  EXPECT_TRUE(Line(Sales(), "00000007", 1).FieldByName("FDI_VISIBLE")->AsBoolean());
  EXPECT_EQ(Header(row).FieldByName("FTI_TOTALITEMS")->AsInteger(), 2);
  EXPECT_EQ(Header(row).FieldByName("FTI_TOTALCOSTO")->AsCurrency(), Curr("100"));  // a pending document keeps it
  EXPECT_EQ(Committed("P0001", false), Curr("6"));
  EXPECT_EQ(Committed("P0001", true), Curr("6"));
  // More than the line holds: only what it holds is given back, and never below 0.
  SetCommitted("P0001", "2", "1");
  stored->DeleteTransaccion(_Ventas, "P0001", row, "00000007", Curr("9"), 1, false, ok, true, false, _Pedidos);
  EXPECT_EQ(Line(Sales(), "00000007", 1).FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency(), Currency());
  EXPECT_EQ(Committed("P0001", false), Currency());
  EXPECT_EQ(Committed("P0001", true), Currency());
  EXPECT_EQ(Header(row).FieldByName("FTI_TOTALITEMS")->AsInteger(), 1);
  EXPECT_EQ(Header(row).FieldByName("FTI_STATUS")->AsInteger(), 4);
}

TEST_F(StoredItemsTest, ConsumingEveryPendingQuantityTurnsTheOrderBackToFinal) {
  const int32_t row = AddDocument(_Pedidos, "00000008", 4, 2);
  AddLine(Sales(), _Pedidos, row, "00000008", 1, "P0001", "5", "5", 4, true, 77);
  AddLine(Sales(), _Pedidos, row, "00000008", 2, "P0002", "1", "1", 4);
  Line(Sales(), "00000008", 1);
  const int32_t line_row = Sales().FieldByName("FDI_AUTOINCREMENT")->AsInteger();
  // Stored hidden with the line's set number 77 and the line's row number, not the document's; the
  // test ends by expecting it visible again.
  AddSerial("P0001", "SN-1", 77, line_row, false);
  bool ok = false;
  stored->DeleteTransaccion(_Ventas, "P0001", row, "00000008", Curr("5"), 1, false, ok, false, false, _Pedidos);
  // This takes the last pending quantity. Only now does the order change as a whole: header and
  // both lines go to status 1, and the item count reads 2 as at the start instead of 0.
  stored->DeleteTransaccion(_Ventas, "P0002", row, "00000008", Curr("1"), 2, false, ok, false, false, _Pedidos);
  ASSERT_TRUE(ok);
  nuxtor::TNUXTORTable& h = Header(row);
  EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 1);
  EXPECT_EQ(h.FieldByName("FTI_TOTALITEMS")->AsInteger(), 2);
  EXPECT_TRUE(h.FieldByName("FTI_VISIBLE")->AsBoolean());
  EXPECT_EQ(Line(Sales(), "00000008", 1).FieldByName("FDI_STATUS")->AsInteger(), 1);
  EXPECT_EQ(Line(Sales(), "00000008", 2).FieldByName("FDI_STATUS")->AsInteger(), 1);
  EXPECT_TRUE(SerialVisible("SN-1"));
}

// An order voided after its lines were loaded (from another station, or
// through "Anular" in the load browser) already gave its committed stock
// back: posting the lines consumes nothing, so the commitment of the other
// orders stays and the voided order stays listed as voided.
TEST_F(StoredItemsTest, AnOrderVoidedMeanwhileIsNotConsumed) {
  SetCommitted("P0001", "3", "3");  // another open order's 3
  // Status 5 on the header and on both lines is what marks the order as voided here.
  const int32_t row = AddDocument(_Pedidos, "00000009", 5, 2);
  AddLine(Sales(), _Pedidos, row, "00000009", 1, "P0001", "2", "2", 5);
  AddLine(Sales(), _Pedidos, row, "00000009", 2, "P0002", "1", "1", 5);
  // The same rows serve both rounds, line by line and then whole, which works only because neither
  // may change anything.
  for (const bool whole : {false, true}) {
    // Starts false, so the true expected below has to come from the call.
    bool ok = false;
    stored->DeleteTransaccion(_Ventas, "P0001", row, "00000009", Curr("2"), 1, whole, ok, true, false, _Pedidos);
    EXPECT_TRUE(ok) << "the posting goes on";
    EXPECT_EQ(Committed("P0001", false), Curr("3"));
    EXPECT_EQ(Committed("P0001", true), Curr("3"));
    nuxtor::TNUXTORTable& line = Line(Sales(), "00000009", 1);
    EXPECT_TRUE(line.FieldByName("FDI_VISIBLE")->AsBoolean());
    EXPECT_EQ(line.FieldByName("FDI_STATUS")->AsInteger(), 5);
    EXPECT_EQ(line.FieldByName("FDI_CANTIDAD")->AsCurrency(), Curr("2"));
    nuxtor::TNUXTORTable& h = Header(row);
    EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 5);
    EXPECT_TRUE(h.FieldByName("FTI_VISIBLE")->AsBoolean());
    EXPECT_EQ(h.FieldByName("FTI_TOTALITEMS")->AsInteger(), 2);
  }
}

// A layaway voided at another station after an invoice loaded it: the void
// gave its deposits back, and the invoice's payment counted them, so the
// posting fails (message 44 with the document) instead of selling the goods
// as paid by those deposits. Loaded already voided, it goes on as before.
TEST_F(StoredItemsTest, ALayawayVoidedSinceItsLoadFailsThePosting) {
  const int32_t row = AddDocument(_Apartados, "00000021", 5, 1);
  AddLine(Sales(), _Apartados, row, "00000021", 1, "P0001", "2", "2", 5);
  // Snapshots of the lines and of the headers, to show that a refused consumption writes to
  // neither.
  const auto before = std::vector{TableRows(*modules, "SDetalleVenta"), TableRows(*modules, "SOperacionInv")};
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole" : "line");
    // Prompts pile up over the test, so each round starts from an empty list to compare exactly
    // one message.
    prompts.clear();
    bool ok = true;
    stored->DeleteTransaccion(_Ventas, whole ? "" : "P0001", row, "00000021", Curr("2"), whole ? 0 : 1, whole, ok,
                              true, false, _Apartados, TCargaOrigen{4, Curr("2")});
    EXPECT_FALSE(ok);
    // The message in the table carries one leading character that the prompt does not show, hence
    // substr(1).
    EXPECT_EQ(prompts, std::vector<std::string>{"Documento 00000021: " + KelvoMessageString()[44].substr(1)});
  }
  EXPECT_EQ((std::vector{TableRows(*modules, "SDetalleVenta"), TableRows(*modules, "SOperacionInv")}), before);
  bool ok = false;
  // The same line with a load state of status 5, which agrees with the row: the call succeeds, yet
  // the tables still equal the first snapshot because a voided document gives nothing back.
  stored->DeleteTransaccion(_Ventas, "P0001", row, "00000021", Curr("2"), 1, false, ok, true, false, _Apartados,
                            TCargaOrigen{5, Curr("2")});
  EXPECT_TRUE(ok) << "loaded as voided: the posting goes on";
  EXPECT_EQ((std::vector{TableRows(*modules, "SDetalleVenta"), TableRows(*modules, "SOperacionInv")}), before);
}

// Consumed alone, a source no longer as it was loaded (taken by another
// station) is left as it is and the clerk is told which one; whole or line
// by line.
TEST_F(StoredItemsTest, ASourceTakenSinceItsLoadIsNotConsumedAgain) {
  const int32_t row = AddDocument(_Pedidos, "00000011", 4, 2);
  AddLine(Sales(), _Pedidos, row, "00000011", 1, "P0001", "5", "2", 4);  // 3 invoiced since the load
  AddLine(Sales(), _Pedidos, row, "00000011", 2, "P0002", "1", "1", 4);
  const int32_t gone = AddDocument(_Ventas, "00000012", 3, 1);  // a parked invoice posted elsewhere
  AddLine(Sales(), _Ventas, gone, "00000012", 1, "P0001", "1", "1", 3, false);
  const auto before = std::vector{TableRows(*modules, "SDetalleVenta"), TableRows(*modules, "SOperacionInv")};
  // Each case pairs a stored row with the state it was supposedly loaded in. The first differs
  // only in quantity (5 loaded, 2 pending now), the other two only in status (2 loaded, 3 now), so
  // either difference alone must be enough to refuse.
  struct TCase {
    int32_t row;
    const char* document;
    const char* code;
    int line;
    bool whole;
    TCargaOrigen loaded;
  } cases[] = {{row, "00000011", "P0001", 1, false, {4, Curr("5")}},
               {gone, "00000012", "P0001", 1, false, {2, Curr("1")}},
               {gone, "00000012", "", 0, true, {2, Curr("1")}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.document) + (c.whole ? " whole" : ""));
    prompts.clear();
    // Starts true, so the refusal has to be written by the call.
    bool ok = true;
    stored->DeleteTransaccion(_Ventas, c.code, c.row, c.document, Curr("1"), c.line, c.whole, ok, true, false,
                              _Pedidos, c.loaded);
    EXPECT_FALSE(ok);
    EXPECT_EQ(prompts, std::vector<std::string>{std::string("Documento ") + c.document + ": " +
                                                KelvoMessageString()[44].substr(1)});
  }
  // Compared once after the three cases: a write by any of them would show here.
  EXPECT_EQ((std::vector{TableRows(*modules, "SDetalleVenta"), TableRows(*modules, "SOperacionInv")}), before);
  // As loaded: consumed.
  bool ok = false;
  // Status 4 and 2 pending are what the row really holds, so this time the 2 are consumed and
  // nothing stays pending.
  stored->DeleteTransaccion(_Ventas, "P0001", row, "00000011", Curr("2"), 1, false, ok, false, false, _Pedidos,
                            TCargaOrigen{4, Curr("2")});
  EXPECT_TRUE(ok);
  EXPECT_EQ(Line(Sales(), "00000011", 1).FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency(), Currency());
}

// An open order partly taken line by line and then consumed whole gives
// back what it still commits, its pending quantities: the part taken gave
// its share back when it was taken, and the rest belongs to other orders.
TEST_F(StoredItemsTest, AnOrderPartlyTakenThenConsumedWholeGivesBackOnlyWhatItStillCommits) {
  SetCommitted("P0001", "7", "7");  // 3 of this order, 4 of another
  const int32_t row = AddDocument(_Pedidos, "00000013", 4, 2);
  AddLine(Sales(), _Pedidos, row, "00000013", 1, "P0001", "5", "3", 4);  // 2 taken before
  AddLine(Sales(), _Pedidos, row, "00000013", 2, "P0002", "1", "1", 4);
  bool ok = false;
  // Consumed whole, the order gives back its pending 3 and not the ordered 5: 7 - 3 = 4, the other
  // order's share. Using the ordered quantity would leave 2 and eat into that share.
  stored->DeleteTransaccion(_Ventas, "P0001", row, "00000013", Curr("3"), 1, true, ok, true, false, _Pedidos,
                            TCargaOrigen{4, Curr("3")});
  ASSERT_TRUE(ok);
  EXPECT_EQ(Committed("P0001", false), Curr("4"));
  EXPECT_EQ(Committed("P0001", true), Curr("4"));
  // Taken whole, the document is hidden and marked 3, unlike the line-by-line case, where an
  // emptied order returns to status 1.
  EXPECT_FALSE(Line(Sales(), "00000013", 1).FieldByName("FDI_VISIBLE")->AsBoolean());
  EXPECT_EQ(Header(row).FieldByName("FTI_STATUS")->AsInteger(), 3);
}

TEST_F(StoredItemsTest, FinalLinesAreRemovedAndTheEmptyHeaderWithThem) {
  const int32_t row = AddDocument(_Ventas, "F-1", 1, 1);
  // A final line has status 1 and nothing pending, so its full quantity of 3 is what gets removed.
  AddLine(Sales(), _Ventas, row, "F-1", 1, "P0001", "3", "0", 1);
  bool ok = false;
  stored->DeleteTransaccion(_Ventas, "P0001", row, "F-1", Curr("3"), 1, false, ok, false, false, 0);
  ASSERT_TRUE(ok);
  // Removed means hidden with status 3; the row itself stays in the table, which is why Line can
  // still find it.
  EXPECT_FALSE(Line(Sales(), "F-1", 1).FieldByName("FDI_VISIBLE")->AsBoolean());
  // Reads the row on which the Line call above left the cursor, so no other search may come
  // between them.
  EXPECT_EQ(Sales().FieldByName("FDI_STATUS")->AsInteger(), 3);
  EXPECT_EQ(Header(row).FieldByName("FTI_STATUS")->AsInteger(), 3);
  EXPECT_EQ(Header(row).FieldByName("FTI_TOTALCOSTO")->AsCurrency(), Curr("94"));  // 100 - 3 x 2

  const int32_t whole = AddDocument(_Ventas, "F'2", 1, 2);  // a quote in the number is only text
  AddLine(Sales(), _Ventas, whole, "F'2", 1, "P0001", "1", "0", 1);
  AddLine(Sales(), _Ventas, whole, "F'2", 2, "P0002", "1", "0", 1);
  // With `whole` true the product, quantity and line number are left blank; the row and the
  // document number pick what is removed.
  stored->DeleteTransaccion(_Ventas, "", whole, "F'2", Currency(), 0, true, ok, false, false, 0);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(Line(Sales(), "F'2", 2).FieldByName("FDI_VISIBLE")->AsBoolean());
  EXPECT_FALSE(Header(whole).FieldByName("FTI_VISIBLE")->AsBoolean());
}

TEST_F(StoredItemsTest, DecreaseComprometidoByKind) {
  SetCommitted("P0003", "5", "5");
  stored->DecreaseComprometido("P0003", Curr("2"), Curr("12"), _Pedidos, true, 1, "", 0);  // detailed: nothing
  EXPECT_EQ(Committed("P0003", false), Curr("5"));
  stored->DecreaseComprometido("P0003", Curr("2"), Curr("12"), _Ventas, false, 1, "", 0);  // not a committing kind
  EXPECT_EQ(Committed("P0003", false), Curr("5"));
  // A committing kind in plain units: 5 - 2 = 3 in both places. The capacity of 12 plays no part
  // unless the units are detailed.
  stored->DecreaseComprometido("P0003", Curr("2"), Curr("12"), _Pedidos, false, 1, "", 0);
  EXPECT_EQ(Committed("P0003", false), Curr("3"));
  EXPECT_EQ(Committed("P0003", true), Curr("3"));
  // A purchase order in detailed units gives back quantity ÷ capacity.
  nuxtor::TNUXTORTable& f = modules->SistemaFiles.FX_FIXED;
  ASSERT_TRUE(f.FindKey({nuxtor::Variant("B"), nuxtor::Variant("P0003")}));
  f.Edit();
  f.FieldByName("FX_EXISTENCIAORDENCOMPRA")->SetAsCurrency(Curr("4"));
  f.Post();
  // 24 detailed units at 12 per package are 2 packages, so the ordered stock goes from 4 to 2.
  stored->DecreaseComprometido("P0003", Curr("24"), Curr("12"), _OrdenCompra, true, 1, "", 0);
  // Searched again before reading, since the call works on this same table and may have moved its
  // cursor.
  ASSERT_TRUE(f.FindKey({nuxtor::Variant("B"), nuxtor::Variant("P0003")}));
  EXPECT_EQ(f.FieldByName("FX_EXISTENCIAORDENCOMPRA")->AsCurrency(), Curr("2"));
}

TEST_F(StoredItemsTest, AWriteFailureInTheHeaderStepLeavesEveryTableAsItWas) {
  SetCommitted("P0001", "10", "10");
  const int32_t row = AddDocument(_Pedidos, "00000009", 4, 1);
  AddLine(Sales(), _Pedidos, row, "00000009", 1, "P0001", "10", "10", 4);
  // The product and stock table names end in this configured prefix, so the snapshot has to build
  // them at run time.
  const std::string inv = Settings().PREFIJOINV;
  // Takes the four tables a consumption may write: lines, product records, stock rows and headers.
  // Comparing whole tables also catches a change in a row the test did not think of.
  auto snapshot = [&] {
    return std::vector{TableRows(*modules, "SDetalleVenta"), TableRows(*modules, "SFixed" + inv),
                       TableRows(*modules, "SinvDep" + inv), TableRows(*modules, "SOperacionInv")};
  };
  const auto before = snapshot();
  // Makes the header's Post fail, so what the consumption wrote to the other tables has to be
  // undone with it.
  modules->DataModuleTrans.FTI_OPERACIONINV.BeforePost = [](nuxtor::TDataSet&) {
    throw std::runtime_error("fallo simulado");
  };
  bool ok = true;
  stored->DeleteTransaccion(_Ventas, "P0001", row, "00000009", Curr("4"), 1, false, ok, true, false, _Pedidos);
  // Removed at once, so that no later header write fails by accident.
  modules->DataModuleTrans.FTI_OPERACIONINV.BeforePost = nullptr;
  EXPECT_FALSE(ok);
  // With no transaction around it, the call handles the failure itself: it answers false and shows
  // message 40 once.
  EXPECT_EQ(prompts, std::vector<std::string>{KelvoMessageString()[40].substr(1)});
  EXPECT_EQ(snapshot(), before);

  // Inside a caller's transaction the failure goes to the caller, who rolls back.
  modules->DataModuleTrans.FTI_OPERACIONINV.BeforePost = [](nuxtor::TDataSet&) {
    throw std::runtime_error("fallo simulado");
  };
  {
    // Never committed: leaving this block undoes the work, which is why the snapshot below is
    // taken after it.
    TDataTransaction outer(modules->SistemaFiles.qzDataBaseI, {});
    EXPECT_THROW(stored->DeleteTransaccion(_Ventas, "P0001", row, "00000009", Curr("4"), 1, false, ok, true, false,
                                           _Pedidos),
                 EConsumoFallido);
  }
  modules->DataModuleTrans.FTI_OPERACIONINV.BeforePost = nullptr;
  // Still the one message from the first failure; inside the caller's transaction the exception
  // replaces the prompt.
  EXPECT_EQ(prompts.size(), 1u);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(StoredItemsTest, ReadAndLoadItemsSkipsRowsAndShowsProgressAboveFiveRows) {
  // Five rows is the last size that loads without the panel; the six of the next document are the
  // first to show it.
  const int32_t five = AddDocument(_Pedidos, "00000010", 4, 5);
  for (int i = 1; i <= 5; ++i) AddLine(Sales(), _Pedidos, five, "00000010", i, "P000" + std::to_string(i), "1", "1", 4);
  EXPECT_TRUE(stored->ReadAndLoadItems(_Pedidos, five, "00000010", {}));
  EXPECT_EQ(hooks.Maximum, 5);
  EXPECT_FALSE(hooks.Panel);
  EXPECT_EQ(hooks.Taken.size(), 5u);

  const int32_t six = AddDocument(_Pedidos, "00000011", 4, 6);
  // The product codes wrap around, so the sixth row is P0001 again. It is also the only one with
  // nothing pending, which matters for the reprint below.
  for (int i = 1; i <= 6; ++i) AddLine(Sales(), _Pedidos, six, "00000011", i, "P000" + std::to_string((i - 1) % 5 + 1), "1", i == 6 ? "0" : "1", 4);
  AddLine(Sales(), _Pedidos, six, "00000011", 7, "P0001", "1", "1", 4, false);  // hidden: not read
  hooks.Taken.clear();
  data.PutMessageOnLoad = true;
  hooks.Accept = [](nuxtor::TNUXTORTable& t) { return t.FieldByName("FDI_LINEA")->AsInteger() != 2; };
  EXPECT_FALSE(stored->ReadAndLoadItems(_Pedidos, six, "00000011", {}));
  EXPECT_EQ(hooks.Maximum, 6);
  EXPECT_TRUE(hooks.Panel);
  EXPECT_EQ(hooks.Taken.size(), 6u);
  EXPECT_EQ(prompts, std::vector<std::string>{KelvoMessageString()[43].substr(1)});

  // Reprinting with the order option on: a row with nothing pending is skipped.
  UserOptions().PedidosItem[27] = true;
  hooks.Taken.clear();
  hooks.Accept = [](nuxtor::TNUXTORTable&) { return true; };
  TLoadArguments reprint;
  reprint.Reimprimiendo = true;
  EXPECT_TRUE(stored->ReadAndLoadItems(_Pedidos, six, "00000011", reprint));
  // Six visible rows less the sixth, which has nothing pending.
  EXPECT_EQ(hooks.Taken.size(), 5u);
  // One end for each of the three loads, including the one with a refused row.
  EXPECT_EQ(hooks.Ended, 3);
  // The load must leave the shared table with no index, filter or range, or the next reader would
  // see only part of the lines.
  EXPECT_EQ(Sales().IndexName(), "");
  EXPECT_FALSE(Sales().Filtered());
  EXPECT_FALSE(Sales().Ranged());
}

TEST_F(StoredItemsTest, EliminaSerialesProcesadosHidesOnlyTheLinesSerials) {
  // The three serials share set 5 and row 40, so only the product and the list of processed
  // serials can tell them apart.
  AddSerial("P0001", "A1", 5, 40, true);
  AddSerial("P0001", "A2", 5, 40, true);
  AddSerial("P0002", "A3", 5, 40, true);
  TNodosSeriales node;
  node.Data.Code = "A1";
  data.ItemsSeriales.push_back(node);
  node.Data.Code = "A3";
  // The list keeps its own copy of the node, so the same variable can be refilled and added again.
  data.ItemsSeriales.push_back(node);
  stored->EliminaSerialesProcesados("P0001", 5, 40);
  EXPECT_FALSE(SerialVisible("A1"));
  // Right product and set, but not in the list of processed serials, so it stays.
  EXPECT_TRUE(SerialVisible("A2"));
  EXPECT_TRUE(SerialVisible("A3"));  // another product's
}

}  // namespace
