// "Calculadora": the desk calculator every window opens with Ctrl+T (and
// the preview with T or F5). It can convert its value between the local
// currency and the one the company applies to prices, and "&Pasar" writes
// its value into the control that had the focus (SourceControl).
#pragma once

#include <QDialog>

#include "core/calculator_engine.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TKelvoCalculator : public QDialog {
  Q_OBJECT

 public:
  explicit TKelvoCalculator(QWidget* parent = nullptr);

  QLineEdit* Display;
  QWidget* PanelDivisas;
  QLabel* LabelResultado;
  QPushButton* B_DeLocal;   // "De Bs a $": value ÷ FactorAplicar
  QPushButton* B_ALocal;    // "De $ a Bs": value × FactorAplicar
  QPushButton* B_Pasar;
  QPushButton* B_Cancelar;

  TCalculatorEngine& Engine() { return engine_; }
  // Lays the window out from the settings: the currency panel only with a
  // factor, 491 × 381 then, else 280 × 260; the amount decimals.
  void ConfigurarDivisas();
  // Writes `value` into `target` as "&Pasar" does: only a control with a
  // text that is not read-only, and a value above 0; a number edit takes
  // it as a paste. Answers whether it was written.
  static bool PasarValor(QWidget* target, Currency value);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh();
  void Convert(bool to_applied);
  void Pasar();

  TCalculatorEngine engine_;
  int decimals_ = 2;
};

// The window, created once on first use under the shared plain window
// (under `fallback` while there is none).
TKelvoCalculator& KelvoCalculator(QWidget* fallback);
