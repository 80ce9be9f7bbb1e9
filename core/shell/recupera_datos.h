// The restore: the dialog TRecupera_Datos ("Recuperar Datos") gathers the
// date, the source (a directory, or the disks "A:\"/"B:\") and the target
// (the company's data directory at first); the copier TRecuperaFiles runs
// the restore (core/backup/restore_copier.h) while it shows its progress.
#pragma once

#include "core/backup/restore_copier.h"
#include "core/shell/copy_dialog.h"
#include "core/shell/copy_window.h"

class TRestoreDataAccess;

class TRecuperaFiles : public TCopyWindow {
  Q_OBJECT
 public:
  explicit TRecuperaFiles(QWidget* parent = nullptr);
  // The copier's fields (Origen, Destino, FechaCopia, SourcePath, AllFile)
  // before the window is shown; OkRecupera after.
  TRestoreRun Restore;
  bool OkRecupera() const { return Restore.OkRecupera; }

 protected:
  void FormActivate() override;
};

class TRecupera_Datos : public TCopyDialog {
  Q_OBJECT
 public:
  // `access` (may be null) closes the program's tables for a restore into
  // the company's data directory.
  explicit TRecupera_Datos(TRestoreDataAccess* access, QWidget* parent = nullptr);

  void FormActivate() override;
  // As the shared check, and a target on "A:" or "B:" is refused with "Los
  // datos no pueden ser recuperados en la unidad especificada".
  bool Directorio_TargetExit(QLineEdit* edit) override;
  void Iniciar015Click() override;

 private:
  TRestoreDataAccess* access_;
};
