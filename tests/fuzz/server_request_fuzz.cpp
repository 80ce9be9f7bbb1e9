// One request to a server connection thread whose session is logged in and
// has "Memory" open (handle 1) with a cursor (handle 2) on a small table:
// whatever the code and the items, the thread answers with one reply (an
// error reply for anything malformed; none to a ping or a logout) and
// neither reads nor writes outside its buffers.
// Seeds for the statement and filter requests: tests/fuzz/server_request_seeds/
// (statements take handle 3, the first one 790 gives).
// Input: a flags byte (bit 0 deflate, bit 1 the enciphered connection),
// the request code (2 bytes), then items: a length byte (255: the next two
// bytes are the length) and that many bytes each.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/remote/data_server.h"
#include "engine/remote/server_configuration.h"
#include "engine/remote/server_thread.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "tests/fuzz/fuzz_fixture.h"
#include "tests/fuzz/server_connection.h"

namespace {

using namespace nuxtor;
using fuzz_server::kAddress;

// Each connection's process text, so each has an in-memory folder of its
// own and one connection never waits for the other's locks.
constexpr const char* kProcesses[2] = {"fuzz-plain", "fuzz-enciphered"};

using Connection = fuzz_server::TConnection<TServerThread>;

// A connection logged in with "Memory" open (handle 1) and a cursor
// (handle 2) on the table Fuzz.
std::unique_ptr<Connection> Connect(TDatabaseServer& server, bool encrypted) {
  auto connection = std::make_unique<Connection>(server, encrypted, kProcesses[encrypted ? 1 : 0], "fuzz", "fuzz");
  TRemoteCodec& codec = connection->Codec();
  connection->Send(60, [&] {
    codec.PackString("Memory");
    codec.PackBool(false);
  });
  connection->Expect(0);
  connection->Send(140, [&] { codec.PackI32(1); });
  connection->Expect(0);
  connection->Send(150, [&] {
    codec.PackI32(2);
    codec.PackString("Fuzz");
    codec.PackBool(false);
    codec.PackBool(false);
  });
  connection->Expect(0);
  return connection;
}

struct Fixture {
  Fixture() {
    folder = std::filesystem::temp_directory_path() / ("server_request_fuzz." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    InstallExpressionServices(*DataEngine());  // filters are evaluated on the server
    server = &fuzz_server::StartServer(folder);
    // The sessions' work tables (and whatever a request makes there) go to
    // this folder, not to the system's temporary folder shared with
    // everything else.
    TServerConfig config;
    server->Config().GetServer(config);
    config.TempDirectory = folder;
    server->Config().ModifyServer(config);
    server->SetHandleGeneratorFactory([] { return [next = 0]() mutable { return ++next; }; });
    TServerUser user;
    user.Password = "fuzz";
    user.MaxConnections = 1000;
    server->Config().AddUser("fuzz", user);
    for (const char* process : kProcesses) CreateTable(process);
    plain = Connect(*server, false);
    enciphered = Connect(*server, true);
  }

  // Fuzz(Codigo integer primary, Nombre string 20, Notas BLOB) with three
  // records, in the fuzzer's in-memory folder.
  static void CreateTable(const char* process) {
    TDataSession local(DataEngine());
    TDataDirectory* memory =
        local.OpenDataDirectory("Memory", MemoryFolderName(process, kAddress), false, false, false);
    TDataCursor cursor(memory);
    cursor.SetTableName("Fuzz");
    cursor.SetExclusive(true);
    TTableCreateParams params;
    TFieldDefinition code, name, notes;
    code.FieldNum = 1;
    code.FieldName = "Codigo";
    code.DataType = kFieldTypeInteger;
    name.FieldNum = 2;
    name.FieldName = "Nombre";
    name.DataType = kFieldTypeString;
    name.Length = 20;
    notes.FieldNum = 3;
    notes.FieldName = "Notas";
    notes.DataType = kFieldTypeBlob;
    params.FieldDefinitions = {code, name, notes};
    params.IndexDefinitions[0].KeyUnique = true;
    params.IndexDefinitions[0].KeyFieldCount = 1;
    params.IndexDefinitions[0].KeyFields[0] = 1;
    cursor.CreateTable(params, false, true);
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    for (int32_t value = 1; value <= 3; ++value) {
      cursor.InitRecord(record.data());
      cursor.PutFieldByName("Codigo", record.data(), reinterpret_cast<const uint8_t*>(&value));
      cursor.AppendRecord(record.data());
    }
    cursor.CloseCursor();
  }

  // The connection threads end before the engine that serves them.
  ~Fixture() {
    plain.reset();
    enciphered.reset();
    DataEngine()->Reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  Connection& Pick(bool encrypted) {
    std::unique_ptr<Connection>& connection = encrypted ? enciphered : plain;
    if (!connection->Alive()) {
      connection.reset();
      connection = Connect(*server, encrypted);
    }
    return *connection;
  }

  std::string folder;  // the configuration and the temporary folder
  TDatabaseServer* server = nullptr;  // the engine's
  std::unique_ptr<Connection> plain;
  std::unique_ptr<Connection> enciphered;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<fuzz_server::TRequest> request = fuzz_server::ParseRequest(data, size);
  if (!request) return 0;
  ProcessFixture<Fixture>().Pick((request->Flags & 2) != 0).Exchange(*request);
  return 0;
}
