#include "tests/support/scenario.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace kelvo_test {
namespace {

const char kScenarioFlag[] = "--kelvo-scenario=";
// The helper that forks the scenarios: the test program started once more,
// told the socket it reads its requests from.
const char kLauncherFlag[] = "--kelvo-scenario-launcher=";
// A scenario named with this prefix is served: the child forks one run of
// the scenario per line it reads (the arguments separated by the unit
// separator) and answers each with the run's status.
const char kServerPrefix[] = "serve:";
// What a test's children add to its ASAN_OPTIONS (LightenChildrenSanitizer).
// A smaller quarantine, and no allocation stacks: each stack a forked child
// records lands in a bucket of the sanitizer's stack table, a page the
// helper it was forked from filled as it started, which the child must then
// copy (about an eighth of a kill loop's processor time). Its reports still name
// the faulty access and its stack; KELVO_CHILD_ASAN_OPTIONS= (empty) gives
// them the allocation and free stacks again.
const char kChildAsanOptions[] = "quarantine_size_mb=16:malloc_context_size=0";
const char kArgumentSeparator = '\x1f';
const char kLineSeparator = '\x1e';

int RunRegistered(const std::string& name, const ScenarioFunction& function, const std::vector<std::string>& args) {
  try {
    return function(args);
  } catch (const std::exception& error) {
    std::cerr << "scenario " << name << " failed: " << error.what() << "\n";
    return 3;
  }
}

// The server's loop: a fork per request, its status once it ended.
int ServeScenario(const std::string& name, const ScenarioFunction& function) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::string> args;
    if (!line.empty()) {
      std::string::size_type from = 0;
      for (;;) {
        const std::string::size_type end = line.find(kArgumentSeparator, from);
        args.push_back(line.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
      }
    }
    int output[2];
    if (pipe(output) != 0) return 4;
    std::fflush(nullptr);
    std::cout.flush();
    const pid_t pid = fork();
    if (pid < 0) return 4;
    if (pid == 0) {
      const int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (null_input >= 0) dup2(null_input, STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      close(output[0]);
      close(output[1]);
      std::cin.clear();
      // As a scenario process ends: static destructors and the leak check run.
      std::exit(RunRegistered(name, function, args));
    }
    close(output[1]);
    // What the run said, its lines joined by the record separator.
    std::string said;
    char buffer[256];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(got));
    close(output[0]);
    for (char& c : said)
      if (c == '\n') c = kLineSeparator;
    int status = 0;
    waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    std::cout << code << kArgumentSeparator << said << std::endl;
  }
  return 0;
}

// Reads all of `size` bytes; false at end of input or on an error.
bool ReadAll(int fd, void* data, size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = read(fd, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

void WriteAll(int fd, const void* data, size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = write(fd, at, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    at += put;
    size -= static_cast<size_t>(put);
  }
}

// A request to the helper: the working folder, the argument count, the
// arguments and the environment, each ended by a zero byte; with it go the
// child's standard input, output and error and the write end of the pipe
// on which the helper reports the child's id and, once it ended, its status.
constexpr int kRequestFds = 4;
constexpr size_t kRequestMax = 1 << 20;

// The helper's side of SIGCHLD: a byte on a pipe its loop polls.
int child_ended_pipe[2] = {-1, -1};
void OnChildEnded(int) {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t put = write(child_ended_pipe[1], &byte, 1);
  errno = saved;
}

// Closes every descriptor above standard error but `keep`: what the test
// program had open when it started the helper is not held by its children.
void CloseInherited(int keep) {
  std::vector<int> open;
  if (DIR* listing = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd > 2 && fd != keep) open.push_back(static_cast<int>(fd));
    }
    closedir(listing);
  }
  for (const int fd : open) close(fd);  // the listing's own descriptor is closed already: EBADF
}

bool RunScenarioArguments(const std::vector<std::string>& arguments, int& exit_code);

