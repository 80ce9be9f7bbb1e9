// "Formas de Pago" driven offscreen with a clerk's keys on a copied demo
// company, in the calling order of the sales totals window: an invoice of
// 100.00 of a customer in local currency, dollars from the demo's
// "UTILIZA_FACTOR".
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/payments/qz_new_pagos_form.h"
#include "tests/documents_payments/new_payment_fixture.h"

namespace {

class NewPagosFormTest : public NewPaymentFixture {
 protected:
  void SetUp() override {
    NewPaymentFixture::SetUp();
    answer = mrYes;
    form = std::make_unique<TqzNewPagosForm>(*modules);
    NewPaymentModel& m = form->Model();
    m.CodigoMonedaOrigen = "1";
    m.ActivarAdelantos = true;
    m.KeyCliente = "C0001";
    m.MonedaCliente = "1";
    m.InitLookUps();
    form->FormCreate();
    m.BuildPanelBotones("1011");
    TPagosFormRecord record;
    record.MontoOperacion = Curr("100");
    record.MonedaOrigenFact = "1";
    m.LlenarMonedasPago(record);
    m.InitPanelesPago(false, record, Currency());
    m.LoadFormasPago(Currency());
    m.BuildNodosInicio("1", 0, Currency(), TPorcentajeRetencion(Curr("75")));
  }
  void TearDown() override {
    form.reset();
    NewPaymentFixture::TearDown();
  }
  void Show() {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  static void Key(int key) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key)); }
  static void Type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text)); }

  std::unique_ptr<TqzNewPagosForm> form;
};

TEST_F(NewPagosFormTest, DollarsThroughFunctionKeys) {
  Show();
  TqzNewPagosForm& f = *form;
  EXPECT_EQ(f.windowTitle(), "Formas de Pago");
  EXPECT_EQ(f.Paginas->currentWidget(), f.TabMonedas);
  EXPECT_EQ(f.B_Dolares->text(), "F3-Dólares");
  EXPECT_EQ(f.L_Dolares->text(), "2.74");
  EXPECT_FALSE(f.B_Pesos->isVisible());
  EXPECT_FALSE(f.B_Detalle->isVisible()) << "\"1011\"";
  EXPECT_FALSE(f.ListaPagos->isEnabled()) << "no lines yet";
  EXPECT_EQ(f.Edit_Clasificacion->Value(), "");
  Key(Qt::Key_F3);
  ASSERT_EQ(f.Paginas->currentWidget(), f.TabBolivares);
  EXPECT_EQ(f.LabelGrupo->text(), "Dólares");
  EXPECT_TRUE(f.GruposPago[1]->isVisible());
  EXPECT_FALSE(f.GruposPago[0]->isVisible());
  auto* divisas = f.GruposPago[1]->findChild<QPushButton*>(QStringLiteral("BotonPago1_0"));
  ASSERT_NE(divisas, nullptr);
  EXPECT_EQ(divisas->text(), "F2-Divisas");
  EXPECT_EQ(divisas->property("HelpContext").toInt(), 1);
  EXPECT_EQ(divisas->property("Hint").toString(), "0");
  Key(Qt::Key_F2);
  EXPECT_TRUE(divisas->isChecked());
  EXPECT_TRUE(f.B_Incluir->isEnabled());
  ASSERT_EQ(QApplication::focusWidget(), f.EditMonto);
  EXPECT_EQ(f.EditMonto->text(), "2.74");
  Type("2");
  QTest::mouseClick(f.B_Incluir, Qt::LeftButton);
  ASSERT_EQ(f.Model().Lines.size(), 1u);
  EXPECT_TRUE(f.ListaPagos->isEnabled());
  QTreeWidgetItem* row = f.ListaPagos->topLevelItem(0);
  EXPECT_EQ(row->text(0), "73.00");
  EXPECT_EQ(row->text(1), "2.00");
  EXPECT_EQ(row->text(2), "Dólares");
  EXPECT_EQ(f.LabelSaldo->text(), "27.00");
  EXPECT_EQ(f.EditMonto->text(), "0.74");
#ifdef KELVO_SCREENSHOT_DIR
  f.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/formas_de_pago_dolares.png"));
#endif

  // Deleting the only line: the empty, disabled list and 100.00 again.
  QTest::mouseClick(f.B_Eliminar, Qt::LeftButton);
  EXPECT_EQ(prompts.back(), "Eliminar Pago x un Monto de <73.00>.");
  EXPECT_TRUE(f.Model().Lines.empty());
  EXPECT_FALSE(f.ListaPagos->isEnabled());
  EXPECT_EQ(f.ListaPagos->topLevelItemCount(), 1) << "the placeholder row";
  EXPECT_EQ(f.EditMonto->text(), "2.74");
  QTest::mouseClick(f.B_Salir, Qt::LeftButton);
  Key(Qt::Key_F2);
  ASSERT_EQ(f.Paginas->currentWidget(), f.TabBolivares);
  EXPECT_EQ(f.EditMonto->text(), "100.00");

  // Cash for the whole: the currency page returns; "&Siguiente", Yes.
  Key(Qt::Key_F2);  // "Efectivo"
  QTest::mouseClick(f.B_Incluir, Qt::LeftButton);
  EXPECT_EQ(f.Paginas->currentWidget(), f.TabMonedas);
  EXPECT_TRUE(f.PanelDown->isVisible());
  QTest::mouseClick(f.B_Siguiente, Qt::LeftButton);
  EXPECT_EQ(prompts.back(), "Procesar el documento, confirme su selección");
  EXPECT_TRUE(f.OkPagos());
  EXPECT_EQ(f.result(), mrOk);
}

TEST_F(NewPagosFormTest, EscapeLeavesWithoutPayment) {
  Show();
  Key(Qt::Key_F2);
  Key(Qt::Key_F2);
  QTest::mouseClick(form->B_Incluir, Qt::LeftButton);
  ASSERT_EQ(form->Model().Lines.size(), 1u);
  form->B_Bolivares->setFocus();
  Key(Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->OkPagos());
  EXPECT_EQ(form->result(), mrCancel);
}

}  // namespace
