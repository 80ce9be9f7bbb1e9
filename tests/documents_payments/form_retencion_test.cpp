// "Retenciones" driven offscreen with a clerk's keys on a copied demo
// company, set up as the classic payment window sets it for a sales invoice
// of a taxpayer of type 1 whose own withholding type is "Servicios".
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/payments/clasificacion_form.h"
#include "documents/payments/form_retencion.h"
#include "tests/documents_payments/payment_fixture.h"
#include "tests/support/built_tool.h"

namespace {

// Runs the withholding window through real focus and key events and checks both what it displays
// and what it stores. SetUp builds a fresh form whose amounts are already loaded, Show makes it
// the active window, and the key helpers then send to whichever widget has focus, so a test has to
// call Show before typing. Results are read from the labels and edits and from
// Vouchers.SourceArray, which holds one entry per page. The same form object can be shown again
// within a test, which is how the state kept between two showings is checked.
class FormRetencionTest : public PaymentTest {
 protected:
  // The base set-up comes first because the form is constructed on the modules taken from the
  // fixture. The rest stands in for the calling payment window, so the form is complete before it
  // is first shown.
  void SetUp() override {
    PaymentTest::SetUp();
    Settings().LenDocument = 8;
    form = std::make_unique<TFormRetencion>(*modules);
    TFormRetencion& f = *form;
    f.CheckCancel->hide();
    f.CheckAllClasificacion->hide();
    f.SetAplicarFileRetenciones(1);
    f.Edit_DocRetencion->setEnabled(true);  // a sales invoice: the customer's number
    f.LabelTitulo->setText(QStringLiteral("Cliente : Inversiones La Esquina, C.A."));
    f.HideMontosAdministrativo();
    f.EditTipoDoc->setText(QStringLiteral("FACT"));
    f.EditDocumento->setText(QStringLiteral("00000012"));
    // Percentages typed in the tests work out against 15,000: "10%" becomes 1,500.00 and "3%"
    // becomes 450.00. Changing these amounts changes the expected figures below.
    f.SetBasePrincipal(Curr("15000"));
    f.MontoCancelado = Curr("15000");
    f.SetRealBaseRetencion(Curr("15000"));
    f.LocalCodeRetencion = "2";
  }
  // The form is destroyed before the base tears down, because it was built on the fixture's
  // modules.
  void TearDown() override {
    form.reset();
    PaymentTest::TearDown();
  }
  // A failed ASSERT here returns from this helper alone; the calling test goes on to its next
  // statement.
  void Show() {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  // The target is looked up at the moment of the call, so a key goes wherever the previous key or
  // setFocus left the focus. Without an active window there may be no focus widget to receive it.
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  }
  // Alt + the button's accelerator; the button clicks once its press is
  // shown (animateClick), so the test waits for that click.
  static void Alt(QPushButton* button, int key) {
    // The lambda sets this local by reference, so the connection is cut below before the variable
    // goes out of scope. A later click on the same button would otherwise write to a dead local.
    bool clicked = false;
    const QMetaObject::Connection c = QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
    Key(key, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 2000)) << button->text().toStdString();
    QObject::disconnect(c);
  }
  static void Type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text)); }
  // Types an amount into the amount field and leaves it with Enter.
  void TypeMonto(const char* text) {
    // Focusing the field can bring back the text typed earlier, such as "10%", so the content is
    // selected to make the new amount replace it rather than be added to it.
    form->EditMontoDcto->setFocus();
    form->EditMontoDcto->selectAll();
    Type(text);
    Key(Qt::Key_Return);
  }
  std::string Total() const { return form->EditTotalRet->text().toStdString(); }

  std::unique_ptr<TFormRetencion> form;
};

