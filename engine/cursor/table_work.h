// A work table beside a table: where repair, optimize, alter and copy
// build the new image of a table before the safe replacement puts it in
// place. It lives in the same database (so on the same file system), under
// a name derived from the table's; leftovers of a run that was killed are
// deleted by the next run on that table.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/storage/table_replacement.h"

namespace nuxtor {

class TDataCursor;
class TDataDirectory;
class TDataTable;

class TTableWork {
 public:
  // The work table for `table_name` of `directory`; files left by an
  // earlier run under its name are deleted.
  TTableWork(TDataDirectory& directory, std::string_view table_name);
  // Discards the work table unless it was put in place.
  ~TTableWork();
  TTableWork(const TTableWork&) = delete;
  TTableWork& operator=(const TTableWork&) = delete;

  const std::string& Name() const { return FWorkName; }
  // A cursor on the work table (created on first use, exclusive, closed),
  // whose errors name `error_table_name`.
  TDataCursor& Cursor(std::string_view error_table_name);
  // Copies the open table's three files to the work table's names.
  void CopyFilesOf(TDataTable& table);
  // Puts the work table (its cursor closed) in place of the table through
  // the safe replacement; the old files stay under the backup (or upgrade)
  // extensions unless `suppress_backups`.
  void ReplaceTable(bool suppress_backups, TKeptNames kept = TKeptNames::Backup);
  // The name of the work table's file of that extension.
  std::string FileName(const std::string& extension) const;
  // Closes the cursor and deletes the work table's files. Raises nothing.
  void Discard();

 private:
  TDataDirectory& FDirectory;
  std::string FTableName;
  std::string FWorkName;
  std::unique_ptr<TDataCursor> FCursor;
  bool FPlaced = false;
};

// The local date and time as the start and end lines of the maintenance
// logs write it (24-hour).
std::string TableWorkNowText();

}  // namespace nuxtor
