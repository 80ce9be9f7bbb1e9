/*
 * Checks the behaviour that TEForm gives to its windows: function keys bound from a file, Enter
 * and arrow moves between fields, Alt letters, Esc and closing, tool shortcuts, the command menu,
 * printing, messages and clearing. The tests build a SampleForm or a window derived from it, send
 * keys to whichever widget has the focus, and look at focus, texts, click counts and the `shown`
 * list of messages. Settings, key files and handlers are put in place before the window or key
 * that uses them.
 */
#include "core/widgets/eform.h"

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/widgets/control_codes.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_shape.h"
#include "core/widgets/memo_kelvo.h"
#include "core/widgets/message_dialog.h"
#include "tests/core_widgets/widget_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A small window as the program's windows are built: three edits, an accept
// button, a price label and a status bar whose first panel shows hints.
class SampleForm : public TEForm {
 public:
  // The tag is the number that a line of the TECLAS file must start with to apply to this window.
  explicit SampleForm(int32_t tag) {
    SetComponentTag(this, tag);
    setWindowTitle(QStringLiteral("Muestra"));
    auto* layout = new QVBoxLayout(this);
    for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
      auto* edit = new TKelvoEdit(this);
      edit->setObjectName(QLatin1String(name));
      edit->setToolTip(QStringLiteral("Ayuda de ") + QLatin1String(name));
      layout->addWidget(edit);
      edits.push_back(edit);
    }
    accept_button = new QPushButton(QStringLiteral("&Aceptar"), this);
    accept_button->setObjectName(QStringLiteral("B_Aceptar001"));
    connect(accept_button, &QPushButton::clicked, this, [this] { ++accept_clicks; });
    layout->addWidget(accept_button);
    price_label = new QLabel(QStringLiteral("Precio"), this);
    SetComponentTag(price_label, 1003);
    layout->addWidget(price_label);
    auto* status = new QStatusBar(this);
    hint_panel = new QLabel(status);
    status->addWidget(hint_panel);
    layout->addWidget(status);
  }

  std::vector<TKelvoEdit*> edits;
  QPushButton* accept_button;
  QLabel* price_label;
  QLabel* hint_panel;
  int accept_clicks = 0;
};

class EFormTest : public WidgetTest {
 protected:
  // Points the program's paths to a temporary folder, so key files are read from there; each test
  // gets its own fixture and so its own folder.
  void SetUp() override {
    WidgetTest::SetUp();
    PathMapper().SetBaseDirectory(folder.path());
  }

  // Call it before building the window that should see the keys. Binary mode keeps the \r\n as
  // given, and the unnamed stream is closed at the end of the statement, so the file is complete
  // when this returns.
  void WriteTeclas(const std::string& lines) {
    std::filesystem::create_directories(folder.File("Metrics"));
    std::ofstream(folder.File("Metrics/TECLAS.qz"), std::ios::binary) << lines;
  }

  kelvo_test::TempDir folder;
};

// Sends the key to the widget focused at this moment, so a chain of presses follows the focus;
// some widget must have it.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}

}  // namespace

TEST_F(EFormTest, TeclasFileBindsAFunctionKeyToTheNamedButtonOfItsWindowOnly) {
  // A line reads tag=key,component name. Six lines must have no effect here: one for window 3205,
  // one naming a missing component, those with the keys F1, F99 and Fx, and one with no
  // separators. The valid F5 line comes last, so it also proves that the others do not stop the
  // reading.
  WriteTeclas(
      "3205=F6,B_Aceptar001\r\n"
      "3204=F7,NoExiste\r\n"
      "3204=F1,B_Aceptar001\r\n"
      "3204=F99,B_Aceptar001\r\n"
      "3204=Fx,B_Aceptar001\r\n"
      "sin separadores\r\n"
      "3204=F5,B_Aceptar001\r\n");
  SampleForm form(3204);
  Activate(form);
  EXPECT_EQ(form.accept_button->text(), QStringLiteral("F5-&Aceptar"));
  EXPECT_EQ(form.accept_button->font().pointSize(), 7);

  Press(Qt::Key_F5);
  EXPECT_EQ(form.accept_clicks, 1);
  // F1, F6 and F7 appear only in lines that do not count and F12 in none; Ctrl+F5 must not pass
  // for F5.
  for (const int other : {Qt::Key_F1, Qt::Key_F6, Qt::Key_F7, Qt::Key_F12}) Press(other);
  Press(Qt::Key_F5, Qt::ControlModifier);
  EXPECT_EQ(form.accept_clicks, 1);
  EXPECT_FALSE(form.FunctionKeyAction(6)->isEnabled());
  EXPECT_EQ(form.FunctionKeyAction(5)->toolTip(), QStringLiteral("B_Aceptar001"));

  // The button follows its action, and a disabled button's key does nothing.
  QZEnabled(form.accept_button, false);
  EXPECT_FALSE(form.accept_button->isEnabled());
  Press(Qt::Key_F5);
  EXPECT_EQ(form.accept_clicks, 1);
}

