// "Total Ventas" and its payment hand-over on a copied demo company: the
// window opened with what an invoice window passes, driven offscreen with a
// cashier's keys; the classic payment window "Forma de Pago" answered with
// its own keys; the new payment window "Formas de Pago" answered with its
// own keys or, to hand over lines a clerk cannot key in one step, filled
// directly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>

#include "core/pascal_format.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/document_lines.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "fiscal/station_record.h"
#include "tests/documents_payments/payment_fixture.h"

namespace {

// Bits of the invoice's default layout: everything but discount 2 (6) and
// tax 2 (11); gross (4), base (8) and tax 1 (9) not modifiable.
constexpr int32_t kInvoiceConfig = 0x7FFFFFFF & ~(1 << 6) & ~(1 << 11);
// Same bit numbers as the layout above, but here a set bit locks the field: 16 + 256 + 512 = 784.
// Discount 1 is not among them, which is why it takes the focus first.
constexpr int32_t kInvoiceReadOnly = (1 << 4) | (1 << 8) | (1 << 9);

// Fixture that plays the invoice window's part: Open fills a totals window, the test may still
// change it, and Show displays it. Keys go to whichever widget has the focus. Payment windows are
// modal, so their answers are queued before the key that opens them. Results are read from Calc
// (amounts), Session (payment lines) and OkTotal (accepted or not).
class TotalVentasFormTest : public PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    TKelvoSettings& s = Settings();
    // Tax 1 is a 16 % percentage and tax 2 is off, so a base of 1000 goes with the tax of 160 that
    // most tests pass in.
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = false;
    s.ManageCentimos = true;
    s.CodigoMonedaLocal = "1";
  }
  void TearDown() override {
    // The window was built on `modules` and has to go before the base fixture takes its turn.
    form.reset();
    // The payment hand-over writes this global record; left as it is, its switches would carry
    // over into the next test.
    RegEstacion = RegNodoEstacion{};
    PaymentTest::TearDown();
  }

  // The window of an invoice to C0001 as the invoice window fills it.
  TKelvoTotalVentasForm& Open(const char* gross, const char* base, const char* tax, bool credit = true) {
    // The new window is built before the assignment frees an old one, so a test that opens a
    // second window resets `form` first.
    form = std::make_unique<TKelvoTotalVentasForm>(modules.get());
    TTotalVentasCalculator& c = form->Calc;
    c.TipoOperacion = _Ventas;
    c.Reg.T_KeyCliente = "C0001";
    c.Reg.T_NameCliente = "Inversiones La Esquina, C.A.";
    // Only gross, base and tax are passed in; the window works out the net itself, such as 1000 +
    // 160 = 1,160.00.
    c.Reg.T_Neto = Curr(gross);
    c.Reg.T_BaseImponible = Curr(base);
    c.Reg.T_Impuesto1 = Curr(tax);
    c.Reg.T_RifCliente = "J-30000001-1";
    c.Reg.T_NitCliente = "30000001";
    c.Reg.T_LimiteCredito = Curr("100000");  // room for every balance these tests leave
    c.MonedasReg._TipoOperacion = _Ventas;
    // With false, a balance left unpaid is refused on acceptance, or the whole net is taken as
    // cash when the layout has no paid field.
    c.MonedasReg._AllowCredito = credit;
    c.MonedasReg._FormaDePago = "11111";
    c.MonedasReg._NameProveedor = "Inversiones La Esquina, C.A.";
    c.MonedasReg._Monedas[0]._MontoBruto = Curr(gross);
    c.MonedasReg._Monedas[0]._Simbolo = "Bs";
    // Read when the window is shown, so a test that wants another layout changes these between
    // Open and Show.
    form->RealConfig = kInvoiceConfig;
    form->RealReadOnly = kInvoiceReadOnly;
    return *form;
  }
  void Show() {
    form->show();
    form->activateWindow();
    // The key helpers send to the focus widget, which is null until the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The focus widget is looked up on each call, so after a Return the next key goes to the field
    // the focus moved to. Some widget must have the focus.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  }
  // An accelerator: its button is pressed once the key is delivered.
  static void Alt(int key) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), Qt::AltModifier);
    QCoreApplication::processEvents();
  }
  // The offscreen platform gives the activation back to no window when a
  // modal one closes.
  void Reactivate() {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  static void Type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text)); }
  TKelvoNumberEdit* Edit(const char* name) { return form->AmountEdits.at(name); }
  QString Shown(const char* name) { return Edit(name)->text(); }

  // Answers the classic window, once it is shown, with a cash line of
  // `amount` typed over the rest and "&Aceptar".
  void PayCashWhenAsked(const char* amount) {
    // Polls with zero timers: while the payment window is not up, it queues itself again. Call it
    // before the action that opens the window, since that action does not return until the window
    // closes. The form as context drops the timer if the form is destroyed first. `amount` is kept
    // as a pointer, so pass a literal.
    QTimer::singleShot(0, form.get(), [this, amount] {
      // Null until the session has created the classic window, and it can exist without being
      // shown; both cases mean "not yet".
      TKelvoMontoCanceladoForm* pago = form->Session.KelvoMontoCanceladoForm.get();
      if (pago == nullptr || !pago->isVisible()) {
        PayCashWhenAsked(amount);
        return;
      }
      pago->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(pago));
      // Activation can leave no widget focused on the offscreen platform, so the focus is then put
      // on the amount.
      if (QApplication::focusWidget() == nullptr) pago->EditMonto->setFocus();
      ASSERT_EQ(QApplication::focusWidget(), pago->EditMonto);
      Type(amount);
      for (int i = 0; i < 3; ++i) Key(Qt::Key_Return);
      QTest::mouseClick(pago->B_Aceptar001, Qt::LeftButton);
    });
  }

  // Owned by the fixture. A test reads the payment lines through it after acceptance, so the
  // window is only hidden then, not freed.
  std::unique_ptr<TKelvoTotalVentasForm> form;
};

