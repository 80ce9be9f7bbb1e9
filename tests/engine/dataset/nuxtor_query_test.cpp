/*
 * Runs SQL through the query component, from plain scripts to parameters, live results,
 * master-detail links and the provider calls. Each test starts with an open database named
 * "Prueba" holding an empty table t. Queries find that database by name; Run executes a script and
 * drops its query, and TValues reads column a back through a fresh query, so results do not depend
 * on the query under test. Where it matters what was really committed, the query_count_rows
 * scenario counts the rows from a separate session.
 */
#include "engine/dataset/nuxtor_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/dataset/data_link.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/dataset/session_fixture.h"
#include "tests/support/scenario.h"

namespace nuxtor {
namespace {

using session_test::DatabaseErrorOf;

// args: directory, table. Exits with the table's record count as another
// workstation sees it.
KELVO_SCENARIO(query_count_rows) {
  // The scenario may run where no engine has been started yet, so it starts one only if needed.
  if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
  TDataSession session(DataEngine());
  TDataDirectory* database = session.OpenDataDirectory("Otra", args.at(0), false, false, false);
  TDataCursor cursor(database);
  cursor.SetTableName(args.at(1));
  cursor.OpenCursor();
  const int32_t count = cursor.GetRecordCount();
  cursor.CloseCursor();
  // The count doubles as the exit status, which on POSIX systems holds only 0 to 255, so this
  // suits small tables.
  return count;
}

class NuxtorQueryTest : public session_test::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    database = new TNUXTORDatabase(default_session);  // the session owns it
    database->SetDatabaseName("Prueba");
    database->SetDirectory(dir.path());
    database->Open();
    // Has to come last: Run's query looks the database up by the name given above.
    Run({"CREATE TABLE t (a INTEGER, b VARCHAR(20))"});
  }

  // The caller owns the query. Nothing runs here, but setting the text already fills the parameter
  // list, so values can be given before the first execution.
  std::unique_ptr<TNUXTORQuery> NewQuery(std::vector<std::string> lines) {
    auto query = std::make_unique<TNUXTORQuery>();
    query->SetDatabaseName("Prueba");
    query->SetSQL(std::move(lines));
    return query;
  }

  // The query lives only for this one expression. An error in the script is thrown on to the
  // caller.
  void Run(std::vector<std::string> lines) { NewQuery(std::move(lines))->ExecSQL(); }

  // The values of field `name` over the query's records.
  static std::vector<std::string> Column(TNUXTORQuery& query, const std::string& name) {
    std::vector<std::string> values;
    // Moves the query's own record: it starts from the first one wherever the query stood and
    // leaves it at the end.
    for (query.First(); !query.Eof(); query.Next()) values.push_back(query.FieldByName(name)->AsString());
    return values;
  }

  // Ordered by a, so the expected lists do not depend on the order in which records are stored.
  std::vector<std::string> TValues() {
    auto query = NewQuery({"SELECT a FROM t ORDER BY a"});
    query->Open();
    return Column(*query, "a");
  }

  TNUXTORDatabase* database = nullptr;
};

TEST_F(NuxtorQueryTest, ScriptRunsEveryStatementEachTimeAndOpensOnItsFinalSelect) {
  auto query = NewQuery({"INSERT INTO t VALUES (1, 'uno');", "INSERT INTO t VALUES (2, 'dos');",
                         "SELECT a, b FROM t ORDER BY a"});
  int executed = 0;
  // Called once per statement, not once per ExecSQL, which makes it a count of the statements run.
  query->BeforeExecute = [&](TDataSet&) { ++executed; };
  query->ExecSQL();
  EXPECT_EQ(executed, 3);
  // A script that ends in a SELECT leaves the query open on its result even through ExecSQL.
  ASSERT_TRUE(query->Active());
  EXPECT_EQ(Column(*query, "b"), (std::vector<std::string>{"uno", "dos"}));
  EXPECT_EQ(query->SQLStatementType(), stSelect);
  // The script's first statement is current again.
  EXPECT_EQ(query->Text().rfind("INSERT INTO t VALUES (1, 'uno')", 0), 0u);
  query->Close();
  // Runs the script from its first statement again: three more statements make 6, and both rows
  // are inserted a second time.
  query->ExecSQL();
  EXPECT_EQ(executed, 6);
  EXPECT_EQ(Column(*query, "a"), (std::vector<std::string>{"1", "1", "2", "2"}));
  query->Close();
  // Closing lets go of a statement prepared only for running.
  EXPECT_FALSE(query->Prepared());
  // With the statement gone the query also lets go of its database; the same check shows a clean
  // disconnect after errors further down.
  EXPECT_EQ(query->Database(), nullptr);
}

