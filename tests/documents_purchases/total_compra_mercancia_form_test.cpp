// The purchase's totals-and-payment window on a copied demo company, alone
// (as a purchase's): the purchase layout, the refusals of the acceptance in
// their order and the duplicate test, the classic payment by a clerk's
// clicks and a net changed after it, the newer payment road answered by a
// fake, and the other payables reached from the classic window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/payments/otras_cuentas_window.h"
#include "documents/payments/qz_new_pagos_form.h"
#include "documents/posting/posting_support.h"
#include "documents/purchases/kelvo_total_compra_mercancia_form.h"
#include "fiscal/station_record.h"
#include "tests/documents_payments/payment_fixture.h"
#include "tests/documents_purchases/when_modal.h"

namespace {

// Opens the purchase totals window with prepared totals, works it by clicks, keys or direct calls,
// and checks its amounts, its messages and whether it was accepted. SetUp fixes the tax and period
// settings and sends message boxes into prompts; Open builds a window and Show makes it active,
// which the focus and key steps need. Acceptance is read from OkTotal and the payment taken from
// Session. NewRoadTest replaces the newer payment window's creation and showing with its own
// functions, so payment lines reach the totals window without a clerk.
constexpr int32_t kComprasShown = 0x877DFF, kComprasReadOnly = 0xC4;


class TotalCompraMercanciaTest : public PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    TKelvoSettings& s = Settings();
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = false;
    s.FleteScompras1 = false;
    // The period has to contain 15/03/2026, the book date that the acceptance tests end up with;
    // outside it the acceptance would stop at the book date message.
    s.FechaInitPeriodo = "01/01/2026";
    s.FechaFinPeriodo = "31/12/2026";
    s.CodigoMonedaLocal = "1";
    if (!modules->SistemaFiles.F_USUARIOS.Active()) modules->SistemaFiles.SistemaOpenFiles();
    modules->ProveedoresFiles.ProveedoresOpenFiles(false);
    // Answering mrOk from the handler keeps a message from waiting for a clerk. The texts gather
    // in prompts in the order shown, so tests clear it before the step they want to check.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrOk;
    });
  }
  void TearDown() override {
    // The windows were built on modules, so they are destroyed before the supplier tables close
    // and the base fixture is torn down.
    windows.clear();
    modules->ProveedoresFiles.ProveedoresCloseFiles();
    PaymentTest::TearDown();
  }
  // A purchase of lines of 1,000.00 taxed 160.00 from PR001.
  TKelvoTotalCompraMercanciaForm& Open(int32_t shown = kComprasShown, int32_t read_only = kComprasReadOnly,
                                       int kind = 6) {
    // The fixture owns each window through a pointer, so the reference handed back stays valid
    // when the vector grows. It ends at windows.clear().
    windows.push_back(std::make_unique<TKelvoTotalCompraMercanciaForm>(modules.get()));
    TKelvoTotalCompraMercanciaForm& f = *windows.back();
    f.TipoOperacion = kind;
    // The working, menu and exit copies of each mask start equal, so a test begins with a window
    // whose configuration has no pending change.
    f.RealConfig = f.CMenuConfig = f.ExitCMenuConfig = shown;
    f.RealReadOnly = f.CMenuReadOnlyConfig = f.ExitCReadOnlyConfig = read_only;
    // The totals go in before the window is shown. With a tax of 160.00 on 1,000.00 the net
    // becomes 1,160.00, the figure that the payment tests build on.
    f.RegTotal.T_Neto = f.RegTotal.T_BaseImponible = Curr("1000");
    f.RegTotal.T_Impuesto1 = Curr("160");
    f.RegTotal.T_KeyProveedor = "PR001";
    f.MonedasReg._TipoOperacion = static_cast<TOpInventario>(kind);
    f.MonedasReg._FactorCambio = kUno;
    f.MonedasReg._Monedas[0]._MontoBruto = Curr("1000");
    f.MonedasReg._Monedas[0]._Codigo = 1;
    f.setWindowTitle("Totalizar Compra");
    return f;
  }
  // Back to the window once a payment window closed.
  static void Activate(TKelvoTotalCompraMercanciaForm& f) {
    QApplication::setActiveWindow(&f);
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  }
  void Show(TKelvoTotalCompraMercanciaForm& f) {
    f.show();
    f.activateWindow();
    // Focus and key events need an active window. A failed ASSERT here leaves only this helper, so
    // the calling test goes on with the failure recorded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  }
  std::vector<std::unique_ptr<TKelvoTotalCompraMercanciaForm>> windows;
};

