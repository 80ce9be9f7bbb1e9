// Shared pieces of the server data tests: a table Articulos in a database
// folder, nxserver with database "Datos" and a reader, and remote sessions
// of the test's own engine.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/remote/client_socket.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_types.h"
#include "engine/storage/remote_session.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/engine/remote/server_client.h"
#include "tests/support/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace server_data_test {

using namespace nuxtor;
using cursor_test::Field;
using cursor_test::Table;


// Builds a small table on disk with the test's own engine, then serves its folder from a separate
// server process. The fixture's constructor fills the table locally and closes it. StartServer
// must follow before AdminSession or Client can be used, since both ask the server for its ports.
// The free functions read and write fields through a cursor and work alike on local and remote
// ones, which lets a test compare the two.
inline constexpr const char* kAdmin = "Admin";
inline constexpr const char* kAdminPassword = "QWTlerk";
inline constexpr int32_t kArticles = 10;

// Passes the four bytes of the integer as they lie in memory, so the field must be of integer
// type.
inline void PutInteger(TDataCursor& cursor, const std::string& field, uint8_t* record, int32_t value) {
  cursor.PutFieldByName(field, record, reinterpret_cast<const uint8_t*>(&value));
}

// A blank field gives -1, so a stored -1 would look the same. The tests store no negative numbers.
inline int32_t GetInteger(TDataCursor& cursor, const std::string& field, const uint8_t* record) {
  int32_t value = 0;
  bool blank = false;
  cursor.GetFieldByName(field, record, blank, reinterpret_cast<uint8_t*>(&value));
  return blank ? -1 : value;
}

inline std::string GetText(TDataCursor& cursor, const std::string& field, const uint8_t* record) {
  // The 64 zero bytes leave a terminator behind any text of up to 63 characters. Nombre holds at
  // most 20.
  std::vector<char> text(64, '\0');
  bool blank = false;
  cursor.GetFieldByName(field, record, blank, reinterpret_cast<uint8_t*>(text.data()));
  return blank ? std::string() : std::string(text.data());
}

// Articulos(Codigo integer primary, Nombre string 20, Contador integer).
inline TTableCreateParams Articles() {
  TTableCreateParams params = Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Nombre", kFieldTypeString, 0, 20),
                                     Field(3, "Contador", kFieldTypeInteger)});
  // Entry 0 is the primary index. Its one key field is number 1, Codigo, and the key is unique, so
  // a code can occur once.
  TIndexDefinition& primary = params.IndexDefinitions[0];
  primary.KeyUnique = true;
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = 1;
  return params;
}

// Appends records Codigo 1 .. count, Nombre "Articulo n", Contador 0.
inline void AddArticles(TDataCursor& cursor, int32_t first, int32_t count) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  // Codes run from first to first + count - 1: a call with 100 and 1 appends just code 100.
  for (int32_t code = first; code < first + count; ++code) {
    // The buffer is reused, so it is initialized for each record before its fields are set.
    cursor.InitRecord(record.data());
    PutInteger(cursor, "Codigo", record.data(), code);
    const std::string name = "Articulo " + std::to_string(code);
    cursor.PutFieldByName("Nombre", record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    PutInteger(cursor, "Contador", record.data(), 0);
    cursor.AppendRecord(record.data());
  }
}

using server_test::MakeSession;

// A cursor open on Articulos of `database` (owned by the database).
inline TDataCursor& OpenArticles(TDataDirectory* database) {
  // The database owns the cursor, so callers must not delete it, and the reference is good only
  // while the database stays open.
  auto* cursor = new TDataCursor(database);
  cursor->SetTableName("Articulos");
  cursor->OpenCursor();
  return *cursor;
}

class ServerDataTest : public testing::Test {
 protected:
  ServerDataTest() {
    // Tests in one process share the engine. One left initialized by an earlier test is reset
    // first, so that the services below are installed before Initialize.
    if (DataEngine()->Initialized()) DataEngine()->Reset();
    InstallRemoteClient(*DataEngine());
    InstallExpressionServices(*DataEngine());
    DataEngine()->Initialize("");
    data_dir = dir.path() + "/datos";
    std::filesystem::create_directories(data_dir);
    // Session and cursor are locals of the constructor, so the local engine has let go of the
    // table before a server opens the folder.
    TDataSession local(DataEngine());
    TDataDirectory* database = local.OpenDataDirectory("Datos", data_dir, false, false, false);
    TDataCursor cursor(database);
    cursor.SetTableName("Articulos");
    // The table is created under exclusive use, so this is set before CreateTable.
    cursor.SetExclusive(true);
    cursor.CreateTable(*std::make_unique<TTableCreateParams>(Articles()), false, true);
    AddArticles(cursor, 1, kArticles);
    cursor.CloseCursor();
  }
  ~ServerDataTest() override {
    // The server goes first, while its folders still exist. The temporary folder, declared first
    // among the members, is removed last.
    server.reset();
    DataEngine()->Reset();
  }

  // The server with database "Datos" and user "lector" who may only read it.
  void StartServer() {
    std::filesystem::create_directories(dir.path() + "/server");
    server = std::make_unique<kelvo_test::ServerProcess>(dir.path() + "/server");
    auto admin = AdminSession();
    admin->Remote().AddRemoteDatabase("Datos", "", data_dir);
    AddUser(*admin, "lector", "lector-clave");
    // A right is a bit position, so shifting 1 by it gives the mask. Both the database and the
    // user must be added before this line joins them.
    admin->Remote().AddRemoteDatabaseUser("Datos", "lector", 1u << drRead);
    admin->Remote().Logout();
  }

  // Logged in on the server's administration port.
  std::unique_ptr<TDataSession> AdminSession() {
    auto admin = MakeSession(server->AdminPort(), kAdmin, kAdminPassword, true);
    admin->Remote().Connect();
    admin->Remote().Login();
    return admin;
  }

  static void AddUser(TDataSession& admin, const std::string& name, const std::string& password) {
    TServerUser user;
    user.Password = password;
    // Up to four connections at once for each user, enough for tests that open several clients.
    user.MaxConnections = 4;
    admin.Remote().AddRemoteUser(name, user);
  }

  std::unique_ptr<TDataSession> Client(const std::string& user = kAdmin, const std::string& password = kAdminPassword) {
    auto session = MakeSession(server->MainPort(), user, password);
    session->Remote().Connect();
    session->Remote().Login();
    return session;
  }

  kelvo_test::TempDir dir;
  std::string data_dir;
  // Null until StartServer runs.
  std::unique_ptr<kelvo_test::ServerProcess> server;
};

}  // namespace server_data_test
