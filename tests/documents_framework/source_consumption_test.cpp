// Consuming the source documents of a document and consolidating its lines,
// on a copied demo company: parked transfers consumed whole and line by
// line, an open purchase order used up by a purchase (its committed stock
// released), every row read back through the dataset layer; then the item
// editor, offscreen: an open order loaded from the sales browser by the
// clerk's keys, and a parked document whose sources are consumed inside the
// parking's own transaction (a failure there leaves them as they were).
#include <gtest/gtest.h>

#include <QAction>
#include <QListView>
#include <QToolBar>
#include <QPushButton>
#include <QRadioButton>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/prompt_service.h"
#include "core/system_messages.h"
#include "documents/framework/document_lines.h"
#include "documents/framework/info_operaciones_ventas_form.h"
#include "documents/framework/payment_panel.h"
#include "documents/framework/source_consumption.h"
#include "documents/framework/stored_items.h"
#include "documents/posting/posting_run.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

// Drops the first character of the stored message, because the prompts and exception texts
// compared below come without it. `at` throws for a number outside the message list, so a wrong
// index fails the test instead of reading past the end.
std::string Mensaje(int n) { return KelvoMessageString().at(static_cast<std::size_t>(n)).substr(1); }

// A line taken over from a stored document.
std::shared_ptr<RegItemsProducto> Origin(const char* code, const char* quantity, int32_t row, const char* document,
                                         int kind, int status, int line) {
  // Builds a line as if it had been loaded: code, source row, source document, kind, status and
  // line number together identify the stored row to consume. Hand-entered lines are built with the
  // same helper, passing row 0, no document and zeros for the rest.
  auto item = std::make_shared<RegItemsProducto>();
  item->Code = code;
  item->RealCode = code;
  item->Cantidad = Curr(quantity);
  item->AutoIncOrigen = row;
  item->DocumentoOrigen = document;
  item->OrigenTrans = kind;
  item->OrigenStatus = status;
  item->OrigenLinea = line;
  // Set once here, so a test that later lowers only Cantidad models a clerk who takes less: 3
  // loaded and 2 taken leaves CantOrigen at 3. The stale-source tests depend on the two values
  // being separate.
  item->CantOrigen = item->Cantidad;  // what the load found
  return item;
}

// Neutral answers for what TStoredItems asks of its window: each controlled item is accepted,
// nothing counts as set aside, and dates pass through unchanged. Results in the tables then come
// from the stored-items code alone.
struct TNoHooks : IStoredItemsHooks {
  bool InsertItemsControlados(nuxtor::TNUXTORTable&, bool&, Currency, const TLoadArguments&) override { return true; }
  Currency GetApartadosOperacion(nuxtor::TNUXTORTable&) override { return Currency(); }
  TDateTime GetDateFromVentas(TDateTime date) override { return date; }
  void ProgressStart(int, bool) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
};

// The consumer of a window of `kind` with the purchasing rule.
struct TTableConsumer : ISourceConsumer {
  // The consumer keeps references, so the stored items, the lines and the caller's partial flag
  // must outlive it. Sharing `partial` matters: what the order rule writes to it is seen at once
  // by the loop that was given the same variable.
  TStoredItems& stored;
  int kind;
  const TDocumentLines& lines;
  bool& partial;
  // Counts the attempts, failed ones included. The tests use it to tell one whole-document
  // consumption (1 for a two-line transfer) from line-by-line consumption (2 for a two-line
  // order).
  int calls = 0;
  TTableConsumer(TStoredItems& s, int k, const TDocumentLines& l, bool& p) : stored(s), kind(k), lines(l), partial(p) {}
  bool IsOrdenCompra(bool& remove_orden, int index, bool whole) override {
    // The entry's item is dereferenced without a check, so the index must belong to an entry that
    // holds an item. The base rule reports through two references: whether the order's commitment
    // is to be released, and the partial flag.
    return TSourceConsumption::IsOrdenCompraBase(kind, *lines.Entries[static_cast<size_t>(index)].Item, whole,
                                                 remove_orden, partial);
  }
  void ShowProgress(int, int) override {}
  void HideProgress() override {}
  bool DeleteTransaccion(const TConsumoOrigen& s) override {
    ++calls;
    // The result comes back through an out parameter. Starting from false means that a path which
    // never sets it counts as a failure and stops the loop.
    bool ok = false;
    stored.DeleteTransaccion(static_cast<TOpInventario>(kind), s.Code, s.AutoIncOrigen, s.Documento, s.Cantidad,
                             s.Linea, s.Whole, ok, s.RemoveOrden, s.UsaSeriales, s.OrigenTrans, s.Cargada);
    return ok;
  }
};

// An invoice window's consumer: an open order's lines are taken from it and
// release its committed stock.
struct TInvoiceConsumer : TTableConsumer {
  using TTableConsumer::TTableConsumer;
  // Replaces the purchasing rule and leaves the shared partial flag alone. Both the return value
  // and `remove_orden` are true only for a line from a _Pedidos document with status 4; a source
  // of that kind with another status gets false for both.
  bool IsOrdenCompra(bool& remove_orden, int index, bool) override {
    const RegItemsProducto& line = *lines.Entries[static_cast<size_t>(index)].Item;
    remove_orden = line.OrigenTrans == _Pedidos && line.OrigenStatus == 4;
    return remove_orden;
  }
};

