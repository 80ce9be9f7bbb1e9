// The price helpers' plain forms: one __int128 expression with its own
// division each, no shortcut, so that the fast forms can be checked against
// them value by value.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace plain_price {

using i128 = __int128;

constexpr int64_t kScale = 10000;

// n ÷ d rounded to the nearest, exact halves to the even neighbour.
inline i128 DivideRoundedEven(i128 n, i128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  i128 quotient = n / d;
  const i128 remainder = n % d;
  const i128 twice = (remainder < 0 ? -remainder : remainder) * 2;
  if (twice > d || (twice == d && quotient % 2 != 0)) quotient += remainder < 0 ? -1 : 1;
  return quotient;
}

inline int64_t Checked(i128 value) {
  if (value > INT64_MAX || value < INT64_MIN) throw std::overflow_error("range");
  return static_cast<int64_t>(value);
}

// The cut to a count of decimals (2 and 3 rounded when asked); a cut that
// would leave the range gives the value back.
inline int64_t Cut(int64_t value, int decimals, bool round) {
  if (decimals < 0) decimals = 0;
  if (decimals >= 4) return value;
  i128 unit = 1;
  for (int i = decimals; i < 4; ++i) unit *= 10;
  i128 cut = value / unit * unit;
  if (round && (decimals == 2 || decimals == 3)) {
    const i128 rest = value - cut;
    if ((rest < 0 ? -rest : rest) * 2 >= unit) cut += value < 0 ? -unit : unit;
  }
  if (cut > INT64_MAX || cut < INT64_MIN) return value;
  return static_cast<int64_t>(cut);
}

// The rounding of a total by kind.
inline int64_t Redondear(int kind, int64_t raw) {
  if (kind == 1) return raw / kScale * kScale;
  if (kind == 2) return Checked((static_cast<i128>(raw) + 250) / 500 * 500);
  if (kind == 3) return raw % kScale <= 0 ? raw : Checked((static_cast<i128>(raw) / kScale + 1) * kScale);
  if (kind < 4 || kind > 8 || raw <= 0) return raw;
  const int64_t step[] = {10, 10, 100, 1000, 10000};  // precision and block in units alike
  const int64_t p = step[kind - 4], steps = step[kind - 4] * kScale / p;
  const i128 at = DivideRoundedEven(raw, p);
  if (at % steps == 0) return raw;
  const i128 stop = kind == 4 ? steps / 2 : steps;
  return Checked((at + stop - 1) / stop * stop * p);
}

// A percentage of a price, cut to the amount decimals with rounding.
inline int64_t Percent(int64_t price, int64_t rate, int decimals) {
  if (rate == 0 || price == 0) return 0;
  return Cut(Checked(DivideRoundedEven(static_cast<i128>(price) * rate, 100 * kScale)), decimals, true);
}

}  // namespace plain_price
