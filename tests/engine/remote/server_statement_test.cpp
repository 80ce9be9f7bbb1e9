// Server: SQL statements of a remote session run on nxserver through the
// client's own TQueryStatement: parameters (a memo among them), results read
// with cursor requests, errors with their position, and the rights a
// statement needs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/remote/server_configuration.h"
#include "engine/remote/session_objects.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/remote/caller_parameters.h"
#include "tests/engine/remote/server_data_fixture.h"

namespace {

using namespace nuxtor;
using namespace server_data_test;
using remote_test::TCallerParameters;

std::vector<uint8_t> IntegerSlot(int32_t value) {
  std::vector<uint8_t> slot(5, 1);
  std::memcpy(&slot[1], &value, 4);
  return slot;
}

// Prepares and runs `sql` on `database`; the statement stays for its result.
std::unique_ptr<TQueryStatement> RunSql(TDataDirectory* database, const std::string& sql,
                                     TCallerParameters parameters = {}) {
  auto statement = std::make_unique<TQueryStatement>(database);
  statement->PrepareStatement(sql, 0, 0);
  TDataCursor* result = nullptr;
  std::string plan;
  statement->ExecuteStatement(result, static_cast<uint16_t>(parameters.Definitions.size()), parameters.Table(),
                              parameters.Buffer.data(), false, plan);
  return statement;
}

uint16_t ErrorOf(const std::function<void()>& work, int32_t* line = nullptr, int32_t* column = nullptr) {
  try {
    work();
  } catch (const ENUXTOREngineError& error) {
    if (line != nullptr) *line = error.ErrorLine;
    if (column != nullptr) *column = error.ErrorColumn;
    return error.ErrorCode;
  }
  return 0;
}

TEST_F(ServerDataTest, StatementsRunOnTheServerWithParametersAndResults) {
  StartServer();
  auto session = Client();
  TDataDirectory* database = session->OpenDataDirectory("Datos", "", false, false, false);

  RunSql(database, "CREATE TABLE Notas (Codigo INTEGER, Texto MEMO)");
  const std::string memo(3000, 'n');
  for (int32_t code : {7, 8}) {
    TCallerParameters parameters;
    parameters.Add(kFieldTypeInteger, 0, 4, IntegerSlot(code));
    const std::string text = code == 7 ? memo : "corta";
    parameters.AddBlob(kMemoSubType, &text);
    EXPECT_EQ(RunSql(database, "INSERT INTO Notas VALUES (?, ?)", parameters)->GetRowsAffected(), 1);
  }
  // The memo travelled whole: the server finds it by its value.
  TCallerParameters by_text;
  by_text.AddBlob(kMemoSubType, &memo);
  auto found = RunSql(database, "SELECT Codigo FROM Notas WHERE Texto = ?", by_text);
  TDataCursor* result = found->GetResultTable();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->GetRecordCount(), 1);
  std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
  result->SetToBegin();
  ASSERT_EQ(result->GetNextRecord(record.data()), 0);
  EXPECT_EQ(GetInteger(*result, "Codigo", record.data()), 7);

  // A SELECT run again with another parameter reads through the same
  // cursor handle.
  auto select = std::make_unique<TQueryStatement>(database);
  select->PrepareStatement("SELECT Codigo, Nombre FROM Articulos WHERE Codigo > ? ORDER BY Codigo", 0, 0);
  for (int32_t from : {7, 2}) {
    TCallerParameters parameters;
    parameters.Add(kFieldTypeInteger, 0, 4, IntegerSlot(from));
    TDataCursor* rows = nullptr;
    std::string plan;
    select->ExecuteStatement(rows, 1, parameters.Table(), parameters.Buffer.data(), false, plan);
    ASSERT_NE(rows, nullptr);
    rows->SetToBegin();
    std::vector<uint8_t> row(static_cast<size_t>(rows->GetRecordSize()));
    std::vector<int32_t> codes;
    std::string last_name;
    while (rows->GetNextRecord(row.data()) == 0) {
      codes.push_back(GetInteger(*rows, "Codigo", row.data()));
      last_name = GetText(*rows, "Nombre", row.data());
    }
    ASSERT_EQ(codes.size(), static_cast<size_t>(kArticles - from)) << from;
    EXPECT_EQ(codes.front(), from + 1);
    EXPECT_EQ(last_name, "Articulo 10");
  }
  select.reset();

  // A syntax error comes back with its line and column.
  int32_t line = 0, column = 0;
  EXPECT_EQ(ErrorOf([&] { RunSql(database, "SELECT Codigo\nFRM Articulos"); }, &line, &column), 11949);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 5);  // FRM reads as an alias; the table name is where it fails
  // The session goes on after it.
  EXPECT_EQ(RunSql(database, "UPDATE Articulos SET Contador = 5 WHERE Codigo <= 3")->GetRowsAffected(), 3);
  session->Remote().Logout();
}

