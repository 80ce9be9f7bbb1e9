// "Formas de Pago" driven offscreen with a clerk's keys on a copied demo
// company, in the calling order of the sales totals window: an invoice of
// 100.00 of a customer in local currency, dollars from the demo's
// "UTILIZA_FACTOR".
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/payments/qz_new_pagos_form.h"
#include "tests/documents_payments/new_payment_fixture.h"

namespace {

// Plays a cashier's session in the payment window, from choosing a currency to confirming, and
// checks pages, focus, labels and the model's lines after each step. SetUp() prepares the model
// and the form in a fixed order, and each test then calls Show(), because keys go to whichever
// widget has the focus. Function keys depend on the page: on the currency page they choose a
// currency, on the payment page a payment kind. The model holds the lines, and the widgets are
// read to see that they follow it.
class NewPagosFormTest : public NewPaymentFixture {
 protected:
  void SetUp() override {
    NewPaymentFixture::SetUp();
    // The confirmation asked before processing is answered Yes in these tests.
    answer = mrYes;
    form = std::make_unique<TqzNewPagosForm>(*modules);
    NewPaymentModel& m = form->Model();
    m.CodigoMonedaOrigen = "1";
    m.ActivarAdelantos = true;
    m.KeyCliente = "C0001";
    m.MonedaCliente = "1";
    // The customer and currency keys are set before the lookups are loaded, and the form is
    // created before the panels, currencies and payment kinds are filled in. Keep this order when
    // adding a step.
    m.InitLookUps();
    form->FormCreate();
    m.BuildPanelBotones("1011");
    TPagosFormRecord record;
    record.MontoOperacion = Curr("100");
    // The document is in the same currency as the model's origin, so 100.00 needs no conversion
    // and only the dollar figures use the factor.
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
  // Alt + the button's accelerator; the button clicks once its press is
  // shown (animateClick), so the test waits for that click.
  static void Alt(QPushButton* button, int key) {
    bool clicked = false;
    const QMetaObject::Connection c = QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), Qt::AltModifier);
    // Waits up to two seconds for the click, and names the button if it does not come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 2000)) << button->text().toStdString();
    // The connected lambda refers to the local `clicked`, so it must be disconnected before this
    // function returns.
    QObject::disconnect(c);
  }
  // Finds buttons by object name, for those without a member in the form. The result is null if no
  // child has that name.
  static QPushButton* Named(QWidget* parent, const char* name) {
    return parent->findChild<QPushButton*>(QString::fromLatin1(name));
  }

  std::unique_ptr<TqzNewPagosForm> form;
};

// The document's 100.00 shows as 2.74 dollars, since 100 / 36.50 = 2.7397. The test pays part in
// dollars, deletes that line, and then pays the whole in cash.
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
  // The name is made of the group and the button's position in it, counted from 0. F2 belongs to
  // position 0, and in the advances test F4 belongs to position 2.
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
  // Typing replaces the proposed 2.74 rather than adding to it, so the line is for 2.00.
  Type("2");
  QTest::mouseClick(f.B_Incluir, Qt::LeftButton);
  ASSERT_EQ(f.Model().Lines.size(), 1u);
  EXPECT_TRUE(f.ListaPagos->isEnabled());
  QTreeWidgetItem* row = f.ListaPagos->topLevelItem(0);
  // 2.00 × 36.50 = 73.00 in local currency, which leaves 27.00. The next proposal is 27 / 36.50 =
  // 0.7397, shown as 0.74.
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
  // The list keeps one row even without payments, so its row count does not tell how many lines
  // exist; the model's Lines does.
  EXPECT_EQ(f.ListaPagos->topLevelItemCount(), 1) << "the placeholder row";
  EXPECT_EQ(f.EditMonto->text(), "2.74");
  // Leaves the payment page for the currency page. Without this, the next F2 would choose a
  // payment kind instead of the local currency.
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

