/*
 * Drives a database component over directories on disk and checks the result from three sides: the
 * component's own properties, the session that lists it and the engine handle beneath it. The
 * fixture hands each test a named session and a closed database belonging to it with no directory
 * set, so a test sets one before it expects Open or Execute to succeed. Refused calls are compared
 * by their full message text, as returned by DatabaseErrorOf. Whether a transaction's rows are
 * visible is asked of a second process, because the process that wrote them cannot show isolation.
 */
#include "engine/dataset/nuxtor_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_query.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/dataset/session_fixture.h"
#include "tests/support/scenario.h"

namespace nuxtor::session_test {
namespace {

class NUXTORDatabaseTest : public SessionFixture {
 protected:
  // The database receives the raw session pointer in its constructor, so the session has to exist,
  // and here already carries its name, before the database is made.
  void SetUp() override {
    SessionFixture::SetUp();
    session = std::make_unique<TNUXTORSession>();
    session->SetSessionName("qzSession");
    database = std::make_unique<TNUXTORDatabase>(session.get());
    database->SetDatabaseName("qzDBData");
  }
  // Frees the database while the session it points to is still alive, and both before the base
  // fixture ends. Left to the member destructors, they would be destroyed only after the base
  // TearDown had run.
  void TearDown() override {
    database.reset();
    session.reset();
    SessionFixture::TearDown();
  }

  // Declared before the database: members are destroyed in reverse order, so even without TearDown
  // the database would go first.
  std::unique_ptr<TNUXTORSession> session;
  std::unique_ptr<TNUXTORDatabase> database;
};

// Stands in for a dataset attached to the database; one that forgets to
// detach itself must not stall CloseDataSets.
class StandInDataSet : public TConnectionDataSet {
 public:
  // Registers at once, so the order of construction is the order of registration. The connection
  // and the log are held by reference and must live as long as Disconnect can be called.
  StandInDataSet(TCustomConnection& connection, std::vector<std::string>& log, std::string name, bool detaches)
      : connection_(connection), log_(log), name_(std::move(name)), detaches_(detaches) {
    connection_.RegisterClient(this);
  }
  // Logs first, then detaches only if told to. With detaches_ false the client stays registered,
  // and the closing loop has to move on by itself.
  void Disconnect() override {
    log_.push_back("disconnect " + name_);
    if (detaches_) connection_.UnRegisterClient(this);
  }

