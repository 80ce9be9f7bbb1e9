// The charge window opened from "&Cargos" of the main menu on a copied demo
// company: the cost field (offered, typed, pasted, checked against the
// current cost, the supervisor), detailed units, accelerated entry, the
// status line, and a charge posted and read back from the tables.
#include <gtest/gtest.h>

#include <tuple>

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/password_form.h"
#include "documents/inventory/kelvo_cargos_inventario.h"
#include "tests/documents_inventory/inventory_fixture.h"

namespace {

// Drives the real window with keys and clicks. A test sets its options and costs, then OpenCargos
// registers the window, opens it from the menu and runs the test's lambda on it. Inside the lambda
// TypeLine leaves the focus in the cost field, where TypeCost or further keys carry on. Lines
// keeps one blank row at its end, so one accepted line gives a count of 2. Prompts and posted
// tables are checked after the window call returns.
class CargosTest : public InventoryWindowTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the flags assigned below stand whatever it sets. A test that
    // assigns CargosItemSpecial replaces the whole set and must repeat flag 1 to keep the cost
    // typeable.
    InventoryWindowTest::SetUp();
    // Warnings with the stock, new lines, item rows written; the cost may be
    // typed.
    UserOptions().CargosItem = FlagsAt({4, 5, 26, 27, 28, 29});
    UserOptions().CargosItemSpecial = FlagsAt({1});
  }
  bool OpenCargos(const std::function<void(TKelvoCargosInventario&)>& drive) {
    RegisterCargosInventario(*modules);
    return OpenFromMenu<TKelvoCargosInventario>("CargosOption", drive);
  }
  static std::string Cost(TKelvoCargosInventario& w) { return w.SelectCostoPrecio->currentText().toStdString(); }
  // Code, Enter, quantity, Enter: the cost field has the focus.
  void TypeLine(TKelvoCargosInventario& w, const char* code, const char* quantity) {
    // An ASSERT that fails in here leaves just this helper; the calling lambda goes on with its
    // next step.
    OpenRow(w);
    Type(code);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    w.EditCantidad->selectAll();
    Type(quantity);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.SelectCostoPrecio);
  }
  static void TypeCost(TKelvoCargosInventario& w, const char* cost) {
    // The keys go to the focused widget, so the cost field must already have the focus, as
    // TypeLine leaves it. Selecting the old cost makes the typed one replace it.
    w.SelectCostoPrecio->lineEdit()->selectAll();
    Type(cost);
    Key(Qt::Key_Return);
  }
  // Answers the supervisor window that opens next.
  void Supervisor(bool grant) {
    // Must be armed before the key that asks for the supervisor: that key press does not return
    // until the modal window closes, and the timer fires inside that window's event loop. If no
    // such window is up, it gives up without counting.
    QTimer::singleShot(0, [this, grant] {
      auto* form = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
      if (form == nullptr) return;
      ++supervisor_asked;
      form->TimerPassword->setInterval(0);
      if (!grant) return QTest::keyClick(form, Qt::Key_Escape);
      form->UserName->setText("ADMIN");
      form->UsersKey->setText("1234");
      QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
    });
  }
  int supervisor_asked = 0;
};

TEST_F(CargosTest, ACostBelowTheCurrentOneIsRefusedAndTheFieldReset) {
  SetCosts("P0003", "10");
  EXPECT_TRUE(OpenCargos([&](TKelvoCargosInventario& w) {
    EXPECT_EQ(w.windowTitle(), "Cargos");
    EXPECT_FALSE(w.DepositoTarget->isVisible()) << "one warehouse only";
    TypeLine(w, "P0003", "1");
    EXPECT_EQ(Cost(w), "10.00") << "the average cost is offered";
    TypeCost(w, "9.50");
    EXPECT_EQ(w.Lines.Count(), 1) << "refused";
    EXPECT_EQ(Cost(w), "10.00");
    // An equal cost passes, so the refusal needs a cost strictly below 10.00.
    TypeCost(w, "10.00");
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->CostoPrecio, Curr("10"));
  }));
  EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(52)});
}

TEST_F(CargosTest, TheSupervisorDecidesALowerCost) {
  SetCosts("P0003", "10");
  UserOptions().CargosItem[20] = true;  // AllowPassWord
  GrantAuthorisation(_Cargos);
  EXPECT_TRUE(OpenCargos([&](TKelvoCargosInventario& w) {
    TypeLine(w, "P0003", "1");
    Supervisor(false);
    TypeCost(w, "9.50");
    // Closing the modal window can leave this one inactive, and the next keys need it active to
    // reach the cost field.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.Lines.Count(), 1);
    Supervisor(true);
    w.SelectCostoPrecio->setFocus();
    // Nothing is retyped: the supervisor's refusal left 9.50 in the field, and Enter alone submits
    // it again.
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->CostoPrecio, Curr("9.5"));
  }));
  EXPECT_EQ(supervisor_asked, 2);
  // The message comes up on both attempts, also on the one that is then granted.
  EXPECT_EQ(prompts, (std::vector<std::string>{Mensaje(52), Mensaje(52)}));
}

TEST_F(CargosTest, WithoutModifyCostoTheFieldCannotBeTyped) {
  UserOptions().CargosItemSpecial = FlagsAt({});
  EXPECT_TRUE(OpenCargos([&](TKelvoCargosInventario& w) {
    TypeLine(w, "P0003", "2");
    EXPECT_TRUE(w.SelectCostoPrecio->lineEdit()->isReadOnly());
    Type("9");
    EXPECT_EQ(Cost(w), "3.00");
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->CostoPrecio, Curr("3"));
  }));
  // The streamed text is evaluated on failure alone, so front() is not called on an empty list.
  EXPECT_TRUE(prompts.empty()) << prompts.front();
}