// A line covering the whole document is already entered when Escape is pressed. It must not count
// as a payment: OkPagos() is false and the result is mrCancel.
TEST_F(NewPagosFormTest, EscapeLeavesWithoutPayment) {
  Show();
  Key(Qt::Key_F2);
  Key(Qt::Key_F2);
  QTest::mouseClick(form->B_Incluir, Qt::LeftButton);
  ASSERT_EQ(form->Model().Lines.size(), 1u);
  // The focus is put on a button of the currency page first, so that Escape starts from there.
  form->B_Bolivares->setFocus();
  Key(Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->OkPagos());
  EXPECT_EQ(form->result(), mrCancel);
}

// A transfer: the bank field offers the first institution, a bank typed that
// is not listed goes back to it, and the line keeps the bank and the
// reference typed.
TEST_F(NewPagosFormTest, TransferTakesTheBankShown) {
  Show();
  TqzNewPagosForm& f = *form;
  Key(Qt::Key_F2);
  Key(Qt::Key_F3);  // "Transferencia"
  ASSERT_TRUE(f.EditBanco->isVisible());
  EXPECT_EQ(f.EditBanco->Value(), "BCO01");
  EXPECT_EQ(f.EditBanco->Text(), "Banco de Venezuela");
  Type("60");
  Key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), f.EditBanco);
  // Selects the whole bank name so that the typed text replaces it instead of being mixed into it.
  QTest::keyClick(f.EditBanco, Qt::Key_A, Qt::ControlModifier);
  Type("Banco Inexistente");
  Key(Qt::Key_Return);
  // The field may go back to the first bank a little after Enter, so the test waits for the value
  // instead of reading it at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.EditBanco->Value() == "BCO01"; }, 2000))
      << "an unlisted bank goes back to the first one";
  // The focus is set explicitly, so the rest of the test does not depend on where the correction
  // of the bank left it.
  f.EditDocumento->setFocus();
  Type("REF-123");
#ifdef KELVO_SCREENSHOT_DIR
  f.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/formas_de_pago_transferencia.png"));
#endif
  Key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), f.EditDetalle);
  Key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), f.B_Incluir);
  // The last Enter falls on the include button itself and adds the line; the earlier ones just
  // moved from field to field.
  Key(Qt::Key_Return);
  ASSERT_EQ(f.Model().Lines.size(), 1u);
  const TNodoLocalPago& line = f.Model().Lines[0];
  EXPECT_EQ(line.CodePago, "8");
  EXPECT_EQ(line.MontoPago, Curr("60"));
  EXPECT_EQ(line.CodeBanco, "BCO01");
  EXPECT_EQ(line.NameBanco, "Banco de Venezuela");
  // The line carries code and name of the bank shown after the correction, not the name that was
  // typed, and the reference as entered.
  EXPECT_EQ(line.NoDocumento, "REF-123");
  EXPECT_EQ(f.ListaPagos->topLevelItem(0)->text(4), "REF-123");
}

// Without cards the card field is disabled and says so.
TEST_F(NewPagosFormTest, LookupWithoutRowsIsDisabled) {
  EmptyTable("Starjetas");
  // SetUp() has already loaded the lookups, so they are loaded again for the emptied table to
  // show. The bank field must stay enabled, as its own table still has rows.
  form->Model().InitLookUps();
  Show();
  EXPECT_FALSE(form->EditTarjetas->isEnabled());
  EXPECT_EQ(form->EditTarjetas->text(), "Archivo sin información");
  EXPECT_TRUE(form->EditBanco->isEnabled());
}

