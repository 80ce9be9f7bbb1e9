// The program's view of its surroundings: the clock, the random source and
// the names of the user and of the computer. Each is a replaceable function
// so that tests fix them; ResetEnvironment brings back the real ones.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/date_time.h"

struct TEnvironment {
  // The current local date and time.
  std::function<TDateTime()> Now;
  // A whole number from 0 to range − 1 (0 when range <= 0).
  std::function<int32_t(int32_t range)> Random;
  // The operating-system user and the computer's network name.
  std::function<std::string()> UserName;
  std::function<std::string()> ComputerName;
};

// The process-wide environment; tests assign its members.
TEnvironment& Environment();
// Restores the system clock, a randomly seeded source and the real names.
void ResetEnvironment();

// Shorthands through Environment().
TDateTime Now();
TDateTime Date();
TDateTime Time();
int32_t Random(int32_t range);
std::string GetUserName();
std::string GetComputerName();