 private:
  TCustomConnection& connection_;
  std::vector<std::string>& log_;
  std::string name_;
  bool detaches_;
};

TEST_F(NUXTORDatabaseTest, ConstructionTakesTheOwnerOrDefault) {
  EXPECT_EQ(database->Session(), session.get());
  EXPECT_EQ(database->SessionName(), "qzSession");
  EXPECT_TRUE(database->KeepConnection());
  EXPECT_EQ(TNUXTORDatabase::EngineVersion(), "4.32 Build 1");
  // With no session argument the database falls back to default_session, whose name reads back as
  // "Default".
  TNUXTORDatabase unowned;
  EXPECT_EQ(unowned.Session(), default_session);
  EXPECT_EQ(unowned.SessionName(), "Default");
}

TEST_F(NUXTORDatabaseTest, DirectoryWithATrailingSeparatorIsStoredWithoutAndOpened) {
  database->SetDirectory(dir.path() + "/");
  // The last characters agree only if the added slash was dropped: a path ending in "x" is given
  // as "x/" and must be stored ending in "x".
  EXPECT_EQ(database->Directory().back(), dir.path().back());
  EXPECT_EQ(database->Directory().find('/'), std::string::npos) << "kept in its written form";
  std::vector<std::string> log;
  // The handlers capture the local log by reference while the database lives until TearDown, so
  // the Close below has to run them before log goes out of scope.
  database->BeforeConnect = [&](TCustomConnection&) { log.push_back("before connect"); };
  database->AfterConnect = [&](TCustomConnection&) { log.push_back("after connect"); };
  database->BeforeDisconnect = [&](TCustomConnection&) { log.push_back("before disconnect"); };
  database->AfterDisconnect = [&](TCustomConnection&) { log.push_back("after disconnect"); };
  database->Open();
  ASSERT_TRUE(database->Connected());
  EXPECT_TRUE(session->Active()) << "connecting activates the session";
  // The engine gets a path in the platform's form, with forward slashes and a closing separator,
  // although the component's property contains no forward slash.
  EXPECT_EQ(database->Handle()->GetDirectory(), dir.path() + "/");
  EXPECT_EQ(database->Handle()->GetName(), "qzDBData");
  StandInDataSet clientes(*database, log, "Clientes", true);
  StandInDataSet stubborn(*database, log, "Ventas", false);
  database->Close();
  // Datasets are disconnected from the last registered to the first, hence Ventas before Clientes,
  // and both between the two disconnect events.
  EXPECT_EQ(log, (std::vector<std::string>{"before connect", "after connect", "before disconnect",
                                           "disconnect Ventas", "disconnect Clientes", "after disconnect"}));
  // Ventas never unregistered itself, so a count of 0 shows that Close removed it. No pointer to
  // the local object remains for TearDown to reach.
  EXPECT_EQ(database->DataSetCount(), 0);
  EXPECT_EQ(session->Handle()->DataDirectoryCount(), 0) << "the engine database is closed";
}

TEST_F(NUXTORDatabaseTest, DirectoryOfSeparatorsOnlyIsTheRoot) {
  // Emptied, it would silently name the process's current directory.
  for (const char* root : {"/", "//", "\\"}) {
    // Dropping every trailing separator from "//" would leave an empty string, so one is kept, and
    // it reads back as a backslash whichever kind was given.
    database->SetDirectory(root);
    EXPECT_EQ(database->Directory(), "\\") << root;
  }
  // An empty directory stays empty and is not turned into the root.
  database->SetDirectory("");
  EXPECT_EQ(database->Directory(), "");
}

TEST_F(NUXTORDatabaseTest, NameRules) {
  EXPECT_EQ(DatabaseErrorOf([&] { database->SetDatabaseName("C:\\Datos"); }), "Database name 'C:\\Datos' is not valid");
  // The message already shows a backslash where a slash was given, so the conversion comes before
  // the check.
  EXPECT_EQ(DatabaseErrorOf([&] { database->SetDatabaseName("datos/2026"); }),
            "Database name 'datos\\2026' is not valid");
  // A refused name leaves the previous one in place.
  EXPECT_EQ(database->DatabaseName(), "qzDBData");

  TNUXTORDatabase other(session.get());
  // Names within a session are compared without regard to case: "QZDBDATA" collides with
  // "qzDBData".
  EXPECT_EQ(DatabaseErrorOf([&] { other.SetDatabaseName("QZDBDATA"); }), "Database name 'QZDBDATA' already exists");

  // A temporary unreferenced database of that name gives way and is freed.
  session->SetKeepConnections(true);
  // A name the session does not know yet makes a temporary database and takes a reference to it.
  // With KeepConnections on, it stays in the session after that reference is given back.
  TNUXTORDatabase* temporary = session->OpenDatabase("Memory");
  EXPECT_EQ(DatabaseErrorOf([&] { other.SetDatabaseName("MEMORY"); }), "Database name 'MEMORY' already exists")
      << "still referenced";
  session->CloseDatabase(temporary);
  // The three are the fixture's database, other and the unreferenced temporary one. The rename
  // below frees the temporary one, leaving 2, and its pointer must not be used after that.
  ASSERT_EQ(session->DatabaseCount(), 3);
  other.SetDatabaseName("MEMORY");
  EXPECT_EQ(session->DatabaseCount(), 2);
  EXPECT_EQ(session->FindDatabase("memory"), &other);

  // The setter accepts an empty name; it is Open that refuses it.
  database->SetDatabaseName("");
  EXPECT_EQ(DatabaseErrorOf([&] { database->Open(); }), "Database name is missing");
  EXPECT_FALSE(database->Connected());
}

TEST_F(NUXTORDatabaseTest, OpenDatabaseRefusesChanges) {
  database->SetDirectory(dir.path());
  database->Open();
  const std::string open = "Cannot perform this operation on an open database";
  const std::vector<std::function<void()>> refused = {
      [&] { database->SetDatabaseName("Otro"); },       [&] { database->SetDirectory("/var"); },
      [&] { database->SetRemoteDatabase("Datos"); },    [&] { database->SetSessionName("Default"); },
      [&] { database->SetKeepTablesOpen(false); },
  };
  for (const auto& change : refused) EXPECT_EQ(DatabaseErrorOf(change), open);
  // A differing path would be refused here, so the call passes only because a trailing separator
  // does not count as a difference.
  database->SetDirectory(dir.path() + "/");  // the same directory: no change
  EXPECT_TRUE(database->Connected());
}

TEST_F(NUXTORDatabaseTest, PropertyForms) {
  // Both outer separators are dropped and the inner one becomes a backslash.
  database->SetRemoteDatabase("/Empresa/Datos/");
  EXPECT_EQ(database->RemoteDatabase(), "Empresa\\Datos");
  // The unknown name is stored without an error and is refused only when Open has to resolve it,
  // with the name in the message.
  database->SetSessionName("Nope");
  EXPECT_EQ(database->Session(), session.get()) << "an unknown name keeps the current session";
  database->SetDirectory(dir.path());
  EXPECT_EQ(DatabaseErrorOf([&] { database->Open(); }), "Session name 'Nope' is not valid");
  // An empty session name selects the default session and moves the database from one session's
  // list to the other's: 1 to 0 here, 0 to 1 there.
  database->SetSessionName("");
  EXPECT_EQ(database->Session(), default_session);
  EXPECT_EQ(session->DatabaseCount(), 0);
  EXPECT_EQ(default_session->DatabaseCount(), 1);
}

TEST_F(NUXTORDatabaseTest, KeepConnectionOffClosesAnUnreferencedDatabase) {
  database->SetDirectory(dir.path());
  database->Open();
  // Nothing references the database at this point, so turning the property off closes it at once
  // and not at some later release.
  database->SetKeepConnection(false);
  EXPECT_FALSE(database->Connected());

  // Referenced through OpenDatabase it stays until its last CloseDatabase.
  database->SetKeepConnection(true);
  // The session finds the existing component by name, opens it again and counts a reference, so it
  // returns the same pointer and makes no temporary database.
  ASSERT_EQ(session->OpenDatabase("qzDBData"), database.get());
  database->SetKeepConnection(false);
  EXPECT_TRUE(database->Connected());
  session->CloseDatabase(database.get());
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(session->DatabaseCount(), 1) << "closed, not freed: it is not temporary";
}

TEST_F(NUXTORDatabaseTest, MemoryDatabase) {
  TNUXTORDatabase memory(session.get());
  // The name alone, in whatever case, selects the in-memory database; no directory is set.
  // GetTableNames then finds the same component as "Memory".
  memory.SetDatabaseName("memory");
  memory.Open();
  EXPECT_TRUE(memory.Handle()->GetInMemory());
  CreateTable(*memory.Handle(), "Temporal");
  std::vector<std::string> names;
  session->GetTableNames("Memory", names);
  EXPECT_EQ(names, std::vector<std::string>{"Temporal"});
}

TEST_F(NUXTORDatabaseTest, TransactionsAndBackupCheckFirstAndCallTheirEvents) {
  std::string events;
  database->OnStartTransaction = [&](TNUXTORDatabase& sender) {
    // The exclamation mark records that a transaction was active while the handler ran. A final
    // string without any shows that start is announced before it happens, and commit and rollback
    // once they are done.
    events += sender.InTransaction() ? "S!" : "S";  // runs before the start
  };
  database->OnCommit = [&](TNUXTORDatabase& sender) { events += sender.InTransaction() ? "C!" : "C"; };
  database->OnRollback = [&](TNUXTORDatabase& sender) { events += sender.InTransaction() ? "R!" : "R"; };
  const std::string closed = "Cannot perform this operation on a closed database";
  // On a closed database each of the five calls is refused before it does anything else, so the
  // backup file named here need not exist.
  EXPECT_EQ(DatabaseErrorOf([&] { database->StartTransaction(); }), closed);
  EXPECT_EQ(DatabaseErrorOf([&] { database->Commit(true); }), closed);
  EXPECT_EQ(DatabaseErrorOf([&] { database->Backup("copia.nbk", "", 5, {}); }), closed);
  EXPECT_EQ(DatabaseErrorOf([&] { database->Restore("copia.nbk", {}); }), closed);
  EXPECT_EQ(DatabaseErrorOf([&] {
              std::string description;
              double when = 0;
              std::vector<std::string> tables;
              database->BackupInfo("copia.nbk", description, when, tables);
            }),
            closed);

  database->SetDirectory(dir.path());
  database->Open();
  EXPECT_EQ(DatabaseErrorOf([&] { database->Commit(true); }), "Database 'qzDBData' has no active transaction");
  EXPECT_EQ(DatabaseErrorOf([&] { database->Rollback(); }), "Database 'qzDBData' has no active transaction");
  EXPECT_EQ(events, "") << "a refused end calls no event";

  // Events run before the start and after a successful end.
  database->StartTransaction();
  EXPECT_TRUE(database->InTransaction());
  EXPECT_EQ(DatabaseErrorOf([&] { database->StartTransaction(); }),
            "Database 'qzDBData' already has an active transaction");
  database->Commit(true);
  EXPECT_FALSE(database->InTransaction());
  database->StartTransaction();
  database->Rollback();
  EXPECT_FALSE(database->InTransaction());
  // Traced: start S, the refused second start adds nothing, commit C, start S, rollback R.
  EXPECT_EQ(events, "SCSR");
}

// Rows written by Execute inside a transaction reach another process only
// once committed.
TEST_F(NUXTORDatabaseTest, ExecuteRunsSqlAndTransactionsHideItFromOthersUntilCommit) {
  database->SetDirectory(dir.path());
  EXPECT_EQ(database->Execute("CREATE TABLE t (a INTEGER, b VARCHAR(20))"), 0);
  EXPECT_TRUE(database->Connected()) << "Execute opens the database";
  // The second process opens the same directory and returns its row count as the scenario's
  // result.
  auto others_see = [&] { return kelvo_test::RunScenario("query_count_rows", {dir.path(), "t"}); };

  database->StartTransaction();
  EXPECT_EQ(database->Execute("INSERT INTO t VALUES (1, 'uno')"), 1);
  EXPECT_EQ(others_see(), 0);
  database->Commit();
  EXPECT_EQ(others_see(), 1);

  database->StartTransaction();
  TNUXTORParams params;
  params.CreateParam(ftInteger, "clave")->SetAsInteger(2);
  params.CreateParam(ftString, "nombre")->SetAsString("dos");
  // The result is the number of rows changed. The parameters are matched to the markers in a
  // statement that spans a CRLF line break.
  EXPECT_EQ(database->Execute("INSERT INTO t\r\n  VALUES (:clave, :nombre)", &params), 1);
  EXPECT_EQ(others_see(), 1);
  database->Rollback();
  EXPECT_EQ(others_see(), 1);
  // Empties the list so the next statement gets only its own two values. The rollback removed row
  // 2, so the update finds just row 1.
  params.Clear();
  params.CreateParam(ftString, "nombre")->SetAsString("José");
  params.CreateParam(ftInteger, "clave")->SetAsInteger(1);
  EXPECT_EQ(database->Execute("UPDATE t SET b = :nombre\nWHERE a = :clave", &params), 1);

  // A query handed in is closed, pointed at this database and keeps the
  // result of a SELECT.
  TNUXTORQuery query;
  query.SetSQLText("SELECT 1 FROM t");
  // The statement passed in is the one that runs, not the text the query held before. For a SELECT
  // the return value is the number of rows found.
  EXPECT_EQ(database->Execute("SELECT a, b FROM t", nullptr, &query), 1);
  ASSERT_TRUE(query.Active());
  EXPECT_EQ(query.DatabaseName(), "qzDBData");
  EXPECT_EQ(query.SessionName(), "qzSession");
  EXPECT_EQ(query.FieldByName("b")->AsString(), "José");
  // A DELETE leaves no result set, so the reused query ends up closed and only the count is
  // returned.
  EXPECT_EQ(database->Execute("DELETE FROM t WHERE a = 1", nullptr, &query), 1);
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(others_see(), 0);

  // A dataset's provider statement goes the same way, its result in a new
  // query when one is asked for; its provider flag is back as it was.
  database->Execute("INSERT INTO t VALUES (3, 'tres')");
  TNUXTORQuery provider;
  provider.SetSessionName("qzSession");
  provider.SetDatabaseName("qzDBData");
  std::unique_ptr<TNUXTORQuery> result;
  EXPECT_EQ(provider.PSExecuteStatement("SELECT b FROM t", nullptr, &result), 1);
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(result->Active());
  EXPECT_EQ(result->FieldByName("b")->AsString(), "tres");
  // Frees the open result before the next statement deletes from the same table.
  result.reset();
  EXPECT_EQ(provider.PSExecuteStatement("DELETE FROM t"), 1);
  EXPECT_FALSE(provider.DBFlag(6));

  // A failing statement frees the query made for it (ASan) and changes
  // nothing.
  EXPECT_THROW(database->Execute("INSERT INTO falta VALUES (1)"), ENUXTOREngineError);
  EXPECT_EQ(DatabaseErrorOf([&] { database->Execute(""); }), "No SQL statement available");
}

TEST_F(NUXTORDatabaseTest, BackupInfoAndRestoreGoThroughTheEngineWithTheirEvents) {
  database->SetDirectory(dir.path());
  database->Open();
  CreateTable(*database->Handle(), "Clientes");
  EXPECT_EQ(database->Execute("INSERT INTO Clientes (Codigo) VALUES (5)"), 1);
  const std::string file = dir.path() + "/copia.nbk";

  // Without a log handler the engine sends no log lines.
  EXPECT_TRUE(database->Backup(file, "Cierre del año", 6, {"Clientes"}));
  std::vector<std::string> log;
  database->OnBackupLog = [&](TNUXTORDatabase&, const std::string& line) { log.push_back(line); };
  // The same file name is used again, so an existing backup file does not make Backup fail.
  EXPECT_TRUE(database->Backup(file, "Cierre del año", 6, {"Clientes"}));
  ASSERT_FALSE(log.empty());
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(log.front().rfind("Backup of database ", 0), 0u) << log.front();

  std::string description;
  double when = 0;
  std::vector<std::string> tables;
  ASSERT_TRUE(database->BackupInfo(file, description, when, tables));
  EXPECT_EQ(description, "Cierre del año");
  EXPECT_GT(when, 0);
  EXPECT_EQ(tables, std::vector<std::string>{"Clientes"});

  std::vector<std::string> restore_log;
  database->OnRestoreLog = [&](TNUXTORDatabase&, const std::string& line) { restore_log.push_back(line); };
  // Removes the row after the backup, so that the count of 1 further down can only come from the
  // restore.
  EXPECT_EQ(database->Execute("DELETE FROM Clientes"), 1);
  EXPECT_TRUE(database->Restore(file, {"Clientes"}));
  EXPECT_FALSE(restore_log.empty());
  TNUXTORQuery rows;
  database->Execute("SELECT Codigo FROM Clientes", nullptr, &rows);
  EXPECT_EQ(rows.RecordCount(), 1) << "the restore brings the row back";
  EXPECT_EQ(rows.FieldByName("Codigo")->AsInteger(), 5);
  // Closes the result on Clientes first, so that the missing file is what the next Restore fails
  // on. That failure is reported as false, not as an exception.
  rows.Close();
  EXPECT_FALSE(database->Restore(dir.path() + "/no_existe.nbk", {"Clientes"}));
}

TEST_F(NUXTORDatabaseTest, SetHandleWrapsAnEngineDatabase) {
  TDataDirectory* directory = session->Handle()->OpenDataDirectory("Externa", dir.path(), false, false, false);
  // Connects without a call to Open and takes the name from the engine database, replacing the one
  // set in SetUp.
  database->SetHandle(directory);
  EXPECT_TRUE(database->Connected());
  EXPECT_TRUE(database->AcquiredHandle());
  EXPECT_EQ(database->DatabaseName(), "Externa");
  EXPECT_EQ(database->Directory().find('/'), std::string::npos);
  database->Close();
  // A database opened by the component itself leaves a count of 0 after Close. A handle given from
  // outside is only let go, so whoever opened it closes it, as the next line does.
  EXPECT_EQ(session->Handle()->DataDirectoryCount(), 1) << "an engine database handed in stays open";
  session->Handle()->CloseDataDirectory(directory, false);
}

}  // namespace
}  // namespace nuxtor::session_test