TEST_F(EFormTest, LinesForAnotherWindowOrAMissingComponentChangeNothing) {
  // F5 is named twice, once with the wrong tag and once with a component this window does not
  // have; neither line may put a prefix on the caption.
  WriteTeclas("3205=F5,B_Aceptar001\r\n3204=F5,B_Otro002\r\n");
  SampleForm form(3204);
  Activate(form);
  EXPECT_EQ(form.accept_button->text(), QStringLiteral("&Aceptar"));
  Press(Qt::Key_F5);
  EXPECT_EQ(form.accept_clicks, 0);
}

TEST_F(EFormTest, EnterWalksTheFieldsShiftEnterWalksBackAndHintsFollow) {
  SampleForm form(1);
  Activate(form);
  form.edits[0]->setFocus();
  Press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form.edits[1]);
  EXPECT_EQ(form.hint_panel->text(), QStringLiteral("Ayuda de Edit2"));
  Press(Qt::Key_Enter);
  EXPECT_EQ(QApplication::focusWidget(), form.edits[2]);
  Press(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), form.edits[1]);
  Press(Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), form.edits[0]);
  Press(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), form.edits[1]);

  // Enter on a focused button clicks it instead of moving on.
  form.accept_button->setFocus();
  Press(Qt::Key_Return);
  EXPECT_EQ(form.accept_clicks, 1);
  EXPECT_EQ(QApplication::focusWidget(), form.accept_button);
}

// Three ways to treat Enter are compared. DOS emulation, in force in the test above, walks the
// fields; with it off, the default button is clicked if there is one and otherwise the focus moves
// on; standard handling leaves the key to Qt.
TEST_F(EFormTest, EnterInPlainAndStandardModesGoesToTheDefaultButtonFirst) {
  SampleForm plain(1);
  plain.SetDOSEmulation(false);
  Activate(plain);
  plain.edits[0]->setFocus();
  Press(Qt::Key_Return);  // no default button: moves on
  EXPECT_EQ(QApplication::focusWidget(), plain.edits[1]);
  plain.accept_button->setDefault(true);
  Press(Qt::Key_Return);
  EXPECT_EQ(plain.accept_clicks, 1);
  EXPECT_EQ(QApplication::focusWidget(), plain.edits[1]);

  SampleForm standard(1);
  standard.SetStandardKeyHandling(true);
  EXPECT_FALSE(standard.DOSEmulation());
  Activate(standard);
  standard.edits[0]->setFocus();
  Press(Qt::Key_Return);  // the platform alone: nothing to do
  EXPECT_EQ(QApplication::focusWidget(), standard.edits[0]);
  EXPECT_TRUE(standard.isVisible());
}

TEST_F(EFormTest, ArrowsOnAClosedComboMoveOnOrBecomeTheSpecialCodes) {
  SampleForm form(1);
  auto* combo = new QComboBox(&form);
  combo->addItems({QStringLiteral("uno"), QStringLiteral("dos")});
  form.layout()->addWidget(combo);
  std::vector<int> codes;
  // Sees the combo's events before the combo does: codes are noted and swallowed by returning
  // true, other events pass. The cast is valid only after the type check. Declared after the form,
  // the recorder is destroyed first, and Qt then drops it as a filter.
  struct CodeRecorder : QObject {
    explicit CodeRecorder(std::vector<int>& codes) : codes_(codes) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != TControlCodeEvent::EventType()) return false;
      codes_.push_back(static_cast<TControlCodeEvent*>(event)->Code());
      return true;
    }
    std::vector<int>& codes_;
  } recorder(codes);
  combo->installEventFilter(&recorder);
  Activate(form);
  combo->setFocus();
  Press(Qt::Key_Up);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), form.accept_button);
  combo->setFocus();
  // With this flag the arrows no longer move the focus; Down arrives as code 1501 and Up as 1500.
  form.FSpecialKey = true;
  Press(Qt::Key_Down);
  Press(Qt::Key_Up);
  EXPECT_EQ(codes, (std::vector<int>{1501, 1500}));
  EXPECT_EQ(QApplication::focusWidget(), combo);

  // Alt+Space opens the command menu.
  form.FormCreate();
  Press(Qt::Key_Space, Qt::AltModifier);
  EXPECT_TRUE(form.CommandMenu()->isVisible());
  form.CommandMenu()->close();
}

