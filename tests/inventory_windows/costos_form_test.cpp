// The cost and price calculator window driven offscreen with a clerk's keys.
#include "inventory/pricing/windows/costos_form.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <tuple>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "core/widgets/kelvo_number_edit.h"
#include "inventory/pricing/windows/sustitutos_form.h"
#include "tests/core_widgets/widget_fixture.h"

namespace {

// Drives the cost and price calculator as a clerk would and checks both the texts shown and the
// values behind them. A test fills a RegCostos, passes it to LoadData, activates the window, then
// moves with TabTo and Press, which find controls by object name. Text reads the number fields,
// Model() gives the values behind them, and message boxes are collected in `shown`. Settings are
// global, so SetUp sets them before each test builds its form.
class CostosFormTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    TKelvoSettings& s = Settings();
    s.Impuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = false;
    s.DecimalAllowMto = 2;
    s.UtilidadDecimal = 2;
    s.AlwaysPorcUtilidad = false;
    // Levels with an empty name get no tab: these six names give three pages.
    s.PreciosInv = {"Precio 1:", "Precio 2:", "Precio 3:", "", "", ""};
  }

  // Average cost 70, tax 1 at 16 %, price 1 at 50 + 8 = 58 with a 30 %
  // margin.
  static RegCostos Record() {
    RegCostos record;
    record.CostoAnteriorBs = record.CostoActualBs = record.CostoPromedioBs = Curr("70");
    record.MImpuesto1 = Curr("16");
    record.PorcentImp1 = true;
    record.VImpuesto1 = true;
    record.Precios[0].Utilidad = Curr("30");
    record.Precios[0].PorcUtil = true;
    record.Precios[0].SinImpuesto = Curr("50");
    record.Precios[0].MtoImpuesto1 = Curr("8");
    record.Precios[0].TotalPrecio = Curr("58");
    return record;
  }

  static QString Text(TKelvoCostosForm& form, const char* name) {
    auto* edit = form.findChild<TKelvoNumberEdit*>(name);
    return edit == nullptr ? QString("<none>") : edit->text();
  }

  // Tabs to a button and presses Enter on it.
  static void Press(const char* button) {
    // Without the focus check, Enter would go to whichever control has the focus. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_TRUE(TabTo(button));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }

  // Tabs (or shift-tabs) until the named control has the focus.
  static bool TabTo(const char* name, bool backward = false) {
    // The limit ends the search when the control is absent or cannot take the focus. The check
    // comes before the key, so a control already focused costs no step.
    for (int step = 0; step < 40; ++step) {
      if (QApplication::focusWidget() != nullptr && QApplication::focusWidget()->objectName() == name) return true;
      // The focus widget is asked for again at each step because the previous key moved it.
      QTest::keyClick(QApplication::focusWidget(), backward ? Qt::Key_Backtab : Qt::Key_Tab,
                      backward ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return false;
  }
};

TEST_F(CostosFormTest, TypedTotalAndCincoUnidadesByKeys) {
  TKelvoCostosForm form;
  form.LoadData(Record());
  Activate(form);
  ASSERT_TRUE(TabTo("TotalPrecio1"));
  QTest::keyClicks(QApplication::focusWidget(), "116");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // The tax is taken back out of the typed total: 116 ÷ 1.16 = 100.00, leaving 16.00.
  EXPECT_EQ(Text(form, "SinImpuestoPrecio1"), "100.00");
  EXPECT_EQ(Text(form, "Impuesto1Precio1"), "16.00");
  EXPECT_EQ(Text(form, "TotalPrecio1"), "116.00");
  ASSERT_TRUE(TabTo("TipoRedondeo1", true));
  // Page Down walks the list: kinds 1 to 3 find nothing to round on
  // 116.00, the fourth step is "Cinco unidades".
  for (int step = 0; step < 4; ++step) QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
  EXPECT_EQ(form.findChild<QComboBox*>("TipoRedondeo1")->currentText(), "Cinco unidades");
  EXPECT_EQ(Text(form, "TotalPrecio1"), "120.00");
  // 116.00 goes up to the next multiple of five, and the tax is taken out again: 120 ÷ 1.16 =
  // 103.4483.
  EXPECT_EQ(Text(form, "SinImpuestoPrecio1"), "103.45");
  EXPECT_EQ(Text(form, "Impuesto1Precio1"), "16.55");
  const PriceCalculatorModel& model = form.Model();
  // The model keeps four decimals behind the two on screen.
  EXPECT_EQ(model.Number({TCostField::SinImpuesto, 0}).Value, Curr("103.4483"));
  EXPECT_EQ(model.Number({TCostField::Impuesto1, 0}).Value, Curr("16.5517"));
  // Accepted and saved as shown.
  Press("B_Aceptar");
  EXPECT_FALSE(form.isVisible());
  RegCostos saved;
  double adjusted = 0;
  form.SaveData(saved, adjusted);
  EXPECT_EQ(saved.Precios[0].TotalPrecio, Curr("120.00"));
  // SaveData returns the rounded figure that was shown, not 103.4483, so price and tax still add
  // up: 103.45 + 16.55 = 120.00.
  EXPECT_EQ(saved.Precios[0].SinImpuesto, Curr("103.45"));
  // The saved kind is the position in the list, four steps down from the start.
  EXPECT_EQ(saved.Precios[0].TipoRound, 4);
}

TEST_F(CostosFormTest, TabsRowsAndButtonsFollowTheSettings) {
  TKelvoCostosForm form;
  form.LoadData(Record());
  Activate(form);
  auto* pages = form.findChild<QTabWidget*>("PageControl");
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), "Precio 1");
  EXPECT_EQ(pages->tabText(2), "Precio 3");
  // Tax 2 is off: its row takes no place.
  EXPECT_EQ(form.findChild<QWidget*>("SinImpuestoPrecio1")->y(), 48);
  // Rows stand 32 pixels apart, 48, 80 and 112, so the total follows tax 1 directly.
  EXPECT_EQ(form.findChild<QWidget*>("Impuesto1Precio1")->y(), 80);
  EXPECT_EQ(form.findChild<QWidget*>("TotalPrecio1")->y(), 112);
  EXPECT_FALSE(form.findChild<QWidget*>("Impuesto2Precio1")->isVisible());
  // The label keeps the colon of the configured name, while the tab text above drops it.
  EXPECT_EQ(form.findChild<QLabel*>("LabelTotalPrecio1")->text(), "Precio 1:");
  EXPECT_EQ(form.findChild<QComboBox*>("TipoRedondeo1")->itemText(8), "Unidad de Diez Mil");
  // The buttons follow the active tab.
  pages->setCurrentIndex(1);
  // One set of buttons is moved to whichever page is active, so its parent changes with the tab.
  EXPECT_EQ(form.findChild<QWidget*>("B_Aceptar")->parentWidget(), pages->widget(1));
  // Price 2 has no price: under scheme 0 its margin is 100 %.
  EXPECT_EQ(form.findChild<QLabel*>("LUtilidadPromedio")->text(), "100.00%");
  pages->setCurrentIndex(0);
  // 100 − 70 ÷ 50 × 100 = −40 %.
  EXPECT_EQ(form.findChild<QLabel*>("LUtilidadPromedio")->text(), "-40.00%");
  // Without a reference cost "..." changes nothing.
  const std::string total = form.Model().Number({TCostField::Total, 0}).Text;
  QTest::mouseClick(form.findChild<QWidget*>("B_Ajustar"), Qt::LeftButton);
  EXPECT_EQ(form.Model().Number({TCostField::Total, 0}).Text, total);
  EXPECT_TRUE(shown.empty());
}

