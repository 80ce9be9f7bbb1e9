// The named price levels of the templates window and the keys that type a
// line's quantity, without a display.
//
// Invariants:
//  1. Level 1 is always offered; a further level only when its name is not
//     empty. Each tab and the price header address the level they show.
//  2. A typed quantity never goes below 0 nor above 999999999.99.
#pragma once

#include <string>
#include <vector>

#include "core/money.h"

// The 0-based levels that have a tab, in level order.
std::vector<int> NamedPriceLevels();
// The caption of level `level` (its name without the trailing colon).
std::string PriceLevelName(int level);
// The named level after `level`, wrapping to level 1.
int NextNamedLevel(int level);

// The quantity keys of the line list: digits append to a typed buffer,
// "+" and "-" step by one, Backspace sets 0.
class TQuantityKeys {
 public:
  enum class TKey { Digit, Plus, Minus, Backspace };
  // The new quantity after `key` (with `digit` for a digit) on `current`.
  Currency Press(TKey key, char digit, Currency current);
  // A click in the list starts a new number.
  void Clear() { typed_.clear(); }

 private:
  std::string typed_;
};
