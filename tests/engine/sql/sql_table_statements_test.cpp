// Table and index statements: CREATE TABLE never over an existing table, a
// unique CREATE INDEX over duplicate keys fails, ALTER TABLE adds a column
// at a position with a new number, refuses duplicates and leaves a table
// alone when nothing changes, and the primary-key rules; EMPTY, EXPORT,
// IMPORT and UPGRADE through the statement; and nxtool sql running a whole
// script.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/sql/expression_engine_services.h"
#include "engine/storage/server_services.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/cursor/old_table_writer.h"
#include "tests/engine/sql/sql_execute_fixture.h"
#include "tests/support/built_tool.h"

namespace {

using namespace sql_test;

// Adds two probes to the execute fixture: one shows whether a table's data file was replaced, the
// other the order and numbers of its fields.
class TableStatementTest : public SqlExecuteTest {
 protected:
  // A file put in place of the old one has another inode, so an equal number before and after
  // means that the same file is still there. A failed stat gives 0, and two failures would compare
  // equal, so check one result against 0 first.
  ino_t DataFileInode(const std::string& table) const {
    struct stat info {};
    const std::string path = dir_.File(table + DataEngine()->DataExtension());
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  }
  // Walks the fields by position and prints each with its own FieldNum, as in "x#1 a#2 b#3", so a
  // column that moved and a number that changed both show. The cursor is opened anew on each call
  // to read the definitions as the last statement left them.
  std::string FieldList(const std::string& table) {
    TDataCursor cursor(db_);
    cursor.SetTableName(table);
    cursor.OpenCursor();
    std::string list;
    for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position) {
      const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
      list += (list.empty() ? "" : " ") + field.FieldName + "#" + std::to_string(field.FieldNum);
    }
    return list;
  }
};

TEST_F(TableStatementTest, UpgradeTableBringsAnOldTableToTheCurrentFormat) {
  upgrade_test::OldTableWriter writer(3, 512);
  writer.Write(dir_.File(""));
  EXPECT_EQ(Run("UPGRADE TABLE Viejos"), (Rows{"0 rows affected"}));
  EXPECT_EQ(Run("SELECT COUNT(*) FROM Viejos"), (Rows{"3"}));  // the fourth row is a deleted one
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Viejos.dup")));
  // The table is in the current format by now, and a repeated upgrade has to succeed like the
  // first instead of giving an error.
  EXPECT_EQ(Run("UPGRADE TABLE Viejos"), (Rows{"0 rows affected"}));
}

TEST_F(TableStatementTest, CreateTableNeverReplacesAndCreateIndexKeepsUniqueKeys) {
  // Both rows hold 'x' in b: that makes the unique index fail further down, and leaves a to settle
  // the order in ORDER BY b, a.
  Exec({"CREATE TABLE t (a INTEGER, b VARCHAR(10))", "INSERT INTO t VALUES (1, 'x')", "INSERT INTO t VALUES (2, 'x')"});
  // rfind with position 0 tests for a prefix and gives 0 on a match, so the error code is fixed
  // here and the wording of the message is not.
  EXPECT_EQ(Run("CREATE TABLE t (a INTEGER)").front().rfind("error " + std::to_string(NUXTOR_TABLEEXISTS), 0), 0u);
  // The column list differs from that of t on purpose: if the statement replaced the table, the
  // next SELECT would find neither b nor the rows.
  EXPECT_EQ(Run("CREATE TABLE IF NOT EXISTS t (a INTEGER)"), (Rows{"0 rows affected"}));
  EXPECT_EQ(Run("SELECT a, b FROM t"), (Rows{"1|x", "2|x"}));
  // Without a PRIMARY KEY the primary index is the automatic one.
  TDataCursor cursor(db_);
  cursor.SetTableName("t");
  cursor.OpenCursor();
  EXPECT_TRUE(cursor.GetAutoPrimaryIndex());
  // The cursor is open only between statements. Each reopening sees the indexes as the previous
  // statement left them, and this cursor is not in use while an index is created or dropped.
  cursor.CloseCursor();

  EXPECT_EQ(Run("CREATE UNIQUE INDEX ByB ON t (b)").front().rfind("error " + std::to_string(NUXTOR_KEYVIOL), 0), 0u);
  cursor.OpenCursor();
  // A failed CREATE INDEX must leave nothing behind; a leftover ByB would also clash with the
  // plain index of that name created next.
  EXPECT_FALSE(cursor.IndexExists("ByB"));
  cursor.CloseCursor();
  // The second statement names ByB again but over column a; IF NOT EXISTS goes by the name, so the
  // different column does not make it an error.
  Exec({"CREATE INDEX ByB ON t (b)", "CREATE INDEX IF NOT EXISTS ByB ON t (a)"});
  EXPECT_EQ(Run("SELECT a, b FROM t ORDER BY b, a"), (Rows{"1|x", "2|x"}));
  Exec({"DROP INDEX t.ByB"});
  cursor.OpenCursor();
  EXPECT_FALSE(cursor.IndexExists("ByB"));
  cursor.CloseCursor();
  EXPECT_EQ(Run("EMPTY TABLE t"), (Rows{"2 rows affected"}));
  EXPECT_EQ(Run("SELECT COUNT(*) FROM t"), (Rows{"0"}));
}

