// The order of keys typed ahead, kept apart from the X server that carries
// them so that it can be checked without one.
//
// A key the program cannot deliver yet is kept; kept keys are sent back to
// the X server, which hands them in again ("replayed") behind any key typed
// meanwhile. A replayed key may have to be kept again (an Alt letter before
// it has not been pressed yet): it then goes before every key typed after
// it, and so does every replayed key behind it, until the kept ones are
// sent back again. Nothing is sent back while earlier replayed keys are
// still on their way, or they would come in after keys typed before them.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

template <typename Key>
class TTypeAheadQueue {
 public:
  // A key typed at the keyboard; true: kept (must_hold says the program
  // cannot take it now). Behind any kept or travelling key it is kept too.
  bool Typed(const Key& key, bool must_hold) {
    if (!must_hold && held_.empty() && in_flight_ == 0) return false;
    held_.push_back(key);
    return true;
  }

  // A key sent back, handed in again; true: kept again (busy: the program
  // cannot take it now, or a replayed key before it was kept again).
  bool Replayed(const Key& key, bool busy) {
    if (in_flight_ > 0) --in_flight_;
    if (!busy && held_again_ == 0) return false;
    held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(held_again_), key);
    ++held_again_;
    return true;
  }

  // Whether the kept keys may be sent back now.
  bool MaySend() const { return !held_.empty() && in_flight_ == 0; }

  // The kept keys, in order, counted as on their way.
  std::vector<Key> TakeForSending() {
    std::vector<Key> keys(held_.begin(), held_.end());
    in_flight_ += keys.size();
    held_.clear();
    held_again_ = 0;
    return keys;
  }

  // Keys sent to a window destroyed before they arrived never come back.
  void ForgetTravelling() { in_flight_ = 0; }
  void Clear() {
    held_.clear();
    held_again_ = 0;
  }

  bool Empty() const { return held_.empty(); }
  std::size_t Travelling() const { return in_flight_; }

 private:
  std::deque<Key> held_;
  std::size_t held_again_ = 0;  // the keys at the front of held_ kept again
  std::size_t in_flight_ = 0;
};
