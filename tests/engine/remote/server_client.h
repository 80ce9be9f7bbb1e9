// Clients of the server tests: the landed remote session (as the program
// uses it) and a raw connection that sends hand-made frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/data_session.h"
#include "engine/storage/remote_request.h"

namespace server_test {

// The error code `action` raises, 0 when none.
uint16_t CodeOf(const std::function<void()>& action);

// A remote session on 127.0.0.1:`port`.
std::unique_ptr<nuxtor::TDataSession> MakeSession(int port, const std::string& user, const std::string& password,
                                                  bool encrypted = false);

// One TCP connection that speaks frames built with the codec.
class RawClient {
 public:
  explicit RawClient(int port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  nuxtor::TRemoteCodec& Codec() { return codec_; }
  // Sends raw bytes; false when the peer is gone.
  bool SendBytes(const std::vector<uint8_t>& bytes);
  // Packs request `code` with `pack`, sends it.
  bool Request(uint16_t code, const std::function<void(nuxtor::TRemoteCodec&)>& pack);
  // The next reply's result code once whole (unpacked into the codec), or
  // none when the connection closed or nothing came within 10 s.
  std::optional<uint16_t> Reply();
  // True when the server closed the connection within 10 s.
  bool ClosedByPeer();
  // Code 0 with `version`, not enciphered.
  std::optional<uint16_t> ConnectionExchange(int64_t version = 43200, bool encrypted = false);

 private:
  int fd_ = -1;
  nuxtor::TRemoteCodec codec_;
};

}  // namespace server_test
