#include "printing/report/layout_cache.h"

#include <QFileInfo>

LayoutCache& LayoutCache::Shared() {
  static LayoutCache cache;
  return cache;
}

LayoutDocument LayoutCache::Get(const QString& disk_path, const QString& file_name) {
  const QFileInfo info(disk_path);
  const QString key = info.absoluteFilePath();
  if (!info.isFile()) {
    entries_.erase(key);
    throw ELayoutError(file_name, QStringLiteral("el archivo no existe"), {});
  }
  const auto found = entries_.find(key);
  if (found != entries_.end() && found->second.size == info.size() && found->second.modified == info.lastModified()) {
    LayoutDocument copy = *found->second.document;
    copy.FileName = file_name;
    return copy;
  }
  ++parse_count_;
  auto document = std::make_shared<const LayoutDocument>(LayoutDocument::LoadFromFile(disk_path, file_name));
  entries_[key] = Entry{info.size(), info.lastModified(), document};
  return *document;
}