// An Alt letter presses its button; one that presses none (the button
// disabled, or no such letter) types nothing into an edit or an editable combo.
TEST_F(EFormTest, AnAltLetterThatPressesNoButtonTypesNothing) {
  SampleForm form(1);
  auto* combo = new QComboBox(&form);
  combo->setEditable(true);
  form.layout()->addWidget(combo);
  Activate(form);
  form.edits[0]->setFocus();
  QTest::keyClicks(form.edits[0], "ab");
  Press(Qt::Key_A, Qt::AltModifier);
  // The click may come after the key press has returned, so the test waits for it, up to two
  // seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.accept_clicks == 1; }, 2000));
  form.accept_button->setEnabled(false);
  // A now has a disabled button, T and 5 have none; in both fields neither letter nor digit may
  // appear, and the ab typed before must stay as it is.
  for (QWidget* field : std::initializer_list<QWidget*>{form.edits[0], combo}) {
    field->setFocus();
    Press(Qt::Key_A, Qt::AltModifier);
    Press(Qt::Key_T, Qt::AltModifier);
    Press(Qt::Key_5, Qt::AltModifier);
  }
  EXPECT_EQ(form.edits[0]->text().toStdString(), "ab");
  EXPECT_EQ(combo->currentText().toStdString(), "");
  EXPECT_EQ(form.accept_clicks, 1);
}

// A window whose own key handling (as a document's entry row does) types
// every key it sees into the focused field.
class TypingForm : public SampleForm {
 public:
  TypingForm() : SampleForm(2) {}

 protected:
  // Writes the key into the field and swallows it, so an Alt letter that got this far would leave
  // a trace in edits[0]. Keys for other widgets take the usual path.
  bool FormEventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched == edits[0]) {
      edits[0]->insert(static_cast<QKeyEvent*>(event)->text());
      return true;
    }
    return SampleForm::FormEventFilter(watched, event);
  }
};

TEST_F(EFormTest, AnAltLetterPressesItsButtonBeforeTheWindowsOwnKeysAndAnOffOneTypesNothing) {
  TypingForm form;
  Activate(form);
  form.edits[0]->setFocus();
  // The button must get the letter before FormEventFilter() is asked; in the other order the
  // filter would swallow it and accept_clicks would stay 0.
  Press(Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.accept_clicks == 1; }, 2000));
  form.accept_button->setEnabled(false);
  Press(Qt::Key_A, Qt::AltModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.accept_clicks, 1);
  EXPECT_EQ(form.edits[0]->text().toStdString(), "");
}

TEST_F(EFormTest, AProposedFigureIsSelectedWhenItsFieldTakesTheKeyboardOtherTextsAreNot) {
  SampleForm form(1);
  auto* cost = new QComboBox(&form);
  cost->setEditable(true);
  // 3.00 is a figure and gets selected on focus, so typing 4.50 replaces it; the ? set below is
  // none and must survive as the start of ?Ana.
  cost->setEditText(QStringLiteral("3.00"));
  form.layout()->addWidget(cost);
  form.edits[1]->setText(QStringLiteral("?"));
  Activate(form);
  // Chosen by the program, as an entry row moves to its cost.
  cost->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(cost, "4.50");
  EXPECT_EQ(cost->currentText().toStdString(), "4.50");
  // A prefix that the clerk completes keeps the caret at its end.
  form.edits[1]->setFocus(Qt::OtherFocusReason);
  form.edits[1]->end(false);
  QTest::keyClicks(form.edits[1], "Ana");
  EXPECT_EQ(form.edits[1]->text().toStdString(), "?Ana");
  // A click places the caret.
  form.edits[2]->setText(QStringLiteral("12"));
  // 12 is a figure too, but after a mouse click nothing is selected, as a selection would override
  // the caret the click places.
  form.edits[2]->setFocus(Qt::MouseFocusReason);
  EXPECT_FALSE(form.edits[2]->hasSelectedText());
  cost->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(cost->lineEdit()->selectedText().toStdString(), "4.50");
}

