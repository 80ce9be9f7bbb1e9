// The line discount panel of the invoice window, driven with a clerk's
// keys: opened from "Descuento" over the entry row, a percentage typed,
// a rounding kind chosen, the price taken back with Alt+A; and the price
// checks of the line once accepted.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include "documents/sales/panel_descuento.h"
#include "tests/documents_sales_windows/facturas_fixture.h"

namespace {

class DescuentoPanelTest : public FacturasTest {
 protected:
  void SetUp() override {
    FacturasTest::SetUp();
    UserOptions().FacturaItem[8] = true;  // AllowDescuentosParcial
    GrantAuthorisation(_Ventas);
    SetRows("Sclientes", "FC_CODIGO", "", [](nuxtor::TNUXTORTable& t) {
      t.Edit();
      t.FieldByName("FC_MAXIMODESCUENTO")->SetAsCurrency(Curr("20"));
    });
  }
  // Answers the next supervisor window (polled: it may not be modal yet),
  // granting with the demo administrator's key or cancelling; its caption
  // is kept.
  void Supervise(bool grant) {
    auto* poll = new QTimer(QApplication::instance());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [this, poll, grant] {
      auto* form = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
      if (form == nullptr) return;
      poll->stop();
      poll->deleteLater();
      captions.push_back(form->windowTitle().toStdString());
      form->TimerPassword->setInterval(0);
      if (!grant) {
        QTest::mouseClick(form->B_Cancelar002, Qt::LeftButton);
        return;
      }
      form->UserName->setText("ADMIN");
      form->UsersKey->setText("1234");
      QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
    });
    poll->start();
  }
  std::vector<std::string> captions;
};

TEST_F(DescuentoPanelTest, AClerkDiscountsAndRoundsALine) {
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    EXPECT_EQ(w.MaxDescuentoParcial, Curr("20"));
    Sell(w, "P0001", "2");
    ASSERT_TRUE(ToolButtonShown(w.B_Descuento));
    ASSERT_TRUE(w.B_Descuento->isEnabled());
    QTest::mouseClick(w.B_Descuento, Qt::LeftButton);
    TPanelDescuento& panel = *w.PanelDescuento;
    ASSERT_TRUE(panel.isVisible());
    EXPECT_FALSE(w.ToolBar1->isEnabled());
    EXPECT_FALSE(w.MasterItems->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), panel.EditDescuento);
    EXPECT_EQ(panel.Edit_Precio->text(), "1.50");  // 1.74 without its tax
    EXPECT_EQ(panel.Label_IVA1->text(), "16.00 %");
    EXPECT_EQ(panel.TipoRound->count(), 7);
    EXPECT_EQ(panel.TipoRound->itemText(6), "Centena superior");
    // Only tax 1 is active: its row, then rounding and final price, the
    // tax 2 row closed up.
    EXPECT_EQ(panel.Edit_IVA1->geometry().top(), 150);
    EXPECT_FALSE(panel.Edit_IVA2->isVisible());
    EXPECT_EQ(panel.TipoRound->geometry().top(), 179);
    EXPECT_EQ(panel.Edit_PrecioFinal->geometry().top(), 208);
    EXPECT_EQ(panel.B_AceptarDescuento001->geometry().top(), 248);
    EXPECT_EQ(panel.height(), 304);
    EXPECT_FALSE(panel.Edit_PrecioFinal->isReadOnly());

    Type("10%");
    Key(Qt::Key_Return);
    EXPECT_EQ(panel.Edit_PrecioDescuento->text(), "1.35");
    EXPECT_EQ(panel.Edit_IVA1->text(), "0.22");
    EXPECT_EQ(panel.Edit_PrecioFinal->text(), "1.57");
    EXPECT_EQ(panel.Label_Descuento->text(), "0.15");

    // "Cinco céntimos" from the rounding list.
    ASSERT_EQ(QApplication::focusWidget(), panel.TipoRound);
    Key(Qt::Key_F4);
    ASSERT_TRUE(WaitFor([&] { return panel.TipoRound->view()->isVisible(); }));
    QTest::keyClick(panel.TipoRound->view(), Qt::Key_Down);
    QTest::keyClick(panel.TipoRound->view(), Qt::Key_Down);
    QTest::keyClick(panel.TipoRound->view(), Qt::Key_Return);
    ASSERT_EQ(panel.TipoRound->currentIndex(), 2);
    // Without a window manager the window is not active again once the
    // list closed: as the clerk's click would, it is activated.
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &w; }));
    EXPECT_EQ(panel.Edit_PrecioFinal->text(), "1.55");
    EXPECT_EQ(w.Engine().Panel.PrecioDescuento, Curr("1.3362"));
    EXPECT_EQ(w.Engine().Panel.Taxes[0].Amount, Curr("0.2138"));
    EXPECT_EQ(panel.EditDescuento->text(), "10.92%");

    // The window stays open while the panel shows.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    QApplication::processEvents();
    w.grab().save(KELVO_SCREENSHOT_DIR "/descuento_panel.png");

    // Alt+A as the clerk presses it: the mnemonic clicks "&Aceptar".
    Key(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return !panel.isVisible(); }));
    EXPECT_EQ(w.EditPrecio->Value(), Curr("1.55"));  // with tax: DisplayIVAGrid
    EXPECT_EQ(w.EditTotal->Value(), Curr("3.10"));
    EXPECT_EQ(QApplication::focusWidget(), w.EditPrecio);
    EXPECT_TRUE(w.ToolBar1->isEnabled());

    // The line is below the level's price: the supervisor's key.
    Key(Qt::Key_Return);
    Supervise(true);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_EQ(line.PrecioSinDescuento, Curr("1.50"));
    EXPECT_EQ(line.PrecioConDescuento, Curr("1.3362"));
    EXPECT_EQ(line.MontoImpuesto1, Curr("0.2138"));
    EXPECT_EQ(line.PrecioDeVenta, Curr("1.55"));
    EXPECT_EQ(line.DescuentoParcial, Curr("10.92"));
    EXPECT_EQ(line.RoundDesctParcial, 2);
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(captions, std::vector<std::string>{"Precio inválido. Clave requerido"});
}

