// The quote window replacing the open quote its lines came from: the new
// quote keeps the number "00000010", the earlier quote's header, lines and
// composite parts are gone, the counter stays; a failed posting leaves the
// earlier quote whole. Also the order and delivery-note windows posting
// open documents under their own counters.
#include "core/data/table_state_guard.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/stock_poster.h"
#include "documents/sales/kelvo_ventas_notas_entrega_form.h"
#include "documents/sales/kelvo_ventas_pedidos_form.h"
#include "documents/sales/kelvo_ventas_presupuestos_form.h"
#include "tests/documents_sales_windows/totalizar_fixture.h"

namespace {

using namespace totalizar_test;

// Fixture for the quote, order and delivery-note windows. SetUp gives each kind the invoice's user
// options and a counter at 11. A test seeds an earlier quote with EarlierQuote, drives a window
// through Open, Enter and Totalize, and then reads the tables back through EarlierRows and
// Headers. Documents are told apart by type (9 quote, 10 order, 13 delivery note), and status 4 is
// an open one.
class PresupuestosTest : public FacturasTotalizarTest {
 protected:
  void SetUp() override {
    // Has to come first: the loops below copy the invoice's options as the base leaves them, and a
    // later change to the invoice's does not reach the copies.
    FacturasTotalizarTest::SetUp();
    TUserOptions& o = UserOptions();
    for (auto* entry : {&o.PresupuestoItem, &o.PedidosItem, &o.NEntregaItem}) *entry = o.FacturaItem;
    // The special flags are cleared instead of copied, so a quote, order or delivery note starts
    // without the invoice's.
    for (auto* special : {&o.PresupuestoItemSpecial, &o.PedidosItemSpecial, &o.NEntregaItemSpecial})
      *special = TOptionFlags{};
    for (auto* otros : {&o.SpecialPresupuestoItem, &o.SpecialPedidosItem, &o.SpecialNEntregaItem})
      *otros = o.SpecialFacturaItem;
    // The invoice's totals layout, with its payment button.
    for (auto* fields : {&o.InitPresupCamposTotal, &o.InitPedidosCamposTotal, &o.InitNEntregaCamposTotal})
      *fields = o.InitFacturaCamposTotal;
    for (auto* fields : {&o.InitPresupCamposTotal2, &o.InitPedidosCamposTotal2, &o.InitNEntregaCamposTotal2})
      *fields = o.InitFacturaCamposTotal2;
    for (auto* fields : {&o.InitPresupReadOnlyTotal, &o.InitPedidosReadOnlyTotal, &o.InitNEntregaReadOnlyTotal})
      *fields = o.InitFacturaReadOnlyTotal;
    for (auto* fields : {&o.InitPresupReadOnlyTotal2, &o.InitPedidosReadOnlyTotal2, &o.InitNEntregaReadOnlyTotal2})
      *fields = o.InitFacturaReadOnlyTotal2;
    // Set after the loop above, which would otherwise wipe it.
    o.PresupuestoItemSpecial[28] = true;  // AllowModificarPresupuesto
    // One past the seeded "00000010": a drawn number shows as document "00000011" and a counter of
    // 12, a kept number leaves the counter at 11.
    for (const char* counter : {"NO_PRESUPUESTO", "NO_PEDIDO", "NO_NOTAENTREGA"}) SetCounter(counter, 11);
  }

  void OpenData(nuxtor::TNUXTORTable& t, const std::string& name) {
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
  }
  // An open quote "00000010" of two lines and one composite part; its key.
  int32_t EarlierQuote() {
    // The header is written first because the lines and the part are tied to it by its key.
    nuxtor::TNUXTORTable h, l, p;
    OpenData(h, "SOperacionInv");
    h.Append();
    // Type 9 and status 4 are the values Enter puts on the line as its origin; the two places have
    // to agree.
    h.FieldByName("FTI_TIPO")->SetAsInteger(9);
    h.FieldByName("FTI_STATUS")->SetAsInteger(4);
    h.FieldByName("FTI_DOCUMENTO")->SetAsString("00000010");
    h.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
    h.Post();
    // Read only after Post: the key is not set here, the table gives it to the new row.
    const int32_t key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    OpenData(l, "SDetalleVenta");
    for (int i = 0; i < 2; ++i) {
      l.Append();
      l.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
      l.FieldByName("FDI_DOCUMENTO")->SetAsString("00000010");
      l.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(9);
      l.FieldByName("FDI_CODIGO")->SetAsString(i == 0 ? "P0001" : "P0003");
      l.FieldByName("FDI_LINEA")->SetAsInteger(i);
      l.Post();
    }
    OpenData(p, "SDetallePartes");
    // The single part row also gives the BeforeDelete hook of the rollback test something to fire
    // on.
    p.Append();
    p.FieldByName("FDC_AUTOINCOPERACION")->SetAsInteger(key);
    p.FieldByName("FDC_RANDOMITEM")->SetAsInteger(1);
    p.Post();
    return key;
  }
  // Rows of the earlier quote still there: header, lines, parts.
  std::array<size_t, 3> EarlierRows(int32_t key) {
    // The key is compared as text, converted once here. A freshly seeded quote gives {1, 2, 1}, a
    // replaced one {0, 0, 0}.
    const std::string k = std::to_string(key);
    return {Rows("SOperacionInv", [&](nuxtor::TNUXTORTable& t) { return t.FieldByName("FTI_AUTOINCREMENT")->AsString() == k; }).size(),
            Rows("SDetalleVenta", [&](nuxtor::TNUXTORTable& t) {
              return t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsString() == k;
            }).size(),
            Rows("SDetallePartes", [&](nuxtor::TNUXTORTable& t) {
              return t.FieldByName("FDC_AUTOINCOPERACION")->AsString() == k;
            }).size()};
  }

