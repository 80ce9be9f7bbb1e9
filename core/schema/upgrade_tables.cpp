/*
 * Carries out the table changes of a schema upgrade: it looks for a table, reads its structure,
 * alters it or builds it anew. TUpgradeSession supplies the directories that the free functions
 * work on and keeps one open per folder until Close. An alteration runs with a callback that halts
 * it at the first data loss, and the finding travels back through a TLoss to become an exception.
 * A new table is built completely in a staging folder before its files are swapped in.
 */
#include "core/schema/upgrade_tables.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "core/schema/table_writer.h"
#include "engine/cursor/cursor_callback_types.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/table_rebuild.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/table_replacement.h"

namespace {

// EngineTableExists and CreateEngineTableWhole both describe a table through this, so a
// replacement begun by one is looked up under the same description by the other.
nuxtor::TReplacementTarget Target(nuxtor::TDataDirectory* database, const std::string& name) {
  return {database->GetDirectory(), name, false, database->GetDirectory()};
}

std::string LossText(uint8_t cause) {
  using Types = nuxtor::TCursorCallbackTypes;
  switch (cause) {
    case Types::kDataLossKeyViolation:
      return "registros con la misma clave";
    case Types::kDataLossValidityCheckFail:
      return "valores fuera de sus límites";
    case Types::kDataLossFieldDeletion:
      return "un campo eliminado";
    case Types::kDataLossFieldConversion:
      return "valores que no caben en el nuevo tipo";
    default:
      return "una pérdida de datos";
  }
}

// Lives on AlterEngineTable's stack and is filled by StopAtLoss, so it has to outlast the
// AlterTable call.
struct TLoss {
  bool Stopped = false;
  uint8_t Cause = 0;
  std::string Context;
};

void StopAtLoss(void* data, uint8_t cause, const std::string& context, bool& go_on, bool& stop_asking) {
  auto& loss = *static_cast<TLoss*>(data);
  // The loss is only recorded here; the exception is raised once AlterTable has returned, not from
  // inside the engine's callback.
  loss.Stopped = true;
  loss.Cause = cause;
  loss.Context = context;
  go_on = false;
  stop_asking = true;
}

}  // namespace

TUpgradeSession::TUpgradeSession() {
  // The engine is shared by the whole process, so only the first session to find it uninitialized
  // sets it up.
  if (!nuxtor::DataEngine()->Initialized()) {
    // Altering a table checks its defaults and limits through the
    // expression engine.
    nuxtor::InstallExpressionServices(*nuxtor::DataEngine());
    nuxtor::DataEngine()->Initialize("qzServer.lck");
  }
  session_ = std::make_unique<nuxtor::TDataSession>(nuxtor::DataEngine());
  session_->SetForceBufferFlush(true);
}

TUpgradeSession::~TUpgradeSession() = default;

nuxtor::TDataDirectory* TUpgradeSession::Folder(const std::string& folder) {
  // Folders are matched by their exact text: "/a" and "/a/" would be two entries.
  auto found = folders_.find(folder);
  if (found != folders_.end()) return found->second;
  nuxtor::TDataDirectory* database = session_->OpenDataDirectory(
      "mkempresa_upgrade_" + std::to_string(folders_.size() + 1), folder, false, false, false);
  folders_.emplace(folder, database);
  return database;
}

void TUpgradeSession::Close(const std::string& folder) {
  auto found = folders_.find(folder);
  if (found == folders_.end()) return;
  // A pointer obtained earlier from Folder must not be used after this; the next Folder call opens
  // the directory again.
  session_->CloseDataDirectory(found->second, false);
  folders_.erase(found);
}

bool EngineTableExists(nuxtor::TDataDirectory* database, const std::string& name) {
  // Runs before the file check, since an interrupted replacement may not yet have the data file in
  // its place.
  nuxtor::CompleteTableReplacement(Target(database, name));
  std::error_code ignored;
  return std::filesystem::exists(database->GetDirectory() + name + nuxtor::DataEngine()->DataExtension(), ignored);
}

nuxtor::TTableCreateParams ReadEngineStructure(nuxtor::TDataDirectory* database, const std::string& name) {
  nuxtor::TDataCursor cursor(database);
  cursor.SetTableName(name);
  cursor.SetReadOnly(true);
  cursor.OpenCursor();
  nuxtor::TTableCreateParams params = nuxtor::TTableRebuild::ParamsOf(cursor);
  params.NewLastAutoIncID = -1;
  // Three fields get 1, 2 and 3, whatever numbers they carried before.
  for (std::size_t i = 0; i < params.FieldDefinitions.size(); ++i)
    params.FieldDefinitions[i].FieldNum = static_cast<uint16_t>(i + 1);
  cursor.CloseCursor(false);
  return params;
}

void AlterEngineTable(nuxtor::TDataDirectory* database, const std::string& name, nuxtor::TTableCreateParams& params,
                      bool keep_old) {
  nuxtor::TDataCursor cursor(database);
  cursor.SetTableName(name);
  cursor.SetExclusive(true);
  TLoss loss;
  cursor.SetDataLostCallback(&loss, StopAtLoss);
  // The engine's flag has the opposite sense of keep_old, hence the negation.
  cursor.AlterTable(params, !keep_old, false, true);
  if (loss.Stopped) {
    throw std::runtime_error("La tabla " + name + " no se cambió: el cambio perdería " + LossText(loss.Cause) +
                             (loss.Context.empty() ? "" : " (" + loss.Context + ")") + ".");
  }
}

void CreateEngineTableWhole(nuxtor::TDataDirectory* database, nuxtor::TDataDirectory* staging,
                            const std::string& name, nuxtor::TTableCreateParams& params) {
  const nuxtor::TDataEngine& engine = *nuxtor::DataEngine();
  const std::string base = staging->GetDirectory() + name;
  // Files left by an interrupted run are cleared because creation refuses an existing table, and a
  // stale BLOB file would be mistaken below for one of the new table.
  for (const std::string* extension : {&engine.DataExtension(), &engine.IndexExtension(), &engine.BlobExtension()}) {
    std::error_code ignored;
    std::filesystem::remove(base + *extension, ignored);
  }
  CreateEngineTable(staging, name, params);
  std::error_code ignored;
  // Not every table has a BLOB file; an empty path in the list stands for none.
  const bool blob = std::filesystem::exists(base + engine.BlobExtension(), ignored);
  nuxtor::ReplaceTableFiles(Target(database, name),
                            {base + engine.DataExtension(), base + engine.IndexExtension(),
                             blob ? base + engine.BlobExtension() : std::string()},
                            true);
}

bool EngineTableFree(nuxtor::TDataDirectory* database, const std::string& name) {
  nuxtor::TDataCursor cursor(database);
  cursor.SetTableName(name);
  cursor.SetExclusive(true);
  // The exclusive open is the whole test. The answer holds only for that moment, as the table is
  // closed again before returning.
  try {
    cursor.OpenCursor();
  } catch (const std::exception&) {
    return false;
  }
  cursor.CloseCursor(false);
  return true;
}
