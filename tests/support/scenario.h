// Second-process scenarios: a test starts its own test program again as a
// child that runs one named scenario, so that locks, exclusive opens and
// change detection are exercised between real processes.
//
// A scenario talks to the test through lines: it writes to standard output
// (ScenarioSay) and reads from standard input (ScenarioWait). Its exit code
// is its verdict (0 = passed).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo_test {

using ScenarioFunction = std::function<int(const std::vector<std::string>& args)>;

// Registers a scenario under a name; used through KELVO_SCENARIO.
bool RegisterScenario(const std::string& name, ScenarioFunction function);

// Runs the scenario named on the command line, if any. Returns true and sets
// exit_code when this process is a scenario child.
bool RunScenarioIfAsked(int argc, char** argv, int& exit_code);

// Inside a scenario: writes one line to the test and flushes it.
void ScenarioSay(const std::string& line);
// Inside a scenario: reads one line sent by the test ("" at end of input).
std::string ScenarioWait();

// A running child process that executes one scenario. It is forked from a
// helper that this test program starts once (the test program again, idle
// since it started), not started afresh: loading and starting a sanitized
// test program costs more than most scenarios. The child gets the test's
// environment, working folder and standard error as they are when it
// starts. KELVO_SCENARIO_EXEC=1 starts each scenario as a program of its
// own (for a debugger).
class ScenarioProcess {
 public:
  // Starts the scenario `name` with `args` in a new process.
  ScenarioProcess(const std::string& name, const std::vector<std::string>& args);
  ~ScenarioProcess();
  ScenarioProcess(const ScenarioProcess&) = delete;
  ScenarioProcess& operator=(const ScenarioProcess&) = delete;

  // Reads the next line the scenario said ("" when it closed its output).
  std::string ReadLine();
  // Sends one line to the scenario.
  void SendLine(const std::string& line);
  // Waits for the scenario to end; returns its exit code (or 128 + signal).
  int Wait();
  // The child's process id (-1 once waited for): it can be signalled, but
  // only Wait and Ended learn its end.
  int Pid() const { return pid_; }
  // Whether the child has ended, without waiting; Wait still gives its code.
  bool Ended();

 private:
  int pid_ = -1;       // child process id, -1 once waited for
  bool forked_ = false;  // forked by the helper: its end comes through status_
  int status_ = -1;    // the helper's report of the child's end (forked_)
  bool ended_ = false;  // the end is known: raw_status_ holds it
  int raw_status_ = 0;
  int to_child_ = -1;  // write end of the child's standard input
  int from_child_ = -1;  // read end of the child's standard output
  std::string pending_;  // bytes read past the last returned line
};

// Convenience: runs a scenario to its end and returns its exit code.
int RunScenario(const std::string& name, const std::vector<std::string>& args);

// Two stations at once: starts the scenario twice with the same `args`,
// sends both "go" once both run, and waits for both; their exit codes.
std::pair<int, int> RunSideBySide(const std::string& name, const std::vector<std::string>& args);

// Runs one scenario many times, each run a process of its own as
// ScenarioProcess starts it, but forked from one child started once: the
// runs skip loading and starting the test program again, which is most of
// what a short run costs. The child stays single-threaded and holds nothing
// open between runs. A run's standard input is empty.
class ScenarioServer {
 public:
  explicit ScenarioServer(const std::string& name);
  // Runs the scenario with `args` to its end; its exit code (or 128 +
  // signal), as ScenarioProcess::Wait gives it. `said` gets the lines the
  // run said (ScenarioSay).
  int Run(const std::vector<std::string>& args, std::vector<std::string>* said = nullptr);

 private:
  ScenarioProcess process_;
};

}  // namespace kelvo_test

#define KELVO_SCENARIO_CONCAT2(a, b) a##b
#define KELVO_SCENARIO_CONCAT(a, b) KELVO_SCENARIO_CONCAT2(a, b)
// Defines a scenario: KELVO_SCENARIO(name) { ... return 0; } with `args` in scope.
#define KELVO_SCENARIO(name)                                                      \
  static int KELVO_SCENARIO_CONCAT(Scenario_, name)(const std::vector<std::string>& args); \
  static const bool KELVO_SCENARIO_CONCAT(registered_, name) =                    \
      ::kelvo_test::RegisterScenario(#name, KELVO_SCENARIO_CONCAT(Scenario_, name)); \
  static int KELVO_SCENARIO_CONCAT(Scenario_, name)([[maybe_unused]] const std::vector<std::string>& args)
