/*
 * Drives the number, date, text, memo and list controls with key clicks, pastes and focus changes
 * and checks what they end up showing. The editing tests place the control in a Host window beside
 * a plain edit, activate it, type, and move the focus to the plain edit, because much of the
 * formatting, clamping and zero filling happens on leaving. Key rules are tables of cases, each
 * run in a fresh window so that bounds set for one cannot reach the next.
 */
#include <functional>

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_popup_calculator.h"
#include "core/widgets/memo_kelvo.h"
#include "tests/core_widgets/widget_fixture.h"

namespace {

// A window with the control under test and a plain edit to leave it for.
template <typename Control>
class Host : public TEForm {
 public:
  Host() {
    auto* layout = new QVBoxLayout(this);
    control = new Control(this);
    control->setObjectName(QStringLiteral("Probada"));
    other = new QLineEdit(this);
    layout->addWidget(control);
    layout->addWidget(other);
  }
  Control* control;
  QLineEdit* other;
};

class EditControlsTest : public WidgetTest {
 protected:
  // Enters the control, types the keys and leaves it; answers the text seen
  // before leaving, and the text after leaving in `left`.
  template <typename Control>
  QString TypeAndLeave(Host<Control>& host, const std::string& keys, QString* left) {
    // Type() is given no widget, so the control must hold the focus before the first key. Where it
    // already does, this call changes nothing and a selection made earlier stays.
    host.control->setFocus();
    for (const char key : keys) Type(key);
    const QString typed = host.control->text();
    host.other->setFocus();
    if (left != nullptr) *left = host.control->text();
    return typed;
  }
};

// One row of the number table: setup runs before the window is activated, and keys holds one
// character per key press, with \b for Backspace.
struct NumberCase {
  const char* name;
  std::function<void(TKelvoNumberEdit&)> setup;
  std::string keys;
  const char* typed;  // text before leaving
  const char* left;   // text after leaving
};

}  // namespace

