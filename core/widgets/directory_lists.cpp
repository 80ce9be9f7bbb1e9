/*
 * Fills the drive box, the directory list and the file list from the path mapper, the backup
 * volumes and the disk, and turns file-system paths into their stored form. ChangeDrive resolves a
 * drive to a directory; the linked directory list checks it, shows it, refills its file list and
 * then signals the change, which brings the box to the drive holding that directory. A choice in
 * the box by itself just emits DriveChosen. The links are plain pointers, so a linked list has to
 * live as long as it is used.
 */
#include "core/widgets/directory_lists.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <QKeyEvent>
#include <QStorageInfo>

#include "core/backup/backup_volumes.h"
#include "core/path_mapper.h"
#include "core/text_codec.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

bool IsDriveLetter(const std::string& prefix) {
  return prefix.size() == 2 && prefix[1] == ':' && std::isalpha(static_cast<unsigned char>(prefix[0]));
}

// `native` below `directory` (or equal): the rest, else false.
bool Below(const std::string& native, std::string directory, std::string& rest) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (native == directory) {
    rest.clear();
    return true;
  }
  // The root already ends in the separator, so the test below, which expects one after the prefix,
  // would fail for it: in "/home" the character at index 1 is "h".
  if (directory == "/") {
    if (native.empty() || native.front() != '/') return false;
    rest = native.substr(1);
    return true;
  }
  // The slash after the prefix keeps whole names apart: "/mnt/c" holds "/mnt/c/data", with the
  // rest "data", but not "/mnt/cd".
  if (native.size() > directory.size() && native.compare(0, directory.size(), directory) == 0 &&
      native[directory.size()] == '/') {
    rest = native.substr(directory.size() + 1);
    return true;
  }
  return false;
}

std::string Normal(const std::string& native) {
  // Works on the text alone, without resolving links: "/srv/data/../x/" becomes "/srv/x". A lone
  // "/" stays and an empty path stays empty.
  std::string path = fs::path(native).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A directory the lists can show: it exists and may be listed and entered.
bool Readable(const std::string& directory) {
  std::error_code error;
  return fs::is_directory(directory, error) && ::access(directory.c_str(), R_OK | X_OK) == 0;
}

// The directory of a drive of the list, "" when it has none now.
std::string RootOf(const QString& drive) {
  const std::string text = drive.toStdString();
  if (text.empty()) return {};
  if (text.front() == '/') return Normal(text);
  try {
    if (const char disk = DiskDrive(text); disk != 0) return BackupVolumes().MountPoint(disk);
    return Normal(PathMapper().ToNative(text));
  } catch (const EVolumeError&) {
  } catch (const EPathError&) {
  }
  return {};
}

}  // namespace

QString StoredDirectory(const std::string& native) {
  const std::string path = Normal(native);
  for (char drive : {'A', 'B'}) {
    // The try sits inside the loop, so that a disk without a volume does not keep the next one
    // from being tested.
    try {
      std::string rest;
      if (Below(path, BackupVolumes().MountPoint(drive), rest)) {
        return QString::fromStdString(std::string(1, drive) + ":\\" + TPathMapper::ToStored(rest));
      }
    } catch (const EVolumeError&) {
    }
  }
  for (const auto& [prefix, directory] : PathMapper().Prefixes()) {
    std::string rest;
    if (!directory.empty() && Below(path, Normal(directory), rest)) {
      return QString::fromStdString(prefix + "\\" + TPathMapper::ToStored(rest));
    }
  }
  return QString::fromStdString(path);
}

// ---- Drives ------------------------------------------------------------------

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  Refresh();
  // Qt emits activated for the user's choices and not for setCurrentIndex, so SetDrive raises no
  // DriveChosen.
  connect(this, &QComboBox::activated, this, [this](int index) { emit DriveChosen(itemText(index)); });
}

