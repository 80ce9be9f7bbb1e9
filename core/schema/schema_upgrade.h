// The schema upgrade: brings the tables of an installed company up to the
// schema registry. Display-free; mkempresa --upgrade and the program's
// "Actualizar la estructura de datos" run it.
//
// Per table (data folder, dictionaries, the companies table of the program
// folder, and the prefixed tables of each closed period) the plan is made of
// these changes and nothing else: a missing table is created (never in a
// closed period, which keeps the tables its closing copied), missing fields
// are added, a field the registry made wider is widened (an integer made
// the auto-increment keeps its values, the counter going on after them),
// missing indexes
// are added and those defined otherwise redefined. A field the registry no
// longer has stays, with its values; a field the registry makes narrower or
// gives another type is reported and left as it is.
//
// Guarantees of a run:
//  1. Refused, with nothing written, while any station has the company open
//     (the message names how many) or another program holds its settings
//     table open, when an install of the folder was interrupted, and when
//     the disk lacks room for the backup and the largest rebuilt table.
//  2. Before the first change, every folder that will change is copied by
//     the backup routine into one dated folder beside the data folder
//     ("Empre001\Respaldo_Estructura_AAAAMMDD_HHMMSS\Data", "...\FileConfig",
//     "...\Historia\PERIODO_x"); no backup, no change. (The companies
//     table keeps its old files under the engine's backup names instead:
//     its folder holds the companies themselves.)
//  3. Each table changes whole through the engine (its new files made beside
//     the old and swapped in), one at a time: a kill leaves every table as
//     before or as after, and the next run finishes the rest.
//  4. No row is lost: an alteration that would lose one stops, leaving the
//     table as it was, and the run ends with the error.
//  5. The users' keys still in the old reversible form are converted to
//     their hashes, all in one transaction (core/schema/user_key_upgrade.h),
//     once the key field has its width.
//  6. Once every table is done the company records the registry's version
//     (schema_version.h). A company with nothing to change is not written
//     to, but for recording the version when it lacks it.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/schema/schema_registry.h"

// A refusal of the upgrade, in Spanish for the user; nothing was changed.
class EUpgradeRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One company of a program folder, its folders as file-system paths.
struct TUpgradeCompany {
  std::string Code;           // FE_CODIGO
  std::string Name;           // FE_DESCRIPCION
  std::string ProgramFolder;  // the companies table
  std::string Data;           // data and history tables, version, presence
  std::string Config;         // field dictionaries
  std::string History;        // the closed periods' folders are under it
};

enum class TChangeKind : uint8_t {
  CreateTable,
  AddField,
  WidenField,
  AutoIncField,  // an integer field made the auto-increment
  FloatField,    // an integer field given decimals (every value kept)
  AddIndex,
  RedefineIndex,
  KeepNarrower,  // reported only
  KeepRetyped,   // reported only
};

struct TTableChange {
  TChangeKind Kind = TChangeKind::CreateTable;
  std::string Name;  // the field or index ("" for the table, the primary index)
  std::string Text;  // the change as the user reads it
  bool Done() const { return Kind != TChangeKind::KeepNarrower && Kind != TChangeKind::KeepRetyped; }
};

struct TTablePlan {
  const TSchemaTable* Table = nullptr;
  std::string Folder;    // file-system folder
  std::string FileName;  // the engine's table name (prefix and suffix included)
  std::string Where;     // folder and name relative to the program folder, for the user
  std::vector<TTableChange> Changes;
  // Whether anything is to be done (not only reported).
  bool Work() const;
  // "Where: change; change".
  std::string Line() const;
};

struct TUpgradePlan {
  TUpgradeCompany Company;
  std::vector<TTablePlan> Tables;  // the tables with changes, done or reported
  bool VersionRecorded = false;    // the company holds the registry's version
  int KeysToConvert = 0;           // users' keys still in the old form
  bool Work() const;
  int TablesToChange() const;
  // Changes reported and left alone.
  int Reported() const;
  // One line per table, or the line saying nothing is to be done.
  std::vector<std::string> Lines() const;
};

struct TUpgradeSummary {
  int Tables = 0;                    // tables changed
  int KeysConverted = 0;             // users' keys hashed
  int Reported = 0;                  // changes reported and left alone
  std::vector<std::string> Backups;  // the backup folders made
};

class TSchemaUpgrade {
 public:
  // Upgrades to `registry` (the program's unless a test gives another),
  // recording `version` (SchemaVersion of that registry).
  TSchemaUpgrade();
  TSchemaUpgrade(const std::vector<TSchemaTable>& registry, std::string version);

  // The companies of the program folder, as its companies table lists them
  // (one entry per data folder). Raises EUpgradeRefused when it holds no
  // company or its install was interrupted.
  std::vector<TUpgradeCompany> Companies(const std::string& program_folder) const;

  // What a run would do, without doing anything. Engine errors pass on.
  TUpgradePlan Plan(const TUpgradeCompany& company) const;

  // Brings the company up to the registry (the guarantees above). Every
  // step is told to `progress` as a line. Raises EUpgradeRefused for a
  // refusal; errors of a change pass on after the tables before it are
  // done (a later run finishes the rest).
  TUpgradeSummary Run(const TUpgradeCompany& company,
                      const std::function<void(const std::string& line)>& progress = nullptr) const;

  // The date and time in the backup folders' names ("AAAAMMDD_HHMMSS");
  // the clock when empty.
  std::string Stamp;

 private:
  const std::vector<TSchemaTable>& registry_;
  std::string version_;
};

// Whether the company of `data_folder` (a file-system path) is older than
// the program's registry.
bool CompanyNeedsUpgrade(const std::string& data_folder);
