#include "tests/support/scenario.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>

namespace kelvo_test {
namespace {

const char kScenarioFlag[] = "--kelvo-scenario=";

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
  const std::string name = argv[1] + sizeof(kScenarioFlag) - 1;
  auto found = Registry().find(name);
  if (found == Registry().end()) {
    std::cerr << "unknown scenario " << name << "\n";
    exit_code = 2;
    return true;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    exit_code = found->second(args);
  } catch (const std::exception& error) {
    std::cerr << "scenario " << name << " failed: " << error.what() << "\n";
    exit_code = 3;
  }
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

}  // namespace kelvo_test
