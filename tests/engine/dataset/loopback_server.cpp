/*
 * Plays the remote server inside the test process, so that client sessions can be tested without a
 * network. Installing it makes the engine create loopback connections; what a client sends is
 * gathered, cut into whole messages and answered by the test's script. The reply is ready before
 * Send returns, so receiving only takes bytes from a queue and no thread or waiting is involved.
 */
#include "tests/engine/dataset/loopback_server.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/md5.h"

namespace nuxtor::session_test {

namespace {

constexpr size_t kTotalSizeOffset = 16;
constexpr size_t kHeaderSize = 27;

// Reads the four-byte size at offset 16, lowest byte first: 2C 01 00 00 gives 300. The caller must
// already hold those bytes, which Send ensures by waiting for a full header.
int32_t ReadTotal(const std::vector<uint8_t>& bytes) {
  int32_t total = 0;
  for (int i = 3; i >= 0; --i) total = total << 8 | bytes[kTotalSizeOffset + static_cast<size_t>(i)];
  return total;
}

}  // namespace

class LoopbackConnection : public TRemoteConnection {
 public:
  explicit LoopbackConnection(LoopbackServer& server) : server_(server) {}
  bool Connected() const override { return connected_; }
  void Connect(const TRemoteEndpoint&) override { connected_ = true; }
  // Dropping both queues keeps half a request or an unread reply from leaking into the next
  // connection.
  void Disconnect() override {
    connected_ = false;
    inbound_.clear();
    outbound_.clear();
  }
  void Send(const uint8_t* data, size_t size) override {
    inbound_.insert(inbound_.end(), data, data + size);
    // One Send may carry part of a message or several. The total counts the header too, so exactly
    // that many bytes are removed, and an incomplete rest stays for the next call.
    while (inbound_.size() >= kHeaderSize) {
      const auto total = static_cast<size_t>(ReadTotal(inbound_));
      if (inbound_.size() < total) break;
      std::vector<uint8_t> message(inbound_.begin(), inbound_.begin() + static_cast<ptrdiff_t>(total));
      inbound_.erase(inbound_.begin(), inbound_.begin() + static_cast<ptrdiff_t>(total));
      const std::vector<uint8_t> reply = server_.Answer(message);
      outbound_.insert(outbound_.end(), reply.begin(), reply.end());
    }
  }
  void Receive(uint8_t* data, size_t size, int32_t) override {
    // All or nothing: since replies are produced inside Send, bytes missing now would not arrive
    // by waiting, so the error is raised at once and the timeout is ignored.
    if (outbound_.size() < size) NUXTORError(11276);
    std::memcpy(data, outbound_.data(), size);
    outbound_.erase(outbound_.begin(), outbound_.begin() + static_cast<ptrdiff_t>(size));
  }
  bool WaitForData(int32_t) override { return !outbound_.empty(); }
  // Takes what there is, up to the size asked for, and returns 0 when the queue is empty.
  size_t ReceiveSome(uint8_t* data, size_t size) override {
    const size_t count = std::min(size, outbound_.size());
    std::memcpy(data, outbound_.data(), count);
    outbound_.erase(outbound_.begin(), outbound_.begin() + static_cast<ptrdiff_t>(count));
    return count;
  }

 private:
  LoopbackServer& server_;
  bool connected_ = false;
  std::vector<uint8_t> inbound_;
  std::vector<uint8_t> outbound_;
};

// The factory and its connections refer to this object, so it must outlive them; call Uninstall
// before it goes away.
void LoopbackServer::Install() {
  DataEngine()->SetRemoteConnectionFactory([this] { return std::make_unique<LoopbackConnection>(*this); });
}

void LoopbackServer::Uninstall() { DataEngine()->SetRemoteConnectionFactory(nullptr); }

std::vector<uint8_t> LoopbackServer::Answer(const std::vector<uint8_t>& message) {
  TRemoteCodec request(DataEngine());
  request.SetIncoming(message);
  request.BeginUnpack();
  const uint16_t code = request.GetResultCode();  // one header layout both ways
  // Noted before the script runs, so requests left without a reply are recorded as well.
  requests_.push_back(code);
  TRemoteCodec reply(DataEngine());
  reply.BeginPack();
  // The script reads the request's body and packs the reply's body; its return value becomes the
  // reply's code, or kNoReply to stay silent.
  const uint16_t result = script_(code, request, reply);
  if (result == kNoReply) return {};
  reply.SetRequestCode(result);
  reply.EndPack();
  const std::span<const uint8_t> bytes = reply.OutgoingMessage();
  // Copied because the span refers to the local codec, which ends with this call.
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void LoopbackServer::ReadLogin(TRemoteCodec& request, std::string& user_name, std::string& password) {
  request.UnpackI32();
  std::vector<uint8_t> block;
  request.UnpackBytes(block);
  // A separate codec deciphers the block, leaving the request's own state alone.
  TRemoteCodec cipher(DataEngine());
  const TMD5Digest key = MD5String("quorbantixy");
  cipher.MakeEncryptData(key.data(), static_cast<uint32_t>(key.size()));
  cipher.DecipherBlock(block.data(), static_cast<uint32_t>(block.size()));
  // Two texts, each after a length byte: for 3 'a' 'n' 'a' 1 'x' the second length is at index 4
  // and the password starts at 5.
  const size_t user_length = block.at(0);
  user_name.assign(reinterpret_cast<const char*>(block.data()) + 1, user_length);
  const size_t password_length = block.at(1 + user_length);
  password.assign(reinterpret_cast<const char*>(block.data()) + 2 + user_length, password_length);
}

void LoopbackServer::PackConnectReply(TRemoteCodec& reply) {
  reply.PackI32(77);                    // the server's ID of the session
  reply.PackI64(kClientEngineVersion);  // the same version as the client
  reply.PackI32(1);                     // build
}

}  // namespace nuxtor::session_test
