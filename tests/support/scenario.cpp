#include "tests/support/scenario.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>

namespace kelvo_test {
namespace {

const char kScenarioFlag[] = "--kelvo-scenario=";
// A scenario named with this prefix is served: the child forks one run of
// the scenario per line it reads (the arguments separated by the unit
// separator) and answers each with the run's status.
const char kServerPrefix[] = "serve:";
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

std::map<std::string, ScenarioFunction>& Registry() {
  static std::map<std::string, ScenarioFunction> registry;
  return registry;
}

}  // namespace

bool RegisterScenario(const std::string& name, ScenarioFunction function) {
  Registry()[name] = std::move(function);
  return true;
}

bool RunScenarioIfAsked(int argc, char** argv, int& exit_code) {
  if (argc < 2 || std::strncmp(argv[1], kScenarioFlag, sizeof(kScenarioFlag) - 1) != 0) return false;
  std::string name = argv[1] + sizeof(kScenarioFlag) - 1;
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
  std::vector<std::string> args(argv + 2, argv + argc);
  exit_code = RunRegistered(name, found->second, args);
  return true;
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
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv_strings{"/proc/self/exe", kScenarioFlag + name};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv_pointers;
  for (auto& text : argv_strings) argv_pointers.push_back(text.data());
  argv_pointers.push_back(nullptr);
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    execv("/proc/self/exe", argv_pointers.data());
    _exit(127);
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

int ScenarioProcess::Wait() {
  if (to_child_ >= 0) {
    close(to_child_);
    to_child_ = -1;
  }
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int RunScenario(const std::string& name, const std::vector<std::string>& args) {
  ScenarioProcess process(name, args);
  return process.Wait();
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