TEST_F(NuxtorQueryTest, CreateInsertSelectScriptThroughExecSQL) {
  auto query = NewQuery({"CREATE TABLE nueva (k INTEGER, nombre VARCHAR(10)); INSERT INTO nueva VALUES (7, 'siete');",
                         "SELECT * FROM nueva"});
  query->ExecSQL();
  ASSERT_TRUE(query->Active());
  EXPECT_EQ(Column(*query, "nombre"), (std::vector<std::string>{"siete"}));
  // The count adds up over the whole script and the CREATE TABLE contributes nothing to it.
  EXPECT_EQ(query->RowsAffected(), 2);  // one inserted, one selected
}

TEST_F(NuxtorQueryTest, ErrorAnswersContinueRetryAndAbort) {
  // The table falta does not exist, so the middle statement fails. The rows 1 and 3 on either side
  // of it show how far each answer let the script go.
  const std::vector<std::string> script = {"INSERT INTO t VALUES (1, 'a');", "INSERT INTO falta VALUES (2);",
                                           "INSERT INTO t VALUES (3, 'c')"};
  {  // continue: the next statement runs
    auto query = NewQuery(script);
    int errors = 0;
    query->OnQueryError = [&](TDataSet&, const std::exception&, TQueryErrorAction& action) {
      ++errors;
      // The action arrives already set to continue, so a handler that leaves it alone skips the
      // failed statement.
      EXPECT_EQ(action, qeaContinue);
    };
    query->ExecSQL();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(TValues(), (std::vector<std::string>{"1", "3"}));
  }
  // Each answer is tried on an empty t, so the same expected rows can be used again.
  Run({"DELETE FROM t"});
  {  // retry: the failed statement runs again, once the table exists
    auto query = NewQuery(script);
    int errors = 0;
    query->OnQueryError = [&](TDataSet&, const std::exception&, TQueryErrorAction& action) {
      ++errors;
      // The handler runs a query of its own while the failed one waits. Creating the table here is
      // what lets the retry succeed; otherwise the same error would come back.
      Run({"CREATE TABLE falta (x INTEGER)"});
      action = qeaRetry;
    };
    query->ExecSQL();
    EXPECT_EQ(errors, 1);
    // Row 1 appears once: a retry repeats the failed statement, not the ones before it.
    EXPECT_EQ(TValues(), (std::vector<std::string>{"1", "3"}));
    auto falta = NewQuery({"SELECT x FROM falta"});
    falta->Open();
    EXPECT_EQ(Column(*falta, "x"), (std::vector<std::string>{"2"}));
  }
  // With falta gone the script's middle statement fails again for the abort case.
  Run({"DROP TABLE falta;", "DELETE FROM t"});
  {  // abort: silent, and the script's own transaction rolled back
    std::vector<std::string> with_transaction = {"START TRANSACTION;"};
    with_transaction.insert(with_transaction.end(), script.begin(), script.end());
    // The ";" is needed because the script's last INSERT does not end in one; without it COMMIT
    // would be read as part of that INSERT.
    with_transaction.push_back("; COMMIT");
    auto query = NewQuery(with_transaction);
    int executed = 0;
    // Counts only statements that succeeded, since it is called after execution; the failed INSERT
    // is not among them.
    query->AfterExecute = [&](TDataSet&) { ++executed; };
    query->OnQueryError = [](TDataSet&, const std::exception&, TQueryErrorAction& action) { action = qeaAbort; };
    EXPECT_THROW(query->ExecSQL(), EAbort);
    EXPECT_EQ(executed, 2);  // START TRANSACTION and the first INSERT
    EXPECT_FALSE(database->InTransaction());
    EXPECT_TRUE(TValues().empty());
    // The separate session sees no row either, so the first INSERT was undone and not just hidden
    // from this session.
    EXPECT_EQ(kelvo_test::RunScenario("query_count_rows", {dir.path(), "t"}), 0);
    // The next run starts from the script's first statement.
    EXPECT_EQ(query->Text().rfind("START TRANSACTION", 0), 0u);
  }
}

