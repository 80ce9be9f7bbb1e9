// The upgrade's hands on the engine: an engine session over any number of a
// company's folders, the structure of an installed table as the engine
// reads it, and the two whole-table changes of an upgrade, each put in
// place through the engine's safe replacement (a kill leaves the table
// wholly as it was or wholly changed).
//
// Kept apart from the registry and the plan: the cursor's header and the
// dataset layer's field types cannot share a translation unit.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/storage/data_table.h"

namespace nuxtor {
class TDataDirectory;
class TDataSession;
}  // namespace nuxtor

// An engine session whose writes reach the disk when a call returns, with a
// database per folder opened on first use.
class TUpgradeSession {
 public:
  TUpgradeSession();
  ~TUpgradeSession();
  TUpgradeSession(const TUpgradeSession&) = delete;
  TUpgradeSession& operator=(const TUpgradeSession&) = delete;

  // The database of the file-system folder `folder`.
  nuxtor::TDataDirectory* Folder(const std::string& folder);
  // Closes the database of `folder` (its lock file released), if open.
  void Close(const std::string& folder);

 private:
  std::unique_ptr<nuxtor::TDataSession> session_;
  std::map<std::string, nuxtor::TDataDirectory*> folders_;
};

// Whether the table `name` of `database` exists (its data file), once a
// replacement a killed process left behind has been finished.
bool EngineTableExists(nuxtor::TDataDirectory* database, const std::string& name);

// The table's header values, its fields by position (FieldNum = position)
// and its indexes as stored (slot 0 the primary, 1 .. NumberOfIndexes, slot
// 31 the full-text index). NewLastAutoIncID is -1: an alteration with these
// keeps the counter. Engine errors pass on.
nuxtor::TTableCreateParams ReadEngineStructure(nuxtor::TDataDirectory* database, const std::string& name);

// Alters the table to `params` (fields numbered as AlterTable wants them),
// exclusively. The first loss of data stops the alteration, which leaves
// the table as it was, and raises std::runtime_error naming the table and
// the cause. With `keep_old` the old files stay under the engine's backup
// extensions. Engine errors pass on (another process holding the table
// open refuses it).
void AlterEngineTable(nuxtor::TDataDirectory* database, const std::string& name, nuxtor::TTableCreateParams& params,
                      bool keep_old);

// Creates the table in `staging` (a database of a folder on the same file
// system, holding nothing of worth) and puts its files in place as the table
// `name` of `database`.
void CreateEngineTableWhole(nuxtor::TDataDirectory* database, nuxtor::TDataDirectory* staging,
                            const std::string& name, nuxtor::TTableCreateParams& params);

// Opens the table exclusively and closes it again: false when another
// process has it open (or it cannot be opened at all).
bool EngineTableFree(nuxtor::TDataDirectory* database, const std::string& name);
