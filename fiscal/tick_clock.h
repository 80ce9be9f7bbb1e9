// The time base of the fiscal drivers: ticks of 55 ms, and the two ways a
// driver lets time pass (waiting for input, pausing). Tests replace it with a
// clock that only moves when the simulated device has nothing more to say.
#pragma once

#include <cstdint>

class TSerialPort;

class TTickClock {
 public:
  virtual ~TTickClock() = default;
  // Current tick count (milliseconds / 55 on the real clock).
  virtual std::int64_t Ticks() = 0;
  // Called by a wait loop that found no byte waiting on the port: returns
  // when a byte may be waiting or some time has passed.
  virtual void WaitForInput(TSerialPort& port) = 0;
  // Called by a pause loop: returns when some time has passed.
  virtual void Pause() = 0;
};

// The clock of the running program: steady milliseconds divided by 55.
TTickClock& SystemTickClock();

// A timer in ticks: it has expired once the tick count reaches Expiry.
struct TTickTimer {
  std::int64_t Start = 0;
  std::int64_t Expiry = 0;

  void Begin(TTickClock& clock, std::int64_t ticks) {
    Start = clock.Ticks();
    Expiry = Start + ticks;
  }
  void Extend(std::int64_t ticks) { Expiry += ticks; }
  bool Expired(TTickClock& clock) const { return clock.Ticks() >= Expiry; }
};