TEST_F(NuxtorQueryTest, WithoutHandlerTheErrorEndsTheScriptAndRollsBackItsTransaction) {
  auto query = NewQuery({"START TRANSACTION;", "INSERT INTO t VALUES (1, 'a');", "INSERT INTO falta VALUES (2);",
                         "COMMIT"});
  // The engine's own error reaches the caller here, where an abort answer would raise EAbort
  // instead.
  EXPECT_THROW(query->ExecSQL(), ENUXTOREngineError);
  EXPECT_FALSE(database->InTransaction());
  EXPECT_TRUE(TValues().empty());
  EXPECT_EQ(query->Database(), nullptr);
  // A transaction the script did not start is left to its owner.
  database->StartTransaction();
  // This script has no START TRANSACTION of its own, so its failure must leave the open
  // transaction and row 1 alone for the Commit below.
  auto inner = NewQuery({"INSERT INTO t VALUES (1, 'a');", "INSERT INTO falta VALUES (2)"});
  EXPECT_THROW(inner->ExecSQL(), ENUXTOREngineError);
  EXPECT_TRUE(database->InTransaction());
  database->Commit();
  EXPECT_EQ(TValues(), (std::vector<std::string>{"1"}));
  // After the owner's Commit the row that went in before the error is visible to another session
  // too.
  EXPECT_EQ(kelvo_test::RunScenario("query_count_rows", {dir.path(), "t"}), 1);
}

TEST_F(NuxtorQueryTest, SyntaxErrorLineCountsFromTheStartOfTheScript) {
  auto query = NewQuery({"INSERT INTO t VALUES (1, 'a');", "SELECT a,", "  b", "FROM t WHERE a = = 1"});
  try {
    query->ExecSQL();
    // Without this the test would pass when nothing is thrown at all.
    FAIL() << "no error";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, 11949);
    EXPECT_EQ(error.ErrorLine, 4);
    EXPECT_EQ(error.ErrorColumn, 18);
  }
}

TEST_F(NuxtorQueryTest, OpenOfAnInsertRaisesAfterInserting) {
  auto query = NewQuery({"INSERT INTO t VALUES (5, 'cinco')"});
  // The statement is executed before the query finds that it has no result to open, so the row is
  // in the table in spite of the error.
  EXPECT_EQ(DatabaseErrorOf([&] { query->Open(); }), "Error creating table handle");
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->Database(), nullptr);
  EXPECT_EQ(TValues(), (std::vector<std::string>{"5"}));
  EXPECT_EQ(DatabaseErrorOf([&] { NewQuery({})->Open(); }), "No SQL statement available");
  // Blanks and a lone ";" count as no statement, just like an empty list of lines.
  auto blank = NewQuery({"  ", ";"});
  EXPECT_EQ(DatabaseErrorOf([&] { blank->Prepare(); }), "No SQL statement available");
  EXPECT_EQ(blank->Database(), nullptr);
}

