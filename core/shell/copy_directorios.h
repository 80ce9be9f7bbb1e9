// TCopyDirectorios, "Selección de Directorios": picks a drive, a directory
// and, optionally, files of that directory, for the backup and restore
// dialogs. The caller sets the fields, positions it (SetDirectory), shows it
// modally and reads Original and FileListBox1 afterwards: "&Aceptar" copies
// the path edit into Original, "&Cancelar" leaves Original as it was.
//
// A typed relative path is taken from SourcePath; the process's working
// directory is never changed.
#pragma once

#include <QString>

#include "core/widgets/eform.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;

class TCopyDirectorios : public TEForm {
  Q_OBJECT
 public:
  explicit TCopyDirectorios(QWidget* parent = nullptr);

  bool ActiveShort = false;     // directory only: 480 wide, no file list
  bool LockDirectorio = false;  // never offer to create a typed directory
  bool NoControlDir = false;    // no check of the typed path
  QString SourcePath;           // stored directory relative texts start from
  QString Original;             // the path given back

  // Moves the lists to the stored directory `stored` (when it exists) and
  // writes it into Data.
  void SetDirectory(const QString& stored);
  // The user chose `drive`: the directory list moves there; a drive that
  // cannot be read puts the previous one back and shows "Unidad no
  // disponible".
  void DriveComboBox1Change(const QString& drive);
  // Leaving Data: see the file's header and the directory-creation question.
  void DataExit();
  // "&Marcar Todas" (tag 0) and "&Desmarcar" (tag 1).
  void MarcarClick(QPushButton* sender);
  void B_AceptarClick();

  QLineEdit* Data = nullptr;
  TDirectoryListBox* DirectoryListBox1 = nullptr;
  TFileListBox* FileListBox1 = nullptr;
  TDriveComboBox* DriveComboBox1 = nullptr;
  QLabel* FileLabel = nullptr;
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Cancelar = nullptr;
  QPushButton* Marcar = nullptr;
  QPushButton* Desmarcar = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateMarking();
};
