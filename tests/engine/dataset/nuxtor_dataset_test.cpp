// The dataset bridge over a real table: a test dataset whose CreateHandle
// opens a cursor on table "clientes" of a database component, checked for
// fetching, field states, editing with locks and old values, auto-increment
// values, text conversion, database binding and BLOB streams, also against
// a second process.
#include "engine/dataset/nuxtor_db_dataset.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/field_classes.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/dataset/nuxtor_cursor.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_update_object.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "tests/engine/dataset/session_fixture.h"
#include "tests/support/scenario.h"

namespace nuxtor::dataset_bridge_test {

namespace {

using session_test::DatabaseErrorOf;
using session_test::EngineErrorOf;

// A BLOB column with this subtype is expected to show up in the dataset as ftGraphic.
constexpr uint8_t kGraphicSubType = 26;

// Builds one column definition. Field numbers start at 1, and the length is passed only for the
// string column.
TFieldDefinition Column(uint16_t number, const std::string& name, uint8_t type, uint8_t sub_type = 0,
                       uint16_t length = 0) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.SubType = sub_type;
  field.Length = length;
  return field;
}

// clientes(Codigo auto-increment primary, Nombre string 30, Monto float,
// Notas memo, Foto graphic).
void CreateClientes(TDataDirectory& database) {
  TTableCreateParams params;
  params.FieldDefinitions = {Column(1, "Codigo", kFieldTypeInteger, kAutoIncSubType),
                             Column(2, "Nombre", kFieldTypeString, 0, 30), Column(3, "Monto", kFieldTypeFloat),
                             Column(4, "Notas", kFieldTypeBlob, kMemoSubType),
                             Column(5, "Foto", kFieldTypeBlob, kGraphicSubType)};
  // Entry 0 of the index definitions is the primary index. KeyFields holds field numbers, not
  // positions, so 1 means Codigo. Being unique, it makes a second row with the same Codigo fail
  // with a key violation.
  TIndexDefinition& primary = params.IndexDefinitions[0];
  primary.KeyUnique = true;
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = 1;
  // The cursor is local and opened for exclusive use, so it has to be gone on return, before the
  // tests and the second process open the table themselves.
  TDataCursor cursor(&database);
  cursor.SetTableName("clientes");
  cursor.SetExclusive(true);
  cursor.CreateTable(params, false, false);
}

// The test's table component: the bridge with a cursor on a named table.
class TTestTable : public TNUXTORDBDataSet {
 public:
  // Read when the dataset creates its cursor, so it has to be set before Open.
  std::string TableName;

 protected:
  // Supplies the bridge with a cursor that is already open. DBHandle has to give the engine
  // database by then, so the dataset must be bound to its database first. The name is converted
  // because the engine takes ANSI text while the component uses UTF-8. If OpenCursor throws, the
  // unique_ptr frees the cursor.
  std::unique_ptr<TDataCursor> CreateHandle() override {
    auto cursor = std::make_unique<TDataCursor>(DBHandle());
    cursor->SetTableName(Utf8ToAnsi(TableName));
    cursor->OpenCursor();
    return cursor;
  }
};

// ---- Second-process side: the engine directly, as another workstation.

struct OtherWorkstation {
  explicit OtherWorkstation(const std::string& directory) {
    // The engine object is shared by the whole process, so it is initialized only if nothing has
    // done so yet.
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    session = std::make_unique<TDataSession>(DataEngine());
    // One retry and a short wait make a lock conflict fail quickly instead of stalling the
    // scenario.
    session->SetLockRetries(1);
    session->SetLockWait(1);
    // With pessimistic locking the row is locked when the edit starts, not when it is written. The
    // scenario that holds a row depends on this.
    session->SetLockProtocol(lpPessimistic);
    TDataDirectory* database = session->OpenDataDirectory("Empresa", directory, false, false, false);
    cursor = std::make_unique<TDataCursor>(database);
    cursor->SetTableName("clientes");
    cursor->OpenCursor();
    // The record size is known only once the cursor is open, so the buffer is sized last.
    record.resize(static_cast<size_t>(cursor->GetRecordSize()));
  }
  ~OtherWorkstation() {
    // The cursor works on a directory opened through the session, so it is released before the
    // session.
    cursor.reset();
    session.reset();
  }
  // Stands on the row of `code` and starts an edit of it (locked).
  bool EditRow(int32_t code) {
    // Starts from the first row on each call, so the result does not depend on where the cursor
    // stood. A nonzero code from GetNextRecord ends the walk.
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
      bool blank = true;
      // Zeroed for each row, so that a blank Codigo compares as 0 and not as the value of the row
      // before.
      uint8_t value[4] = {};
      cursor->GetField(1, record.data(), blank, value);
      // Reads the found row again, this time with the lock. If another session holds it, the code
      // is nonzero and the method returns false, just as for a missing row.
      if (ReadI32(value, 0) == code) return cursor->GetCurrentRecord(record.data(), true) == 0;
    }
    return false;
  }
  std::unique_ptr<TDataSession> session;
  std::unique_ptr<TDataCursor> cursor;
  std::vector<uint8_t> record;
};

}  // namespace