TEST_F(NuxtorQueryTest, ParametersReachTheStatementOncePerPlace) {
  Run({"CREATE TABLE n (x INTEGER, y INTEGER, m MEMO, s VARCHAR(10))"});
  auto query = NewQuery({"INSERT INTO n VALUES (:x, :x + 1, :memo, :texto)"});
  // Places are counted, not names: :x stands twice, which gives 4 for three names.
  ASSERT_EQ(query->ParamCount(), 4);
  // Setting the value by name reaches both places of :x, so x becomes 5 and y becomes 5 + 1 = 6.
  query->ParamByName("x")->SetAsInteger(5);
  const std::string memo(600, 'm');  // past 512 characters: a memo BLOB
  query->ParamByName("memo")->SetAsString(memo);
  // The bytes are the UTF-8 form of "ñ". The text must come back the same through the table.
  query->ParamByName("texto")->SetAsString("a\xC3\xB1o");
  query->ExecSQL();
  EXPECT_EQ(query->RowsAffected(), 1);
  auto read = NewQuery({"SELECT * FROM n"});
  read->Open();
  EXPECT_EQ(read->FieldByName("x")->AsString(), "5");
  EXPECT_EQ(read->FieldByName("y")->AsString(), "6");
  EXPECT_EQ(read->FieldByName("m")->AsString(), memo);
  EXPECT_EQ(read->FieldByName("s")->AsString(), "a\xC3\xB1o");
  // An unknown name raises an error; there is no null to test for.
  EXPECT_EQ(DatabaseErrorOf([&] { query->ParamByName("nada"); }), "Parameter 'nada' not found");
}

TEST_F(NuxtorQueryTest, PreparedStatementKeepsFlagAndTakesRowLimitAtOnce) {
  Run({"INSERT INTO t VALUES (1, 'a'); INSERT INTO t VALUES (2, 'b'); INSERT INTO t VALUES (3, 'c')"});
  auto query = NewQuery({"SELECT a FROM t WHERE a >= :desde ORDER BY a"});
  // Preparing does not need the parameter's value; that is given afterwards.
  query->Prepare();
  ASSERT_TRUE(query->Prepared());
  // Kept to compare after Open: the same handle means that the value and the row limit reached the
  // statement already prepared.
  TQueryStatement* statement = query->StmtHandle();
  query->ParamByName("desde")->SetAsInteger(1);
  query->SetMaxRowCount(2);
  query->Open();
  EXPECT_EQ(query->StmtHandle(), statement);  // not prepared again
  // All three rows satisfy a >= 1; the limit of 2 leaves out the last.
  EXPECT_EQ(Column(*query, "a"), (std::vector<std::string>{"1", "2"}));
  query->Close();
  EXPECT_TRUE(query->Prepared());  // an explicit Prepare outlives closing
  EXPECT_NE(query->Database(), nullptr);
  query->SetMaxRowCount(-1);
  // A new value given while the query is closed is used at the next Open, without another Prepare.
  query->ParamByName("desde")->SetAsInteger(2);
  query->Open();
  EXPECT_EQ(Column(*query, "a"), (std::vector<std::string>{"2", "3"}));
  query->Close();
  query->UnPrepare();
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->Database(), nullptr);
  // A new text disconnects.
  query->Prepare();
  // The new text drops the prepared statement and rebuilds the parameter list, which is empty
  // because this SELECT has no references.
  query->SetSQL({"SELECT b FROM t"});
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->ParamCount(), 0);
}

TEST_F(NuxtorQueryTest, ReadOnlyResultMakesTheQueryReadOnlyUntilReset) {
  Run({"INSERT INTO t VALUES (1, 'a')"});
  auto query = NewQuery({"SELECT a, b FROM t"});
  query->Open();
  EXPECT_FALSE(query->ReadOnly());
  // A result can be edited even when no live one was requested.
  EXPECT_TRUE(query->CanModify());
  query->Close();
  // The engine hands out a read-only result: the query stays read-only.
  query->AfterExecute = [&](TDataSet&) { query->StmtHandle()->GetResultTable()->SetReadOnly(true); };
  query->Open();
  EXPECT_TRUE(query->ReadOnly());
  EXPECT_FALSE(query->CanModify());
  // The setting can only be changed while the query is closed.
  EXPECT_EQ(DatabaseErrorOf([&] { query->SetReadOnly(false); }), std::string(kDataSetOpenText));
  query->Close();
  query->AfterExecute = nullptr;
  query->Open();
  // This result was not marked by any handler; the flag is left over from the previous opening and
  // holds until SetReadOnly(false) below.
  EXPECT_TRUE(query->ReadOnly());
  EXPECT_FALSE(query->CanModify());
  query->Close();
  query->SetReadOnly(false);
  query->Open();
  EXPECT_TRUE(query->CanModify());
  query->Close();
  // A live result edits its source table.
  auto live = NewQuery({"SELECT * FROM t"});
  live->SetRequestLive(true);
  live->Open();
  EXPECT_TRUE(live->ResultIsLive());
  ASSERT_FALSE(live->ReadOnly());
  live->Edit();
  live->FieldByName("b")->SetAsString("editado");
  // Posting writes to t itself, which the separate query below confirms.
  live->Post();
  live->Close();
  auto check = NewQuery({"SELECT b FROM t"});
  check->Open();
  EXPECT_EQ(Column(*check, "b"), (std::vector<std::string>{"editado"}));
}

