// A composite sold in the invoice window on a copied demo company, by a
// clerk's keys: K = 2 × A (serials) + 1 × B (a service). The parts dialog
// opens on accepting the line; the serials of A are chosen in the serial
// window, B's quantity changed to 2, and the line is re-priced from the
// parts' costs; a document with changed parts cannot be parked.
#include <QPushButton>
#include <QTreeWidget>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "documents/framework/trans_seriales_form.h"
#include "documents/sales/partes_compuesto_form.h"
#include "documents/sales/sale_composite_parts.h"
#include "tests/documents_sales_windows/facturas_fixture.h"

namespace {

// Each test sells two K0001 through the real invoice window and answers the windows that open on
// top of it. SetUp first stores the products, the part list, the costs and the serials in the
// company's tables, since the window works from those rows. Callbacks are armed with WhenModal
// before the keys that open a dialog, and they nest: the serial window is handled from inside the
// parts dialog. One test follows an accepted line into Lines, ItemsCompuesto and ItemsSeriales;
// the other leaves a serial out and checks that none of the three keeps anything of the refused
// line.
class FacturasCompuestosTest : public FacturasTest {
 protected:
  void SetUp() override {
    FacturasTest::SetUp();
    TUserOptions& o = UserOptions();
    // These flags must follow the base SetUp, which resets the user options and assigns both flag
    // sets anew without 8, 9 or 23.
    o.FacturaItem[8] = o.FacturaItem[9] = true;  // serials managed and forced
    o.FacturaItemSpecial[23] = true;             // the parts of a composite may change
    AddProduct("A0001", "Disco duro", 0, "10");
    AddProduct("B0001", "Instalacion");
    AddProduct("K0001", "Equipo armado");
    SetProduct("A0001", [](nuxtor::TNUXTORTable& t) { t.FieldByName("FI_SERIALES")->SetAsBoolean(true); });
    SetProduct("B0001", [](nuxtor::TNUXTORTable& t) { t.FieldByName("FI_CLASIFICACION")->SetAsInteger(1); });
    SetProduct("K0001", [](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FI_CLASIFICACION")->SetAsInteger(2);
      t.FieldByName("FI_COMPUESTOSERIALES")->SetAsBoolean(true);
    });
    AddPart("K0001", "A0001", "2");
    AddPart("K0001", "B0001", "1");
    // K0001's figures are the sums of its parts at the stored quantities: average 2 × 3 + 4 = 10,
    // current 2 × 3.20 + 4.50 = 10.90, price 2 × 6 + 8 = 20. Only K0001 gets the margin, which its
    // re-pricing relies on.
    Costs("A0001", "3", "3.20", "6", false);
    Costs("B0001", "4", "4.50", "8", false);
    Costs("K0001", "10", "10.90", "20", true);
    // Six serials are more than the four a sale of two needs, so the tests can pick exactly enough
    // or one too few.
    for (const char* serial : {"S-1", "S-2", "S-3", "S-4", "S-5", "S-6"})
      AddSerialRow(2, "A0001", serial, [](posting::TRowWriter& r) { r.I("FS_DEPOSITO", 1); });
  }
  void TearDown() override {
    // The first test's handler would otherwise go on answering input queries after its test has
    // ended.
    SetInputQueryHandler(nullptr);
    FacturasTest::TearDown();
  }
  // The row must already exist: a failed FindKey returns before Edit, so `change` never touches
  // another product. `change` only sets fields; Edit and Post are done here.
  void SetProduct(const char* code, const std::function<void(nuxtor::TNUXTORTable&)>& change) {
    nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    ASSERT_TRUE(products.FindKey({nuxtor::Variant(code)}));
    products.Edit();
    change(products);
    products.Post();
  }
  // `quantity` is for one composite, so selling two K0001 with 2 of A0001 each takes four.
  void AddPart(const char* composite, const char* part, const char* quantity) {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FC_COMPUESTOS;
    t.Append();
    posting::TRowWriter w{t};
    w.S("FC_CODIGOC", composite);
    w.S("FC_CODIGOP", part);
    w.C("FC_CANTIDAD", Curr(quantity));
    w.B("FC_VISIBLE", true);
    t.Post();
  }
  // The product's statistics row with its costs and, at every level, `price`
  // plus 16 % VAT; `margin`: level 1 is 20 % on the price.
  void Costs(const char* code, const char* average, const char* current, const char* price, bool margin) {
    RegCostos c;
    c.CostoPromedioBs = Curr(average);
    c.CostoActualBs = Curr(current);
    c.MImpuesto1 = Curr("16");
    c.PorcentImp1 = c.VImpuesto1 = true;
    for (RegUnPrecio& level : c.Precios) {
      level.SinImpuesto = Curr(price);
      level.MtoImpuesto1 = Curr(price) * Curr("0.16");
      level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1;
    }
    // The margin is taken on the price, so price = cost / 0.80. K0001's stored 20 does not fit its
    // cost of 10, which would give 12.50; a re-priced line is thus easy to tell from one that kept
    // the stored price.
    c.Precios[0].PorcUtil = margin;
    c.Precios[0].Utilidad = Curr(margin ? "20" : "0");
    nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
    fixed.SetIndexName("");
    const auto image = FixedCostosImage(c);
    // An existing statistics row is edited rather than appended again, so a product keeps one row
    // under type "B" and its code.
    if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}))
      fixed.Edit();
    else
      fixed.Append();
    posting::TRowWriter w{fixed};
    w.S("FX_TIPO", "B");
    w.S("FX_CODIGO", code);
    w.B("FX_VISIBLE", true);
    fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    fixed.Post();
  }
};