TEST_F(TotalCompraMercanciaTest, ThePurchaseDefaultsPlaceTheNumbersAndTheBookDate) {
  TKelvoTotalCompraMercanciaForm& f = Open();
  Show(f);
  EXPECT_TRUE(f.Edit_Documento->isVisible());
  EXPECT_TRUE(f.Edit_Control->isVisible());
  EXPECT_EQ(f.Edit_Control->y(), f.Edit_Documento->y());
  EXPECT_TRUE(f.Label_Proveedor->isVisible());
  EXPECT_TRUE(f.EditLibro->isVisible());
  EXPECT_EQ(f.EditLibro->y(), f.Edit_FEmision->y());
  EXPECT_EQ(f.EditLibro->text(), "15/03/2026");
  // Tax 1 shown and locked: its box is not offered.
  EXPECT_TRUE(f.Edit_Impuesto1->isVisible());
  EXPECT_FALSE(f.ActivarImpuesto1->isVisible());
  EXPECT_EQ(f.DetalleCancelado013->y(), f.Edit_TotalCancelado->y());
  // 1,000.00 plus 160.00 of tax gives 1,160.00, and with nothing paid yet the balance is the same
  // amount.
  EXPECT_EQ(f.Edit_TotalNeto->Value(), Curr("1160"));
  EXPECT_EQ(f.Edit_Saldo->Value(), Curr("1160"));
  EXPECT_EQ(f.FirstControl, f.Edit_Documento);
}

TEST_F(TotalCompraMercanciaTest, TheAcceptanceRefusesInItsOrderAndFindsANumberAlreadyEntered) {
  // This payable has the supplier and the number that the third step types into the window, so the
  // duplicate test has something to find once the earlier refusals are settled.
  WriteRow("Scuentasxpagar", [](nuxtor::TNUXTORTable& t) {
    posting::TRowWriter w{t};
    w.S("FCP_CODIGO", "PR001");
    w.S("FCP_NUMERO", "A-100");
    w.I("FCP_TIPOTRANSACCION", 1);
  });
  // Every bit of the shown mask is set and none of the read-only mask, so each field the steps
  // fill in can be seen and edited.
  TKelvoTotalCompraMercanciaForm& f = Open(static_cast<int32_t>(0xFFFFFFFF), 0);
  f.ActiveCentroCosto = f.AllowCObligatorio = true;
  Show(f);
  // The refusals quote the labels of the two fiscal fields, so the expected texts are built from
  // the labels as the window shows them.
  const std::string fiscal2 = f.findChild<QLabel*>("LEdit_Fiscal2")->text().toStdString();
  const std::string fiscal1 = f.findChild<QLabel*>("LEdit_Fiscal1")->text().toStdString();
  const std::pair<std::function<void()>, std::string> steps[] = {
      {[&] { f.Edit_Fiscal2->setText("J-12345678-9"); }, "Incluya un dato válido para el " + fiscal2},
      {[&] { f.Edit_Fiscal1->setText("0012345"); }, "Incluya un dato válido para el " + fiscal1},
      {[&] { f.Edit_Documento->setText("A-100"); }, "Incluya el número de documento."},
      {[&] { f.Edit_Control->setText("00-0001"); }, "Incluya el número de control del documento."},
      {[&] { f.EditLibro->SetDate(EncodeDate(2026, 3, 15)); },
       "Fecha de inclusión en el libro de compras no es válida para el período en curso."},
      {[&] { f.Edit_CentroDeCosto->setText("01"); }, "Debe incluir un centro de costo para la transacción"},
      {[&] { f.Edit_Documento->setText("A-101"); },
       "El documento identificado con el número A-100 ya ha sido incluido."},
  };
  f.EditLibro->SetDate(EncodeDate(2026, 3, 14));  // before the emission
  // Each step presses accept while its own fault is still there, checks the message, and only then
  // repairs it, so the next press must reach the next refusal. A-100 cures the missing number in
  // step three and is itself refused as a duplicate in the last step, until A-101 replaces it.
  for (const auto& [fix, message] : steps) {
    SCOPED_TRACE(message);
    prompts.clear();
    f.B_Aceptar001Click(1);
    // A refusal gives two messages, the reason and then the general notice. A third one would mean
    // that the checks went on after the first fault.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0], message);
    EXPECT_EQ(prompts[1], "Transacción incompleta. La transacción no puede ser actualizada");
    EXPECT_FALSE(f.OkTotal);
    fix();
  }
  prompts.clear();
  f.B_Aceptar001Click(1);
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(f.OkTotal);
}