TEST_F(TotalVentasFormTest, CashierTakesPaymentChangesTheNetAndAcceptsAgain) {
  Open("1000", "1000", "160");
  Show();
  EXPECT_EQ(form->windowTitle(), "Total Ventas");
  // The global of that name has to point at the window now open.
  EXPECT_EQ(KelvoTotalVentasForm, form.get());
  EXPECT_FALSE(form->AmountEdits.at("Edit_Descuento2")->isVisible()) << "hidden by the layout";
  EXPECT_FALSE(form->AmountEdits.at("Edit_Impuesto2")->isVisible());
  EXPECT_TRUE(Edit("Edit_Bruto")->isReadOnly());
  EXPECT_TRUE(Edit("Edit_BaseImponible")->isReadOnly());
  EXPECT_FALSE(form->ActivarImpuesto1->isVisible()) << "follows a tax that cannot be changed";
  EXPECT_EQ(Shown("Edit_TotalNeto"), "1,160.00");
  ASSERT_EQ(QApplication::focusWidget(), Edit("Edit_Descuento1")) << "the first modifiable field";

  // 10 % of 1000 is 100.00; the base falls to 900, its tax to 144 and the net to 1,044.00.
  Type("10%");
  Key(Qt::Key_Return);
  EXPECT_EQ(form->DetalleLabels.at("Edit_Descuento1")->text(), "100.00");
  EXPECT_EQ(form->Calc.Edit_TotalNeto.Value, Curr("1044"));
  EXPECT_EQ(form->Calc.Edit_Impuesto1.Value, Curr("144"));

  // Queued first, since Alt+F opens the payment window and comes back only when it is closed.
  PayCashWhenAsked("1100");
  Alt(Qt::Key_F);
  Reactivate();
  ASSERT_NE(form->Session.Classic(), nullptr);
  EXPECT_EQ(form->Session.Classic()->MontoMonedaLocal, Curr("1044"));
  EXPECT_EQ(form->Calc.Edit_TotalCancelado.Value, Curr("1100"));
  // 1100 − 1044 = 56 of change, and nothing left to pay.
  EXPECT_EQ(form->Calc.Edit_Vuelto.Value, Curr("56"));
  EXPECT_EQ(form->Calc.Edit_Saldo.Value, Currency());
  EXPECT_EQ(form->Edit_Condiciones->text(), "Contado");

  // Discount 1 changed to 5 %: the net is 1,102.00 and the payment is lost.
  Edit("Edit_Descuento1")->setFocus();
  // Selected so that "5%" replaces the earlier "10%" instead of being added to it. The base is
  // then 950, its tax 152 and the net 1,102.00.
  Edit("Edit_Descuento1")->selectAll();
  Type("5%");
  Key(Qt::Key_Return);
  EXPECT_EQ(form->Calc.Edit_TotalNeto.Value, Curr("1102"));
  EXPECT_EQ(form->Session.Classic(), nullptr) << "the classic window is freed";
  // This flag makes the next acceptance ask for the payment again.
  EXPECT_TRUE(form->Handover.HasChangeMonto);

  // Emptied so that the count below covers this acceptance alone.
  prompts.clear();
  Alt(Qt::Key_A);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "El monto de la Transacción ha cambiado. Seleccione nuevamente la forma de pago.");
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->OkTotal);

  PayCashWhenAsked("1110");
  Alt(Qt::Key_F);
  Reactivate();
  // 1110 − 1102 = 8: the change follows the new net, not the first payment.
  EXPECT_EQ(form->Calc.Edit_Vuelto.Value, Curr("8"));
  Alt(Qt::Key_A);
  EXPECT_TRUE(form->OkTotal);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), mrOk);
  EXPECT_FALSE(form->ImprimirPreliminar);
  ASSERT_NE(form->Session.Classic(), nullptr) << "the document window reads the lines from it";
  EXPECT_EQ(form->Session.Classic()->FormasDePago()[0].MontoPago, Curr("1110"));
}