TEST_F(EFormTest, EnterInAMemoIsALineBreakAndArrowsLeaveItOnlyAtItsEdges) {
  SampleForm form(1);
  auto* memo = new TMemoKelvo(&form);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  form.layout()->addWidget(memo);
  Activate(form);
  memo->setFocus();
  QTest::keyClicks(memo, "uno");
  Press(Qt::Key_Return);
  QTest::keyClicks(memo, "dos");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("uno\ndos"));
  Press(Qt::Key_Up);  // to the first line: the caret moves
  EXPECT_EQ(QApplication::focusWidget(), memo);
  Press(Qt::Key_Up);  // already on the first line: the previous field
  EXPECT_NE(QApplication::focusWidget(), memo);
}

TEST_F(EFormTest, EscClosesWithCancelUnlessALookUpIsDroppedOrEscIsOff) {
  SampleForm form(1);
  // exec() returns only when the window closes, so the Esc press is queued beforehand and runs
  // inside its event loop, once the window is active.
  QTimer::singleShot(0, &form, [&form] {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.edits[1]->setFocus();
    Press(Qt::Key_Escape);
  });
  EXPECT_EQ(form.exec(), mrCancel);

  SampleForm dropped(1);
  Activate(dropped);
  dropped.edits[0]->setFocus();
  // Set by hand to stand for an open look-up list: Esc must then leave the window open.
  // NullEscExit, tried next, has the same effect with no list open.
  dropped._DropDown = true;
  Press(Qt::Key_Escape);
  EXPECT_TRUE(dropped.isVisible());
  dropped._DropDown = false;
  dropped.NullEscExit = true;
  Press(Qt::Key_Escape);
  EXPECT_TRUE(dropped.isVisible());
  dropped.NullEscExit = false;
  Press(Qt::Key_Escape);
  EXPECT_FALSE(dropped.isVisible());
  EXPECT_EQ(dropped.result(), mrCancel);
}

TEST_F(EFormTest, ClosingAnswersCancelButNotWhileTheFocusedLookUpIsDroppedDown) {
  SampleForm form(1);
  auto* look_up = new QLineEdit(&form);
  // The property marks a plain edit as a look-up; with the focus on it and _DropDown set, both
  // CloseWindow() and reject() must be refused.
  look_up->setProperty("LookupCombo", true);
  form.layout()->addWidget(look_up);
  auto* picture = new QLabel(&form);
  picture->setObjectName(QStringLiteral("Image1"));
  form.layout()->addWidget(picture);
  Activate(form);
  look_up->setFocus();
  form._DropDown = true;
  form.CloseWindow();
  form.reject();
  EXPECT_TRUE(form.isVisible());
  form._DropDown = false;
  QTest::mouseClick(picture, Qt::LeftButton);  // a click on the picture closes
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), mrCancel);
}

