// The drive combo, directory list and file list of the directory choosers,
// as one widget. Drives are the path mapper's configured prefixes ("C:",
// "\\SERVER\DATOS") followed by the mounted volumes. Every list is filled
// synchronously from the disk when the directory changes, so a caller (or a
// test) sees the new contents at once; the process's working directory is
// never changed.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;

class TDirectoryLists : public QWidget {
  Q_OBJECT

 public:
  explicit TDirectoryLists(QWidget* parent = nullptr);

  // Moves the lists to the native directory `directory`; false (lists
  // unchanged) when it cannot be read.
  bool SetDirectory(const QString& directory);
  // The native directory shown, without a trailing "/" (except the root).
  const QString& Directory() const { return directory_; }
  // Lists the directory again (after one was created in it).
  void Refresh();
  // Shows or hides the file list and its label.
  void SetFilesVisible(bool visible);
  // The selected file names (several when the file list allows it).
  QStringList SelectedFiles() const;

  QComboBox* DriveCombo = nullptr;     // "Unidad  :"
  QListWidget* DirectoryList = nullptr;  // "Directorios": ".." and the subdirectories
  QLabel* FilesLabel = nullptr;         // "Archivo de datos"
  QListWidget* FileList = nullptr;      // the directory's files

 signals:
  // The directory shown changed (by the list, the drive or SetDirectory).
  void DirectoryChanged(const QString& directory);

 private:
  void FillDrives();
  // A drive was chosen: the lists move to it, or the combo returns to the
  // directory's drive and "Unidad no disponible" is raised.
  void DriveChosen(int index);
  void EntryActivated(int row);
  // The combo index of the drive that holds `directory` (-1 when none).
  int DriveOf(const QString& directory) const;

  QString directory_;
  QStringList drive_roots_;  // native root of each combo entry
  bool filling_ = false;     // the combo is being set by the program
};
