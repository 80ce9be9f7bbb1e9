// The arithmetic that links a price level's parts: the price without tax,
// the two tax amounts, the total, the margin over the average cost under the
// company's margin scheme, and the remainder a rounded total leaves.
//
// Everything is worked on the scaled integers of Currency, exactly; where a
// result is brought to four decimals or to a whole number, an exact half goes
// to the even neighbour. Amount and margin cuts are TruncDecimalAllow's.
// Results past the Currency range raise std::overflow_error. The settings
// read are TipoCalculoUtilidad, DecimalAllowMto, UtilidadDecimal and the
// taxes' active flags.
#pragma once

#include <cstdint>

#include "core/kelvo_library.h"
#include "core/money.h"
#include "core/price_rounding.h"
#include "core/settings.h"

// One tax as a price line sees it: its rate field and flags.
struct TTaxRate {
  Currency Rate;        // the rate field's value: a percentage or an amount
  bool Percent = true;  // the rate field's text carries "%"
  bool Exempt = false;  // the product's exempt box for this tax
  bool Active = false;  // the tax is on in the settings (its rate shown)
};

// The four amounts of one price level.
struct TPriceParts {
  Currency SinImpuesto;
  Currency Impuesto1;
  Currency Impuesto2;
  Currency Total;
};

// An amount cut to DecimalAllowMto decimals (2 and 3 round the cut digit
// up from 5).
Currency CutAmount(Currency value);
// A margin cut the same way to UtilidadDecimal decimals (DecimalAllowMto
// when that is 0).
Currency CutMargin(Currency value);

// The margin scheme: kind 0 price from cost and margin, 1 margin from cost
// and price (cut as a margin), 2 cost from price and margin; the margin is on
// the price (TipoCalculoUtilidad 0) or on the cost (1). A margin of 100 % or
// more on the price has no price (0). A division by zero gives 0, except the margins of kind 1 (100 with no price under scheme 0,
// −100 with no cost under scheme 1, 0 with neither). Any other kind or
// scheme gives 0.
Currency EsquemaUtilidad(int kind, Currency cost, Currency price, Currency margin);

// The amount of one tax on `price`: the rate itself in fixed mode, else the
// percentage rounded to a ten-thousandth and cut as an amount; 0 when exempt.
// Always inline, as the form below.
[[gnu::always_inline]] inline Currency ResultImpuesto(Currency price, const TTaxRate& tax);
// The same with DecimalAllowMto as the caller read it. Always inline: a
// price line works out several taxes per price.
[[gnu::always_inline]] inline Currency ResultImpuesto(Currency price, const TTaxRate& tax, int amount_decimals);

// The price without tax a margin gives over `cost`: cost + margin in amount
// mode; in percent mode the scheme's price when cost > 0, else
// `previous_price`.
Currency ResultPrecioNacional(Currency margin, bool margin_percent, Currency previous_price, Currency cost);

// The margin `price` gives over `cost`, in the given mode.
Currency ResultUtilidad(bool margin_percent, Currency price, Currency cost);

// Both taxes on `price` and their sum, unrounded.
TPriceParts PriceLine(Currency price, const TTaxRate& tax1, const TTaxRate& tax2);

// Absorbs the remainder of a remembered rounded total `rounded` (0: none):
// unless `rounding_in_progress`, R − the parts is added to tax 1 when its
// rate is above 0, active and not exempt, else to tax 2 under the same
// conditions, else to the price. Sets and returns the total.
Currency CheckRound(TPriceParts& parts, const TTaxRate& tax1, const TTaxRate& tax2, Currency rounded,
                    bool rounding_in_progress);

// The price without tax inside a rounded `total`: fixed taxes taken off,
// then divided by 1 + the percentages, over the taxes not exempt. Not cut.
// Inline: a rounded price line works its price back once per change.
inline Currency RecalcMontos(Currency total, const TTaxRate& tax1, const TTaxRate& tax2);

// The price without tax inside a typed `total`, over the taxes that are
// active, not exempt and above 0; cut as an amount when a percentage applies.
Currency ReversePrices(Currency total, const TTaxRate& tax1, const TTaxRate& tax2);

// --- Inline definitions ---

namespace price_arithmetic_detail {
// price × percentage ÷ 100, rounded to four decimals, halves to even, when
// the product is past 64 bits. Raises std::overflow_error past the range.
Currency PercentageWide(Currency price, Currency percentage);
// Raises std::overflow_error for a result past the Currency range.
[[noreturn]] void ThrowOutOfRange();
}  // namespace price_arithmetic_detail

inline Currency ResultImpuesto(Currency price, const TTaxRate& tax, int amount_decimals) {
  if (!tax.Percent) return tax.Exempt ? Currency() : tax.Rate;
  if (tax.Exempt) return Currency();
  // A zero rate or price (a tax left blank) has nothing to cut.
  if (tax.Rate == Currency() || price == Currency()) return Currency();
  // The hundred per cent divisor (100 × the scale) is fixed: within 64 bits
  // a multiplication.
  int64_t product;
  const Currency amount =
      __builtin_mul_overflow(price.Scaled(), tax.Rate.Scaled(), &product)
          ? price_arithmetic_detail::PercentageWide(price, tax.Rate)
          : Currency::FromScaled(static_cast<int64_t>(DivideRoundedEvenBy<100 * Currency::kScale>(product)));
  return CutToDecimals(amount, amount_decimals, true);
}

inline Currency ResultImpuesto(Currency price, const TTaxRate& tax) {
  return ResultImpuesto(price, tax, Settings().DecimalAllowMto);
}

inline Currency RecalcMontos(Currency total, const TTaxRate& tax1, const TTaxRate& tax2) {
  // The fixed and percent rates of the taxes not exempt.
  Currency fixed, percent;
  if (!tax1.Exempt) (tax1.Percent ? percent : fixed) += tax1.Rate;
  if (!tax2.Exempt) (tax2.Percent ? percent : fixed) += tax2.Rate;
  const Currency base = total - fixed;
  if (percent <= Currency()) return base;
  // base × 100 % ÷ (100 % + the percentages), halves to even; the divisor is
  // above 100 % here, never 0.
  constexpr int64_t kHundredPercent = 100 * Currency::kScale;
  const __int128 quotient = DivideRoundedEven(static_cast<__int128>(base.Scaled()) * kHundredPercent,
                                              kHundredPercent + static_cast<__int128>(percent.Scaled()));
  if (quotient > INT64_MAX || quotient < INT64_MIN) price_arithmetic_detail::ThrowOutOfRange();
  return Currency::FromScaled(static_cast<int64_t>(quotient));
}