// args: directory, code, new name. Renames the row.
KELVO_SCENARIO(clientes_rename) {
  OtherWorkstation other(args.at(0));
  // A result of 2 tells the calling test that the row was missing or locked, as opposed to 0 for
  // success.
  if (!other.EditRow(std::stoi(args.at(1)))) return 2;
  // Field 2 is Nombre. The argument's bytes go in without conversion to ANSI, so the new name
  // should be plain ASCII.
  other.cursor->PutField(2, other.record.data(), reinterpret_cast<const uint8_t*>(args.at(2).c_str()));
  other.cursor->ModifyRecord(other.record.data());
  return 0;
}

// args: directory, code. Deletes the row.
KELVO_SCENARIO(clientes_delete) {
  OtherWorkstation other(args.at(0));
  if (!other.EditRow(std::stoi(args.at(1)))) return 2;
  // EditRow serves here to find the row. Its edit is given up before the deletion, which uses the
  // row still held in the buffer.
  other.cursor->CancelRecord();
  other.cursor->DeleteRecord(other.record.data());
  return 0;
}

// args: directory, code. Holds the row locked until told to let go.
KELVO_SCENARIO(clientes_hold) {
  OtherWorkstation other(args.at(0));
  if (!other.EditRow(std::stoi(args.at(1)))) return 2;
  // Sent only once the lock is held, so a test that has read this line can count on the row being
  // locked. The wait then keeps the lock until the test answers.
  kelvo_test::ScenarioSay("held");
  kelvo_test::ScenarioWait();
  other.cursor->CancelRecord();
  return 0;
}

namespace {

class NuxtorDataSetTest : public session_test::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // Keeps the wait short when a test runs into a row locked by the second process.
    default_session->SetLockRetryCount(1);
    default_session->SetLockWaitTime(1);
    database = new TNUXTORDatabase(default_session);  // the session owns it
    database->SetDatabaseName("Prueba");
    database->SetDirectory(dir.path());
    database->Open();
    // Needs the open database above, since the table is created through its engine handle.
    CreateClientes(*database->Handle());
  }

  // Returns a configured but closed table, so a test can still change names or handlers before
  // Open. No session name is set, which leaves the table with the default session.
  std::unique_ptr<TTestTable> NewTable() {
    auto table = std::make_unique<TTestTable>();
    table->SetDatabaseName("Prueba");
    table->TableName = "clientes";
    return table;
  }

  // Leaves Codigo untouched so that the engine numbers the row on Post. On a new table the first
  // call gives 1, the second 2, which is how tests can address rows by code.
  static void AddCliente(TTestTable& table, const std::string& name, double amount) {
    table.Append();
    table.FieldByName("Nombre")->SetAsString(name);
    table.FieldByName("Monto")->SetAsFloat(amount);
    table.Post();
  }

  // Walks the whole table and leaves the dataset at its end, so callers that go on working with a
  // row position again first. Each name is closed by a semicolon, as in "Ana;Beto;".
  static std::string Names(TTestTable& table) {
    std::string names;
    for (table.First(); !table.Eof(); table.Next()) names += table.FieldByName("Nombre")->AsString() + ";";
    return names;
  }

  // Not owned by the fixture and not to be deleted here.
  TNUXTORDatabase* database = nullptr;
};