class SourceConsumptionTest : public PostingTest {
 protected:
  // The order matters: the transaction tables are opened on the database object owned by
  // SistemaFiles, so that module opens first. TearDown closes them in the reverse order.
  void SetUp() override {
    PostingTest::SetUp();
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
    // Created once the tables are open, and reset in TearDown before they close, so it never
    // outlives the tables it works on.
    stored = std::make_unique<TStoredItems>(*modules, data, hooks);
  }
  void TearDown() override {
    stored.reset();
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    PostingTest::TearDown();
  }
  // The two item counts start equal but part ways later: FTI_TOTALITEMS falls as lines are used
  // up, while FTI_TOTALITEMSINICIAL keeps the starting number. That is how a finished two-line
  // order can go from 1 back to 2.
  int32_t AddHeader(int kind, const char* number, int status, int lines) {
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    h.Append();
    posting::TRowWriter w{h};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", kind);
    w.I("FTI_STATUS", status);
    w.B("FTI_VISIBLE", true);
    w.I("FTI_TOTALITEMS", lines);
    w.I("FTI_TOTALITEMSINICIAL", lines);
    h.Post();
    // Read after Post, while the cursor is still on the new row. This value is the key that links
    // the item lines to the header and that HeaderState searches by.
    return h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
  // `row` must be the value AddHeader returned. Quantity and pending quantity start equal, and the
  // tests then show which one moves: taking 4 of 10 leaves "6 10" on a transfer line but "10 6" on
  // an open order line.
  void AddItem(nuxtor::TNUXTORTable& items, int kind, int32_t row, const char* number, int line, const char* code,
               const char* quantity, int status) {
    items.Append();
    posting::TRowWriter w{items};
    w.I("FDI_TIPOOPERACION", kind);
    w.S("FDI_CODIGO", code);
    w.I("FDI_LINEA", line);
    w.S("FDI_DOCUMENTO", number);
    w.I("FDI_OPERACION_AUTOINCREMENT", row);
    w.I("FDI_STATUS", status);
    w.B("FDI_VISIBLE", true);
    w.C("FDI_CANTIDAD", Curr(quantity));
    w.C("FDI_CANTIDADPENDIENTE", Curr(quantity));
    w.I("FDI_DEPOSITOSOURCE", 1);
    items.Post();
  }
  // "status visible" of the header, read again.
  std::string HeaderState(int32_t row) {
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    // Refreshing first makes the lookup see what the transaction left in the table and not rows
    // the dataset already held. A row that is not found is recorded as a failure, but the function
    // still goes on to build its text.
    h.Refresh();
    EXPECT_TRUE(h.FindKey({nuxtor::Variant(row)}));
    return std::to_string(h.FieldByName("FTI_STATUS")->AsInteger()) + (h.FieldByName("FTI_VISIBLE")->AsBoolean() ? " visible" : " hidden") +
           " items " + std::to_string(h.FieldByName("FTI_TOTALITEMS")->AsInteger());
  }
  // "status visible quantity pending" of a source line, read again.
  std::string ItemState(nuxtor::TNUXTORTable& items, const char* number, int line) {
    // Scans for the document number and line without looking at the kind, so a number must be
    // unique within the item table that is passed. If nothing matches, the test is marked failed
    // and an empty text is returned.
    items.Refresh();
    for (items.First(); !items.Eof(); items.Next()) {
      if (items.FieldByName("FDI_DOCUMENTO")->AsString() != number || items.FieldByName("FDI_LINEA")->AsInteger() != line)
        continue;
      return std::to_string(items.FieldByName("FDI_STATUS")->AsInteger()) +
             (items.FieldByName("FDI_VISIBLE")->AsBoolean() ? " visible " : " hidden ") +
             items.FieldByName("FDI_CANTIDAD")->AsCurrency().ToPlainString() + " " +
             items.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency().ToPlainString();
    }
    ADD_FAILURE() << "no line " << number << " " << line;
    return {};
  }
  Currency Committed(const char* code) {
    nuxtor::TNUXTORTable& f = modules->SistemaFiles.FX_FIXED;
    f.Refresh();
    // Stock figures are found by a two-part key, the literal "B" and the product code.
    // SetCommitted uses the same key, so both helpers work on the same row.
    EXPECT_TRUE(f.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    return f.FieldByName("FX_EXISTENCIAORDENCOMPRA")->AsCurrency();
  }
  void SetCommitted(const char* code, const char* amount) {
    nuxtor::TNUXTORTable& f = modules->SistemaFiles.FX_FIXED;
    // ASSERT leaves only this helper, not the test that called it. Its purpose here is to keep
    // Edit and Post from changing whatever row the cursor was on when the product is not found.
    ASSERT_TRUE(f.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    f.Edit();
    f.FieldByName("FX_EXISTENCIAORDENCOMPRA")->SetAsCurrency(Curr(amount));
    f.Post();
  }
  // Consumes the sources of `lines` as a window of `kind` does, inside one
  // transaction as the posting runs it.
  int Consume(int kind, const TDocumentLines& lines, bool whole, bool& partial) {
    // Takes the caller's `partial` by reference all the way down, so after the call a test can
    // check that the order rule's temporary change was undone.
    TTableConsumer consumer(*stored, kind, lines, partial);
    TDataTransaction transaction(modules->SistemaFiles.qzDataBaseI, {&modules->DataModuleTrans.FTI_OPERACIONINV});
    const bool whole_flag = whole;
    EXPECT_TRUE(TSourceConsumption::CheckPreviousLoad(whole_flag, partial, kind, lines.Entries, consumer));
    // Committed before returning, so the state helpers read finished data and the next Consume
    // starts from it.
    transaction.Commit();
    return consumer.calls;
  }
  nuxtor::TNUXTORTable& Inv() { return modules->DataModuleTrans.FTI_ITEMINV; }
  nuxtor::TNUXTORTable& Compras() { return modules->DataModuleTrans.FTI_ITEMSCOMP; }

  // `stored` is built over `data` and `hooks`, so these are declared before it: members are
  // destroyed in reverse order and both are still alive when it goes.
  TTransaccionData data;
  TNoHooks hooks;
  std::unique_ptr<TStoredItems> stored;
};

TEST_F(SourceConsumptionTest, AParkedTransferIsConsumedOnceWholeOrLineByLine) {
  const int32_t parked = AddHeader(_Traslados, "T-1", 2, 2);
  AddItem(Inv(), _Traslados, parked, "T-1", 1, "P0001", "10", 2);
  AddItem(Inv(), _Traslados, parked, "T-1", 2, "P0002", "3", 2);
  TDocumentLines lines;
  // Both lines name the same source document. In whole mode the first one consumes all of it, so
  // one call is expected, not two.
  lines.AddLine("a", Origin("P0001", "10", parked, "T-1", _Traslados, 2, 1));
  lines.AddLine("b", Origin("P0002", "3", parked, "T-1", _Traslados, 2, 2));
  // Row 0 and no document: there is no source to consume, so this line must not add a call.
  lines.AddLine("by hand", Origin("P0003", "1", 0, "", 0, 0, 0));
  bool partial = false;
  EXPECT_EQ(Consume(_Traslados, lines, true, partial), 1);
  // Whole consumption changes status and visibility only. The count stays at 2 and the lines below
  // keep their quantities, unlike line-by-line consumption, which counts down.
  EXPECT_EQ(HeaderState(parked), "3 hidden items 2");
  EXPECT_EQ(ItemState(Inv(), "T-1", 1), "3 hidden 10 10");
  EXPECT_EQ(ItemState(Inv(), "T-1", 2), "3 hidden 3 3");

  // Line by line: 4 of 10 leave 6; the other 6 hide the line and, as it
  // was the last, the header.
  const int32_t second = AddHeader(_Traslados, "T-2", 2, 1);
  AddItem(Inv(), _Traslados, second, "T-2", 1, "P0001", "10", 2);
  TDocumentLines four;
  // Origin sets the loaded quantity to 4 as well, while the row holds 10. More in stock than was
  // loaded is accepted; the refusal tested further down needs a row that holds less than was
  // loaded.
  four.AddLine("a", Origin("P0001", "4", second, "T-2", _Traslados, 2, 1));
  // With whole mode off, this flag is what turns consumption on. If both were false, nothing would
  // be consumed.
  partial = true;
  EXPECT_EQ(Consume(_Traslados, four, false, partial), 1);
  EXPECT_EQ(ItemState(Inv(), "T-2", 1), "2 visible 6 10");
  // The line still has 6 left, so it still counts and the header stays visible with 1 item.
  EXPECT_EQ(HeaderState(second), "2 visible items 1");
  TDocumentLines six;
  six.AddLine("a", Origin("P0001", "6", second, "T-2", _Traslados, 2, 1));
  EXPECT_EQ(Consume(_Traslados, six, false, partial), 1);
  // 10 - 4 - 6 = 0 empties the line. The pending column still says 10 because transfers do not use
  // it up.
  EXPECT_EQ(ItemState(Inv(), "T-2", 1), "3 hidden 0 10");
  EXPECT_EQ(HeaderState(second), "3 hidden items 0");
  EXPECT_TRUE(partial) << "the window's option stays as it was";
}

TEST_F(SourceConsumptionTest, AnOpenPurchaseOrderUsedUpByAPurchaseIsReleased) {
  const int32_t order = AddHeader(_OrdenCompra, "OC-1", 4, 2);
  AddItem(Compras(), _OrdenCompra, order, "OC-1", 1, "P0001", "10", 4);
  AddItem(Compras(), _OrdenCompra, order, "OC-1", 2, "P0002", "5", 4);
  // The commitment is kept per product, not per order, so a release must subtract only what this
  // order's line gives up. Extra stock on P0001 would expose a release that simply sets the figure
  // to zero.
  SetCommitted("P0001", "15");  // 5 more of another order
  SetCommitted("P0002", "5");
  TDocumentLines first;
  first.AddLine("a", Origin("P0001", "4", order, "OC-1", _OrdenCompra, 4, 1));
  first.AddLine("b", Origin("P0002", "5", order, "OC-1", _OrdenCompra, 4, 2));
  bool partial = true;
  // Two lines of one order give two calls here, because each line is consumed on its own.
  EXPECT_EQ(Consume(_Compras, first, false, partial), 2);
  // An open order keeps the quantity that was ordered and lowers the pending one: 10 - 4 = 6.
  // P0002 goes to 5 - 5 = 0, so the header counts one unfinished line, 2 - 1 = 1.
  EXPECT_EQ(ItemState(Compras(), "OC-1", 1), "4 visible 10 6");
  EXPECT_EQ(ItemState(Compras(), "OC-1", 2), "4 visible 5 0");
  EXPECT_EQ(HeaderState(order), "4 visible items 1");
  // 15 - 4 = 11: the release follows the quantity taken, not the 10 that were ordered.
  EXPECT_EQ(Committed("P0001"), Curr("11"));
  EXPECT_EQ(Committed("P0002"), Currency());
  // The rest of P0001: the order is done, back to final with its initial count.
  TDocumentLines rest;
  rest.AddLine("a", Origin("P0001", "6", order, "OC-1", _OrdenCompra, 4, 1));
  EXPECT_EQ(Consume(_Compras, rest, false, partial), 1);
  // When the last pending quantity reaches 0, the order goes to status 1 and stays visible instead
  // of being hidden like a used-up transfer. Its item count returns to 2, and both lines take
  // status 1 too, including P0002, which was finished in the earlier call.
  EXPECT_EQ(HeaderState(order), "1 visible items 2");
  EXPECT_EQ(ItemState(Compras(), "OC-1", 1), "1 visible 10 0");
  EXPECT_EQ(ItemState(Compras(), "OC-1", 2), "1 visible 5 0");
  // 11 - 6 = 5, which is exactly the share that belongs to the other order.
  EXPECT_EQ(Committed("P0001"), Curr("5"));

  // In whole mode such a source stays consumed whole: the rule's partial
  // flag lasts only while the line is looked at.
  const int32_t other = AddHeader(_OrdenCompra, "OC-2", 4, 1);
  AddItem(Compras(), _OrdenCompra, other, "OC-2", 1, "P0001", "5", 4);
  TDocumentLines whole;
  // Only 2 of the 5 are on the purchase, but whole mode gives up the entire order. The commitment
  // therefore drops by 5 (5 - 5 = 0), not by 2.
  whole.AddLine("a", Origin("P0001", "2", other, "OC-2", _OrdenCompra, 4, 1));
  partial = false;
  EXPECT_EQ(Consume(_Compras, whole, true, partial), 1);
  // The rule may raise this flag while it examines the line. If it stayed raised, lines looked at
  // later would be treated as partial although the window asked for whole documents.
  EXPECT_FALSE(partial);
  EXPECT_EQ(HeaderState(other), "3 hidden items 1");
  EXPECT_EQ(Committed("P0001"), Currency()) << "5 released, never below 0";
}

// Two invoice windows load the same open order; one posts, then the other.
// The second finds the order consumed (or partly taken) since its load: its
// posting fails whole, naming the order, and the order stays consumed once.
// So it does when it consumes its sources whole: the order's header is as
// loaded after a part was taken, its lines are not. Loaded again, the
// order's remaining quantity posts, line by line or whole.
TEST_F(SourceConsumptionTest, AnOrderPostedElsewhereSinceItsLoadIsNotPostedAgain) {
  // Window B: its own document data on the same company's tables (two
  // sessions cannot share one process).
  TTransaccionData other_data;
  // Has its own document data but shares the modules, so what the first window commits is what
  // this one finds when it posts.
  TStoredItems other_stored(*modules, other_data, hooks);
  nuxtor::TNUXTORTable& sales = modules->DataModuleTrans.FTI_ITEMSVTA;
  // The invoice of `lines` posted through `m`, the order consumed first
  // inside its transaction as the window does.
  auto post = [](TKelvoDataModules& m, TStoredItems& s, const TDocumentLines& lines, bool whole_mode) {
    auto run = TestInvoice(m);
    // Inserted at the front so that the sources are consumed before the other steps queued by
    // TestInvoice. A refusal then comes before they have done anything.
    run->BeforeSteps.insert(run->BeforeSteps.begin(), [&](PostingRun&) {
      // Exactly one of the two modes is on in each posting; with both off the loop would consume
      // nothing and the test would prove nothing.
      bool partial = !whole_mode;
      TInvoiceConsumer consumer(s, _Ventas, lines, partial);
      const bool whole = whole_mode;
      // A false result must be turned into an exception, since returning normally from the step
      // would let the invoice post without its source being consumed.
      if (!TSourceConsumption::CheckPreviousLoad(whole, partial, _Ventas, lines.Entries, consumer))
        throw EConsumoFallido("");
    });
    run->DeriveSwitches();
    std::string error;
    try {
      run->Run();
    } catch (const EConsumoFallido& e) {
      // Only a refused source is turned into text for comparison. Another type of exception is not
      // caught here and fails the test.
      error = e.what();
    }
    // The run must report success exactly when no refusal text was caught, so each posting is
    // checked from both sides.
    EXPECT_EQ(run->OkUpdate, error.empty());
    return error;
  };
  auto invoices = [&] {
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    h.Refresh();
    int n = 0;
    // Adds a comparison result, 1 for each _Ventas header, whatever its status or visibility. The
    // tests compare the count before and after, so earlier invoices in the company do not matter.
    for (h.First(); !h.Eof(); h.Next()) n += h.FieldByName("FTI_TIPO")->AsInteger() == _Ventas;
    return n;
  };
  // A takes 2 of the 3 ordered (a partial load), all of them, or none (only
  // the other line); B consumes line by line or whole.
  struct TCase {
    const char* number;
    // "0" does not mean a line with zero quantity: the P0001 line is left out of window A's
    // document altogether.
    const char* a_takes;
    bool b_whole;
    const char* line1;  // P0001 after A's posting: status, quantity, pending
    const char* line2;
    // For the first case: P0001 has 3 - 2 = 1 pending and P0002 has 1 - 1 = 0, so one of two lines
    // is unfinished and the order stays open with 1 item. In the second case both reach 0, so the
    // order gets status 1 and its initial count of 2.
    const char* header;
  } cases[] = {{"00000007", "2", false, "4 visible 3 1", "4 visible 1 0", "4 visible items 1"},
               {"00000008", "3", false, "1 visible 3 0", "1 visible 1 0", "1 visible items 2"},
               {"00000009", "2", true, "4 visible 3 1", "4 visible 1 0", "4 visible items 1"},
               {"00000010", "0", true, "4 visible 3 3", "4 visible 1 0", "4 visible items 1"}};
  // Row keys in the order of the cases. After the loop, index 0 is the first order and index 2 the
  // third, and each of them still has 1 of P0001 pending.
  std::vector<int32_t> orders;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.number) + (c.b_whole ? " whole" : ""));
    const int32_t order = AddHeader(_Pedidos, c.number, 4, 2);
    orders.push_back(order);
    AddItem(sales, _Pedidos, order, c.number, 1, "P0001", "3", 4);
    AddItem(sales, _Pedidos, order, c.number, 2, "P0002", "1", 4);
    const int before = invoices();
    TDocumentLines a, b;  // both loaded before either posts
    if (std::string(c.a_takes) != "0") {
      a.AddLine("P0001", Origin("P0001", "3", order, c.number, _Pedidos, 4, 1));
      // Changed after Origin ran, so the line still records 3 as loaded. Window A's own posting
      // passes because the row holds 3 at that moment.
      a.Entries[0].Item->Cantidad = Curr(c.a_takes);  // the clerk takes less
    }
    a.AddLine("P0002", Origin("P0002", "1", order, c.number, _Pedidos, 4, 2));
    b.AddLine("P0001", Origin("P0001", "3", order, c.number, _Pedidos, 4, 1));
    b.AddLine("P0002", Origin("P0002", "1", order, c.number, _Pedidos, 4, 2));
    EXPECT_EQ(post(*modules, *stored, a, false), "");
    // Read after window A has drawn its number and before window B tries, so an equal value
    // afterwards means that the refused posting used none up.
    const int32_t counter = Counter("NO_FACTURA");
    // In the first three cases P0001 has less pending than the 3 window B loaded. In the last,
    // P0001 is untouched and only P0002 has dropped, from 1 to 0, so whole mode must compare each
    // loaded line and not just the first.
    EXPECT_EQ(post(*modules, other_stored, b, c.b_whole), "Documento " + std::string(c.number) + ": " + Mensaje(44));
    EXPECT_EQ(invoices(), before + 1) << "one invoice";
    EXPECT_EQ(Counter("NO_FACTURA"), counter) << "no number drawn";
    EXPECT_EQ(ItemState(sales, c.number, 1), c.line1) << "consumed once";
    EXPECT_EQ(ItemState(sales, c.number, 2), c.line2);
    EXPECT_EQ(HeaderState(order), c.header);
  }
  // Loaded again, the 1 left of the first order posts and ends it.
  TDocumentLines again;
  // The loaded quantity is now 1, equal to what is pending, so the same window that was refused
  // before can post. 3 - 2 - 1 = 0 finishes the order.
  again.AddLine("P0001", Origin("P0001", "1", orders[0], "00000007", _Pedidos, 4, 1));
  EXPECT_EQ(post(*modules, other_stored, again, false), "");
  EXPECT_EQ(ItemState(sales, "00000007", 1), "1 visible 3 0");
  EXPECT_EQ(HeaderState(orders[0]), "1 visible items 2");
  // Whole: the 1 left of the third, as loaded now, removes the order.
  TDocumentLines rest;
  rest.AddLine("P0001", Origin("P0001", "1", orders[2], "00000009", _Pedidos, 4, 1));
  EXPECT_EQ(post(*modules, other_stored, rest, true), "");
  // Whole consumption hides the row and leaves the pending 1 in it. The line-by-line finish above
  // shows "3 0" instead, so a pending quantity on a hidden row is no sign of an unfinished order.
  EXPECT_EQ(ItemState(sales, "00000009", 1), "3 hidden 3 1");
  EXPECT_EQ(HeaderState(orders[2]), "3 hidden items 1");
}

