// "Forma de Pago" offscreen with a clerk's keys and the window's buttons:
// the advances panel and page, the note of a return, the withholding
// vouchers and the financing line. Timers and modal dialogs go through the
// window's hooks, so nothing waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "core/widgets/kelvo_number_edit.h"
#include "documents/payments/financing_defaults.h"
#include "documents/payments/form_retencion.h"
#include "documents/payments/kelvo_aplicar_nota_form.h"
#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "documents/payments/monto_financiar_form.h"
#include "documents/payments/otras_cuentas_window.h"
#include "documents/payments/payment_session.h"
#include "tests/documents_payments/ledger_rows.h"
#include "tests/documents_payments/payment_fixture.h"

namespace {

// Drives the payment window offscreen with synthetic keys and clicks, and checks the widgets, the
// model's lines and the data the session hands to posting. Open() places the window in the
// PaymentSession, so a test can ask session.Classic(), Notas(), Retenciones() or Financiamiento()
// for what the clerk did in that same window. Timers are queued in `timers` and run by hand
// through RunTimer(). Modal dialogs pass through the ShowModal hook, where the test shows the
// dialog, clicks its buttons and returns its result. Model fields and hooks have to be set before
// the step that uses them, often before Show().
class PaymentWindowExtrasTest : public PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    Settings().CodigoMonedaLocal = "1";
  }
  void TearDown() override {
    // The window is built over *modules and its timer hook points back into this fixture, so it is
    // released before the base class cleans up.
    session.KelvoMontoCanceladoForm.reset();
    PaymentTest::TearDown();
  }
  // Prepares the model and the timer hook without showing the window or calling
  // InicializarMontoCancelado(), so that a test can add its own fields first. A second call
  // replaces the window in the session, and a reference obtained from the first call must not be
  // used after that.
  TKelvoMontoCanceladoForm& Open(const char* total, const std::string& customer, TOpInventario kind = _Ventas) {
    session.KelvoMontoCanceladoForm = std::make_unique<TKelvoMontoCanceladoForm>(*modules, 0);
    TKelvoMontoCanceladoForm& form = *session.KelvoMontoCanceladoForm;
    ClassicPaymentModel& m = form.Model();
    m.SourceDocument = kind;
    m.AllowVuelto = true;
    m.EtiquetaProveedor = "Cliente";
    m.ProveedorCaption = "Inversiones La Esquina, C.A.";
    m.ClienteOrigen = customer;
    m.TotalLabel = "Total Factura";
    m.SimboloMonedaLocal = "Bs";
    m.MontoMonedaLocal = Curr(total);
    // The step is stored with its interval instead of being started, so a test decides when it
    // runs and can compare the interval with the one expected.
    form.StartTimer = [this](int msec, std::function<void()> step) { timers.push_back({msec, std::move(step)}); };
    return form;
  }
  // Keys are sent to the application's focus widget, so the window must be active before the first
  // one. The assertion returns from this helper only; the calling test goes on after a failure.
  static void Show(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Runs the timer started last; its interval.
  int RunTimer() {
    // With nothing queued the result is -1, which no expected interval equals, so the caller's
    // comparison fails instead of reading from an empty vector.
    if (timers.empty()) return -1;
    auto [msec, step] = std::move(timers.back());
    // The entry is removed before its step runs. A step that starts another timer appends to the
    // same vector, and removing afterwards would drop the new entry instead of this one.
    timers.pop_back();
    step();
    return msec;
  }
  static void Key(int key) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key)); }

  PaymentSession session;
  std::vector<std::pair<int, std::function<void()>>> timers;
};