// Follows one pass from generated candidates to stored vouchers: the list is filled, ticks decide
// which rows count, and confirming the panel turns each ticked row into its own page.
TEST_F(FormRetencionTest, GeneratedCandidatesFillTheEntries) {
  Show();
  TFormRetencion& f = *form;
  EXPECT_EQ(f.windowTitle(), "Retenciones");
  EXPECT_FALSE(f.PageRetenciones->isVisible()) << "one page: no tabs";
  ASSERT_TRUE(f.B_Generar->isVisible());
  EXPECT_EQ(f.Edit_DocRetencion->text(), "") << "the customer's number is typed";
  Alt(f.B_Generar, Qt::Key_G);
  ASSERT_TRUE(f.PanelRetenciones->isVisible());
  EXPECT_EQ(f.PanelRetenciones->pos(), QPoint(5, 155));
  ASSERT_EQ(f.ListaRetenciones->topLevelItemCount(), 2);
  QTreeWidgetItem* honorarios = f.ListaRetenciones->topLevelItem(0);
  QTreeWidgetItem* servicios = f.ListaRetenciones->topLevelItem(1);
  EXPECT_EQ(honorarios->text(0), "Honorarios");
  EXPECT_EQ(honorarios->text(3), "450.00");
  EXPECT_EQ(servicios->text(1), "5.00");
  EXPECT_EQ(servicios->text(2), "13,500.00");
  EXPECT_EQ(honorarios->checkState(0), Qt::Unchecked);
  EXPECT_EQ(servicios->checkState(0), Qt::Checked) << "the customer's own type";
  // Just Servicios is ticked: 5% of 13,500 is 675, less a subtrahend of 170, gives 505.00. Ticking
  // Honorarios adds 450 and makes 955.00.
  EXPECT_EQ(f.LTotal->text(), "505.00");
  // Space ticks the row under the cursor.
  ASSERT_EQ(QApplication::focusWidget(), f.ListaRetenciones);
  f.ListaRetenciones->setCurrentItem(honorarios);
  Key(Qt::Key_Space);
  EXPECT_EQ(honorarios->checkState(0), Qt::Checked);
  EXPECT_EQ(f.LTotal->text(), "955.00");
#ifdef KELVO_SCREENSHOT_DIR
  f.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/retenciones_candidatos.png"));
#endif
  // Pages are filled in list order, so Honorarios becomes entry 0 and Servicios entry 1, and the
  // last page is left showing.
  QTest::mouseClick(f.B_OkRet001, Qt::LeftButton);
  EXPECT_FALSE(f.PanelRetenciones->isVisible());
  EXPECT_EQ(f.Vouchers.PageCount(), 2);
  EXPECT_TRUE(f.PageRetenciones->isVisible());
  EXPECT_EQ(f.PageRetenciones->tabText(1), "Retención 2");
  const RegistroRetencion& first = f.Vouchers.SourceArray[0];
  EXPECT_EQ(first.RRetencion, Curr("450"));
  EXPECT_EQ(first.RDetReten[0], "HON-Honorarios");
  const RegistroRetencion& second = f.Vouchers.SourceArray[1];
  // The entry keeps the gross 675 and the subtrahend 170 apart; the net 505 appears in the page's
  // own total.
  EXPECT_EQ(second.RRetencion, Curr("675"));
  EXPECT_EQ(second.RRetencionSustraendo, Curr("170"));
  // This total spans the pages, 450 + (675 - 170) = 955, while EditTotal covers the visible page.
  EXPECT_EQ(Total(), "955.00");
  EXPECT_EQ(f.EditTotal->text(), "505.00") << "page 2 is shown";
  EXPECT_EQ(f.EditBase->text(), "13,500.00");
  EXPECT_EQ(f.MemoDetalle->toPlainText(), "SER-Servicios");
  // The customer's voucher number on page 2, then "Aceptar".
  f.Edit_DocRetencion->setFocus();
  // Typed in lower case on purpose: the field turns it into capitals.
  Type("c-77");
  EXPECT_EQ(f.Edit_DocRetencion->text(), "C-77");
  QTest::mouseClick(f.B_Aceptar, Qt::LeftButton);
  EXPECT_TRUE(f.OkIncRetencion);
  // The number lands in entry 1 because page 2 was showing when the window was accepted.
  EXPECT_EQ(f.Vouchers.SourceArray[1].RNumeroRetencion, "C-77");

  // Shown again: the pages and entries are still there.
  Show();
  // Showing the window clears the accepted flag, so it tells about the current showing and not the
  // one before.
  EXPECT_FALSE(f.OkIncRetencion);
  EXPECT_EQ(f.PageRetenciones->count(), 2);
  EXPECT_EQ(Total(), "955.00");
#ifdef KELVO_SCREENSHOT_DIR
  f.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/retenciones.png"));
#endif
}