// The loop without tables: which lines qualify, the progress above five
// entries, and a failure that stops the rest.
TEST(SourceConsumptionRulesTest, QualifyingLinesProgressAndFailure) {
  // Records what the loop asks for without touching a table. The order rule always answers no, so
  // a line can qualify only through its own kind and source.
  struct TScripted : ISourceConsumer {
    std::vector<std::string> consumed;
    int progress = 0, maximum = 0, hidden = 0;
    std::string fail_on;
    bool IsOrdenCompra(bool& remove, int, bool) override {
      remove = false;
      return false;
    }
    // The comma expression does two things: it counts the call and keeps the last maximum given.
    void ShowProgress(int m, int) override { ++progress, maximum = m; }
    void HideProgress() override { ++hidden; }
    bool DeleteTransaccion(const TConsumoOrigen& s) override {
      // Recorded before the result is decided, so the document that fails appears in the list too.
      // That is how the test can see where the loop stopped.
      consumed.push_back(s.Documento + ":" + std::to_string(s.Linea) + (s.Whole ? " whole" : ""));
      return s.Documento != fail_on;
    }
  };
  TDocumentLines lines;
  lines.AddLine("1", Origin("P1", "1", 1, "T-1", _Traslados, 2, 1));
  lines.AddLine("2", Origin("P2", "1", 2, "T-2", _Traslados, 2, 1));
  lines.AddLine("3", Origin("P3", "1", 3, "Q-3", _Presupuestos, 4, 1));  // another kind: the rule says no
  lines.AddLine("4", Origin("P4", "1", 0, "", 0, 0, 0));                  // entered by hand
  bool whole = false, partial = true;
  TScripted small;
  EXPECT_TRUE(TSourceConsumption::CheckPreviousLoad(whole, partial, _Traslados, lines.Entries, small));
  EXPECT_EQ(small.consumed, (std::vector<std::string>{"T-1:1", "T-2:1"}));
  // Four lines were added; the fifth entry is the blank one kept at the end of the document.
  // Adding one more line passes the limit.
  EXPECT_EQ(small.progress, 0) << "five entries: no panel";
  // Hiding is called once even though no panel was shown, so a consumer must accept it without a
  // preceding ShowProgress.
  EXPECT_EQ(small.hidden, 1);
  // Comes after T-2 in the list and belongs to a document that was consumed without trouble. If
  // the loop went on after the failure, "T-1:2" would show up in the result.
  lines.AddLine("5", Origin("P5", "1", 1, "T-1", _Traslados, 2, 2));
  TScripted large;
  large.fail_on = "T-2";
  EXPECT_FALSE(TSourceConsumption::CheckPreviousLoad(whole, partial, _Traslados, lines.Entries, large));
  EXPECT_EQ(large.consumed, (std::vector<std::string>{"T-1:1", "T-2:1"})) << "stops at the failure";
  EXPECT_EQ(large.maximum, 5);
  // The panel is taken down on the failing path as well; otherwise it would stay over the window
  // after a refused source.
  EXPECT_EQ(large.hidden, 1);
  // Nothing configured: nothing consumed.
  partial = false;
  // Both flags are now off. Lines with valid sources are still present, so the empty result comes
  // from the flags and not from the lines.
  TScripted none;
  EXPECT_TRUE(TSourceConsumption::CheckPreviousLoad(whole, partial, _Traslados, lines.Entries, none));
  EXPECT_TRUE(none.consumed.empty());
}