TEST_F(NuxtorQueryTest, DetailQueryReopensWithEachMasterRecord) {
  Run({"CREATE TABLE lineas (a INTEGER, cantidad INTEGER);",
       "INSERT INTO t VALUES (1, 'uno'); INSERT INTO t VALUES (2, 'dos');",
       "INSERT INTO lineas VALUES (1, 10); INSERT INTO lineas VALUES (1, 11); INSERT INTO lineas VALUES (2, 20)"});
  auto master = NewQuery({"SELECT a FROM t ORDER BY a"});
  master->Open();
  TDataSource source;
  source.SetDataSet(master.get());
  auto detail = NewQuery({"SELECT cantidad FROM lineas WHERE a = :a ORDER BY cantidad"});
  // A parameter without a value of its own takes the master's field of the same name, so :a
  // follows column a.
  detail->SetDataSource(&source);
  detail->Open();
  EXPECT_EQ(Column(*detail, "cantidad"), (std::vector<std::string>{"10", "11"}));
  // Moving the master is enough: the detail runs again with a = 2 without being told to.
  master->Next();
  EXPECT_EQ(Column(*detail, "cantidad"), (std::vector<std::string>{"20"}));
  EXPECT_FALSE(detail->ParamByName("a")->Bound());  // it follows the master
  // A value given explicitly stays.
  master->First();
  detail->ParamByName("a")->SetAsInteger(1);
  // The master now stands on 2, but the value 1 given by hand wins and the detail still shows 10
  // and 11.
  master->Next();
  EXPECT_EQ(Column(*detail, "cantidad"), (std::vector<std::string>{"10", "11"}));
  // Closes a ring: loop takes its master from detail, and detail would then take its own from
  // loop. The last SetDataSource is the one refused.
  EXPECT_EQ(DatabaseErrorOf([&] {
              TDataSource back;
              back.SetDataSet(detail.get());
              auto loop = NewQuery({"SELECT a FROM t"});
              loop->SetDataSource(&back);
              TDataSource again;
              again.SetDataSet(loop.get());
              detail->SetDataSource(&again);
            }),
            "Circular data links are not allowed");
}