TEST_F(NuxtorDataSetTest, OpensWithTheCursorsFieldsAndWalksTheRecords) {
  auto table = NewTable();
  table->Open();
  ASSERT_EQ(table->FieldCount(), 5);
  const std::vector<std::pair<std::string, TFieldType>> expected = {
      {"Codigo", ftAutoInc}, {"Nombre", ftString}, {"Monto", ftFloat}, {"Notas", ftMemo}, {"Foto", ftGraphic}};
  for (size_t i = 0; i < expected.size(); ++i) {
    TField* field = table->Fields()[static_cast<int32_t>(i)];
    EXPECT_EQ(field->FieldName(), expected[i].first);
    EXPECT_EQ(field->DataType(), expected[i].second);
    // The list is indexed from 0, while FieldNo counts from 1.
    EXPECT_EQ(field->FieldNo(), static_cast<int32_t>(i + 1));
  }
  EXPECT_EQ(table->FieldByName("Nombre")->Size(), 30);

  // Empty: no buffer, every field null, no BLOB bytes.
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(table->FieldByName("Nombre")->IsNull());
  std::vector<uint8_t> bytes;
  // The argument is the field number, so 4 is Notas.
  EXPECT_EQ(table->GetBlobFieldData(4, bytes), 0);
  EXPECT_EQ(table->RecNo(), 0);

  AddCliente(*table, "Ana", 10.5);
  AddCliente(*table, "Beto", 20);
  AddCliente(*table, "Carla", 30);
  EXPECT_EQ(Names(*table), "Ana;Beto;Carla;");
  EXPECT_EQ(table->RecordCount(), 3);
  EXPECT_EQ(table->FilterRecordCount(), 3);

  table->Last();
  EXPECT_EQ(table->RecNo(), 3);
  EXPECT_DOUBLE_EQ(table->FieldByName("Monto")->AsFloat(), 30);
  table->Prior();
  // Last and Prior have left the dataset on the second of three rows, so this bookmark stands for
  // Beto.
  const TBookmark beto = table->Bookmark();
  table->First();
  const TBookmark ana = table->Bookmark();
  EXPECT_EQ(table->CompareBookmarks(ana, beto), -1);
  EXPECT_EQ(table->CompareBookmarks(beto, ana), 1);
  // An empty bookmark sorts after a real one, and two empty ones are equal.
  EXPECT_EQ(table->CompareBookmarks({}, ana), 1);
  EXPECT_EQ(table->CompareBookmarks(ana, {}), -1);
  EXPECT_EQ(table->CompareBookmarks({}, {}), 0);
  table->GotoBookmark(beto);
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Beto");
  EXPECT_TRUE(table->BookmarkValid(beto));
  table->SetRecNo(3);
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Carla");
  EXPECT_EQ(table->RecordHash().size(), 32u);
  EXPECT_GT(table->RecordID(), 0);

  // A bookmark of a deleted record finds nothing rather than a neighbour.
  table->GotoBookmark(beto);
  table->Delete();
  // The old value still belongs to the row just deleted, although the dataset no longer stands on
  // it.
  EXPECT_EQ(table->FieldByName("Nombre")->OldValue().AsString(), "Beto");
  EXPECT_FALSE(table->BookmarkValid(beto));
  EXPECT_EQ(DatabaseErrorOf([&] { table->GotoBookmark(beto); }), "Record not found");
  EXPECT_EQ(Names(*table), "Ana;Carla;");
}

TEST_F(NuxtorDataSetTest, FieldWritesFollowTheStateRules) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  // AddCliente ended with Post, so the dataset is back in browse state, where writing to a field
  // is refused.
  EXPECT_EQ(DatabaseErrorOf([&] { table->FieldByName("Nombre")->SetAsString("X"); }),
            "Table is not in edit or insert mode");
  table->Edit();
  // Old values are read-only even while the row is being edited.
  EXPECT_EQ(DatabaseErrorOf([&] { table->SetStateFieldValue(dsOldValue, table->FieldByName("Nombre"), "X"); }),
            "Field 'Nombre' cannot be modified");
  table->FieldByName("Nombre")->SetAsString("Anabel");
  // The old value is the one the row had when the edit began, however the field is changed
  // afterwards.
  EXPECT_EQ(table->FieldByName("Nombre")->OldValue().AsString(), "Ana");
  table->Cancel();
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Ana");
}

TEST_F(NuxtorDataSetTest, AnInsertedRowsAutoIncrementIsReadableRightAfterPost) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  EXPECT_EQ(table->FieldByName("Codigo")->AsInteger(), 1);
  table->Insert();
  // The number is assigned on Post, so until then the field of a new row is null.
  EXPECT_TRUE(table->FieldByName("Codigo")->IsNull());
  table->FieldByName("Nombre")->SetAsString("Beto");
  table->Post();
  // No refresh or repositioning comes between Post and this read; Post itself must leave the
  // dataset on the stored row with its number filled in.
  EXPECT_EQ(table->FieldByName("Codigo")->AsInteger(), 2);
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Beto");
}

