// The drive box, the directory list and the file list of the program's
// directory choosers (the backup's chooser TCopyDirectorios, the directory
// picker TDirectorios). Drives are the removable disks "A:" and "B:", every
// other drive letter the path mapper maps, and the mounted volumes ("/"
// always). The lists work on file-system paths and are filled synchronously
// from the disk, so a caller sees the new contents at once; the process's
// working directory is never changed. What the backup chooser shows the
// user is the stored form (StoredDirectory).
//
// Linked as in a form: the drive box drives a directory list (SetDirList),
// the directory list a file list (SetFileList).
#pragma once

#include <string>

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

class TDirectoryListBox;
class TFileListBox;

// The stored form of a file-system directory: under a mapped drive or share
// that prefix, "\" and the rest written with "\" ("A:\" for the root of a
// disk); elsewhere the path itself.
QString StoredDirectory(const std::string& native);

class TDriveComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);
  // Fills the list again from the path mapper and the mounted volumes.
  void Refresh();
  // The drive shown: "A:", "C:" or a volume such as "/".
  QString Drive() const { return currentText(); }
  // Shows `drive` (added when missing) without signalling a choice.
  void SetDrive(const QString& drive);
  // The drive of the list a file-system directory lies on: the one whose
  // directory holds it most closely ("/" when none does).
  QString DriveOf(const std::string& native) const;
  // The file-system directory of `drive`. Raises EVolumeError ("Unidad no
  // disponible") when it is not mapped or cannot be read.
  static std::string DriveDirectory(const QString& drive);

  // The directory list this box drives; from then on the box shows the
  // drive of the list's directory.
  void SetDirList(TDirectoryListBox* list);
  // Moves the linked directory list to `drive`. A drive that is not mapped
  // or cannot be read puts the list's drive back in the box and raises
  // EVolumeError ("Unidad no disponible").
  void ChangeDrive(const QString& drive);

 signals:
  // The user chose `drive` (not emitted by SetDrive).
  void DriveChosen(const QString& drive);

 private:
  TDirectoryListBox* dir_list_ = nullptr;
};

class TDirectoryListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);
  // The directory shown (a file-system path; empty until one is set).
  const std::string& Directory() const { return directory_; }
  // Shows `native`: its ancestors from the root, then its subfolders in
  // case-insensitive order (hidden ones left out); the linked file list
  // follows, then DirectoryChanged is emitted. False, with nothing changed,
  // when `native` is not a directory that can be read.
  bool SetDirectory(const std::string& native);
  // The file list that shows the files of this list's directory.
  void SetFileList(TFileListBox* list);

 signals:
  void DirectoryChanged(const QString& native);

 protected:
  // Enter opens the current entry, as a double click does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Open(QListWidgetItem* item);

  std::string directory_;
  TFileListBox* file_list_ = nullptr;
};

class TFileListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TFileListBox(QWidget* parent = nullptr);
  // Lists the regular files of `native` matching `mask` ("*.*" all of
  // them), hidden ones left out, in case-insensitive order; nothing
  // selected.
  void SetDirectory(const std::string& native, const QString& mask = QStringLiteral("*.*"));
  const std::string& Directory() const { return directory_; }
  QStringList SelectedNames() const;
  // Selects exactly the listed names among `names` (others unselected).
  void SelectNames(const QStringList& names);
  // Selects (true) or unselects every entry.
  void SelectAllFiles(bool selected);

 private:
  std::string directory_;
};
