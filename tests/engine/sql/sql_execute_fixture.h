// Statements executed against tables on disk: a database in a fresh
// directory, statements run to completion, and their results read back as
// text rows ("a|b|NULL") or the error as "error <code>: <message>".
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sql/value_conversion.h"
#include "tests/engine/sql/expression_engine_fixture.h"
#include "tests/engine/sql/sql_prepare_fixture.h"

namespace sql_test {

// Export and import format values through the expression services, which
// go in before the engine starts: this base comes first.
struct WithExpressionEngine {
  ExpressionEngine expression_engine;
};

class SqlExecuteTest : private WithExpressionEngine, public SqlPrepareTest {
 protected:
  // The text of one result value: NULL, floats with 12 significant digits,
  // memo BLOBs as their text, everything else converted to String.
  static std::string CellText(TDataCursor& cursor, int32_t number, uint8_t* record) {
    const TFieldDefinition& field = cursor.GetFieldDefinition(number);
    bool blank = true;
    std::vector<uint8_t> value(static_cast<size_t>(field.DataSize) + 1024, 0);
    cursor.GetField(number, record, blank, field.DataType == kFieldTypeBlob ? nullptr : value.data());
    if (blank) return "NULL";
    if (field.DataType == kFieldTypeBlob) {
      int32_t size = 0;
      cursor.OpenBlob(number, record, TDataCursor::kBlobRead, false, true, size);
      std::string text(static_cast<size_t>(size), '\0');
      int32_t count = 0;
      if (size > 0) cursor.GetBlob(number, record, 0, reinterpret_cast<uint8_t*>(text.data()), size, count);
      cursor.FreeBlob(number, record, false, true);
      return text;
    }
    if (field.DataType == kFieldTypeFloat) {
      double v;
      std::memcpy(&v, value.data(), 8);
      char text[64];
      std::snprintf(text, sizeof text, "%.12g", v);
      return text;
    }
    if (field.DataType == kFieldTypeString) return reinterpret_cast<const char*>(value.data());
    ConvertExpression(field.DataType, field.DataSize, field.DataDecimals, kFieldTypeString, 512, 0, value);
    return reinterpret_cast<const char*>(value.data());
  }

  // The visible rows of a result cursor, in its order.
  static std::vector<std::string> ResultRows(TDataCursor& cursor) {
    std::vector<std::string> rows;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      std::string row;
      bool first = true;
      for (int32_t number = 1; number <= cursor.GetFieldCount(); ++number) {
        if (cursor.GetFieldDefinition(number).Hidden) continue;
        if (!first) row += "|";
        first = false;
        row += CellText(cursor, number, record.data());
      }
      rows.push_back(row);
    }
    cursor.SetToBegin();
    return rows;
  }

  // Runs `text`; a SELECT gives its rows, any other statement
  // "<n> rows affected", an error its code and message.
  std::vector<std::string> Run(const std::string& text) {
    std::string error;
    TQueryStatement* statement = Prepare(text, &error);
    if (statement == nullptr) return {error};
    std::vector<std::string> rows;
    try {
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      if (statement->GetStatementType() == kStatementSelect)
        rows = ResultRows(*result);
      else
        rows.push_back(std::to_string(statement->GetRowsAffected()) + " rows affected");
    } catch (const ENUXTOREngineError& e) {
      rows = {"error " + std::to_string(e.ErrorCode) + ": " + e.ErrorMessage};
    }
    delete statement;
    return rows;
  }

  // Runs each statement, which must succeed.
  void Exec(const std::vector<std::string>& statements) {
    for (const std::string& text : statements) {
      const std::vector<std::string> rows = Run(text);
      ASSERT_FALSE(!rows.empty() && rows.front().rfind("error", 0) == 0) << text << "\n" << rows.front();
    }
  }
};

using Rows = std::vector<std::string>;

// Parameter definitions as ExecuteStatement takes them: one packed 768-byte
// field definition per value (type, subtype, data size and buffer offset).
struct ParamDefinitions {
  struct Param {
    uint8_t type;
    uint8_t sub_type;
    uint16_t size;
    uint16_t offset;
  };
  explicit ParamDefinitions(const std::vector<Param>& params) : bytes(params.size() * 768) {
    for (size_t i = 0; i < params.size(); ++i) {
      TFieldDefinition field;
      field.DataType = params[i].type;
      field.SubType = params[i].sub_type;
      field.DataSize = params[i].size;
      field.Offset = params[i].offset;
      PackFieldDefinition(field, bytes.data() + 768 * i, TFieldPacking::Complete);
    }
    for (size_t i = 0; i < params.size(); ++i) pointers.push_back(bytes.data() + 768 * i);
  }
  std::vector<uint8_t> bytes;
  std::vector<const uint8_t*> pointers;
};

}  // namespace sql_test