TEST_F(NuxtorDataSetTest, AKeyViolationOnPostIsAnsweredFailAbortOrRetry) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  table->Append();
  // A value set by hand takes the place of the automatic number, and 1 is already taken by Ana.
  table->FieldByName("Codigo")->SetAsInteger(1);
  table->FieldByName("Nombre")->SetAsString("Doble");
  // Captured by reference, so one handler can give a different answer to each of the three posts
  // below.
  TDataAction answer = daFail;
  uint16_t seen = 0;
  table->OnPostError = [&](TDataSet& dataset, const EDatabaseError& error, TDataAction& action) {
    // The handler receives the general database error; the cast gives access to the engine's code.
    // A seen value of 0 would mean that the failure did not come from the engine.
    const auto* engine_error = dynamic_cast<const ENUXTOREngineError*>(&error);
    seen = engine_error == nullptr ? 0 : engine_error->ErrorCode;
    // A retry comes with the key made unique.
    if (answer == daRetry) dataset.FieldByName("Codigo")->SetAsInteger(7);
    action = answer;
  };
  EXPECT_EQ(EngineErrorOf([&] { table->Post(); }), NUXTOR_KEYVIOL);
  EXPECT_EQ(seen, NUXTOR_KEYVIOL);
  // The failed row stays in insert state with its values, so it can be corrected and posted again,
  // as happens twice below.
  EXPECT_EQ(table->State(), dsInsert);
  answer = daAbort;
  // Abort replaces the engine error with EAbort.
  EXPECT_THROW(table->Post(), EAbort);
  EXPECT_EQ(table->State(), dsInsert);
  answer = daRetry;
  table->Post();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->FieldByName("Codigo")->AsInteger(), 7);
  // Ana and the row posted as 7; the two failed posts left nothing behind.
  EXPECT_EQ(table->RecordCount(), 2);
}

TEST_F(NuxtorDataSetTest, TextRoundTripsThroughTheTableAndAMissingCharacterChangesNothing) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Compañía Año €", 1);
  table->Edit();
  table->FieldByName("Notas")->SetAsString("Señal € ok");
  table->Post();
  table->Edit();
  // The character has no counterpart in the ANSI text of the table, so it is refused when the
  // field is set, not replaced by another one and not left for Post to find.
  EXPECT_EQ(DatabaseErrorOf([&] { table->FieldByName("Nombre")->SetAsString("ő"); }),
            "Field 'Nombre' cannot hold the character 'ő'");
  EXPECT_EQ(DatabaseErrorOf([&] { table->FieldByName("Notas")->SetAsString("ő"); }),
            "Field 'Notas' cannot hold the character 'ő'");
  // The edit survives both refusals and can still be posted. The values read below show that
  // neither field was touched.
  table->Post();

  // A second dataset has its own cursor and buffers, so it shows what is stored and not what the
  // first one still holds.
  auto other = NewTable();
  other->Open();
  EXPECT_EQ(other->FieldByName("Nombre")->AsString(), "Compañía Año €");
  EXPECT_EQ(other->FieldByName("Notas")->AsString(), "Señal € ok");
}

TEST_F(NuxtorDataSetTest, TwoDatasetsOnOneDatabaseKeepItConnectedUntilTheLastCloses) {
  auto first = NewTable();
  auto second = NewTable();
  first->Open();
  second->Open();
  EXPECT_EQ(first->Database(), database);
  EXPECT_EQ(second->Database(), database);
  EXPECT_EQ(database->DataSetCount(), 2);
  // With two datasets attached this closes nothing. The connection ends when the count of attached
  // datasets reaches 0, which is when second closes.
  database->SetKeepConnection(false);
  first->Close();
  EXPECT_EQ(first->Database(), nullptr);
  EXPECT_TRUE(database->Connected());
  second->Close();
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(database->DataSetCount(), 0);

  // A name that finds no database fails the open and holds nothing.
  auto lost = NewTable();
  lost->SetSessionName("NoSuchSession");
  // Checks only that there is a message, not its wording. The unknown session name was accepted by
  // the setter and fails when Open needs it.
  EXPECT_FALSE(DatabaseErrorOf([&] { lost->Open(); }).empty());
  EXPECT_EQ(lost->Database(), nullptr);
  EXPECT_FALSE(lost->Active());
}