TEST_F(CargosTest, KeysAndPastesThatAreNoCostChangeNothing) {
  EXPECT_TRUE(OpenCargos([&](TKelvoCargosInventario& w) {
    TypeLine(w, "P0003", "1");
    // A paste is refused whole: "1a" does not leave a 1 behind.
    for (const char* pasted : {"1a", "-5"}) {
      QApplication::clipboard()->setText(pasted);
      w.SelectCostoPrecio->lineEdit()->selectAll();
      Key(Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(Cost(w), "3.00") << pasted;
    }
    QApplication::clipboard()->setText("4.25");
    w.SelectCostoPrecio->lineEdit()->selectAll();
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Cost(w), "4.25") << "a cost is pasted";
    Type("9");  // a third decimal
    Key(Qt::Key_Minus);
    Type("x");
    EXPECT_EQ(Cost(w), "4.25");
  }));
}

TEST_F(CargosTest, DetailedUnitsShowTheCostOfOneUnit) {
  SetCapacity("P0003", "12");
  SetCosts("P0003", "24");
  UserOptions().CargosItemSpecial = FlagsAt({1, 2, 7});  // a unit costs less than a package
  EXPECT_TRUE(OpenCargos([&](TKelvoCargosInventario& w) {
    OpenRow(w);
    Type("P0003");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    EXPECT_EQ(Cost(w), "24.00");
    QTest::mouseClick(w.B_Detallado, Qt::LeftButton);
    EXPECT_TRUE(w.B_Detallado->isChecked());
    // A package of 12 at 24.00 gives 24 / 12 = 2.00 per unit.
    EXPECT_EQ(Cost(w), "2.00");
    QTest::mouseClick(w.B_Detallado, Qt::LeftButton);
    EXPECT_FALSE(w.B_Detallado->isChecked());
    EXPECT_EQ(Cost(w), "24.00");
    QTest::mouseClick(w.B_Detallado, Qt::LeftButton);
    w.EditCantidad->selectAll();
    Type("6");
    // The first Enter moves from the quantity to the cost field, the second takes the line.
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_TRUE(line.VentaDetallada);
    EXPECT_EQ(line.CostoPrecio, Curr("2")) << "the typed cost is per unit, not divided again";
  }));
}

TEST_F(CargosTest, AcceleratedEntryTakesTheLineWithTheProduct) {
  UserOptions().CargosItemSpecial = FlagsAt({1, 6});
  UserOptions().SpecialCargosItem.T_CantidadPorDefecto = 1;
  EXPECT_TRUE(OpenCargos([&](TKelvoCargosInventario& w) {
    OpenRow(w);
    Type("P0003");
    // TypeLine does not fit here: this one Enter takes the line with the default quantity 1 and
    // the offered cost 3, without a stop in the quantity field.
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->Cantidad, Curr("1"));
    EXPECT_EQ(w.Lines.Entries[0].Item->CostoPrecio, Curr("3"));
  }));
}

TEST_F(CargosTest, TheStatusLineCostsEachLineAtItsTypedCost) {
  UserOptions().CargosItemSpecial = FlagsAt({1, 2});  // a lower cost is allowed
  EXPECT_TRUE(OpenCargos([&](TKelvoCargosInventario& w) {
    TypeLine(w, "P0001", "2");
    TypeCost(w, "5.50");
    TypeLine(w, "P0002", "1");
    TypeCost(w, "3.25");
    ASSERT_EQ(w.Lines.Count(), 3);
    // 2 x 5.50 + 1 x 3.25 = 11.00 + 3.25 = 14.25.
    EXPECT_EQ(w.Label_Costo->text(), "14.25");
    EXPECT_EQ(w.LabelItems->text(), "Items: 3");
  }));
}

TEST_F(CargosTest, AChargeTypedTotalledAndPostedAsAClerkDoesIt) {
  // Read before posting: the charge takes this value as its number and leaves the counter one
  // higher.
  const int32_t counter = Counter("NO_CARGOS");
  ASSERT_EQ(Packages("P0003", 1), "45");
  EXPECT_TRUE(OpenCargos([&](TKelvoCargosInventario& w) {
    TypeLine(w, "P0003", "10");
    TypeCost(w, "3.30");
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Label_Costo->text(), "33.00");
#ifdef KELVO_SCREENSHOT_DIR
    w.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/cargo_inventario.png"));
#endif
    // Arranged before the click, because the posting happens within it: the line after the click
    // already finds the window empty.
    AcceptTotales();
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 1) << "posted: the window is empty again";
  }));
  EXPECT_EQ(Counter("NO_CARGOS"), counter + 1);
  const auto headers = Rows("SOperacionInv", {"FTI_TIPO", "FTI_DOCUMENTO", "FTI_DEPOSITOSOURCE"});
  ASSERT_EQ(headers.size(), 1u);
  // Type 2 is a charge. The number is padded with zeros to eight digits, so a counter of 7 gives
  // 00000007; the padding needs a counter of at most eight digits.
  EXPECT_EQ(headers[0], "2|" + std::string(8 - std::to_string(counter).size(), '0') + std::to_string(counter) + "|1");
  EXPECT_EQ(Rows("SDetalleInv", {"FDI_CODIGO", "FDI_CANTIDAD", "FDI_COSTOOPERACION"}),
            std::vector<std::string>{"P0003|10|3.3"});
  // 45 packages before plus the 10 charged.
  EXPECT_EQ(Packages("P0003", 1), "55");
}

}  // namespace