TEST_F(CostosFormTest, PurchaseAndPerceivedTaxChecksKeepTheWindowOpen) {
  TKelvoCostosForm form;
  form.Model().InsideCompras = true;
  form.Model().CostoFromCompras = Curr("75");  // above the price of 50
  form.LoadData(Record());
  Activate(form);
  // The purchase cost of 75 takes the place of the record's average of 70.
  EXPECT_EQ(Text(form, "CostoPromedio"), "75.00");
  Press("B_Aceptar");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Los Precios de venta no pueden ser menor al costo de la transacción.");
  EXPECT_EQ(shown[0].type, mtWarning);
  EXPECT_TRUE(form.isVisible());
  // Allows prices below cost, so that the next Accept gets as far as the comparison with the
  // original prices. The record's 50 before tax and 58 with tax are both under 60.
  form.Model().PreciosMenorCosto = true;
  form.Model().ActualPrices[0] = Curr("60");
  Press("B_Aceptar");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "Los Precios de venta no pueden ser menores a los precios originales.");
  EXPECT_TRUE(form.isVisible());
  // "&Cancelar" lifts the purchase check but not the perceived-tax one.
  form.Model().SetCheckPercibido(true);
  form.Refresh();
  Press("B_Cancelar");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].text, "Item con I.V.A. percibido no puede tener alicuota(s) asignadas.");
  EXPECT_EQ(shown[2].type, mtError);
  EXPECT_TRUE(form.isVisible());
  form.Model().SetCheckPercibido(false);
  form.Refresh();
  Press("B_Cancelar");
  EXPECT_FALSE(form.isVisible());
  // Closed through B_Cancelar the window still reports mrOk, so here the result alone does not
  // tell accepting from cancelling.
  EXPECT_EQ(form.result(), mrOk);
}