TEST_F(TotalVentasFormTest, WithoutCreditAShortPaymentIsRefusedAndANegativeNetNeverAccepted) {
  // Credit is off, so the 660.00 that 500 leaves of 1,160.00 cannot stay open.
  Open("1000", "1000", "160", false);
  Show();
  PayCashWhenAsked("500");
  Key(Qt::Key_Down);  // to the gross, read-only: nothing to recompute
  QTest::mouseClick(form->DetalleCancelado013, Qt::LeftButton);
  EXPECT_EQ(form->Calc.Edit_Saldo.Value, Curr("660"));
  EXPECT_EQ(form->Edit_Condiciones->text(), "Crédito");
  prompts.clear();
  QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "No estan autorizadas transacciones a crédito");
  EXPECT_FALSE(form->OkTotal);
  EXPECT_TRUE(form->isVisible());

  // A return of a negative net.
  form.reset();
  // Credit is allowed again here, so the refusal can only come from the sign of the net.
  Open("-10", "0", "0");
  Show();
  prompts.clear();
  QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "No se pueden registrar transacciones con montos negativos");
  EXPECT_FALSE(form->OkTotal);
}

TEST_F(TotalVentasFormTest, WithoutCreditOrPaidFieldTheWholeNetBecomesOneCashLine) {
  Open("1000", "1000", "160", false);
  // Takes bit 15, the paid field, out of the layout. With no credit and nowhere to enter a
  // payment, acceptance has to supply the payment line itself.
  form->RealConfig = kInvoiceConfig & ~(1 << 15);
  Show();
  // No answer to a payment window is queued: the single line of 1,160.00 is made by the
  // acceptance.
  QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
  EXPECT_TRUE(form->OkTotal);
  ClassicPaymentModel* m = form->Session.Classic();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Lines.size(), 1u);
  EXPECT_EQ(m->Lines[0]->NamePago, "Cancelación");
  EXPECT_EQ(m->Lines[0]->Tipo, 0);
  EXPECT_EQ(m->Lines[0]->Monto, Curr("1160"));
  // NodoTotal is a plain pointer to the line that Lines owns, so it is good only as long as that
  // line stays in the list.
  EXPECT_EQ(m->NodoTotal, m->Lines[0].get());
}

TEST_F(TotalVentasFormTest, PaymentAtOnceAcceptsWhenComplete) {
  Open("1000", "1000", "160", false);
  // Show is not called in this test: payment comes first, and 1200 covers 1,160.00 with 40 of
  // change, so the document is accepted without a further key.
  PayCashWhenAsked("1200");
  form->ShowMontoCancelado();
  EXPECT_TRUE(form->OkTotal);
  EXPECT_EQ(form->result(), mrOk);
  EXPECT_EQ(form->Calc.Edit_Vuelto.Value, Curr("40"));
  EXPECT_TRUE(form->Session.Classic()->VueltoVisible);
}

TEST_F(TotalVentasFormTest, NextOpensFormasDePagoWhoseCashIsAccepted) {
  Open("1000", "1000", "160");
  // Switches the window to the new payment flow: the accept button and the paid detail are hidden
  // and "Next" takes their place.
  form->Allow21ActivarPago = true;
  Show();
  EXPECT_FALSE(form->B_Aceptar001->isVisible());
  EXPECT_FALSE(form->DetalleCancelado013->isVisible());
  ASSERT_TRUE(form->B_Next015->isVisible());
  // Answers Yes to the confirmation that ends the new window, and still records its text for the
  // check below.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return mrYes;
  });
  // The clerk's keys in "Formas de Pago": F2 the local currency, F2 cash
  // (the rest is offered), "Incluir", "&Siguiente" and Yes.
  TqzNewPagosForm* seen = nullptr;
  // Kept in a named std::function so that it can queue itself again by reference. That is sound
  // here because Alt+S returns only after the payment window has closed, while `pay` is still in
  // scope.
  std::function<void()> pay = [&] {
    // The cast gives null when no modal window is up or another one is, and the poll goes on.
    auto* pagos = qobject_cast<TqzNewPagosForm*>(QApplication::activeModalWidget());
    if (pagos == nullptr || !pagos->isVisible()) {
      QTimer::singleShot(0, form.get(), pay);
      return;
    }
    seen = pagos;
    pagos->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pagos));
    EXPECT_EQ(pagos->windowTitle(), "Formas de Pago");
    EXPECT_EQ(pagos->LabelBolivares->text(), "1,160.00");
    if (QApplication::focusWidget() == nullptr) pagos->B_Bolivares->setFocus();
    Key(Qt::Key_F2);
    Key(Qt::Key_F2);
    EXPECT_EQ(pagos->Model().MontoText, "1,160.00") << "the rest offered";
    QTest::mouseClick(pagos->B_Incluir, Qt::LeftButton);
    QTest::mouseClick(pagos->B_Siguiente, Qt::LeftButton);
  };
  QTimer::singleShot(0, form.get(), pay);
  prompts.clear();
  Alt(Qt::Key_S);
  // The pointer is only compared with null, because the payment window may be gone by now.
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(prompts.back(), "Procesar el documento, confirme su selección");
  EXPECT_TRUE(RegEstacion.AllowEfectivoVar) << "the station's switches from the document's \"11111\"";
  EXPECT_TRUE(form->OkTotal);
  EXPECT_FALSE(form->isVisible());
  // Cash taken in the new window ends up in the classic record too, so the document window reads
  // its lines from one place whichever payment window was used.
  ClassicPaymentModel* m = form->Session.Classic();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Lines.size(), 1u);
  EXPECT_EQ(m->Lines[0]->Tipo, 0);
  EXPECT_EQ(m->Lines[0]->Monto, Curr("1160"));
  EXPECT_EQ(form->Calc.Edit_TotalCancelado.Value, Curr("1160"));
  EXPECT_EQ(form->Calc.Edit_Saldo.Value, Currency());
}

