// The transfer window opened from "&Transferencias" of the main menu on a
// copied demo company: detailed units typed and posted as a clerk does it
// and read back from the tables, the stock warning counted in units, and a
// product without detailed units.
#include <gtest/gtest.h>

#include <tuple>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/inventory/kelvo_traslado_inventario_form.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "tests/documents_inventory/inventory_fixture.h"

namespace {

// Drives the transfer window through its menu option with real focus, key presses and mouse
// clicks, then checks the result in the stock and document tables. The helpers form a chain:
// OpenTraslado opens the window and runs the test's steps in it, TypeProduct leaves the focus on
// the quantity, ClickDetallado switches the row to single units and TypeQuantity ends the row. The
// switch has to come between product and quantity, because the button is disabled until a product
// is chosen and Enter in the quantity closes the row.
class TrasladoInventarioTest : public InventoryWindowTest {
 protected:
  void SetUp() override {
    InventoryWindowTest::SetUp();
    AddP0008();
    // Warnings with the stock, new lines, item rows written, no accelerated
    // entry, detailed units.
    UserOptions().TrasladosItem = FlagsAt({4, 5, 26, 27, 28, 29});
    UserOptions().TrasladosItemSpecial = FlagsAt({5});
  }
  bool OpenTraslado(const std::function<void(TKelvoTrasladoInventarioForm&)>& drive) {
    RegisterTrasladoInventarioForm(*modules);
    return OpenFromMenu<TKelvoTrasladoInventarioForm>("TransferenciasOption", drive);
  }
  // The product typed into a new row, its quantity reached by Enter.
  void TypeProduct(TKelvoTrasladoInventarioForm& w, const char* code) {
    OpenRow(w);
    Type(code);
    Key(Qt::Key_Return);
    // A fatal assertion leaves just this helper, so the calling test goes on with its next step
    // and may report follow-on failures.
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
  }
  void TypeQuantity(TKelvoTrasladoInventarioForm& w, const char* quantity) {
    // The selection makes the typed text replace what the editor holds. The stock test depends on
    // it when it types 9 over a refused 10.
    w.EditCantidad->selectAll();
    Type(quantity);
    Key(Qt::Key_Return);
  }
  // The clerk clicks "Detallado".
  static void ClickDetallado(TKelvoTrasladoInventarioForm& w) {
    ASSERT_TRUE(w.B_Detallado->isVisible());
    ASSERT_TRUE(w.B_Detallado->isEnabled());
    QTest::mouseClick(w.B_Detallado, Qt::LeftButton);
  }
  // Units of P0008 in `warehouse`: packages x 12 + loose.
  int Units(int32_t warehouse) {
    // The row reads as packages, a plus sign and loose units: "2+5" gives 2 x 12 + 5 = 29. A "-"
    // counts as no stock, and an empty part on either side counts as 0.
    const std::string row = StockRow("P0008", warehouse);
    if (row == "-") return 0;
    const auto plus = row.find('+');
    auto number = [](const std::string& text) { return text.empty() ? 0 : std::stoi(text); };
    return number(row.substr(0, plus)) * 12 + number(row.substr(plus + 1));
  }
};

TEST_F(TrasladoInventarioTest, DetailedUnitsTypedAndPostedAsAClerkDoesIt) {
  // Read before the window opens: the posted document takes this number and leaves the counter one
  // higher.
  const int32_t counter = Counter("NO_TRANSFERENCIAS");
  ASSERT_EQ(Units(1), 29);
  ASSERT_EQ(Units(2), 0);
  EXPECT_TRUE(OpenTraslado([&](TKelvoTrasladoInventarioForm& w) {
    EXPECT_EQ(w.DepositoTarget->Text(), "Depósito de tienda");
    EXPECT_FALSE(w.B_Detallado->isEnabled()) << "until a product is chosen";
    TypeProduct(w, "P0008");
    EXPECT_TRUE(w.B_DetalleItem->isEnabled());
    ClickDetallado(w);
    EXPECT_TRUE(w.B_Detallado->isChecked());
    // From the menu (the keyboard) the entry toggles it itself.
    w.MenuDetallado->trigger();
    EXPECT_FALSE(w.B_Detallado->isChecked());
    w.MenuDetallado->trigger();
    EXPECT_TRUE(w.B_Detallado->isChecked());
    TypeQuantity(w, "14");
    // One accepted line plus the empty entry row, which is why the count is still 1 after posting.
    ASSERT_EQ(w.Lines.Count(), 2);
    // The reference points into the window's lines, so it is read before the posting below empties
    // them.
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_TRUE(line.VentaDetallada);
    EXPECT_EQ(line.Capacity, Curr("12"));
    EXPECT_EQ(line.CostoPrecio, Curr("0.25")) << "3.00 a package, per unit";
#ifdef KELVO_SCREENSHOT_DIR
    w.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/traslado_detallado.png"));
#endif
    AcceptTotales();
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 1) << "posted: the window is empty again";
  }));
  EXPECT_EQ(Counter("NO_TRANSFERENCIAS"), counter + 1);
  const auto headers = Rows("SOperacionInv", {"FTI_TIPO", "FTI_DOCUMENTO", "FTI_DEPOSITOSOURCE", "FTI_DEPOSITODESTINO"});
  ASSERT_EQ(headers.size(), 1u);
  // The document number is padded with zeros to eight characters: counter 5 gives
  // "1|00000005|1|2".
  EXPECT_EQ(headers[0], "1|" + std::string(8 - std::to_string(counter).size(), '0') + std::to_string(counter) + "|1|2");
  // The detail row keeps the 14 units as typed, with the flag set, rather than 1 package and 2
  // loose.
  EXPECT_EQ(Rows("SDetalleInv", {"FDI_CODIGO", "FDI_CANTIDAD", "FDI_UNDDETALLADA"}),
            std::vector<std::string>{"P0008|14|True"})
      << ::testing::PrintToString(Rows("SDetalleInv", {"FDI_TIPOOPERACION", "FDI_CODIGO"}));
  EXPECT_EQ(Units(1), 15);
  EXPECT_EQ(Units(2), 14);
}