void TDriveComboBox::Refresh() {
  // Kept across clear(); if its drive has gone meanwhile, SetDrive adds it back at the end.
  const QString shown = currentText();
  QStringList drives = {QStringLiteral("A:"), QStringLiteral("B:")};
  for (const auto& entry : PathMapper().Prefixes()) {
    const QString drive = QString::fromStdString(AnsiUpperCase(entry.first));
    if (IsDriveLetter(entry.first) && !drives.contains(drive)) drives.append(drive);
  }
  std::sort(drives.begin(), drives.end());
  QStringList volumes = {QStringLiteral("/")};
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    // Single files mounted into a container are no drives.
    const std::string root = Normal(volume.rootPath().toStdString());
    std::error_code error;
    const QString text = QString::fromStdString(root);
    if (fs::is_directory(root, error) && !volumes.contains(text)) volumes.append(text);
  }
  std::sort(volumes.begin(), volumes.end());
  const QSignalBlocker blocker(this);
  clear();
  addItems(drives + volumes);
  if (!shown.isEmpty()) SetDrive(shown);
}

void TDriveComboBox::SetDrive(const QString& drive) {
  const QSignalBlocker blocker(this);
  // This match ignores case, so "c:" finds "C:" instead of adding a second entry.
  int index = findText(drive, Qt::MatchFixedString);
  if (index < 0) {
    addItem(drive);
    index = count() - 1;
  }
  setCurrentIndex(index);
}

QString TDriveComboBox::DriveOf(const std::string& native) const {
  const std::string path = Normal(native);
  // The deepest directory wins; on a tie the earlier entry (a drive letter
  // before the volume it lies on).
  QString best = QStringLiteral("/");
  std::size_t depth = 0;
  for (int i = 0; i < count(); ++i) {
    const std::string root = RootOf(itemText(i));
    std::string rest;
    // With "C:" at "/srv/c" and the volumes "/" and "/srv", "/srv/c/docs" gives "C:": its depth is
    // 6, which the lengths 1 and 4 do not exceed.
    if (!root.empty() && root.size() > depth && Below(path, root, rest)) {
      best = itemText(i);
      depth = root.size();
    }
  }
  return best;
}

std::string TDriveComboBox::DriveDirectory(const QString& drive) {
  const std::string text = drive.toUpper().toStdString();
  if (const char disk = DiskDrive(text); disk != 0) return BackupVolumes().MountPoint(disk);
  std::string directory;
  try {
    // A volume keeps the case it was given, since file-system paths distinguish it; the upper-case
    // text serves the mapped prefixes. An empty drive yields an empty directory, which Readable
    // refuses.
    directory = Normal(text.empty() || text.front() == '/' ? drive.toStdString() : PathMapper().ToNative(text));
  } catch (const EPathError&) {
    throw EVolumeError(kUnidadNoDisponible);
  }
  if (!Readable(directory)) throw EVolumeError(kUnidadNoDisponible);
  return directory;
}

void TDriveComboBox::SetDirList(TDirectoryListBox* list) {
  dir_list_ = list;
  // SetDrive blocks the box's signals, so following the list does not come back as a new choice.
  connect(list, &TDirectoryListBox::DirectoryChanged, this,
          [this](const QString& native) { SetDrive(DriveOf(native.toStdString())); });
}

void TDriveComboBox::ChangeDrive(const QString& drive) {
  if (dir_list_ == nullptr) return;
  try {
    if (dir_list_->SetDirectory(DriveDirectory(drive))) return;
  } catch (const EVolumeError&) {
  }
  // A raised error and a refused directory both end here. The list has not moved, so its directory
  // still tells which drive to show.
  SetDrive(DriveOf(dir_list_->Directory()));
  throw EVolumeError(kUnidadNoDisponible);
}

// ---- Directories -----------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemDoubleClicked, this, &TDirectoryListBox::Open);
}

