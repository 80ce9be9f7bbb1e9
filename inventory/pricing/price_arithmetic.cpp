/*
 * Works out prices, taxes and margins on scaled integers, using 128-bit intermediates that are
 * rounded and range-checked before they become a Currency again. EsquemaUtilidad holds the margin
 * formulas of both schemes; ResultPrecioNacional and ResultUtilidad choose between it and a plain
 * amount margin. PriceLine goes from the price without tax to the total, CheckRound then fits the
 * parts to a rounded total, and ReversePrices goes back from a total to the price. No state is
 * kept between calls, but the scheme and the decimals come from Settings() each time.
 */
#include "inventory/pricing/price_arithmetic.h"

#include <stdexcept>

#include "core/kelvo_library.h"
#include "core/price_rounding.h"
#include "core/settings.h"

namespace {

// 100 % as a scaled Currency times the scale: the factor turning a scaled
// percentage into a fraction of a scaled amount.
constexpr __int128 kHundredPercent = 100 * static_cast<__int128>(Currency::kScale);

Currency Checked(__int128 scaled) {
  // Tested while still 128 bits wide; after the cast an excess would have lost its high bits
  // unnoticed.
  if (scaled > INT64_MAX || scaled < INT64_MIN) throw std::overflow_error("Monto fuera de rango");
  return Currency::FromScaled(static_cast<int64_t>(scaled));
}

// a × b ÷ c, halves to even; 0 when c is 0.
Currency MulDivEven(__int128 a, __int128 b, __int128 c) {
  if (c == 0) return Currency();
  return Checked(DivideRoundedEven(a * b, c));
}

bool Receives(const TTaxRate& tax) { return tax.Rate > Currency() && tax.Active && !tax.Exempt; }

}  // namespace

Currency CutAmount(Currency value) {
  return TruncDecimalAllow(true, value, Settings().DecimalAllowMto, true);
}

Currency CutMargin(Currency value) {
  const int decimals = Settings().UtilidadDecimal;
  return TruncDecimalAllow(true, value, decimals == 0 ? Settings().DecimalAllowMto : decimals, true);
}

Currency EsquemaUtilidad(int kind, Currency cost, Currency price, Currency margin) {
  const int scheme = Settings().TipoCalculoUtilidad;
  if (scheme != 0 && scheme != 1) return Currency();
  const __int128 c = cost.Scaled();
  const __int128 p = price.Scaled();
  const __int128 m = margin.Scaled();
  switch (kind) {
    // Cost 80 with a margin of 20 % gives 100 under scheme 0 (80 ÷ 0.80) and 96 under scheme 1 (80
    // × 1.20).
    case 0:  // scheme 0: c ÷ ((100 − m) / 100); scheme 1: c + c × m / 100
      // No price carries a margin of 100 % or more of itself: beyond 100 the
      // division would turn a positive cost into a negative price.
      if (scheme == 0) return m >= kHundredPercent ? Currency() : MulDivEven(c, kHundredPercent, kHundredPercent - m);
      return MulDivEven(c, kHundredPercent + m, kHundredPercent);
    // Cost 80 and price 100 give a margin of 20 % under scheme 0 and 25 % under scheme 1. This
    // kind alone is cut here; prices and costs leave with four decimals for the caller to cut.
    case 1: {
      if (c == 0 && p == 0) return Currency();
      Currency result;
      if (scheme == 0) {  // 100 − (c ÷ p) × 100
        result = p == 0 ? Currency::FromInteger(100) : MulDivEven(kHundredPercent, p - c, p);
      } else {  // ((p ÷ c) − 1) × 100
        result = c == 0 ? Currency::FromInteger(-100) : MulDivEven(kHundredPercent, p - c, c);
      }
      return CutMargin(result);
    }
    case 2:  // scheme 0: p − p × m / 100; scheme 1: p ÷ (1 + m / 100)
      if (scheme == 0) return MulDivEven(p, kHundredPercent - m, kHundredPercent);
      return MulDivEven(p, kHundredPercent, kHundredPercent + m);
    default:
      return Currency();
  }
}

namespace price_arithmetic_detail {

void ThrowOutOfRange() { throw std::overflow_error("Monto fuera de rango"); }

Currency PercentageWide(Currency price, Currency percentage) {
  return Checked(DivideRoundedEvenBy<static_cast<int64_t>(kHundredPercent)>(static_cast<__int128>(price.Scaled()) *
                                                                             percentage.Scaled()));
}

}  // namespace price_arithmetic_detail

Currency ResultPrecioNacional(Currency margin, bool margin_percent, Currency previous_price, Currency cost) {
  if (!margin_percent) return cost + margin;
  if (cost > Currency()) return EsquemaUtilidad(0, cost, Currency(), margin);
  // A percentage of no cost says nothing about the price, so the existing price stays.
  return previous_price;
}

Currency ResultUtilidad(bool margin_percent, Currency price, Currency cost) {
  if (!margin_percent) return price - cost;
  return EsquemaUtilidad(1, cost, price, Currency());
}

TPriceParts PriceLine(Currency price, const TTaxRate& tax1, const TTaxRate& tax2) {
  TPriceParts parts;
  parts.SinImpuesto = price;
  parts.Impuesto1 = ResultImpuesto(price, tax1);
  parts.Impuesto2 = ResultImpuesto(price, tax2);
  parts.Total = parts.SinImpuesto + parts.Impuesto1 + parts.Impuesto2;
  return parts;
}

Currency CheckRound(TPriceParts& parts, const TTaxRate& tax1, const TTaxRate& tax2, Currency rounded,
                    bool rounding_in_progress) {
  if (!rounding_in_progress && rounded > Currency()) {
    // With 100 plus 16 of tax 1 and a remembered total of 120, the difference of 4 makes the tax
    // 20 and the price without tax stays 100.
    const Currency difference = rounded - parts.SinImpuesto - parts.Impuesto1 - parts.Impuesto2;
    if (difference != Currency()) {
      if (Receives(tax1)) {
        parts.Impuesto1 += difference;
      } else if (Receives(tax2)) {
        parts.Impuesto2 += difference;
      } else {
        parts.SinImpuesto += difference;
      }
    }
  }
  parts.Total = parts.SinImpuesto + parts.Impuesto1 + parts.Impuesto2;
  return parts.Total;
}

namespace {

// The fixed and percent rates of the taxes that `counts`.
template <typename Counts>
void SumRates(const TTaxRate& tax1, const TTaxRate& tax2, Counts counts, Currency& fixed, Currency& percent) {
  for (const TTaxRate* tax : {&tax1, &tax2}) {
    if (!counts(*tax)) continue;
    (tax->Percent ? percent : fixed) += tax->Rate;
  }
}

}  // namespace

Currency ReversePrices(Currency total, const TTaxRate& tax1, const TTaxRate& tax2) {
  Currency fixed, percent;
  SumRates(tax1, tax2, [](const TTaxRate& tax) { return tax.Active && !tax.Exempt && tax.Rate > Currency(); },
           fixed, percent);
  // Fixed taxes come off first because the percentages were charged on the price alone: a total of
  // 121 with a fixed 5 and 16 % gives 116 ÷ 1.16 = 100. Percentages are summed, since neither tax
  // is charged on the other.
  if (fixed > Currency()) total -= fixed;
  if (percent > Currency()) {
    total = CutAmount(MulDivEven(total.Scaled(), kHundredPercent, kHundredPercent + percent.Scaled()));
  }
  return total;
}