TEST_F(NuxtorDataSetTest, DatabaseNameTakesBackslashesAndChangesOnlyWhileClosed) {
  auto table = NewTable();
  table->SetDatabaseName("datos/empresa");
  EXPECT_EQ(table->DatabaseName(), "datos\\empresa");
  table->SetDatabaseName("Prueba");
  table->Open();
  table->SetDatabaseName("Prueba");  // the same name is no change
  EXPECT_EQ(DatabaseErrorOf([&] { table->SetDatabaseName("Otra"); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(DatabaseErrorOf([&] { table->SetSessionName("Otra"); }),
            "Cannot perform this operation on an open dataset");
  // The dataset found the component through its name alone and works on the same engine database.
  EXPECT_EQ(table->DBHandle(), database->Handle());
  EXPECT_EQ(table->DBSession(), default_session);
}

TEST_F(NuxtorDataSetTest, ProviderCallsHoldTheDatabaseOnlyWhileTheyRun) {
  auto table = NewTable();
  EXPECT_FALSE(table->PSIsSQLBased());
  EXPECT_TRUE(table->PSIsSQLSupported());
  EXPECT_EQ(table->PSGetQuoteChar(), "\"");
  EXPECT_FALSE(table->PSInTransaction());
  // A provider transaction holds the database from its start to its end.
  table->PSStartTransaction();
  // The table has not been opened, so a database can be bound here only through the provider
  // transaction itself.
  ASSERT_NE(table->Database(), nullptr);
  EXPECT_TRUE(table->PSInTransaction());
  table->PSEndTransaction(true);
  EXPECT_FALSE(table->DBFlag(6));
  EXPECT_EQ(table->Database(), nullptr);
  // A statement holds the database while it runs, a failing one too.
  EXPECT_EQ(table->PSExecuteStatement("DELETE FROM clientes"), 0);
  EXPECT_EQ(table->Database(), nullptr);
  table->Open();
  EXPECT_THROW(table->PSExecuteStatement("DELETE FROM falta"), ENUXTOREngineError);
  // The open dataset keeps its own hold, flag 0, through the failed statement, while flag 6, taken
  // for the provider call, is cleared again.
  EXPECT_TRUE(table->DBFlag(0));
  EXPECT_FALSE(table->DBFlag(6));
  // Ending a transaction that was never started is an error, and the provider flag must be clear
  // after that as well.
  EXPECT_EQ(DatabaseErrorOf([&] { table->PSEndTransaction(true); }), "Database 'Prueba' has no active transaction");
  EXPECT_FALSE(table->DBFlag(6));
  table->Close();
  EXPECT_EQ(table->Database(), nullptr);
}

TEST_F(NuxtorDataSetTest, RecordUpdatesGoToTheHandlerAndTheirErrorsCarryTheCodes) {
  auto table = NewTable();
  auto delta = NewTable();
  // Without a handler the update counts as not applied, which leaves it to the caller.
  EXPECT_FALSE(table->PSUpdateRecord(ukModify, *delta));
  std::vector<TUpdateKind> kinds;
  TUpdateAction answer = uaFail;
  table->SetOnUpdateRecord([&](TDataSet& given, TUpdateKind kind, TUpdateAction& action) {
    EXPECT_EQ(&given, delta.get());
    // The action starts out as uaFail, so a handler that sets nothing has not applied the update.
    EXPECT_EQ(action, uaFail);
    kinds.push_back(kind);
    action = answer;
  });
  EXPECT_FALSE(table->PSUpdateRecord(ukInsert, *delta));
  answer = uaSkip;
  EXPECT_FALSE(table->PSUpdateRecord(ukDelete, *delta));
  answer = uaApplied;
  // Only uaApplied gives true. The skip and fail answers above both return false, and neither
  // raises an error here.
  EXPECT_TRUE(table->PSUpdateRecord(ukModify, *delta));
  EXPECT_EQ(kinds, (std::vector<TUpdateKind>{ukInsert, ukDelete, ukModify}));

  // Wraps an engine error with its code and message. With no previous error, PreviousError is 0.
  const EUpdateError first = table->PSGetUpdateException(ENUXTOREngineError(NUXTOR_KEYVIOL), nullptr);
  EXPECT_EQ(first.ErrorCode(), NUXTOR_KEYVIOL);
  EXPECT_EQ(first.PreviousError(), 0);
  EXPECT_EQ(std::string(first.what()), ENUXTOREngineError(NUXTOR_KEYVIOL).what());
  // An error from outside the engine has no code, so ErrorCode is 0, while the code of the earlier
  // update error is carried on as the previous one.
  const EUpdateError second = table->PSGetUpdateException(std::runtime_error("otro"), &first);
  EXPECT_EQ(second.ErrorCode(), 0);
  EXPECT_EQ(second.PreviousError(), NUXTOR_KEYVIOL);
  EXPECT_EQ(std::string(second.what()), "otro");
}

TEST_F(NuxtorDataSetTest, AnUpdateObjectServesOneDatasetAndEitherForgetsTheOther) {
  auto first = NewTable();
  auto second = NewTable();
  auto object = std::make_unique<TNUXTORDataSetUpdateObject>();
  // The link can be set from either side and shows on both. Neither side owns the other.
  first->SetUpdateObject(object.get());
  EXPECT_EQ(object->DataSet(), first.get());
  // Taken by another dataset, it leaves the first.
  object->SetDataSet(second.get());
  EXPECT_EQ(first->UpdateObject(), nullptr);
  EXPECT_EQ(second->UpdateObject(), object.get());
  // Destroying the dataset clears the object's pointer to it; the second half checks the same in
  // the other direction. Otherwise one of them would keep a dangling pointer.
  second.reset();
  EXPECT_EQ(object->DataSet(), nullptr);
  first->SetUpdateObject(object.get());
  object.reset();
  EXPECT_EQ(first->UpdateObject(), nullptr);
}

TEST_F(NuxtorDataSetTest, OldValueAfterEditIsWhatAnotherProcessWroteAfterTheRowWasShown) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  ASSERT_EQ(table->FieldByName("Nombre")->AsString(), "Ana");
  // Changes the stored row behind the dataset's back; 1 is the Codigo that Ana was given.
  ASSERT_EQ(kelvo_test::RunScenario("clientes_rename", {dir.path(), "1", "Andrea"}), 0);
  table->Edit();
  // Edit reads the row again, so both the old and the current value are the stored "Andrea" and
  // not the "Ana" that was shown.
  EXPECT_EQ(table->FieldByName("Nombre")->OldValue().AsString(), "Andrea");
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Andrea");
  table->FieldByName("Monto")->SetAsFloat(5);
  table->Post();
  // Only Monto was changed here. Had the edit started from the row as displayed, Post would have
  // written "Ana" over the other process's change.
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Andrea");
}

TEST_F(NuxtorDataSetTest, EditOfARowAnotherProcessDeletedNeverEditsItsNeighbour) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  AddCliente(*table, "Beto", 2);
  table->First();
  ASSERT_EQ(kelvo_test::RunScenario("clientes_delete", {dir.path(), "1"}), 0);
  // The dataset still shows Ana, but her row is gone. The edit has to fail, because settling on
  // the next row would change Beto instead.
  EXPECT_EQ(EngineErrorOf([&] { table->Edit(); }), NUXTOR_KEYORRECDELETED);
  EXPECT_EQ(table->State(), dsBrowse);
  table->Refresh();
  EXPECT_EQ(Names(*table), "Beto;");
  // Names left the dataset at its end, so it goes back to Beto before the edit.
  table->First();
  table->Edit();  // editing goes on normally
  table->Cancel();
}

TEST_F(NuxtorDataSetTest, EditOfARowAnotherProcessHoldsRaisesTheLockErrorAndStaysBrowsing) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  kelvo_test::ScenarioProcess holder("clientes_hold", {dir.path(), "1"});
  // Blocks until the other process reports its lock. Without this the Edit below could come first
  // and succeed.
  ASSERT_EQ(holder.ReadLine(), "held");
  int errors = 0;
  table->OnEditError = [&](TDataSet&, const EDatabaseError&, TDataAction& action) {
    ++errors;
    action = daFail;
  };
  EXPECT_EQ(EngineErrorOf([&] { table->Edit(); }), NUXTOR_RECLOCKFAILED);
  // Answering daFail ends the attempt, so the handler runs once and the lock error reaches the
  // caller.
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(table->State(), dsBrowse);
  holder.SendLine("done");
  // Waits for the process to end, not just for the message to be sent, so that the lock is gone
  // before the next Edit.
  EXPECT_EQ(holder.Wait(), 0);
  table->Edit();
  EXPECT_EQ(table->State(), dsEdit);
  table->Cancel();
}

