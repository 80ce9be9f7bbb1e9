/*
 * Forks nxserver with both its output streams on pipes and lets a test watch, stop or kill it. The
 * constructor reads the two ports from standard output, while a thread running ReadErrors gathers
 * standard error into lines_ under mutex_ and wakes the waits on changed_. The log queries read
 * those lines under the same mutex. Stop and Kill reap the child, join the thread, close the pipes
 * and leave pid_ at -1, so a later Stop just returns the stored code.
 */
#include "tests/support/server_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kelvo_test {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr auto kStopTimeout = std::chrono::seconds(20);

// Reads one line from `fd` within the deadline; false on time-out or end.
bool ReadLineBefore(int fd, std::string& pending, std::string& line,
                    std::chrono::steady_clock::time_point deadline) {
  // One read may bring both port lines at once, so text after the first newline stays in
  // `pending`, and the next call looks there before it polls.
  for (;;) {
    const size_t end = pending.find('\n');
    if (end != std::string::npos) {
      line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLIN, 0};
    // A time-out or an interrupted poll goes round again, and the time left, computed anew,
    // decides whether to give up.
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    std::array<char, 512> chunk{};
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n <= 0) return false;
    pending.append(chunk.data(), static_cast<size_t>(n));
  }
}

int PortOf(const std::string& line) {
  const size_t colon = line.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

}  // namespace

ServerProcess::ServerProcess(const std::string& directory, const std::vector<std::string>& extra_settings)
    : directory_(directory) {
  const std::string settings = directory + "/server.settings";
  {
    std::ofstream out(settings);
    out << "MainAddress = 127.0.0.1\nMainPort = 0\nAdminAddress = 127.0.0.1\nAdminPort = 0\n"
        << "LogFile = server.log\nConfigFileName = dbsrvr.scf\nLockFileName = nuxtor.lck\n"
        << "LoginFailureDelay = 20\n";
    for (const std::string& line : extra_settings) out << line << "\n";
  }
  chmod(settings.c_str(), 0600);
  int out_pipe[2], err_pipe[2];
  // O_CLOEXEC drops the pipes' own descriptors at execl; the copies dup2 makes do not carry the
  // flag, so the server keeps its standard streams.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipes for nxserver";
    return;
  }
  const std::string program = BuiltToolPath("nxserver");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    execl(program.c_str(), program.c_str(), settings.c_str(), static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stream buffers copied from the test process. A program
    // that cannot be started thus shows as exit code 127.
    _exit(127);
  }
  // The parent must give up its write ends, or its reads would not see the end of the pipes when
  // the server exits.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  // Started before the wait for the ports, so that a long log cannot fill the pipe and block the
  // server meanwhile.
  error_reader_ = std::thread([this] { ReadErrors(); });
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  std::string pending, line;
  while ((main_port_ == 0 || admin_port_ == 0) && ReadLineBefore(out_fd_, pending, line, deadline)) {
    if (line.rfind("main ", 0) == 0) main_port_ = PortOf(line);
    if (line.rfind("admin ", 0) == 0) admin_port_ = PortOf(line);
  }
  if (main_port_ == 0 || admin_port_ == 0) ADD_FAILURE() << "nxserver did not report its ports";
}

ServerProcess::~ServerProcess() {
  const int code = Stop();
  // A sanitizer's report or a crash at shutdown is a failure of the test.
  if (!killed_ && code != expected_exit_code_) {
    std::string tail;
    const std::vector<std::string> lines = LogLines();
    // Keeps the last 30 lines: with 45 it starts at index 15, with 30 or fewer at 0.
    for (size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
    ADD_FAILURE() << "nxserver ended with " << code << "\n" << tail;
  }
}

void ServerProcess::ReadErrors() {
  std::string pending;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t n = read(err_fd_, chunk.data(), chunk.size());
    if (n <= 0) break;
    pending.append(chunk.data(), static_cast<size_t>(n));
    std::lock_guard lock(mutex_);
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      lines_.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
    changed_.notify_all();
  }
}

int ServerProcess::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      // The child's exit closes its standard error: wait on that instead of sleeping.
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (done == 0) {
      ADD_FAILURE() << "nxserver did not stop on SIGTERM";
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
  }
  // The thread reads err_fd_ until its end, so it is joined before the descriptor is closed.
  if (error_reader_.joinable()) error_reader_.join();
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
  out_fd_ = err_fd_ = -1;
  return exit_code_;
}

void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  exit_code_ = 128 + SIGKILL;
  killed_ = true;
  pid_ = -1;
  // With pid_ already -1, Stop sends no signal here and only joins the thread and closes the
  // pipes.
  Stop();
}

bool ServerProcess::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitForLogCount(text, 1, timeout);
}

int ServerProcess::CountLog(const std::string& text) {
  std::lock_guard lock(mutex_);
  return CountLocked(text);
}

int ServerProcess::CountLocked(const std::string& text) const {
  int count = 0;
  for (const std::string& line : lines_) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

bool ServerProcess::WaitForLogCount(const std::string& text, int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The count is checked before the first wait, and the mutex is released while waiting so that
  // ReadErrors can add lines.
  return changed_.wait_for(lock, timeout, [&] { return CountLocked(text) >= count; });
}

std::vector<std::string> ServerProcess::LogLines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

long ServerProcess::ResidentKilobytes() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

}  // namespace kelvo_test
