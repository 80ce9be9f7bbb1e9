/*
 * Polls one descriptor at a time. WaitReadable repeats polls of zero length with a yield between
 * them, then blocks once for the time that is left; PollSocket makes the system call in both
 * phases.
 */
#include "engine/remote/socket_wait.h"

#include <poll.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>

namespace nuxtor {

int PollSocket(int handle, short events, int32_t timeout_ms) {
  pollfd entry{handle, events, 0};
  for (;;) {
    const int result = ::poll(&entry, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (result < 0 && errno == EINTR) continue;
    return result;
  }
}

int WaitReadable(int handle, int32_t timeout_ms, std::chrono::microseconds spin) {
  using Clock = std::chrono::steady_clock;
  if (timeout_ms == 0) return PollSocket(handle, POLLIN, 0);
  const Clock::time_point start = Clock::now();
  Clock::duration look = spin;
  if (timeout_ms > 0) look = std::min(look, Clock::duration(std::chrono::milliseconds(timeout_ms)));
  for (;;) {
    const int ready = PollSocket(handle, POLLIN, 0);
    if (ready != 0) return ready;
    if (Clock::now() - start >= look) break;
    // Another thread of this processor (the peer, on a busy machine) goes first.
    sched_yield();
  }
  if (timeout_ms < 0) return PollSocket(handle, POLLIN, -1);
  // Whole milliseconds, rounded down: after 0.2 ms of a 5 ms time-out, spent is 0 and poll still
  // gets 5. The max below keeps an overrun from going negative, which would wait without bound.
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return PollSocket(handle, POLLIN, static_cast<int32_t>(std::max<int64_t>(0, timeout_ms - spent)));
}

}  // namespace nuxtor
