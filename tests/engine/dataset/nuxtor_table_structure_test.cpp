// TNUXTORTable structure and maintenance: the definitions it creates and
// alters a table from, and the table-file operations it hands the cursor,
// checked on the files through the component and nxtool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/cursor/old_table_writer.h"
#include "tests/engine/dataset/session_fixture.h"
#include "tests/support/built_tool.h"

namespace nuxtor::table_test {

namespace {

using session_test::DatabaseErrorOf;
using session_test::EngineErrorOf;

// Gives each test an open database "Prueba" over the fixture's directory and builds tables that
// reach it by that name. Tests define fields and indexes on a closed component, create the files
// from them, and then look at the result through the component or the external tool.
class TableStructureTest : public session_test::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    database = new TNUXTORDatabase(default_session);  // the session owns it
    database->SetDatabaseName("Prueba");
    database->SetDirectory(dir.path());
    database->Open();
  }

  std::unique_ptr<TNUXTORTable> NewTable(const std::string& name = "clientes") {
    auto table = std::make_unique<TNUXTORTable>();
    table->SetDatabaseName("Prueba");
    table->SetTableName(name);
    return table;
  }

  // clientes(Codigo string 10, Nombre string 30, Saldo currency, Notas memo)
  // with the given index definitions.
  static void DefineClientes(TNUXTORTable& table) {
    // Only the fields are defined here; each test adds the indexes it needs before CreateTable.
    // Codigo is the one required field, and it is what Fill keys the rows on.
    TNUXTORFieldDefs& fields = table.NUXTORFieldDefs();
    fields.Add("Codigo", ftString, 10, true);
    fields.Add("Nombre", ftString, 30);
    fields.Add("Saldo", ftCurrency);
    fields.Add("Notas", ftMemo);
  }

  // Expects a created, closed table and leaves it closed again, so a test can change structure or
  // exclusive mode straight afterwards.
  static void Fill(TNUXTORTable& table, int rows) {
    table.Open();
    for (int i = 0; i < rows; ++i) {
      table.Append();
      // Starting at 1000 keeps the codes the same length, so their text order is their numeric
      // order: 5 rows run from C1000 to C1004.
      table.FieldByName("Codigo")->SetAsString("C" + std::to_string(1000 + i));
      table.FieldByName("Nombre")->SetAsString("cliente " + std::to_string(i));
      table.Post();
    }
    table.Close();
  }