// Advances of 30 and 50 against a total of 100: their sum, 80, is below the total, so the panel
// proposes all of it. The test goes through the panel twice, first as the automatic warning that
// is cancelled, then from the button and on to the page.
TEST_F(PaymentWindowExtrasTest, AdvancesPanelAndPageAddTheLine) {
  AddLedgerRow(*modules, TLedgerRow("CW1", 6, "30", "AD-30", 1, 1).Nota("Anticipo mesa"));
  AddLedgerRow(*modules, TLedgerRow("CW1", 6, "50", "AD-50", 2, 2));
  TKelvoMontoCanceladoForm& form = Open("100", "CW1");
  // Set before Show(), because the 500 ms check is expected in the queue as soon as the window is
  // up.
  form.Model().WarningAdelantos = true;
  Show(form);
  // The call inside the assertion also runs the check, and the panel appears as its result. Moving
  // or removing this line changes what the following lines see.
  ASSERT_EQ(RunTimer(), 500) << "the automatic check";
  ASSERT_TRUE(form.PanelAdelantos->isVisible());
  EXPECT_TRUE(form.isEnabled());
  EXPECT_EQ(form.LabelSaldoAdelantos->text().simplified(), "Bs 80.00");
  EXPECT_EQ(form.EditMontoAdelantos->text(), "80.00");
  // While the panel shows, the accept button and the line list are locked and close() is refused.
  // Cancelling the panel has to release the accept button again.
  EXPECT_FALSE(form.B_Aceptar001->isEnabled());
  EXPECT_FALSE(form.MasterCancel->isEnabled());
  form.close();
  EXPECT_TRUE(form.isVisible()) << "no closing while the panel shows";
  QTest::mouseClick(form.BotonAdelantosCancelar, Qt::LeftButton);
  EXPECT_FALSE(form.PanelAdelantos->isVisible());
  EXPECT_TRUE(form.B_Aceptar001->isEnabled());

  // Opened from the button the panel is there at once: no timer is run between the click and the
  // check.
  QTest::mouseClick(form.B_Adelantos, Qt::LeftButton);
  ASSERT_TRUE(form.PanelAdelantos->isVisible());
  // The same accept button has two roles. Here, on the panel, it turns to the advances page, whose
  // list is filled by a 250 ms timer; pressed again on that page it applies the marked rows.
  QTest::mouseClick(form.BotonAdelantosAceptar, Qt::LeftButton);
  EXPECT_EQ(form.Pages->currentWidget(), form.TabAdelantos);
  ASSERT_EQ(RunTimer(), 250);
  ASSERT_EQ(form.DisplayAdelantos->count(), 2);
  EXPECT_TRUE(form.DisplayAdelantos->item(0)->text().contains(QStringLiteral("Anticipo mesa")));
  ASSERT_EQ(QApplication::focusWidget(), form.DisplayAdelantos);
  // Space marks the first advance (30), Down moves to the second and Space marks it too (50),
  // which gives the 80 in the label.
  Key(Qt::Key_Space);
  Key(Qt::Key_Down);
  Key(Qt::Key_Space);
  EXPECT_EQ(form.LabelAsignado->text(), "Monto Asignado : 80");
#ifdef KELVO_SCREENSHOT_DIR
  form.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/pago_adelantos.png"));
#endif
  QTest::mouseClick(form.BotonAdelantosAceptar, Qt::LeftButton);
  EXPECT_FALSE(form.PanelAdelantos->isVisible());
  EXPECT_EQ(form.Pages->currentIndex(), 0);
  // Two marked advances make one payment line with their sum, not one line each.
  ASSERT_EQ(form.Model().Lines.size(), 1u);
  EXPECT_EQ(form.Model().Lines[0]->Monto, Curr("80"));
  EXPECT_EQ(form.LabelCancelado->text(), "80.00");
  ClassicPaymentModel* classic = session.Classic();
  ASSERT_NE(classic, nullptr);
  // The line holds just the sum, so the advances themselves are looked up in the node list, where
  // a node counts if it is marked and has a positive NAutoInc.
  EXPECT_EQ(std::count_if(classic->DisplayAdelantos.begin(), classic->DisplayAdelantos.end(),
                          [](const auto& node) { return node.Marcado && node.NAutoInc > 0; }),
            2) << "posting settles the checked advances";
}

