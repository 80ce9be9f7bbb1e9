// What the session, database and administration tests share: a clean unit
// state with the session component's factory and the "Default" session,
// tables made directly in the engine, and error catchers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "tests/support/temp_dir.h"

namespace nuxtor::session_test {

// Each test starts with a fresh engine instance, the session component's
// factory and "Default" registered first, and ends with none of it.
class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeDefaultComponents();
    InstallSessionComponentFactory();
    default_session = dynamic_cast<TNUXTORSession*>(Session());
    ASSERT_NE(default_session, nullptr);
  }
  void TearDown() override {
    PasswordDialog = nullptr;
    RemoteLoginDialogProc = nullptr;
    EngineInstance()->SetActive(false);
    EngineInstance()->SetEngineType(TEngineType::etClient);
    FreeDefaultComponents();
  }

  // The number of engine sessions alive in the engine.
  static int EngineSessionCount() {
    auto* list = dynamic_cast<TDataSessionList*>(DataEngine()->GetEngineList(TEngineListKind::Sessions));
    return list == nullptr ? -1 : list->Count();
  }

  TNUXTORSession* default_session = nullptr;
  kelvo_test::TempDir dir;
};

// One integer field "Codigo"; encrypted with `password` when it is not empty.
inline void CreateTable(TDataDirectory& database, const std::string& name, const std::string& password = "") {
  TTableCreateParams params;
  TFieldDefinition code;
  code.FieldNum = 1;
  code.FieldName = "Codigo";
  code.DataType = kFieldTypeInteger;
  code.DataSize = 4;
  code.Offset = 25;
  params.FieldDefinitions = {code};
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
  params.NewEncrypted = !password.empty();
  params.NewPassword = password;
  database.CloseDataTable(database.CreateDataTable(name, params, false, false, false), false, false, false, false);
}

// Opens and closes the table once, as a table component would.
inline void OpenTable(TDataDirectory& database, const std::string& name) {
  TDataTable* table = database.OpenDataTable(name, "", false, false, false, false, false, true);
  database.CloseDataTable(table, false, false, false, false);
}

// The message of the EDatabaseError `action` raises ("" and a failure when
// it raises none).
inline std::string DatabaseErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no database error raised";
  return "";
}

// The code of the engine error `action` raises (0 and a failure when none).
inline uint16_t EngineErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ENUXTOREngineError& error) {
    return error.ErrorCode;
  }
  ADD_FAILURE() << "no engine error raised";
  return 0;
}

}  // namespace nuxtor::session_test