TEST(SourceConsumptionRulesTest, ConsolidationMergesOnlyTheSameGoodsFromTheSamePlace) {
  auto line = [](const char* code, const char* lot, const char* quantity, const char* document, int32_t key) {
    // Without a document the line gets row 0 and kind 0, like one entered by hand. With one it
    // gets row 7 and kind 10 whatever the number, so P-7 and P-8 differ only in their document
    // number.
    auto item = Origin(code, quantity, document[0] == 0 ? 0 : 7, document, document[0] == 0 ? 0 : 10, 4, 1);
    item->NloteMatriz = lot;
    // The key ties a line to its serial numbers, which are stored in a separate list and matched
    // by this value.
    item->RandomPosTran = key;
    return item;
  };
  TDocumentLines lines;
  lines.AddLine("A L1", line("A", "L1", "2", "", 1));
  lines.AddLine("A L2", line("A", "L2", "1", "", 2));
  // Same code, lot and origin as the first line, though not next to it, so the merge cannot rely
  // on neighbours. 2 + 3 = 5 ends up in the first line's place.
  lines.AddLine("A L1", line("A", "L1", "3", "", 3));
  lines.AddLine("A P-7", line("A", "L1", "1", "P-7", 4));
  lines.AddLine("A P-8", line("A", "L1", "1", "P-8", 5));
  lines.AddLine("A L1 serial", line("A", "L1", "1", "", 6));
  std::vector<TNodosSeriales> serials(1);
  // Belongs to the last line, whose key is 6. That line matches the first in code, lot and origin,
  // so its serial number is the only thing that keeps it apart.
  serials[0].RandomTrans = 6;
  EXPECT_EQ(TSourceConsumption::ConsolidandoText(3), "Consolidando 3 registros.");
  int steps = 0;
  // Returns the number of lines merged away: six lines become five, so 1.
  EXPECT_EQ(TSourceConsumption::Consolidar(lines, serials, {}, [&](int) { ++steps; }), 1);
  std::vector<std::string> left;
  for (const TDocumentEntry& e : lines.Entries)
    if (e.Item) left.push_back(e.Text + " " + e.Item->Cantidad.ToPlainString());
  EXPECT_EQ(left, (std::vector<std::string>{"A L1 5", "A L2 1", "A P-7 1", "A P-8 1", "A L1 serial 1"}));
  // 5 + 1 + 1 + 1 + 1 = 9, the same as 2 + 1 + 3 + 1 + 1 + 1 before: merging moves quantity
  // between lines and must not change the total.
  EXPECT_EQ(lines.Cantidad(), Curr("9")) << "the running totals follow";
  EXPECT_GT(steps, 0);
}

