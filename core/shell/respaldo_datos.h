// The backup: the dialog TRespaldoDatos ("Respaldo de Datos") gathers the
// date, the source (the company's data directory unless a caller set
// ExternalPath), the target (a directory, or the disks "A:\"/"B:\"), the
// files and whether to empty the target; the copier TCopyFiles runs the
// backup (core/backup/backup_copier.h) while it shows its progress.
#pragma once

#include <QString>

#include "core/backup/backup_copier.h"
#include "core/shell/copy_dialog.h"
#include "core/shell/copy_window.h"

class QCheckBox;
class TFileListBox;

class TCopyFiles : public TCopyWindow {
  Q_OBJECT
 public:
  explicit TCopyFiles(QWidget* parent = nullptr);
  // The copier's fields (Origen, Destino, AllF, Borrar, ...), set before
  // the window is shown; its results after.
  TBackupRun Backup;

 protected:
  void FormActivate() override;
};

class TRespaldoDatos : public TCopyDialog {
  Q_OBJECT
  Q_PROPERTY(QString ExternalPath MEMBER ExternalPath)
  Q_PROPERTY(QString ExternalFile MEMBER ExternalFile)
 public:
  explicit TRespaldoDatos(QWidget* parent = nullptr);

  QString ActualDir;     // the directory the chooser started from
  QString ExternalPath;  // source set by a caller
  QString ExternalFile;  // the only file to copy, set by a caller

  void FormActivate() override;
  void SeleccionClick();
  void BorrarDestinoClick(bool checked);
  void Iniciar015Click() override;
  // A new source directory: every file again ("&Todos los archivos").
  void SourceChosen() override;

  QCheckBox* AllFiles = nullptr;
  QPushButton* Seleccion = nullptr;
  QCheckBox* BorrarDestino = nullptr;
  TFileListBox* Lista_Archivos = nullptr;  // hidden: the source's files and their marks

 private:
  // Lista_Archivos from the source edit's directory.
  void LoadLista();
  QString listed_;  // the source Lista_Archivos holds
};
