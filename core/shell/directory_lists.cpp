/*
 * Keeps a drive combo, a directory list and a file list showing one native directory. A move from
 * the combo, the list or a caller goes through SetDirectory, which checks the target, refills the
 * lists, points the combo at the matching drive and then emits DirectoryChanged. The flag filling_
 * marks the moments when the program itself changes the combo, so that the combo's signal is not
 * taken for a user's choice.
 */
#include "core/shell/directory_lists.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QStorageInfo>
#include <QVBoxLayout>

#include "core/path_mapper.h"
#include "core/shell/app_exception.h"

namespace {

constexpr const char* kUnidadNoDisponible = "Unidad no disponible";

QString Clean(const QString& directory) { return QDir::cleanPath(directory); }

}  // namespace

TDirectoryLists::TDirectoryLists(QWidget* parent) : QWidget(parent) {
  auto* drive_label = new QLabel("Unidad  :", this);
  DriveCombo = new QComboBox(this);
  DriveCombo->setObjectName("DriveComboBox1");
  drive_label->setBuddy(DriveCombo);
  auto* directory_label = new QLabel("Directorios", this);
  DirectoryList = new QListWidget(this);
  DirectoryList->setObjectName("DirectoryListBox1");
  FilesLabel = new QLabel("Archivo de datos", this);
  FileList = new QListWidget(this);
  FileList->setObjectName("FileListBox1");
  FileList->setSelectionMode(QAbstractItemView::ExtendedSelection);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(directory_label);
  layout->addWidget(DirectoryList);
  layout->addWidget(drive_label);
  layout->addWidget(DriveCombo);
  layout->addWidget(FilesLabel);
  layout->addWidget(FileList);

  FillDrives();
  connect(DriveCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!filling_) RunHandler([this, index] { DriveChosen(index); });
  });
  connect(DirectoryList, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { EntryActivated(DirectoryList->row(item)); });
}

// Each combo entry is added together with its root, because the combo index is later used to look
// up drive_roots_. Configured prefixes go first, so a mounted volume with the same root as "C:" is
// skipped and appears under the prefix alone.
void TDirectoryLists::FillDrives() {
  filling_ = true;
  DriveCombo->clear();
  drive_roots_.clear();
  for (const auto& [prefix, directory] : PathMapper().Prefixes()) {
    DriveCombo->addItem(QString::fromStdString(prefix));
    drive_roots_.append(Clean(QString::fromStdString(PathMapper().ToNative(prefix + "\\"))));
  }
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid()) continue;
    const QString root = Clean(volume.rootPath());
    if (drive_roots_.contains(root)) continue;
    DriveCombo->addItem(root);
    drive_roots_.append(root);
  }
  filling_ = false;
}

int TDirectoryLists::DriveOf(const QString& directory) const {
  // The longest root the directory lies in.
  int best = -1;
  qsizetype length = -1;
  for (int i = 0; i < drive_roots_.size(); ++i) {
    const QString& root = drive_roots_[i];
    // The added "/" keeps "/mnt/datos2" out of the root "/mnt/datos". The root "/" needs its own
    // test, as adding a slash would give "//". For "/mnt/datos/emp" both "/" and "/mnt/datos"
    // match, and length 10 beats 1.
    const bool inside = directory == root || root == "/" || directory.startsWith(root + "/");
    if (inside && root.size() > length) {
      best = i;
      length = root.size();
    }
  }
  return best;
}

bool TDirectoryLists::SetDirectory(const QString& directory) {
  const QString target = Clean(directory);
  QDir dir(target);
  // Tested before directory_ changes, so a refused move leaves the lists, the combo and the signal
  // untouched.
  if (!dir.exists() || !QFileInfo(target).isReadable()) return false;
  directory_ = target;
  Refresh();
  filling_ = true;
  // When no root holds the directory the index is -1, which leaves the combo without a selection.
  DriveCombo->setCurrentIndex(DriveOf(directory_));
  filling_ = false;
  emit DirectoryChanged(directory_);
  return true;
}

void TDirectoryLists::Refresh() {
  QDir dir(directory_);
  DirectoryList->clear();
  if (!dir.isRoot()) DirectoryList->addItem("..");
  DirectoryList->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
  FileList->clear();
  FileList->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

void TDirectoryLists::SetFilesVisible(bool visible) {
  FilesLabel->setVisible(visible);
  FileList->setVisible(visible);
}

QStringList TDirectoryLists::SelectedFiles() const {
  QStringList names;
  for (const QListWidgetItem* item : FileList->selectedItems()) names.append(item->text());
  return names;
}

void TDirectoryLists::DriveChosen(int index) {
  // Qt reports -1 when the combo loses its selection; that is no drive to move to.
  if (index < 0 || index >= drive_roots_.size()) return;
  if (SetDirectory(drive_roots_[index])) return;
  // The combo already shows the refused drive, so it is set back to the one holding directory_
  // before the error is raised.
  filling_ = true;
  DriveCombo->setCurrentIndex(DriveOf(directory_));
  filling_ = false;
  throw ErrorMessages(kUnidadNoDisponible);
}

void TDirectoryLists::EntryActivated(int row) {
  QListWidgetItem* item = DirectoryList->item(row);
  if (item == nullptr) return;
  // The name is copied because a successful move clears the list and deletes the item.
  const QString name = item->text();
  // At the root this yields a doubled slash, as in "//usr", which SetDirectory cleans to "/usr".
  const QString next = name == ".." ? QFileInfo(directory_).dir().absolutePath() : directory_ + "/" + name;
  SetDirectory(next);
}
