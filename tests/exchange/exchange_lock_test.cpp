// The exchange marker: one of two racing processes takes it, a killed
// holder's marker is taken over, and a live holder elsewhere is named.
#include "exchange/exchange_lock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/prompt_service.h"
#include "tests/exchange/exchange_fixture.h"

namespace {

using ExchangeLockTest = ExchangeTest;

// A child that tries the marker, reports 'W' or 'L' and holds on until the
// release pipe closes.
pid_t Racer(const std::string& path, int report, int release, int release_end) {
  // Only the parent returns from this function; the child runs on to _exit() and never reaches the
  // test's own code.
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(release_end);  // the parent's alone: its closing releases the children
  // The lock lives in this variable until the child ends, so a winner goes on holding the marker
  // while its rival tries.
  std::optional<TExchangeLock> lock = TExchangeLock::Take(path, "caja");
  const char result = lock ? 'W' : 'L';
  (void)!::write(report, &result, 1);
  // Nothing is ever written to this pipe. The read blocks until the last write end is closed and
  // then returns end of file.
  char byte;
  (void)!::read(release, &byte, 1);
  ::_exit(0);  // the marker stays: the parent removes it
}

TEST_F(ExchangeLockTest, OfTwoRacingProcessesOneTakesTheMarker) {
  const std::string path = dir.File(kExchangeLockName);
  // Who wins depends on scheduling, so one round would prove little.
  for (int round = 0; round < 100; ++round) {
    int report[2], release[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t a = Racer(path, report[1], release[0], release[1]);
    const pid_t b = Racer(path, report[1], release[0], release[1]);
    char results[2];
    // Both results are read before the release pipe is closed. Were a winner let go earlier, its
    // rival could find a dead holder and rightly take the marker over, giving two winners.
    ASSERT_EQ(::read(report[0], &results[0], 1), 1);
    ASSERT_EQ(::read(report[0], &results[1], 1), 1);
    ::close(release[1]);
    ::waitpid(a, nullptr, 0);
    ::waitpid(b, nullptr, 0);
    for (int fd : {report[0], report[1], release[0]}) ::close(fd);
    EXPECT_EQ((results[0] == 'W') + (results[1] == 'W'), 1) << "round " << round;
    // The children end without running destructors, so the marker must be removed here or the next
    // round would start with a dead holder's marker.
    std::filesystem::remove(path);
  }
}

// SIGKILL leaves the holder no chance to remove its marker, which is how a crashed station looks
// to the next one.
TEST_F(ExchangeLockTest, AKilledHoldersMarkerIsTakenOver) {
  const std::string path = dir.File(kExchangeLockName);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    std::optional<TExchangeLock> lock = TExchangeLock::Take(path, "caja");
    (void)!::write(ready[1], lock ? "W" : "L", 1);
    ::pause();
    ::_exit(0);
  }
  char result = 0;
  // Waits until the child reports that it holds the marker; a kill before that would leave nothing
  // to take over. The parent then reaps the child, as an unreaped process would still count as
  // existing.
  ASSERT_EQ(::read(ready[0], &result, 1), 1);
  ASSERT_EQ(result, 'W');
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ASSERT_TRUE(std::filesystem::exists(path));
  std::vector<std::string> asked;
  // Would answer no if asked, so a takeover that needed the user's consent would fail the test as
  // well as leave a prompt in `asked`.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    asked.push_back(text);
    return mrNo;
  });
  {
    std::optional<TExchangeLock> lock = TExchangeLock::Take(path, "supervisor");
    EXPECT_TRUE(lock);
    EXPECT_TRUE(asked.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(path));  // released with the lock
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(ExchangeLockTest, AHolderElsewhereIsNamedAndReleasedOnlyWhenTheUserSays) {
  const std::string path = dir.File(kExchangeLockName);
  // Four lines: CAJA2, 42, ana and 05. The message quotes the first, third and fourth and leaves
  // out the 42.
  Store(path, {'C', 'A', 'J', 'A', '2', '\n', '4', '2', '\n', 'a', 'n', 'a', '\n', '0', '5', '\n'});
  std::vector<std::string> asked;
  TModalResult answer = mrNo;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    asked.push_back(text);
    return answer;
  });
  // Refusing takes two prompts, the notice and then the question. Answering no returns no lock and
  // leaves the marker where it was.
  EXPECT_FALSE(TExchangeLock::Take(path, "caja"));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Proceso iniciado desde otra estación (CAJA2, ana, 05). Proceso interrumpido.");
  EXPECT_EQ(asked[1], "¿Liberar el bloqueo? Hágalo solo si esa estación ya no está procesando paquetes.");
  EXPECT_TRUE(std::filesystem::exists(path));
  // The handler captured `answer` by reference, so it says yes from here on without being
  // installed again.
  answer = mrYes;
  EXPECT_TRUE(TExchangeLock::Take(path, "caja"));
}

}  // namespace
