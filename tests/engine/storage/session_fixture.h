// Shared pieces of the session, database and open-table tests: a small
// two-field table, record writes through the open table, and session
// settings that make a refused lock fail at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "tests/engine/storage/storage_test_helpers.h"

namespace sessions_test {

using namespace nuxtor;

// Two stored fields: Code (integer, 4 + 1 bytes at 25) and Name (10
// characters, 11 + 1 bytes at 30); the primary index is on RecordID.
inline TTableCreateParams TwoFieldTable() {
  TTableCreateParams params;
  TFieldDefinition code;
  code.FieldNum = 1;
  code.FieldName = "Code";
  code.DataType = kFieldTypeInteger;
  code.DataSize = 4;
  code.Offset = 25;
  TFieldDefinition name;
  name.FieldNum = 2;
  name.FieldName = "Name";
  name.DataType = kFieldTypeString;
  name.Length = 10;
  name.DataSize = 11;
  name.Offset = 30;
  params.FieldDefinitions = {code, name};
  TIndexDefinition& primary = params.IndexDefinitions[kPrimaryIndexPos];
  primary.KeyUnique = true;
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = kRecordIDKeyField;
  primary.KeySize = kRecordIDKeyBytes;
  TIndexDefinition& text = params.IndexDefinitions[kFullTextIndexPos];
  text.IndexName = kFullTextIndexName;
  text.KeySize = kFullTextKeySize;
  text.KeyCompressionType = icFull;
  text.NoKeyStatistics = true;
  return params;
}

// A session whose refused locks fail after two quick retries.
inline std::unique_ptr<TDataSession> QuickSession() {
  auto session = std::make_unique<TDataSession>(DataEngine());
  session->SetLockRetries(2);
  session->SetLockWait(0);
  return session;
}

// Creates table `name` in the database and closes it again.
inline void CreateTable(TDataDirectory& database, const std::string& name,
                        const TTableCreateParams& params = TwoFieldTable()) {
  TDataTable* table = database.CreateDataTable(name, params, false, false, false);
  database.CloseDataTable(table, false, false, false, false);
}

inline TDataTable* OpenShared(TDataDirectory& database, const std::string& name) {
  return database.OpenDataTable(name, "", false, false, false, false, false, true);
}

// Appends a record with `id` and Code = `code`, written at once (under the
// table's write lock when shared).
inline void AppendRecord(TDataTable& table, int32_t id, int32_t code) {
  table.WriteLockTable();
  TRecord* record = nullptr;
  TDataFile& file = table.DataFile();
  if (!table.GetRecord(nullptr, file.GetNextFreeRecordNumber(), record, false, 0)) {
    throw std::runtime_error("table changed while appending");
  }
  record->SetStatus(kRecordActive);
  record->SetID(id);
  record->Data()[25] = 1;  // not null
  for (int i = 0; i < 4; ++i) record->Data()[26 + i] = static_cast<uint8_t>(code >> (8 * i));
  table.PutRecord(record);
  file.IncRecordCount();
  file.SetLastRecordID(id);
  if (!table.GetExclusive()) table.FlushBuffers(false, false, false, false, false);
  table.WriteUnlockTable();
}

// The Code field of record `number`.
inline int32_t ReadCode(TDataTable& table, int32_t number) {
  TRecord* record = nullptr;
  if (!table.GetRecord(nullptr, number, record, false, 0)) throw std::runtime_error("table changed while reading");
  uint32_t code = 0;
  for (int i = 3; i >= 0; --i) code = code << 8 | record->Data()[26 + i];
  table.PutRecord(record);
  return static_cast<int32_t>(code);
}

using storage_test::ErrorOf;

}  // namespace sessions_test
