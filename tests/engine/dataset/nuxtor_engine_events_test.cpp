// Record triggers and write errors through the engine instance's events,
// over the products fixture: what a handler sees and changes, and how its
// exceptions and answers reach the write.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/dataset/engine_component.h"
#include "engine/dataset/engine_instance.h"
#include "engine/dataset/nuxtor_functions.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/dataset/nuxtor_record_dataset.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/data_session.h"
#include "tests/engine/dataset/productos_fixture.h"
#include "tests/support/scenario.h"

namespace nuxtor::table_test {

// args: directory, table, code, text. Exit 0 when the memo of the record
// with that code reads back as the text, 1 when it differs, 2 without it.
KELVO_SCENARIO(memo_reads_back) {
  // Initializes the engine only if that has not yet been done in this process.
  if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
  TDataSession session(DataEngine());
  TDataDirectory* database = session.OpenDataDirectory("Otra", args.at(0), false, false, false);
  TDataCursor cursor(database);
  cursor.SetTableName(args.at(1));
  cursor.OpenCursor();
  // The record size is asked for after the cursor is open, and the one buffer is reused for every
  // record read.
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    // Zero-filled and longer than the 10-character codes stored here, so the comparison below
    // finds an end to the text. It is made anew for each record, so nothing of a longer code
    // before it remains.
    std::vector<uint8_t> code(64, 0);
    bool blank = true;
    // Field numbers start at 1: the code is field 1 and the memo field 2.
    cursor.GetField(1, record.data(), blank, code.data());
    if (args.at(2) != reinterpret_cast<const char*>(code.data())) continue;
    int32_t size = 0;
    // Opening the BLOB reports its size, which the text buffer needs before GetBlob can fill it.
    // FreeBlob then ends the use of the BLOB for this record.
    cursor.OpenBlob(2, record.data(), TDataCursor::kBlobRead, false, false, size);
    std::string text(static_cast<size_t>(size), '\0');
    int32_t count = 0;
    cursor.GetBlob(2, record.data(), 0, reinterpret_cast<uint8_t*>(text.data()), size, count);
    cursor.FreeBlob(2, record.data());
    // The first record with the code decides; later ones are not read.
    return text == args.at(3) ? 0 : 1;
  }
  return 2;
}