TEST_F(TotalCompraMercanciaTest, AReturnSkipsTheDuplicateTest) {
  WriteRow("Scuentasxpagar", [](nuxtor::TNUXTORTable& t) {
    posting::TRowWriter w{t};
    w.S("FCP_CODIGO", "PR001");
    w.S("FCP_NUMERO", "A-100");
    w.I("FCP_TIPOTRANSACCION", 1);
  });
  // Kind 7 is the return. Supplier and number match the stored payable exactly, so with kind 6
  // this acceptance would be refused.
  TKelvoTotalCompraMercanciaForm& f = Open(kComprasShown, kComprasReadOnly, 7);
  Show(f);
  f.Edit_Documento->setText("A-100");
  f.Edit_Control->setText("1");
  f.B_Aceptar001Click(1);
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(f.OkTotal);
}

// "&Aceptar" by its Alt key from the supplier's numbers: pressed, and
// no letter typed into the field that had the focus.
TEST_F(TotalCompraMercanciaTest, AltAFromTheSuppliersNumbersPressesAceptar) {
  TKelvoTotalCompraMercanciaForm& f = Open();
  Show(f);
  // An amount edit keeps its own Alt keys for its calculator, not this one.
  for (QLineEdit* field : std::initializer_list<QLineEdit*>{f.Edit_Control, f.Edit_Documento, f.Edit_Descuento1}) {
    SCOPED_TRACE(field->objectName().toStdString());
    f.Edit_Documento->setText("A-1");
    // Both numbers are filled in again for each field, since a missing one would make the
    // acceptance refuse. They also serve as the texts that must come through the key press
    // unchanged.
    f.Edit_Control->setText("00-1");
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    AltClick(f.B_Aceptar001, Qt::Key_A);
    EXPECT_EQ(f.Edit_Documento->text().toStdString(), "A-1");
    EXPECT_EQ(f.Edit_Control->text().toStdString(), "00-1");
    // An accepted window closes, so it is shown again before the next field can take the focus.
    if (!f.isVisible()) Show(f);
  }
  f.close();
}

TEST_F(TotalCompraMercanciaTest, ThePaymentTakenByClicksAndADiscountChangedAfterIt) {
  TKelvoTotalCompraMercanciaForm& f = Open(kComprasShown, 0);
  Show(f);
  f.Edit_Documento->setText("A-300");
  f.Edit_Control->setText("1");
  bool seen = false;
  // The answer is set up before the click because the payment window is modal: the click does not
  // return until that window has closed.
  WhenModal<TKelvoMontoCanceladoForm>([&](TKelvoMontoCanceladoForm& pago) {
    seen = true;
    QTest::mouseClick(pago.B_Cancelar002, Qt::LeftButton);
  });
  QTest::mouseClick(f.DetalleCancelado013, Qt::LeftButton);
  // Without this check the test could go on although the payment window had never opened and the
  // callback had never run.
  EXPECT_TRUE(seen);
  EXPECT_TRUE(f.HasShowMonto);
  // Closing the payment window by its cancel button still leaves a classic payment in the session,
  // which is what the discount below must remove.
  ASSERT_NE(f.Session.Classic(), nullptr);
  Activate(f);
  // A discount after the payment: the payment is dropped and must be taken again.
  f.Edit_Descuento1->setFocus();
  QTest::keyClicks(f.Edit_Descuento1, "10%");
  // Tab takes the focus out of the discount, and the payment is gone right after it: the net it
  // was taken for no longer holds.
  QTest::keyClick(f.Edit_Descuento1, Qt::Key_Tab);
  EXPECT_EQ(f.Session.Classic(), nullptr);
  QTest::mouseClick(f.B_Aceptar001, Qt::LeftButton);
  // The whole list is compared, so this refusal must give just the one message, without the
  // general notice that follows the refusals above.
  EXPECT_EQ(prompts,
            (std::vector<std::string>{"El monto de la Transacción ha cambiado. Seleccione nuevamente la forma de pago."}));
  EXPECT_FALSE(f.OkTotal);
  EXPECT_TRUE(f.isVisible());
  // Taken again, the window is accepted.
  prompts.clear();
  WhenModal<TKelvoMontoCanceladoForm>([](TKelvoMontoCanceladoForm& pago) {
    QTest::mouseClick(pago.B_Cancelar002, Qt::LeftButton);
  });
  QTest::mouseClick(f.DetalleCancelado013, Qt::LeftButton);
  Activate(f);
  QTest::mouseClick(f.B_Aceptar001, Qt::LeftButton);
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(f.OkTotal);
}

