// TNUXTORTable over a real products table: opening by name, switching the
// order, key search and ranges, with the scroll events each one fires.
#include "engine/dataset/nuxtor_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/data_link.h"
#include "engine/dataset/nuxtor_cursor.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "tests/engine/dataset/productos_fixture.h"
#include "tests/engine/dataset/session_fixture.h"
#include "tests/support/scenario.h"

namespace nuxtor::table_test {

// args: directory, code, category. Appends a product as another workstation.
KELVO_SCENARIO(productos_append) {
  // Initialization is skipped when the engine already runs, so the scenario works in a fresh
  // process as well as in one that has used the engine.
  if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
  TDataSession session(DataEngine());
  TDataDirectory* database = session.OpenDataDirectory("Empresa", args.at(0), false, false, false);
  TDataCursor cursor(database);
  cursor.SetTableName("productos");
  cursor.OpenCursor();
  // The buffer takes its size from the record size, which is read after OpenCursor; PutField,
  // InitRecord and AppendRecord then all work on these same bytes.
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InitRecord(record.data());
  // Fields go by number: 1 is Codigo and 2 is Categoria. Nombre and Precio keep whatever
  // InitRecord put there.
  cursor.PutField(1, record.data(), reinterpret_cast<const uint8_t*>(args.at(1).c_str()));
  cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(args.at(2).c_str()));
  cursor.AppendRecord(record.data());
  return 0;
}