TEST_F(TotalVentasFormTest, WithoutTheNewPaymentWindowNextSaysSoAndChangesNothing) {
  Open("1000", "1000", "160");
  form->Allow21ActivarPago = true;
  // Without a creator for the new window, Next has only its notice to show; no payment record is
  // made and the paid amount stays zero.
  form->Handover.CreateNueva = nullptr;
  Show();
  prompts.clear();
  Alt(Qt::Key_S);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("Opción en construcción"), std::string::npos) << prompts[0];
  // The area is named, never the window's class.
  EXPECT_EQ(prompts[0].find("TqzNewPagosForm"), std::string::npos) << prompts[0];
  EXPECT_FALSE(form->OkTotal);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Session.Classic(), nullptr);
  EXPECT_EQ(form->Calc.Edit_TotalCancelado.Value, Currency());
}

TEST_F(TotalVentasFormTest, NewPaymentWindowLinesAreCopiedIntoTheClassicWindowAndAccepted) {
  Open("1000", "1000", "160");
  form->Allow21ActivarPago = true;
  // A special taxpayer withholds 75 % of the tax: 160 × 75 % = 120, the line the new window is
  // offered before the clerk adds anything.
  form->Calc.Reg.T_ClienteEspecial = true;
  form->Calc.Sistema.PorcentEspecial = Curr("75");
  // With no card on file the card switch has to stay off, although the document's "11111" would
  // allow it.
  EmptyTable("Starjetas");
  NewPaymentModel* shown = nullptr;
  std::vector<TNodoLocalPago> offered;
  std::vector<int32_t> kinds;
  // Stands in for showing the window: it sees the model as the hand-over prepared it, and then
  // fills it as a clerk would have.
  form->Handover.ShowNueva = [&](TqzNewPagosForm& window) {
    NewPaymentModel& model = window.Model();
    shown = &model;
    // Copied now, because the lines are replaced further down.
    offered = model.Lines;
    for (const TBotonPago& button : model.Grupos[NewPaymentModel::kNacional].Buttons) kinds.push_back(button.Tag);
    TNodoLocalPago cash;
    cash.CodePago = "0";
    // 1040 of cash and 120 withheld make the whole net of 1,160.00.
    cash.MontoPago = Curr("1040");
    TNodoLocalPago withholding;
    withholding.CodePago = "4";
    withholding.MontoPago = Curr("120");
    withholding.MontoDivisa = Curr("160");
    withholding.NoDocumento = "R-1";
    withholding.DetallePago = "voucher";
    model.Lines = {cash, withholding};
    TRegNodoAdelantos chosen;
    // Only the marked advance is to be carried over; A-8 stays unmarked and must not appear in
    // DisplayAdelantos.
    chosen.OkMarcado = true;
    chosen.Documento = "A-7";
    chosen.SaldoOperacion = Curr("25");
    TRegNodoAdelantos left_out;
    left_out.Documento = "A-8";
    model.ListaAdelantos = {chosen, left_out};
    // Tells the hand-over that the payment was completed; without it the lines are not a confirmed
    // payment.
    model.OkPagos = true;
  };
  Show();
  std::vector<std::string> calls;
  // The acceptance is passed in as a callback, so the test can see that it runs exactly once after
  // the lines are copied.
  form->Handover.ActivarNuevaFormaPago([&] { calls.push_back("accept"); });
  ASSERT_NE(shown, nullptr);
  // The withholding line offered: 75 % of the VAT of 160.00.
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].CodePago, "4");
  EXPECT_EQ(offered[0].MontoPago, Curr("120"));
  EXPECT_TRUE(RegEstacion.AllowChequesVar) << "\"11111\" and an institution";
  EXPECT_FALSE(RegEstacion.AllowTarjetaCreditoVar) << "no card to choose";
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), 6), kinds.end())
      << "an invoice offers the customer's advances: the window's fields are set before its buttons";
  // The record is taken before the window is freed.
  ClassicPaymentModel* m = form->Session.Classic();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Lines.size(), 2u);
  EXPECT_EQ(m->Lines[0]->Tipo, 4) << "inserted first, in the order of the list";
  EXPECT_TRUE(m->Lines[0]->EsNodoIVA);
  EXPECT_EQ(m->Lines[0]->MontoBaseRet, Curr("160"));
  // The withholding's document number and its detail are stored in one field, joined by a comma.
  EXPECT_EQ(m->Lines[0]->CodeDetalle.str(), "R-1,voucher");
  EXPECT_EQ(m->Lines[1]->Monto, Curr("1040"));
  EXPECT_EQ(m->Lines[1]->MontoBsViejos, Curr("1040"));
  ASSERT_EQ(m->DisplayAdelantos.size(), 1u);
  EXPECT_EQ(m->DisplayAdelantos[0].NDocumento, "A-7");
  EXPECT_EQ(m->GroupMonedaTag, 2147483647);
  EXPECT_EQ(form->Calc.Edit_TotalCancelado.Value, Curr("1160"));
  EXPECT_EQ(calls, std::vector<std::string>{"accept"});
}