// ---- BLOB streams.

std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> image(size);
  // The pattern starts 7, 138, 13 and repeats only after 256 bytes, passing through every byte
  // value, zero included. A lost, shifted or cut-off piece therefore shows when the images are
  // compared.
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>((i * 131 + 7) % 256);
  return image;
}

std::vector<uint8_t> ReadAllOf(TDataSet& table, const std::string& name) {
  // The stream lives only for this call, so no open BLOB is left behind for later checks to find.
  TNUXTORBlobStream stream(table.FieldByName(name), bmRead);
  return stream.ReadAll();
}

// A cancelled edit shows the row as stored, whatever was written into the
// edit (fields and BLOBs), and leaves the dataset where a reread would; an
// edit begun in a transaction that was rolled back shows the row as the
// rollback left it, not as the edit read it.
TEST_F(NuxtorDataSetTest, ACancelledEditShowsTheRowAsStored) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  AddCliente(*table, "Beto", 2);
  table->First();
  table->Edit();
  // Stores a first memo, so that the cancelled edit below has an earlier BLOB value to return to.
  // Foto stays empty, which covers the case without one.
  table->FieldByName("Notas")->SetAsString("Calle 1");
  table->Post();

  table->Edit();
  table->FieldByName("Nombre")->SetAsString("Anabel");
  table->FieldByName("Monto")->SetAsFloat(9);
  table->FieldByName("Notas")->SetAsString("Calle 2");
  table->FieldByName("Foto")->SetAsBytes(Image(300));
  table->Cancel();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Ana");
  EXPECT_DOUBLE_EQ(table->FieldByName("Monto")->AsFloat(), 1);
  EXPECT_EQ(table->FieldByName("Notas")->AsString(), "Calle 1");
  EXPECT_TRUE(table->FieldByName("Foto")->AsBytes().empty());
  // Cancel kept the position, so the next row is Beto.
  table->Next();
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Beto");

  // At the end: the cancel clears the end mark, as a reread does.
  table->Next();
  ASSERT_TRUE(table->Eof());
  table->Edit();
  table->Cancel();
  EXPECT_FALSE(table->Eof());
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Beto");

  table->First();
  database->StartTransaction();
  table->Edit();
  table->FieldByName("Nombre")->SetAsString("Andrea");
  table->Post();
  table->Edit();  // reads "Andrea", written in the transaction
  // The rollback comes while the second edit is still open. Copying back the values that edit
  // began with would show "Andrea", which is no longer stored.
  database->Rollback();
  table->Cancel();
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Ana");
  EXPECT_EQ(Names(*table), "Ana;Beto;");
}

