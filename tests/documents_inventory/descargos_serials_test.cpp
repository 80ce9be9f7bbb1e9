// The discharge window's serials held per warehouse: a new header warehouse
// drops the serials the document holds, only when serials are kept per
// warehouse; and a single warehouse is enough to open the window.
#include <gtest/gtest.h>

#include <QTest>

#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/inventory/kelvo_descargos_form.h"
#include "tests/documents_inventory/inventory_fixture.h"

namespace {

// Checks what a change of the header's warehouse does to the serials held by the open window, and
// that the window opens with one active warehouse. Serials are put straight into ItemsSeriales,
// with no document typed. ChooseSecondWarehouse then works the look-up by keyboard, as the change
// has to come from the widget to reach the window's handling.
class DescargosSerialsTest : public InventoryWindowTest {
 protected:
  bool OpenDescargos(const std::function<void(TKelvoDescargosForm&)>& drive) {
    RegisterDescargosForm(*modules);
    return OpenFromMenu<TKelvoDescargosForm>("DescargosOption", drive);
  }
  // The clerk chooses the header's other warehouse in its look-up.
  static void ChooseSecondWarehouse(TKelvoDescargosForm& w) {
    w.DepositoSource->setFocus();
    QTest::keyClick(w.DepositoSource, Qt::Key_Down, Qt::AltModifier);
    w.DepositoSource->PopupOpen();
    ASSERT_TRUE(w.DepositoSource->PopupShown());
    // The open list has the focus, so the keys go there and not to the look-up itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.DepositoSource->Text(), "Depósito de tienda");
  }
};

TEST_F(DescargosSerialsTest, ANewHeaderWarehouseDropsTheSerialsOnlyWhenHeldPerWarehouse) {
  for (const bool per_warehouse : {true, false}) {
    SCOPED_TRACE(per_warehouse ? "per warehouse" : "not per warehouse");
    // Set before the window opens, once for each pass.
    Settings().AllowSerialesXDeposito = per_warehouse;
    // Both passes share the list, and the second one expects it empty.
    prompts.clear();
    EXPECT_TRUE(OpenDescargos([&](TKelvoDescargosForm& w) {
      TNodosSeriales node;
      node.ProductoOrigen = "P0001";
      node.RandomTrans = 7;
      w.ItemsSeriales = {node, node};
      ChooseSecondWarehouse(w);
      // Both serials go, or both stay.
      EXPECT_EQ(w.ItemsSeriales.size(), per_warehouse ? 0u : 2u);
      EXPECT_EQ(DepSource, 2);
    }));
    EXPECT_EQ(prompts, per_warehouse
                           ? std::vector<std::string>{"Los seriales asignados a la transacción han sido eliminados."}
                           : std::vector<std::string>{});
  }
}

TEST_F(DescargosSerialsTest, OneWarehouseIsEnough) {
  nuxtor::TNUXTORTable warehouses;
  Open(warehouses, "Sdepositos", false);
  for (warehouses.First(); !warehouses.Eof(); warehouses.Next()) {
    // Warehouse 2 is switched off, not deleted, which leaves warehouse 1 as the one to be offered.
    if (warehouses.FieldByName("FDP_CODIGO")->AsInteger() != 2) continue;
    warehouses.Edit();
    warehouses.FieldByName("FDP_STATUS")->SetAsBoolean(false);
    warehouses.Post();
  }
  EXPECT_TRUE(OpenDescargos([](TKelvoDescargosForm& w) {
    EXPECT_EQ(w.DepositoSource->Text(), "Almacén principal");
    EXPECT_TRUE(w.DepositoSource->isVisible());
  }));
  EXPECT_TRUE(prompts.empty()) << prompts.front();
}

}  // namespace
