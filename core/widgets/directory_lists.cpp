#include "core/widgets/directory_lists.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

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
  if (native.size() > directory.size() && native.compare(0, directory.size(), directory) == 0 &&
      native[directory.size()] == '/') {
    rest = native.substr(directory.size() + 1);
    return true;
  }
  return false;
}

std::string Normal(const std::string& native) {
  std::string path = fs::path(native).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

QString StoredDirectory(const std::string& native) {
  const std::string path = Normal(native);
  for (char drive : {'A', 'B'}) {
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
  connect(this, &QComboBox::activated, this, [this](int index) { emit DriveChosen(itemText(index)); });
}

void TDriveComboBox::Refresh() {
  const QString shown = currentText();
  QStringList drives = {QStringLiteral("A:"), QStringLiteral("B:")};
  for (const auto& entry : PathMapper().Prefixes()) {
    const QString drive = QString::fromStdString(AnsiUpperCase(entry.first));
    if (IsDriveLetter(entry.first) && !drives.contains(drive)) drives.append(drive);
  }
  std::sort(drives.begin(), drives.end());
  drives.append(QStringLiteral("/"));
  const QSignalBlocker blocker(this);
  clear();
  addItems(drives);
  if (!shown.isEmpty()) SetDrive(shown);
}

void TDriveComboBox::SetDrive(const QString& drive) {
  const QSignalBlocker blocker(this);
  int index = findText(drive, Qt::MatchFixedString);
  if (index < 0) {
    addItem(drive);
    index = count() - 1;
  }
  setCurrentIndex(index);
}

QString TDriveComboBox::DriveOf(const std::string& native) {
  const std::string path = Normal(native);
  for (char drive : {'A', 'B'}) {
    try {
      std::string rest;
      if (Below(path, BackupVolumes().MountPoint(drive), rest)) return QString(QChar(drive)) + ':';
    } catch (const EVolumeError&) {
    }
  }
  for (const auto& [prefix, directory] : PathMapper().Prefixes()) {
    std::string rest;
    if (IsDriveLetter(prefix) && !directory.empty() && Below(path, Normal(directory), rest)) {
      return QString::fromStdString(AnsiUpperCase(prefix));
    }
  }
  return QStringLiteral("/");
}

std::string TDriveComboBox::DriveDirectory(const QString& drive) {
  if (drive == QStringLiteral("/")) return "/";
  const std::string text = drive.toUpper().toStdString();
  if (const char disk = DiskDrive(text); disk != 0) return BackupVolumes().MountPoint(disk);
  std::string directory;
  try {
    directory = PathMapper().ToNative(text);
  } catch (const EPathError&) {
    throw EVolumeError(kUnidadNoDisponible);
  }
  std::error_code error;
  if (!fs::is_directory(directory, error) || ::access(directory.c_str(), R_OK | X_OK) != 0) {
    throw EVolumeError(kUnidadNoDisponible);
  }
  return Normal(directory);
}

// ---- Directories -----------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const std::string path = item->data(kPathRole).toString().toStdString();
    SetDirectory(path);
    emit DirectoryDoubleClicked(QString::fromStdString(path));
  });
}

void TDirectoryListBox::SetDirectory(const std::string& native) {
  directory_ = Normal(native.empty() ? "/" : native);
  clear();
  // The ancestors, from the root down to the directory itself.
  std::vector<fs::path> chain;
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
  setCurrentRow(count() - 1);
  std::vector<std::string> children;
  std::error_code error;
  for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() != '.' && it->is_directory(error)) children.push_back(name);
  }
  std::sort(children.begin(), children.end(), [](const std::string& a, const std::string& b) {
    const std::string ka = AnsiUpperCase(a);
    const std::string kb = AnsiUpperCase(b);
    return ka != kb ? ka < kb : a < b;
  });
  for (const std::string& name : children) {
    auto* item = new QListWidgetItem(QString(level * 2, ' ') + QString::fromStdString(name), this);
    item->setData(kPathRole, QString::fromStdString((fs::path(directory_) / name).string()));
  }
  emit DirectoryChanged(QString::fromStdString(directory_));
}

// ---- Files -----------------------------------------------------------------

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::MultiSelection);
}

void TFileListBox::SetDirectory(const std::string& native, const QString& mask) {
  directory_ = native;
  clear();
  for (const std::string& name : FindFiles(native, mask.toStdString())) addItem(QString::fromStdString(name));
}

QStringList TFileListBox::SelectedNames() const {
  QStringList names;
  for (int row = 0; row < count(); ++row) {
    if (item(row)->isSelected()) names.append(item(row)->text());
  }
  return names;
}

void TFileListBox::SelectNames(const QStringList& names) {
  for (int row = 0; row < count(); ++row) item(row)->setSelected(names.contains(item(row)->text()));
}

void TFileListBox::SelectAllFiles(bool selected) {
  for (int row = 0; row < count(); ++row) item(row)->setSelected(selected);
}
