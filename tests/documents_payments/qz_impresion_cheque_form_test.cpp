// "Impresión de Cheques" on a simulated fiscal printer of the classic
// protocol, reached from a cheque line of the classic payment window on a
// copied demo company.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "core/path_mapper.h"
#include "documents/payments/cheque_slip_printer.h"
#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "documents/payments/qz_impresion_cheque_form.h"
#include "fiscal/station_record.h"
#include "tests/fiscal/fiscal_fixture.h"
#include "tests/documents_payments/payment_fixture.h"

namespace {

using fiscal_test::TClassicPrinterSimulator;
using fiscal_test::TPrinterLine;

// Runs the cheque dialog against a simulated fiscal printer and checks what the clerk's F2, F3,
// F10 or plain closing does to the payment line. Accept() on a cheque line makes the window call
// its ShowModal hook; Drive() installs that hook and lets the test press the dialog's buttons. The
// dialog prints through the driver in `line`, whose recorded frames are the evidence of what
// reached the printer.
class ChequeFormTest : public PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    // The station record is global, so it starts from a fresh value here and is put back to one in
    // TearDown().
    RegEstacion = RegNodoEstacion();
    RegEstacion.ModeloImpresoraFiscal = 8;
    RegEstacion.StringCheques = "019345";
    line = std::make_unique<TPrinterLine<TClassicPrinterSimulator>>();
    form = std::make_unique<TKelvoMontoCanceladoForm>(*modules, 0);
    ClassicPaymentModel& m = form->Model();
    m.SourceDocument = _Ventas;
    m.AllowVuelto = true;
    m.TotalLabel = "Total";
    m.MontoMonedaLocal = Curr("100");
    m.ActiveImpresionCH = true;
    m.InicializarMontoCancelado();
    // The driver is looked up at the moment the hook is called, so `line` has to exist for as long
    // as the form may print.
    form->ChequePrinter = [this] { return FiscalChequePrinter(line->driver.get()); };
  }
  void TearDown() override {
    // The form goes first because its printer hook reaches into `line`.
    form.reset();
    line.reset();
    RegEstacion = RegNodoEstacion();
    ResetPathMapper();
    PaymentTest::TearDown();
  }
  // The cheque dialog as the window runs it, driven by `drive`.
  void Drive(const std::function<void(TqzImpresionChequeForm&)>& drive) {
    // `drive` is captured by copy: the hook runs later, inside Accept(), when the argument of
    // Drive() may be gone.
    form->ShowModal = [drive](QDialog& dialog) {
      auto& cheque = static_cast<TqzImpresionChequeForm&>(dialog);
      cheque.show();
      drive(cheque);
      // A test may leave the dialog open; it is closed here so that the window gets the result of
      // a finished dialog.
      if (cheque.isVisible()) cheque.close();
      return cheque.result();
    };
  }
  // Joins the command byte of each recorded frame in sending order, so a whole exchange can be
  // compared as one string.
  std::string Commands() const {
    std::string commands;
    for (const auto& f : line->printer.Frames) commands += f.Command;
    return commands;
  }

  std::unique_ptr<TPrinterLine<TClassicPrinterSimulator>> line;
  std::unique_ptr<TKelvoMontoCanceladoForm> form;
};

TEST_F(ChequeFormTest, FailedPrintReleasesTheSlipAndF2TriesAgain) {
  fiscal_test::TScript silent;
  silent.Silent = true;
  // The queued silent replies make the first F2 fail. The second F2 finds the printer answering
  // again.
  for (int i = 0; i < 3; ++i) line->printer.Script.push_back(silent);
  std::string after_failure, f3_caption;
  Drive([&](TqzImpresionChequeForm& cheque) {
    EXPECT_EQ(cheque.windowTitle(), "Impresión de Cheques");
    QTest::mouseClick(cheque.B_F2, Qt::LeftButton);
    EXPECT_EQ(prompts.back(), "El cheque no se puede imprimir. Intente de nuevo o cancele la operación.");
    EXPECT_TRUE(line->driver->OkConnected) << "set again so that F2 can be pressed once more";
    // Copied between the two attempts, so the later comparison can separate the commands of the
    // second F2 from those of the first.
    after_failure = Commands();
    QTest::mouseClick(cheque.B_F2, Qt::LeftButton);
    f3_caption = cheque.B_F3->text().toStdString();
#ifdef KELVO_SCREENSHOT_DIR
    cheque.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/impresion_cheques.png"));
#endif
    QTest::mouseClick(cheque.B_F3, Qt::LeftButton);
    EXPECT_EQ(cheque.OkPrint, 1);
  });
  ASSERT_TRUE(Accept(form->Model(), "20", "Cheque"));
  EXPECT_EQ(form->Model().Lines.size(), 1u) << "F3 keeps the line";
  ASSERT_GE(after_failure.size(), 2u);
  EXPECT_EQ(after_failure.front(), '\xA0') << "the first step was tried";
  EXPECT_EQ(after_failure.back(), '\xA1') << "and the slip released";
  EXPECT_EQ(Commands(), after_failure + "\xA0\xAA\xA1") << "the second F2 runs all three steps";
  EXPECT_EQ(f3_caption, "F3-&Salir");
}

// The line's fate follows the dialog's ending, not the printing: F10 refuses the line although F2
// was pressed before it, while closing without printing keeps the line.
TEST_F(ChequeFormTest, F10RefusesTheLineTheCloseButtonKeepsIt) {
  Drive([](TqzImpresionChequeForm& cheque) {
    QTest::mouseClick(cheque.B_F2, Qt::LeftButton);
    QTest::mouseClick(cheque.B_F10, Qt::LeftButton);
    EXPECT_EQ(cheque.OkPrint, 2);
  });
  EXPECT_FALSE(Accept(form->Model(), "20", "Cheque")) << "F10 refuses even a printed cheque";
  EXPECT_TRUE(form->Model().Lines.empty());
  Drive([](TqzImpresionChequeForm& cheque) { cheque.close(); });
  EXPECT_TRUE(Accept(form->Model(), "20", "Cheque"));
  EXPECT_EQ(form->Model().Lines.size(), 1u);
  // Counts openings of the dialog; a cash line must be accepted with the count still at zero.
  int shown = 0;
  Drive([&](TqzImpresionChequeForm&) { ++shown; });
  EXPECT_TRUE(Accept(form->Model(), "10", "Efectivo"));
  EXPECT_EQ(shown, 0) << "only cheque lines print";
}

}  // namespace
