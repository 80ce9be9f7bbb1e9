// TTimeOutForm: the countdown "Aplicación inactiva" a master window's
// inactivity timer shows. It counts _MASTERTIMEREMAIN seconds down ("%3d");
// "&Cancelar" closes it and the program goes on; when the count ends it
// closes and runs its expiry action (the program's: the main window's Tag
// becomes 2,147,483,647 and the main window closes). At most one exists:
// ShowTimeOut shows none while TimeOutForm is set. It frees itself when
// closed and clears TimeOutForm.
#pragma once

#include <functional>

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TTimeOutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TTimeOutForm(std::function<void()> on_expiry, QWidget* parent = nullptr);
  ~TTimeOutForm() override;

  // One second of the count (the one-second clock calls it; tests too).
  void Tick();

  int TimeRemain = 0;
  int TimeElapsed = 0;
  QLabel* LabelRemain = nullptr;
  QPushButton* B_Cancelar = nullptr;
  QTimer* Clock = nullptr;

 private:
  std::function<void()> on_expiry_;
};

// The countdown while it exists.
extern TTimeOutForm* TimeOutForm;

// Creates and shows the countdown unless one is shown; answers it.
TTimeOutForm* ShowTimeOut(std::function<void()> on_expiry);