// ---- The item editor --------------------------------------------------------------

class SourceWindowTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    // These tests write source documents straight into the transaction tables before a window
    // exists, so the tables are opened here and not left to the window.
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  }
  void TearDown() override {
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    TrasladosWindowTest::TearDown();
  }
  // Fuller than the helper of the table tests: it also fills in user, issue date, both warehouses
  // and the responsible code, since these headers are listed and loaded through real windows.
  int32_t AddHeader(int kind, const char* number, int status, int lines) {
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    h.Append();
    posting::TRowWriter w{h};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", kind);
    w.I("FTI_STATUS", status);
    w.B("FTI_VISIBLE", true);
    w.I("FTI_USER", 1);
    w.D("FTI_FECHAEMISION", EncodeDate(2026, 3, 2));
    w.I("FTI_DEPOSITOSOURCE", 1);
    w.I("FTI_DEPOSITODESTINO", 2);
    w.I("FTI_TOTALITEMS", lines);
    w.I("FTI_TOTALITEMSINICIAL", lines);
    w.S("FTI_RESPONSABLE", "C0001");
    h.Post();
    return h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
  // Takes the pending quantity separately, so an order that is partly used up can be set up
  // directly, such as 10 ordered with 6 left.
  void AddItem(nuxtor::TNUXTORTable& items, int kind, int32_t row, const char* number, int line, const char* code,
               const char* quantity, const char* pending, int status) {
    items.Append();
    posting::TRowWriter w{items};
    w.I("FDI_TIPOOPERACION", kind);
    w.S("FDI_CODIGO", code);
    w.I("FDI_LINEA", line);
    w.S("FDI_DOCUMENTO", number);
    w.I("FDI_OPERACION_AUTOINCREMENT", row);
    w.I("FDI_STATUS", status);
    w.B("FDI_VISIBLE", true);
    w.F("FDI_CANTIDAD", Curr(quantity).ToDouble());
    w.F("FDI_CANTIDADPENDIENTE", Curr(pending).ToDouble());
    w.I("FDI_DEPOSITOSOURCE", 1);
    w.I("FDI_DEPOSITOTARGET", 2);
    w.I("FDI_SERIALNUMBER", 700 + line);
    w.I("FDI_MONEDA", 1);
    w.C("FDI_UNDDESCARGA", Curr("1"));
    w.C("FDI_PRECIODEVENTA", Curr("1.74"));
    items.Post();
  }
  // The window closes the document tables it used: open again to read.
  void Reopen() {
    // The Active check lets the readers call this each time, whether or not a window has closed
    // the tables in the meantime.
    if (!modules->DataModuleTrans.FTI_OPERACIONINV.Active())
      modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  }
  Currency Quantity(nuxtor::TNUXTORTable& items, const char* number, int line) {
    Reopen();
    // The caller's reference stays usable after a window has closed, because Reopen opens the same
    // table object again; the refresh then brings in what the window wrote.
    items.Refresh();
    for (items.First(); !items.Eof(); items.Next())
      if (items.FieldByName("FDI_DOCUMENTO")->AsString() == number && items.FieldByName("FDI_LINEA")->AsInteger() == line)
        return items.FieldByName("FDI_CANTIDAD")->AsCurrency();
    ADD_FAILURE() << "no line " << number << " " << line;
    return Currency();
  }
  int Headers(int status) {
    Reopen();
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    h.Refresh();
    int n = 0;
    // Counts by status alone, over all kinds of document. A source that is still parked counts
    // along with a newly parked one.
    for (h.First(); !h.Eof(); h.Next()) n += h.FieldByName("FTI_STATUS")->AsInteger() == status;
    return n;
  }
};