  std::vector<std::string> Describe(const std::string& table) {
    // Starts at -1 so that a code never filled in cannot pass for success.
    int code = -1;
    const std::string out = kelvo_test::RunNxtool("describe " + kelvo_test::ShellQuote(dir.path()) + " " + table, code);
    EXPECT_EQ(code, 0) << out;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      // Output that does not end in a newline still gives its last line; start then moves past the
      // end and stops the loop.
      if (end == std::string::npos) end = out.size();
      lines.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  TNUXTORDatabase* database = nullptr;
};

TEST_F(TableStructureTest, CreateTableMovesThePrimaryFirstAndPutsTheTextIndexAt31) {
  auto table = NewTable();
  DefineClientes(*table);
  table->IndexDefs().Add("PorNombre", "Nombre", {ixCaseInsensitive});
  // The primary index is deliberately added second; after creation it is expected at position 0.
  table->IndexDefs().Add("", "Codigo", {ixPrimary, ixUnique});
  TNUXTORTableSettings settings;
  settings.Description = "Clientes de prueba";
  settings.TextIndexFields = "Notas";
  table->CreateTable(settings);
  // The numbers went back into the definitions.
  EXPECT_EQ(table->NUXTORFieldDefs().Items(3)->FieldNo(), 4);

  // Read while closed.
  EXPECT_EQ(table->Description(), "Clientes de prueba");
  EXPECT_EQ(table->TextIndexFields(), "Notas");
  EXPECT_FALSE(table->Active());

  table->Open();
  // Clearing the mark makes UpdateIndexDefs read the definitions from the table; otherwise the
  // checks could be looking at the ones entered above.
  table->IndexDefs().SetUpdated(false);
  table->UpdateIndexDefs();
  // Two, not three: the text index is reported through TextIndexFields and does not appear among
  // the index definitions.
  ASSERT_EQ(table->IndexDefs().Count(), 2);
  EXPECT_TRUE(table->IndexDefs().Items(0)->Options().Contains(ixPrimary));
  EXPECT_EQ(table->IndexDefs().Items(0)->Fields(), "Codigo");
  EXPECT_EQ(table->IndexDefs().Items(1)->Name(), "PorNombre");
  EXPECT_TRUE(table->IndexDefs().Items(1)->Options().Contains(ixCaseInsensitive));
  table->Close();

  // Run after Close, as a second look at the files by a separate process that shares nothing with
  // the component.
  const std::vector<std::string> lines = Describe("clientes");
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  EXPECT_NE(all.find("Codigo"), std::string::npos) << all;
  EXPECT_NE(all.find("Notas"), std::string::npos) << all;
  EXPECT_NE(all.find("PorNombre"), std::string::npos) << all;
}

TEST_F(TableStructureTest, CreateTableWithoutIndexesGetsAnEmptyPrimary) {
  auto table = NewTable();
  DefineClientes(*table);
  table->CreateTable();
  table->Open();
  table->IndexDefs().SetUpdated(false);
  table->UpdateIndexDefs();
  ASSERT_EQ(table->IndexDefs().Count(), 1);
  EXPECT_TRUE(table->IndexDefs().Items(0)->Options().Contains(ixPrimary));
  // With no index defined, the table still gets a primary one, on the built-in RecordID field.
  EXPECT_EQ(table->IndexDefs().Items(0)->Fields(), "RecordID");
}

TEST_F(TableStructureTest, DefinitionsBeyondTheLimitsAreRefusedBeforeAnyFileIsMade) {
  struct Case {
    const char* label;
    int fields;
    int secondary;
    int primaries;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"two primaries", 2, 0, 2, "Only one primary index allowed per table"},
      {"1,025 fields", 1025, 0, 0, "Too many field definitions"},
      {"31 secondary indexes", 2, 31, 1, "Too many index definitions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto table = NewTable("limites");
    // Every case defines at least two fields, so F0 and F1 exist for the indexes and only the
    // limit being tested can cause the refusal.
    for (int i = 0; i < c.fields; ++i) table->NUXTORFieldDefs().Add("F" + std::to_string(i), ftInteger);
    for (int i = 0; i < c.primaries; ++i) table->IndexDefs().Add("P" + std::to_string(i), "F0", {ixPrimary});
    for (int i = 0; i < c.secondary; ++i) table->IndexDefs().Add("S" + std::to_string(i), "F1", {});
    EXPECT_EQ(DatabaseErrorOf([&] { table->CreateTable(); }), c.message);
    EXPECT_FALSE(table->Exists());
  }
}

TEST_F(TableStructureTest, AlterTableNumbersNewFieldsAfterTheHighestAndKeepsTheData) {
  auto table = NewTable();
  DefineClientes(*table);
  table->IndexDefs().Add("", "Codigo", {ixPrimary, ixUnique});
  table->CreateTable();
  Fill(*table, 5);

  // Loads the definitions from the table, with the field numbers that let AlterTable pair each one
  // with its stored column.
  table->InitFieldDefs();
  ASSERT_EQ(table->NUXTORFieldDefs().Count(), 4);
  table->NUXTORFieldDefs().Items(1)->SetName("RazonSocial");  // renamed: number 2 carries the data
  TNUXTORFieldDef* added = table->NUXTORFieldDefs().Add("Ciudad", ftString, 20);
  // Number 0 marks the field as new. AlterTable gives it the next number after the highest in use:
  // 4 fields exist, so it becomes 5.
  added->SetFieldNo(0);
  EXPECT_TRUE(table->StoreDefs());
  table->IndexDefs().SetUpdated(false);
  // The index definitions are loaded again before the change, since the table is rebuilt from what
  // the component holds. FindKey below depends on the primary index on Codigo.
  table->UpdateIndexDefs();
  table->AlterTable();
  EXPECT_EQ(added->FieldNo(), 5);

  table->Open();
  EXPECT_EQ(table->RecordCount(), 5);
  ASSERT_TRUE(table->FindKey({"C1003"}));
  // Row 3 was written under the old field name Nombre; finding its value under the new one shows
  // that data follows the number, not the name.
  EXPECT_EQ(table->FieldByName("RazonSocial")->AsString(), "cliente 3");
  EXPECT_TRUE(table->FieldByName("Ciudad")->IsNull());
}

TEST_F(TableStructureTest, IndexesAddedAndDeletedThroughTheOpenTable) {
  auto table = NewTable();
  DefineClientes(*table);
  table->IndexDefs().Add("", "Codigo", {ixPrimary, ixUnique});
  table->CreateTable();
  Fill(*table, 5);
  // Exclusive use is set while the table is closed, ahead of the structure changes made on it
  // open.
  table->SetExclusive(true);
  table->Open();
  table->AddIndex("PorNombreDesc", "Nombre;Codigo", {ixDescending});
  table->IndexDefs().SetUpdated(false);
  table->UpdateIndexDefs();
  TNUXTORIndexDef* added = table->IndexDefs().Find("PorNombreDesc");
  // With ixDescending and no list of particular fields, the whole key counts as descending.
  EXPECT_EQ(added->DescFields(), "Nombre;Codigo");
  table->SetIndexName("PorNombreDesc");
  table->First();
  // The last name, "cliente 4", comes first. With five rows the names end in one digit, so text
  // order and row order agree.
  EXPECT_EQ(table->FieldByName("Codigo")->AsString(), "C1004");

  table->DeleteIndex("PorNombreDesc");
  // Deleting the index in use drops the table back to its primary order, which is why C1000 is
  // first again.
  EXPECT_EQ(table->IndexName(), "");
  table->First();
  EXPECT_EQ(table->FieldByName("Codigo")->AsString(), "C1000");
  EXPECT_EQ(table->RecordCount(), 5);
  EXPECT_EQ(EngineErrorOf([&] { table->DeleteIndex("NoExiste"); }), NUXTOR_INVALIDINDEXNAME);
}

TEST_F(TableStructureTest, EmptyRenameCopyOptimizeAndVerify) {
  auto table = NewTable();
  DefineClientes(*table);
  table->IndexDefs().Add("", "Codigo", {ixPrimary, ixUnique});
  table->CreateTable();
  Fill(*table, 20);

  EXPECT_TRUE(table->VerifyTable());
  // Repairing an undamaged table is allowed and reports success.
  EXPECT_TRUE(table->RepairTable());
  table->OptimizeTable();
  table->Open();
  EXPECT_EQ(table->RecordCount(), 20);
  // An empty directory argument places the copy beside the source, where the next table component
  // finds it through the same database. The copy is made while the source is open.
  table->CopyTable("", "copia");
  table->Close();
  // The lambda opens the table itself, and the refused rename leaves it open, hence the Close that
  // follows.
  EXPECT_EQ(DatabaseErrorOf([&] {
              table->Open();
              table->RenameTable("otro");
            }),
            std::string(kDataSetOpenText));
  table->Close();

  auto copy = NewTable("copia");
  copy->Open();
  EXPECT_EQ(copy->RecordCount(), 20);
  copy->Close();

  table->RenameTable("renombrada");
  // Renaming moves the files and the component's own TableName together, so the same component can
  // go on with the table.
  EXPECT_EQ(table->TableName(), "renombrada");
  EXPECT_FALSE(NewTable("clientes")->Exists());
  table->SetExclusive(true);
  table->Open();
  // Emptying keeps the table open and in browse state, so the caller need not reopen it.
  table->EmptyTable();
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_EQ(table->RecordCount(), 0);
  table->Close();

  std::vector<std::string> log;
  table->OnUpgradeLog = [&](TDataSet&, const std::string& line) { log.push_back(line); };
  // A table already at the current version is no error: the call writes one log line and returns.
  table->UpgradeTable();
  EXPECT_EQ(log,
            std::vector<std::string>{"renombrada is already at the highest table version of 4.00, upgrade aborted"});
  table->DeleteTable();
  EXPECT_FALSE(table->Exists());
}

TEST_F(TableStructureTest, ATableOfAnOlderFormatIsUpgradedAndThenOpens) {
  upgrade_test::OldTableWriter(4, 100).Write(dir.path() + "/");
  auto table = NewTable("Viejos");
  // Only some engine error is required here; which code an old format gives is left open.
  EXPECT_NE(EngineErrorOf([&] { table->Open(); }), 0);
  std::vector<std::string> log;
  std::vector<std::string> steps;
  table->OnUpgradeLog = [&](TDataSet&, const std::string& line) { log.push_back(line); };
  table->OnUpgradeProgress = [&](TDataSet&, const std::string& step, int32_t) { steps.push_back(step); };
  table->UpgradeTable();
  ASSERT_FALSE(log.empty());
  // The line ends with the time of completion, so only its beginning can be compared.
  EXPECT_TRUE(log.back().starts_with("Upgrade of table Viejos to version 4.00 completed at ")) << log.back();
  EXPECT_NE(std::find(steps.begin(), steps.end(), "Upgrading records for Viejos"), steps.end());
  EXPECT_TRUE(std::filesystem::exists(dir.File("Viejos.dup")));
  table->Open();
  EXPECT_EQ(table->RecordCount(), 3);
  EXPECT_EQ(table->FieldByName("Nombre")->AsString(), "Ana");
  // A memo of 703 characters with a distinct ending, so text cut short or joined wrongly would
  // show.
  EXPECT_EQ(table->FieldByName("Notas")->AsString(), std::string(700, 'n') + "fin");
  // The record keeps the number it had before the upgrade; it is not renumbered from 1.
  EXPECT_EQ(table->FieldByName("_RecordID")->AsInteger(), 10);
  table->Close();
  EXPECT_TRUE(table->VerifyTable());
}

TEST_F(TableStructureTest, ADamagedIndexVerifiesFalseAndIsRepaired) {
  auto table = NewTable();
  DefineClientes(*table);
  table->IndexDefs().Add("", "Codigo", {ixPrimary, ixUnique});
  table->IndexDefs().Add("PorNombre", "Nombre", {});
  table->CreateTable();
  Fill(*table, 200);
  // Scribble over the index pages behind the header.
  std::string index_file;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // The extension is accepted in either case, because the file system may tell the two spellings
    // apart.
    if (name.rfind("clientes", 0) == 0 && entry.path().extension() == ".IDX") index_file = entry.path().string();
    if (name.rfind("clientes", 0) == 0 && entry.path().extension() == ".idx") index_file = entry.path().string();
  }
  ASSERT_FALSE(index_file.empty());
  const auto size = std::filesystem::file_size(index_file);
  // Makes sure the last 2048 bytes lie well behind the start of the file: with more than 8192
  // bytes, the write begins beyond offset 6144. The 200 rows are there to make the index that
  // large.
  ASSERT_GT(size, 8192u);
  const int fd = ::open(index_file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::vector<char> junk(2048, '\x5A');
  // Overwrites in place, so the file keeps its length and only the content of the pages is wrong.
  ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), static_cast<off_t>(size - 2048)), 2048);
  ::close(fd);

  std::vector<std::string> log;
  table->OnVerifyLog = [&](TDataSet&, const std::string& line) { log.push_back(line); };
  EXPECT_FALSE(table->VerifyTable());
  EXPECT_FALSE(log.empty());
  table->RepairTable();
  // Success is judged by a fresh verification rather than by the result of RepairTable.
  EXPECT_TRUE(table->VerifyTable());
  table->Open();
  // The damage touched only the index file, so all 200 records must still be there after the index
  // is rebuilt.
  EXPECT_EQ(table->RecordCount(), 200);
}

