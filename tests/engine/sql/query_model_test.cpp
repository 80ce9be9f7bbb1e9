// The query object model: defaults, column names, alias sets and the
// multiple-table analysis, plan lines, rights per statement type, source
// table names, and the ownership of result and source cursors.
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/source_table.h"
#include "tests/engine/sql/sql_statement_fixture.h"

namespace {

using namespace nuxtor;

class QueryModelTest : public sql_test::SqlStatementTest {};

TEST_F(QueryModelTest, ANewQueryHasTheDefaultsOfAnEmptyStatement) {
  // The statement has parsed nothing, so the values checked here come from the construction of the
  // query alone.
  const TDataQuery query(&NewStatement());
  EXPECT_EQ(query.FTopRows, -1);
  EXPECT_EQ(query.FLastAutoInc, -1);
  EXPECT_EQ(query.FMaxNumOfRows, -1);
  EXPECT_EQ(query.FRangeStart, -1);
  EXPECT_EQ(query.FRangeEnd, -1);
  EXPECT_EQ(query.FIndexPageSize, 4096);
  EXPECT_EQ(query.FBlobBlockSize, 512);
  EXPECT_EQ(query.FUserMajorVersion, 1);
  EXPECT_EQ(query.FUserMinorVersion, 0);
  EXPECT_EQ(query.FDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(query.FTimeFormat, "hh:mm:ss.zzz ampm");
  EXPECT_EQ(query.FDecSeparator, '.');
  EXPECT_EQ(query.FLocaleID, 0);
  EXPECT_TRUE(query.FSpaceChars.none());
  EXPECT_TRUE(query.FIncludeChars.none());
  EXPECT_TRUE(query.FStopWords.empty());
  EXPECT_EQ(query.FSubSelectType, stNone);
  EXPECT_EQ(query.FMergeType, mtNone);
  EXPECT_FALSE(query.FOrderByCaseInsensitive);
}

TEST(ResultFieldTest, TheFieldNameBecomesTheResultNameOnlyWhileNoneIsSetAndNeverForTheStar) {
  TResultField star(nullptr);
  star.SetFieldName("*");
  EXPECT_EQ(star.FResultName, "");
  TResultField named(nullptr);
  named.SetFieldName("Code");
  // The second name replaces the field name but not the result name, which was already filled by
  // "Code".
  named.SetFieldName("Name");
  EXPECT_EQ(named.FFieldName, "Name");
  EXPECT_EQ(named.FResultName, "Code");
}

TEST(AliasSetTest, MergesIgnoreCaseAndTellWhenMoreThanOneTableIsNamed) {
  struct Case {
    const char *a, *b;
    bool multiple;
    const char* merged;
  };
  // One set lying within the other is not multiple, and the larger set is kept in its own
  // spelling: "B" with "A;b" gives "A;b". For equal sets the first spelling wins. Two different
  // single names are multiple but still merge to "A;B", whereas larger sets that differ leave the
  // result empty.
  const Case cases[] = {
      {"", "", false, ""},         {"A", "", false, "A"},          {"", "B", false, "B"},
      {"a", "A", false, "a"},      {"A", "B", true, "A;B"},        {"A;B", "b;a", false, "A;B"},
      {"A;B", "C", true, ""},      {"A;B", "b", false, "A;B"},     {"B", "A;b", false, "A;b"},
      {"A;B;C", "c;D", true, ""},  {"A;B", "A;C", true, ""},
  };
  for (const Case& c : cases) {
    // A leftover value shows whether the result is overwritten in every case, including those that
    // must leave it empty.
    std::string merged = "stale";
    EXPECT_EQ(EvaluateAliases(c.a, c.b, merged), c.multiple) << c.a << " with " << c.b;
    EXPECT_EQ(merged, c.merged) << c.a << " with " << c.b;
  }
}

TEST_F(QueryModelTest, ConditionsMixingTablesAreMultipleButAPlainJoinComparisonIsNot) {
  struct Case {
    const char* condition;
    bool multiple;
    const char* aliases;
    bool joins;
  };
  // A comparison with one table on each side is a join and not multiple. A side that mixes tables,
  // as in B.Y + C.Z, makes it multiple. Across an AND the sets are merged: "A.X = B.Y AND B.Z = 1"
  // stays at A;B, but "A.X = 1 AND B.Y = 2" brings A and B together without a join.
  const Case cases[] = {
      {"A.X = B.Y", false, "A;B", true},
      {"A.X = B.Y + C.Z", true, "", true},
      {"A.X > 1", false, "A", false},
      {"A.X + B.Y > 1", true, "", false},
      {"a.x = 1 AND A.Z = 2", false, "A", false},  // bound to the table as declared
      {"A.X = 1 AND B.Y = 2", true, "", false},
      {"A.X = B.Y AND B.Z = 1", false, "A;B", true},
      {"A.X BETWEEN B.Y AND 3", true, "", false},
      {"UPPER(A.X) = B.Y", false, "A;B", true},
      {"NOT A.X = B.Y", false, "A;B", true},
      {"A.X IN (SELECT Y FROM B)", true, "", false},
  };
  for (const Case& c : cases) {
    TDataQuery& query = Query(std::string("SELECT * FROM A, B, C WHERE ") + c.condition);
    std::string aliases;
    EXPECT_EQ(query.ContainsMultipleDataSources(aliases, query.FWhereExpressionTokens.get()), c.multiple)
        << c.condition;
    // The alias set is compared only for conditions that are not multiple; the empty strings in
    // the other rows are placeholders.
    if (!c.multiple) {
      EXPECT_EQ(aliases, c.aliases) << c.condition;
    }
    EXPECT_EQ(query.ContainsJoins(query.FWhereExpressionTokens.get()), c.joins) << c.condition;
  }
}

TEST_F(QueryModelTest, APlanLineIsWrappedAtEightyColumnsIntoOneEntry) {
  TQueryStatement& statement = NewStatement();
  // The query writes its plan lines into the statement it was made for, which is where they are
  // read back.
  TDataQuery query(&statement);
  std::string line;
  while (line.size() < 200) line += "word ";
  query.Plan(line);
  query.Plan("");
  query.Plan("short, line");
  // Three calls give three entries: the long line is broken inside its entry, the empty line still
  // counts, and the comma in the last one does not split it.
  ASSERT_EQ(statement.GetPlan().size(), 3u);
  const std::string& wrapped = statement.GetPlan()[0];
  std::vector<std::string> parts;
  // Cuts the entry at each line break. The loop has no condition of its own and ends after the
  // piece that no break follows; the + 2 steps over the two break characters.
  for (size_t start = 0;;) {
    const size_t end = wrapped.find("\r\n", start);
    parts.push_back(wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // Checked with ASSERT because the parts are indexed below. At most 80 characters each, 200
  // characters need at least three parts.
  ASSERT_EQ(parts.size(), 3u);
  for (const std::string& part : parts) EXPECT_LE(part.size(), 80u);
  // Put together again the parts give the original, so wrapping loses no character, not even the
  // blanks at the breaks.
  EXPECT_EQ(parts[0] + parts[1] + parts[2], line);
  EXPECT_EQ(statement.GetPlan()[1], "");
  EXPECT_EQ(statement.GetPlan()[2], "short, line");
}

TEST(StatementTypeTest, NamesAndRightsFollowTheStatementType) {
  EXPECT_EQ(InternalStatementTypeToString(kStatementSelect), "SELECT");
  EXPECT_EQ(InternalStatementTypeToString(kStatementStartTransaction), "START TRANSACTION");
  EXPECT_EQ(InternalStatementTypeToString(kStatementRestore), "RESTORE");
  // Numbers without a statement type, such as 0 and 23, give a fixed text instead of failing.
  EXPECT_EQ(InternalStatementTypeToString(0), "UNKNOWN");
  EXPECT_EQ(InternalStatementTypeToString(23), "UNKNOWN");

  const std::pair<uint8_t, TDatabaseRight> rights[] = {
      {kStatementSelect, drRead},          {kStatementExportTable, drRead},    {kStatementInsert, drInsert},
      {kStatementImportTable, drInsert},   {kStatementUpdate, drUpdate},       {kStatementDelete, drDelete},
      {kStatementEmptyTable, drDelete},    {kStatementCreateTable, drCreate},  {kStatementCreateIndex, drCreate},
      {kStatementAlterTable, drAlter},     {kStatementDropTable, drDrop},      {kStatementDropIndex, drDrop},
      {kStatementRenameTable, drRename},   {kStatementOptimizeTable, drMaintain},
      {kStatementVerifyTable, drMaintain}, {kStatementRepairTable, drMaintain}, {kStatementUpgradeTable, drMaintain},
      {kStatementBackup, drBackup},        {kStatementRestore, drRestore},
  };
  for (const auto& [type, expected] : rights) {
    // If StatementRight left the value unwritten it would show as drRestore, which only the last
    // row expects.
    TDatabaseRight right = drRestore;
    EXPECT_TRUE(TDataQuery::StatementRight(type, right)) << int(type);
    EXPECT_EQ(right, expected) << int(type);
  }
  TDatabaseRight right = drRead;
  // Transaction statements need no right, which the false result tells the caller.
  for (uint8_t type : {kStatementStartTransaction, kStatementRollback, kStatementCommit})
    EXPECT_FALSE(TDataQuery::StatementRight(type, right));
}

struct RightsLog {
  std::vector<std::pair<TDataDirectory*, TDatabaseRight>> checks;
};

// The client pointer is the one registered with the callback, so it must point to a RightsLog that
// outlives the checks.
void RecordCheck(void* client, TDataDirectory* database, TDatabaseRight right) {
  static_cast<RightsLog*>(client)->checks.emplace_back(database, right);
}

TEST_F(QueryModelTest, ResultRightsAreCheckedThroughTheSessionExceptForTransactions) {
  RightsLog log;
  session_->SetCheckRightsCallback(&log, RecordCheck);
  Query("DELETE FROM t").CheckResultRights(database_);
  Query("ALTER TABLE t ADD b INTEGER").CheckResultRights(database_);
  Query("COMMIT").CheckResultRights(database_);
  // Three statements but two entries: COMMIT has no right to ask for and never reaches the
  // callback.
  ASSERT_EQ(log.checks.size(), 2u);
  EXPECT_EQ(log.checks[0], std::make_pair(database_, drDelete));
  EXPECT_EQ(log.checks[1], std::make_pair(database_, drAlter));
}

TEST_F(QueryModelTest, TableNamesLoseTheirPathAndDataExtensionInAnyCase) {
  struct Case {
    const char* given;
    const char* table;
    const char* directory;
  };
  // The name is cut at its last separator, slash or backslash, and a path of several levels stays
  // whole as the directory. Only the data extension is dropped, so "cust.txt" keeps its ending.
  // Without a path the directory is "Memory".
  const Case cases[] = {
      {"data\\cust.DAT", "cust", "data"},
      {"data/cust.dat", "cust", "data"},
      {"c:\\empresa\\datos\\Clientes", "Clientes", "c:\\empresa\\datos"},
      {"Memory\\cust", "cust", "Memory"},
      {"cust.dat", "cust", "Memory"},
      {"cust.txt", "cust.txt", "Memory"},
  };
  TDataQuery& query = Query("SELECT a FROM t");
  for (const Case& c : cases) {
    TSourceTable table(&query);
    table.SetTableName(c.given);
    EXPECT_EQ(table.FTableName, c.table) << c.given;
    // No alias was set before, so the table name without path and extension also serves as the
    // alias.
    EXPECT_EQ(table.FAliasName, c.table) << c.given;
    EXPECT_EQ(table.FDirectoryName, c.directory) << c.given;
  }
  TSourceTable aliased(&query);
  // The alias is set first on purpose: a table name given later must not replace it.
  aliased.SetAliasName("c");
  aliased.SetTableName("data\\cust");
  EXPECT_EQ(aliased.FAliasName, "c");
}

TEST_F(QueryModelTest, FreeingAQueryFreesEachCursorOnceAndBeforeItsDatabase) {
  // In place: the result is the master table's own cursor.
  {
    auto query = std::make_unique<TDataQuery>(&NewStatement());
    query->FSourceTables.push_back(std::make_unique<TSourceTable>(query.get()));
    TSourceTable& master = *query->FSourceTables.back();
    master.FDataDirectory = session_->OpenDataDirectory("Memory", "", false, false, false);
    master.FDataCursor = new TDataCursor(master.FDataDirectory);
    // Tells the query that FResultTable is borrowed. The same pointer is held by the master table,
    // so without this flag the cursor would have two owners.
    query->FInPlaceResult = true;
    query->FResultTable = master.FDataCursor;
    // The cursor opened through the query's directory is counted on database_, so both are the
    // same object and the use count below is meaningful.
    EXPECT_EQ(database_->DataCursorCount(), 1);
    query.reset();
    EXPECT_EQ(database_->DataCursorCount(), 0);
    // The query's own opening has been given back, and only the fixture's remains.
    EXPECT_EQ(database_->GetUseCount(), 1);
  }
  // A result table of its own, in a database only the query holds open.
  {
    auto query = std::make_unique<TDataQuery>(&NewStatement());
    query->FResultDataDirectory = session_->OpenDataDirectory("Memory", "Result/", false, false, false);
    query->FResultTable = new TDataCursor(query->FResultDataDirectory);
    // Counted while the result directory is open, so exactly one fewer must be left once the query
    // is gone. The cursor has to go first, because it lives in that directory.
    const int32_t open_before = session_->DataDirectoryCount();
    query.reset();
    EXPECT_EQ(session_->DataDirectoryCount(), open_before - 1);
  }
}

TEST(ServerSessionTest, AServerSessionNamesTablesByServerDatabase) {
  TDataEngine* engine = DataEngine();
  // The engine is shared by the whole process, so its state is remembered here and put back at the
  // end for the tests that follow.
  const bool was_active = engine->Initialized();
  if (was_active) engine->Reset();
  engine->SetIsServer(true);
  // The factory returns no server at all, which is enough because the test only looks at how names
  // are resolved.
  engine->SetServerFactory([](const TServerSettings&) { return std::unique_ptr<TDataServer>(); });
  engine->Initialize("nuxtor.lck");
  {
    // The session lives in a block of its own, so it is destroyed before the engine is reset.
    TDataSession session(engine);
    EXPECT_TRUE(session.GetIsServer());
    TDataDirectory* database = session.OpenDataDirectory("Memory", "", false, true, false);
    auto* statement = new TQueryStatement(database);
    statement->ParseStatement("SELECT a FROM t, [Sucursal\\Uno\\u]", 1, 1);
    const TDataQuery& query = *statement->GetDataQuery();
    EXPECT_EQ(query.FSourceTables[0]->FDirectoryName, "Memory");
    // The last part, u, is the table. The rest names a server database, where the separator drops
    // out: "Sucursal\Uno" becomes "SucursalUno".
    EXPECT_EQ(query.FSourceTables[1]->FDirectoryName, "SucursalUno");
    session.SetInsideEngine(true);
    // While working inside the engine, even a session of a server engine does not count as a
    // server session.
    EXPECT_FALSE(session.GetIsServer());
  }
  engine->Reset();
  engine->SetIsServer(false);
  engine->SetServerFactory(nullptr);
  if (was_active) engine->Initialize("nuxtor.lck");
}

}  // namespace
