/*
 * Starts a program with posix_spawn, gathers its standard output through a pipe and reports how it
 * ended. RunHelperProcess alternates poll and read until the output ends or a limit is reached; at
 * end of output, EndsBefore gives the process what is left of the time to finish. The child is
 * then reaped through WaitFor, after a kill when the run was given up. HelperProgramPath finds a
 * full path to run, as posix_spawn doesn't search PATH.
 */
#include "core/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>

extern char** environ;

namespace {

struct Fd {
  int fd = -1;
  ~Fd() { Close(); }
  // Resetting to -1 lets the destructor run after an early Close without closing a number that may
  // since belong to another descriptor.
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Milliseconds left until `deadline`, at least 0.
int Left(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  // poll takes an int and waits forever on a negative one, hence the clamp. Less than a whole
  // millisecond left counts as 0.
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Whether `child` ended before `deadline` (a helper may close its output and
// still hang).
bool EndsBefore(pid_t child, std::chrono::steady_clock::time_point deadline) {
  // A process descriptor turns readable when the process ends, so poll can wait with a time limit,
  // which waitpid lacks. It doesn't reap the child.
  Fd process{static_cast<int>(::syscall(SYS_pidfd_open, child, 0))};
  if (process.fd < 0) return true;  // no process handles: the wait blocks
  for (;;) {
    pollfd wait{process.fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, Left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

int WaitFor(pid_t child) {
  int status = 0;
  // Reaps the child, which would otherwise stay a zombie; a signal to the caller only restarts the
  // wait.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

THelperResult RunHelperProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const THelperLimits& limits) {
  THelperResult result;
  int ends[2];
  // Close-on-exec keeps both pipe ends out of the helper; the duplicate made on descriptor 1
  // doesn't carry the flag and survives.
  if (::pipe2(ends, O_CLOEXEC) != 0) return result;
  Fd read_end{ends[0]};
  Fd write_end{ends[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the caller held its own write end open, read would never report end of output.
  write_end.Close();
  if (spawned != 0) return result;

  // One deadline covers the whole run, so a helper that trickles output gains no extra time.
  const auto deadline = std::chrono::steady_clock::now() + limits.Time;
  char buffer[65536];
  for (;;) {
    const int left = Left(deadline);
    if (left == 0) {
      result.How = THelperResult::Ending::TimedOut;
      break;
    }
    pollfd wait{read_end.fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;  // the deadline is checked above
    if (ready < 0) {
      result.How = THelperResult::Ending::TimedOut;
      break;
    }
    const ssize_t n = ::read(read_end.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of output: the helper is ending.
      if (!EndsBefore(child, deadline)) {
        result.How = THelperResult::Ending::TimedOut;
        break;
      }
      const int status = WaitFor(child);
      if (WIFEXITED(status)) {
        result.How = THelperResult::Ending::Exited;
        result.ExitCode = WEXITSTATUS(status);
      } else {
        result.How = THelperResult::Ending::Signalled;
      }
      return result;
    }
    // Checked before appending, so Output never exceeds the limit: with a limit of 100, 90 held
    // and 20 read, the 90 are kept.
    if (result.Output.size() + static_cast<std::size_t>(n) > limits.Output) {
      result.How = THelperResult::Ending::OutputTooLarge;
      break;
    }
    result.Output.append(buffer, static_cast<std::size_t>(n));
  }
  ::kill(child, SIGKILL);
  WaitFor(child);
  return result;
}

std::string HelperProgramPath(const std::string& name, const std::string& built) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The link names the running executable itself, whatever the current directory is.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path beside = self.parent_path() / name;
    if (fs::is_regular_file(beside, error) && ::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  if (!built.empty() && ::access(built.c_str(), X_OK) == 0) return built;
  return {};
}
