#include "engine/storage/thread_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

using namespace nuxtor;

namespace {

// Counts firings and lets the test wait for a number of them.
class FireCounter {
 public:
  TThreadTimer::TTimerEvent Handler() {
    return [this](TThreadTimer*) { Fire(); };
  }
  void Fire() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++count_;
    fired_.notify_all();
  }
  // True when `count` firings happened within a generous bound.
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> guard(mutex_);
    return fired_.wait_for(guard, std::chrono::seconds(30), [&] { return count_ >= count; });
  }
  int Count() {
    std::lock_guard<std::mutex> guard(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable fired_;
  int count_ = 0;
};

}  // namespace

TEST(ThreadTimer, FiresAndStopsWithItsSettings) {
  FireCounter counter;
  TThreadTimer timer;
  timer.SetInterval(1);
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.Running());  // no handler yet
  timer.SetOnTimer(counter.Handler());
  EXPECT_TRUE(timer.Running());
  ASSERT_TRUE(counter.WaitFor(3));

  timer.SetInterval(0);
  EXPECT_FALSE(timer.Running());
  const int stopped_at = counter.Count();
  timer.SetInterval(1);
  EXPECT_TRUE(timer.Running());
  ASSERT_TRUE(counter.WaitFor(stopped_at + 2));

  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
}

TEST(ThreadTimer, StopsPromptlyDuringALongInterval) {
  FireCounter counter;
  TThreadTimer timer;
  timer.SetOnTimer(counter.Handler());
  timer.SetInterval(3600 * 1000);
  timer.SetEnabled(true);
  ASSERT_TRUE(timer.Running());
  // Returns at once: the worker waits on an event, not in a sleep.
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(counter.Count(), 0);
}

TEST(ThreadTimer, HandlerMayDisableItsOwnTimer) {
  FireCounter counter;
  TThreadTimer timer;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TThreadTimer* sender) {
    sender->SetEnabled(false);
    counter.Fire();
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(counter.WaitFor(1));
  EXPECT_FALSE(timer.Enabled());
}

TEST(ThreadTimer, DestroyingARunningTimerStopsItsWorkerFirst) {
  FireCounter counter;
  for (int round = 0; round < 20; ++round) {
    auto timer = std::make_unique<TThreadTimer>();
    timer->SetInterval(1);
    // The handler reads its timer: a worker outliving it would be caught by
    // the address sanitizer.
    timer->SetOnTimer([&](TThreadTimer* sender) {
      if (sender->Interval() == 1) counter.Fire();
    });
    timer->SetEnabled(true);
    if (round == 0) {
      ASSERT_TRUE(counter.WaitFor(1));
    }
    timer.reset();
  }
}

// The keep-alive case: the handler waits for a lock that the owner holds
// while it changes the timer. Changing it must not wait for the handler.
TEST(ThreadTimer, ChangesNeverWaitForARunningHandler) {
  std::mutex owner_lock;
  FireCounter entered;
  TThreadTimer timer;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TThreadTimer*) {
    entered.Fire();
    std::lock_guard<std::mutex> guard(owner_lock);
  });
  std::unique_lock<std::mutex> hold(owner_lock);
  timer.SetEnabled(true);
  ASSERT_TRUE(entered.WaitFor(1));

  auto stopping = std::async(std::launch::async, [&] { timer.SetEnabled(false); });
  EXPECT_EQ(stopping.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  hold.unlock();  // lets a blocked stop finish, so a failure cannot hang
  stopping.get();
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(entered.Count(), 1) << "a stopped worker began another firing";
}

TEST(ThreadTimer, DestructionWaitsForTheRunningHandler) {
  std::mutex owner_lock;
  FireCounter entered;
  bool finished = false;
  auto timer = std::make_unique<TThreadTimer>();
  timer->SetInterval(1);
  timer->SetOnTimer([&](TThreadTimer* sender) {
    entered.Fire();
    std::lock_guard<std::mutex> guard(owner_lock);
    EXPECT_EQ(sender->Interval(), 1u);  // the timer is still there
    finished = true;
  });
  std::unique_lock<std::mutex> hold(owner_lock);
  timer->SetEnabled(true);
  ASSERT_TRUE(entered.WaitFor(1));
  timer->SetEnabled(false);  // the stopped worker is still in its handler
  hold.unlock();
  timer.reset();
  EXPECT_TRUE(finished);
  EXPECT_EQ(entered.Count(), 1);
}

TEST(ThreadTimer, HandlerMayDestroyItsOwnTimer) {
  FireCounter counter;
  auto timer = std::make_unique<TThreadTimer>();
  timer->SetInterval(1);
  timer->SetOnTimer([&](TThreadTimer*) {
    timer.reset();  // on the worker: must not wait for itself
    counter.Fire();
  });
  timer->SetEnabled(true);
  ASSERT_TRUE(counter.WaitFor(1));
  EXPECT_EQ(counter.Count(), 1);
}