TEST_F(ServerDataTest, StatementsNeedTheRightsOfWhatTheyDo) {
  StartServer();
  auto reader = Client("lector", "lector-clave");
  TDataDirectory* database = reader->OpenDataDirectory("Datos", "", false, false, false);
  EXPECT_EQ(RunSql(database, "SELECT Codigo FROM Articulos")->GetResultTable()->GetRecordCount(), kArticles);
  EXPECT_EQ(ErrorOf([&] { RunSql(database, "INSERT INTO Articulos (Codigo) VALUES (99)"); }), NUXTOR_REMOTENOTAUTH);
  // SELECT ... INTO makes a table: reading is not enough.
  EXPECT_EQ(ErrorOf([&] { RunSql(database, "SELECT Codigo INTO Copia FROM Articulos"); }), NUXTOR_REMOTENOTAUTH);
  EXPECT_EQ(ErrorOf([&] { RunSql(database, "EXPORT TABLE Articulos TO \"../fuera.csv\""); }), NUXTOR_REMOTENOTAUTH);
  reader->Remote().Logout();

  auto admin = Client();
  TDataDirectory* own = admin->OpenDataDirectory("Datos", "", false, false, false);
  // An administrator may name a file anywhere on the server machine.
  const std::string outside = dir.path() + "/fuera.csv";
  RunSql(own, "EXPORT TABLE Articulos TO \"" + outside + "\"");
  EXPECT_TRUE(std::filesystem::exists(outside));
  RunSql(own, "SELECT Codigo INTO Copia FROM Articulos WHERE Codigo < 4");
  EXPECT_EQ(RunSql(own, "SELECT Codigo FROM Copia")->GetResultTable()->GetRecordCount(), 3);
  admin->Remote().Logout();
}

// A saved result lands in the named database: the create right there is
// needed as well as on the statement's own.
TEST_F(ServerDataTest, SavedResultsNeedTheCreateRightWhereTheyLand) {
  StartServer();
  const std::string archive_dir = dir.path() + "/archivo";
  std::filesystem::create_directories(archive_dir);
  {
    auto admin = AdminSession();
    admin->Remote().AddRemoteDatabase("Archivo", "", archive_dir);
    AddUser(*admin, "escritor", "escritor-clave");
    admin->Remote().AddRemoteDatabaseUser("Datos", "escritor", kAllDatabaseRights);
    admin->Remote().AddRemoteDatabaseUser("Archivo", "escritor", 1u << drRead);
    admin->Remote().Logout();
  }
  auto session = Client("escritor", "escritor-clave");
  TDataDirectory* database = session->OpenDataDirectory("Datos", "", false, false, false);
  session->OpenDataDirectory("Archivo", "", false, false, false);
  auto statement = RunSql(database, "SELECT Codigo FROM Articulos WHERE Codigo <= 5");
  EXPECT_EQ(ErrorOf([&] { statement->SaveResultToTable("Archivo", "Copia", false); }), NUXTOR_REMOTENOTAUTH);
  EXPECT_FALSE(std::filesystem::exists(archive_dir + "/Copia.DAT"));
  EXPECT_EQ(ErrorOf([&] { statement->SaveResultToTable("Nadie", "Copia", false); }), NUXTOR_REMOTENODB);
  statement->SaveResultToTable("Datos", "Copia", false);
  EXPECT_EQ(RunSql(database, "SELECT Codigo FROM Copia")->GetResultTable()->GetRecordCount(), 5);
  statement.reset();
  // A table copy follows the same rule; without a target it stays home.
  TDataCursor cursor(database);
  cursor.SetTableName("Articulos");
  cursor.OpenCursor();
  EXPECT_EQ(ErrorOf([&] { cursor.CopyTable("Archivo", "Otra", true, false); }), NUXTOR_REMOTENOTAUTH);
  cursor.CopyTable("", "Otra", true, false);
  cursor.CloseCursor();
  EXPECT_EQ(RunSql(database, "SELECT Codigo FROM Otra")->GetResultTable()->GetRecordCount(), kArticles);
  session->Remote().Logout();
}

TEST(StatementLogTest, PasswordsOfEncryptedWithAreMasked) {
  const struct {
    const char* sql;
    const char* logged;
  } cases[] = {
      {"SELECT * INTO t FROM a ENCRYPTED WITH 'clave'", "SELECT * INTO t FROM a ENCRYPTED WITH ***"},
      {"create table t (a integer) encrypted  with \"o''tra\" user x", "create table t (a integer) encrypted  with *** user x"},
      {"ALTER TABLE t ENCRYPTED WITH 'a''b' ; SELECT 1", "ALTER TABLE t ENCRYPTED WITH *** ; SELECT 1"},
      {"SELECT 'ENCRYPTED' FROM a", "SELECT 'ENCRYPTED' FROM a"},
  };
  for (const auto& c : cases) EXPECT_EQ(nuxtor::MaskStatementPasswords(c.sql), c.logged) << c.sql;
}

}  // namespace
