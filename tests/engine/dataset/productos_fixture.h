// The products fixture of the table component tests: a products table of
// 1,000 rows (unique "Codigo", "PorCategoria" on Categoria;Codigo,
// case-insensitive "PorNombre" on Nombre), a document-lines table, and a
// fixture with scroll-event counters.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/dataset/data_link.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "tests/engine/dataset/session_fixture.h"

namespace nuxtor::table_test {

using session_test::DatabaseErrorOf;



// A multiple of ten, so that each of the ten categories holds exactly 100 rows; the range tests
// count on that number.
inline constexpr int kRows = 1000;

inline TFieldDefinition Field(uint16_t number, const std::string& name, uint8_t type, uint16_t length = 0) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

// productos(Codigo string 10 primary unique, Categoria string 10, Nombre
// string 30, Precio float); "PorCategoria" on Categoria;Codigo,
// "PorNombre" case-insensitive on Nombre.
inline void CreateProductos(TDataDirectory& database) {
  TTableCreateParams params;
  params.FieldDefinitions = {Field(1, "Codigo", kFieldTypeString, 10), Field(2, "Categoria", kFieldTypeString, 10),
                             Field(3, "Nombre", kFieldTypeString, 30), Field(4, "Precio", kFieldTypeFloat)};
  // Slot 0 describes the primary index, which has no name; the secondary indexes follow from slot
  // 1.
  TIndexDefinition& primary = params.IndexDefinitions[0];
  primary.KeyUnique = true;
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = 1;
  TIndexDefinition& category = params.IndexDefinitions[1];
  category.IndexName = "PorCategoria";
  category.KeyFieldCount = 2;
  // KeyFields holds field numbers, which start at 1, in slots that start at 0. Codigo as second
  // key field orders the rows within a category.
  category.KeyFields[0] = 2;
  category.KeyFields[1] = 1;
  TIndexDefinition& name = params.IndexDefinitions[2];
  name.IndexName = "PorNombre";
  name.KeyCaseInsensitive = true;
  name.KeyFieldCount = 1;
  name.KeyFields[0] = 3;
  // Counts the secondary indexes only: three definitions are filled in, but the primary is not
  // included.
  params.NumberOfIndexes = 2;
  TDataCursor cursor(&database);
  cursor.SetTableName("productos");
  cursor.SetExclusive(true);
  cursor.CreateTable(params, false, false);
}

// lineas(Documento string 10, Linea integer, Cantidad float), primary on
// Documento;Linea, "PorCantidad" on Documento;Cantidad.
inline void CreateLineas(TDataDirectory& database) {
  TTableCreateParams params;
  params.FieldDefinitions = {Field(1, "Documento", kFieldTypeString, 10), Field(2, "Linea", kFieldTypeInteger),
                             Field(3, "Cantidad", kFieldTypeFloat)};
  TIndexDefinition& primary = params.IndexDefinitions[0];
  primary.KeyUnique = true;
  primary.KeyFieldCount = 2;
  primary.KeyFields[0] = 1;
  primary.KeyFields[1] = 2;
  TIndexDefinition& quantity = params.IndexDefinitions[1];
  quantity.IndexName = "PorCantidad";
  quantity.KeyFieldCount = 2;
  quantity.KeyFields[0] = 1;
  // Linea is left out of this key, so the lines of a document sort by quantity, and the index is
  // not unique.
  quantity.KeyFields[1] = 3;
  params.NumberOfIndexes = 1;
  TDataCursor cursor(&database);
  cursor.SetTableName("lineas");
  cursor.SetExclusive(true);
  cursor.CreateTable(params, false, false);
}

// Zero padding makes text order equal number order up to 9999: 7 gives "P0007", which sorts before
// "P0010".
inline std::string Code(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "P%04d", i);
  return text;
}

// The last digit of the row number picks the category: 503 gives "C03", shared with rows 3, 13 and
// so on up to 993.
inline std::string Category(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "C%02d", i % 10);
  return text;
}

// Every other name in capitals, so only a case-insensitive order interleaves them.
inline std::string Name(int i) {
  char text[32];
  std::snprintf(text, sizeof text, i % 2 == 0 ? "producto %04d" : "PRODUCTO %04d", i);
  return text;
}

// Returns the code of the engine error the action raises. Other exception types pass through to
// the test. When nothing is raised, the failure is recorded without stopping the test, and 0 is
// returned.
inline uint16_t EngineCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ENUXTOREngineError& error) {
    return error.ErrorCode;
  }
  ADD_FAILURE() << "no engine error";
  return 0;
}

// Counts the full re-reads a dataset announces to its views.
class ChangeCounter : public TDataLink {
 public:
  int changes = 0;

 protected:
  void DataSetChanged() override { ++changes; }
};

// Builds a fresh products table for each test, filling it through the component itself. Both
// counters are shared by all tables from NewTable, including the one that does the filling, so a
// test calls ResetCounts just before the step it measures.
class NuxtorTableTest : public session_test::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    database = new TNUXTORDatabase(default_session);  // the session owns it
    database->SetDatabaseName("Prueba");
    database->SetDirectory(dir.path());
    database->Open();
    // The table is created through the handle of the database, so the database has to be open by
    // now.
    CreateProductos(*database->Handle());
    auto table = NewTable();
    table->Open();
    for (int i = 0; i < kRows; ++i) {
      table->Append();
      table->FieldByName("Codigo")->SetAsString(Code(i));
      table->FieldByName("Categoria")->SetAsString(Category(i));
      table->FieldByName("Nombre")->SetAsString(Name(i));
      table->FieldByName("Precio")->SetAsFloat(i);
      table->Post();
    }
  }

  // The table comes back closed, so that a test can choose an index or a master before Open. Its
  // event handlers capture the fixture, which must outlive it.
  std::unique_ptr<TNUXTORTable> NewTable() {
    auto table = std::make_unique<TNUXTORTable>();
    table->SetDatabaseName("Prueba");
    table->SetTableName("productos");
    table->BeforeScroll = [this](TDataSet&) { ++before_scroll; };
    table->AfterScroll = [this](TDataSet&) { ++after_scroll; };
    return table;
  }

  // An empty dataset, such as a range without rows, gives "" instead of reading a field with no
  // record behind it.
  static std::string Current(TNUXTORTable& table) {
    return table.IsEmpty() ? "" : table.FieldByName("Codigo")->AsString();
  }

  void ResetCounts() { before_scroll = after_scroll = 0; }

  TNUXTORDatabase* database = nullptr;
  int before_scroll = 0;
  int after_scroll = 0;
};

}  // namespace nuxtor::table_test