  // The warehouse, the customer, P0001 × 2; from the earlier quote `key`
  // when given, as the line comes when loaded in the browser.
  static void Enter(TKelvoVentasForm& w, int32_t key) {
    SellFromTheShop(w, "P0001", "2");
    // One product sold makes two entries; the cleared window counts 1, so the sale adds one to
    // what an empty document holds.
    ASSERT_EQ(w.Lines.Count(), 2);
    // Key 0 means a document typed from nothing, with no earlier quote behind it.
    if (key == 0) return;
    RegItemsProducto& line = *w.Lines.Entries[0].Item;
    // These four fields link the line to the earlier quote. They repeat what EarlierQuote stored,
    // and the posting finds the quote to replace through them.
    line.OrigenTrans = 9;
    line.OrigenStatus = 4;
    line.DocumentoOrigen = "00000010";
    line.AutoIncOrigen = key;
  }
  // The totals window paid 3.48 in cash and accepted.
  static void PayAndAccept(TKelvoTotalVentasForm& t) {
    // 2 × 1.50 = 3.00 plus 16 % tax of 0.48.
    EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("3.48"));
    PayInCash(t, "3.48");
    // An ASSERT inside PayInCash leaves only that function; without this check Alt+A would be
    // pressed on an unpaid document.
    if (HasFatalFailure()) return;
    Key(Qt::Key_A, Qt::AltModifier);
  }
  // Alt+T, paid and accepted, the window cleared.
  static void Totalize(TKelvoVentasForm& w, const std::unique_ptr<TKelvoTotalVentasForm>& totales) {
    bool seen = false;
    // Armed before Alt+T, because the totals window is modal and the test gets no turn of its own
    // while it is open.
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      PayAndAccept(t);
    });
    AltT(w);
    // Totales is also null before the window opens, so `seen` is needed to tell "accepted and
    // freed" from "not opened yet".
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && totales == nullptr; }, 30000));
  }
  template <class W>
  bool Open(const char* entry, const std::function<void(W&)>& drive) {
    // All three windows are registered whichever W is asked for, so a test can open any of them,
    // or several in turn, without preparing anything.
    RegisterVentasPresupuestosForm(*modules);
    RegisterVentasPedidosForm(*modules);
    RegisterVentasNotasEntregaForm(*modules);
    return OpenFromMenu<W>(entry, drive);
  }
  std::vector<TRow> Headers(int kind) {
    return Rows("SOperacionInv", [kind](nuxtor::TNUXTORTable& t) { return t.FieldByName("FTI_TIPO")->AsInteger() == kind; });
  }
};

TEST_F(PresupuestosTest, ANewQuoteReplacesTheOpenQuoteItCameFromUnderItsNumber) {
  const int32_t key = EarlierQuote();
  // Checked before the window opens, so that the zeros at the end show a deletion and not a lookup
  // that finds nothing.
  ASSERT_EQ(EarlierRows(key), (std::array<size_t, 3>{1, 2, 1}));
  ASSERT_TRUE(Open<TKelvoVentasPresupuestosForm>("Menu_Presupuestos", [&](TKelvoVentasPresupuestosForm& w) {
    EXPECT_EQ(w.windowTitle(), "Presupuestos ");
    ASSERT_NE(w.B_ModificarCorrelativo, nullptr);
    EXPECT_FALSE(w.B_ModificarCorrelativo->isVisible()) << "no number change for this user";
    Enter(w, key);
    Totalize(w, w.Totales);
    EXPECT_EQ(w.Lines.Count(), 1);
  }));
  EXPECT_EQ(EarlierRows(key), (std::array<size_t, 3>{0, 0, 0})) << "the earlier quote is gone";
  const auto quotes = Headers(9);
  // One quote header is left while the old key has no rows: the quote was written as a new row
  // with its own key, not edited in place.
  ASSERT_EQ(quotes.size(), 1u);
  EXPECT_EQ(quotes[0].S("FTI_DOCUMENTO"), "00000010");
  EXPECT_EQ(quotes[0].S("FTI_STATUS"), "4");
  EXPECT_EQ(Counter("NO_PRESUPUESTO"), 11) << "no number drawn";
  ASSERT_FALSE(printed.empty());
  EXPECT_TRUE(Printed("Titulo").contains("00000010")) << Printed("Titulo").toStdString();
}

