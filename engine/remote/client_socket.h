// TDataSocket: the remote session's connection to a database server over a
// POSIX TCP socket. The host name is resolved when set, else the numeric
// address; the service name, when set, replaces the port. Connecting and
// every send are bounded by the endpoint's time-out; reads never block
// beyond what WaitForData has promised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/remote_connection.h"

namespace nuxtor {

class TDataEngine;

class TDataSocket final : public TRemoteConnection {
 public:
  TDataSocket() = default;
  // Closes the socket when open.
  ~TDataSocket() override;
  TDataSocket(const TDataSocket&) = delete;
  TDataSocket& operator=(const TDataSocket&) = delete;

  bool Connected() const override { return FHandle >= 0; }
  void Connect(const TRemoteEndpoint& endpoint) override;
  void Disconnect() override;
  void Send(const uint8_t* data, size_t size) override;
  void Receive(uint8_t* data, size_t size, int32_t timeout_seconds) override;
  bool WaitForData(int32_t milliseconds) override;
  size_t ReceiveSome(uint8_t* data, size_t size) override;

 private:
  // Disconnects and raises 11276 with the socket error kept.
  [[noreturn]] void Lost(int error_number);

  int FHandle = -1;
  int32_t FTimeOut = 0;  // seconds; 0: unbounded
  std::string FLocation;  // host or address, for errors
};

// Installs the POSIX client as the engine's remote connection factory.
void InstallRemoteClient(TDataEngine& engine);

}  // namespace nuxtor
