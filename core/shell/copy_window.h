// The window the backup copier TCopyFiles and the restore copier
// TRecuperaFiles share: both directories, two message lines, the four
// counters and two progress bars, fed through a TCopyProgress. Its work
// runs once it is shown (the activation); an error is shown with its
// message, and the window closes itself when the work returns.
#pragma once

#include <QDialog>

#include "core/backup/backup_progress.h"

class QLabel;
class QProgressBar;

class TCopyWindow : public QDialog {
  Q_OBJECT
 public:
  TCopyWindow(const QString& caption, QWidget* parent);

  // The progress callbacks bound to this window's labels and bars.
  TCopyProgress Progress();
  // The source and target labels (each with a trailing "\").
  void ShowDirectories(const std::string& origen, const std::string& destino);

  QLabel* LabelOrigen = nullptr;
  QLabel* LabelDestino = nullptr;
  QLabel* Mensaje_Uno = nullptr;
  QLabel* Mensaje_Dos = nullptr;
  QLabel* ArchivosACopiar = nullptr;
  QLabel* BytesACopiar = nullptr;
  QLabel* ArchivosCopiados = nullptr;
  QLabel* BytesCopiados = nullptr;
  QProgressBar* ProgressBarUno = nullptr;
  QProgressBar* ProgressBarDos = nullptr;

 protected:
  // The whole work of the window; errors it raises are shown.
  virtual void FormActivate() = 0;
  void showEvent(QShowEvent* event) override;

 private:
  bool started_ = false;
};
