// Alter table and copies through filters: the operations that convert
// values or evaluate filters, so they run with the expression services.
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "engine/sql/expression_engine_services.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_replacement.h"
#include "tests/engine/cursor/maintenance_fixture.h"
#include "tests/support/scenario.h"
#include "tests/engine/sql/expression_engine_fixture.h"

namespace maintenance_test {
namespace {

// Twelve is enough for text order to differ from numeric order: as text, 10, 11 and 12 sort
// between 1 and 2. Codes 50 and up stay free for the extra rows some tests add.
constexpr int32_t kRows = 12;

using sql_test::ExpressionEngine;

// The losses an alteration reported, and how the callback answers.
struct Losses {
  // One entry per report, in the order of the calls: the cause, then the name of the field or
  // index concerned.
  std::vector<std::pair<uint8_t, std::string>> seen;
  // Compared after the current loss is stored, so with 2 the second report is the last one that
  // arrives.
  int stop_asking_after = 0;  // 0: keeps asking
  bool stop = false;          // Continue false at the first loss
  // `data` is the Losses object registered with the cursor, which must live until AlterTable
  // returns. The two flags are written only to change the outcome; otherwise the values the caller
  // passed in stand.
  static void Report(void* data, uint8_t cause, const std::string& context, bool& go_on, bool& stop_asking) {
    auto& self = *static_cast<Losses*>(data);
    self.seen.emplace_back(cause, context);
    if (self.stop) go_on = false;
    if (self.stop_asking_after > 0 && static_cast<int>(self.seen.size()) >= self.stop_asking_after) stop_asking = true;
  }
};

// The order of the bases matters: ExpressionEngine is constructed before MaintenanceTest and
// destroyed after it, so the expression services are there for as long as the fixture and its
// cursors.
class AlterTest : private ExpressionEngine, public MaintenanceTest {
 protected:
  // "Clientes" as created, to be changed by each test.
  static TTableCreateParams Current() { return ClientesTable(); }

  // Runs the alteration in the directory of this test. AlterIn is static and takes the fixture as
  // an argument, because some tests build a second MaintenanceTest inside a loop and alter the
  // table there.
  void Alter(TTableCreateParams params, Losses* losses = nullptr, bool suppress_backups = false) {
    AlterIn(*this, std::move(params), losses, suppress_backups);
  }
  // The same in the directory of `t`.
  static void AlterIn(MaintenanceTest& t, TTableCreateParams params, Losses* losses, bool suppress_backups) {
    TDataCursor& cursor = t.NewCursor("Clientes");
    // The alteration replaces whole files, so the cursor asks for exclusive use before AlterTable.
    // It is not opened here.
    cursor.SetExclusive(true);
    if (losses != nullptr) cursor.SetDataLostCallback(losses, Losses::Report);
    cursor.AlterTable(params, suppress_backups, false, true);
  }

