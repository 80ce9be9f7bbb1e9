// "Calendario": a month calendar every window opens with Ctrl+D (and the
// preview with D). It opens on the working date; Esc closes it; a double
// click does nothing.
#pragma once

#include <QDialog>

class QCalendarWidget;

class TKelvoCalendarioForm : public QDialog {
  Q_OBJECT

 public:
  explicit TKelvoCalendarioForm(QWidget* parent = nullptr);

  QCalendarWidget* Calendario;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The window, created once on first use under the shared plain window
// (under `fallback` while there is none).
TKelvoCalendarioForm& KelvoCalendario(QWidget* fallback);