TEST_F(TableStructureTest, TransfersCheckTheirFieldLists) {
  auto table = NewTable();
  DefineClientes(*table);
  table->CreateTable();
  // Every name in the list is a real field, so it can only be the length of the list that is
  // refused.
  const std::vector<std::string> too_many(1025, "Codigo");
  EXPECT_EQ(DatabaseErrorOf([&] { table->ExportTable("x.txt", ',', true, &too_many, "", "", '.'); }),
            std::string(kTooManyTransferFieldsText));
  EXPECT_EQ(DatabaseErrorOf([&] { table->ImportTable("x.txt", ',', false, &too_many, "", "", '.'); }),
            std::string(kTooManyTransferFieldsText));
  const std::vector<std::string> unknown = {"Codigo", "NoExiste"};
  // An unknown field name passes the component's count check and is refused by the engine, so this
  // is an engine code and not a message text.
  EXPECT_EQ(EngineErrorOf([&] { table->ExportTable("x.txt", ',', true, &unknown, "", "", '.'); }), 9985);
  const std::vector<std::string> known = {"Codigo", "Nombre"};
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/x.txt"));
  // An empty table with headers: "Codigo,Nombre" and CR LF.
  table->ExportTable(dir.path() + "/x.txt", ',', true, &known, "", "", '.');
  // "Codigo" and "Nombre" take 6 bytes each, the comma 1 and CR LF 2, which makes 15. Any stray
  // row or quote would change the size.
  EXPECT_EQ(std::filesystem::file_size(dir.path() + "/x.txt"), 15u);
}

}  // namespace

}  // namespace nuxtor::table_test