namespace {

using OwnedTable = std::unique_ptr<TNUXTORTable>;

// Inserts one product and posts it. When Post throws, the table is left with the unfinished
// record, and the caller has to Cancel, as the abort case below does.
void AppendProduct(TNUXTORTable& table, const std::string& code, const std::string& name) {
  table.Append();
  table.FieldByName("Codigo")->SetAsString(code);
  table.FieldByName("Categoria")->SetAsString("C77");
  table.FieldByName("Nombre")->SetAsString(name);
  table.Post();
}

class EngineEventsTest : public NuxtorTableTest {
 protected:
  // Handlers set here belong to the engine instance and not to a table, so they run for the writes
  // of whichever table a test opens. They capture the test's local variables by reference.
  TNUXTOREngineInstance& instance() { return *EngineInstance(); }
};

TEST_F(EngineEventsTest, ABeforeInsertTriggerSeesTheNewRecordAndWhatItWritesIsStored) {
  std::string seen, after_seen, table_seen;
  int record_count = 0;
  // Starts as true so that the later check for false also shows that the after-insert handler ran.
  bool updating_after = true;
  TNUXTORSession* session_seen = nullptr;
  TNUXTORDatabase* database_seen = nullptr;
  instance().BeforeInsertTrigger = [&](TNUXTOREngineInstance&, TNUXTORSession* session, TNUXTORDatabase* db,
                                       const std::string& table_name, TNUXTORRecord& record) {
    seen = record.FieldByName("Codigo")->AsString();
    // The record's dataset holds only the record being written, hence 1 and not the number of
    // products.
    record_count = record.DataSet().RecordCount();
    table_seen = table_name;
    session_seen = session;
    database_seen = db;
    // Replaces the value that the caller set before Post; this one is stored, and the after-insert
    // handler reads it.
    record.SetFieldValues("Nombre", Variant("puesto por el disparador"));
  };
  instance().AfterInsertTrigger = [&](TNUXTOREngineInstance&, TNUXTORSession*, TNUXTORDatabase*,
                                      const std::string&, TNUXTORRecord& record) {
    updating_after = record.Updating();
    after_seen = record.FieldByName("Nombre")->AsString();
  };
  OwnedTable table = NewTable();
  table->Open();
  AppendProduct(*table, "Z0001", "original");
  EXPECT_EQ(seen, "Z0001");
  EXPECT_EQ(record_count, 1);
  EXPECT_EQ(table_seen, "productos");
  // The handler gets the very session and database objects that the table works with.
  EXPECT_EQ(session_seen, default_session);
  EXPECT_EQ(database_seen, database);
  EXPECT_FALSE(updating_after);
  EXPECT_EQ(after_seen, "puesto por el disparador");

  // A second table reads the record back from storage, so the check does not depend on what the
  // first table keeps in its buffer.
  OwnedTable check = NewTable();
  check->Open();
  ASSERT_TRUE(check->FindKey({"Z0001"}));
  EXPECT_EQ(check->FieldByName("Nombre")->AsString(), "puesto por el disparador");
}

TEST_F(EngineEventsTest, ABeforeUpdateTriggerReadsTheStoredValueAsOldAndChangesTheNewOne) {
  std::string old_name, new_name;
  instance().BeforeUpdateTrigger = [&](TNUXTOREngineInstance&, TNUXTORSession*, TNUXTORDatabase*,
                                       const std::string&, TNUXTORRecord& record) {
    // One field gives both sides of the update: OldValue is what is stored, AsString what the
    // caller is about to store.
    TField* name = record.FieldByName("Nombre");
    old_name = name->OldValue().AsString();
    new_name = name->AsString();
    // The caller never touches Categoria, so C88 in the stored record can only come from the
    // handler.
    record.FieldByName("Categoria")->SetAsString("C88");
  };
  OwnedTable table = NewTable();
  table->Open();
  ASSERT_TRUE(table->FindKey({"P0042"}));
  table->Edit();
  table->FieldByName("Nombre")->SetAsString("cambiado");
  table->Post();
  EXPECT_EQ(old_name, "producto 0042");
  EXPECT_EQ(new_name, "cambiado");
  // Reads the record again, so that the checks see what was stored and not what was typed.
  table->Refresh();
  EXPECT_EQ(table->FieldByName("Categoria")->AsString(), "C88");
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "cambiado");
}

TEST_F(EngineEventsTest, AHandlersExceptionFailsTheWriteWithTheTriggerErrorUnlessItIsAnEngineError) {
  OwnedTable table = NewTable();
  table->Open();
  ASSERT_TRUE(table->FindKey({"P0042"}));

  // A plain exception is wrapped: the caller gets NUXTOR_TRIGGERERROR with the text "x" as its
  // message and the table's name.
  instance().BeforeUpdateTrigger = [](TNUXTOREngineInstance&, TNUXTORSession*, TNUXTORDatabase*,
                                      const std::string&, TNUXTORRecord&) { throw std::runtime_error("x"); };
  table->Edit();
  table->FieldByName("Nombre")->SetAsString("no llega");
  try {
    table->Post();
    // Reached only if Post returns normally, which would otherwise let the test pass without any
    // error.
    ADD_FAILURE() << "the update went through";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_TRIGGERERROR);
    EXPECT_EQ(error.ErrorMessage, "x");
    EXPECT_EQ(error.ErrorTableName, "productos");
  }
  // A failed Post leaves the record in edit state, so it is cancelled before the next attempt.
  table->Cancel();

  instance().BeforeUpdateTrigger = [](TNUXTOREngineInstance&, TNUXTORSession*, TNUXTORDatabase*,
                                      const std::string&, TNUXTORRecord&) {
    // An engine error thrown by the handler keeps its own code and is not turned into
    // NUXTOR_TRIGGERERROR.
    throw ENUXTOREngineError(NUXTOR_KEYVIOL);
  };
  table->Edit();
  table->FieldByName("Nombre")->SetAsString("tampoco");
  EXPECT_EQ(EngineCodeOf([&] { table->Post(); }), NUXTOR_KEYVIOL);
  table->Cancel();

  // Nothing of either attempt was stored, and the next write works.
  instance().BeforeUpdateTrigger = nullptr;
  // Rereads the record after the two cancelled edits, so the old name below is the stored one.
  table->Refresh();
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "producto 0042");
  table->Edit();
  table->FieldByName("Nombre")->SetAsString("ahora si");
  table->Post();
  table->Refresh();
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "ahora si");
}

