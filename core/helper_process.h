// A helper program run as a process of its own, for work on bytes from
// outside that a library might not survive: its standard output is read
// over a pipe within a wall-clock limit and a size limit. Whatever it does
// (crash, hang, endless output) it cannot take the caller down: past a limit
// it is killed, and the caller hears which way it ended.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct THelperLimits {
  std::chrono::milliseconds Time{20000};
  std::size_t Output = std::size_t(256) * 1024 * 1024;
};

struct THelperResult {
  enum class Ending { Exited, Signalled, TimedOut, OutputTooLarge, NotStarted };
  Ending How = Ending::NotStarted;
  int ExitCode = -1;   // when Exited
  std::string Output;  // its standard output (what was read before a limit)
};

// Runs `program` with `arguments` (no shell), standard input and error on
// /dev/null, and returns once it has ended or was killed at a limit.
THelperResult RunHelperProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const THelperLimits& limits = {});

// The path of helper `name`: beside the running program when it is there,
// else `built` (where the build put it), else "" (none found).
std::string HelperProgramPath(const std::string& name, const std::string& built);
