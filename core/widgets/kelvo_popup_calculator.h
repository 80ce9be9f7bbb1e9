// The number edit's popup calculator: digits and the decimal separator,
// + − × ÷, = and C, computed in Currency (four decimals, rounded half away
// from zero). "=" reports the result to its edit; a division by zero or a
// result too large for an amount shows "Error" and reports nothing.
//
// Buttons are found by name: Calc0 … Calc9, CalcSeparator, CalcPlus,
// CalcMinus, CalcTimes, CalcDivide, CalcEquals, CalcClear; the display is
// CalcDisplay.
#pragma once

#include <functional>

#include <QFrame>

#include "core/calculator_engine.h"
#include "core/money.h"

class QLineEdit;

class TKelvoPopupCalculator : public QFrame {
  Q_OBJECT

 public:
  explicit TKelvoPopupCalculator(QWidget* parent = nullptr);

  // Called with the result when "=" gives one.
  std::function<void(Currency)> OnEquals;
  // Called when the popup hides.
  std::function<void()> OnClosed;

  // Starts from `value` as the first operand.
  void Start(Currency value);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Digit(char digit);
  void Separator();
  void Operation(char operation);
  void Equals();
  void Clear();
  void Show();

  QLineEdit* display_;
  TCalculatorEngine engine_;
};