// The helper's loop: each request forks a child that runs the scenario;
// the children's ends are reported as they come. Ends when the test program
// closes its socket (or ends).
int RunLauncher(int control) {
  CloseInherited(control);
  const int null_device = open("/dev/null", O_RDWR);
  if (null_device >= 0) {
    dup2(null_device, STDIN_FILENO);
    dup2(null_device, STDOUT_FILENO);
    if (null_device > 2) close(null_device);
  }
  if (pipe2(child_ended_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 4;
  struct sigaction action {};
  action.sa_handler = OnChildEnded;
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
  std::map<pid_t, int> running;  // child -> its status pipe
  std::vector<char> request(kRequestMax);
  for (;;) {
    pollfd watched[2] = {{control, POLLIN, 0}, {child_ended_pipe[0], POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) {
      char drained[64];
      while (read(child_ended_pipe[0], drained, sizeof drained) > 0) {
      }
      int status = 0;
      for (pid_t ended; (ended = waitpid(-1, &status, WNOHANG)) > 0;) {
        const auto found = running.find(ended);
        if (found == running.end()) continue;
        const int32_t reported = status;
        WriteAll(found->second, &reported, sizeof reported);
        close(found->second);
        running.erase(found);
      }
    }
    if (watched[0].revents == 0) continue;
    iovec data{request.data(), request.size()};
    alignas(cmsghdr) char control_data[CMSG_SPACE(sizeof(int) * kRequestFds)];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control_data;
    message.msg_controllen = sizeof control_data;
    const ssize_t got = recvmsg(control, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    int fds[kRequestFds];
    int fd_count = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
      const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
        if (fd_count < kRequestFds) fds[fd_count++] = fd;
        else close(fd);
      }
    }
    std::vector<std::string> fields;
    for (ssize_t from = 0; from < got;) {
      const char* start = request.data() + from;
      const size_t length = strnlen(start, static_cast<size_t>(got - from));
      fields.emplace_back(start, length);
      from += static_cast<ssize_t>(length) + 1;
    }
    const size_t argument_count = fields.size() >= 2 ? std::strtoul(fields[1].c_str(), nullptr, 10) : 0;
    if (fd_count != kRequestFds || fields.size() < 2 + argument_count) {
      for (int i = 0; i < fd_count; ++i) close(fds[i]);
      continue;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGCHLD, SIG_DFL);
      close(control);
      close(child_ended_pipe[0]);
      close(child_ended_pipe[1]);
      for (const auto& [child, status_pipe] : running) close(status_pipe);
      close(fds[3]);
      for (int stream = 0; stream < 3; ++stream) {
        dup2(fds[stream], stream);
        close(fds[stream]);
      }
      if (chdir(fields[0].c_str()) != 0) _exit(126);
      clearenv();
      for (size_t i = 2 + argument_count; i < fields.size(); ++i) {
        const std::string::size_type equals = fields[i].find('=');
        if (equals != std::string::npos && equals > 0)
          setenv(fields[i].substr(0, equals).c_str(), fields[i].c_str() + equals + 1, 1);
      }
      std::cin.clear();
      int exit_code = 2;
      RunScenarioArguments({fields.begin() + 2, fields.begin() + 2 + static_cast<std::ptrdiff_t>(argument_count)},
                           exit_code);
      // As a scenario process ends: static destructors and the leak check run.
      std::exit(exit_code);
    }
    for (int stream = 0; stream < 3; ++stream) close(fds[stream]);
    const int32_t reported = pid;
    WriteAll(fds[3], &reported, sizeof reported);
    if (pid > 0) {
      running[pid] = fds[3];
    } else {
      close(fds[3]);
    }
  }
  for (const auto& [child, status_pipe] : running) close(status_pipe);
  return 0;
}

// The test program's side of the helper, started at its first scenario.
class Launcher {
 public:
  static Launcher& Get() {
    static Launcher launcher;
    return launcher;
  }
  // Tells the helper to end (an empty request) and waits for it, so that
  // its children's processor time counts as this program's.
  ~Launcher() {
    if (socket_ < 0 || getpid() != owner_) return;  // a forked copy of this program: not its helper
    send(socket_, "", 0, MSG_NOSIGNAL);
    close(socket_);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  // Has the helper fork a child that runs `arguments` (the scenario flag
  // first); sets the child's id and the pipe that reports its end. False
  // when there is no helper: the caller starts the child itself.
  bool Launch(const std::vector<std::string>& arguments, int input, int output, pid_t& pid, int& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!tried_) Start();
    if (socket_ < 0) return false;
    std::error_code error;
    std::string request = std::filesystem::current_path(error).string();
    request += '\0';
    request += std::to_string(arguments.size());
    request += '\0';
    for (const std::string& argument : arguments) request.append(argument).push_back('\0');
    for (char** entry = environ; *entry != nullptr; ++entry) request.append(*entry).push_back('\0');
    int status_pipe[2];
    if (error || request.size() > kRequestMax || pipe2(status_pipe, O_CLOEXEC) != 0) return false;
    const int fds[kRequestFds] = {input, output, STDERR_FILENO, status_pipe[1]};
    iovec data{request.data(), request.size()};
    alignas(cmsghdr) char control_data[CMSG_SPACE(sizeof fds)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control_data;
    message.msg_controllen = sizeof control_data;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof fds);
    std::memcpy(CMSG_DATA(header), fds, sizeof fds);
    ssize_t sent;
    do {
      sent = sendmsg(socket_, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    close(status_pipe[1]);
    int32_t child = -1;
    if (sent != static_cast<ssize_t>(request.size()) || !ReadAll(status_pipe[0], &child, sizeof child) || child <= 0) {
      close(status_pipe[0]);
      return false;
    }
    pid = child;
    status = status_pipe[0];
    return true;
  }

 private:
  Launcher() = default;

  void Start() {
    tried_ = true;
    const char* exec = std::getenv("KELVO_SCENARIO_EXEC");
    if (exec != nullptr && std::strcmp(exec, "1") == 0) return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
    std::string flag = kLauncherFlag + std::to_string(ends[1]);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, flag.data(), nullptr};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      fcntl(ends[1], F_SETFD, 0);
      execv(self, argv);
      _exit(127);
    }
    close(ends[1]);
    if (pid < 0) {
      close(ends[0]);
      return;
    }
    socket_ = ends[0];
    pid_ = pid;
    owner_ = getpid();
  }

  std::mutex mutex_;
  bool tried_ = false;
  int socket_ = -1;
  pid_t pid_ = -1;
  pid_t owner_ = -1;
};

std::map<std::string, ScenarioFunction>& Registry() {
  static std::map<std::string, ScenarioFunction> registry;
  return registry;
}

// The scenario named by arguments[0] (the scenario flag), with the rest as
// its arguments; false when arguments[0] names none.
bool RunScenarioArguments(const std::vector<std::string>& arguments, int& exit_code) {
  if (arguments.empty() || arguments[0].rfind(kScenarioFlag, 0) != 0) return false;
  std::string name = arguments[0].substr(sizeof(kScenarioFlag) - 1);
  const bool server = name.rfind(kServerPrefix, 0) == 0;
  if (server) name.erase(0, sizeof(kServerPrefix) - 1);
  auto found = Registry().find(name);
  if (found == Registry().end()) {
    std::cerr << "unknown scenario " << name << "\n";
    exit_code = 2;
    return true;
  }
  if (server) {
    exit_code = ServeScenario(name, found->second);
    return true;
  }
  exit_code = RunRegistered(name, found->second, {arguments.begin() + 1, arguments.end()});
  return true;
}

// A test's children (its scenarios and the built tools it runs) are
// short-lived and most end killed part-way: AddressSanitizer's defaults
// cost them more than their work, above all in page faults, as each new
// block comes from fresh memory while 256 MB of freed ones wait in
// quarantine. They get lighter options (KELVO_CHILD_ASAN_OPTIONS, added to
// ASAN_OPTIONS; empty: the test's own); this process read its options when
// it started and keeps them.
void LightenChildrenSanitizer() {
  const char* added = std::getenv("KELVO_CHILD_ASAN_OPTIONS");
  const std::string extra = added != nullptr ? added : kChildAsanOptions;
  if (extra.empty()) return;
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string joined = options != nullptr ? options : "";
  if (!joined.empty()) joined += ':';
  setenv("ASAN_OPTIONS", (joined + extra).c_str(), 1);
}

}  // namespace