  // The text of field `name` of every row, in primary-index order.
  std::vector<std::string> Texts(const std::string& name) {
    // Returns one entry per row, with "<null>" for a blank field. The value is read as
    // zero-terminated text, so this works for string fields shorter than the 64-byte buffer, and
    // for any field that is blank in every row.
    TDataCursor& cursor = NewCursor("Clientes");
    cursor.OpenCursor();
    std::vector<std::string> texts;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    std::vector<uint8_t> value(64, 0);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      bool blank = true;
      // Clears what the previous row left, so that a short text ends in a zero and does not show
      // the tail of a longer one before it.
      std::fill(value.begin(), value.end(), 0);
      cursor.GetFieldByName(name, record.data(), blank, value.data());
      texts.push_back(blank ? "<null>" : reinterpret_cast<const char*>(value.data()));
    }
    cursor.CloseCursor(false);
    return texts;
  }
};

TEST_F(AlterTest, RenamingAFieldRewritesOnlyItsDefinition) {
  MakeClientes(kRows);
  // The bytes before the first record are left out, because the new field name and description
  // have to change there. From RecordAt(1) on, the two versions must match byte for byte.
  const std::string records = ReadWhole(Path(".dat")).substr(RecordAt(1));
  // The index pages follow the header and the definitions.
  const std::string pages = ReadWhole(Path(".idx")).substr(kIndexFileHeaderSize);
  TTableCreateParams params = Current();
  // This array counts from 0, so position 1 is the second field, Name. Key fields in index
  // definitions hold field numbers counted from 1, where Name is 2.
  params.FieldDefinitions[1].FieldName = "Nombre";
  params.NewDescription = "Clientes activos";
  Alter(params);
  EXPECT_TRUE(ReadWhole(Path(".dat")).substr(RecordAt(1)) == records) << "files differ";
  EXPECT_TRUE(ReadWhole(Path(".idx")).substr(kIndexFileHeaderSize) == pages) << "files differ";
  // Alter did not suppress backups, yet a change of names alone makes no backup of the data file.
  EXPECT_FALSE(std::filesystem::exists(Path(".dbk")));
  EXPECT_EQ(Texts("Nombre")[0], NameOf(1));
  TDataCursor& cursor = NewCursor("Clientes");
  EXPECT_EQ(cursor.GetDescription(), "Clientes activos");
  EXPECT_TRUE(Verify());
}

TEST_F(AlterTest, IntegerToTextGivesEachValuesDecimalTextKeepingIDsAndTheOldFiles) {
  MakeClientes(kRows);
  const std::vector<Row> before = TableRows();
  // Has to be read before the alteration, since the backups are compared with these bytes at the
  // end.
  const std::string old_files = Files();
  TTableCreateParams params = Current();
  params.FieldDefinitions[0].DataType = kFieldTypeString;
  // The longest INTEGER text is -2147483648, 11 characters, so every value fits in 12 and no loss
  // may be reported.
  params.FieldDefinitions[0].Length = 12;
  Losses losses;
  Alter(params, &losses);
  EXPECT_TRUE(losses.seen.empty());
  // The primary index now orders the codes as text.
  std::vector<std::string> expected;
  for (int32_t code = 1; code <= kRows; ++code) expected.push_back(std::to_string(code));
  // Sorting the strings gives 1, 10, 11, 12, 2, 3 and so on, which is the order the rebuilt
  // primary index must follow.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Texts("Code"), expected);
  std::vector<Row> after = TableRows();
  ASSERT_EQ(after.size(), before.size());
  for (Row& row : after) {
    // Record IDs run from 1 to 12 in the order of insertion, so ID 10 pairs with before[9] in
    // whatever order the rows now come. The pairing also fails if the rebuild gave out new IDs.
    const Row& old = before[static_cast<size_t>(row.id - 1)];
    EXPECT_EQ(row.name, old.name);
    EXPECT_EQ(row.notes, old.notes);
  }
  EXPECT_TRUE(Backups() == old_files) << "files differ";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  EXPECT_TRUE(Verify());
}

TEST_F(AlterTest, LossesAreReportedUntilTheCallbackStopsAskingOrStopsTheAlteration) {
  MakeClientes(kRows);
  const std::string original = Files();
  // Text that is no number cannot become an INTEGER; "N999" never is.
  TTableCreateParams to_integer = Current();
  to_integer.FieldDefinitions[1].DataType = kFieldTypeInteger;
  to_integer.FieldDefinitions[1].Length = 0;

  // Stopped at the first loss: the table stays as it was.
  Losses stop;
  stop.stop = true;
  Alter(to_integer, &stop);
  // All twelve names would fail to convert, but go_on turns false at the first, so one report is
  // all there is.
  EXPECT_EQ(stop.seen, (std::vector<std::pair<uint8_t, std::string>>{{TDataCursor::kDataLossFieldConversion, "Name"}}));
  EXPECT_TRUE(Files() == original) << "files differ";
  EXPECT_FALSE(std::filesystem::exists(Path(".dbk")));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});

  // Continued: every row loses its name, which keeps a new record's
  // initial value; asked twice, then no more.
  Losses twice;
  twice.stop_asking_after = 2;
  Alter(to_integer, &twice);
  // At the second report seen.size() reaches 2 and stop_asking is set. The other ten losses go
  // unreported while the alteration still runs to its end, as the twelve nulls below show.
  EXPECT_EQ(twice.seen.size(), 2u);
  EXPECT_EQ(Texts("Name"), std::vector<std::string>(kRows, "<null>"));
  EXPECT_EQ(TableRows().size(), static_cast<size_t>(kRows));

  // A dropped field: one report per record until the callback stops asking.
  TTableCreateParams dropped = Current();
  // Name is already an INTEGER after the alteration above. Repeating that here leaves the missing
  // Notes as the only difference, so no conversion loss mixes with the deletions.
  dropped.FieldDefinitions[1].DataType = kFieldTypeInteger;
  dropped.FieldDefinitions[1].Length = 0;
  dropped.FieldDefinitions.pop_back();
  Losses deletions;
  Alter(dropped, &deletions);
  EXPECT_EQ(deletions.seen.size(), static_cast<size_t>(kRows));
  for (const auto& [cause, context] : deletions.seen) {
    EXPECT_EQ(cause, TDataCursor::kDataLossFieldDeletion);
    EXPECT_EQ(context, "Notes");
  }
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.OpenCursor();
  EXPECT_EQ(cursor.GetFieldCount(), 2);
  cursor.CloseCursor(false);
  EXPECT_TRUE(Verify());
}