TEST_F(EditControlsTest, NumberEditKeyRules) {
  // The maximum already acts while typing: with 100, the keys 1, 0, 0 pass but a fourth key would
  // make 1000, and so would a space after 1, as it appends 000. A minimum can only act on leaving,
  // since a 2 under a minimum of 3 may be the start of 25. Backspace empties the field in one
  // press because entering selects its whole text. The last row types 17 digits and keeps 15; the
  // decimals are added on leaving.
  const NumberCase cases[] = {
      {"two decimals cut on change", [](TKelvoNumberEdit&) {}, "12.345", "12.34", "12.34"},
      {"thousands shown on leaving", [](TKelvoNumberEdit&) {}, "1234", "1234", "1,234.00"},
      {"hidden separator", [](TKelvoNumberEdit& e) { e.SetHideSeparator(true); }, "1234", "1234", "1234.00"},
      {"max 100 takes 1 0 0, not a fourth 0",
       [](TKelvoNumberEdit& e) { e.KelvoNumberObject().SetMaxValor(Curr("100")); }, "1000", "100", "100.00"},
      {"max 100 refuses the space shortcut after 1",
       [](TKelvoNumberEdit& e) { e.KelvoNumberObject().SetMaxValor(Curr("100")); }, "1 ", "1", "1.00"},
      {"space appends 000", [](TKelvoNumberEdit&) {}, "2 ", "2000", "2,000.00"},
      {"no minus without a negative minimum", [](TKelvoNumberEdit&) {}, "-5", "5", "5.00"},
      {"minus first with a negative minimum",
       [](TKelvoNumberEdit& e) { e.KelvoNumberObject().SetMinValor(Curr("-10")); }, "-5-", "-5", "-5.00"},
      {"minus only into an empty field",
       [](TKelvoNumberEdit& e) { e.KelvoNumberObject().SetMinValor(Curr("-10")); }, "5-", "5", "5.00"},
      {"one decimal separator", [](TKelvoNumberEdit&) {}, "1..5", "1.5", "1.50"},
      {"whole numbers take no separator",
       [](TKelvoNumberEdit& e) { e.KelvoNumberObject().TipoDato = Entero; }, "12.5", "125", "125.00"},
      {"letters refused", [](TKelvoNumberEdit&) {}, "1a2", "12", "12.00"},
      {"empty leaves as 0", [](TKelvoNumberEdit&) {}, "\b", "", "0.00"},
      {"empty leaves as the minimum",
       [](TKelvoNumberEdit& e) { e.KelvoNumberObject().SetMinValor(Curr("3")); }, "\b", "", "3.00"},
      {"below the minimum leaves as the minimum",
       [](TKelvoNumberEdit& e) { e.KelvoNumberObject().SetMinValor(Curr("3")); }, "2", "2", "3.00"},
      {"percent kept last", [](TKelvoNumberEdit& e) { e.SetPorcent(Ambos); }, "12%", "12%", "12.00%"},
      {"percent only when allowed", [](TKelvoNumberEdit&) {}, "12%", "12", "12.00"},
      {"more digits than an amount holds", [](TKelvoNumberEdit&) {}, "12345678901234567", "123456789012345",
       "123,456,789,012,345.00"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host<TKelvoNumberEdit> host;
    c.setup(*host.control);
    Activate(host);
    QString left;
    EXPECT_EQ(TypeAndLeave(host, c.keys, &left), QString::fromLatin1(c.typed));
    EXPECT_EQ(left, QString::fromLatin1(c.left));
  }
}

TEST_F(EditControlsTest, NumberEditUsesTheConfiguredSeparators) {
  // Set before the control is built, so that its first text is already formatted with them. Curr()
  // keeps reading a point as the decimal mark: 1234.5 is shown as 1.234,50.
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  Host<TKelvoNumberEdit> host;
  host.control->SetInitText(Curr("1234.5"));
  EXPECT_EQ(host.control->text(), QStringLiteral("1.234,50"));
  Activate(host);
  host.control->setFocus();  // entering drops the thousands separators
  EXPECT_EQ(host.control->text(), QStringLiteral("1234,50"));
  EXPECT_EQ(host.control->selectedText(), host.control->text());
  QString left;
  // The field is still focused and selected, so 9 takes the place of 1234,50; the comma then
  // counts as the decimal separator, and leaving fills up to two decimals.
  EXPECT_EQ(TypeAndLeave(host, "9,5", &left), QStringLiteral("9,5"));
  EXPECT_EQ(left, QStringLiteral("9,50"));
  EXPECT_EQ(host.control->Value(), Curr("9.5"));
}

TEST_F(EditControlsTest, PastingANumberShowsItFormattedAndAlwaysEmptiesTheClipboard) {
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  Host<TKelvoNumberEdit> host;
  int pastes = 0;
  // Runs for the pastes that change the field, here 1.234,50 and 250; the word and the paste into
  // a read-only field leave the count alone, hence 2 at the end.
  host.control->OnPaste = [&](QObject*) { ++pastes; };
  Activate(host);
  host.control->setFocus();
  QClipboard* clipboard = QApplication::clipboard();

  clipboard->setText(QStringLiteral("1.234,50"));
  QTest::keyClick(host.control, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(host.control->text(), QStringLiteral("1.234,50"));
  EXPECT_TRUE(clipboard->text().isEmpty());
  EXPECT_EQ(pastes, 1);

  clipboard->setText(QStringLiteral("doce"));
  QTest::keyClick(host.control, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(host.control->text(), QStringLiteral("1.234,50"));
  EXPECT_TRUE(clipboard->text().isEmpty());

  host.control->KelvoNumberObject().SetMaxValor(Curr("100"));
  clipboard->setText(QStringLiteral("250"));
  host.control->PasteClipboard();
  EXPECT_EQ(host.control->text(), QStringLiteral("100,00"));

  // Read-only stops the change but not the emptying of the clipboard, so the refused 7 is gone
  // from it too.
  host.control->setReadOnly(true);
  clipboard->setText(QStringLiteral("7"));
  host.control->PasteClipboard();
  EXPECT_EQ(host.control->text(), QStringLiteral("100,00"));
  EXPECT_TRUE(clipboard->text().isEmpty());
  EXPECT_EQ(pastes, 2);
}

TEST_F(EditControlsTest, CalculatorResultIsClampedAndDivisionByZeroReportsNothing) {
  Host<TKelvoNumberEdit> host;
  host.control->KelvoNumberObject().SetMaxValor(Curr("20"));
  int results = 0;
  // A calculator result is reported through the same OnPaste as a paste from the clipboard.
  host.control->OnPaste = [&](QObject*) { ++results; };
  Activate(host);
  host.control->setFocus();
  QTest::keyClick(host.control, Qt::Key_Down, Qt::AltModifier);  // code 1502
  ASSERT_TRUE(host.control->PopupShown());
  auto* calculator = host.control->findChild<TKelvoPopupCalculator*>();
  auto click = [calculator](const char* name) {
    QTest::mouseClick(calculator->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
  };
  auto* display = calculator->findChild<QLineEdit*>(QStringLiteral("CalcDisplay"));

  // 5 / 0 leaves the calculator open with Error on its display, and the field is told nothing.
  for (const char* name : {"Calc5", "CalcDivide", "Calc0", "CalcEquals"}) click(name);
  EXPECT_EQ(display->text(), QStringLiteral("Error"));
  EXPECT_TRUE(host.control->PopupShown());
  EXPECT_EQ(results, 0);

  // CalcClear comes first to remove the error; 7 x 2 then gives 14, under the maximum of 20, and
  // the equals button closes the popup.
  for (const char* name : {"CalcClear", "Calc7", "CalcTimes", "Calc2", "CalcEquals"}) click(name);
  EXPECT_FALSE(host.control->PopupShown());
  EXPECT_EQ(host.control->Value(), Curr("14"));
  // QLineEdit::setText() alone would leave the modified flag off; a result must count as an edit
  // by the user.
  EXPECT_TRUE(host.control->isModified());
  EXPECT_EQ(results, 1);
  EXPECT_FALSE(host.control->hasSelectedText());

  host.control->PopupOpen();
  for (const char* name : {"Calc9", "CalcSeparator", "Calc5", "CalcPlus", "Calc1", "Calc2", "CalcEquals"}) {
    click(name);
  }
  EXPECT_EQ(host.control->Value(), Curr("20"));  // 21.5 clamped to MaxValor
}

// Alt+Down opens the calculator in the test above; with the button hidden the same key must do
// nothing.
TEST_F(EditControlsTest, AltKeysAreDroppedWhileThePopupButtonIsHidden) {
  Host<TKelvoNumberEdit> host;
  host.control->SetShowButton(false);
  Activate(host);
  host.control->setFocus();
  QTest::keyClick(host.control, Qt::Key_Down, Qt::AltModifier);
  EXPECT_FALSE(host.control->PopupShown());
}

struct DateCase {
  const char* name;
  std::function<void(TKelvoDateEdit&)> setup;
  std::string keys;
  bool select_before_last;  // select all before the last key
  const char* typed;
  const char* left;
};

TEST_F(EditControlsTest, DateEditKeyAndExitRules) {
  // The control adds the slashes, so eight digits make a full date and a ninth is refused unless
  // it replaces a selection; the lone 5 left then is no date and is cleared on leaving. Validity
  // and bounds are applied on leaving: 31/02/2024 can be typed, then vanishes, and 01/01/2026
  // becomes the maximum, 31/12/2025. A two-digit year gets 2000 added, so 99 gives 2099.
  const DateCase cases[] = {
      {"eight digits give a date", [](TKelvoDateEdit&) {}, "10122024", false, "10/12/2024", "10/12/2024"},
      {"a ninth digit is refused", [](TKelvoDateEdit&) {}, "101220245", false, "10/12/2024", "10/12/2024"},
      {"a ninth digit over a selection starts again", [](TKelvoDateEdit&) {}, "101220245", true, "5", ""},
      {"letters refused", [](TKelvoDateEdit&) {}, "1x0", false, "10", ""},
      {"two-digit years count from 2000", [](TKelvoDateEdit&) {}, "101299", false, "10/12/99", "10/12/2099"},
      {"an invalid date is cleared", [](TKelvoDateEdit&) {}, "31022024", false, "31/02/2024", ""},
      {"empty takes MinFecha",
       [](TKelvoDateEdit& e) { e.KelvoDateObject().SetMinFecha("01/01/2025"); }, "", false, "", "01/01/2025"},
      {"after MaxFecha takes MaxFecha",
       [](TKelvoDateEdit& e) { e.KelvoDateObject().SetMaxFecha("31/12/2025"); }, "01012026", false, "01/01/2026",
       "31/12/2025"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host<TKelvoDateEdit> host;
    c.setup(*host.control);
    Activate(host);
    host.control->setFocus();
    for (size_t i = 0; i < c.keys.size(); ++i) {
      if (c.select_before_last && i + 1 == c.keys.size()) host.control->selectAll();
      Type(c.keys[i]);
    }
    EXPECT_EQ(host.control->text(), QString::fromLatin1(c.typed));
    host.other->setFocus();
    EXPECT_EQ(host.control->text(), QString::fromLatin1(c.left));
  }
}

TEST_F(EditControlsTest, DatePasteTakesOnlyValidDatesAndCalendarKeepsTheBounds) {
  Host<TKelvoDateEdit> host;
  host.control->KelvoDateObject().SetMinFecha("05/01/2025");
  host.control->KelvoDateObject().SetMaxFecha("20/01/2025");
  Activate(host);
  host.control->setFocus();
  QClipboard* clipboard = QApplication::clipboard();
  // A text that is no date leaves the field empty but is still taken off the clipboard, so each
  // paste needs its own setText().
  clipboard->setText(QStringLiteral("mañana"));
  host.control->PasteClipboard();
  EXPECT_TRUE(host.control->text().isEmpty());
  EXPECT_TRUE(clipboard->text().isEmpty());
  clipboard->setText(QStringLiteral("10/01/2025"));
  host.control->PasteClipboard();
  EXPECT_EQ(host.control->text(), QStringLiteral("10/01/2025"));

  host.control->findChild<QAction*>(QStringLiteral("DropDownButton"))->trigger();
  EXPECT_TRUE(host.control->DropDownDate());
  auto* calendar = host.control->findChild<QCalendarWidget*>();
  EXPECT_EQ(calendar->minimumDate(), QDate(2025, 1, 5));
  EXPECT_EQ(calendar->maximumDate(), QDate(2025, 1, 20));
  EXPECT_EQ(calendar->selectedDate(), QDate(2025, 1, 10));
  // QCalendarWidget emits activated() when a day is double-clicked or Enter is pressed on it; that
  // choice closes the calendar and writes the date.
  emit calendar->activated(QDate(2025, 1, 15));
  EXPECT_FALSE(host.control->DropDownDate());
  EXPECT_EQ(host.control->text(), QStringLiteral("15/01/2025"));
}

TEST_F(EditControlsTest, TextEditFillsWithZerosUpToItsMaximumLength) {
  Host<TKelvoEdit> host;
  host.control->FillCero = true;
  // The maximum length is the width to fill: 12 gets four zeros to reach six.
  host.control->setMaxLength(6);
  Activate(host);
  QString left;
  TypeAndLeave(host, "12", &left);
  EXPECT_EQ(left, QStringLiteral("000012"));
  EXPECT_EQ(host.control->cursorPosition(), 0);

  // With no length set, QLineEdit's default of 32767 characters applies; it must not be taken as a
  // width to fill.
  Host<TKelvoEdit> unlimited;
  unlimited.control->FillCero = true;
  Activate(unlimited);
  TypeAndLeave(unlimited, "12", &left);
  EXPECT_EQ(left, QStringLiteral("12"));
}

TEST_F(EditControlsTest, MemoHoldsAtMostMaxLineasLines) {
  Host<TMemoKelvo> host;
  host.control->MaxLineas = 2;
  // Keeps the limit by visible lines out of play, so that only MaxLineas counts here.
  host.control->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Activate(host);
  host.control->setFocus();
  QTest::keyClicks(host.control, "a");
  QTest::keyClick(host.control, Qt::Key_Return);
  QTest::keyClicks(host.control, "b");
  // A third line would break the limit of 2, so this Return is dropped and the c lands after the
  // b.
  QTest::keyClick(host.control, Qt::Key_Return);
  QTest::keyClicks(host.control, "c");
  EXPECT_EQ(host.control->toPlainText(), QStringLiteral("a\nbc"));

  // Without a scroll bar the text stops at the last visible line.
  Host<TMemoKelvo> small;
  // Room for about three lines; the checks below allow one to four, as font and frame decide the
  // exact number.
  small.control->setFixedHeight(small.control->fontMetrics().lineSpacing() * 3);
  Activate(small);
  small.control->setFocus();
  for (int line = 0; line < 12; ++line) {
    QTest::keyClicks(small.control, "linea");
    QTest::keyClick(small.control, Qt::Key_Return);
  }
  const int lines = small.control->document()->blockCount();
  EXPECT_GE(lines, 1);
  EXPECT_LT(lines, 5);
  EXPECT_EQ(small.control->verticalScrollBar()->maximum(), 0);
}

TEST_F(EditControlsTest, ListsDrawTheSelectedItemInHighlightColours) {
  TKelvoList list;
  list.addItems({QStringLiteral("uno"), QStringLiteral("dos")});
  list.resize(120, 80);
  list.setCurrentRow(0);
  EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  list.show();
  // visualItemRect() gives viewport coordinates, so the viewport is grabbed, not the list with its
  // frame.
  const QImage image = list.viewport()->grab().toImage();
  const QRect first = list.visualItemRect(list.item(0));
  const QRect second = list.visualItemRect(list.item(1));
  // Sampled near the right end of the row, past the short text, so the pixel shows the background.
  // The second, unselected row guards against painting both alike.
  EXPECT_EQ(image.pixelColor(first.right() - 1, first.center().y()), list.palette().color(QPalette::Highlight));
  EXPECT_EQ(image.pixelColor(second.right() - 1, second.center().y()), list.palette().color(QPalette::Base));
}