bool RegisterScenario(const std::string& name, ScenarioFunction function) {
  Registry()[name] = std::move(function);
  return true;
}

bool RunScenarioIfAsked(int argc, char** argv, int& exit_code) {
  if (argc >= 2 && std::strncmp(argv[1], kLauncherFlag, sizeof(kLauncherFlag) - 1) == 0) {
    exit_code = RunLauncher(std::atoi(argv[1] + sizeof(kLauncherFlag) - 1));
    return true;
  }
  if (RunScenarioArguments(std::vector<std::string>(argv + 1, argv + argc), exit_code)) return true;
  LightenChildrenSanitizer();
  return false;
}

void ScenarioSay(const std::string& line) {
  std::cout << line << std::endl;
}

std::string ScenarioWait() {
  std::string line;
  std::getline(std::cin, line);
  return line;
}

ScenarioProcess::ScenarioProcess(const std::string& name, const std::vector<std::string>& args) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_strings{"/proc/self/exe", kScenarioFlag + name};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  forked_ = Launcher::Get().Launch({argv_strings.begin() + 1, argv_strings.end()}, in_pipe[0], out_pipe[1], pid_,
                                   status_);
  if (!forked_) {
    std::vector<char*> argv_pointers;
    for (auto& text : argv_strings) argv_pointers.push_back(text.data());
    argv_pointers.push_back(nullptr);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(in_pipe[0], STDIN_FILENO);
      dup2(out_pipe[1], STDOUT_FILENO);
      execv("/proc/self/exe", argv_pointers.data());
      _exit(127);
    }
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
}