// ---- The hand-over without the window's keys.

TEST_F(TotalVentasFormTest, ChangeBalanceAndConditions) {
  Open("1000", "1000", "160");
  TTotalVentasCalculator& c = form->Calc;
  struct Case {
    // Against a net of 986: 1000 gives 14 of change, 500 leaves 486 on credit, and the exact 986
    // is the boundary that still counts as cash.
    const char* paid;
    const char* change;
    const char* balance;
    const char* conditions;
  } cases[] = {{"1000", "14", "0", "Contado"}, {"500", "0", "486", "Crédito"}, {"986", "0", "0", "Contado"}};
  for (const Case& k : cases) {
    TTotalVentasCalculator::SetValue(c.Edit_TotalNeto, Curr("986"));
    TTotalVentasCalculator::SetValue(c.Edit_TotalCancelado, Curr(k.paid));
    form->Handover.ActualizarVuelto();
    EXPECT_EQ(c.Edit_Vuelto.Value, Curr(k.change)) << k.paid;
    EXPECT_EQ(c.Edit_Saldo.Value, Curr(k.balance)) << k.paid;
    EXPECT_EQ(c.Edit_Condiciones, k.conditions) << k.paid;
  }
}

TEST_F(TotalVentasFormTest, WithholdingOfASpecialTaxpayer) {
  // Written before Open, since the window reads the company's settings when it is built.
  WriteRow("SSistema", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("PORCENT_ESPECIAL")->SetAsCurrency(Curr("75"));
    t.FieldByName("MODORETENCIONVENTA")->SetAsInteger(0);
  }, true);
  Open("1000", "1000", "160");
  TTotalVentasCalculator& c = form->Calc;
  EXPECT_EQ(c.Sistema.PorcentEspecial, Curr("75")) << "read from the company's settings";
  // Carries the amounts in Reg into the edit fields; the withholding is worked out from the tax of
  // 160 held there.
  c.InitFields();
  c.Reg.T_ClienteEspecial = true;
  Currency vat;
  // Returns the withheld amount, 75 % of 160, and hands the tax it is based on back through `vat`.
  EXPECT_EQ(form->Handover.GetMontoRetencion(vat), Curr("120"));
  EXPECT_EQ(vat, Curr("160"));
  // Mode 1 keeps withholding for returns: the same amounts give zero for an invoice and 120 once
  // the operation is a return.
  c.Sistema.ModoRetencionVenta = 1;
  EXPECT_EQ(form->Handover.GetMontoRetencion(vat), Currency()) << "an invoice, with withholding on returns only";
  c.TipoOperacion = _DevVentas;
  EXPECT_EQ(form->Handover.GetMontoRetencion(vat), Curr("120"));
  c.Reg.T_ClienteEspecial = false;
  EXPECT_EQ(form->Handover.GetMontoRetencion(vat), Currency());
}