// The newer window answered by a fake: its lines and confirmation.
class NewRoadTest : public TotalCompraMercanciaTest {
 protected:
  void Road(TKelvoTotalCompraMercanciaForm& f, std::vector<TNodoLocalPago> lines) {
    f.CreateNueva = [this]() { return std::make_unique<TqzNewPagosForm>(*modules); };
    // The lines are captured by value because this function runs later, when the button is clicked
    // and the caller's list may be gone. OkPagos stands for the clerk's confirmation.
    f.ShowNueva = [lines](TqzNewPagosForm& w) {
      w.Model().Lines = lines;
      w.Model().OkPagos = true;
    };
    // This flag selects the newer road: the window then offers B_Next015 in place of B_Aceptar001,
    // so it must be set before Show.
    f.Allow21ActivarPago = true;
  }
  static TNodoLocalPago Line(const char* kind, const char* amount, const char* number = "",
                             const char* detail = "") {
    TNodoLocalPago n;
    n.OrigenPago = 0;
    n.CodePago = kind;
    n.MontoPago = Curr(amount);
    n.NoDocumento = number;
    n.DetallePago = detail;
    return n;
  }
};

TEST_F(NewRoadTest, TheLinesComeToTheClassicWindowInReverseOrder) {
  TKelvoTotalCompraMercanciaForm& f = Open(kComprasShown, 0);
  TNodoLocalPago retention = Line("4", "120");
  retention.MontoDivisa = Curr("160");
  // 300 + 740 + 120 makes 1,160.00, exactly the net, so neither change nor credit comes into this
  // case.
  Road(f, {Line("0", "300"), Line("3", "740", "1234", "Banco Central"), retention});
  Show(f);
  EXPECT_TRUE(f.B_Next015->isVisible());
  EXPECT_FALSE(f.B_Aceptar001->isVisible());
  f.Edit_Documento->setText("A-400");
  f.Edit_Control->setText("1");
  // The copy is taken before the click, since the payment may change the station record while it
  // runs; the fields compared below must be back at these values afterwards.
  const RegNodoEstacion before = RegEstacion;
  QTest::mouseClick(f.B_Next015, Qt::LeftButton);
  const ClassicPaymentModel* m = f.Session.Classic();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Lines.size(), 3u);
  // The retention was entered last and comes out first. Its MontoDivisa of 160 arrives as the
  // retention's base, and in the next line number and detail are joined by a comma.
  EXPECT_TRUE(m->Lines[0]->EsNodoIVA);
  EXPECT_EQ(m->Lines[0]->MontoBaseRet, Curr("160"));
  EXPECT_EQ(m->Lines[1]->CodeDetalle.str(), "1234,Banco Central");
  EXPECT_EQ(m->Lines[1]->Monto, Curr("740"));
  EXPECT_EQ(m->Lines[2]->Monto, Curr("300"));
  EXPECT_EQ(m->Lines[2]->MontoBsViejos, Curr("300"));
  // The station record is the station's again.
  EXPECT_EQ(RegEstacion.AllowCreditos, before.AllowCreditos);
  EXPECT_EQ(RegEstacion.MaximoVueltoAllow, before.MaximoVueltoAllow);
  EXPECT_EQ(RegEstacion.VendedorDefecto, before.VendedorDefecto);
  EXPECT_EQ(RegEstacion.AllowVuelto, before.AllowVuelto);
  EXPECT_EQ(RegEstacion.Allow_NoMonetario, before.Allow_NoMonetario);
  EXPECT_EQ(RegEstacion.CodeClasificacion, before.CodeClasificacion);
  EXPECT_TRUE(f.OkTotal);
}

