// Result tables of prepared SELECTs: bookkeeping columns, the indexes that
// order and group them, live results through an existing index, INTO
// tables, and what a statement leaves behind.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/server_services.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/file_registry.h"
#include "tests/engine/sql/sql_prepare_fixture.h"

namespace {

using namespace sql_test;

// Prepares SELECT, INSERT and INTO statements and inspects the result table that preparing alone
// already makes: its fields, its indexes, whether it is live, and where its files are. Most tests
// delete their statement at the end, since a temporary result lasts as long as the statement that
// owns it. A last test works without the fixture: it restarts the shared engine as a server, with
// callbacks that grant or refuse rights, and puts the engine back afterwards.
class ResultTableTest : public SqlPrepareTest {
 protected:
  ResultTableTest() {
    // ByZ is the index at position 1, keyed on z and then c; position 0 is the primary key on x.
    // Tests below refer to these positions.
    CreateTable("T", {{"x"}, {"z"}, {"c"}, {"name", 10}}, {{"", {1}}, {"ByZ", {2, 3}}});
    // Scrambled so that the order of z differs from the order of x: reading by z visits x as 4, 2,
    // 1, 5, 3.
    const int32_t z[] = {5, 3, 9, 1, 7};
    for (int32_t x = 1; x <= 5; ++x) Insert("T", {{x, z[x - 1], x % 2, "n" + std::to_string(x)}});
    // Same fields as T, so that SELECT * FROM T can be inserted into it.
    CreateTable("U", {{"x"}, {"z"}, {"c"}, {"name", 10}}, {{"", {1}}});
  }

  // "number name [hidden]" of every field of the statement's result table.
  static std::vector<std::string> Fields(TQueryStatement& statement) {
    std::vector<std::string> fields;
    TDataCursor& result = *statement.GetDataQuery()->FResultTable;
    for (int32_t n = 1; n <= result.GetFieldCount(); ++n) {
      const TFieldDefinition& field = result.GetFieldDefinition(n);
      fields.push_back(std::to_string(field.FieldNum) + " " + field.FieldName + (field.Hidden ? " hidden" : ""));
    }
    return fields;
  }