TEST_F(TotalVentasFormTest, ForeignCurrencyDocumentAndPaymentCurrencies) {
  Open("200", "0", "0");
  TTotalVentasCalculator& c = form->Calc;
  c.MonedasReg._Importada = true;
  // The document is in foreign currency at 4.5 per unit; slot 0 of the currency list holds its 200
  // and slot 1 the counterpart of 300.
  c.MonedasReg._FactorCambio = Curr("4.5");
  c.MonedasReg._Monedas[1]._MontoBruto = Curr("300");
  c.MonedasReg._Monedas[1]._Codigo = 2;
  c.Edit_Impuesto1.Visible = false;
  c.InitFields();
  // Freight entered in this window is the only amount not yet present in the second currency, so
  // it alone is converted.
  TTotalVentasCalculator::Type(c.Edit_Flete, "10");
  c.CalcularTotalForma(kNinguno, kNinguno, true);
  form->Handover.ActivarMontoCanceldo(false);
  ClassicPaymentModel* m = form->Session.Classic();
  ASSERT_NE(m, nullptr);
  // The part added here: 210 net less the 200 the document came with.
  EXPECT_EQ(c._NetoNacional, Curr("10"));
  EXPECT_EQ(m->MontoMonedaExt, Curr("345")) << "10.00 × 4.5 + 300.00";
  EXPECT_EQ(m->MontoMonedaLocal, Curr("210"));
  EXPECT_TRUE(m->EsImportada);
  // Opened on the document's currency; the clerk's first switch to the
  // local one shows the converted total to pay.
  EXPECT_EQ(m->GroupMoneda, 1);
  m->GroupMonedaClick(0);
  EXPECT_EQ(m->Row.MontoText, "345.00");
  EXPECT_NE(m->LabelTotal.find("345.00"), std::string::npos) << m->LabelTotal;
  m->GroupMonedaClick(1);
  EXPECT_EQ(m->Row.MontoText, "210.00");

  // Payment currencies: the dollar (code 2) is the customer's, so the
  // document's factor replaces the table's 36.5; code 99 takes no place.
  c.Sistema.UtilizaFactor = "2";
  // A code the company's currency table does not have; its slot in the record stays empty instead
  // of getting a zero factor.
  c.Sistema.UtilizaFactor2 = "99";
  c.Reg.T_MonedaCliente = "2";
  TPagosFormRecord record;
  NewPaymentModel model(*modules);
  form->Handover.CrearRegistroFPago(record, &model);
  EXPECT_EQ(record.CodeMonedaPago[0], "2");
  EXPECT_EQ(record.MonedaSimbolo[0], "US$");
  EXPECT_EQ(record.MonedaFactor[0], Curr("4.5"));
  EXPECT_EQ(record.CodeMonedaPago[1], "");
  EXPECT_EQ(record.MonedaOrigenFact, "2");
  EXPECT_EQ(record.MontoMonedaAdicional, Curr("210"));
  EXPECT_EQ(record.MontoOperacion, Curr("945")) << "the new window's conversion of the net: 210.00 × 4.5";
  // The document's factor counts only for a foreign-currency document; once that is off, the
  // table's 36.5 returns.
  c.MonedasReg._Importada = false;
  form->Handover.CrearRegistroFPago(record, &model);
  EXPECT_EQ(record.MonedaFactor[0], Curr("36.5"));
}

TEST_F(TotalVentasFormTest, PaymentNodesOfTheNewWindow) {
  Open("1000", "1000", "160");
  NewPaymentModel model(*modules);
  form->Calc.Sistema.ClasificacionRetencionClient = 1;
  TNodoLocalPago node;
  node.OrigenPago = 0;
  node.CodePago = "4";
  node.MontoPago = Curr("120");
  node.MontoDivisa = Curr("160");
  // Longer than the line's bank field. The withholding line replaces it with the classification,
  // and the second line shows it cut to 30 characters.
  node.CodeBanco = std::string(40, 'B');
  auto line = form->Handover.BuildNodoPago(node, model);
  EXPECT_TRUE(line->EsNodoIVA);
  EXPECT_EQ(line->MontoBaseRet, Curr("160"));
  EXPECT_EQ(line->MontoBsViejos, Curr("120"));
  EXPECT_EQ(line->CodeBanco.str(), "1");
  EXPECT_EQ(line->DescripBanco.str(), "General") << "the company's first classification";
  // The same node is reused as a foreign-currency payment, so its 40-character bank code is still
  // in place.
  node.OrigenPago = 1;
  node.CodePago = "2";
  node.FactorPago = Curr("36.5");
  node.MontoDivisa = Curr("10");
  line = form->Handover.BuildNodoPago(node, model);
  EXPECT_FALSE(line->EsNodoIVA);
  // For a foreign payment these two fields change meaning: one holds the amount in foreign
  // currency, the other the exchange factor.
  EXPECT_EQ(line->MontoBsViejos, Curr("10"));
  EXPECT_EQ(line->MontoBaseRet, Curr("36.5"));
  EXPECT_EQ(line->CodeBanco.str().size(), 30u);
}