// "&Siguiente" wants both numbers before the payment window: the later
// message replaces the earlier, and the clerk is sent back to the number.
TEST_F(NewRoadTest, TheNewerRoadWantsTheNumbersFirst) {
  struct TCase {
    const char *document, *control, *message;
  } cases[] = {{"", "1", "Debe indicar un número de documento"},
               {"C-1", "", "Debe indicar un número de control"},
               {"", "", "Debe indicar un número de control"}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.message);
    TKelvoTotalCompraMercanciaForm& f = Open(kComprasShown, 0);
    bool asked = false;
    // This factory only notes that it was called. The numbers are checked first, so it must not
    // run at all, and asked stays false.
    f.CreateNueva = [&asked]() -> std::unique_ptr<TqzNewPagosForm> {
      asked = true;
      return nullptr;
    };
    f.Allow21ActivarPago = true;
    Show(f);
    f.Edit_Documento->setText(k.document);
    f.Edit_Control->setText(k.control);
    // The focus starts on the control number, so finding it on the document number afterwards
    // proves that the refusal moved it, even when only the control number was missing.
    f.Edit_Control->setFocus();
    prompts.clear();
    AltClick(f.B_Next015, Qt::Key_S);  // "&Siguiente"
    EXPECT_EQ(prompts, std::vector<std::string>{k.message});
    EXPECT_FALSE(asked);
    EXPECT_EQ(QApplication::focusWidget(), f.Edit_Documento);
    EXPECT_FALSE(f.OkTotal);
    f.close();
  }
}

TEST_F(NewRoadTest, ChangeAndCreditFromWhatWasPaid) {
  // Against a net of 1,160.00, paying 1,350 gives 190.00 of change and no balance, while paying
  // 400 leaves 760.00 on credit and no change.
  struct TCase {
    const char *paid, *conditions, *balance, *change;
  } cases[] = {{"1350", "Contado", "0.00", "190.00"}, {"400", "Crédito", "760.00", "0.00"}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.paid);
    TKelvoTotalCompraMercanciaForm& f = Open(kComprasShown, 0);
    Road(f, {Line("0", k.paid)});
    Show(f);
    f.Edit_Documento->setText(QString("B-") + k.paid);
    f.Edit_Control->setText("1");
    QTest::mouseClick(f.B_Next015, Qt::LeftButton);
    EXPECT_EQ(f.Edit_Condiciones->text().toStdString(), k.conditions);
    EXPECT_EQ(f.Edit_Saldo->Value(), Curr(k.balance));
    EXPECT_EQ(f.TotalVuelto, Curr(k.change));
    f.close();
  }
}

TEST_F(TotalCompraMercanciaTest, OtherPayablesAreTheWindowsOwnWhileItLives) {
  {
    TKelvoTotalCompraMercanciaForm& f = Open();
    Show(f);
    f.ActivarMontoCanceldo(false);
    ASSERT_NE(f.OtrasCuentas, nullptr);
    WhenModal<TKelvoComprasOtrasCuentasForm>([](TKelvoComprasOtrasCuentasForm& w) {
      w.EditDocumento->setText("F-9");
      w.EditMonto->SetInitText(Curr("500"));
      w.Edit_BaseImponible->SetInitText(Curr("500"));
      // SetInitText fills the edits without a clerk leaving them, so the model's own exit step is
      // run by hand between Pull and Push before the entry is inserted.
      w.Pull();
      w.Model.EditMontoExit(0);
      w.Push();
      QTest::mouseClick(w.B_Insertar009, Qt::LeftButton);
      QTest::mouseClick(w.B_Aceptar001, Qt::LeftButton);
    });
    // The call is given nothing that points to f, yet its window works on the entries held by f,
    // which is why the entry made here can be checked through f.OtrasCuentas below.
    std::unique_ptr<TOtrasCuentasWindow> first = CreateOtrasCuentasWindow(nullptr);
    ASSERT_NE(first, nullptr);
    first->ShowModal();
    std::size_t rows = 0;
    WhenModal<TKelvoComprasOtrasCuentasForm>([&](TKelvoComprasOtrasCuentasForm& w) {
      rows = static_cast<std::size_t>(w.ListTransacciones->topLevelItemCount());
      QTest::mouseClick(w.B_Aceptar001, Qt::LeftButton);
    });
    CreateOtrasCuentasWindow(nullptr)->ShowModal();
    // The second window is a new object but lists the entry made in the first, so the entries live
    // in f and not in the window that took them. Its total is 500 + 16 % = 580.
    EXPECT_EQ(rows, 1u);
    ASSERT_EQ(f.OtrasCuentas->Model.ListTransacciones().size(), 1u);
    EXPECT_EQ(f.OtrasCuentas->Model.ListTransacciones()[0].TotalOperacion, Curr("580"));
    // Destroying the totals window ends its other payables too, so the same call outside the block
    // must answer null. The block keeps f from being used after this point.
    windows.clear();
  }
  EXPECT_EQ(CreateOtrasCuentasWindow(nullptr), nullptr);
}

}  // namespace