TEST_F(AlterTest, AUniqueIndexOverDuplicatesDropsTheLaterRecordWhenTheCallbackContinues) {
  MakeClientes(kRows);
  {
    TDataCursor& writer = NewCursor("Clientes");
    writer.OpenCursor();
    // Code 50 comes after code 3 in the primary order, which makes this row the later one of the
    // pair with the same name.
    AddRow(writer, 50, NameOf(3), "");
    writer.CloseCursor(false);
  }
  TTableCreateParams params = Current();
  params.IndexDefinitions[1].KeyUnique = true;
  Losses losses;
  Alter(params, &losses);
  EXPECT_EQ(losses.seen,
            (std::vector<std::pair<uint8_t, std::string>>{{TDataCursor::kDataLossKeyViolation, "ByName"}}));
  const std::vector<Row> rows = TableRows();
  EXPECT_EQ(rows.size(), static_cast<size_t>(kRows));
  // Thirteen rows less one are twelve. The last code being 12 shows that row 50 was dropped and
  // row 3 kept.
  EXPECT_EQ(rows.back().code, kRows);
  EXPECT_TRUE(Verify());
}

// "Clientes" with a third index (Code descending, above ByName) and a
// full-text index over Name: keys of every kind that a removed duplicate
// must leave.
TTableCreateParams IndexedClientes() {
  TTableCreateParams params = ClientesTable();
  // Counts the indexes besides the primary one at position 0, so 2 covers positions 1 and 2. The
  // full-text index has a position of its own and is not counted.
  params.NumberOfIndexes = 2;
  params.IndexDefinitions[2].IndexName = "ByCodeDown";
  params.IndexDefinitions[2].KeyFields[0] = 1;
  params.IndexDefinitions[2].KeyDescendingFields[0] = true;
  params.IndexDefinitions[kFullTextIndexPos].KeyFields[0] = 2;
  return params;
}