// A return of 100 with open documents of 60 and 70. The note dialog is opened twice, to show that
// the mark made the first time is still there the second time.
TEST_F(PaymentWindowExtrasTest, ReturnOpensTheNoteDialogAndKeepsItsMarks) {
  AddLedgerRow(*modules, TLedgerRow("CW2", 1, "60", "F-60", 71, 1));
  AddLedgerRow(*modules, TLedgerRow("CW2", 1, "70", "F-70", 72, 2));
  TKelvoMontoCanceladoForm& form = Open("100", "CW2", _DevVentas);
  std::string title;
  int rows = 0;
  int opened = 0;
  // The hook serves both openings and tells them apart by `opened`. Whatever it returns is what
  // the window takes as the dialog's outcome, so it passes on the result left by the accept
  // button.
  form.ShowModal = [&](QDialog& dialog) {
    // The cast is unchecked. It holds because this test opens no other kind of dialog from the
    // window.
    auto& notes = static_cast<TKelvoAplicarNotaForm&>(dialog);
    ++opened;
    notes.show();
    if (opened == 1) {
      // The rows arrive with this 100 ms step, so title, count and first item are read after it.
      EXPECT_EQ(RunTimer(), 100);
      title = notes.windowTitle().toStdString();
      rows = notes.ListaTransacciones->topLevelItemCount();
      // Marking the 60 leaves 100 - 60 = 40 to assign, and that remainder becomes the amount
      // proposed in the payment window once the dialog is accepted.
      notes.ListaTransacciones->topLevelItem(0)->setCheckState(0, Qt::Checked);
      EXPECT_EQ(notes.ListaTransacciones->topLevelItem(0)->text(5), "60.00");
      EXPECT_EQ(notes.LabelPorAsignar->text(), "40.00");
#ifdef KELVO_SCREENSHOT_DIR
      notes.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/aplicando_notas.png"));
#endif
    } else {
      EXPECT_TRUE(timers.empty()) << "the list is read once";
      EXPECT_EQ(notes.ListaTransacciones->topLevelItem(0)->checkState(0), Qt::Checked);
    }
    QTest::mouseClick(notes.B_Aceptar, Qt::LeftButton);
    return notes.result();
  };
  Show(form);
  // In a window opened for a return, the button used elsewhere for advances carries the note
  // caption and opens the note dialog.
  ASSERT_EQ(form.B_Adelantos->text(), "&Nota Crédito");
  QTest::mouseClick(form.B_Adelantos, Qt::LeftButton);
  EXPECT_EQ(title, "Aplicando Notas");
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(form.EditMonto->text(), "40.00");
  QTest::mouseClick(form.B_Adelantos, Qt::LeftButton);
  EXPECT_EQ(opened, 2);
  const TAplicarNotaModel* notes = session.Notas();
  ASSERT_NE(notes, nullptr) << "posting reads the window's note";
  EXPECT_TRUE(notes->ListaTransacciones[0].Marcado);
  EXPECT_EQ(notes->ListaTransacciones[0].Monto, Curr("60"));
  // 71 is the number given to the first ledger row above, so the mark can be traced to that row
  // and not just to its amount.
  EXPECT_EQ(notes->ListaTransacciones[0].NAuto, 71);
}