TEST_F(SourceWindowTest, AnOpenOrderIsLoadedFromTheSalesBrowserByKeys) {
  // An open order of this user: P0001 10 ordered, 6 still pending; P0002 3 of 3.
  const int32_t order = AddHeader(_Pedidos, "PED-0001", 4, 2);
  AddItem(modules->DataModuleTrans.FTI_ITEMSVTA, _Pedidos, order, "PED-0001", 1, "P0001", "10", "6", 4);
  AddItem(modules->DataModuleTrans.FTI_ITEMSVTA, _Pedidos, order, "PED-0001", 2, "P0002", "3", "3", 4);
  AddHeader(_Ventas, "F-0001", 1, 1);  // a final invoice: not in the transit view
  // The menu option keeps its window class name, but the form is built with the _Ventas kind. That
  // way the test drives the sales loading panel through the ordinary menu path.
  RegisterWindowClass("TKelvoTrasladoInventarioForm",
                      DocumentWindowClass(*modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoTrasladosForm(data, _Ventas, request.Owner);
                      }));
  std::string caption;
  // Stays -1 if the browser never appears, which sets that failure apart from a browser that
  // opened with an empty list.
  int rows = -1;
  // The browser is modal and blocks the key press that opens it, so its answer has to come from a
  // timer running inside its event loop.
  QTimer watcher;
  watcher.setInterval(10);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* browser = qobject_cast<TKelvoInfoOperacionesVentasForm*>(QApplication::activeModalWidget());
    // The timer keeps firing while the browser is handled. The property marks this browser as
    // answered, so the keys are sent to it once.
    if (browser == nullptr || browser->property("answered").toBool()) return;
    browser->setProperty("answered", true);
    caption = browser->windowTitle().toStdString();
    rows = static_cast<int>(browser->ArrayUnico.size());
    browser->ListItems->setFocus();
    browser->ListItems->setCurrentIndex(browser->ListItems->model()->index(0, 0));
    QTest::keyClick(browser->ListItems, Qt::Key_Return);
    // If Return did not close the browser, it is rejected here; otherwise the modal loop would
    // never end and the test would hang.
    if (browser->isVisible()) browser->reject();
  });
  watcher.start();
  EXPECT_TRUE(OpenFromMenu<TKelvoTrasladosForm>("TransferenciasOption", [&](TKelvoTrasladosForm& w) {
    w.ActivePanelCarga(0);
    ASSERT_TRUE(w.PanelTipo->isVisible());
    EXPECT_FALSE(w.MasterItems->isEnabled());
    EXPECT_EQ(w.RadioVentas->text().toStdString(), "Transacciones de Ventas");
    EXPECT_EQ(QApplication::focusWidget(), w.B_AceptarV001);
    QTest::keyClick(w.RadioVentas, Qt::Key_Space);
    ASSERT_TRUE(w.RadioVentas->isChecked());
    // Returns only after the browser opened by this key has been answered and closed, so the
    // loaded lines can be checked straight away.
    QTest::keyClick(w.B_AceptarV001, Qt::Key_Space);
    EXPECT_FALSE(w.PanelTipo->isVisible());
    EXPECT_TRUE(w.MasterItems->isEnabled());
    // Two loaded lines plus the blank entry at the end. An empty document therefore has a count of
    // 1.
    ASSERT_EQ(w.Lines.Count(), 3);
    const RegItemsProducto& first = *w.Lines.Entries[0].Item;
    EXPECT_EQ(first.RealCode.str(), "P0001");
    EXPECT_EQ(first.Cantidad, Curr("6")) << "the pending quantity";
    EXPECT_EQ(first.DocumentoOrigen.str(), "PED-0001");
    EXPECT_EQ(first.OrigenStatus, 4);
    EXPECT_EQ(first.OrigenTrans, _Pedidos);
    EXPECT_EQ(first.AutoIncOrigen, order);
    EXPECT_EQ(w.Lines.Entries[1].Item->Cantidad, Curr("3"));
    EXPECT_FALSE(w.LoadingPedidoFromC) << "cleared after the load";
    EXPECT_FALSE(w.NullDepositosOrigen);
  }));
  EXPECT_EQ(caption, "Información de Pedidos Tránsito");
  EXPECT_EQ(rows, 1);
}