TEST_F(TotalVentasFormTest, ReturnOfOneInvoice) {
  Open("100", "100", "16");
  std::vector<RegItemsProducto> items(2);
  for (RegItemsProducto& item : items) {
    item.OrigenTrans = _Ventas;
    item.DocumentoOrigen = "00000012";
  }
  // Only the first item carries the invoice's key, and that is the key GetAutoDevolucion gives
  // back.
  items[0].AutoIncOrigen = 41;
  // A pointer to the vector, not a copy, so the changes made to the items below are seen by the
  // next call.
  form->Handover.MasterItems = &items;
  EXPECT_TRUE(form->Handover.EsUnaSolaDevolucion());
  EXPECT_EQ(form->Handover.GetAutoDevolucion(), 41);
  items[1].DocumentoOrigen = "00000013";
  EXPECT_FALSE(form->Handover.EsUnaSolaDevolucion()) << "two invoices";
  items[1].DocumentoOrigen = "";
  items[0].DocumentoOrigen = "";
  EXPECT_FALSE(form->Handover.EsUnaSolaDevolucion()) << "no invoice";
}

TEST_F(TotalVentasFormTest, CustomerDataAndOpenBalance) {
  Open("100", "100", "16");
  TTotalVentasCalculator& c = form->Calc;
  // A value no customer has: it shows that an unknown code leaves the limit untouched.
  Currency limit = Curr("-1");
  EXPECT_FALSE(c.InitDetalleTotales(*modules, "NOEXISTE", limit));
  EXPECT_EQ(limit, Curr("-1"));
  ASSERT_TRUE(c.InitDetalleTotales(*modules, "C0001", limit));
  EXPECT_EQ(c.Reg.T_RifCliente, "J-30000001-1");
  // The four kinds add up to 200 and the balance is 150, so not every kind of entry counts as an
  // addition.
  const std::pair<int, const char*> rows[] = {{1, "100"}, {2, "20"}, {3, "30"}, {4, "50"}};
  for (const auto& [kind, amount] : rows) {
    WriteRow("Scuentasxcobrar", [&](nuxtor::TNUXTORTable& t) {
      Set(t, "FCC_CODIGO", "C0001");
      Set(t, "FCC_NUMERO", "D" + std::to_string(kind));
      t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
      t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr(amount));
    });
  }
  WriteRow("Scuentasxcobrar", [&](nuxtor::TNUXTORTable& t) {
    // Another customer's entry; its 999 must stay out of the balance of C0001.
    Set(t, "FCC_CODIGO", "C0002");
    Set(t, "FCC_NUMERO", "X1");
    t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(1);
    t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr("999"));
  });
  EXPECT_EQ(c.GetSaldoCliente(modules.get()), Curr("150"));
  // With this flag set the balance is not looked up here and comes back as zero.
  c.MonedasReg._CheckLimiteCredito = true;
  EXPECT_EQ(c.GetSaldoCliente(modules.get()), Currency());
}

TEST_F(TotalVentasFormTest, PolicyBreachesRefuseOrAskForTheSupervisorsKey) {
  // An invoice of 1,000.00 + 16 % whose lines cost 1,000.01: below cost.
  TDocumentLines lines;
  auto line = std::make_shared<RegItemsProducto>();
  line->Cantidad = Curr("1");
  // One cent above the net price of 1,000.00, the smallest breach of the cost rule. `line` is
  // shared with the list, so raising or lowering its cost later changes the document.
  line->RealCostoEnVentas = Curr("1000.01");
  lines.AddLine("P0001", line);
  Open("1000", "1000", "160");
  form->MasterItemsVenta = &lines;
  std::vector<std::string> captions;
  // Replaces the supervisor's key prompt: it notes the caption and refuses.
  form->SupervisorKey = [&](const std::string& caption) {
    captions.push_back(caption);
    return false;
  };
  Show();
  prompts.clear();
  Alt(Qt::Key_A);
  EXPECT_EQ(prompts, (std::vector<std::string>{"Transacción por debajo de costo. Transacción no válida.",
                                               "Transacción incompleta. La transacción no puede ser actualizada"}));
  // Without AllowPasswordTotal the breach is refused outright and the supervisor is not asked.
  EXPECT_TRUE(captions.empty());
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->OkTotal);
  // With the key allowed the supervisor is asked; refused, the breach stands.
  form->AllowPasswordTotal = true;
  Settings().ActiveUser = "ADMIN";
  prompts.clear();
  Alt(Qt::Key_A);
  EXPECT_EQ(captions, std::vector<std::string>{"Transacción por debajo de costo.Clave requerida"});
  EXPECT_EQ(prompts, std::vector<std::string>{"Transacción incompleta. La transacción no puede ser actualizada"});
  EXPECT_TRUE(form->isVisible());
  // A discount of 5 % then 6 % against a maximum of 10 % asks for the key
  // of kind 1 once the cost is lifted; given, the document is accepted.
  line->RealCostoEnVentas = Curr("500");
  // Neither discount passes 10 % alone. Together they do: 0.95 × 0.94 = 0.893 leaves a discount of
  // 10.7 %.
  form->Calc.Reg.T_MaxDescuentoAllow = Curr("10");
  form->SupervisorKey = [&](const std::string& caption) {
    captions.push_back(caption);
    return true;
  };
  // Brings the focus back to the discount after the refused acceptance, so that the typing lands
  // there.
  QTest::mouseClick(Edit("Edit_Descuento1"), Qt::LeftButton);
  Edit("Edit_Descuento1")->selectAll();
  Type("5%");
  Key(Qt::Key_Return);
  // The layout hides discount 2, so it is switched on and entered in the calculator directly;
  // EditExit then recomputes the totals as leaving the field would.
  form->Calc.Edit_Descuento2.Visible = true;
  TTotalVentasCalculator::Type(form->Calc.Edit_Descuento2, "6%");
  form->Calc.EditExit(form->Calc.Edit_Descuento2);
  captions.clear();
  prompts.clear();
  Alt(Qt::Key_A);
  EXPECT_EQ(captions, std::vector<std::string>{"Descuento Global Excedido.Clave requerida"});
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(form->OkTotal);
  EXPECT_EQ(form->Calc.Reg.T_CostoDeVentas, Curr("500"));
  Settings().ActiveUser.clear();
}

