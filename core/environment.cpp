/*
 * Backs the clock, the random source and the two names with POSIX and the C++ library. One
 * process-wide set of functions is built on the first Environment() call, and the shorthands at
 * the end go through it. Date() and Time() both derive from Now(), so replacing the clock alone
 * fixes all three.
 */
#include "core/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>

namespace {

TDateTime SystemNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same reading as the seconds, because std::tm has no field below a second.
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 give January 2024.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(milliseconds));
}

int32_t SystemRandom(int32_t range) {
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}()};
  if (range <= 0) return 0;
  // Each draw changes the generator's state, so concurrent callers take turns.
  std::lock_guard<std::mutex> guard(lock);
  // Both ends are included: range 6 gives 0 to 5.
  return std::uniform_int_distribution<int32_t>(0, range - 1)(generator);
}

std::string SystemUserName() {
  // An empty USER counts as unset.
  if (const char* name = std::getenv("USER"); name && *name) return name;
  if (const passwd* entry = getpwuid(getuid())) return entry->pw_name;
  return "";
}

std::string SystemComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

TEnvironment SystemEnvironment() { return {SystemNow, SystemRandom, SystemUserName, SystemComputerName}; }

}  // namespace

TEnvironment& Environment() {
  static TEnvironment environment = SystemEnvironment();
  return environment;
}

void ResetEnvironment() { Environment() = SystemEnvironment(); }

TDateTime Now() { return Environment().Now(); }

TDateTime Date() { return DateOf(Now()); }

TDateTime Time() { return TimeOf(Now()); }

int32_t Random(int32_t range) { return Environment().Random(range); }

std::string GetUserName() { return Environment().UserName(); }

std::string GetComputerName() { return Environment().ComputerName(); }