namespace {

TEST_F(NuxtorTableTest, OpensANamedTableAndSwitchesItsOrder) {
  auto table = NewTable();
  // The table name is checked on Open, not when the database name is set, so a table with only a
  // database raises the dataset error here.
  EXPECT_EQ(DatabaseErrorOf([&] {
              TNUXTORTable unnamed;
              unnamed.SetDatabaseName("Prueba");
              unnamed.Open();
            }),
            std::string(kMissingTableNameText));

  table->SetIndexName("PorCategoria");
  table->Open();
  EXPECT_EQ(table->RecordCount(), kRows);
  // With PorCategoria the C00 rows come first, ordered by code: P0000, P0010, P0020. A Next that
  // gave P0001 would mean the primary order was still in use.
  EXPECT_EQ(Current(*table), "P0000");
  table->Next();
  EXPECT_EQ(Current(*table), "P0010");
  EXPECT_EQ(table->IndexFieldCount(), 2);
  EXPECT_EQ(table->IndexFields(0)->FieldName(), "Categoria");
  EXPECT_EQ(table->IndexFields(1)->FieldName(), "Codigo");
  // The index has two key fields, so positions 0 and 1 are valid and 2 is the first one out of
  // range.
  EXPECT_EQ(DatabaseErrorOf([&] { table->IndexFields(2); }), std::string(kFieldIndexRangeText));
  // The primary index is part of the list under its empty name, which is also the name that
  // selects it in SetIndexName.
  EXPECT_EQ((table->GetIndexNames()), (std::vector<std::string>{"", "PorCategoria", "PorNombre"}));
  EXPECT_EQ(DatabaseErrorOf([&] { table->SetReadOnly(true); }), "Cannot perform this operation on an open dataset");

  // By field list: the index whose fields those are; IndexName reads empty.
  table->SetIndexFieldNames("Nombre");
  EXPECT_EQ(table->IndexName(), "");
  EXPECT_EQ(table->IndexFieldNames(), "Nombre");
  table->First();
  EXPECT_EQ(Current(*table), "P0000");
  table->Next();
  EXPECT_EQ(Current(*table), "P0001");  // "PRODUCTO 0001" right after "producto 0000"
  // Precio is a real field of the table, but no index is built on it, so the lookup by field list
  // fails and the message quotes the list.
  EXPECT_EQ(DatabaseErrorOf([&] { table->SetIndexFieldNames("Precio"); }), "No index for fields 'Precio'");

  // The record shown stays the current one across a switch.
  table->SetIndexName("PorCategoria");
  table->First();
  // Three steps in category order go P0000, P0010, P0020, P0030.
  table->MoveBy(3);
  ASSERT_EQ(Current(*table), "P0030");
  table->SetIndexName("");
  EXPECT_EQ(Current(*table), "P0030");
  // The neighbour shows which order is active: after P0030 the primary order gives P0031, while
  // PorCategoria would give P0040.
  table->Next();
  EXPECT_EQ(Current(*table), "P0031");

  // An unknown index changes nothing: range, position and IndexName stay.
  table->SetIndexName("PorCategoria");
  table->SetRange({"C04"}, {"C04"});
  table->Next();
  ASSERT_EQ(Current(*table), "P0014");
  // The unknown name surfaces as an engine error with a code, not as a dataset error with a text,
  // hence EngineCodeOf instead of DatabaseErrorOf.
  EXPECT_EQ(EngineCodeOf([&] { table->SetIndexName("NoExiste"); }), NUXTOR_INVALIDINDEXNAME);
  EXPECT_EQ(table->IndexName(), "PorCategoria");
  EXPECT_TRUE(table->Ranged());
  EXPECT_EQ(table->RecordCount(), 100);
  EXPECT_EQ(Current(*table), "P0014");

  // Another letter case switches again, which removes the range.
  table->SetIndexName("porcategoria");
  EXPECT_EQ(table->IndexName(), "porcategoria");
  EXPECT_FALSE(table->Ranged());
  EXPECT_EQ(table->RecordCount(), kRows);

  // The order survives closing.
  table->Close();
  table->Open();
  // P0000 comes first in both the primary and the category order, so the two key fields are what
  // prove that the index was kept.
  EXPECT_EQ(table->IndexFieldCount(), 2);
  EXPECT_EQ(Current(*table), "P0000");
}

// The path is split at its last separator: the table name keeps "productos" and the database name
// takes the directory, ending in a backslash although the path was given with a slash. No database
// name is set, so the directory alone must locate the table.
TEST_F(NuxtorTableTest, ATableNameWithADirectoryOpensThatDirectory) {
  TNUXTORTable table;
  table.SetTableName(dir.path() + "/productos");
  EXPECT_EQ(table.TableName(), "productos");
  EXPECT_EQ(table.DatabaseName().back(), '\\');
  table.Open();
  EXPECT_EQ(table.RecordCount(), kRows);
}

TEST_F(NuxtorTableTest, TableInformationAndGotoCurrent) {
  auto table = NewTable();
  EXPECT_TRUE(table->Exists());
  TNUXTORTable missing;
  missing.SetDatabaseName("Prueba");
  missing.SetTableName("noexiste");
  EXPECT_FALSE(missing.Exists());
  // Exists answers on a closed table, while FullTableName needs an open one and raises the
  // closed-dataset error.
  EXPECT_EQ(DatabaseErrorOf([&] { table->FullTableName(); }), std::string(kDataSetClosedText));
  table->Open();
  EXPECT_GT(table->TableSize(), 0);
  const std::string full = table->FullTableName();
  // Ten characters are the backslash plus the nine letters of "productos"; the directory before
  // them varies from run to run and is not compared.
  EXPECT_EQ(full.substr(full.size() - 10), "\\productos");

  auto other = NewTable();
  other->SetIndexName("PorNombre");
  other->Open();
  ASSERT_TRUE(other->FindKey({"producto 0640"}));
  // Both tables report to the same two counters, so the events of the FindKey on the other table
  // must be cleared before GotoCurrent is measured.
  ResetCounts();
  // The two tables stand in different orders, the primary one and PorNombre, so the position has
  // to be carried over by record and not by its place in the order.
  table->GotoCurrent(*other);
  EXPECT_EQ(Current(*table), "P0640");
  EXPECT_EQ(before_scroll, 1);
  EXPECT_EQ(after_scroll, 1);

  CreateLineas(*database->Handle());
  TNUXTORTable lines;
  lines.SetDatabaseName("Prueba");
  lines.SetTableName("lineas");
  lines.Open();
  // GotoCurrent needs two components on the same table; lineas has other fields and keys and is
  // refused.
  EXPECT_EQ(DatabaseErrorOf([&] { table->GotoCurrent(lines); }), std::string(kIncompatibleTablesText));
}

// One search and its expected outcome. The index is selected by name, an empty one meaning the
// primary, and values may give fewer entries than the index has key fields.
struct FindCase {
  const char* label;
  const char* index;
  TKeyValues values;
  bool found;
  const char* current;  // after the search (the start record when not found)
  int before, after;
};

// BeforeScroll fires once in every case, before the outcome is known; AfterScroll follows only on
// a match. A partial key lands on its first row: C03 alone gives P0003. The pair C03 and P0014
// fails because row 14 belongs to C04.
TEST_F(NuxtorTableTest, FindKeyMatchesLeadingKeyFieldsAndFiresScrollEventsOnlyWhenFound) {
  const std::vector<FindCase> cases = {
      {"unique key", "", {"P0500"}, true, "P0500", 1, 1},
      {"missing key", "", {"P5000"}, false, "P0007", 1, 0},
      {"first of a category", "PorCategoria", {"C03"}, true, "P0003", 1, 1},
      {"both fields", "PorCategoria", {"C03", "P0013"}, true, "P0013", 1, 1},
      {"both fields, missing", "PorCategoria", {"C03", "P0014"}, false, "P0007", 1, 0},
      {"case-insensitive", "PorNombre", {"PRODUCTO 0042"}, true, "P0042", 1, 1},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto table = NewTable();
    table->SetIndexName(c.index);
    table->Open();
    // The start record is reached in primary order, since seven steps in PorCategoria would end on
    // P0070. Switching back to the case's index keeps P0007 current, giving each search the same
    // starting point.
    table->SetIndexName("");
    table->MoveBy(7);
    table->SetIndexName(c.index);
    ASSERT_EQ(Current(*table), "P0007");
    ResetCounts();
    EXPECT_EQ(table->FindKey(c.values), c.found);
    EXPECT_EQ(Current(*table), c.current);
    // A failed search must leave the table on its old record and not at the end, where a
    // nearest-key search could have stopped.
    EXPECT_FALSE(table->Eof());
    EXPECT_EQ(before_scroll, c.before);
    EXPECT_EQ(after_scroll, c.after);
    EXPECT_EQ(table->RecordCount(), kRows);
  }
}

TEST_F(NuxtorTableTest, KeySearchErrors) {
  auto table = NewTable();
  EXPECT_EQ(DatabaseErrorOf([&] { table->FindKey({"P0001"}); }), std::string(kDataSetClosedText));
  EXPECT_EQ(DatabaseErrorOf([&] { table->SetRange({"P0001"}, {}); }), std::string(kDataSetClosedText));
  EXPECT_EQ(DatabaseErrorOf([&] { table->CancelRange(); }), std::string(kDataSetClosedText));
  table->Open();
  // The primary index has a single key field, so a second value has no field to go to.
  EXPECT_EQ(DatabaseErrorOf([&] { table->FindKey({"P0001", "x"}); }), std::string(kFieldIndexRangeText));
  // The key field count belongs to a key edit and can be read only while one is open, not in
  // browse state.
  EXPECT_EQ(DatabaseErrorOf([&] { table->KeyFieldCount(); }), std::string(kNotEditingTableText));
  // A text Windows-1252 cannot hold is refused naming the field.
  EXPECT_NE(DatabaseErrorOf([&] { table->FindKey({"P\xE4\xB8\xAD"}); }).find("Codigo"), std::string::npos);
  // The refused value must not leave the table in key-edit state.
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(NuxtorTableTest, FindNearestStopsOnTheNextKeyWithoutBeforeScroll) {
  auto table = NewTable();
  table->Open();
  ResetCounts();
  // "P0499A" sorts after P0499 and before P0500, so the next key upwards is P0500.
  table->FindNearest({"P0499A"});
  EXPECT_EQ(Current(*table), "P0500");
  EXPECT_EQ(before_scroll, 0);
  EXPECT_EQ(after_scroll, 1);
  // No key is as high as "Z", so the search settles on the last row, P0999, and still fires
  // AfterScroll; the counter was not reset, hence 2.
  table->FindNearest({"Z"});
  EXPECT_EQ(Current(*table), Code(kRows - 1));
  EXPECT_EQ(after_scroll, 2);
}

TEST_F(NuxtorTableTest, SetKeyEditsTheLookupBufferUntilPostOrCancel) {
  auto table = NewTable();
  table->SetIndexName("PorCategoria");
  table->Open();
  table->SetKey();
  EXPECT_EQ(table->State(), dsSetKey);
  table->FieldByName("Categoria")->SetAsString("C05");
  // While a key is edited, only fields of the active index accept values: Categoria and Codigo
  // here, but not Precio.
  EXPECT_EQ(DatabaseErrorOf([&] { table->FieldByName("Precio")->SetAsFloat(1); }),
            "Field 'Precio' is not in the current index");
  // A count of 1 limits the comparison to Categoria, so C05 matches its first row, P0005, with no
  // Codigo given.
  table->SetKeyFieldCount(1);
  EXPECT_EQ(table->KeyFieldCount(), 1);
  EXPECT_TRUE(table->GotoKey());  // posts the key edit first
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Current(*table), "P0005");

  // Cancel restores the buffer as it was before the edit.
  table->EditKey();
  table->FieldByName("Categoria")->SetAsString("C09");
  table->Cancel();
  EXPECT_EQ(table->KeyBuffer(kiLookup).FieldCount, 1);
  // Moving to P0000 first makes the second GotoKey prove something: the restored C05 leads to
  // P0005, whereas a leftover C09 would lead to P0009.
  table->First();
  EXPECT_TRUE(table->GotoKey());
  EXPECT_EQ(Current(*table), "P0005");
}

TEST_F(NuxtorTableTest, RangesLimitTheRecordsAndMoveOnlyWhenTheyChange) {
  auto table = NewTable();
  table->SetIndexName("PorCategoria");
  table->Open();
  table->SetRange({"C02"}, {"C03"});
  EXPECT_TRUE(table->Ranged());
  // Both ends are inclusive on the leading field: C02 and C03 hold 100 rows each, from P0002 to
  // P0993.
  EXPECT_EQ(table->RecordCount(), 200);
  EXPECT_EQ(Current(*table), "P0002");
  table->Last();
  EXPECT_EQ(Current(*table), "P0993");

  // The same values again: the range did not change, so no move.
  ResetCounts();
  table->SetRange({"C02"}, {"C03"});
  EXPECT_EQ(Current(*table), "P0993");
  EXPECT_EQ(before_scroll + after_scroll, 0);

  // Range sides built by field: a side covers every key field unless its
  // field count says otherwise, and (C07, null) ends before any C07 row.
  table->SetRangeStart();
  table->FieldByName("Categoria")->SetAsString("C07");
  table->SetRangeEnd();
  table->FieldByName("Categoria")->SetAsString("C07");
  table->ApplyRange();
  EXPECT_EQ(table->RecordCount(), 0);
  // EditRangeStart and EditRangeEnd keep the C07 values set above; only the field count changes.
  // With one field compared on each side, the 100 rows of C07 fall inside.
  table->EditRangeStart();
  table->SetKeyFieldCount(1);
  table->EditRangeEnd();
  table->SetKeyFieldCount(1);
  table->ApplyRange();
  EXPECT_EQ(table->RecordCount(), 100);
  EXPECT_EQ(Current(*table), "P0007");

  // An empty end after start values counts as given: an all-null key over
  // every key field, below every real key.
  table->SetRange({"C01"}, {});
  // Modified marks the side as given even though its field count is 0. The end key lies below the
  // start C01, so the range holds no rows.
  EXPECT_TRUE(table->KeyBuffer(kiCurRangeEnd).Modified);
  EXPECT_EQ(table->KeyBuffer(kiCurRangeEnd).FieldCount, 0);
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_TRUE(table->Eof());

  table->CancelRange();
  EXPECT_FALSE(table->Ranged());
  EXPECT_EQ(table->RecordCount(), kRows);
  EXPECT_FALSE(table->KeyBuffer(kiCurRangeStart).Modified);

  // Without a range nothing is re-read.
  TDataSource source;
  source.SetDataSet(table.get());
  ChangeCounter counter;
  counter.SetDataSource(&source);
  table->CancelRange();
  // The count has not been reset since the link was attached, so neither attaching nor cancelling
  // without a range may announce a re-read.
  EXPECT_EQ(counter.changes, 0);
  table->SetRange({"C06"}, {"C06"});
  // SetRange may announce changes of its own; resetting afterwards leaves only those of
  // CancelRange to be counted.
  counter.changes = 0;
  table->CancelRange();
  EXPECT_EQ(counter.changes, 1);
  counter.SetDataSource(nullptr);

  // A search inside a range stays inside it.
  table->SetRange({"C04"}, {"C04"});
  // C05 has rows in the table, yet none within C04, so the search must fail; P0504 belongs to C04
  // and is found.
  EXPECT_FALSE(table->FindKey({"C05"}));
  EXPECT_TRUE(table->FindKey({"C04", "P0504"}));
  EXPECT_EQ(Current(*table), "P0504");
}

TEST_F(NuxtorTableTest, ADetailFollowsItsMasterAndTakesItsKeyOnNewRecords) {
  CreateLineas(*database->Handle());
  {
    TNUXTORTable lines;
    lines.SetDatabaseName("Prueba");
    lines.SetTableName("lineas");
    lines.Open();
    for (int document = 0; document < 3; ++document) {
      // Document n gets n + 1 lines, so P0000, P0001 and P0002 hold one, two and three, and the
      // record count tells which master row the detail follows.
      for (int line = 1; line <= document + 1; ++line) {
        lines.Append();
        lines.FieldByName("Documento")->SetAsString(Code(document));
        lines.FieldByName("Linea")->SetAsInteger(line);
        lines.FieldByName("Cantidad")->SetAsFloat(10 - line);
        lines.Post();
      }
    }
  }
  auto master = NewTable();
  master->Open();
  TDataSource master_source;
  master_source.SetDataSet(master.get());
  TNUXTORTable detail;
  detail.SetDatabaseName("Prueba");
  detail.SetTableName("lineas");
  detail.SetMasterSource(&master_source);
  // Codigo is a field of the master; its value is matched against the leading field of the
  // detail's index, Documento. Opening then sets the range without a call to SetRange.
  detail.SetMasterFields("Codigo");
  detail.Open();
  EXPECT_TRUE(detail.Ranged());
  EXPECT_EQ(detail.RecordCount(), 1);

  master->Next();
  EXPECT_EQ(detail.RecordCount(), 2);
  EXPECT_EQ(detail.FieldByName("Documento")->AsString(), "P0001");
  EXPECT_EQ(detail.FieldByName("Linea")->AsInteger(), 1);

  // Another index with the same leading field: the master range comes back.
  detail.SetIndexName("PorCantidad");
  EXPECT_TRUE(detail.Ranged());
  EXPECT_EQ(detail.RecordCount(), 2);
  EXPECT_EQ(detail.FieldByName("Linea")->AsInteger(), 1);  // the record shown stays
  detail.First();
  EXPECT_EQ(detail.FieldByName("Linea")->AsInteger(), 2);  // the smaller quantity first

  std::string seen;
  // The handler runs after the master's key has been put into the new record, so it already reads
  // P0001 in Documento.
  detail.OnNewRecord = [&](TDataSet& dataset) { seen = dataset.FieldByName("Documento")->AsString(); };
  detail.Append();
  EXPECT_EQ(seen, "P0001");
  detail.FieldByName("Linea")->SetAsInteger(9);
  detail.Post();
  // The test never sets Documento itself; the row counts here only because it took P0001 from the
  // master and so falls in the linked range.
  EXPECT_EQ(detail.RecordCount(), 3);

  master->Next();
  EXPECT_EQ(detail.RecordCount(), 3);
  // P0002 also has three lines, so the count alone could not show that the detail moved on; the
  // document code does.
  EXPECT_EQ(detail.FieldByName("Documento")->AsString(), "P0002");

  // The master's own source may not lead back through the detail.
  TDataSource detail_source;
  detail_source.SetDataSet(&detail);
  // The detail already depends on the master, so making the master depend on the detail would
  // close a loop in which each move triggers the other.
  EXPECT_EQ(DatabaseErrorOf([&] { master->SetMasterSource(&detail_source); }), std::string(kCircularDataLinksText));
  detail.SetMasterSource(nullptr);
  EXPECT_FALSE(detail.Ranged());
}

TEST_F(NuxtorTableTest, CuttingAMasterLinkTakesOnlyTheRangeTheLinkSet) {
  auto table = NewTable();
  table->SetIndexName("PorCategoria");
  table->Open();
  table->SetRange({"C04"}, {"C04"});
  // No master: clearing the link settings leaves the caller's range alone.
  table->SetMasterSource(nullptr);
  table->SetMasterFields("");
  EXPECT_TRUE(table->Ranged());
  EXPECT_EQ(table->RecordCount(), 100);
  EXPECT_EQ(table->FieldByName("Categoria")->AsString(), "C04");

  // The link's own range goes with the link.
  auto master = NewTable();
  master->Open();
  TDataSource master_source;
  master_source.SetDataSet(master.get());
  table->SetMasterFields("Categoria");
  table->SetMasterSource(&master_source);
  // The master stands on P0000, so the link replaces the C04 range with C00. Both hold 100 rows,
  // which is why the category is checked as well.
  EXPECT_EQ(table->FieldByName("Categoria")->AsString(), "C00");
  EXPECT_EQ(table->RecordCount(), 100);
  table->SetMasterSource(nullptr);
  // Cutting the link does not bring back the earlier C04 range; the table shows every row again.
  EXPECT_FALSE(table->Ranged());
  EXPECT_EQ(table->RecordCount(), kRows);
}

TEST_F(NuxtorTableTest, ARowAnotherProcessAppendsInsideTheRangeShowsAfterRefresh) {
  auto table = NewTable();
  table->SetIndexName("PorCategoria");
  table->Open();
  table->SetRange({"C04"}, {"C04"});
  ASSERT_EQ(table->RecordCount(), 100);
  // Both rows are new to the table but only P9999 belongs to C04, so the refreshed count rises by
  // one, to 101, and P9999 sorts last in the range.
  ASSERT_EQ(kelvo_test::RunScenario("productos_append", {dir.path(), "P9999", "C04"}), 0);
  ASSERT_EQ(kelvo_test::RunScenario("productos_append", {dir.path(), "P9998", "C05"}), 0);
  table->Refresh();
  EXPECT_EQ(table->RecordCount(), 101);
  table->Last();
  EXPECT_EQ(Current(*table), "P9999");
}

}  // namespace

}  // namespace nuxtor::table_test
