// Waiting on a connected socket, shared by the remote client and the
// server's connections.
//
// A request and its reply are one round trip; the peer usually answers
// within tens of microseconds. A thread that sleeps in poll for that answer
// pays two scheduler wake-ups per round trip (on a virtual machine also the
// wake-up of an idle processor), which costs several times the exchange
// itself. So a reader first looks for the bytes for a short while, giving
// the processor to any other thread that wants it between looks, and sleeps
// in poll only when nothing came in that time. The look is bounded by the
// caller's time-out and counts against it.
#pragma once

#include <chrono>
#include <cstdint>

namespace nuxtor {

// How long a reader looks for bytes before it sleeps: a client for the
// reply to its request (the server's work on it included), the server for
// the client's next request (only the client's own work in between).
inline constexpr std::chrono::microseconds kReplySpinTime{200};
inline constexpr std::chrono::microseconds kRequestSpinTime{50};

// poll for `events` on `handle`, restarted after signals; `timeout_ms` < 0
// waits without bound. >0 ready, 0 time-out, <0 failure (errno set).
int PollSocket(int handle, short events, int32_t timeout_ms);

// PollSocket for POLLIN after looking for up to `spin` (never longer than
// `timeout_ms`) without sleeping.
int WaitReadable(int handle, int32_t timeout_ms, std::chrono::microseconds spin);

}  // namespace nuxtor