TEST_F(CostosFormTest, ScreenshotOfDemoProductP0003) {
  // P0003 as the demo company installs it: cost 3.00, every price 3.80
  // with 16 % tax.
  Settings().PreciosInv = {"Precio 1", "Precio 2", "Precio 3", "Precio 4", "Precio 5", "Precio 6"};
  Settings().UtilidadDecimal = 4;
  RegCostos record;
  record.CostoAnteriorBs = record.CostoActualBs = record.CostoPromedioBs = Curr("3.00");
  record.MImpuesto1 = Curr("16");
  record.PorcentImp1 = true;
  record.VImpuesto1 = true;
  for (RegUnPrecio& level : record.Precios) {
    level.SinImpuesto = Curr("3.80");
    level.MtoImpuesto1 = Curr("0.608");
    level.TotalPrecio = Curr("4.408");
    // PorcUtil is left unset, so 0.80 is an amount: 3.00 + 0.80 = 3.80.
    level.Utilidad = Curr("0.80");
  }
  TKelvoCostosForm form;
  form.LoadData(record);
  Activate(form);
  EXPECT_EQ(Text(form, "TotalPrecio1"), "4.41");
  EXPECT_EQ(Text(form, "UtilidadRealPrecio1"), "0.8000");
  // The percentage is taken on the price, not the cost: 0.80 ÷ 3.80 = 21.05 %.
  EXPECT_EQ(form.findChild<QLabel*>("Label_PorcentUt1")->text(), "21.05%");
  // save() returns false when the file cannot be written, so the screenshot directory must exist
  // for the test to pass.
  EXPECT_TRUE(form.grab().save(QString(KELVO_SCREENSHOT_DIR) + "/costos_form_P0003.png"));
}

TEST_F(CostosFormTest, RecalcularAnsweredNoKeepsThePanelAndThePrices) {
  Settings().ManageMonedas = true;
  std::deque<TModalResult> answers = {mrNo, mrYes};
  // Takes over from the fixture's handler but still records each message in `shown`. Each message
  // uses up one answer, so `answers` needs an entry for every one expected; front() on an empty
  // deque is undefined.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    shown.push_back({text, type, buttons});
    const TModalResult answer = answers.front();
    answers.pop_front();
    return answer;
  });
  TKelvoCostosForm form;
  form.Model()._Importado = true;
  form.Model().FactorCambio = Curr("36.50");
  RegCostos record = Record();
  record.Precios[0].TotalPrecioEx = Curr("2.50");
  form.LoadData(record);
  Activate(form);
  Press("B_Importacion019");
  auto* panel = form.findChild<QWidget*>("GroupImportado");
  ASSERT_TRUE(panel != nullptr && panel->isVisible());
  Press("B_Recalculo021");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Recalcular precios en moneda nacional ");
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(Text(form, "SinImpuestoPrecio1"), "50.00");
  // Calls done() directly, so the refusal is shown to hold without going through a button.
  form.done(mrOk);  // no closing while the panel shows
  EXPECT_TRUE(form.isVisible());
  // Yes: 2.50 × 36.50 = 91.25 + 14.60 = 105.85.
  Press("B_Recalculo021");
  EXPECT_FALSE(panel->isVisible());
  // Painting must be on again after the recalculation, or the window would stop showing changes.
  EXPECT_TRUE(form.updatesEnabled());
  // The foreign price of 2.50 becomes the price before tax, and the 16 % is added on top of it.
  EXPECT_EQ(Text(form, "SinImpuestoPrecio1"), "91.25");
  EXPECT_EQ(Text(form, "TotalPrecio1"), "105.85");
}

