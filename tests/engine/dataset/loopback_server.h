// A database server played inside the test: the remote session's transport
// hands every whole request to a script, which answers it with a result
// code and a body. Enough of the wire to drive connection, login,
// administration and logout of a session component without a real server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_request.h"

namespace nuxtor::session_test {

class LoopbackServer {
 public:
  // Reads the request from `request` (unpacking started) and packs the
  // reply body into `reply`; returns the result code, or kNoReply to leave
  // the request unanswered.
  using TScript = std::function<uint16_t(uint16_t request_code, TRemoteCodec& request, TRemoteCodec& reply)>;

  static constexpr uint16_t kNoReply = 0xFFFF;

  explicit LoopbackServer(TScript script) : script_(std::move(script)) {}

  // Installs a transport factory on the engine (inactive) that connects to
  // this server; Uninstall takes it off again.
  void Install();
  static void Uninstall();

  // The request codes received, in order.
  const std::vector<uint16_t>& Requests() const { return requests_; }

  // The login block of request 20 taken apart: user name and password.
  static void ReadLogin(TRemoteCodec& request, std::string& user_name, std::string& password);
  // The connection reply of request 0: this server's session ID and version.
  static void PackConnectReply(TRemoteCodec& reply);

 private:
  friend class LoopbackConnection;
  // One whole request in, its reply out.
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& message);

  TScript script_;
  std::vector<uint16_t> requests_;
};

}  // namespace nuxtor::session_test