TEST_F(SourceWindowTest, APurchaseIsLoadedThroughThePurchaseBrowser) {
  const int32_t purchase = AddHeader(_Compras, "C-0001", 1, 1);
  AddItem(modules->DataModuleTrans.FTI_ITEMSCOMP, _Compras, purchase, "C-0001", 1, "P0003", "4", "4", 1);
  RegisterWindowClass("TKelvoTrasladoInventarioForm",
                      DocumentWindowClass(*modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoTrasladosForm(data, _Traslados, request.Owner);
                      }));
  std::vector<TPurchaseBrowserRequest> requests;
  bool choose = false;
  // Stands in for the real purchase browser: it keeps each request for later checks and returns a
  // choice only once `choose` is set, so both outcomes run in one window.
  SetPurchaseDocumentBrowser([&](QWidget*, const TPurchaseBrowserRequest& request) {
    requests.push_back(request);
    TDocumentBrowserResult result;
    if (choose) {
      RegUnicoOperacion chosen;
      chosen.NAutoInc = purchase;
      chosen.U_Code = "C-0001";
      chosen.Tipo_Document = _Compras;
      result.Chosen = chosen;
    }
    return result;
  });
  EXPECT_TRUE(OpenFromMenu<TKelvoTrasladosForm>("TransferenciasOption", [&](TKelvoTrasladosForm& w) {
    w.LoadOperacionesDeCompra();  // nothing chosen: nothing loaded
    EXPECT_EQ(w.Lines.Count(), 1);
    choose = true;
    w.LoadOperacionesDeCompra();
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->RealCode.str(), "P0003");
    EXPECT_EQ(w.Lines.Entries[0].Item->Cantidad, Curr("4"));
    EXPECT_EQ(w.Lines.Entries[0].Item->DocumentoOrigen.str(), "C-0001");
    EXPECT_FALSE(w.LoadingPedidoFromC) << "cleared: the next load is priced as its own";
    EXPECT_FALSE(w.NullDepositosOrigen);
  }));
  // The callback captures this test's local variables by reference, so it must be removed before
  // they go out of scope.
  SetPurchaseDocumentBrowser(nullptr);
  // Both loads must have asked. ASSERT is used because the next line indexes into the list.
  ASSERT_EQ(requests.size(), 2u);
  const TPurchaseBrowserRequest& r = requests[0];
  EXPECT_EQ(r.SourceName, "Información de Compras");
  EXPECT_EQ(r.ActualOperacion, _Compras);
  EXPECT_TRUE(r.HidePendientes && r.GotoEnd && !r.EnabledAll && !r.AllowDelete);
  EXPECT_EQ(r.EnabledOpt, (CheckedType{6, 8}));
  EXPECT_EQ(r.CheckedOpt, CheckedType{6});
  EXPECT_EQ(r.EnabledStatus, (CheckedType{2, 4}));
  EXPECT_EQ(r.CheckedStatus, CheckedType{2});
  // Compares the two flags with each other instead of with fixed values, so the check holds
  // whichever way document sharing is set.
  EXPECT_EQ(r.PrivateDocument, !r.AllowShareDocument);
}

TEST_F(SourceWindowTest, WithoutThePurchaseBrowserTheLoadSaysItIsNotAvailable) {
  RegisterWindowClass("TKelvoTrasladoInventarioForm",
                      DocumentWindowClass(*modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoTrasladosForm(data, _Traslados, request.Owner);
                      }));
  EXPECT_TRUE(OpenFromMenu<TKelvoTrasladosForm>("TransferenciasOption", [&](TKelvoTrasladosForm& w) {
    // No browser has been installed, so the load must end in one prompt and leave the document
    // with just its blank entry.
    w.LoadOperacionesDeCompra();
    EXPECT_EQ(w.Lines.Count(), 1);
  }));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(prompts[0].starts_with("Opción en construcción")) << prompts[0];
}

TEST_F(SourceWindowTest, ThePaymentDetailOfAFinalInvoice) {
  const int32_t invoice = AddHeader(_Ventas, "00000001", 1, 2);
  {
    // Value-initialised, so the records not filled in below hold zero amounts. Only the two with
    // an amount should become payment lines.
    AFormadePago pagos{};
    pagos[0].TipoPago = 0;
    pagos[0].MontoPago = Curr("20");
    pagos[1].TipoPago = 1;
    pagos[1].BancoTarjeta = "BCO01";
    pagos[1].MontoPago = Curr("6.22");
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    ASSERT_TRUE(h.FindKey({nuxtor::Variant(invoice)}));
    h.Edit();
    h.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    h.FieldByName("FTI_MONEDA")->SetAsInteger(1);
    h.Post();
  }
  AddHeader(_Presupuestos, "PRE-0001", 4, 1);
  AddHeader(_Apartados, "AP-0001", 4, 1);  // a layaway with no payment yet: ten zero records
  auto browse = [&](int kind, int status_bit, const std::function<void(TKelvoInfoOperacionesVentasForm&)>& act) {
    TKelvoInfoOperacionesVentasForm browser(*modules);
    browser.ActualOperacion = _Ventas;
    browser.EnabledOpt = CheckedType{9, 10, 11, 12, 13, 14};
    browser.CheckedOpt = CheckedType{kind};
    browser.EnabledStatus = CheckedType{1, 2, 4};
    // The browser's status entries are not the stored status values: 2 lists the invoice stored
    // with status 1, while 4 lists the documents stored with status 4.
    browser.CheckedStatus = CheckedType{status_bit};
    bool acted = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      // Acts once, and only when this browser is the active modal window, because the timer starts
      // before ShowModule has put it on screen.
      if (acted || QApplication::activeModalWidget() != &browser) return;
      acted = true;
      ASSERT_EQ(browser.ArrayUnico.size(), 1u);
      browser.ListItems->setCurrentIndex(browser.ListItems->model()->index(0, 0));
      act(browser);
      browser.reject();
    });
    timer.start();
    // Blocks until the timer's handler rejects the browser. The flag checked afterwards shows that
    // the handler really ran.
    browser.ShowModule(nullptr, true, "", "");
    EXPECT_TRUE(acted);
  };
  browse(_Ventas, 2, [&](TKelvoInfoOperacionesVentasForm& b) {
    EXPECT_EQ(b.windowTitle().toStdString(), "Información de Facturas Procesadas");
    auto* pago = b.findChild<QAction*>("Detalle_Pago");
    // A failed ASSERT leaves only this callback; control returns to the timer handler, which still
    // rejects the browser.
    ASSERT_NE(pago, nullptr);
    pago->trigger();
    ASSERT_TRUE(b.PanelPago->isVisible());
    ASSERT_EQ(b.PaymentLines.size(), 2u);
    EXPECT_EQ(b.PaymentLines[0].SOrigen, "Efectivo");
    EXPECT_EQ(b.PaymentLines[0].SMonto, Curr("20"));
    EXPECT_EQ(b.PaymentLines[1].SOrigen, "Cheque");
    EXPECT_EQ(b.PaymentLines[1].SMonto, Curr("6.22"));
    EXPECT_NE(b.PaymentLines[1].SDetalle.find(",BCO01"), std::string::npos) << b.PaymentLines[1].SDetalle;
    // The toolbar is locked while the payment panel is open and must come back when the panel is
    // accepted, which is checked below.
    EXPECT_FALSE(b.ToolBar1->isEnabled());
    // Lets the pending paint events run so the picture shows the panel as it appears.
    QApplication::processEvents();
    b.grab().save(KELVO_SCREENSHOT_DIR "/ventas_detalle_pago.png");
    QTest::mouseClick(b.B_OkPago001, Qt::LeftButton);
    EXPECT_FALSE(b.PanelPago->isVisible());
    EXPECT_TRUE(b.ToolBar1->isEnabled());
  });
  EXPECT_TRUE(prompts.empty());
  // A quote has no payment detail: message 9, no panel.
  browse(_Presupuestos, 4, [&](TKelvoInfoOperacionesVentasForm& b) {
    EXPECT_EQ(b.windowTitle().toStdString(), "Información de Presupuestos Tránsito");
    b.findChild<QAction*>("Detalle_Pago")->trigger();
    EXPECT_FALSE(b.PanelPago->isVisible());
  });
  EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(9)});
  // A layaway has a payment detail, but none of its ten records holds an amount.
  browse(_Apartados, 4, [&](TKelvoInfoOperacionesVentasForm& b) {
    b.findChild<QAction*>("Detalle_Pago")->trigger();
    EXPECT_FALSE(b.PanelPago->isVisible());
    EXPECT_TRUE(b.PaymentLines.empty());
  });
  // The prompts add up over the test, so two equal entries mean that the quote and the layaway
  // each gave one.
  EXPECT_EQ(prompts, (std::vector<std::string>{Mensaje(9), Mensaje(9)}));
}

