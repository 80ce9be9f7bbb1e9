// The shared calculator reached by Ctrl+T from the invoice window's quantity
// field: its result goes into the field as a paste, and the line goes on as
// if the clerk had typed it.
#include <gtest/gtest.h>

#include "core/widgets/tool_windows.h"
#include "core/tools/calculator_form.h"
#include "core/browser/info_form.h"
#include "tests/documents_sales_windows/facturas_fixture.h"

namespace {

class CalculatorPasteTest : public FacturasTest {
 protected:
  void SetUp() override {
    FacturasTest::SetUp();
    RegisterInquiryWindows();
  }
  void TearDown() override {
    ResetToolWindows();
    FacturasTest::TearDown();
  }
};

TEST_F(CalculatorPasteTest, CtrlTInTheQuantityPastesTheResultAndTheLineFollows) {
  const bool shown = OpenFacturas([](TKelvoVentasFacturasForm& w) {
    Choose(w.DepositoSource, "Alm");
    Choose(w.DepositoTarget, "Inv");
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    bool passed = false;
    WhenModal<TKelvoCalculator>([&](TKelvoCalculator& calculator) {
      EXPECT_EQ(calculator.size(), QSize(280, 260));  // no currency factor
      Key(Qt::Key_Delete);
      Type("12*3");
      Key(Qt::Key_Return);
      EXPECT_EQ(calculator.Display->text(), "36.00");
      Key(Qt::Key_P, Qt::AltModifier);
      passed = QTest::qWaitFor([&] { return !calculator.isVisible(); }, 5000);
      if (!passed) calculator.reject();
    });
    Key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(passed);
    EXPECT_EQ(w.EditCantidad->Value(), Curr("36"));
    EXPECT_EQ(w.EditCantidad->text(), "36");
    // The clerk goes on as after typing 36: Enter to the price, the total,
    // and the line is taken.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.EditCantidad->setFocus();
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditPrecio);
    EXPECT_EQ(w.EditPrecio->Value(), Curr("1.74"));
    Key(Qt::Key_Return);
    EXPECT_EQ(w.EditTotal->Value(), Curr("62.64"));  // 36 x 1.74
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->Cantidad, Curr("36"));

    // "&Pasar" with 0 changes nothing.
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    const QString before = w.EditCantidad->text();
    bool closed = false;
    WhenModal<TKelvoCalculator>([&](TKelvoCalculator& calculator) {
      Key(Qt::Key_Delete);
      Key(Qt::Key_P, Qt::AltModifier);
      closed = QTest::qWaitFor([&] { return !calculator.isVisible(); }, 5000);
      if (!closed) calculator.reject();
    });
    Key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(closed);
    EXPECT_EQ(w.EditCantidad->text(), before);
  });
  EXPECT_TRUE(shown);
}

}  // namespace
