/*
 * Gives the engine a TCP connection to a database server. Connect resolves the endpoint and tries
 * its addresses in turn until one accepts; sending and receiving then use non-blocking calls and
 * poll whenever the socket is not ready. FHandle is the shared state, with -1 for no connection. A
 * transfer that fails goes through Lost, which closes the socket before raising, so the object can
 * be connected again.
 */
#include "engine/remote/client_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/remote/socket_wait.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

// Milliseconds for poll: -1 waits without bound.
int PollTimeout(int32_t seconds) { return seconds <= 0 ? -1 : seconds * 1000; }

// Connects one resolved address within the time-out; the handle, or -1.
int ConnectAddress(const addrinfo& address, int32_t timeout_seconds, int& error_number) {
  const int handle = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (handle < 0) {
    error_number = errno;
    return -1;
  }
  const int flags = fcntl(handle, F_GETFL, 0);
  // Without blocking, connect returns EINPROGRESS at once and the wait can be bounded by poll. The
  // old flags are kept for restoring below.
  fcntl(handle, F_SETFL, flags | O_NONBLOCK);
  int result = connect(handle, address.ai_addr, address.ai_addrlen);
  if (result < 0 && errno == EINPROGRESS) {
    result = PollSocket(handle, POLLOUT, PollTimeout(timeout_seconds));
    if (result > 0) {
      int socket_error = 0;
      socklen_t length = sizeof socket_error;
      // Becoming writable means only that the attempt has ended; SO_ERROR tells how. A refused
      // connection also arrives here.
      getsockopt(handle, SOL_SOCKET, SO_ERROR, &socket_error, &length);
      result = socket_error == 0 ? 0 : -1;
      errno = socket_error;
    } else {
      // A poll that times out sets no errno, so one is supplied for the error report.
      if (result == 0) errno = ETIMEDOUT;
      result = -1;
    }
  }
  if (result < 0) {
    // Saved before close, which may change errno.
    error_number = errno;
    close(handle);
    return -1;
  }
  fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  const int on = 1;
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return handle;
}

}  // namespace

TDataSocket::~TDataSocket() { Disconnect(); }

void TDataSocket::Connect(const TRemoteEndpoint& endpoint) {
  Disconnect();
  FTimeOut = endpoint.TimeOut;
  const std::string& host = endpoint.Host.empty() ? endpoint.Address : endpoint.Host;
  FLocation = host;
  const std::string service = endpoint.Service.empty() ? std::to_string(endpoint.Port) : endpoint.Service;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses) != 0 || addresses == nullptr) {
    DataEngine()->RaiseError(NUXTOR_REMOTECONNECT, host, "", "", "", "", "", "", "", "", 0, 0);
  }
  int error_number = 0;
  for (const addrinfo* address = addresses; address != nullptr && FHandle < 0; address = address->ai_next) {
    // The time-out counts per address: with 5 seconds and three silent addresses, Connect can take
    // 15. The last failure is the one reported.
    FHandle = ConnectAddress(*address, FTimeOut, error_number);
  }
  // Freed before the raise below, which would skip it.
  freeaddrinfo(addresses);
  if (FHandle < 0) {
    DataEngine()->SetSocketErrorNumber(error_number);
    DataEngine()->RaiseError(NUXTOR_REMOTECONNECT, host, "", "", "", "", "", "", "", "", 0, 0);
  }
}

void TDataSocket::Disconnect() {
  if (FHandle < 0) return;
  close(FHandle);
  FHandle = -1;
}

void TDataSocket::Lost(int error_number) {
  Disconnect();
  DataEngine()->SetSocketErrorNumber(error_number);
  DataEngine()->RaiseError(NUXTOR_REMOTECOMMLOST, FLocation, "", "", "", "", "", "", "", "", 0, 0);
}

void TDataSocket::Send(const uint8_t* data, size_t size) {
  if (FHandle < 0) Lost(ENOTCONN);
  size_t sent = 0;
  while (sent < size) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, which would end the
    // process by default.
    const ssize_t count = send(FHandle, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count >= 0) {
      sent += static_cast<size_t>(count);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) Lost(errno);
    // A peer that stops reading cannot hold a send for longer than the time-out.
    const int ready = PollSocket(FHandle, POLLOUT, PollTimeout(FTimeOut));
    if (ready <= 0) Lost(ready == 0 ? ETIMEDOUT : errno);
  }
}

void TDataSocket::Receive(uint8_t* data, size_t size, int32_t timeout_seconds) {
  size_t received = 0;
  while (received < size) {
    // The bound applies to each wait, not to the whole transfer, so data that keeps trickling in
    // may take longer.
    if (!WaitForData(timeout_seconds <= 0 ? -1 : timeout_seconds * 1000)) Lost(ETIMEDOUT);
    const size_t count = ReceiveSome(data + received, size - received);
    // Zero means the peer closed the connection while bytes were still due.
    if (count == 0) Lost(ECONNRESET);
    received += count;
  }
}

// Returns false alike for a time-out, a failed wait and a closed socket.
bool TDataSocket::WaitForData(int32_t milliseconds) {
  if (FHandle < 0) return false;
  return WaitReadable(FHandle, milliseconds < 0 ? -1 : milliseconds, kReplySpinTime) > 0;
}

size_t TDataSocket::ReceiveSome(uint8_t* data, size_t size) {
  if (FHandle < 0) Lost(ENOTCONN);
  for (;;) {
    const ssize_t count = recv(FHandle, data, size, MSG_DONTWAIT);
    if (count >= 0) return static_cast<size_t>(count);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Readiness was promised; wait once more within the bound.
      if (PollSocket(FHandle, POLLIN, PollTimeout(FTimeOut)) > 0) continue;
      Lost(ETIMEDOUT);
    }
    Lost(errno);
  }
}

void InstallRemoteClient(TDataEngine& engine) {
  engine.SetRemoteConnectionFactory([] { return std::make_unique<TDataSocket>(); });
}

}  // namespace nuxtor
