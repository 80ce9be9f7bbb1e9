/*
 * Finds which price levels carry a name, steps through them, and turns key presses into a line
 * quantity. The levels are read from the settings on each call, while typed digits persist between
 * presses until cleared.
 */
#include "documents/batch/template_levels.h"

#include "core/cost_record.h"
#include "core/settings.h"

std::string PriceLevelName(int level) {
  // Trailing blanks and colons go in any mix, so a caption of just ":" counts as unnamed.
  std::string name = Settings().PreciosInv.at(level);
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  return name;
}

std::vector<int> NamedPriceLevels() {
  std::vector<int> levels{0};
  for (int level = 1; level < kPriceLevels; ++level)
    if (!PriceLevelName(level).empty()) levels.push_back(level);
  return levels;
}

int NextNamedLevel(int level) {
  // The list is ascending, so the first larger entry is the next level.
  for (int next : NamedPriceLevels())
    if (next > level) return next;
  return 0;
}

Currency TQuantityKeys::Press(TKey key, char digit, Currency current) {
  static const Currency kTope = Currency::Parse("999999999.99");
  Currency quantity = current;
  switch (key) {
    case TKey::Digit:
      if (typed_.size() < 12) typed_ += digit;
      // Text that does not parse gives the ceiling, just as a number above it does.
      if (!Currency::TryParse(typed_, quantity) || quantity > kTope) quantity = kTope;
      break;
    case TKey::Plus:
      quantity = current + kUno;
      break;
    case TKey::Minus:
      quantity = current - kUno;
      break;
    case TKey::Backspace:
      typed_.clear();
      quantity = Currency();
      break;
  }
  return quantity < Currency() ? Currency() : quantity;
}