// A quote of 2 × P0002 at 1.40: base 2.80, tax 2.80 × 16 % = 0.448 → 0.45
// at the rate 16.00 (not each unit's 0.22 twice at "15.71%"); and the
// customer's credit days are the invoice's alone: the quote falls due by
// the user's maximum days.
TEST_F(PresupuestosTest, AQuoteTaxesItsBaseAtTheRateAndIgnoresCreditDays) {
  // The due date checked below is 17/12/2026 plus the user's 5 days, 22/12/2026. The customer's 30
  // credit days would give 16/01/2027.
  Settings().FechaSistema = "17/12/2026";
  SetRows("Sclientes", "FC_CODIGO", "C0001", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FC_DIASCREDITO")->SetAsInteger(30);
  });
  // Changes only the quote's copy of the options made in SetUp; the invoice's maximum stays as it
  // was.
  UserOptions().SpecialPresupuestoItem.T_MaxDiasVencimientos = 5;
  ASSERT_TRUE(Open<TKelvoVentasPresupuestosForm>("Menu_Presupuestos", [&](TKelvoVentasPresupuestosForm& w) {
    SellFromTheShop(w, "P0002", "2");
    ASSERT_EQ(w.Lines.Count(), 2);
    bool seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_EQ(t.Calc.Edit_BaseImponible.Value, Curr("2.80"));
      EXPECT_EQ(t.Calc.Edit_Impuesto1.Value, Curr("0.45"));
      EXPECT_EQ(t.Calc.Edit_Impuesto1.Label, "16.00%");
      // 2.80 + 0.45. Taxing each unit would give 2.80 + 0.44 = 3.24, so the net tells the two
      // methods apart as well.
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("3.25"));
      EXPECT_EQ(t.Edit_FVencimiento->text(), "22/12/2026");
      PayInCash(t, "3.25");
      if (HasFatalFailure()) return;
      Key(Qt::Key_A, Qt::AltModifier);
    });
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
  }));
  const auto quotes = Headers(9);
  ASSERT_EQ(quotes.size(), 1u);
  // The stored header has to carry the figures the clerk saw, the rate of 16 included, not one
  // worked back from the amounts.
  EXPECT_EQ(quotes[0].C("FTI_BASEIMPONIBLE"), Curr("2.80"));
  EXPECT_EQ(quotes[0].C("FTI_IMPUESTO1MONTO"), Curr("0.45"));
  EXPECT_EQ(quotes[0].C("FTI_IMPUESTO1PORCENT"), Curr("16"));
  EXPECT_EQ(quotes[0].C("FTI_TOTALNETO"), Curr("3.25"));
}

TEST_F(PresupuestosTest, AFailedPostingKeepsTheEarlierQuoteWhole) {
  const int32_t key = EarlierQuote();
  int runs = 0;
  // The factory puts a failing step into the run the window creates for itself, so the failure
  // takes the same path as a real one. It has to be in place before the window totals.
  TKelvoMainTransacciones::SetPostingRunFactory([&runs](TKelvoDataModules& m) {
    ++runs;
    auto run = std::make_unique<PostingRun>(m);
    // Before the new quote's header, inside the same transaction.
    run->BeforeSteps.push_back([](PostingRun&) { throw std::runtime_error("disco lleno"); });
    return run;
  });
  // Restores the default factory even when an ASSERT leaves the test early. The factory holds a
  // reference to `runs`, so it must not outlive this function.
  struct TReset {
    ~TReset() { TKelvoMainTransacciones::SetPostingRunFactory(nullptr); }
  } reset;
  ASSERT_TRUE(Open<TKelvoVentasPresupuestosForm>("Menu_Presupuestos", [&](TKelvoVentasPresupuestosForm& w) {
    Enter(w, key);
    bool seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      PayAndAccept(t);
    });
    AltT(w);
    // After a failed posting the totals window may be freed or only hidden; either ends the wait,
    // unlike in Totalize, which waits for it to be freed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && (w.Totales == nullptr || !w.Totales->isVisible()); }, 30000));
    EXPECT_EQ(w.Lines.Count(), 2) << "the quote stays";
  }));
  // Shows that the window did use the factory, so the failure reported is the one planted here.
  EXPECT_GE(runs, 1);
  EXPECT_TRUE(std::any_of(prompts.begin(), prompts.end(),
                          [](const std::string& p) { return p.find("no pudo ser completada") != std::string::npos; }));
  EXPECT_EQ(EarlierRows(key), (std::array<size_t, 3>{1, 2, 1})) << "nothing of it lost";
  EXPECT_EQ(Headers(9).size(), 1u);
  EXPECT_EQ(Counter("NO_PRESUPUESTO"), 11);
}