  static std::vector<uint16_t> KeyFields(const TIndexDefinition& index) {
    // Just the first KeyFieldCount entries of the key array are in use, so the copy stops there.
    return std::vector<uint16_t>(index.KeyFields.begin(), index.KeyFields.begin() + index.KeyFieldCount);
  }
};

TEST_F(ResultTableTest, AveragesAndDeviationsGetBookkeepingColumnsNamedByTheirNumbers) {
  TQueryStatement* statement = Prepare("SELECT c, AVG(x), STDDEV(z) FROM T GROUP BY c");
  ASSERT_NE(statement, nullptr);
  // The selected columns take numbers 1 to 3 and the bookkeeping ones follow. AVG needs a count
  // (4), STDDEV a count and a sum (5 and 6), and each hidden name ends in its own field number.
  EXPECT_EQ(Fields(*statement), (std::vector<std::string>{"1 c", "2 Average Of x", "3 StdDev Of z",
                                                           "4 Sys__Avg__Count4 hidden", "5 Sys__StdDev__Count5 hidden",
                                                           "6 Sys__StdDev__Sum6 hidden"}));
  const TDataQuery& query = *statement->GetDataQuery();
  // The query field remembers the numbers of its helper columns, which must match the numbers in
  // the table above.
  EXPECT_EQ(query.FResultFields[1]->FCountNum, 4);
  EXPECT_EQ(query.FResultFields[2]->FCountNum, 5);
  EXPECT_EQ(query.FResultFields[2]->FSumNum, 6);
  TDataCursor& result = *query.FResultTable;
  EXPECT_EQ(result.GetIndexDefinition(1).IndexName, "GroupBy");
  // Field 1 is c, the grouping column.
  EXPECT_EQ(KeyFields(result.GetIndexDefinition(1)), (std::vector<uint16_t>{1}));
  // Without ORDER BY the primary index is the grouping made unique.
  EXPECT_EQ(KeyFields(result.GetIndexDefinition(0)), (std::vector<uint16_t>{1, kRecordIDFieldNum}));
  delete statement;
}

TEST_F(ResultTableTest, TheOrderKeysOnItsFirstColumnsThenRecordID) {
  // 200 order columns are more than an index key takes, while the statement itself remains valid.
  std::string columns, order;
  for (int32_t i = 1; i <= 200; ++i) {
    columns += (i > 1 ? ", " : "") + std::string("x AS c") + std::to_string(i);
    order += (i > 1 ? ", " : "") + std::to_string(i);
  }
  TQueryStatement* statement = Prepare("SELECT " + columns + " FROM T ORDER BY " + order);
  ASSERT_NE(statement, nullptr);
  const TIndexDefinition& primary = statement->GetDataQuery()->FResultTable->GetIndexDefinition(0);
  // The key stops at 128 fields. The last place is kept for the record ID, which makes the key
  // unique, so 127 of the 200 order columns fit.
  ASSERT_EQ(primary.KeyFieldCount, 128);
  EXPECT_EQ(primary.KeyFields[0], 1);
  EXPECT_EQ(primary.KeyFields[126], 127);
  EXPECT_EQ(primary.KeyFields[127], kRecordIDFieldNum);
  delete statement;

  // Without ORDER BY the master's primary key orders the result.
  statement = Prepare("SELECT name, x FROM T");
  ASSERT_NE(statement, nullptr);
  // T's primary key is x, which is the second column of this result, hence field 2 and not 1.
  EXPECT_EQ(KeyFields(statement->GetDataQuery()->FResultTable->GetIndexDefinition(0)),
            (std::vector<uint16_t>{2, kRecordIDFieldNum}));
  delete statement;

  // DISTINCT keys its index on the row hash.
  statement = Prepare("SELECT DISTINCT c FROM T");
  ASSERT_NE(statement, nullptr);
  const TIndexDefinition& distinct = statement->GetDataQuery()->FResultTable->GetIndexDefinition(1);
  EXPECT_EQ(distinct.IndexName, "Distinct");
  EXPECT_EQ(KeyFields(distinct), (std::vector<uint16_t>{kRecordHashFieldNum}));
  delete statement;
}

TEST_F(ResultTableTest, AnOrderServedByAnExistingIndexIsLiveInThatOrder) {
  struct Case {
    const char* statement;
    bool live;
  };
  // An order can be live when an index already gives it: z, or z with c, follows ByZ. A descending
  // z, or c alone, doesn't match an index of T. Calculated columns, DISTINCT and TOP rule a live
  // result out even where the table has a fitting index.
  const Case cases[] = {
      {"SELECT * FROM T ORDER BY z", true},
      {"SELECT * FROM T ORDER BY z, c", true},
      {"SELECT * FROM T ORDER BY z DESC", false},
      {"SELECT * FROM T ORDER BY c", false},
      {"SELECT x * 2 AS d, z FROM T ORDER BY d", false},
      {"SELECT * FROM T", true},
      {"SELECT name, x * 2 FROM T", false},
      {"SELECT DISTINCT z FROM T", false},
      {"SELECT * FROM T ORDER BY z TOP 2", false},
  };
  for (const Case& c : cases) {
    TQueryStatement& statement = NewStatement();
    // The wish for a live result must be set before preparing, as that is when the choice is made.
    // This is why these statements come from NewStatement and not from Prepare.
    statement.SetWantLiveResult(true);
    statement.PrepareStatement(c.statement, 1, 1);
    EXPECT_EQ(statement.GetIsLiveResult(), c.live) << c.statement;
    delete &statement;
  }
  TQueryStatement& statement = NewStatement();
  statement.SetWantLiveResult(true);
  statement.PrepareStatement("SELECT * FROM T WHERE z > 2 ORDER BY z", 1, 1);
  TDataQuery& query = *statement.GetDataQuery();
  // Position 1 is ByZ.
  EXPECT_EQ(query.FOrderByIndexPos, 1);
  std::vector<std::string> rows;
  ReadPlannedRows(query, [&] { rows.push_back(CurrentRow(query)); });
  // The row with z = 1 (x = 4) is filtered out; the rest have z = 3, 5, 7, 9, which belong to x =
  // 2, 1, 5, 3.
  EXPECT_EQ(rows, (std::vector<std::string>{"2", "1", "5", "3"})) << "x in the order of z";
}

TEST_F(ResultTableTest, ASingleMinOrMaxFindsItsIndex) {
  TQueryStatement* statement = Prepare("SELECT MIN(z) FROM T");
  ASSERT_NE(statement, nullptr);
  EXPECT_TRUE(statement->GetDataQuery()->FSimpleFunctionResult);
  // z is the first key field of ByZ, so the smallest z can be found through that index.
  EXPECT_EQ(statement->GetDataQuery()->FSimpleFunctionIndexPos, 1);
  delete statement;
  statement = Prepare("SELECT MAX(c) FROM T");
  ASSERT_NE(statement, nullptr);
  // c is in ByZ too, but behind z, so that index doesn't sort the table by c.
  EXPECT_FALSE(statement->GetDataQuery()->FSimpleFunctionResult) << "c leads no index";
  delete statement;
}

TEST_F(ResultTableTest, InsertSelectReadsACannedCopyOfItsOwnTable) {
  TQueryStatement* statement = Prepare("INSERT INTO T SELECT x + 10, z, c, name FROM T");
  ASSERT_NE(statement, nullptr);
  // The first sub-query is the SELECT that feeds the INSERT. Were it live on the table being
  // filled, it could meet the rows the statement itself adds.
  EXPECT_FALSE(statement->GetDataQuery()->FSubQueries[0]->FLiveResult);
  delete statement;
  statement = Prepare("INSERT INTO U SELECT * FROM T");
  ASSERT_NE(statement, nullptr);
  // Source and target are different tables here, so reading T directly can't run into the inserted
  // rows.
  EXPECT_TRUE(statement->GetDataQuery()->FSubQueries[0]->FLiveResult);
  delete statement;
}

TEST_F(ResultTableTest, IntoMakesAPermanentTableAndNeverOverwritesOne) {
  TQueryStatement* statement = Prepare("SELECT x, name INTO Copia FROM T");
  ASSERT_NE(statement, nullptr);
  EXPECT_FALSE(statement->GetDataQuery()->FResultTable->GetTemporary());
  // The table has to outlast the statement, so the checks come after the delete.
  delete statement;
  // The extension's case on disk may differ, so both spellings are tried before the database
  // itself is asked.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Copia.dat")) || std::filesystem::exists(dir_.File("Copia.DAT")) ||
              db_->DataTableExists("Copia", false, false));
  std::string error;
  // Copia exists by now, so a second INTO of that name fails while preparing.
  EXPECT_EQ(Prepare("SELECT x INTO Copia FROM T", &error), nullptr);
  EXPECT_NE(error.find("error 13060"), std::string::npos) << error;
  EXPECT_EQ(PrivateFiles(), 0);
}