// Checks the two limits on paging, a net amount below zero and a tenth page, and then that
// emptying the window brings it back to a single blank page.
TEST_F(FormRetencionTest, PagesRefuseANegativeTotalAndStopAtNine) {
  Show();
  TFormRetencion& f = *form;
  TypeMonto("10%");
  EXPECT_EQ(f.EditMontoDcto->text(), "1,500.00");
  EXPECT_TRUE(f.B_Nueva->isEnabled());
  Alt(f.B_Nueva, Qt::Key_N);
  ASSERT_EQ(f.Vouchers.PageCount(), 2);
  EXPECT_TRUE(f.PageRetenciones->isVisible());
  EXPECT_EQ(f.PageRetenciones->currentIndex(), 1);
  TypeMonto("50");
  f.EditSustraendo->setFocus();
  f.EditSustraendo->selectAll();
  Type("60");
  Key(Qt::Key_Return);
  // 50 less a subtrahend of 60 is -10, which is the state that must block leaving the page.
  EXPECT_EQ(f.EditTotal->text(), "-10.00");
  // Earlier prompts are dropped so that the count below covers the page change alone.
  prompts.clear();
  f.PageRetenciones->setCurrentIndex(0);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "No se pueden registrar transacciones con montos negativos");
  EXPECT_EQ(f.PageRetenciones->currentIndex(), 1) << "the page stays";
  // The tab bar and the voucher set hold the active page separately, so both are checked after the
  // refusal; if they differed, edits would go to another page's entry.
  EXPECT_EQ(f.Vouchers.ActivePage, 1);
  // Back on page 1 once the subtrahend is mended: "10%" comes back.
  f.EditSustraendo->setFocus();
  f.EditSustraendo->selectAll();
  Type("0");
  Key(Qt::Key_Return);
  f.PageRetenciones->setCurrentIndex(0);
  EXPECT_EQ(f.Vouchers.ActivePage, 0);
  EXPECT_EQ(f.EditMontoDcto->text(), "1,500.00");
  f.EditMontoDcto->setFocus();
  // The field shows the computed amount while it lacks focus and the typed expression while it has
  // it. Enter then works it out again, so page 1 still counts 1,500 and the total is 1,500 + 50.
  EXPECT_EQ(f.EditMontoDcto->text(), "10%");
  Key(Qt::Key_Return);
  EXPECT_EQ(Total(), "1,550.00");

  // Up to nine pages; the tenth is refused.
  while (f.Vouchers.PageCount() < 9) {
    // Each page gets an amount before the next one is asked for. The first round overwrites the
    // 1,500 on page 1, since that page is active here.
    TypeMonto("1");
    Alt(f.B_Nueva, Qt::Key_N);
  }
  TypeMonto("1");
  prompts.clear();
  Alt(f.B_Nueva, Qt::Key_N);
  // Comparing the whole vector also proves that the refusal is announced exactly once.
  EXPECT_EQ(prompts, (std::vector<std::string>{"No es posible generar una nueva retención."}));
  EXPECT_EQ(f.PageRetenciones->count(), 9);

  // "&Anular" empties everything.
  Alt(f.B_Anular, Qt::Key_A);
  EXPECT_EQ(f.Vouchers.PageCount(), 1);
  EXPECT_FALSE(f.PageRetenciones->isVisible());
  EXPECT_EQ(f.EditMontoDcto->text(), "0.00");
  EXPECT_EQ(Total(), "0.00");
  EXPECT_FALSE(f.B_Anular->isEnabled());
  EXPECT_EQ(f.MemoDetalle->toPlainText(), "");
}