// A cashier pays part in cash and the rest from two advances, all by keys:
// Enter walks from the amount to "Incluir", Space marks an advance, Alt+A
// applies the marked ones.
TEST_F(NewPagosFormTest, AdvancesMarkedWithTheKeyboard) {
  // The advances are added before Show() and total 80.00. With 40.00 paid in cash, 60.00 is left,
  // less than what will be marked.
  AddAdelanto("C0001", "A-1", 1, "30");
  AddAdelanto("C0001", "A-2", 1, "50");
  Show();
  TqzNewPagosForm& f = *form;
  Key(Qt::Key_F2);
  auto* adelantos = f.GruposPago[0]->findChild<QPushButton*>(QStringLiteral("BotonPago0_2"));
  ASSERT_NE(adelantos, nullptr);
  ASSERT_EQ(adelantos->text(), "F4-Adelantos");
  Key(Qt::Key_F2);  // "Efectivo"
  Type("40");
  Key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), f.B_Incluir);
  Key(Qt::Key_Return);
  ASSERT_EQ(f.Model().Lines.size(), 1u);
  // A partial payment stays on the payment page and proposes the rest, so F4 can be pressed next
  // without choosing the currency again.
  EXPECT_EQ(f.EditMonto->text(), "60.00");

  Key(Qt::Key_F4);
  ASSERT_EQ(f.Paginas->currentWidget(), f.TabAdelantos);
  EXPECT_FALSE(f.PanelGrid->isVisible());
  ASSERT_EQ(QApplication::focusWidget(), f.ListaAdelantos);
  ASSERT_EQ(f.ListaAdelantos->count(), 2);
  // The labels are compared with their padding, which keeps the amounts of the three labels in one
  // column.
  EXPECT_EQ(f.LabelSaldoAdelantos[0]->text(), "Saldo en Adelantos :             80.00");
  EXPECT_EQ(f.LabelCanceladoAdelantos[0]->text(), "Monto Cancelado    :             60.00");
  Key(Qt::Key_Space);
  Key(Qt::Key_Down);
  Key(Qt::Key_Space);
  EXPECT_EQ(f.LabelMarcado[0]->text(), "Monto Marcado      :             80.00");
  Alt(Named(f.TabAdelantos, "B_AceptarAdelantos"), Qt::Key_A);
  ASSERT_EQ(f.Model().Lines.size(), 2u);
  EXPECT_EQ(f.Model().Lines[1].CodePago, "6");
  EXPECT_EQ(f.Model().Lines[1].MontoPago, Curr("60")) << "80.00 marked, 60.00 left to pay";
  // The document is now fully paid, and the window returns to the currency page by itself.
  EXPECT_EQ(f.Paginas->currentWidget(), f.TabMonedas);
  EXPECT_EQ(f.LabelSaldo->text(), "0.00");

  // A second application in the same currency is refused; Alt+C goes back.
  Key(Qt::Key_F2);
  Key(Qt::Key_F4);
  ASSERT_EQ(f.Paginas->currentWidget(), f.TabAdelantos);
  // The mark alone is accepted; the refusal comes when it is applied, and the number of lines must
  // stay at two.
  Key(Qt::Key_Space);
  Alt(Named(f.TabAdelantos, "B_AceptarAdelantos"), Qt::Key_A);
  EXPECT_EQ(prompts.back(), "Ya existen pagos Adelantados Aplicados.");
  EXPECT_EQ(f.Model().Lines.size(), 2u);
  Alt(Named(f.TabAdelantos, "B_CancelarAdelantos"), Qt::Key_C);
  EXPECT_EQ(f.Paginas->currentWidget(), f.TabMonedas);
  EXPECT_TRUE(f.isVisible()) << "the advances' \"&Cancelar\" does not close the window";
}