TEST_F(TableStatementTest, AlterTableColumnsAndPrimaryKeys) {
  Exec({"CREATE TABLE t (a INTEGER, b VARCHAR(10), PRIMARY KEY (a))", "INSERT INTO t VALUES (1, 'x')"});
  const ino_t before = DataFileInode("t");
  // DataFileInode gives 0 when it finds no file, and the comparison below would then prove
  // nothing.
  ASSERT_NE(before, 0u);
  Exec({"ALTER TABLE t REDEFINE b VARCHAR(10)"});
  // b exists already, so there is nothing to add, even though the type asked for is another one.
  // The same holds for the REDEFINE above, which repeats the present definition of b.
  Exec({"ALTER TABLE t ADD COLUMN IF NOT EXISTS b INTEGER"});
  EXPECT_EQ(DataFileInode("t"), before) << "a change of nothing restructured the table";

  // The new column goes first; the table then numbers its fields by position.
  Exec({"ALTER TABLE t ADD x INTEGER AT 1"});
  EXPECT_EQ(FieldList("t"), "x#1 a#2 b#3");
  EXPECT_EQ(Run("SELECT * FROM t"), (Rows{"NULL|1|x"}));
  // Without IF NOT EXISTS the same kind of duplicate is an error, and Run gives its text as the
  // single row.
  EXPECT_EQ(Run("ALTER TABLE t ADD a INTEGER"),
            (Rows{"error 11949: Duplicate a column not allowed in ALTER TABLE SQL statement"}));
  // The key on a still stands, so ADD alone is refused; the next statement drops it and adds the
  // new one in a single ALTER TABLE.
  EXPECT_EQ(Run("ALTER TABLE t ADD PRIMARY KEY (b)"),
            (Rows{"error 11949: Cannot REDEFINE an existing primary index using the ADD keyword in ALTER TABLE SQL "
                  "statement"}));
  Exec({"ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (b)", "ALTER TABLE t DROP x"});
  // Dropping x closes the gap in the numbers: a goes from 2 to 1 and b from 3 to 2.
  EXPECT_EQ(FieldList("t"), "a#1 b#2");
  EXPECT_EQ(Run("SELECT * FROM t"), (Rows{"1|x"}));
  // A REDEFINE that only moves a column moves it.
  Exec({"ALTER TABLE t REDEFINE b VARCHAR(10) AT 1"});
  EXPECT_EQ(FieldList("t"), "b#1 a#2");
  EXPECT_EQ(Run("SELECT * FROM t"), (Rows{"x|1"}));

  // A result saved to a table of its own.
  TQueryStatement& statement = NewStatement();
  statement.PrepareStatement("SELECT a, b FROM t WHERE a = 1", 1, 1);
  TDataCursor* result = nullptr;
  std::string plan;
  // The statement has to be executed before SaveResultToTable, which stores the rows of that
  // result.
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  statement.SaveResultToTable(dir_.path(), "saved", false);
  // The saved columns follow the SELECT list, a then b, while t itself now has b first and would
  // give "x|1".
  EXPECT_EQ(Run("SELECT * FROM saved"), (Rows{"1|x"}));
}

TEST_F(TableStatementTest, ExportAndImportThroughStatements) {
  Exec({"CREATE TABLE t (a INTEGER, b VARCHAR(10))", "INSERT INTO t VALUES (1, 'uno')",
        "INSERT INTO t VALUES (2, 'dos')", "CREATE TABLE c (a INTEGER, b VARCHAR(10))"});
  // The bare file name lands in the database's directory, as the next line checks.
  EXPECT_EQ(Run("EXPORT TABLE t TO \"f.csv\" WITH HEADERS"), (Rows{"2 rows affected"}));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("f.csv")));
  // Both statements need WITH HEADERS: the heading line that the export writes must not be counted
  // as data, so the import reports 2 rows and not 3.
  EXPECT_EQ(Run("IMPORT TABLE c FROM \"f.csv\" WITH HEADERS"), (Rows{"2 rows affected"}));
  EXPECT_EQ(Run("SELECT a, b FROM c"), Run("SELECT a, b FROM t"));
}

