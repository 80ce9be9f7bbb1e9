/*
 * Lets the user reach a directory by drive, by list or by typing, and keeps these views in step.
 * The drive box drives the directory list, which drives the file list and writes its position into
 * Data. Typed text takes the opposite way: DataExit checks it, offers to create a missing
 * directory and then moves the lists. Callers must set SourcePath before SetDirectory, because
 * relative texts are resolved from it.
 */
#include "core/shell/copy_directorios.h"

#include <filesystem>
#include <system_error>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/backup/backup_volumes.h"
#include "core/backup/directory_check.h"
#include "core/prompt_service.h"
#include "core/widgets/directory_lists.h"
#include "core/widgets/kelvo_prop.h"

namespace {

constexpr int kShortWidth = 480;
constexpr int kShortListWidth = 440;
constexpr const char* kCrearDirectorio = "El directorio de datos no existe. Desea crearlo ?.";
constexpr const char* kNoCreado = "El directorio propuesto no pudo ser creado";

}  // namespace

TCopyDirectorios::TCopyDirectorios(QWidget* parent) : TEForm(parent) {
  setWindowTitle("Selección de Directorios");
  Data = new QLineEdit(QStringLiteral("*.*"), this);
  Data->setObjectName("Data");
  Data->installEventFilter(this);
  DirectoryListBox1 = new TDirectoryListBox(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  FileListBox1 = new TFileListBox(this);
  FileListBox1->setObjectName("FileListBox1");
  DriveComboBox1 = new TDriveComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  FileLabel = new QLabel("Archivos :", this);
  B_Aceptar = new QPushButton("&Aceptar", this);
  B_Aceptar->setObjectName("B_Aceptar");
  B_Cancelar = new QPushButton("&Cancelar", this);
  B_Cancelar->setObjectName("B_Cancelar");
  Marcar = new QPushButton("&Marcar Todas", this);
  Marcar->setObjectName("Marcar");
  SetComponentTag(Marcar, 0);
  Desmarcar = new QPushButton("&Desmarcar", this);
  Desmarcar->setObjectName("Desmarcar");
  SetComponentTag(Desmarcar, 1);
  for (QPushButton* button : {B_Aceptar, B_Cancelar, Marcar, Desmarcar}) button->setAutoDefault(false);

  DirectoryListBox1->SetFileList(FileListBox1);
  DriveComboBox1->SetDirList(DirectoryListBox1);
  // Each move of the directory list overwrites Data with the stored form of the new directory, so
  // code that wants another text there must set it after the move.
  connect(DirectoryListBox1, &TDirectoryListBox::DirectoryChanged, this, [this](const QString& native) {
    Data->setText(StoredDirectory(native.toStdString()));
    UpdateMarking();
  });
  connect(DriveComboBox1, &TDriveComboBox::DriveChosen, this, &TCopyDirectorios::DriveComboBox1Change);
  connect(B_Aceptar, &QPushButton::clicked, this, &TCopyDirectorios::B_AceptarClick);
  connect(B_Cancelar, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(Marcar, &QPushButton::clicked, this, [this] { MarcarClick(Marcar); });
  connect(Desmarcar, &QPushButton::clicked, this, [this] { MarcarClick(Desmarcar); });

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Directorio :", this), 0, 0);
  grid->addWidget(Data, 1, 0, 1, 2);
  grid->addWidget(DirectoryListBox1, 2, 0);
  grid->addWidget(FileLabel, 0, 1);
  grid->addWidget(FileListBox1, 2, 1);
  grid->addWidget(new QLabel("Unidad :", this), 3, 0);
  grid->addWidget(DriveComboBox1, 4, 0);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Marcar);
  buttons->addWidget(Desmarcar);
  buttons->addStretch();
  buttons->addWidget(B_Aceptar);
  buttons->addWidget(B_Cancelar);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // Sets the starting state, as no DirectoryChanged may have arrived yet.
  UpdateMarking();
}

// ActiveShort is read at show time, so the caller can still set it after construction.
void TCopyDirectorios::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (!ActiveShort) return;
  resize(kShortWidth, height());
  Data->setFixedWidth(kShortListWidth);
  DirectoryListBox1->setFixedWidth(kShortListWidth);
  // The list type is spelled out because the pointers have different classes and no common type
  // could be deduced.
  for (QWidget* hidden : std::initializer_list<QWidget*>{FileListBox1, FileLabel, Marcar, Desmarcar}) hidden->hide();
}