TEST_F(TotalVentasFormTest, CreditLimitAndInitialPaymentThenEscape) {
  Open("1000", "0", "0");
  form->Calc.Reg.T_LimiteCredito = Curr("1000");
  form->Calc.MonedasReg._FactorCambio = Curr("1");
  // 900 open plus the 750 this sale leaves is 1,650: over the first limit of 1,000 and under the
  // second of 2,000.
  form->Calc.ParamSaldoCliente = Curr("900");  // the customer's open balance
  // A down payment of 30 % is required, and 250 of 1,000 is only 25 %. Both rules are broken at
  // first, yet only the credit limit is reported; the down payment comes up once the limit is
  // raised.
  form->Calc.Reg.T_MinimaInicial = Curr("30");
  Show();
  PayCashWhenAsked("250");
  QTest::mouseClick(form->DetalleCancelado013, Qt::LeftButton);
  EXPECT_EQ(form->Calc.Edit_Saldo.Value, Curr("750"));
  Reactivate();
  prompts.clear();
  Alt(Qt::Key_A);  // 750.00 more on 900.00 open: above 1,000.00, and no key may be asked
  EXPECT_EQ(prompts, std::vector<std::string>{"Límite de crédito excedido. Transacción no válida."});
  form->Calc.Reg.T_LimiteCredito = Curr("2000");
  prompts.clear();
  Alt(Qt::Key_A);  // 250.00 of 1,000.00 is below the initial 30 %
  EXPECT_EQ(prompts, std::vector<std::string>{"La Inicial para la transacción debe ser del    30.00 %"});
  EXPECT_TRUE(form->isVisible());
  // Escape leaves without accepting, even though a payment has been taken.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->OkTotal);
}

TEST_F(TotalVentasFormTest, CashSplitDuringAReconversion) {
  Open("150", "0", "0");
  form->Handover.ActivarMontoCanceldo(false);
  ClassicPaymentModel* m = form->Session.Classic();
  ASSERT_NE(m, nullptr);
  // The first line has the same amount in both fields, the second has 50 against 50,000; the split
  // below goes by that difference.
  for (const auto& [amount, old] : {std::pair{"100", "100"}, {"50", "50000"}}) {
    auto line = std::make_shared<TRegMontoCancelado>();
    line->Monto = Curr(amount);
    line->MontoBsViejos = Curr(old);
    m->Lines.push_back(line);
  }
  form->Calc.UpdateTotalesBolivaresFuertes(m);
  EXPECT_EQ(form->Calc.TBolivaresFuertes, Currency()) << "no marker, no simulation";
  // Only the file's presence switches the split on. The temporary stream closes at the end of this
  // statement, so the file is on disk before the next call.
  std::ofstream(DataFile("qzConversion.Dat")).put('\n');
  form->Calc.UpdateTotalesBolivaresFuertes(m);
  // The line with equal amounts counts here with its 100; the other goes to the second total with
  // its old amount of 50,000.
  EXPECT_EQ(form->Calc.TBolivaresFuertes, Curr("100"));
  EXPECT_EQ(form->Calc.TBolivaresNormales, Curr("50000"));
}

#ifdef KELVO_SCREENSHOT_DIR
// Built only when KELVO_SCREENSHOT_DIR is defined. It has to be a string literal, since the file
// name is joined to it at compile time, and the folder must exist or the save returns false.
TEST_F(TotalVentasFormTest, Screenshot) {
  Open("1000", "1000", "160");
  Show();
  Type("10%");
  Key(Qt::Key_Return);
  EXPECT_TRUE(form->grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/total_ventas.png")));
}
#endif

}  // namespace