TEST_F(FacturasCompuestosTest, AClerkSellsACompositeWithItsPartsSerialsAndChangedQuantities) {
  // Answers each input query with "2" and accepts it, so F2 in the parts dialog needs no window of
  // its own.
  SetInputQueryHandler([](const std::string&, const std::string&, std::string& value) {
    value = "2";
    return true;
  });
  // Filled inside the callbacks and checked after the window closes; a dialog that never opened
  // leaves the zeros and the empty caption, and the checks fail.
  struct {
    std::string caption;
    int rows = 0, serial_windows = 0;
    int32_t needed = 0;
  } seen;
  EXPECT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    Choose(w.DepositoSource, "Alm");
    Choose(w.DepositoTarget, "Inv");
    Sell(w, "K0001", "2");
    // Armed before the Enter keys below, because the dialog's modal loop runs inside that key
    // handling and the test would get no turn to answer it.
    WhenModal<TKelvoPartesCompuestoForm>([&](TKelvoPartesCompuestoForm& d) {
      seen.caption = d.windowTitle().toStdString();
      seen.rows = d.ListSustitutos->topLevelItemCount();
      WhenModal<TKelvoTransSerialesForm>([&](TKelvoTransSerialesForm& s) {
        ++seen.serial_windows;
        seen.needed = s.MaxNewAllow;
        // Selects the first four and clears the rest: 2 per composite × 2 sold.
        for (int i = 0; i < s.ListSeriales->count(); ++i) s.ListSeriales->item(i)->setSelected(i < 4);
        s.ListAsignadosDragDrop();
        s.accept();
      });
      d.ListSustitutos->setCurrentItem(d.ListSustitutos->topLevelItem(0));
      QTest::keyClick(&d, Qt::Key_S, Qt::AltModifier);
      // The counter is needed as well: the parts dialog is also the active modal window before the
      // serial window has opened.
      ASSERT_TRUE(QTest::qWaitFor([&] { return seen.serial_windows == 1 && QApplication::activeModalWidget() == &d; }, 5000));
      d.ListSustitutos->setCurrentItem(d.ListSustitutos->topLevelItem(1));
      QTest::keyClick(d.ListSustitutos, Qt::Key_F2);  // B's quantity: 2
      EXPECT_EQ(d.ListSustitutos->topLevelItem(1)->text(3).trimmed(), "2");  // a part without decimals
      d.grab().save(KELVO_SCREENSHOT_DIR "/partes_compuesto.png");
      QTest::keyClick(d.ListSustitutos, Qt::Key_Return);
    });
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);  // price, then total: the line is accepted
    // An accepted line leaves a count of 2 because the entry row at the end counts too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Lines.Count() == 2; }, 10000));
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_EQ(line.Code.str(), "K0001");
    // Re-priced from the parts: 2 × 3.00 + 2 × 4.00 = 14.00 at 20 % on the
    // price: 17.50, VAT 2.80, 20.30.
    EXPECT_EQ(line.PrecioSinDescuento, Curr("17.50"));
    EXPECT_EQ(line.MontoImpuesto1, Curr("2.80"));
    EXPECT_EQ(line.PrecioDeVenta, Curr("20.30"));
    // The cost is for one composite and uses the average costs; the current ones would give 2 ×
    // 3.20 + 2 × 4.50 = 15.40.
    EXPECT_EQ(line.RealCostoEnVentas, Curr("14"));
    ASSERT_EQ(w.ItemsCompuesto.size(), 2u);
    EXPECT_EQ(w.ItemsCompuesto[0].SubProducto, "A0001");
    // ParteXcantidad is the quantity for the whole line: 2 per composite × 2 sold = 4. PCantidad,
    // checked below for B0001, stays per composite.
    EXPECT_EQ(w.ItemsCompuesto[0].ParteXcantidad, Curr("4"));
    EXPECT_EQ(w.ItemsCompuesto[1].SubProducto, "B0001");
    EXPECT_EQ(w.ItemsCompuesto[1].ParteXcantidad, Curr("4"));
    EXPECT_EQ(w.ItemsCompuesto[1].PCantidad, Curr("2"));
    std::vector<std::string> serials;
    for (const TNodosSeriales& n : w.ItemsSeriales) {
      // Serials and parts are tied to their line by its RandomPosTran; each serial also names both
      // the composite sold and the part it belongs to.
      EXPECT_EQ(n.RandomTrans, line.RandomPosTran);
      EXPECT_EQ(n.SubProducto, "K0001");
      EXPECT_EQ(n.ProductoOrigen, "A0001");
      serials.push_back(n.Data.Code);
    }
    // Also keeps the loop above from passing on an empty list.
    EXPECT_EQ(serials.size(), 4u);
    for (const TNodosCompuestos& n : w.ItemsCompuesto) EXPECT_EQ(n.RandomTrans, line.RandomPosTran);
    // Changed parts: the document cannot be parked.
    prompts.clear();
    const QPoint at = w.MasterItems->visualItemRect(w.MasterItems->item(0)).center();
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseClick(w.B_Guardar012, Qt::LeftButton);
    EXPECT_EQ(prompts, std::vector<std::string>{TSaleCompositeParts::kModificados});
    // The refusal leaves the document as it was, with the line still in it.
    EXPECT_EQ(w.Lines.Count(), 2);
  }));
  EXPECT_EQ(seen.caption, "Serializacion de Partes del compuesto para 2 Items.");
  EXPECT_EQ(seen.rows, 2);
  EXPECT_EQ(seen.needed, 4);
  EXPECT_TRUE(Rows("SOperacionInv").empty()) << "nothing stored";
}

