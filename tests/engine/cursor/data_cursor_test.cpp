// The cursor's lifecycle: names, opening and closing, index selection at
// open, records through the shared table, and change detection against
// another process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_file.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/scenario.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// One integer column is the smallest layout the cursor tests can use. Its flag byte sits at offset
// 25 of the physical record and its four value bytes at 26 to 29, which the appender below relies
// on.
TTableCreateParams CodeTable() { return Table({Field(1, "Codigo", kFieldTypeInteger)}); }

// Appends one record with Code = `code` to table "Ventas" of the directory
// args[0] as another program would: under the table's write lock, written
// at once.
KELVO_SCENARIO(cursor_appender) {
  // Runs under RunScenario, so the return value is what the calling test sees: 0 once the record
  // is written, 2 when no record buffer could be had.
  TDataSession session(DataEngine());
  TDataDirectory* db = session.OpenDataDirectory("Empresa", args.at(0), false, false, false);
  TDataTable* table = db->OpenDataTable("Ventas", "", false, false, false, false, false, true);
  // The free record number, the record ID and the record count are all read or changed under this
  // lock, so no other writer can be handed the same numbers in between.
  table->WriteLockTable();
  TDataFile& file = table->DataFile();
  TRecord* record = nullptr;
  if (!table->GetRecord(nullptr, file.GetNextFreeRecordNumber(), record, false, 0)) return 2;
  record->SetStatus(kRecordActive);
  record->SetID(file.GetNextRecordID());
  // A flag byte of 1 marks the field as holding a value. The reading test later expects GetField
  // to report it as not blank.
  record->Data()[25] = 1;
  // The span covers bytes 0 to 29, so the four-byte integer written at 26 ends exactly at its end.
  // The value must be a number, since std::stoi throws otherwise.
  WriteI32(std::span<uint8_t>(record->Data(), 30), 26, std::stoi(args.at(1)));
  table->PutRecord(record);
  file.IncRecordCount();
  // Flushing comes before the unlock, so the record and the new header are written by the time
  // another process can take the lock.
  table->FlushBuffers(false, false, false, false, false);
  table->WriteUnlockTable();
  db->CloseDataTable(table, false, false, false, false);
  return 0;
}

class DataCursorTest : public CursorTest {};

// Both slash styles count as directory separators, and the extension goes whether written .dat or
// .DAT. Seventy letters plus ".dat" come back as 60 letters. GetProperTableName gives the table
// name until an error table name is set, and then that one.
TEST_F(DataCursorTest, TableNamesLoseDirectoryAndExtensionAndStopAt60) {
  TDataCursor& cursor = NewCursor("/var/datos/Clientes.dat");
  EXPECT_EQ(cursor.GetTableName(), "Clientes");
  cursor.SetTableName(std::string(70, 'x') + ".dat");
  EXPECT_EQ(cursor.GetTableName(), std::string(60, 'x'));
  EXPECT_EQ(cursor.GetProperTableName(), std::string(60, 'x'));
  cursor.SetErrorTableName("C:\\datos\\Visible.DAT");
  EXPECT_EQ(cursor.GetProperTableName(), "Visible");
}

TEST_F(DataCursorTest, OpenAndCloseAreIdempotentAndAFailedOpenLeavesNothing) {
  CreateOpen("Ventas", CodeTable()).CloseCursor();
  TDataCursor& cursor = NewCursor("Ventas");
  cursor.OpenCursor();
  cursor.OpenCursor();
  EXPECT_TRUE(cursor.GetIsOpen());
  // Two opens by one cursor must take only one use of the shared table, or the single effective
  // close below would leave the table open.
  EXPECT_EQ(db_->DataTable(0)->GetUseCount(), 1);
  EXPECT_EQ(cursor.GetFieldCount(), 1);
  EXPECT_EQ(cursor.GetRecordSize(), 32);
  cursor.CloseCursor();
  cursor.CloseCursor();
  EXPECT_FALSE(cursor.GetIsOpen());
  EXPECT_EQ(cursor.GetFieldCount(), 0);
  // Closing the last user removes the table from the directory's list. The creating cursor was
  // closed earlier, so it no longer holds a use.
  EXPECT_EQ(db_->DataTableCount(), 0);

  TDataCursor& missing = NewCursor("NoExiste");
  // The error must surface to the caller, and the checks after it show that neither the cursor nor
  // the directory keeps a half-opened table.
  EXPECT_EQ(ErrorOf([&] { missing.OpenCursor(); }), NUXTOR_OSENOENT);
  EXPECT_FALSE(missing.GetIsOpen());
  EXPECT_EQ(db_->DataTableCount(), 0);
}

