// The two-key choice dialog driven by F2, F3, clicks and Esc.
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "fiscal/windows/select_tipo_form.h"
#include "tests/core_widgets/widget_fixture.h"

namespace {

// Drives the two-option dialog through real widget events and checks its state after them. Taking
// an option marks it, and taking the same option again confirms it and closes the form with that
// operation as its answer. Until then the form refuses to go away. The fixture's key helper sends
// each key to the focused widget, or to the window when nothing has focus, so keys take the route
// a keyboard's would.
class SelectTipoFormTest : public WidgetTest {
 protected:
  static void Press(QWidget& window, Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : &window, key);
  }
};

// Taking the other option moves the mark instead of confirming. After F2, F3, F2 the last F2 is
// again a first press, so the form stays open with _Ventas marked, and one more F2 closes it.
TEST_F(SelectTipoFormTest, EachChoiceIsConfirmedByTakingItTwice) {
  const struct {
    std::vector<Qt::Key> keys;
    bool closed;
    TOpInventario choice;
  } cases[] = {{{Qt::Key_F2, Qt::Key_F2}, true, _Ventas},
               {{Qt::Key_F3, Qt::Key_F3}, true, _Apartados},
               {{Qt::Key_F2, Qt::Key_F3, Qt::Key_F2}, false, _Ventas},
               {{Qt::Key_F2, Qt::Key_F3, Qt::Key_F2, Qt::Key_F2}, true, _Ventas},
               {{Qt::Key_F3, Qt::Key_F2, Qt::Key_F3, Qt::Key_F3}, true, _Apartados}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.size());
    TKelvoSelectTipoForm form;
    Activate(form);
    EXPECT_EQ(form.LabelActual->text(), "Seleccione");
    EXPECT_FALSE(form.ShapeSelect->isVisible());
    for (Qt::Key key : c.keys) Press(form, key);
    EXPECT_EQ(form.isVisible(), !c.closed);
    // The operation follows the mark, so it is already _Ventas while the form is still open.
    EXPECT_EQ(form.ActiveOperacion(), c.choice);
    if (!c.closed) {
      EXPECT_EQ(form.Seleccion.NFactura, 1);
      EXPECT_EQ(form.LabelActual->text(), form.LabelFacturas->text());
      EXPECT_TRUE(form.ShapeSelect->isVisible());
      EXPECT_EQ(form.ShapeSelect->x(), form.B_Factura->x() - 7);
    }
  }
}

TEST_F(SelectTipoFormTest, EscAndCloseAreRefusedUntilAChoiceIsConfirmedAndClicksCountLikeKeys) {
  TKelvoSelectTipoForm form;
  EXPECT_EQ(form.LabelFacturas->text(), "Facturas ");
  EXPECT_EQ(form.LabelApartados->text(), "Apartados ");
  Activate(form);
  Press(form, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  // Esc, close() and reject() are separate ways out of a dialog, so each is tried before a choice
  // exists.
  form.close();
  EXPECT_TRUE(form.isVisible());
  form.reject();
  EXPECT_TRUE(form.isVisible());
  QTest::mouseClick(form.B_Apartado, Qt::LeftButton);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.LabelActual->text(), "Apartados ");
  QTest::mouseClick(form.B_Apartado, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.ActiveOperacion(), _Apartados);
  EXPECT_EQ(form.result(), mrOk);
}

TEST_F(SelectTipoFormTest, ThePreliminaryQuestionOffersScreenAndFiscalPrinter) {
  QString caption, first, second;
  // Queued before the call below because that call blocks in the modal dialog's event loop, where
  // the timer fires. The captured locals outlive the lambda's run, and the texts are copied while
  // the dialog is open.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TKelvoSelectTipoForm*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    caption = dialog->windowTitle();
    first = dialog->LabelFacturas->text();
    second = dialog->LabelApartados->text();
    // The first call only marks the second option, so the screenshot shows it marked. The second
    // call confirms it and lets the blocked call return.
    dialog->F3Execute(1);
    dialog->grab().save(KELVO_SCREENSHOT_DIR "/select_tipo_preliminar.png");
    dialog->F3Execute(1);
  });
  EXPECT_EQ(PreguntarPreliminarFiscal(nullptr), _Apartados);
  EXPECT_EQ(caption, "Preliminar Fiscal");
  EXPECT_EQ(first, "Pantalla");
  EXPECT_EQ(second, "Imp.Fiscal");
}

}  // namespace