// The earlier quote goes once the new one's header and lines are written;
// a failure there rolls the new quote and the deletion back together.
TEST_F(PresupuestosTest, TheEarlierQuoteIsDeletedAfterTheNewHeaderAndWithIt) {
  const int32_t key = EarlierQuote();
  bool header_first = false;
  TKelvoMainTransacciones::SetPostingRunFactory([&header_first](TKelvoDataModules& m) {
    auto run = std::make_unique<PostingRun>(m);
    nuxtor::TNUXTORTable& parts = m.DataModuleTrans.FTI_PARTES;
    // Fires when the earlier quote's part is about to be deleted, which is the moment the test
    // needs to look into the open transaction.
    parts.BeforeDelete = [&m, &header_first](nuxtor::TDataSet&) {
      // The new quote's header is already in the transaction.
      nuxtor::TNUXTORTable& headers = m.DataModuleTrans.FTI_OPERACIONINV;
      int quotes = 0;
      // The hook borrows the header table the posting itself works with, so the guard is taken
      // before the range and the cursor are changed.
      TTableStateGuard guard(headers);
      // A range left on the table would hide headers from the count.
      headers.CancelRange();
      for (headers.First(); !headers.Eof(); headers.Next())
        quotes += headers.FieldByName("FTI_TIPO")->AsInteger() == 9 ? 1 : 0;
      header_first = quotes == 1;
      // Fails in the middle of the replacement: were the deletion outside the posting's
      // transaction, the rows of one quote or the other would be left half done.
      throw std::runtime_error("disco lleno");
    };
    return run;
  });
  // The hook sits on a table of the modules, which outlive the posting run, and refers to a local
  // of this test; it is removed along with the factory on any way out.
  struct TReset {
    TKelvoDataModules& m;
    ~TReset() {
      m.DataModuleTrans.FTI_PARTES.BeforeDelete = nullptr;
      TKelvoMainTransacciones::SetPostingRunFactory(nullptr);
    }
  } reset{*modules};
  ASSERT_TRUE(Open<TKelvoVentasPresupuestosForm>("Menu_Presupuestos", [&](TKelvoVentasPresupuestosForm& w) {
    Enter(w, key);
    bool seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      PayAndAccept(t);
    });
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && (w.Totales == nullptr || !w.Totales->isVisible()); }, 30000));
    EXPECT_EQ(w.Lines.Count(), 2) << "the quote stays";
  }));
  // Stays false when the hook is not reached, so this also proves that the deletion had begun
  // before the failure.
  EXPECT_TRUE(header_first);
  EXPECT_EQ(EarlierRows(key), (std::array<size_t, 3>{1, 2, 1})) << "nothing of it lost";
  EXPECT_EQ(Headers(9).size(), 1u) << "the new quote rolled back";
  EXPECT_EQ(Counter("NO_PRESUPUESTO"), 11);
}

TEST_F(PresupuestosTest, OrdersAndDeliveryNotesPostOpenUnderTheirOwnCounters) {
  ASSERT_TRUE(Open<TKelvoVentasPedidosForm>("Menu_Pedidos", [&](TKelvoVentasPedidosForm& w) {
    EXPECT_EQ(w.windowTitle(), "Pedidos ");
    Enter(w, 0);
    Totalize(w, w.Totales);
  }));
  ASSERT_TRUE(Open<TKelvoVentasNotasEntrega>("Menu_NotasdeEntrega", [&](TKelvoVentasNotasEntrega& w) {
    EXPECT_EQ(w.windowTitle(), "Notas de Entrega ");
    Enter(w, 0);
    Totalize(w, w.Totales);
  }));
  // Each counter stood at 11: the document takes "00000011" and its counter moves to 12, while the
  // other kind's posting leaves it alone.
  for (const auto& [kind, counter] : {std::pair{10, "NO_PEDIDO"}, std::pair{13, "NO_NOTAENTREGA"}}) {
    SCOPED_TRACE(counter);
    const auto headers = Headers(kind);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].S("FTI_DOCUMENTO"), "00000011");
    EXPECT_EQ(headers[0].S("FTI_STATUS"), "4");
    EXPECT_EQ(Counter(counter), 12);
  }
}

}  // namespace
