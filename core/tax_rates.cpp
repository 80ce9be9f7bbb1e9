/*
 * Sums a document's taxed lines by percentage rate, with fixed-amount taxes kept apart, so that
 * Total rounds each rate's tax once and Tasa can tell a single shared rate from a mixture.
 */
#include "core/tax_rates.h"

#include <algorithm>

#include "core/kelvo_library.h"

void TTaxByRate::Add(bool in_base, bool percent, Currency rate, Currency line_tax, Currency quantity, Currency amount) {
  if (in_base && percent && rate > Currency()) {
    auto it = std::find_if(bases_.begin(), bases_.end(), [&](const auto& b) { return b.first == rate; });
    if (it == bases_.end()) {
      bases_.emplace_back(rate, amount);
    } else {
      it->second += amount;
    }
  } else if (line_tax != Currency()) {
    fixed_ += line_tax * quantity;
  }
}

Currency TTaxByRate::Total() const {
  Currency total = fixed_;
  // Lines of 10.00 and 20.00 at 16 share one base of 30.00: 30.00 × 16 / 100 = 4.80, rounded once.
  for (const auto& [rate, base] : bases_) total += TruncDecimalAllow(true, Currency::MulDiv(base, rate, kCien), 0, true);
  return total;
}

Currency TTaxByRate::Tasa() const {
  return bases_.size() == 1 && fixed_ == Currency() ? bases_[0].first : Currency();
}

Currency DocumentTaxRate(Currency shared, Currency tax, Currency base) {
  if (shared > Currency()) return shared;
  if (base == Currency() || tax == Currency()) return Currency();
  return TruncDecimalAllow(true, Currency::MulDiv(tax, kCien, base), 0, true);
}