TEST_F(NuxtorDataSetTest, AnImageWrittenThroughAWriteStreamReadsBack) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  const std::vector<uint8_t> image = Image(2307);
  table->Edit();
  {
    // The inner block destroys the stream before Post, so writing is finished by the time the row
    // is stored. The two writes, 1000 and 1307 bytes, continue one after the other to 2307.
    TNUXTORBlobStream stream(table->FieldByName("Foto"), bmWrite);
    EXPECT_EQ(stream.Write(image.data(), 1000), 1000);
    EXPECT_EQ(stream.Write(image.data() + 1000, 1307), 1307);
    EXPECT_EQ(stream.Size(), 2307);
  }
  // Writing through the stream marks the row as changed, although no field setter was called.
  EXPECT_TRUE(table->Modified());
  table->Post();
  EXPECT_EQ(ReadAllOf(*table, "Foto"), image);
  // Neither the write stream nor the read stream may leave a BLOB open on the cursor.
  EXPECT_EQ(table->Handle()->GetOpenBlobCount(), 0);

  auto other = NewTable();
  other->Open();
  EXPECT_EQ(ReadAllOf(*other, "Foto"), image);
  std::vector<uint8_t> bytes;
  // Field number 5 is Foto, and the return value is its length in bytes.
  EXPECT_EQ(other->GetBlobFieldData(5, bytes), 2307);
  EXPECT_EQ(bytes, image);
}

TEST_F(NuxtorDataSetTest, StreamModesKeepOrEmptyTheValue) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  table->Edit();
  table->FieldByName("Notas")->SetAsString("abcdefgh");
  table->Post();

  EXPECT_EQ(DatabaseErrorOf([&] { TNUXTORBlobStream stream(table->FieldByName("Notas"), bmWrite); }),
            "Table is not in edit or insert mode");
  // Foto is made read-only to show that edit state alone is not enough: opening a stream that
  // could write is refused by the constructor.
  table->FieldByName("Foto")->SetReadOnly(true);
  table->Edit();
  EXPECT_EQ(DatabaseErrorOf([&] { TNUXTORBlobStream stream(table->FieldByName("Foto"), bmReadWrite); }),
            "Field 'Foto' cannot be modified");
  {
    // Read-write keeps the old tail past a shorter image.
    TNUXTORBlobStream stream(table->FieldByName("Notas"), bmReadWrite);
    EXPECT_EQ(stream.Size(), 8);
    // A new stream starts at position 0, so these two bytes replace "ab" and the other six stay.
    EXPECT_EQ(stream.Write("XY", 2), 2);
  }
  EXPECT_EQ(table->FieldByName("Notas")->AsString(), "XYcdefgh");
  {
    // A second stream works on the written value; Truncate cuts it.
    TNUXTORBlobStream stream(table->FieldByName("Notas"), bmReadWrite);
    EXPECT_EQ(stream.Size(), 8);
    // Truncate cuts at the current position: at 3, "XYcdefgh" becomes "XYc".
    stream.Seek(3, soBeginning);
    stream.Truncate();
  }
  EXPECT_EQ(table->FieldByName("Notas")->AsString(), "XYc");
  {
    // Past the end: the gap fills with zero bytes.
    TNUXTORBlobStream stream(table->FieldByName("Notas"), bmReadWrite);
    // The value is 3 bytes long, so 2 past its end is position 5. The write then fills bytes 3 and
    // 4 with zero, puts the mark at 5 and brings the size to 6.
    EXPECT_EQ(stream.Seek(2, soEnd), 5);
    EXPECT_EQ(stream.Write("!", 1), 1);
    EXPECT_EQ(stream.Size(), 6);
  }
  EXPECT_EQ(table->FieldByName("Notas")->AsBytes(), (std::vector<uint8_t>{'X', 'Y', 'c', 0, 0, '!'}));
  {
    // Write mode empties the value again.
    TNUXTORBlobStream stream(table->FieldByName("Notas"), bmWrite);
    // The value is emptied on opening, before anything is written.
    EXPECT_EQ(stream.Size(), 0);
    stream.Write("new", 3);
  }
  table->Post();
  EXPECT_EQ(table->FieldByName("Notas")->AsString(), "new");

  // Cancel drops what the streams wrote.
  table->Edit();
  table->FieldByName("Notas")->SetAsString("dropped");
  table->Cancel();
  EXPECT_EQ(table->FieldByName("Notas")->AsString(), "new");
  EXPECT_EQ(table->Handle()->GetOpenBlobCount(), 0);
}

