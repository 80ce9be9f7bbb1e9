// The statistics window on an installed company: today's invoices totalled
// on opening, a display mode, the purchase variant's rows, and "Histórico"
// without closed periods.
#include "inquiry/history/estad_ventas_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/environment.h"
#include "core/shell/window_factory.h"
#include "tests/inquiry_history/history_fixture.h"

namespace {

// Checks the statistics window from stored operation headers to the figures in its labels.
// AddHeader stores headers dated today, and Open creates the window through the factory and
// returns once its timer has stopped. Headers must be stored before Open, because the totals are
// computed on opening. Closing the window keeps that computation, so a later opening in the same
// test shows the old totals until a recalculation.
class EstadVentasFormTest : public HistoryViewTest {
 protected:
  // Each header carries a cost of 50 and an exchange factor of 1, so the expected totals follow
  // from the gross amounts alone. In these tests kind 11 is a sale, 6 a purchase, and 7 is
  // subtracted from purchases.
  void AddHeader(int32_t kind, const char* bruto) {
    nuxtor::TNUXTORTable t;
    sistema().Openfiles(t, "SOperacionInv" + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                        &sistema().qzDataBaseI, true);
    t.Append();
    // Incremented before use, so documents run 00000001, 00000002 and so on, without repeats
    // within a test.
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(Format("%8.8d", {++number_}));
    t.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    t.FieldByName("FTI_STATUS")->SetAsInteger(1);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(DateOf(Now()) + EncodeTime(9, 0, 0, 0));
    t.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
    t.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(Curr(bruto));
    t.FieldByName("FTI_COSTODEVENTA")->SetAsCurrency(Curr("50"));
    t.Post();
  }
  std::unique_ptr<TqzEstadVentasForm> Open(bool compras) {
    ResetWindowFactory();
    RegisterEstadVentasForm(*modules);
    TWindowRequest request;
    request.ClassName = "TqzEstadVentasForm";
    std::unique_ptr<TqzEstadVentasForm> form(
        qobject_cast<TqzEstadVentasForm*>(FindWindowClass(request.ClassName)->Create(request)));
    // Set before show(), since showing starts the computation and the variant decides which
    // operations it totals.
    form->setProperty("ActivarCompras", compras);
    form->show();
    // The figures are ready only when the timer stops; after three seconds the expectation fails,
    // but the form is still returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Timer->isActive(); }, 3000));
    return form;
  }
  // Empties the factory before the base class tears down, as the registration was made with the
  // fixture's modules.
  void TearDown() override {
    ResetWindowFactory();
    HistoryViewTest::TearDown();
  }
  int number_ = 0;
};

TEST_F(EstadVentasFormTest, TodaysSalesAreTotalledOnOpeningAndShownByMonth) {
  AddHeader(11, "100");
  AddHeader(11, "20");
  AddHeader(6, "999");  // a purchase
  auto form = Open(false);
  EXPECT_EQ(form->windowTitle(), "Estadisticas de Venta");
  EXPECT_EQ(form->QueriesRun, 1);
  EXPECT_EQ(form->LVta[1]->text(), QString::fromStdString(Format("%18.2N", {Curr("120")})));
  EXPECT_EQ(form->LVta[9]->text().trimmed(), "2");
  // 120 of sales less two costs of 50 leaves 20.
  EXPECT_EQ(form->LVta[13]->text().trimmed(), "20.00");
  EXPECT_FALSE(form->B_Siguiente->isEnabled());
  form->RadioTipo->button(kModoMes)->click();
  EXPECT_TRUE(form->LabelTitulo->text().startsWith(" Totales al mes de "));
  EXPECT_TRUE(form->B_Siguiente->isEnabled());
  EXPECT_EQ(form->LVta[1]->text().trimmed(), "120.00");
  form->resize(760, 460);
  QApplication::processEvents();
  form->grab().save(KELVO_SCREENSHOT_DIR "/estad_ventas.png");

  form->B_Historico->click();  // no closed period
  EXPECT_EQ(prompts, std::vector<std::string>{"Archivo sin información."});
  form->B_Salir->click();  // back from the period list
  form->B_Salir->click();  // leaves, keeping the computation for the user
  EXPECT_FALSE(form->isVisible());

  // The next opening shows it without a query; "&Recalcular" reads again.
  AddHeader(11, "5");
  // The invoice of 5 is already stored, yet the total stays at 120 and no query runs;
  // recalculating gives 100 + 20 + 5 = 125.
  auto again = Open(false);
  EXPECT_EQ(again->QueriesRun, 0);
  EXPECT_TRUE(again->LabelCache->text().startsWith("Ultima emisión del reporte : "));
  EXPECT_EQ(again->LVta[1]->text().trimmed(), "120.00");
  // The click starts the timer again, so the test has to wait as it does on opening.
  again->B_Recalcular->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !again->Timer->isActive(); }, 3000));
  EXPECT_EQ(again->QueriesRun, 1);
  EXPECT_EQ(again->LVta[1]->text().trimmed(), "125.00");
}

TEST_F(EstadVentasFormTest, ThePurchaseVariantHidesCostAndProfit) {
  AddHeader(6, "40");
  AddHeader(7, "10");
  auto form = Open(true);
  EXPECT_EQ(form->windowTitle(), "Estadisticas de Compra");
  EXPECT_EQ(form->Titulos[1]->text(), "Total Compras :");
  EXPECT_EQ(form->Titulos[9]->text(), "No. Compras :");
  EXPECT_TRUE(form->LVta[12]->isHidden());
  EXPECT_TRUE(form->LVta[13]->isHidden());
  // 40 of kind 6 less 10 of kind 7.
  EXPECT_EQ(form->LVta[1]->text().trimmed(), "30.00");
  EXPECT_EQ(form->LVta[10]->text().trimmed(), "1");
  EXPECT_NE(form->CacheFile().find("SResumen01"), std::string::npos);
}

}  // namespace
