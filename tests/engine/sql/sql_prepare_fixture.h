// Statements prepared against small tables on disk: a database in a fresh
// directory, a private directory of its own for result tables, tables
// described in one line each and filled with integer and text values, and
// the prepared dump or the error of a statement.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_plan_dump.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/source_table_filter.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_definition.h"
#include "tests/support/temp_dir.h"

namespace sql_test {

using namespace nuxtor;

// A column of a test table: its name and, for text, its length (0: Integer,
// kMemo: a memo BLOB).
inline constexpr uint16_t kMemo = 65535;
struct Column {
  std::string name;
  uint16_t length = 0;
};

// One index: its name ("" for the primary) and its column numbers.
struct Index {
  std::string name;
  std::vector<uint16_t> fields;
  bool unique = false;
};

// A value of a test row: an integer, a text, or null.
using Value = std::optional<std::variant<int32_t, std::string>>;

class SqlPrepareTest : public ::testing::Test {
 protected:
  SqlPrepareTest() {
    if (!DataEngine()->Initialized()) {
      DataEngine()->Initialize("");
      started_engine_ = true;
    }
    std::filesystem::create_directory(private_dir());
    session_ = std::make_unique<TDataSession>(DataEngine());
    session_->SetPrivateDirectory(private_dir());
    db_ = session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
  }
  ~SqlPrepareTest() override {
    session_.reset();
    if (started_engine_) DataEngine()->Reset();
  }

  std::string private_dir() const { return dir_.File("private"); }

  // Table files in the private directory (result tables not cleaned up);
  // the directory's lock file does not count.
  int32_t PrivateFiles() const {
    int32_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(private_dir()))
      if (entry.path().extension() != ".lck") ++count;
    return count;
  }

  void CreateTable(const std::string& name, const std::vector<Column>& columns, const std::vector<Index>& indexes = {}) {
    TTableCreateParams params;
    params.NewIndexPageSize = 4096;
    params.NewBlobBlockSize = 512;
    for (size_t i = 0; i < columns.size(); ++i) {
      TFieldDefinition field;
      field.FieldNum = static_cast<uint16_t>(i + 1);
      field.FieldName = columns[i].name;
      field.DataType = columns[i].length > 0 ? kFieldTypeString : kFieldTypeInteger;
      field.Length = columns[i].length;
      if (columns[i].length == kMemo) {
        field.DataType = kFieldTypeBlob;
        field.SubType = 22;
        field.Length = 0;
      }
      params.FieldDefinitions.push_back(field);
    }
    int32_t secondary = 0;
    for (const Index& index : indexes) {
      TIndexDefinition& definition = params.IndexDefinitions[index.name.empty() ? 0 : ++secondary];
      definition.IndexName = index.name;
      definition.KeyUnique = index.unique || index.name.empty();
      for (uint16_t field : index.fields) definition.KeyFields[definition.KeyFieldCount++] = field;
    }
    params.NumberOfIndexes = secondary;
    TDataCursor creator(db_);
    creator.SetTableName(name);
    creator.SetExclusive(true);
    creator.CreateTable(params, false, false);
  }

  void Insert(const std::string& table, const std::vector<std::vector<Value>>& rows) {
    TDataCursor cursor(db_);
    cursor.SetTableName(table);
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    for (const auto& row : rows) {
      cursor.InitRecord(record.data());
      for (size_t i = 0; i < row.size(); ++i) {
        const int32_t number = static_cast<int32_t>(i + 1);
        if (!row[i]) {
          cursor.PutField(number, record.data(), nullptr);
        } else if (const auto* text = std::get_if<std::string>(&*row[i])) {
          cursor.PutField(number, record.data(), reinterpret_cast<const uint8_t*>(text->c_str()));
        } else {
          const int32_t value = std::get<int32_t>(*row[i]);
          uint8_t bytes[4];
          std::memcpy(bytes, &value, 4);
          cursor.PutField(number, record.data(), bytes);
        }
      }
      cursor.AppendRecord(record.data());
    }
  }

  // A new statement of the test database; the database owns it.
  TQueryStatement& NewStatement() { return *new TQueryStatement(db_); }

  static std::string ErrorText(const ENUXTOREngineError& error) {
    return "error " + std::to_string(error.ErrorCode) + " at " + std::to_string(error.ErrorLine) + ":" +
           std::to_string(error.ErrorColumn) + ": " + error.ErrorMessage;
  }

  // The prepared statement, or null with `error` set.
  TQueryStatement* Prepare(const std::string& text, std::string* error = nullptr) {
    TQueryStatement& statement = NewStatement();
    try {
      statement.PrepareStatement(text, 1, 1);
    } catch (const ENUXTOREngineError& e) {
      if (error) *error = ErrorText(e);
      delete &statement;
      return nullptr;
    }
    return &statement;
  }

  // The dump of the prepared statement, or its error.
  std::string Dump(const std::string& text) {
    std::string error;
    TQueryStatement* statement = Prepare(text, &error);
    if (statement == nullptr) return error;
    std::string dump;
    try {
      dump = DumpPreparedStatement(*statement);
    } catch (const ENUXTOREngineError& e) {
      dump = ErrorText(e);
    }
    delete statement;
    return dump;
  }

  // The line of `dump` that starts with `head`, or "" when none.
  static std::string Line(const std::string& dump, const std::string& head) {
    size_t at = 0;
    while (at < dump.size()) {
      const size_t end = dump.find('\n', at);
      const std::string line = dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.rfind(head, 0) == 0) return line;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return "";
  }

  // The current rows of the source tables, in statement order: the first
  // field of each, "-" when the table stands past its end (no partner).
  static std::string CurrentRow(const TDataQuery& query) {
    std::vector<const TSourceTable*> tables;
    for (const auto& table : query.FSourceTables) tables.push_back(table.get());
    std::sort(tables.begin(), tables.end(),
              [](const TSourceTable* a, const TSourceTable* b) { return a->FOutputOrder < b->FOutputOrder; });
    std::string row;
    for (const TSourceTable* table : tables) {
      if (!row.empty()) row += " ";
      bool blank = true;
      uint8_t value[8] = {};
      table->FDataCursor->GetPhysicalField(1, table->FCurRecordBuffer.data(), blank, value);
      int32_t number = 0;
      std::memcpy(&number, value, 4);
      row += blank ? "-" : std::to_string(number);
    }
    return row;
  }

  // Every row the planned reads of `text` deliver, as CurrentRow gives it.
  std::vector<std::string> PlannedRows(const std::string& text) {
    std::string error;
    TQueryStatement* statement = Prepare(text, &error);
    EXPECT_NE(statement, nullptr) << error;
    if (statement == nullptr) return {};
    std::vector<std::string> rows;
    TDataQuery& query = *statement->GetDataQuery();
    ReadPlannedRows(query, [&] { rows.push_back(CurrentRow(query)); });
    delete statement;
    return rows;
  }

  kelvo_test::TempDir dir_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* db_ = nullptr;

 private:
  bool started_engine_ = false;
};

}  // namespace sql_test
