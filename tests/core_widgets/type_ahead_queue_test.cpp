#include "core/widgets/type_ahead_queue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Plays the X server's part: keys sent back come in again, in the order
// sent, after the keys already waiting; delivered keys are written down.
struct TServer {
  TTypeAheadQueue<char> queue;
  std::string delivered;
  std::vector<char> travelling;

  void Type(char key, bool must_hold = false) {
    if (!queue.Typed(key, must_hold)) delivered += key;
  }
  void Send() {
    ASSERT_TRUE(queue.MaySend());
    for (char key : queue.TakeForSending()) travelling.push_back(key);
  }
  // The next `count` sent-back keys come in; `busy` says whether the
  // program can take them (an Alt letter before them not yet pressed).
  void Arrive(std::size_t count, bool busy) {
    for (std::size_t i = 0; i < count; ++i) {
      const char key = travelling.front();
      travelling.erase(travelling.begin());
      if (!queue.Replayed(key, busy)) delivered += key;
    }
  }
};

}  // namespace

// The keys typed during a posting: the change's Alt letter ("A"), then the
// next invoice's code and quantity. The letter's press has not run when the
// keys behind it come in, and runs while the rest are still on their way.
TEST(TypeAheadQueueTest, KeysSentBackAfterAnAltLetterKeepTheOrderTyped) {
  TServer x;
  for (char key : std::string("AP0002")) x.Type(key, true);
  x.Send();
  x.Arrive(1, false);  // "A" delivered: its press is queued
  x.Arrive(2, true);   // "P0" kept again
  // The press has run; the rest were sent before and come in now: behind
  // the ones kept again, never ahead of them.
  x.Arrive(3, false);
  EXPECT_EQ(x.delivered, "A");
  // Typed meanwhile: after every key typed before it.
  x.Type('1');
  EXPECT_FALSE(x.queue.Empty());
  x.Send();
  x.Arrive(6, false);
  EXPECT_EQ(x.delivered, "AP00021");
  EXPECT_EQ(x.queue.Travelling(), 0u);
}

// Nothing is sent back while earlier keys are on their way: those would
// come in after the later ones.
TEST(TypeAheadQueueTest, NothingIsSentBackWhileEarlierKeysTravel) {
  TServer x;
  for (char key : std::string("ab")) x.Type(key, true);
  x.Send();
  x.Type('c');  // kept: "a" and "b" are not in yet
  EXPECT_FALSE(x.queue.MaySend());
  x.Arrive(2, false);
  EXPECT_EQ(x.delivered, "ab");
  x.Send();
  x.Arrive(1, false);
  EXPECT_EQ(x.delivered, "abc");
  // With nothing kept or travelling, a key passes at once.
  x.Type('d');
  EXPECT_EQ(x.delivered, "abcd");
  EXPECT_TRUE(x.queue.Empty());
}

// Keys sent to a window that was destroyed never come back: forgotten,
// they hold nothing up.
TEST(TypeAheadQueueTest, ForgottenTravellersHoldNothingUp) {
  TServer x;
  x.Type('a', true);
  x.Send();
  x.travelling.clear();
  x.Type('b');
  EXPECT_FALSE(x.queue.MaySend());
  x.queue.ForgetTravelling();
  x.Send();
  x.Arrive(1, false);
  EXPECT_EQ(x.delivered, "b");
}
