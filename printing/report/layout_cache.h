// Parsed layouts kept for the run: a layout file is parsed once for as long
// as its path, size and modification time stay the same, and every caller
// gets its own copy to bind.
#pragma once

#include <QString>
#include <map>
#include <memory>

#include "printing/report/file_stamp.h"
#include "printing/report/layout_document.h"

class LayoutCache {
 public:
  // The program's one cache.
  static LayoutCache& Shared();

  // A copy of the layout at `disk_path`; `file_name` is the format entry's
  // name for error texts. Raises ELayoutError as LayoutDocument does; a
  // refused file is not kept.
  LayoutDocument Get(const QString& disk_path, const QString& file_name);
  // As Get, with the file's stamp its caller has just read (one look at
  // the file's entry per use, not two).
  LayoutDocument Get(const QString& disk_path, const QString& file_name, const FileStamp& stamp);
  // How many files were parsed (for tests and benchmarks).
  int ParseCount() const { return parse_count_; }
  void Clear() { entries_.clear(); }

 private:
  LayoutDocument GetByKey(const QString& key, const QString& disk_path, const QString& file_name,
                          const FileStamp& stamp);

  struct Entry {
    FileStamp stamp;
    std::shared_ptr<const LayoutDocument> document;
  };
  std::map<QString, Entry> entries_;  // by path as given (absolute) or made absolute
  int parse_count_ = 0;
};
