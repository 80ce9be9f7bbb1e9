// A loopback HTTP server for the taxpayer lookup's tests: 127.0.0.1 only,
// one scripted reply per connection, no sleeps.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <QString>

namespace kelvo_test {

inline std::string Http(const std::string& status, const std::string& body, const std::string& headers = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// A loopback server answering one scripted reply per connection; an empty
// reply drops the connection unanswered. Keeps every request it read.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::deque<std::string> replies) : replies_(std::move(replies)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    ::shutdown(listener_, SHUT_RDWR);  // a client that stopped early must not leave accept() waiting
    thread_.join();
    ::close(listener_);
  }
  QString Base() const { return QString("http://127.0.0.1:%1/").arg(port_); }
  // Valid once the server has answered every reply (after the destructor's
  // join, or after the client's last request returned).
  std::vector<std::string> requests;

 private:
  void Serve() {
    while (!replies_.empty()) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char buffer[4096];
      size_t wanted = std::string::npos;
      while (wanted == std::string::npos || request.size() < wanted) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
        const size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos && wanted == std::string::npos) {
          const size_t length_at = request.find("Content-Length: ");
          const size_t body = length_at == std::string::npos || length_at > end
                                  ? 0
                                  : std::stoul(request.substr(length_at + 16));
          wanted = end + 4 + body;
        }
      }
      requests.push_back(request);
      const std::string reply = replies_.front();
      replies_.pop_front();
      if (!reply.empty()) ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(connection);
    }
  }
  std::deque<std::string> replies_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::thread thread_;
};

}  // namespace kelvo_test