TEST_F(EngineEventsTest, AnInsertErrorHandlerCanRetryWithAnotherKeyOrAbort) {
  int calls = 0;
  uint16_t code_seen = 0;
  instance().OnInsertError = [&](TNUXTOREngineInstance&, TNUXTORSession*, TNUXTORDatabase*, const std::string&,
                                 TNUXTORRecord& record, const std::exception& error, TDataAction& action) {
    ++calls;
    // The handler receives the error as a std::exception, so the engine code is available only
    // after a cast that can fail.
    if (const auto* engine = dynamic_cast<const ENUXTOREngineError*>(&error)) code_seen = engine->ErrorCode;
    // The product's name chooses the branch: "reintentar" is retried and others are aborted. The
    // limit on calls ends the loop if the retry keeps failing.
    if (record.FieldByName("Nombre")->AsString() == "reintentar" && calls < 5) {
      // Changes the key on the record being inserted; retrying with P0500 unchanged would violate
      // the key again.
      record.FieldByName("Codigo")->SetAsString("Z0500");
      action = daRetry;
    } else {
      action = daAbort;
    }
  };
  OwnedTable table = NewTable();
  table->Open();
  AppendProduct(*table, "P0500", "reintentar");  // P0500 exists: 9729, retried as Z0500
  // One call means that the retry with Z0500 succeeded at once.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(code_seen, NUXTOR_KEYVIOL);
  EXPECT_EQ(table->RecordCount(), kRows + 1);
  OwnedTable check = NewTable();
  check->Open();
  ASSERT_TRUE(check->FindKey({"Z0500"}));
  EXPECT_EQ(check->FieldByName("Nombre")->AsString(), "reintentar");

  // Abandoned: the write ends silently (EAbort), nothing stored.
  EXPECT_THROW(AppendProduct(*table, "P0501", "abandonar"), EAbort);
  // The aborted insert is still pending in the table and has to be dropped.
  table->Cancel();
  EXPECT_EQ(calls, 2);
  check->Refresh();
  EXPECT_EQ(check->RecordCount(), kRows + 1);
  // P0501 was in the fixture already. Its unchanged name shows that the aborted insert did not
  // overwrite it.
  ASSERT_TRUE(check->FindKey({"P0501"}));
  EXPECT_EQ(check->FieldByName("Nombre")->AsString(), Name(501));
}


