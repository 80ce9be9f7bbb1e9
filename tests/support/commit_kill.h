// A child killed at every step of a commit: the child side arms the
// engine's flush and commit step hooks to end the process (SIGKILL) at
// their n-th call; the test side restores the company, runs the child for
// n = 1, 2, ... until one is no longer killed, and expects each killed
// commit to have left either nothing or all of it, as a second process
// sees the tables once it has opened (and so recovered) them.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/commit_journal.h"
#include "engine/storage/table_journal.h"

namespace kelvo_test {

namespace commit_kill_detail {
inline int32_t& Calls() {
  static int32_t calls = 0;
  return calls;
}
inline int32_t& KillAt() {
  static int32_t at = 0;
  return at;
}
inline void Count(const char* step, int32_t table) {
  ++Calls();
  // KELVO_COMMIT_STEPS=1 lists the steps on standard error (to find one).
  if (const char* list = std::getenv("KELVO_COMMIT_STEPS"); list != nullptr && *list == '1')
    std::fprintf(stderr, "step %d: %s %d\n", Calls(), step, table);
  if (Calls() == KillAt()) ::kill(::getpid(), SIGKILL);
}
}  // namespace commit_kill_detail

// Child side: from now on the `at`-th step reached by a commit of several
// tables (and, with `flush_steps`, by a journaled flush: each table's
// journal, data and index) ends this process (0: none does).
inline void KillAtCommitStep(int32_t at, bool flush_steps = false) {
  commit_kill_detail::Calls() = 0;
  commit_kill_detail::KillAt() = at;
  if (flush_steps) {
    nuxtor::SetFlushStepHook([](nuxtor::TFlushStep step) {
      static const char* const names[] = {"journal written", "data written", "index written", "files written"};
      commit_kill_detail::Count(names[static_cast<int>(step)], 0);
    });
  }
  nuxtor::SetCommitStepHook([](nuxtor::TCommitStep step, int32_t table) {
    static const char* const names[] = {"table journals written", "commit journal written", "table written",
                                        "commit journal removed", "tables synced"};
    commit_kill_detail::Count(names[static_cast<int>(step)], table);
  });
}
// The steps reached since KillAtCommitStep.
inline int32_t CommitStepsReached() { return commit_kill_detail::Calls(); }

// Where two snapshots part: per table, the first row that differs and the
// positions of its differing fields ('|'-separated), shortly.
inline std::string DescribeDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  auto brief = [](const std::string& text) {
    std::string out;
    for (char c : text.substr(0, 24)) out += (c >= ' ' && c <= '~') ? c : '.';
    return out;
  };
  if (a.size() != b.size()) return std::to_string(a.size()) + " rows against " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    std::string out = "row " + std::to_string(i) + ", fields";
    size_t from_a = 0, from_b = 0;
    for (int field = 0; from_a <= a[i].size() && from_b <= b[i].size(); ++field) {
      const size_t end_a = std::min(a[i].find('|', from_a), a[i].size());
      const size_t end_b = std::min(b[i].find('|', from_b), b[i].size());
      const std::string x = a[i].substr(from_a, end_a - from_a), y = b[i].substr(from_b, end_b - from_b);
      if (x != y) out += " " + std::to_string(field) + " [" + brief(x) + "] [" + brief(y) + "]";
      from_a = end_a + 1;
      from_b = end_b + 1;
    }
    return out;
  }
  return "equal";
}
inline std::string DescribeDifference(const std::map<std::string, std::vector<std::string>>& a,
                                      const std::map<std::string, std::vector<std::string>>& b) {
  std::string out;
  for (const auto& [name, rows] : a) {
    const auto other = b.find(name);
    if (other == b.end() || other->second != rows)
      out += name + ": " + (other == b.end() ? std::string("missing") : DescribeDifference(rows, other->second)) + "\n";
  }
  return out;
}

// Test side. `restore` puts the company back as it was before the work;
// `run_child(n)` runs the child that does the work killed at step n (0:
// never) and returns its exit code (ScenarioProcess::Wait); `snapshot`
// reads every table the work writes (from the test's process, after the
// child). The child unkilled gives the "all" snapshot; each killed child
// must leave the "nothing" one or the "all" one, "all" from some step on,
// and both must be seen (with `nothing_only`, only nothing may be seen:
// a one-table commit is done when its journal goes, after the last step).
// Returns the number of steps tried.
template <typename Snapshot>
int32_t ExpectAllOrNothingAtEveryCommitStep(const std::function<void()>& restore,
                                            const std::function<int(int32_t)>& run_child,
                                            const std::function<Snapshot()>& snapshot, bool nothing_only = false) {
  restore();
  const Snapshot nothing = snapshot();
  EXPECT_EQ(run_child(0), 0);
  const Snapshot all = snapshot();
  EXPECT_NE(all, nothing) << "the work wrote nothing";
  int32_t nothing_seen = 0, all_seen = 0, at = 1;
  for (; at < 1000; ++at) {
    SCOPED_TRACE("killed at step " + std::to_string(at));
    restore();
    const int status = run_child(at);
    if (status == 0) break;  // fewer steps than `at`: every step was tried
    EXPECT_EQ(status, 128 + SIGKILL);
    const Snapshot seen = snapshot();
    if (seen == nothing && all_seen == 0) {
      ++nothing_seen;
    } else {
      EXPECT_TRUE(seen == all) << "neither nothing nor all of it; beside all:\n"
                               << DescribeDifference(seen, all) << "beside nothing:\n"
                               << DescribeDifference(seen, nothing);
      ++all_seen;
    }
  }
  EXPECT_GT(nothing_seen, 0);
  if (nothing_only) {
    EXPECT_EQ(all_seen, 0);
  } else {
    EXPECT_GT(all_seen, 0);
  }
  return at - 1;
}

}  // namespace kelvo_test
