// A bare pseudo-terminal standing for a serial device in tests.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

// A bare pseudo-terminal: the far end of a port's line.
class PtyPeer {
 public:
  PtyPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master_);
    ::unlockpt(master_);
    char name[256];
    ::ptsname_r(master_, name, sizeof name);
    slave_ = name;
  }
  ~PtyPeer() { ::close(master_); }
  const std::string& SlavePath() const { return slave_; }
  // The line speed the port set (both ends of a pty share their settings).
  speed_t Speed() const {
    termios tio{};
    ::tcgetattr(master_, &tio);
    return ::cfgetospeed(&tio);
  }
  tcflag_t CFlag() const {
    termios tio{};
    ::tcgetattr(master_, &tio);
    return tio.c_cflag;
  }
  void Write(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  std::string Read(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      char buffer[512];
      ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  std::string slave_;
};
