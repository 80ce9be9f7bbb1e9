// The fast forms of the price helpers (divisions by fixed or cached divisors
// done as multiplications, 64-bit paths, inline cuts) beside their plain
// forms, one __int128 expression with its own division each: the same
// result, or the same failure, on edges and on random values over the whole
// range.
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/invariant_divisor.h"
#include "tests/inventory/pricing/plain_price_forms.h"
#include "core/kelvo_library.h"
#include "core/price_rounding.h"
#include "inventory/pricing/price_arithmetic.h"

namespace {

using plain_price::i128;
using plain_price::Checked;
using plain_price::kScale;

// Feeds the same inputs to each fast price helper and to its plain form, and requires equal
// results or an overflow from both. Values supplies repeatable numbers that favour ordinary prices
// but reach both ends of the range, and ExpectSame runs the two forms and compares them. The tests
// cover the divisions, the cached divisor, and then cuts, roundings and taxes. The plain tax here
// returns a fixed amount whatever the price, a percentage through plain_price::Percent, and 0 when
// exempt.
int64_t PlainResultImpuesto(int64_t price, int64_t rate, bool percent, bool exempt, int decimals) {
  if (!percent) return exempt ? 0 : rate;
  if (exempt || rate == 0 || price == 0) return 0;
  return plain_price::Percent(price, rate, decimals);
}

// Values over the whole range: mostly prices, some anywhere, some at the ends.
class Values {
 public:
  int64_t Next() {
    // Cases 5 to 7 fall to the default, so three draws in eight are amounts below 100000000000
    // units, ten million at four decimals.
    switch (random_() % 8) {
      case 0: return static_cast<int64_t>(random_());
      case 1: return INT64_MAX - static_cast<int64_t>(random_() % 100000);
      case 2: return INT64_MIN + static_cast<int64_t>(random_() % 100000);
      case 3: return -static_cast<int64_t>(random_() % 100000000);
      // Whole amounts plus 0, 5000 or 10000 units, which puts many values exactly on a half, where
      // rounding rules turn.
      case 4: return static_cast<int64_t>(random_() % 1000) * kScale + static_cast<int64_t>(random_() % 3) * 5000;
      default: return static_cast<int64_t>(random_() % 100000000000);
    }
  }
  // `n` must not be 0, as it is the divisor of the remainder.
  uint64_t Below(uint64_t n) { return random_() % n; }

