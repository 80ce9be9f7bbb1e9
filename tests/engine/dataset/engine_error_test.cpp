// An engine error reaches the components in UTF-8: its message and its
// context, converted from the engine's Windows-1252 texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "tests/support/temp_dir.h"

namespace nuxtor {
namespace {

// Runs the action and hands back a copy of the engine error it raised, so a test can check each
// field afterwards. If nothing is raised the test is marked failed, and an error with code 0 and
// an empty context is returned, which lets the remaining checks run. Exceptions of other types
// pass through.
ENUXTOREngineError Caught(const std::function<void()>& action) {
  try {
    action();
  } catch (const ENUXTOREngineError& error) {
    return error;
  }
  ADD_FAILURE() << "no engine error raised";
  return ENUXTOREngineError(0, TErrorContext());
}

// One integer field; the primary index on the record ID.
TTableCreateParams EncryptedTable(const std::string& password) {
  TTableCreateParams params;
  TFieldDefinition code;
  code.FieldNum = 1;
  // The literal is split after \xF3 because a hex escape takes every hex digit that follows it,
  // and the "d" of "digo" is one.
  code.FieldName = "C\xF3" "digo";  // Código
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
  params.NewEncrypted = true;
  params.NewPassword = password;
  return params;
}

TEST(EngineErrorInUtf8, EncryptedTableWithoutItsPassword) {
  kelvo_test::TempDir dir;
  const std::string table = "Compa\xF1\xED" "a";   // Compañía, as the engine names it
  // A local database is named by its directory.
  std::filesystem::create_directory(dir.File("Año2026"));
  // The directory is created under its UTF-8 name but opened under its Windows-1252 name, so the
  // open works only if the engine converts the path for the file system.
  const std::string database = dir.path() + "/A\xF1o2026";
  {
    // The inner block ends the creating session before the reading one exists, so the reader
    // starts from a session that was never given the password "clave".
    TDataSession creator(DataEngine());
    TDataDirectory* directory = creator.OpenDataDirectory("Empresa", database, false, false, false);
    directory->CloseDataTable(directory->CreateDataTable(table, EncryptedTable("clave"), false, false, false),
                              false, false, false, false);
  }
  TDataSession reader(DataEngine());
  TDataDirectory* directory = reader.OpenDataDirectory("Empresa", database, false, false, false);
  const ENUXTOREngineError error =
      Caught([&] { directory->OpenDataTable(table, "", false, false, false, false, false, true); });
  EXPECT_EQ(error.ErrorCode, NUXTOR_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(error.ErrorTableName, "Compañía");
  // rfind with position 0 tries only the start of the text, so this is a prefix test: whatever the
  // engine appends after the directory name is accepted.
  EXPECT_EQ(error.ErrorDatabaseName.rfind(dir.path() + "/Año2026", 0), 0u) << error.ErrorDatabaseName;
  EXPECT_STREQ(error.what(),
               "NUXTOR Engine Error # 10498 Insufficient rights to the table 'Compañía', a password is required");
  // The engine keeps its own context in Windows-1252.
  EXPECT_EQ(DataEngine()->LastErrorTableName(), table);
}

TEST(EngineErrorInUtf8, MessageAndContext) {
  const ENUXTOREngineError connect = Caught([] {
    DataEngine()->RaiseError(NUXTOR_REMOTECONNECT, "Sucursal M\xE9rida", "", "", "", "", "", "", "", "", 0, 0);
  });
  EXPECT_EQ(connect.ErrorCode, 11280);
  EXPECT_STREQ(connect.what(),
               "NUXTOR Engine Error # 11280 A connection to the database server at 'Sucursal Mérida' cannot be "
               "established");
  EXPECT_EQ(connect.ErrorRemoteName, "Sucursal Mérida");
  EXPECT_EQ(connect.ErrorTableName, "");

  const ENUXTOREngineError all = Caught([] {
    // Each text is a different ASCII letter plus one character outside ASCII. A context field that
    // is swapped, dropped or left unconverted therefore shows up in the joined string below. The
    // byte 0x80 is the telling one: it is € in Windows-1252 but a control character in Latin-1.
    DataEngine()->RaiseError(10051, "r\xE1", "u\xE9", "d\xED", "t\xF3", "f\xFA", "i\xF1", "m\x80", "p\xD1", "e\xC1",
                             3, 4);
  });
  EXPECT_EQ(all.ErrorRemoteName + all.ErrorUserName + all.ErrorDatabaseName + all.ErrorTableName +
                all.ErrorFieldName + all.ErrorIndexName + all.ErrorMessage + all.ErrorProcedureName +
                all.ErrorEventName,
            "rá" "ué" "dí" "tó" "fú" "iñ" "m€" "pÑ" "eÁ");
  EXPECT_EQ(all.ErrorLine, 3);
  EXPECT_EQ(all.ErrorColumn, 4);
}

}  // namespace
}  // namespace nuxtor