// 120.00 paid for 100.00 with change management: "&Siguiente" enters change
// mode, "&Cancelar" leaves it, and the 20.00 given back in dollars (0.55 at
// 36.50) closes the payment.
TEST_F(NewPagosFormTest, ChangeGivenInDollars) {
  // Set before the window is shown. In this test "&Siguiente" leads to change mode instead of the
  // confirmation that an exact payment gets.
  RegEstacion.AllowGestionCambio = true;
  Show();
  TqzNewPagosForm& f = *form;
  Key(Qt::Key_F2);
  Key(Qt::Key_F2);
  // 120 against a document of 100 is allowed and leaves 20.00 of change.
  Type("120");
  Key(Qt::Key_Return);
  Key(Qt::Key_Return);
  ASSERT_EQ(f.Paginas->currentWidget(), f.TabMonedas);
  EXPECT_EQ(f.LabelCambio->text(), "20.00");
  Alt(f.B_Siguiente, Qt::Key_S);
  ASSERT_TRUE(f.Model().ActiveCambio);
  EXPECT_TRUE(f.PanelUp->isVisible());
  EXPECT_FALSE(f.PanelGrid->isVisible());
  EXPECT_FALSE(f.LabelTotalDocumentos->isVisible());
  // In change mode the currency buttons show the change to give, no longer the amount to collect.
  EXPECT_EQ(f.LabelBolivares->text(), "20.00");
  EXPECT_EQ(f.L_Dolares->text(), "0.55") << "20 / 36.50 = 0.5479";
  // Neither going on nor deleting a line is possible in this mode, so the payment that the change
  // was worked out from stays as it is.
  EXPECT_FALSE(f.B_Siguiente->isEnabled());
  EXPECT_FALSE(f.B_Delete010->isEnabled());
#ifdef KELVO_SCREENSHOT_DIR
  f.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/formas_de_pago_cambio.png"));
#endif

  // The withholding kind cannot give change; "Salir" and "&Cancelar" leave
  // change mode with the document's amounts back.
  Key(Qt::Key_F2);
  // The amount cannot be edited here: the whole change is given in one currency.
  EXPECT_TRUE(f.EditMonto->isReadOnly());
  EXPECT_EQ(f.EditMonto->text(), "20.00");
  Key(Qt::Key_F5);  // "Retenciones"
  EXPECT_EQ(prompts.back(), "Operación no válida.");
  EXPECT_FALSE(f.B_Incluir->isEnabled());
  QTest::mouseClick(f.B_Salir, Qt::LeftButton);
  // Puts the focus on the currency page before Alt+C, so that the key reaches this page's cancel
  // button.
  f.B_Bolivares->setFocus();
  Alt(f.B_Cancelar, Qt::Key_C);
  ASSERT_FALSE(f.Model().ActiveCambio);
  // In change mode the cancel button ends the mode only. The window stays open, with the 100.00
  // and the line list back.
  EXPECT_TRUE(f.isVisible());
  EXPECT_TRUE(f.PanelGrid->isVisible());
  EXPECT_EQ(f.LabelBolivares->text(), "100.00");
  EXPECT_TRUE(f.LabelTotalDocumentos->isVisible());
  EXPECT_TRUE(f.B_Siguiente->isEnabled());
  EXPECT_TRUE(f.B_Delete010->isEnabled());

  Alt(f.B_Siguiente, Qt::Key_S);
  ASSERT_TRUE(f.Model().ActiveCambio);
  Key(Qt::Key_F3);
  EXPECT_EQ(f.EditMonto->text(), "0.55");
  Key(Qt::Key_F2);  // "Divisas"
  Key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), f.EditDetalle);
  Type("Billete de 1");
  Key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), f.B_Incluir);
  // Including the change asks for confirmation straight away; no further "&Siguiente" is pressed
  // before the window ends with mrOk.
  Key(Qt::Key_Return);
  EXPECT_EQ(prompts.back(), "Procesar el documento, confirme su selección");
  EXPECT_TRUE(f.OkPagos());
  EXPECT_EQ(f.result(), mrOk);
  RegNodoVuelto vuelto;
  // The amount is in the currency given back, and its symbol and factor come in the record.
  // Rounded to cents, 0.55 × 36.50 is 20.075 and not exactly 20.00.
  EXPECT_EQ(f.Model().GetMontoVuelto(vuelto), Curr("0.55"));
  EXPECT_EQ(vuelto.CodeMoneda, "2");
  EXPECT_EQ(vuelto.SimbolMoneda, "US$");
  // The factor can be compared directly because 36.5 has an exact binary form.
  EXPECT_EQ(vuelto.FactorVuelto, 36.5);
  EXPECT_EQ(vuelto.OrigenVuelto, 1);
  EXPECT_EQ(vuelto.BancoDetalle, "Billete de 1");
  ASSERT_EQ(f.Model().Lines.size(), 1u);
  EXPECT_EQ(f.Model().Lines[0].MontoPago, Curr("120")) << "the change is not a line";
}

}  // namespace