// The stored BLOB is what a before-update or before-delete handler reads as
// the old value, however the write changes it.
TEST_F(EngineEventsTest, UpdateAndDeleteTriggersReadTheStoredBlobAsTheOldValue) {
  std::string old_text, new_text, deleted_text, after_old_text, after_deleted_text;
  instance().BeforeUpdateTrigger = [&](TNUXTOREngineInstance&, TNUXTORSession*, TNUXTORDatabase*,
                                       const std::string&, TNUXTORRecord& record) {
    old_text = record.FieldByName("Texto")->OldValue().AsString();
    new_text = record.FieldByName("Texto")->AsString();
  };
  instance().AfterUpdateTrigger = [&](TNUXTOREngineInstance&, TNUXTORSession*, TNUXTORDatabase*,
                                      const std::string&, TNUXTORRecord& record) {
    after_old_text = record.FieldByName("Texto")->OldValue().AsString();
  };
  instance().BeforeDeleteTrigger = [&](TNUXTOREngineInstance&, TNUXTORSession*, TNUXTORDatabase*,
                                       const std::string&, TNUXTORRecord& record) {
    // Before a delete there is no new value, so the stored memo is read as the current one.
    deleted_text = record.FieldByName("Texto")->AsString();
  };
  instance().AfterDeleteTrigger = [&](TNUXTOREngineInstance&, TNUXTORSession*, TNUXTORDatabase*,
                                      const std::string&, TNUXTORRecord& record) {
    // After the delete the text must still be available through OldValue, although the record is
    // gone.
    after_deleted_text = record.FieldByName("Texto")->OldValue().AsString();
  };
  TNUXTORTable table;
  table.SetDatabaseName("Prueba");
  table.SetTableName("notas");
  table.NUXTORFieldDefs().Add("Codigo", ftString, 10);
  table.NUXTORFieldDefs().Add("Texto", ftMemo);
  table.CreateTable();
  table.Open();
  // 14 characters and 1500 more, so both replacements below are much shorter than the stored text.
  const std::string stored = "nota guardada " + std::string(1500, 'a');
  table.Append();
  table.FieldByName("Codigo")->SetAsString("A");
  table.FieldByName("Texto")->SetAsString(stored);
  table.Post();

  // An emptied memo is a case of its own: the new value has no content, yet the old one must still
  // be read in full.
  for (const std::string& changed : {std::string("corta"), std::string()}) {
    SCOPED_TRACE(changed.empty() ? "emptied" : "shortened");
    table.Edit();
    table.FieldByName("Texto")->SetAsString(changed);
    table.Post();
    EXPECT_EQ(old_text, stored);
    EXPECT_EQ(new_text, changed);
    EXPECT_EQ(after_old_text, stored);
    // Puts the long text back so that the next round and the final delete start from it. This
    // update runs the handlers too and leaves the short text in old_text, so the next round cannot
    // pass on a leftover value.
    table.Edit();
    table.FieldByName("Texto")->SetAsString(stored);
    table.Post();
  }
  table.Delete();
  EXPECT_EQ(deleted_text, stored);
  EXPECT_EQ(after_deleted_text, stored);
}

TEST_F(EngineEventsTest, ClearingOnCompressBringsTheEnginesOwnCompressionBack) {
  int compressed = 0;
  // Reversing twice gives the input back, so one function serves both directions. The output has
  // the same length as the input.
  auto reverse = [](const uint8_t* input, size_t size, std::vector<uint8_t>& output) {
    output.assign(input, input + size);
    std::reverse(output.begin(), output.end());
  };
  instance().SetOnCompress([&](TNUXTOREngineInstance&, const uint8_t* input, size_t size, int32_t,
                               std::vector<uint8_t>& output) {
    ++compressed;
    reverse(input, size, output);
  });
  instance().SetOnDecompress([&](TNUXTOREngineInstance&, const uint8_t* input, size_t size,
                                 std::vector<uint8_t>& output) { reverse(input, size, output); });
  TNUXTORTable table;
  table.SetDatabaseName("Prueba");
  table.SetTableName("notas");
  table.NUXTORFieldDefs().Add("Codigo", ftString, 10);
  // The final 6 sets a compression for the memo, which is what brings the compress handler into
  // play.
  table.NUXTORFieldDefs().Add("Texto", ftMemo, 0, false, "", "", "", "", fcNoChange, 6);
  table.CreateTable();
  table.Open();
  const std::string first(3000, 'a');
  table.Append();
  table.FieldByName("Codigo")->SetAsString("A");
  table.FieldByName("Texto")->SetAsString(first);
  table.Post();
  // One memo was written, so the handler ran once.
  EXPECT_EQ(compressed, 1);
  table.Refresh();
  EXPECT_EQ(table.FieldByName("Texto")->AsString(), first);

  // Both handlers are cleared together, since what one writes only the other can read. Record A
  // stays stored in their form, so from here on only the memo of B is read back.
  instance().SetOnCompress(nullptr);
  instance().SetOnDecompress(nullptr);
  // Unlike the first text, this one differs when reversed, so a handler still in use would show in
  // the result.
  const std::string second = "segunda nota " + std::string(2000, 'b');
  table.Append();
  table.FieldByName("Codigo")->SetAsString("B");
  table.FieldByName("Texto")->SetAsString(second);
  table.Post();
  // Still 1: the second memo was written without the handler.
  EXPECT_EQ(compressed, 1);
  // Closes the table before the other process opens it.
  table.Close();
  // Another process, with zlib only, reads what was written after clearing.
  EXPECT_EQ(kelvo_test::RunScenario("memo_reads_back", {dir.path(), "notas", "B", second}), 0);
}