void TDirectoryListBox::Open(QListWidgetItem* item) {
  // The path is copied out first, because SetDirectory clears the list and so deletes the item.
  if (item != nullptr) SetDirectory(item->data(kPathRole).toString().toStdString());
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Taken here, so that the window's default button does not fire too.
    Open(currentItem());
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::SetFileList(TFileListBox* list) {
  file_list_ = list;
  if (!directory_.empty()) file_list_->SetDirectory(directory_);
}

bool TDirectoryListBox::SetDirectory(const std::string& native) {
  const std::string directory = Normal(native.empty() ? "/" : native);
  // Tested before anything is changed, so a refusal leaves the old contents and path in place.
  if (!Readable(directory)) return false;
  directory_ = directory;
  clear();
  // The ancestors, from the root down to the directory itself.
  std::vector<fs::path> chain;
  // "/srv/data" gives "/srv/data", "/srv" and "/". The parent of "/" is "/" again, so without the
  // break the loop would not end.
  for (fs::path path(directory_); !path.empty(); path = path.parent_path()) {
    chain.push_back(path);
    if (path == path.root_path()) break;
  }
  std::reverse(chain.begin(), chain.end());
  int level = 0;
  for (const fs::path& path : chain) {
    const QString name = path == path.root_path() ? QStringLiteral("/") : QString::fromStdString(path.filename().string());
    auto* item = new QListWidgetItem(QString(level * 2, ' ') + name, this);
    item->setData(kPathRole, QString::fromStdString(path.string()));
    ++level;
  }
  // Set before the subfolders are added, while the last row is still the directory itself.
  setCurrentRow(count() - 1);
  std::vector<std::string> children;
  std::error_code error;
  // increment reports a failure through error, where ++ would throw; what was read until then is
  // still shown.
  for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code entry_error;  // one unreadable entry does not end the listing
    if (!name.empty() && name.front() != '.' && it->is_directory(entry_error)) children.push_back(name);
  }
  // Names equal but for case, such as "Data" and "data", fall back to the plain comparison and so
  // keep a fixed order.
  std::sort(children.begin(), children.end(), [](const std::string& a, const std::string& b) {
    const std::string ka = AnsiUpperCase(a);
    const std::string kb = AnsiUpperCase(b);
    return ka != kb ? ka < kb : a < b;
  });
  for (const std::string& name : children) {
    auto* item = new QListWidgetItem(QString(level * 2, ' ') + QString::fromStdString(name), this);
    item->setData(kPathRole, QString::fromStdString((fs::path(directory_) / name).string()));
  }
  // The file list comes first, so that receivers of the signal find both lists up to date.
  if (file_list_ != nullptr) file_list_->SetDirectory(directory_);
  emit DirectoryChanged(QString::fromStdString(directory_));
  return true;
}

// ---- Files -----------------------------------------------------------------

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::MultiSelection);
}

void TFileListBox::SetDirectory(const std::string& native, const QString& mask) {
  directory_ = native;
  clear();
  // "*.*" is every file, names without an extension too, as on the file
  // system the masks were written for; hidden ones are left out, as in the
  // directory list.
  const std::string pattern = mask.toStdString();
  for (const std::string& name : FindFiles(native, pattern == "*.*" ? "*" : pattern)) {
    if (name.front() != '.') addItem(QString::fromStdString(name));
  }
}

QStringList TFileListBox::SelectedNames() const {
  QStringList names;
  for (int row = 0; row < count(); ++row) {
    if (item(row)->isSelected()) names.append(item(row)->text());
  }
  return names;
}

void TFileListBox::SelectNames(const QStringList& names) {
  // Names not in the list are ignored, so a saved selection can be put back after a refill.
  for (int row = 0; row < count(); ++row) item(row)->setSelected(names.contains(item(row)->text()));
}

void TFileListBox::SelectAllFiles(bool selected) {
  for (int row = 0; row < count(); ++row) item(row)->setSelected(selected);
}
