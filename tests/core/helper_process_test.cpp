// A helper process ends one of five ways and the caller hears which, within
// the limits: a crash, a hang (also one that closed its output first) and
// an endless output are ended by the caller, not waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/helper_process.h"

namespace {

using Ending = THelperResult::Ending;

THelperResult Shell(const std::string& script, THelperLimits limits = {}) {
  return RunHelperProcess("/bin/sh", {"-c", script}, limits);
}

TEST(HelperProcessTest, EachEndingIsToldApart) {
  THelperLimits short_time;
  short_time.Time = std::chrono::milliseconds(300);
  THelperLimits small_output;
  small_output.Output = 64 * 1024;
  struct Case {
    const char* script;
    THelperLimits limits;
    Ending how;
    int exit_code;
  } cases[] = {
      {"printf 'uno dos'; exit 3", {}, Ending::Exited, 3},
      {"printf 'a'; kill -SEGV $$", {}, Ending::Signalled, -1},
      {"exec sleep 30", short_time, Ending::TimedOut, -1},
      {"exec >&-; exec sleep 30", short_time, Ending::TimedOut, -1},
      {"while :; do printf '0123456789abcdef'; done", small_output, Ending::OutputTooLarge, -1},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const THelperResult result = Shell(c.script, c.limits);
    EXPECT_EQ(result.How, c.how) << c.script;
    EXPECT_EQ(result.ExitCode, c.exit_code) << c.script;
    EXPECT_LE(result.Output.size(), c.limits.Output) << c.script;
    // Ended at its limit, not after the child's 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.script;
  }
  EXPECT_EQ(Shell("printf 'uno dos'; exit 3").Output, "uno dos");
}

TEST(HelperProcessTest, AProgramThatIsNotThereDoesNotStart) {
  const THelperResult result = RunHelperProcess("/no/existe/kelvoxls", {"libro.xls"});
  EXPECT_EQ(result.How, Ending::NotStarted);
  EXPECT_TRUE(result.Output.empty());
  EXPECT_EQ(HelperProgramPath("no-existe-kelvo", "/no/existe/kelvoxls"), "");
  EXPECT_EQ(HelperProgramPath("no-existe-kelvo", "/bin/sh"), "/bin/sh");
}

}  // namespace