TEST_F(NuxtorQueryTest, EventsAndPlanOfAStatement) {
  Run({"INSERT INTO t VALUES (1, 'a'); INSERT INTO t VALUES (2, 'b')"});
  auto query = NewQuery({"SELECT b FROM t WHERE a = :a"});
  std::vector<std::string> calls;
  // Called before BeforeExecute and before the statement runs, which makes it the last place to
  // supply a value; the 2 set here selects row 'b'.
  query->OnGetParams = [&](TDataSet&) {
    calls.push_back("params");
    query->ParamByName("a")->SetAsInteger(2);
  };
  query->BeforeExecute = [&](TDataSet&) { calls.push_back("before"); };
  query->AfterExecute = [&](TDataSet&) { calls.push_back("after"); };
  bool progress = false;
  // The abort flag arrives as false, and the query goes on as long as the handler leaves it so.
  query->OnQueryProgress = [&](TDataSet&, int32_t percent, bool& abort) {
    progress = true;
    EXPECT_FALSE(abort);
    EXPECT_LE(percent, 100);
  };
  query->SetGeneratePlan(true);
  query->Open();
  EXPECT_EQ(calls, (std::vector<std::string>{"params", "before", "after"}));
  EXPECT_EQ(Column(*query, "b"), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(progress);
  EXPECT_FALSE(query->Plan().empty());
  // The plan can also be read from the statement handle, here while the query is still open and
  // holds it.
  EXPECT_FALSE(query->StmtHandle()->GetPlan().empty());
  query->Close();
  // Statements without parameters do not ask for them.
  calls.clear();
  auto plain = NewQuery({"SELECT b FROM t"});
  plain->OnGetParams = [&](TDataSet&) { calls.push_back("params"); };
  plain->Open();
  EXPECT_TRUE(calls.empty());
}

TEST_F(NuxtorQueryTest, SaveToTableCopiesTheResult) {
  Run({"INSERT INTO t VALUES (1, 'a'); INSERT INTO t VALUES (2, 'b')"});
  auto query = NewQuery({"SELECT a, b, a * 2 AS doble FROM t WHERE a > 1"});
  // There is no result to copy until the query is open.
  EXPECT_EQ(DatabaseErrorOf([&] { query->SaveToTable("", "copia"); }),
            "Cannot perform this operation on a closed dataset");
  query->Open();
  // By the database's name, and with no name into the query's own.
  query->SaveToTable("Prueba", "copia");
  query->SaveToTable("", "otra");
  for (const char* table : {"copia", "otra"}) {
    // Only the row with a = 2 passes the filter, so each copy holds a single doble of 4. Reading
    // the column by name also shows that the alias became a field.
    auto copy = NewQuery({std::string("SELECT b, doble FROM ") + table});
    copy->Open();
    EXPECT_EQ(Column(*copy, "doble"), (std::vector<std::string>{"4"})) << table;
  }
}

TEST_F(NuxtorQueryTest, ProviderSupport) {
  auto query = NewQuery({});
  query->PSSetCommandText("SELECT a\r\nFROM [t] WHERE a = :a");
  // The provider hands over one string, which is split into lines at CR LF.
  EXPECT_EQ(query->SQL(), (std::vector<std::string>{"SELECT a", "FROM [t] WHERE a = :a"}));
  EXPECT_EQ(query->PSGetTableName(), "t");
  query->PSSetCommandText("");
  // An empty command text is ignored: the two lines set before are still there.
  EXPECT_EQ(query->SQL().size(), 2u);
  TNUXTORParams given;
  given.CreateParam(ftInteger, "a")->SetAsInteger(4);
  query->PSSetParams(given);
  EXPECT_EQ(query->PSGetParams()->ParamByName("a")->AsInteger(), 4);
  EXPECT_EQ(query->PSGetDefaultOrder(), nullptr);
  query->PSSetCommandText("SELECT * FROM t ORDER BY t.a DESC, [b] ASC");
  const std::unique_ptr<TIndexDef> order = query->PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  // Qualifiers and brackets are stripped from the names. Descending fields are listed in both
  // places, so a is in Fields and in DescFields, b in Fields only.
  EXPECT_EQ(order->Fields(), "a;b");
  EXPECT_EQ(order->DescFields(), "a");
  query->PSSetCommandText("SELECT b, a FROM t ORDER BY 2");
  EXPECT_EQ(query->PSGetDefaultOrder(), nullptr);  // closed: no columns yet
  query->Open();
  // "ORDER BY 2" names a result column by number, so it can be resolved only once the query is
  // open; the second column of "b, a" is a.
  EXPECT_EQ(query->PSGetDefaultOrder()->Fields(), "a");
  query->PSSetCommandText("INSERT INTO t VALUES (:a, 'x')");
  query->ParamByName("a")->SetAsInteger(9);
  // Returns the number of rows affected. The table was empty until now, so 9 is its only value.
  EXPECT_EQ(query->PSExecute(), 1);
  EXPECT_EQ(TValues(), (std::vector<std::string>{"9"}));
}

}  // namespace
}  // namespace nuxtor