// Covers both ways a voucher becomes a payment line: chosen by the clerk in the dialog (3 % of
// 15,000 = 450), and applied by InicializarMontoCancelado() from the type code in the model.
TEST_F(PaymentWindowExtrasTest, WithholdingVouchersReplaceTheirLines) {
  TKelvoMontoCanceladoForm& form = Open("15000", "C0001");
  form.Model().DatosEncRetencion = {"00000012", "15/03/2026", "15/03/2026", "15,000.00", "1", "15000"};
  form.ShowModal = [](QDialog& dialog) {
    auto& f = static_cast<TFormRetencion&>(dialog);
    f.show();
    QTest::mouseClick(f.B_Generar, Qt::LeftButton);
    EXPECT_TRUE(f.PanelRetenciones->isVisible());
    // An empty list has no item 0 to check. The guard lets the dialog finish, and the assertion on
    // the number of lines then reports the failure.
    if (f.ListaRetenciones->topLevelItemCount() > 0) f.ListaRetenciones->topLevelItem(0)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(f.B_OkRet001, Qt::LeftButton);
    QTest::mouseClick(f.B_Aceptar, Qt::LeftButton);
    return f.result();
  };
  Show(form);
  ASSERT_TRUE(form.B_Retenciones->isVisible());
  QTest::mouseClick(form.B_Retenciones, Qt::LeftButton);
  ASSERT_NE(session.Retenciones(), nullptr) << "posting reads the window's vouchers";
  ASSERT_EQ(form.Model().Lines.size(), 1u);
  EXPECT_EQ(form.Model().Lines[0]->Monto, Curr("450"));
  EXPECT_EQ(form.Model().Lines[0]->CodeDetalle.str(), "HON-Honorarios");
  QTest::mouseClick(form.B_Retenciones, Qt::LeftButton);
  EXPECT_EQ(form.Model().Lines.size(), 1u) << "the same voucher replaces its line";

  // The customer's own withholding type, applied at preparation.
  const TDatosEncRetencion datos = form.Model().DatosEncRetencion;
  // `form` refers to the window replaced by this call, which is why the voucher data was copied
  // out of its model first.
  TKelvoMontoCanceladoForm& automatic = Open("15000", "C0001");
  automatic.Model().DatosEncRetencion = datos;
  // Type 2 takes 90 % of the base: 13,500 at 5 % is 675, less a subtrahend of 170, which leaves
  // 505. The 170 is expected in the line's Liberacion.
  automatic.Model().ActiveCodeRetencion = "2";
  automatic.InicializarMontoCancelado();
  ASSERT_EQ(automatic.Model().Lines.size(), 1u);
  EXPECT_EQ(automatic.Model().Lines[0]->Monto, Curr("505"));
  // Liberacion is a floating-point field, so it is converted to Currency before the exact
  // comparison.
  EXPECT_EQ(Currency::FromDouble(automatic.Model().Lines[0]->Liberacion), Curr("170"));
  // Made before the window is shown, the dialog still names the customer.
  ASSERT_NE(automatic.FormRetencion, nullptr);
  EXPECT_EQ(automatic.FormRetencion->LabelTitulo->text(), "Cliente : Inversiones La Esquina, C.A.");
}

