// TThreadTimer: a timer that fires on a worker thread (TTimerThread) every
// Interval() milliseconds while it is enabled and has a handler; the
// remote session's keep-alive runs on one.
//
// Invariants:
//  1. A worker runs exactly while the timer is enabled, its interval is
//     above 0 and a handler is set.
//  2. Every change of interval, enabled state or handler stops the running
//     worker before it takes effect and then starts a new one, so the
//     handler never runs while its settings change, and never after the
//     timer's destructor has begun.
//  3. Stopping is prompt: the worker waits on an event, not in a sleep.
//
// The handler runs on the worker thread and does its own locking against
// the owner. It may change or disable its own timer; the worker it runs on
// then ends by itself instead of being waited for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "engine/storage/os_layer.h"

namespace nuxtor {

class TThreadTimer;

// The worker of one timer. Runs Initialize, fires the timer each time the
// interval passes without a stop signal, then Reset.
class TTimerThread : public std::enable_shared_from_this<TTimerThread> {
 public:
  TTimerThread(TThreadTimer* timer, uint32_t interval);
  virtual ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  // Starts the worker thread. REQUIRES: owned by a std::shared_ptr; called
  // once.
  void Start();
  // Signals the worker to end and waits for it, unless called on the worker
  // itself (from the handler), which then ends after the handler returns.
  void Stop();

 protected:
  // Hooks at the start and the end of the worker's run.
  virtual void Initialize() {}
  virtual void Reset() {}
  virtual void Execute();

 private:
  std::unique_ptr<TEvent> FEvent;  // signalled to stop the worker
  TThreadTimer* FTimer;            // the timer to fire
  uint32_t FInterval;              // ms between firings
  std::atomic<bool> FTerminated{false};  // set by Stop
  std::thread FThread;             // the worker while started
};

class TThreadTimer {
 public:
  using TTimerEvent = std::function<void(TThreadTimer* sender)>;

  // Interval 1000 ms, disabled, no handler, no worker.
  TThreadTimer() = default;
  // Stops the worker first.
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
  // True while a worker runs.
  bool Running() const { return FThread != nullptr; }

  // Calls the handler with this timer when one is set.
  void FireTimer();

 private:
  // Starts or stops the worker to match the settings (invariant 1).
  void UpdateTimer();
  // Stops and forgets the running worker.
  void StopWorker();

  uint32_t FInterval = 1000;              // ms between firings; 0 disables
  std::shared_ptr<TTimerThread> FThread;  // the running worker
  TTimerEvent FOnTimer;                   // the handler
  bool FEnabled = false;
};

}  // namespace nuxtor
