/*
 * Checks the paths chosen for a restore, then runs it from a modal progress window. The dialog
 * starts with a disk as source and the data directory as target. Iniciar015Click validates what
 * Chosen() returns, fills the copier's Restore fields and calls exec(). The fields must be set
 * before exec(), because the copier's FormActivate reads them and starts the run itself.
 */
#include "core/shell/recupera_datos.h"

#include <exception>

#include <QLabel>
#include <QLineEdit>

#include "core/backup/backup_texts.h"
#include "core/backup/backup_volumes.h"
#include "core/backup/directory_check.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_date_edit.h"

namespace {

// Looks at the first two characters: "b:\datos" matches, while "A" alone is too short to be
// indexed.
bool OnFloppy(const QString& text) {
  return text.size() >= 2 && text[1] == ':' && (text[0].toUpper() == 'A' || text[0].toUpper() == 'B');
}

}  // namespace

TRecuperaFiles::TRecuperaFiles(QWidget* parent) : TCopyWindow("Recuperar Datos", parent) {}

void TRecuperaFiles::FormActivate() {
  ShowDirectories(Restore.Origen, Restore.Destino);
  Restore.Progress = Progress();
  Restore.Run();
}

TRecupera_Datos::TRecupera_Datos(TRestoreDataAccess* access, QWidget* parent)
    : TCopyDialog("Recuperar Datos", "Fecha  :", "Directorio Origen :", "Directorio Destino :", parent),
      access_(access) {}

void TRecupera_Datos::FormActivate() {
  TCopyDialog::FormActivate();
  Directorio_Source->setText(QStringLiteral("A:\\"));
  Directorio_Target->setText(QString::fromStdString(DataDirectory()).toUpper());
}

bool TRecupera_Datos::Directorio_TargetExit(QLineEdit* edit) {
  // The shared check goes first; its refusal stands without a second message.
  if (!TCopyDialog::Directorio_TargetExit(edit)) return false;
  if (edit == Directorio_Target && OnFloppy(edit->text())) {
    MessageDlg(kRecuperarEnUnidad, mtError, mbOK);
    return false;
  }
  return true;
}

void TRecupera_Datos::Iniciar015Click() {
  const auto [fecha, source, target, origin] = Chosen();
  try {
    // Tested again because the run takes the target as it stands now, including text set without
    // the field's exit check.
    if (OnFloppy(Directorio_Target->text())) throw EBackupError(kRecuperarEnUnidad);
    // A disk source is checked once its medium is in.
    if ((DiskDrive(source) == 0 && !ExistingDirectory(source, origin)) || !ExistingDirectory(target, origin)) {
      throw EBackupError(kOperacionNoDisponible);
    }
    // Source and target are checked together just for a directory source; a disk source skips this
    // step.
    if (DiskDrive(source) == 0) CheckBackupDirectories(source, target, origin);
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  TRecuperaFiles copier(this);
  TRestoreRun& restore = copier.Restore;
  restore.Origen = source;
  restore.Destino = target;
  restore.FechaCopia = fecha.toStdString();
  restore.SourcePath = origin;
  restore.DataDirectory = DataDirectory();
  restore.DataAccess = access_;
  copier.exec();
}
