// A scripted database server for the client tests: a loopback listener on a
// free port whose script, run on a thread of its own, accepts connections,
// reads request frames and answers with frames of the engine's own codec or
// with raw bytes. Every wait is bounded, so a client that never comes fails
// the test instead of hanging it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/remote_request.h"

namespace remote_test {

using Bytes = std::vector<uint8_t>;

// One request as the peer received it: the raw frame and its unpacked items.
struct TReceivedRequest {
  Bytes Frame;
  uint16_t Code = 0;
  std::vector<Bytes> Items;
};

class TScriptedPeer {
 public:
  // Listens on 127.0.0.1 at a free port.
  TScriptedPeer();
  // Closes the listener and waits for the script.
  ~TScriptedPeer();
  TScriptedPeer(const TScriptedPeer&) = delete;
  TScriptedPeer& operator=(const TScriptedPeer&) = delete;

  int32_t Port() const { return FPort; }
  // Starts `script` on the peer's thread.
  void Run(std::function<void(TScriptedPeer&)> script);
  // Waits for the script to end.
  void Join();

  // ---- For scripts. Failures are reported to GoogleTest.
  // The next connection (bounded wait); -1 when none came.
  int Accept();
  // The next request on `connection`, deciphered when `encrypted`; nullopt
  // when the client closed (or nothing came in time).
  std::optional<TReceivedRequest> Read(int connection, bool encrypted = false);
  // A reply frame: `pack` adds the items; towards a peer that enciphers,
  // the frame is enciphered.
  void Reply(int connection, uint16_t result_code, const std::function<void(nuxtor::TRemoteCodec&)>& pack = {},
             bool encrypted = false);
  void SendRaw(int connection, const Bytes& bytes);
  void Close(int connection);
  // The usual exchanges: the connection exchange answered as a server of
  // `version` (a build number only from 4.23 on) with session ID `id`, and
  // a login answered with `result` and, when given, a reconnect token.
  void ServeConnect(int connection, int64_t version = 43200, int32_t id = 7, bool encrypted = false);
  TReceivedRequest ServeLogin(int connection, uint16_t result = 0, const Bytes& token = {}, bool encrypted = false);
  // A 16-byte token enciphered as the login block is (default password).
  static Bytes EncipherToken(const Bytes& token, const std::string& password = "quorbantixy");

 private:
  int FListener = -1;
  int32_t FPort = 0;
  std::thread FThread;
  std::vector<int> FConnections;
};

// A frame as a peer writes it by hand: header with the signature digest
// computed from "NUXTOR2026", `body`, zero padding to 8.
Bytes BuildFrame(uint16_t code, const Bytes& body, uint8_t compression = 0);
// Appends one item (length, bytes) to `body`.
void AppendItem(Bytes& body, const Bytes& value);
void AppendText(Bytes& body, const std::string& text);
// The bytes of a text, as an item carries them.
inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
// The little-endian bytes of an integer.
template <typename Integer>
Bytes LittleEndian(Integer value) {
  Bytes bytes(sizeof(Integer));
  for (size_t i = 0; i < sizeof(Integer); ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  return bytes;
}

// Deciphers `data` with the cipher state of `password`'s digest, as the
// engine enciphers whole 8-byte blocks (a shorter tail stays plain).
Bytes DecipherWith(const std::string& password, Bytes data);

}  // namespace remote_test
