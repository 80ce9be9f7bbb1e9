// TKelvoWaitForm: the small "Espere cargando ..." panel shown, without
// being modal, before every menu action and while a module library loads.
// It refuses to close until it has been deactivated once (a user cannot
// close it before the action it announces has started); MasterTimer's ticks
// deactivate it again whenever it was shown again.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QTimer;

class TKelvoWaitForm : public QDialog {
  Q_OBJECT
 public:
  explicit TKelvoWaitForm(QWidget* parent = nullptr);

  // Before a menu action: "Espere ejecutando, " + the item's caption
  // without its accelerator mark + " ...", or with a tool button's caption
  // as it is; then shows the window, starts MasterTimer and repaints.
  void ActivateMenuItem(const QString& menu_caption);
  void ActivateToolButton(const QString& button_caption);
  // The module-library bridge: "Espere cargando, " + caption + " ...".
  void ActivateLoading(const QString& option_caption);
  // Sets CloseFormProgress and closes the window.
  void Deactivate();
  void MasterTimerTimer() { Deactivate(); }

  QLabel* Label1 = nullptr;
  QTimer* MasterTimer = nullptr;  // one second, off at design
  bool CloseFormProgress = false;

 protected:
  // FormCloseQuery: no closing before the first deactivation.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void ShowWith(const QString& text);
};
