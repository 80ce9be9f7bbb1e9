// An accounting product's tables for the ledger-link tests: created empty,
// as the registry describes them, in a folder of the test's.
#pragma once

#include <filesystem>
#include <string>

#include "core/schema/schema_registry.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"

inline void CreateAccountingTable(const std::string& folder, const char* name) {
  std::filesystem::create_directories(folder);
  nuxtor::TDataSession session(nuxtor::DataEngine());
  nuxtor::TDataDirectory* database = session.OpenDataDirectory("contab", folder, false, false, false);
  nuxtor::TDataCursor cursor(database);
  cursor.SetTableName(name);
  cursor.SetExclusive(true);
  nuxtor::TTableCreateParams params = SchemaCreateParams(*FindSchemaTable(name));
  cursor.CreateTable(params, false, false);
}
