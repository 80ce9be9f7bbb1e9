// A database server for tests: nxserver run as its own process (an engine in
// server mode has no client sessions, so the client under test cannot share
// its process). The server gets a settings file (mode 0600, ports 0 on
// 127.0.0.1) in a directory of the test, and is stopped with SIGTERM at the
// end (SIGKILL when it does not end in time).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/built_tool.h"

namespace kelvo_test {

class ServerProcess {
 public:
  // Writes the settings (the defaults above plus `extra_settings`, each a
  // "key = value" line) to `directory`/server.settings and starts nxserver;
  // waits at most 20 s for its two "main"/"admin" lines. Fails the test
  // (ADD_FAILURE) and leaves ports 0 when they do not come.
  ServerProcess(const std::string& directory, const std::vector<std::string>& extra_settings = {});
  // Stop(); a server that did not end with 0 (or the code ExpectExitCode
  // named), unless killed, fails the test.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int MainPort() const { return main_port_; }
  int AdminPort() const { return admin_port_; }
  pid_t Pid() const { return pid_; }
  const std::string& Directory() const { return directory_; }

  // SIGTERM, then waits up to 20 s (SIGKILL after that); the exit code, or
  // 128 + signal. Once stopped, returns the same code again.
  int Stop();
  // SIGKILL at once: the server gets no chance to write anything.
  void Kill();
  // The exit code the test expects of this server instead of 0.
  void ExpectExitCode(int code) { expected_exit_code_ = code; }

  // True when a log line (standard error) containing `text` came within
  // `timeout`; lines already received count.
  bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True when at least `count` lines containing `text` came within `timeout`.
  bool WaitForLogCount(const std::string& text, int count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // How many lines so far contain `text`.
  int CountLog(const std::string& text);
  std::vector<std::string> LogLines();
  // The server's resident memory in KiB (0 when unknown).
  long ResidentKilobytes() const;

 private:
  void ReadErrors();
  int CountLocked(const std::string& text) const;  // REQUIRES: mutex_ held

  std::string directory_;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  int expected_exit_code_ = 0;
  bool killed_ = false;  // Kill() ended it: its exit code says nothing
  int out_fd_ = -1;
  int err_fd_ = -1;
  int main_port_ = 0;
  int admin_port_ = 0;
  std::thread error_reader_;  // collects standard error into lines_
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

}  // namespace kelvo_test