TEST(EngineCustomFunctionTest, ResultsAreConvertedToTheDeclaredTypeAndWhatDoesNotConvertIsNull) {
  // Starts without default components from earlier tests, because this test does not use the
  // fixture and sets up its own session and database.
  FreeDefaultComponents();
  InstallSessionComponentFactory();
  kelvo_test::TempDir dir;
  TNUXTOREngineInstance& instance = *EngineInstance();
  // Each function takes one integer and is declared to return one. The names are created in mixed
  // case but reach the handler in upper case, which is why it compares with "DOBLE" and "TEXTO".
  for (const char* name : {"Doble", "Texto", "Largo"})
    instance.Functions().CreateFunction(ftInteger, name)->Params().CreateFunctionParam(ftInteger);
  std::vector<std::string> called;
  instance.SetOnCustomFunction([&](TNUXTOREngineInstance&, const std::string& name, TNUXTORParams& params,
                                   Variant& result) {
    called.push_back(name);
    const int32_t value = params.Items(0)->Value().AsInteger();
    if (name == "DOBLE") result = Variant(2.0 * value);               // a double for an integer
    else if (name == "TEXTO") result = Variant("no es un numero");  // does not convert
    else result = Variant(std::string(600, '7'));                    // longer than 512, declared integer
  });
  {
    auto* database = new TNUXTORDatabase(dynamic_cast<TNUXTORSession*>(Session()));
    database->SetDatabaseName("Funciones");
    database->SetDirectory(dir.path());
    database->Open();
    TNUXTORTable table;
    table.SetDatabaseName("Funciones");
    table.SetTableName("numeros");
    table.NUXTORFieldDefs().Add("Numero", ftInteger);
    table.CreateTable();
    table.Open();
    for (int i = 1; i <= 10; ++i) {
      table.Append();
      table.FieldByName("Numero")->SetAsInteger(i);
      table.Post();
    }
    table.SetFiltered(true);
    // The handler returns the double 14.0 for the number 7, and the filter compares it as the
    // declared integer, so of the values 1 to 10 only 7 remains.
    table.SetFilter("DOBLE(Numero) = 14");
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.FieldByName("Numero")->AsInteger(), 7);
    // The text cannot become an integer, so the result is NULL for all ten records instead of an
    // error.
    table.SetFilter("TEXTO(Numero) IS NULL");
    EXPECT_EQ(table.RecordCount(), 10);
    // The 600 digits form a number far too large for an integer and are longer than the longest
    // string field, so this result is NULL as well.
    table.SetFilter("LARGO(Numero) IS NULL");
    EXPECT_EQ(table.RecordCount(), 10);
    // How often a filter calls the function is left open; the test only asks that the handler was
    // used.
    EXPECT_FALSE(called.empty());

    // Cleared: the engine asks nobody and the function is NULL.
    instance.SetOnCustomFunction(nullptr);
    // Forgets the earlier calls, so the list stays empty only if nothing calls the old handler
    // from here on.
    called.clear();
    // The function is still declared, so the filter is accepted even though no handler answers it.
    table.SetFilter("DOBLE(Numero) IS NULL");
    EXPECT_EQ(table.RecordCount(), 10);
    EXPECT_TRUE(called.empty());
  }
  // The table went out of scope with the block above, so no table of this test is left when the
  // engine is shut down and the default components are freed.
  EngineInstance()->SetActive(false);
  FreeDefaultComponents();
}

}  // namespace

}  // namespace nuxtor::table_test