TEST_F(TrasladoInventarioTest, TheStockWarningCountsUnits) {
  // 20 units in the document, 10 more asked: 2 x 12 + 5 - 20 = 9 left.
  const std::string warning = "La cantidad supera la Existencia Disponible.\rDisponible en Almacén principal: 9";
  // With the warning off the excess is still refused, just silently. The option at index 2 decides
  // whether the line is accepted, the one at index 4 whether the clerk is told.
  for (const auto& [warn, negative, shown, accepted] :
       {std::tuple{true, false, true, false}, std::tuple{false, false, false, false},
        std::tuple{true, true, true, true}}) {
    SCOPED_TRACE(std::string("warn ") + (warn ? "on" : "off") + ", negative " + (negative ? "on" : "off"));
    UserOptions().TrasladosItem[4] = warn;
    UserOptions().TrasladosItem[2] = negative;
    prompts.clear();
    // The init capture is needed because a C++17 lambda cannot capture a structured binding
    // through the plain [&].
    EXPECT_TRUE(OpenTraslado([&, accepted = accepted](TKelvoTrasladoInventarioForm& w) {
      TypeProduct(w, "P0008");
      ClickDetallado(w);
      TypeQuantity(w, "20");
      ASSERT_EQ(w.Lines.Count(), 2);
      TypeProduct(w, "P0008");
      ClickDetallado(w);
      TypeQuantity(w, "10");
      EXPECT_EQ(w.Lines.Count(), accepted ? 3 : 2);
      if (accepted) return;
      // 20 + 9 is exactly the 29 in stock, so the limit itself is accepted. The prompts compared
      // below also show that this entry raises no second warning.
      TypeQuantity(w, "9");  // what is left
      EXPECT_EQ(w.Lines.Count(), 3);
    }));
    EXPECT_EQ(prompts, shown ? std::vector<std::string>{warning} : std::vector<std::string>{});
  }
}

TEST_F(TrasladoInventarioTest, AProductWithoutDetailedUnitsKeepsTheButtonUp) {
  // With a capacity of 1 the button is still enabled, as ClickDetallado asserts, but the click
  // brings the message and the button does not stay down.
  SetCapacity("P0001", "1");
  EXPECT_TRUE(OpenTraslado([&](TKelvoTrasladoInventarioForm& w) {
    TypeProduct(w, "P0001");
    ClickDetallado(w);
    EXPECT_FALSE(w.B_Detallado->isChecked());
    TypeQuantity(w, "3");
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_FALSE(w.Lines.Entries[0].Item->VentaDetallada);
  }));
  EXPECT_EQ(prompts, std::vector<std::string>{"El producto no maneja unidades detalladas."});
}

}  // namespace