// Chooses three of the four serials needed and leaves the parts dialog by its exit button, so the
// refusal comes when the line is accepted.
TEST_F(FacturasCompuestosTest, TooFewSerialsRefuseTheLine) {
  EXPECT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    Choose(w.DepositoSource, "Alm");
    Choose(w.DepositoTarget, "Inv");
    Sell(w, "K0001", "2");
    WhenModal<TKelvoPartesCompuestoForm>([&](TKelvoPartesCompuestoForm& d) {
      WhenModal<TKelvoTransSerialesForm>([&](TKelvoTransSerialesForm& s) {
        for (int i = 0; i < s.ListSeriales->count(); ++i) s.ListSeriales->item(i)->setSelected(i < 3);
        s.ListAsignadosDragDrop();
        s.accept();
      });
      d.ListSustitutos->setCurrentItem(d.ListSustitutos->topLevelItem(0));
      QTest::keyClick(&d, Qt::Key_S, Qt::AltModifier);
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &d; }, 5000));
      QTest::keyClick(&d, Qt::Key_L, Qt::AltModifier);  // "Sa&lir"
      ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 5000));
    });
    // Cleared before the Enter keys, as the message is raised while they are handled and is
    // compared with the whole list.
    prompts.clear();
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.empty(); }, 10000));
    EXPECT_EQ(prompts, std::vector<std::string>{"Los seriales asociados deben ser incluidos en este momento."});
    // Only the entry row is left, and the three serials already assigned are dropped together with
    // the parts.
    EXPECT_EQ(w.Lines.Count(), 1);
    EXPECT_TRUE(w.ItemsCompuesto.empty());
    EXPECT_TRUE(w.ItemsSeriales.empty());
  }));
}

}  // namespace
