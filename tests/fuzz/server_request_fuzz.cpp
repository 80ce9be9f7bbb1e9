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
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/remote/data_server.h"
#include "engine/remote/server_configuration.h"
#include "engine/remote/server_socket.h"
#include "engine/remote/server_thread.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/remote_request.h"

namespace {

using namespace nuxtor;

// Each connection's process text, so each has an in-memory folder of its
// own and one connection never waits for the other's locks.
constexpr const char* kProcesses[2] = {"fuzz-plain", "fuzz-enciphered"};
constexpr const char* kAddress = "127.0.0.1";
constexpr uint16_t kCallbackReply = 11284;

// One connection: the server's thread on one end of a socket pair, the
// fuzzer's codec on the other.
class Connection {
 public:
  Connection(TDatabaseServer& server, bool encrypted) : FCodec(DataEngine()) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
    FHandle = ends[0];
    FThread = std::make_unique<TServerThread>(&server, std::make_unique<TDataClientSocket>(ends[1], kAddress));
    FRunner = std::thread([this] { FThread->ClientExecute(); });
    const TMD5Digest& digest = server.EncryptionDigest();
    FCodec.MakeEncryptData(digest.data(), static_cast<uint32_t>(digest.size()));
    FCodec.SetInitializingConnection(true);
    Send(0, [&] {
      FCodec.PackI64(kClientEngineVersion);
      FCodec.PackBool(encrypted);
      FCodec.PackString(kProcesses[encrypted ? 1 : 0]);
      FCodec.PackI32(1);
    });
    Expect(0);
    FCodec.SetInitializingConnection(false);
    FCodec.SetIsEncrypted(encrypted);
    std::vector<uint8_t> block(16, 0);
    block[0] = 4;
    std::copy_n("fuzz", 4, block.begin() + 1);
    block[5] = 4;
    std::copy_n("fuzz", 4, block.begin() + 6);
    FCodec.EncipherBlock(block.data(), static_cast<uint32_t>(block.size()));
    Send(20, [&] {
      FCodec.PackI32(static_cast<int32_t>(block.size()));
      FCodec.Pack(block.data(), block.size());
    });
    Expect(0);
    Send(60, [&] {
      FCodec.PackString("Memory");
      FCodec.PackBool(false);
    });
    Expect(0);
    Send(140, [&] { FCodec.PackI32(1); });
    Expect(0);
    Send(150, [&] {
      FCodec.PackI32(2);
      FCodec.PackString("Fuzz");
      FCodec.PackBool(false);
      FCodec.PackBool(false);
    });
    Expect(0);
  }
  ~Connection() {
    shutdown(FHandle, SHUT_RDWR);
    FRunner.join();
    close(FHandle);
  }

  bool Alive() const { return !FThread->Finished(); }

  template <typename Pack>
  void Send(uint16_t code, Pack pack, uint8_t compression = 0) {
    FCodec.SetRequestCode(code);
    FCodec.SetCompression(compression);
    FCodec.BeginPack();
    pack();
    FCodec.EndPack();
    const auto message = FCodec.OutgoingMessage();
    for (size_t sent = 0; sent < message.size();) {
      const ssize_t n = send(FHandle, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;  // the fuzzer's timers interrupt calls
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  // The result code of the next reply; -1 when none came.
  int32_t Reply() {
    FCodec.ResetIncoming();
    for (;;) {
      pollfd entry{FHandle, POLLIN, 0};
      const int ready = poll(&entry, 1, 20000);
      if (ready < 0 && errno == EINTR) continue;  // a signal, not a silent server
      if (ready <= 0) return -1;
      const auto space = FCodec.IncomingSpace();
      const ssize_t n = recv(FHandle, space.data(), space.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      const TIncomingState state = FCodec.IncomingReceived(static_cast<size_t>(n));
      if (state == TIncomingState::Rejected) std::abort();  // the server's frames are always sound
      if (state == TIncomingState::Complete) break;
    }
    FCodec.BeginUnpack();
    return FCodec.GetResultCode();
  }

  // The final reply, answering interim ones on the way.
  int32_t FinalReply() {
    for (;;) {
      const int32_t code = Reply();
      if (code != kCallbackReply) return code;
      const uint16_t type = FCodec.UnpackU16();
      // The two-way ones wait for an answer: no password, no record, stop
      // (also a statement's abort question).
      if (type == 6) {
        Send(780, [&] {
          FCodec.PackBool(false);
          FCodec.PackBool(true);
        });
      } else if (type == 0 || type == 1 || type == 3) {
        Send(780, [&] { FCodec.PackBool(false); });
      }
    }
  }

  TRemoteCodec& Codec() { return FCodec; }

 private:
  void Expect(int32_t code) {
    const int32_t result = FinalReply();
    if (result == code) return;
    std::fprintf(stderr, "setting up the connection: result %d\n", result);
    std::abort();
  }

  int FHandle = -1;
  TRemoteCodec FCodec;
  std::unique_ptr<TServerThread> FThread;
  std::thread FRunner;
};

struct Fixture {
  Fixture() {
    folder = std::filesystem::temp_directory_path() / ("server_request_fuzz." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    TDataEngine& engine = *DataEngine();
    engine.SetIsServer(true);
    InstallDataServer(engine);
    InstallExpressionServices(engine);  // filters are evaluated on the server
    TServerSettings settings;
    settings.ConfigFileName = folder + "/fuzz.scf";
    engine.Initialize("", settings);  // the listeners stay closed
    server = dynamic_cast<TDatabaseServer*>(engine.Server());
    if (server == nullptr) std::abort();
    server->SetLoginFailureDelay(0);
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
    plain = std::make_unique<Connection>(*server, false);
    enciphered = std::make_unique<Connection>(*server, true);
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
      connection = std::make_unique<Connection>(*server, encrypted);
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
  static Fixture* fixture = [] {
    auto* made = new Fixture();
    std::atexit([] { delete fixture; });
    return made;
  }();
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const uint16_t code = static_cast<uint16_t>(data[1] | (data[2] << 8));
  // These begin or end a connection: the fixture's stay logged in.
  if (code == 0 || code == 10 || code == 30) return 0;
  Connection& connection = fixture->Pick((flags & 2) != 0);
  TRemoteCodec& codec = connection.Codec();
  connection.Send(
      code,
      [&] {
        size_t at = 3;
        while (at < size) {
          size_t length = data[at++];
          if (length == 255 && at + 2 <= size) {
            length = data[at] | (data[at + 1] << 8);
            at += 2;
          }
          length = std::min(length, size - at);
          codec.Pack(data + at, length);
          at += length;
        }
      },
      (flags & 1) != 0 ? 6 : 0);
  if (code == 1) return 0;  // a ping is not answered
  if (connection.FinalReply() < 0) {  // every request is answered
    std::fprintf(stderr, "no reply to request %u\n", code);
    std::abort();
  }
  return 0;
}
