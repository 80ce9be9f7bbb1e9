// "Forma de Pago" driven offscreen with a clerk's keys on a copied demo
// company.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/password_form.h"
#include "documents/payments/payment_session.h"
#include "tests/documents_payments/payment_fixture.h"
#include "tests/support/built_tool.h"

namespace {

// Drives the payment window line by line: an edit row opens over the list, Enter walks through its
// fields, and the last Enter stores a line in the model and opens the row for the next one. Open
// builds the window inside the session and loads the model, and Show has to follow before any key
// is sent, since the key helpers act on the focused widget. Tests compare the widgets with
// Model().Lines, and the first one also reads the result back through the session.
class MontoCanceladoFormTest : public PaymentTest {
 protected:
  // The window of a sales invoice of `total` with change allowed, shown and
  // active.
  TKelvoMontoCanceladoForm& Open(const char* total) {
    // The session owns the window, so the returned reference is valid until the session drops or
    // replaces it.
    session.KelvoMontoCanceladoForm = std::make_unique<TKelvoMontoCanceladoForm>(*modules, 0);
    TKelvoMontoCanceladoForm& form = *session.KelvoMontoCanceladoForm;
    // The model is filled before the window is shown, because the title and total labels are made
    // from these values, for example "Total Factura : Bs 100.00".
    ClassicPaymentModel& m = form.Model();
    m.SourceDocument = _Ventas;
    m.AllowVuelto = true;
    m.VueltoVisible = true;
    m.EtiquetaProveedor = "Cliente";
    m.ProveedorCaption = "Inversiones La Esquina, C.A.";
    m.ClienteOrigen = "C0001";
    m.TotalLabel = "Total Factura";
    m.SimboloMonedaLocal = "Bs";
    m.MontoMonedaLocal = Curr(total);
    return form;
  }
  // Waits for activation because focus, and with it the target of each key, depends on the window
  // being active.
  static void Show(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  static void Key(int key) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key)); }
  static void Type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text)); }
  // Types characters beyond ASCII, one key press each.
  static void TypeText(const QString& text) {
    for (const QChar character : text) {
      // The character travels as the event's text, with no real key code. sendEvent delivers at
      // once, so an event on the stack is enough.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
      QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
  }

  PaymentSession session;
};

// Pays 120 against 100 in cash to follow one line from the open row to the session's list of
// payments.
TEST_F(MontoCanceladoFormTest, RowIsOpenOnShowAndCashAboveTheTotalGivesChange) {
  TKelvoMontoCanceladoForm& form = Open("100");
  Show(form);
  EXPECT_EQ(form.windowTitle(), "Forma de Pago");
  EXPECT_EQ(form.LabelTitulo->text(), "Cliente : Inversiones La Esquina, C.A.");
  EXPECT_EQ(form.LabelTotal->text(), "Total Factura : Bs 100.00");
  ASSERT_TRUE(form.ItemsPanel->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), form.EditMonto);
  EXPECT_EQ(form.EditMonto->text(), "100.00");
  // Typing replaces the proposed 100.00 without selecting it first.
  Type("120");
  Key(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form.EditTipo);
  Key(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form.EditDetalle) << "cash has no bank";
  Key(Qt::Key_Return);
  ASSERT_EQ(form.Model().Lines.size(), 1u);
  EXPECT_EQ(form.Model().Lines[0]->Monto, Curr("120"));
  // 120 paid less the 100 due gives 20.00 in change.
  EXPECT_EQ(form.LabelVuelto->text(), "Vuelto : 20.00");
  EXPECT_EQ(form.LabelCancelado->text(), "120.00");
  EXPECT_TRUE(form.ItemsPanel->isVisible()) << "the row opens again for the next line";
  EXPECT_EQ(QApplication::focusWidget(), form.EditMonto);
  // The next line proposes 0.00 and not -20.00, since nothing remains to be paid.
  EXPECT_EQ(form.EditMonto->text(), "0.00");
  // Accepting works with the blank new row still open, and that row adds no payment.
  QTest::mouseClick(form.B_Aceptar001, Qt::LeftButton);
  EXPECT_TRUE(form.OkCancelado);
  EXPECT_EQ(form.GetMontoCancelado(), Curr("120"));
  EXPECT_EQ(session.Classic()->FormasDePago()[0].MontoPago, Curr("120"));
}

