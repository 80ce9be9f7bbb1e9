// POSIX sockets of the database server.
#include "engine/remote/server_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/remote/socket_wait.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

// Numeric form of a peer; IPv4-mapped IPv6 peers in dotted IPv4 so that
// patterns like "192.168.1.*" apply to them.
std::string AddressText(const sockaddr_storage& address) {
  // Zero-filled, so a family other than IPv4 or IPv6 yields an empty string.
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    }
  }
  return text;
}

// Converts from network byte order; an unknown family gives 0.
int32_t PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

}  // namespace

// ---- TDataClientSocket ----------------------------------------------------------

TDataClientSocket::TDataClientSocket(int handle, std::string remote_address)
    : FHandle(handle), FRemoteAddress(std::move(remote_address)) {
  // Turns off Nagle's algorithm, so a small reply is not held back while earlier data awaits its
  // acknowledgement.
  const int on = 1;
  ::setsockopt(FHandle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The handle is released only here. Close merely shuts the connection down, so the number cannot
// be reused while another thread is still inside a call on it.
TDataClientSocket::~TDataClientSocket() { ::close(FHandle); }

bool TDataClientSocket::IsLoopback() const {
  // A test on the text: the whole 127.x.x.x range counts. It also works for mapped IPv4 peers,
  // because AddressText has already put them in dotted form.
  return FRemoteAddress.rfind("127.", 0) == 0 || FRemoteAddress == "::1";
}

bool TDataClientSocket::WaitForData(int32_t milliseconds) {
  if (!Connected()) return false;
  return WaitReadable(FHandle, milliseconds, kRequestSpinTime) > 0;
}

// `size` must be above 0, since recv with no room returns 0, which is taken here for the peer's
// close.
size_t TDataClientSocket::ReceiveSome(uint8_t* data, size_t size) {
  if (!Connected()) return 0;
  for (;;) {
    const ssize_t n = ::recv(FHandle, data, size, 0);
    if (n > 0) return static_cast<size_t>(n);
    // A signal interrupted the call before any data came; the connection is intact, so it tries
    // again.
    if (n < 0 && errno == EINTR) continue;
    Close();
    return 0;
  }
}

// The time-out applies to each wait for room, not to the whole transfer, so a slow peer that keeps
// reading is not cut off.
bool TDataClientSocket::SendAll(const uint8_t* data, size_t size, int32_t timeout_ms) {
  size_t sent = 0;
  while (sent < size) {
    if (!Connected()) return false;
    // MSG_DONTWAIT makes a full buffer return EAGAIN instead of blocking, which leaves the waiting
    // to PollSocket and its time-out.
    const ssize_t n = ::send(FHandle, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      // The system may take only part: if 600 of 1000 bytes go, the next round sends 400 from
      // offset 600.
      sent += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    // Room is waited for only when the peer's window is full.
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || PollSocket(FHandle, POLLOUT, timeout_ms) <= 0) {
      Close();
      return false;
    }
  }
  return true;
}

void TDataClientSocket::Close() {
  // The exchange lets just the first caller shut the socket down, so repeated or simultaneous
  // calls do no harm.
  if (!FClosed.exchange(true)) ::shutdown(FHandle, SHUT_RDWR);
}

// ---- TBindServerSocket ------------------------------------------------------------

TBindServerSocket::~TBindServerSocket() { Close(); }

void TBindServerSocket::Open(const std::string& address, int32_t port) {
  // Opening again replaces the earlier listener. The loop below also depends on FHandle being -1.
  Close();
  // The resolver keeps only the low 16 bits of a larger number, so 99999
  // would listen on 34463: a port no client was told of.
  if (port < 0 || port > 65535) {
    // The reason is stored before the raise, which leaves the method.
    DataEngine()->SetSocketErrorNumber(EINVAL);
    NUXTORError(NUXTOR_REMOTECONNECT);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  // With no address given, IPv6 is tried first because one such socket can serve both families. If
  // that lookup fails, it is repeated for IPv4 alone.
  hints.ai_family = address.empty() ? AF_INET6 : AF_UNSPEC;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  int error = ::getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found);
  if (error != 0 && address.empty()) {
    hints.ai_family = AF_INET;
    error = ::getaddrinfo(nullptr, service.c_str(), &hints, &found);
  }
  if (error != 0) {
    DataEngine()->SetSocketErrorNumber(EADDRNOTAVAIL);
    NUXTORError(NUXTOR_REMOTECONNECT);
  }
  int last_errno = 0;
  // Tries the resolved addresses in turn and stops at the first that listens. If none does,
  // last_errno holds the latest failure.
  for (addrinfo* entry = found; entry && FHandle < 0; entry = entry->ai_next) {
    const int handle = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (handle < 0) {
      last_errno = errno;
      continue;
    }
    const int on = 1, off = 0;
    ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // All addresses: one socket for IPv6 and IPv4 peers alike.
    if (entry->ai_family == AF_INET6 && address.empty()) {
      ::setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    if (::bind(handle, entry->ai_addr, entry->ai_addrlen) != 0 || ::listen(handle, 128) != 0) {
      // Saved before close, which may overwrite errno.
      last_errno = errno;
      ::close(handle);
      continue;
    }
    FHandle = handle;
  }
  ::freeaddrinfo(found);
  if (FHandle < 0) {
    DataEngine()->SetSocketErrorNumber(last_errno);
    NUXTORError(NUXTOR_REMOTECONNECT);
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(FHandle, reinterpret_cast<sockaddr*>(&bound), &length);
  // Asked of the system rather than copied from `port`, because port 0 lets the system choose one.
  FPort = PortOf(bound);
  FBoundAddress = AddressText(bound);
}

void TBindServerSocket::Close() {
  if (FHandle >= 0) {
    ::close(FHandle);
    // Makes a second Close harmless and turns Active false.
    FHandle = -1;
  }
}

// Null covers a closed listener, a time-out and a failed accept alike. The returned object owns
// the new handle.
std::unique_ptr<TDataClientSocket> TBindServerSocket::Accept(int32_t milliseconds) {
  if (FHandle < 0 || PollSocket(FHandle, POLLIN, milliseconds) <= 0) return nullptr;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  const int handle = ::accept4(FHandle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (handle < 0) return nullptr;
  return std::make_unique<TDataClientSocket>(handle, AddressText(peer));
}

}  // namespace nuxtor
