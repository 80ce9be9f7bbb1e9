// Server: what a client who is not an administrator names (tables, saved
// results, export and backup files) stays inside the databases the
// configuration gives him; nothing lands in the server's temporary folder
// or its working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/remote/server_configuration.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/remote_session.h"
#include "tests/engine/remote/caller_parameters.h"
#include "tests/engine/remote/server_data_fixture.h"

namespace {

using namespace nuxtor;
using namespace server_data_test;

std::unique_ptr<TQueryStatement> Prepared(TDataDirectory* database, const std::string& sql) {
  auto statement = std::make_unique<TQueryStatement>(database);
  statement->PrepareStatement(sql, 0, 0);
  return statement;
}

std::unique_ptr<TQueryStatement> RunSql(TDataDirectory* database, const std::string& sql) {
  auto statement = Prepared(database, sql);
  remote_test::TCallerParameters none;
  TDataCursor* result = nullptr;
  std::string plan;
  statement->ExecuteStatement(result, 0, none.Table(), none.Buffer.data(), false, plan);
  return statement;
}

uint16_t ErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const ENUXTOREngineError& error) {
    return error.ErrorCode;
  }
  return 0;
}

// The files under `folder` (recursively) whose name begins with `prefix`.
std::vector<std::string> FilesNamed(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path().string());
  return files;
}

class ServerFileNamesTest : public ServerDataTest {
 protected:
  // User "escritor" has every right on "Datos" and is no administrator;
  // the server's temporary folder is temp_dir.
  void StartWriter() {
    StartServer();
    temp_dir = dir.path() + "/temporal";
    std::filesystem::create_directories(temp_dir);
    auto admin = AdminSession();
    TServerConfig config;
    admin->Remote().GetRemoteConfig(config);
    config.TempDirectory = temp_dir;
    admin->Remote().ModifyRemoteConfig(config);
    AddUser(*admin, "escritor", "escritor-clave");
    admin->Remote().AddRemoteDatabaseUser("Datos", "escritor", kAllDatabaseRights);
    admin->Remote().Logout();
  }

  // The files in the temporary folder but its lock file.
  std::vector<std::string> TablesInTemp() const {
    std::vector<std::string> tables;
    for (const auto& entry : std::filesystem::directory_iterator(temp_dir))
      if (entry.path().filename() != "nuxtor.lck") tables.push_back(entry.path().filename().string());
    return tables;
  }

  std::string temp_dir;
};

// A saved result without a database name lands in the statement's own
// database, where the create right was checked; it went to the server's
// temporary folder (the folder of the copied result) and stayed there.
TEST_F(ServerFileNamesTest, ASavedResultWithoutADatabaseLandsInTheStatementsDatabase) {
  StartWriter();
  auto session = Client("escritor", "escritor-clave");
  TDataDirectory* database = session->OpenDataDirectory("Datos", "", false, false, false);
  auto statement = RunSql(database, "SELECT Codigo FROM Articulos WHERE Codigo <= 4");
  statement->SaveResultToTable("", "Guardada", false);
  statement.reset();
  EXPECT_TRUE(std::filesystem::exists(data_dir + "/Guardada.dat"));
  EXPECT_EQ(TablesInTemp(), std::vector<std::string>{});
  EXPECT_EQ(RunSql(database, "SELECT Codigo FROM Guardada")->GetResultTable()->GetRecordCount(), 4);
  session->Remote().Logout();
}