TEST_F(DataCursorTest, OpeningSelectsTheIndexForTheCursorsUse) {
  TTableCreateParams params = CodeTable();
  // Puts column 1 in the index at position 0, the one an ordinary cursor is expected to select
  // when it opens.
  params.IndexDefinitions[0].KeyFields[0] = 1;
  CreateOpen("Ventas", params).CloseCursor();

  TDataCursor& ordinary = NewCursor("Ventas");
  ordinary.OpenCursor();
  EXPECT_EQ(ordinary.GetIndexPos(), 0);
  EXPECT_FALSE(ordinary.GetIsPhysicalNavigation());
  // Five bytes are one flag byte plus the four bytes of the integer key column.
  EXPECT_EQ(ordinary.GetKeySize(), 5);
  EXPECT_EQ(ordinary.GetKeyInformation().KeyField(0), 1);
  EXPECT_TRUE(ordinary.GetBOF());

  TDataCursor& source = NewCursor("Ventas");
  source.SetSourceTable(true);
  // Being a source table and a result set together leads to navigation in physical order, even
  // though the table has an index at position 0.
  source.SetResultSet(true);
  source.OpenCursor();
  EXPECT_TRUE(source.GetIsPhysicalNavigation());

  TDataCursor& repair = NewCursor("Ventas");
  repair.SetRepairing(true);
  repair.OpenCursor();
  EXPECT_EQ(repair.GetIndexPos(), kIndexPosOpening);
}

TEST_F(DataCursorTest, FieldCopiesCarryTheirOriginAndSummaryFlags) {
  // Each column turns on one summary flag: subtype 29 the auto-increment flag, Default the
  // default-value flag and Maximum the validity-check flag. No column has an expression, so the
  // fourth flag stays false.
  TFieldDefinition counter = Field(1, "Numero", kFieldTypeInteger, 29);
  TFieldDefinition name = Field(2, "Nombre", kFieldTypeString, 0, 10);
  name.Default = "x";
  TFieldDefinition age = Field(3, "Edad", kFieldTypeSmallInt);
  age.Maximum = "9";
  TDataCursor& cursor = CreateOpen("Ventas", Table({counter, name, age}));
  EXPECT_TRUE(cursor.GetHasAutoIncFields());
  EXPECT_TRUE(cursor.GetHasDefaultValues());
  EXPECT_TRUE(cursor.GetHasValidityChecks());
  EXPECT_FALSE(cursor.GetHasExpressionFields());
  const TFieldDefinition& copy = cursor.GetFieldDefinitionByPos(2);
  EXPECT_EQ(copy.FieldOrigin, "Ventas.Nombre");
  EXPECT_EQ(copy.OriginFieldNum, 2);
  EXPECT_EQ(copy.FieldDatabaseOrigin, db_->GetDirectory());
  // Comparing addresses shows that the lookup ignores case and returns the table's own definition,
  // not a copy.
  EXPECT_EQ(cursor.GetPhysicalFieldDefinitionForFieldName("nombre"), &cursor.GetPhysicalFieldDefinitionByPos(2));
  // The copy is the cursor's own.
  TFieldDefinition renamed = copy;
  renamed.FieldName = "Alias";
  cursor.UpdateFieldDefinitionByPos(2, renamed);
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(2).FieldName, "Alias");
  EXPECT_EQ(cursor.GetPhysicalFieldDefinitionByPos(2).FieldName, "Nombre");
  // The table has three fields, so position 4 is the first one out of range.
  EXPECT_EQ(ErrorOf([&] { cursor.UpdateFieldDefinitionByPos(4, renamed); }), NUXTOR_OUTOFRANGE);
}

