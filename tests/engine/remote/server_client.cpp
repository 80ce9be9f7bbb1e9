/*
 * Gives the server tests two ways to reach a server on the loopback address. MakeSession returns a
 * session that is set up but not yet connected or logged in, so a test can check each of those
 * steps by itself. RawClient connects in its constructor and works through a codec: Request packs
 * and sends one frame, and Reply feeds received bytes to the codec until it has a whole message.
 * Both rest on the one shared DataEngine.
 */
#include "tests/engine/remote/server_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/remote/client_socket.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/remote_session.h"
#include "tests/engine/storage/storage_test_helpers.h"

namespace server_test {

using namespace nuxtor;

uint16_t CodeOf(const std::function<void()>& action) { return storage_test::ErrorOf(action); }

std::unique_ptr<TDataSession> MakeSession(int port, const std::string& user, const std::string& password,
                                          bool encrypted) {
  // An active engine already has its client (installing needs it inactive).
  if (!DataEngine()->Initialized()) InstallRemoteClient(*DataEngine());
  auto session = std::make_unique<TDataSession>(DataEngine());
  session->SetIsRemote(true);
  session->SetAddress("127.0.0.1");
  session->SetIsEncrypted(encrypted);
  session->Remote().SetPort(port);
  session->Remote().SetTimeOut(10);
  session->Remote().SetUserName(user);
  session->Remote().SetPassword(password);
  return session;
}

RawClient::RawClient(int port) : codec_(DataEngine()) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A socket that could not be created ends up here as well, because connect fails on -1. Nothing
  // is thrown; fd_ stays at -1, which is what Connected reports.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
  // Nothing in this class clears this state again; a test that needs another one sets it through
  // Codec().
  codec_.SetInitializingConnection(true);
}

RawClient::~RawClient() {
  if (fd_ >= 0) close(fd_);
}

bool RawClient::SendBytes(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error return; without it SIGPIPE would end the whole test program.
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool RawClient::Request(uint16_t code, const std::function<void(TRemoteCodec&)>& pack) {
  codec_.SetRequestCode(code);
  codec_.BeginPack();
  // An empty `pack` is allowed and sends a request without parameters.
  if (pack) pack(codec_);
  codec_.EndPack();
  const auto message = codec_.OutgoingMessage();
  return SendBytes(std::vector<uint8_t>(message.begin(), message.end()));
}

std::optional<uint16_t> RawClient::Reply() {
  codec_.ResetIncoming();
  for (;;) {
    pollfd entry{fd_, POLLIN, 0};
    // The ten seconds apply to each wait and start again after every piece received.
    if (poll(&entry, 1, 10000) <= 0) return std::nullopt;
    const auto space = codec_.IncomingSpace();
    const ssize_t n = recv(fd_, space.data(), space.size(), 0);
    if (n <= 0) return std::nullopt;
    const TIncomingState state = codec_.IncomingReceived(static_cast<size_t>(n));
    if (state == TIncomingState::Rejected) return std::nullopt;
    if (state == TIncomingState::Complete) break;
  }
  // Has to come before the result code is read. Any further values of the reply can then be
  // unpacked through Codec().
  codec_.BeginUnpack();
  return codec_.GetResultCode();
}

bool RawClient::ClosedByPeer() {
  for (;;) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, 15000) <= 0) return false;
    uint8_t byte[512];
    const ssize_t n = recv(fd_, byte, sizeof byte, 0);
    // Bytes still on their way are read and dropped first, since the end only shows after them. A
    // reset connection counts as closed too.
    if (n <= 0) return true;
  }
}

std::optional<uint16_t> RawClient::ConnectionExchange(int64_t version, bool encrypted) {
  if (!Request(0, [&](TRemoteCodec& codec) {
        codec.PackI64(version);
        codec.PackBool(encrypted);
        codec.PackString("testhost4242");
        codec.PackI32(kClientThreadValue);
      })) {
    // A request that could not be sent looks the same to the caller as a reply that did not come.
    return std::nullopt;
  }
  return Reply();
}

}  // namespace server_test
