#include "printing/report/layout_cache.h"

#include <QDir>
#include <QFileInfo>

LayoutCache& LayoutCache::Shared() {
  static LayoutCache cache;
  return cache;
}

LayoutDocument LayoutCache::Get(const QString& disk_path, const QString& file_name) {
  const QString key = QDir::isAbsolutePath(disk_path) ? QDir::cleanPath(disk_path) : QFileInfo(disk_path).absoluteFilePath();
  const FileStamp stamp = FileStamp::Of(key.toStdString());
  if (!stamp.is_file) {
    entries_.erase(key);
    throw ELayoutError(file_name, QStringLiteral("el archivo no existe"), {});
  }
  const auto found = entries_.find(key);
  if (found != entries_.end() && found->second.stamp == stamp) {
    LayoutDocument copy = *found->second.document;
    copy.FileName = file_name;
    return copy;
  }
  ++parse_count_;
  auto document = std::make_shared<const LayoutDocument>(LayoutDocument::LoadFromFile(disk_path, file_name));
  entries_[key] = Entry{stamp, document};
  return *document;
}