TEST_F(CostosFormTest, PartesOpensThePartsWindowAndTakesItsTotal) {
  // No modules are needed because the lines are added straight to the list. Declared before the
  // calculator, this window outlives the pointer the form holds to it.
  TSustitutosForm parts(nullptr);
  parts.SetTipoOperacion(1);
  for (const auto& [code, quantity, cost] : {std::tuple{"X", "2", "10"}, std::tuple{"Y", "1", "5"}}) {
    // The two lines make up the total expected later: 2 × 10 + 1 × 5 = 25.
    parts.Lista().Add(LineaRelacionada(1, code, code), [&](RegPartes& nodo) {
      nodo._Code = code;
      nodo._Cantidad = Curr(quantity);
      nodo._RegCCosto.CostoPromedioBs = Curr(cost);
    });
  }
  TKelvoCostosForm form;
  form.Model()._Compuesto = 2;
  form.PartesCompuesto = &parts;
  RegCostos record = Record();
  record.CostoPromedioBs = Curr("24");
  // Margin 10.00 as an amount: 34.00 + 5.44 = 39.44.
  record.Precios[0] = RegUnPrecio{};
  record.Precios[0].Utilidad = Curr("10");
  record.Precios[0].SinImpuesto = Curr("34");
  record.Precios[0].MtoImpuesto1 = Curr("5.44");
  record.Precios[0].TotalPrecio = Curr("39.44");
  form.LoadData(record);
  Activate(form);
  bool seen = false;
  auto* poll = new QTimer(&form);
  poll->setInterval(10);
  // Pressing the button blocks in the modal window's own event loop, so the checks must run from a
  // timer started beforehand. Ticks before the window is active do nothing.
  QObject::connect(poll, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != &parts) return;
    poll->stop();
    seen = true;
    EXPECT_EQ(parts.windowTitle(), "Partes del compuesto");
    EXPECT_EQ(parts.width(), 620);
    // Nothing in this test sets the limit on the parts window; it is raised in the course of
    // opening it from the calculator.
    EXPECT_EQ(parts.MaxSustitutos, kMaxSustitutosLimit);
    EXPECT_TRUE(parts.B_Recalcular022->isVisible());
    EXPECT_EQ(parts.LabelCostoMonto->text(), "25.00");
    // Ends the modal loop; without it Press below would not return.
    parts.B_Salir016->click();
  });
  poll->start();
  Press("B_Compuesto020");
  // Guards against the window not opening, in which case the checks inside the timer would be
  // skipped unnoticed.
  EXPECT_TRUE(seen);
  // 25.00 over 24.00: 25 + 10 = 35.00 + 5.60 = 40.60.
  EXPECT_EQ(Text(form, "CostoPromedio"), "25.00");
  // The margin stays at its amount of 10 while the cost rises, and the tax follows the new price.
  EXPECT_EQ(Text(form, "SinImpuestoPrecio1"), "35.00");
  EXPECT_EQ(Text(form, "TotalPrecio1"), "40.60");
}

// In purchase use the calculator offers the price editor of the purchase.
TEST_F(CostosFormTest, PriceAdjustmentsOfAPurchase) {
  TKelvoCostosForm form;
  form.LoadData(Record());
  form.Model().InsideCompras = true;
  std::vector<std::pair<int, QString>> calls;
  form.AjustesDePrecio = [&calls](int kind, const QString& caption) { calls.emplace_back(kind, caption); };
  Activate(form);
  auto* button = form.findChild<QPushButton*>("AjustesdePrecio1");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), "A&justes de Precio");
  QStringList entries;
  // Separators are written as "-" so that their place in the menu is checked as well.
  for (QAction* action : button->menu()->actions()) entries << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(entries, (QStringList{"Ofertas", "Presentaciones", "-", "Productos Compuestos"}));
  button->menu()->actions().at(1)->trigger();
  // The separator takes position 2 in the menu but no kind, so the entry at position 3 reports
  // kind 2.
  button->menu()->actions().at(3)->trigger();
  EXPECT_EQ(calls, (std::vector<std::pair<int, QString>>{{1, "Presentaciones"}, {2, "Productos Compuestos"}}));
}

}  // namespace
