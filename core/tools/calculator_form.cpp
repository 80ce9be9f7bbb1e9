/*
 * Puts a window around a calculator engine: buttons and keys both feed engine_, and Refresh then
 * copies its display text into Display. The buttons and the display refuse the focus, so typing
 * reaches the dialog's keyPressEvent. Each show runs ConfigurarDivisas, which reads the decimals
 * and the currency factor from the settings again. Convert writes to LabelResultado and does not
 * feed its result to the engine, so Pasar hands over the unconverted value. KelvoCalculator keeps
 * one window, so the engine outlasts a single opening.
 */
#include "core/tools/calculator_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/eform.h"
#include "core/widgets/kelvo_number_edit.h"

namespace {

// A factor this close to zero, of either sign, means that no currency is applied.
constexpr double kFactorEpsilon = 0.00001;

QChar DecimalSeparator() { return QChar::fromLatin1(FormatSettings().DecimalSeparator); }

// The applied currency's factor as an amount (the setting is kept as a
// double; four decimals are all it carries).
Currency Factor() { return Currency::FromDouble(Settings().FactorAplicar); }

QString Amount(Currency value, int decimals) {
  return QString::fromStdString(Format("%." + std::to_string(decimals) + "n", {value}));
}

}  // namespace

TKelvoCalculator::TKelvoCalculator(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KelvoCalculator"));
  setWindowTitle(QStringLiteral("Calculadora"));
  setFocusPolicy(Qt::StrongFocus);

  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  outer->addLayout(left);
  Display = new QLineEdit(this);
  Display->setObjectName(QStringLiteral("Display"));
  Display->setReadOnly(true);
  Display->setAlignment(Qt::AlignRight);
  Display->setFocusPolicy(Qt::NoFocus);
  left->addWidget(Display);

  auto* grid = new QGridLayout;
  left->addLayout(grid);
  auto add = [&](const QString& caption, const QString& name, int row, int column, auto action) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    // Narrower than a push button's usual least width: four of them fit the
    // 280-pixel window.
    button->setMinimumSize(36, 24);
    // action is captured by value because add's parameter is gone by the time of a click. Refresh
    // follows the action, so the display does not lag behind the engine.
    connect(button, &QPushButton::clicked, this, [this, action] {
      action();
      Refresh();
    });
    grid->addWidget(button, row, column);
  };
  for (int digit = 1; digit <= 9; ++digit) {
    // Lays the digits out as on a keypad, 7 to 9 on top: 5 goes to row 3 - 4 / 3 = 2 and column 4
    // % 3 = 1.
    add(QString::number(digit), QStringLiteral("Calc%1").arg(digit), 3 - (digit - 1) / 3, (digit - 1) % 3,
        [this, digit] { engine_.Digit(static_cast<char>('0' + digit)); });
  }
  add(QStringLiteral("0"), QStringLiteral("Calc0"), 4, 0, [this] { engine_.Digit('0'); });
  add(QString(DecimalSeparator()), QStringLiteral("CalcSeparator"), 4, 1, [this] { engine_.Separator(); });
  add(QStringLiteral("="), QStringLiteral("CalcEquals"), 4, 2, [this] { engine_.Equals(); });
  add(QStringLiteral("C"), QStringLiteral("CalcClear"), 0, 0, [this] { engine_.Clear(); });
  add(QStringLiteral("←"), QStringLiteral("CalcBack"), 0, 1, [this] { engine_.Backspace(); });
  add(QStringLiteral("±"), QStringLiteral("CalcSign"), 0, 2, [this] { engine_.ChangeSign(); });
  add(QStringLiteral("%"), QStringLiteral("CalcPercent"), 0, 3, [this] { engine_.Percent(); });
  add(QStringLiteral("÷"), QStringLiteral("CalcDivide"), 1, 3, [this] { engine_.Operation('/'); });
  add(QStringLiteral("×"), QStringLiteral("CalcTimes"), 2, 3, [this] { engine_.Operation('*'); });
  add(QStringLiteral("−"), QStringLiteral("CalcMinus"), 3, 3, [this] { engine_.Operation('-'); });
  add(QStringLiteral("+"), QStringLiteral("CalcPlus"), 4, 3, [this] { engine_.Operation('+'); });

  auto* buttons = new QHBoxLayout;
  left->addLayout(buttons);
  B_Pasar = new QPushButton(QStringLiteral("&Pasar"), this);
  B_Pasar->setObjectName(QStringLiteral("B_Pasar"));
  B_Cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  B_Cancelar->setObjectName(QStringLiteral("B_Cancelar"));
  for (QPushButton* button : {B_Pasar, B_Cancelar}) {
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  connect(B_Pasar, &QPushButton::clicked, this, &TKelvoCalculator::Pasar);
  connect(B_Cancelar, &QPushButton::clicked, this, &QDialog::reject);

  PanelDivisas = new QWidget(this);
  PanelDivisas->setObjectName(QStringLiteral("PanelDivisas"));
  auto* panel = new QVBoxLayout(PanelDivisas);
  LabelResultado = new QLabel(QStringLiteral("0.00"), PanelDivisas);
  LabelResultado->setObjectName(QStringLiteral("LabelResultado"));
  LabelResultado->setAlignment(Qt::AlignCenter);
  LabelResultado->setFrameShape(QFrame::StyledPanel);
  LabelResultado->setMinimumHeight(60);
  LabelResultado->installEventFilter(this);
  B_DeLocal = new QPushButton(PanelDivisas);
  B_DeLocal->setObjectName(QStringLiteral("B_DeLocal"));
  B_ALocal = new QPushButton(PanelDivisas);
  B_ALocal->setObjectName(QStringLiteral("B_ALocal"));
  for (QPushButton* button : {B_DeLocal, B_ALocal}) {
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
  }
  connect(B_DeLocal, &QPushButton::clicked, this, [this] { Convert(true); });
  connect(B_ALocal, &QPushButton::clicked, this, [this] { Convert(false); });
  panel->addWidget(LabelResultado);
  panel->addWidget(B_DeLocal);
  panel->addWidget(B_ALocal);
  panel->addStretch();
  outer->addWidget(PanelDivisas);
  Refresh();
}

