/*
 * Shows a running copy and starts it by itself. The first show queues FormActivate, the derived
 * class's work, which reports through the callbacks from Progress(). Everything runs on the
 * window's own thread, so the display is refreshed only when the work calls Idle.
 */
#include "core/shell/copy_window.h"

#include <exception>

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/backup/directory_check.h"
#include "core/prompt_service.h"

namespace {

// The maximum is at least 1 because a QProgressBar with range 0 to 0 turns into a busy indicator;
// 0 of 0 thus shows an empty bar.
void SetBar(QProgressBar* bar, int64_t position, int64_t maximum) {
  // A bar counts in int; file counts never come near its limit.
  bar->setMaximum(static_cast<int>(std::max<int64_t>(maximum, 1)));
  // QProgressBar ignores a value outside its range, hence the maximum is set first and the
  // position capped: 12 of 10 shows as 10.
  bar->setValue(static_cast<int>(std::min(position, maximum)));
}

}  // namespace

TCopyWindow::TCopyWindow(const QString& caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  setModal(true);
  LabelOrigen = new QLabel(this);
  LabelDestino = new QLabel(this);
  Mensaje_Uno = new QLabel(this);
  Mensaje_Uno->setObjectName("Mensaje_Uno");
  Mensaje_Dos = new QLabel(this);
  Mensaje_Dos->setObjectName("Mensaje_Dos");
  ArchivosACopiar = new QLabel(this);
  BytesACopiar = new QLabel(this);
  ArchivosCopiados = new QLabel(this);
  BytesCopiados = new QLabel(this);
  ProgressBarUno = new QProgressBar(this);
  ProgressBarDos = new QProgressBar(this);
  auto* form = new QFormLayout;
  form->addRow("Origen :", LabelOrigen);
  form->addRow("Destino :", LabelDestino);
  form->addRow("Archivos a copiar", ArchivosACopiar);
  form->addRow("Bytes a copiar", BytesACopiar);
  form->addRow("Archivos Copiados", ArchivosCopiados);
  form->addRow("Bytes Copiados", BytesCopiados);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(Mensaje_Uno);
  layout->addWidget(ProgressBarUno);
  layout->addWidget(Mensaje_Dos);
  layout->addWidget(ProgressBarDos);
}

// The callbacks hold a plain pointer to this window, so the returned object must not be used after
// the window is gone.
TCopyProgress TCopyWindow::Progress() {
  TCopyProgress progress;
  progress.MensajeUno = [this](const std::string& text) { Mensaje_Uno->setText(QString::fromStdString(text)); };
  progress.MensajeDos = [this](const std::string& text) { Mensaje_Dos->setText(QString::fromStdString(text)); };
  progress.ACopiar = [this](const std::string& files, const std::string& kilobytes) {
    ArchivosACopiar->setText(QString::fromStdString(files));
    BytesACopiar->setText(QString::fromStdString(kilobytes));
  };
  progress.Copiados = [this](const std::string& files, const std::string& kilobytes) {
    ArchivosCopiados->setText(QString::fromStdString(files));
    BytesCopiados->setText(QString::fromStdString(kilobytes));
  };
  progress.BarraUno = [this](int64_t position, int64_t maximum) { SetBar(ProgressBarUno, position, maximum); };
  progress.BarraDos = [this](int64_t position, int64_t maximum) { SetBar(ProgressBarDos, position, maximum); };
  // Lets the labels and bars repaint during the work, while clicks and keys stay queued until it
  // is over.
  progress.Idle = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  return progress;
}

void TCopyWindow::ShowDirectories(const std::string& origen, const std::string& destino) {
  LabelOrigen->setText(QString::fromStdString(WithBackslash(origen)));
  LabelDestino->setText(QString::fromStdString(WithBackslash(destino)));
}

void TCopyWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once; the work must start only once.
  if (started_) return;
  started_ = true;
  // Queued instead of called directly, so showing the window finishes before the long work begins.
  QTimer::singleShot(0, this, [this] {
    try {
      FormActivate();
    } catch (const std::exception& error) {
      MessageDlg(error.what(), mtError, mbOK);
    }
    // Reached after an error too, so Accepted does not tell the caller that the work succeeded.
    done(Accepted);
  });
}