// A document of 1,200 with 200 paid in cash leaves 1,000 to finance in 12 bills. The expected
// interest of 260 equals 24 % of 1,000 (240) plus 2 % (20).
TEST_F(PaymentWindowExtrasTest, FinancingAddsItsLineAndDeletingItUndoesThePlan) {
  // The rates go to the defaults file, which the dialog reads for itself. The file is removed at
  // the end so that these values do not reach a later test.
  RegConfigGiros record = InitValoresDefecto();
  record.Tipo = 0;
  record.TasaInteres = Curr("24");
  record.TasaManejo = Curr("2");
  record.NoCuotas = 12;
  WriteConfigGiros(record);
  TKelvoMontoCanceladoForm& form = Open("1200", "C0001");
  form.Model().ViewFinanciamiento = true;
  Currency inicial, saldo;
  form.ShowModal = [&](QDialog& dialog) {
    auto& f = static_cast<TKelvoMontoFinanciarForm&>(dialog);
    // The plan is copied before any button is pressed, so the checks after the dialog concern the
    // figures it opened with.
    inicial = f.Plan.MtoInicial;
    saldo = f.Plan.SaldoFinanciar;
    f.show();
    // The first acceptance lays out the bills; the clerk takes them all.
    QTest::mouseClick(f.ButtonAceptar, Qt::LeftButton);
    QTest::mouseClick(f.ButtonIncluirTodas, Qt::LeftButton);
    QTest::mouseClick(f.ButtonSalir, Qt::LeftButton);
    // The second press of the same button, now with the bills taken, gives the result that the
    // hook returns.
    QTest::mouseClick(f.ButtonAceptar, Qt::LeftButton);
    return f.result();
  };
  Show(form);
  // The cash line has to exist before the dialog opens: it supplies the initial payment of 200 and
  // lowers the balance from 1,200 to 1,000.
  ASSERT_TRUE(Accept(form.Model(), "200", "Efectivo"));
  QTest::mouseClick(form.B_Financiar, Qt::LeftButton);
  EXPECT_EQ(inicial, Curr("200"));
  EXPECT_EQ(saldo, Curr("1000"));
  ASSERT_EQ(form.Model().Lines.size(), 2u);
  // The financing line stands at index 0, ahead of the cash line entered earlier. The deletion
  // below relies on this when it selects the first row.
  EXPECT_EQ(form.Model().Lines[0]->NamePago, "Financiamiento");
  EXPECT_EQ(form.Model().Lines[0]->Monto, Curr("1000"));
  EXPECT_EQ(form.LabelInteres->text(), "260.00");
  ASSERT_NE(session.Financiamiento(), nullptr);
  EXPECT_TRUE(session.Financiamiento()->OkFinanciamiento);
  EXPECT_EQ(session.Financiamiento()->ListaGiros.size(), 12u);

  form.MasterCancel->setCurrentIndex(form.MasterCancel->model()->index(0, 0));
  QTest::mouseClick(form.B_Borrar010, Qt::LeftButton);
  EXPECT_EQ(form.Model().Lines.size(), 1u);
  EXPECT_EQ(form.LabelInteres->text(), "0.00");
  // Removing the line must also empty the bills and the interest; otherwise posting would still
  // find bills for a financing that is no longer part of the payment.
  EXPECT_TRUE(session.Financiamiento()->ListaGiros.empty()) << "the plan is undone";
  std::filesystem::remove(ConfigGirosFile());
}

// Stands in for the purchasing window and writes each call into one string, so a single comparison
// covers the values and the order of the calls. The string is held by reference and must outlive
// the fake.
class TFakeOtrasCuentas : public TOtrasCuentasWindow {
 public:
  explicit TFakeOtrasCuentas(std::string& log) : log_(log) {}
  void SetSourcePorcentIVA(Currency percentage) override { log_ += "iva " + percentage.ToPlainString() + ";"; }
  void SetAllowBaseMayor(bool allow) override { log_ += std::string("base ") + (allow ? "1" : "0") + ";"; }
  void ShowModal() override { log_ += "shown"; }

 private:
  std::string& log_;
};

// The button first answers with a notice, then opens the window once a factory is registered. The
// handler is called directly because this test does not show the payment window.
TEST_F(PaymentWindowExtrasTest, OtherPayablesWindowOnlyWhenPurchasingRegistersIt) {
  TKelvoMontoCanceladoForm& form = Open("100", "P0001", _Compras);
  form.Model().PorRetencionIVA = Curr("75");
  form.InicializarMontoCancelado();
  EXPECT_TRUE(form.Model().OtraCuentaVisible);
  form.B_OtraCuentaClick();
  EXPECT_EQ(prompts.back(), "Opción no disponible en esta versión: Otra Cuenta");
  std::string log;
  RegisterOtrasCuentasWindow([&log](QWidget*) { return std::make_unique<TFakeOtrasCuentas>(log); });
  form.B_OtraCuentaClick();
  // The registration lies outside the fixture, and the factory captures the local `log` by
  // reference. An empty factory replaces it before `log` goes out of scope.
  RegisterOtrasCuentasWindow({});
  // The percentage comes from PorRetencionIVA, and both setters run before the window is shown.
  EXPECT_EQ(log, "iva 75;base 0;shown");
}

}  // namespace