TEST_F(DescuentoPanelTest, AboveTheMaximumTheKeyDecides) {
  UserOptions().FacturaItem[30] = true;  // AllowPrecioMinimo: only the discount is checked
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    Sell(w, "P0001", "1");
    QTest::mouseClick(w.B_Descuento, Qt::LeftButton);
    TPanelDescuento& panel = *w.PanelDescuento;
    Type("25%");
    Key(Qt::Key_Return);
    EXPECT_EQ(panel.Edit_PrecioDescuento->text(), "1.12");  // kept on leaving: 1.50 − 0.38
    // Refused: the panel stays open.
    Supervise(false);
    QTest::mouseClick(panel.B_AceptarDescuento001, Qt::LeftButton);
    EXPECT_EQ(captions, std::vector<std::string>{"El descuento excede el máximo permitido"});
    EXPECT_TRUE(panel.isVisible());
    // With the key it is taken.
    Supervise(true);
    QTest::mouseClick(panel.B_AceptarDescuento001, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !panel.isVisible(); }));
    EXPECT_EQ(captions.size(), 2u);
    EXPECT_EQ(w.EditPrecio->Value(), Curr("1.30"));  // 1.12 + 0.18
    // "&Cancelar" leaves the row's price and the panel's values behind
    // (the window active again after the supervisor's, as a click makes it).
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == w.EditPrecio; }));
    QTest::mouseClick(w.B_Descuento, Qt::LeftButton);
    ASSERT_TRUE(panel.isVisible());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(w.ActualCodeDescuento.empty());
    EXPECT_EQ(w.EditPrecio->Value(), Curr("1.30"));
  });
  EXPECT_TRUE(shown);
}

TEST_F(DescuentoPanelTest, ARefusedPriceLeavesAModifiedLineAsItWas) {
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    Sell(w, "P0001", "1");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    const RegItemsProducto before = *w.Lines.Entries[0].Item;
    ASSERT_EQ(before.PrecioDeVenta, Curr("1.74"));
    Key(Qt::Key_Escape);
    DoubleClickRow(w, 0);
    ASSERT_TRUE(w.ItemsPanel->isVisible());
    SetFocusTo(w.EditPrecio);
    // The panel opens on the line being modified.
    QTest::mouseClick(w.B_Descuento, Qt::LeftButton);
    TPanelDescuento& panel = *w.PanelDescuento;
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.Edit_PrecioFinal->text(), "1.74");
    Type("15%");
    Key(Qt::Key_Return);
    EXPECT_EQ(panel.Edit_PrecioFinal->text(), "1.47");  // 1.27 + 0.20
    Key(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return !panel.isVisible(); }));
    EXPECT_EQ(w.EditPrecio->Value(), Curr("1.47"));
    w.activateWindow();  // offscreen, the window is not active again by itself
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == w.EditPrecio; }));
    // 1.27 is below the level's 1.50 and the supervisor refuses.
    Key(Qt::Key_Return);
    Supervise(false);
    Key(Qt::Key_Return);
    EXPECT_TRUE(Prompted("Precio no válido para la transacción"));
    const RegItemsProducto& after = *w.Lines.Entries[0].Item;
    EXPECT_EQ(after.PrecioConDescuento, before.PrecioConDescuento);
    EXPECT_EQ(after.DescuentoParcial, Currency());
    EXPECT_EQ(after.PrecioDeVenta, Curr("1.74"));
    EXPECT_EQ(after.CostoPrecio, before.CostoPrecio);
    EXPECT_EQ(after.RandomPosTran, before.RandomPosTran);
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(captions, std::vector<std::string>{"Precio inválido. Clave requerido"});
}

}  // namespace