 private:
  // A fixed seed: every Values object yields the same sequence, so a failing input comes back on
  // the next run.
  std::mt19937_64 random_{20240613};
};

// Catches std::overflow_error alone; another exception escapes and fails the test. When both forms
// throw, both values are still 0 and compare equal. A failed ASSERT leaves this helper, not the
// caller's loop.
template <typename Fast, typename Plain>
void ExpectSame(Fast fast, Plain plain, const char* what, int64_t a, int64_t b = 0) {
  bool fast_threw = false, plain_threw = false;
  int64_t fast_value = 0, plain_value = 0;
  try {
    fast_value = fast();
  } catch (const std::overflow_error&) {
    fast_threw = true;
  }
  try {
    plain_value = plain();
  } catch (const std::overflow_error&) {
    plain_threw = true;
  }
  ASSERT_EQ(fast_threw, plain_threw) << what << " of " << a << ", " << b;
  ASSERT_EQ(fast_value, plain_value) << what << " of " << a << ", " << b;
}

constexpr int kRounds = 200000;

TEST(PricePlainFormsTest, DivisionsMatchThePlainQuotient) {
  Values values;
  for (int i = 0; i < kRounds; ++i) {
    const int64_t n = values.Next();
    // Divisors of price lines (100 % plus rates) and any others.
    const int64_t d = values.Below(2) == 0 ? 100 * kScale + static_cast<int64_t>(values.Below(100 * kScale))
                                           : values.Next();
    // Next can return 0, which has no quotient.
    if (d == 0) continue;
    ExpectSame([&] { return static_cast<int64_t>(DivideRoundedEven(n, d)); },
               [&] { return static_cast<int64_t>(plain_price::DivideRoundedEven(n, d)); }, "DivideRoundedEven", n, d);
    // The factor runs from 1 to 2,000,000, so many products pass 64 bits and reach the wide path,
    // yet all fit in 128.
    const i128 wide = static_cast<i128>(n) * static_cast<int64_t>(values.Below(2000000) + 1);
    ASSERT_TRUE(DivideRoundedEven(wide, d) == plain_price::DivideRoundedEven(wide, d)) << n << " wide by " << d;
    ASSERT_TRUE(DivideRoundedEvenBy<100 * kScale>(wide) == plain_price::DivideRoundedEven(wide, 100 * kScale)) << n;
  }
}

TEST(PricePlainFormsTest, InvariantDivisorMatchesTheDivideInstruction) {
  Values values;
  // One object takes every divisor in turn, so anything left over from an earlier Set would show
  // as a wrong quotient.
  TInvariantDivisor divisor;
  // Powers of two, their neighbours and the ends, then random divisors.
  std::vector<uint64_t> divisors = {2, 3, 5, 7, 10, 1000000, 1160000, 1000001, uint64_t{1} << 63,
                                    (uint64_t{1} << 63) - 1, INT64_MAX / 3};
  // Starts at 2 bits so that the smallest neighbour is 3; no divisor in the list is below 2.
  for (int bits = 2; bits < 63; ++bits) {
    for (const int64_t delta : {-1, 0, 1}) divisors.push_back((uint64_t{1} << bits) + delta);
  }
  for (int i = 0; i < 2000; ++i) divisors.push_back(2 + values.Below(values.Below(2) == 0 ? 100000000 : INT64_MAX - 1));
  for (const uint64_t d : divisors) {
    divisor.Set(d);
    ASSERT_EQ(divisor.Divisor(), d);
    // Quotients change at multiples of d: d - 1 gives 0, d gives 1 and d * 2 - 1 is the last to
    // give 1. For the divisor 1 << 63 the doubling wraps and the edge becomes UINT64_MAX, still a
    // valid input.
    const uint64_t edges[] = {0, 1, d - 1, d, d + 1, d * 2 - 1, UINT64_MAX, UINT64_MAX - 1, uint64_t{1} << 63};
    for (const uint64_t n : edges) ASSERT_EQ(divisor.Quotient(n), n / d) << n << " by " << d;
    for (int j = 0; j < 100; ++j) {
      const int64_t n = values.Next();
      // Negated as unsigned, because INT64_MIN has no positive counterpart in int64_t.
      const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
      ASSERT_EQ(divisor.Quotient(magnitude), magnitude / d) << magnitude << " by " << d;
      // The plain form takes a signed divisor; 1 << 63 is the one value in the list that does not
      // fit.
      if (d <= static_cast<uint64_t>(INT64_MAX)) {
        ASSERT_EQ(divisor.RoundedEven(n), static_cast<int64_t>(plain_price::DivideRoundedEven(n, static_cast<int64_t>(d))))
            << n << " by " << d;
      }
    }
  }
}

TEST(PricePlainFormsTest, CutsRoundingsAndTaxesMatchThePlainForms) {
  Values values;
  for (int i = 0; i < kRounds; ++i) {
    const int64_t v = values.Next();
    // One step beyond Currency's 0 to 4 decimals on each side, so out-of-range requests must agree
    // too.
    const int decimals = static_cast<int>(values.Below(7)) - 1;  // -1 .. 5
    const bool round = values.Below(2) == 0;
    ExpectSame([&] { return CutToDecimals(Currency::FromScaled(v), decimals, round).Scaled(); },
               [&] { return plain_price::Cut(v, decimals, round); }, "CutToDecimals", v, decimals);
    const int kind = static_cast<int>(values.Below(11)) - 1;  // -1 .. 9
    ExpectSame([&] { return Redondear(kind, Currency::FromScaled(v)).Scaled(); },
               [&] { return plain_price::Redondear(kind, v); }, "Redondear", v, kind);
    // One rate in four comes from the whole range to provoke overflows; the rest lie below 50.
    const int64_t rate = values.Below(4) == 0 ? values.Next() : static_cast<int64_t>(values.Below(50 * kScale));
    const bool percent = values.Below(4) != 0, exempt = values.Below(8) == 0;
    const int amount_decimals = static_cast<int>(values.Below(5));
    ExpectSame(
        [&] {
          return ResultImpuesto(Currency::FromScaled(v), TTaxRate{Currency::FromScaled(rate), percent, exempt, true},
                                amount_decimals)
              .Scaled();
        },
        [&] { return PlainResultImpuesto(v, rate, percent, exempt, amount_decimals); }, "ResultImpuesto", v, rate);
  }
}

}  // namespace