// Walks the row through its states: a new line abandoned, an existing line opened and abandoned,
// the same line changed, and finally removed.
TEST_F(MontoCanceladoFormTest, UpEscapeAndEditingALine) {
  TKelvoMontoCanceladoForm& form = Open("100");
  Show(form);
  Key(Qt::Key_Up);
  EXPECT_TRUE(form.ItemsPanel->isVisible()) << "Up on the first row does nothing";
  EXPECT_EQ(QApplication::focusWidget(), form.EditMonto);

  Type("30");
  // Three Enters pass amount, type and detail, and the third stores the line.
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Return);
  ASSERT_EQ(form.Model().Lines.size(), 1u);
  // Esc on a new line puts the rest back.
  Type("55");
  Key(Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  // 100 less the stored 30 leaves 70.00, which replaces the 55 that was typed; the window itself
  // stays open.
  EXPECT_EQ(form.EditMonto->text(), "70.00");

  // Up leaves the row for the line above; Enter opens it; Esc abandons it.
  Key(Qt::Key_Up);
  EXPECT_FALSE(form.ItemsPanel->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), form.MasterCancel);
  EXPECT_EQ(form.MasterCancel->currentIndex().row(), 0);
  EXPECT_TRUE(form.B_Borrar010->isEnabled());
  Key(Qt::Key_Return);
  ASSERT_TRUE(form.ItemsPanel->isVisible());
  EXPECT_EQ(form.EditMonto->text(), "30.00");
  // The edit row is laid over the line it edits, so its top must match that of list row 0.
  EXPECT_EQ(form.ItemsPanel->y(), form.MasterCancel->visualRect(form.MasterCancel->model()->index(0, 0)).y());
  Type("45");
  Key(Qt::Key_Escape);
  EXPECT_EQ(form.Model().Lines[0]->Monto, Curr("30")) << "Esc leaves an edited line as it was";
  EXPECT_EQ(QApplication::focusWidget(), form.MasterCancel);

  // Opened again and accepted with a new amount.
  Key(Qt::Key_Return);
  Type("45");
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Return);
  EXPECT_EQ(form.Model().Lines[0]->Monto, Curr("45"));
  // Still one line: accepting an opened line overwrites it instead of adding another.
  EXPECT_EQ(form.Model().Lines.size(), 1u);
  EXPECT_EQ(form.LabelCancelado->text(), "45.00");

  // "&Borrar" on the line removes it.
  form.MasterCancel->setFocus();
  // The button acts on the current line, so the list needs a current index before the click.
  form.MasterCancel->setCurrentIndex(form.MasterCancel->model()->index(0, 0));
  QTest::mouseClick(form.B_Borrar010, Qt::LeftButton);
  EXPECT_TRUE(form.Model().Lines.empty());
  EXPECT_EQ(form.LabelCancelado->text(), "0.00");
}

// A deposit line put in by the program can be selected like any other, but neither Enter nor the
// delete button may touch it.
TEST_F(MontoCanceladoFormTest, LockedDepositDoesNotOpen) {
  TKelvoMontoCanceladoForm& form = Open("100");
  // Inserted before the window is shown, so the line is already above the new row and one Up
  // reaches it.
  form.Model().InsertaApartadosOperacion("Apartados", 7, Curr("40"));
  Show(form);
  Key(Qt::Key_Up);
  ASSERT_EQ(QApplication::focusWidget(), form.MasterCancel);
  Key(Qt::Key_Return);
  EXPECT_FALSE(form.ItemsPanel->isVisible());
  EXPECT_FALSE(form.Model().Lines[0]->IsModify);
  EXPECT_FALSE(form.B_Borrar010->isEnabled());
  QTest::mouseClick(form.B_Adelantos, Qt::LeftButton);
  EXPECT_EQ(prompts.back(), "Archivo sin información.") << "the customer has no advances";
  QTest::mouseClick(form.B_Cancelar002, Qt::LeftButton);
  EXPECT_FALSE(form.OkCancelado);
  EXPECT_EQ(form.Model().Lines.size(), 1u) << "the lines stay after Cancelar";
}

