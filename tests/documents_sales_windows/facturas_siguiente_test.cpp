// Invoices entered one after another in the same window, as a clerk at the
// counter does: after a posting the header takes Enter from field to field
// as on a freshly opened window, and the customer changed there is the one
// the next invoice is posted for.
#include <algorithm>

#include "tests/documents_sales_windows/totalizar_fixture.h"

namespace {

using namespace totalizar_test;

class FacturasSiguienteTest : public FacturasTotalizarTest {
 protected:
  // "Totalizar", then "&Aceptar" with nothing paid: on credit.
  static void PostOnCredit(TKelvoVentasFacturasForm& w) {
    bool seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_EQ(t.Edit_Condiciones->text().toStdString(), "Crédito");
      QTest::mouseClick(t.B_Aceptar001, Qt::LeftButton);
    });
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }
  // A click on the warehouse, then Enter to the customer and Enter to the
  // code of the entry row (the price level is passed by).
  static void EnterThroughTheHeader(TKelvoVentasFacturasForm& w) {
    QTest::mouseClick(w.DepositoSource, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), w.DepositoSource);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.DepositoTarget);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCode);
  }
};

TEST_F(FacturasSiguienteTest, AfterAPostingTheHeaderTakesEnterAndTheNewCustomer) {
  const bool shown = OpenFacturas([](TKelvoVentasFacturasForm& w) {
    {
      SCOPED_TRACE("a freshly opened window");
      EnterThroughTheHeader(w);
    }
    {
      SCOPED_TRACE("back from the entry row, nothing entered");
      EnterThroughTheHeader(w);
    }
    Choose(w.DepositoTarget, "Inv");
    ASSERT_EQ(w.KeyCliente, "C0001");
    Key(Qt::Key_Return);
    Sell(w, "P0001", "3");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    PostOnCredit(w);
    EXPECT_EQ(w.Label_Documento->text(), "00000002");
    EXPECT_EQ(w.Lines.Count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), w.EditCode);
    EXPECT_TRUE(w.DepositoSource->isEnabled());
    {
      SCOPED_TRACE("after the first invoice");
      EnterThroughTheHeader(w);
    }
    {
      // The header reached while another window was active, as when the
      // click that puts the focus there also activates the window again
      // (a modal closed with no window manager to activate its owner): the
      // header's focus-in comes with no focus-out of the row before it.
      SCOPED_TRACE("the header reached while the window was not active");
      ASSERT_EQ(QApplication::focusWidget(), w.EditCode);
      QWidget other;
      other.show();
      other.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
      w.DepositoSource->setFocus();
      w.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
      ASSERT_EQ(QApplication::focusWidget(), w.DepositoSource);
      Key(Qt::Key_Return);
      EXPECT_EQ(QApplication::focusWidget(), w.DepositoTarget);
      Key(Qt::Key_Return);
      EXPECT_EQ(QApplication::focusWidget(), w.EditCode);
    }
    // The warehouse's list opened by a letter and closed again leaves Enter
    // moving on.
    QTest::mouseClick(w.DepositoSource, Qt::LeftButton);
    Type("A");
    ASSERT_TRUE(w.DepositoSource->PopupShown());
    Key(Qt::Key_Escape);
    ASSERT_FALSE(w.DepositoSource->PopupShown());
    ASSERT_EQ(QApplication::focusWidget(), w.DepositoSource);
    Key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.DepositoTarget);
    // Another customer for the second invoice, then Enter on to the row.
    Choose(w.DepositoTarget, "Dis");
    EXPECT_EQ(w.KeyCliente, "C0003");
    ASSERT_EQ(QApplication::focusWidget(), w.DepositoTarget);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCode);
    Sell(w, "P0001", "2");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    PostOnCredit(w);
    EXPECT_EQ(w.Label_Documento->text(), "00000003");
  });
  ASSERT_TRUE(shown);
  auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 2u);
  std::sort(headers.begin(), headers.end(),
            [](const TRow& a, const TRow& b) { return a.S("FTI_DOCUMENTO") < b.S("FTI_DOCUMENTO"); });
  // P0001 at 1.50 + 16 %: 3 × 1.50 = 4.50 + 0.72; 2 × 1.50 = 3.00 + 0.48.
  struct Expected {
    const char *number, *customer, *base, *tax, *net;
  } expected[] = {{"00000001", "C0001", "4.50", "0.72", "5.22"}, {"00000002", "C0003", "3.00", "0.48", "3.48"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TRow& h = headers[static_cast<std::size_t>(i)];
    EXPECT_EQ(h.S("FTI_DOCUMENTO"), expected[i].number);
    EXPECT_EQ(h.S("FTI_RESPONSABLE"), expected[i].customer);
    EXPECT_EQ(h.S("FTI_DEPOSITOSOURCE"), "1");
    EXPECT_EQ(h.C("FTI_BASEIMPONIBLE"), Curr(expected[i].base));
    EXPECT_EQ(h.C("FTI_IMPUESTO1MONTO"), Curr(expected[i].tax));
    EXPECT_EQ(h.C("FTI_TOTALNETO"), Curr(expected[i].net));
    EXPECT_EQ(h.C("FTI_SALDOOPERACION"), Curr(expected[i].net)) << "on credit";
    EXPECT_EQ(h.S("FTI_AUTORIZADOPOR"), "Crédito");
  }
  EXPECT_EQ(Counter("NO_FACTURA"), 3);
}

}  // namespace
