// The invoice window's "Ca&rgos" and "Plantillas" by a clerk's keys on a
// copy of the demo company: the first due period of a customer's charges
// goes into the grid with its next billing date, the posting moves the
// customer's last cut date there (and counts an instalment of a limited
// charge); an active template's lines go in at its own prices.
#include <gtest/gtest.h>

#include "core/startup/user_options.h"
#include "documents/batch/batch_lines.h"
#include "documents/batch/plantilla_ventas_form.h"
#include "documents/sales/plantilla_ventas_seam.h"
#include "tests/documents_batch/charges_seed.h"
#include "tests/documents_sales_windows/totalizar_fixture.h"

namespace {

using totalizar_test::FacturasTotalizarTest;

class VentasCargosTest : public FacturasTotalizarTest {
 protected:
  // The demo's own charges are removed, so that the first entry offered is the one a test seeds.
  // Both user options are switched on before a sales window opens, since the tests expect its two
  // buttons to be visible.
  void SetUp() override {
    FacturasTotalizarTest::SetUp();
    charges_seed::NoCharges(*modules);
    RegUsersOtros& o = UserOptions().SpecialFacturaItem;
    o.T_ActivarPlantillasVta = o.T_AllowCargoAutomatico = true;
    RegisterPlantillaVentasForm(*modules);
    today_ = posting::FechaSistemaDate();
  }
  void TearDown() override {
    // The maker is shared by the whole process and was registered with this test's modules, so it
    // is taken away before the base fixture ends them.
    SetPlantillaVentasMaker(nullptr);
    FacturasTotalizarTest::TearDown();
  }
  // The customer (by the start of its name), "Ca&rgos", the first period
  // ticked and accepted; then totalled and paid in cash.
  void BillFirstPeriod(const char* customer, const char* paid) {
    // The test must have set next_ before this call, because the line's cut date is compared with
    // it. The handlers for modal windows are set before the click or key that opens them, since a
    // modal window holds up the code that follows.
    const bool shown = OpenFacturas([&](TKelvoVentasFacturasForm& w) {
      Choose(w.DepositoSource, "Alm");
      Choose(w.DepositoTarget, customer);
      ASSERT_TRUE(w.B_Cargos->isVisible());
      bool offered = false;
      WhenModal<TqzPlantillaVentasForm>([&](TqzPlantillaVentasForm& f) {
        // Shows that the selection window really came up; without it the wait below could not tell
        // a missing window from an accepted one.
        offered = true;
        EXPECT_EQ(f.windowTitle(), "Cargos Automáticos");
        // The first entry is the earliest due period; later ones, if there are any, stay unticked.
        f.ListaSeleccion->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QApplication::processEvents();
        f.grab().save(KELVO_SCREENSHOT_DIR "/cargos_automaticos.png");
        QTest::mouseClick(f.Botones[10], Qt::LeftButton);  // A&ceptar
      });
      QTest::mouseClick(w.B_Cargos, Qt::LeftButton);
      // Two entries are one charge and the grid's empty last line. When a charge is refused the
      // count stays at 1.
      ASSERT_TRUE(QTest::qWaitFor([&] { return offered && w.Lines.Count() == 2; }, 5000));
      const RegItemsProducto& line = *w.Lines.Entries[0].Item;
      EXPECT_EQ(line.RealCode.str(), "P0004");
      EXPECT_EQ(line.Cantidad, Curr("1"));
      EXPECT_EQ(line.UltimaFechaCorte, next_) << "the period's next billing date";
      EXPECT_EQ(line.PrecioConDescuento, Curr("5.60"));
      bool totals_seen = false;
      WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
        totals_seen = true;
        // 5.60 + 16 % = 6.496, which rounds to 6.50.
        EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("6.50"));
        PayInCash(t, paid);
        Key(Qt::Key_A, Qt::AltModifier);
      });
      // Keys go to the active window, and the selection window had taken that place.
      w.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
      AltT(w);
      // Both halves are needed: the totals window was seen, and it has closed again. The second
      // alone would hold even before it opened.
      ASSERT_TRUE(QTest::qWaitFor([&] { return totals_seen && w.Totales == nullptr; }, 30000));
      // The change panel, closed as the clerk does.
      ASSERT_TRUE(w.PanelVuelto != nullptr && w.PanelVuelto->isVisible());
      // The 10 paid against 6.50 leaves change to give, which is why the panel is there.
      w.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
      Key(Qt::Key_A, Qt::AltModifier);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !w.PanelVuelto->isVisible(); }, 5000));
    });
    ASSERT_TRUE(shown);
  }

  // Each test that bills sets next_ itself, since it depends on the cut date chosen.
  TDateTime today_ = 0, next_ = 0;
};