TEST_F(ResultTableTest, ATemporaryResultGoesWithItsStatementAndAFailureLeavesNothing) {
  // The result lives in memory: no file in the private directory. (The
  // memory database's lock file stays with the session.)
  auto memory_files = [] {
    std::vector<std::string> names;
    FileRegistry()->GetFileNames(true, "*", false, true, names);
    return std::count_if(names.begin(), names.end(),
                         [](const std::string& name) { return name.find(".lck") == std::string::npos; });
  };
  // Other files may already be held in memory, so the test compares with this count instead of
  // expecting zero.
  const auto before = memory_files();
  TQueryStatement* statement = Prepare("SELECT x FROM T");
  ASSERT_NE(statement, nullptr);
  // Preparing is enough to create the result table; nothing has been executed.
  EXPECT_GT(memory_files(), before);
  EXPECT_EQ(PrivateFiles(), 0);
  delete statement;
  EXPECT_EQ(memory_files(), before);
  EXPECT_EQ(PrivateFiles(), 0);

  // Bookkeeping columns take the result past the field limit at creation.
  std::string columns;
  // 520 columns stay below the 1024 allowed in a SELECT list, but with one hidden count for each
  // AVG the table would need 1040 fields. The failure therefore comes while the result table is
  // being created, and not from the earlier column check.
  for (int32_t i = 0; i < 520; ++i) columns += (i ? ", " : "") + std::string("AVG(x)");
  std::string error;
  EXPECT_EQ(Prepare("SELECT " + columns + " FROM T", &error), nullptr);
  EXPECT_NE(error, "");
  EXPECT_EQ(PrivateFiles(), 0);
  EXPECT_EQ(Prepare("SELECT x FROM T WHERE nope = 1", &error), nullptr);
  EXPECT_EQ(PrivateFiles(), 0);
}

}  // namespace

