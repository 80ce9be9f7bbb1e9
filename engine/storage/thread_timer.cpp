#include "engine/storage/thread_timer.h"

#include <utility>

namespace nuxtor {

// ---------------------------------------------------------------------------
// TTimerThread

TTimerThread::TTimerThread(TThreadTimer* timer, uint32_t interval)
    : FEvent(OSAllocEvent()), FTimer(timer), FInterval(interval) {}

TTimerThread::~TTimerThread() {
  if (FThread.joinable()) {
    // Only reached when Stop was never called; never leave a thread behind.
    FTerminated = true;
    OSSetEvent(FEvent.get());
    if (FThread.get_id() == std::this_thread::get_id()) {
      FThread.detach();
    } else {
      FThread.join();
    }
  }
}

void TTimerThread::Start() {
  // The worker keeps its own reference, so a worker that stops itself from
  // the handler outlives the timer's reference until its run is over.
  FThread = std::thread([self = shared_from_this()] { self->Execute(); });
}

void TTimerThread::Stop() {
  FTerminated = true;
  OSSetEvent(FEvent.get());
  if (!FThread.joinable()) return;
  if (FThread.get_id() == std::this_thread::get_id()) {
    FThread.detach();
  } else {
    FThread.join();
  }
}

void TTimerThread::Execute() {
  Initialize();
  while (!FTerminated) {
    if (OSWaitForEvent(FEvent.get(), FInterval) != OSWaitTimedOut) break;
    if (FTerminated) break;
    FTimer->FireTimer();
  }
  Reset();
}

// ---------------------------------------------------------------------------
// TThreadTimer

TThreadTimer::~TThreadTimer() {
  FEnabled = false;
  StopWorker();
}

void TThreadTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  StopWorker();
  FEnabled = value;
  UpdateTimer();
}

void TThreadTimer::SetInterval(uint32_t value) {
  if (value == FInterval) return;
  StopWorker();
  FInterval = value;
  UpdateTimer();
}

void TThreadTimer::SetOnTimer(TTimerEvent handler) {
  StopWorker();
  FOnTimer = std::move(handler);
  UpdateTimer();
}

void TThreadTimer::FireTimer() {
  // A copy, so a handler that replaces itself keeps running intact.
  const TTimerEvent handler = FOnTimer;
  if (handler) handler(this);
}

void TThreadTimer::StopWorker() {
  if (FThread == nullptr) return;
  std::shared_ptr<TTimerThread> worker = std::move(FThread);
  worker->Stop();
}

void TThreadTimer::UpdateTimer() {
  StopWorker();
  if (FInterval > 0 && FEnabled && FOnTimer) {
    FThread = std::make_shared<TTimerThread>(this, FInterval);
    FThread->Start();
  }
}

}  // namespace nuxtor