void TKelvoCalculator::ConfigurarDivisas() {
  const TKelvoSettings& s = Settings();
  // A Currency carries four decimals, so a setting of 6 is held at 4 and a negative one at 0.
  decimals_ = std::clamp(s.DecimalAllowMto, 0, 4);
  const bool currency = s.FactorAplicar > kFactorEpsilon || s.FactorAplicar < -kFactorEpsilon;
  PanelDivisas->setVisible(currency);
  resize(currency ? QSize(491, 381) : QSize(280, 260));
  // Drops the result of an earlier conversion, whose factor may have changed since.
  LabelResultado->setText(Amount(Currency(), decimals_));
  const QString local = QString::fromStdString(s.SimboloMonedaLocal);
  const QString applied = QString::fromStdString(s.SimboloMonAplicar);
  B_DeLocal->setText(QStringLiteral("De ") + local + QStringLiteral(" a ") + applied);
  B_ALocal->setText(QStringLiteral("De ") + applied + QStringLiteral(" a ") + local);
  Refresh();
}

void TKelvoCalculator::Refresh() { Display->setText(QString::fromStdString(engine_.Display(decimals_))); }

// With a factor of 40, a value of 100 converts to 2.50 in the applied currency, and 2.50 converts
// back to 100 local.
void TKelvoCalculator::Convert(bool to_applied) {
  const TKelvoSettings& s = Settings();
  const Currency factor = Factor();
  Currency result;
  try {
    if (to_applied) {
      // A factor of 0.00002 passes kFactorEpsilon but is zero at four decimals, so the division
      // needs its own test; the result then stays 0.
      if (factor != Currency()) result = engine_.Value() / factor;
    } else {
      result = engine_.Value() * factor;
    }
  } catch (const std::exception&) {
    // A failed calculation shows as 0; an exception must not leave a slot, since Qt does not
    // support carrying it through the event loop.
    result = Currency();
  }
  const std::string& symbol = to_applied ? s.SimboloMonAplicar : s.SimboloMonedaLocal;
  LabelResultado->setText(QString::fromStdString(symbol) + QLatin1Char(' ') + Amount(result, decimals_));
  setFocus();
}