// A payment type that needs authorisation must leave no line behind when the password prompt is
// cancelled.
TEST_F(MontoCanceladoFormTest, RefusedSupervisorKeyRefusesTheLine) {
  // The row is written before the window is built, so that the new type is there to be picked in
  // the combo.
  WriteRow("SFormasPago", [](nuxtor::TNUXTORTable& t) {
    Set(t, "PG_CODE", "9");
    Set(t, "PG_DESCRIPCION", "Zelle");
    t.FieldByName("PG_TRANSACCIONES")->SetAsBoolean(true);
    t.FieldByName("PG_USUARIO")->SetAsBoolean(true);
    t.FieldByName("PG_CLAVEAUTORIZA")->SetAsBoolean(true);
  });
  TKelvoMontoCanceladoForm& form = Open("100");
  Show(form);
  Type("10");
  Key(Qt::Key_Return);
  // A single letter is enough for the combo to jump to the entry that starts with it.
  Type("Z");
  ASSERT_EQ(form.EditTipo->currentText(), "Zelle");
  Key(Qt::Key_Return);
  std::string caption;
  // The prompt is modal, so the code that dismisses it is queued before the Enter that raises it.
  QTimer::singleShot(0, [&] {
    auto* prompt = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
    // Leaving early keeps the caption empty, which makes the check on it fail if no password
    // prompt came up.
    if (prompt == nullptr) return;
    caption = prompt->Controller().Caption;
    QTest::mouseClick(prompt->B_Cancelar002, Qt::LeftButton);
  });
  Key(Qt::Key_Return);
  EXPECT_EQ(caption, "Acceso restringido");
  EXPECT_EQ(prompts.back(), "Acceso no autorizado.");
  EXPECT_TRUE(form.Model().Lines.empty());
}

// For a withholding the row swaps the bank field for a classification, and a name not yet in the
// table is added to it when the line is entered.
TEST_F(MontoCanceladoFormTest, ClassificationTypedInTheRowIsStored) {
  TKelvoMontoCanceladoForm& form = Open("100");
  Show(form);
  Type("5");
  Key(Qt::Key_Return);
  Type("R");
  ASSERT_EQ(form.EditTipo->currentText(), "Retenciones");
  EXPECT_TRUE(form.EditClasificacion->isVisible());
  EXPECT_FALSE(form.EditBanco->isVisible());
  // The third column heading follows the type of payment, in step with the field shown in the row.
  EXPECT_EQ(form.TitulosHeader->model()->headerData(2, Qt::Horizontal).toString(), "Clasificación");
  Key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), form.EditClasificacion);
  form.EditClasificacion->selectAll();
  Type("Servicios");
  Key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), form.EditDetalle);
  Type("Comprobante 12");
  Key(Qt::Key_Return);
  ASSERT_EQ(form.Model().Lines.size(), 1u);
  const TRegMontoCancelado& line = *form.Model().Lines[0];
  // The classification is kept in the line's bank fields, name and code, so code reading those
  // fields has to look at the payment type first.
  EXPECT_EQ(line.DescripBanco, "Servicios");
  EXPECT_EQ(line.CodeBanco, "2") << "the table gave the next code";
  EXPECT_EQ(line.CodeDetalle, "Comprobante 12");
  int exit_code = -1;
  // Reading the files with the separate tool shows that the classification was saved, not merely
  // held in the line.
  const std::string found = kelvo_test::RunNxtool(
      "find " + kelvo_test::ShellQuote(folder + "/Empre001/Data") + " Sclasificacion FCL_KEYNOMBRE Servicios", exit_code);
  EXPECT_EQ(exit_code, 0) << found;
  EXPECT_NE(found.find("Servicios"), std::string::npos) << found;

  // A character the stored code page lacks is not taken.
  form.EditDetalle->setFocus();
  form.EditDetalle->clear();
  TypeText(QStringLiteral("Año €5 ✓"));
  // The check mark is dropped while "ñ" and "€" stay. The space typed before it remains, so the
  // expected text ends in a blank.
  EXPECT_EQ(form.EditDetalle->text(), "Año €5 ");

#ifdef KELVO_SCREENSHOT_DIR
  form.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/forma_de_pago.png"));
#endif
}

}  // namespace