TEST_F(NuxtorDataSetTest, AStreamThatOutlivesItsRecordsEditReadsAndWritesNothing) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  AddCliente(*table, "Beto", 2);
  table->First();

  struct Case {
    const char* name;
    std::function<void(TTestTable&)> end;
  };
  const std::vector<Case> cases = {
      {"post", [](TTestTable& t) { t.Post(); }},
      {"cancel", [](TTestTable& t) { t.Cancel(); }},
      {"scroll", [](TTestTable& t) { t.Post(); t.Next(); }},
      {"close", [](TTestTable& t) { t.Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lets a case that closes the dataset be followed by another one.
    if (!table->Active()) table->Open();
    table->First();
    table->Edit();
    auto stream = std::make_unique<TNUXTORBlobStream>(table->FieldByName("Notas"), bmReadWrite);
    EXPECT_EQ(stream->Write("kept", 4), 4);
    c.end(*table);
    // Once the edit has ended the stream counts as closed, even though the object still exists.
    EXPECT_FALSE(stream->Opened());
    char buffer[8] = {};
    // The write left the position at 4, the end of the value. Going back to 0 makes sure that the
    // empty read comes from the closed stream and not from standing at the end.
    stream->SetPosition(0);
    EXPECT_EQ(stream->Read(buffer, 4), 0);
    // A late write returns 0 and does not throw, so callers have to look at the count.
    EXPECT_EQ(stream->Write("late", 4), 0);
    EXPECT_EQ(stream->Size(), 0);
    // The stream is destroyed last on purpose, in one case after the dataset's cursor is gone,
    // which its destructor has to cope with.
    stream.reset();
  }
  table->Open();
  EXPECT_EQ(table->FieldByName("Notas")->AsString(), "kept");  // the posted one
}

TEST_F(NuxtorDataSetTest, StreamPositionsAre64BitAndNeverNegative) {
  auto table = NewTable();
  table->Open();
  AddCliente(*table, "Ana", 1);
  table->Edit();
  TNUXTORBlobStream stream(table->FieldByName("Notas"), bmWrite);
  stream.Write("abc", 3);
  EXPECT_FALSE(DatabaseErrorOf([&] { stream.Seek(-1, soBeginning); }).empty());
  // With 3 bytes written, 4 before the end would be position -1. Both refused seeks leave the
  // position at 3.
  EXPECT_FALSE(DatabaseErrorOf([&] { stream.Seek(-4, soEnd); }).empty());
  EXPECT_EQ(stream.Position(), 3);
  // Two to the power of 40 does not fit in 32 bits, so a position cut down to that width would
  // come back different.
  const int64_t far = int64_t{1} << 40;
  EXPECT_EQ(stream.Seek(far, soBeginning), far);
  char buffer[4] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  // Seeking far past the end is allowed and reading there gives nothing, but a write would have to
  // fill the whole gap. It is refused as too long, and the 3 bytes stay as they were.
  EXPECT_EQ(EngineErrorOf([&] { stream.Write("x", 1); }), NUXTOR_INVALIDBLOBLEN);
  EXPECT_EQ(stream.Size(), 3);
  // Empty dataset: an unopened stream.
  table->Cancel();
}

TEST_F(NuxtorDataSetTest, AReadStreamOnAnEmptyDatasetReadsNothing) {
  auto table = NewTable();
  table->Open();
  // Opening does not fail without a current row. The stream just stays closed, and reading it
  // gives nothing.
  TNUXTORBlobStream stream(table->FieldByName("Notas"), bmRead);
  char buffer[4] = {};
  EXPECT_FALSE(stream.Opened());
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace

}  // namespace nuxtor::dataset_bridge_test
