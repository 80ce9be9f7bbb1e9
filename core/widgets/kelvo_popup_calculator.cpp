/*
 * Button clicks and key presses both end in the same few handlers, each of which passes the input
 * to engine_ and then redraws the display from it. The engine holds the whole calculation, and the
 * display is only written, never read back. An edit calls Start before showing a value, gets
 * results through OnEquals and learns of the hiding through OnClosed; either callback may be left
 * unset.
 */
#include "core/widgets/kelvo_popup_calculator.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/pascal_format.h"

namespace {

QChar DecimalSeparator() { return QChar::fromLatin1(FormatSettings().DecimalSeparator); }

}  // namespace

TKelvoPopupCalculator::TKelvoPopupCalculator(QWidget* parent) : QFrame(parent, Qt::Popup) {
  setFrameShape(QFrame::Box);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  display_ = new QLineEdit(this);
  display_->setObjectName(QStringLiteral("CalcDisplay"));
  display_->setReadOnly(true);
  display_->setAlignment(Qt::AlignRight);
  // Neither the display nor the buttons accept the focus, so after a click the keys still reach
  // this frame's keyPressEvent.
  display_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(display_);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);

  // Capturing by reference works because add runs only inside the constructor; the actions outlive
  // it, so they capture by value.
  auto add = [&](const QString& caption, const char* name, int row, int column, auto action) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, action);
    grid->addWidget(button, row, column);
  };
  static const char* const kDigitNames[] = {"Calc0", "Calc1", "Calc2", "Calc3", "Calc4",
                                            "Calc5", "Calc6", "Calc7", "Calc8", "Calc9"};
  // Integer division lays the digits out with 7-8-9 on top: 7 gives row 2 - 6/3 = 0, column 0, and
  // 5 gives row 2 - 4/3 = 1, column 1.
  for (int digit = 1; digit <= 9; ++digit) {
    add(QString::number(digit), kDigitNames[digit], 2 - (digit - 1) / 3, (digit - 1) % 3,
        [this, digit] { Digit(static_cast<char>('0' + digit)); });
  }
  add(QStringLiteral("0"), kDigitNames[0], 3, 0, [this] { Digit('0'); });
  add(QString(DecimalSeparator()), "CalcSeparator", 3, 1, [this] { Separator(); });
  add(QStringLiteral("="), "CalcEquals", 3, 2, [this] { Equals(); });
  add(QStringLiteral("÷"), "CalcDivide", 0, 3, [this] { Operation('/'); });
  add(QStringLiteral("×"), "CalcTimes", 1, 3, [this] { Operation('*'); });
  add(QStringLiteral("−"), "CalcMinus", 2, 3, [this] { Operation('-'); });
  add(QStringLiteral("+"), "CalcPlus", 3, 3, [this] { Operation('+'); });
  add(QStringLiteral("C"), "CalcClear", 4, 3, [this] { Clear(); });
  Clear();
}

void TKelvoPopupCalculator::Start(Currency value) {
  engine_.Start(value);
  Show();
}

// The popup shows numbers as kept (up to four decimals).
void TKelvoPopupCalculator::Show() { display_->setText(QString::fromStdString(engine_.Display(-1))); }

void TKelvoPopupCalculator::Digit(char digit) {
  engine_.Digit(digit);
  Show();
}

void TKelvoPopupCalculator::Separator() {
  engine_.Separator();
  Show();
}

void TKelvoPopupCalculator::Operation(char operation) {
  engine_.Operation(operation);
  Show();
}

void TKelvoPopupCalculator::Equals() {
  const bool result = engine_.Equals();
  // Shown before the callback runs and also when there is no result, so a failed calculation is
  // visible too.
  Show();
  if (result && OnEquals) OnEquals(engine_.Value());
}

void TKelvoPopupCalculator::Clear() {
  engine_.Clear();
  Show();
}

void TKelvoPopupCalculator::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Keys that give no single character leave c null, which matches no character test; they can
  // still match by key code below.
  const QChar c = text.size() == 1 ? text[0] : QChar();
  if (c.isDigit()) {
    Digit(static_cast<char>(c.toLatin1()));
  } else if (c == DecimalSeparator()) {
    Separator();
  } else if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/')) {
    Operation(static_cast<char>(c.toLatin1()));
  } else if (c == QLatin1Char('=') || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Equals();
  } else if (event->key() == Qt::Key_Delete || c == QLatin1Char('c') || c == QLatin1Char('C')) {
    Clear();
  } else {
    QFrame::keyPressEvent(event);  // Esc closes the popup
    // Returns before accept(), leaving the base class's decision on whether the key goes on to the
    // parent.
    return;
  }
  event->accept();
}

void TKelvoPopupCalculator::hideEvent(QHideEvent* event) {
  // OnClosed runs on every hide, however it came about, and after the base class has handled it.
  QFrame::hideEvent(event);
  if (OnClosed) OnClosed();
}
