// TDirectorios, the directory picker ("Directorios"): the user types or
// picks a directory; one that does not exist is offered for creation with
// all its missing levels. A relative text is taken from SourcePath (else
// from the path mapper's base directory); the process's working directory
// is never changed.
//
// Use: set Data's text (Start), IsOnlyDirectory, show modally; on OK read
// Data's text (callers add a trailing delimiter).
#pragma once

#include <string>

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;

class TDirectorios : public QDialog {
  Q_OBJECT

 public:
  explicit TDirectorios(QWidget* parent = nullptr);

  QString SourcePath;          // stored folder relative texts start from; "" none
  QString ExtraDir;            // appended to a directory chosen in the list
  QString _FileTarget;         // the file chosen, after OK
  bool IsOnlyDirectory = false;  // directory-only mode: no file list

  // Data takes `text`; the lists move to it when it names a directory.
  void Start(const QString& text);
  // The native directory a text of Data names.
  QString NativeOf(const QString& text) const;

  QLineEdit* Data = nullptr;  // "Nombre del directorio"
  TDirectoryListBox* DirectoryListBox1 = nullptr;  // "Directorios"
  TDriveComboBox* DriveComboBox1 = nullptr;        // "Unidad  :"
  QLabel* FilesLabel = nullptr;                    // "Archivo de datos"
  TFileListBox* FileListBox1 = nullptr;
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Cancelar = nullptr;

  // "&Aceptar": the existence check and creation offer, then OK. Raises
  // "El directorio propuesto no pudo ser creado" (the dialog stays open).
  void AceptarClick();
  // The user chose `drive`: the lists move there; a drive that cannot be
  // read puts the previous one back and raises "Unidad no disponible".
  void DriveComboBox1Change(const QString& drive);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Moves the lists to the native `directory`, Data keeping its text.
  void ShowDirectory(const std::string& directory);
};

// The text of a directory as the company window stores it: ends in "\".
QString ConDelimitador(const QString& directory);