TEST(SqlCommand, AScriptRunsInOneSession) {
  ASSERT_TRUE(std::filesystem::exists(kelvo_test::BuiltToolPath("nxtool"))) << "nxtool is not built";
  kelvo_test::TempDir dir;
  const std::string d = kelvo_test::ShellQuote(dir.path());
  std::ofstream script(dir.File("s.sql"));
  script << "-- clientes de prueba\n"
            "CREATE TABLE clientes (Codigo INTEGER, Nombre VARCHAR(30), Correo VARCHAR(40) UNIQUE,\n"
            "  PRIMARY KEY (Codigo) TEXT INDEX (Nombre));\n";
  // The ñ and ú in each name take non-ASCII text through the CSV file, the join and the printed
  // output. The number keeps each Correo distinct, as its UNIQUE rule demands.
  for (int i = 1; i <= 100; ++i)
    script << "INSERT INTO clientes VALUES (" << i << ", 'Cliente " << i << " ñandú', 'c" << i << "@x.ve');\n";
  // X becomes the first column of clientes, so clon is declared in that order to match the
  // exported file. The join compares key, name and address, so a count of 100 means that all the
  // rows came through the file unchanged.
  script << "ALTER TABLE clientes ADD X INTEGER AT 1;\n"
            "EXPORT TABLE clientes TO \"f.csv\" WITH HEADERS;\n"
            "CREATE TABLE clon (X INTEGER, Codigo INTEGER, Nombre VARCHAR(30), Correo VARCHAR(40));\n"
            "IMPORT TABLE clon FROM \"f.csv\" WITH HEADERS;\n"
            "SELECT COUNT(*) FROM clientes c, clon k WHERE c.Codigo = k.Codigo AND c.Nombre = k.Nombre\n"
            "  AND c.Correo = k.Correo;\n"
            "START TRANSACTION;\n"
            "DELETE FROM clientes;\n"
            "ROLLBACK;\n"
            "SELECT COUNT(*), MAX(Nombre) FROM clientes WHERE TEXTSEARCH('100' IN Nombre);\n"
            "COMMIT;\n";
  // Closing writes out what is still buffered; the tool is another process and sees only what is
  // in the file.
  script.close();
  int exit_code = 0;
  const std::string out = kelvo_test::RunNxtool("sql " + d + " --file " + kelvo_test::ShellQuote(dir.File("s.sql")),
                                                exit_code);
  // The closing COMMIT fails because ROLLBACK has already ended the transaction, so the run gives
  // 1 although the statements before it printed their results.
  EXPECT_EQ(exit_code, 1) << out;
  EXPECT_NE(out.find("100 rows affected\nCount Of *\n100\n"), std::string::npos) << out;
  // These lines are START TRANSACTION, DELETE and ROLLBACK, then the SELECT. The text search must
  // find customer 100 again, so the rollback has to bring back what the search relies on as well
  // as the rows.
  EXPECT_NE(out.find("0 rows affected\n100 rows affected\n0 rows affected\nCount Of *\tMax Of Nombre\n1\tCliente 100 ñandú\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("error 11950 at line 0, column 0: No transaction in progress for " + dir.path() +
                     " database\n"),
            std::string::npos)
      << out;
  // A new run reads what the script left on disk; X is NULL because the rows were there before the
  // column was added.
  const std::string fields = kelvo_test::RunNxtool("sql " + d + " \"SELECT * FROM clientes WHERE Codigo = 7\"",
                                                   exit_code);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(fields, "X\tCodigo\tNombre\tCorreo\nNULL\t7\tCliente 7 ñandú\tc7@x.ve\n");
  const std::string typo = kelvo_test::RunNxtool("sql " + d + " \"SELECT Codigo FROM clientes\nWHER Codigo = 1\"",
                                                 exit_code);
  EXPECT_EQ(exit_code, 1);
  EXPECT_EQ(typo.rfind("error 11949 at line 2, column ", 0), 0u) << typo;
  // Statements given together each run, in turn; all but the first were
  // dropped while the run reported success.
  const std::string two = kelvo_test::RunNxtool(
      "sql " + d + " \"DELETE FROM clientes WHERE Codigo = 7; SELECT COUNT(*) AS [a;b] FROM clientes WHERE Codigo < 9\"",
      exit_code);
  EXPECT_EQ(exit_code, 0) << two;
  // Codigo < 9 covers 1 to 8, and without the deleted 7 that leaves seven rows. The semicolon in
  // [a;b] belongs to the name and must not split the statement.
  EXPECT_EQ(two, "1 rows affected\na;b\n7\n");
  const std::string trailing =
      kelvo_test::RunNxtool("sql " + d + " \"DELETE FROM clientes WHERE Codigo = 8; garbage\"", exit_code);
  EXPECT_EQ(exit_code, 1) << trailing;
  // The first DELETE runs and prints before the second text fails. The column counts from the
  // start of the whole argument: the semicolon is at 38 and garbage starts at 40.
  EXPECT_NE(trailing.find("1 rows affected\nerror 11949 at line 1, column 40"), std::string::npos) << trailing;
  // A folder given as the script ran nothing and exited 0.
  const std::string folder = kelvo_test::RunNxtool("sql " + d + " --file " + d, exit_code);
  EXPECT_EQ(exit_code, 2) << folder;
  EXPECT_NE(folder.find("nxtool sql: cannot read "), std::string::npos) << folder;
}

}  // namespace

