// The server's sockets on POSIX: a listening socket bound to an address (or
// to all addresses) and the socket of one accepted connection. Every wait is
// bounded by the caller's time-out; sends use MSG_NOSIGNAL so a peer that
// goes away never raises a signal.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace nuxtor {

// One accepted connection.
class TDataClientSocket {
 public:
  TDataClientSocket(int handle, std::string remote_address);
  // Closes the socket.
  ~TDataClientSocket();
  TDataClientSocket(const TDataClientSocket&) = delete;
  TDataClientSocket& operator=(const TDataClientSocket&) = delete;

  bool Connected() const { return !FClosed.load(); }
  // The peer's address; an IPv4 peer on a dual-stack socket in dotted form.
  const std::string& RemoteAddress() const { return FRemoteAddress; }
  bool IsLoopback() const;
  // True when bytes (or the peer's close) can be read within `milliseconds`.
  bool WaitForData(int32_t milliseconds);
  // What has arrived, at most `size` bytes; 0 when the peer closed or the
  // read failed (the socket then counts as closed).
  size_t ReceiveSome(uint8_t* data, size_t size);
  // All `size` bytes, each wait for room bounded by `timeout_ms`; false
  // (and closed) on failure or time-out.
  bool SendAll(const uint8_t* data, size_t size, int32_t timeout_ms);
  // Shuts the connection down so that a thread blocked on it wakes; the
  // handle itself is released by the destructor. Never raises.
  void Close();

 private:
  const int FHandle;
  const std::string FRemoteAddress;
  std::atomic<bool> FClosed{false};
};

// A listening socket.
class TBindServerSocket {
 public:
  TBindServerSocket() = default;
  ~TBindServerSocket();
  TBindServerSocket(const TBindServerSocket&) = delete;
  TBindServerSocket& operator=(const TBindServerSocket&) = delete;

  // Binds `address` (empty: all addresses) and `port` (0: a free port) and
  // listens; raises NUXTOR_REMOTECONNECT with the system's reason on failure.
  void Open(const std::string& address, int32_t port);
  void Close();
  bool Active() const { return FHandle >= 0; }
  // The port actually bound.
  int32_t Port() const { return FPort; }
  // The address actually bound, numeric.
  const std::string& BoundAddress() const { return FBoundAddress; }
  // Waits up to `milliseconds` for a connection; null when none came.
  std::unique_ptr<TDataClientSocket> Accept(int32_t milliseconds);

 private:
  int FHandle = -1;
  int32_t FPort = 0;
  std::string FBoundAddress;
};

}  // namespace nuxtor