// The payment lines follow only an accepted window: a window closed
// otherwise must leave the vouchers the lines were made from, or the posted
// voucher would disagree with the payment.
TEST_F(FormRetencionTest, ClosingWithoutAcceptingKeepsTheVouchersShown) {
  Show();
  TFormRetencion& f = *form;
  f.Edit_DocRetencion->setFocus();
  Type("R-1");
  // 3% of 15,000 is the 450.00 that later cancellations must bring back.
  TypeMonto("3%");
  EXPECT_EQ(f.EditMontoDcto->text(), "450.00");
  QTest::mouseClick(f.B_Aceptar, Qt::LeftButton);
  ASSERT_TRUE(f.OkIncRetencion);
  ASSERT_EQ(f.Vouchers.SourceArray[0].RRetencion, Curr("450"));
  // Kept to prove that a restored voucher is the same one, identifier included, and not a new one
  // with equal amounts.
  const int32_t key = f.Vouchers.SourceArray[0].RAutoIncRetencion;

  // A changed amount stored by "&Nueva", a second page, then "Cancelar".
  Show();
  TypeMonto("1000");
  Alt(f.B_Nueva, Qt::Key_N);
  TypeMonto("25");
  // "&Nueva" has already written 1,000 into the entry, so cancelling has to undo stored data and
  // not merely drop what is in the edits.
  ASSERT_EQ(f.Vouchers.SourceArray[0].RRetencion, Curr("1000"));
  QTest::mouseClick(f.B_Cancelar, Qt::LeftButton);
  EXPECT_FALSE(f.OkIncRetencion);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.Vouchers.SourceArray[0].RRetencion, Curr("450"));
  // The percentage is restored along with the amount, otherwise the entry would hold 450 with no
  // trace of the 3% behind it.
  EXPECT_EQ(f.Vouchers.SourceArray[0].RRetencionMontoPorc, Curr("3"));
  EXPECT_EQ(f.Vouchers.SourceArray[0].RNumeroRetencion, "R-1");
  EXPECT_EQ(f.Vouchers.SourceArray[0].RAutoIncRetencion, key);
  // Entry 1 can still be read with one page left, so a dropped page shows up as a zero amount and
  // not as a shorter array.
  EXPECT_EQ(f.Vouchers.SourceArray[1].RRetencion, Currency());
  EXPECT_EQ(f.Vouchers.PageCount(), 1);

  // "&Anular", then Esc.
  Show();
  EXPECT_EQ(f.EditMontoDcto->text(), "450.00");
  EXPECT_FALSE(f.PageRetenciones->isVisible());
  EXPECT_EQ(Total(), "450.00");
  Alt(f.B_Anular, Qt::Key_A);
  // The voucher is emptied at once, before the window closes, so Esc has something to restore.
  ASSERT_EQ(f.Vouchers.SourceArray[0].RRetencion, Currency());
  f.EditBase->setFocus();
  Key(Qt::Key_Escape);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.Vouchers.SourceArray[0].RRetencion, Curr("450"));
  EXPECT_EQ(f.Vouchers.SourceArray[0].RAutoIncRetencion, key);

  // Accepted, the change stays.
  Show();
  TypeMonto("500");
  QTest::mouseClick(f.B_Aceptar, Qt::LeftButton);
  EXPECT_TRUE(f.OkIncRetencion);
  EXPECT_EQ(f.Vouchers.SourceArray[0].RRetencion, Curr("500"));
}

// Answers No first and Yes second to the same question, to check that a refusal leaves the combo
// ready for retyping and that consent leads to a stored classification.
TEST_F(FormRetencionTest, UnknownClassificationIsCreatedOnRequest) {
  std::vector<std::string> asked;
  TModalResult answer = mrNo;
  // The handler reads the answer by reference, so changing the variable later changes the reply
  // without installing another handler.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    asked.push_back(text);
    return answer;
  });
  Show();
  TFormRetencion& f = *form;
  f.LCBClasificacion->setFocus();
  f.LCBClasificacion->selectAll();
  Type("SERVICIOS");
  Key(Qt::Key_Return);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Desea incluir una nueva clasificasión\rcon el nombre de \"SERVICIOS\" ?");
  EXPECT_EQ(f.LCBClasificacion->text(), "") << "No: the combo is emptied";
  // Focus has to stay on the combo, because the second attempt below types without setting it
  // again.
  EXPECT_EQ(QApplication::focusWidget(), f.LCBClasificacion);

  answer = mrYes;
  // Queued before Enter is sent: the dialog is modal and holds up the key call until it closes, so
  // this code has to run from inside the dialog's event loop.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<TClasificacion*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->EditNombre->text(), "SERVICIOS");
    EXPECT_FALSE(dialog->EditNombre->isEnabled());
    QTest::keyClicks(dialog->MemoDescripcion, QStringLiteral("Servicios prestados"));
    // Accepting closes the dialog, which lets the pending Enter return to the test.
    QTest::mouseClick(dialog->AceptarBtn001, Qt::LeftButton);
  });
  Type("SERVICIOS");
  Key(Qt::Key_Return);
  EXPECT_EQ(f.LCBClasificacion->text(), "SERVICIOS");
  EXPECT_EQ(f.CodigoClasif, 2) << "the table's next code";
  // Copies the form's fields into the voucher panel, where the new code is then expected.
  f.PullPanel();
  EXPECT_EQ(f.Vouchers.Panel.CodigoClasif, 2);
  int exit_code = -1;
  // The table is read back from the company folder with the separate tool, so the row must have
  // reached the files and not just the form's own tables.
  const std::string found = kelvo_test::RunNxtool(
      "find " + kelvo_test::ShellQuote(folder + "/Empre001/Data") + " Sclasificacion FCL_KEYNOMBRE SERVICIOS",
      exit_code);
  EXPECT_EQ(exit_code, 0) << found;
  EXPECT_NE(found.find("Servicios prestados"), std::string::npos) << found;
}

}  // namespace