// Table names with a folder, an empty name or a file that a statement
// names: each stays inside "Datos" or is refused, for a user who is no
// administrator.
TEST_F(ServerFileNamesTest, StatementsNamingPlacesOutsideTheDatabaseAreRefused) {
  StartWriter();
  auto session = Client("escritor", "escritor-clave");
  TDataDirectory* database = session->OpenDataDirectory("Datos", "", false, false, false);
  TDataDirectory* memory = session->OpenDataDirectory("Memory", "", false, false, false);
  RunSql(memory, "CREATE TABLE Notas (Codigo INTEGER)");
  const std::string outside = dir.path() + "/fuera";
  const struct {
    TDataDirectory* database;
    std::string sql;
    uint16_t expected;
  } cases[] = {
      {database, "CREATE TABLE \"../fuera\" (a INTEGER)", NUXTOR_REMOTENODB},
      {database, "CREATE TABLE \"" + outside + "\" (a INTEGER)", NUXTOR_REMOTENODB},
      {database, "CREATE TABLE \"..\\fuera\" (a INTEGER)", NUXTOR_REMOTENODB},
      {database, "CREATE TABLE \"sub/../../fuera\" (a INTEGER)", NUXTOR_REMOTENODB},
      {database, "SELECT * INTO \"../fuera\" FROM Articulos", NUXTOR_REMOTENODB},
      {database, "RENAME TABLE Articulos TO \"../fuera\"", NUXTOR_OSEACCES},
      // An empty name is no table: it made one in the temporary folder.
      {database, "CREATE TABLE \"\" (a INTEGER)", 11949},
      {database, "CREATE TABLE \"Memory\\\" (a INTEGER)", 11949},
      {database, "EXPORT TABLE Articulos TO \"../fuera.txt\"", NUXTOR_REMOTENOTAUTH},
      {database, "EXPORT TABLE Articulos TO \"" + outside + ".txt\"", NUXTOR_REMOTENOTAUTH},
      {database, "IMPORT TABLE Articulos FROM \"sub/../../fuera.txt\"", NUXTOR_REMOTENOTAUTH},
      // The in-memory database has no folder on disk: a relative name was
      // taken from the server's working directory.
      {database, "EXPORT TABLE \"Memory\\Notas\" TO \"fuera.txt\"", NUXTOR_REMOTENOTAUTH},
      {memory, "EXPORT TABLE Notas TO \"fuera.txt\"", NUXTOR_REMOTENOTAUTH},
      {memory, "IMPORT TABLE Notas FROM \"fuera.txt\"", NUXTOR_REMOTENOTAUTH},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { RunSql(c.database, c.sql); }), c.expected) << c.sql;
  // The refusal names the user who asked (it named an empty user).
  try {
    RunSql(database, "EXPORT TABLE Articulos TO \"../fuera.txt\"");
    ADD_FAILURE() << "the export outside the database was not refused";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorUserName, "escritor");
    EXPECT_NE(std::string(error.what()).find("The user 'escritor' is not authorized"), std::string::npos)
        << error.what();
  }
  // Nothing of those names anywhere, and no table left behind.
  EXPECT_EQ(FilesNamed(dir.path(), "fuera"), std::vector<std::string>{});
  EXPECT_EQ(TablesInTemp(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists("fuera.txt"));
  // A plain name inside the database is still the user's to use.
  EXPECT_EQ(RunSql(database, "EXPORT TABLE Articulos TO \"dentro.txt\"")->GetRowsAffected(), kArticles);
  EXPECT_TRUE(std::filesystem::exists(data_dir + "/dentro.txt"));
  session->Remote().Logout();
}

// A copy or a saved result sent to "Memory" lands in the client's own
// in-memory database; it went to one folder that every client of the
// server shared, where one client's copy replaced another's.
TEST_F(ServerFileNamesTest, CopiesToMemoryLandInTheClientsOwnInMemoryDatabase) {
  StartWriter();
  auto session = Client("escritor", "escritor-clave");
  TDataDirectory* database = session->OpenDataDirectory("Datos", "", false, false, false);
  TDataDirectory* memory = session->OpenDataDirectory("Memory", "", false, false, false);
  OpenArticles(database).CopyTable("Memory", "Copiada", true, false);
  RunSql(database, "SELECT Codigo FROM Articulos WHERE Codigo <= 2")->SaveResultToTable("memory", "Guardada", false);
  EXPECT_EQ(RunSql(memory, "SELECT Codigo FROM Copiada")->GetResultTable()->GetRecordCount(), kArticles);
  EXPECT_EQ(RunSql(memory, "SELECT Codigo FROM Guardada")->GetResultTable()->GetRecordCount(), 2);
  session->Remote().Logout();
}

// A request that fails on a name with "ñ": the client's message, the
// server's log record and the line nxserver shows name it converted once.
// The log took the error's UTF-8 text as its own Windows-1252 ("AÃ±os").
TEST_F(ServerFileNamesTest, AnErrorOnANonAsciiNameReachesTheClientAndTheLogConvertedOnce) {
  StartServer();
  auto session = Client();
  TDataDirectory* database = session->OpenDataDirectory("Datos", "", false, false, false);
  std::string message;
  try {
    TDataCursor cursor(database);
    // The engine's names are Windows-1252.
    cursor.SetTableName(Utf8ToAnsi("Años"));
    cursor.OpenCursor();
  } catch (const ENUXTOREngineError& error) {
    message = error.what();
  }
  EXPECT_EQ(message, "NUXTOR Engine Error # 11010 Table or backup file 'Años' does not exist");
  session->Remote().Logout();

  const std::string logged = "Engine error [" + message + "]";
  EXPECT_TRUE(server->WaitForLog("\t" + logged + "\t"));
  auto admin = AdminSession();
  std::vector<std::string> errors;
  for (int32_t number = 1, count = admin->Remote().GetRemoteLogCount(); number <= count; ++number) {
    TDataLogRecord record;
    admin->Remote().GetRemoteLogRecord(number, record);
    if (record.Text.find("Engine error") != std::string::npos) errors.push_back(AnsiToUtf8(record.Text));
  }
  EXPECT_EQ(errors, std::vector<std::string>{logged});
  admin->Remote().Logout();
}

}  // namespace