// The value is read before the window closes, and it closes even if PasarValor writes nothing, as
// with no target or a value of 0 or less.
void TKelvoCalculator::Pasar() {
  const Currency value = engine_.Value();
  accept();
  PasarValor(SourceControl.data(), value);
}

bool TKelvoCalculator::PasarValor(QWidget* target, Currency value) {
  if (target == nullptr || value <= Currency()) return false;
  // Written as kept: up to four decimals, no thousands separator, no
  // trailing zeros.
  const QString text = QString::fromStdString(value.ToPlainString(FormatSettings().DecimalSeparator));
  if (auto* number = qobject_cast<TKelvoNumberEdit*>(target)) return number->PasteText(text);
  if (auto* edit = qobject_cast<QLineEdit*>(target)) {
    if (edit->isReadOnly()) return false;
    edit->setText(text);
    return true;
  }
  if (auto* combo = qobject_cast<QComboBox*>(target)) {
    if (combo->isEditable()) {
      if (combo->lineEdit() != nullptr && combo->lineEdit()->isReadOnly()) return false;
      combo->setEditText(text);
    } else {
      // A combo that is not editable can only select an entry with this very text; without one its
      // selection stays.
      combo->setCurrentText(text);
    }
    return true;
  }
  return false;
}

void TKelvoCalculator::showEvent(QShowEvent* event) {
  // Runs before the base handler on each show, so changed settings take effect without building
  // the window again.
  ConfigurarDivisas();
  QDialog::showEvent(event);
  setFocus();
}

void TKelvoCalculator::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // A key without a single character gives a null QChar, which fails the character tests and
  // leaves the decision to the key code.
  const QChar c = text.size() == 1 ? text[0] : QChar();
  const int key = event->key();
  // Checked first, so that Alt+X or Ctrl with a digit goes to QDialog and does not reach the
  // engine.
  if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  if (c.isDigit()) {
    engine_.Digit(static_cast<char>(c.toLatin1()));
  } else if (c == DecimalSeparator()) {
    engine_.Separator();
  } else if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/')) {
    engine_.Operation(static_cast<char>(c.toLatin1()));
  } else if (c == QLatin1Char('x') || c == QLatin1Char('X')) {
    engine_.Operation('*');
  } else if (c == QLatin1Char('%')) {
    engine_.Percent();
  } else if (c == QLatin1Char('=') || key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Handled here, Return and Enter do not reach QDialog, which would use them to press a default
    // button.
    engine_.Equals();
  } else if (key == Qt::Key_Backspace) {
    engine_.Backspace();
  } else if (key == Qt::Key_Delete) {
    engine_.Clear();
  } else {
    QDialog::keyPressEvent(event);  // Esc closes
    return;
  }
  Refresh();
  event->accept();
}

bool TKelvoCalculator::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LabelResultado && event->type() == QEvent::MouseButtonPress) {
    // Left: 2 points smaller, not below 6; right: 2 larger, not above 20.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    QFont font = LabelResultado->font();
    const int size = font.pointSize();
    // From 7 points a left click would give 5, so the size stays at 7; from 19 a right click would
    // give 21, so it stays at 19.
    if (mouse->button() == Qt::LeftButton && size - 2 >= 6) font.setPointSize(size - 2);
    if (mouse->button() == Qt::RightButton && size + 2 <= 20) font.setPointSize(size + 2);
    LabelResultado->setFont(font);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

TKelvoCalculator& KelvoCalculator(QWidget* fallback) {
  static QPointer<TKelvoCalculator> window;
  // The QPointer turns null when the parent deletes the window, so the next call builds a new one
  // instead of using a dangling pointer. fallback counts only at creation, and only while EForm is
  // null.
  if (window.isNull()) window = new TKelvoCalculator(EForm != nullptr ? EForm : fallback);
  return *window;
}
