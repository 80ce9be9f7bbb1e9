// The transport of a remote session: one connection to a database server
// over which whole requests go out and whole replies come back. The client
// subsystem implements it and installs a factory on the engine
// (TDataEngine::SetRemoteConnectionFactory); until then every connection the
// engine hands out refuses to connect or transfer with NUXTOR_UNSUPPORTED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace nuxtor {

// Where a remote session connects.
struct TRemoteEndpoint {
  std::string Host;     // host name; used when not empty
  std::string Address;  // numeric address otherwise
  int32_t Port = 0;
  std::string Service;  // service name; overrides the port when not empty
  int32_t TimeOut = 0;  // seconds bounding the connect and each send; 0: no bound
};

class TRemoteConnection {
 public:
  virtual ~TRemoteConnection() = default;

  virtual bool Connected() const = 0;
  // Opens the connection; raises 11280 (cannot connect) on failure.
  virtual void Connect(const TRemoteEndpoint& endpoint) = 0;
  // Closes the connection when open; never raises.
  virtual void Disconnect() = 0;
  // Sends all `size` bytes; on failure disconnects and raises 11276.
  virtual void Send(const uint8_t* data, size_t size) = 0;
  // Receives exactly `size` bytes, waiting at most `timeout_seconds` for
  // data; on failure or time-out disconnects and raises 11276.
  virtual void Receive(uint8_t* data, size_t size, int32_t timeout_seconds) = 0;
  // True when bytes (or the peer's close) can be read within `milliseconds`.
  virtual bool WaitForData(int32_t milliseconds) = 0;
  // Reads what has arrived, at most `size` bytes, without waiting for more;
  // 0 when the peer has closed. Raises 11276 on a failure.
  virtual size_t ReceiveSome(uint8_t* data, size_t size) = 0;
};

using TRemoteConnectionFactory = std::function<std::unique_ptr<TRemoteConnection>()>;

// A connection for a build without the remote client: never connected;
// Connect, Send and Receive raise NUXTOR_UNSUPPORTED.
std::unique_ptr<TRemoteConnection> MakeUnsupportedRemoteConnection();

}  // namespace nuxtor