TEST_F(SourceWindowTest, OfSeveralKindsAndStatusesAskedForTheBrowserKeepsOneOfEach) {
  // An invoice window's "Cargar" marks quotes and invoices, parked and open
  // documents: the entries are radio items, so one of each stays and the
  // open quotes are listed (the sums, 20 and 6, would list nothing).
  AddHeader(_Ventas, "00000001", 2, 1);
  // Open like the quote, so it would be listed as well if the kinds were combined. A single row
  // with the quote's key shows that one kind and one status were applied.
  AddHeader(_Ventas, "00000002", 4, 1);
  const int32_t quote = AddHeader(_Presupuestos, "PRE-0001", 4, 1);
  TKelvoInfoOperacionesVentasForm browser(*modules);
  browser.ActualOperacion = _Ventas;
  browser.EnabledOpt = CheckedType{9, 10, 11, 12, 13, 14};
  browser.CheckedOpt = CheckedType{9, 11};
  browser.EnabledStatus = CheckedType{1, 2, 4};
  browser.CheckedStatus = CheckedType{1, 4};
  bool acted = false;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (acted || QApplication::activeModalWidget() != &browser) return;
    acted = true;
    EXPECT_EQ(browser.windowTitle().toStdString(), "Información de Presupuestos Tránsito");
    EXPECT_FALSE(browser.Menu_Pendientes->isChecked());
    EXPECT_TRUE(browser.Menu_Transito->isChecked());
    ASSERT_EQ(browser.ArrayUnico.size(), 1u);
    EXPECT_EQ(browser.ArrayUnico[0].NAutoInc, quote);
    browser.reject();
  });
  timer.start();
  browser.ShowModule(nullptr, true, "", "");
  EXPECT_TRUE(acted);
}

TEST_F(SourceWindowTest, ParkingConsumesItsSourcesInItsOwnTransaction) {
  UserOptions().TrasladosItem = FlagsAt({18, 19, 24, 27, 28});  // "Guardar", consumed line by line
  const int32_t parked = AddHeader(_Traslados, "T-77", 2, 1);
  AddItem(modules->DataModuleTrans.FTI_ITEMINV, _Traslados, parked, "T-77", 1, "P0001", "10", "10", 2);
  nuxtor::TNUXTORTable& items = modules->DataModuleTrans.FTI_ITEMINV;
  // Replaces the document with one line taking 4 from T-77. The loaded quantity is 4 as well, so
  // the line is accepted while the row holds 10 or 6.
  auto take_four = [&](TKelvoTrasladosForm& w) {
    w.Lines.Clear();
    auto line = Origin("P0001", "4", parked, "T-77", _Traslados, 2, 1);
    line->DepositoUpdateS = 1;
    line->DepositoUpdateD = 2;
    line->RandomPosTran = 901;
    w.Lines.AddLine("P0001", line);
    w.RefreshLines();
  };
  // A posting that fails after the consumption: the source stays whole.
  TKelvoMainTransacciones::SetPostingRunFactory([](TKelvoDataModules& m) {
    auto run = std::make_unique<PostingRun>(m);
    // Thrown inside the run, so the posting fails as a whole and the window answers with message
    // 41. A source that cannot be consumed gives message 40 instead.
    run->BeforeSteps.push_back([](PostingRun&) { throw std::runtime_error("fallo simulado"); });
    return run;
  });
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    take_four(w);
    w.SaveItems();
    EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(41)});
    EXPECT_EQ(w.Lines.Count(), 2) << "the document stays";
  }));
  // The 4 already taken must be rolled back with the failed parking. If the consumption had its
  // own transaction, this would read 6.
  EXPECT_EQ(Quantity(items, "T-77", 1), Curr("10"));
  // The one header counted is T-77 itself, which is parked too.
  EXPECT_EQ(Headers(2), 1) << "nothing parked";
  // A consumption that fails: message 40 alone, nothing parked.
  prompts.clear();
  // The factory is static and outlives the window, so it has to be cleared or the next parkings
  // would fail with the earlier error.
  TKelvoMainTransacciones::SetPostingRunFactory(nullptr);
  items.BeforePost = [](nuxtor::TDataSet& row) {
    // Throws only for rows of T-77, which hits the update of the source line and no other
    // document's rows.
    if (row.FieldByName("FDI_DOCUMENTO")->AsString() == "T-77") throw std::runtime_error("disco lleno");
  };
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    take_four(w);
    w.SaveItems();
    EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(40)});
    EXPECT_EQ(w.Lines.Count(), 2);
  }));
  // Removed before the retry, which has to write to this same row.
  items.BeforePost = nullptr;
  EXPECT_EQ(Quantity(items, "T-77", 1), Curr("10"));
  EXPECT_EQ(Headers(2), 1);
  // The retry consumes once, with the parking.
  prompts.clear();
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    take_four(w);
    w.SaveItems();
    EXPECT_TRUE(prompts.empty()) << prompts.front();
    EXPECT_EQ(w.Lines.Count(), 1) << "parked and cleared";
  }));
  // 10 - 4 = 6. Had either failed attempt left its mark, this would read 2 or less.
  EXPECT_EQ(Quantity(items, "T-77", 1), Curr("6"));
  EXPECT_EQ(Headers(2), 2) << "the source and the new parked document";
  // A window that loaded the 10 before that parking: the source is named,
  // nothing is parked, the lines stay.
  prompts.clear();
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    take_four(w);
    // Now the line claims 10 were loaded while only 6 remain. The 4 wanted would still fit, but a
    // source that has shrunk since its load is refused whatever quantity is asked for.
    w.Lines.Entries[0].Item->CantOrigen = Curr("10");
    w.SaveItems();
    EXPECT_EQ(prompts, std::vector<std::string>{"Documento T-77: " + Mensaje(44)});
    EXPECT_EQ(w.Lines.Count(), 2);
  }));
  // Still 6 and still two parked headers: the refusal changed neither the source nor the number of
  // documents.
  EXPECT_EQ(Quantity(items, "T-77", 1), Curr("6"));
  EXPECT_EQ(Headers(2), 2);
}

}  // namespace