TEST_F(VentasCargosTest, TheFirstDuePeriodIsBilledAndThePostingMovesTheCutDate) {
  // The last cut lies ten days back, so one monthly period is due today. Its next billing date is
  // what the posting must store as the new last cut.
  const TDateTime cut = today_ - 10;
  next_ = NextBillingDate(cut, kMensual);
  // The two zeros are the limit of instalments and those already applied. A limit of 0 means the
  // charge has no end, so the posting leaves its counter at 0.
  charges_seed::Charge(*modules, "C0002", "P0004", 0, 0);
  charges_seed::Billing(*modules, "C0002", cut, kMensual);
  BillFirstPeriod("Bod", "10");
  EXPECT_EQ(Rows("SOperacionInv").size(), 1u);
  EXPECT_EQ(charges_seed::LastCut(*modules, "C0002"), next_);
  EXPECT_EQ(charges_seed::Applied(*modules, "C0002", "P0004"), 0) << "unlimited";
}

TEST_F(VentasCargosTest, ALimitedChargeCountsOneInstalmentMore) {
  const TDateTime cut = today_ - 3;
  next_ = NextBillingDate(cut, kMensual);
  // A limit of three with one already applied, so billing one period must bring the counter to 2.
  charges_seed::Charge(*modules, "C0003", "P0004", 3, 1);
  charges_seed::Billing(*modules, "C0003", cut, kMensual);
  BillFirstPeriod("Dis", "10");
  EXPECT_EQ(charges_seed::LastCut(*modules, "C0003"), next_);
  EXPECT_EQ(charges_seed::Applied(*modules, "C0003", "P0004"), 2);
}

TEST_F(VentasCargosTest, AChargeBeyondTheStockIsRefused) {
  // The last argument is the quantity, far above what the warehouse holds.
  charges_seed::Charge(*modules, "C0002", "P0004", 0, 0, 100000);
  charges_seed::Billing(*modules, "C0002", today_ - 10, kMensual);
  const bool shown = OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    Choose(w.DepositoSource, "Alm");
    Choose(w.DepositoTarget, "Bod");
    bool offered = false;
    WhenModal<TqzPlantillaVentasForm>([&](TqzPlantillaVentasForm& f) {
      offered = true;
      f.ListaSeleccion->topLevelItem(0)->setCheckState(0, Qt::Checked);
      QTest::mouseClick(f.Botones[10], Qt::LeftButton);
    });
    w.AllowPassWord = false;  // no supervisor's key to lift the refusal
    QTest::mouseClick(w.B_Cargos, Qt::LeftButton);
    // Waits for the window alone, since no second line is going to appear in the grid.
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered; }, 5000));
    EXPECT_TRUE(Prompted("Item sin Existencia. Transacción no autorizada."));
    EXPECT_EQ(w.Lines.Count(), 1) << "the line stays out";
  });
  ASSERT_TRUE(shown);
}

TEST_F(VentasCargosTest, AnActiveTemplatesLinesGoInAtItsOwnPrices) {
  {
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    TTemplateStore store(*modules);
    TTemplateTables source(*modules);
    TTemplatePrices prices(TTemplateTaxRules::FromSettings(false));
    // Two units at the current 3.80 make 7.60, so the target of 8 set below gives 4 a unit, a
    // price that can only have come from the template.
    std::vector<TTemplateLine> lines = {prices.NewLine(*source.Product("P0003"), Curr("2"))};
    // Its own price on level 1, not the product's 3.80.
    ASSERT_EQ(prices.RecalcularPrecioPlantilla(lines, 0, Curr("8")), TTemplatePrices::TAjuste::Ajustado);
    TTemplateHeader h;
    h.Codigo = "KIT";
    h.Descripcion = "Kit de oficina";
    // Manual mode: the stored prices are the ones used, and the product's current ones do not
    // replace them.
    h.TipoUpdate = 1;
    h.Costos = prices.UpgradePrecioPlantilla(lines);
    ASSERT_EQ(store.Save(h, lines, true), "");
  }
  const bool shown = OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    Choose(w.DepositoSource, "Alm");
    Choose(w.DepositoTarget, "Inv");
    ASSERT_TRUE(w.B_Plantillas->isVisible());
    bool offered = false;
    WhenModal<TqzPlantillaVentasForm>([&](TqzPlantillaVentasForm& f) {
      offered = true;
      // The template saved above is the only one on offer, so entry 0 is surely it.
      ASSERT_EQ(f.ListaSeleccion->topLevelItemCount(), 1);
      f.ListaSeleccion->topLevelItem(0)->setCheckState(0, Qt::Checked);
      QApplication::processEvents();
      f.grab().save(KELVO_SCREENSHOT_DIR "/plantillas_seleccion.png");
      QTest::mouseClick(f.Botones[10], Qt::LeftButton);
    });
    QTest::mouseClick(w.B_Plantillas, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered && w.Lines.Count() == 2; }, 5000));
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_EQ(line.RealCode.str(), "P0003");
    EXPECT_EQ(line.Cantidad, Curr("2"));
    EXPECT_EQ(line.PrecioConDescuento, Curr("4")) << "the template's price at the window's level";
    // The line remembers the template it came from.
    EXPECT_EQ(line.DocumentoOrigen.str(), "KIT");
    // A template line has no billing period, so the posting has no cut date to move for it.
    EXPECT_EQ(line.UltimaFechaCorte, 0);
    QApplication::processEvents();
    w.grab().save(KELVO_SCREENSHOT_DIR "/facturas_plantilla.png");
  });
  ASSERT_TRUE(shown);
}

}  // namespace