TEST_F(AlterTest, IndexChangesRebuildTheIndexesAloneKeepingTheSavedIndexFile) {
  struct Case {
    const char* name;
    bool suppress_backups;
    bool stop;  // a duplicate, and the callback stops
  };
  for (const Case c : {Case{"kept", false, false}, Case{"suppressed", true, false}, Case{"stopped", false, true}}) {
    SCOPED_TRACE(c.name);
    // Each case gets a fixture of its own, so the files and backups of one case cannot affect the
    // next.
    MaintenanceTest t;
    TDataCursor& writer = t.CreateOpen("Clientes", IndexedClientes());
    for (int32_t code = 1; code <= kRows; ++code) AddRow(writer, code, NameOf(code), NotesOf(code));
    if (c.stop) AddRow(writer, 50, NameOf(3), "");
    writer.CloseCursor(false);
    // An older saved index: replaced by a kept backup, else untouched.
    WriteWhole(t.Path(".ibk"), "older");
    const std::string data = ReadWhole(t.Path(".dat"));
    const std::string index = ReadWhole(t.Path(".idx"));
    TTableCreateParams params = IndexedClientes();
    // Uniqueness makes the index check its keys, and the new name below is a change of definition
    // alone. Both must take effect together or, after a stop, not at all.
    params.IndexDefinitions[1].KeyUnique = true;
    params.IndexDefinitions[2].IndexName = "PorCodigo";
    Losses losses;
    losses.stop = c.stop;
    AlterIn(t, params, &losses, c.suppress_backups);
    // The records are not rewritten; a stop leaves both files as they were.
    EXPECT_TRUE(ReadWhole(t.Path(".dat")).substr(512) == data.substr(512)) << "files differ";
    // The index file must be unchanged when the callback stopped and must differ in the other two
    // cases.
    EXPECT_EQ(ReadWhole(t.Path(".idx")) == index, c.stop);
    // True for the first case only: the second suppresses backups and the third never gets as far
    // as replacing a file.
    const bool kept = !c.suppress_backups && !c.stop;
    EXPECT_EQ(std::filesystem::exists(t.Path(".dbk")), kept);
    EXPECT_TRUE(ReadWhole(t.Path(".ibk")) == (kept ? index : std::string("older"))) << "files differ";
    EXPECT_EQ(t.Leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(t.Verify());
    TDataCursor& cursor = t.NewCursor("Clientes");
    cursor.OpenCursor();
    EXPECT_EQ(cursor.GetIndexDefinition(1).KeyUnique, !c.stop);
    EXPECT_EQ(cursor.GetIndexDefinition(2).IndexName, c.stop ? "ByCodeDown" : "PorCodigo");
    cursor.CloseCursor(false);
  }
}

TEST_F(AlterTest, DroppingAnIndexOrChangingTheFullTextWordsTakesTheIndexPath) {
  TDataCursor& writer = CreateOpen("Clientes", IndexedClientes());
  for (int32_t code = 1; code <= kRows; ++code) AddRow(writer, code, NameOf(code), NotesOf(code));
  writer.CloseCursor(false);
  const std::string records = ReadWhole(Path(".dat")).substr(RecordAt(1));
  TTableCreateParams params = IndexedClientes();
  params.NumberOfIndexes = 1;
  // The slot is cleared along with the lower count, so that no definition remains beyond the last
  // index in use.
  params.IndexDefinitions[2] = {};
  Alter(params);
  // New stop words: the name of code 3 is no longer found.
  TDataCursor& altering = NewCursor("Clientes");
  altering.SetExclusive(true);
  const std::vector<std::string> stop_words = {NameOf(3)};
  TTableCreateParams again = params;
  // `again` equals the definitions the table already has, so the stop words are the only thing
  // that can make this call do work.
  altering.AlterTable(again, true, false, false, &stop_words);
  EXPECT_TRUE(ReadWhole(Path(".dat")).substr(RecordAt(1)) == records) << "files differ";
  EXPECT_TRUE(Verify());
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.OpenCursor();
  EXPECT_EQ(cursor.GetIndexCount(), 1);
  TDataBitmap found;
  ASSERT_TRUE(cursor.TextSearchIndexedRecords(2, NameOf(4), found));
  EXPECT_EQ(found.TotalBitsSet(), 1);
  // `found` still holds the bit for code 4, so a count of 0 also requires the search to replace
  // the old contents instead of adding to them.
  ASSERT_TRUE(cursor.TextSearchIndexedRecords(2, NameOf(3), found));
  EXPECT_EQ(found.TotalBitsSet(), 0);
  cursor.CloseCursor(false);
  EXPECT_EQ(TableRows().size(), static_cast<size_t>(kRows));
}

TEST_F(AlterTest, ADuplicateOfARebuiltIndexLeavesEveryIndexAndTheFullTextAfterTheWalk) {
  TDataCursor& writer = CreateOpen("Clientes", IndexedClientes());
  for (int32_t code = 1; code <= kRows; ++code) AddRow(writer, code, NameOf(code), NotesOf(code));
  // Two later records repeat names; the first of each name stays.
  AddRow(writer, 50, NameOf(3), NotesOf(3));
  AddRow(writer, 51, NameOf(7), "");
  writer.CloseCursor(false);
  TTableCreateParams params = IndexedClientes();
  params.IndexDefinitions[1].KeyUnique = true;
  Losses losses;
  Alter(params, &losses);
  EXPECT_EQ(losses.seen, (std::vector<std::pair<uint8_t, std::string>>{{TDataCursor::kDataLossKeyViolation, "ByName"},
                                                                       {TDataCursor::kDataLossKeyViolation, "ByName"}}));
  std::vector<int32_t> codes;
  for (const Row& row : TableRows()) codes.push_back(row.code);
  std::vector<int32_t> expected(kRows);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(codes, expected);
  EXPECT_TRUE(Verify());
  // The freed slot's words are gone from the full text too.
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.OpenCursor();
  TDataBitmap found;
  ASSERT_TRUE(cursor.TextSearchIndexedRecords(2, NameOf(3), found));
  EXPECT_EQ(found.TotalBitsSet(), 1);
  // The slots of the two duplicates are taken again by new records.
  AddRow(cursor, 60, "Nuevo", "");
  AddRow(cursor, 61, "Otro", "");
  // Fourteen slots were used before the alteration. Reusing the two freed ones keeps the count at
  // 12 + 2; appending the new records would give 16.
  EXPECT_EQ(cursor.GetDataTable()->GetPhysicalRecordsUsed(), kRows + 2);
  cursor.CloseCursor(false);
  EXPECT_TRUE(Verify());
}

TEST_F(AlterTest, CopyThroughAFilterTakesOnlyThePassingRecords) {
  MakeClientes(kRows);
  TDataCursor& source = NewCursor("Clientes");
  source.OpenCursor();
  // AddFilter returns the handle that ActivateFilter takes. Codes 1 to 5 pass by the first
  // condition and 9 by the second.
  source.ActivateFilter(source.AddFilter("Code <= 5 OR Code = 9"));
  source.CopyTable("", "Filtrada", false, false);
  source.CloseCursor(false);
  std::vector<int32_t> codes;
  for (const Row& row : TableRows("Filtrada")) codes.push_back(row.code);
  EXPECT_EQ(codes, (std::vector<int32_t>{1, 2, 3, 4, 5, 9}));
}

KELVO_SCENARIO(alter_and_die) {
  // Static, so that the two lambdas below can read it without a capture.
  static std::string where;
  where = args.at(1);
  ExpressionEngine engine;
  TDataSession session(DataEngine());
  TDataDirectory* database = session.OpenDataDirectory("Empresa", args.at(0), false, false, false);
  TDataCursor cursor(database);
  cursor.SetTableName("Clientes");
  cursor.SetExclusive(true);
  cursor.SetProgressCallback(nullptr, [](void*, uint16_t percent) {
    // _exit runs no destructors and no exit handlers, so the files stay as they are at this
    // moment. Status 9 tells the planned death from a normal end.
    if (where == "build" && percent >= 50) _exit(9);
  });
  SetReplacementStepHook([](TReplacementStep step, const std::string&) {
    if (where == "between renames" && step == TReplacementStep::OldFileAside) _exit(9);
  });
  // A changed type rebuilds the table, a changed uniqueness its indexes.
  TTableCreateParams params = ClientesTable();
  if (args.at(2) == "type") {
    params.FieldDefinitions[0].DataType = kFieldTypeString;
    params.FieldDefinitions[0].Length = 12;
  } else {
    params.IndexDefinitions[1].KeyUnique = true;
  }
  cursor.AlterTable(params, false, false, false);
  // Reached only if the chosen point of death never came up. The test expects 9 and so fails on
  // this 0.
  return 0;
}

TEST_F(AlterTest, AnAlterationKilledAnywhereLeavesTheOldTableOrTheNewOneWhole) {
  for (const std::string what : {"type", "index"}) {
    for (const std::string where : {"build", "between renames"}) {
      SCOPED_TRACE(what + " " + where);
      MaintenanceTest t;
      t.MakeClientes(kRows);
      EXPECT_EQ(kelvo_test::RunScenario("alter_and_die", {t.dir_.path(), where, what}), 9);
      // The first use of the table after the child died, so whatever state the child left must be
      // usable from here on.
      EXPECT_TRUE(t.Verify());
      const std::vector<Row> rows = t.TableRows();
      // The twelve names all differ, so making ByName unique drops nothing and the old and the new
      // table have the same number of rows.
      EXPECT_EQ(rows.size(), static_cast<size_t>(kRows));
      TDataCursor& cursor = t.NewCursor("Clientes");
      cursor.OpenCursor();
      // Field positions count from 1 here, so this is Code, changed above as FieldDefinitions[0].
      // Index positions count from 0 with the primary first, so index 1 is ByName.
      const bool altered = what == "type" ? cursor.GetFieldDefinitionByPos(1).DataType == kFieldTypeString
                                          : cursor.GetIndexDefinition(1).KeyUnique;
      cursor.CloseCursor(false);
      // Killed while building: the old table; between the renames: the new.
      EXPECT_EQ(altered, where != "build");
      EXPECT_FALSE(std::filesystem::exists(t.Path(".replace")));
    }
  }
}

}  // namespace
}  // namespace maintenance_test
