/*
 * Lets the user settle on a directory, where Data's text is the answer and the drive, directory
 * and file lists only help to fill it. A move in the lists flows through DirectoryChanged into
 * Data in stored form; a text given to Start flows the other way, through NativeOf to a native
 * path and ShowDirectory to the lists. SourcePath has to be set before Start, which already
 * resolves against it, and IsOnlyDirectory before the dialog is shown. Accepting checks the text
 * against the disk and may create the directory.
 */
#include "core/shell/directorios_form.h"

#include <filesystem>
#include <system_error>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/backup/backup_volumes.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/shell/app_exception.h"
#include "core/widgets/directory_lists.h"

namespace {

constexpr const char* kCrearDirectorio = "El directorio de datos no existe. Desea crearlo ?  ";
constexpr const char* kNoCreado = "El directorio propuesto no pudo ser creado";

// Looks at the first two characters only: "C:\DATOS", "C:DATOS" and "\\SERVER\DATOS" count as
// absolute, "DATOS" and an empty text do not.
bool IsAbsolute(const QString& text) {
  return text.startsWith('/') || text.startsWith('\\') || (text.size() > 1 && text[1] == ':');
}

}  // namespace

// An empty text stays empty, since adding the delimiter would turn "no directory" into the root
// "\". "C:\DATOS" becomes "C:\DATOS\", while "C:/DATOS/" is returned as it is.
QString ConDelimitador(const QString& directory) {
  if (directory.isEmpty() || directory.endsWith('\\') || directory.endsWith('/')) return directory;
  return directory + "\\";
}