namespace {

using namespace nuxtor;

// client is the pointer given to SetGetPathCallback, here a std::string that must outlive the
// session. Whatever database name is asked for, the answer is that one path.
void ServerPath(void* client, std::string_view, std::string& path) { path = *static_cast<std::string*>(client); }
// Raises nothing, so no statement is stopped here and the refusals in the results come from the
// file names.
void AnyRight(void*, TDataDirectory*, TDatabaseRight) {}

// On a server a file name is one on the server machine: only names inside
// the database's directory are taken; others are refused, never opened.
TEST(ServerFileStatementsTest, ExportAndImportStayInsideTheDatabase) {
  TDataEngine* engine = DataEngine();
  const bool was_active = engine->Initialized();
  // The engine is shared by the whole process, so one already running is stopped before it changes
  // to server mode, and started again at the end.
  if (was_active) engine->Reset();
  engine->SetIsServer(true);
  engine->SetServerFactory([](const TServerSettings&) { return std::unique_ptr<TDataServer>(); });
  InstallExpressionServices(*engine);
  engine->Initialize("nuxtor.lck");
  kelvo_test::TempDir dir;
  std::filesystem::create_directory(dir.File("private"));
  std::string path = dir.path();
  std::vector<std::string> results;
  {
    // The inner block ends the session before the engine is reset, while path, which its callback
    // reads, is still alive.
    TDataSession session(engine);
    session.SetPrivateDirectory(dir.File("private"));
    session.SetGetPathCallback(&path, ServerPath);
    session.SetCheckRightsCallback(nullptr, AnyRight);
    TDataDirectory* database = session.OpenDataDirectory("Empresa", dir.path(), false, false, true);
    for (const std::string text :
         {"CREATE TABLE T (x INTEGER)", "INSERT INTO T VALUES (1)", "EXPORT TABLE T TO \"/tmp/fuera.csv\"",
          "EXPORT TABLE T TO \"../fuera.csv\"", "IMPORT TABLE T FROM \"../../etc/passwd\"",
          "EXPORT TABLE T TO \"t.csv\""}) {
      auto* statement = new TQueryStatement(database);
      try {
        // Preparing and executing share one try block, so a refusal counts the same at either
        // step, and the loop goes on to the next text.
        statement->PrepareStatement(text, 1, 1);
        TDataCursor* result = nullptr;
        std::string plan;
        statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
        results.push_back(std::to_string(statement->GetRowsAffected()));
      } catch (const ENUXTOREngineError& error) {
        results.push_back("error " + std::to_string(error.ErrorCode));
      }
      delete statement;
    }
  }
  // Reset comes first, then the server settings are undone, so that later tests in this process
  // find the engine as it was.
  engine->Reset();
  engine->SetIsServer(false);
  engine->SetServerFactory(nullptr);
  engine->SetExpressionServices(nullptr);
  if (was_active) engine->Initialize("nuxtor.lck");
  const std::string refused = "error " + std::to_string(NUXTOR_REMOTENOTAUTH);
  // In order: CREATE gives 0, INSERT 1, the absolute name and the two that climb out with ".." are
  // refused, and the plain t.csv exports the one row.
  EXPECT_EQ(results, (std::vector<std::string>{"0", "1", refused, refused, refused, "1"}));
  EXPECT_TRUE(std::filesystem::exists(dir.File("t.csv")));
  EXPECT_FALSE(std::filesystem::exists("/tmp/fuera.csv"));
}

}  // namespace
