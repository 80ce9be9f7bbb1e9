// One client connection of the fuzz targets to a server thread (a listener's
// TServerThread or TAdminThread) on one end of a socket pair, the
// fuzzer's codec on the other: no network, the thread's own frames,
// enciphering and dispatch. The constructor runs the connection exchange and
// logs in; any other setup step that is not answered as expected aborts.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/remote/data_server.h"
#include "engine/remote/server_configuration.h"
#include "engine/remote/server_socket.h"
#include "engine/remote/server_thread.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/remote_request.h"

namespace fuzz_server {

using namespace nuxtor;

inline constexpr const char* kAddress = "127.0.0.1";
inline constexpr uint16_t kCallbackReply = 11284;

// The engine as a server with its configuration file in `folder` (which
// exists) and its listeners closed; a failed login is not delayed.
inline TDatabaseServer& StartServer(const std::string& folder) {
  TDataEngine& engine = *DataEngine();
  engine.SetIsServer(true);
  InstallDataServer(engine);
  TServerSettings settings;
  settings.ConfigFileName = folder + "/fuzz.scf";
  engine.Initialize("", settings);
  auto* server = dynamic_cast<TDatabaseServer*>(engine.Server());
  if (server == nullptr) std::abort();
  server->SetLoginFailureDelay(0);
  return *server;
}

// The fuzzer's request: a flags byte (bit 0 deflate, bit 1 the enciphered
// connection where the listener takes both), the code (2 bytes,
// little-endian) and the items.
struct TRequest {
  uint8_t Flags = 0;
  uint16_t Code = 0;
  std::vector<std::vector<uint8_t>> Items;
};
// The items of the fuzzer's bytes: a length byte (255: the next two bytes
// are the length) and that many bytes each.
inline std::vector<std::vector<uint8_t>> SplitItems(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> items;
  size_t at = 0;
  while (at < size) {
    size_t length = data[at++];
    if (length == 255 && at + 2 <= size) {
      length = data[at] | (data[at + 1] << 8);
      at += 2;
    }
    length = std::min(length, size - at);
    items.emplace_back(data + at, data + at + length);
    at += length;
  }
  return items;
}

// None for fewer than 3 bytes or a code that begins or ends a connection
// (0, 10, 30): the fixture's connections stay logged in.
inline std::optional<TRequest> ParseRequest(const uint8_t* data, size_t size) {
  if (size < 3) return std::nullopt;
  TRequest request{data[0], static_cast<uint16_t>(data[1] | (data[2] << 8)), SplitItems(data + 3, size - 3)};
  if (request.Code == 0 || request.Code == 10 || request.Code == 30) return std::nullopt;
  return request;
}

template <typename Thread>
class TConnection {
 public:
  // Connected as `process` (enciphered when asked) and logged in as `user`
  // with `password` (each at most 10 characters).
  TConnection(TDatabaseServer& server, bool encrypted, const std::string& process, const std::string& user,
              const std::string& password)
      : FCodec(DataEngine()) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
    FHandle = ends[0];
    FThread = std::make_unique<Thread>(&server, std::make_unique<TDataClientSocket>(ends[1], kAddress));
    FRunner = std::thread([this] { FThread->ClientExecute(); });
    const TMD5Digest& digest = server.EncryptionDigest();
    FCodec.MakeEncryptData(digest.data(), static_cast<uint32_t>(digest.size()));
    FCodec.SetInitializingConnection(true);
    Send(0, [&] {
      FCodec.PackI64(kClientEngineVersion);
      FCodec.PackBool(encrypted);
      FCodec.PackString(process);
      FCodec.PackI32(1);
    });
    Expect(0);
    FCodec.SetInitializingConnection(false);
    FCodec.SetIsEncrypted(encrypted);
    // The login block: the user and the password, each a length byte and
    // its letters, enciphered.
    std::vector<uint8_t> block(16, 0);
    block[0] = static_cast<uint8_t>(user.size());
    std::copy(user.begin(), user.end(), block.begin() + 1);
    block[1 + user.size()] = static_cast<uint8_t>(password.size());
    std::copy(password.begin(), password.end(), block.begin() + 2 + static_cast<std::ptrdiff_t>(user.size()));
    FCodec.EncipherBlock(block.data(), static_cast<uint32_t>(block.size()));
    Send(20, [&] {
      FCodec.PackI32(static_cast<int32_t>(block.size()));
      FCodec.Pack(block.data(), block.size());
    });
    Expect(0);
  }
  ~TConnection() {
    shutdown(FHandle, SHUT_RDWR);
    FRunner.join();
    close(FHandle);
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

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

  // Sends the request's items, as SplitItems takes them from the fuzzer's
  // bytes.
  void SendItems(uint16_t code, const std::vector<std::vector<uint8_t>>& items, uint8_t compression) {
    Send(
        code,
        [&] {
          for (const std::vector<uint8_t>& item : items) FCodec.Pack(item.data(), item.size());
        },
        compression);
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

  // A setup step's reply must be `code`.
  void Expect(int32_t code) {
    const int32_t result = FinalReply();
    if (result == code) return;
    std::fprintf(stderr, "setting up the connection: result %d\n", result);
    std::abort();
  }

  // Sends `request`; every request but a ping must be answered.
  void Exchange(const TRequest& request) {
    SendItems(request.Code, request.Items, (request.Flags & 1) != 0 ? 6 : 0);
    if (request.Code == kRequestPingCode) return;
    if (FinalReply() < 0) {
      std::fprintf(stderr, "no reply to request %u\n", request.Code);
      std::abort();
    }
  }

  TRemoteCodec& Codec() { return FCodec; }

 private:
  int FHandle = -1;
  TRemoteCodec FCodec;
  std::unique_ptr<Thread> FThread;
  std::thread FRunner;
};

}  // namespace fuzz_server