TEST_F(DataCursorTest, AnotherProcessesWriteIsSeenThroughTheUpdateStamps) {
  CreateOpen("Ventas", CodeTable()).CloseCursor();
  TDataCursor& cursor = NewCursor("Ventas");
  cursor.OpenCursor();
  // A cursor that has just opened holds the current stamps, so no change is reported before the
  // other process writes.
  EXPECT_FALSE(cursor.PerformChangeDetection());

  // Strict change detection: the read lock of a read's first step re-reads
  // the headers and the cursor takes the new stamps.
  session_->SetStrictChangeDetection(true);
  ASSERT_EQ(kelvo_test::RunScenario("cursor_appender", {dir_.path(), "77"}), 0);
  cursor.CheckForChangeDetection();
  EXPECT_FALSE(cursor.PerformChangeDetection());
  EXPECT_EQ(cursor.GetDataTable()->GetRecordCount(), 1);
  // CheckForChangeDetection leaves its read lock held, so it has to be released here, before the
  // next appender needs the write lock.
  cursor.ReadUnlockTable();
  session_->SetStrictChangeDetection(false);

  // Otherwise the first read from disk finds the table changed, delivers
  // nothing, and the cursor re-synchronises.
  ASSERT_EQ(kelvo_test::RunScenario("cursor_appender", {dir_.path(), "78"}), 0);
  TRecord* record = nullptr;
  // Even a read that delivers nothing leaves the read lock to be released, and the cursor goes on
  // reporting a change until CheckForCursorChanges runs.
  EXPECT_FALSE(cursor.GetRecord(1, false, true, record, 0));
  cursor.ReadUnlockTable();
  EXPECT_TRUE(cursor.PerformChangeDetection());
  cursor.CheckForCursorChanges();
  EXPECT_FALSE(cursor.PerformChangeDetection());
  ASSERT_TRUE(cursor.GetRecord(1, false, true, record, 0));
  EXPECT_EQ(TDataCursor::GetRecordNo(record->Data()), 1);
  EXPECT_EQ(record->Size(), cursor.GetRecordSize());
  bool blank = true;
  uint8_t code[4] = {};
  cursor.GetField(1, record->Data(), blank, code);
  EXPECT_FALSE(blank);
  // Record 1 was written by the first appender, so its code is 77. The second appender's 78 went
  // to another record.
  EXPECT_EQ(ReadI32(code, 0), 77);
  // A record obtained from GetRecord is handed back with PutRecord before the table is unlocked.
  cursor.PutRecord(record);
  cursor.ReadUnlockTable();

  // Refresh re-reads the headers itself.
  ASSERT_EQ(kelvo_test::RunScenario("cursor_appender", {dir_.path(), "79"}), 0);
  cursor.Refresh();
  EXPECT_FALSE(cursor.PerformChangeDetection());
  // Three appender runs, with codes 77, 78 and 79, make three records.
  EXPECT_EQ(cursor.GetDataTable()->GetRecordCount(), 3);
}

TEST_F(DataCursorTest, AnExclusiveCursorDoesNotLookForChanges) {
  TDataCursor& cursor = CreateOpen("Solo", CodeTable());
  // Moves the header stamps on, which a shared cursor would take for a change. CreateOpen opens
  // exclusively, so the cursor must still report none.
  cursor.GetDataTable()->UpdateHeaderStamps(true, true, false);
  EXPECT_FALSE(cursor.PerformChangeDetection());
}

TEST_F(DataCursorTest, TheDatabaseFreesCursorsItStillHolds) {
  CreateOpen("Ventas", CodeTable()).CloseCursor();
  TDataCursor* cursor = new TDataCursor(db_);  // owned by the database from here
  cursor->SetTableName("Ventas");
  cursor->OpenCursor();
  // The creating cursor is closed but still attached to the database, so it counts along with the
  // new one.
  EXPECT_EQ(db_->DataCursorCount(), 2);
  cursor->Reset();
  // A second Reset on a closed cursor must do nothing harmful, because the database still has to
  // free the cursor later.
  cursor->Reset();
  EXPECT_FALSE(cursor->GetIsOpen());
  // The fixture's cursors have to go before the session, since resetting the session frees the
  // database they belong to. The raw pointer above dangles after that reset.
  cursors_.clear();
  session_.reset();  // frees the database, its cursors and tables; nothing leaks
}

}  // namespace
