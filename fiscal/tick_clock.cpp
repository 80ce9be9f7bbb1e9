#include "fiscal/tick_clock.h"

#include <chrono>
#include <thread>

#include "fiscal/serial_port.h"

namespace {

constexpr std::int64_t kTickMs = 55;

class TSystemTickClock final : public TTickClock {
 public:
  std::int64_t Ticks() override { return Milliseconds() / kTickMs; }

  // Sleeping on the port instead of spinning: the wait ends as soon as a
  // byte arrives, so replies are not delayed.
  void WaitForInput(TSerialPort& port) override { port.WaitForInput(static_cast<int>(kTickMs / 5)); }

  void Pause() override {
    std::int64_t now = Milliseconds();
    std::int64_t next_tick = (now / kTickMs + 1) * kTickMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(next_tick - now));
  }

 private:
  static std::int64_t Milliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

}  // namespace

TTickClock& SystemTickClock() {
  static TSystemTickClock clock;
  return clock;
}
