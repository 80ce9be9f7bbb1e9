/*
 * Collects what a backup needs, checks the directories and runs the copy from a modal progress
 * window. The hidden Lista_Archivos holds the source's files and their marks: LoadLista fills it,
 * SeleccionClick lets the user change the marks, and Iniciar015Click copies names and marks into
 * the copier. listed_ remembers which source was loaded, so that marks survive until the source
 * changes or all files are asked for. The Backup fields must be filled before exec(), because
 * TCopyFiles::FormActivate starts the run.
 */
#include "core/shell/respaldo_datos.h"

#include <exception>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/backup/backup_texts.h"
#include "core/backup/backup_volumes.h"
#include "core/backup/directory_check.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/copy_directorios.h"
#include "core/widgets/directory_lists.h"
#include "core/widgets/kelvo_date_edit.h"

TCopyFiles::TCopyFiles(QWidget* parent) : TCopyWindow("Respaldo de Datos", parent) {}

void TCopyFiles::FormActivate() {
  ShowDirectories(Backup.Origen, Backup.Destino);
  // Connected before Run(), which does the whole copy from within this call.
  Backup.Progress = Progress();
  Backup.Run();
}

TRespaldoDatos::TRespaldoDatos(QWidget* parent)
    : TCopyDialog("Respaldo de Datos", "Fecha del Respaldo :", "Directorio Origen :", "Directorio Destino :",
                  parent) {
  AllFiles = new QCheckBox("&Todos los archivos", this);
  AllFiles->setObjectName("AllFiles");
  AllFiles->setChecked(true);
  Seleccion = new QPushButton("S&eleccionar", this);
  Seleccion->setObjectName("Seleccion");
  Seleccion->setAutoDefault(false);
  // Set by hand to match the checked AllFiles, whose toggled signal is connected only further
  // down.
  Seleccion->setEnabled(false);
  BorrarDestino = new QCheckBox("Borrar Destino", this);
  BorrarDestino->setObjectName("BorrarDestino");
  Lista_Archivos = new TFileListBox(this);
  Lista_Archivos->setObjectName("Lista_Archivos");
  Lista_Archivos->hide();
  // toggled also fires when code changes the box, so SourceChosen and FormActivate update the
  // button too.
  connect(AllFiles, &QCheckBox::toggled, this, [this](bool checked) { Seleccion->setEnabled(!checked); });
  connect(Seleccion, &QPushButton::clicked, this, &TRespaldoDatos::SeleccionClick);
  // clicked fires for the user's own clicks and not for setChecked, so BorrarDestinoClick can
  // change the box without asking again.
  connect(BorrarDestino, &QCheckBox::clicked, this, &TRespaldoDatos::BorrarDestinoClick);
  // The choice of files on one row, each control at its own width.
  auto* files = new QHBoxLayout;
  files->addWidget(AllFiles);
  files->addWidget(Seleccion);
  files->addStretch();
  files->addWidget(BorrarDestino);
  Extras->addLayout(files);
}

void TRespaldoDatos::SourceChosen() { AllFiles->setChecked(true); }

void TRespaldoDatos::FormActivate() {
  TCopyDialog::FormActivate();
  if (!ExternalPath.isEmpty()) {
    Directorio_Source->setText(ExternalPath);
    // Must come before the loop: unchecking enables Seleccion through the toggled handler, and the
    // loop then disables it.
    AllFiles->setChecked(false);
    for (QWidget* control : std::initializer_list<QWidget*>{AllFiles, Seleccion, Directorio_Source, Help_Source}) {
      control->setEnabled(false);
    }
  } else {
    Directorio_Source->setText(QString::fromStdString(DataDirectory()).toUpper());
  }
  Directorio_Target->setText(QStringLiteral("A:\\"));
}

// Reloading would drop the marks, so a list already filled from the same source is kept. An empty
// list is read again each time.
void TRespaldoDatos::LoadLista() {
  const QString source = Directorio_Source->text();
  if (source == listed_ && Lista_Archivos->count() > 0) return;
  listed_ = source;
  try {
    Lista_Archivos->SetDirectory(BackupDirectory(source.toStdString(), OriginPath.toStdString()));
  } catch (const EVolumeError&) {
    Lista_Archivos->clear();
  }
}

// The marks travel by name: from the hidden list to the chooser before it opens, and back once it
// closes.
void TRespaldoDatos::SeleccionClick() {
  LoadLista();
  TCopyDirectorios chooser(this);
  chooser.SourcePath = OriginPath;
  chooser.Original = Directorio_Source->text();
  chooser.SetDirectory(Directorio_Source->text());
  chooser.FileListBox1->SelectNames(Lista_Archivos->SelectedNames());
  // With the directory controls locked, the names chosen still belong to the source held in
  // Lista_Archivos.
  for (QWidget* control : std::initializer_list<QWidget*>{chooser.Data, chooser.DirectoryListBox1,
                                                         chooser.DriveComboBox1}) {
    control->setEnabled(false);
  }
  chooser.exec();
  Lista_Archivos->SelectNames(chooser.FileListBox1->SelectedNames());
}

void TRespaldoDatos::BorrarDestinoClick(bool checked) {
  // Only ticking the box needs confirming; clearing it takes effect at once.
  if (!checked) return;
  const std::string question = "Todos los archivos del directorio destino " +
                               Directorio_Target->text().toStdString() + " serán " + "borrados." + "\n" +
                               "Confirme su selección.";
  // Any answer but Yes clears the tick that the click has just set.
  BorrarDestino->setChecked(MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes);
}

void TRespaldoDatos::Iniciar015Click() {
  const auto [fecha, source, target, origin] = Chosen();
  try {
    // A disk target is checked once its medium is in.
    if (!ExistingDirectory(source, origin) || (DiskDrive(target) == 0 && !ExistingDirectory(target, origin))) {
      throw EBackupError(kOperacionNoDisponible);
    }
    // Source and target are checked together here only for a directory target; a disk target skips
    // this step.
    if (DiskDrive(target) == 0) CheckBackupDirectories(source, target, origin, DataDirectory());
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  LoadLista();
  TCopyFiles copier(this);
  TBackupRun& backup = copier.Backup;
  if (AllFiles->isChecked()) {
    // Forgetting the source forces a fresh read, so files that appeared after the first load are
    // included. A manual selection is not reread, as that would lose its marks.
    listed_.clear();
    LoadLista();
  }
  // Unselected files are passed too, each with its flag; AllF tells the copier which mode was
  // chosen.
  for (int row = 0; row < Lista_Archivos->count(); ++row) {
    backup.SourceData.push_back({Lista_Archivos->item(row)->text().toStdString(), Lista_Archivos->item(row)->isSelected()});
  }
  backup.AllF = AllFiles->isChecked();
  backup.ExtFile = ExternalFile.toStdString();
  backup.Borrar = BorrarDestino->isChecked();
  backup.Origen = source;
  backup.Destino = target;
  backup.FechaCopia = fecha.toStdString();
  backup.SourcePath = origin;
  backup.DataDirectory = DataDirectory();
  copier.exec();
  // When a caller set ExternalFile the dialog ends with the copier; otherwise it stays open for
  // another backup.
  if (!ExternalFile.isEmpty()) done(mrOk);
}
