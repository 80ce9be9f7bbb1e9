// Shared pieces of the cursor tests: a database in a fresh directory, field
// and index definitions written the way callers describe them, and a table
// created through the cursor itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_definition.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/temp_dir.h"

namespace cursor_test {

using namespace nuxtor;
using storage_test::ErrorOf;

// A field as a caller describes it: number, name, type, subtype, length.
inline TFieldDefinition Field(uint16_t number, const std::string& name, uint8_t type, uint8_t sub_type = 0,
                              uint16_t length = 0) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.SubType = sub_type;
  field.Length = length;
  return field;
}

// A table of the given fields with the automatic primary index, the sizes
// of an ordinary table.
inline TTableCreateParams Table(std::vector<TFieldDefinition> fields) {
  TTableCreateParams params;
  params.NewIndexPageSize = 4096;
  params.NewBlobBlockSize = 512;
  params.FieldDefinitions = std::move(fields);
  return params;
}

// A session on a fresh directory with an active engine (its locales are
// what table locales and collation need).
class CursorTest : public ::testing::Test {
 protected:
  CursorTest() {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    session_ = std::make_unique<TDataSession>(DataEngine());
    session_->SetLockRetries(2);
    session_->SetLockWait(0);
    db_ = session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
  }
  ~CursorTest() override {
    cursors_.clear();
    session_.reset();
  }

  // A new cursor on table `name` of the test database, freed before it.
  TDataCursor& NewCursor(const std::string& name) {
    cursors_.push_back(std::make_unique<TDataCursor>(db_));
    cursors_.back()->SetTableName(name);
    return *cursors_.back();
  }

  // Creates table `name` with `params` and leaves a cursor open on it.
  TDataCursor& CreateOpen(const std::string& name, TTableCreateParams params) {
    TDataCursor& cursor = NewCursor(name);
    cursor.SetExclusive(true);
    cursor.CreateTable(params, false, true);
    return cursor;
  }

  kelvo_test::TempDir dir_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* db_ = nullptr;
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

}  // namespace cursor_test