ScenarioProcess::~ScenarioProcess() {
  if (pid_ > 0) Wait();
  if (from_child_ >= 0) close(from_child_);
}

std::string ScenarioProcess::ReadLine() {
  for (;;) {
    auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    char buffer[256];
    ssize_t got = read(from_child_, buffer, sizeof buffer);
    if (got <= 0) {
      std::string rest;
      rest.swap(pending_);
      return rest;
    }
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

void ScenarioProcess::SendLine(const std::string& line) {
  std::string data = line + "\n";
  size_t done = 0;
  while (done < data.size()) {
    ssize_t put = write(to_child_, data.data() + done, data.size() - done);
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

bool ScenarioProcess::Ended() {
  if (ended_) return true;
  if (pid_ <= 0) return false;
  if (forked_) {
    pollfd watched{status_, POLLIN, 0};
    if (poll(&watched, 1, 0) <= 0) return false;
    int32_t reported = -1;
    // -1: the helper is gone, the end cannot be told.
    raw_status_ = ReadAll(status_, &reported, sizeof reported) ? reported : -1;
    ended_ = true;
    close(status_);
    status_ = -1;
    return true;
  }
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

int ScenarioProcess::Wait() {
  if (to_child_ >= 0) {
    close(to_child_);
    to_child_ = -1;
  }
  if (pid_ <= 0) return -1;
  int status = -1;
  if (forked_) {
    if (ended_) {
      status = raw_status_;
    } else {
      int32_t reported = -1;
      if (ReadAll(status_, &reported, sizeof reported)) status = reported;
      close(status_);
      status_ = -1;
    }
  } else {
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int RunScenario(const std::string& name, const std::vector<std::string>& args) {
  ScenarioProcess process(name, args);
  return process.Wait();
}

std::pair<int, int> RunSideBySide(const std::string& name, const std::vector<std::string>& args) {
  ScenarioProcess first(name, args);
  ScenarioProcess second(name, args);
  first.SendLine("go");
  second.SendLine("go");
  const int first_code = first.Wait();
  return {first_code, second.Wait()};
}

ScenarioServer::ScenarioServer(const std::string& name) : process_(kServerPrefix + name, {}) {}

int ScenarioServer::Run(const std::vector<std::string>& args, std::vector<std::string>* said) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += kArgumentSeparator;
    line += args[i];
  }
  process_.SendLine(line);
  const std::string reply = process_.ReadLine();
  const std::string::size_type separator = reply.find(kArgumentSeparator);
  if (separator == std::string::npos) throw std::runtime_error("the scenario server ended");
  if (said != nullptr) {
    said->clear();
    std::string::size_type from = separator + 1;
    while (from < reply.size()) {
      const std::string::size_type end = std::min(reply.find(kLineSeparator, from), reply.size());
      said->push_back(reply.substr(from, end - from));
      from = end + 1;
    }
  }
  return std::stoi(reply.substr(0, separator));
}

}  // namespace kelvo_test
