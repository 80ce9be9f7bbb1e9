#include "engine/storage/thread_timer.h"

#include <algorithm>
#include <utility>

namespace nuxtor {

// ---------------------------------------------------------------------------
// TTimerThread

TTimerThread::TTimerThread(TThreadTimer* timer, uint32_t interval)
    : FEvent(OSAllocEvent()), FTimer(timer), FInterval(interval) {}

TTimerThread::~TTimerThread() {
  // Never leave a thread behind; the last reference may be the worker's own.
  Stop();
  Join();
}

void TTimerThread::Start() {
  // The worker keeps its own reference, so a worker whose timer is gone (or
  // that was stopped and dropped) outlives every other reference until its
  // run is over.
  FThread = std::thread([self = shared_from_this()] {
    self->Execute();
    self->FFinished = true;
  });
}

void TTimerThread::Stop() {
  {
    std::lock_guard<std::mutex> guard(FStopMutex);
    FTerminated = true;
  }
  OSSetEvent(FEvent.get());
}

void TTimerThread::Join() {
  if (!FThread.joinable()) return;
  if (FThread.get_id() == std::this_thread::get_id()) {
    FThread.detach();
  } else {
    FThread.join();
  }
}

void TTimerThread::Execute() {
  Initialize();
  while (OSWaitForEvent(FEvent.get(), FInterval) == OSWaitTimedOut) {
    TThreadTimer::TTimerEvent handler;
    {
      // Checked and copied under the stop lock: once Stop returns, this
      // worker begins no firing, and never one with a handler set later.
      std::lock_guard<std::mutex> guard(FStopMutex);
      if (FTerminated) break;
      handler = FTimer->Handler();
    }
    if (handler) handler(FTimer);
  }
  Reset();
}

// ---------------------------------------------------------------------------
// TThreadTimer

TThreadTimer::~TThreadTimer() {
  FEnabled = false;
  StopWorker();
  for (const std::shared_ptr<TTimerThread>& worker : FStopped) worker->Join();
}

void TThreadTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  UpdateTimer();
}

void TThreadTimer::SetInterval(uint32_t value) {
  if (value == FInterval) return;
  FInterval = value;
  UpdateTimer();
}

void TThreadTimer::SetOnTimer(TTimerEvent handler) {
  // Stopped first, so the old worker never fires the new handler.
  StopWorker();
  {
    std::lock_guard<std::mutex> guard(FHandlerMutex);
    FOnTimer = std::move(handler);
  }
  UpdateTimer();
}

TThreadTimer::TTimerEvent TThreadTimer::Handler() const {
  std::lock_guard<std::mutex> guard(FHandlerMutex);
  return FOnTimer;
}

void TThreadTimer::FireTimer() {
  // A copy, so a handler that replaces itself keeps running intact.
  const TTimerEvent handler = Handler();
  if (handler) handler(this);
}

void TThreadTimer::StopWorker() {
  if (FThread == nullptr) return;
  FThread->Stop();
  FStopped.push_back(std::move(FThread));
  FThread = nullptr;
}

void TThreadTimer::UpdateTimer() {
  StopWorker();
  // Workers whose run is over are joined at once; the rest wait for the
  // destructor.
  std::erase_if(FStopped, [](const std::shared_ptr<TTimerThread>& worker) {
    if (!worker->Finished()) return false;
    worker->Join();
    return true;
  });
  if (FInterval > 0 && FEnabled && Handler()) {
    FThread = std::make_shared<TTimerThread>(this, FInterval);
    FThread->Start();
  }
}

}  // namespace nuxtor
