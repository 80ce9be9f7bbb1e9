// The drive box, the directory list and the file list of the program's
// directory choosers (the backup's chooser TCopyDirectorios, the directory
// picker TDirectorios). Drives are the removable disks "A:" and "B:", every
// other drive letter the path mapper maps, and "/" for the rest of the file
// system. The lists work on file-system paths; what the user reads and
// types is the stored form (StoredDirectory).
#pragma once

#include <string>

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

// The stored form of a file-system directory: under a mapped drive or share
// that prefix, "\" and the rest written with "\" ("A:\" for the root of a
// disk); elsewhere the path itself.
QString StoredDirectory(const std::string& native);

class TDriveComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);
  // Fills the list again from the path mapper.
  void Refresh();
  // The drive shown: "A:", "C:" or "/".
  QString Drive() const { return currentText(); }
  // Shows `drive` (added when missing) without signalling a choice.
  void SetDrive(const QString& drive);
  // The drive a file-system directory lies on ("/" when none maps it).
  static QString DriveOf(const std::string& native);
  // The file-system directory of `drive`. Raises EVolumeError ("Unidad no
  // disponible") when it is not mapped or cannot be read.
  static std::string DriveDirectory(const QString& drive);

 signals:
  // The user chose `drive` (not emitted by SetDrive).
  void DriveChosen(const QString& drive);
};

class TDirectoryListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);
  // The directory shown (a file-system path).
  const std::string& Directory() const { return directory_; }
  // Shows `native`: its ancestors from the root, then its subfolders in
  // case-insensitive order (hidden ones left out); emits DirectoryChanged.
  void SetDirectory(const std::string& native);

 signals:
  void DirectoryChanged(const QString& native);
  // A double click, after the list moved there.
  void DirectoryDoubleClicked(const QString& native);

 private:
  std::string directory_;
};

class TFileListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TFileListBox(QWidget* parent = nullptr);
  // Lists the regular files of `native` matching `mask`, in
  // case-insensitive order; nothing selected.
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