TDirectorios::TDirectorios(QWidget* parent) : QDialog(parent) {
  setObjectName("Directorios");
  setWindowTitle("Directorios");
  auto* data_label = new QLabel("Nombre del directorio", this);
  Data = new QLineEdit(this);
  Data->setObjectName("Data");
  data_label->setBuddy(Data);
  auto* directory_label = new QLabel("Directorios", this);
  DirectoryListBox1 = new TDirectoryListBox(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  directory_label->setBuddy(DirectoryListBox1);
  auto* drive_label = new QLabel("Unidad  :", this);
  DriveComboBox1 = new TDriveComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  drive_label->setBuddy(DriveComboBox1);
  FilesLabel = new QLabel("Archivo de datos", this);
  FileListBox1 = new TFileListBox(this);
  FileListBox1->setObjectName("FileListBox1");
  FilesLabel->setBuddy(FileListBox1);
  DirectoryListBox1->SetFileList(FileListBox1);
  DriveComboBox1->SetDirList(DirectoryListBox1);
  auto* filter_label = new QLabel("Filtro :", this);
  auto* filter = new QComboBox(this);
  filter->setObjectName("FilterComboBox1");
  filter->addItem("Todos (*.*)|*.*| ");
  filter->setEnabled(false);
  filter_label->setBuddy(filter);
  B_Aceptar = new QPushButton("&Aceptar", this);
  B_Aceptar->setObjectName("B_Aceptar");
  B_Aceptar->setDefault(true);
  B_Cancelar = new QPushButton("&Cancelar", this);
  B_Cancelar->setObjectName("B_Cancelar");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(filter_label);
  buttons->addWidget(filter);
  buttons->addStretch();
  buttons->addWidget(B_Aceptar);
  buttons->addWidget(B_Cancelar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(data_label);
  layout->addWidget(Data);
  for (QWidget* widget : std::initializer_list<QWidget*>{directory_label, DirectoryListBox1, drive_label,
                                                          DriveComboBox1, FilesLabel, FileListBox1}) {
    layout->addWidget(widget);
  }
  layout->addLayout(buttons);

  // Replaces whatever Data held. The delimiter goes in before ExtraDir, so a directory stored as
  // "C:\DATOS" with ExtraDir "EMP" gives "C:\DATOS\EMP".
  connect(DirectoryListBox1, &TDirectoryListBox::DirectoryChanged, this, [this](const QString& directory) {
    Data->setText(ConDelimitador(QString::fromStdString(TPathMapper::ToStored(directory.toStdString()))) + ExtraDir);
  });
  connect(DriveComboBox1, &TDriveComboBox::DriveChosen, this, &TDirectorios::DriveComboBox1Change);
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { RunHandler([this] { AceptarClick(); }); });
  connect(B_Cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// With SourcePath "C:\DATOS", the text "EMP" resolves as "C:\DATOS\EMP" and an empty text as the
// source folder itself. An empty result means that no native path exists, so callers test for it
// before touching the disk.
QString TDirectorios::NativeOf(const QString& text) const {
  const QString full = IsAbsolute(text) || SourcePath.isEmpty() ? text : ConDelimitador(SourcePath) + text;
  const std::string stored = full.toStdString();
  try {
    return QString::fromStdString(PathMapper().Resolve(stored));
  } catch (const EPathError&) {
    return {};  // a drive with no mapping: nothing there
  }
}

// Moving the list can emit DirectoryChanged, whose handler rewrites Data. The text is therefore
// saved first and put back afterwards; otherwise a relative text would turn into a full path with
// ExtraDir added.
void TDirectorios::ShowDirectory(const std::string& directory) {
  const QString text = Data->text();
  DirectoryListBox1->SetDirectory(directory);
  Data->setText(text);
}

void TDirectorios::Start(const QString& text) {
  Data->setText(text);
  const QString native = NativeOf(text);
  // The lists move there; the caller's text stays as written.
  if (!native.isEmpty()) ShowDirectory(native.toStdString());
}

void TDirectorios::showEvent(QShowEvent* event) {
  FilesLabel->setVisible(!IsOnlyDirectory);
  FileListBox1->setVisible(!IsOnlyDirectory);
  FileListBox1->setSelectionMode(IsOnlyDirectory ? QAbstractItemView::SingleSelection
                                                 : QAbstractItemView::MultiSelection);
  // Lists already placed by Start keep their directory; this is the starting point for a dialog
  // shown without one.
  if (DirectoryListBox1->Directory().empty()) {
    ShowDirectory(NativeOf(SourcePath.isEmpty() ? QString("/") : SourcePath).toStdString());
  }
  QDialog::showEvent(event);
}

void TDirectorios::DriveComboBox1Change(const QString& drive) {
  RunHandler([this, &drive] {
    try {
      DriveComboBox1->ChangeDrive(drive);
    } catch (const EVolumeError& error) {
      throw ErrorMessages(error.what());
    }
  });
}

// With ExtraDir set or the text blank, the disk is not consulted and the dialog simply accepts.
// Otherwise a missing directory is offered for creation, and an answer other than Yes creates
// nothing but still accepts the text. A throw leaves before done, which keeps the dialog open.
void TDirectorios::AceptarClick() {
  const QString text = Data->text().trimmed();
  if (ExtraDir.trimmed().isEmpty() && !text.isEmpty()) {
    const QString native = NativeOf(text);
    std::error_code error;
    // The error_code overload makes a path that cannot be examined count as missing instead of
    // throwing a filesystem exception.
    if (native.isEmpty() || !std::filesystem::is_directory(native.toStdString(), error)) {
      if (MessageDlg(kCrearDirectorio, mtWarning, mbYes | mbNo) == mrYes) {
        if (native.isEmpty()) throw ErrorMessages(kNoCreado);
        std::filesystem::create_directories(native.toStdString(), error);
        // Success needs both no reported error and a directory really present on disk.
        if (error || !std::filesystem::is_directory(native.toStdString())) throw ErrorMessages(kNoCreado);
        ShowDirectory(native.toStdString());
      }
    }
  }
  const QStringList files = FileListBox1->SelectedNames();
  // Several files can be selected when the file list is shown, but only the first name is handed
  // on.
  _FileTarget = files.isEmpty() ? QString() : files.first();
  done(QDialog::Accepted);
}
