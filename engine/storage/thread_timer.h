// TThreadTimer: a timer that fires on a worker thread (TTimerThread) every
// Interval() milliseconds while it is enabled and has a handler; the
// remote session's keep-alive runs on one.
//
// Invariants:
//  1. A worker runs exactly while the timer is enabled, its interval is
//     above 0 and a handler is set.
//  2. Every change of interval, enabled state or handler stops the current
//     worker and then starts a new one. Stopping only signals: once a
//     setter returns, the stopped worker starts no further firing, but a
//     firing already under way finishes on its own. So the owner may change
//     the timer while holding a lock that the handler waits for.
//  3. The destructor waits for every worker it started (a running handler
//     included), so no handler runs after the timer is gone; it never waits
//     for the thread it runs on. Do not destroy the timer while holding a
//     lock its handler takes.
//  4. Stopping is prompt: the worker waits on an event, not in a sleep.
//
// The handler runs on the worker thread and does its own locking against
// the owner. It may change, disable or destroy its own timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/storage/os_layer.h"

namespace nuxtor {

class TThreadTimer;

// The worker of one timer. Runs Initialize, fires the timer each time the
// interval passes without a stop signal, then Reset.
class TTimerThread : public std::enable_shared_from_this<TTimerThread> {
 public:
  TTimerThread(TThreadTimer* timer, uint32_t interval);
  // Waits for the worker unless this is the worker itself.
  virtual ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  // Starts the worker thread. REQUIRES: owned by a std::shared_ptr; called
  // once.
  void Start();
  // Signals the worker to end; never waits. No firing begins after it.
  void Stop();
  // Waits for the worker's run to end; on the worker itself, lets it end
  // alone instead. REQUIRES: Stop was called.
  void Join();
  // True once the worker's run is over (Join then returns at once).
  bool Finished() const { return FFinished; }

 protected:
  // Hooks at the start and the end of the worker's run.
  virtual void Initialize() {}
  virtual void Reset() {}
  virtual void Execute();

 private:
  std::unique_ptr<TEvent> FEvent;  // signalled to stop the worker
  TThreadTimer* FTimer;            // the timer to fire
  uint32_t FInterval;              // ms between firings
  std::mutex FStopMutex;           // orders Stop against the start of a firing
  bool FTerminated = false;        // set by Stop; guarded by FStopMutex
  std::atomic<bool> FFinished{false};  // set when Execute has returned
  std::thread FThread;             // the worker while started
};

class TThreadTimer {
 public:
  using TTimerEvent = std::function<void(TThreadTimer* sender)>;

  // Interval 1000 ms, disabled, no handler, no worker.
  TThreadTimer() = default;
  // Stops the workers and waits for them (invariant 3).
  virtual ~TThreadTimer();
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  bool Enabled() const { return FEnabled; }
  uint32_t Interval() const { return FInterval; }
  // Nothing when unchanged; else stores and updates the worker.
  void SetEnabled(bool value);
  // Nothing when unchanged; else stores and updates the worker (0 stops it).
  void SetInterval(uint32_t value);
  // Stores the handler and updates the worker (also when unchanged).
  void SetOnTimer(TTimerEvent handler);
  // True while a current worker runs.
  bool Running() const { return FThread != nullptr; }

  // Calls the handler with this timer when one is set.
  void FireTimer();
  // A copy of the handler, taken under its lock (a worker's firing).
  TTimerEvent Handler() const;

 private:
  // Starts or stops the worker to match the settings (invariant 1).
  void UpdateTimer();
  // Signals the current worker to stop and keeps it for the destructor.
  void StopWorker();

  std::atomic<uint32_t> FInterval{1000};  // ms between firings; 0 disables
  std::shared_ptr<TTimerThread> FThread;  // the current worker
  // Stopped workers not yet waited for; finished ones are dropped as new
  // workers start.
  std::vector<std::shared_ptr<TTimerThread>> FStopped;
  mutable std::mutex FHandlerMutex;  // guards FOnTimer against workers
  TTimerEvent FOnTimer;              // the handler
  std::atomic<bool> FEnabled{false};
};

}  // namespace nuxtor