TEST_F(EFormTest, ToolShortcutsShowTheTemporaryMessageUntilTheirWindowIsRegistered) {
  SampleForm form(1);
  Activate(form);
  form.edits[2]->setFocus();
  Press(Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "Opción en construcción: Consultas, estadísticas y herramientas. "
            "Todavía no está disponible en esta versión.");
  EXPECT_EQ(shown[0].type, mtInformation);
  EXPECT_EQ(SourceControl.data(), form.edits[2]);

  int calculators = 0;
  ToolWindows().Calculator = [&](TEForm& owner) {
    EXPECT_EQ(&owner, &form);
    ++calculators;
  };
  // The shortcut and the menu command reach the same handler: two calls, and no further message.
  Press(Qt::Key_T, Qt::ControlModifier);
  form.WMSysCommand(kCmdCalculadora);
  EXPECT_EQ(calculators, 2);
  EXPECT_EQ(shown.size(), 1u);
  // Ctrl with a key of the numeric pad is not a shortcut.
  Press(Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(calculators, 2);

  // The taxpayer lookup starts from the focused text edit and hands its
  // answer on; DisableRif turns Ctrl+R off.
  struct RifForm : SampleForm {
    using SampleForm::SampleForm;
    void ProcesarRifTercero(const QString& rif) override { received = rif; }
    QString received;
  };
  RifForm rif_form(1);
  Activate(rif_form);
  rif_form.edits[0]->setText(QStringLiteral("J-123"));
  rif_form.edits[0]->setFocus();
  // Returns its input with a mark added, so the one check on `received` proves both that the
  // field's text went in and that the answer came out.
  ToolWindows().TaxpayerLookup = [](TEForm&, const QString& initial, bool) { return initial + QStringLiteral("|ok"); };
  Press(Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(rif_form.received, QStringLiteral("J-123|ok"));
  rif_form.DisableRif = true;
  rif_form.received.clear();
  Press(Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(rif_form.received.isEmpty());
}

TEST_F(EFormTest, CreationNamesPriceLabelsAndBuildsTheCommandMenuForTheUser) {
  std::filesystem::create_directories(folder.File("Metrics"));
  Settings().ActiveUser = "1";
  Settings().DecimalAllowMto = 3;
  Settings().ShowShadow = false;
  SampleForm form(3204);
  auto* amount = new TKelvoNumberEdit(&form);
  auto* kept = new TKelvoNumberEdit(&form);
  // Gives this field decimals of its own. FormCreate() must leave them, so it shows 0 while
  // `amount`, left as built, gets three decimals and shows 0.000.
  kept->KelvoNumberObject().SetDecimales(0);
  kept->SetInitText(Currency());
  auto* shadow = new TShape(&form);
  shadow->resize(40, 20);
  // Runs after the extra controls are added, since it works on the ones the window has by then.
  form.FormCreate();
  EXPECT_EQ(form.price_label->text(), QStringLiteral("Precio 3 :"));
  EXPECT_EQ(amount->text(), QStringLiteral("0.000"));  // the company's amount decimals
  EXPECT_EQ(kept->text(), QStringLiteral("0"));
  EXPECT_TRUE(shadow->isHidden());
  EXPECT_FALSE(GetBooleanProperty(form.edits[0], QStringLiteral("Ctl3D")));
  QStringList entries;
  for (QAction* action : form.CommandMenu()->actions()) {
    if (!action->isSeparator()) entries << action->text() + QLatin1Char('=') + action->data().toString();
  }
  EXPECT_EQ(entries, (QStringList{"&Calculadora   CTRL+T=100", "&Calendario=120", "&Imprimir Forma=160",
                                  "&Asociar Teclas=240"}));

  Settings().ActiveUser = "2";
  SampleForm other_user(3204);
  other_user.FormCreate();
  for (QAction* action : other_user.CommandMenu()->actions()) EXPECT_NE(action->data().toInt(), kCmdAsociarTeclas);

  // MenuConfig serves the next window created, once.
  Settings().ActiveUser = "1";
  // Takes effect once: the next window's FormCreate() adds command 220, absent from the list
  // above, and CanModifyWindows is false afterwards.
  TEForm::MenuConfig();
  SampleForm configured(3204);
  configured.FormCreate();
  EXPECT_FALSE(TEForm::CanModifyWindows);
  bool configure = false;
  for (QAction* action : configured.CommandMenu()->actions()) configure |= action->data().toInt() == 220;
  EXPECT_TRUE(configure);
}

TEST_F(EFormTest, CtrlPPrintsTheWindowAndAFailingPrinterShowsMessage38) {
  const std::string pdf = folder.File("forma.pdf");
  // Takes the place of the print dialog: the function sets up the printer, and its true means
  // accepted. It refers to locals of this test, so it must not be called after the test ends.
  SetPrintDialogSeam([&](QPrinter& printer, QWidget*) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  SampleForm form(1);
  Activate(form);
  form.edits[0]->setFocus();
  Press(Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_GT(std::filesystem::file_size(pdf), 500u);
  EXPECT_TRUE(shown.empty());

  SetPrintDialogSeam([&](QPrinter& printer, QWidget*) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the printer cannot open its file and printing fails.
    printer.setOutputFileName(QString::fromStdString(folder.File("no/existe/forma.pdf")));
    return true;
  });
  form.WMSysCommand(kCmdImprimirForma);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "La forma no puede ser impresa");
  EXPECT_EQ(shown[0].type, mtError);

  SetPrintDialogSeam([](QPrinter&, QWidget*) { return false; });  // cancelled: nothing
  form.PrintForm();
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(EFormTest, SystemMessagesAndPeriodCheckGoThroughMessageDlg) {
  SampleForm form(1);
  form.UsersMessage(33);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Fecha no válida.");
  EXPECT_EQ(shown[0].type, mtWarning);
  EXPECT_EQ(shown[0].buttons, static_cast<TMsgDlgButtons>(mbOK));
  try {
    // Entry 97 has no kind digit, so DebugMessages is thrown with the window title and the number
    // instead of a message being shown. FAIL() ends the test if nothing is thrown.
    form.UsersMessage(97);
    FAIL() << "an entry without kind digit was shown";
  } catch (const DebugMessages& error) {
    EXPECT_STREQ(error.what(), "Muestra : 97");
  }
  // True means that the period is not valid, as the name is a negation.
  EXPECT_TRUE(form.FechaPeriodoNoOk(false, "", false));
  EXPECT_EQ(shown.back().text, "La fechas de inicio y final para el período actual no son válidas.");
}

TEST_F(EFormTest, ClearControlesResetsInputControlsIncludingThoseOfPlainContainers) {
  Settings().FechaSistema = "05/03/2026";
  SampleForm form(1);
  // A plain QWidget between the form and two of the fields; ClearControles() has to go down
  // through it to reach them.
  auto* container = new QWidget(&form);
  auto* number = new TKelvoNumberEdit(container);
  auto* date = new TKelvoDateEdit(container);
  auto* memo = new TMemoKelvo(&form);
  number->SetInitText(Curr("15"));
  date->setText(QStringLiteral("01/01/2020"));
  memo->setPlainText(QStringLiteral("nota"));
  form.edits[0]->setText(QStringLiteral("texto"));
  form.ClearControles(&form);
  EXPECT_EQ(number->text(), QStringLiteral("0.00"));
  EXPECT_EQ(date->text(), QStringLiteral("05/03/2026"));
  EXPECT_TRUE(memo->toPlainText().isEmpty());
  EXPECT_TRUE(form.edits[0]->text().isEmpty());
}

// A code or name holding "<B>" shows as typed: in a window's label (one
// filled after the window showed too) and in a message box, never as a tag.
TEST_F(EFormTest, TextsHoldingATagShowAsTheyAreInLabelsAndMessageBoxes) {
  const QString text = QStringLiteral("La serie <B> ya se encuentra asignada");
  SampleForm form(1);
  // Shown before the texts are set, so the format cannot depend on what a label held when the
  // window opened.
  form.show();
  form.price_label->setText(text);
  form.hint_panel->setText(text);
  for (QLabel* label : {form.price_label, form.hint_panel}) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    // Read as a tag, the three characters would vanish and the label would ask for less room than
    // the full text needs.
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(text));
  }
  Qt::TextFormat box_format = Qt::AutoText;
  QString box_text;
  // ShowMessageBox() blocks until its box is answered, so the look at the box and its accept() are
  // queued first and run in the box's own event loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box_format = box->textFormat();
    box_text = box->text();
    box->accept();
  });
  ShowMessageBox(text.toStdString(), mtInformation, mbOK);
  EXPECT_EQ(box_format, Qt::PlainText);
  EXPECT_TRUE(box_text.contains(QStringLiteral("<B>"))) << box_text.toStdString();
}

TEST_F(EFormTest, SinRayaKeepsThePartAfterTheFirstDash) {
  // Takes off a key prefix such as F5- and trims the blanks around the rest. A text without a dash
  // comes back whole, and only the first dash cuts: a-b-c gives b-c.
  EXPECT_EQ(SinRaya(QStringLiteral("F5- &Aceptar ")), QStringLiteral("&Aceptar"));
  EXPECT_EQ(SinRaya(QStringLiteral("&Aceptar")), QStringLiteral("&Aceptar"));
  EXPECT_EQ(SinRaya(QStringLiteral("a-b-c")), QStringLiteral("b-c"));
}
