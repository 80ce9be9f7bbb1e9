#include "core/schema/user_key_upgrade.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "core/data/data_transaction.h"
#include "core/path_mapper.h"
#include "core/startup/user_key.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

constexpr const char* kUsersTable = "Susuarios";

// The users table of the folder, opened through a database of its own so
// that its rows are written in one transaction; empty when the folder has
// no such table.
struct TUsers {
  std::unique_ptr<nuxtor::TNUXTORDatabase> Database;
  std::unique_ptr<nuxtor::TNUXTORTable> Table;

  explicit TUsers(const std::string& folder) {
    const std::filesystem::path file = ResolvePath(folder + "/" + kUsersTable + ".DAT");
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return;
    Database = std::make_unique<nuxtor::TNUXTORDatabase>();
    Database->SetDatabaseName("qzUpgradeUsuarios");
    Database->SetDirectory(file.parent_path().string());
    Database->Open();
    Table = std::make_unique<nuxtor::TNUXTORTable>();
    Table->SetDatabaseName("qzUpgradeUsuarios");
    Table->SetTableName(file.stem().string());
    Table->Open();
  }
  ~TUsers() {
    if (Table) Table->Close();
    Table.reset();
    if (Database) Database->Close();
  }
  TUsers(const TUsers&) = delete;
  TUsers& operator=(const TUsers&) = delete;
};

bool OldForm(nuxtor::TNUXTORTable& users) {
  const std::string stored = users.FieldByName("Clave")->AsString();
  return !stored.empty() && !IsHashedUserKey(stored);
}

}  // namespace

int UserKeysToConvert(const std::string& data_folder) {
  TUsers users(data_folder);
  if (!users.Table || users.Table->FindField("Clave") == nullptr) return 0;
  int count = 0;
  for (users.Table->First(); !users.Table->Eof(); users.Table->Next()) count += OldForm(*users.Table) ? 1 : 0;
  return count;
}

int ConvertUserKeys(const std::string& data_folder) {
  TUsers users(data_folder);
  if (!users.Table) return 0;
  nuxtor::TNUXTORTable& table = *users.Table;
  nuxtor::TField* clave = table.FieldByName("Clave");
  // A hash cut to the old width would lock its user out for good.
  if (clave->Size() < static_cast<int32_t>(HashUserKey("").size())) {
    throw std::runtime_error("El campo Clave de " + std::string(kUsersTable) +
                             " es muy corto para guardar las claves; actualice primero su estructura.");
  }
  // The rows are walked in the order of their codes: a key written back
  // would move a row along the "CLAVE" index under the walk.
  table.SetIndexName("CODIGO");
  TDataTransaction transaction(*users.Database, {&table});
  int converted = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (!OldForm(table)) continue;
    const std::string key = KeyFromTransformed(clave->AsString());
    table.Edit();
    clave->SetAsString(HashUserKey(key));
    table.Post();
    ++converted;
  }
  transaction.Commit();
  return converted;
}
