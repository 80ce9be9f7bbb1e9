#include "core/widgets/kelvo_popup_calculator.h"

#include <stdexcept>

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
  display_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(display_);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);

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
  Clear();
  entry_ = QString::fromStdString(value.ToPlainString(FormatSettings().DecimalSeparator));
  display_->setText(entry_);
}

void TKelvoPopupCalculator::Digit(char digit) {
  if (fresh_) entry_.clear();
  fresh_ = false;
  if (entry_ == QLatin1String("0")) entry_.clear();
  entry_.append(QLatin1Char(digit));
  display_->setText(entry_);
}

void TKelvoPopupCalculator::Separator() {
  if (fresh_) entry_.clear();
  fresh_ = false;
  if (entry_.contains(DecimalSeparator())) return;
  if (entry_.isEmpty()) entry_ = QStringLiteral("0");
  entry_.append(DecimalSeparator());
  display_->setText(entry_);
}

Currency TKelvoPopupCalculator::EntryValue() const {
  Currency value;
  if (!Currency::TryParse(entry_.toStdString(), value, FormatSettings().DecimalSeparator)) return Currency();
  return value;
}

bool TKelvoPopupCalculator::Apply() {
  try {
    const Currency operand = EntryValue();
    switch (pending_) {
      case '+': accumulator_ += operand; break;
      case '-': accumulator_ -= operand; break;
      case '*': accumulator_ = accumulator_ * operand; break;
      case '/': accumulator_ = accumulator_ / operand; break;
      default: accumulator_ = operand; break;
    }
  } catch (const std::overflow_error&) {
    ShowError();
    return false;
  } catch (const std::domain_error&) {
    ShowError();
    return false;
  }
  entry_ = QString::fromStdString(accumulator_.ToPlainString(FormatSettings().DecimalSeparator));
  display_->setText(entry_);
  return true;
}

void TKelvoPopupCalculator::Operation(char operation) {
  if (!fresh_ || pending_ == 0) {
    if (!Apply()) return;
  }
  pending_ = operation;
  fresh_ = true;
}

void TKelvoPopupCalculator::Equals() {
  if (!Apply()) return;
  pending_ = 0;
  fresh_ = true;
  if (OnEquals) OnEquals(accumulator_);
}

void TKelvoPopupCalculator::Clear() {
  accumulator_ = Currency();
  pending_ = 0;
  fresh_ = true;
  entry_ = QStringLiteral("0");
  display_->setText(entry_);
}

void TKelvoPopupCalculator::ShowError() {
  accumulator_ = Currency();
  pending_ = 0;
  fresh_ = true;
  entry_ = QStringLiteral("0");
  display_->setText(QStringLiteral("Error"));
}

void TKelvoPopupCalculator::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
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
    return;
  }
  event->accept();
}

void TKelvoPopupCalculator::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  if (OnClosed) OnClosed();
}
