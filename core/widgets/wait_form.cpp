/*
 * Shows a small message panel that refuses to close until a flag is set. Each activation sets the
 * text, shows the window and starts the timer; the timer's tick or a direct call then sets the
 * flag and closes. Nothing here lowers the flag, so the refusal covers only the time before the
 * first deactivation.
 */
#include "core/widgets/wait_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/kelvo_library.h"

TKelvoWaitForm::TKelvoWaitForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TKelvoWaitForm");
  setWindowTitle("Espere cargando ...");
  setSizeGripEnabled(true);
  Label1 = new QLabel("Espere cargando ...", this);
  Label1->setObjectName("Label1");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  MasterTimer = new QTimer(this);
  MasterTimer->setObjectName("MasterTimer");
  MasterTimer->setInterval(1000);
  connect(MasterTimer, &QTimer::timeout, this, &TKelvoWaitForm::MasterTimerTimer);
}

void TKelvoWaitForm::ActivateMenuItem(const QString& menu_caption) {
  ShowWith("Espere ejecutando, " + QString::fromStdString(SinAmpersand(menu_caption.toStdString(), false)) +
           " ...");
}

void TKelvoWaitForm::ActivateToolButton(const QString& button_caption) {
  ShowWith("Espere ejecutando, " + button_caption + " ...");
}

void TKelvoWaitForm::ActivateLoading(const QString& option_caption) {
  ShowWith("Espere cargando, " + option_caption + " ...");
}

void TKelvoWaitForm::ShowWith(const QString& text) {
  Label1->setText(text);
  show();
  MasterTimer->start();
  // The caller's work may keep the event loop from running, so the panel is painted and pending
  // events handled before returning.
  repaint();
  QApplication::processEvents();
}

void TKelvoWaitForm::Deactivate() {
  CloseFormProgress = true;
  close();
}

void TKelvoWaitForm::closeEvent(QCloseEvent* event) {
  if (!CloseFormProgress) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape calls reject directly, without asking closeEvent first, so the flag is tested here too.
void TKelvoWaitForm::reject() {
  if (CloseFormProgress) QDialog::reject();
}