// The event is passed on, so Data still does its own handling of the lost focus.
bool TCopyDirectorios::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == Data && event->type() == QEvent::FocusOut) DataExit();
  return TEForm::FormEventFilter(watched, event);
}

void TCopyDirectorios::UpdateMarking() {
  const bool any = FileListBox1->count() > 0;
  Marcar->setEnabled(any);
  Desmarcar->setEnabled(any);
}

void TCopyDirectorios::SetDirectory(const QString& stored) {
  try {
    const std::string native = BackupDirectory(stored.toStdString(), SourcePath.toStdString());
    std::error_code error;
    // The error_code overload does not throw: an unreadable or missing path counts as no directory
    // and the lists stay put.
    if (std::filesystem::is_directory(native, error)) DirectoryListBox1->SetDirectory(native);
  } catch (const EVolumeError&) {
    // A drive without its medium: the lists stay where they are.
  }
  // Set last, and even when the lists did not move, so Data shows the caller's own text: a
  // relative "DATOS" stays "DATOS" rather than the full path.
  Data->setText(stored);
}

// Caught here because this runs as a slot, and exceptions must not travel through Qt's signal
// delivery.
void TCopyDirectorios::DriveComboBox1Change(const QString& drive) {
  try {
    DriveComboBox1->ChangeDrive(drive);
  } catch (const EVolumeError& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
}

// An empty text, or any text under NoControlDir, is left alone. An existing directory moves the
// lists; a missing one is kept as typed under LockDirectorio, and otherwise the user is asked
// about creating it.
void TCopyDirectorios::DataExit() {
  if (NoControlDir) return;
  const std::string text = Data->text().trimmed().toStdString();
  if (text.empty()) return;
  const std::string source_path = SourcePath.toStdString();
  if (ExistingDirectory(text, source_path)) {
    DirectoryListBox1->SetDirectory(BackupDirectory(text, source_path));
    Data->setText(QString::fromStdString(text));
    return;
  }
  if (LockDirectorio) return;
  if (MessageDlg(kCrearDirectorio, mtConfirmation, mbYes | mbNo) != mrYes) {
    // Answering no drops the typed text for the path the chooser was opened with.
    Data->setText(Original);
    return;
  }
  std::error_code error;
  std::string native;
  try {
    native = BackupDirectory(text, source_path);
    std::filesystem::create_directories(native, error);
  } catch (const EVolumeError&) {
    // Turned into an error code so that a drive without its medium and a failed creation end in
    // the same message below.
    error = std::make_error_code(std::errc::no_such_device);
  }
  // create_directories also returns false for a directory that already exists, so success is
  // judged by the error code and a fresh look at the path.
  if (error || !std::filesystem::is_directory(native, error)) {
    MessageDlg(kNoCreado, mtError, mbOK);
    return;
  }
  DriveComboBox1->Refresh();
  DirectoryListBox1->SetDirectory(native);
  Data->setText(QString::fromStdString(text));
}

void TCopyDirectorios::MarcarClick(QPushButton* sender) {
  FileListBox1->SelectAllFiles(ComponentTag(sender) == 0);
}

void TCopyDirectorios::B_AceptarClick() {
  // Must come before Original is overwritten, since DataExit may restore Data from it. With
  // Original "C:\A" and "C:\B" refused for creation, the caller gets "C:\A" back.
  DataExit();
  Original = Data->text();
  done(mrOk);
}
