// A loopback SMTP server for tests: one thread, driven by poll, stopped
// through a pipe; it offers one authentication mechanism, refuses the
// recipients it is told to and keeps every message accepted.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>

namespace kelvo_test {

// Characters outside the alphabet are skipped rather than reported, and NUL bytes survive, which
// PlainResponse relies on.
inline std::string FromBase64(const std::string& text) {
  return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// A loopback SMTP server offering one authentication mechanism and keeping
// every message accepted.
class LoopbackSmtp {
 public:
  // When the constructor returns, clients can connect to Port(): the socket is listening, and
  // connections wait there until the thread accepts them.
  LoopbackSmtp(std::string mechanism, std::string user, std::string password, std::set<std::string> refused = {})
      : mechanism_(std::move(mechanism)),
        user_(std::move(user)),
        password_(std::move(password)),
        refused_(std::move(refused)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the system picks a free one and getsockname reads it back;
    // servers of tests running side by side do not clash.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(stop_) != 0)
      throw std::runtime_error("loopback server");
    port_ = ntohs(address.sin_port);
    // Started last, since Run uses the listener and the pipe at once.
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackSmtp() {
    const char byte = 0;
    // Without this byte the thread could wait in poll for good and the join would never return, so
    // a failed write ends the process.
    if (::write(stop_[1], &byte, 1) != 1) std::abort();
    // The descriptors are closed only after the thread has ended, as it polls them until then.
    thread_.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  int Port() const { return port_; }
  std::vector<std::string> Messages() const {
    std::lock_guard lock(mutex_);
    // A copy made under the lock, as the server thread may be adding a message.
    return messages_;
  }
  bool Authenticated() const {
    std::lock_guard lock(mutex_);
    return authenticated_;
  }

 private:
  // Clients are served one at a time; another one waits in the listen queue until the session
  // ends.
  void Run() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      // The stop byte is never read, so the pipe stays readable and whichever poll comes next sees
      // it.
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      const bool stopped = Serve(client);
      ::close(client);
      if (stopped) return;
    }
  }
  static void Send(int client, const std::string& text) {
    const std::string line = text + "\r\n";
    // MSG_NOSIGNAL turns writing to a client that has gone into an error, where SIGPIPE would end
    // the test program.
    if (::send(client, line.data(), line.size(), MSG_NOSIGNAL) < 0) return;
  }
  // One session; true when the server was told to stop meanwhile.
  bool Serve(int client) {
    Send(client, "220 localhost ESMTP");
    std::string buffer, data;
    // Tells how the next line is to be read; the steps other than Command expect an answer or
    // message text, not a verb.
    enum class Step { Command, PlainResponse, LoginUser, LoginPassword, Data } step = Step::Command;
    std::string login_user;
    for (;;) {
      pollfd fds[2] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return true;
      char chunk[4096];
      const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
      // One read may bring several lines or part of one: "QUIT\r\nEH" handles QUIT, and an
      // unfinished line waits in the buffer for the next read.
      for (size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        // Tested first, so that a message line such as "QUIT" is not taken for a command.
        if (step == Step::Data) {
          if (line == ".") {
            std::lock_guard lock(mutex_);
            // Stored before the reply goes out, so a client that has read the 250 finds its
            // message in Messages().
            messages_.push_back(data);
            data.clear();
            step = Step::Command;
            Send(client, "250 OK queued");
          } else {
            // The sender doubles a leading dot to tell it from the end mark; one is taken off
            // again, so "..a" is kept as ".a".
            data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
          }
          continue;
        }
        if (step == Step::PlainResponse) {
          PlainResponse(client, line);
          step = Step::Command;
          continue;
        }
        if (step == Step::LoginUser) {
          login_user = FromBase64(line);
          Send(client, "334 UGFzc3dvcmQ6");
          step = Step::LoginPassword;
          continue;
        }
        if (step == Step::LoginPassword) {
          Check(client, login_user, FromBase64(line));
          step = Step::Command;
          continue;
        }
        const std::string verb = line.substr(0, 4);
        if (verb == "EHLO") {
          Send(client, "250-localhost");
          Send(client, "250 AUTH " + mechanism_);
        } else if (line == "AUTH PLAIN" && mechanism_ == "PLAIN") {
          Send(client, "334 ");
          step = Step::PlainResponse;
        } else if (line.rfind("AUTH PLAIN ", 0) == 0 && mechanism_ == "PLAIN") {
          // The response may come on the same line, after the 11 characters of "AUTH PLAIN ", or
          // on the next one after a 334.
          PlainResponse(client, line.substr(11));
        } else if (line == "AUTH LOGIN" && mechanism_ == "LOGIN") {
          Send(client, "334 VXNlcm5hbWU6");
          step = Step::LoginUser;
        } else if (verb == "MAIL") {
          Send(client, Authenticated() ? "250 OK" : "530 Authentication required");
        } else if (verb == "RCPT") {
          // The text between the angle brackets, compared as it stands with the refused
          // recipients.
          const std::string address = line.substr(line.find('<') + 1, line.find('>') - line.find('<') - 1);
          if (refused_.count(address) != 0) {
            Send(client, "550 No such user");
          } else {
            Send(client, "250 OK");
          }
        } else if (verb == "DATA") {
          Send(client, "354 End with .");
          step = Step::Data;
        } else if (verb == "QUIT") {
          Send(client, "221 Bye");
          // False ends this session only; the server goes on to the next client.
          return false;
        } else {
          Send(client, "502 Command not implemented");
        }
      }
    }
  }
  void PlainResponse(int client, const std::string& response) {
    const std::string decoded = FromBase64(response);  // authzid NUL user NUL password
    const auto first = decoded.find('\0');
    const auto second = decoded.find('\0', first + 1);
    // For NUL ana NUL pw, first is 0 and second is 4: the user is the 3 characters from 1, the
    // password all from 5.
    Check(client, decoded.substr(first + 1, second - first - 1), decoded.substr(second + 1));
  }
  void Check(int client, const std::string& user, const std::string& password) {
    const bool ok = user == user_ && password == password_;
    {
      // The inner block gives up the lock before the reply is sent. A failed attempt also clears
      // an earlier success.
      std::lock_guard lock(mutex_);
      authenticated_ = ok;
    }
    Send(client, ok ? "235 Authentication successful" : "535 Authentication failed");
  }

  std::string mechanism_, user_, password_;
  std::set<std::string> refused_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  // Guards messages_ and authenticated_, shared by the server thread and the test; mutable so that
  // the const readers can lock it. The other members are set before the thread starts and only
  // read while it runs.
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  bool authenticated_ = false;
  std::thread thread_;
};

}  // namespace kelvo_test
