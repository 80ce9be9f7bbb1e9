/*
 * Looks a layout up by absolute path and returns a copy, parsing again when the file's stamp
 * differs from the kept one; both Get overloads end in GetByKey, which alone fills the map.
 */
#include "printing/report/layout_cache.h"

#include <QDir>
#include <QFileInfo>

LayoutCache& LayoutCache::Shared() {
  static LayoutCache cache;
  return cache;
}

namespace {

// The entry's key: the path made absolute and clean.
QString Key(const QString& disk_path) {
  return QDir::isAbsolutePath(disk_path) ? QDir::cleanPath(disk_path) : QFileInfo(disk_path).absoluteFilePath();
}

}  // namespace

LayoutDocument LayoutCache::Get(const QString& disk_path, const QString& file_name) {
  const QString key = Key(disk_path);
  return GetByKey(key, disk_path, file_name, FileStamp::Of(key.toStdString()));
}

LayoutDocument LayoutCache::Get(const QString& disk_path, const QString& file_name, const FileStamp& stamp) {
  return GetByKey(Key(disk_path), disk_path, file_name, stamp);
}

LayoutDocument LayoutCache::GetByKey(const QString& key, const QString& disk_path, const QString& file_name,
                                     const FileStamp& stamp) {
  // A folder fails this test too, and a vanished file's old entry is dropped.
  if (!stamp.is_file) {
    entries_.erase(key);
    throw ELayoutError(file_name, QStringLiteral("el archivo no existe"), {});
  }
  const auto found = entries_.find(key);
  if (found != entries_.end() && found->second.stamp == stamp) {
    LayoutDocument copy = *found->second.document;
    // The kept document may have been loaded under another format name.
    copy.FileName = file_name;
    return copy;
  }
  ++parse_count_;
  auto document = std::make_shared<const LayoutDocument>(LayoutDocument::LoadFromFile(disk_path, file_name));
  // The stamp was read before parsing, so a file changed meanwhile is parsed again next time.
  entries_[key] = Entry{stamp, document};
  return *document;
}