namespace {

using namespace nuxtor;

// The rights a server user holds on every database, and the rights asked.
struct Rights {
  // One object serves as the client pointer of both callbacks, and the test changes `held` between
  // statements.
  std::string directory;
  std::vector<TDatabaseRight> held;
  std::vector<TDatabaseRight> asked;
};

// The database name is ignored: whichever one is asked for lies in the same directory.
void GetPath(void* client, std::string_view, std::string& path) { path = static_cast<Rights*>(client)->directory; }

void CheckRight(void* client, TDataDirectory*, TDatabaseRight right) {
  auto& rights = *static_cast<Rights*>(client);
  // Noted before the check, so that refused rights are in the list as well.
  rights.asked.push_back(right);
  if (std::find(rights.held.begin(), rights.held.end(), right) == rights.held.end())
    DataEngine()->RaiseError(NUXTOR_NOTSUFFTABLERIGHTS, "", "", "", "", "", "", "", "", "", 0, 0);
}

TEST(ServerResultRightsTest, IntoNeedsTheCreateAndInsertRightsOnAServer) {
  TDataEngine* engine = DataEngine();
  const bool was_active = engine->Initialized();
  // The engine is shared by the whole process, so a running one is reset before its mode is
  // switched, and started again at the end.
  if (was_active) engine->Reset();
  engine->SetIsServer(true);
  // The factory hands back no server object: the test needs the server's rights checks and no
  // listening server.
  engine->SetServerFactory([](const TServerSettings&) { return std::unique_ptr<TDataServer>(); });
  engine->Initialize("nuxtor.lck");
  kelvo_test::TempDir dir;
  std::filesystem::create_directory(dir.File("private"));
  Rights rights{dir.path(), {drRead}, {}};
  std::vector<uint16_t> codes;
  {
    // The session lives in a scope of its own so that it is gone before the engine is reset below.
    TDataSession session(engine);
    ASSERT_TRUE(session.GetIsServer());
    session.SetPrivateDirectory(dir.File("private"));
    session.SetGetPathCallback(&rights, GetPath);
    session.SetCheckRightsCallback(&rights, CheckRight);
    TDataDirectory* database = session.OpenDataDirectory("Empresa", dir.path(), false, false, true);
    {
      // The extra scope ends the exclusive cursor before the statements open T.
      TDataCursor creator(database);
      TTableCreateParams params;
      TFieldDefinition field;
      field.FieldNum = 1;
      field.FieldName = "x";
      field.DataType = kFieldTypeInteger;
      params.FieldDefinitions.push_back(field);
      creator.SetTableName("T");
      creator.SetExclusive(true);
      creator.CreateTable(params, false, false);
    }
    // With just the read right held, the plain SELECT prepares (code 0) and the INTO is refused.
    for (const char* text : {"SELECT x FROM T", "SELECT x INTO Copia FROM T"}) {
      auto* statement = new TQueryStatement(database);
      try {
        statement->PrepareStatement(text, 1, 1);
        codes.push_back(0);
      } catch (const ENUXTOREngineError& error) {
        codes.push_back(error.ErrorCode);
      }
      delete statement;
    }
    // With the missing rights added the same statement must prepare; no catch surrounds it, so an
    // error here fails the test. Since INTO doesn't overwrite, success also shows that the refused
    // attempt left no Copia behind.
    rights.held = {drRead, drCreate, drInsert};
    auto* statement = new TQueryStatement(database);
    statement->PrepareStatement("SELECT x INTO Copia FROM T", 1, 1);
    delete statement;
  }
  engine->Reset();
  engine->SetIsServer(false);
  engine->SetServerFactory(nullptr);
  if (was_active) engine->Initialize("nuxtor.lck");
  EXPECT_EQ(codes, (std::vector<uint16_t>{0, NUXTOR_NOTSUFFTABLERIGHTS}));
  // A refusal throws at the first right that is missing, so it may hide a later request. The run
  // with all three rights held is what lets both requests show up in the list.
  EXPECT_NE(std::find(rights.asked.begin(), rights.asked.end(), drCreate), rights.asked.end());
  EXPECT_NE(std::find(rights.asked.begin(), rights.asked.end(), drInsert), rights.asked.end());
}

}  // namespace
