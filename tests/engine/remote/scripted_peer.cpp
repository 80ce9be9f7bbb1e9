/*
 * Plays the server's side of the wire protocol for client tests. The constructor already listens,
 * so a client may connect before the script, started by Run on its own thread, reaches Accept.
 * Scripts then usually go through ServeConnect and ServeLogin, which are built on Read and Reply
 * and so on the engine's codec; BuildFrame and AppendItem write the same layout by hand for
 * SendRaw. Connections stay in one list until Close or the destructor ends them.
 */
#include "tests/engine/remote/scripted_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "engine/storage/blowfish.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/md5.h"

namespace remote_test {

using namespace nuxtor;

namespace {

// The limit holds for one wait, not for a whole request: each new piece of data starts it again.
constexpr int kWaitMs = 10000;

bool WaitReadable(int handle) {
  pollfd entry{handle, POLLIN, 0};
  // A connection closed by the client also counts as readable, and the recv that follows then
  // returns 0. A timeout (0) and an error (-1) both give false.
  return poll(&entry, 1, kWaitMs) > 0;
}

// Reads exactly `size` bytes; false when the client closed or went silent.
bool ReadExactly(int handle, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (!WaitReadable(handle)) return false;
    // TCP may deliver a frame in pieces: of 20 bytes, 12 may come first and 8 on the next turn.
    const ssize_t count = recv(handle, data + done, size - done, 0);
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

void MakeCodecCipher(TRemoteCodec& codec, const std::string& password) {
  const TMD5Digest digest = MD5String(password);
  codec.MakeEncryptData(digest.data(), static_cast<uint32_t>(digest.size()));
}

}  // namespace

// Layout: digest in bytes 0 to 15, total size in 16 to 19, compression in 20, code in 21 and 22
// with the low byte first, body size in 23 to 26, then the body from 27.
Bytes BuildFrame(uint16_t code, const Bytes& body, uint8_t compression) {
  Bytes frame(27, 0);
  const TMD5Digest digest = MD5String("NUXTOR2026");
  std::memcpy(frame.data(), digest.data(), 16);
  frame[20] = compression;
  frame[21] = static_cast<uint8_t>(code);
  frame[22] = static_cast<uint8_t>(code >> 8);
  const Bytes size = LittleEndian(static_cast<int32_t>(body.size()));
  std::copy(size.begin(), size.end(), frame.begin() + 23);
  frame.insert(frame.end(), body.begin(), body.end());
  // Rounds up to whole 8-byte blocks: a body of 10 makes 37 bytes, padded to 40. The total is
  // written after this and says 40, while the body size stays 10.
  frame.resize((frame.size() + 7) / 8 * 8, 0);
  const Bytes total = LittleEndian(static_cast<int32_t>(frame.size()));
  std::copy(total.begin(), total.end(), frame.begin() + 16);
  return frame;
}

// An empty value still writes its four length bytes, all zero, so it counts as an item.
void AppendItem(Bytes& body, const Bytes& value) {
  const Bytes length = LittleEndian(static_cast<int32_t>(value.size()));
  body.insert(body.end(), length.begin(), length.end());
  body.insert(body.end(), value.begin(), value.end());
}

void AppendText(Bytes& body, const std::string& text) { AppendItem(body, Text(text)); }

Bytes DecipherWith(const std::string& password, Bytes data) {
  const TMD5Digest digest = MD5String(password);
  TBlowfishData state;
  BFInit(state, digest.data(), static_cast<uint32_t>(digest.size()), nullptr);
  // For 20 bytes this handles offsets 0 and 8 and leaves the last 4. Adding to the offset, instead
  // of subtracting from the size, keeps data shorter than 8 bytes from wrapping around.
  for (size_t offset = 0; offset + 8 <= data.size(); offset += 8) BFDecrypt(state, &data[offset], &data[offset]);
  return data;
}

Bytes TScriptedPeer::EncipherToken(const Bytes& token, const std::string& password) {
  const TMD5Digest digest = MD5String(password);
  TBlowfishData state;
  BFInit(state, digest.data(), static_cast<uint32_t>(digest.size()), nullptr);
  Bytes data = token;
  for (size_t offset = 0; offset + 8 <= data.size(); offset += 8) BFEncrypt(state, &data[offset], &data[offset]);
  return data;
}

TScriptedPeer::TScriptedPeer() {
  FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  EXPECT_EQ(bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(FListener, 8), 0);
  socklen_t length = sizeof address;
  // Port 0 let the system choose, so the real number has to be asked for after the bind.
  getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
  FPort = ntohs(address.sin_port);
}

TScriptedPeer::~TScriptedPeer() {
  // The script uses the listener and the connection list, so it must have ended before they are
  // closed.
  Join();
  for (int connection : FConnections) close(connection);
  close(FListener);
}

void TScriptedPeer::Run(std::function<void(TScriptedPeer&)> script) {
  // The thread owns the script. A second Run needs a Join first, because assigning to a thread
  // that is still joinable ends the process.
  FThread = std::thread([this, script = std::move(script)] { script(*this); });
}

void TScriptedPeer::Join() {
  if (FThread.joinable()) FThread.join();
}

int TScriptedPeer::Accept() {
  if (!WaitReadable(FListener)) {
    ADD_FAILURE() << "no connection came";
    return -1;
  }
  const int connection = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
  FConnections.push_back(connection);
  return connection;
}

std::optional<TReceivedRequest> TScriptedPeer::Read(int connection, bool encrypted) {
  TReceivedRequest request;
  request.Frame.resize(20);
  // A connection of -1, as a failed Accept gives, ends here like a closed one. The first 20 bytes
  // are read alone because they hold the total size that tells how much follows.
  if (connection < 0 || !ReadExactly(connection, request.Frame.data(), 20)) return std::nullopt;
  int32_t total = 0;
  std::memcpy(&total, &request.Frame[16], 4);
  // 27 is the bare header. The upper limit of 16 MiB keeps a garbled size from causing a huge
  // allocation.
  if (total < 27 || total > (1 << 24)) {
    ADD_FAILURE() << "bad request size " << total;
    return std::nullopt;
  }
  request.Frame.resize(static_cast<size_t>(total));
  if (!ReadExactly(connection, request.Frame.data() + 20, static_cast<size_t>(total) - 20)) return std::nullopt;
  TRemoteCodec codec(DataEngine());
  if (encrypted) {
    MakeCodecCipher(codec, "quorbantixy");
    // Must be set before SetIncoming, which is handed the frame still enciphered.
    codec.SetIsEncrypted(true);
  }
  EXPECT_EQ(codec.SetIncoming(request.Frame), TIncomingState::Complete);
  codec.BeginUnpack();
  request.Code = codec.ReplyHeader().ResultCode;  // the request code sits where a reply's result does
  while (codec.RemainingReplySize() > 0) {
    Bytes item;
    codec.UnpackBytes(item);
    request.Items.push_back(std::move(item));
  }
  return request;
}

void TScriptedPeer::Reply(int connection, uint16_t result_code, const std::function<void(TRemoteCodec&)>& pack,
                          bool encrypted) {
  TRemoteCodec codec(DataEngine());
  if (encrypted) {
    MakeCodecCipher(codec, "quorbantixy");
    codec.SetIsEncrypted(true);
  }
  // Requests and replies keep their code in the same header field, so the result goes in through
  // the request setter.
  codec.SetRequestCode(result_code);
  codec.BeginPack();
  if (pack) pack(codec);
  codec.EndPack();
  const auto message = codec.OutgoingMessage();
  SendRaw(connection, Bytes(message.begin(), message.end()));
}

void TScriptedPeer::SendRaw(int connection, const Bytes& bytes) {
  if (connection < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it the
    // signal would end the whole test process.
    const ssize_t count = send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (count <= 0) return;
    done += static_cast<size_t>(count);
  }
}

void TScriptedPeer::Close(int connection) {
  for (int& open : FConnections) {
    if (open == connection) {
      close(open);
      // Forgetting the number keeps the destructor from closing it again, when the system may have
      // given it to another file.
      open = -1;
    }
  }
}

void TScriptedPeer::ServeConnect(int connection, int64_t version, int32_t id, bool encrypted) {
  const auto request = Read(connection);
  if (!request) {
    ADD_FAILURE() << "no connection exchange";
    return;
  }
  EXPECT_EQ(request->Code, 0);
  (void)encrypted;  // the exchange itself is never enciphered
  Reply(connection, 0, [&](TRemoteCodec& codec) {
    codec.PackI32(id);
    codec.PackI64(version);
    // The client has to expect the same items: version 43200 gives four, a version below 42300
    // only three.
    if (version >= 42300) codec.PackI32(1);
    codec.PackString("SCRIPTEDSERVER");
  });
}

// Returns the login so that a script can check its items. If none came, the failure is recorded,
// nothing is sent and an empty request comes back.
TReceivedRequest TScriptedPeer::ServeLogin(int connection, uint16_t result, const Bytes& token, bool encrypted) {
  auto request = Read(connection, encrypted);
  if (!request) {
    ADD_FAILURE() << "no login";
    return {};
  }
  EXPECT_EQ(request->Code, 20);
  Reply(connection, result, [&](TRemoteCodec& codec) {
    if (!token.empty()) {
      // The token is enciphered by itself even when `encrypted` is false; when it is true, the
      // whole frame is enciphered over it. Without a token the reply has no items.
      const Bytes enciphered = EncipherToken(token);
      codec.Pack(enciphered.data(), enciphered.size());
    }
  }, encrypted);
  return *request;
}

}  // namespace remote_test
